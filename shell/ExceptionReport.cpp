/*
 * Turns a caught exception into silence, a message, or a crash report with a message.
 * HandleCurrentException picks up the exception in flight, HandleException acts on its class, and
 * the text goes to the one receiver or, while none is set, to stderr. A mutex keeps the receiver
 * from being replaced during a call.
 */
#include "shell/ExceptionReport.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <stdexcept>

#include "formula/language/CompilerTypes.h"
#include "foundation/AbortException.h"
#include "platform/CrashReport.h"
#include "platform/GeneratedCode.h"

namespace zt {
namespace {

std::mutex& ReceiverLock() {
  static std::mutex lock;
  return lock;
}

TExceptionMessageReceiver& Receiver() {
  static TExceptionMessageReceiver receiver;
  return receiver;
}

// The receiver runs with this non-recursive lock held, so it must not set a receiver or deliver
// another message on the same thread.
void Deliver(std::string text) {
  std::lock_guard guard(ReceiverLock());
  if (Receiver())
    Receiver()(std::move(text));
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

TExceptionKind ClassifyException(const std::exception* exception) {
  if (exception == nullptr) return TExceptionKind::ekDefect;
  if (dynamic_cast<const EAbortException*>(exception) != nullptr) return TExceptionKind::ekSilent;
  if (dynamic_cast<const std::logic_error*>(exception) != nullptr ||
      dynamic_cast<const std::bad_alloc*>(exception) != nullptr ||
      dynamic_cast<const EInternalCompilerError*>(exception) != nullptr ||
      dynamic_cast<const platform::EAccessViolation*>(exception) != nullptr ||
      dynamic_cast<const platform::EStackOverflow*>(exception) != nullptr)
    return TExceptionKind::ekDefect;
  return TExceptionKind::ekMessage;
}

// Strips all trailing full stops before adding one: "Failed..." becomes "Failed." and an empty
// text becomes ".".
std::string WithOneFullStop(std::string text) {
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text + '.';
}

void HandleException(const std::exception* exception) {
  switch (ClassifyException(exception)) {
    case TExceptionKind::ekSilent:
      return;
    case TExceptionKind::ekDefect: {
      const std::logic_error noException("An object that is no exception was raised");
      platform::WriteCrashReport(exception != nullptr ? *exception : noException, kBugReportPreface);
      Deliver("Zentrovarium met an internal error (" +
              WithOneFullStop(exception != nullptr ? exception->what() : noException.what()) +
              ")\n\nA report for the developers was written to \"" + platform::CrashReportFile() + "\".");
      return;
    }
    case TExceptionKind::ekMessage:
      // No null check is needed, as a null exception is classified as ekDefect.
      Deliver(WithOneFullStop(exception->what()));
      return;
  }
}

void HandleCurrentException() {
  try {
    // Rethrows the exception being handled, so this must run inside a catch block; with none
    // active, throw ends the program.
    throw;
  } catch (const std::exception& exception) {
    HandleException(&exception);
  } catch (...) {
    HandleException(nullptr);
  }
}

void SetExceptionMessageReceiver(TExceptionMessageReceiver receiver) {
  std::lock_guard guard(ReceiverLock());
  Receiver() = std::move(receiver);
}

}  // namespace zt
