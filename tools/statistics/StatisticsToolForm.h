#pragma once
// The "Statistics" tool window: how the calculation of the fractal it follows is going (progress, elapsed and
// remaining time, speed) on the "General" page together with the active layer's numbers (precision, decimals,
// calculated and inside shares, iteration range), and on the "Iterations" page a histogram of the active layer's
// iteration counts, linear or logarithmic, naming the bin under the pointer.
//
// The window holds no document state: every refresh reads the fractal's timer and the layer's statistics (under
// their locks, as the calculation threads move them). It hears every window's changes, calculation starts and
// stops and timer ticks through the fractal manager. Main thread only.

#include <QFrame>
#include <QTimer>
#include <cstdint>

#include "controls/settings/FormPlacement.h"
#include "controls/widgets/SmallControls.h"
#include "shell/ContextualToolForm.h"
#include "tools/statistics/IterationHistogram.h"

class QComboBox;
class QProgressBar;

namespace zt {

class TObject;
class TStatisticsToolForm;

// The histogram's drawing area (the client of the bordered panel).
class TIterationsDisplay : public TAdvHelpControl {
 public:
  explicit TIterationsDisplay(TStatisticsToolForm& form, QWidget* parent);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TStatisticsToolForm& FForm;
};

class TStatisticsToolForm : public TContextualToolForm, public IFormBorderStyle {
 public:
  // The smallest client size at 96 DPI; the iterations label's timer.
  static constexpr int kMinClientWidth = 167;
  static constexpr int kMinClientHeight = 183;
  static constexpr int kTimerInterval = 100;  // ms
  static constexpr int kFractalPage = 0;
  static constexpr int kIterationsPage = 1;

  TStatisticsToolForm(TToolConfig& config, TToolPanel* panel);
  ~TStatisticsToolForm() override;

  TFormBorderStyle BorderStyle() const override { return TFormBorderStyle::bsSizeable; }

  TAdvPageControl& PageControl() const { return *FPageControl; }
  QProgressBar& ProgressBar() const { return *FProgressBar; }
  TAdvLabel& ProgressValue() const { return *FProgressValue; }
  TAdvLabel& ElapsedValue() const { return *FElapsedValue; }
  TAdvLabel& RemainingValue() const { return *FRemainingValue; }
  TAdvLabel& PixelsValue() const { return *FPixelsValue; }
  TAdvLabel& PrecisionValue() const { return *FPrecisionValue; }
  TAdvLabel& DecimalsValue() const { return *FDecimalsValue; }
  TAdvLabel& CalculatedValue() const { return *FCalculatedValue; }
  TAdvLabel& InsideValue() const { return *FInsideValue; }
  TAdvLabel& MinIterValue() const { return *FMinIterValue; }
  TAdvLabel& MaxIterValue() const { return *FMaxIterValue; }
  TIterationsDisplay& IterationsPanel() const { return *FIterationsPanel; }
  QComboBox& IterationsDisplayInput() const { return *FIterationsDisplayInput; }
  TAdvLabel& IterationsLabel() const { return *FIterationsLabel; }
  const QTimer& Timer() const { return FTimer; }

  // 0 linear, 1 logarithmic.
  int IterationsDisplay() const { return FIterationsDisplay; }
  void SetIterationsDisplay(int value);
  // The histogram's geometry in the panel as it is now.
  TIterationHistogram Histogram() const;

  // Reads every value again (each subscribed event, and at creation).
  void Refresh();
  // The label names the bin under the pointer while it lies on the panel of an active layer (mouse moves and
  // timer ticks); elsewhere it is emptied and the timer stops.
  void UpdateIterationsLabel();
  // Draws the histogram (the panel's paint).
  void PaintHistogram(QPainter& painter);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void FractalEvent(TObject* sender);
  void ReadSettings();
  void StoreSettings();

  int FIterationsDisplay = 0;
  QTimer FTimer;

  // Children of the form (Qt owns them through their parents).
  TAdvPageControl* FPageControl = nullptr;
  QWidget* FFractalTab = nullptr;
  QWidget* FIterationsTab = nullptr;
  QProgressBar* FProgressBar = nullptr;
  TAdvLabel* FProgressValue = nullptr;
  TAdvLabel* FElapsedValue = nullptr;
  TAdvLabel* FRemainingValue = nullptr;
  TAdvLabel* FPixelsValue = nullptr;
  TAdvLabel* FPrecisionValue = nullptr;
  TAdvLabel* FDecimalsValue = nullptr;
  TAdvLabel* FCalculatedValue = nullptr;
  TAdvLabel* FInsideValue = nullptr;
  TAdvLabel* FMinIterValue = nullptr;
  TAdvLabel* FMaxIterValue = nullptr;
  QWidget* FFractalLabels = nullptr;  // holds the fractal's labels and values
  QWidget* FLayerLabels = nullptr;    // holds the layer's
  QFrame* FIterationsFrame = nullptr;
  TIterationsDisplay* FIterationsPanel = nullptr;
  QComboBox* FIterationsDisplayInput = nullptr;
  TAdvLabel* FIterationsLabel = nullptr;
};

// Registers the Statistics tool window class.
void RegisterStatisticsToolForm();

}  // namespace zt
