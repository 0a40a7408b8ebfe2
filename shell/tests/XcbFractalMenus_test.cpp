// Every menu of a fractal window on a real X server, opened as a person would with xdotool: the menu bar's menus by
// a click on their titles, the general popup by a right click on the image, its Gradient submenu by pointing at it,
// and the selection popup by a right click in Select mode. Each open menu is kept as a screenshot; its items' texts,
// shortcuts, enabled states and checks are read from the menu itself. Run by CTest on Xvfb with the other Xcb tests.

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <cmath>
#include <string>
#include <vector>

#include "controls/widgets/AdvPanel.h"
#include "controls/tests/XcbInput.h"
#include "document/InteractiveFractal.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/fractal/FractalCommands.h"
#include "shell/fractal/FractalForm.h"
#include "shell/tests/FractalWindowFixture.h"
#include "shell/tests/support/CalculationWait.h"

namespace zt {
namespace {

struct TItem {
  std::string Text;
  std::string ShortCut;
  bool Enabled;
  bool Checked = false;
};
using Items = std::vector<TItem>;

class XcbFractalMenus : public test::XcbSmallFractalFixture {
 protected:
  void TearDown() override {
    if (!DocumentList().empty() && TFractalForm::Status() != TAdjustStatus::adjNone)
      static_cast<TFractalForm*>(DocumentList().front())->SetStatus(TAdjustStatus::adjNone);
    XcbSmallFractalFixture::TearDown();
  }
  static void ClickAt(const QWidget& widget, QPoint point, int button) {
    Xdotool("mousemove --sync " + At(widget, point) + " click " + std::to_string(button));
  }
  // The items of an open menu, separators left out.
  static Items Read(const QMenu& menu) {
    Items items;
    for (const QAction* action : menu.actions())
      if (!action->isSeparator())
        items.push_back({MenuItemCaption(*action), MenuItemKey(*action), action->isEnabled(), action->isChecked()});
    return items;
  }
  // Items, in their order, found among the menu's (the main form's own items in between are not looked at).
  static void ExpectItems(const QMenu& menu, const Items& expected) {
    const Items items = Read(menu);
    auto from = items.begin();
    for (const TItem& item : expected) {
      const auto found =
          std::find_if(from, items.end(), [&item](const TItem& read) { return read.Text == item.Text; });
      ASSERT_NE(found, items.end()) << item.Text << " in " << menu.title().toStdString();
      EXPECT_EQ(found->ShortCut, item.ShortCut) << item.Text;
      EXPECT_EQ(found->Enabled, item.Enabled) << item.Text;
      EXPECT_EQ(found->Checked, item.Checked) << item.Text;
      from = found + 1;
    }
  }
  static void CloseMenus(const QMenu& menu) {
    Xdotool("key Escape");
    if (!test::WaitFor([&menu] { return !menu.isVisible(); }, 2000)) Xdotool("key Escape");
    EXPECT_TRUE(test::WaitFor([&menu] { return !menu.isVisible(); }));
  }
};

TEST_F(XcbFractalMenus, EveryMenuOpensWithItsItemsShortcutsAndStates) {
  auto* form = CreateDocumentForm<TFractalForm>();
  form->show();
  Activate(*form);
  ASSERT_TRUE(test::WaitForCalculation(form->Fractal()));
  ASSERT_TRUE(testing::Settled(*form));
  TAnimationController& controller = form->Fractal().AnimationController();
  // Ten frames (an undo step "Frames"), the first one current.
  controller.SetFrameCount(10);
  controller.SetFrameIndex(1);
  // Text that is no parameter set: nothing to paste.
  ClipboardManager().SetContents("Gradient:\r\n  smooth=yes", TClipboardFormat::cfGradient);
  ASSERT_TRUE(test::WaitFor([&] { return !form->Commands().Action(TFractalCommand::fcPaste).isEnabled(); }));
  const bool animationBar = form->AnimationBar() != nullptr;

  const struct {
    const char* Title;
    Items Expected;
  } menus[] = {
      {"&File",
       {{"Save Parame&ters...", "Ctrl+A", true}, {"&Export Image...", "Ctrl+E", true}, {"E&xit", "Alt+F4", true}}},
      {"&Edit",
       {{"&Undo Frames", "Ctrl+Z", true},
        {"&Redo", "Ctrl+Y", false},
        {"&Copy", "Ctrl+C", true},
        {"Copy &Formulas", "", true},
        {"Copy &Image", "Ctrl+I", true},
        {"P&aste", "Ctrl+V", false}}},
      {"&View", {{"Show &Animation Bar", "", animationBar}}},
      {"F&ractal",
       {{"&Gradient", "F4", true},
        {"Reset &Location", "", true},
        {"&Zoom In", "I", true},
        {"Zoom &Out", "O", true},
        {"&Full Screen", "Ctrl+F", true},
        {"&Normal Mode", "F5", true, true},
        {"&Select Mode", "F6", true},
        {"S&witch Mode", "F7", false},
        {"Render to &Disk...", "Ctrl+R", false}}},
      {"&Animation",
       {{"&Animate", "F3", true},
        {"&Play", "Ctrl+Space", false},
        {"&Rewind", "", false},
        {"Pre&vious Key", "Ctrl+Shift+,", false},
        {"&Next Key", "Ctrl+Shift+.", true},
        {"Previ&ous Frame", "Ctrl+,", false},
        {"Ne&xt Frame", "Ctrl+.", true},
        {"Time &Settings...", "", false},
        {"&Timeline", "Ctrl+T", false}}},
  };
  QMenuBar& bar = *form->MenuBar();
  for (const auto& expected : menus) {
    SCOPED_TRACE(expected.Title);
    QAction* title = nullptr;
    for (QAction* action : bar.actions())
      if (action->text() == QString::fromUtf8(expected.Title)) title = action;
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->menu(), nullptr);
    QMenu& menu = *title->menu();
    ClickAt(bar, bar.actionGeometry(title).center(), 1);
    ASSERT_TRUE(test::WaitFor([&] { return menu.isVisible(); }));
    ExpectItems(menu, expected.Expected);
    Screenshot("menu-" + QString::fromUtf8(expected.Title).remove('&').toLower().toStdString());
    CloseMenus(menu);
  }

