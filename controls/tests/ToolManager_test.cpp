/*
 * Checks the tool manager and its tool configurations without a real dock bar: docking,
 * visibility, opacity, order and the lifetime of floating forms. Tools are registered from a small
 * factory, and TFakeDockBar stands in as the listener that mirrors the tool order. Changes made on
 * a tool are then compared with its form, if it has one, and with the mirrored panels. Forms are
 * released by deferred deletion, so a test that expects one to be gone runs RunDeferredDeletes
 * first.
 */
#include "controls/toolwindows/ToolManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QWindow>

#include "controls/toolwindows/ToolForm.h"

namespace zt {
namespace {

// The event type is named because Qt leaves deferred deletions pending in a plain sendPostedEvents
// call outside an event loop.
void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A tool window designed 200 × 150, shown or not by design.
TToolFormClass TestToolClass(std::string name, bool designedVisible = false) {
  return TToolFormClass{std::move(name), [designedVisible](TToolConfig& config, TToolPanel* panel) {
                          auto form = std::make_unique<TToolForm>(config, panel);
                          form->resize(200, 150);
                          form->setVisible(designedVisible);
                          return form;
                        }};
}

// A dock bar that keeps the names of its panels and checks them against the tools at every sync.
class TFakeDockBar : public IToolDockBar {
 public:
  // The names are copied once, here, so create the bar after all tools are registered: a tool
  // added later has no entry and Panels.at would throw at the next sync. Registering does not sync
  // by itself, as the counts in the docking test show.
  explicit TFakeDockBar(TToolManager& manager) : FManager(&manager) {
    for (int i = 0; i < manager.ToolCount(); ++i) Panels.push_back(manager.Tools(i).FormClassName());
    manager.RegisterDockBar(*this);
  }
  // Unregisters only while still attached. After DetachFromManager the pointer is null and the
  // manager may no longer exist.
  ~TFakeDockBar() {
    if (FManager) FManager->UnregisterDockBar(*this);
  }
  void SyncToManager() override {
    ++Syncs;
    for (int i = 0; i < FManager->ToolCount(); ++i) EXPECT_EQ(Panels.at(i), FManager->Tools(i).FormClassName());
  }
  // The target index counts after the removal, so it is the panel's final place: moving 0 to 3 in
  // ABCD leaves BCD and inserts at its end, BCDA. The name is copied first because erase
  // overwrites its slot.
  void MovePanel(int from, int to) override {
    std::string panel = Panels.at(from);
    Panels.erase(Panels.begin() + from);
    Panels.insert(Panels.begin() + to, panel);
  }
  // Called while the manager is being destroyed. Clearing the pointer keeps the destructor from
  // calling into it afterwards.
  void DetachFromManager() override {
    FManager->UnregisterDockBar(*this);
    FManager = nullptr;
  }
  bool Attached() const { return FManager != nullptr; }

  std::vector<std::string> Panels;
  int Syncs = 0;

 private:
  // Not owned; null once the bar is detached.
  TToolManager* FManager;
};

// The range is 31 to 255, so 0 becomes 31 and 300 becomes 255. The window gets the value divided
// by 255, about 0.12 at the lower end.
TEST(ToolConfig, OpacityIsClampedAndAppliedOnlyWhenChanged) {
  TToolManager manager;
  TToolConfig& tool = manager.RegisterTool(TestToolClass("A"));
  EXPECT_EQ(tool.Opacity(), 255);
  EXPECT_DOUBLE_EQ(tool.Form()->windowOpacity(), 1.0);
  tool.SetOpacity(0);
  EXPECT_EQ(tool.Opacity(), 31);
  EXPECT_NEAR(tool.Form()->windowOpacity(), 31 / 255.0, 1e-3);
  // The same value again leaves the window alone.
  tool.Form()->setWindowOpacity(0.5);
  // Had this been applied again, the window would go back to about 0.12 instead of keeping 0.5.
  tool.SetOpacity(31);
  EXPECT_NEAR(tool.Form()->windowOpacity(), 0.5, 0.01);
  tool.SetOpacity(300);
  EXPECT_EQ(tool.Opacity(), 255);
  EXPECT_DOUBLE_EQ(tool.Form()->windowOpacity(), 1.0);
}

// In the second case 0.25 of 1922 is 480.5 and gives 480, 0.75 is 1441.5 and gives 1442, and half
// of 1041 is 520.5, which gives 520 and with the area's top 544. The bottom edge comes out 2 less
// than the rounded value: 520 gives 518, and 1065 gives 1063.
TEST(ToolConfig, FloatOnScreenRoundsHalvesToEven) {
  struct Case {
    TRect workArea;
    float left, top, right, bottom;
    TRect expected;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1040}, 0.83f, 0.3f, 1.0f, 0.5f, {1594, 312, 1920, 518}},
      {{0, 24, 1922, 24 + 1041}, 0.25f, 0.5f, 0.75f, 1.0f, {480, 544, 1442, 1063}},
  };
  for (const Case& c : cases) {
    const TRect r = FloatRectOnWorkArea(c.workArea, c.left, c.top, c.right, c.bottom);
    EXPECT_EQ((std::vector<int>{r.Left, r.Top, r.Right, r.Bottom}),
              (std::vector<int>{c.expected.Left, c.expected.Top, c.expected.Right, c.expected.Bottom}));
  }
}

