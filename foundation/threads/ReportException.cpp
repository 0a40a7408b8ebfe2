#include "foundation/threads/ReportException.h"

#include <mutex>

#include "platform/CrashReport.h"

namespace zt {
namespace {

// Held while a handler runs, so that removing a handler waits for its running calls.
std::mutex& HandlerLock() {
  static std::mutex lock;
  return lock;
}

TExceptionReportHandler& Handler() {
  static TExceptionReportHandler handler;
  return handler;
}

}  // namespace

void ReportException(const std::exception& exception) {
  std::lock_guard guard(HandlerLock());
  if (Handler())
    Handler()(exception);
  else
    platform::WriteCrashReport(exception);
}

void SetExceptionReportHandler(TExceptionReportHandler handler) {
  std::lock_guard guard(HandlerLock());
  Handler() = std::move(handler);
}

}  // namespace zt
