/*
 * Runs the uninstaller as a chain of message boxes: a rights probe, one question, the removal, a
 * report, and last the step that deletes the program itself. The constructor reads the uninstall
 * data, so its errors and those of the later steps end in RunUninstaller, which shows them and
 * maps the outcome to the exit status.
 */
#include "installer/setup/SetupUninstaller.h"

#include <QApplication>

#include "controls/MessageDialogs.h"
#include "foundation/AnsiCodePage.h"
#include "installer/Uninstaller.h"

namespace zt::setup {
namespace {

constexpr const char* kConfirmation = "Are you sure you want to completely remove %s\nand all of its components?";
constexpr const char* kAllRemoved = "Uninstallation successfully completed.";
constexpr const char* kItemsLeft =
    "Some items could not be removed. You should manually\nremove items related to %s.";
constexpr const char* kNoRights =
    "You must have Administrator or Power User rights to uninstall %s.\nPlease log on as a different user and try "
    "again.";
constexpr const char* kUninstallerTitle = " Uninstaller";

constexpr int kExitRemoved = 0;
constexpr int kExitKept = 1;
constexpr int kExitItemsLeft = 3;

// Replaces the first %s only, so a percent sign in the value does no harm. The pattern must
// contain %s: without it find returns npos and replace throws.
std::string Format(const char* pattern, const std::string& value) {
  std::string text = pattern;
  text.replace(text.find("%s"), 2, value);
  return text;
}

}  // namespace

// FProductName is read through FUninstaller, so FUninstaller must stay declared before it in the
// class.
TSetupUninstaller::TSetupUninstaller(std::string executable, std::string programFiles)
    : FUninstaller(std::make_unique<TUninstaller>(std::move(executable))),
      FProductName(AnsiToUtf8(FUninstaller->ExtraData())),
      FProgramFiles(std::move(programFiles)) {}

// Defined here because the header only forward-declares TUninstaller, which unique_ptr needs
// complete to delete it.
TSetupUninstaller::~TSetupUninstaller() = default;

TSetupUninstaller::TResult TSetupUninstaller::Execute() {
  if (!HasInstallRights(FProgramFiles)) {
    AdvMessageDlg(Format(kNoRights, FProductName), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return TResult::Kept;
  }
  const std::string question = Format(kConfirmation, FormatProductVersion(FProductName, FUninstaller->Version()));
  // Any answer other than Yes keeps the product.
  if (AdvMessageDlg(question, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return TResult::Kept;
  const bool removed = FUninstaller->Execute();
  AdvMessageDlg(removed ? std::string(kAllRemoved) : Format(kItemsLeft, FProductName), TMsgDlgType::mtInformation,
                {TMsgDlgBtn::mbOK});
  // Also reached when items were left.
  FUninstaller->WriteSelfDeleteBatch();
  return removed ? TResult::Removed : TResult::ItemsLeft;
}

int RunUninstaller(const std::string& executable) {
  try {
    TSetupUninstaller uninstaller(executable);
    QApplication::setApplicationDisplayName(QString::fromStdString(uninstaller.ProductName() + kUninstallerTitle));
    switch (uninstaller.Execute()) {
      case TSetupUninstaller::TResult::Removed:
        return kExitRemoved;
      case TSetupUninstaller::TResult::Kept:
        return kExitKept;
      case TSetupUninstaller::TResult::ItemsLeft:
        break;
    }
    return kExitItemsLeft;
  } catch (const std::exception& error) {
    AdvMessageDlg(error.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return kExitKept;
  }
}

}  // namespace zt::setup
