/*
 * Checks two scrolling controls: a group whose range grows with its children, and a display that
 * frames a rectangle and reports scrolling. The range is recomputed from events, so the tests
 * process them after showing a child and before reading it. The frame is read pixel by pixel from
 * a picture of the viewport.
 */
#include "controls/widgets/AdvScrollControls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>

#include "controls/SystemColors.h"

namespace zt {
namespace {

TEST(AdvScrollControls, GroupRangeFollowsItsLowestChild) {
  TAdvGroup group;
  EXPECT_EQ(group.size(), QSize(65, 49));
  group.resize(200, 100);
  group.VertScrollBar().SetMargin(4);
  QWidget first(group.viewport());
  first.setGeometry(0, 250, 50, 50);
  group.show();
  first.show();
  QApplication::processEvents();
  // The child ends at 250 + 50 = 300, and the margin of 4 makes 304. The lower one added next ends
  // at 420, which gives 424.
  EXPECT_EQ(group.VertScrollBar().Range(), 304);
  QWidget below(group.viewport());
  below.setGeometry(0, 400, 50, 20);
  below.show();
  QApplication::processEvents();
  EXPECT_EQ(group.VertScrollBar().Range(), 424);
  EXPECT_TRUE(group.VertScrollBar().Tracking());
}

TEST(AdvScrollControls, DisplayFramesItsRectangle) {
  TAdvScrollDisplay display;
  display.resize(100, 80);
  display.show();
  EXPECT_EQ(display.DisplayRect(), QRect(10, 10, 30, 20));
  const QImage image = display.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb face = SystemColor(TSystemColor::clBtnFace).rgb();
  EXPECT_EQ(image.pixel(8, 8), qRgb(0x92, 0x92, 0x92));
  EXPECT_EQ(image.pixel(9, 9), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(10, 10), face);
  EXPECT_EQ(image.pixel(39, 29), face);
  // The rectangle's last pixel is (39, 29), so the frame lies wholly outside it: black at 40 and
  // 31's neighbour 30, then grey one pixel further out, as on the top left side at 9 and 8.
  EXPECT_EQ(image.pixel(40, 30), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(41, 31), qRgb(0x92, 0x92, 0x92));
}

TEST(AdvScrollControls, DisplayReportsEachScrollAfterTheChange) {
  TAdvScrollDisplay display;
  display.resize(100, 80);
  display.show();
  display.VertScrollBar().SetRange(500);
  std::vector<int> seen;
  // The position is read inside the handler, so a notice sent before the change would record 0
  // first instead of 8.
  display.OnScroll = [&] { seen.push_back(display.VertScrollBar().Position()); };
  display.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  display.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(seen, (std::vector<int>{8, 8 + display.viewport()->height()}));
}

}  // namespace
}  // namespace zt
