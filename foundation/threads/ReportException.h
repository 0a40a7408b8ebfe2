#pragma once
// Hands an exception that nobody could handle (one that left a worker thread) to the crash reporter, or to the
// handler the user interface installs in its place. Callable on any thread.

#include <exception>
#include <functional>

namespace zt {

void ReportException(const std::exception& exception);

// Called in the reporting thread instead of the crash reporter while installed.
using TExceptionReportHandler = std::function<void(const std::exception& exception)>;
// Installs Handler; an empty one returns to the crash reporter. Waits for a handler call running on another thread,
// so that after it returns the previous handler is never called again.
void SetExceptionReportHandler(TExceptionReportHandler handler);

}  // namespace zt
