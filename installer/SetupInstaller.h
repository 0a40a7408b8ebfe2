#pragma once
// TSetupInstaller, the installation model: reads "Setup.ini" (with "BundleInfo.ini" for a bundle of several
// products and the agreement "Setup.lic"), holds every setting, every detected folder and every choice of the
// user, and expands the symbols with which the configuration and the wizard's texts refer to them. Detection
// of the earlier installation, the destination and the plug-in folders is in EnvironmentDetection.cpp, the
// installation itself in InstallationSteps.cpp.
// Owns its engine; used on one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ProgramVersion.h"
#include "installer/IniFile.h"
#include "installer/Installer.h"

namespace zt {

inline constexpr const char* kInvalidConfigurationMessage = "Invalid configuration in Setup.ini";

// One product of a bundle of several ("BundleInfo.ini").
struct TSetupBundleItem {
  std::string DisplayName;
  std::uint32_t FileTime = 0;  // DOS date-time of the item's files
  bool Selected = true;
  std::string Name;
  std::string ProductName;
  std::unique_ptr<TProgramVersion> Version = std::make_unique<TProgramVersion>();
};

struct TPageFlags {
  bool VstPluginFolder = false;
  bool DigiPluginFolder = false;
  bool PhotoshopPluginFolder = false;
  bool Personalization = false;
};

struct TShortcutChoice {
  bool StartMenu = false;
  bool Desktop = false;
};

// What "Setup.ini" and its companions say.
struct TSetupConfiguration {
  bool Is64Bit = false;
  bool IsBundle = false;
  std::string ProductName;
  std::string ProductSuffix;
  std::string RegistryRoot;
  std::string InstallDescription;
  std::string WelcomeWin64;
  bool IgnoreMinorVersion = true;
  std::string DefaultFolder;
  std::string PersonalizeOwner;
  std::string PersonalizeInfo;
  std::string BundleSelectHeading;
  std::string BundleSelectDescription;
  std::string BundleRegistryRoot;
  std::string BundleItemName;
  TPageFlags PageFlags;
  std::vector<TIniFile::TLine> InstalledFiles, Folders, FoldersRegistry, Components, ComponentsOptions,
      CallLibraries, RegistrySettings, GlobalRegistrySettings, Shortcuts;
  std::string CompleteMessage;
  std::string Readme;
  std::string Product;
  std::string AgreementText;
  TShortcutChoice AvailableShortcuts;
};

// What detection finds and the user chooses.
struct TSetupState {
  std::string ApplicationDataFolder, DocumentsFolder, ProgramFilesFolder, CommonFilesFolder;
  bool InstalledFound = false;
  std::unique_ptr<TProgramVersion> InstalledVersion = std::make_unique<TProgramVersion>();
  std::string InstalledVersionKey, InstalledLocation, InstalledOwnerName;
  std::string ProgramFolder;  // with a trailing delimiter
  std::string OwnerName;
  std::string Vst2PluginFolder, Vst3PluginFolder, RtasPluginFolder, AaxPluginFolder, PhotoshopPluginFolder;
  bool InstallVst2 = true, InstallVst3 = true, InstallRtas = true, InstallAax = true, InstallPhotoshop = true;
  bool Vst3Available = false;
  std::string Vst3ItemList;
  TShortcutChoice ShortcutChoice;
  std::int64_t RequiredSpace = 0;
  std::string DllSuffix;
  bool InstallingVst3 = false;
};

// What the installation reports while it runs: its progress from 0 to 100 and what it is doing. The wizard
// shows both; showing each status text for a moment is its business.
class ISetupProgress {
 public:
  virtual ~ISetupProgress() = default;
  virtual void SetProgress(int percent) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
};

class TSetupInstaller {
 public:
  // Reads the configuration and detects the environment; every failure leaves the constructor.
  explicit TSetupInstaller(std::string executable = kOwnExecutable);

  TInstaller& Installer() { return *FInstaller; }
  const TSetupConfiguration& Configuration() const { return FConfiguration; }
  TSetupState& State() { return FState; }
  const TSetupState& State() const { return FState; }
  const std::string& VersionKey() const { return FVersionKey; }
  int BundleItemCount() const { return static_cast<int>(FBundleItems.size()); }
  TSetupBundleItem& BundleItem(int index) { return *FBundleItems.at(static_cast<std::size_t>(index)); }

  // The bundle's top-level file Name, else AlternativeName, else those files beside the program; a missing one
  // raises the file-open error. Lines: the content as text lines.
  std::unique_ptr<TStream> GetSetupFile(const std::string& name, const std::string& alternativeName = {}) const;
  std::vector<std::string> GetSetupLines(const std::string& name) const;

