#pragma once
// What happens to an exception that left an event handler or a worker thread. EAbortException is silent. Program
// defects (std::logic_error, std::bad_alloc, the compiler's internal errors, access violations and stack overflows
// of generated code, and objects that are no std::exception) go to the crash report with a request for a
// description; the user sees one box naming the report. Every other exception is shown as an error message that
// ends in exactly one full stop. Boxes are always shown on the main thread, by the receiver that the main form
// installs.
//
// HandleException is safe from any thread.

#include <exception>
#include <functional>
#include <string>

namespace zt {

enum class TExceptionKind { ekSilent, ekDefect, ekMessage };

// Exception is nullptr for an object that is no std::exception.
TExceptionKind ClassifyException(const std::exception* exception);

// Text without its trailing full stops, followed by exactly one.
std::string WithOneFullStop(std::string text);

// Opens every crash report that a defect writes.
inline constexpr char kBugReportPreface[] =
    "If you mail a bug report, please include a detailed description\r\n"
    "of what caused the error to occur, with steps to reproduce it.\r\n\r\n";

// Classifies Exception, writes a defect's report and hands the text to show (already finished) to the receiver.
void HandleException(const std::exception* exception);
// Catches the exception in flight (inside a catch block) and handles it.
void HandleCurrentException();

// Receives the texts to show, on the thread that handles the exception; it must bring them to the main thread
// itself. Without a receiver the texts go to the standard error output.
using TExceptionMessageReceiver = std::function<void(std::string text)>;
void SetExceptionMessageReceiver(TExceptionMessageReceiver receiver);

}  // namespace zt
