/*
 * Checks the panel's painting, its mouse and wheel handling, its activation and its repaint
 * requests from other threads. Painting is judged from grabbed pictures, input from what the
 * panel's handlers record. Events that depend on the queue are posted and then processed, while
 * those that need no queue are sent directly. The OpenGL test expects a run in which no context
 * can be had, so the panel has to fall back to plain drawing.
 */
#include "controls/widgets/AdvPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <thread>
#include <vector>

namespace zt {
namespace {

// The same point serves as local and global position, which is enough for handlers that look at
// the local one. The held buttons follow from Button, so a plain move reports none.
QMouseEvent Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton) {
  return QMouseEvent(type, at, at, button, button == Qt::NoButton ? Qt::NoButton : Qt::MouseButtons(button),
                     Qt::NoModifier);
}

TEST(AdvPanel, WithoutAContextItIsAPlainPanel) {
  TAdvPanel plain, wanted;
  wanted.SetOpenGL(true);
  for (TAdvPanel* panel : {&plain, &wanted}) {
    panel->resize(60, 40);
    panel->SetCaption("Panel");
    panel->show();
  }
  EXPECT_FALSE(wanted.OpenGLAllocated());
  EXPECT_FALSE(wanted.IsOpenGLSurfaceDrawable());
  EXPECT_FALSE(wanted.ActivateOpenGLContext());
  // Callers may swap without asking for a context first; the call must then do nothing that shows
  // in the picture compared below.
  wanted.SwapOpenGLBuffers();
  EXPECT_EQ(wanted.grab().toImage(), plain.grab().toImage());
}

TEST(AdvPanel, WithoutItsInteriorOnlyOnPaintDraws) {
  TAdvPanel panel;
  panel.resize(40, 30);
  panel.OnPaint = [&](QPainter* painter) { painter->fillRect(10, 10, 5, 5, Qt::red); };
  panel.show();
  const QImage interior = panel.grab().toImage();
  EXPECT_NE(interior.pixel(0, 0), interior.pixel(20, 20));  // the frame over the background
  EXPECT_EQ(interior.pixel(12, 12), qRgb(255, 0, 0));
  panel.SetPaintInterior(false);
  panel.OnPaint = [&](QPainter* painter) { painter->fillRect(panel.rect(), Qt::blue); };
  const QImage owner = panel.grab().toImage();
  // The two corners lie where the frame was drawn before. Blue there shows that the panel leaves
  // out its frame as well as its background once the interior is off.
  for (const QPoint at : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15)}) EXPECT_EQ(owner.pixel(at), qRgb(0, 0, 255));
}

TEST(AdvPanel, QueuedMovesAreMergedAndDroppedBeforeAPress) {
  TAdvPanel panel;
  panel.resize(200, 200);
  panel.show();
  std::vector<QPoint> moves, presses;
  panel.OnMouseMove = [&](TShiftState, QPoint at) { moves.push_back(at); };
  panel.OnMouseDown = [&](TMouseButton, TShiftState, QPoint at) { presses.push_back(at); };
  // postEvent takes ownership and deletes the event later, so it needs a heap copy and not the
  // temporary itself.
  for (int i = 0; i < 50; ++i) QApplication::postEvent(&panel, Mouse(QEvent::MouseMove, {i, i}).clone());
  QApplication::postEvent(&panel, Mouse(QEvent::MouseButtonPress, {77, 7}, Qt::LeftButton).clone());
  QApplication::processEvents();
  QApplication::processEvents();
  // The moves stood in the queue ahead of the press, yet none is reported: the merged one was
  // still waiting when the press came and was dropped.
  EXPECT_TRUE(moves.empty());
  EXPECT_EQ(presses, std::vector<QPoint>{QPoint(77, 7)});
  QApplication::postEvent(&panel, Mouse(QEvent::MouseButtonRelease, {77, 7}, Qt::LeftButton).clone());
  for (int i = 0; i < 50; ++i) QApplication::postEvent(&panel, Mouse(QEvent::MouseMove, {i, 2 * i}).clone());
  QApplication::processEvents();  // the moves; the merged one is posted behind them
  QApplication::processEvents();
  // Of the 50 queued moves the last one counts: i = 49 gives the point (49, 2 * 49).
  EXPECT_EQ(moves, std::vector<QPoint>{QPoint(49, 98)});
}

TEST(AdvPanel, HorizontalWheelCountsATiltToTheRightPositive) {
  TAdvPanel panel;
  panel.resize(50, 50);
  std::vector<int> deltas;
  panel.OnMouseWheelHor = [&](TShiftState, int delta, QPoint, bool& handled) {
    deltas.push_back(delta);
    handled = true;
  };
  // Qt's horizontal angle has the opposite sign, so -120 from Qt has to arrive as 120 and the
  // reverse.
  for (const int qtDelta : {-120, 120}) {
    QWheelEvent wheel({5, 5}, {5, 5}, {}, {qtDelta, 0}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&panel, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
  }
  EXPECT_EQ(deltas, (std::vector<int>{120, -120}));
}

TEST(AdvPanel, RefusedActivationKeepsTheOtherWindowActive) {
  QWidget other;
  TAdvPanel panel;
  panel.resize(50, 50);
  panel.show();
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  panel.OnMouseActivate = [](bool& canActivate) { canActivate = false; };
  QTest::mouseClick(&panel, Qt::LeftButton);
  EXPECT_EQ(QApplication::activeWindow(), &other);
  // The same click without the handler does activate the panel, which shows that the refusal, and
  // not the click itself, kept the other window in front.
  panel.OnMouseActivate = nullptr;
  QTest::mouseClick(&panel, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
}

TEST(AdvPanel, InvalidateIndirectFromAWorker) {
  TAdvPanel panel;
  panel.resize(50, 50);
  panel.show();
  // The main thread sits in join meanwhile and handles no events, so InvalidateIndirect must not
  // wait for it, or both threads would hang. What the worker has queued is handled by
  // processEvents after the join, while the panel still exists.
  std::thread worker([&] {
    for (int i = 0; i < 10000; ++i) panel.InvalidateIndirect(QRect(i % 50, 0, 1, 1));
  });
  worker.join();
  QApplication::processEvents();
  SUCCEED();
}

}  // namespace
}  // namespace zt
