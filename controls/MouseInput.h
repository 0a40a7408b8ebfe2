#pragma once
// Qt's mouse buttons and modifier keys in the terms the controls' events use.

#include <QMouseEvent>

#include "controls/UIConfiguration.h"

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

}  // namespace zt
