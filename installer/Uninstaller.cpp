/*
 * Undoes an installation by replaying its log backwards. The constructor loads the log from the
 * program's own payload or from the data file beside it; Execute then removes registry keys, files
 * and folders, and carries on after a file or folder that cannot go, noting it in FFailed. File
 * and folder removal is limited to the program's own folder, apart from launchers in the menu and
 * desktop folders and empty parents of that folder. The own folder and its parents wait in
 * FDeferredFolders until WriteSelfDeleteBatch, which therefore has to run after Execute.
 */
#include "installer/Uninstaller.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/desktop/SpecialFolders.h"
#include "foundation/streams/Stream.h"
#include "installer/BundleStreams.h"
#include "installer/InstallPaths.h"
#include "installer/Installer.h"
#include "installer/Registry64.h"
#include "installer/SetupData.h"
#include "installer/TargetFolder.h"
#include "installer/UninstallData.h"

namespace zt {
namespace {


// Whether Path is Folder or lies below it, comparing whole components ("/opt/zt2" is not below "/opt/zt").
bool IsWithin(const std::string& path, const std::string& folder) {
  const std::string base = WithoutTrailingDelimiter(folder, kSetupPathDelimiters);
  // The root needs its own case: its only character is already the delimiter, so for "/opt" the
  // test below would look at the "o".
  if (base == "/") return !path.empty() && path.front() == '/';
  // The folder itself counts as within, so a caller that means strictly below has to rule out
  // equality.
  return path == base || (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
                          path[base.size()] == '/');
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

bool IsLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Removes the temporaries that an interrupted install left in Folder (a resolved path).
void RemoveTemporariesIn(const std::string& folder) {
  const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) return;
  RemoveWriterTemporaries(handle);
  ::close(handle);
}

// The path with the links of its folder resolved (the name itself stays, a link is removed as a link).
std::string ResolveFolderOf(const std::string& path) {
  const std::string trimmed = WithoutTrailingDelimiter(path, kSetupPathDelimiters);
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos || slash + 1 == trimmed.size()) return {};
  // If /opt/link points to /data, "/opt/link/a.txt" becomes "/data/a.txt", and the later IsWithin
  // test sees where the file really is.
  const std::string folder = ResolvePath(slash == 0 ? "/" : trimmed.substr(0, slash));
  return folder.empty() ? folder
                        : WithoutTrailingDelimiter(folder, kSetupPathDelimiters) + "/" + trimmed.substr(slash + 1);
}

}  // namespace

bool IsUninstallerMode(const std::string& executable) {
  const TExecutableTrailer trailer = ReadExecutableTrailer(executable);
  return trailer.Present && trailer.Mode == kUninstallerMode;
}

TUninstaller::TUninstaller(std::string executable) : FExecutable(std::move(executable)) {
  FOwnFolder = ExecutableFolderOf(FExecutable);
  // Queued even if no log line names it, and ahead of its parents, which can be empty only after
  // it is gone.
  FDeferredFolders.push_back(FOwnFolder);
  const TExecutableTrailer trailer = ReadExecutableTrailer(FExecutable);
  TUninstallData data;
  if (trailer.Offset == 0) {
    TFileStream file(FOwnFolder + kUninstallDataFile, TFileMode::fmOpenRead);
    data = ReadUninstallData(file);
  } else {
    if (trailer.Offset < 0 || trailer.Offset > trailer.PayloadEnd()) throw EReadError("Stream read error");
    TFileStream program(FExecutable, TFileMode::fmOpenRead);
    // ReadUninstallData starts at position 0 and checks the lengths against the size, so it is
    // given the payload alone and not the whole program.
    TStreamWindow window(program, trailer.Offset, trailer.PayloadEnd() - trailer.Offset);
    data = ReadUninstallData(window);
  }
  FLog = std::move(data.Log);
  FExtraData = std::move(data.ExtraData);
  FVersion = std::move(data.Version);
}

bool TUninstaller::Execute() {
  FFailed = false;
  // Later entries depend on earlier ones: with "D/opt/zt/sub" logged before "F/opt/zt/sub/a", the
  // file goes first and the folder can be empty when its turn comes.
  for (auto line = FLog.rbegin(); line != FLog.rend(); ++line) {
    if (line->empty()) continue;
    const std::string item = line->substr(1);
    switch (line->front()) {
      case '6':
      case 'M': TRegistry64({}, TRegistryRootKey::rkLocalMachine).DeleteKey(item); break;
      case 'U': TRegistry64({}, TRegistryRootKey::rkCurrentUser).DeleteKey(item); break;
      case 'C': break;  // no classes root here
      case 'D': RemoveFolder(item); break;
      case 'F': RemoveFile(item, true); break;
      case 'T': RemoveFolderTree(item); break;
      default: break;  // E and unknown kinds: nothing to undo
    }
  }
  return !FFailed;
}

