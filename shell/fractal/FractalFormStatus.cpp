// The fractal window's calculation report: the status bar's panels while no mouse action runs (calculating with
// percentage, elapsed and remaining time and a progress bar; drawing; completed; interrupted), the caption, and
// the progress timer that runs while the document calculates (task bar progress, keep-awake, the completion
// sound, the tool windows' feTimer).

#include <QMetaObject>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

#include "controls/widgets/AdvStatusBar.h"
#include "controls/widgets/SmallControls.h"
#include "document/InteractiveFractal.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/desktop/DesktopServices.h"
#include "foundation/desktop/MainThreadServices.h"
#include "platform/ProcessStart.h"
#include "shell/fractal/FractalDisplay.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalInteraction.h"
#include "shell/fractal/FractalManager.h"
#include "shell/fractal/FractalProgress.h"

namespace zt {
namespace {

constexpr const char* kAnimatingSuffix = " (Animating)";

class TDocumentProgress : public IFractalProgress {
 public:
  explicit TDocumentProgress(TInteractiveFractal& fractal) : FFractal(fractal) {}
  bool Updating() const override { return FFractal.Updating(); }
  bool Computing() const override { return FFractal.Computing(); }
  bool Finished() const override { return FFractal.Finished(); }
  TCalculationTimer& Timer() const override { return FFractal.Timer(); }

 private:
  TInteractiveFractal& FFractal;
};

}  // namespace

std::unique_ptr<IFractalProgress> DocumentProgress(TInteractiveFractal& fractal) {
  return std::make_unique<TDocumentProgress>(fractal);
}

void TFractalForm::SetProgressSource(std::unique_ptr<IFractalProgress> source) {
  FProgress = std::move(source);
  UpdateStatusTexts();
}

void TFractalForm::CreateProgressTimer() {
  FTimer = new QTimer(this);
  FTimer->setInterval(kTimerInterval);
  connect(FTimer, &QTimer::timeout, this, [this] { TimerTimer(); });
  FDisplayPart->OnDrawingProgress = [this] { UpdateStatusTexts(); };
}

void TFractalForm::ListenForStarts() {
  // The document starts on whatever thread begins its first layer: the window hears of it on its own thread, and
  // not at all once it is gone.
  FFractal->SetOnStart([this](TObject*) { QMetaObject::invokeMethod(this, [this] { FractalStart(); }, Qt::QueuedConnection); });
}

void TFractalForm::StopProgressReports() {
  if (FFractal) FFractal->SetOnStart(nullptr);
  if (FTimer == nullptr || !FTimer->isActive()) return;
  // A window that goes while its document calculates leaves neither a keep-awake request nor its progress behind.
  FTimer->stop();
  SetTaskbarProgress(TaskbarHandle(), -1);
  EndKeepAwake();
}

TWindowHandle TFractalForm::TaskbarHandle() const { return reinterpret_cast<TWindowHandle>(this); }

bool TFractalForm::ProgressTimerActive() const { return FTimer != nullptr && FTimer->isActive(); }

void TFractalForm::FractalStart() {
  FStatusCount = 0;
  if (!FTimer->isActive()) {
    BeginKeepAwake();
    FTimer->start();
  }
  FractalManager().Notify(TFractalEvent::feStartStop, this);
}

void TFractalForm::TimerTimer() {
  if (!FProgress || FProgress->Updating()) return;
  if (FProgress->Computing()) {
    if (++FStatusCount >= kTicksPerReport) {
      SetTaskbarProgress(TaskbarHandle(), FProgress->Timer().Progress());
      UpdateStatusTexts();
      UpdateCaption();
      FStatusCount = 0;
    }
    FractalManager().Notify(TFractalEvent::feTimer, this);
    return;
  }
  FTimer->stop();
  SetTaskbarProgress(TaskbarHandle(), -1);
  UpdateStatusTexts();
  UpdateCaption();
  if (FProgress->Finished() && ConfigManager() != nullptr) {
    const TFractalConfiguration& settings = ConfigManager()->Fractal();
    if (settings.SoundEnabled() && FProgress->Timer().Elapsed() > kSoundMinimumElapsed)
      platform::PlaySoundFile(settings.SoundFile());
  }
  FractalManager().Notify(TFractalEvent::feStartStop, this);
  EndKeepAwake();
}

void TFractalForm::UpdateStatusTexts() { FInteraction->UpdateStatusTexts(); }

void TFractalForm::UpdateCaption() {
  if (!FFractal) return;
  std::string caption = FFractal->Caption();
  if (FFractal->AnimationController().Animating()) caption += kAnimatingSuffix;
  const QString title = QString::fromStdString(caption);
  if (windowTitle() != title) setWindowTitle(title);
}

// ---- the panels while no mouse action runs ----

void TFractalForm::CreateCalculationPanels() {
  TAdvStatusBar& bar = StatusBar();
  FStatusBarFinished = !FProgress || FProgress->Finished();
  // Each panel's width at 96 DPI, or wider when the longest text it shows needs it in the bar's font.
  struct TPanelSize {
    int Width;
    QString Longest;
  };
  std::vector<TPanelSize> panels = {
      {140, " Calculating... (100%)"}, {60, {}}, {60, {}}, {140, " Elapsed: 00:00:00.00"}};
  if (!FStatusBarFinished) panels.insert(panels.end(), {{140, " Remaining: 00:00:00.00"}, {240, {}}});
  for (const TPanelSize& panel : panels)
    bar.AddPanel({{}, std::max(ScaleDpi(*this, panel.Width), bar.PanelWidthFor(panel.Longest))});
  if (!FStatusBarFinished) bar.SetProgressPanel(kProgressPanel);
}

void TFractalForm::UpdateCalculationTexts() {
  if (!FProgress) return;
  TAdvStatusBar& bar = StatusBar();
  const bool finished = FProgress->Finished();
  if (finished != FStatusBarFinished) {
    InitStatusBar();
    return;
  }
  if (StatusBarOwner() != TStatusBarOwner::sboDocument) return;
  const auto set = [&bar](int index, const QString& text) {
    if (bar.Panel(index).Text != text) bar.SetPanel(index, {text, bar.Panel(index).Width});
  };
  TCalculationTimer& timer = FProgress->Timer();
  if (finished) {
    if (bar.PanelCount() < 4) return;
    const int drawing = FDisplayPart->DrawingProgress();
    set(0, drawing == -1 ? QString(" Completed") : QString::asprintf(" Drawing... (%d%%)", drawing));
    set(3, QString::fromStdString(" Elapsed: " + timer.ElapsedText()));
    return;
  }
  if (bar.PanelCount() < 6) return;
  set(0, FProgress->Computing() ? QString::asprintf(" Calculating... (%d%%)", static_cast<int>(timer.Percent()))
                                : QString(" Interrupted"));
  set(3, QString::fromStdString(" Elapsed: " + timer.ElapsedText()));
  set(4, QString::fromStdString(" Remaining: " + timer.RemainingText()));
  if (QProgressBar* progress = bar.ProgressBar())
    progress->setValue(static_cast<int>(std::lround(progress->maximum() * timer.Progress())));
}

}  // namespace zt
