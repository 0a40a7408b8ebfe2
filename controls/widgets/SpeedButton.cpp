#include "controls/widgets/SpeedButton.h"

#include <QPixmap>

namespace zt {

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
  setAutoRaise(true);
  // Grips and caption buttons are worked by the mouse, like the title buttons of Qt's dock widgets: never a Tab
  // stop, and no key presses them.
  setFocusPolicy(Qt::NoFocus);
}

void TSpeedButton::SetGlyph(const QImage& glyph) { setIcon(QIcon(QPixmap::fromImage(glyph))); }

void TSpeedButton::SetGroupIndex(int value) {
  FGroupIndex = value;
  setCheckable(value != 0);
}

void TSpeedButton::SetDown(bool value) {
  if (FGroupIndex == 0 || value == Down() || (Down() && !FAllowAllUp)) return;
  setChecked(value);
  if (!value || parentWidget() == nullptr) return;
  for (QObject* child : parentWidget()->children()) {
    auto* other = dynamic_cast<TSpeedButton*>(child);
    if (other != nullptr && other != this && other->FGroupIndex == FGroupIndex) other->setChecked(false);
  }
}

// A click presses the button down in its group; raising it again needs AllowAllUp.
void TSpeedButton::nextCheckState() { SetDown(!Down()); }

}  // namespace zt
