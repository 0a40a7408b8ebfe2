// The History tab of the Fractal Properties window: the lines of the undo steps and their colours, jumping to a
// step by a click, the menu's items, the line height of tiny thumbnails, and the marker's recolouring.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <algorithm>

#include "controls/widgets/ListControls.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"
#include "tools/tests/FractalPropertiesFixture.h"

namespace zt {
namespace {

// Drives the undo history through the document and then reads it back from the form's list, its
// menu items and a grabbed picture of the list. Page() starts a test with a single step, Edit()
// adds steps by resizing, and LineColor() samples the picture for comparison with the system
// colours. Events are processed after a change and before the list is read, so that the form has
// caught up with the document. The marker test needs no window and works on plain images.
class HistoryPage : public FractalProperties {
 protected:
  TFractalToolForm& Page() {
    TFractalToolForm& form = Window("A");
    form.PageControl().setCurrentIndex(TFractalToolForm::kHistoryPage);
    Fractal().ResetHistory();
    QApplication::processEvents();
    return form;
  }
  THistoryList& History() const { return Fractal().History(); }
  // The height stays 36, so a call with a new width gives one undo step, and the width alone tells
  // which step is active.
  void Edit(int width) {
    Fractal().Resize(width, 36);
    QApplication::processEvents();
  }
  // The colour of Line's caption area, right of its text.
  static QColor LineColor(TFractalToolForm& form, const QImage& image, int line) {
    // Item rectangles are in logical pixels but the grabbed image is in device pixels, hence the
    // scaling: at a ratio of 2, a point at x 100 is read at x 200.
    const QRect r = form.HistoryList().visualItemRect(form.HistoryList().item(line));
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(qRound((r.right() - 3) * ratio), qRound(r.center().y() * ratio));
  }
};

TEST_F(HistoryPage, StepsBeforeTheActiveOneAreWindowColouredTheActiveHighlightedAndRedoStepsButtonFaced) {
  TFractalToolForm& form = Page();
  EXPECT_EQ(form.HistoryList().count(), 1);
  EXPECT_FALSE(form.HistoryClearItem().isEnabled());
  for (const int width : {40, 44, 50}) Edit(width);
  History().Undo();
  History().Undo();
  QApplication::processEvents();
  ASSERT_EQ(form.HistoryList().count(), 4);
  EXPECT_EQ(form.HistoryList().currentRow(), 1);
  EXPECT_TRUE(form.HistoryUndoItem().isEnabled());
  EXPECT_TRUE(form.HistoryRedoItem().isEnabled());
  EXPECT_TRUE(form.HistoryClearItem().isEnabled());
  const QImage image = form.HistoryList().viewport()->grab().toImage();
  EXPECT_EQ(LineColor(form, image, 0), SystemColor(TSystemColor::clWindow));
  EXPECT_EQ(LineColor(form, image, 1), SystemColor(TSystemColor::clHighlight));
  EXPECT_EQ(LineColor(form, image, 2), SystemColor(TSystemColor::clBtnFace));
  EXPECT_EQ(LineColor(form, image, 3), SystemColor(TSystemColor::clBtnFace));

  // A click on the last redo step redoes up to it at once.
  const QRect last = form.HistoryList().visualItemRect(form.HistoryList().item(3));
  // The click goes to the viewport because visualItemRect gives viewport coordinates.
  QTest::mouseClick(form.HistoryList().viewport(), Qt::LeftButton, {}, last.center());
  QApplication::processEvents();
  EXPECT_EQ(History().ActiveIndex(), 3);
  EXPECT_EQ(Fractal().Width(), 50);
  EXPECT_FALSE(form.HistoryRedoItem().isEnabled());
  // Undo from the menu, then Clear History keeps the present state alone.
  form.HistoryUndoItem().trigger();
  QApplication::processEvents();
  EXPECT_EQ(Fractal().Width(), 44);
  form.HistoryClearItem().trigger();
  QApplication::processEvents();
  EXPECT_EQ(History().Count(), 1);
  EXPECT_EQ(form.HistoryList().count(), 1);
  EXPECT_FALSE(form.HistoryClearItem().isEnabled());
  EXPECT_EQ(Fractal().Width(), 44);
}

TEST_F(HistoryPage, TinyThumbnailsStillGiveLinesTwentyThreePixelsHigh) {
  TFractalToolForm& form = Page();
  // An image 200 times as wide as it is high has a very low thumbnail, so the minimum line height
  // decides.
  Fractal().Resize(400, 2);
  Fractal().ResetHistory();
  QApplication::processEvents();
  ASSERT_EQ(form.HistoryList().count(), 1);
  EXPECT_EQ(form.HistoryList().visualItemRect(form.HistoryList().item(0)).height(), 23);
  // A tall image makes the lines follow its thumbnail.
  Fractal().Resize(30, 400);
  QApplication::processEvents();
  EXPECT_GT(form.HistoryList().visualItemRect(form.HistoryList().item(0)).height(), 23);
  EXPECT_TRUE(form.PreviewTimer().isActive());
}

TEST(HistoryMarker, FourColoursBecomeThePalettesRolesAndOthersStay) {
  QImage picture(6, 1, QImage::Format_RGB32);
  // The last two colours must pass through unchanged. {128, 0, 127} is one off the first colour in
  // blue, so a match has to be exact.
  const QColor kFrom[] = {{128, 0, 128}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}, {1, 2, 3}, {128, 0, 127}};
  for (int x = 0; x < 6; ++x) picture.setPixelColor(x, 0, kFrom[x]);
  const QImage result = RecolorToSystemColors(picture);
  const QColor kTo[] = {SystemColor(TSystemColor::clHighlight), SystemColor(TSystemColor::clBtnShadow),
                        SystemColor(TSystemColor::clBtnFace),   SystemColor(TSystemColor::clBtnHighlight),
                        QColor(1, 2, 3),                        QColor(128, 0, 127)};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(result.pixel(x, 0), kTo[x].rgb()) << x;
  // Our own marker uses the four colours only.
  const QImage marker = HistoryThumbPicture();
  for (int y = 0; y < marker.height(); ++y)
    for (int x = 0; x < marker.width(); ++x)
      EXPECT_TRUE(std::find(std::begin(kFrom), std::begin(kFrom) + 4, marker.pixelColor(x, y)) != std::begin(kFrom) + 4);
}

TEST_F(HistoryPage, WithoutADocumentTheListAndItsMenuAreDisabled) {
  TFractalToolForm* floating = &FloatingWithoutDocument(TFractalToolForm::kHistoryPage);
  EXPECT_FALSE(floating->HistoryList().isEnabled());
  for (QAction* item : {&floating->HistoryUndoItem(), &floating->HistoryRedoItem(), &floating->HistoryClearItem()})
    EXPECT_FALSE(item->isEnabled());
  // No expectation follows: it is enough that the call returns when there is no document.
  floating->InvalidateActiveHistoryPreview();
}

}  // namespace
}  // namespace zt
