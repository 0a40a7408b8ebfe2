#include "controls/widgets/TrackBar.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <string>
#include <vector>

#include "controls/DrawingRoutines.h"
#include "controls/Resources.h"

namespace zt::track_bar {
namespace {

struct TClassicDrawing {
  TClassicDrawing() { SetVisualStylesActive(false); }
  ~TClassicDrawing() { SetVisualStylesActive(true); }
};

// A shown classic bar of the default size, painted once (painting finds the track's interior).
struct TShownBar {
  TClassicDrawing Classic;
  TAdvTrackBar Bar;
  TShownBar() {
    Bar.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Bar));
    Bar.repaint();
  }
};

TEST(TrackBar, ThumbFollowsPositionAndClicksGiveTheEnds) {
  TShownBar shown;
  TAdvTrackBar& bar = shown.Bar;
  ASSERT_EQ(bar.width(), 65);
  ASSERT_EQ(bar.height(), 17);
  bar.SetPosition(50);
  EXPECT_EQ(bar.ThumbPos(), 32);

  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(0, 8));
  EXPECT_EQ(bar.ThumbPos(), 6);
  EXPECT_EQ(bar.Position(), bar.Min());
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(64, 8));
  EXPECT_EQ(bar.ThumbPos(), 58);
  EXPECT_EQ(bar.Position(), bar.Max());
}

// Also run on a 144-DPI screen.
TEST(TrackBar, SizesFollowTheDpi) {
  TAdvTrackBar bar;
  EXPECT_EQ(bar.size(), bar.logicalDpiY() >= 144 ? QSize(98, 26) : QSize(65, 17));
}

TEST(TrackBar, RangeSettersKeepMinMaxAndPositionInOrder) {
  TAdvTrackBar bar;
  int changes = 0;
  bar.OnChange = [&](TAdvTrackBar&) { ++changes; };
  bar.SetPosition(150);
  EXPECT_EQ(bar.Position(), 100);
  bar.SetPosition(50);
  bar.SetMax(-10);
  EXPECT_EQ(bar.Min(), -10);
  EXPECT_EQ(bar.Position(), -10);
  bar.SetMin(20);
  EXPECT_EQ(bar.Max(), 20);
  EXPECT_EQ(bar.Position(), 20);
  EXPECT_EQ(changes, 0);
}

TEST(TrackBar, DragReportsEachNewThumbPositionOnce) {
  TShownBar shown;
  TAdvTrackBar& bar = shown.Bar;
  std::vector<int> positions;
  int paintsDuringChange = 0;
  int paints = 0;
  bar.OnPaintInterior = [&](TAdvTrackBar&, QPainter&, const QRect&) { ++paints; };
  bar.OnChange = [&](TAdvTrackBar& sender) {
    positions.push_back(sender.Position());
    const int before = paints;
    sender.Redraw();
    paintsDuringChange += paints - before;
  };
  QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_TRUE(positions.empty());  // the thumb was already there
  for (int x : {32, 32, 58, 100}) QTest::mouseMove(&bar, QPoint(x, 8));
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(100, 8));
  QTest::mouseMove(&bar, QPoint(20, 8));
  EXPECT_EQ(positions, (std::vector<int>{50, 100}));
  EXPECT_EQ(paintsDuringChange, 0);
  bar.Redraw();
  EXPECT_GT(paints, 0);
}

TEST(TrackBar, ASinglePositionBarKeepsPositionInRange) {
  TShownBar shown;
  TAdvTrackBar& bar = shown.Bar;
  bar.SetMax(0);
  bar.resize(13, 17);  // interior starts at 5: thumb range 6..6
  bar.repaint();
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_EQ(bar.Position(), 0);
}

