#include "platform/SafeSave.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zt::platform {
namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kFallbackUmask = 022;
constexpr std::string_view kTemporarySuffix = ".$XXXXXX";  // mkstemp replaces the six X
constexpr std::size_t kFallbackNameMax = 255;
constexpr int kMaxLinkHops = 40;  // the kernel's own limit before it reports ELOOP

std::size_t NameMaxIn(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : kFallbackNameMax;
}

// Cuts text to at most length bytes without splitting a UTF-8 sequence.
std::string_view CutAtCharacter(std::string_view text, std::size_t length) {
  if (text.size() <= length) return text;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return text.substr(0, length);
}

// The umask cannot be read without changing it, which would race with other threads; the kernel reports it.
mode_t CurrentUmask() {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return kFallbackUmask;
  char line[256];
  mode_t mask = kFallbackUmask;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    unsigned value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = static_cast<mode_t>(value);
      break;
    }
  }
  std::fclose(status);
  return mask;
}

// Best effort: once the rename has happened the new content is in place; a folder that cannot be synced (some
// file systems refuse) only weakens the guarantee across a power cut, so it is not reported as a failed save.
void SyncFolder(const std::string& folder) {
  const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return;
  ::fsync(handle);
  ::close(handle);
}

int WriteAll(int descriptor, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(descriptor, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace

std::string SaveDestination(const std::string& target) {
  std::string path = target;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length <= 0) return path;
    link.resize(static_cast<std::size_t>(length));
    // A relative link is read from the folder the link itself sits in.
    path = link.front() == '/' || path.find('/') == std::string::npos ? link : FolderOf(path) + "/" + link;
  }
  return path;  // a loop of links: the rename then fails with the system's own error
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int CreateTemporaryBeside(const std::string& target, std::string& temporaryName) {
  const std::string destination = SaveDestination(target);
  const std::size_t slash = destination.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t stem = destination.rfind('.');
  if (stem == std::string::npos || stem <= nameStart) stem = destination.size();  // no extension, or a dot file
  // A long name leaves no room for the suffix: its stem is shortened so the temporary name stays legal.
  const std::size_t nameMax = NameMaxIn(FolderOf(destination));
  const std::size_t stemRoom = nameMax > kTemporarySuffix.size() ? nameMax - kTemporarySuffix.size() : 0;
  const std::string_view stemName = std::string_view(destination).substr(nameStart, stem - nameStart);
  std::string pattern = destination.substr(0, nameStart);
  pattern += CutAtCharacter(stemName, stemRoom);
  pattern += kTemporarySuffix;
  const int handle = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (handle >= 0) temporaryName = pattern;
  return handle;
}

mode_t ReplacementMode(const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
  return kNewFileMode & ~CurrentUmask();
}

int CommitTemporary(int descriptor, const std::string& temporaryName, const std::string& target, mode_t mode) {
  int result = 0;
  if (::fchmod(descriptor, mode) != 0 || ::fsync(descriptor) != 0) result = errno;
  if (::close(descriptor) != 0 && result == 0 && errno != EINTR) result = errno;
  const std::string destination = SaveDestination(target);
  // renameat rather than rename: tools that follow file operations by path (strace -P, which the tests aim kills
  // with) see the target's name only in renameat.
  if (result == 0 && ::renameat(AT_FDCWD, temporaryName.c_str(), AT_FDCWD, destination.c_str()) != 0) result = errno;
  if (result != 0) {
    ::unlink(temporaryName.c_str());
    return result;
  }
  SyncFolder(FolderOf(destination));
  return 0;
}

void DiscardTemporary(int descriptor, const std::string& temporaryName) {
  if (descriptor >= 0) ::close(descriptor);
  ::unlink(temporaryName.c_str());
}

int SaveFileSafely(const std::string& target, const void* data, std::size_t size, mode_t mode) {
  std::string temporaryName;
  const int handle = CreateTemporaryBeside(target, temporaryName);
  if (handle < 0) return errno;
  const int written = WriteAll(handle, data, size);
  if (written != 0) {
    DiscardTemporary(handle, temporaryName);
    return written;
  }
  return CommitTemporary(handle, temporaryName, target, mode);
}

}  // namespace zt::platform