  // The general popup on the image, and its Gradient submenu.
  QMenu& general = form->Commands().GeneralMenu();
  ClickAt(form->Display(), {40, 40}, 3);
  ASSERT_TRUE(test::WaitFor([&] { return general.isVisible(); }));
  ExpectItems(general, {{"&Undo Frames", "Ctrl+Z", true},
                        {"&Redo", "Ctrl+Y", false},
                        {"&Normal Mode", "F5", true, true},
                        {"&Select Mode", "F6", true},
                        {"S&witch Mode", "F7", false},
                        {"&Full Screen", "Ctrl+F", true},
                        {"&Copy", "Ctrl+C", true},
                        {"&Paste", "Ctrl+V", false},
                        {"&Gradient", "", true},
                        {"&Duplicate", "Ctrl+D", true}});
  Screenshot("menu-general");
  QAction* gradientItem = nullptr;
  for (QAction* action : general.actions())
    if (action->menu() != nullptr) gradientItem = action;
  ASSERT_NE(gradientItem, nullptr);
  QMenu& gradient = *gradientItem->menu();
  Xdotool("mousemove --sync " + At(general, general.actionGeometry(gradientItem).center()));
  ASSERT_TRUE(test::WaitFor([&] { return gradient.isVisible(); }));
  ExpectItems(gradient, {{"&Randomize", "Ctrl+1", true},
                         {"Randomize &Bright", "Ctrl+2", true},
                         {"Randomize &Misty", "Ctrl+3", true},
                         {"Randomize &Custom...", "Ctrl+4", false},
                         {"&Adjust Colors...", "Ctrl+J", false},
                         {"Cycle Colors &Forward", "Ctrl+]", false},
                         {"Cycle Colors &Backward", "Ctrl+[", false},
                         {"R&eplace...", "", true}});
  Screenshot("menu-general-gradient");
  Xdotool("key Escape");
  ASSERT_TRUE(test::WaitFor([&] { return !gradient.isVisible(); }));
  CloseMenus(general);

  // Select mode: the right button opens the selection popup, its Resize item checked.
  Xdotool("key F6");
  ASSERT_TRUE(test::WaitFor([] { return TFractalForm::Status() == TAdjustStatus::adjSelect; }));
  QMenu& select = form->Commands().SelectMenu();
  ClickAt(form->Display(), {40, 40}, 3);
  ASSERT_TRUE(test::WaitFor([&] { return select.isVisible(); }));
  ExpectItems(select, {{"&Zoom In", "Return", true},
                       {"Zoom &Out", "Ctrl+Return", true},
                       {"&Crop", "", true},
                       {"&Reset", "", true},
                       {"R&esize Fractal", "", true, true},
                       {"&Stretch Fractal", "", true},
                       {"C&ancel", "Esc", true}});
  Screenshot("menu-select");
  CloseMenus(select);
  EXPECT_FALSE(Terminated());
}

}  // namespace
}  // namespace zt
