#pragma once
// TInstaller, the setup engine: opens a setup bundle (linked into the program under a resource name, appended to
// the program file, or "Setup.dat" beside it), checks it, and lists and extracts its components (top-level
// folders) and loose files. Every file, folder, registry key and launcher it creates is recorded in the install
// log, which the uninstaller (Uninstaller.h) undoes from its last line to its first.
//
// The engine opens the bundle afresh for each operation and keeps no file open in between. It belongs to one
// thread. Destinations below the caller's folder are made without following links (TargetFolder.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ProgramVersion.h"
#include "foundation/streams/Stream.h"
#include "installer/BundleReader.h"
#include "installer/Registry64.h"
#include "installer/SetupData.h"
#include "installer/TargetFolder.h"

namespace zt {


// The running program as the engine opens it; tests hand the engine a copy instead.
inline constexpr const char* kOwnExecutable = "/proc/self/exe";
inline constexpr const char* kSetupDataFile = "Setup.dat";
// The largest loose file GetFileStream hands out in memory.
inline constexpr std::int64_t kMaxLooseFileSize = std::int64_t{16} << 20;

// The kinds of install log lines, indexed 0 to 7: file, folder, removable folder, current-user key, classes
// key, machine key (32-bit view), existing folder, machine key (64-bit view).
inline constexpr std::string_view kLogKinds = "FDTUCME6";
enum TLogKind : int { lkFile, lkFolder, lkRemovableFolder, lkUserKey, lkClassesKey, lkMachineKey, lkExisting,
                      lkMachineKey64 };

class TInstaller {
 public:
  // FileName is the full destination path; changing its name part renames the file (in the same folder),
  // emptying it skips the file. Attr starts
  // at 0; its read-only bit (1) makes the written file read-only.
  using TInstallEvent = std::function<void(TInstaller& sender, std::string& fileName, std::int32_t& attr)>;
  // Called when writing FileName failed; Retry starts False, True writes the file again from its first byte.
  using TInstallExceptionEvent =
      std::function<void(TInstaller& sender, const std::exception& error, const std::string& fileName, bool& retry)>;

  static constexpr std::int32_t kAttrReadOnly = 1;

  // Reads and checks the header; every failure of the check leaves the constructor.
  explicit TInstaller(std::string resourceName = {}, std::string executable = kOwnExecutable);
  ~TInstaller();
  TInstaller(const TInstaller&) = delete;
  TInstaller& operator=(const TInstaller&) = delete;

  // The bundle date as a DOS date-time; 0 when the bundle's date is none that a file can carry.
  std::uint32_t FileTime() const { return FFileTime; }
  bool Overwrite() const { return FOverwrite; }
  void SetOverwrite(bool overwrite) { FOverwrite = overwrite; }
  const TProgramVersion& Version() const { return *FVersion; }
  const std::vector<std::string>& Log() const { return FLog; }
  const std::string& Executable() const { return FExecutable; }

  TInstallExceptionEvent OnException;
  TInstallEvent OnInstall;

  // The sum of the sizes of the files of the top-level folder ComponentName; 0 when there is none.
  std::int64_t GetComponentSpace(const std::string& componentName) const;
  // The content of the top-level file FileName, positioned at 0; nullptr when there is none. Raises for a file
  // over kMaxLooseFileSize.
  std::unique_ptr<TMemoryStream> GetFileStream(const std::string& fileName) const;
  // Extracts the content of the top-level folder ComponentName into Path; InstallFileTime 0 means FileTime().
  void InstallComponent(const std::string& componentName, const std::string& path, std::uint32_t installFileTime);
  // Extracts the whole top-level listing below Path.
  void InstallFiles(const std::string& path);
  // Raises ESetupError when a path of the component below Path would be longer than the system takes; the
  // installing calls check this before they write anything.
  void CheckComponentPaths(const std::string& componentName, const std::string& path) const;
  // Creates Path and its missing parents, logging them (see the source); False when it could not be made.
  bool InstallEmptyFolder(const std::string& path, bool isRemovable);
  // Logs a registry key for removal; writes nothing.
  void InstallRegistryKey(TRegistryRootKey root, const std::string& key, TInstallRegistrySection section);
  // Writes a desktop launcher for Target and logs it.
  void InstallShortcut(const std::string& shortcutFileName, const std::string& target, const std::string& arguments,
                       std::int32_t iconIndex);
  // Writes the uninstaller FileName: this program without its bundle, with the install log, and registers it
  // under the machine's Uninstall key RegistryKey. See UninstallData.cpp.
  void CreateUninstaller(const std::string& fileName, const std::string& registryKey, const std::string& description,
                         const std::string& extraData);

  // The bundle's source as a stream of its own (position 0 = its first byte).
  std::unique_ptr<TStream> OpenStream() const;

 private:
  void ReadHeader();
  void AddLog(TLogKind kind, const std::string& item);
  void CheckPathLengths(const std::vector<TBundleEntry>& entries, const std::string& dest) const;
  // Runs Action until it succeeds; a failure goes to OnException with FileName, and leaves unless it retries.
  void Retrying(const std::string& fileName, const std::function<void()>& action);
  // Dest made with its parents and held open (invalid for an empty Dest); through OnException when it cannot.
  TTargetFolder OpenDestination(const std::string& dest);
  // The sub-folder Name of Parent made, logged and held open; Dest is its path. Through OnException when it cannot.
  TTargetFolder MakeFolder(const TTargetFolder& parent, const std::string& name, const std::string& dest);
  // Writes the listing's entries into Folder (Dest names it in the log); returns the sizes counted when Dest is
  // empty.
  std::int64_t ExtractListing(TStream& bundle, const std::vector<TBundleEntry>& entries, const std::string& dest,
                              const TTargetFolder& folder, std::uint32_t fileTime);
  void ExtractFile(TStream& bundle, const TBundleEntry& entry, const std::string& dest, const TTargetFolder& folder,
                   std::uint32_t fileTime);

  std::string FExecutable;
  std::string FResourceName;
  std::int64_t FSourceSize = 0;
  std::uint32_t FFileTime = 0;
  std::vector<std::string> FLog;
  bool FOverwrite = true;
  std::unique_ptr<TProgramVersion> FVersion;
  std::vector<TBundleEntry> FEntries;
};

// The folder of the program file Executable (links resolved), with a trailing delimiter.
std::string ExecutableFolderOf(const std::string& executable);

// Inflates Entry's file content from Bundle, passing it on in blocks; raises ESetupError (corrupted) unless the
// content inflates to exactly the entry's size.
void InflateEntry(TStream& bundle, const TBundleEntry& entry,
                  const std::function<void(const void* data, std::int64_t count)>& sink);

}  // namespace zt
