/*
 * Checks how named images are found and loaded, and the cursors built from them. Two tests split
 * the lookup by screen: below 144 DPI the plain image is expected, from 144 DPI on the one with
 * the suffix "_2x" where it exists, so one of the two skips itself on any screen. The others cover
 * recoloured bitmaps, cursor images and hot spots, nested busy cursors and the transparency of
 * double-size strips.
 */
#include "controls/Resources.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "controls/widgets/AdvImageList.h"
#include "controls/Cursors.h"
#include "controls/SystemColors.h"
#include "foundation/desktop/MainThreadServices.h"

namespace zt {
namespace {

bool HighDpiScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Counts real pixels per inch, so 96 logical DPI at a device pixel ratio of 1.5 qualifies just
  // like 144 at a ratio of 1.
  return screen->logicalDotsPerInch() * screen->devicePixelRatio() >= 144;
}

TEST(Resources, PlainImagesBelow144Dpi) {
  if (HighDpiScreen()) GTEST_SKIP() << "needs a 96-DPI screen";
  // Starts at a value that is never expected, so the 1 below shows that the call has set it.
  int scale = 0;
  EXPECT_EQ(GetScaledResourceNameEx("TestGlyph", scale), "TestGlyph");
  EXPECT_EQ(scale, 1);
  // Resource names are found regardless of case.
  EXPECT_EQ(LoadBitmapResource("TESTGLYPH").width(), 8);
  EXPECT_THROW(LoadBitmapResource("NoSuchImage"), EResourceError);
  QImage picture(2, 1, QImage::Format_RGB32);
  LoadPictureResource(picture, "TestPicture");
  EXPECT_EQ(picture.size(), QSize(2, 1));
}

// Its own test run on a 144-DPI screen.
TEST(Resources, HighDpiTakesTheDoubleSizeImageWhenThereIsOne) {
  if (!HighDpiScreen()) GTEST_SKIP() << "needs a 144-DPI screen";
  int scale = 0;
  // The suffix is added to the name as the caller spelled it, not as the resource is spelled.
  EXPECT_EQ(GetScaledResourceNameEx("testGLYPH", scale), "testGLYPH_2x");
  EXPECT_EQ(scale, 2);
  EXPECT_EQ(LoadBitmapResource(GetScaledResourceName("TestGlyph")).width(), 16);
  EXPECT_EQ(GetScaledResourceNameEx("PlainOnly", scale), "PlainOnly");
  // The scale was 2 from the call before, so falling back to the plain image must reset it.
  EXPECT_EQ(scale, 1);
  // Pictures take their double-size JPEG; without one they stay; a double-size image that is no JPEG is an error.
  QImage picture(2, 1, QImage::Format_RGB32);
  LoadPictureResource(picture, "TestPicture");
  EXPECT_EQ(picture.size(), QSize(16, 8));
  LoadPictureResource(picture, "PlainOnly");
  EXPECT_EQ(picture.size(), QSize(16, 8));
  EXPECT_THROW(LoadPictureResource(picture, "TestGlyph"), EResourceError);
}

TEST(Resources, SysColorBitmapsTakeTheButtonColours) {
  const QImage image = LoadSysColorBitmap("syscolors");
  ASSERT_EQ(image.width(), 5);
  EXPECT_EQ(image.pixel(0, 0), SystemColor(TSystemColor::clBtnText).rgb());
  EXPECT_EQ(image.pixel(1, 0), SystemColor(TSystemColor::clBtnShadow).rgb());
  EXPECT_EQ(image.pixel(2, 0), SystemColor(TSystemColor::clBtnFace).rgb());
  EXPECT_EQ(image.pixel(3, 0), SystemColor(TSystemColor::clBtnHighlight).rgb());
  // The first four pixels take system colours; the fifth must show its own colour, which differs
  // from a neutral grey by a single step.
  EXPECT_EQ(image.pixel(4, 0), qRgb(129, 128, 128));
}

TEST(Cursors, OwnNumbersShowOurImagesWithTheirHotSpots) {
  struct Case {
    TCursor number;
    const char* image;
    QPoint hotSpot;
  };
  const Case cases[] = {{crEyedropper, "Eyedropper", {1, 30}}, {crInsert, "Insert", {15, 15}},
                        {crHandGrab, "HandGrab", {15, 15}},    {crDelete, "Delete", {0, 0}},
                        {crDragCopy, "DragCopy", {0, 0}},      {crDrag, "Drag", {0, 0}}};
  for (const Case& c : cases) {
    const QCursor cursor = CursorFor(c.number);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << c.image;
    // Both images are brought to one pixel format first, so that only their contents are compared.
    EXPECT_EQ(cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              LoadBitmapResource(c.image).convertToFormat(QImage::Format_ARGB32))
        << c.image;
    EXPECT_EQ(cursor.hotSpot(), c.hotSpot) << c.image;
  }
  EXPECT_EQ(CursorFor(99).shape(), Qt::ArrowCursor);  // no image for it
}

TEST(Cursors, BusyCursorIsTheWaitCursorAndNests) {
  PushBusyCursor();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  PushBusyCursor();
  // Only the pop that matches the first push may remove the wait cursor; this inner one must leave
  // it in place.
  PopBusyCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  PopBusyCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The image lists take a double-size strip as it is, without a mask colour: its ground must be transparent.
TEST(Resources, DoubleSizeStripsOfMaskedListsCarryTransparency) {
  for (const char* name : {"AdvCtrlsMenu", "AnimationIndicators", "AnimationMenu"}) {
    const QImage plain = LoadBitmapResource(name).convertToFormat(QImage::Format_ARGB32);
    const QImage doubled = LoadBitmapResource(std::string(name) + "_2x").convertToFormat(QImage::Format_ARGB32);
    // The ground colour is taken from the bottom left pixel of the plain strip and made opaque.
    // Since the comparison below includes alpha, a transparent pixel of the same colour does not
    // count as ground, but an opaque one does.
    const QRgb ground = plain.pixel(0, plain.height() - 1) | 0xFF000000u;
    EXPECT_EQ(doubled.size(), plain.size() * 2) << name;
    EXPECT_TRUE(StripCarriesAlpha(doubled)) << name;
    int groundPixels = 0;
    for (int y = 0; y < doubled.height(); ++y)
      for (int x = 0; x < doubled.width(); ++x) groundPixels += doubled.pixel(x, y) == ground ? 1 : 0;
    EXPECT_EQ(groundPixels, 0) << name;
  }
}

}  // namespace
}  // namespace zt
