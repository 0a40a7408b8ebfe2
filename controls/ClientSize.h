#pragma once
// Window sizes given by their client area at 96 DPI. Main thread only.

#include <QSize>

class QWidget;

namespace zt {

// The size of Form whose client area is Width × Height at 96 DPI, scaled for the form's screen, with the form's
// frame (its contents margins) around it.
QSize ScaledClientSize(const QWidget& form, int width, int height);

}  // namespace zt
