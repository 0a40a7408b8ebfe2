/*
 * Checks how TAdvImageList cuts strips into images, picks double-size ones and derives the
 * disabled and active versions. Which of the first two tests runs depends on the screen:
 * DoubleSizeScreen decides, and the other one skips itself. The state images are compared pixel by
 * pixel with those written by a Python script that receives the same strip and button colours. The
 * remaining tests check that the derived images keep step with the list and how a strip is judged
 * to carry alpha.
 */
#include "controls/widgets/AdvImageList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/DrawingRoutines.h"
#include "foundation/tests/TestEnvironment.h"

namespace zt {
namespace {

// The product is the real pixel density: 96 DPI at ratio 1.5 and 144 DPI at ratio 1 both give 144
// and count as double size, while 96 DPI at ratio 1 does not.
bool DoubleSizeScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen->logicalDotsPerInch() * screen->devicePixelRatio() >= 144;
}

// Known button colours for one test.
class TButtonColours {
 public:
  // FSaved is declared further down, but its initialiser still runs before this body, so it holds
  // the palette from before the change and the destructor can put it back.
  TButtonColours() {
    QPalette palette = FSaved;
    palette.setColor(QPalette::Light, QColor(250, 240, 230));
    palette.setColor(QPalette::Button, QColor(190, 180, 170));
    palette.setColor(QPalette::Dark, QColor(120, 110, 100));
    QApplication::setPalette(palette);
  }
  ~TButtonColours() { QApplication::setPalette(FSaved); }

