#include "platform/CrashReport.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ucontext.h>

#include "platform/SystemThread.h"

namespace zt::platform {

namespace {

constexpr int kMaxStackFrames = 128;
constexpr mode_t kReportPermissions = 0600;
constexpr mode_t kReportFolderPermissions = 0700;
constexpr std::size_t kMaxPathLength = 4096;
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
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
    return (std::filesystem::path(state) / kProgramFolder / kCrashReportFileName).string();
  if (const char* home = std::getenv("HOME"); home && *home)
    return (std::filesystem::path(home) / ".local" / "state" / kProgramFolder / kCrashReportFileName).string();
  // No home: a folder of this user's own in the shared temporary folder.
  std::error_code error;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) temporary = "/tmp";
  const std::string folder = std::string(kProgramFolder) + "-" + std::to_string(::geteuid());
  return (temporary / folder / kCrashReportFileName).string();
}

// Makes the folder of a report file; the last level is made private, as it may lie in a shared folder.
void CreateReportFolder(const std::filesystem::path& file) {
  if (!file.has_parent_path()) return;
  std::error_code ignored;
  const std::filesystem::path folder = file.parent_path();
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ignored);
  ::mkdir(folder.c_str(), kReportFolderPermissions);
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

// Opens the report file for appending. Reports are written wherever the program runs, also as root and with
// no home: the file is only written in a folder that belongs to the user and that nobody else may write to, or
// in a shared folder with the sticky bit when the file there is the user's own (and has no second name); a link
// or anything but a regular file at its name is refused, so that nobody can have a report appended to another
// file. Async-signal-safe (no allocation), as the signal handler uses it too.
int OpenReportFile(const char* path) {
  const char* slash = std::strrchr(path, '/');
  char folder[kMaxPathLength];
  const char* name = path;
  if (slash == nullptr) {
    std::strcpy(folder, ".");
  } else {
    const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    if (length >= sizeof folder) return -1;
    std::memcpy(folder, path, length);
    folder[length] = '\0';
    name = slash + 1;
  }
  const int folderHandle = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderHandle < 0) return -1;
  struct stat info {};
  int handle = -1;
  bool shared = false;
  if (::fstat(folderHandle, &info) == 0) {
    const bool own = info.st_uid == ::geteuid() && (info.st_mode & S_IWOTH) == 0;
    // In a shared folder with the sticky bit (the temporary folder) nobody can replace a file of ours, but
    // anybody can make one at our name first.
    shared = !own && (info.st_mode & S_ISVTX) != 0;
    if (own || shared)
      handle = ::openat(folderHandle, name, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        kReportPermissions);
  }
  ::close(folderHandle);
  if (handle >= 0 && (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) ||
                      (shared && (info.st_uid != ::geteuid() || info.st_nlink != 1)))) {
    ::close(handle);
    handle = -1;
  }
  return handle;
}

// ---- Reports of fatal signals. Everything below runs in a signal handler: no allocation, no locks, only
// async-signal-safe calls. The file name is prepared beforehand in one of two fixed buffers.

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kFatalSignalCount = std::size(kFatalSignals);
constexpr std::size_t kMaxLineLength = 256;

struct sigaction gPreviousActions[kFatalSignalCount];
std::atomic<bool> gSignalReportInstalled{false};
std::atomic<bool> gSignalReported{false};
char gSignalReportPaths[2][kMaxPathLength];
std::atomic<const char*> gSignalReportPath{nullptr};

// Called under the report lock whenever the file changes.
void PublishSignalReportPath(const std::filesystem::path& file) {
  if (!gSignalReportInstalled.load()) return;
  CreateReportFolder(file);
  const std::string& text = file.native();
  if (text.size() >= kMaxPathLength) return;
  char* target = gSignalReportPath.load() == gSignalReportPaths[0] ? gSignalReportPaths[1] : gSignalReportPaths[0];
  std::memcpy(target, text.c_str(), text.size() + 1);
  gSignalReportPath.store(target);
}

