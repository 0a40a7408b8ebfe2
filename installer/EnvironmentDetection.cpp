// What TSetupInstaller finds out about this system before the wizard opens: the shell folders, an earlier
// installation and its folder, the destination, the plug-in folders and the owner name; and whether the user
// may install at all.

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/files/Paths.h"
#include "foundation/desktop/SpecialFolders.h"
#include "installer/InstallPaths.h"
#include "installer/SetupInstaller.h"

namespace zt {
namespace {

constexpr const char* kPerUserProgramsFolder = "Programs";
constexpr const char* kVst2Key = "Software\\Vst";
constexpr const char* kVst2Value = "VstPluginsPath";
constexpr const char* kPhotoshopKey = "SOFTWARE\\Adobe\\Photoshop";
constexpr const char* kPluginPathKey = "PluginPath";
constexpr const char* kRightsProbeKey = "SOFTWARE";
constexpr const char* kVst3Marker = "Vst3";
// HasInstallRights tries the names Test0 to Test10000 before it gives up.
constexpr int kMaxProbeNumber = 10000;
constexpr const char* kNoRightsMessage =
    "You must have Administrator or Power User rights to install\n$ProductName on this computer. Setup will now "
    "close.\n\nPlease log on as a different user and try again.";
constexpr const char* kNo64BitMessage =
    "You must run a 64-bit edition of Windows to be able to install\nthe 64-bit version of $ProductName. Setup will "
    "now close.\n\nPlease download and run the 32-bit installer instead.";

// Joins Name onto Folder; nothing onto an empty folder (a folder this system lacks).
std::string JoinOrEmpty(const std::string& folder, const std::string& name) {
  return folder.empty() ? std::string() : JoinPath(folder, name);
}

// Replaces each "%d" by the major version: "Product %d" with 3 gives "Product 3". The search
// resumes behind the inserted number.
std::string FormatMajor(std::string pattern, std::int32_t major) {
  const std::string number = std::to_string(major);
  for (std::size_t pos = pattern.find("%d"); pos != std::string::npos; pos = pattern.find("%d", pos + number.size()))
    pattern.replace(pos, 2, number);
  return pattern;
}

// The name of the effective user, or empty when the system has no entry for that user.
std::string LoginName() {
  const passwd* user = ::getpwuid(::geteuid());
  return user != nullptr && user->pw_name != nullptr ? user->pw_name : "";
}

}  // namespace

bool IsWow64() { return true; }

// Root gets the system-wide folder, anyone else one below their own application data, so that an
// installation without root rights has a place to go.
std::string InstallProgramFilesFolder() {
  if (::geteuid() == 0) return GetSpecialFolder(kSpecialFolderProgramFiles);
  // Apart from the program's own data folder, which lies in the same place under the product's name.
  return JoinOrEmpty(GetSpecialFolder(kSpecialFolderApplicationData), kPerUserProgramsFolder);
}

// Finds out by trying: a folder is created and removed again, then a machine registry key is
// created. An empty folder counts as no rights, so DetectShellFolders must have run before
// CheckRights calls this.
bool HasInstallRights(const std::string& programFiles) {
  const std::string base = WithoutTrailingDelimiter(programFiles, kSetupPathDelimiters);
  if (base.empty()) return false;
  if (!IsFolderPath(base)) {
    if (!CanCreateFolder(base)) return false;
  } else {
    for (int number = 0;; ++number) {
      if (number > kMaxProbeNumber) return false;
      const std::string probe = base + "/Test" + std::to_string(number);
      if (::mkdir(probe.c_str(), 0700) == 0) {
        ::rmdir(probe.c_str());
        break;
      }
      // A name already taken only means trying the next number; any other error means that the
      // folder cannot be written to.
      if (errno != EEXIST) return false;
    }
  }
  return TRegistry64({}, TRegistryRootKey::rkLocalMachine).CreateKey(kRightsProbeKey);
}

// Creates the missing folders of the path and removes them again. For "/a/b/c" the chain is
// "/a/b/c", "/a/b", "/a". A relative path of a single part gives an empty chain and the answer
// false.
bool CanCreateFolder(const std::string& folder) {
  std::vector<std::string> chain;  // innermost first
  for (std::string f = WithoutTrailingDelimiter(folder, kSetupPathDelimiters);;) {
    const std::size_t slash = f.rfind('/');
    if (slash == std::string::npos) break;
    const std::string parent = f.substr(0, slash + 1);
    if (parent.empty() || parent == f) break;
    chain.push_back(f);
    f = WithoutTrailingDelimiter(parent, kSetupPathDelimiters);
  }
  if (chain.empty()) return false;
  bool result = true;
  std::vector<std::string> created;
  // Outermost first, because mkdir needs the parent to exist. Folders already there are no failure
  // and are not noted as created.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (::mkdir(it->c_str(), 0755) == 0)
      created.push_back(*it);
    else if (errno != EEXIST)
      result = false;
  }
  // Innermost first, since rmdir removes only empty folders. Only what was created above goes away
  // again.
  for (auto it = created.rbegin(); it != created.rend(); ++it) ::rmdir(it->c_str());
  return result;
}