 private:
  QPalette FSaved = QApplication::palette();
};

TEST(AdvImageList, PlainListIsCutFromItsStripWithTheBackgroundTransparent) {
  if (DoubleSizeScreen()) GTEST_SKIP() << "needs a 96-DPI screen";
  const TAdvImageList list = TAdvImageList::CreateRes(7, 9, "TestIndicators", QColor(255, 0, 255));
  ASSERT_EQ(list.Count(), 8);
  EXPECT_EQ(list.Image(0).size(), QSize(7, 9));
  EXPECT_EQ(list.Image(3).pixel(1, 0), qRgba(90, 0, 20, 255));
  EXPECT_EQ(qAlpha(list.Image(3).pixel(0, 0)), 0);  // (0 + 0 + 3) % 3 == 0: background

  TAdvImageList form(7, 9);
  // A strip 14 pixels wide holds two images of width 7, which is the count that must survive the
  // refused load below.
  QImage stored(14, 9, QImage::Format_ARGB32);
  stored.fill(qRgba(1, 2, 3, 255));
  form.Add(stored);
  EXPECT_FALSE(form.LoadDoubleSizeForForm("TTestForm", "Images"));  // the images stored with the form stay
  EXPECT_EQ(form.Count(), 2);
}

// Its own test runs on screens with device pixel ratio 2 and 1.5 (144 DPI scaled by Qt), and at 144 DPI with
// Qt's scaling off, where the controls scale themselves.
TEST(AdvImageList, DoubleSizeImagesComeRowByRowFromTheirStrip) {
  if (!DoubleSizeScreen()) GTEST_SKIP() << "needs a double-size screen";
  const TAdvImageList list = TAdvImageList::CreateRes(7, 9, "TestIndicators", QColor(255, 0, 255));
  ASSERT_EQ(list.Count(), 8);
  // Drawn at the design size in logical pixels, scaled like the controls when the screen's logical DPI is higher.
  const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
  // At 96 DPI the list keeps its 7 by 9 size. At 144 DPI the width is 7 * 1.5 = 10.5, rounded to
  // 11, and the height 13.5, rounded to 14.
  EXPECT_EQ(list.Width(), std::lround(7 * dpi / 96));
  EXPECT_EQ(list.Height(), std::lround(9 * dpi / 96));
  // The stored images are twice the design size, so the ratio is 2 at 96 DPI; at 144 DPI it is 192
  // / 144, about 1.33, because the logical size has grown already.
  EXPECT_DOUBLE_EQ(list.DevicePixelRatio(), 2 * 96 / dpi);
  EXPECT_EQ(list.Image(0).size(), QSize(14, 18));
  EXPECT_DOUBLE_EQ(list.Image(0).devicePixelRatio(), list.DevicePixelRatio());
  EXPECT_DOUBLE_EQ(list.Image(0, TAdvImageState::bisDisabled).devicePixelRatio(), list.DevicePixelRatio());
  EXPECT_EQ(list.Image(4).pixel(0, 0), qRgba(120, 0, 0, 255));  // the first image of the second row
  EXPECT_EQ(list.Image(6).pixel(12, 2), qRgba(180, 10, 120, 128));
  EXPECT_EQ(list.StateImageCount(TAdvImageState::bisDisabled), 8);

  // Drawn on a widget's painter, an image covers exactly the list's size.
  QImage canvas(QSize(20, 20) * 2, QImage::Format_ARGB32_Premultiplied);
  // The canvas has 40 by 40 device pixels, which is enough for the largest case: at ratio 2 the
  // image ends at pixel (1 + 7) * 2 = 16 across and (1 + 9) * 2 = 20 down.
  canvas.setDevicePixelRatio(QGuiApplication::primaryScreen()->devicePixelRatio());
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  list.Draw(painter, 1, 1, 4, TAdvImageState::bisNormal);
  painter.end();
  const double ratio = canvas.devicePixelRatio();
  // Both hold the index of the last painted pixel, hence the + 1 in the checks that compare them
  // with a width or height.
  int right = 0, bottom = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (qAlpha(canvas.pixel(x, y)) != 0) right = std::max(right, x), bottom = std::max(bottom, y);
  EXPECT_LE(right + 1, std::lround((1 + list.Width()) * ratio));
  EXPECT_LE(bottom + 1, std::lround((1 + list.Height()) * ratio));
  // One pixel of slack is allowed, since rounding the size can make it larger than the picture: 14
  // pixels at a ratio of 1.33 cover 10.5, while the width is 11.
  EXPECT_GE(right + 1, std::lround((1 + list.Width()) * ratio) - 1);

  TAdvImageList form(7, 9);
  // The pixels are left unset on purpose of the count alone: two images go in, and the eight from
  // the resource have to replace them, not join them.
  form.Add(QImage(14, 9, QImage::Format_ARGB32));
  EXPECT_TRUE(form.LoadDoubleSizeForForm("TTestForm", "Images"));  // "TestForm_Images_2x"
  EXPECT_EQ(form.Count(), 8);
  EXPECT_EQ(form.Width(), list.Width());
}

TEST(AdvImageList, StateImagesFollowTheModel) {
  // The palette has to be in place before images are added, because the disabled versions are
  // worked out from its light, button and dark colours. Being declared first, it is also restored
  // last.
  const TButtonColours colours;
  QImage strip(24, 8, QImage::Format_ARGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 24; ++x)
      strip.setPixel(x, y, qRgba((x * 11) % 256, (y * 37) % 256, (x * y * 5) % 256, x < 20 ? 255 : 40 * y));
  // The next three pixels replace the pattern with black, white and a strong blue, whose results
  // are checked by hand below before the model is asked.
  strip.setPixel(0, 0, qRgba(0, 0, 0, 255));
  strip.setPixel(1, 0, qRgba(255, 255, 255, 255));
  strip.setPixel(2, 0, qRgba(0, 100, 255, 255));
  TAdvImageList list(8, 8);
  list.Add(strip);
  ASSERT_EQ(list.Count(), 3);

  const QImage& disabled = list.Image(0, TAdvImageState::bisDisabled);
  EXPECT_EQ(disabled.pixel(0, 0), qRgb(120, 110, 100));  // black: the shadow colour
  const TColorRef white = BlendColors(RGB(250, 240, 230), RGB(190, 180, 170), 254);
  // TColorRef keeps red in its lowest byte and blue in its third, the reverse of QRgb, so the
  // channels are taken out one by one.
  EXPECT_EQ(disabled.pixel(1, 0), qRgb(white & 0xFF, white >> 8 & 0xFF, white >> 16 & 0xFF));
  EXPECT_EQ(list.Image(0, TAdvImageState::bisActive).pixel(2, 0), qRgb(0, 96, 255));

  const test::TScratchFolder scratch;
  const std::string in = scratch.Path("strip.png"), disabledOut = scratch.Path("disabled.png"),
                    activeOut = scratch.Path("active.png");
  ASSERT_TRUE(strip.save(QString::fromStdString(in)));
  // The script takes the strip, then the light, button and dark colours in that order, then the
  // two output paths. The colours repeat those of TButtonColours and have to change together with
  // them.
  const std::string command = "/usr/bin/python3 " ZT_SOURCE_DIR "/controls/tests/data/image_states.py " + in +
                              " 250,240,230 190,180,170 120,110,100 " + disabledOut + " " + activeOut;
  ASSERT_EQ(std::system(command.c_str()), 0);
  // QImage equality also compares the pixel format, so the loaded files are brought to the ARGB32
  // format of the list's images first.
  const QImage modelDisabled = QImage(QString::fromStdString(disabledOut)).convertToFormat(QImage::Format_ARGB32);
  const QImage modelActive = QImage(QString::fromStdString(activeOut)).convertToFormat(QImage::Format_ARGB32);
  for (int i = 0; i < 3; ++i) {
    // Image i sits in columns 8 * i to 8 * i + 7 of the model's strip, so image 2, with the
    // partial alpha, is cut from columns 16 to 23.
    EXPECT_EQ(list.Image(i, TAdvImageState::bisDisabled), modelDisabled.copy(8 * i, 0, 8, 8)) << i;
    EXPECT_EQ(list.Image(i, TAdvImageState::bisActive), modelActive.copy(8 * i, 0, 8, 8)) << i;
  }
}

TEST(AdvImageList, EveryChangeRebuildsTheCompanions) {
  TAdvImageList list(4, 4);
  EXPECT_EQ(list.StateImageCount(TAdvImageState::bisActive), 0);
  EXPECT_EQ(list.StateImageCount(TAdvImageState::bisDisabled), 0);
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(qRgba(200, 10, 10, 255));
  list.Add(image);
  EXPECT_EQ(list.StateImageCount(TAdvImageState::bisActive), 1);
  EXPECT_EQ(list.StateImageCount(TAdvImageState::bisDisabled), 1);
  // Adding the same picture again still makes a new entry with its own state images; equal images
  // are not merged.
  list.Add(image);
  EXPECT_EQ(list.StateImageCount(TAdvImageState::bisDisabled), 2);
  list.Clear();
  EXPECT_EQ(list.StateImageCount(TAdvImageState::bisActive), 0);
}

TEST(AdvImageList, AlphaIsMeantWhenTheFirstTellingPixelHasIt) {
  QImage strip(3, 2, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so the strip must be cleared before the all-zero case means
  // anything.
  strip.fill(0);
  EXPECT_FALSE(StripCarriesAlpha(strip));  // all zero
  strip.setPixel(2, 0, qRgba(0, 0, 0, 10));
  // Pixels are read row by row: (2, 0) with alpha 10 comes before (0, 1), which has colour but no
  // alpha, so alpha is meant. Once (1, 0) gets colour without alpha it is met first and turns the
  // answer round.
  strip.setPixel(0, 1, qRgba(5, 0, 0, 0));
  EXPECT_TRUE(StripCarriesAlpha(strip));  // the alpha comes first
  strip.setPixel(1, 0, qRgba(5, 0, 0, 0));
  EXPECT_FALSE(StripCarriesAlpha(strip));  // colour without alpha comes first
}

}  // namespace
}  // namespace zt
