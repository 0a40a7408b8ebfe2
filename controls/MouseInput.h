#pragma once
// Qt's mouse buttons and modifier keys in the terms the controls' events use.

#include <QMouseEvent>
#include <QWidget>

#include "controls/settings/UIConfiguration.h"

namespace zt {

inline TShiftState ShiftOf(Qt::KeyboardModifiers modifiers) {
  return {modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier),
          modifiers.testFlag(Qt::AltModifier)};
}

inline TMouseButton ButtonOf(Qt::MouseButton button) {
  return button == Qt::LeftButton    ? TMouseButton::mbLeft
         : button == Qt::RightButton ? TMouseButton::mbRight
                                     : TMouseButton::mbMiddle;
}

// A click as the graphic controls count it: the left button pressed and then released over the control.
class TLeftClick {
 public:
  void Press(const QMouseEvent& event) { FPressed = event.button() == Qt::LeftButton; }
  // Whether this release completes a click on Control.
  bool Release(const QWidget& control, const QMouseEvent& event) {
    const bool click =
        FPressed && event.button() == Qt::LeftButton && control.rect().contains(event.position().toPoint());
    FPressed = false;
    return click;
  }

 private:
  bool FPressed = false;
};

}  // namespace zt
