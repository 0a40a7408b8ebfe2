// The Exploring window's value ruler: the divisions and labels of its scale, where ruler units fall, the grid lines
// it draws into the plane, and drags along it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <vector>

#include "controls/SystemColors.h"
#include "tools/modes/ExploreRuler.h"

namespace zt {
namespace {

using enum TRulerDivisionKind;

// A ruler as the Exploring window sets it up: 360 pixels long (plus Extra), Range units across all of them.
std::unique_ptr<TExploreRuler> MakeRuler(TExploreRulerOrientation orientation, std::int32_t range, int extra = 0) {
  auto ruler = std::make_unique<TExploreRuler>(orientation);
  if (orientation == TExploreRulerOrientation::erHorizontal)
    ruler->resize(360 + extra, 40);
  else
    ruler->resize(40, 360 + extra);
  ruler->SetSize(360);
  ruler->SetRange(range);
  return ruler;
}

TEST(ExploreRuler, StepsOfTwentyGroupsOfAHundredAndLabelsEveryTwoHundredUnits) {
  for (const auto orientation : {TExploreRulerOrientation::erHorizontal, TExploreRulerOrientation::erVertical}) {
    auto ruler = MakeRuler(orientation, 1000);
    ruler->OnLabel = [](TExploreRuler&, int pos, QString& text) { text = QString::number(pos); };
    const std::vector<TRulerDivision> divisions = ruler->Divisions();
    ASSERT_EQ(divisions.size(), 50u);
    for (std::size_t k = 0; k < divisions.size(); ++k) {
      const TRulerDivision& d = divisions[k];
      EXPECT_EQ(d.Unit, static_cast<int>(20 * k));
      EXPECT_EQ(d.Kind, d.Unit % 200 == 0 ? rdSection : d.Unit % 100 == 0 ? rdGroup : rdPlain) << d.Unit;
      // The label at unit 0 would start before the ruler.
      EXPECT_EQ(d.LabelDrawn, d.Kind == rdSection && d.Unit != 0) << d.Unit;
      if (d.LabelDrawn) {
        EXPECT_EQ(d.Label, QString::number(d.Pos));
      }
    }
  }
}

TEST(ExploreRuler, DivisionsFallOnStepsCountedFromTheOrigin) {
  auto ruler = MakeRuler(TExploreRulerOrientation::erHorizontal, 1000);
  ruler->SetOrigin(530);
  const std::vector<TRulerDivision> divisions = ruler->Divisions();
  ASSERT_FALSE(divisions.empty());
  EXPECT_EQ(divisions.front().Unit, 10);
  for (const TRulerDivision& d : divisions) {
    EXPECT_EQ((d.Unit - 530) % 20, 0);
    EXPECT_EQ(d.Kind == rdSection, (d.Unit - 530) % 200 == 0) << d.Unit;
  }
}

TEST(ExploreRuler, ALabelThatWouldOverlapOrRunPastTheEndIsLeftOutWhileItsTickStays) {
  auto ruler = MakeRuler(TExploreRulerOrientation::erHorizontal, 1000);
  const QString wide = "123456789";
  const int wideWidth = QFontMetrics(ruler->font()).horizontalAdvance(wide);
  // Sections every 72 pixels: a label wider than 62 pixels (and narrower than 134) leaves out every other one.
  ASSERT_GT(wideWidth, 62);
  ASSERT_LT(wideWidth, 134);
  const auto drawnLabels = [&] {
    std::vector<bool> drawn;
    for (const TRulerDivision& d : ruler->Divisions())
      if (d.Kind == rdSection) drawn.push_back(d.LabelDrawn);
    return drawn;
  };
  ruler->OnLabel = [&](TExploreRuler&, int, QString& text) { text = wide; };
  // The first would start left of the ruler, the third and the fifth would overlap the one before.
  EXPECT_EQ(drawnLabels(), (std::vector<bool>{false, true, false, true, false}));
  // Sections at 47, 119, 191, 263 and 335: short labels fit, a wide one at the last would run past the end.
  ruler->SetOrigin(130);
  ruler->OnLabel = [&](TExploreRuler&, int pos, QString& text) { text = pos > 300 ? wide : "8"; };
  EXPECT_EQ(drawnLabels(), (std::vector<bool>{true, true, true, true, false}));

  // The ticks are in the strip all the same: the pixel just above the base line is the tick's at every section.
  const QImage strip = ruler->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb text = SystemColor(TSystemColor::clBtnText).rgb();
  for (const TRulerDivision& d : ruler->Divisions())
    if (d.Kind == rdSection) {
      EXPECT_EQ(strip.pixel(d.Pos, strip.height() - 8), text) << d.Pos;
    }
}

TEST(ExploreRuler, WithoutALabelHandlerOnlyTicksAreDrawn) {
  auto ruler = MakeRuler(TExploreRulerOrientation::erHorizontal, 1000);
  const QImage strip = ruler->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb face = SystemColor(TSystemColor::clBtnFace).rgb();
  // Above the longest tick the strip holds nothing but its face.
  for (int y = strip.height() - 24; y < strip.height() - 9; ++y)
    for (int x = 0; x < strip.width(); ++x) ASSERT_EQ(strip.pixel(x, y), face) << x << "," << y;
  // With labels the same rows show text.
  ruler->OnLabel = [](TExploreRuler&, int, QString& text) { text = "8"; };
  ruler->InvalidateScale();
  const QImage labelled = ruler->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_NE(labelled, strip);
}

TEST(ExploreRuler, UnitPositionsRoundHalvesAwayFromZero) {
  struct Case {
    int Length, Size;
    std::int32_t Range, Unit;
    int Pos;
  };
  // p(i) = i * 2 * (Size div 2) / Range rounded, plus Length div 2 - Size div 2.
  for (const Case& c : std::vector<Case>{{100, 100, 8, 1, 13},     // 12.5
                                         {100, 100, 8, -1, -13},   // -12.5
                                         {100, 100, 8, 3, 38},     // 37.5
                                         {100, 100, 8, 2, 25},
                                         {101, 101, 8, 1, 13},     // an odd size counts its even part
                                         {120, 100, 8, 1, 23},     // centred in a longer ruler
                                         {100, 100, 3, 1, 33},     // 33.3
                                         {100, 100, 3, 2, 67}}) {  // 66.7
    TExploreRuler ruler;
    ruler.resize(c.Length, 30);
    ruler.SetSize(c.Size);
    ruler.SetRange(c.Range);
    EXPECT_EQ(ruler.UnitPos(c.Unit), c.Pos) << c.Length << " " << c.Size << " " << c.Range << " " << c.Unit;
  }
}

// Which columns (horizontal ruler) or rows (vertical) of a painted grid hold a dark pixel.
std::vector<int> GridLines(const TExploreRuler& ruler, QSize size) {
  QImage canvas(size, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    ruler.PaintLines(painter, QRect(QPoint(0, 0), size), Qt::black, Qt::white);
  }
  const bool horizontal = ruler.Orientation() == TExploreRulerOrientation::erHorizontal;
  std::vector<int> lines;
  for (int a = 0; a < (horizontal ? size.width() : size.height()); ++a) {
    int dark = 0;
    for (int b = 0; b < (horizontal ? size.height() : size.width()); ++b)
      if (canvas.pixel(horizontal ? a : b, horizontal ? b : a) == qRgb(0, 0, 0)) ++dark;
    // A dotted line: every other pixel.
    if (dark > 0) {
      EXPECT_EQ(dark, (horizontal ? size.height() : size.width()) / 2) << a;
      lines.push_back(a);
    }
  }
  return lines;
}

TEST(ExploreRuler, GridLinesAreTheLabelledDivisions) {
  for (const auto orientation : {TExploreRulerOrientation::erHorizontal, TExploreRulerOrientation::erVertical}) {
    auto ruler = MakeRuler(orientation, 1000);
    ruler->SetOrigin(130);
    std::vector<int> sections;
    for (const TRulerDivision& d : ruler->Divisions())
      if (d.Kind == rdSection) sections.push_back(d.Pos);
    ASSERT_EQ(sections.size(), 5u);
    EXPECT_EQ(GridLines(*ruler, QSize(360, 360)), sections);
  }
}

TEST(ExploreRuler, DraggingFifteenPixelsToTheRightFiresDragsThatAddUpToFifteen) {
  auto ruler = MakeRuler(TExploreRulerOrientation::erHorizontal, 1000);
  std::vector<int> distances;
  ruler->OnDrag = [&](TExploreRuler&, int distance) { distances.push_back(distance); };
  const auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(x, 20), ruler->mapToGlobal(QPointF(x, 20)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(ruler.get(), &event);
  };
  send(QEvent::MouseMove, 100, Qt::NoButton);  // no drag before the button goes down
  send(QEvent::MouseButtonPress, 100, Qt::LeftButton);
  for (const int x : {104, 109, 115}) send(QEvent::MouseMove, x, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, 115, Qt::NoButton);
  send(QEvent::MouseMove, 130, Qt::NoButton);
  EXPECT_EQ(distances, (std::vector<int>{4, 5, 6}));
}

}  // namespace
}  // namespace zt
