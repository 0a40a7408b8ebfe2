#pragma once
// The value ruler along the top and the left edge of the Exploring window: a scale of tick marks and number labels
// for Range ruler units spread over Size pixels (centred in the ruler's length), which the user drags along to pan
// the plane. It draws the same divisions as dotted grid lines into the plane, so that both show one scale. The
// ruler knows nothing of values: OnLabel gives the text of each label.
//
// The scale strip is cached and rebuilt only after a setting changes or the ruler is resized, since a label may be
// a long decimal value turned into text. Sizes are given at 96 DPI and scaled to the ruler's DPI. Main thread only.

#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

class QColor;
class QPainter;

namespace zt {

enum class TExploreRulerOrientation { erHorizontal, erVertical };

class TExploreRuler;
// Fired with the pixels the pointer moved along the ruler since the last call.
using TExploreDragEvent = std::function<void(TExploreRuler& sender, int distance)>;
// Sets Text to the label at pixel Pos along the ruler; an empty text draws no label.
using TExploreLabelEvent = std::function<void(TExploreRuler& sender, int pos, QString& text)>;

// What a division of the scale shows.
enum class TRulerDivisionKind { rdPlain, rdGroup, rdSection };

struct TRulerDivision {
  std::int32_t Unit = 0;
  int Pos = 0;
  TRulerDivisionKind Kind = TRulerDivisionKind::rdPlain;
  // The section's label, drawn only when it keeps clear of the previous label and of the end.
  QString Label;
  bool LabelDrawn = false;
};

class TExploreRuler : public QWidget {
 public:
  // Depth of the scale strip along the bottom (horizontal) or right edge (vertical), at 96 DPI.
  static constexpr int kStripDepth = 24;

  explicit TExploreRuler(TExploreRulerOrientation orientation = TExploreRulerOrientation::erHorizontal,
                         QWidget* parent = nullptr);

  TExploreRulerOrientation Orientation() const { return FOrientation; }
  int Margin() const { return FMargin; }
  void SetMargin(int value);
  // The ruler unit at which the value 0 lies: divisions fall on multiples of the step counted from it.
  std::int32_t Origin() const { return FOrigin; }
  void SetOrigin(std::int32_t value);
  // Ruler units across Size pixels.
  std::int32_t Range() const { return FRange; }
  void SetRange(std::int32_t value);
  int Size() const { return FSize; }
  void SetSize(int value);

  // Rebuilds the strip at the next paint.
  void InvalidateScale();

  // The pixel along the ruler of ruler unit Unit (halves of a pixel round away from zero).
  int UnitPos(std::int32_t unit) const;
  // The divisions inside [Margin, length), with their labels asked of OnLabel.
  std::vector<TRulerDivision> Divisions();
  // The dotted grid lines of the labelled divisions across Rect of another canvas: vertical lines for a horizontal
  // ruler, horizontal ones for a vertical ruler; Foreground and Background alternate pixel by pixel.
  void PaintLines(QPainter& painter, const QRect& rect, const QColor& foreground, const QColor& background) const;

  TExploreDragEvent OnDrag;
  TExploreLabelEvent OnLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int Length() const;
  int S(int value) const;
  // Calls Visit(unit, kind) for every unit of the walk whose pixel lies inside [Margin, length).
  void Walk(const std::function<void(std::int32_t unit, int pos, TRulerDivisionKind kind)>& visit) const;
  void BuildStrip();

  QPixmap FBitmap;
  bool FBitmapValid = false;
  bool FDragging = false;
  QPoint FDragStart;
  int FMargin = 0;
  TExploreRulerOrientation FOrientation;
  std::int32_t FOrigin = 0;
  std::int32_t FRange = 0;
  int FSize = 0;
};

}  // namespace zt
