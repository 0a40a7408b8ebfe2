/*
 * Lists, copies, moves, deletes and searches folder trees with plain POSIX calls. CopyFolder and
 * DeleteFolderTree first ask lstat whether a path is a real folder; if so they recurse over the
 * names inside, otherwise they handle a single file or link. A copy goes through CopyEntry, which
 * recreates links and hands regular files to CopyRegularFile; a move tries a rename first and
 * falls back on that same copy. The copy helpers return an errno, which CopyFolder turns into an
 * exception.
 */
#include "foundation/files/FolderTree.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/files/Paths.h"
#include "platform/SafeSave.h"

namespace zt {
namespace {

constexpr std::size_t kCopyBufferSize = 1 << 16;
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

bool IsSelfOrParent(const std::string& name) { return name == "." || name == ".."; }

// lstat: links are looked at, never through (also when the path ends in a delimiter, which would make the
// system look through a link).
bool LinkStatus(const std::string& path, struct stat& info) {
  return ::lstat(WithoutTrailingDelimiter(path).c_str(), &info) == 0;
}

bool IsRealFolder(const std::string& path) {
  struct stat info {};
  return LinkStatus(path, info) && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return LinkStatus(path, info);
}

// The names in a folder, without "." and "..".
std::vector<std::string> EntryNames(const std::string& folder) {
  // The names are gathered in full before the caller acts on them, because it is unspecified
  // whether entries added or removed during a readdir loop still turn up.
  std::vector<std::string> names;
  // kAttrAnyFile includes the folder and hidden bits, so sub-folders and names with a leading
  // point are listed too. If they were left out, a later rmdir would find the folder not empty and
  // fail.
  TFileEnumerator entries(JoinPath(folder, "*"), kAttrAnyFile);
  while (entries.FindNextFile())
    if (!IsSelfOrParent(entries.Name())) names.push_back(entries.Name());
  return names;
}

// True when Dest lies in Source or is Source, after resolving links and "..", so that an alias of Source
// cannot make a copy recurse into itself.
bool IsInside(const std::string& source, const std::string& dest) {
  std::error_code error;
  const std::filesystem::path from = std::filesystem::weakly_canonical(source, error);
  if (error) return false;
  const std::filesystem::path to = std::filesystem::weakly_canonical(dest, error);
  if (error) return false;
  // Compares whole path components, not text: with the source /a/b, the target /a/b/c matches to
  // the end and lies inside, while /a/bc differs at the third component. An empty component, left
  // by a trailing delimiter, ends the source.
  auto a = from.begin();
  auto b = to.begin();
  for (; a != from.end() && !a->empty(); ++a, ++b)
    if (b == to.end() || *a != *b) return false;
  return true;
}

// Copies a regular file through the safe save, keeping its mode and modification time. Returns an errno.
int CopyRegularFile(const std::string& source, const std::string& dest, const struct stat& info) {
  const int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (input < 0) return errno;
  std::string temporary;
  const int output = platform::CreateTemporaryBeside(dest, temporary);
  if (output < 0) {
    const int error = errno;
    ::close(input);
    return error;
  }
  std::vector<char> buffer(kCopyBufferSize);
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(input, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = errno;
      break;
    }
    // A write may take only part of the data: if 40000 of 65536 bytes are written, the next round
    // starts at offset 40000 with the remaining 25536. An interrupted write changes neither done
    // nor error and is simply repeated.
    for (ssize_t done = 0; done < n && error == 0;) {
      const ssize_t written = ::write(output, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (written < 0 && errno != EINTR) error = errno;
      if (written > 0) done += written;
    }
    if (error != 0) break;
  }
  ::close(input);
  if (error == 0) {
    // Set after the last write, which would otherwise move the modification time to now.
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(output, times);
  }
  if (error != 0) {
    platform::DiscardTemporary(output, temporary);
    return error;
  }
  return platform::CommitTemporary(output, temporary, dest, info.st_mode & 07777);
}

// Copies a file or a link (as a link). Returns an errno; EEXIST when Dest exists and Overwrite is not set.
int CopyEntry(const std::string& source, const std::string& dest, bool overwrite) {
  struct stat info {};
  if (!LinkStatus(source, info)) return errno;
  if (!overwrite && Exists(dest)) return EEXIST;
  if (S_ISLNK(info.st_mode)) {
    // For a link, st_size is the length of its target text. readlink adds no terminating zero, so
    // the string below is built from the returned length.
    std::vector<char> target(static_cast<std::size_t>(info.st_size) + 1);
    const ssize_t length = ::readlink(source.c_str(), target.data(), target.size());
    if (length < 0) return errno;
    const std::string linkTarget(target.data(), static_cast<std::size_t>(length));
    // symlink never replaces an existing name, so the old entry has to go first; ENOENT just means
    // there was none.
    if (overwrite && ::unlink(dest.c_str()) != 0 && errno != ENOENT) return errno;
    return ::symlink(linkTarget.c_str(), dest.c_str()) == 0 ? 0 : errno;
  }
  if (!S_ISREG(info.st_mode)) return ENOTSUP;  // devices, pipes and sockets are not copied
  return CopyRegularFile(source, dest, info);
}

[[noreturn]] void RaiseMoveError(const std::string& message) { throw EFileMoveError(message); }

}  // namespace

// ---- TFileEnumerator ----

TFileEnumerator::TFileEnumerator(const std::string& path, std::uint32_t attr) : FAttr(attr) {
  const std::size_t slash = path.rfind(kPathDelimiter);
  FPath = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  FPattern = slash == std::string::npos ? path : path.substr(slash + 1);
  // fnmatch would demand a point in the name for this pattern, so names without one would be
  // missed.
  if (FPattern == "*.*") FPattern = "*";
  FDirectory = ::opendir(FPath.empty() ? "." : FPath.c_str());
  if (FDirectory == nullptr) FStatus = errno;
}

TFileEnumerator::~TFileEnumerator() {
  if (FDirectory != nullptr) ::closedir(FDirectory);
}

bool TFileEnumerator::Matches(const std::string& name) const {
  return ::fnmatch(FPattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

bool TFileEnumerator::FindNextFile() {
  FCurrent = false;
  if (FDirectory == nullptr) return false;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(FDirectory);
    if (entry == nullptr) {
      FStatus = errno != 0 ? errno : ENOENT;
      return false;
    }
    const std::string name = entry->d_name;
    if (!Matches(name)) continue;
    struct stat info {};
    if (!LinkStatus(FPath + name, info)) continue;  // gone since it was listed
    std::uint32_t attributes = 0;
    if (S_ISDIR(info.st_mode)) attributes |= kAttrFolder;
    if (S_ISLNK(info.st_mode)) attributes |= kAttrSymLink;
    if (S_ISREG(info.st_mode)) attributes |= kAttrArchive;
    if ((info.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
    if (name.front() == '.' && !IsSelfOrParent(name)) attributes |= kAttrHidden;
    if ((attributes & kAttrFolder) != 0 && (FAttr & kAttrFolder) == 0) continue;
    if ((attributes & kAttrHidden) != 0 && (FAttr & kAttrHidden) == 0) continue;
    FData.Name = name;
    FData.Attributes = attributes;
    FData.Size = info.st_size;
    FData.Time = static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanosecondsPerSecond + info.st_mtim.tv_nsec;
    FCurrent = true;
    FStatus = 0;
    return true;
  }
}

bool TFileEnumerator::IsFolder() const {
  return FCurrent && (FData.Attributes & (kAttrFolder | kAttrSymLink)) == kAttrFolder &&
         !IsSelfOrParent(FData.Name);
}

// ---- folder trees ----

void CopyFolder(const std::string& source, const std::string& dest, std::uint32_t flags) {
  const bool copy = (flags & cfCopy) != 0;
  const bool overwrite = (flags & cfOverwrite) != 0;
  if (IsRealFolder(source)) {
    const std::string from = IncludeTrailingPathDelimiterOrEmpty(source);
    const std::string to = IncludeTrailingPathDelimiterOrEmpty(dest);
    if (IsInside(from, to)) return;
    const std::vector<std::string> names = EntryNames(from);
    if (!IsRealFolder(to) && ::mkdir(WithoutTrailingDelimiter(to).c_str(), 0777) != 0)
      RaiseMoveError("Could not create the folder '" + to + "'.");
    for (const std::string& name : names) CopyFolder(from + name, to + name, flags);
    if (!copy && ::rmdir(WithoutTrailingDelimiter(from).c_str()) != 0)
      RaiseMoveError("Could not remove the folder '" + from + "'.");
    return;
  }
  // A file or a link: named without a trailing delimiter, which would lead through a link.
  const std::string file = WithoutTrailingDelimiter(source);
  if (copy) {
    const int error = CopyEntry(file, dest, overwrite);
    // EEXIST means that the target was kept because cfOverwrite is not set. That is no failure,
    // and the rest of the tree goes on.
    if (error != 0 && error != EEXIST) RaiseMoveError("Could not copy '" + source + "' to '" + dest + "'.");
    return;
  }
  // A move: a rename within the file system; across file systems a copy, then the source is removed.
  // Without cfOverwrite an existing target makes the move fail.
  const auto fail = [&] { RaiseMoveError("Could not move '" + source + "' to '" + dest + "'."); };
  // Has to come before rename, which replaces an existing file without asking.
  if (!overwrite && Exists(dest)) fail();
  if (::rename(file.c_str(), dest.c_str()) == 0) return;
  // EXDEV is the one rename error answered with a copy. The conditions run from left to right, so
  // the source is unlinked only once the copy has succeeded. Overwriting can be passed as true
  // because the check above has already settled it.
  if (errno != EXDEV || CopyEntry(file, dest, true) != 0 || ::unlink(file.c_str()) != 0) fail();
}

void DeleteFolderTree(const std::string& path) {
  if (IsRealFolder(path)) {
    for (const std::string& name : EntryNames(path)) DeleteFolderTree(JoinPath(path, name));
    if (::rmdir(WithoutTrailingDelimiter(path).c_str()) != 0) throw EFileError("Could not delete '" + path + "'.");
    return;
  }
  if (::unlink(WithoutTrailingDelimiter(path).c_str()) != 0) throw EFileError("Could not delete '" + path + "'.");
}

std::string FindFileInTree(const std::string& folder, const std::string& name) {
  const std::string candidate = JoinPath(folder, name);
  struct stat info {};
  // stat follows links, unlike the walk below, so a link to a file counts as found; a folder of
  // that name does not.
  if (::stat(candidate.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) return candidate;
  TFileEnumerator folders(JoinPath(folder, "*"), kAttrFolder | kAttrHidden);
  while (folders.FindNextFile()) {
    // Regular files and links are listed too and are passed over here, as are "." and "..", which
    // would make the recursion endless.
    if (!folders.IsFolder()) continue;
    std::string found = FindFileInTree(folders.Path(), name);
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace zt
