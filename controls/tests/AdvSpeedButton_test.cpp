/*
 * Checks the speed button's drawing, grouping, menu, highlight and drag feedback. Drawing is
 * judged from grabbed pictures, with the visual styles switched off where exact pixels matter.
 * Opening the menu keeps the mouse press from returning until the menu closes, so the tests start
 * timers before the press that look at the menu and close it. Tests of the highlight move the real
 * cursor and need a window that is shown.
 */
#include "controls/widgets/AdvSpeedButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include "controls/DrawingRoutines.h"
#include "controls/widgets/SpeedButton.h"

namespace zt {
namespace {

// The setting holds for the whole program, so it is limited to the life of this object. The
// destructor turns the styles on without regard to their earlier state.
struct TClassicDrawing {
  TClassicDrawing() { SetVisualStylesActive(false); }
  ~TClassicDrawing() { SetVisualStylesActive(true); }
};

// The bounding box of Colour in the widget's picture.
QRect FindColour(QWidget& widget, QRgb colour) {
  const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QRect found;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & RGB_MASK) == (colour & RGB_MASK)) found |= QRect(x, y, 1, 1);
  return found;
}

// Closes the open menu after Delay ms, triggering its first action when Trigger is set.
void CloseMenuLater(int delay, bool trigger) {
  // This has to be called before the press, which does not return while the menu is open. The
  // lambda holds a copy of Trigger because the function has long returned when the timer fires.
  QTimer::singleShot(delay, [trigger] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    if (trigger && !menu->actions().isEmpty()) menu->actions().first()->trigger();
    menu->close();
  });
}

TEST(AdvSpeedButton, ImageIsCentredAndMovesWhenDownWithTheMenuMarkInTheCorner) {
  const TClassicDrawing classic;
  QWidget form;
  TAdvImageList images(16, 16);
  QImage glyph(16, 16, QImage::Format_ARGB32);
  glyph.fill(qRgb(1, 200, 3));
  images.Add(glyph);
  TAdvSpeedButton button(&form);
  button.SetImages(&images);
  button.SetImageIndex(0);
  form.show();
  // The button is 24 by 24, so an image of 16 leaves (24 - 16) / 2 = 4 pixels on each side.
  // Staying down shifts it by 1 to 5.
  EXPECT_EQ(FindColour(button, qRgb(1, 200, 3)), QRect(4, 4, 16, 16));
  // The group index has to come first: a button without a group ignores SetDown.
  button.SetGroupIndex(1);
  button.SetDown(true);
  EXPECT_EQ(FindColour(button, qRgb(1, 200, 3)), QRect(5, 5, 16, 16));

  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Dark, QColor(7, 8, 9));
  QApplication::setPalette(palette);
  QMenu menu;
  button.SetMenu(&menu);
  button.OnClick = [] {};
  const QImage picture = button.grab().toImage();
  // These are the three corners of the mark, a triangle against the bottom right corner, where 23
  // is the last pixel of 24.
  for (const QPoint corner : {QPoint(18, 23), QPoint(23, 23), QPoint(23, 18)})
    EXPECT_EQ(picture.pixel(corner) & RGB_MASK, qRgb(7, 8, 9) & RGB_MASK) << corner.x() << "," << corner.y();
  QApplication::setPalette(QPalette());
  button.SetImages(nullptr);
}

TEST(AdvSpeedButton, GroupsStayApartFromTheDesktopsButtons) {
  QWidget form;
  TAdvSpeedButton a(&form), b(&form), c(&form);
  TSpeedButton desktop(&form);
  // All four buttons get index 5 under the same parent, so only their class can keep the two
  // groups apart.
  for (TAdvSpeedButton* button : {&a, &b, &c}) button->SetGroupIndex(5);
  desktop.SetGroupIndex(5);
  desktop.SetDown(true);
  form.show();
  QTest::mouseClick(&a, Qt::LeftButton);
  EXPECT_TRUE(a.Down());
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_TRUE(b.Down());
  EXPECT_FALSE(a.Down());
  EXPECT_FALSE(c.Down());
  QTest::mouseClick(&b, Qt::LeftButton);  // AllowAllUp off: stays down
  EXPECT_TRUE(b.Down());
  EXPECT_TRUE(desktop.Down());  // not one of ours

  TAdvSpeedButton single(&form);
  single.SetDown(true);
  EXPECT_FALSE(single.Down());
}

