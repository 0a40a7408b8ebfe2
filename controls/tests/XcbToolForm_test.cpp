// Tool windows on a real X server (run under Xvfb with the xcb platform; skipped elsewhere): real pointer input
// from xdotool, window properties read back with xprop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTest>
#include <QWindow>
#include <memory>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/toolwindows/ToolForm.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/tests/XcbInput.h"

namespace zt::xcb_tool_form {
namespace {

using testing::ButtonDown;
using testing::ButtonUp;
using testing::MoveTo;
using testing::OnXcb;
using testing::RunTool;

TToolFormClass ToolClass(const char* name) {
  return TToolFormClass{name, [](TToolConfig& config, TToolPanel* panel) {
                          auto form = std::make_unique<TToolForm>(config, panel);
                          form->resize(200, 150);
                          if (!panel) form->show();
                          return form;
                        }};
}

TEST(XcbToolForm, OpacityAndStayOnTopAreWindowProperties) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TToolManager manager;
  TToolConfig& tool = manager.RegisterTool(ToolClass("A"));
  tool.SetFloatingRect({40, 40, 240, 190});
  tool.SetOpacity(127);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.Form()));
  QTest::qWait(testing::InputSettleMs);
  const QString properties = RunTool("xprop", {"-id", QString::number(tool.Form()->windowHandle()->winId()), "_NET_WM_WINDOW_OPACITY",
                                           "_NET_WM_STATE"});
  EXPECT_TRUE(properties.contains("= 2139062143")) << properties.toStdString();
  EXPECT_TRUE(properties.contains("_NET_WM_STATE_ABOVE")) << properties.toStdString();
}

TEST(XcbToolForm, AFloatingToolIsRaisedOverAWindowShownAfterItWithoutTakingTheFocus) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TToolManager manager;
  TToolConfig& tool = manager.RegisterTool(ToolClass("A"));
  tool.SetFloatingRect({60, 60, 260, 210});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.Form()));
  QWidget window;
  ASSERT_TRUE(testing::ShowActive(window, QRect(20, 20, 500, 400)));
  const bool managerRuns = testing::WindowManagerRuns();
  EXPECT_EQ(WindowManagerRunning(), managerRuns);
  // A window manager keeps the stay-on-top tool above; without one the window made last lies on top.
  EXPECT_EQ(testing::StackingPosition(*tool.Form()) > testing::StackingPosition(window), managerRuns);

  manager.RaiseToolWindows();
  QTest::qWait(testing::InputSettleMs);
  EXPECT_GT(testing::StackingPosition(*tool.Form()), testing::StackingPosition(window));
  EXPECT_GE(testing::StackingPosition(window), 0);
  EXPECT_TRUE(window.isActiveWindow());
  // A hidden tool stays hidden.
  tool.Hide();
  manager.RaiseToolWindows();
  QTest::qWait(testing::InputSettleMs);
  EXPECT_FALSE(tool.Form()->isVisible());
}

// A window manager keeps stay-on-top windows (the floating tools, the Exploring window) in a layer above the
// others. A modal dialog of a document window must open above them and take the keys, or the program looks frozen;
// its native window stays the one it was made with (who holds its id still reaches it).
TEST(XcbToolForm, AModalDialogOpensAboveTheStayOnTopWindowsAndTakesTheKeys) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TToolManager manager;
  TToolConfig& tool = manager.RegisterTool(ToolClass("A"));
  tool.SetFloatingRect({60, 60, 360, 300});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.Form()));
  QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  onTop.setGeometry(120, 120, 300, 240);
  onTop.show();
  ASSERT_TRUE(testing::Settled(onTop));
  QWidget window;
  ASSERT_TRUE(testing::ShowActive(window, QRect(20, 20, 500, 400)));
  manager.RaiseToolWindows();
  const auto above = [](const QWidget& upper, const QWidget& lower) {
    return QTest::qWaitFor(
        [&] { return testing::StackingPosition(upper) > testing::StackingPosition(lower); }, 5000);
  };
  ASSERT_TRUE(above(*tool.Form(), window));
  // Without a window manager nothing raises the Exploring window over a window shown after it.
  if (testing::WindowManagerRuns()) {
    ASSERT_TRUE(above(onTop, window));
  }

  QDialog dialog(&window);
  dialog.setModal(true);
  dialog.setGeometry(100, 100, 200, 120);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const WId id = dialog.windowHandle()->winId();
  EXPECT_TRUE(above(dialog, *tool.Form()));
  EXPECT_TRUE(above(dialog, onTop));
  // Without a window manager the document windows raise the tools when they come to the front.
  manager.RaiseToolWindows();
  QTest::qWait(testing::InputSettleMs);
  EXPECT_TRUE(above(dialog, *tool.Form()));
  EXPECT_EQ(dialog.windowHandle()->winId(), id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isActiveWindow(); }, 5000));
  testing::Keys({"Escape"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000));
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(XcbToolForm, DraggedByItsCaptionAToolDocksAndFloatsAgain) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TToolManager manager;
  TToolConfig& docked = manager.RegisterTool(ToolClass("A"));
  docked.SetFullHeight(150);
  docked.SetDocked(true);
  docked.SetVisible(true);
  TToolConfig& tool = manager.RegisterTool(ToolClass("F"));
  tool.SetFloatingRect({50, 600, 250, 750});
  QWidget window;
  window.setGeometry(300, 50, 800, 402);
  auto* bar = new TAdvDockBar(&window);
  bar->setGeometry(560, 0, 240, 402);
  window.show();
  bar->SetManager(&manager);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.Form()));

  // Onto the bar, below the docked tool's panel: appended there.
  const QPoint strip = testing::ScreenPoint(*tool.Form(), QPoint(30, 5));
  MoveTo(strip);
  ButtonDown();
  MoveTo(strip + QPoint(40, 40));
  const QRect panel(testing::ScreenPoint(bar->Tools(0), QPoint(0, 0)), bar->Tools(0).size());
  MoveTo(QPoint(panel.left() + 40, panel.bottom() - 2));
  ButtonUp();
  QTest::qWait(testing::InputSettleMs);
  EXPECT_TRUE(tool.Docked());
  EXPECT_EQ(tool.Form(), nullptr);
  TToolPanel& dockedPanel = bar->ToolClasses("F");
  EXPECT_TRUE(dockedPanel.isVisible());
  ASSERT_NE(dockedPanel.Form(), nullptr);

  // Out by its panel's caption: it floats at once and follows the pointer until the button comes up.
  const QPoint caption = testing::ScreenPoint(dockedPanel, QPoint(60, 8));
  MoveTo(caption);
  ButtonDown();
  MoveTo(caption + QPoint(-20, 20));
  MoveTo(QPoint(100, 600));
  ASSERT_NE(tool.Form(), nullptr);
  EXPECT_FALSE(tool.Docked());
  MoveTo(QPoint(120, 640));
  ButtonUp();
  QTest::qWait(testing::InputSettleMs);
  ASSERT_NE(tool.Form(), nullptr);
  EXPECT_TRUE(tool.Form()->isVisible());
  EXPECT_EQ(tool.Form()->pos(), QPoint(120, 640) - QPoint(60, 8));
  EXPECT_FALSE(bar->ToolClasses("F").isVisible());
  bar->SetManager(nullptr);
}

}  // namespace
}  // namespace zt::xcb_tool_form
