#pragma once
// Internal to the JPEG reader and writer: how libjpeg errors reach C++. libjpeg reports a fatal error by
// calling error_exit, which must not return; ours leaves through longjmp back to the guarded call, and the C++
// side raises the exception there, so no C++ exception ever unwinds through libjpeg's C frames. A failure of
// our own stream inside a libjpeg callback is kept as Pending and raised the same way.

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <exception>

#include <jpeglib.h>

namespace zt::jpeg {

// libjpeg's API version the program is written against.
static_assert(JPEG_LIB_VERSION == 62, "the JPEG codec is written for the libjpeg 62 interface");

struct TErrorManager {
  jpeg_error_mgr Pub;  // first, so that libjpeg's err pointer is also ours
  std::jmp_buf Jump;
  std::exception_ptr Pending;
};

// Sets up the manager: fatal errors jump back, warnings and messages are dropped.
jpeg_error_mgr* InitErrorManager(TErrorManager& manager);

// Runs call; returns false when libjpeg left it through error_exit. call must hold no objects that need
// destruction while it is inside libjpeg (the jump skips their destructors).
template <typename TCall>
bool Guarded(TErrorManager& manager, TCall call) {
  if (setjmp(manager.Jump) != 0) return false;
  call();
  return true;
}

// The exception for a failed guarded call: the stream failure kept in Pending, else EWriteError "JPEG Error".
[[noreturn]] void RaiseError(TErrorManager& manager);

// Ends a libjpeg callback whose stream access failed (Pending set by the caller, or a short transfer):
// leaves through error_exit with the given libjpeg message code.
[[noreturn]] void FailCallback(j_common_ptr info, int messageCode);

}  // namespace zt::jpeg
