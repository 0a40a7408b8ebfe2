#include "shell/MenuModel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace zt {
namespace {

std::vector<std::string> Captions(const TMenuItem& menu) {
  std::vector<std::string> captions;
  for (const auto& item : menu.Items)
    captions.push_back(item->Action ? item->Action->text().toStdString() : item->Caption);
  return captions;
}

// The main form's menu as the shell builds it, in short.
struct TMainMenu {
  QAction toolAction{"&Layer Properties"};
  TMenuItem root;
  TMainMenu() {
    TMenuItem& file = root.Add("&File", 1);
    file.Add("&Open...");
    file.Add("E&xit");
    TMenuItem& view = root.Add("&View", 3);
    view.Add("&Preferences...", 4).Hint = "Changes the settings.|Changes the settings of the program.";
    TMenuItem& window = root.Add("&Window", 6);
    window.Add("&Tool Windows", 1).AddAction(toolAction);
    window.AddSeparator(1);
    TMenuItem& help = root.Add("&Help", 7);
    help.Add("Main &Help", 1).ShortCut = QKeySequence("F1");
    help.Add("A&bout...", 1);
  }
};

TEST(MenuModel, DocumentMenuTakesTheMainMenusAtTheirGroupsAndKeepsItsOwnFileMenu) {
  const TMainMenu main;
  TMenuItem document;
  TMenuItem& file = document.Add("&File", 1);
  file.Add("&Print...", 5);
  document.Add("&Edit", 2).Add("&Undo");
  document.Add("F&ractal", 4).Add("&Calculate");
  TMenuItem& help = document.Add("&Help", 7);
  help.Add("&Formula Help");

  MergeMenu(document, main.root, &file);
  EXPECT_EQ(Captions(document), (std::vector<std::string>{"&File", "&Edit", "&View", "F&ractal", "&Window", "&Help"}));
  // The main File menu is dropped: the document's File menu keeps only its own items.
  EXPECT_EQ(Captions(file), std::vector<std::string>{"&Print..."});
  // Equal groups merge item by item: the document's Help item (group 0) before the main form's (group 1).
  EXPECT_EQ(Captions(help), (std::vector<std::string>{"&Formula Help", "Main &Help", "A&bout..."}));
  EXPECT_EQ(help.Items[1]->ShortCut, QKeySequence("F1"));
  EXPECT_EQ(help.Items[1]->GroupIndex, 1);

  // Items with an action share it; the others are copies with their own texts and hints.
  const TMenuItem& tools = *document.FindGroup(6)->Items[0];
  ASSERT_EQ(tools.Items.size(), 1u);
  EXPECT_EQ(tools.Items[0]->Action, &main.toolAction);
  const TMenuItem* preferences = document.FindCaption("&Preferences...");
  ASSERT_NE(preferences, nullptr);
  EXPECT_NE(preferences, main.root.Items[1]->Items[0].get());
  EXPECT_EQ(preferences->GroupIndex, 4);
  EXPECT_EQ(LongHint(preferences->Hint), "Changes the settings of the program.");
  EXPECT_EQ(LongHint("Plain hint"), "Plain hint");
}

TEST(MenuModel, MenuBarSharesActionsAndBuildsTheRest) {
  TMainMenu main;
  main.root.Items[0]->Items[1]->Enabled = false;
  main.root.Items[1]->Items[0]->Visible = false;
  QMenuBar bar;
  int shown = 0;
  BuildMenuBar(bar, main.root, nullptr, [&] { ++shown; });
  const QList<QAction*> menus = bar.actions();
  ASSERT_EQ(menus.size(), 4);
  EXPECT_EQ(menus[0]->text(), "&File");
  EXPECT_FALSE(menus[0]->menu()->actions()[1]->isEnabled());
  EXPECT_FALSE(menus[1]->menu()->actions()[0]->isVisible());
  QMenu* tools = menus[2]->menu()->actions()[0]->menu();
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->actions()[0], &main.toolAction);
  EXPECT_TRUE(menus[2]->menu()->actions()[1]->isSeparator());
  emit tools->aboutToShow();
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace zt
