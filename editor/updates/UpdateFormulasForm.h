#pragma once
// The "Update Public Formulas" dialog: it proposes a weekly, monthly or full update of the public formula library by
// the days since the last one (or the one file a parameter set needs), runs the download thread with a progress
// bar and an estimate of the remaining time, installs what arrived, and remembers the date of a collection update
// in the General setting "LastFormulaUpdate". Cancel closes it at any moment; a running download then ends on its
// own.
//
// The download goes to a file of its own in the system folder, made when the download starts and removed when
// the dialog goes, whatever happened (a cancelled or failed download, an installation error).
//
// Main thread only. The dialog needs the process's user-interface configuration manager.

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <string>

class QProgressBar;

namespace zt {

class TAdvButton;
class TAdvLabel;
class TAdvRadioButton;
class TDownloadFormulasThread;

// The remaining time of a download that has run Elapsed milliseconds and done Progress (0 to 1) of its work:
// "45 seconds", "1 minute", ...; empty while there is no estimate yet (the first three seconds, no progress).
std::string RemainingTimeText(std::int64_t elapsed, double progress);

class TUpdateFormulasForm : public QDialog {
 public:
  static constexpr int kTimerInterval = 750;  // ms
  // The estimate is shown after this much time.
  static constexpr std::int64_t kEstimateDelay = 3000;  // ms

  explicit TUpdateFormulasForm(QWidget* parent = nullptr);
  ~TUpdateFormulasForm() override;

  // A file of the library to fetch alone; empty for the choice of a collection update. Sets up the choices anew.
  void SetSingleFileName(const std::string& value);
  // The download's file while the dialog has one; empty before the download starts.
  const std::string& DownloadedFileName() const { return FDownloadedFileName; }

  // Closing stops the download and removes its file.
  void done(int result) override;

 private:
  void CreateControls();
  void SetUpChoices();
  // Places the controls for the current state; the row of the single file takes space only while it shows.
  void LayOut();
  void OkButtonClick();
  void DownloadTimerTimer();
  void UpdateStatus();
  void Install();
  void StopThread();
  // Makes the download's file; false (after showing why) when that fails.
  bool MakeDownloadedFile();
  void RemoveDownloadedFile();

  TAdvLabel* FQuestionLabel;
  TAdvLabel* FInfoLabel;
  TAdvRadioButton* FSingleRadio;
  TAdvRadioButton* FWeeklyRadio;
  TAdvRadioButton* FMonthlyRadio;
  TAdvRadioButton* FFullRadio;
  TAdvLabel* FStatusLabel;
  QProgressBar* FProgressBar;
  TAdvButton* FOkButton;
  TAdvButton* FCancelButton;
  QTimer FDownloadTimer;

  bool FDownloading = false;
  std::string FDownloadedFileName;
  std::string FSingleFileName;
  TDownloadFormulasThread* FThread = nullptr;  // terminated once and then forgotten: it frees itself
};

// Shows the dialog modally over the active window; with a file name it offers that file alone.
void ShowUpdateFormulasForm(const std::string& singleFileName = {});

}  // namespace zt
