// The Fractal Properties window docked in real fractal windows on an X server (Xvfb with the xcb platform, with
// and without a window manager, at 96 DPI and at 144 DPI with Qt's scaling), its lines dragged by real pointer
// input from xdotool: onto a group's middle, and onto another fractal window; the Comments tab's splitter dragged
// between its bounds; Shift+Alt and a digit typed on the keyboard set the active layer's opacity. The screen is
// kept with the window docked and floating. Skipped elsewhere.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <cstdlib>
#include <utility>

#include "controls/widgets/AdvComboBox.h"
#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/ListControls.h"
#include "controls/widgets/SmallControls.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/tests/XcbInput.h"
#include "document/InteractiveFractal.h"
#include "engine/LayerItem.h"
#include "shell/fractal/FractalForm.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/ShellFixture.h"
#include "shell/tests/support/CalculationWait.h"
#include "tools/fractal/FractalToolForm.h"
#include "tools/tests/FractalWindowSettings.h"
#include "tools/tests/LayerTreeFixture.h"

namespace zt {
namespace {

using namespace zt::testing;

class XcbFractalProperties : public test::ShellFixture {
 protected:
  void SetUp() override {
    if (!OnXcb()) GTEST_SKIP() << "needs an X server";
    ShellFixture::SetUp();
    RegisterFractalToolForm();
    FMain.reset();
    MakeMainForm();
    test::UseFixedFractalWindows(160, 120);
  }

  // A shown fractal window at Left, 40 holding Tree, with its docked Fractal Properties window.
  TFractalForm& Window(int left, const std::string& tree) {
    auto* window = CreateDocumentForm<TFractalForm>();
    window->show();
    // Tall enough for every line of the docked list.
    window->setGeometry(left, 40, 700, 760);
    Activate(*window);
    EXPECT_TRUE(test::WaitForCalculation(window->Fractal()));
    if (!tree.empty()) test::WriteTree(window->Fractal(), tree);
    EXPECT_TRUE(Settled(*window));
    return *window;
  }
  static TFractalToolForm& Tool(TFractalForm& window) {
    TToolPanel& panel = window.DockBar()->ToolClasses(ToolClassName(TToolKind::tkFractal));
    if (!panel.isVisible()) panel.MakeVisible(true);
    auto* form = dynamic_cast<TFractalToolForm*>(panel.Form());
    EXPECT_NE(form, nullptr);
    EXPECT_TRUE(test::WaitFor([&] { return form != nullptr && form->LayerList().isVisible(); }));
    return *form;
  }
  // The middle of Line's text in the list, on the screen.
  static QPoint LinePoint(TFractalToolForm& form, int line, int dy = 0) {
    TEditListBox& list = form.LayerList();
    const QRect r = list.ItemRect(line);
    return ScreenPoint(*list.viewport(), QPoint(r.right() - ScaleDpi(form, 20), r.center().y() + dy));
  }
  // Selects Line alone by a click (from another line first: a click on the current line starts renaming it); the
  // drag's own press then comes after the double-click time.
  static void Select(TFractalToolForm& form, int line) {
    if (form.LayerList().ItemIndex() == line) Click(LinePoint(form, line == 0 ? 1 : 0));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    Click(LinePoint(form, line));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.LayerList().ItemIndex() == line; }, 3000));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
  }
};

TEST_F(XcbFractalProperties, ALineDraggedOntoAGroupsMiddleLandsInTheGroupAndOntoAnotherWindowIsCopiedThere) {
  TFractalForm& first = Window(20, "A* B G( C )");
  TFractalToolForm& form = Tool(first);
  ASSERT_EQ(form.LayerList().Count(), 4);
  SaveScreenshot(first, "fractal-properties-docked");

  Select(form, 0);
  ASSERT_TRUE(DragAndDrop(LinePoint(form, 0), LinePoint(form, 2)));
  EXPECT_TRUE(test::WaitFor([&] { return test::TreeText(first.Fractal().Items()) == "B G( C A )"; }, 5000))
      << test::TreeText(first.Fractal().Items());

  TFractalForm& second = Window(740, "");
  const std::int32_t before = second.Fractal().All().Count();
  Activate(first);
  // B alone is selected by its click; the drag carries it to the other window's display.
  Select(form, 0);
  EXPECT_EQ(first.Fractal().ActiveItem()->Caption(), "B");
  ASSERT_TRUE(DragAndDrop(LinePoint(form, 0), ScreenPoint(second.Display(), second.Display().rect().center())));
  EXPECT_TRUE(test::WaitFor([&] { return second.Fractal().All().Count() == before + 1; }, 5000));
  EXPECT_EQ(test::TreeText(first.Fractal().Items()), "B G( C A )");

  TToolConfig& tool = FMain->ToolManager().ToolClasses(ToolClassName(TToolKind::tkFractal));
  tool.SetDocked(false);
  tool.Show();
  ASSERT_NE(tool.Form(), nullptr);
  EXPECT_TRUE(Settled(*tool.Form()));
  SaveScreenshot(*tool.Form(), "fractal-properties-floating");
}

