// TSetupInstaller::Install: the installation itself, run once the wizard's pages are done. It checks the free
// space, installs the components (once per selected bundle item, then once for the product), calls the
// configured library functions, writes the location, folder, owner and registry settings, creates the launchers
// and finally the uninstaller. Everything it creates goes through the engine, so that the uninstaller undoes it.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "foundation/desktop/DesktopLauncher.h"
#include "foundation/files/Paths.h"
#include "foundation/ScopeExit.h"
#include "foundation/desktop/SpecialFolders.h"
#include "foundation/streams/Stream.h"
#include "foundation/TextConversion.h"
#include "installer/InstallPaths.h"
#include "installer/SetupInstaller.h"

namespace zt {
namespace {

// Bytes that must stay free beyond what the components need.
constexpr std::int64_t kSpaceReserve = 1048576;
constexpr const char* kNotEnoughSpaceMessage =
    "There is not enough space on the destination drive.\nPlease free up some space and then try again";
constexpr const char* kCannotInstallFileMessage =
    "Cannot install the file '%s'.\n\nPlease close all running applications to make sure the file is not in use "
    "before retrying.";
constexpr const char* kPreparingStatus = "Preparing installation...";
constexpr const char* kCopyingStatus = "Copying files...";
constexpr const char* kInitializingStatus = "Initializing components...";
constexpr const char* kSettingsStatus = "Creating settings...";
constexpr int kProgressStart = 0;
constexpr int kProgressCopying = 25;
constexpr int kProgressLibraries = 50;
constexpr int kProgressSettings = 75;
constexpr int kProgressDone = 100;

constexpr std::string_view kDllSuffixOption = "DLLSuffix:";
constexpr std::string_view kNoOverwriteOption = "NoOverwrite";
constexpr std::string_view kInstallationStepsVst3Marker = "Vst3";
constexpr std::string_view kLibraryExtension = ".dll";
constexpr std::string_view kVst3Extension = ".vst3";
constexpr std::int32_t kHiddenSystemReadOnly = 7;
constexpr const char* kUninstallerName = "Uninstall";
constexpr std::string_view kDesktopEntryGroup = "[Desktop Entry]";
constexpr std::string_view kExecKey = "Exec=";
// Launchers longer than this are no launchers of ours.
constexpr std::int64_t kMaxLauncherSize = 65536;

// The free space the user may fill on the file system of Folder, measured at the nearest folder above it that
// exists; 0 when that cannot be asked.
std::int64_t FreeSpaceAt(const std::string& folder) {
  // Walks up to the first folder that exists: for "/opt/a/b" with only "/opt" present, that one is
  // measured.
  std::string existing = WithoutTrailingDelimiter(folder, kSetupPathDelimiters);
  while (!existing.empty() && !IsFolderPath(existing)) {
    const std::size_t slash = existing.rfind(kPathDelimiter);
    // A slash at the start leaves "/", so an absolute path ends at the root; a relative one can
    // run out and becomes empty.
    existing = slash == std::string::npos ? std::string() : slash == 0 ? "/" : existing.substr(0, slash);
  }
  struct statvfs info {};
  if (existing.empty() || ::statvfs(existing.c_str(), &info) != 0) return 0;
  // f_bavail leaves out the blocks reserved for root, and f_frsize is the unit it counts in. Both
  // are widened first so that the product is computed in 64 bits.
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

// Text that is a whole decimal integer, such as "2" or "-5".
std::optional<std::int32_t> DecimalInteger(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "2x" and 3000000000 are refused as a whole rather than cut to what could be read.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// A component line's work: the bundle's component, where it goes and how.
struct TSetupInstaller::TComponentJob {
  std::string Name;
  std::string Destination;
  // Goes between a library's name and its extension, with its leading blank included; empty for
  // none.
  std::string DllSuffix;
  bool Overwrite = true;
  // Makes InstallFileHook give libraries the VST3 extension.
  bool IsVst3 = false;
};

// Splits at the first ch. Without one, left gets the whole text, right becomes empty and the
// result is false. Right may be the same string as text, because it is assigned last; left may
// not, as text would be cut before right is taken from it.
bool TSetupInstaller::SplitAtChar(const std::string& text, char ch, std::string& left, std::string& right) {
  const std::size_t at = text.find(ch);
  left = text.substr(0, at);
  right = at == std::string::npos ? std::string() : text.substr(at + 1);
  return at != std::string::npos;
}

// Takes the command from the first Exec line in the launcher's main group. Target and arguments
// are left untouched when it returns false. An Exec line of "/opt/x" a b gives the target /opt/x
// and the arguments "a b".
bool TSetupInstaller::ReadShortcut(const std::string& linkFile, std::string& target, std::string& arguments) {
  std::string text;
  try {
    TFileStream file(linkFile, TFileMode::fmOpenRead);
    if (file.Size() > kMaxLauncherSize) return false;
    text.resize(static_cast<std::size_t>(file.Size()));
    file.ReadBuffer(text.data(), std::ssize(text));
  } catch (const EStreamError&) {
    return false;
  }
  bool inEntry = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    // Each group header switches this on or off, so Exec lines of other groups, such as those of
    // extra actions, are passed over.
    if (line.starts_with('[')) inEntry = line == kDesktopEntryGroup;
    if (!inEntry || !line.starts_with(kExecKey)) continue;
    const auto split = SplitExecLine(UnescapeLauncherValue(line.substr(kExecKey.size())));
    if (!split || split->empty()) return false;
    target = split->front();
    arguments.clear();
    // Joined with single blanks, so quoting in the launcher is lost; RemoveOlderShortcuts compares
    // against this form.
    for (std::size_t i = 1; i < split->size(); ++i) arguments += (i > 1 ? " " : "") + (*split)[i];
    return true;
  }
  return false;
}

// The folder is kept with its trailing delimiter, since WriteUninstaller appends the file name
// directly.
void TSetupInstaller::SetProgramFolder(const std::string& folder) {
  FState.ProgramFolder = IncludeTrailingPathDelimiterOrEmpty(folder);
}

// Adjusts the name and attributes of a file about to be installed, using the suffix and the VST3
// flag that InstallComponentJob puts into the state. With the suffix " Pro", "/p/Echo.dll" becomes
// "/p/Echo Pro.dll", or "/p/Echo Pro.vst3" for a VST3 component.
void TSetupInstaller::InstallFileHook(std::string& fileName, std::int32_t& attr) const {
  const std::size_t slash = fileName.rfind(kPathDelimiter);
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string name = fileName.substr(nameStart);
  if (name.size() >= kLibraryExtension.size() &&
      SameTextAscii(std::string_view(name).substr(name.size() - kLibraryExtension.size()), kLibraryExtension)) {
    fileName = fileName.substr(0, fileName.size() - kLibraryExtension.size()) + FState.DllSuffix +
               std::string(FState.InstallingVst3 ? kVst3Extension : kLibraryExtension);
  }
  // Compares the name as it was before the change above; other files keep the attributes they came
  // with.
  if (SameTextAscii(name, "desktop.ini") || SameTextAscii(name, "PlugIn.ico")) attr = kHiddenSystemReadOnly;
}

void TSetupInstaller::InstallErrorHook(const std::string& fileName, bool& retry) const {
  std::string message = kCannotInstallFileMessage;
  message.replace(message.find("%s"), 2, fileName);
  // Without a handler for the question there is no retry.
  retry = OnAskRetry && OnAskRetry(message);
}

// Wraps InstallSteps with the clean-up for a failed run. FUninstallerFileName starts empty and is
// filled only once an uninstaller has been written.
void TSetupInstaller::Install(ISetupProgress& progress) {
  FUninstallerFileName.clear();
  bool uninstallerStep = false;
  // On failure whatever was written stays; an uninstaller with the log so far can take it away again. The
  // installation's own failure is the one to report: an error of writing the uninstaller is dropped.
  TScopeExit writeUninstaller([&] {
    const auto& log = FInstaller->Log();
    // The first character of a log line tells its kind. A run that fails before any file or folder
    // is logged, as when space is short, therefore leaves no uninstaller.
    const bool wroteSomething = std::any_of(log.begin(), log.end(), [](const std::string& line) {
      return !line.empty() && (line.front() == kLogKinds[lkFile] || line.front() == kLogKinds[lkFolder] ||
                               line.front() == kLogKinds[lkRemovableFolder]);
    });
    // The flag is already set when writing the uninstaller was itself the step that failed, so it
    // is not tried a second time.
    if (wroteSomething && !uninstallerStep) WriteUninstaller();
  });
  InstallSteps(progress, uninstallerStep);
  // Reached only on success; without it the guard would still run when the function ends.
  writeUninstaller.Release();
}

// The order matters: space and paths are looked at before the first file is copied, libraries are
// called once their files are in place, and the uninstaller comes last because it is made from the
// log of everything before it.
void TSetupInstaller::InstallSteps(ISetupProgress& progress, bool& uninstallerStep) {
  const TSetupConfiguration& c = FConfiguration;
  progress.SetProgress(kProgressStart);
  progress.SetStatusText(kPreparingStatus);
  FState.RequiredSpace = 0;
  for (const auto& [name, destination] : c.Components) FState.RequiredSpace += FInstaller->GetComponentSpace(name);
  if (FreeSpaceAt(FState.ProgramFolder) < FState.RequiredSpace + kSpaceReserve)
    throw ESetupError(kNotEnoughSpaceMessage);
  // The same passes as for copying, run once just for the paths, so that a path refused for a late
  // component stops the installation before an early one is copied.
  ForEachComponentPass(0, 0, nullptr, [&](const TSetupBundleItem*, const TComponentJob& job, std::uint32_t) {
    FInstaller->CheckComponentPaths(job.Name, job.Destination);
  });

  progress.SetProgress(kProgressCopying);
  progress.SetStatusText(kCopyingStatus);
  // Without libraries to call, copying takes over their share of the bar and runs from 25 to 75
  // instead of 25 to 50.
  const int copyingEnd = c.CallLibraries.empty() ? kProgressSettings : kProgressLibraries;
  ForEachComponentPass(kProgressCopying, copyingEnd, &progress,
                       [&](const TSetupBundleItem*, const TComponentJob& job, std::uint32_t fileTime) {
                         InstallComponentJob(job, fileTime);
                       });

  if (!c.CallLibraries.empty()) {
    progress.SetProgress(kProgressLibraries);
    progress.SetStatusText(kInitializingStatus);
    CallLibraries();
  }

  progress.SetProgress(kProgressSettings);
  progress.SetStatusText(kSettingsStatus);
  const TInstallRegistrySection section =
      c.Is64Bit ? TInstallRegistrySection::ir64BitRegistry : TInstallRegistrySection::ir32BitRegistry;
  // The version keys are created through the engine, in the registry section that Registry also
  // picks; the values below them are then written directly.
  FInstaller->InstallRegistryKey(TRegistryRootKey::rkCurrentUser, RegistryPath(FVersionKey), section);
  FInstaller->InstallRegistryKey(TRegistryRootKey::rkLocalMachine, RegistryPath(FVersionKey), section);
  WriteLocationValues();
  WriteFolderSettings();
  WriteOwnerName();
  WriteRegistrySettings();

  progress.SetProgress(kProgressDone);
  CreateShortcuts();
  // Set before the call, not after it, so that Install can tell a failure in this step from an
  // earlier one.
  uninstallerStep = true;
  WriteUninstaller();
}

// Runs action for each component line, once per selected item in list order and finally for the
// product with a null item. The check of the paths and the copying both go through here, so they
// see the same jobs.
void TSetupInstaller::ForEachComponentPass(
    int from, int to, ISetupProgress* progress,
    const std::function<void(const TSetupBundleItem*, const TComponentJob&, std::uint32_t)>& action) {
  std::vector<const TSetupBundleItem*> passes;
  for (const auto& item : FBundleItems)
    if (item->Selected) passes.push_back(item.get());
  const int selected = static_cast<int>(passes.size());
  passes.push_back(nullptr);  // the product itself
  for (int k = 0; k < std::ssize(passes); ++k) {
    const TSetupBundleItem* item = passes[static_cast<std::size_t>(k)];
    // Two selected items between 25 and 50 give 25 and 37. The division is reached only with an
    // item at hand, so selected is at least 1.
    if (progress != nullptr && item != nullptr) progress->SetProgress(from + k * (to - from) / selected);
    for (const auto& [name, value] : FConfiguration.Components) {
      TComponentJob job;
      job.Name = ExpandFolderSymbols(name, item);
      std::string destination, option;
      // The value is a destination, optionally followed by a comma and the suffix option.
      // "Plugins,DLLSuffix: Pro" gives the suffix " Pro": blanks are trimmed and exactly one is
      // put in front. The option must follow the comma directly.
      if (SplitAtChar(value, ',', destination, option) && option.size() >= kDllSuffixOption.size() &&
          SameTextAscii(std::string_view(option).substr(0, kDllSuffixOption.size()), kDllSuffixOption))
        job.DllSuffix = " " + std::string(Trim(option.substr(kDllSuffixOption.size())));
      job.Destination = LocalPath(ExpandFolderSymbols(destination, item));
      // A name or destination that expands to nothing leaves the line out of this pass.
      if (job.Name.empty() || job.Destination.empty()) continue;
      // Options are matched by the name as configured, before expansion, so one option line covers
      // every item's pass.
      for (const auto& [optionName, optionValue] : FConfiguration.ComponentsOptions)
        if (optionName == name && optionValue == kNoOverwriteOption) job.Overwrite = false;
      // Tested on the unexpanded destination, as HasVst3Component does, so that detection and
      // installation agree on what is VST3.
      job.IsVst3 = destination.find(kInstallationStepsVst3Marker) != std::string::npos;
      action(item, job, item != nullptr ? item->FileTime : 0);
    }
  }
}

// Hands the job's settings over through the engine and the shared state, where InstallFileHook
// picks them up. They must be in place before InstallComponent and must not leak into the next
// component.
void TSetupInstaller::InstallComponentJob(const TComponentJob& job, std::uint32_t fileTime) {
  // Back to the defaults after each component, also when it fails.
  struct TRestore {
    TSetupInstaller& Setup;
    ~TRestore() {
      Setup.FInstaller->SetOverwrite(true);
      Setup.FState.DllSuffix.clear();
      Setup.FState.InstallingVst3 = false;
    }
  } restore{*this};
  FInstaller->SetOverwrite(job.Overwrite);
  FState.DllSuffix = job.DllSuffix;
  FState.InstallingVst3 = job.IsVst3;
  FInstaller->InstallComponent(job.Name, job.Destination, fileTime);
}

// Each line pairs a function name with its library. The function is called without arguments or
// result, so it has to be exported under exactly that name and with that signature.
void TSetupInstaller::CallLibraries() const {
  // Loading and looking up fail silently: the component then simply needs no initialisation here.
  for (const auto& [function, library] : FConfiguration.CallLibraries) {
    const std::string path = LocalPath(ExpandFolderSymbols(library, nullptr));
    if (path.empty()) continue;
    // RTLD_NOW makes an unresolved symbol fail here, where it is skipped, rather than in the
    // middle of the call. RTLD_LOCAL keeps the library's symbols out of the lookup for others.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) continue;
    if (void* symbol = ::dlsym(handle, function.c_str())) reinterpret_cast<void (*)()>(symbol)();
    ::dlclose(handle);
  }
}

// The registry section follows the bundle's bitness, matching the one in which InstallSteps
// created the version keys.
TRegistry64 TSetupInstaller::Registry(TRegistryRootKey root) const {
  return TRegistry64(FConfiguration.Is64Bit ? TInstallRegistrySection::ir64BitRegistry
                                            : TInstallRegistrySection::ir32BitRegistry,
                     root);
}

void TSetupInstaller::WriteLocationValues() const {
  // What the detection of the next installation reads. Registry errors are ignored here and below.
  const TRegistry64 machine = Registry(TRegistryRootKey::rkLocalMachine);
  // DetectDestination reads Location back and DetectInstalledVersion reads VersionString.
  machine.WriteString(RegistryPath(FVersionKey), "Location", FState.ProgramFolder);
  machine.WriteString(RegistryPath(FVersionKey), "VersionString", FInstaller->Version().Text());
}

void TSetupInstaller::WriteFolderSettings() const {
  const TRegistry64 user = Registry(TRegistryRootKey::rkCurrentUser);
  // Counted by index because the location and the registry path of a folder are both looked up by
  // its number.
  for (std::size_t index = 0; index < FConfiguration.Folders.size(); ++index) {
    const std::string location =
        LocalPath(ExpandFolderSymbols(FolderLocation(static_cast<int>(index)), nullptr));
    const auto [key, valueName] = SplitRegistryPath(FolderRegistryPath(static_cast<int>(index)), FVersionKey, nullptr);
    user.WriteString(key, valueName, IncludeTrailingPathDelimiterOrEmpty(location));
  }
}

// Written under this version's key, from which DetectOwnerName can offer the name again when a
// later setup finds this installation.
void TSetupInstaller::WriteOwnerName() const {
  if (FConfiguration.PersonalizeOwner.empty()) return;
  const auto [key, valueName] = SplitRegistryPath(FConfiguration.PersonalizeOwner, FVersionKey, nullptr);
  Registry(TRegistryRootKey::rkCurrentUser).WriteString(key, valueName, FState.OwnerName);
}

// Writes the user and machine settings once for each selected item, then once for the product. The
// configured lines are the same each time; only the symbols expand differently.
void TSetupInstaller::WriteRegistrySettings() const {
  const TRegistry64 user = Registry(TRegistryRootKey::rkCurrentUser);
  const TRegistry64 machine = Registry(TRegistryRootKey::rkLocalMachine);
  const auto writeLines = [&](const TRegistry64& registry, const std::vector<TIniFile::TLine>& lines,
                              const TSetupBundleItem* item) {
    for (const auto& [path, data] : lines) {
      auto [key, valueName] = SplitRegistryPath(path, FVersionKey, item);
      if (key.empty()) continue;
      key = ExpandFolderSymbols(key, item);
      // A key that expands to nothing or cannot be created skips just this line.
      if (key.empty() || !registry.CreateKey(key)) continue;
      // "#5" is written as the integer 5. A lone "#" or "#12x" is no number and is written as
      // text, with its symbols expanded.
      const std::optional<std::int32_t> number =
          data.size() > 1 && data.front() == '#' ? DecimalInteger(std::string_view(data).substr(1)) : std::nullopt;
      if (number)
        registry.WriteInteger(key, valueName, *number);
      else
        registry.WriteString(key, valueName, ExpandFolderSymbols(data, item));
    }
  };
  for (const auto& item : FBundleItems) {
    if (!item->Selected) continue;
    writeLines(user, FConfiguration.RegistrySettings, item.get());
    writeLines(machine, FConfiguration.GlobalRegistrySettings, item.get());
  }
  writeLines(user, FConfiguration.RegistrySettings, nullptr);
  writeLines(machine, FConfiguration.GlobalRegistrySettings, nullptr);
}

// Each line names a place and a value of the form "target,title,arguments,icon", where all but the
// target may be missing. The start menu and the desktop depend on the user's choice; the program
// folder does not.
void TSetupInstaller::CreateShortcuts() {
  for (const auto& [location, value] : FConfiguration.Shortcuts) {
    std::string folder;
    if (location == "StartMenu" && FState.ShortcutChoice.StartMenu)
      folder = GetSpecialFolder(kSpecialFolderStartMenuPrograms);
    else if (location == "Desktop" && FState.ShortcutChoice.Desktop)
      folder = GetSpecialFolder(kSpecialFolderDesktop);
    else if (location == "ProgramFolder")
      folder = FState.ProgramFolder;
    folder = WithoutTrailingDelimiter(folder, kSetupPathDelimiters);
    // Covers a place the user declined, an unknown place name and a folder this system lacks.
    if (folder.empty()) continue;

    std::string target, title, arguments, rest, icon;
    std::int32_t iconIndex = 0;
    if (SplitAtChar(value, ',', target, rest)) {
      target = std::string(Trim(target));
      // Rest is both source and remainder here, which SplitAtChar permits for its right part.
      SplitAtChar(rest, ',', title, rest);
      title = std::string(Trim(ExpandTextSymbols(title)));
      SplitAtChar(rest, ',', arguments, icon);
      // The index is passed on as zero or negative: both "2" and "-2" give -2, and a missing or
      // unreadable one gives 0.
      iconIndex = -std::abs(DecimalInteger(Trim(icon)).value_or(0));
    } else {
      target = value;
      // Without a comma the whole value is the target, and the launcher is titled after its file
      // name.
      title = ExtractFileNameWithoutExt(target);
    }
    target = LocalPath(ExpandFolderSymbols(target, nullptr));
    if (target.empty() || title.empty()) continue;  // a launcher of a part not installed, or without a name

    // The applications folder of a new user may not be there yet; it is the desktop's, so it is not logged.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // Must come before the new launcher is written, which would otherwise match the same target
    // and arguments and be deleted at once. It also clears launchers left under another title.
    RemoveOlderShortcuts(folder, target, arguments);
    FInstaller->InstallShortcut(folder + kPathDelimiter + title + std::string(kLauncherExtension), target, arguments,
                                iconIndex);
  }
}

// Deletes the launchers in the folder that start the same target with the same arguments, whatever
// their names. Files that ReadShortcut cannot make sense of are left alone.
void TSetupInstaller::RemoveOlderShortcuts(const std::string& folder, const std::string& target,
                                           const std::string& arguments) const {
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return;
  // Collected first and deleted after the walk, so that the folder does not change while readdir
  // goes through it.
  std::vector<std::string> older;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (!name.ends_with(kLauncherExtension)) continue;
    const std::string path = folder + kPathDelimiter + name;
    std::string oldTarget, oldArguments;
    if (IsFilePath(path) && ReadShortcut(path, oldTarget, oldArguments) && oldTarget == target &&
        oldArguments == arguments)
      older.push_back(path);
  }
  ::closedir(directory);
  for (const std::string& path : older) ::unlink(path.c_str());
}

// Called as the last step of InstallSteps, or by Install's guard after a failure with the log as
// it then stands.
void TSetupInstaller::WriteUninstaller() {
  const std::string description = FullProductName() + (FConfiguration.Is64Bit ? " (64-bit)" : "");
  const std::string fileName = FState.ProgramFolder + kUninstallerName;
  FInstaller->CreateUninstaller(fileName, description, description, FConfiguration.ProductName);
  // Set only after the engine has returned, so a failure leaves the name empty.
  FUninstallerFileName = fileName;
}

}  // namespace zt