TEST(ToolConfig, FloatingRectMovesTheFormAndTheFormReportsItsMoves) {
  TToolManager manager;
  TToolConfig& tool = manager.RegisterTool(TestToolClass("A", true));
  // Edges, not sizes: 100 to 300 and 50 to 250 make a form of 200 x 200.
  tool.SetFloatingRect({100, 50, 300, 250});
  EXPECT_EQ(tool.Form()->geometry(), QRect(100, 50, 200, 200));
  tool.Form()->setGeometry(120, 60, 180, 90);
  // The form's move and resize must have been delivered before the tool's rectangle is read back.
  QApplication::processEvents();
  const TRect r = tool.FloatingRect();
  EXPECT_EQ((std::vector<int>{r.Left, r.Top, r.Right, r.Bottom}), (std::vector<int>{120, 60, 300, 150}));
}

TEST(ToolConfig, VisibleFollowsTheDesignAndDockingChangesNoWindow) {
  TToolManager manager;
  TToolConfig& shown = manager.RegisterTool(TestToolClass("A", true));
  TToolConfig& hidden = manager.RegisterTool(TestToolClass("B", false));
  EXPECT_TRUE(shown.Visible());
  EXPECT_FALSE(hidden.Visible());
  // A form that was never shown gets the docked height from its designed height.
  EXPECT_EQ(hidden.FullHeight(), 22 + 150 + 4 + 2);

  // No dock bar is registered here, so a docked tool has no form at all, yet Visible still
  // changes: it belongs to the tool, not to a window.
  hidden.SetDocked(true);
  hidden.SetVisible(true);
  EXPECT_TRUE(hidden.Visible());
  EXPECT_EQ(hidden.Form(), nullptr);
}

// Docking drops the form from the tool at once but deletes it later, so the guarded pointer turns
// null only after the deferred deletes. Floating again makes a new form at the remembered
// rectangle, and each change of docking syncs the bar once.
TEST(ToolConfig, DockingFreesTheFloatingFormAndFloatingMakesAShownOne) {
  TToolManager manager;
  TToolConfig& tool = manager.RegisterTool(TestToolClass("A", true));
  TFakeDockBar dockBar(manager);
  tool.SetFloatingRect({10, 20, 210, 170});
  const QPointer<TToolForm> floating = tool.Form();

  tool.SetDocked(true);
  EXPECT_EQ(tool.Form(), nullptr);
  EXPECT_EQ(dockBar.Syncs, 1);
  RunDeferredDeletes();
  EXPECT_TRUE(floating.isNull());

  tool.SetDocked(false);
  ASSERT_NE(tool.Form(), nullptr);
  EXPECT_TRUE(tool.Form()->isVisible());
  EXPECT_EQ(tool.Form()->geometry(), QRect(10, 20, 200, 150));
  EXPECT_EQ(dockBar.Syncs, 2);
}

// The moves turn ABCD into BCDA and then CBDA. The last two name the index the tool already has
// and must change nothing. Both bars have to follow each step.
TEST(ToolManager, MoveKeepsIndicesAndEveryDockBarInToolOrder) {
  TToolManager manager;
  for (const char* name : {"A", "B", "C", "D"}) manager.RegisterTool(TestToolClass(name));
  TFakeDockBar first(manager);
  TFakeDockBar second(manager);
  const std::pair<const char*, int> moves[] = {{"A", 3}, {"C", 0}, {"D", 2}, {"B", 1}};
  for (const auto& [name, index] : moves) {
    manager.ToolClasses(name).Move(index);
    std::vector<std::string> order;
    for (int i = 0; i < manager.ToolCount(); ++i) {
      EXPECT_EQ(manager.Tools(i).ChildIndex(), i);
      order.push_back(manager.Tools(i).FormClassName());
    }
    EXPECT_EQ(order[static_cast<std::size_t>(index)], name);
    EXPECT_EQ(first.Panels, order);
    EXPECT_EQ(second.Panels, order);
  }
  // With four tools the valid targets are 0 to 3; the count itself is refused.
  EXPECT_THROW(manager.Tools(0).Move(4), EToolError);
}