void TUninstaller::RemoveFile(const std::string& item, bool isLauncherAllowed) {
  const std::string resolved = IsAbsolute(item) ? ResolveFolderOf(item) : std::string();
  bool allowed = !resolved.empty() && IsWithin(resolved, FOwnFolder) &&
                 resolved != WithoutTrailingDelimiter(FOwnFolder, kSetupPathDelimiters);
  if (!allowed && isLauncherAllowed && resolved.ends_with(kLauncherExtension)) {
    const std::string folder = resolved.substr(0, resolved.rfind('/'));
    for (const int index : {kSpecialFolderStartMenuPrograms, kSpecialFolderDesktop})
      if (const std::string launchers = ResolvePath(GetSpecialFolder(index)); !launchers.empty() && launchers == folder)
        allowed = true;
  }
  // lstat looks at a link itself, and unlink removes the link and not its target. A file that is
  // already missing counts as failed.
  struct stat info {};
  if (!allowed || ::lstat(resolved.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || ::unlink(resolved.c_str()) != 0)
    FFailed = true;
}

void TUninstaller::RemoveFolder(const std::string& folder) {
  // A link is refused, since resolving it would lead to removing the folder it points to.
  const std::string resolved = IsAbsolute(folder) && !IsLink(folder) ? ResolvePath(folder) : std::string();
  if (resolved.empty()) {
    FFailed = true;
    return;
  }
  // The own folder and its parents can only go once the uninstaller is gone. Anything but the uninstaller left
  // in its own folder (a file the user added) keeps that folder, and so counts as not removed.
  if (IsWithin(WithoutTrailingDelimiter(FOwnFolder, kSetupPathDelimiters), resolved)) {
    if (resolved == WithoutTrailingDelimiter(FOwnFolder, kSetupPathDelimiters)) {
      // Done before the check, so that leftovers of an interrupted write are not taken for files
      // of the user.
      RemoveTemporariesIn(resolved);
      if (HoldsMoreThanTheUninstaller(resolved)) FFailed = true;
    }
    // Queued even when files remain; the later rmdir then fails and the folder stays.
    FDeferredFolders.push_back(resolved);
    return;
  }
  if (!IsWithin(resolved, FOwnFolder)) {
    FFailed = true;
    return;
  }
  RemoveTemporariesIn(resolved);
  // rmdir takes only an empty folder, so one that still holds something stays and counts as
  // failed.
  if (::rmdir(resolved.c_str()) != 0) FFailed = true;
}

bool TUninstaller::HoldsMoreThanTheUninstaller(const std::string& folder) const {
  const std::string program = ResolvePath(FExecutable);
  const std::string ownName = program.substr(program.rfind('/') + 1);
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return false;
  bool more = false;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && name != ownName) more = true;
  }
  ::closedir(directory);
  return more;
}

void TUninstaller::RemoveFolderTree(const std::string& folder) {
  const std::string resolved = IsAbsolute(folder) && !IsLink(folder) ? ResolvePath(folder) : std::string();
  if (resolved.empty() || !IsWithin(resolved, FOwnFolder)) {
    FFailed = true;
    return;
  }
  const int handle = ::open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // From here the listing owns the descriptor and closedir closes it; the explicit close is for
  // the case that fdopendir fails.
  if (DIR* directory = handle >= 0 ? ::fdopendir(handle) : nullptr) {
    while (const dirent* entry = ::readdir(directory)) {
      const std::string name = entry->d_name;
      struct stat info {};
      if (name == "." || name == ".." || ::fstatat(handle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
          S_ISDIR(info.st_mode))
        continue;  // sub-folders are left alone
      if (::unlinkat(handle, name.c_str(), 0) != 0) FFailed = true;
    }
    ::closedir(directory);
  } else if (handle >= 0) {
    ::close(handle);
  }
  // For a folder below the own one, a sub-folder skipped above makes the rmdir in this call fail,
  // so Execute reports it.
  RemoveFolder(resolved);
}

void TUninstaller::WriteSelfDeleteBatch() {
  // Linux lets a running program delete its own file, so no helper has to wait for this process to end.
  const std::string program = ResolvePath(FExecutable);
  if (!program.empty()) ::unlink(program.c_str());
  RemoveTemporariesIn(WithoutTrailingDelimiter(FOwnFolder, kSetupPathDelimiters));
  // Program and temporaries have to go first, as rmdir needs an empty folder. The own folder may
  // be listed twice; the second rmdir just fails, and such failures are ignored.
  for (const std::string& folder : FDeferredFolders)
    ::rmdir(WithoutTrailingDelimiter(folder, kSetupPathDelimiters).c_str());
}

}  // namespace zt
