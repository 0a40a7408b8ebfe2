/*
 * Checks the configured document folders at start-up, makes and fills the ones that are absent,
 * and then derives the first-run defaults from them. TAutoSetup::Execute runs the steps in a fixed
 * order: the later ones read the folder settings the earlier ones stored and the user's answer to
 * the repair question. Results go straight into the settings of the UIConfigManager, which must
 * exist before RunAutoSetup is called. Folder errors are collected in FFailures on the way and
 * shown together at the end.
 */
#include "shell/AutoSetup.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "controls/MessageDialogs.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/files/Paths.h"
#include "foundation/ProgramVersion.h"
#include "foundation/desktop/SpecialFolders.h"
#include "installer/Installer.h"
#include "platform/AsciiCase.h"
#include "platform/SettingsStore.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// The oldest version whose presets are taken over.
constexpr int kOldestMigratedVersion = 3;
// Up to this version the preset files were named "Zt<v>.<extension>".
constexpr int kLastShortPresetNames = 4;

struct TPresetKind {
  const char* Kind;
  const char* OldExtension;
};
constexpr TPresetKind kPresetKinds[] = {
    {"Fractal Formula", "pfm"},
    {"Inside Coloring Algorithm", "pci"},
    {"Layer", "pla"},
    {"Outside Coloring Algorithm", "pco"},
    {"Transformation", "pxf"},
};

// The overload with an error code does not throw: a path that is absent or cannot be examined
// counts as no folder.
bool IsFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

bool IsFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(path, error);
}

// Turns a folder's display name into the component name in the bundle: "Help on Formulas" becomes
// "HelponFormulas".
std::string WithoutBlanks(std::string_view name) {
  std::string result;
  for (const char c : name)
    if (c != ' ') result += c;
  return result;
}

TUIConfigManager& Settings() { return *UIConfigManager(); }

}  // namespace

std::string ProductFolderName() {
  return "Zentrovarium " + std::to_string(ProgramInformation().Version().Major());
}

// For version 5 this reads the value "System" under \Software\Zentrovarium\5.0\Folder. A key or
// value that is absent, or a value that is not a string, gives the empty string, which IsFolder in
// MigratePresets then rejects.
std::string EarlierSystemFolder(int majorVersion) {
  const platform::TSettingsStore store(platform::TSettingsRoot::srCurrentUser);
  const platform::TSettingsStore::TSnapshot snapshot = store.Load();
  const platform::TSettingsKey* key =
      snapshot.Root.FindPath("\\Software\\Zentrovarium\\" + std::to_string(majorVersion) + ".0\\Folder");
  if (key == nullptr) return {};
  const platform::TSettingsValue* value = key->FindValue("System");
  if (value == nullptr || value->Type != platform::TSettingsValueType::svString) return {};
  return value->Text;
}

void InstallSetupComponent(const std::string& componentName, const std::string& path) {
  TInstaller installer(kSetupDocumentsResource);
  installer.InstallComponent(componentName, path, 0);
}

void RunAutoSetup() {
  TAutoSetup setup;
  setup.Execute();
}

// SetupDefaults needs the parameter and system folders from SetupFolders, and ReportFailures comes
// last so that its one message covers the whole run.
void TAutoSetup::Execute() {
  SetupFolders();
  SetupDefaults();
  SetupOwner();
  ReportFailures();
}

