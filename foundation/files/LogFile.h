#pragma once
// An append-only log file that several threads may write to. Every line is opened, appended in one write and
// closed, so other programs can read the file at any time and lines from different threads (or processes)
// never interleave. Writing never raises: a line that cannot be written is lost. Lines are stored in the 8-bit
// code page of the program's text files (AnsiCodePage.h), ending in CR LF.

#include <cstdint>
#include <string>

#include "foundation/threads/LockedObject.h"

namespace zt {

enum class TLogFileTime { lfTimeOff, lfTimeAndDate, lfTimePrecise };

class TLogFile : public TLockedObject {
 public:
  explicit TLogFile(std::string fileName) : FFileName(std::move(fileName)) {}

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled) { FEnabled = enabled; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& fileName) { FFileName = fileName; }
  void SetIncludeThreadId(bool includeThreadId) { FIncludeThreadId = includeThreadId; }
  void SetIncludeTime(TLogFileTime includeTime) { FIncludeTime = includeTime; }

  // Marks a new run: a blank line when the file exists already.
  void Start();
  // Appends Text as one line, with the thread's identifier ("Thread 12: ...") and the time in front as set:
  // "2026-12-14 09:30:00: ..." for lfTimeAndDate, "9:30:00.123: ..." for lfTimePrecise.
  void Log(const std::string& text);
  // Log of the printf-style formatted text.
  void LogFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Deletes the file.
  void Clear();

 private:
  void Append(const std::string& bytes);
  bool Active() const { return FEnabled && !FFileName.empty(); }

  bool FEnabled = true;
  std::string FFileName;
  bool FIncludeThreadId = false;
  TLogFileTime FIncludeTime = TLogFileTime::lfTimeOff;
};

}  // namespace zt