  std::string ExpandTextSymbols(std::string text) const;
  // Item may be nullptr.
  std::string ExpandFolderSymbols(std::string text, const TSetupBundleItem* item) const;
  std::string FullProductName() const;
  std::string FormatVersionKey(std::int32_t major, std::int32_t minor) const;
  std::string RegistryPath(const std::string& sub) const;
  // The key path and the value name of a registry path ending in a value name.
  std::pair<std::string, std::string> SplitRegistryPath(const std::string& path, const std::string& versionKeyText,
                                                        const TSetupBundleItem* item) const;
  std::string FolderLocation(int index) const;
  // The files [Complete] names, as paths of this system.
  std::string ReadmePath() const;
  std::string ProductPath() const;

  bool HasVst3Component(const TSetupBundleItem* item) const;

  // The program folder chosen on the Dest page, kept with a trailing delimiter (empty stays empty).
  void SetProgramFolder(const std::string& folder);
  // Installs everything the configuration names and writes the uninstaller (InstallationSteps.cpp). Any failure
  // leaves it; when files or folders had been made by then, the uninstaller of what was made is written first
  // and named by UninstallerFileName().
  void Install(ISetupProgress& progress);
  // The uninstaller the last Install wrote; empty when it wrote none.
  const std::string& UninstallerFileName() const { return FUninstallerFileName; }
  // Asked with the message when a file cannot be installed: True retries, False cancels the installation.
  // Without it, the installation is cancelled.
  std::function<bool(const std::string& message)> OnAskRetry;

  // Left the text before the first Ch, Right the text after it, and True; without Ch, Left the whole text,
  // Right empty, and False.
  static bool SplitAtChar(const std::string& text, char ch, std::string& left, std::string& right);
  // The program and the arguments a desktop launcher starts (its Exec line, unquoted; arguments after the first
  // joined by blanks). False when the file is no launcher that can be read.
  static bool ReadShortcut(const std::string& linkFile, std::string& target, std::string& arguments);
  // The message that stops the setup for missing rights (or a 32-bit system); empty when the user may install.
  std::string CheckRights() const;

 private:
  void ReadSetupIni();
  void ReadBundleInfo();
  void DetectShellFolders();
  void DetectInstalledVersion();
  void DetectDestination();
  void DetectProToolsFolders();
  void DetectVst2Folder();
  void DetectVst3();
  void DetectPhotoshopFolder();
  void DetectOwnerName();
  std::string FolderRegistryPath(int index) const;

  // The steps of Install.
  struct TComponentJob;
  void InstallSteps(ISetupProgress& progress, bool& uninstallerStep);
  // Calls Action for every component line that installs something, once per selected bundle item and once
  // without, reporting the items' positions between From and To to Progress when given.
  void ForEachComponentPass(
      int from, int to, ISetupProgress* progress,
      const std::function<void(const TSetupBundleItem*, const TComponentJob&, std::uint32_t fileTime)>& action);
  void InstallComponentJob(const TComponentJob& job, std::uint32_t fileTime);
  void CallLibraries() const;
  TRegistry64 Registry(TRegistryRootKey root) const;
  void WriteLocationValues() const;
  void WriteFolderSettings() const;
  void WriteOwnerName() const;
  void WriteRegistrySettings() const;
  void CreateShortcuts();
  void RemoveOlderShortcuts(const std::string& folder, const std::string& target, const std::string& arguments) const;
  void WriteUninstaller();
  // The engine's hooks: file names and attributes of the component being installed, and the question asked
  // when a file cannot be written.
  void InstallFileHook(std::string& fileName, std::int32_t& attr) const;
  void InstallErrorHook(const std::string& fileName, bool& retry) const;

  std::unique_ptr<TInstaller> FInstaller;
  TSetupConfiguration FConfiguration;
  TSetupState FState;
  std::string FVersionKey;
  std::vector<std::unique_ptr<TSetupBundleItem>> FBundleItems;
  std::string FUninstallerFileName;
};

// Name with the version text appended; a name ending in a blank and the major number shows the version instead.
std::string FormatProductVersion(const std::string& name, const TProgramVersion& version);

// Environment detection that needs no model.
bool IsWow64();  // 64-bit programs run here: always True
// Where programs are installed: /opt for root, otherwise the "Programs" folder in the user's data folder.
std::string InstallProgramFilesFolder();
// Whether this user can create folders in ProgramFiles and write the machine store.
bool HasInstallRights(const std::string& programFiles = InstallProgramFilesFolder());
// Whether Folder and its missing parents can be created; leaves the disk as it was.
bool CanCreateFolder(const std::string& folder);

}  // namespace zt
