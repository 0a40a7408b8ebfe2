#pragma once
// TUninstaller replays an install log backwards: the uninstaller is a copy of the setup program that carries
// the uninstall data (UninstallData.h) instead of a bundle, marked by mode 1 in its trailer. Only items in or
// below the uninstaller's own folder, and launchers directly in the applications or desktop folder, are ever
// removed; the own folder and its parents are removed last, after the program has deleted itself.
// One uninstaller serves one run, on one thread.

#include <memory>
#include <string>
#include <vector>

#include "foundation/ProgramVersion.h"

namespace zt {

// The Uninstall key below HKEY_LOCAL_MACHINE under which installations are registered.
inline constexpr const char* kUninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Whether the program file Executable is an uninstaller (its trailer's mode is 1).
bool IsUninstallerMode(const std::string& executable = "/proc/self/exe");

class TUninstaller {
 public:
  // Reads the uninstall data of Executable; every failure leaves the constructor.
  explicit TUninstaller(std::string executable = "/proc/self/exe");

  // Undoes the log from its last line to its first; True when every item was removed.
  bool Execute();
  // Deletes the uninstaller's own file, then removes the deferred folders (those that are empty) in order.
  void WriteSelfDeleteBatch();

  const TProgramVersion& Version() const { return *FVersion; }
  const std::string& ExtraData() const { return FExtraData; }
  const std::vector<std::string>& Log() const { return FLog; }
  const std::vector<std::string>& DeferredFolders() const { return FDeferredFolders; }

 private:
  void RemoveFile(const std::string& item, bool isLauncherAllowed);
  void RemoveFolder(const std::string& folder);
  void RemoveFolderTree(const std::string& folder);
  bool HoldsMoreThanTheUninstaller(const std::string& folder) const;

  std::string FExecutable;
  std::string FOwnFolder;  // links resolved, with a trailing delimiter
  std::vector<std::string> FLog;
  std::vector<std::string> FDeferredFolders;
  std::string FExtraData;
  std::unique_ptr<TProgramVersion> FVersion;
  bool FFailed = false;
};

}  // namespace zt
