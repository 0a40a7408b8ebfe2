/*
 * Checks how a tool bar forms groups from its labels and lays them out in its two styles, with
 * large or small icons. Labels and controls are placed first, as in a form designer; Loaded then
 * makes each label the caption of a group and gives it the controls nearest to it. From there the
 * tests change the style or a group's visibility, directly, through the popup menu or from stored
 * settings, and read back the geometry, the menu checks and the number of OnChange calls.
 */
#include "controls/widgets/AdvToolBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/AlignLayout.h"
#include "controls/widgets/SmallControls.h"
#include "foundation/settings/RegistrySerializer.h"
#include "foundation/tests/TestEnvironment.h"

namespace zt {
namespace {

// Adds a caption at the given left edge. The bar is the label's parent and deletes it.
QLabel* Label(TAdvToolBar& bar, const char* text, int left, int width) {
  auto* label = new QLabel(text, &bar);
  label->setGeometry(left, 40, width, 15);
  return label;
}

// Labels A (10, 50), B (75, 40), C (200, 50); buttons at 12 and 40 (24 × 24); a single-image button at 80; a
// 60 × 22 control at 205. The bar sits at the top of a 300-high parent.
struct TDesignedBar {
  QWidget Parent;
  TAlignLayout* Layout = new TAlignLayout(&Parent);
  TAdvToolBar* Bar = new TAdvToolBar;
  // Declared after Parent, so the lists are destroyed before the widgets in it.
  TAdvImageList Large{32, 32}, Small{16, 16};
  QLabel *A, *B, *C;
  TAdvSpeedButton *First, *Second, *Single;
  QWidget* Control;

