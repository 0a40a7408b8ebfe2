/*
 * Converts font descriptions to QFont and back by mapping the style bits one by one, and gives
 * forms and the formula editor their fonts.
 */
#include "controls/settings/QtFonts.h"

#include <QFontDatabase>
#include <QWidget>

namespace zt {

QFont ToQFont(const TFontDescription& font) {
  QFont result(QString::fromStdString(font.Name));
  // Qt accepts only point sizes above zero. A font sized in pixels reports -1, which FromQFont
  // stores and this test then skips.
  if (font.Size > 0) result.setPointSize(font.Size);
  result.setBold((font.Style & kFontBold) != 0);
  result.setItalic((font.Style & kFontItalic) != 0);
  result.setUnderline((font.Style & kFontUnderline) != 0);
  result.setStrikeOut((font.Style & kFontStrikeOut) != 0);
  return result;
}

TFontDescription FromQFont(const QFont& font) {
  TFontDescription result{font.family().toStdString(), font.pointSize(), 0};
  if (font.bold()) result.Style |= kFontBold;
  if (font.italic()) result.Style |= kFontItalic;
  if (font.underline()) result.Style |= kFontUnderline;
  if (font.strikeOut()) result.Style |= kFontStrikeOut;
  return result;
}

QFont EditorFontOf(const TFontDescription& font) {
  if (QFontDatabase::hasFamily(QString::fromStdString(font.Name))) return ToQFont(font);
  // The fallback takes over the size but not the style bits.
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (font.Size > 0) fixed.setPointSize(font.Size);
  return fixed;
}

void ApplyUIFont(QWidget& form) {
  const TFontDescription& ui = GetUIFont();
  // Starts from the form's present font, so its weight and other attributes survive.
  QFont font = form.font();
  font.setFamily(QString::fromStdString(ui.Name));
  if (ui.Size > 0) font.setPointSize(ui.Size);
  form.setFont(font);
}

}  // namespace zt
