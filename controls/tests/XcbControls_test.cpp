// The controls in real windows on an X server (Xvfb with the xcb platform, with and without a window manager, at
// 96 DPI and at 144 DPI with Qt's scaling): driven by real pointer and key input from xdotool. Skipped elsewhere.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvScrollControls.h"
#include "controls/widgets/AlignLayout.h"
#include "controls/widgets/EditListBox.h"
#include "controls/toolwindows/ToolForm.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/tests/XcbInput.h"

namespace zt::xcb_controls {
namespace {

using namespace zt::testing;

TToolFormClass ToolClass(const char* name) {
  return TToolFormClass{name, [name](TToolConfig& config, TToolPanel* panel) {
                          auto form = std::make_unique<TToolForm>(config, panel);
                          form->setWindowTitle(name);
                          form->resize(200, 150);
                          return form;
                        }};
}


// Quitting asks every window to close: floating tools must not refuse, and their saved Visible stays. The
// application's event loop ends here, so this test runs in a process of its own.
TEST(XcbQuit, QuittingClosesFloatingToolsAndKeepsTheirVisible) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TToolManager manager;
  QWidget window;
  window.setGeometry(100, 100, 400, 300);
  window.show();
  TToolConfig& a = manager.RegisterTool(ToolClass("A"));
  TToolConfig& b = manager.RegisterTool(ToolClass("B"));
  a.SetFloatingRect({520, 100, 720, 250});
  b.SetFloatingRect({520, 300, 720, 450});
  a.Show();
  b.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(b.Form()));
  QTimer::singleShot(100, qApp, &QCoreApplication::quit);
  QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(2); });  // only if quitting was refused
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(a.Visible());
  EXPECT_TRUE(b.Visible());
  EXPECT_FALSE(window.isVisible());
}

// One tool of its manager, floating and shown.
struct TFloatingTool {
  TToolManager manager;
  TToolConfig& tool = manager.RegisterTool(ToolClass("A"));
  TFloatingTool() {
    tool.SetFloatingRect({300, 200, 500, 350});
    tool.Show();
  }
};

// The user's close hides the tool: its close button, and Alt+F4 (from the window manager, or the form itself).
TEST(XcbToolWindows, TheUsersCloseHidesTheTool) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TFloatingTool floating;
  TToolConfig& tool = floating.tool;
  TToolForm* form = tool.Form();
  ASSERT_TRUE(Settled(*form));
  const int strip = form->contentsMargins().top();
  // On a loaded machine a window manager may still be placing the window when the first click comes, and the
  // click lands where the button was: the close button is clicked again where it is now, a few times at most.
  bool hidden = false;
  for (int attempt = 0; attempt < 3 && !hidden; ++attempt) {
    Click(ScreenPoint(*form, QPoint(form->width() - strip / 2, strip / 2)));
    hidden = QTest::qWaitFor([&tool] { return !tool.Visible(); }, 1500);
  }
  EXPECT_TRUE(hidden);
  EXPECT_FALSE(form->isVisible());

  tool.Show();
  ASSERT_TRUE(Settled(*form));
  Click(ScreenPoint(*form, QPoint(40, strip / 2)));
  form->activateWindow();
  QTest::qWait(InputSettleMs);
  Keys({"alt+F4"});
  EXPECT_TRUE(QTest::qWaitFor([&tool] { return !tool.Visible(); }, 3000));
  EXPECT_EQ(tool.Form(), form);
}

// A window laid out as the document windows are: a client area and a dock bar with one tool at the right edge.
struct TDockWindow {
  QWidget window;
  TToolManager manager;
  QWidget* client = new QWidget;
  TAdvDockBar* bar = new TAdvDockBar;

  TDockWindow() {
    auto* layout = new TAlignLayout(&window);
    layout->AddWidget(bar, TAlign::alRight);
    layout->AddWidget(client, TAlign::alClient);
    TToolConfig& tool = manager.RegisterTool(ToolClass("A"));
    tool.SetDocked(true);
    tool.SetVisible(true);
    window.setGeometry(100, 100, 800, 400);
    window.show();
    bar->SetManager(&manager);
  }
  ~TDockWindow() { bar->SetManager(nullptr); }
};