// A line of text assembled without allocating.
class TLine {
 public:
  TLine& Text(const char* text) {
    while (*text && FLength < kMaxLineLength) FText[FLength++] = *text++;
    return *this;
  }
  TLine& Decimal(std::uint64_t value, int minDigits = 1) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value || count < minDigits);
    while (count > 0 && FLength < kMaxLineLength) FText[FLength++] = digits[--count];
    return *this;
  }
  TLine& Hex(std::uint64_t value) {
    char digits[16];
    int count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value & 15];
      value >>= 4;
    } while (value);
    Text("0x");
    while (count > 0 && FLength < kMaxLineLength) FText[FLength++] = digits[--count];
    return *this;
  }
  bool WriteTo(int fd) const { return WriteAll(fd, std::string_view(FText, FLength)); }

 private:
  char FText[kMaxLineLength];
  std::size_t FLength = 0;
};

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// "YYYY-MM-DD hh:mm:ss UTC" from the seconds since 1970, by the days-to-civil-date rule of the proleptic
// Gregorian calendar (gmtime_r may take a lock).
void AppendUtcTime(TLine& line, std::int64_t seconds) {
  const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const std::int64_t secondOfDay = seconds - days * 86400;
  const std::int64_t shifted = days + 719468;
  const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const std::int64_t dayOfEra = shifted - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  line.Decimal(static_cast<std::uint64_t>(year)).Text("-").Decimal(month, 2).Text("-").Decimal(day, 2).Text(" ");
  line.Decimal(secondOfDay / 3600, 2).Text(":").Decimal(secondOfDay / 60 % 60, 2).Text(":");
  line.Decimal(secondOfDay % 60, 2).Text(" UTC");
}

void WriteSignalReport(int signal, const siginfo_t* info, const void* context) {
  void* frames[kMaxStackFrames];
  const int frameCount = ::backtrace(frames, kMaxStackFrames);
  const char* path = gSignalReportPath.load();
  const int fd = path ? OpenReportFile(path) : -1;
  const int target = fd >= 0 ? fd : STDERR_FILENO;

  TLine header;
  header.Text("==== Crash report, ");
  AppendUtcTime(header, static_cast<std::int64_t>(::time(nullptr)));
  header.Text(", process ").Decimal(static_cast<std::uint64_t>(::getpid()));
  header.Text(", thread ").Decimal(CurrentThreadId()).Text("\n");
  TLine cause;
  cause.Text("Signal: ").Text(SignalName(signal)).Text(" (").Decimal(static_cast<std::uint64_t>(signal));
  cause.Text("), code ").Decimal(static_cast<std::uint64_t>(info->si_code));
  if (signal != SIGABRT) cause.Text(", address ").Hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
  if (context) {
    const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
    cause.Text(", instruction ").Hex(static_cast<std::uint64_t>(machine->gregs[REG_RIP]));
  }
  cause.Text("\nCall stack:\n");
  if (header.WriteTo(target) && cause.WriteTo(target)) ::backtrace_symbols_fd(frames, frameCount, target);
  WriteAll(target, "\n");
  if (fd >= 0) ::close(fd);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  // Only the first fatal signal is reported: what the earlier handlers do next (an abort) is its consequence.
  if (!gSignalReported.exchange(true)) WriteSignalReport(signal, info, context);
  for (std::size_t i = 0; i < kFatalSignalCount; ++i) ::sigaction(kFatalSignals[i], &gPreviousActions[i], nullptr);
  errno = savedErrno;
  // A fault of the processor repeats when the handler returns, now under the earlier handling; anything else
  // is raised again.
  if (info->si_code > 0 && signal != SIGABRT) return;
  ::raise(signal);
}

}  // namespace

std::string CrashReportFile() {
  std::lock_guard guard(ReportLock());
  return ChosenFile().empty() ? DefaultReportFile() : ChosenFile();
}

void SetCrashReportFile(std::string fileName) {
  std::lock_guard guard(ReportLock());
  ChosenFile() = std::move(fileName);
  PublishSignalReportPath(ChosenFile().empty() ? DefaultReportFile() : ChosenFile());
}

void InstallFatalSignalReport() {
  std::lock_guard guard(ReportLock());
  if (gSignalReportInstalled.exchange(true)) return;
  PublishSignalReportPath(ChosenFile().empty() ? DefaultReportFile() : ChosenFile());
  // The first backtrace loads the unwinder, which allocates: not something to do in a signal handler.
  void* frame[1];
  ::backtrace(frame, 1);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kFatalSignalCount; ++i) ::sigaction(kFatalSignals[i], &action, &gPreviousActions[i]);
}

bool WriteCrashReport(const std::exception& exception, std::string_view preface) noexcept {
  try {
    void* frames[kMaxStackFrames];
    const int frameCount = ::backtrace(frames, kMaxStackFrames);
    const std::string header = std::string(preface) + ReportHeader(exception);

    std::lock_guard guard(ReportLock());
    const std::filesystem::path file = ChosenFile().empty() ? DefaultReportFile() : ChosenFile();
    CreateReportFolder(file);
    const int fd = OpenReportFile(file.c_str());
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
