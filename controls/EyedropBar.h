#pragma once
// The eyedropper and Explore mode at the control whose parameter they change. The eyedrop bar is a small floating
// strip with an Explore and an Eyedropper button that hangs under the focused animated control whose subject
// supports both; it never takes the focus. The eyedrop panel is a square laid over the right end of a control
// while its mode runs: it shows the mode's picture and ends the mode when clicked.
//
// Main thread only.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "controls/widgets/AdvImageList.h"
#include "controls/animation/AnimationSubject.h"
#include "controls/MouseInput.h"

namespace zt {

class TAdvSpeedButton;

// Over the right end of Control, on Control's parent, while Control's eyedrop mode runs. The control releases it
// with deleteLater when its mode changes; it goes with the control.
class TEyedropPanel : public QWidget {
 public:
  // Control must implement IAnimationEyedropControl; the panel shows its present mode.
  explicit TEyedropPanel(QWidget& control);

  TControlEyedropMode Mode() const { return FMode; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Ends the mode through the control's subject.
  void Click();

  QPointer<QWidget> FControl;
  TControlEyedropMode FMode;
  // The distance to the parent's right edge, which the panel keeps when the parent is resized.
  int FRightDistance = 0;
  TLeftClick FClick;
};

// Releases Panel, if any, once the current event is handled (it may be handling the click that ended its mode),
// and puts a new panel over Control when Mode is not ceOff.
void ReplaceEyedropPanel(QPointer<TEyedropPanel>& panel, QWidget& control, TControlEyedropMode mode);

class TEyedropBar : public QWidget {
 public:
  TEyedropBar();
  ~TEyedropBar() override;

  // Places the bar under Control's lower right corner and shows it at the next tick if Control keeps the focus
  // and stays where it is. Control implements IAnimationEyedropControl.
  void NotifyEnter(QWidget& control);
  // Forgets the control, stops the timer and hides the bar.
  void HideBar();

  QWidget* Control() const { return FControl; }
  // The pictures of the bar and the panels: 2 eyedropper, 5 Explore.
  const TAdvImageList& Images() const { return FImages; }
  TAdvSpeedButton& ExploreButton() { return *FExploreButton; }
  TAdvSpeedButton& EyedropperButton() { return *FEyedropperButton; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void TimerTick();
  void ButtonClick(TAdvSpeedButton& sender);

  QPointer<QWidget> FControl;
  QMetaObject::Connection FControlDestroyed;
  TAdvImageList FImages;
  TAdvSpeedButton* FExploreButton;
  TAdvSpeedButton* FEyedropperButton;
  QTimer FTimer;
};

// The one bar; made and freed with the animated controls' other shared objects (AnimationSubject.cpp).
TEyedropBar& EyedropBar();

}  // namespace zt