// Has to run before the detection of the destination and the plug-in folders, which build on the
// folders set here.
void TSetupInstaller::DetectShellFolders() {
  FState.ApplicationDataFolder = GetApplicationDataFolder();
  FState.DocumentsFolder = GetDocumentsFolder();
  // One form of Program Files here, for 32-bit and 64-bit bundles alike; Common Files has no counterpart.
  FState.ProgramFilesFolder = InstallProgramFilesFolder();
  // The plug-in folders joined onto this one through JoinOrEmpty come out empty too.
  FState.CommonFilesFolder.clear();
}

// Picks the highest registered version whose major is not above the bundle's. With a bundle of
// major 3 and 2.5, 3.1 and 4.0 registered, 3.1 is chosen.
void TSetupInstaller::DetectInstalledVersion() {
  FState.InstalledFound = false;
  FState.InstalledVersion = std::make_unique<TProgramVersion>();
  const TRegistry64 machine({}, TRegistryRootKey::rkLocalMachine);
  const std::int32_t bundleMajor = FInstaller->Version().Major();
  for (const std::string& sub : machine.GetKeyNames(FConfiguration.RegistryRoot)) {
    const std::string stored = machine.ReadString(RegistryPath(sub), "VersionString").value_or("");
    auto parsed = std::make_unique<TProgramVersion>();
    try {
      // A key without a VersionString is judged by its own name; text that is no version skips the
      // key.
      parsed->SetText(stored.empty() ? sub : stored);
    } catch (const EProgramVersionError&) {
      continue;
    }
    if (bundleMajor >= parsed->Major() && parsed->Compare(*FState.InstalledVersion) > 0) {
      FState.InstalledVersion = std::move(parsed);
      FState.InstalledFound = true;
    }
  }
  // The key is rebuilt from major and minor, not taken from the subkey's name. It is set only when
  // something was found, so readers must look at InstalledFound first.
  if (FState.InstalledFound)
    FState.InstalledVersionKey = FormatVersionKey(FState.InstalledVersion->Major(), FState.InstalledVersion->Minor());
}

void TSetupInstaller::DetectDestination() {
  const std::int32_t bundleMajor = FInstaller->Version().Major();
  FState.ProgramFolder = IncludeTrailingPathDelimiterOrEmpty(
      JoinPath(FState.ProgramFilesFolder, FormatMajor(FConfiguration.DefaultFolder, bundleMajor)));
  FState.InstalledLocation.clear();
  if (FState.InstalledFound)
    FState.InstalledLocation = TRegistry64({}, TRegistryRootKey::rkLocalMachine)
                                   .ReadString(RegistryPath(FState.InstalledVersionKey), "Location")
                                   .value_or("");
  if (!FState.InstalledLocation.empty()) {
    const std::string major = std::to_string(FState.InstalledVersion->Major());
    // InstalledFiles names, by major version, a file that must still exist in the folder. A major
    // without such a line is accepted unchecked.
    for (const auto& [name, file] : FConfiguration.InstalledFiles)
      if (name == major && !PathExists(JoinPath(FState.InstalledLocation, file))) {
        FState.InstalledLocation.clear();
        break;
      }
  }
  if (!FState.InstalledLocation.empty()) {
    FState.InstalledLocation = IncludeTrailingPathDelimiterOrEmpty(FState.InstalledLocation);
    if (FState.InstalledVersion->Major() == bundleMajor) FState.ProgramFolder = FState.InstalledLocation;
  } else {
    FState.InstalledFound = false;  // its folder or main file is gone: no installation
  }
}

