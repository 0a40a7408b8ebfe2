/*
 * Paints a colour swatch from its settings, whose setters go through Assign and repaint at once
 * when the value really changes. paintEvent draws the frame, then the opaque half if wanted, then
 * the checkerboard, with the opacity already blended into its two colours so that no alpha is left
 * to the painter.
 */
#include "controls/widgets/ColorBoxes.h"

#include <QPainter>
#include <algorithm>

namespace zt {
namespace {

constexpr TColorRef kWhite = RGB(255, 255, 255);
constexpr TColorRef kSilver = RGB(192, 192, 192);

// A TColorRef holds red in its low byte: 0x00C08040 gives red 0x40, green 0x80 and blue 0xC0.
QColor ToQColor(TColorRef color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

}  // namespace

TAdvCustomColorBox::TAdvCustomColorBox(QWidget* parent) : TAdvHelpControl(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

template <typename T>
void TAdvCustomColorBox::Assign(T& field, T value) {
  if (field == value) return;
  field = value;
  repaint();
}

void TAdvCustomColorBox::SetBorderStyle(TBorderStyle value) { Assign(FBorderStyle, value); }
void TAdvCustomColorBox::SetCheckerSize(int value) { Assign(FCheckerSize, value); }
// The top byte is masked off, so a value that differs from the stored one only there causes no
// repaint.
void TAdvCustomColorBox::SetColor(TColorRef value) { Assign(FColor, value & 0xFFFFFF); }
void TAdvCustomColorBox::SetDualView(bool value) { Assign(FDualView, value); }
void TAdvCustomColorBox::SetOpacity(int value) { Assign(FOpacity, value); }

void TAdvCustomColorBox::paintEvent(QPaintEvent*) {
  if (width() < 1 || height() < 1) return;
  QPainter painter(this);
  TRect content{0, 0, width(), height()};
  int frameFlags = FBorderStyle == TBorderStyle::bsNone ? kFrameFlat : 0;
  if (!isEnabled()) frameFlags |= kFrameFill;  // the window colour inside, and nothing more
  DrawControlFrame(painter, content, frameFlags);
  if (!isEnabled()) return;

  int checkerLeft = content.Left;
  if (FDualView) {
    checkerLeft = width() / 2;
    painter.fillRect(QRect(content.Left, content.Top, checkerLeft - content.Left, content.Bottom - content.Top),
                     ToQColor(FColor));
  }
  const int areaWidth = content.Right - checkerLeft;
  const int areaHeight = content.Bottom - content.Top;
  if (areaWidth < 1 || areaHeight < 1) return;

  const QColor light = ToQColor(BlendColors(FColor, kWhite, FOpacity));
  const QColor dark = ToQColor(BlendColors(FColor, kSilver, FOpacity));
  const int square = std::max(FCheckerSize, 1);
  // Drawing into an image cuts off the squares at its edges, which would otherwise run over the
  // frame: an area 50 wide with squares of 32 shows 32 and 18 pixels.
  QImage checker(areaWidth, areaHeight, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter checkerPainter(&checker);
    for (int top = 0, row = 0; top < areaHeight; top += square, ++row)
      for (int left = 0, column = 0; left < areaWidth; left += square, ++column)
        checkerPainter.fillRect(QRect(left, top, square, square), (row + column) % 2 != 0 ? dark : light);
  }
  painter.drawImage(checkerLeft, content.Top, checker);
}

}  // namespace zt
