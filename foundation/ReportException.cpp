/*
 * Forwards the exception unchanged to the platform's crash report writer.
 */
#include "foundation/ReportException.h"

#include "platform/CrashReport.h"

namespace zt {

void ReportException(const std::exception& exception) { platform::WriteCrashReport(exception); }

}  // namespace zt
