#pragma once
// TMainForm, the setup wizard: the installer's only window, a fixed-size form with the setup picture on the left,
// eleven pages and the buttons Back, Next and Cancel. It creates the installation model (TSetupInstaller) when it
// is created, fills its pages from the model, lets the user walk through the pages the configuration switches on,
// validates each page when it is left with Next and only then writes the page's choices into the model, runs the
// installation on the Copy page with itself as the progress sink, and at the end offers to open the readme and
// start the product.
//
// Main thread only. The installation runs on the main thread; the status pauses keep the window painted.

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "installer/Installer.h"
#include "installer/SetupInstaller.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zt::setup {

class TSetupPicture;

// The wizard's pages in their order.
enum TSetupPage : int {
  spWelcome,
  spLicense,
  spBundleItems,
  spVstPlugins,
  spDigiPlugins,
  spPhotoshopPlugin,
  spDest,
  spPersonalize,
  spIcon,
  spCopy,
  spReady,
  kSetupPageCount
};

// How long each status text of the installation stays readable.
inline constexpr int kStatusPauseMs = 500;

// Whether the program runs with root's rights: then it starts nothing for the user at the end.
bool IsEffectiveRoot();

class TMainForm : public QDialog, public ISetupProgress {
 public:
  // Creates the model of the bundle that Executable carries; when that fails the error is shown and the form
  // stays empty with Terminated() set. IsRoot decides whether the program runs as root.
  explicit TMainForm(std::string executable = kOwnExecutable, std::function<bool()> isRoot = IsEffectiveRoot);
  ~TMainForm() override;

  // Set when the program is to end: after a failure the form was closed or never filled. ExitCode is what the
  // program then returns (0 after a finished installation or a cancel).
  bool Terminated() const { return FTerminated; }
  int ExitCode() const { return FExitCode; }

  // The model; nullptr when its creation failed.
  TSetupInstaller* Model() const { return FModel.get(); }
  int PageIndex() const;
  // The last page shown before Copy; its Next button reads "&Install".
  int InstallPage() const { return FInstallPage; }
  // Whether page Index takes part in this configuration.
  bool IsPageShown(int index) const;

  // ISetupProgress: the Copy page's bar and status, repainted at once; each status text stays for a moment.
  void SetProgress(int percent) override;
  void SetStatusText(const std::string& text) override;

  // The buttons, as the user presses them.
  void BackButtonClick();
  void NextButtonClick();
  void CancelButtonClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void CreatePages();
  void FillPages();
  QWidget* AddPage(QVBoxLayout*& layout, const QString& heading, QLabel** headingLabel = nullptr);
  void ShowPage(int index);
  int NextShownPage(int index, int direction) const;
  bool ValidatePage(int index);
  bool CheckFolder(const std::string& folder) const;
  bool CheckDestination(const std::string& folder) const;
  void RunInstallation();
  void OfferRemoval();
  void Finish();
  void Terminate(int exitCode);
  bool CanClose();
  void Browse(QLineEdit& input, const std::string& title);
  void Vst2InstallCheckClick();
  void SelectButtonClick(bool checked);
  QString Expand(const std::string& text) const;

  std::unique_ptr<TSetupInstaller> FModel;
  std::function<bool()> FIsRoot;
  int FInstallPage = spDest;
  bool FTerminated = false;
  bool FClosing = false;
  int FExitCode = 0;

  // Owned by the form through Qt's parents.
  TSetupPicture* FPicture = nullptr;
  QStackedWidget* FNotebook = nullptr;
  std::array<QWidget*, kSetupPageCount> FPages{};
  QPushButton* FBackButton = nullptr;
  QPushButton* FNextButton = nullptr;
  QPushButton* FCancelButton = nullptr;
  QLabel* FWelcomeStepLabel = nullptr;
  QLabel* FWelcomeDescriptionLabel = nullptr;
  QLabel* FWelcomeHeadingLabel = nullptr;
  QPlainTextEdit* FLicenseMemo = nullptr;
  QLabel* FBundleHeadingLabel = nullptr;
  QLabel* FBundleDescriptionLabel = nullptr;
  QListWidget* FBundleList = nullptr;
  QPushButton* FSelectAllButton = nullptr;
  QPushButton* FSelectNoneButton = nullptr;
  QLabel* FVstHeadingLabel = nullptr;
  QCheckBox* FVst2InstallCheck = nullptr;
  QLabel* FVst2DescriptionLabel = nullptr;
  QLabel* FVst2FolderLabel = nullptr;
  QLineEdit* FVst2FolderInput = nullptr;
  QPushButton* FVst2BrowseButton = nullptr;
  QCheckBox* FVst3InstallCheck = nullptr;
  QLabel* FVst3ListLabel = nullptr;
  QLabel* FVst3DescriptionLabel = nullptr;
  QLabel* FDigiDescriptionLabel = nullptr;
  QCheckBox* FRtasInstallCheck = nullptr;
  QLabel* FRtasDescriptionLabel = nullptr;
  QCheckBox* FAaxInstallCheck = nullptr;
  QLabel* FAaxDescriptionLabel = nullptr;
  QLabel* FPhotoshopInfoLabel = nullptr;
  QCheckBox* FPhotoshopInstallCheck = nullptr;
  QLineEdit* FPhotoshopFolderInput = nullptr;
  QLabel* FDestDescriptionLabel = nullptr;
  QLineEdit* FDestFolderInput = nullptr;
  QLabel* FNameInfoLabel = nullptr;
  QLineEdit* FNameInput = nullptr;
  QLabel* FIconStartMenuLabel = nullptr;
  QCheckBox* FIconStartMenuCheck = nullptr;
  QLabel* FIconDesktopLabel = nullptr;
  QCheckBox* FIconDesktopCheck = nullptr;
  QLabel* FInstallLabel = nullptr;
  QLabel* FCopyStatusLabel = nullptr;
  QProgressBar* FCopyProgressBar = nullptr;
  QLabel* FReadyDescriptionLabel = nullptr;
  QLabel* FReadyReadmeLabel = nullptr;
  QCheckBox* FReadyReadmeCheck = nullptr;
  QLabel* FReadyStartLabel = nullptr;
  QCheckBox* FReadyStartCheck = nullptr;
};

}  // namespace zt::setup