  TDesignedBar() {
    Parent.resize(400, 300);
    Bar->resize(400, 60);
    Layout->AddWidget(Bar, TAlign::alTop);
    Bar->SetLargeImages(&Large);
    Bar->SetSmallImages(&Small);
    A = Label(*Bar, "A", 10, 50);
    B = Label(*Bar, "B", 75, 40);
    C = Label(*Bar, "C", 200, 50);
    First = new TAdvSpeedButton(Bar);
    First->move(12, 30);
    Second = new TAdvSpeedButton(Bar);
    Second->move(40, 30);
    Single = new TAdvSpeedButton(Bar);
    Single->move(80, 30);
    Single->SetImages(&Large);
    // Its centre, 205 + 30 = 235, is nearest to C's centre of 225. In the same way the buttons at
    // 12 and 40 fall to A, centre 35, and the one at 80 to B, centre 95.
    Control = new QWidget(Bar);
    Control->setGeometry(205, 30, 60, 22);
    // Has to follow the placing of the children, because their positions decide the groups.
    Bar->Loaded();
    Parent.show();
  }
  // Takes Large away from the button while the list still exists; the members are destroyed after
  // this body.
  ~TDesignedBar() { Single->SetImages(nullptr); }
};

TEST(AdvToolBar, GroupsTakeTheirDividersAndNearestControls) {
  TAdvToolBar bar;
  Label(bar, "One", 10, 50);
  Label(bar, "Two", 200, 50);
  // Created last but standing between the others: groups are numbered by left edge, so this is
  // Items(1) and "Two" is Items(2).
  Label(bar, "Three", 75, 40);
  auto* nearOne = new QWidget(&bar);
  nearOne->setGeometry(50, 0, 20, 10);  // centre 60: 25 from One's centre 35, 35 from Three's 95
  auto* tie = new QWidget(&bar);
  tie->setGeometry(55, 0, 20, 10);  // centre 65: 30 from both, so the left group
  bar.Loaded();
  ASSERT_EQ(bar.Count(), 3);
  EXPECT_EQ(bar.Items(0).Caption().text(), "One");
  // A group has a divider when the right edge of the caption before it, plus 20, is still left of
  // its own; the first group counts from 0.
  EXPECT_FALSE(bar.Items(0).HasDividerOnLeft());  // 0 + 20 < 10 is false
  EXPECT_FALSE(bar.Items(1).HasDividerOnLeft());  // 60 + 20 < 75 is false
  EXPECT_TRUE(bar.Items(2).HasDividerOnLeft());   // 115 + 20 < 200
  EXPECT_EQ(bar.Items(0).Controls(), (std::vector<QWidget*>{nearOne, tie}));
}

TEST(AdvToolBar, LargeAndSmallLayouts) {
  TDesignedBar d;
  EXPECT_EQ(d.A->x(), 8);
  EXPECT_EQ(d.B->x(), 66);
  // B follows A's right edge by 8 (58 + 8 = 66). C has a divider before it and stands 32 past B's
  // right edge of 106.
  EXPECT_EQ(d.C->x(), 138);
  // Controls keep the distance to their caption that they were designed with: 12 - 10 = 2 gives 8
  // + 2 = 10 here, and 205 - 200 = 5 gives 138 + 5 = 143 for Control. Vertically all are centred
  // on y 22, as in 10 + 24 / 2 and 2 + 40 / 2.
  EXPECT_EQ(d.First->geometry(), QRect(10, 10, 24, 24));
  EXPECT_EQ(d.Second->geometry(), QRect(38, 10, 24, 24));
  EXPECT_EQ(d.Single->geometry(), QRect(71, 2, 40, 40));
  EXPECT_EQ(d.Control->geometry(), QRect(143, 11, 60, 22));
  EXPECT_EQ(d.Bar->height(), 60);

  d.Bar->SetStyle(TAdvToolBarStyle::tbsSmallIcons);
  // Small icons ignore the captions and run in one row with gaps of 4: 2 + 24 + 4 = 30, then 58,
  // then the divider at 58 + 26 + 4 = 88. The row is centred on y 15, half the bar's height of 30.
  EXPECT_EQ(d.First->geometry(), QRect(2, 3, 24, 24));
  EXPECT_EQ(d.Second->geometry(), QRect(30, 3, 24, 24));
  EXPECT_EQ(d.Single->geometry(), QRect(58, 2, 26, 26));
  EXPECT_EQ(d.Single->Images(), &d.Small);
  EXPECT_EQ(d.Bar->Items(2).Divider().geometry(), QRect(88, 4, 4, 22));
  EXPECT_TRUE(d.Bar->Items(2).Divider().isVisible());
  EXPECT_EQ(d.Control->geometry(), QRect(92, 4, 60, 22));
  EXPECT_FALSE(d.A->isVisible());
  EXPECT_EQ(d.Bar->height(), 30);
  // The parent gives up the 30 pixels that the bar lost, 300 - (60 - 30), so the space under the
  // bar keeps its height.
  EXPECT_EQ(d.Parent.height(), 270);

  // Returning to large icons must restore the first layout exactly, without drift from the small
  // one.
  d.Bar->SetStyle(TAdvToolBarStyle::tbsLargeIconsWithText);
  EXPECT_EQ(d.First->geometry(), QRect(10, 10, 24, 24));
  EXPECT_EQ(d.Single->geometry(), QRect(71, 2, 40, 40));
  EXPECT_EQ(d.Control->geometry(), QRect(143, 11, 60, 22));
  EXPECT_EQ(d.C->x(), 138);

  d.Bar->Items(0).SetVisible(false);
  d.Bar->Items(1).SetVisible(false);
  EXPECT_EQ(d.C->x(), 8);  // no divider gap after hidden groups
  EXPECT_FALSE(d.First->isVisible());
}

TEST(AdvToolBar, AGroupWithItsCaptionHiddenShowsItsButtonsAloneAndKeepsItsMenuItem) {
  QWidget parent;
  auto* bar = new TAdvToolBar(&parent);
  bar->resize(200, 60);
  QLabel* hidden = Label(*bar, "Hidden", 10, 40);
  QLabel* shown = Label(*bar, "Shown", 60, 40);
  auto* button = new TAdvSpeedButton(bar);
  button->move(12, 30);
  // Affects the label alone: the group still counts as Items(0), shows its button and lends its
  // text to the menu.
  bar->HideCaption(*hidden);
  bar->Loaded();
  parent.show();
  for (TAdvToolBarStyle style : {TAdvToolBarStyle::tbsLargeIconsWithText, TAdvToolBarStyle::tbsSmallIcons}) {
    bar->SetStyle(style);
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(bar->Items(0).Visible());
  }
  // Small icons hide every caption, so the difference between the two groups shows in this style.
  bar->SetStyle(TAdvToolBarStyle::tbsLargeIconsWithText);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_FALSE(bar->Items(0).CaptionShown());
  EXPECT_TRUE(bar->Items(1).CaptionShown());
  EXPECT_EQ(bar->PopupMenu().actions()[0]->text(), "Hidden");
  // Hidden through its menu item and shown again, the group still keeps its caption out of sight.
  bar->Items(0).SetVisible(false);
  EXPECT_FALSE(button->isVisible());
  bar->Items(0).SetVisible(true);
  EXPECT_TRUE(button->isVisible());
  EXPECT_FALSE(hidden->isVisible());
}

TEST(AdvToolBar, ABarUnderAMenuBarStaysUnderItWhenItsStyleChanges) {
  QWidget parent;
  parent.resize(300, 200);
  auto* layout = new TAlignLayout(&parent);
  auto* menu = new QMenuBar(&parent);
  menu->addMenu("&File");
  layout->setMenuBar(menu);
  auto* bar = new TAdvToolBar(&parent);
  bar->resize(300, 60);
  layout->AddWidget(bar, TAlign::alTop);
  auto* client = new QWidget(&parent);
  layout->AddWidget(client, TAlign::alClient);
  Label(*bar, "A", 10, 50);
  bar->Loaded();
  parent.show();
  // Lets pending layout work finish before the menu bar's height is read.
  QApplication::processEvents();
  // QRect::bottom() is the last row inside the rectangle, so the next free row is one further.
  const int menuBottom = menu->geometry().bottom() + 1;
  // With a menu bar of no height the checks below would pass without proving anything.
  ASSERT_GT(menuBottom, 0);
  EXPECT_EQ(bar->y(), menuBottom);
  for (TAdvToolBarStyle style : {TAdvToolBarStyle::tbsSmallIcons, TAdvToolBarStyle::tbsLargeIconsWithText}) {
    bar->SetStyle(style);
    EXPECT_EQ(bar->y(), menuBottom);
    EXPECT_EQ(client->y(), bar->geometry().bottom() + 1);
    EXPECT_EQ(client->geometry().bottom(), parent.height() - 1);
  }
}

TEST(AdvToolBar, MenuItemsCarryTheirTagsAndChecks) {
  TDesignedBar d;
  const QList<QAction*> actions = d.Bar->PopupMenu().actions();
  // Three groups, a separator and the two styles; the indexing below depends on all six.
  ASSERT_EQ(actions.size(), 6);
  EXPECT_EQ(actions[0]->text(), "A");
  EXPECT_TRUE(actions[3]->isSeparator());
  EXPECT_EQ(actions[4]->text(), "Small Icons");
  EXPECT_EQ(actions[5]->text(), "Large Icons with Text");
  // The tag is the item's position in the menu, and the separator at 3 uses up a number too.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(actions[i]->data().toInt(), i);
  int changes = 0;
  d.Bar->OnChange = [&] { ++changes; };
  actions[1]->trigger();
  EXPECT_FALSE(d.Bar->Items(1).Visible());
  EXPECT_FALSE(actions[1]->isChecked());
  actions[4]->trigger();
  EXPECT_EQ(d.Bar->Style(), TAdvToolBarStyle::tbsSmallIcons);
  EXPECT_TRUE(actions[4]->isChecked());
  EXPECT_FALSE(actions[5]->isChecked());
  // One call for hiding the group and one for the new style.
  EXPECT_EQ(changes, 2);
}

TEST(AdvToolBar, SettingsRoundTripWithoutChangeEvents) {
  const test::TScratchFolder scratch;
  test::TScopedEnvironment environment;
  // Set before the first writer or reader, so that the settings go to the scratch folder instead
  // of the user's own.
  environment.Set("XDG_CONFIG_HOME", scratch.Path("config"));
  const std::string key = "\\Software\\Zentrovarium\\6.0\\Forms\\TestWindow\\ToolBar";
  TDesignedBar d;
  int changes = 0;
  d.Bar->OnChange = [&] { ++changes; };
  d.Bar->Items(2).SetVisible(false);
  d.Bar->SetStyle(TAdvToolBarStyle::tbsSmallIcons);
  // Both bars add to this counter; from here on it covers just the writing and the reading.
  changes = 0;
  {
    // The block ends the writer's life before a reader opens the same key.
    TRegistryWriter writer(key, TRegistryRoot::srCurrentUser);
    d.Bar->Serialize(writer);
  }
  TDesignedBar other;
  other.Bar->OnChange = [&] { ++changes; };
  {
    TRegistryReader reader(key, TRegistryRoot::srCurrentUser);
    // The same Serialize serves both directions; the object passed in decides whether values are
    // stored or taken over.
    other.Bar->Serialize(reader);
  }
  EXPECT_EQ(other.Bar->Style(), TAdvToolBarStyle::tbsSmallIcons);
  EXPECT_FALSE(other.Bar->Items(2).Visible());
  EXPECT_TRUE(other.Bar->Items(0).Visible());
  EXPECT_EQ(changes, 0);

  // A missing value keeps what the bar has; a style outside the table too.
  TDesignedBar third;
  {
    TRegistryReader reader(key + "\\Missing", TRegistryRoot::srCurrentUser);
    third.Bar->Serialize(reader);
  }
  EXPECT_EQ(third.Bar->Style(), TAdvToolBarStyle::tbsLargeIconsWithText);
  {
    TRegistryWriter writer(key, TRegistryRoot::srCurrentUser);
    // 7 matches no style, so reading it must leave the bar's large icons alone.
    writer.SerializeInteger("Style", 7);
  }
  {
    TRegistryReader reader(key, TRegistryRoot::srCurrentUser);
    third.Bar->Serialize(reader);
  }
  EXPECT_EQ(third.Bar->Style(), TAdvToolBarStyle::tbsLargeIconsWithText);
}

}  // namespace
}  // namespace zt
