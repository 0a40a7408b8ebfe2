#pragma once
// The animation bar under a fractal window's picture: the time slider of the window's document, Animate mode,
// previous and next key, Play, Time Settings and Timeline, the current frame as an input and the time of that
// frame. It holds no state of its own: every control follows the document's animation controller at each change of
// its window and the animation manager's status; its commands go to the controller and to the animation manager,
// which does not stop playback for presses in the bar.
//
// Owned by its fractal window (a child of the window's client area). Main thread only.

#include <QWidget>

namespace zt {

class TAdvBevel;
class TAdvEdit;
class TAdvLabel;
class TAdvSpeedButton;
class TAnimationTimeSlider;
class TFractalForm;
class TObject;

class TAnimationFrame : public QWidget {
 public:
  // The bar's height at 96 DPI.
  static constexpr int kHeight = 58;

  TAnimationFrame(TFractalForm& window, QWidget* parent);
  ~TAnimationFrame() override;

  TAnimationTimeSlider& TrackBar() const { return *FTrackBar; }
  TAdvSpeedButton& AnimateButton() const { return *FAnimateButton; }
  TAdvSpeedButton& PreviousKeyButton() const { return *FPreviousKeyButton; }
  TAdvSpeedButton& PlayButton() const { return *FPlayButton; }
  TAdvSpeedButton& NextKeyButton() const { return *FNextKeyButton; }
  TAdvSpeedButton& TimelineButton() const { return *FTimelineButton; }
  TAdvEdit& FrameInput() const { return *FFrameInput; }
  TAdvLabel& TimeLabel() const { return *FTimeLabel; }

  // Every control from the document's animation controller.
  void UpdateControls();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void FractalChanged(TObject* sender);
  void ManagerChanged(TObject* sender);
  void AnimateButtonClick();
  void PlayButtonClick();
  void PreviousKeyButtonClick();
  void NextKeyButtonClick();
  void TimeSettingsButtonClick();
  void TimelineButtonClick();

  TFractalForm& FWindow;
  TAnimationTimeSlider* FTrackBar;
  TAdvSpeedButton* FAnimateButton;
  TAdvBevel* FBevel1;
  TAdvSpeedButton* FPreviousKeyButton;
  TAdvSpeedButton* FPlayButton;
  TAdvSpeedButton* FNextKeyButton;
  TAdvBevel* FBevel2;
  TAdvSpeedButton* FTimeSettingsButton;
  TAdvBevel* FBevel3;
  TAdvSpeedButton* FTimelineButton;
  TAdvEdit* FFrameInput;
  TAdvLabel* FTimeLabel;
};

}  // namespace zt
