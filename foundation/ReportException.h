#pragma once
// Hands an exception that nobody could handle to the crash reporter. Callable on any thread.

#include <exception>

namespace zt {

void ReportException(const std::exception& exception);

}  // namespace zt