TEST(XcbDockBar, TheSizerWidensAndNarrowsTheBarBesideTheClientArea) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TDockWindow w;
  ASSERT_TRUE(Settled(w.window));
  const int width = w.bar->width();
  const QPoint sizer = ScreenPoint(*w.bar, QPoint(2, 200));
  Drag(sizer, sizer - QPoint(100, 0));
  EXPECT_EQ(w.bar->width(), width + 100);
  EXPECT_EQ(w.client->geometry().right() + 1, w.bar->x());
  const QPoint moved = ScreenPoint(*w.bar, QPoint(2, 200));
  Drag(moved, moved + QPoint(50, 0));
  EXPECT_EQ(w.bar->width(), width + 50);
  EXPECT_EQ(w.client->geometry().right() + 1, w.bar->x());
  EXPECT_EQ(w.bar->geometry().right(), w.window.width() - 1);
}

// A display larger than its frame: the thumbs are dragged and the wheel turned.
TEST(XcbScrollDisplay, DraggedThumbsAndTheWheelScroll) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TAdvScrollDisplay display;
  display.setGeometry(100, 100, 400, 300);
  auto* image = new QWidget(display.viewport());
  image->setGeometry(0, 0, 1600, 1200);
  display.HorzScrollBar().SetRange(1600);
  display.VertScrollBar().SetRange(1200);
  int scrolls = 0;
  display.OnScroll = [&scrolls] { ++scrolls; };
  display.show();
  ASSERT_TRUE(Settled(display));
  QScrollBar* vertical = display.verticalScrollBar();
  ASSERT_TRUE(vertical->isVisible());
  const QStyleOptionSlider option = [&] {
    QStyleOptionSlider o;
    o.initFrom(vertical);
    o.orientation = Qt::Vertical;
    o.minimum = vertical->minimum();
    o.maximum = vertical->maximum();
    o.sliderPosition = vertical->sliderPosition();
    o.pageStep = vertical->pageStep();
    o.singleStep = vertical->singleStep();
    o.subControls = QStyle::SC_All;
    return o;
  }();
  const QRect thumb =
      vertical->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, vertical);
  const QPoint grip = ScreenPoint(*vertical, thumb.center());
  Drag(grip, grip + QPoint(0, 100));
  EXPECT_GT(display.VertScrollBar().Position(), 100);
  EXPECT_EQ(vertical->value(), display.VertScrollBar().Position());
  EXPECT_EQ(image->y(), -display.VertScrollBar().Position());
  EXPECT_GE(scrolls, 1);

  // Wheel down (button 5) scrolls down; with Shift, right.
  const int top = display.VertScrollBar().Position();
  MoveTo(ScreenPoint(display, QPoint(150, 150)));
  XdoTool({"click", "5"});
  EXPECT_GT(display.VertScrollBar().Position(), top);
  XdoTool({"keydown", "shift"});
  XdoTool({"click", "5"});
  XdoTool({"keyup", "shift"});
  EXPECT_GT(display.HorzScrollBar().Position(), 0);
  EXPECT_EQ(image->x(), -display.HorzScrollBar().Position());
}

TEST(XcbEditListBox, KeysKeepTheCurrentRowInView) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TEditListBox list;
  for (int i = 0; i < 30; ++i) list.addItem(QString("Layer %1").arg(i));
  list.setGeometry(100, 100, 200, 6 * 24 + 2 * list.frameWidth());
  list.show();
  ASSERT_TRUE(Settled(list));
  Click(ScreenPoint(*list.viewport(), QPoint(60, 10)));
  ASSERT_EQ(list.currentRow(), 0);
  QStringList downs;
  for (int i = 0; i < 12; ++i) downs << "Down";
  Keys(downs);
  ASSERT_EQ(list.currentRow(), 12);
  EXPECT_TRUE(list.viewport()->rect().contains(list.visualItemRect(list.item(12))));
  Keys({"Next"});
  EXPECT_TRUE(list.viewport()->rect().contains(list.visualItemRect(list.currentItem())));
}

