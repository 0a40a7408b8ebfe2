#pragma once
// The crash-report sink: exceptions that nobody could handle (an exception escaping a worker thread, a
// program defect caught by the user interface) are written with the call stack of the reporting thread to a
// log file, so that the user can send it in. Safe from any thread; writing a report never raises.

#include <exception>
#include <string>
#include <string_view>

namespace zt::platform {

// Name of the report file inside the log folder.
inline constexpr char kCrashReportFileName[] = "crash-report.log";

// The file reports are appended to: by default the log folder $XDG_STATE_HOME/zentrovarium/ (falling back to
// ~/.local/state/zentrovarium/, and with no home known to zentrovarium-<user id>/ in the temporary folder),
// created (its last level private) when the first report is written. A report is only written into a folder
// of the user's own that nobody else may write to (or, in a shared folder with the sticky bit, into a file of
// the user's own), and never through a link at the file's name.
std::string CrashReportFile();
// Sends later reports to FileName; an empty name returns to the default.
void SetCrashReportFile(std::string fileName);

// Appends a report: Preface (when not empty), time, process and thread, the exception's class and message, and the
// call stack. Returns false when the file could not be written; the report then goes to the standard error output.
bool WriteCrashReport(const std::exception& exception, std::string_view preface = {}) noexcept;

// Reports fatal signals too (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT): the signal, the addresses and the call
// stack go to the same file, written with async-signal-safe calls only; then every signal gets back the handling
// it had before and the signal is raised again, so that core dumps and earlier handlers still see it. Call once
// at start-up, before handlers that pass on what they do not handle themselves are installed.
void InstallFatalSignalReport();

}  // namespace zt::platform
