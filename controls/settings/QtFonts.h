#pragma once
// The step from the settings' plain font descriptions to Qt fonts, and the UI font applied to a form.

#include <QFont>

#include "foundation/desktop/UIFont.h"

class QWidget;

namespace zt {

QFont ToQFont(const TFontDescription& font);
TFontDescription FromQFont(const QFont& font);
// The formula editor's font: the system's fixed font in the size given when the family is not installed.
QFont EditorFontOf(const TFontDescription& font);

// The form's font takes the UI font's name and size; its controls that follow the form's font follow it.
void ApplyUIFont(QWidget& form);

}  // namespace zt