TEST(TrackBar, ClassicThumbIsTheButtonColouredImageWithItsCornerTransparent) {
  TShownBar shown;
  TAdvTrackBar& bar = shown.Bar;
  bar.SetPosition(50);
  const QImage image = bar.grab().toImage();
  const QImage thumb = LoadSysColorBitmap("TrackbarThumb");
  const QPoint topLeft(32 - 4, 17 - 9);
  // The corner shows the bar's colour; the thumb's centre its own pixel.
  EXPECT_EQ(image.pixel(topLeft) & 0xFFFFFF, bar.Color().rgb() & 0xFFFFFF);
  EXPECT_EQ(image.pixel(topLeft + QPoint(4, 6)) & 0xFFFFFF, thumb.pixel(4, 6) & 0xFFFFFF);
}

// The style's slider on the parent's ground: the groove is filled up to the thumb and the thumb sits on the groove,
// wherever the position is.
// A parent that paints its own ground, as a tab page does, whatever its palette says.
class TPaintedGround : public QWidget {
 public:
  explicit TPaintedGround(QColor ground) : FGround(ground) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), FGround); }

 private:
  QColor FGround;
};

// An interior text fits the interior, classic or styled, in a small and a large font, even at the bar's least width;
// the bar grows taller to hold it (and only then).
TEST(TrackBar, ATextInteriorHoldsALineOfTheBarsFont) {
  for (const bool styled : {false, true}) {
    for (const int points : {8, 18}) {
      SCOPED_TRACE(std::to_string(points) + (styled ? " styled" : " classic"));
      SetVisualStylesActive(styled);
      QWidget parent;
      auto* bar = new TAdvTrackBar(&parent);
      QFont font = bar->font();
      font.setPointSize(points);
      bar->setFont(font);
      const int plain = bar->sizeHint().height();
      bar->SetInteriorText("100%");
      const int lineHeight = QFontMetrics(font).height();
      EXPECT_GE(bar->sizeHint().height(), lineHeight);
      EXPECT_EQ(bar->minimumSizeHint().height(), bar->sizeHint().height());
      EXPECT_EQ(bar->sizeHint().height() > plain, plain < lineHeight + 10);
      QRect interior;
      bar->OnPaintInterior = [&](TAdvTrackBar&, QPainter&, const QRect& rect) { interior = rect; };
      // As narrow as it may be.
      bar->setGeometry(0, 0, bar->minimumSizeHint().width(), bar->sizeHint().height());
      parent.resize(bar->size());
      parent.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
      bar->grab();
      EXPECT_GE(interior.height(), lineHeight);
      EXPECT_GE(interior.width() - 1, QFontMetrics(font).horizontalAdvance("100%"));
      EXPECT_TRUE(bar->rect().contains(interior)) << interior.y() << " " << interior.height();
    }
  }
  SetVisualStylesActive(true);
}

TEST(TrackBar, StyledBarShowsItsPositionOnTheParentsGround) {
  const QColor ground(40, 160, 90);
  TPaintedGround parent(ground);
  auto* bar = new TAdvTrackBar(&parent);
  bar->setGeometry(5, 5, 200, bar->sizeHint().height());
  parent.resize(210, 40);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  const QColor highlight = bar->palette().color(QPalette::Highlight);
  // The columns of the bar's picture that show the highlight (the filled groove), and those of the ground.
  const auto columns = [&] {
    const QImage image = parent.grab(bar->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<bool> filled(static_cast<std::size_t>(image.width()), false);
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y) {
        const QColor c(image.pixel(x, y));
        if (std::abs(c.hue() - highlight.hue()) < 12 && c.saturation() > 80) filled[static_cast<std::size_t>(x)] = true;
      }
    return std::pair(filled, image);
  };
  for (const int position : {20, 80}) {
    bar->SetPosition(position);
    bar->repaint();
    const auto [filled, image] = columns();
    const int thumb = bar->ThumbPos() * image.width() / bar->width();
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
      if (filled[static_cast<std::size_t>(x)]) last = x;
    // The fill reaches the thumb and stops there.
    EXPECT_NEAR(last, thumb, image.width() / 10) << position;
    // Nothing of the bar covers the parent at its corners.
    EXPECT_EQ(QColor(image.pixel(0, 0)), ground);
    EXPECT_EQ(QColor(image.pixel(image.width() - 1, image.height() - 1)), ground);
  }
}

}  // namespace
}  // namespace zt::track_bar
