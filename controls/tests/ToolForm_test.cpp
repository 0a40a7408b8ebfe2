/*
 * Drives a tool window with synthetic mouse, key and menu events and checks where it lands in a
 * dock bar or on the screen. Most move tests build a TMoveFixture, call StartMove to set the
 * cursor and begin the move, then send moves and a release through SendMouse or DragTo. A drop
 * that docks or floats a tool takes effect in posted events, so those tests call RunQueuedCalls
 * before they look at the tool order or at which form exists. Expected positions are taken from
 * the panels' real places on screen, read before the drag.
 */
#include "controls/toolwindows/ToolForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>
#include <memory>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/SmallControls.h"
#include "controls/toolwindows/ToolManager.h"

namespace zt::tool_form {
namespace {

// The name is captured by value because the factory runs later, when the manager needs a form.
// Visibility is set only on a form without a panel, so a docked form is returned with its
// visibility untouched.
TToolFormClass ToolClass(std::string name, bool designedVisible) {
  return TToolFormClass{name, [name, designedVisible](TToolConfig& config, TToolPanel* panel) {
                          auto form = std::make_unique<TToolForm>(config, panel);
                          form->setWindowTitle(QString::fromStdString(name));
                          form->resize(200, 150);
                          if (!panel) form->setVisible(designedVisible);
                          return form;
                        }};
}

// The order matters: the first call runs queued work, which may itself schedule deletions. The
// second names DeferredDelete explicitly because Qt does not carry out deleteLater from a plain
// sendPostedEvents outside an event loop.
void RunQueuedCalls() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The local position is worked out from the global one at the moment of sending, so the points of
// a drag stay right although the form moves under them. A move event carries no button of its own,
// as in Qt; the held ones are in buttons.
void SendMouse(QWidget& to, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(to.mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&to, &event);
}

// Drags Form, which has started a move from Start, through the points and releases at the last one.
void DragTo(TToolForm& form, std::initializer_list<QPoint> points) {
  // Stays at (0, 0) if the list is empty, and the release would then be sent there; callers pass
  // at least one point.
  QPoint last;
  for (const QPoint p : points) {
    SendMouse(form, QEvent::MouseMove, p, Qt::LeftButton);
    last = p;
  }
  SendMouse(form, QEvent::MouseButtonRelease, last, Qt::NoButton);
}

// BeginMove takes no point, so the cursor has to stand at the start before the call.
void StartMove(TToolForm& form, QPoint start) {
  QCursor::setPos(start);
  form.BeginMove();
}

// A document window with a dock bar at its right edge, tools A, B and C docked and expanded, and F floating.
struct TMoveFixture {
  // Declared before the window so that it is destroyed after it. The destructor body runs ahead of
  // both and takes the manager away from the bar while the two still exist.
  TToolManager manager;
  QWidget window;
  // Owned by the window as its Qt parent, so it is not deleted here.
  TAdvDockBar* bar = new TAdvDockBar(&window);

  explicit TMoveFixture(bool dockABC = true) {
    for (const char* name : {"A", "B", "C"}) {
      TToolConfig& tool = manager.RegisterTool(ToolClass(name, true));
      tool.SetFullHeight(120);
      tool.SetDocked(dockABC);
    }
    // Registered last, so the starting order is ABCF. The rectangle holds edges, not sizes: 200 x
    // 150 at (50, 500), below the document window, which ends at y = 452.
    TToolConfig& floating = manager.RegisterTool(ToolClass("F", true));
    floating.SetFloatingRect({50, 500, 250, 650});
    window.setGeometry(100, 50, 800, 402);
    bar->setGeometry(560, 0, 240, 402);
    window.show();
    bar->SetManager(&manager);
    // Lets pending layout and show events run before a test reads panel positions.
    QApplication::processEvents();
  }
  ~TMoveFixture() { bar->SetManager(nullptr); }

