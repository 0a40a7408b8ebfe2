#pragma once
// TSetupInstaller, the installation model: reads "Setup.ini" (with "BundleInfo.ini" for a bundle of several
// products and the agreement "Setup.lic"), holds every setting, every detected folder and every choice of the
// user, and expands the symbols with which the configuration and the wizard's texts refer to them. Detection
// of the earlier installation, the destination and the plug-in folders is in EnvironmentDetection.cpp.
// Owns its engine; used on one thread.

#include <cstdint>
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
  std::string ReadmePath() const;
  std::string ProductPath() const;

  bool HasVst3Component(const TSetupBundleItem* item) const;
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

  std::unique_ptr<TInstaller> FInstaller;
  TSetupConfiguration FConfiguration;
  TSetupState FState;
  std::string FVersionKey;
  std::vector<std::unique_ptr<TSetupBundleItem>> FBundleItems;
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
