#include "platform/CrashReport.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/SystemThread.h"

namespace zt::platform {

namespace {

constexpr int kMaxStackFrames = 128;
constexpr mode_t kReportPermissions = 0600;
constexpr char kProgramFolder[] = "zentrovarium";

// Guards the file name and keeps two reports from interleaving within the process.
std::mutex& ReportLock() {
  static std::mutex lock;
  return lock;
}
std::string& ChosenFile() {
  static std::string fileName;
  return fileName;
}

std::string DefaultReportFile() {
  std::filesystem::path folder;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
    folder = state;
  else if (const char* home = std::getenv("HOME"); home && *home)
    folder = std::filesystem::path(home) / ".local" / "state";
  else
    folder = std::filesystem::temp_directory_path();
  return (folder / kProgramFolder / kCrashReportFileName).string();
}

std::string DemangledName(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name ? name : type.name();
  std::free(name);
  return result;
}

std::string ReportHeader(const std::exception& exception) {
  char time[64] = "";
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (gmtime_r(&now, &utc)) std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return std::string("==== Crash report, ") + time + ", process " + std::to_string(::getpid()) + ", thread " +
         std::to_string(CurrentThreadId()) + "\nException: " + DemangledName(typeid(exception)) +
         "\nMessage: " + exception.what() + "\nCall stack:\n";
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::string CrashReportFile() {
  std::lock_guard guard(ReportLock());
  return ChosenFile().empty() ? DefaultReportFile() : ChosenFile();
}

void SetCrashReportFile(std::string fileName) {
  std::lock_guard guard(ReportLock());
  ChosenFile() = std::move(fileName);
}

bool WriteCrashReport(const std::exception& exception) noexcept {
  try {
    void* frames[kMaxStackFrames];
    const int frameCount = ::backtrace(frames, kMaxStackFrames);
    const std::string header = ReportHeader(exception);

    std::lock_guard guard(ReportLock());
    const std::filesystem::path file = ChosenFile().empty() ? DefaultReportFile() : ChosenFile();
    std::error_code ignored;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kReportPermissions);
    // A report that cannot reach its file goes to the standard error output rather than nowhere.
    const int target = fd >= 0 ? fd : STDERR_FILENO;
    bool written = WriteAll(target, header);
    // Straight to the file: symbolizing this way needs no memory of its own.
    if (written) ::backtrace_symbols_fd(frames, frameCount, target);
    written = WriteAll(target, "\n") && written;
    if (fd < 0) return false;
    return ::close(fd) == 0 && written;
  } catch (...) {
    // Reporting runs where things already went wrong; it must not add a failure of its own.
    return false;
  }
}

}  // namespace zt::platform
