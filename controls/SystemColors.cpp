/*
 * Answers a classic colour name with the matching role of the application's palette, using the
 * enumerator as index into a table.
 */
#include "controls/SystemColors.h"

#include <QApplication>
#include <QPalette>

namespace zt {

QColor SystemColor(TSystemColor color) {
  // Rows must stand in the order of TSystemColor. Some names share a role, such as cl3DDkShadow
  // and clWindowFrame.
  static constexpr QPalette::ColorRole kRoles[] = {
      QPalette::Button,           // clBtnFace
      QPalette::Light,            // clBtnHighlight
      QPalette::Dark,             // clBtnShadow
      QPalette::Shadow,           // cl3DDkShadow
      QPalette::Midlight,         // cl3DLight
      QPalette::ButtonText,       // clBtnText
      QPalette::Base,             // clWindow
      QPalette::Text,             // clWindowText
      QPalette::Shadow,           // clWindowFrame
      QPalette::Highlight,        // clHighlight
      QPalette::HighlightedText,  // clHighlightText
      QPalette::Highlight,        // clActiveCaption
      QPalette::HighlightedText,  // clCaptionText
      QPalette::Dark,             // clInactiveCaption
      QPalette::Button,           // clInactiveCaptionText
  };
  // The palette is read at each call, so a changed desktop theme shows at the next drawing.
  return QApplication::palette().color(kRoles[static_cast<int>(color)]);
}

}  // namespace zt
