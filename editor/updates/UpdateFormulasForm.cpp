/*
 * Runs the dialog that downloads public formulas and installs them. OK makes a temporary file and
 * starts a download thread; a timer then polls that thread, and UpdateStatus turns its state into
 * captions, an installation, or a warning that closes the dialog. A null FThread means that no
 * download is being watched, while FDownloading stays set once it is set, so one dialog starts at
 * most one download. Closing goes through done(), which stops the thread before it removes the
 * file; the destructor repeats both for a dialog destroyed without being closed.
 */
#include "editor/updates/UpdateFormulasForm.h"

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QProgressBar>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "controls/settings/FormPlacement.h"
#include "controls/HelpContexts.h"
#include "controls/MessageDialogs.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "editor/updates/FormulaDownload.h"
#include "editor/updates/FormulaInstaller.h"
#include "foundation/desktop/MainThreadServices.h"
#include "foundation/files/Paths.h"
#include "foundation/streams/Stream.h"
#include "foundation/TextConversion.h"
#include "shell/ExceptionReport.h"

namespace zt {
namespace {

constexpr int kHelpSingle = 3600;
constexpr int kHelpWeekly = 3601;
constexpr int kHelpMonthly = 3602;
constexpr int kHelpFull = 3603;
constexpr int kHelpProgress = 3604;
constexpr int kHelpOk = 3605;
constexpr int kHelpCancel = 3606;

// The dialog's geometry at 96 DPI.
constexpr int kUpdateFormulasFormClientWidth = 392;
constexpr int kUpdateFormulasFormMargin = 12;
constexpr int kLabelGap = 6;
constexpr int kChoicesGap = 10;
constexpr int kRowHeight = 24;
constexpr int kRadioHeight = 20;
// The status below the choices, and while downloading a little higher, with the progress bar under it.
constexpr int kStatusOffset = 36;
constexpr int kDownloadStatusOffset = 28;
constexpr int kProgressOffset = 50;
constexpr int kProgressHeight = 17;
constexpr int kButtonsOffset = 80;
constexpr int kUpdateFormulasFormButtonWidth = 75;
constexpr int kUpdateFormulasFormButtonHeight = 25;
constexpr int kUpdateFormulasFormButtonGap = 8;

constexpr int kProgressMaximum = 100;
// Estimates above this many seconds are rounded down to a multiple of kEstimateStep.
constexpr std::int64_t kRoundedEstimate = 10;
constexpr std::int64_t kEstimateStep = 5;

// mkstemps overwrites the six X's and must be told how many characters follow them, so a different
// extension here needs a matching kDownloadedFileSuffix.
constexpr const char* kDownloadedFileTemplate = "Ztdb-XXXXXX.tmp";
constexpr int kDownloadedFileSuffix = 4;  // ".tmp"

TUIConfigManager& Configuration() { return *UIConfigManager(); }

// Today's date as a day number.
double Today() { return std::floor(Now()); }

std::string Counted(std::int64_t count, const char* unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

void ShowWarning(const std::string& text) { AdvMessageDlg(text, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}); }

// The installer's questions and messages as message boxes.
void AskThroughMessageBoxes(TFormulaInstaller& installer) {
  installer.OnAskReplace = [](const std::string& question) {
    using enum TMsgDlgBtn;
    switch (AdvMessageDlg(question, TMsgDlgType::mtConfirmation, {mbYes, mbNo, mbNoToAll, mbYesToAll})) {
      case mrYes: return TReplaceAnswer::raYes;
      case mrNoToAll: return TReplaceAnswer::raNoToAll;
      case mrYesToAll: return TReplaceAnswer::raYesToAll;
      // Any other result, such as that of a box closed without an answer, counts as No to this one
      // question.
      default: return TReplaceAnswer::raNo;
    }
  };
  installer.OnAskShowLog = [](const std::string& question) {
    return AdvMessageDlg(question, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes;
  };
  installer.OnMessage = [](TInstallMessageKind kind, const std::string& text) {
    AdvMessageDlg(text, kind == TInstallMessageKind::imWarning ? TMsgDlgType::mtWarning : TMsgDlgType::mtInformation,
                  {TMsgDlgBtn::mbOK});
  };
}

}  // namespace

// Extrapolates linearly from the share done: 12000 ms at progress 0.2 make a total of 60000 ms,
// which leaves 48 seconds and is shown as "45 seconds". The negated comparison rejects NaN as well
// as zero, so the division below has a positive divisor.
std::string RemainingTimeText(std::int64_t elapsed, double progress) {
  if (!(progress > 0) || elapsed <= TUpdateFormulasForm::kEstimateDelay) return {};
  const auto total = static_cast<std::int64_t>(std::llround(static_cast<double>(elapsed) / progress));
  std::int64_t seconds = (total - elapsed) / 1000;
  // Steps of five keep the text from changing at nearly every tick: 14 becomes 10 and 63 becomes
  // 60, which then reads "1 minute", while values up to 10 are shown exactly.
  if (seconds > kRoundedEstimate) seconds -= seconds % kEstimateStep;
  if (seconds < 60) return Counted(seconds, "second");
  // Minutes are cut, not rounded: 115 seconds still read "1 minute".
  return Counted(seconds / 60, "minute");
}

// ---- TUpdateFormulasForm ----

TUpdateFormulasForm::TUpdateFormulasForm(QWidget* parent) : QDialog(parent) {
  setObjectName("UpdateFormulasForm");
  setWindowTitle("Update Public Formulas");
  // The controls must exist before SetUpChoices, which writes to them and lays them out.
  CreateControls();
  FDownloadTimer.setInterval(kTimerInterval);
  connect(&FDownloadTimer, &QTimer::timeout, this, [this] { DownloadTimerTimer(); });
  SetUpChoices();
  LoadForm(*this);
}

// After a normal close both calls find nothing left to do, since done() has already cleared the
// thread pointer and the file name.
TUpdateFormulasForm::~TUpdateFormulasForm() {
  // The thread first: once told to stop it never makes the file again, so what is removed now stays removed.
  StopThread();
  RemoveDownloadedFile();
  SaveForm(*this);
}

// QDialog routes accept() and reject() through here, so OK's success path, Cancel, Escape and the
// failure paths share this cleanup.
void TUpdateFormulasForm::done(int result) {
  StopThread();
  RemoveDownloadedFile();
  QDialog::done(result);
}

void TUpdateFormulasForm::CreateControls() {
  const auto label = [this](const char* name, const QString& caption) {
    auto* control = new TAdvLabel(this);
    control->setObjectName(name);
    control->setWordWrap(true);
    control->SetAutoSize(true);
    control->SetCaption(caption);
    return control;
  };
  const auto radio = [this](const char* name, const QString& caption, int helpContext) {
    auto* control = new TAdvRadioButton(caption, this);
    control->setObjectName(name);
    SetHelpContext(*control, helpContext);
    return control;
  };
  FQuestionLabel = label("QuestionLabel", "What do you want to download?");
  FInfoLabel = label("InfoLabel", QString::fromStdString(
                                      "Downloads formulas from " + ConfiguredFormulaLibraryServer().Host +
                                      " on the Internet to the folder for public formulas on your computer. You can "
                                      "use this to update your formulas regularly (for example every week)."));
  FInfoLabel->SetShowAccelChar(false);
  FSingleRadio = radio("SingleRadio", "&Only the file", kHelpSingle);
  FWeeklyRadio = radio("WeeklyRadio", "&Weekly update", kHelpWeekly);
  FMonthlyRadio = radio("MonthlyRadio", "&Monthly update", kHelpMonthly);
  FFullRadio = radio("FullRadio", "&Full formula collection", kHelpFull);
  // Only a starting value: SetUpChoices chooses again before the constructor ends.
  FFullRadio->setChecked(true);
  FStatusLabel = label("StatusLabel", {});
  FStatusLabel->SetShowAccelChar(false);
  FProgressBar = new QProgressBar(this);
  FProgressBar->setObjectName("ProgressBar");
  SetHelpContext(*FProgressBar, kHelpProgress);
  FProgressBar->setRange(0, kProgressMaximum);
  FProgressBar->setValue(0);
  FProgressBar->hide();
  FOkButton = new TAdvButton("OK", this);
  FOkButton->setObjectName("OkButton");
  FOkButton->SetHelpContext(kHelpOk);
  FOkButton->setDefault(true);
  connect(FOkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  FCancelButton = new TAdvButton("Cancel", this);
  FCancelButton->setObjectName("CancelButton");
  FCancelButton->SetHelpContext(kHelpCancel);
  // A dialog's Escape presses Cancel through reject().
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  FOkButton->setFocus();
}

// The early return for an unchanged name keeps whatever choice is currently selected; a new name
// resets the selection and the layout.
void TUpdateFormulasForm::SetSingleFileName(const std::string& value) {
  if (value == FSingleFileName) return;
  FSingleFileName = value;
  SetUpChoices();
}

// Proposes the smallest update that covers the time since the last one: up to 7 days selects
// weekly, 8 to 30 monthly and more than 30 full, so 20 days select monthly.
void TUpdateFormulasForm::SetUpChoices() {
  const double last = Configuration().General().LastFormulaUpdate();
  // A stored value of 1 or less stands for no update yet. A last update that lies in the future
  // also gives a negative count and is treated the same way.
  const long days = last > 1 ? std::lround(Today() - last) : -1;
  if (days < 0) {
    FStatusLabel->SetCaption("You have never updated your formulas before.");
    FFullRadio->setChecked(true);
  } else {
    FStatusLabel->SetCaption(QString::fromStdString("You have last updated your formulas " +
                                                    Counted(days, "day") + " ago."));
    (days <= 7 ? FWeeklyRadio : days > 30 ? FFullRadio : FMonthlyRadio)->setChecked(true);
  }
  // This has to follow the proposal by age, because the file asked for takes precedence over it.
  if (!FSingleFileName.empty()) {
    FSingleRadio->setText(QString::fromStdString("&Only the file '" + FSingleFileName + "'"));
    FSingleRadio->setChecked(true);
  }
  FSingleRadio->setVisible(!FSingleFileName.empty());
  LayOut();
}

// Stacks the labels and choices from the top down, then hangs everything else on the last choice.
// It must run again whenever the single file's row appears or goes, or FDownloading changes.
void TUpdateFormulasForm::LayOut() {
  const auto scaled = [this](int value) { return ScaleDpi(*this, value); };
  const int width = scaled(kUpdateFormulasFormClientWidth);
  const int inner = width - 2 * scaled(kUpdateFormulasFormMargin);
  int y = scaled(kUpdateFormulasFormMargin);
  for (TAdvLabel* text : {FQuestionLabel, FInfoLabel}) {
    // The width is set before the automatic sizing, because the height of a wrapped text depends
    // on it; the height read afterwards places the next control.
    text->setGeometry(scaled(kUpdateFormulasFormMargin), y, inner, text->height());
    text->SetAutoSize(true);
    y += text->height() + scaled(kLabelGap);
  }
  // The loop has already added kLabelGap after the last label, so only the difference is missing:
  // 6 + 4 = 10 at 96 DPI.
  y += scaled(kChoicesGap - kLabelGap);
  std::vector<TAdvRadioButton*> rows{FWeeklyRadio, FMonthlyRadio, FFullRadio};
  // The row goes in at the front, which keeps FFullRadio last; the positions below rely on that.
  if (!FSingleFileName.empty()) rows.insert(rows.begin(), FSingleRadio);
  for (TAdvRadioButton* row : rows) {
    row->setGeometry(scaled(kUpdateFormulasFormMargin), y, inner, scaled(kRadioHeight));
    y += scaled(kRowHeight);
  }
  // The status, progress bar and buttons are measured from the top of this row, so they move down
  // together when the single file's row is present.
  const int fullTop = FFullRadio->y();
  FStatusLabel->setGeometry(scaled(kUpdateFormulasFormMargin), fullTop + scaled(FDownloading ? kDownloadStatusOffset : kStatusOffset),
                            inner, FStatusLabel->height());
  FStatusLabel->SetAutoSize(true);
  FProgressBar->setGeometry(scaled(kUpdateFormulasFormMargin), fullTop + scaled(kProgressOffset), inner, scaled(kProgressHeight));
  const int buttonsTop = fullTop + scaled(kButtonsOffset);
  const int buttonWidth = scaled(kUpdateFormulasFormButtonWidth);
  // The buttons are placed from the right edge: at 96 DPI Cancel starts at 392 - 12 - 75 = 305 and
  // OK at 305 - 8 - 75 = 222.
  FCancelButton->setGeometry(width - scaled(kUpdateFormulasFormMargin) - buttonWidth, buttonsTop, buttonWidth, scaled(kUpdateFormulasFormButtonHeight));
  FOkButton->setGeometry(FCancelButton->x() - scaled(kUpdateFormulasFormButtonGap) - buttonWidth, buttonsTop, buttonWidth,
                         scaled(kUpdateFormulasFormButtonHeight));
  setFixedSize(width, buttonsTop + scaled(kUpdateFormulasFormButtonHeight + kUpdateFormulasFormMargin));
}

// Every failure ends in the handler below with FDownloadedFileName still empty, so the caller can
// leave the dialog as it was and the user can press OK again.
bool TUpdateFormulasForm::MakeDownloadedFile() {
  try {
    const std::string folder =
        IncludeTrailingPathDelimiterOrEmpty(Configuration().Folder().Folders(TFolderType::foSystem));
    if (folder.empty()) throw EFOpenError("No folder for system files is configured.");
    std::error_code error;
    // The error code is not examined: if the folder could not be made, mkstemps fails next and its
    // message names the folder.
    std::filesystem::create_directories(folder, error);
    std::string name = folder + kDownloadedFileTemplate;
    const int handle = ::mkstemps(name.data(), kDownloadedFileSuffix);
    if (handle < 0) throw EFOpenError("Cannot create a file in the folder \"" + folder + "\". " + std::strerror(errno));
    ::close(handle);
    // Stored only once the file exists, because RemoveDownloadedFile deletes whatever this name
    // points to. The descriptor is already closed, as the thread gets the name alone.
    FDownloadedFileName = name;
    return true;
  } catch (...) {
    HandleCurrentException();
    return false;
  }
}

// Clearing the name makes repeated calls harmless, which done(), Install and the destructor depend
// on.
void TUpdateFormulasForm::RemoveDownloadedFile() {
  if (FDownloadedFileName.empty()) return;
  ::unlink(FDownloadedFileName.c_str());
  FDownloadedFileName.clear();
}

// Moves the dialog from choosing to downloading, and nothing moves it back. The file is made
// first, so a failure there leaves the choices enabled.
void TUpdateFormulasForm::OkButtonClick() {
  if (FDownloading || !MakeDownloadedFile()) return;
  FDownloading = true;
  for (QWidget* choice : std::initializer_list<QWidget*>{FQuestionLabel, FSingleRadio, FWeeklyRadio, FMonthlyRadio,
                                                         FFullRadio})
    choice->setEnabled(false);
  LayOut();
  FProgressBar->show();
  // Focus is moved before OK disappears, since Qt would otherwise pass it on to the next widget in
  // the tab order.
  FCancelButton->setFocus();
  FOkButton->hide();

  using enum TDownloadFormulasMode;
  // The single file is what remains when none of the three collection choices is checked.
  const TDownloadFormulasMode mode = FFullRadio->isChecked()      ? dmFull
                                     : FMonthlyRadio->isChecked() ? dmMonthly
                                     : FWeeklyRadio->isChecked()  ? dmWeekly
                                                                  : dmSingleFile;
  FThread = TDownloadFormulasThread::Create(FDownloadedFileName, mode, mode == dmSingleFile ? FSingleFileName : "");
  FThread->Start();
  FDownloadTimer.start();
  // Shows the first status at once instead of after the timer's first 750 ms.
  UpdateStatus();
}

// The thread can already be gone here: when the direct call from OkButtonClick finds the download
// finished, the timer is still running and its next tick stops it.
void TUpdateFormulasForm::DownloadTimerTimer() {
  if (FThread == nullptr) {
    FDownloadTimer.stop();
    return;
  }
  const TDownloadFormulasStatus status = FThread->Status();
  // Any final state stops the timer before UpdateStatus, which may open message boxes; their event
  // loops would otherwise keep delivering ticks.
  if (status != TDownloadFormulasStatus::dsConnecting && status != TDownloadFormulasStatus::dsDownloading)
    FDownloadTimer.stop();
  UpdateStatus();
}

// Shows the thread's current state and, for a final one, ends the download. Each final branch
// drops the thread before it opens a box or installs, so a tick arriving meanwhile finds a null
// pointer and cannot handle the result twice.
void TUpdateFormulasForm::UpdateStatus() {
  if (FThread == nullptr) return;
  const double progress = FThread->Progress();
  // Progress runs from 0 to 1 and the bar from 0 to 100, so 0.256 shows as 26.
  FProgressBar->setValue(static_cast<int>(std::lround(progress * kProgressMaximum)));
  switch (FThread->Status()) {
    case TDownloadFormulasStatus::dsConnecting:
      FStatusLabel->SetCaption("Connecting...");
      break;
    case TDownloadFormulasStatus::dsDownloading: {
      std::string text = "Downloading formulas";
      const std::string remaining = RemainingTimeText(FThread->Elapsed(), progress);
      if (!remaining.empty()) text += " (" + remaining + " remaining)";
      FStatusLabel->SetCaption(QString::fromStdString(text + "..."));
      break;
    }
    case TDownloadFormulasStatus::dsSuccess:
      StopThread();
      Install();
      break;
    case TDownloadFormulasStatus::dsFileNotFound:
      StopThread();
      ShowWarning("The file '" + FSingleFileName + "' does not exist in the online formula library.");
      reject();
      break;
    case TDownloadFormulasStatus::dsError: {
      // The text is fetched before StopThread, after which the thread object may no longer exist.
      const std::string message = FThread->StatusMessage();
      StopThread();
      ShowWarning("An error occurred while updating the formulas.\nPlease try again later.\n\n" + message);
      reject();
      break;
    }
  }
}

void TUpdateFormulasForm::Install() {
  FStatusLabel->SetCaption("Installing formulas...");
  // Painted at once, because the installation runs in this same call and an ordinary repaint would
  // wait for the event loop.
  FStatusLabel->repaint();
  const bool single = FSingleRadio->isChecked();
  try {
    TBusyCursor busy;
    TFormulaInstaller installer;
    AskThroughMessageBoxes(installer);
    if (single)
      installer.InstallSingleFile(FDownloadedFileName, FSingleFileName);
    else
      installer.Install(FDownloadedFileName);
    // Reached only after a successful installation; after an exception the file stays until the
    // dialog closes.
    RemoveDownloadedFile();
  } catch (...) {
    // The dialog stays open with what was installed so far; the user closes it.
    HandleCurrentException();
    return;
  }
  // A single file leaves the date alone, since it says nothing about the age of the rest of the
  // collection. A failed installation returned earlier, so the next dialog still counts from the
  // last successful update.
  if (!single) Configuration().General().SetLastFormulaUpdate(Today());
  accept();
}

// The pointer is given up right after Terminate because the thread frees itself; the null also
// makes further calls do nothing.
void TUpdateFormulasForm::StopThread() {
  if (FThread == nullptr) return;
  FThread->Terminate();
  FThread = nullptr;
}

// The constructor has already set up the collection choices, so an empty name changes nothing and
// a given one rebuilds them before the dialog shows.
void ShowUpdateFormulasForm(const std::string& singleFileName) {
  TUpdateFormulasForm form(QApplication::activeWindow());
  form.SetSingleFileName(singleFileName);
  form.exec();
}

}  // namespace zt