TEST(AdvSpeedButton, HeldButtonOpensItsMenuWithoutAClick) {
  QWidget form;
  TAdvSpeedButton button(&form);
  QMenu menu;
  menu.addAction("Item");
  button.SetMenu(&menu);
  int clicks = 0;
  button.OnClick = [&] { ++clicks; };
  form.show();

  QTest::mouseClick(&button, Qt::LeftButton);  // short: the click only
  EXPECT_EQ(clicks, 1);

  bool menuShown = false;
  // The look at 500 ms must fall between the menu's opening at 350 ms and its closing at 520 ms.
  // The margins are narrow, so these times have to be changed together.
  QTimer::singleShot(500, [&] { menuShown = QApplication::activePopupWidget() == &menu; });
  CloseMenuLater(520, false);
  QTest::mousePress(&button, Qt::LeftButton);
  QTest::qWait(600);  // held past 350 ms: the menu opened and closed again
  QTest::mouseRelease(&button, Qt::LeftButton);
  EXPECT_TRUE(menuShown);
  // The count stays at 1: a release after the menu has been open is not a click as well.
  EXPECT_EQ(clicks, 1);

  menuShown = false;
  // A timer of 0 fires as soon as events are handled again, which happens inside the open menu, so
  // menuShown is set by the time mousePress returns.
  QTimer::singleShot(0, [&] { menuShown = QApplication::activePopupWidget() == &menu; });
  CloseMenuLater(10, false);
  QTest::mousePress(&button, Qt::RightButton);  // at once
  EXPECT_TRUE(menuShown);
  QTest::mouseRelease(&button, Qt::RightButton);
  EXPECT_EQ(clicks, 1);

  button.OnClick = nullptr;  // without a click action the menu opens on the press
  menuShown = false;
  QTimer::singleShot(0, [&] { menuShown = QApplication::activePopupWidget() == &menu; });
  CloseMenuLater(10, false);
  QTest::mousePress(&button, Qt::LeftButton);
  EXPECT_TRUE(menuShown);
  QTest::mouseRelease(&button, Qt::LeftButton);
}

TEST(AdvSpeedButton, AMenuActionMayFreeTheButton) {
  QWidget form;
  auto* button = new TAdvSpeedButton(&form);
  QMenu menu;
  // The action deletes the button while its own press handler is still waiting for the menu to
  // close, so the handler may not touch the button afterwards.
  QObject::connect(menu.addAction("Remove"), &QAction::triggered, [&] { delete button; });
  button->SetMenu(&menu);
  form.show();
  CloseMenuLater(10, true);
  QTest::mousePress(button, Qt::LeftButton);
  EXPECT_TRUE(form.findChildren<TAdvSpeedButton*>().isEmpty());
  // The release goes to the form, since the button no longer exists.
  QTest::mouseRelease(&form, Qt::LeftButton);
}

TEST(AdvSpeedButton, TheNextButtonTakesTheHighlightAtOnce) {
  QWidget form;
  form.resize(100, 40);
  TAdvSpeedButton a(&form), b(&form);
  b.move(40, 0);
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QCursor::setPos(form.mapToGlobal(QPoint(90, 35)));  // away from both first: only a real move counts
  QTest::qWait(20);
  QCursor::setPos(a.mapToGlobal(QPoint(10, 10)));
  QTest::qWait(20);
  ASSERT_TRUE(a.Rollover());
  QElapsedTimer elapsed;
  elapsed.start();
  QCursor::setPos(b.mapToGlobal(QPoint(10, 10)));
  // Events are processed once without any wait, so the highlight has to pass from A to B on the
  // mouse event itself and not on some later check of the cursor.
  QApplication::processEvents();
  EXPECT_TRUE(b.Rollover());
  EXPECT_FALSE(a.Rollover());
  EXPECT_LT(elapsed.elapsed(), 100);
}

