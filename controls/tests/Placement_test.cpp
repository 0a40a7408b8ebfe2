/*
 * Checks that forms and tool windows come back from the settings in the place, size, order and
 * state they were saved in. The fixture points the settings at a scratch folder; tests then either
 * plant integers under the manager's registry key and load from them, or save one object and load
 * a fresh one. Centred and clamped rectangles are worked out for an 800 by 800 screen, apart from
 * the tests that skip themselves without a 144-DPI screen or a second screen. Tool order and
 * scaling run against a small fake manager, the full round trip against the real TToolManager.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <memory>

#include "controls/settings/FormPlacement.h"
#include "controls/toolwindows/ToolForm.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/tests/TestEnvironment.h"
#include "platform/SettingsStore.h"

namespace zt {
namespace {

using platform::TSettingsKey;
using platform::TSettingsStore;
using platform::TSettingsValue;

// A form that declares its border and keeps one setting of its own, recording when it was serialized.
class TTestForm : public QDialog, public IFormBorderStyle, public ISerialize {
 public:
  TTestForm(const char* name, TFormBorderStyle border, int width, int height) : FBorder(border) {
    setObjectName(name);
    resize(width, height);
  }
  TFormBorderStyle BorderStyle() const override { return FBorder; }
  // The forms are local variables of the tests, so references are not counted and a Release can
  // never delete one.
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  void Serialize(TStructuredSerializer& s) override {
    // One body serves both directions: the current value goes in and the result is assigned back.
    // When nothing is stored under "Own", loading yields the default 5, although the field starts
    // at 0.
    Own = s.SerializeInteger("Own", Own, 5);
    // A maximized form reports the rectangle it would return to. The fallback covers a form for
    // which Qt has no valid normal rectangle.
    GeometryWhenSerialized = normalGeometry().isValid() ? normalGeometry() : geometry();
  }

  std::int32_t Own = 0;
  QRect GeometryWhenSerialized;

 private:
  TFormBorderStyle FBorder;
};

class PlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables must be set before the manager is made and before a store is opened, so that
    // settings found through them land in the scratch folder and not in the user's own.
    FEnvironment.Set("XDG_CONFIG_HOME", FScratch.Path("config")).Set("HOME", FScratch.Path("home"));
    FManager = MakeConfigManager<TUIConfigManager>(TProgramInformation({}));
  }
  // The key is relative and is appended directly to the manager's registry key, for example
  // "Forms\\Far". Each call is an update of its own, so a test can plant values one by one.
  void Store(const std::string& key, const std::string& name, std::int32_t value) {
    TSettingsStore(platform::TSettingsRoot::srCurrentUser).Update([&](TSettingsKey& root) {
      root.CreatePath(FManager->RegistryKey() + key).SetValue(name, TSettingsValue::OfInteger(value));
    });
  }
  // The names stored under Key.
  std::vector<std::string> StoredNames(const std::string& key) {
    std::vector<std::string> names;
    const auto snapshot = TSettingsStore(platform::TSettingsRoot::srCurrentUser).Load();
    // A key that does not exist gives an empty list, not an error.
    if (const TSettingsKey* found = snapshot.Root.FindPath(FManager->RegistryKey() + key))
      for (const auto& [name, value] : found->Values()) names.push_back(name);
    return names;
  }

  // Members are destroyed in reverse order: first the manager, then the changed environment, and
  // last the scratch folder they refer to. Keep the declarations in this order.
  test::TScratchFolder FScratch;
  test::TScopedEnvironment FEnvironment;
  std::unique_ptr<TUIConfigManager> FManager;
};

TEST_F(PlacementTest, DialogWithoutKeyIsCentredAndStoresOnlyItsPosition) {
  TTestForm dialog("CentredDialog", TFormBorderStyle::bsDialog, 300, 200);
  QLabel ownFont(&dialog), formFont(&dialog);
  // Only ownFont gets a font of its own. formFont is left alone so that it inherits from the
  // dialog, which shows both outcomes of a change to the form's font.
  ownFont.setFont(QFont("DejaVu Sans Mono", 7));
  // The UI font is shared by the whole program, so it is put back straight after loading to leave
  // later tests unaffected.
  const TFontDescription savedUIFont = GetUIFont();
  SetUIFont({"DejaVu Serif", 13, 0});
  LoadForm(*FManager, dialog);
  SetUIFont(savedUIFont);
  EXPECT_EQ(dialog.font().family(), "DejaVu Serif");  // the UI font reaches the form
  EXPECT_EQ(formFont.font().pointSize(), 13);         // and the controls that follow the form's font
  EXPECT_EQ(ownFont.font().pointSize(), 7);
  // Nothing is stored, so the dialog is centred on the 800 by 800 screen: (800 - 300) / 2 = 250
  // and (800 - 200) / 2 = 300.
  EXPECT_EQ(dialog.geometry(), QRect(250, 300, 300, 200));
  EXPECT_FALSE(dialog.isVisible());  // loading never shows a hidden form
  EXPECT_EQ(dialog.Own, 5);
  SaveForm(*FManager, dialog);
  std::vector<std::string> names = StoredNames("Forms\\CentredDialog");
  // Sorted so that the comparison does not depend on the order in which the store lists its names.
  // A dialog's border is fixed, so neither its size nor a maximized flag may appear.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Left", "Own", "Top"}));
}

TEST_F(PlacementTest, OwnSettingsAreReadBeforeAndWrittenAfterThePlacement) {
  Store("Forms\\Ordered", "Left", 10);
  Store("Forms\\Ordered", "Top", 20);
  TTestForm form("Ordered", TFormBorderStyle::bsDialog, 100, 100);
  // A start position different from the stored one tells the two moments apart: if Serialize ran
  // after the placement, it would see (10, 20) and not (400, 400).
  form.setGeometry(400, 400, 100, 100);
  LoadForm(*FManager, form);
  EXPECT_EQ(form.GeometryWhenSerialized.topLeft(), QPoint(400, 400));
  EXPECT_EQ(form.geometry().topLeft(), QPoint(10, 20));
  form.move(30, 40);
  SaveForm(*FManager, form);
  EXPECT_EQ(form.GeometryWhenSerialized.topLeft(), QPoint(30, 40));
}

TEST_F(PlacementTest, RectanglesOffTheScreenComeBackAndAMissingWidthKeepsTheWidth) {
  Store("Forms\\Far", "Left", 2000);
  Store("Forms\\Far", "Top", 100);
  Store("Forms\\Far", "Height", 150);
  TTestForm far("Far", TFormBorderStyle::bsSizeable, 320, 240);
  LoadForm(*FManager, far);
  // The stored left edge 2000 is off the screen, so the form is pushed back until it just fits:
  // 800 - 320 = 480. The height comes from the settings, the width from the form itself.
  EXPECT_EQ(far.geometry(), QRect(480, 100, 320, 150));

  Store("Forms\\Huge", "Left", 0);
  Store("Forms\\Huge", "Top", 0);
  Store("Forms\\Huge", "Width", 1000);
  Store("Forms\\Huge", "Height", 1000);
  TTestForm huge("Huge", TFormBorderStyle::bsSizeable, 320, 240);
  LoadForm(*FManager, huge);
  // A form larger than the screen is cut to the screen's size, here from 1000 to 800 both ways.
  EXPECT_EQ(huge.geometry(), QRect(0, 0, 800, 800));
}

TEST_F(PlacementTest, MaximizedFormKeepsItsNormalRectangle) {
  Store("Forms\\Big", "Left", 50);
  Store("Forms\\Big", "Top", 60);
  Store("Forms\\Big", "Width", 400);
  Store("Forms\\Big", "Height", 300);
  Store("Forms\\Big", "Maximized", 1);
  {
    // The first form is gone before the second is made, so the second can know the rectangle only
    // through the settings. Both start at 100 by 100, which makes a rectangle that was not loaded
    // easy to see.
    TTestForm form("Big", TFormBorderStyle::bsSizeable, 100, 100);
    LoadForm(*FManager, form);
    form.show();
    EXPECT_TRUE(form.isMaximized());
    EXPECT_EQ(form.normalGeometry(), QRect(50, 60, 400, 300));
    SaveForm(*FManager, form);
  }
  TTestForm again("Big", TFormBorderStyle::bsSizeable, 100, 100);
  LoadForm(*FManager, again);
  again.show();
  EXPECT_TRUE(again.isMaximized());
  EXPECT_EQ(again.normalGeometry(), QRect(50, 60, 400, 300));
  // Had the save stored the maximized rectangle, the form would now fill the screen instead of
  // returning to 400 by 300.
  again.showNormal();
  EXPECT_EQ(again.geometry(), QRect(50, 60, 400, 300));
}

// A resizable form at 144 DPI (its own test run: a 144-DPI screen with scaling off).
TEST_F(PlacementTest, HighDpiSizesScaleFromTheStoredDpi) {
  TTestForm form("Scaled", TFormBorderStyle::bsSizeable, 100, 100);
  if (form.logicalDpiX() != 144) GTEST_SKIP() << "needs a 144-DPI screen";
  Store("Forms\\Scaled", "Left", 0);
  Store("Forms\\Scaled", "Top", 0);
  Store("Forms\\Scaled", "Width", 800);
  Store("Forms\\Scaled", "StoredDpi", 96);
  LoadForm(*FManager, form);
  // The width was stored at 96 DPI and is scaled to the screen's 144: 800 * 144 / 96 = 1200.
  EXPECT_EQ(form.width(), 1200);
  EXPECT_EQ(form.height(), 100);  // missing: kept
}

// Two screens side by side (its own test run).
TEST_F(PlacementTest, RectangleBeyondTheScreensLandsOnTheNearest) {
  if (QGuiApplication::screens().size() != 2) GTEST_SKIP() << "needs two screens";
  Store("Forms\\Wide", "Left", 3000);
  Store("Forms\\Wide", "Top", 100);
  TTestForm form("Wide", TFormBorderStyle::bsDialog, 300, 200);
  LoadForm(*FManager, form);
  // The position 3000 lies to the right of both screens. The form ends flush with the right edge
  // of the farther one, at 2880 - 300 = 2580, and keeps its top.
  EXPECT_EQ(form.geometry(), QRect(2580, 100, 300, 200));
}

// Tools A, B, C in a fake manager.
class TFakeTool : public IToolConfiguration {
 public:
  TFakeTool(std::vector<std::unique_ptr<TFakeTool>>& list, std::string name) : FList(list), FName(std::move(name)) {}
  std::string FormClassName() const override { return FName; }
  std::int32_t FullHeight() const override { return FFullHeight; }
  void SetFullHeight(std::int32_t value) override { FFullHeight = value; }
  std::int32_t Opacity() const override { return FOpacity; }
  void SetOpacity(std::int32_t value) override { FOpacity = value; }
  TRect FloatingRect() const override { return FFloatingRect; }
  void SetFloatingRect(const TRect& value) override { FFloatingRect = value; }
  bool Docked() const override { return FDocked; }
  void SetDocked(bool value) override { FDocked = value; }
  bool Visible() const override { return FVisible; }
  void SetVisible(bool value) override { FVisible = value; }
  // The new index counts in the list without this tool and must lie between 0 and the number of
  // tools minus one. With A, B, C, moving A to 2 first leaves B, C and then gives B, C, A.
  void Move(int newIndex) override {
    const auto at = std::find_if(FList.begin(), FList.end(), [this](const auto& tool) { return tool.get() == this; });
    // Ownership is taken out of the list before the erase; otherwise the erase would destroy the
    // very tool whose method is running.
    auto self = std::move(*at);
    FList.erase(at);
    FList.insert(FList.begin() + newIndex, std::move(self));
  }

  std::int32_t FFullHeight = 100;
  std::int32_t FOpacity = 255;
  TRect FFloatingRect{10, 10, 210, 310};
  bool FDocked = true;
  bool FVisible = true;

 private:
  std::vector<std::unique_ptr<TFakeTool>>& FList;
  std::string FName;
};

class TFakeToolManager : public IToolManager {
 public:
  explicit TFakeToolManager(std::initializer_list<const char*> names) {
    // Each tool keeps a reference to the vector itself, not to an element, so it stays valid while
    // the vector grows. It would dangle if a tool outlived its manager.
    for (const char* name : names) FTools.push_back(std::make_unique<TFakeTool>(FTools, name));
  }
  int ToolCount() const override { return static_cast<int>(FTools.size()); }
  TFakeTool& Tools(int index) override { return *FTools.at(static_cast<std::size_t>(index)); }
  std::string Order() const {
    std::string order;
    for (const auto& tool : FTools) order += tool->FormClassName();
    return order;
  }

 private:
  std::vector<std::unique_ptr<TFakeTool>> FTools;
};

TEST_F(PlacementTest, ToolOrderIsRestoredFromTheStoredIndices) {
  struct Case {
    std::vector<std::pair<const char*, int>> stored;
    const char* expected;
  };
  const Case cases[] = {
      {{{"A", 2}, {"B", 0}, {"C", 1}}, "BCA"},
      {{{"A", 2}, {"C", 0}}, "CBA"},            // B has no key and keeps its index 1
      {{{"A", 1}, {"B", 1}, {"C", 0}}, "CAB"},  // A comes first in the current order and wins index 1
  };
  for (const Case& c : cases) {
    // Starts each case without stored indices. Otherwise B would still have index 0 from the first
    // case when the second one tests a tool without a key.
    TSettingsStore(platform::TSettingsRoot::srCurrentUser).Update([this](TSettingsKey& root) {
      root.DeletePath(FManager->RegistryKey() + "Tools");
    });
    for (const auto& [name, index] : c.stored) Store(std::string("Tools\\") + name, "Index", index);
    TFakeToolManager tools{"A", "B", "C"};
    LoadToolManager(*FManager, tools);
    EXPECT_EQ(tools.Order(), c.expected);
  }
}

TEST_F(PlacementTest, ToolHeightIsUnscaledAndFloatingSizesFollowTheDpi) {
  TFakeToolManager tools{"A"};
  tools.Tools(0).FFullHeight = 300;
  tools.Tools(0).FFloatingRect = {30, 40, 30 + 300, 40 + 150};
  tools.Tools(0).FDocked = false;
  {
    const auto writer = FManager->AutoWriter("Tools");
    // The DPI is set on the serializers themselves, 144 for writing and 96 for reading, so the
    // scaling can be tested on any screen. The block ends the writer's life before the reader is
    // opened.
    writer->GetSerializer().SetPixelsPerInch(144);
    MakeInterfaced<TToolManagerAdapter>(tools)->Save(writer->GetSerializer());
  }
  TFakeToolManager loaded{"A"};
  const auto reader = FManager->AutoReader("Tools");
  reader->GetSerializer().SetPixelsPerInch(96);
  MakeInterfaced<TToolManagerAdapter>(loaded)->Load(reader->GetSerializer());
  EXPECT_EQ(loaded.Tools(0).FFullHeight, 300);
  const TRect rect = loaded.Tools(0).FFloatingRect;
  EXPECT_EQ(rect.Left, 30);
  EXPECT_EQ(rect.Top, 40);
  // Only the size is scaled: 300 * 96 / 144 = 200 wide and 150 * 96 / 144 = 100 high. The corner
  // and the full height come back as they were saved.
  EXPECT_EQ(rect.Right - rect.Left, 200);
  EXPECT_EQ(rect.Bottom - rect.Top, 100);
  EXPECT_FALSE(loaded.Tools(0).FDocked);
}

// The program's tool manager with tools A, B and C.
std::unique_ptr<TToolManager> RealToolManager() {
  auto manager = std::make_unique<TToolManager>();
  // Each tool is registered with a function that builds its form on demand. The forms start at 200
  // by 150, so a restored floating rectangle of another size can be told from the initial one.
  for (const char* name : {"A", "B", "C"})
    manager->RegisterTool(TToolFormClass{name, [](TToolConfig& config, TToolPanel* panel) {
                                           auto form = std::make_unique<TToolForm>(config, panel);
                                           form->resize(200, 150);
                                           return form;
                                         }});
  return manager;
}

TEST_F(PlacementTest, TheToolManagerComesBackAsSaved) {
  {
    auto tools = RealToolManager();
    // Moving C to the front turns A, B, C into C, A, B, the order expected after loading.
    tools->ToolClasses("C").Move(0);
    tools->ToolClasses("A").SetFullHeight(250);
    tools->ToolClasses("A").SetDocked(true);
    tools->ToolClasses("A").SetVisible(true);
    tools->ToolClasses("B").SetOpacity(127);
    tools->ToolClasses("B").SetFloatingRect({30, 40, 330, 240});
    SaveToolManager(*FManager, *tools);
  }
  auto tools = RealToolManager();
  LoadToolManager(*FManager, *tools);
  std::string order;
  for (int i = 0; i < tools->ToolCount(); ++i) order += tools->Tools(i).FormClassName();
  EXPECT_EQ(order, "CAB");
  const TToolConfig& a = tools->ToolClasses("A");
  EXPECT_EQ(a.FullHeight(), 250);
  EXPECT_TRUE(a.Docked());
  EXPECT_TRUE(a.Visible());
  // Loading leaves the docked tool A without a form even though it is marked visible, while the
  // floating tool B below has one that already carries its rectangle.
  EXPECT_EQ(a.Form(), nullptr);
  const TToolConfig& b = tools->ToolClasses("B");
  EXPECT_EQ(b.Opacity(), 127);
  EXPECT_FALSE(b.Docked());
  EXPECT_FALSE(b.Visible());
  const TRect rect = b.FloatingRect();
  EXPECT_EQ((std::vector<int>{rect.Left, rect.Top, rect.Right, rect.Bottom}), (std::vector<int>{30, 40, 330, 240}));
  EXPECT_EQ(b.Form()->geometry(), QRect(30, 40, 300, 200));
}

}  // namespace
}  // namespace zt
