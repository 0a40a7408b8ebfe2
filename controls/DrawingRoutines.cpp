/*
 * Mixes colours and draws shared frames and glyphs, partly through a QPainter and partly pixel by
 * pixel into a QImage. Colour arithmetic works on TColorRef channels and is converted for Qt when
 * a pixel is set. The control frame reads the visual style switch on each call and shrinks the
 * caller's rectangle as it draws.
 */
#include "controls/DrawingRoutines.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>
#include <algorithm>

#include "controls/SystemColors.h"

namespace zt {
namespace {

constexpr int kFullWeight = 255;
constexpr int kUnchangedContrast = 256;
constexpr int kMidChannel = 128;

// Index 0 is red, 1 green and 2 blue: for 0x332211, index 1 shifts by 8 and gives 0x22.
int Channel(TColorRef color, int index) { return static_cast<int>(color >> (8 * index) & 0xFF); }

TColorRef FromQColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

QRgb ToQRgb(TColorRef color) { return qRgb(Channel(color, 0), Channel(color, 1), Channel(color, 2)); }

bool gVisualStylesActive = true;

// Right and Bottom are exclusive: Left 2 and Right 10 give a width of 8, columns 2 to 9.
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

void Shrink(TRect& rect, int by) {
  rect.Left += by;
  rect.Top += by;
  rect.Right -= by;
  rect.Bottom -= by;
}

}  // namespace

bool VisualStylesActive() { return gVisualStylesActive; }

void DrawBevelFrame(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  painter.fillRect(r.left(), r.top(), r.width(), 1, topLeft);
  painter.fillRect(r.left(), r.top(), 1, r.height(), topLeft);
  // The last two strips paint over the ends of the first two, so the bottom-left and top-right
  // corners take bottomRight.
  painter.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
  painter.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
}
void SetVisualStylesActive(bool active) { gVisualStylesActive = active; }

TColorRef BlendColors(TColorRef color1, TColorRef color2, int weight) {
  int c[3];
  // The weights add up to 255, so a weight in 0..255 keeps the result between both channels: 200
  // and 100 at weight 51 give (10200 + 20400) / 255 = 120.
  for (int i = 0; i < 3; ++i)
    c[i] = (Channel(color1, i) * weight + Channel(color2, i) * (kFullWeight - weight)) / kFullWeight;
  return RGB(c[0], c[1], c[2]);
}

TColorRef AdjustColorContrast(TColorRef color, int amount) {
  int c[3];
  // Amounts above 256 can leave the byte range, hence the clamp: at 512, channel 200 becomes 512 ×
  // 72 / 256 + 128 = 272 and is held at 255.
  for (int i = 0; i < 3; ++i)
    c[i] = std::clamp(amount * (Channel(color, i) - kMidChannel) / kUnchangedContrast + kMidChannel, 0, 255);
  return RGB(c[0], c[1], c[2]);
}

TEmbossColors TEmbossColors::Current() {
  return {FromQColor(SystemColor(TSystemColor::clBtnHighlight)), FromQColor(SystemColor(TSystemColor::clBtnFace)),
          FromQColor(SystemColor(TSystemColor::clBtnShadow))};
}

void DrawEmbossedBitmap(QImage& canvas, const QImage& bitmap, int x, int y, int flags) {
  if (bitmap.isNull()) return;
  const TEmbossColors emboss = TEmbossColors::Current();
  // The mask drops the alpha byte, so pixels are compared by colour alone.
  const QRgb transparent = bitmap.pixel(0, bitmap.height() - 1) & RGB_MASK;
  for (int row = 0; row < bitmap.height(); ++row) {
    for (int column = 0; column < bitmap.width(); ++column) {
      if (!canvas.valid(x + column, y + row)) continue;
      const QRgb pixel = bitmap.pixel(column, row) & RGB_MASK;
      TColorRef color;
      if (pixel == transparent) {
        if ((flags & kEmbossFillBackground) == 0) continue;
        color = emboss.Face;
      } else {
        // The plain average picks the shade: (90, 120, 150) averages 120, which is below 128, so
        // Map mixes Face and Shadow with weight 240.
        color = emboss.Map((qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3);
      }
      canvas.setPixel(x + column, y + row, ToQRgb(color));
    }
  }
}

void DrawControlFrame(QPainter& painter, TRect& rect, int flags) {
  const bool disabled = (flags & kFrameDisabled) != 0;
  const QColor fill = SystemColor(disabled ? TSystemColor::clBtnFace : TSystemColor::clWindow);
  // The flat flag wins over an active style.
  if ((flags & kFrameFlat) == 0 && VisualStylesActive()) {
    QStyleOptionFrame option;
    option.rect = ToQRect(rect);
    option.state = disabled ? QStyle::State_None : QStyle::State_Enabled;
    option.lineWidth = QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option);
    option.palette = QApplication::palette();
    // The fill goes first so that the style's frame is drawn on top of it.
    if ((flags & kFrameFill) != 0) painter.fillRect(option.rect, fill);
    QApplication::style()->drawPrimitive(QStyle::PE_FrameLineEdit, &option, &painter);
    // With a line width of 1 this takes 2 pixels off each side, as much as the two bevels of the
    // classic frame.
    Shrink(rect, option.lineWidth + 1);
    return;
  }
  if ((flags & kFrameFlat) != 0) {
    const QColor frame = SystemColor(TSystemColor::clWindowFrame);
    DrawBevelFrame(painter, ToQRect(rect), frame, frame);
    Shrink(rect, 1);
  } else {
    DrawBevelFrame(painter, ToQRect(rect), SystemColor(TSystemColor::clBtnShadow),
                   SystemColor(TSystemColor::clBtnHighlight));
    Shrink(rect, 1);
    DrawBevelFrame(painter, ToQRect(rect), SystemColor(TSystemColor::cl3DDkShadow),
                   SystemColor(TSystemColor::cl3DLight));
    Shrink(rect, 1);
  }
  if ((flags & kFrameFill) != 0) painter.fillRect(ToQRect(rect), fill);
}

void DrawPatternFrame(QImage& canvas, const TRect& rect, int width, bool invert) {
  const auto blit = [&](int left, int top, int w, int h) {
    for (int py = top; py < top + h; ++py) {
      for (int px = left; px < left + w; ++px) {
        if (!canvas.valid(px, py)) continue;
        if (!invert) {
          canvas.setPixel(px, py, qRgb(0, 0, 0));
        } else if (((px ^ py) & 1) != 0) {  // the white squares of the checker invert
          const QRgb old = canvas.pixel(px, py);
          canvas.setPixel(px, py, qRgba(255 - qRed(old), 255 - qGreen(old), 255 - qBlue(old), qAlpha(old)));
        }
      }
    }
  };
  const int w = rect.Right - rect.Left;
  const int h = rect.Bottom - rect.Top;
  // The strips must not overlap, since a pixel inverted twice comes out unchanged. Each leaves one
  // corner to its neighbour: for a 10 × 8 rectangle at (0, 0) and width 2, the top covers columns
  // 2 to 9, the right rows 2 to 7, the bottom columns 0 to 7 and the left rows 0 to 5.
  blit(rect.Left + width, rect.Top, w - width, width);           // top
  blit(rect.Right - width, rect.Top + width, width, h - width);  // right
  blit(rect.Left, rect.Bottom - width, w - width, width);        // bottom
  blit(rect.Left, rect.Top, width, h - width);                   // left
}

}  // namespace zt