TEST(AdvSpeedButton, ReleasedOutsideNoClickAndAnAcceptedDragFramesIt) {
  QWidget form;
  TAdvSpeedButton button(&form);
  int clicks = 0;
  button.OnClick = [&] { ++clicks; };
  form.show();
  QTest::mousePress(&button, Qt::LeftButton, {}, {5, 5});
  // (50, 50) lies outside the 24 by 24 button with the left button still held, so the button has
  // to look released before it really is.
  QMouseEvent away(QEvent::MouseMove, QPoint(50, 50), button.mapToGlobal(QPoint(50, 50)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&button, &away);
  EXPECT_EQ(button.State(), TAdvSpeedButtonState::bsNormal);
  QTest::mouseRelease(&button, Qt::LeftButton, {}, {50, 50});
  EXPECT_EQ(clicks, 0);

  const TClassicDrawing classic;
  const QImage before = button.grab().toImage();
  button.OnDragOver = [](const TDragSource&, QPoint, TDragState, bool& accept) { accept = true; };
  // The drag events keep just a pointer to the data, so it has to live until they have been
  // handled.
  const std::unique_ptr<QMimeData> data = BeginDrag(form, nullptr);
  QDragEnterEvent enter({5, 5}, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&button, &enter);
  EXPECT_TRUE(button.DropTarget());
  QImage framed = before.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The expected picture is the one taken before the drag with a frame 2 pixels wide drawn over
  // it, so everything inside the frame must have stayed the same. Comparing as RGB32 leaves alpha
  // out.
  DrawPatternFrame(framed, {0, 0, 24, 24}, 2, true);
  EXPECT_EQ(button.grab().toImage().convertToFormat(QImage::Format_RGB32),
            framed.convertToFormat(QImage::Format_RGB32));
  QDragLeaveEvent leave;
  QApplication::sendEvent(&button, &leave);
  EXPECT_FALSE(button.DropTarget());
}

// The colours of Widget's picture that differ from Ground.
int PixelsOtherThan(QWidget& widget, QColor ground) {
  const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & RGB_MASK) != (ground.rgb() & RGB_MASK);
  return count;
}

// A flat button in the style: the parent shows through at rest; the frame comes with the mouse, a press, or the
// button staying down.
TEST(AdvSpeedButton, StyledButtonsAreFlatUntilTheMouseComes) {
  QWidget parent;
  const QColor ground(40, 160, 90);
  QPalette palette = parent.palette();
  palette.setColor(QPalette::Window, ground);
  parent.setPalette(palette);
  // Without this the parent would not fill itself with the ground colour that the button is
  // compared with.
  parent.setAutoFillBackground(true);
  parent.resize(100, 60);
  auto* button = new TAdvSpeedButton(&parent);
  button->move(10, 10);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  EXPECT_EQ(PixelsOtherThan(*button, ground), 0);

  QTest::mouseMove(button, QPoint(12, 12));
  ASSERT_TRUE(button->Rollover());
  // The limit of 20 pixels asks for a visible frame without depending on how the current style
  // draws it.
  EXPECT_GT(PixelsOtherThan(*button, ground), 20);

  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(12, 12));
  EXPECT_GT(PixelsOtherThan(*button, ground), 20);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(12, 12));

  button->SetGroupIndex(3);
  button->SetDown(true);
  // The button covers 10 to 33 in both directions, so (90, 50) is well clear of it, and the wait
  // gives the highlight time to go. Any frame left then comes from the button being down.
  QCursor::setPos(parent.mapToGlobal(QPoint(90, 50)));
  QTest::qWait(250);
  ASSERT_FALSE(button->Rollover());
  EXPECT_GT(PixelsOtherThan(*button, ground), 20);
}

}  // namespace
}  // namespace zt