  TToolForm& Floating() { return *manager.ToolClasses("F").Form(); }
  QRect PanelOnScreen(const char* name) {
    TToolPanel& panel = bar->ToolClasses(name);
    return QRect(panel.mapToGlobal(QPoint(0, 0)), panel.size());
  }
  // Joins the class names without a separator, which stays readable because the fixture's names
  // have one letter each.
  std::string Order() {
    std::string order;
    for (int i = 0; i < manager.ToolCount(); ++i) order += manager.Tools(i).FormClassName();
    return order;
  }
};

// The press is 50 right of and 10 below the form's corner at (50, 500). One pixel each way does
// not count as a drag, so the release returns the form to idle with its geometry unchanged.
TEST(ToolFormMove, APressWithinTheThresholdMovesNothing) {
  TMoveFixture f;
  TToolForm& form = f.Floating();
  StartMove(form, QPoint(100, 510));
  EXPECT_EQ(form.Status(), TToolFormStatus::tsStartMove);
  DragTo(form, {QPoint(101, 511)});
  EXPECT_EQ(form.Status(), TToolFormStatus::tsIdle);
  EXPECT_EQ(form.geometry(), QRect(50, 500, 200, 150));
}

// The frames are asked for directly with ComputeMoveFrame and no move event is sent, so the form
// stays put and one started move serves all the cases. For example, 10 above B's top is 124 within
// the bar, 10 away from B's top but 123 from A's, so B is the target.
TEST(ToolFormMove, MoveFrameFollowsTheNearestPanelTop) {
  TMoveFixture f;
  TToolForm& form = f.Floating();
  StartMove(form, QPoint(100, 510));
  const QRect b = f.PanelOnScreen("B");
  const QRect c = f.PanelOnScreen("C");
  const TRect zone = f.bar->DockRect();
  const QPoint barOrigin = f.bar->mapToGlobal(QPoint(0, 0));
  // A's top, B's top and C's top are 1, 1 + 133 and 1 + 266 within the bar: the nearest top wins.
  struct Case {
    QPoint p;
    TToolPanel* target;
    int top;
    int bottom;
  };
  const int h = f.manager.ToolClasses("F").FullHeight();
  const int zoneBottom = barOrigin.y() + zone.Bottom;
  // QRect's bottom() is the last row inside the rectangle, while TRect's Bottom is the edge after
  // it, hence the 1.
  const int lastBottom = c.bottom() + 1;
  const Case cases[] = {
      {QPoint(b.left() + 20, b.top() + 10), &f.bar->ToolClasses("B"), b.top(), b.top() + h},
      {QPoint(b.left() + 20, b.top() - 10), &f.bar->ToolClasses("B"), b.top(), b.top() + h},
      // Nearer the last panel's bottom than any top: appended, reaching up from that bottom.
      {QPoint(c.left() + 20, lastBottom - 5), nullptr, std::max(barOrigin.y() + zone.Top, lastBottom - h),
       zoneBottom},
  };
  for (const Case& c2 : cases) {
    const TMoveFrame frame = form.ComputeMoveFrame(c2.p);
    EXPECT_TRUE(frame.Docked);
    EXPECT_EQ(frame.DockBar, f.bar);
    EXPECT_EQ(frame.Target, c2.target);
    EXPECT_EQ(frame.Rect.Top, c2.top);
    // A frame at a panel's top is as tall as F's full height, but is cut off at the bottom of the
    // dock zone.
    EXPECT_EQ(frame.Rect.Bottom, std::min(c2.bottom, zoneBottom));
  }
  // Refused: the floating rectangle at the start origin moved with the cursor.
  f.bar->OnCanDock = [](TToolForm&, bool& accept) { accept = false; };
  // The form keeps its grip on the cursor: the corner stays 50 left of it and 10 above it, as at
  // the press, and the width stays 200.
  const TMoveFrame refused = form.ComputeMoveFrame(QPoint(b.left() + 20, b.top()));
  EXPECT_FALSE(refused.Docked);
  EXPECT_EQ(refused.Rect.Left, 50 + b.left() + 20 - 100);
  EXPECT_EQ(refused.Rect.Top, 500 + b.top() - 510);
  EXPECT_EQ(refused.Rect.Right - refused.Rect.Left, 200);
  // Ends the move that StartMove began, so the fixture is not torn down in the middle of it.
  SendMouse(form, QEvent::MouseButtonRelease, QPoint(100, 510), Qt::NoButton);
}

// With nothing docked the bar is 0 wide, so the zone cannot come from its own rectangle. It is 240
// wide and reaches 6 past the bar's origin, from 234 left of it, and the point 100 to the left
// falls inside.
TEST(ToolFormMove, AnEmptyBarDocksInTheZoneWhereItWouldAppear) {
  TMoveFixture f(false);
  ASSERT_EQ(f.bar->width(), 0);
  TToolForm& form = f.Floating();
  const QPoint barOrigin = f.bar->mapToGlobal(QPoint(0, 0));
  const QPoint p(barOrigin.x() - 100, barOrigin.y() + 50);
  StartMove(form, QPoint(100, 510));
  const TMoveFrame frame = form.ComputeMoveFrame(p);
  EXPECT_TRUE(frame.Docked);
  EXPECT_EQ(frame.Rect.Left, barOrigin.x() + 6 - 240);
  DragTo(form, {QPoint(300, 300), p});
  RunQueuedCalls();
  EXPECT_TRUE(f.manager.ToolClasses("F").Docked());
  EXPECT_EQ(f.bar->width(), 240);
  // With no tool docked yet every tool counts as floating: the dropped one goes last.
  EXPECT_EQ(f.Order(), "ABCF");
}

// Dropping 3 below B's top puts F before B; dropping 3 above C's bottom appends it. With docking
// refused, the same drop on B leaves the order alone and F floating.
TEST(ToolFormMove, DropsDockInsertAppendOrFloat) {
  struct Case {
    const char* panel;
    int offset;      // from the panel's top, or from its bottom when AtBottom
    bool atBottom;
    bool refuse;
    const char* order;
  };
  const Case cases[] = {
      {"B", 3, false, false, "AFBC"},
      {"C", -3, true, false, "ABCF"},
      {"B", 3, false, true, "ABCF"},
  };
  for (const Case& c : cases) {
    TMoveFixture f;
    if (c.refuse) f.bar->OnCanDock = [](TToolForm&, bool& accept) { accept = false; };
    const QRect panel = f.PanelOnScreen(c.panel);
    const QPoint drop(panel.left() + 30, (c.atBottom ? panel.bottom() + 1 : panel.top()) + c.offset);
    // A guarded pointer, since docking deletes the floating form; it turns null then, where a
    // plain reference would dangle.
    QPointer<TToolForm> form = &f.Floating();
    StartMove(*form, QPoint(100, 510));
    DragTo(*form, {QPoint(120, 530), drop});
    // The overlay is already gone on release, before the queued docking runs.
    EXPECT_TRUE(form->DragOverlay() == nullptr);
    RunQueuedCalls();
    EXPECT_EQ(f.Order(), c.order);
    EXPECT_EQ(f.manager.ToolClasses("F").Docked(), !c.refuse);
    if (c.refuse) {
      // Floating at the cursor, as far as the screen's work area lets the whole caption show.
      TToolForm& floating = *f.manager.ToolClasses("F").Form();
      // The start corner shifted by the cursor's whole way from press to drop.
      const QPoint at = QPoint(50, 500) + drop - QPoint(100, 510);
      const TRect expected = KeepOnWorkArea({at.x(), at.y(), at.x() + floating.width(), at.y() + floating.height()},
                                            ScaleDpi(floating, TToolForm::CaptionStripHeight));
      EXPECT_EQ(floating.pos(), QPoint(expected.Left, expected.Top));
    } else {
      EXPECT_TRUE(form.isNull());
      // The bar's panels must stand in the manager's order, index by index, after the insert.
      for (int i = 0; i < f.manager.ToolCount(); ++i) EXPECT_EQ(&f.bar->Tools(i).Config(), &f.manager.Tools(i));
    }
  }
}

// Over the bar the overlay shows the place and lets input through to what lies beneath. Away from
// it the overlay goes and the form itself follows: 90 down from the press takes it from y = 500 to
// 590.
TEST(ToolFormMove, OverlayMarksTheTargetWhileMoving) {
  TMoveFixture f;
  TToolForm& form = f.Floating();
  const QRect b = f.PanelOnScreen("B");
  StartMove(form, QPoint(100, 510));
  SendMouse(form, QEvent::MouseMove, QPoint(b.left() + 30, b.top() + 2), Qt::LeftButton);
  ASSERT_NE(form.DragOverlay(), nullptr);
  EXPECT_EQ(form.DragOverlay()->geometry().top(), b.top());
  EXPECT_TRUE(form.DragOverlay()->windowFlags().testFlag(Qt::WindowTransparentForInput));
  SendMouse(form, QEvent::MouseMove, QPoint(100, 600), Qt::LeftButton);
  EXPECT_EQ(form.DragOverlay(), nullptr);
  EXPECT_EQ(form.pos(), QPoint(50, 590));
  SendMouse(form, QEvent::MouseButtonRelease, QPoint(100, 600), Qt::NoButton);
}

// The drop is near C's top. A ends at index 2, which C held before, while B and C each move up by
// one, giving BCAF.
TEST(ToolFormMove, ADockedToolMovesBeforeItsTarget) {
  TMoveFixture f;
  TToolForm& a = *f.bar->ToolClasses("A").Form();
  const QRect aPanel = f.PanelOnScreen("A");
  const QRect c = f.PanelOnScreen("C");
  StartMove(a, aPanel.topLeft() + QPoint(30, 5));
  DragTo(a, {aPanel.topLeft() + QPoint(30, 30), QPoint(c.left() + 30, c.top() + 2)});
  RunQueuedCalls();
  EXPECT_EQ(f.Order(), "BCAF");
  EXPECT_TRUE(f.manager.ToolClasses("A").Docked());
}

// Leaving the bar replaces the docked form with a new floating one in the middle of the drag. The
// new form must be in a started move of its own, held at the same grip of (30, 5), so that later
// mouse events carry it on: ending at (350, 360) puts its corner at (320, 355).
TEST(ToolFormMove, ADockedToolDraggedOutFloatsAndKeepsMoving) {
  TMoveFixture f;
  QPointer<TToolForm> docked = f.bar->ToolClasses("A").Form();
  const QRect aPanel = f.PanelOnScreen("A");
  const QPoint start = aPanel.topLeft() + QPoint(30, 5);
  StartMove(*docked, start);
  const QPoint out(300, 300);
  QCursor::setPos(out);
  SendMouse(*docked, QEvent::MouseMove, out, Qt::LeftButton);
  // The docked form must let go of the mouse before it is deleted.
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  RunQueuedCalls();
  EXPECT_TRUE(docked.isNull());
  TToolConfig& a = f.manager.ToolClasses("A");
  EXPECT_FALSE(a.Docked());
  ASSERT_NE(a.Form(), nullptr);
  TToolForm& floating = *a.Form();
  EXPECT_TRUE(floating.isVisible());
  EXPECT_EQ(floating.Status(), TToolFormStatus::tsStartMove);
  EXPECT_EQ(floating.pos(), out - QPoint(30, 5));
  DragTo(floating, {QPoint(340, 340), QPoint(350, 360)});
  EXPECT_EQ(floating.pos(), QPoint(350, 360) - QPoint(30, 5));
  EXPECT_EQ(floating.Status(), TToolFormStatus::tsIdle);
}

// Counts the paint events of a widget that reach Area.
class TPaintWatch : public QObject {
 public:
  TPaintWatch(QWidget& widget, QRect area) : FArea(area) { widget.installEventFilter(this); }
  int Paints = 0;

