/*
 * Keeps a destination directory open and does the work inside it relative to that handle, so it
 * stays the same folder even if its path is renamed meanwhile. OpenPath or OpenSubFolder yields
 * the handle and first sweeps out stale temporaries; MakeSubFolder and WriteFile then work through
 * it. Because of that sweep, a folder must not be opened again while a WriteFile into it is
 * running: the temporary would be deleted and the final rename would fail.
 */
#include "installer/TargetFolder.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "foundation/files/Paths.h"
#include "foundation/ScopeExit.h"
#include "foundation/streams/Stream.h"

namespace zt {
namespace {

constexpr int kTemporaryNameAttempts = 100;
// The literal is split because a hex escape takes in every hex digit that follows, and the E would
// be read as part of it.
constexpr std::string_view kElfMagic = "\x7f" "ELF";
constexpr std::string_view kScriptMagic = "#!";
constexpr unsigned kWriteBits = 0222;

constexpr std::string_view kTemporaryMark = ".zt-";
constexpr std::size_t kTemporaryDigits = 16;
// Cutting the stem keeps the temporary short however long the real name is: at most 1 + 32 + 4 +
// 16 = 53 bytes.
constexpr std::size_t kTemporaryStemLength = 32;

[[noreturn]] void RaiseFileError(const std::string& path, int error) {
  throw EFOpenError("Cannot create file \"" + path + "\". " + std::strerror(error));
}

std::string TemporaryName(const std::string& name) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[kTemporaryDigits + 1];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return "." + name.substr(0, kTemporaryStemLength) + std::string(kTemporaryMark) + suffix;
}

bool BeginsWith(const std::string& head, std::string_view magic) {
  return head.size() >= magic.size() && head.compare(0, magic.size(), magic) == 0;
}

}  // namespace

[[noreturn]] void RaiseFolderError(const std::string& path, int error) {
  throw EFOpenError("Cannot create the folder \"" + path + "\". " + std::strerror(error));
}

// Works from the end, where mark and digits always take 4 + 16 = 20 bytes. Only names of 22 to 53
// bytes get past the length test, so the substr cannot start out of range; uppercase digits are
// refused because TemporaryName writes lowercase ones.
bool IsWriterTemporaryName(std::string_view name) {
  const std::size_t tail = kTemporaryMark.size() + kTemporaryDigits;
  if (name.size() < 1 + 1 + tail || name.front() != '.' || name.size() > 1 + kTemporaryStemLength + tail) return false;
  const std::string_view suffix = name.substr(name.size() - tail);
  return suffix.starts_with(kTemporaryMark) &&
         suffix.find_first_not_of("0123456789abcdef", kTemporaryMark.size()) == std::string_view::npos;
}

void RemoveWriterTemporaries(int handle) {
  // closedir closes the descriptor given to fdopendir, so the listing gets one of its own and the
  // caller's handle stays open.
  const int listing = ::openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* directory = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (directory == nullptr) {
    if (listing >= 0) ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(directory)) {
    struct stat info {};
    if (IsWriterTemporaryName(entry->d_name) && ::fstatat(handle, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode))
      ::unlinkat(handle, entry->d_name, 0);
  }
  ::closedir(directory);
}

TTargetFolder TTargetFolder::OpenPath(const std::string& path) {
  const int handle = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return {};
  RemoveWriterTemporaries(handle);
  return TTargetFolder(handle, IncludeTrailingPathDelimiterOrEmpty(path));
}

TTargetFolder::TTargetFolder(TTargetFolder&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)), FPath(std::move(other.FPath)) {}

TTargetFolder& TTargetFolder::operator=(TTargetFolder&& other) noexcept {
  if (this != &other) {
    if (FHandle >= 0) ::close(FHandle);
    FHandle = std::exchange(other.FHandle, -1);
    FPath = std::move(other.FPath);
  }
  return *this;
}

TTargetFolder::~TTargetFolder() {
  if (FHandle >= 0) ::close(FHandle);
}

