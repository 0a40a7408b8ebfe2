/*
 * Checks how a dock bar shares its height among tool panels and its window's width with the
 * neighbouring client area. A tool manager holds the tools' settings; a bar attached to it builds
 * a panel for each tool and follows changes of order, docking and visibility. The fixtures
 * therefore register and set up the tools first, attach the bar, and detach it again before the
 * manager goes. The expected numbers come from the frame around the dock rectangle, the panels'
 * minimum heights and the 22 pixels of a collapsed panel.
 */
#include "controls/toolwindows/AdvDockBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <memory>
#include <vector>

#include "controls/widgets/AlignLayout.h"
#include "controls/SystemColors.h"
#include "controls/toolwindows/ToolForm.h"

namespace zt {
namespace {

// Builds a tool class whose factory makes a plain form titled with the name. The lambda copies
// both arguments, because it runs later, when a form is needed. A default QSize is invalid and
// sets no minimum.
TToolFormClass ToolClass(std::string name, QSize minimum = QSize()) {
  return TToolFormClass{name, [name, minimum](TToolConfig& config, TToolPanel* panel) {
                          auto form = std::make_unique<TToolForm>(config, panel);
                          form->setWindowTitle(QString::fromStdString(name));
                          form->resize(200, 150);
                          if (minimum.isValid()) form->setMinimumSize(minimum);
                          return form;
                        }};
}

// A 1000 × 402 window with a dock bar at its right edge and three docked tools, expanded, of FullHeights.
struct TDockFixture {
  QWidget window;
  TToolManager manager;
  TAdvDockBar* bar = new TAdvDockBar(&window);

  explicit TDockFixture(std::vector<int> fullHeights, QSize minimum = QSize()) {
    window.resize(1000, 402);
    bar->setGeometry(760, 0, 240, 402);
    for (std::size_t i = 0; i < fullHeights.size(); ++i) {
      // Names the tools A, B, C by their index.
      TToolConfig& tool = manager.RegisterTool(ToolClass(std::string(1, static_cast<char>('A' + i)), minimum));
      tool.SetDocked(true);
      tool.SetVisible(true);
      tool.SetFullHeight(fullHeights[i]);
    }
    window.show();
    bar->SetManager(&manager);
  }
  // Members are destroyed in reverse order, so the manager goes before the window, which then
  // deletes the bar. The bar has to let go of the manager first.
  ~TDockFixture() { bar->SetManager(nullptr); }