// The X server reports Shift+Alt+5 as the shifted symbol ('%' on the US layout); the key is still the digit.
TEST_F(XcbFractalProperties, ShiftAltAndADigitSetTheActiveLayersOpacityInTensAndZeroMakesItOpaque) {
  TFractalForm& window = Window(20, "A B");
  TFractalToolForm& form = Tool(window);
  Select(form, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.LayerList().hasFocus(); }, 3000));
  TLayerItem& active = *window.Fractal().ActiveItem();
  for (const auto& [key, opacity] : {std::pair{"shift+alt+5", 50}, std::pair{"shift+alt+1", 10},
                                     std::pair{"shift+alt+9", 90}, std::pair{"shift+alt+0", 100}}) {
    Keys({key});
    EXPECT_TRUE(test::WaitFor([&] { return active.Opacity().Value() == opacity; }, 5000))
        << key << ": " << active.Opacity().Value();
  }
}

TEST_F(XcbFractalProperties, AWidthTypedOnTheImageTabResizesOnceAfterTheInputDelayAndTheHistoryReturnsToTheStepBefore) {
  UIConfigManager()->General().SetToolInputDelay(1500);
  UIConfigManager()->Fractal().SetMaintainAspect(false);
  UIConfigManager()->Fractal().SetMaxWidth(4000);
  UIConfigManager()->Notify();
  TFractalForm& window = Window(20, "A");
  TFractalToolForm& form = Tool(window);
  form.ImgUnitInput().setCurrentIndex(0);
  QTabBar& tabs = *form.PageControl().tabBar();
  Click(ScreenPoint(tabs, tabs.tabRect(TFractalToolForm::kImagePage).center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.ImgWidthInput().isVisible(); }, 3000));
  EXPECT_EQ(form.ImgWidthInput().Text().toStdString(), "160");
  SaveScreenshot(window, "fractal-properties-image");

  const std::int32_t steps = window.Fractal().History().Count();
  QLineEdit& edit = *form.ImgWidthInput().lineEdit();
  Click(ScreenPoint(edit, edit.rect().center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit.hasFocus(); }, 3000));
  Keys({"ctrl+a"});
  XdoTool({"type", "--delay", "60", "200"});
  EXPECT_TRUE(test::WaitFor([&] { return window.Fractal().Width() == 200; }, 5000));
  // The typing paused less than the delay between its keys: one step, at 200 only.
  EXPECT_EQ(window.Fractal().History().Count(), steps + 1);
  EXPECT_EQ(window.Fractal().History().ActiveItem().Caption(), "Image Size");
  EXPECT_EQ(window.Fractal().Height(), 120);

  // The History tab shows the step; a click on the one before returns the document to it.
  Click(ScreenPoint(tabs, tabs.tabRect(TFractalToolForm::kHistoryPage).center()));
  TAdvListBox& history = form.HistoryList();
  ASSERT_TRUE(QTest::qWaitFor([&] { return history.isVisible() && history.count() == steps + 1; }, 3000));
  SaveScreenshot(window, "fractal-properties-history");
  const QRect before = history.visualItemRect(history.item(steps - 1));
  Click(ScreenPoint(*history.viewport(), before.center()));
  EXPECT_TRUE(test::WaitFor([&] { return window.Fractal().Width() == 160; }, 5000));
  EXPECT_EQ(window.Fractal().History().ActiveIndex(), steps - 1);

  // The narrow window scrolls its tabs past the last one: it is shown for the picture.
  form.PageControl().setCurrentIndex(TFractalToolForm::kCommentsPage);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.ComCommentsMemo().isVisible(); }, 3000));
  EXPECT_TRUE(Settled(window));
  SaveScreenshot(window, "fractal-properties-comments");
}

TEST_F(XcbFractalProperties, TheCommentsSplitterDraggedByThePointerResizesTheCreditsBetweenTheirBounds) {
  TFractalForm& window = Window(20, "A");
  TFractalToolForm& form = Tool(window);
  form.PageControl().setCurrentIndex(TFractalToolForm::kCommentsPage);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.ComCommentsMemo().isVisible(); }, 3000));
  ASSERT_TRUE(Settled(window));
  TAdvPanel& credits = form.ComCreditsPanel();
  // The splitter's middle, right below the credits.
  const auto splitter = [&] {
    return ScreenPoint(credits, QPoint(credits.width() / 2, credits.height() + ScaleDpi(form, 2)));
  };
  const auto heightNear = [&](int expected) {
    return QTest::qWaitFor([&] { return std::abs(credits.height() - expected) <= 1; }, 3000);
  };
  const int start = credits.height();
  Drag(splitter(), splitter() + QPoint(0, 40));
  EXPECT_TRUE(heightNear(start + 40)) << credits.height() << " after " << start;
  // Far down the comments keep their room, far up the credits keep their least height.
  const int most = form.contentsRect().height() - ScaleDpi(form, 90);
  Drag(splitter(), ScreenPoint(form, QPoint(form.width() / 2, form.height() - ScaleDpi(form, 10))));
  EXPECT_TRUE(heightNear(most)) << credits.height() << " instead of " << most;
  Drag(splitter(), ScreenPoint(form, QPoint(form.width() / 2, 0)));
  EXPECT_TRUE(heightNear(ScaleDpi(form, 55))) << credits.height();
  // The comments take the rest.
  EXPECT_GT(form.ComCommentsMemo().height(), ScaleDpi(form, 90) / 2);
}

}  // namespace
}  // namespace zt
