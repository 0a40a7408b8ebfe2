/*
 * Drives the program's main form through menu items, key presses, modal dialogs and received
 * command lines, and checks what its tools, documents and settings then show. The fixture supplies
 * FMain, FHooks, which notes calls such as opened files, and FWatcher, which notes the texts of
 * message boxes and can press Cancel in them. Where a test needs a form made under other
 * registrations or settings, it destroys FMain, changes them and calls MakeMainForm. References
 * taken from the old form end with it, so they are fetched again afterwards.
 */
#include "shell/MainForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QHelpEvent>
#include <QMenu>
#include <QTest>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/toolwindows/ToolManager.h"
#include "shell/tests/ShellFixture.h"

namespace zt {
namespace {

using MainForm = test::ShellFixture;
using test::WaitFor;

TEST_F(MainForm, MenusHoldTheToolActionsOfRegisteredToolsOnly) {
  const TMenuItem& menu = FMain->MainMenu();
  std::vector<std::string> captions;
  for (const auto& item : menu.Items) captions.push_back(item->Caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"&File", "&View", "&Window", "&Help"}));
  for (TToolKind kind : {TToolKind::tkLayer, TToolKind::tkFractal, TToolKind::tkMode, TToolKind::tkStatistics})
    EXPECT_TRUE(FMain->ToolAction(kind).isVisible()) << ToolClassName(kind);
  // Tools that are not registered still have their actions, hidden and disabled; the shortcut
  // check below reads one of them.
  for (TToolKind kind : {TToolKind::tkGradient, TToolKind::tkNetwork, TToolKind::tkCycling}) {
    EXPECT_FALSE(FMain->ToolAction(kind).isVisible()) << ToolClassName(kind);
    EXPECT_FALSE(FMain->ToolAction(kind).isEnabled());
  }
  EXPECT_EQ(FMain->ToolAction(TToolKind::tkLayer).shortcut(), QKeySequence("Shift+F2"));
  EXPECT_EQ(FMain->ToolAction(TToolKind::tkCycling).shortcut(), QKeySequence("Shift+F11"));
  EXPECT_EQ(FMain->ToolbarAction().text(), "Hide &Toolbar");

  // The help pages go to the registered help pages; web addresses that are not set hide their items.
  TMenuItem& help = *const_cast<TMenuItem&>(menu).FindGroup(7);
  help.FindCaption("&Getting Help")->OnClick();
  EXPECT_EQ(FHooks.Calls.back(), "help Html/help/gettinghelp.html");
  EXPECT_FALSE(help.FindCaption("Zentrovarium Web Site")->Visible);
  EXPECT_TRUE(help.FindCaption("A&bout...")->Enabled);
}

TEST_F(MainForm, WhatIsNotRegisteredDisablesItsCommands) {
  // The old form goes first, so that the menu checked below belongs to a form made with neither
  // service registered.
  FMain.reset();
  Register<IAboutWindows>(nullptr);
  Register<IHelpPages>(nullptr);
  MakeMainForm();
  TMenuItem& help = *const_cast<TMenuItem&>(FMain->MainMenu()).FindGroup(7);
  EXPECT_FALSE(help.FindCaption("A&bout...")->Enabled);
  EXPECT_FALSE(help.FindCaption("Zentrovarium &Help")->Enabled);
  EXPECT_FALSE(help.FindCaption("&Tutorials")->Enabled);
}

TEST_F(MainForm, HintsShowOnlyWhileTheSettingAsks) {
  // Counts the tooltip events that get as far as the widget. QApplication::sendEvent runs the
  // application's event filters before event(), so a count that stands still means the hint was
  // stopped on its way.
  class THinted : public QWidget {
   public:
    int Hints = 0;

   protected:
    bool event(QEvent* event) override {
      if (event->type() == QEvent::ToolTip) ++Hints;
      return QWidget::event(event);
    }
  } hinted;
  const auto hint = [&] {
    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&hinted, &event);
  };
  hint();
  EXPECT_EQ(hinted.Hints, 1);
  FMain.reset();
  UIConfigManager()->General().SetShowHints(false);
  MakeMainForm();
  hint();
  // Still 1: the second hint never reached the widget.
  EXPECT_EQ(hinted.Hints, 1);
  FMain.reset();
  UIConfigManager()->General().SetShowHints(true);
  MakeMainForm();
  hint();
  EXPECT_EQ(hinted.Hints, 2);
}