  std::vector<int> Heights() const {
    std::vector<int> heights;
    for (int i = 0; i < bar->ToolCount(); ++i) heights.push_back(bar->Tools(i).height());
    return heights;
  }
  // Sets the dock rectangle's height.
  void SetAvailable(int height) {
    // The dock rectangle leaves out one pixel at the top and one at the bottom, so 400 available
    // needs a bar of 402.
    bar->resize(bar->width(), height + 2);
    bar->LayoutTools();
  }
};

TEST(AdvDockBar, LayoutSharesTheHeightOut) {
  struct Case {
    std::vector<int> fullHeights;
    int available;
    std::vector<int> heights;
  };
  // In the first row 200 + 150 + 120 = 470 is 70 too much. A third of that, rounded up, is 24, so
  // two panels lose 24 and the last one loses the remaining 22.
  const Case cases[] = {
      {{200, 150, 120}, 400, {176, 126, 98}},  // the excess taken evenly, the last one the remainder
      {{100, 120, 170}, 400, {103, 123, 174}},  // spare 10 as 3, 3, 4
      {{200, 150, 120}, 176, {60, 60, 56}},  // all at their minima, none collapsed
  };
  for (const Case& c : cases) {
    TDockFixture f(c.fullHeights);
    f.SetAvailable(c.available);
    EXPECT_EQ(f.Heights(), c.heights);
    int top = 1;
    for (int i = 0; i < f.bar->ToolCount(); ++i) {
      // The width is 240 less 6 at the left and 1 at the right. The panels follow each other
      // downwards without gaps, from y = 1.
      EXPECT_EQ(f.bar->Tools(i).geometry(), QRect(6, top, 233, c.heights[static_cast<std::size_t>(i)]));
      top += c.heights[static_cast<std::size_t>(i)];
    }
  }
}

TEST(AdvDockBar, TheToolShownLeastRecentlyCollapsesFirst) {
  TDockFixture f({200, 150, 120});
  f.bar->Tools(0).MakeVisible(true);
  f.bar->Tools(2).MakeVisible(true);
  // One pixel less than the minima 60 + 60 + 56 = 176, so one panel has to collapse. Tools 0 and 2
  // were just made visible, which leaves tool 1.
  f.SetAvailable(175);
  EXPECT_EQ(f.Heights(), (std::vector<int>{97, 22, 56}));
  EXPECT_FALSE(f.bar->Tools(1).Visible());
  // A collapse by the layout keeps the wish to be visible, and this is what brings the panel back
  // below.
  EXPECT_TRUE(f.bar->Tools(1).WantsVisible());
  // With room again it comes back.
  f.SetAvailable(400);
  EXPECT_TRUE(f.bar->Tools(1).Visible());
}

TEST(AdvDockBar, SplitterDragStopsAtTheMinima) {
  TDockFixture f({200, 150, 120});
  f.SetAvailable(400);
  // The result is the movement that was possible: 176 can shrink by 116 to the minimum of 60. The
  // next panel gains the same 116, from 126 to 242.
  EXPECT_EQ(f.bar->Tools(0).ResizeTool(-150), -116);
  EXPECT_EQ(f.Heights(), (std::vector<int>{60, 242, 98}));
  EXPECT_EQ(f.bar->Tools(1).ResizeTool(30), 30);
  EXPECT_EQ(f.Heights(), (std::vector<int>{60, 272, 68}));
}

TEST(AdvDockBar, WidthFollowsTheDockedTools) {
  QWidget window;
  window.resize(1000, 400);
  TToolManager manager;
  TToolConfig& tool = manager.RegisterTool(ToolClass("A"));
  auto* bar = new TAdvDockBar(&window);
  bar->setGeometry(760, 0, 240, 400);
  window.show();
  bar->SetManager(&manager);
  EXPECT_EQ(bar->width(), 0);
  tool.SetDocked(true);
  EXPECT_EQ(bar->width(), 240);
  // QRect::right() is the last pixel inside, so 999 is the edge of a window 1000 wide. The bar
  // grows to the left from there.
  EXPECT_EQ(bar->geometry().right(), 999);
  const TRect dock = bar->DockRect();
  // Right and Bottom are exclusive here: 239 - 6 gives the panel width of 233.
  EXPECT_EQ((std::vector<int>{dock.Left, dock.Top, dock.Right, dock.Bottom}), (std::vector<int>{6, 1, 239, 399}));
  EXPECT_TRUE(bar->Tools(0).isVisible());
  EXPECT_NE(bar->Tools(0).Form(), nullptr);
  bar->SetManager(nullptr);
}

TEST(AdvDockBar, SizerRollsUpNearTheEdgeAndKeepsTheMinimumWidth) {
  TDockFixture f({200}, QSize(150, 100));
  int minWidth = 0;
  int minHeight = 0;
  GetToolMinSize(f.bar->Tools(0).Form(), minWidth, minHeight);
  // The form's minimum of 150 × 100 grows by 2 in width and by 24 in height. The bar's own minimum
  // adds the 6 + 1 pixels beside the dock rectangle: 152 + 7 = 159.
  EXPECT_EQ(minWidth, 152);
  EXPECT_EQ(minHeight, 124);
  EXPECT_EQ(f.bar->MinWidth(), 159);

  f.bar->SetFullWidth(100);
  EXPECT_EQ(f.bar->FullWidth(), 159);
  EXPECT_EQ(f.bar->width(), 159);

  // SizeTo counts from the bar's own left edge, which moves with each resize, so x() is read anew
  // for each call.
  const auto sizeToLeft = [&f](int left) { f.bar->SizeTo(left - f.bar->x()); };
  // An edge at 922 would leave 78 pixels and rolls the bar up, while 921 leaves 79, half of the
  // minimum width of 159 rounded down, and opens it at that minimum.
  sizeToLeft(922);
  EXPECT_TRUE(f.bar->RolledUp());
  EXPECT_EQ(f.bar->width(), 9);
  EXPECT_FALSE(f.bar->Tools(0).isVisible());
  sizeToLeft(921);
  EXPECT_FALSE(f.bar->RolledUp());
  EXPECT_EQ(f.bar->geometry(), QRect(841, 0, 159, 402));
  EXPECT_TRUE(f.bar->Tools(0).isVisible());
  // However far the edge is dragged, 64 pixels of the window stay free: 1000 - 64 = 936.
  sizeToLeft(10);
  EXPECT_EQ(f.bar->geometry(), QRect(64, 0, 936, 402));
  EXPECT_EQ(f.bar->FullWidth(), 936);
}

TEST(AdvDockBar, CaptionBarMouseAndButtons) {
  TDockFixture f({200, 150});
  f.SetAvailable(400);
  TToolPanel& panel = f.bar->Tools(0);
  int changes = 0;
  f.bar->OnChange = [&changes] { ++changes; };
  QTest::mouseDClick(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
  EXPECT_FALSE(panel.Visible());
  // Unlike a collapse by the layout, the double click also changes the tool's stored visibility.
  EXPECT_FALSE(panel.Config().Visible());
  EXPECT_EQ(panel.height(), 22);
  EXPECT_FALSE(panel.HelpButton().isEnabled());
  EXPECT_EQ(panel.ShowButton().toolTip(), "Show");
  QTest::mouseDClick(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
  EXPECT_TRUE(panel.Visible());
  EXPECT_TRUE(panel.HelpButton().isEnabled());
  EXPECT_EQ(panel.ShowButton().toolTip(), "Hide");
  EXPECT_EQ(changes, 2);

  QPoint popup;
  f.bar->OnPopup = [&popup](int x, int y) { popup = QPoint(x, y); };
  // Moves the real cursor to the point of the synthetic click, because the popup position is
  // compared with QCursor::pos().
  QCursor::setPos(panel.mapToGlobal(QPoint(30, 5)));
  QTest::mouseRelease(&panel, Qt::RightButton, Qt::NoModifier, QPoint(30, 5));
  EXPECT_EQ(popup, QCursor::pos());
}

TEST(AdvDockBar, CaptionColoursFollowActive) {
  TDockFixture f({200});
  const auto captionColour = [&f] {
    // At y = 20 the pixel lies within the 22-pixel caption bar.
    return f.bar->Tools(0).grab().toImage().pixel(150, 20);
  };
  EXPECT_EQ(captionColour(), SystemColor(TSystemColor::clInactiveCaption).rgb());
  f.bar->SetActive(true);
  EXPECT_EQ(captionColour(), SystemColor(TSystemColor::clActiveCaption).rgb());
}

TEST(AdvDockBar, PanelsFollowTheToolsOrderAndDockedState) {
  QWidget window;
  TToolManager manager;
  for (const char* name : {"A", "B", "C", "D"}) manager.RegisterTool(ToolClass(name));
  // Shown while docked before any bar exists: no window changes, and a bar attached later shows it expanded.
  manager.Tools(1).SetDocked(true);
  manager.Tools(1).SetVisible(true);
  auto* first = new TAdvDockBar(&window);
  auto* second = new TAdvDockBar(&window);
  first->resize(240, 400);
  second->resize(240, 400);
  window.show();
  first->SetManager(&manager);
  second->SetManager(&manager);
  EXPECT_TRUE(first->ToolClasses("B").Visible());
  EXPECT_TRUE(second->ToolClasses("B").Form()->isVisible());
  EXPECT_THROW(first->ToolClasses("E"), EToolError);

  manager.ToolClasses("A").Move(3);
  manager.ToolClasses("D").Move(0);
  // Each bar has its own panels, so both must follow the manager's new order.
  for (TAdvDockBar* bar : {first, second})
    for (int i = 0; i < manager.ToolCount(); ++i) EXPECT_EQ(&bar->Tools(i).Config(), &manager.Tools(i));

  // Floating again frees the docked forms once the event loop had them.
  const QPointer<TToolForm> docked = first->ToolClasses("B").Form();
  manager.ToolClasses("B").SetDocked(false);
  EXPECT_EQ(first->ToolClasses("B").Form(), nullptr);
  EXPECT_FALSE(first->ToolClasses("B").isVisible());
  // No event loop runs in the test, so the posted deletion of the docked forms is delivered by
  // hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(docked.isNull());
  ASSERT_NE(manager.ToolClasses("B").Form(), nullptr);
  EXPECT_TRUE(manager.ToolClasses("B").Form()->isVisible());

  delete second;
  EXPECT_EQ(manager.DockBarCount(), 1);
}

// A window laid out as the document windows are: a client area and the dock bar at the right edge.
struct TAlignedWindow {
  QWidget window;
  TAlignLayout* layout = new TAlignLayout(&window);
  QWidget* client = new QWidget;
  TAdvDockBar* bar = new TAdvDockBar;
  TToolManager manager;

  explicit TAlignedWindow(int tools) {
    window.resize(900, 500);
    layout->AddWidget(bar, TAlign::alRight);
    layout->AddWidget(client, TAlign::alClient);
    for (int i = 0; i < tools; ++i) {
      TToolConfig& tool = manager.RegisterTool(ToolClass(std::string(1, static_cast<char>('A' + i))));
      tool.SetDocked(true);
      tool.SetVisible(true);
    }
    window.show();
    bar->SetManager(&manager);
  }
  // The manager, declared last, is destroyed first, so the bar is detached while it still exists.
  ~TAlignedWindow() { bar->SetManager(nullptr); }

  // The client area ends where the bar begins, and the bar ends at the window's edge.
  void ExpectSideBySide(int barWidth) const {
    EXPECT_EQ(bar->width(), barWidth);
    EXPECT_EQ(bar->geometry().right(), window.width() - 1);
    EXPECT_EQ(client->geometry().right() + 1, bar->x());
  }
};

TEST(AdvDockBar, TheWindowMakesRoomWheneverTheBarChangesItsWidth) {
  TAlignedWindow w(1);
  w.ExpectSideBySide(240);
  w.bar->SetFullWidth(340);
  w.ExpectSideBySide(340);
  w.bar->RollUp();
  w.ExpectSideBySide(TAdvDockBar::RolledUpWidth);
  w.bar->RollOut();
  w.ExpectSideBySide(340);
  // With no docked tool left the bar takes no width, yet it must remember the 340 for the next
  // docking.
  w.manager.Tools(0).SetDocked(false);
  w.ExpectSideBySide(0);
  w.manager.Tools(0).SetDocked(true);
  w.ExpectSideBySide(340);
}

// More tools than the bar's height holds expanded: the layout collapses some, and a collapsed panel's form never
// shows over its caption bar.
TEST(AdvDockBar, ACrowdedBarShowsTheFormsOfExpandedPanelsOnly) {
  // 33 tools do not even fit collapsed; of 12, some stay expanded.
  for (const int tools : {33, 12}) {
    TAlignedWindow w(tools);
    // At this height 33 collapsed panels need 33 × 22 = 726 pixels, more than there are. Twelve
    // need only 264 collapsed but over 700 at their minima, so some expand and some do not.
    w.window.resize(900, 680);
    QApplication::processEvents();
    int expanded = 0;
    for (int i = 0; i < w.bar->ToolCount(); ++i) {
      const TToolPanel& panel = w.bar->Tools(i);
      ASSERT_NE(panel.Form(), nullptr);
      // Compares the form's real visibility with the panel's state, so a form left showing in a
      // collapsed panel fails.
      EXPECT_EQ(panel.Form()->isVisible(), panel.Visible()) << tools << " tools, panel " << i;
      expanded += panel.Visible() ? 1 : 0;
    }
    if (tools == 12) {
      EXPECT_GT(expanded, 0);
    }
    EXPECT_LT(expanded, tools);
  }
}

}  // namespace
}  // namespace zt