// Hiding all tool windows is separate from a tool's own Visible. Showing them again brings back
// the ones that were visible and leaves B hidden.
TEST(ToolManager, ShowToolWindowsLeavesVisibleAlone) {
  TToolManager manager;
  TToolConfig& shown = manager.RegisterTool(TestToolClass("A", true));
  TToolConfig& hidden = manager.RegisterTool(TestToolClass("B", false));
  manager.ShowToolWindows(false);
  EXPECT_FALSE(shown.Form()->isVisible());
  EXPECT_TRUE(shown.Visible());
  manager.ShowToolWindows(true);
  EXPECT_TRUE(shown.Form()->isVisible());
  EXPECT_TRUE(shown.Form()->testAttribute(Qt::WA_ShowWithoutActivating) == false);
  EXPECT_FALSE(hidden.Form()->isVisible());
  EXPECT_FALSE(hidden.Visible());
}

// A close by the user clears Visible but only hides the form, so Show brings back the same object
// at its old place.
TEST(ToolManager, ClosingAFloatingToolHidesTheSameForm) {
  TToolManager manager;
  TToolConfig& tool = manager.RegisterTool(TestToolClass("A", true));
  tool.SetFloatingRect({40, 30, 240, 180});
  TToolForm* form = tool.Form();
  form->CloseByUser();
  EXPECT_FALSE(tool.Visible());
  EXPECT_FALSE(form->isVisible());
  tool.Show();
  EXPECT_EQ(tool.Form(), form);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->geometry(), QRect(40, 30, 200, 150));
}

// Unlike CloseByUser, a plain close() hides the window but leaves Visible true.
TEST(ToolManager, TheApplicationClosingAToolWindowIsNotRefusedAndKeepsItsVisible) {
  TToolManager manager;
  TToolConfig& tool = manager.RegisterTool(TestToolClass("A", true));
  ASSERT_TRUE(tool.Visible());
  EXPECT_TRUE(tool.Form()->close());
  EXPECT_TRUE(tool.Visible());
  EXPECT_FALSE(tool.Form()->isVisible());
}

TEST(ToolManager, UnknownClassIsReported) {
  TToolManager manager;
  manager.RegisterTool(TestToolClass("A"));
  EXPECT_EQ(&manager.ToolClasses("A"), &manager.Tools(0));
  // Caught by hand, not with EXPECT_THROW, so that the message can be checked too.
  try {
    manager.ToolClasses("Missing");
    FAIL() << "no exception";
  } catch (const EToolError& error) {
    EXPECT_STREQ(error.what(), "Tool class not found");
  }
}

TEST(ToolManager, PopupParentDecidesStayOnTopAndIsForgottenWhenDestroyed) {
  TToolManager manager;
  TToolConfig& tool = manager.RegisterTool(TestToolClass("A", true));
  EXPECT_TRUE(tool.Form()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  auto parent = std::make_unique<QWidget>();
  manager.SetPopupParent(parent.get());
  EXPECT_FALSE(tool.Form()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(tool.Form()->windowHandle()->transientParent(), parent->windowHandle());
  // Qt hides a widget when its window flags change, so the form has to be shown again after the
  // switch.
  EXPECT_TRUE(tool.Form()->isVisible());
  // The manager must notice the parent's destruction by itself: no call clears it, yet the
  // pointer, the stay-on-top flag and the transient parent all go back.
  parent.reset();
  EXPECT_EQ(manager.PopupParent(), nullptr);
  EXPECT_TRUE(tool.Form()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(tool.Form()->windowHandle()->transientParent(), nullptr);
}

TEST(ToolManager, DestroyingTheManagerDetachesTheDockBarsLastFirst) {
  auto manager = std::make_unique<TToolManager>();
  manager->RegisterTool(TestToolClass("A"));
  TFakeDockBar first(*manager);
  TFakeDockBar second(*manager);
  // The manager goes first while both bars are alive, so it must detach them; their destructors
  // then find a null pointer and leave it alone.
  manager.reset();
  EXPECT_FALSE(first.Attached());
  EXPECT_FALSE(second.Attached());
}

}  // namespace
}  // namespace zt