bool TAutoSetup::ConfirmRepair(const std::string& folder) {
  // An empty setting was not made by the user, so there is nothing to ask; FConfirmation stays as
  // it is and a later broken folder can still raise the question.
  if (folder.empty()) return true;
  if (FConfirmation == TSetupConfirmation::scUnknown) {
    const TModalResult answer =
        AdvMessageDlg(kRepairQuestion, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
    // An answer other than Yes, such as closing the box, counts as a refusal for the rest of the
    // run.
    FConfirmation = answer == mrYes ? TSetupConfirmation::scConfirmed : TSetupConfirmation::scForbidden;
  }
  return FConfirmation == TSetupConfirmation::scConfirmed;
}

std::string TAutoSetup::EnsureFolder(const std::string& folder, const std::string& componentName,
                                     bool inApplicationData) {
  // The order of the tests matters: the question is raised just for a folder that does not exist.
  if (IsFolder(folder) || !ConfirmRepair(folder)) return folder;
  // With major version 6, "Formulas" goes to "Zentrovarium 6/Formulas" inside the documents
  // folder, while application data goes directly into "Zentrovarium 6", without the component's
  // name.
  const std::string newFolder = inApplicationData
                                    ? JoinPath(GetApplicationDataFolder(), ProductFolderName())
                                    : JoinPath3(GetDocumentsFolder(), ProductFolderName(), componentName);
  try {
    std::error_code error;
    // A folder that already exists is no error here, so a half-finished earlier attempt can be
    // filled again.
    fs::create_directories(newFolder, error);
    if (error) throw fs::filesystem_error("the folder cannot be made", newFolder, error);
    InstallSetupComponent(WithoutBlanks(componentName), newFolder);
  } catch (const std::exception& error) {
    // The former setting stays, so the next start tries again.
    FFailures.push_back(newFolder + ": " + error.what());
    return folder;
  }
  return IncludeTrailingPathDelimiterOrEmpty(newFolder);
}

void TAutoSetup::SetupFolder(TFolderType type, const std::string& componentName, bool inApplicationData) {
  TFolderConfiguration& folders = Settings().Folder();
  folders.SetFolders(type, EnsureFolder(folders.Folders(type), componentName, inApplicationData));
}

// Keeps the public folder inside the formula folder, so it must run after foFormula is settled. A
// setting that points elsewhere is replaced without a question; one that lies inside but is gone
// is made again if the user agrees.
void TAutoSetup::SetupPublicFolder() {
  TFolderConfiguration& folders = Settings().Folder();
  const std::string formula = folders.Folders(TFolderType::foFormula);
  const std::string current = folders.Folders(TFolderType::foFormulaPublic);
  // Without a formula folder there is nothing to put it into.
  if (formula.empty()) return;
  if (current.size() > formula.size() && StartsWithTextAscii(current, formula) &&
      (IsFolder(current) || !ConfirmRepair(current)))
    return;
  // Plain joining relies on the formula folder ending with a path delimiter, as the new folders
  // from EnsureFolder do.
  const std::string publicFolder = IncludeTrailingPathDelimiterOrEmpty(formula + "Public");
  std::error_code error;
  fs::create_directory(publicFolder, error);
  if (error) {
    FFailures.push_back(publicFolder + ": " + error.message());
    return;
  }
  folders.SetFolders(TFolderType::foFormulaPublic, publicFolder);
}

void TAutoSetup::SetupFolders() {
  using enum TFolderType;
  SetupFolder(foFractal, "Fractals", false);
  SetupFolder(foParameters, "Parameters", false);
  SetupFolder(foGradient, "Gradients", false);
  SetupFolder(foFormula, "Formulas", false);
  SetupFolder(foFormulaHelp, "Help on Formulas", false);
  SetupFolder(foImage, "Images", false);
  SetupPublicFolder();
  SetupFolder(foSystem, "System", true);
}

void TAutoSetup::SetupDefaults() {
  TFractalUIConfiguration& fractal = Settings().Fractal();
  const std::string parameters = Settings().Folder().Folders(TFolderType::foParameters);
  // After a refusal the default file is left alone, even when it does not exist.
  if (FConfirmation != TSetupConfirmation::scForbidden && !IsFile(fractal.DefaultFile()) && !parameters.empty()) {
    fractal.SetDefaultFile(parameters + kExampleParameterFile);
    fractal.SetDefaultEntry(kExampleParameterEntry);
  }
  TGeneralUIConfiguration& general = Settings().General();
  // saAutoSetup marks the first run. It is replaced below, so the presets are not copied over the
  // user's own at later starts.
  if (general.StartupAction() == TStartupAction::saAutoSetup) {
    MigratePresets();
    general.SetStartupAction(IsFile(fractal.DefaultFile()) ? TStartupAction::saLoadParameters
                                                            : TStartupAction::saSelectFormula);
  }
}

// Tries the versions from newest to oldest and stops at the first whose system folder exists. With
// major version 6 it looks at 5, 4 and 3; if 5 has no folder and 4 has one, "Zt4.pfm" is copied as
// "Fractal Formula Presets.zps" and version 3 is not read.
void TAutoSetup::MigratePresets() {
  const std::string system = Settings().Folder().Folders(TFolderType::foSystem);
  if (!IsFolder(system)) return;
  for (int version = ProgramInformation().Version().Major() - 1; version >= kOldestMigratedVersion; --version) {
    const std::string oldSystem = EarlierSystemFolder(version);
    if (!IsFolder(oldSystem)) continue;
    for (const TPresetKind& preset : kPresetKinds) {
      const std::string oldName = version <= kLastShortPresetNames
                                      ? "Zt" + std::to_string(version) + "." + preset.OldExtension
                                      : std::string(preset.Kind) + " Presets.zps";
      std::error_code ignored;  // a preset that cannot be copied is left behind
      fs::copy_file(JoinPath(oldSystem, oldName), JoinPath(system, std::string(preset.Kind) + " Presets.zps"),
                    fs::copy_options::overwrite_existing, ignored);
    }
    return;
  }
}

void TAutoSetup::SetupOwner() {
  TGeneralUIConfiguration& general = Settings().General();
  // A name that is already set is kept.
  if (!general.Owner().empty()) return;
  // The login name of the account the program runs under; getlogin() needs a terminal.
  if (const passwd* account = ::getpwuid(::geteuid()); account != nullptr && account->pw_name != nullptr)
    general.SetOwner(account->pw_name);
}

void TAutoSetup::ReportFailures() {
  if (FFailures.empty()) return;
  std::string message = kSetupFailedMessage;
  for (const std::string& failure : FFailures) message += "\n" + failure;
  message += "\n\n";
  message += kSetupRetryMessage;
  AdvMessageDlg(message, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

}  // namespace zt
