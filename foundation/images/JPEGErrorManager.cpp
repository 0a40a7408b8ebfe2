#include "foundation/images/JPEGErrorManager.h"

#include "foundation/streams/Stream.h"

#include <cstdlib>

#include <jerror.h>

namespace zt::jpeg {

namespace {

[[noreturn]] void ErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TErrorManager*>(info->err)->Jump, 1);
}

// Warnings (e.g. a truncated file that libjpeg completes with an end marker) are not reported.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* InitErrorManager(TErrorManager& manager) {
  jpeg_error_mgr* pub = jpeg_std_error(&manager.Pub);
  pub->error_exit = ErrorExit;
  pub->emit_message = EmitMessage;
  pub->output_message = OutputMessage;
  manager.Pending = nullptr;
  return pub;
}

void RaiseError(TErrorManager& manager) {
  if (manager.Pending) {
    std::exception_ptr pending = manager.Pending;
    manager.Pending = nullptr;
    std::rethrow_exception(pending);
  }
  throw EWriteError("JPEG Error");
}

void FailCallback(j_common_ptr info, int messageCode) {
  info->err->msg_code = messageCode;
  info->err->error_exit(info);
  // error_exit never returns; this keeps the compiler sure of it.
  std::abort();
}

}  // namespace zt::jpeg