void TSetupInstaller::DetectProToolsFolders() {
  FState.RtasPluginFolder = JoinOrEmpty(FState.CommonFilesFolder, "Digidesign/DAE/Plug-Ins");
  FState.AaxPluginFolder = JoinOrEmpty(FState.CommonFilesFolder, "Avid/Audio/Plug-Ins");
}

void TSetupInstaller::DetectVst2Folder() {
  FState.Vst2PluginFolder =
      TRegistry64({}, TRegistryRootKey::rkLocalMachine).ReadString(kVst2Key, kVst2Value).value_or("");
}

// The marker is looked for in the destination as configured, before any symbol is expanded. The
// component must also take up space in this bundle; a null item stands for the product itself.
bool TSetupInstaller::HasVst3Component(const TSetupBundleItem* item) const {
  for (const auto& [name, destination] : FConfiguration.Components) {
    if (destination.find(kVst3Marker) == std::string::npos) continue;
    const std::string expanded = ExpandFolderSymbols(name, item);
    if (!expanded.empty() && FInstaller->GetComponentSpace(expanded) > 0) return true;
  }
  return false;
}

// A plain product only needs the yes or no. For a bundle, the items with VST3 are listed as well:
// two of three items give "A, B", all three give an empty list.
void TSetupInstaller::DetectVst3() {
  FState.Vst3PluginFolder = JoinOrEmpty(FState.CommonFilesFolder, "VST3");
  FState.Vst3ItemList.clear();
  if (!FConfiguration.IsBundle) {
    FState.Vst3Available = HasVst3Component(nullptr);
    return;
  }
  std::size_t withVst3 = 0;
  for (const auto& item : FBundleItems) {
    if (!HasVst3Component(item.get())) continue;
    FState.Vst3ItemList += (withVst3++ == 0 ? "" : ", ") + item->Name;
  }
  FState.Vst3Available = withVst3 > 0;
  if (withVst3 == FBundleItems.size()) FState.Vst3ItemList.clear();  // no restriction to mention
}

// Takes the plug-in folder of the highest-numbered Photoshop key. The state keeps its earlier
// value when the page is off, no key qualifies or the value is missing.
void TSetupInstaller::DetectPhotoshopFolder() {
  if (!FConfiguration.PageFlags.PhotoshopPluginFolder) return;
  const TRegistry64 machine({}, TRegistryRootKey::rkLocalMachine);
  std::string chosen;
  long highest = 0;
  for (const std::string& sub : machine.GetKeyNames(kPhotoshopKey)) {
    char* end = nullptr;
    // Only the part before the first dot counts, compared as a number: "120.0" beats "70.0", which
    // a text comparison would order the other way.
    const std::string head = sub.substr(0, sub.find('.'));
    long number = std::strtol(head.c_str(), &end, 10);
    // A name that is no number becomes 0, which never exceeds highest, so it is never chosen.
    if (head.empty() || *end != '\0') number = 0;
    if (number > highest) {
      highest = number;
      chosen = sub;
    }
  }
  if (chosen.empty()) return;
  if (auto folder = machine.ReadString(std::string(kPhotoshopKey) + "\\" + chosen + "\\" + kPluginPathKey, ""))
    FState.PhotoshopPluginFolder = *folder;
}

// Must follow DetectDestination, which can still withdraw InstalledFound. The name is read under
// the earlier version's key; the login name is only the fallback.
void TSetupInstaller::DetectOwnerName() {
  FState.InstalledOwnerName.clear();
  if (FState.InstalledFound) {
    const auto [key, valueName] =
        SplitRegistryPath(FConfiguration.PersonalizeOwner, FState.InstalledVersionKey, nullptr);
    FState.InstalledOwnerName =
        TRegistry64({}, TRegistryRootKey::rkCurrentUser).ReadString(key, valueName).value_or("");
  }
  FState.OwnerName = FState.InstalledOwnerName.empty() ? LoginName() : FState.InstalledOwnerName;
}

// An empty result means that the installation may go ahead; otherwise it is the message to show.
std::string TSetupInstaller::CheckRights() const {
  if (!HasInstallRights(FState.ProgramFilesFolder)) return ExpandTextSymbols(kNoRightsMessage);
  if (FConfiguration.Is64Bit && !IsWow64()) return ExpandTextSymbols(kNo64BitMessage);
  return {};
}

}  // namespace zt