 protected:
  // Returns false so that the widget still handles the event; the filter only counts.
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint && static_cast<QPaintEvent*>(event)->rect().intersects(FArea)) ++Paints;
    return false;
  }

 private:
  QRect FArea;
};

TEST(ToolForm, ANewTitleRepaintsTheCaptionThatShowsIt) {
  TMoveFixture f;
  TToolForm& floating = f.Floating();
  TToolPanel& panel = f.bar->ToolClasses("A");
  TToolForm& docked = *panel.Form();
  ASSERT_TRUE(floating.isVisible());
  ASSERT_TRUE(panel.isVisible());
  ASSERT_GT(floating.contentsMargins().top(), 0);
  // Uses up paints still pending from the show, which the watches would otherwise count.
  QApplication::processEvents();
  TPaintWatch strip(floating, QRect(0, 0, floating.width(), floating.contentsMargins().top()));
  TPaintWatch bar(panel, QRect(0, 0, panel.width(), TToolPanel::CaptionBarHeight));
  floating.setWindowTitle("F - Fractal2");
  docked.setWindowTitle("A - Fractal2");
  QApplication::processEvents();
  EXPECT_GT(strip.Paints, 0);
  EXPECT_GT(bar.Paints, 0);
  EXPECT_EQ(panel.Caption(), "A - Fractal2");
}