TEST_F(MainForm, EmptyStoreGivesTheDefaultToolLayoutAndASavedOneWins) {
  TToolManager& tools = FMain->ToolManager();
  ASSERT_EQ(tools.ToolCount(), 4);
  // Looks the tool up through the current form's manager, so neither this nor tools may be used
  // once FMain is reset.
  const auto tool = [&](TToolKind kind) -> TToolConfig& { return tools.ToolClasses(ToolClassName(kind)); };
  EXPECT_TRUE(tool(TToolKind::tkLayer).Docked() && tool(TToolKind::tkLayer).Visible());
  EXPECT_TRUE(tool(TToolKind::tkFractal).Docked() && tool(TToolKind::tkFractal).Visible());
  EXPECT_TRUE(tool(TToolKind::tkMode).Docked());
  EXPECT_FALSE(tool(TToolKind::tkMode).Visible());
  EXPECT_FALSE(tool(TToolKind::tkStatistics).Docked());
  const TRect statistics = tool(TToolKind::tkStatistics).FloatingRect();
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  // QRect's right() and bottom() name the last pixel inside, hence the + 1: an area 1920 wide from
  // 0 has right() 1919, and 1920 is passed.
  const TRect expected =
      FloatRectOnWorkArea({work.left(), work.top(), work.right() + 1, work.bottom() + 1}, 0.83f, 0.3f, 1.0f, 0.5f);
  EXPECT_EQ(std::tie(statistics.Left, statistics.Top, statistics.Right, statistics.Bottom),
            std::tie(expected.Left, expected.Top, expected.Right, expected.Bottom));
  // A fixed area pins the numbers whatever the screen: left 0.83 * 1920 = 1593.6 gives 1594, top
  // 0.3 * 1040 = 312 and right 1920. The bottom is 518, not the plain product 520.
  const TRect large = FloatRectOnWorkArea({0, 0, 1920, 1040}, 0.83f, 0.3f, 1.0f, 0.5f);
  EXPECT_EQ(std::tie(large.Left, large.Top, large.Right, large.Bottom), std::make_tuple(1594, 312, 1920, 518));

  // Both values are turned against the defaults checked above, so the new form can have them only
  // from the saved layout.
  tool(TToolKind::tkStatistics).SetDocked(true);
  tool(TToolKind::tkMode).SetVisible(true);
  FMain.reset();  // saves the layout
  MakeMainForm();
  TToolManager& again = FMain->ToolManager();
  EXPECT_TRUE(again.ToolClasses(ToolClassName(TToolKind::tkStatistics)).Docked());
  EXPECT_TRUE(again.ToolClasses(ToolClassName(TToolKind::tkMode)).Visible());
}

TEST_F(MainForm, ToolShortcutsToggleDockedToolsAndAreDeadUnderAModalDialog) {
  test::TTestDocumentForm* document = Document();
  TAdvDockBar& bar = *document->DockBar();
  TToolPanel& layer = bar.ToolClasses(ToolClassName(TToolKind::tkLayer));
  ASSERT_TRUE(layer.Visible());
  // The key goes to the document window, not to the main form that owns the action. The first
  // press hides the panel, the second shows it again.
  QTest::keyClick(document, Qt::Key_F2, Qt::ShiftModifier);
  EXPECT_FALSE(layer.Visible());
  QTest::keyClick(document, Qt::Key_F2, Qt::ShiftModifier);
  EXPECT_TRUE(layer.Visible());
  EXPECT_TRUE(FMain->ToolAction(TToolKind::tkLayer).isChecked());

  // A docked tool that is visible in a rolled-up bar shows: the bar rolls out.
  bar.RollUp();
  // Brings the checked state up to date with the rolled-up bar before it is read.
  FMain->UpdateActions();
  EXPECT_FALSE(FMain->ToolAction(TToolKind::tkLayer).isChecked());
  FMain->ToolAction(TToolKind::tkLayer).trigger();
  EXPECT_FALSE(bar.RolledUp());
  EXPECT_TRUE(layer.Visible());

  QDialog dialog(document);
  dialog.setModal(true);
  dialog.show();
  Activate(dialog);
  // Tells a panel that the dialog itself hid from one that the key toggled.
  ASSERT_TRUE(layer.Visible()) << "before the key";
  QTest::keyClick(&dialog, Qt::Key_F2, Qt::ShiftModifier);
  EXPECT_TRUE(layer.Visible());
  dialog.close();
}

