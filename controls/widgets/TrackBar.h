#pragma once
// A light horizontal slider: a sunken track whose interior the owner may paint (a colour ramp, for example) and a
// thumb below it that the user drags. Sizes are given at 96 DPI and scaled to the control's DPI.
//
// Main thread only.

#include <QImage>
#include <QString>
#include <functional>

#include "controls/widgets/SmallControls.h"

class QPainter;

namespace zt {

class TAdvTrackBar : public TAdvHelpControl {
 public:
  explicit TAdvTrackBar(QWidget* parent = nullptr);

  int Min() const { return FMin; }
  // Raises Max and Position to a greater Min.
  void SetMin(int value);
  int Max() const { return FMax; }
  // Lowers Min and Position to a smaller Max.
  void SetMax(int value);
  int Position() const { return FPosition; }
  // Clamped to Min..Max; fires no OnChange.
  void SetPosition(int value);
  // The colour around the classic track.
  QColor Color() const { return FColor; }
  void SetColor(const QColor& value);

  // The x of the thumb's centre in client pixels (0 until the first paint).
  int ThumbPos() const { return FThumbPos; }

  // Repaints at once, except while OnChange runs (the bar repaints itself then).
  void Redraw();

  // The default size at the control's DPI; no lower, and wide enough for the thumb to move.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // The user moved the thumb.
  std::function<void(TAdvTrackBar&)> OnChange;
  // The longest text the owner paints in the interior (none by default): the interior is then at least a line of
  // the bar's font tall and the text's width wide, the bar's size hints growing to hold it.
  void SetInteriorText(const QString& value);

  // Paints the track's interior Rect.
  std::function<void(TAdvTrackBar&, QPainter&, const QRect&)> OnPaintInterior;

 protected:
  // Fires OnChange; descendants extend it.
  virtual void Change();

  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The thumb range is FOffset..Width − FOffset − 1.
  int ThumbRange() const { return width() - 2 * FOffset - 1; }
  void UpdateThumbPos();
  void TrackTo(int x);
  void DrawThumb(QPainter& painter, int x);
  void PaintStyled();
  // The least height of the interior: a line of the font for an interior text.
  int InteriorHeight() const;
  // The default height at the control's DPI, or taller for the interior height.
  int HintHeight() const;

  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  int FThumbPos = 0;
  int FOffset = 0;
  QString FInteriorText;
  bool FMouseDown = false;
  bool FChanging = false;
  QColor FColor;
};

}  // namespace zt
