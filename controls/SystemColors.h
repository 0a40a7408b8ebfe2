#pragma once
// The desktop colours the drawing routines ask for by their classic names, answered from the application's
// palette: one table maps each to its palette role.

#include <QColor>

namespace zt {

enum class TSystemColor {
  clBtnFace,
  clBtnHighlight,
  clBtnShadow,
  cl3DDkShadow,
  cl3DLight,
  clBtnText,
  clWindow,
  clWindowText,
  clWindowFrame,
  clHighlight,
  clHighlightText,
  clActiveCaption,
  clCaptionText,
  clInactiveCaption,
  clInactiveCaptionText
};

QColor SystemColor(TSystemColor color);

}  // namespace zt