TEST_F(MainForm, KeysOfOtherWindowsReachTheDocumentOnlyFromFixedSizeWindows) {
  test::TTestDocumentForm* document = Document();
  TToolConfig& statistics = FMain->ToolManager().ToolClasses(ToolClassName(TToolKind::tkStatistics));
  statistics.Show();
  TToolForm& floating = *statistics.Form();
  Activate(floating);
  // A floating tool window can be sized: the document's own commands stay out of its keys.
  QTest::keyClick(&floating, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(document->OwnActionRuns, 0);
  // The main form's tool actions still answer.
  QTest::keyClick(&floating, Qt::Key_F7, Qt::ShiftModifier);
  // Shift+F7 hides the very window that received the key.
  EXPECT_FALSE(statistics.Visible());

  QWidget fixed;
  fixed.setFixedSize(200, 100);
  fixed.show();
  Activate(fixed);
  QTest::keyClick(&fixed, Qt::Key_K, Qt::ControlModifier);
  // The count was 0 after the floating window's Ctrl+K, so this one run comes from the fixed
  // window.
  EXPECT_EQ(document->OwnActionRuns, 1);
  // Tools docked in the document window take keys of other windows too.
  const int runs = test::TTestToolForm::ActionRuns();
  // The count belongs to the class, not to one form, so only its growth is compared.
  QTest::keyClick(&fixed, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(test::TTestToolForm::ActionRuns(), runs + 1);
}

TEST_F(MainForm, ExitAsksEveryModifiedDocumentAndCancelKeepsThemAll) {
  test::TTestDocumentForm* first = Document("First");
  test::TTestDocumentForm* second = Document("Second");
  first->Modified = second->Modified = true;
  FWatcher.PressCancel = true;
  FMain->Exit();
  // One question for two modified documents: Cancel at the first ends the asking, and the second
  // document is not asked about.
  EXPECT_EQ(FWatcher.Texts.size(), 1u);
  EXPECT_FALSE(Terminated());
  EXPECT_EQ(DocumentList().size(), 2u);

  FWatcher.PressCancel = false;
  // Without this the Cancel round's text would count too, making 3 instead of 2.
  FWatcher.Texts.clear();
  FMain->Exit();
  EXPECT_EQ(FWatcher.Texts.size(), 2u);  // "&Save" for both
  EXPECT_TRUE(Terminated());
}

// The command line of a later start: options are skipped, relative names taken from its folder; an exception ends
// that command line and is shown; one that arrives during a modal dialog waits for the dialog to close.
TEST_F(MainForm, ReceivedCommandLinesOpenTheirDocumentsWhenNoModalDialogIsOpen) {
  Document();  // the program does not end while the error box runs its loop
  // Returns the openings and start-up actions noted since the last call, in order, and empties the
  // whole list, other calls included. Each check therefore sees only what came after the one
  // before.
  const auto opened = [this] {
    std::vector<std::string> calls;
    for (const std::string& call : FHooks.Calls)
      if (call.rfind("open ", 0) == 0 || call == "startup action") calls.push_back(call);
    FHooks.Calls.clear();
    return calls;
  };
  // Drops what making the form and the document noted.
  opened();
  // "-x" and "--server" open nothing, "a.zfr" becomes /home/u/a.zfr, the absolute name stays, and
  // "sub/../c.zfm" is tidied to /home/u/c.zfm. The ending picks the kind: fractal, parameters or
  // editor.
  FMain->ReceiveCommandLine("/home/u", {"-x", "a.zfr", "/abs/b.zpr", "sub/../c.zfm", "--server"});
  EXPECT_EQ(opened(),
            (std::vector<std::string>{"open fractal /home/u/a.zfr", "open parameters /abs/b.zpr", "open editor /home/u/c.zfm"}));
  // Without documents (and without a fractal window) the start-up action runs.
  FMain->ReceiveCommandLine("/home/u", {"-x"});
  // An empty command line counts as one without documents, just like one of options alone.
  FMain->ReceiveCommandLine("/home/u", {});
  EXPECT_EQ(opened(), (std::vector<std::string>{"startup action", "startup action"}));

  FHooks.FailingFile = "/home/u/bad.zfr";
  FMain->ReceiveCommandLine("/home/u", {"bad.zfr", "never.zfr"});
  // The failing file is noted before its exception; never.zfr after it is not tried.
  EXPECT_EQ(opened(), std::vector<std::string>{"open fractal /home/u/bad.zfr"});
  EXPECT_TRUE(WaitFor([&] { return FWatcher.Texts.size() == 1; }));

  QDialog dialog;
  dialog.setModal(true);
  dialog.show();
  // The wait below proves something only if the dialog really is modal by now.
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  FMain->ReceiveCommandLine("/", {"first.zfr"});
  FMain->ReceiveCommandLine("/", {"second.zfr"});
  // Events run during these 300 ms, so the command lines had time to open their files had they not
  // been held back.
  QTest::qWait(300);
  EXPECT_TRUE(opened().empty());
  dialog.close();
  // The check above emptied the list, so two calls here are new ones.
  EXPECT_TRUE(WaitFor([&] { return FHooks.Calls.size() >= 2; }));
  // Held command lines run in the order they arrived.
  EXPECT_EQ(opened(), (std::vector<std::string>{"open fractal /first.zfr", "open fractal /second.zfr"}));
}

}  // namespace
}  // namespace zt
