#pragma once
// The "Color Cycling" tool window: two toggle buttons that cycle the gradient colours of the active fractal window
// backward or forward through the animation manager, and a track bar for the speed on a logarithmic scale (1 at
// the left end, 20 at the right). Presses on the window do not stop the cycling it started; a key press does.
//
// The window holds no state: it follows the animation manager's status and speed and the active fractal window.
// Main thread only.

#include <QSlider>

#include "controls/settings/FormPlacement.h"
#include "shell/ContextualToolForm.h"

namespace zt {

class TAdvPanel;
class TAdvSpeedButton;
class TObject;

class TCyclingToolForm : public TContextualToolForm, public IFormBorderStyle {
 public:
  // The smallest client size at 96 DPI.
  static constexpr int kMinClientWidth = 145;
  static constexpr int kMinClientHeight = 33;
  // The speed track bar's range and scale: speed = Round(e^(position × kSpeedScale)).
  static constexpr int kTrackBarMax = 100;
  static constexpr double kSpeedScale = 0.03;

  TCyclingToolForm(TToolConfig& config, TToolPanel* panel);
  ~TCyclingToolForm() override;

  TFormBorderStyle BorderStyle() const override { return TFormBorderStyle::bsSizeable; }

  TAdvPanel& Panel() const { return *FPanel; }
  TAdvSpeedButton& BackwardButton() const { return *FBackwardButton; }
  TAdvSpeedButton& ForwardButton() const { return *FForwardButton; }
  QSlider& SpeedTrackBar() const { return *FSpeedTrackBar; }

  // Caption, enabled and down states and the speed from the manager and the active fractal window.
  void UpdateControls();

 private:
  void CreateControls();
  void Changed(TObject* sender);
  void SpeedTrackBarChange();

  TAdvPanel* FPanel;
  TAdvSpeedButton* FBackwardButton;
  TAdvSpeedButton* FForwardButton;
  QSlider* FSpeedTrackBar;
  // Set while the controls follow the manager, so that moving the thumb there is no user's change.
  bool FUpdating = false;
};

// The speed a track bar position stands for, and the position that shows a speed.
int CyclingSpeedOfPosition(int position);
int CyclingPositionOfSpeed(int speed);

// Registers the Color Cycling tool window class.
void RegisterCyclingToolForm();

}  // namespace zt