// A step is 16 and the range is 31 to 255. From 250 one step up stops at 255, eight down give 255
// - 128 = 127, and one up gives 143. Ten more down would pass below zero and stop at 31.
TEST(ToolForm, OpacityKeysAndMenu) {
  TToolManager manager;
  TToolConfig& tool = manager.RegisterTool(ToolClass("A", true));
  TToolForm& form = *tool.Form();
  // Keys are sent to this child and not to the form, so the shortcuts must work while a control
  // inside the tool has them.
  auto* child = new QWidget(&form);
  child->setFocusPolicy(Qt::StrongFocus);
  tool.SetOpacity(250);
  QTest::keyClick(child, Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(tool.Opacity(), 255);
  EXPECT_DOUBLE_EQ(form.windowOpacity(), 1.0);
  for (int i = 0; i < 8; ++i) QTest::keyClick(child, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(tool.Opacity(), 127);
  // The keypad's plus is not a shortcut, so the opacity stays.
  QTest::keyClick(child, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(tool.Opacity(), 127);
  QTest::keyClick(child, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(tool.Opacity(), 143);
  for (int i = 0; i < 10; ++i) QTest::keyClick(child, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(tool.Opacity(), 31);

  // The caption strip's menu: the first item raises, the second lowers.
  for (const auto& [item, expected] : {std::pair{0, 47}, std::pair{1, 31}}) {
    // The timer is set before the event is sent because the menu is handled inside that sendEvent
    // call: the opacity is checked straight after it. If no menu is open the callback does nothing
    // and that check fails.
    QTimer::singleShot(50, [item] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      EXPECT_EQ(menu->actions().at(item)->text(), item == 0 ? "&Increase Opacity  \tCtrl+=" : "&Decrease Opacity  \tCtrl+-");
      menu->actions().at(item)->trigger();
      menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 5), form.mapToGlobal(QPoint(10, 5)));
    QApplication::sendEvent(&form, &event);
    EXPECT_EQ(tool.Opacity(), expected);
  }
}

}  // namespace
}  // namespace zt::tool_form