// A timer closes the window while the user drags a row: the drag ends with the list, which touches nothing of
// itself afterwards (run under AddressSanitizer too).
TEST(XcbEditListBox, DestroyedDuringItsOwnDrag) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  auto* window = new QWidget;
  window->setAttribute(Qt::WA_DeleteOnClose);
  auto* list = new TEditListBox(window);
  for (int i = 0; i < 5; ++i) list->addItem(QString("Row %1").arg(i));
  list->setGeometry(0, 0, 200, 200);
  window->setGeometry(100, 100, 200, 200);
  window->show();
  ASSERT_TRUE(Settled(*window));
  Click(ScreenPoint(*list->viewport(), QPoint(80, 10)));
  const QPointer<TEditListBox> alive(list);
  QTimer::singleShot(600, window, [window] { delete window; });
  const QPoint start = ScreenPoint(*list->viewport(), QPoint(80, 10));
  MoveTo(start);
  ButtonDown();
  MoveTo(start + QPoint(0, 30));
  MoveTo(start + QPoint(0, 60));
  QTest::qWait(800);
  ButtonUp();
  EXPECT_TRUE(alive.isNull());
}

// A floating tool has a frame to grab: the cursor shows the edge, dragging it resizes (by the window manager or
// by the form), and a tool dropped near the work area's edge snaps onto it with its caption on the screen.
TEST(XcbToolWindows, EdgesResizeAndDropsSnapToTheWorkArea) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TFloatingTool floating;
  TToolConfig& tool = floating.tool;
  TToolForm* form = tool.Form();
  ASSERT_TRUE(Settled(*form));
  // In front, and no modifier left held from before (a window manager moves windows dragged with Alt).
  XdoTool({"keyup", "alt", "shift", "ctrl"});
  form->raise();
  form->activateWindow();
  ASSERT_TRUE(Settled(*form));
  const auto cursorAt = [form](QPoint p, Qt::CursorShape shape) {
    MoveTo(ScreenPoint(*form, p));
    return QTest::qWaitFor([form, shape] { return form->cursor().shape() == shape; }, 2000);
  };
  EXPECT_TRUE(cursorAt(QPoint(form->width() - 1, 80), Qt::SizeHorCursor));
  EXPECT_TRUE(cursorAt(QPoint(form->width() - 1, form->height() - 1), Qt::SizeFDiagCursor));
  EXPECT_TRUE(cursorAt(QPoint(100, 80), Qt::ArrowCursor));
  // The one-pixel frame differs from the form's face.
  const QImage picture = form->grab().toImage();
  EXPECT_NE(picture.pixelColor(0, picture.height() / 2), picture.pixelColor(picture.width() / 2, picture.height() / 2));

  const QPoint corner = ScreenPoint(*form, QPoint(form->width() - 1, form->height() - 1));
  Drag(corner, corner + QPoint(60, 40));
  // A window manager resizes in its own time.
  static_cast<void>(QTest::qWaitFor([form] { return form->width() >= 257 && form->height() >= 187; }, 3000));
  EXPECT_NEAR(form->width(), 260, 3);
  EXPECT_NEAR(form->height(), 190, 3);

  // Dropped with its right edge 6 pixels short of the work area's and its caption partly above the screen.
  const QRect area = form->screen()->availableGeometry();
  const int strip = form->contentsMargins().top();
  const QPoint grab = ScreenPoint(*form, QPoint(40, strip / 2));
  const QPoint target = grab + QPoint(area.right() - 6 - form->frameGeometry().right(), area.top() - 8 - form->y());
  Drag(grab, target, 6);
  static_cast<void>(QTest::qWaitFor([form, area] { return form->geometry().right() == area.right(); }, 3000));
  EXPECT_EQ(form->geometry().right(), area.right());
  EXPECT_GE(form->y(), area.top());
}

// Without a compositor a translucent window would be opaque: the dock target is marked by a patterned outline
// through which the dock's contents stay visible.
TEST(XcbToolWindows, WithoutACompositorTheDockTargetIsAnOutline) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  ASSERT_FALSE(CompositorRunning());
  TDragOverlay overlay({200, 200, 400, 500});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
  EXPECT_FALSE(overlay.Translucent());
  const QRegion mask = overlay.mask();
  EXPECT_TRUE(mask.contains(QPoint(1, 100)));
  EXPECT_TRUE(mask.contains(QPoint(100, 298)));
  EXPECT_FALSE(mask.contains(QPoint(100, 150)));
}

}  // namespace
}  // namespace zt::xcb_controls
