#include "platform/SafeSave.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace zt::platform {
namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kFallbackUmask = 022;
constexpr std::string_view kTemporarySuffix = ".$XXXXXX";  // mkstemp replaces the six X
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kTemporaryMarker = kTemporarySuffix.substr(0, kTemporarySuffix.size() - kRandomLength);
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

// The characters mkstemp fills its six places with.
bool IsRandomPart(std::string_view text) {
  if (text.size() != kRandomLength) return false;
  for (const char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Removes the temporary files named Prefix and six random characters in Folder that a save which never ended
// left: regular files of this user that nobody holds the writer's lock on. Everything is looked at through
// the folder's descriptor and without following links, so a name swapped meanwhile is left alone.
void RemoveStaleTemporaries(const std::string& folder, std::string_view prefix) {
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return;
  const int folderHandle = ::dirfd(entries);
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || !IsRandomPart(name.substr(prefix.size()))) continue;
    const int handle = ::openat(folderHandle, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) continue;
    struct stat opened {}, named {};
    if (::fstat(handle, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        ::flock(handle, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folderHandle, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
      ::unlinkat(folderHandle, entry->d_name, 0);
    ::close(handle);
  }
  ::closedir(entries);
}

// Where a save of target puts its file; false (errno ELOOP) for a link that must not be followed.
bool Destination(const std::string& target, TLinkAtName links, std::string& destination) {
  if (links == TLinkAtName::lnFollow) {
    destination = SaveDestination(target);
    return true;
  }
  struct stat info {};
  if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    errno = ELOOP;
    return false;
  }
  destination = target;
  return true;
}

// The replaced file's owner and group for the new one. Only a privileged saver can give a file away; others may
// still give it a group of their own, and where neither is allowed the new file stays the saver's.
void KeepOwner(int descriptor, const std::string& destination) {
  struct stat replaced {}, created {};
  if (::lstat(destination.c_str(), &replaced) != 0 || !S_ISREG(replaced.st_mode) ||
      ::fstat(descriptor, &created) != 0)
    return;
  if (replaced.st_uid == created.st_uid && replaced.st_gid == created.st_gid) return;
  if (::fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0 && replaced.st_gid != created.st_gid)
    ::fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid);
}

int SafeSaveWriteAll(int descriptor, const void* data, std::size_t size) {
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

int CreateTemporaryBeside(const std::string& target, std::string& temporaryName, TLinkAtName links) {
  std::string destination;
  if (!Destination(target, links, destination)) return -1;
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
  RemoveStaleTemporaries(FolderOf(destination), pattern.substr(nameStart) + std::string(kTemporaryMarker));
  pattern += kTemporarySuffix;
  const int handle = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (handle < 0) return -1;
  // Held until the file is renamed or removed: the mark of a save in progress.
  ::flock(handle, LOCK_EX);
  temporaryName = pattern;
  return handle;
}

mode_t ReplacementMode(const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
  return kNewFileMode & ~CurrentUmask();
}

int CommitTemporary(int descriptor, const std::string& temporaryName, const std::string& target, mode_t mode,
                    TLinkAtName links) {
  int result = 0;
  std::string destination;
  if (!Destination(target, links, destination)) result = errno;
  if (result == 0) KeepOwner(descriptor, destination);
  // After the owner: a change of owner clears the set-user and set-group bits.
  if (result == 0 && (::fchmod(descriptor, mode) != 0 || ::fsync(descriptor) != 0)) result = errno;
  // A second descriptor keeps the writer's lock over the rename, so that nobody takes the file for the leftover
  // of an ended save meanwhile; the first one's close still reports a failed write before the rename.
  const int lockHolder = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (::close(descriptor) != 0 && result == 0 && errno != EINTR) result = errno;
  // renameat rather than rename: tools that follow file operations by path (strace -P, which the tests aim kills
  // with) see the target's name only in renameat.
  if (result == 0 && ::renameat(AT_FDCWD, temporaryName.c_str(), AT_FDCWD, destination.c_str()) != 0) result = errno;
  if (lockHolder >= 0) ::close(lockHolder);
  if (result != 0) {
    ::unlink(temporaryName.c_str());
    return result;
  }
  SyncFolder(FolderOf(destination));
  return 0;
}

void DiscardTemporary(int descriptor, const std::string& temporaryName) {
  ::unlink(temporaryName.c_str());
  if (descriptor >= 0) ::close(descriptor);
}

int SaveFileSafely(const std::string& target, const void* data, std::size_t size, mode_t mode,
                   TLinkAtName links) {
  std::string temporaryName;
  const int handle = CreateTemporaryBeside(target, temporaryName, links);
  if (handle < 0) return errno;
  const int written = SafeSaveWriteAll(handle, data, size);
  if (written != 0) {
    DiscardTemporary(handle, temporaryName);
    return written;
  }
  return CommitTemporary(handle, temporaryName, target, mode, links);
}

}  // namespace zt::platform