// The umask narrows the mode given to mkdirat (077 would turn 0755 into 0700), hence the chmod
// after it.
TTargetFolder::TFolderResult TTargetFolder::MakeSubFolder(const std::string& name) const {
  if (FHandle < 0) return TFolderResult::frFailed;
  if (::mkdirat(FHandle, name.c_str(), kFolderMode) == 0) {
    ::fchmodat(FHandle, name.c_str(), kFolderMode, 0);
    return TFolderResult::frCreated;
  }
  // Kept because fstatat may overwrite errno, and the caller is to see the reason mkdirat gave.
  const int error = errno;
  struct stat info {};
  if (error == EEXIST && ::fstatat(FHandle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
    return TFolderResult::frExisted;
  errno = error;
  return TFolderResult::frFailed;
}

TTargetFolder TTargetFolder::OpenSubFolder(const std::string& name) const {
  if (FHandle < 0) return {};
  // O_NOFOLLOW covers just the last component, so Name has to be a single one.
  const int handle = ::openat(FHandle, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) return {};
  RemoveWriterTemporaries(handle);
  return TTargetFolder(handle, FPath + name + kPathDelimiter);
}

bool TTargetFolder::Exists(const std::string& name) const {
  struct stat info {};
  return FHandle >= 0 && ::fstatat(FHandle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

void TTargetFolder::WriteFile(const std::string& name, const std::function<void(const TContentSink&)>& produce,
                              bool readOnly, std::optional<std::int64_t> unixTime) const {
  const std::string path = FPath + name;
  if (FHandle < 0) RaiseFileError(path, ENOTDIR);
  std::string temporary;
  int handle = -1;
  for (int attempt = 0; handle < 0 && attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = TemporaryName(name);
    // O_EXCL ensures that the file is new, and 0600 keeps unfinished content from other users
    // until the final mode is set.
    handle = ::openat(FHandle, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle < 0 && errno != EEXIST) RaiseFileError(path, errno);
  }
  if (handle < 0) RaiseFileError(path, EEXIST);
  // Runs on every exception from here on, those of Produce included. The handle becomes -1 once it
  // is closed below, so it is not closed twice.
  TScopeExit removeTemporary([&] {
    if (handle >= 0) ::close(handle);
    ::unlinkat(FHandle, temporary.c_str(), 0);
  });
  std::string head;  // the first bytes decide whether the file is a program
  produce([&](const void* data, std::int64_t count) {
    // Collects the first four bytes even across blocks: blocks of 3 and 10 bytes give 3 and then
    // 1.
    if (head.size() < kElfMagic.size())
      head.append(static_cast<const char*>(data),
                  static_cast<std::size_t>(std::min<std::int64_t>(count, kElfMagic.size() - head.size())));
    for (auto* bytes = static_cast<const char*>(data); count > 0;) {
      const ssize_t written = ::write(handle, bytes, static_cast<std::size_t>(count));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) RaiseFileError(path, written < 0 ? errno : ENOSPC);
      bytes += written;
      count -= written;
    }
  });
  unsigned mode = BeginsWith(head, kElfMagic) || BeginsWith(head, kScriptMagic) ? kProgramMode : kFileMode;
  if (readOnly) mode &= ~kWriteBits;
  // Mode and time are set after the last write, which would otherwise renew the modification time.
  if (::fchmod(handle, mode) != 0) RaiseFileError(path, errno);
  if (unixTime) {
    const timespec times[2] = {{*unixTime, 0}, {*unixTime, 0}};
    if (::futimens(handle, times) != 0) RaiseFileError(path, errno);
  }
  // Some file systems report a failed write only on close, so the result is checked before the old
  // file is replaced.
  const int closed = ::close(std::exchange(handle, -1));
  if (closed != 0) RaiseFileError(path, errno);
  if (::renameat(FHandle, temporary.c_str(), FHandle, name.c_str()) != 0) RaiseFileError(path, errno);
  removeTemporary.Release();
}

void WriteTargetFile(const std::string& path, const std::function<void(const TTargetFolder::TContentSink&)>& produce,
                     bool readOnly, std::optional<std::int64_t> unixTime) {
  const std::size_t slash = path.rfind(kPathDelimiter);
  // Keeps the delimiter, so that "/a.txt" opens "/" and not an empty path; a bare "a.txt" goes to
  // the current folder.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const TTargetFolder target = TTargetFolder::OpenPath(folder);
  if (!target.IsOpen() || name.empty()) RaiseFileError(path, errno != 0 ? errno : EISDIR);
  target.WriteFile(name, produce, readOnly, unixTime);
}

}  // namespace zt
