/*
 * Builds complete log lines in memory and appends them to the file. Log adds the prefixes and
 * converts the text before it takes the object's lock, which Start and Clear take as well, so that
 * only the file access is serialized. Append opens and closes the file on each call, so no handle
 * is kept in between.
 */
#include "foundation/files/LogFile.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/AnsiCodePage.h"
#include "platform/FileOpen.h"

namespace zt {
namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr mode_t kLogFileMode = 0644;

std::string TimeText(TLogFileTime kind) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char buffer[64];
  if (kind == TLogFileTime::lfTimeAndDate) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  } else {
    // Taken from the same clock reading as the seconds, so both parts belong to one moment; a
    // count of 1234567 ms gives 567.
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(milliseconds));
  }
  return buffer;
}

}  // namespace

void TLogFile::Start() {
  if (!Active()) return;
  const TLockGuard<TLogFile> lock(*this);
  struct stat info {};
  // A file that does not exist yet gets no blank line at its top.
  if (::stat(FFileName.c_str(), &info) == 0) Append(kLineEnd);
}

void TLogFile::Log(const std::string& text) {
  if (!Active()) return;
  std::string line = text + kLineEnd;
  if (FIncludeThreadId) line = "Thread " + std::to_string(::gettid()) + ": " + line;
  // Added last, so the time comes before the thread: "9:30:00.123: Thread 12: text".
  if (FIncludeTime != TLogFileTime::lfTimeOff) line = TimeText(FIncludeTime) + ": " + line;
  line = Utf8ToAnsi(line);
  const TLockGuard<TLogFile> lock(*this);
  Append(line);
}

void TLogFile::LogFormat(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  // This pass only measures, and it uses up args, so the second pass needs its own copy. "abc"
  // gives 3 and a buffer of 4 with the terminating zero; a negative length, an error, leaves an
  // empty text.
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  Log(text.data());
}

void TLogFile::Clear() {
  if (!Active()) return;
  const TLockGuard<TLogFile> lock(*this);
  ::unlink(FFileName.c_str());
}

// One write of the whole line on a file opened for appending: a line is never split by another writer.
void TLogFile::Append(const std::string& bytes) {
  // Logs lie under names anybody can foresee: a link planted at one must not have lines appended elsewhere.
  const int handle = platform::OpenRegularFile(FFileName, O_WRONLY | O_CREAT | O_APPEND, kLogFileMode,
                                               platform::TLinkAtName::lnRefuse);
  if (handle < 0) return;  // the line is lost; logging never fails its caller
  ssize_t written;
  do {
    written = ::write(handle, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  ::close(handle);
}

}  // namespace zt
