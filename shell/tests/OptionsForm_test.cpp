// The Preferences dialog offscreen, driven with QTest and closed by its buttons: the page it opens on, what each
// page shows of the settings and stores after OK (and only what changed reaches the store), Cancel, the checks of
// the number inputs (also on Enter before an input's delay ran out), the enable rules, the sound buttons, the
// colour, font, folder and entry pickers they call, the public formulas folder that keeps everything unstored,
// and the preview caches emptied at once.

#include "shell/options/OptionsForm.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "controls/widgets/ColorBoxes.h"
#include "controls/DrawingRoutines.h"
#include "controls/settings/FormPlacement.h"
#include "controls/widgets/SmallControls.h"
#include "controls/tests/TextFitSupport.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/InitializationManager.h"
#include "foundation/files/Paths.h"
#include "foundation/ProgramVersion.h"
#include "foundation/desktop/SpecialFolders.h"
#include "foundation/tests/TestEnvironment.h"
#include "document/PreviewCache.h"
#include "platform/SettingsStore.h"
#include "shell/EditorServices.h"
#include "shell/tests/support/EditorTestDoubles.h"
#include "shell/options/OptionsPages.h"
#include "shell/desktop/SessionBusDesktop.h"
#include "shell/ShellHooks.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// Looks a control up by its object name at any depth below the form. T defaults to QWidget, which
// is enough where a test just needs isEnabled or setFocus. The reference is valid as long as the
// form lives, so Child(TOptionsForm(), ...) may be used only within the same full expression.
template <class T = QWidget>
T& Child(const QWidget& form, const char* name) {
  T* child = form.findChild<T*>(name);
  // A missing name, or one whose control is of another class than T, throws and so ends the test
  // with the name in the message, instead of a crash on a null pointer further on.
  if (child == nullptr) throw std::runtime_error(std::string("no control ") + name);
  return *child;
}

// Replaces the field's text as a user does, leaving the focus in it.
void Type(QLineEdit& field, const QString& text) {
  // Taking the focus also takes it from the input edited before, so a row of Type calls lets each
  // earlier input finish its own edit as it would under a user's hands.
  field.setFocus();
  field.selectAll();
  // The Delete key empties the field even when the new text is empty; keyClicks with an empty
  // string types nothing and would leave the old text standing.
  QTest::keyClick(&field, Qt::Key_Delete);
  QTest::keyClicks(&field, text);
}

// Counts the change notifications of the configuration manager. The sender is ignored, as the
// tests ask how often listeners were told and not by whom.
class TNotifyCounter {
 public:
  void Changed(TObject*) { ++Count; }
  int Count = 0;
};

// Gives each test a new configuration manager and a listener on it. The members are constructed
// before SetUp and destroyed after TearDown, so the subscription made on FNotified in between
// always points to a living object.
class OptionsForm : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new manager per test keeps the values one test sets out of the next one; the tests below
    // rely on default values that they do not set themselves.
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    // The manager keeps a handler bound to the address of FNotified, so TearDown has to withdraw
    // exactly this handler.
    ConfigManager()->Subscribe(TNotifyEvent::Of<&TNotifyCounter::Changed>(&FNotified));
    // As the first start sets them up: OK refuses a public formulas folder outside the formula library.
    UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, "/f/");
    UIConfigManager()->Folder().SetFolders(TFolderType::foFormulaPublic, "/f/Public/");
  }
  // The fixture does not free the manager, and FNotified dies with the fixture. Without the
  // unsubscribe a later notification would reach a destroyed counter.
  void TearDown() override {
    ConfigManager()->Unsubscribe(TNotifyEvent::Of<&TNotifyCounter::Changed>(&FNotified));
  }

  static TFractalUIConfiguration& Fractal() { return UIConfigManager()->Fractal(); }
  // Shows the form and waits until it is the active window. Focus checks, Enter and Alt shortcuts
  // need that, since QApplication::focusWidget reports the focus of the active window. The ASSERT
  // leaves this function and not the calling test, which goes on with a failure recorded.
  static void Show(QDialog& form) {
    form.show();
    form.activateWindow();
    ASSERT_TRUE(test::WaitFor([&] { return QApplication::activeWindow() == &form; }));
  }
  // The page value is used directly as the tab index, so the order of TPage has to match the order
  // of the tabs.
  static void Page(const TOptionsForm& form, TOptionsForm::TPage page) {
    Child<QTabWidget>(form, "PageControl").setCurrentIndex(page);
  }
  // click() presses the button without moving the focus to it. An input that was typed in last
  // therefore still has the focus when OK runs, and its text has not gone through the check made
  // on leaving it.
  static void Ok(const TOptionsForm& form) { Child<QPushButton>(form, "OkButton").click(); }
  static void Cancel(const TOptionsForm& form) { Child<QPushButton>(form, "CancelButton").click(); }
  // The store's values as the independent reader prints them, each as "<last key>|<name>|<type>|<value>"; the
  // forms' placements left out.
  static std::set<std::string> StoredValues() {
    // The file name stands in single quotes so that the shell passes a path with spaces on as one
    // argument.
    const std::string command = "/usr/bin/python3 " ZT_SOURCE_DIR "/foundation/tests/read_settings.py '" +
                                platform::TSettingsStore(platform::TSettingsRoot::srCurrentUser).FileName() + "'";
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    char buffer[4096];
    // Reads in blocks of up to 4096 bytes until fread returns 0. The output may arrive in pieces
    // that end in the middle of a line, so it is collected whole before it is split.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    // pclose waits for the reader and returns its exit status; a reader that failed fails the test
    // here instead of passing for a store with few values.
    EXPECT_EQ(::pclose(pipe), 0);
    std::set<std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // The key ends at the first bar. Cutting it off first matters for the search of the last
      // backslash below, which must not find one inside a value.
      const std::string key = line.substr(0, line.find('|'));
      // Placements follow the window and the open page, not the settings, and would turn up as
      // changes in comparisons that expect none.
      if (key.find("\\Forms\\") != std::string::npos) continue;
      // Drops the parent keys: a key ending in \Fractal with the rest |MinThreads|integer|8
      // becomes Fractal|MinThreads|integer|8. A key without a backslash stays whole, as npos + 1
      // is 0.
      values.insert(line.substr(key.rfind('\\') + 1));
    }
    return values;
  }
  // The values in a that b lacks. std::set_difference needs both ranges sorted alike, which
  // std::set guarantees.
  static std::set<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> result;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(result, result.end()));
    return result;
  }
  // What a dialog session changed in the store: the values it wrote and the ones these replaced.
  struct TStoreChange {
    // Each entry carries its value, so a changed setting counts on both sides: MinThreads going
    // from 2 to 8 puts the line ending in 8 here and the line ending in 2 into Removed. A setting
    // written for the first time appears here alone.
    std::set<std::string> Added;
    std::set<std::string> Removed;
  };
  // Stores the configuration, shows the dialog, lets Edit work in it, closes it with OK (Accepted) or Cancel and
  // stores the configuration again.
  static TStoreChange Close(QDialog::DialogCode button, const std::function<void(TOptionsForm& form)>& edit) {
    // Brings the values the test has set, and the defaults, into the store first. Otherwise the
    // second Save would write them and they would be taken for changes made by the dialog.
    UIConfigManager()->Save();
    const std::set<std::string> before = StoredValues();
    {
      // The block destroys the dialog before the second Save, so anything it still does to the
      // configuration on its way out is part of the comparison.
      TOptionsForm form;
      Show(form);
      edit(form);
      if (button == QDialog::Accepted)
        Ok(form);
      else
        Cancel(form);
      // A dialog still visible here means that OK was refused, for instance by an input that
      // failed its check.
      EXPECT_FALSE(form.isVisible());
      EXPECT_EQ(form.result(), button);
    }
    // Saves after Cancel as well: a value the dialog had put into the configuration in memory
    // without storing it would reach the store now and show in the result.
    UIConfigManager()->Save();
    const std::set<std::string> after = StoredValues();
    return {Minus(after, before), Minus(before, after)};
  }

  // Declared first, so it is set up before the other members and taken down after them.
  test::TXdgFolders FFolders;
  // Deals with the modal windows a test does not answer itself: Press names the button for a
  // message box, Texts collects the messages shown, and CancelFileDialogs has to be turned off
  // before a test can answer a file dialog on its own.
  test::TModalWatcher FWatcher;
  TNotifyCounter FNotified;
  // Stands in for the entry browser: a test sets OnBrowseForEntry, which receives the current file
  // and entry by reference, may overwrite them, and returns true for a choice made.
  test::TTestBrowseDialogs FDialogs;
};

// The page survives in the form's stored placement. None of the dialogs here is shown or closed by
// a button, so destroying the dialog has to be enough to remember the page.
TEST_F(OptionsForm, OpensOnThePageItWasClosedOnAndOnTheFirstForAnyOtherStoredPage) {
  {
    TOptionsForm form;
    EXPECT_EQ(form.windowTitle(), "Preferences");
    EXPECT_EQ(form.size(), QSize(533, 415));
    auto& pages = Child<QTabWidget>(form, "PageControl");
    ASSERT_EQ(pages.count(), 9);
    const QStringList captions = {"Mouse",  "Fractal", "Defaults",    "Gradient", "Editor",
                                  "Syntax", "Browser", "Environment", "Folders"};
    for (int i = 0; i < pages.count(); ++i) {
      EXPECT_EQ(pages.tabText(i), captions[i]);
      EXPECT_TRUE(pages.isTabVisible(i)) << i;
    }
    // Nothing is stored yet for this dialog, so the first page is the fallback and not a
    // remembered one.
    EXPECT_EQ(pages.currentIndex(), 0);
    // Left on Defaults when the block ends; the next dialog has to open there.
    pages.setCurrentIndex(TOptionsForm::opDefaults);
  }
  // The temporary dialog lives until the end of the statement, long enough for the index to be
  // read from its child.
  EXPECT_EQ(Child<QTabWidget>(TOptionsForm(), "PageControl").currentIndex(), TOptionsForm::opDefaults);
  // A page that was never written opens the first.
  for (const int stored : {12, -1}) {
    SCOPED_TRACE(stored);
    // A bare widget that carries the dialog's object name makes the writer address the dialog's
    // own stored entry, so a page number no real dialog would write can be planted. With nine
    // pages the valid numbers are 0 to 8, and 12 and -1 miss them on either side.
    QWidget named;
    named.setObjectName("OptionsForm");
    AutoFormWriter(*ConfigManager(), named)->GetSerializer().SerializeInteger("ActivePage", stored);
    EXPECT_EQ(Child<QTabWidget>(TOptionsForm(), "PageControl").currentIndex(), 0);
  }
}

// Every label, check box and radio button of every page shows its whole text in the dialog's font, and no label
// that took more room for it lies over another control.
TEST_F(OptionsForm, EveryPageShowsItsTextsWhole) {
  TOptionsForm form;
  Show(form);
  // Comparing with an empty list, not testing for emptiness, makes a failure print the texts that
  // are cut off.
  EXPECT_EQ(test::CutOffTexts(form), std::vector<std::string>{});
  // findChildren goes through the whole tree, so the labels of the pages behind the current one
  // are checked too.
  for (const QLabel* label : form.findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    // Direct children of the same parent only, because geometry() is relative to the parent and
    // rectangles of different parents cannot be compared. The test uses isHidden and not
    // isVisible, which is false for each control on a page that is not current and would leave
    // those pages unchecked.
    for (const QWidget* sibling : label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (sibling != label && !sibling->isHidden()) {
        EXPECT_FALSE(sibling->geometry().intersects(label->geometry()))
            << label->objectName().toStdString() << " lies over " << sibling->objectName().toStdString();
      }
  }
}

TEST_F(OptionsForm, SwitchingToTheMousePageFocusesAndSelectsItsFirstRow) {
  TOptionsForm form;
  auto& list = Child<QTreeView>(form, "ActionList");
  // Row 5 is a starting point that differs from the expected row 0, so the result cannot come from
  // the list never having moved.
  list.setCurrentIndex(list.model()->index(5, 0));
  // The dialog opens on the Mouse page, and setting the current index again would signal no
  // change. Going away first makes the return a real page switch.
  Page(form, TOptionsForm::opFractal);
  Page(form, TOptionsForm::opMouse);
  EXPECT_EQ(list.currentIndex().row(), 0);
  // A selection model keeps the current index and the selection apart; moving just one of them
  // would leave the highlight on another row than the one being edited.
  ASSERT_EQ(list.selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(list.selectionModel()->selectedRows().front().row(), 0);
  EXPECT_EQ(Child<TAdvLabel>(form, "ActionLabel").Caption(), "Left-drag &action:");
}

// Edits three pages and compares the store line by line, so a setting that OK writes with another
// value by accident fails the test as surely as one it forgets.
TEST_F(OptionsForm, OkStoresExactlyTheChangedValuesAndNotifiesOnce) {
  // The limits start at 2 and 4. The dialog then gets a minimum of 16 and a maximum of 8, and both
  // are stored as 8: the minimum is brought down to the maximum.
  Fractal().SetMinThreads(2);
  Fractal().SetMaxThreads(4);
  test::TTestColorDialogs colors;
  // Answers the colour picker. 0x563412 is 5649426 in decimal, the number expected in the store
  // below.
  colors.OnSelectColor = [](TColor) { return TColor(0x563412); };
  // OK stores the templates as the Editor page lists them: sorted by pattern.
  UIConfigManager()->Editor().Templates().Sort();
  const TStoreChange change = Close(QDialog::Accepted, [](TOptionsForm& form) {
    auto& list = Child<QTreeView>(form, "ActionList");
    list.setCurrentIndex(list.model()->index(1, 0));
    auto& action = Child<QComboBox>(form, "ActionInput");
    // The Down key moves the combo box one item on, as a user does, and emits activated as well,
    // which setCurrentIndex would not. From Zoom, item 3, it goes to Rotate, item 4, and 4 is what
    // is stored for the shift drag.
    action.setFocus();
    QTest::keyClick(&action, Qt::Key_Down);
    Type(Child<QLineEdit>(form, "AnimationDurationInput"), "2.5");
    Page(form, TOptionsForm::opFractal);
    Type(Child<QLineEdit>(form, "MinThreadsInput"), "16");
    Type(Child<QLineEdit>(form, "MaxThreadsInput"), "8");
    QTest::mouseClick(&Child(form, "BackgroundBox"), Qt::LeftButton);
    Child<QCheckBox>(form, "RenderSoundCheck").click();
    Page(form, TOptionsForm::opDefaults);
    // The focus is still in this input when OK is clicked, so 1024 reaches the store only if OK
    // takes over a text that was not left yet.
    Type(Child<QLineEdit>(form, "WidthInput"), "1024");
  });
  // One notification for eight stored changes: listeners are told once, after the dialog has
  // finished, and not per value. The two calls of Save in Close add none.
  EXPECT_EQ(FNotified.Count, 1);
  const std::set<std::string> expected = {
      "Fractal|MouseLeftShiftClick|integer|4", "Fractal|AnimationDuration|integer|2500",
      "Fractal|MinThreads|integer|8",          "Fractal|MaxThreadsEx|integer|8",
      "Fractal|FormBackgroundColor|integer|5649426", "Render|SoundEnabled|integer|1",
      "Fractal|DefaultWidth|integer|1024",
      // The first-run value of the association check shows as on and is stored as such.
      "General|CheckAssocAtStartup|integer|1"};
  EXPECT_EQ(change.Added, expected);
  // As many lines removed as added: each change replaced a value that Save had already written,
  // and no value appeared for the first time or vanished.
  EXPECT_EQ(change.Removed.size(), expected.size());
}

// Touches five pages, including the parts that work on lists and attributes, so that an edit made
// directly on the configuration instead of on the dialog's own state comes to light.
TEST_F(OptionsForm, CancelChangesNothingAndTellsNobody) {
  // Picks a file and an entry, which the Gradient page shows; the configuration must still have an
  // empty entry afterwards.
  FDialogs.OnBrowseForEntry = [](TFileTypeId, std::string& fileName, std::string& entry) {
    fileName = "/g/Other.zgr";
    entry = "Other";
    return true;
  };
  const TStoreChange change = Close(QDialog::Rejected, [](TOptionsForm& form) {
    auto& list = Child<QTreeView>(form, "ActionList");
    list.setCurrentIndex(list.model()->index(1, 0));
    auto& action = Child<QComboBox>(form, "ActionInput");
    action.setFocus();
    QTest::keyClick(&action, Qt::Key_Down);
    Child<QRadioButton>(form, "AnimationOffRadio").click();
    Page(form, TOptionsForm::opFractal);
    Type(Child<QLineEdit>(form, "MaxWidthInput"), "640");
    Child<QCheckBox>(form, "OpenGLCheck").click();
    Page(form, TOptionsForm::opGradient);
    Child<QPushButton>(form, "GradientBrowseButton").click();
    Page(form, TOptionsForm::opEditor);
    Child<QPushButton>(form, "DeleteTemplateButton").click();
    Child<QPushButton>(form, "AddTemplateButton").click();
    Type(Child<QLineEdit>(form, "DescriptionInput"), "new");
    Child<QCheckBox>(form, "AutoIndentCheck").click();
    Page(form, TOptionsForm::opSyntax);
    Child<QCheckBox>(form, "BoldCheck").click();
    Child<QCheckBox>(form, "TokenForegroundDefaultCheck").click();
  });
  // Zoom is the default of the shift drag; the Down key above had moved the dialog's combo box to
  // the next action.
  EXPECT_EQ(Fractal().GetMouseLeft(TMouseActionEvent::meShiftClick), TMouseAction::maZoom);
  EXPECT_EQ(UIConfigManager()->Gradient().DefaultEntry(), "");
  EXPECT_EQ(UIConfigManager()->Editor().Templates().Count(), TEditorTemplateList::kDefaultCount);
  // By default comments are italic in 0x808080. Bold and the default foreground colour were
  // clicked on the Syntax page, and neither may show here.
  const THighlighterAttribute& comment = *UIConfigManager()->Editor().Attributes().GetAttribute(TTokenKind::tkComment);
  EXPECT_EQ(comment.Style, kFontItalic);
  EXPECT_EQ(comment.Foreground, 0x808080);
  EXPECT_EQ(FNotified.Count, 0);
  // The lines carry the stored values, so this also notices a template that was exchanged for
  // another while the number of templates stayed the same.
  EXPECT_TRUE(change.Added.empty());
  EXPECT_TRUE(change.Removed.empty());
}

TEST_F(OptionsForm, EnterOnAnUncheckedTextKeepsTheDialogOpenAndStoresNothing) {
  Fractal().SetMaxThreads(4);
  // Three ways to fail: no number at all, a number above the range and a number below it.
  for (const QString text : {"abc", "100000", "0"}) {
    SCOPED_TRACE(text.toStdString());
    TOptionsForm form;
    Show(form);
    Page(form, TOptionsForm::opFractal);
    auto& input = Child<QLineEdit>(form, "MaxThreadsInput");
    Type(input, text);
    // Return arrives right after the typing, before the input's delay has run out, so the check
    // has to happen on the way to accepting the dialog. A check left to the delay alone would come
    // too late.
    QTest::keyClick(&input, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    // The last valid text is back, and the focus stays in the input so that the user can type
    // again at once.
    EXPECT_EQ(input.text(), "4");
    EXPECT_EQ(QApplication::focusWidget(), &input);
    EXPECT_EQ(FNotified.Count, 0);
    EXPECT_EQ(Fractal().MaxThreads(), 4);
    // OK by the keyboard once the text is a valid one.
    Type(input, "6");
    // The same key closes the dialog now, which shows that the refusal above left nothing behind
    // that blocks a valid value.
    QTest::keyClick(&input, Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Fractal().MaxThreads(), 6);
    // The next round builds its dialog from the configuration and expects 4 and no notifications,
    // so both are put back before it starts.
    Fractal().SetMaxThreads(4);
    FNotified.Count = 0;
  }
}

TEST_F(OptionsForm, OkPutsBackAFailingInputAndStaysOnItsPage) {
  TOptionsForm form;
  Show(form);
  Page(form, TOptionsForm::opFractal);
  auto& input = Child<QLineEdit>(form, "PreviewSpeedInput");
  // Moves away from the Fractal page, so that the return to it below is the work of accept and not
  // just the page that was open anyway.
  Page(form, TOptionsForm::opDefaults);
  // A text no check saw (OK pressed without the focus leaving the input).
  input.setText("75");
  // Calls what the OK button leads to directly. setText emits no textEdited and the input never
  // had the focus, so accept is the first to look at the 75.
  form.accept();
  EXPECT_TRUE(form.isVisible());
  // The page is switched first, as an input on a page in the background could not show the focus
  // it gets.
  EXPECT_EQ(Child<QTabWidget>(form, "PageControl").currentIndex(), TOptionsForm::opFractal);
  EXPECT_EQ(input.text(), "10");
  EXPECT_EQ(QApplication::focusWidget(), &input);
  EXPECT_EQ(FNotified.Count, 0);
  Cancel(form);
}

TEST_F(OptionsForm, TheMousePageListsTwelveDragsAndEditsTheirActions) {
  TOptionsForm form;
  Show(form);
  auto& list = Child<QTreeView>(form, "ActionList");
  const QAbstractItemModel& model = *list.model();
  // Rows 0 to 5 are the left button and rows 6 to 11 the right one, both in the same order of
  // modifier keys. A row is therefore the button's offset, 0 or 6, plus the position of the
  // modifier: Shift + Right-drag is 6 + 1 = 7.
  const QStringList events = {"Left-drag",
                              "Shift + Left-drag",
                              "Ctrl + Left-drag",
                              "Alt + Left-drag",
                              "Shift + Ctrl + Left-drag",
                              "Ctrl + Alt + Left-drag",
                              "Right-drag",
                              "Shift + Right-drag",
                              "Ctrl + Right-drag",
                              "Alt + Right-drag",
                              "Shift + Ctrl + Right-drag",
                              "Ctrl + Alt + Right-drag"};
  // The default action of each row. Apart from the popup menu on a plain right drag, the right
  // button starts without actions.
  const QStringList actions = {"Select",    "Zoom",      "Drag",      "Rotate",    "Stretch",   "Skew",
                               "Popup menu", "(nothing)", "(nothing)", "(nothing)", "(nothing)", "(nothing)"};
  ASSERT_EQ(model.rowCount(), 12);
  for (int row = 0; row < 12; ++row) {
    EXPECT_EQ(model.index(row, 0).data().toString(), events[row]);
    EXPECT_EQ(model.index(row, 1).data().toString(), actions[row]);
  }
  auto& action = Child<QComboBox>(form, "ActionInput");
  // The combo box lists the actions in an order of its own, not in the order of the rows: Drag
  // stands before Zoom here and after it above.
  const QStringList names = {"(nothing)", "Select", "Drag", "Zoom", "Rotate", "Stretch", "Skew", "Popup menu"};
  ASSERT_EQ(action.count(), names.size());
  for (int i = 0; i < action.count(); ++i) EXPECT_EQ(action.itemText(i), names[i]);

  list.setCurrentIndex(model.index(1, 0));
  EXPECT_EQ(Child<TAdvLabel>(form, "ActionLabel").Caption(), "Shift + Left-drag &action:");
  EXPECT_EQ(action.currentText(), "Zoom");
  action.setFocus();
  QTest::keyClick(&action, Qt::Key_Down);
  // The edit of row 1 has to survive the way to row 7 and back. The list shows it at once, while
  // the configuration is read only after OK.
  list.setFocus();
  list.setCurrentIndex(model.index(7, 0));
  EXPECT_EQ(action.currentText(), "(nothing)");
  list.setCurrentIndex(model.index(1, 0));
  EXPECT_EQ(action.currentText(), "Rotate");
  EXPECT_EQ(model.index(1, 1).data().toString(), "Rotate");
  // Ctrl+A belongs to the Editor page only: the list gains nothing.
  QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(model.rowCount(), 12);
  Ok(form);
  // Row 1 was edited and took the item after Zoom. Row 7 was merely visited, and showing its
  // action in the combo box must not write anything to it.
  EXPECT_EQ(Fractal().GetMouseLeft(TMouseActionEvent::meShiftClick), TMouseAction::maRotate);
  EXPECT_EQ(Fractal().GetMouseRight(TMouseActionEvent::meShiftClick), TMouseAction::maNothing);
}

TEST_F(OptionsForm, TheAnimatedZoomControlsFollowTheRadiosAndTheSizeCheck) {
  TOptionsForm form;
  const char* radios[] = {"AnimationOffRadio", "AnimationSingleRadio", "AnimationAlwaysRadio"};
  // One step of the sequence. Radio is an index into radios, Limit the wanted state of the size
  // check, and the rest is what must be enabled afterwards.
  struct TCase {
    int Radio;
    bool Limit;
    // The rule behind the table: the size check is enabled unless animation is off, width and
    // height need that check enabled and checked, and the duration depends on the radio alone.
    // With Always and no limit the sizes are off while the duration stays on.
    bool LimitEnabled, SizeEnabled, DurationEnabled;
  } const cases[] = {
      {0, true, false, false, false},
      {1, true, true, true, true},
      {2, false, true, false, true},
      {0, false, false, false, false},
      {2, true, true, true, true},
  };
  auto& limit = Child<QCheckBox>(form, "AnimationLimitCheck");
  // The cases share one dialog and run in order, so each also covers the change from the state
  // before it, such as the return to Off from Always.
  for (const TCase& c : cases) {
    SCOPED_TRACE(radios[c.Radio]);
    Child<QRadioButton>(form, radios[c.Radio]).click();
    if (limit.isChecked() != c.Limit) {
      // Clicking a disabled check does nothing; its state is set as a stored one would be.
      if (limit.isEnabled())
        limit.click();
      else
        limit.setChecked(c.Limit);
    }
    EXPECT_EQ(limit.isEnabled(), c.LimitEnabled);
    EXPECT_EQ(Child(form, "AnimationWidthInput").isEnabled(), c.SizeEnabled);
    EXPECT_EQ(Child(form, "AnimationHeightInput").isEnabled(), c.SizeEnabled);
    EXPECT_EQ(Child(form, "AnimationDurationInput").isEnabled(), c.DurationEnabled);
  }
}

TEST_F(OptionsForm, TheMousePageStoresDurationZoomFactorsAndSwitchOptions) {
  TOptionsForm form;
  Show(form);
  auto& duration = Child<QLineEdit>(form, "AnimationDurationInput");
  EXPECT_EQ(duration.text(), "1");
  // 0.05 seconds is refused when the input is left.
  Type(duration, "0.05");
  // Moving the focus ends the edit. The width input has to be enabled for that, since setFocus
  // does nothing on a disabled widget.
  Child(form, "AnimationWidthInput").setFocus();
  EXPECT_EQ(duration.text(), "1");
  // Shown in seconds and stored in milliseconds: 2.5 becomes 2500, just as the default of 1000
  // appeared as 1.
  Type(duration, "2.5");
  // Items 3 and 4 are 5x and 6x. The two factors get different items, so a mix-up of the two combo
  // boxes would be noticed.
  Child<QComboBox>(form, "ZoomFactorInput").setCurrentIndex(3);
  Child<QComboBox>(form, "ZoomShiftFactorInput").setCurrentIndex(4);
  Child<QRadioButton>(form, "ZoomCenterRadio").click();
  auto& size = Child<QCheckBox>(form, "SwitchSizeCheck");
  EXPECT_TRUE(size.isEnabled());
  // Disables the size check but leaves it checked, and OK reads the check and not its enabled
  // state.
  Child<QRadioButton>(form, "SwitchSameRadio").click();
  EXPECT_FALSE(size.isEnabled());
  EXPECT_TRUE(size.isChecked());
  Child<QCheckBox>(form, "SwitchGradientCheck").click();
  Ok(form);
  EXPECT_EQ(Fractal().AnimationDuration(), 2500);
  EXPECT_EQ(Fractal().ZoomFactor(), TZoomFactor::zoom5x);
  EXPECT_EQ(Fractal().ZoomShiftFactor(), TZoomFactor::zoom6x);
  EXPECT_EQ(Fractal().ZoomDestination(), TZoomDestination::zoomToCenter);
  // The size check counts while disabled.
  EXPECT_EQ(Fractal().SwitchOptions(), swOriginalSize | swOriginalColoring);
  // A second dialog built from the stored values must come up in the same state, including the
  // size check disabled by the radio.
  TOptionsForm again;
  EXPECT_TRUE(Child<QRadioButton>(again, "SwitchSameRadio").isChecked());
  EXPECT_FALSE(Child(again, "SwitchSizeCheck").isEnabled());
  EXPECT_TRUE(Child<QRadioButton>(again, "ZoomCenterRadio").isChecked());
  EXPECT_EQ(Child<QComboBox>(again, "ZoomShiftFactorInput").currentText(), "6x");
}

TEST_F(OptionsForm, EachArbitraryPrecisionValueSelectsItsRadioAndComesBackAfterOk) {
  const char* radios[] = {"PrecisionNeverRadio", "PrecisionNecessaryRadio", "PrecisionAlwaysRadio"};
  for (int value = 0; value < 3; ++value) {
    SCOPED_TRACE(value);
    // The radios take their state from the configuration when the dialog is constructed, so the
    // value has to be set first.
    Fractal().SetArbitraryPrecision(static_cast<TArbitraryPrecision>(value));
    TOptionsForm form;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Child<QRadioButton>(form, radios[i]).isChecked(), i == value);
    // Changes the configuration behind the open dialog to a different value, 2 becoming 0 for
    // instance. If OK wrote nothing, the final check would find that other value; without this
    // line it would pass either way.
    Fractal().SetArbitraryPrecision(static_cast<TArbitraryPrecision>((value + 1) % 3));
    Ok(form);
    EXPECT_EQ(Fractal().ArbitraryPrecision(), static_cast<TArbitraryPrecision>(value));
  }
}

// Replaces the sound player by a script that writes down its first argument, so the test needs no
// audio and can see exactly which files were played.
TEST_F(OptionsForm, TheSoundButtonsFollowTheirChecksAndTestPlaysTheChosenFile) {
  const test::TScratchFolder folder;
  const fs::path played = fs::path(folder.Path()) / "played.txt";
  {
    // The block closes the stream, so the script is complete on disk and no longer open for
    // writing when it is started.
    std::ofstream player(fs::path(folder.Path()) / "pw-play");
    player << "#!/bin/sh\necho \"$1\" >> '" << played.string() << "'\n";
  }
  // A new file has no execute permission, and without it the script could not be run from PATH.
  fs::permissions(fs::path(folder.Path()) / "pw-play", fs::perms::owner_all);
  test::TScopedEnvironment path;
  // PATH holds the scratch folder alone, so no real player can be found. The script still works,
  // as /bin/sh is named by its full path and echo is built into the shell.
  path.Set("PATH", folder.Path());
  // Reads the file anew at each call. Until the script has run the file does not exist, and the
  // result is an empty list.
  const auto playedLines = [&] {
    std::vector<std::string> lines;
    std::ifstream in(played);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };

  // The fractal sound starts off with a file and the render sound starts on without one, which
  // gives the two groups of buttons opposite states at the start.
  Fractal().SetSoundEnabled(false);
  Fractal().SetSoundFile("/sounds/fractal done.wav");
  UIConfigManager()->Render().SetSoundEnabled(true);
  UIConfigManager()->Render().SetSoundFile("");
  TOptionsForm form;
  for (const char* name : {"FractalSoundTestButton", "FractalSoundSelectButton"})
    EXPECT_FALSE(Child(form, name).isEnabled()) << name;
  for (const char* name : {"RenderSoundTestButton", "RenderSoundSelectButton"})
    EXPECT_TRUE(Child(form, name).isEnabled()) << name;
  Child<QCheckBox>(form, "FractalSoundCheck").click();
  Child<QCheckBox>(form, "RenderSoundCheck").click();
  EXPECT_TRUE(Child(form, "FractalSoundTestButton").isEnabled());
  EXPECT_FALSE(Child(form, "RenderSoundSelectButton").isEnabled());
  // On again, since the test button would otherwise be disabled and its click would do nothing,
  // whatever it does with an empty name.
  Child<QCheckBox>(form, "RenderSoundCheck").click();

  // An empty name plays nothing; the fractal's sound plays its file.
  Child<QPushButton>(form, "RenderSoundTestButton").click();
  Child<QPushButton>(form, "FractalSoundTestButton").click();
  // The player is a process of its own and may finish some time after the click.
  ASSERT_TRUE(test::WaitFor([&] { return !playedLines().empty(); }));
  // Waiting for the first line is not enough to show that there is no second one; the pause gives
  // a sound played by mistake time to be written down.
  QTest::qWait(200);
  // Exactly one line: the button with the empty name started nothing, and the name with a space
  // arrived as a single argument.
  EXPECT_EQ(playedLines(), std::vector<std::string>{"/sounds/fractal done.wav"});

  // Select takes the file chosen in the open dialog.
  const std::string chosen = folder.Path() + "/bell.wav";
  test::WriteFile(chosen, "RIFF");
  // Left on, the watcher would cancel the open dialog before the test could answer it.
  FWatcher.CancelFileDialogs = false;
  // The click blocks inside the modal dialog until that is closed. AnswerModal therefore gets the
  // opening and the answer as two functions and reports whether the expected kind of dialog came
  // up.
  EXPECT_TRUE(test::AnswerModal<QFileDialog>([&] { Child<QPushButton>(form, "RenderSoundSelectButton").click(); },
                                             [&](QFileDialog& dialog) {
                                               EXPECT_EQ(dialog.windowTitle(), "Select sound file");
                                               EXPECT_EQ(dialog.nameFilters(),
                                                         QStringList({"Sound files (*.wav)", "All files (*)"}));
                                               EXPECT_EQ(dialog.defaultSuffix(), "wav");
                                               // The dialog lists the folder on a thread of its own; until
                                               // the file is listed it is not selected and OK does nothing.
                                               const bool selected = test::WaitFor([&] {
                                                 dialog.selectFile(QString::fromStdString(chosen));
                                                 return !dialog.selectedFiles().isEmpty();
                                               });
                                               EXPECT_TRUE(selected);
                                               // QFileDialog declares accept as protected, so the
                                               // call goes through QDialog, where it is public and
                                               // virtual. If the file never got selected the dialog
                                               // is rejected, because leaving it open would keep
                                               // the click from returning.
                                               if (selected)
                                                 static_cast<QDialog&>(dialog).accept();
                                               else
                                                 static_cast<QDialog&>(dialog).reject();
                                             }));
  Ok(form);
  EXPECT_TRUE(Fractal().SoundEnabled());
  EXPECT_EQ(Fractal().SoundFile(), "/sounds/fractal done.wav");
  EXPECT_TRUE(UIConfigManager()->Render().SoundEnabled());
  EXPECT_EQ(UIConfigManager()->Render().SoundFile(), chosen);
}

TEST_F(OptionsForm, TheColourBoxTakesTheColourThePickerReturns) {
  Fractal().SetFormBackgroundColor(0x929292);
  // Collects the colour each picker was opened with, to show that it starts from the colour the
  // box has at that moment and not from the stored one.
  std::vector<TColor> asked;
  test::TTestColorDialogs colors;
  colors.OnSelectColor = [&](TColor color) {
    asked.push_back(color);
    return TColor(0x0080FF);
  };
  TOptionsForm form;
  auto& box = Child<TAdvCustomColorBox>(form, "BackgroundBox");
  QTest::mouseClick(&box, Qt::LeftButton);
  EXPECT_EQ(box.Color(), TColor(0x0080FF));
  colors.OnSelectColor = [&](TColor color) {
    asked.push_back(color);
    return TColor(0x102030);
  };
  Child<QPushButton>(form, "BackgroundButton").click();
  // The click on the box started from the stored 0x929292, the button from the 0x0080FF chosen
  // before it. Box and button thus work on the same colour, and the last choice, 0x102030, is the
  // one stored.
  EXPECT_EQ(asked, (std::vector<TColor>{0x929292, 0x0080FF}));
  Ok(form);
  EXPECT_EQ(Fractal().FormBackgroundColor(), TColor(0x102030));
}

TEST_F(OptionsForm, TheDefaultsPageStoresSizeResolutionCopyrightAndParameterSet) {
  UIConfigManager()->General().SetOwner("Ann Example");
  // The check box states the opposite of the setting: using the parameter size means no override,
  // so it starts unchecked with the aspect check disabled.
  Fractal().SetUseParameterSize(true);
  Fractal().SetUseParameterAspect(true);
  // A file below the application data folder, so that its path has a shorter, portable form that
  // differs from the full one.
  const std::string file = (fs::path(GetApplicationDataFolder()) / "Parameters").string() + "/My Set.zpr";
  Fractal().SetDefaultFile(file);
  Fractal().SetDefaultEntry("First");
  TOptionsForm form;
  Show(form);
  Page(form, TOptionsForm::opDefaults);

  auto& sizeOverride = Child<QCheckBox>(form, "SizeOverrideCheck");
  auto& aspect = Child<QCheckBox>(form, "AspectCheck");
  EXPECT_FALSE(sizeOverride.isChecked());
  EXPECT_FALSE(aspect.isEnabled());
  sizeOverride.click();
  EXPECT_TRUE(aspect.isEnabled());
  aspect.click();
  // The aspect check was turned off while it was enabled and is now disabled again. Its state
  // still counts on OK, where the aspect setting is expected to be false.
  sizeOverride.click();
  EXPECT_FALSE(aspect.isEnabled());

  auto& resolution = Child<QLineEdit>(form, "ResolutionInput");
  EXPECT_EQ(resolution.text(), "300");
  // Valid are 1 to 10000 with both ends included and with a decimal point; a decimal comma and an
  // empty text are refused. The first element fixes the type of the list, and the others are
  // converted to it.
  for (const auto& [text, valid] : {std::pair{"1", true}, {"10000", true}, {"72.5", true}, {"0.5", false},
                                    {"10000.5", false}, {"", false}, {"1,5", false}}) {
    SCOPED_TRACE(text);
    // Each text starts from an accepted 300. Without this step a refused text would return to the
    // one accepted before it, 72.5 in the case of 0.5.
    Type(resolution, "300");
    sizeOverride.setFocus();
    Type(resolution, text);
    sizeOverride.setFocus();
    EXPECT_EQ(resolution.text(), valid ? QString(text) : QString("300"));
  }

  auto& copyright = Child<QLineEdit>(form, "CopyrightInput");
  auto& sample = Child<QLineEdit>(form, "SampleInput");
  EXPECT_EQ(sample.text().toStdString(), FormatCopyright("Copyright", "Ann Example"));
  Type(copyright, "Made");
  EXPECT_EQ(sample.text().toStdString(), FormatCopyright("Made", "Ann Example"));
  // One key more, and the sample follows without the input being left.
  QTest::keyClick(&copyright, Qt::Key_Backspace);
  EXPECT_EQ(sample.text().toStdString(), FormatCopyright("Mad", "Ann Example"));

  auto& fileInput = Child<QLineEdit>(form, "FileInput");
  EXPECT_EQ(fileInput.text().toStdString(), EncodeSpecialFolderPath(file));
  // Makes sure the path really was shortened; the comparison above would also hold if the encoding
  // returned its argument unchanged.
  EXPECT_NE(fileInput.text().toStdString(), file);
  const std::string picked = (fs::path(GetApplicationDataFolder()) / "Parameters").string() + "/Other.zpr";
  // The picker gets the full path and not the portable text shown in the input, so the page has to
  // translate in both directions.
  FDialogs.OnBrowseForEntry = [&](TFileTypeId type, std::string& fileName, std::string& entry) {
    EXPECT_EQ(type, TFileTypeId::fiParameters);
    EXPECT_EQ(fileName, file);
    EXPECT_EQ(entry, "First");
    fileName = picked;
    entry = "Second";
    return true;
  };
  Child<QPushButton>(form, "BrowseButton").click();
  EXPECT_EQ(fileInput.text().toStdString(), EncodeSpecialFolderPath(picked));
  EXPECT_EQ(Child<QLineEdit>(form, "EntryInput").text(), "Second");

  Child<QPlainTextEdit>(form, "CommentsInput").setPlainText("one\ntwo");
  Ok(form);
  EXPECT_TRUE(Fractal().UseParameterSize());
  EXPECT_FALSE(Fractal().UseParameterAspect());
  EXPECT_EQ(Fractal().DefaultResolution(), 300);
  EXPECT_EQ(Fractal().DefaultCopyright(), "Mad");
  EXPECT_EQ(Fractal().DefaultComments(), "one\ntwo");
  // The configuration holds the full path again, although the input showed the portable one.
  EXPECT_EQ(Fractal().DefaultFile(), picked);
  EXPECT_EQ(Fractal().DefaultEntry(), "Second");
}

TEST_F(OptionsForm, TheGradientPageKeepsFileAndEntryInPortableFormAndStoresEmptyBoxesEmpty) {
  const std::string file = (fs::path(GetApplicationDataFolder()) / "Gradients").string() + "/Warm.zgr";
  UIConfigManager()->Gradient().SetDefaultFile(file);
  UIConfigManager()->Gradient().SetDefaultEntry("Sunset");
  const std::string picked = (fs::path(GetApplicationDataFolder()) / "Gradients").string() + "/Cold.zgr";
  FDialogs.OnBrowseForEntry = [&](TFileTypeId type, std::string& fileName, std::string& entry) {
    EXPECT_EQ(type, TFileTypeId::fiGradient);
    EXPECT_EQ(fileName, file);
    EXPECT_EQ(entry, "Sunset");
    fileName = picked;
    entry = "Ice";
    return true;
  };
  {
    TOptionsForm form;
    Page(form, TOptionsForm::opGradient);
    auto& fileInput = Child<QLineEdit>(form, "GradientFileInput");
    EXPECT_EQ(fileInput.text().toStdString(), EncodeSpecialFolderPath(file));
    // Without a difference between the two forms the checks around it would prove nothing about
    // the translation.
    EXPECT_NE(fileInput.text().toStdString(), file);
    EXPECT_EQ(Child<QLineEdit>(form, "GradientEntryInput").text(), "Sunset");
    Child<QPushButton>(form, "GradientBrowseButton").click();
    EXPECT_EQ(fileInput.text().toStdString(), EncodeSpecialFolderPath(picked));
    Ok(form);
  }
  EXPECT_EQ(UIConfigManager()->Gradient().DefaultFile(), picked);
  EXPECT_EQ(UIConfigManager()->Gradient().DefaultEntry(), "Ice");
  // A new dialog on the values just stored, this time to clear both boxes.
  TOptionsForm form;
  Show(form);
  Page(form, TOptionsForm::opGradient);
  Type(Child<QLineEdit>(form, "GradientFileInput"), "");
  Type(Child<QLineEdit>(form, "GradientEntryInput"), "");
  Ok(form);
  // An emptied box must come back as an empty string, meaning no default gradient, and not be
  // completed to some folder.
  EXPECT_EQ(UIConfigManager()->Gradient().DefaultFile(), "");
  EXPECT_EQ(UIConfigManager()->Gradient().DefaultEntry(), "");
}

TEST_F(OptionsForm, TheEditorPageStoresTabsOptionsAndTheFontChosenOnlyOnOk) {
  TEditorUIConfiguration& editor = UIConfigManager()->Editor();
  // Name, size in points and style, with 0 for a plain font.
  editor.Font() = {"Monospace", 10, 0};
  editor.SetTabSize(4);
  editor.SetTabCharacters(false);
  editor.SetSmartHome(true);
  editor.SetLineNumbers(false);
  TOptionsForm form;
  Show(form);
  Page(form, TOptionsForm::opEditor);
  EXPECT_TRUE(Child<QCheckBox>(form, "SmartHomeCheck").isChecked());
  EXPECT_FALSE(Child<QCheckBox>(form, "LineNumbersCheck").isChecked());
  auto& tabSize = Child<QLineEdit>(form, "TabSizeInput");
  EXPECT_EQ(tabSize.text(), "4");
  // Valid sizes are 1 to 16. The steps build on each other: 0 returns to 4, 1 is taken, 17 returns
  // to 1 and 16 is taken, which is the size stored at the end.
  for (const auto& [text, valid] : {std::pair{"0", false}, {"1", true}, {"17", false}, {"16", true}}) {
    SCOPED_TRACE(text);
    const QString before = tabSize.text();
    Type(tabSize, text);
    // Leaving the input runs its check; the check box is just some other control that takes the
    // focus.
    Child(form, "TabCharactersCheck").setFocus();
    EXPECT_EQ(tabSize.text(), valid ? QString(text) : before);
  }
  auto& sample = Child<TOptionsFontSample>(form, "EditorSample");
  EXPECT_EQ(sample.Font(), editor.Font());
  // The label's accelerator opens the font dialog as the button does.
  EXPECT_TRUE(test::AnswerModal<QFontDialog>([&] { QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier); },
                                             [](QFontDialog& dialog) {
                                               dialog.setCurrentFont(QFont("Monospace", 15));
                                               dialog.accept();
                                             }));
  EXPECT_EQ(sample.Font().Size, 15);
  EXPECT_EQ(Child<QPlainTextEdit>(form, "CodeInput").font().pointSize(), 15);
  // The sample and the template code already show the new font, but the section keeps its old size
  // until OK.
  EXPECT_EQ(editor.Font().Size, 10);
  Child<QCheckBox>(form, "TabCharactersCheck").click();
  Child<QCheckBox>(form, "LineNumbersCheck").click();
  Ok(form);
  EXPECT_EQ(editor.TabSize(), 16);
  EXPECT_TRUE(editor.TabCharacters());
  EXPECT_TRUE(editor.SmartHome());
  EXPECT_TRUE(editor.LineNumbers());
  EXPECT_EQ(editor.Font().Size, 15);
}

TEST_F(OptionsForm, TheTemplatesListEditsACopySortedByPatternAndStoresItInItsOrder) {
  TEditorTemplateList& stored = UIConfigManager()->Editor().Templates();
  // Stored with while before if, the reverse of the alphabetical order the list has to show. The
  // lines of a template are separated by a carriage return in the configuration and by a line feed
  // in the editor.
  stored.Clear();
  stored.Add("while", "while loop", "while |\rendwhile");
  stored.Add("if", "if block", "if |\rendif");
  TOptionsForm form;
  Show(form);
  Page(form, TOptionsForm::opEditor);
  auto& list = Child<QTreeView>(form, "TemplateList");
  auto& pattern = Child<QLineEdit>(form, "PatternInput");
  auto& description = Child<QLineEdit>(form, "DescriptionInput");
  auto& code = Child<QPlainTextEdit>(form, "CodeInput");
  const auto cell = [&list](int row, int column) { return list.model()->index(row, column).data().toString(); };
  ASSERT_EQ(list.model()->rowCount(), 2);
  EXPECT_EQ(cell(0, 0), "if");
  EXPECT_EQ(list.currentIndex().row(), 0);
  EXPECT_EQ(pattern.text(), "if");
  EXPECT_EQ(description.text(), "if block");
  EXPECT_EQ(code.toPlainText(), "if |\nendif");
  // The inputs below the list follow its current row; row 1 is the while template after sorting.
  list.setCurrentIndex(list.model()->index(1, 0));
  EXPECT_EQ(description.text(), "while loop");

  // Ctrl+A anywhere on the page adds a template and goes to its pattern.
  QTest::keyClick(&description, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(list.model()->rowCount(), 3);
  // The new template goes to the end and is not sorted in, so the row being edited does not move
  // while its pattern is typed.
  EXPECT_EQ(list.currentIndex().row(), 2);
  EXPECT_EQ(cell(2, 0), "(pattern)");
  EXPECT_EQ(QApplication::focusWidget(), &pattern);
  // The placeholder is selected as a whole, which lets the next keys replace it. That is why the
  // pattern is typed below without clearing the input first.
  EXPECT_EQ(pattern.selectedText(), "(pattern)");
  EXPECT_TRUE(description.text().isEmpty());
  EXPECT_TRUE(code.toPlainText().isEmpty());
  // The pattern is taken over after its delay, the description and code at every change.
  QTest::keyClicks(&pattern, "for");
  EXPECT_TRUE(test::WaitFor([&] { return cell(2, 0) == "for"; }));
  Type(description, "for loop");
  EXPECT_EQ(cell(2, 1), "for loop");
  code.setFocus();
  QTest::keyClicks(&code, "for |");
  QTest::keyClick(&code, Qt::Key_Return);
  QTest::keyClicks(&code, "endfor");
  // An emptied pattern returns to the last one when the input is left.
  Type(pattern, "");
  description.setFocus();
  EXPECT_EQ(pattern.text(), "for");
  EXPECT_EQ(cell(2, 0), "for");
  // Ctrl+D deletes the focused template.
  list.setCurrentIndex(list.model()->index(0, 0));
  // Row 0 is the if template. Of the three, while and the new one remain.
  QTest::keyClick(&list, Qt::Key_D, Qt::ControlModifier);
  ASSERT_EQ(list.model()->rowCount(), 2);
  // Does not care which row becomes the current one, only that the inputs belong to it and not to
  // the deleted template.
  EXPECT_EQ(description.text(), list.model()->index(list.currentIndex().row(), 1).data().toString());
  // Another page's Ctrl+A adds nothing.
  Page(form, TOptionsForm::opMouse);
  QTest::keyClick(&Child(form, "ActionList"), Qt::Key_A, Qt::ControlModifier);
  Ok(form);
  ASSERT_EQ(stored.Count(), 2);
  // While before for is not alphabetical: the list was sorted when the dialog opened and is stored
  // in the order it has at the end.
  EXPECT_EQ(stored.Templates(0).Pattern(), "while");
  EXPECT_EQ(stored.Templates(1).Pattern(), "for");
  EXPECT_EQ(stored.Templates(1).Description(), "for loop");
  // The Return typed in the editor is stored as a carriage return, like those of the templates set
  // up above.
  EXPECT_EQ(stored.Templates(1).Template(), "for |\rendfor");
}

TEST_F(OptionsForm, DeletingEveryTemplateStoresAnEmptyListAndAnAddedOneStaysAsAdded) {
  TEditorTemplateList& stored = UIConfigManager()->Editor().Templates();
  stored.LoadDefaults();
  // The states of the four controls that need a current template, in a fixed order, so that one
  // comparison covers them together.
  const auto enabled = [](const TOptionsForm& form) {
    return std::vector<bool>{Child(form, "DeleteTemplateButton").isEnabled(), Child(form, "PatternInput").isEnabled(),
                             Child(form, "DescriptionInput").isEnabled(), Child(form, "CodeInput").isEnabled()};
  };
  {
    TOptionsForm form;
    Show(form);
    Page(form, TOptionsForm::opEditor);
    EXPECT_EQ(enabled(form), std::vector<bool>(4, true));
    auto& remove = Child<QPushButton>(form, "DeleteTemplateButton");
    // Each deletion has to make another template current, or the button would be disabled and the
    // remaining clicks would do nothing.
    for (int i = 0; i < TEditorTemplateList::kDefaultCount; ++i) remove.click();
    EXPECT_EQ(Child<QTreeView>(form, "TemplateList").model()->rowCount(), 0);
    EXPECT_EQ(enabled(form), std::vector<bool>(4, false));
    EXPECT_TRUE(Child<QLineEdit>(form, "PatternInput").text().isEmpty());
    Ok(form);
  }
  // An empty list is a valid state and is kept; falling back to the defaults would bring the
  // deleted templates back.
  EXPECT_EQ(stored.Count(), 0);
  {
    TOptionsForm form;
    Show(form);
    Page(form, TOptionsForm::opEditor);
    EXPECT_EQ(Child<QTreeView>(form, "TemplateList").model()->rowCount(), 0);
    EXPECT_EQ(enabled(form), std::vector<bool>(4, false));
    Child<QPushButton>(form, "AddTemplateButton").click();
    // The added template becomes the current one at once, which is what enables the inputs again.
    EXPECT_EQ(enabled(form), std::vector<bool>(4, true));
    Ok(form);
  }
  ASSERT_EQ(stored.Count(), 1);
  // Accepted without editing, the template keeps its placeholder as the pattern, with an empty
  // description and code.
  EXPECT_EQ(stored.Templates(0).Pattern(), "(pattern)");
  EXPECT_EQ(stored.Templates(0).Description(), "");
  EXPECT_EQ(stored.Templates(0).Template(), "");
}

// The editor library's sample as the Syntax page uses it: the text it was made with, the last attributes and font
// it was given, and the page's click handler.
class TRecordingSample : public ISyntaxSample {
 public:
  // The label is a child of the page's widget, as a real sample's would be, so it has two possible
  // owners: its parent and this object.
  TRecordingSample(QWidget* parent, const QString& text) : FWidget(new QLabel(parent)), Text(text) {}
  // If the form destroys the label first, the QPointer has become null and delete does nothing; if
  // this object goes first, it removes the label from its parent. Either order deletes it once.
  ~TRecordingSample() override { delete FWidget.data(); }
  QWidget& Widget() override { return *FWidget; }
  // Keeps a copy, so a test sees what the page passed on last, even if the page goes on changing
  // its own attributes.
  void SetAttributes(const TSynZentrovariumAttributes& attributes) override { Attributes.Assign(attributes); }
  void SetFont(const TFontDescription& font) override { Font = font; }
  // No text is laid out here, so no position has a kind. The tests skip the mouse and call Click
  // with the kind they want.
  TTokenKind TokenKindAt(QPoint) override { return TTokenKind::tkNull; }
  void SetOnTokenClick(std::function<void(TTokenKind kind)> handler) override { Click = std::move(handler); }

  QPointer<QLabel> FWidget;
  QString Text;
  TSynZentrovariumAttributes Attributes;
  TFontDescription Font;
  std::function<void(TTokenKind kind)> Click;
};

TEST_F(OptionsForm, TheSyntaxPageEditsEachKindOnTheSampleAndStoresTheAttributesOnOk) {
  // A plain pointer to an object that the dialog owns; it may be used only while the form below
  // lives.
  TRecordingSample* sample = nullptr;
  test::TTestEditorWindows editorWindows;
  // Set before the dialog is constructed, since the page asks this hook for its sample. The
  // address is noted before the ownership moves on to the caller.
  editorWindows.OnCreateSyntaxSample = [&sample](QWidget* parent, const QString& text) {
    auto made = std::make_unique<TRecordingSample>(parent, text);
    sample = made.get();
    return std::unique_ptr<ISyntaxSample>(std::move(made));
  };
  TEditorUIConfiguration& editor = UIConfigManager()->Editor();
  editor.Font() = {"Monospace", 10, 0};
  TOptionsForm form;
  Show(form);
  Page(form, TOptionsForm::opSyntax);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->Text,
            "comment {\n  Syntax highlighting example.\n  Click to select syntax element.\n}\n\nMandelbrot {\n"
            "; Basic Mandelbrot formula.\n$define debug\ninit:\n  z = (0, 0)\nloop:\n  z = sqr(z) + #pixel\n"
            "bailout:\n  |z| <= @bailout\ndefault:\n  title = \"Mandelbrot\"\n  param bailout\n"
            "    caption = \"Bail-out value\"\n    default = 4.0\n  endparam\n}");
  EXPECT_EQ(sample->Font, editor.Font());
  auto& kinds = Child<QListWidget>(form, "KindList");
  ASSERT_EQ(kinds.count(), 14);
  EXPECT_EQ(kinds.item(7)->text(), "Entry identifiers");
  EXPECT_EQ(kinds.item(13)->text(), "Invalid characters");
  auto& bold = Child<QCheckBox>(form, "BoldCheck");
  auto& foregroundBox = Child<TAdvColorBox>(form, "TokenForegroundBox");
  auto& foregroundDefault = Child<QCheckBox>(form, "TokenForegroundDefaultCheck");
  auto& backgroundBox = Child<TAdvColorBox>(form, "TokenBackgroundBox");
  // The colour boxes hold colour references and the palette holds QColor, so the palette colours
  // are converted before they are compared.
  const auto rgb = [](const QColor& color) { return TColorRef(RGB(color.red(), color.green(), color.blue())); };
  // Comments: italic grey on the window colour.
  EXPECT_EQ(kinds.currentRow(), 0);
  EXPECT_TRUE(Child<QCheckBox>(form, "ItalicCheck").isChecked());
  EXPECT_FALSE(bold.isChecked());
  EXPECT_EQ(foregroundBox.Color(), 0x808080u);
  EXPECT_FALSE(foregroundDefault.isChecked());
  EXPECT_TRUE(Child<QCheckBox>(form, "TokenBackgroundDefaultCheck").isChecked());
  // With the default check on, the box shows the palette colour the default stands for, not the
  // marker kept in the attribute.
  EXPECT_EQ(backgroundBox.Color(), rgb(form.palette().color(QPalette::Base)));

  // A click on a label in the sample selects Labels: bold in the window text colour.
  sample->Click(TTokenKind::tkLabel);
  EXPECT_EQ(kinds.currentRow(), 3);
  EXPECT_TRUE(bold.isChecked());
  EXPECT_TRUE(foregroundDefault.isChecked());
  EXPECT_EQ(foregroundBox.Color(), rgb(form.palette().color(QPalette::Text)));
  // Fetches the attribute from the sample at each call, because the page hands over its attributes
  // again after an edit.
  const auto label = [&] { return *sample->Attributes.GetAttribute(TTokenKind::tkLabel); };
  bold.click();
  // Bold was the only style labels had, so nothing is left after the click.
  EXPECT_EQ(label().Style, 0);
  // Turned off, the default colour stays until one is chosen; a chosen one clears the check.
  foregroundDefault.click();
  EXPECT_EQ(label().Foreground, kWindowTextColor);
  EXPECT_TRUE(test::AnswerModal<QColorDialog>([&] { QTest::mouseClick(&foregroundBox, Qt::LeftButton); },
                                              [](QColorDialog& dialog) {
                                                dialog.setCurrentColor(QColor(1, 2, 3));
                                                dialog.accept();
                                              }));
  EXPECT_EQ(foregroundBox.Color(), RGB(1, 2, 3));
  EXPECT_FALSE(foregroundDefault.isChecked());
  // The attribute keeps colours as signed numbers so that default colours can be told apart, hence
  // the cast of the unsigned RGB value.
  EXPECT_EQ(label().Foreground, std::int32_t(RGB(1, 2, 3)));
  // The background's label opens its colour dialog too; the comment's grey goes back to the default colour.
  kinds.setCurrentRow(static_cast<int>(TTokenKind::tkInvalid));
  // The colour dialog took the activation away, and the Alt shortcut below reaches the form only
  // while it is the active window.
  Show(form);
  EXPECT_TRUE(test::AnswerModal<QColorDialog>([&] { QTest::keyClick(&form, Qt::Key_A, Qt::AltModifier); },
                                              [](QColorDialog& dialog) {
                                                dialog.setCurrentColor(QColor(4, 5, 6));
                                                dialog.accept();
                                              }));
  // Back to comments, whose foreground was a colour of its own; checking the default replaces the
  // grey by the window text colour.
  kinds.setCurrentRow(0);
  foregroundDefault.click();
  EXPECT_EQ(foregroundBox.Color(), rgb(form.palette().color(QPalette::Text)));
  // A font chosen on the Editor page shows in the sample at once.
  Page(form, TOptionsForm::opEditor);
  EXPECT_TRUE(test::AnswerModal<QFontDialog>([&] { Child<QPushButton>(form, "EditorFontButton").click(); },
                                             [](QFontDialog& dialog) {
                                               dialog.setCurrentFont(QFont("Monospace", 17));
                                               dialog.accept();
                                             }));
  EXPECT_EQ(sample->Font.Size, 17);
  EXPECT_EQ(editor.Font().Size, 10);
  TSynZentrovariumAttributes& stored = editor.Attributes();
  // Until OK the configuration still has labels in bold, although the sample has shown them plain
  // for several steps.
  EXPECT_EQ(stored.GetAttribute(TTokenKind::tkLabel)->Style, kFontBold);
  Ok(form);
  EXPECT_EQ(stored.GetAttribute(TTokenKind::tkLabel)->Style, 0);
  EXPECT_EQ(stored.GetAttribute(TTokenKind::tkLabel)->Foreground, std::int32_t(RGB(1, 2, 3)));
  EXPECT_EQ(stored.GetAttribute(TTokenKind::tkInvalid)->Background, std::int32_t(RGB(4, 5, 6)));
  EXPECT_EQ(stored.GetAttribute(TTokenKind::tkComment)->Foreground, kWindowTextColor);
  // Only the colour of the comments was changed; their italic style has to come through the round
  // trip untouched.
  EXPECT_EQ(stored.GetAttribute(TTokenKind::tkComment)->Style, kFontItalic);
}

TEST_F(OptionsForm, TheBrowserPageShowsHowEachKindIsPreviewedAndStoresIt) {
  TBrowserUIConfiguration& browser = UIConfigManager()->Browser();
  // The three kinds come in the order of the list's rows, so index and row can be used for one
  // another below.
  const TFileType& transformations = TBrowserConfiguration::PreviewTypes(0);
  const TFileType& formulas = TBrowserConfiguration::PreviewTypes(1);
  const TFileType& colorings = TBrowserConfiguration::PreviewTypes(2);
  // A file without an entry is the default parameter set.
  browser.SetPreviewFileNames(transformations, "/p/Lonely.zpr");
  browser.SetPreviewEntries(transformations, "");
  browser.SetPreviewFormulaContext(transformations, false);
  browser.SetPreviewFileNames(formulas, "My Parameters.zpr");
  browser.SetPreviewEntries(formulas, "Fancy");
  browser.SetPreviewFormulaContext(formulas, true);
  browser.SetPreviewFormulaContext(colorings, false);
  FDialogs.OnBrowseForEntry = [](TFileTypeId type, std::string& fileName, std::string& entry) {
    EXPECT_EQ(type, TFileTypeId::fiParameters);
    fileName = "/p/Picked.zpr";
    entry = "Plain";
    return true;
  };
  TOptionsForm form;
  Show(form);
  Page(form, TOptionsForm::opBrowser);
  auto& list = Child<QTreeView>(form, "PreviewList");
  const QAbstractItemModel& model = *list.model();
  ASSERT_EQ(model.rowCount(), 3);
  const QStringList captions = {"Transformation", "Formula", "Coloring Algorithm"};
  const QStringList descriptions = {"Based on default parameter set",
                                    "Based on current layer, or on Fancy in My Parameters.zpr",
                                    "Based on default parameter set"};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(model.index(row, 0).data().toString(), captions[row]);
    EXPECT_EQ(model.index(row, 1).data().toString(), descriptions[row]);
  }
  EXPECT_EQ(list.currentIndex().row(), 0);
  auto& mode = Child<QComboBox>(form, "PreviewModeInput");
  auto& file = Child<QLineEdit>(form, "PreviewFileInput");
  auto& entry = Child<QLineEdit>(form, "PreviewEntryInput");
  auto& context = Child<QCheckBox>(form, "PreviewContextCheck");
  EXPECT_EQ(Child<TAdvLabel>(form, "PreviewModeLabel").Caption(), "Transformation &previews:");
  // Mode 0 is the default parameter set and mode 1 a custom one; file, entry and browse button are
  // enabled in mode 1 only.
  EXPECT_EQ(mode.currentIndex(), 0);
  EXPECT_FALSE(file.isEnabled());
  EXPECT_EQ(file.text(), "/p/Lonely.zpr");
  list.setCurrentIndex(model.index(1, 0));
  EXPECT_EQ(Child<TAdvLabel>(form, "PreviewModeLabel").Caption(), "Formula &previews:");
  EXPECT_EQ(mode.currentIndex(), 1);
  EXPECT_TRUE(file.isEnabled());
  EXPECT_TRUE(Child(form, "PreviewBrowseButton").isEnabled());
  EXPECT_EQ(file.text(), "My Parameters.zpr");
  EXPECT_EQ(entry.text(), "Fancy");
  EXPECT_TRUE(context.isChecked());
  // The line in the list changes with the check at once and loses the part about the current
  // layer.
  context.click();
  EXPECT_EQ(model.index(1, 1).data().toString(), "Based on Fancy in My Parameters.zpr");

  // The colorings turn to a custom set picked in the browser.
  list.setCurrentIndex(model.index(2, 0));
  mode.setFocus();
  QTest::keyClick(&mode, Qt::Key_Down);
  EXPECT_EQ(mode.currentIndex(), 1);
  EXPECT_TRUE(entry.isEnabled());
  Child<QPushButton>(form, "PreviewBrowseButton").click();
  EXPECT_EQ(entry.text(), "Plain");
  EXPECT_EQ(model.index(2, 1).data().toString(), "Based on Plain in /p/Picked.zpr");
  // The description follows without the input being left, so the next check comes right after the
  // typing.
  Type(entry, "Other");
  EXPECT_EQ(model.index(2, 1).data().toString(), "Based on Other in /p/Picked.zpr");
  // Each row keeps its own file and entry: the edit of the colorings must not show up at the
  // formulas.
  list.setCurrentIndex(model.index(1, 0));
  EXPECT_EQ(entry.text(), "Fancy");

  // The note follows every size taken over; sizes beyond 640 x 480 are refused.
  auto& note = Child<TAdvLabel>(form, "CacheNote");
  auto& width = Child<QLineEdit>(form, "PreviewWidthInput");
  auto& height = Child<QLineEdit>(form, "PreviewHeightInput");
  auto& images = Child<QLineEdit>(form, "CacheSizeInput");
  // The results fit width x height x 3 bytes x images in units of 1048576 bytes: 120 x 90 x 3 x
  // 1024 gives 31.6 and is shown as 32. In the last two cases 641 and 481 go back to 120 and 90,
  // so the note stays at 32.
  for (const auto& [w, h, n, megabytes] :
       {std::tuple{"1", "1", "1", 1}, {"120", "90", "1024", 32}, {"641", "90", "1024", 32},
        {"120", "481", "1024", 32}}) {
    Type(width, w);
    Type(height, h);
    Type(images, n);
    // The first two inputs are left when the next one takes the focus; the last needs this line
    // for its check to run.
    list.setFocus();
    EXPECT_EQ(note.Caption(),
              QString("The maximum size of the preview cache in the system folder is now %1 MB.").arg(megabytes));
  }
  EXPECT_EQ(width.text(), "120");
  EXPECT_EQ(height.text(), "90");
  Ok(form);
  // The file without an entry was shown as the default set, and OK stores it as that, with both
  // strings empty.
  EXPECT_EQ(browser.PreviewFileNames(transformations), "");
  EXPECT_EQ(browser.PreviewEntries(transformations), "");
  EXPECT_FALSE(browser.PreviewFormulaContext(formulas));
  EXPECT_EQ(browser.PreviewEntries(formulas), "Fancy");
  EXPECT_EQ(browser.PreviewFileNames(colorings), "/p/Picked.zpr");
  EXPECT_EQ(browser.PreviewEntries(colorings), "Other");
  EXPECT_EQ(browser.PreviewWidth(), 120);
  EXPECT_EQ(browser.PreviewHeight(), 90);
  EXPECT_EQ(browser.PreviewCacheSize(), 1024);
}

TEST_F(OptionsForm, ThePreviewCacheSizeIsRoundedAndAtLeastOneMegabyte) {
  EXPECT_EQ(PreviewCacheMegabytes(120, 90, 1024), 32);
  EXPECT_EQ(PreviewCacheMegabytes(1, 1, 1), 1);
  // No images would need 0 MB, and the result is still 1, like the few bytes of the line before.
  EXPECT_EQ(PreviewCacheMegabytes(640, 480, 0), 1);
  // Beyond 32 bits on the way.
  EXPECT_EQ(PreviewCacheMegabytes(640, 480, 1000000), 878906);
}

TEST_F(OptionsForm, EmptyCacheEmptiesTheCachesAtOnceAfterYesAndCancelKeepsTheRest) {
  // Declared before the guard below, so the folder outlives the caches that are kept in it.
  const test::TScratchFolder system;
  UIConfigManager()->Folder().SetFolders(TFolderType::foSystem, system.Path() + "/");
  // The caches' start-up jobs are not run (one cache is opened here), so they go with the caches: left queued they
  // would reach the freed caches at the next start-up in this process.
  InitializePreviewManager();
  // A guard and not two calls at the end, because a failing ASSERT leaves the test early and the
  // caches would then stay for the tests that follow.
  struct TFree {
    ~TFree() {
      FreePreviewManager();
      InitializationManager().Clear();
    }
  } const free;
  // A reference into the preview manager; it is usable until the guard frees that manager.
  TPreviewManager& cache = PreviewManager().Manager(96);
  cache.Initialize();
  // The callback that would fill the rows of the image does nothing, as only the number of stored
  // previews is checked.
  const auto save = [&] { cache.SavePreviewImage("entry", cache.Width(), cache.Height(), [](std::int32_t, std::uint8_t*) {}); };
  save();
  ASSERT_EQ(cache.Count(), 1);
  const TStoreChange change = Close(QDialog::Rejected, [&](TOptionsForm& form) {
    Page(form, TOptionsForm::opBrowser);
    // An ordinary edit made beside the emptying. Cancel has to drop it, although it cannot bring
    // the cache back.
    Type(Child<QLineEdit>(form, "PreviewWidthInput"), "99");
    // The same button is pressed twice, answered with No first, so the emptying is shown to hang
    // on the answer and not on the click.
    FWatcher.Press = "No";
    Child<QPushButton>(form, "EmptyCacheButton").click();
    EXPECT_EQ(cache.Count(), 1);
    FWatcher.Press = "Yes";
    Child<QPushButton>(form, "EmptyCacheButton").click();
    EXPECT_EQ(cache.Count(), 0);
  });
  ASSERT_EQ(FWatcher.Texts.size(), 2u);
  EXPECT_EQ(FWatcher.Texts[0],
            "Emptying the preview cache will remove all images from the cache. The cache will be rebuilt "
            "automatically when looking at parameter sets in the browsers.\n\nDo you want to empty the cache?");
  // The width of 99 was not stored, while the cache stays empty after Cancel: emptying takes
  // effect immediately and is not part of what OK stores.
  EXPECT_TRUE(change.Added.empty());
  EXPECT_EQ(cache.Count(), 0);
}

TEST_F(OptionsForm, TheEnvironmentPageMapsDelayActionAssociationsAndChecksItsNumbers) {
  TGeneralUIConfiguration& general = UIConfigManager()->General();
  struct TCase {
    // The first case holds a value that is not among the choices: 750 shows as 0.5 seconds and is
    // stored as 500 by OK. Off is -1 in the configuration; it is item 6 of the box, and item 0 is
    // the half second.
    std::int32_t StoredDelay;
    int Choice;  // -1: left as shown
    QString Shown;
    std::int32_t Delay;
  } const delays[] = {{750, -1, "0.5 seconds", 500}, {2000, -1, "2 seconds", 2000}, {-1, -1, "Off", -1},
                      {1000, 6, "1 second", -1},     {-1, 0, "Off", 500}};
  for (const TCase& c : delays) {
    SCOPED_TRACE(c.StoredDelay);
    general.SetToolInputDelay(c.StoredDelay);
    TOptionsForm form;
    auto& box = Child<QComboBox>(form, "InputDelayInput");
    EXPECT_EQ(box.currentText(), c.Shown);
    // The shown text is checked before this, so Shown describes the stored delay and Delay what OK
    // makes of the choice.
    if (c.Choice >= 0) box.setCurrentIndex(c.Choice);
    Ok(form);
    EXPECT_EQ(general.ToolInputDelay(), c.Delay);
  }

  // The first-run values: no action item (kept on OK), the association check on (stored as "check and ask").
  general.SetStartupAction(TStartupAction::saAutoSetup);
  general.SetCheckAssocAtStartup(TCheckAssociations::caCreateOnce);
  {
    TOptionsForm form;
    // The first-run action has no item of its own, so the box shows none, and OK must not turn the
    // index -1 into some other action.
    EXPECT_EQ(Child<QComboBox>(form, "StartupActionInput").currentIndex(), -1);
    EXPECT_TRUE(Child<QCheckBox>(form, "AssociationsCheck").isChecked());
    Ok(form);
  }
  EXPECT_EQ(general.StartupAction(), TStartupAction::saAutoSetup);
  // The check box has two states for more than two values, so a dialog confirmed without any edit
  // still turns create once into check and ask.
  EXPECT_EQ(general.CheckAssocAtStartup(), TCheckAssociations::caCheckAndAsk);

  general.SetFileHistorySize(4);
  general.SetRunTimeMessageCount(100);
  TOptionsForm form;
  Show(form);
  Page(form, TOptionsForm::opEnvironment);
  auto& history = Child<QLineEdit>(form, "HistorySizeInput");
  auto& limit = Child<QLineEdit>(form, "MessageLimitInput");
  // Valid are 0 to 9 for the history and 10 to 1000000 for the messages. The elements hold
  // pointers, as a tuple built this way would otherwise copy the inputs, which widgets do not
  // allow. The last valid texts, 9 and 10, are the values stored.
  for (const auto& [input, text, valid] : {std::tuple{&history, "0", true}, {&history, "10", false},
                                           {&history, "9", true}, {&limit, "9", false}, {&limit, "1000000", true},
                                           {&limit, "1000001", false}, {&limit, "10", true}}) {
    SCOPED_TRACE(text);
    // Read before typing, since a refused text returns to the last accepted one: 10 goes back to
    // the 0 entered just before.
    const QString before = input->text();
    Type(*input, text);
    Child(form, "OwnerInput").setFocus();
    EXPECT_EQ(input->text(), valid ? QString(text) : before);
  }
  Child<QComboBox>(form, "StartupActionInput").setCurrentIndex(3);
  Child<QCheckBox>(form, "AssociationsCheck").click();
  Type(Child<QLineEdit>(form, "OwnerInput"), "Ann Example");
  Child<QCheckBox>(form, "WarningsCheck").setChecked(!general.GenerateWarnings());
  // The configuration is unchanged until OK, so this gives the same value the check box was set to
  // on the line above.
  const bool warnings = !general.GenerateWarnings();
  // The interface font reaches the section only; the forms take it after a restart.
  const TFontDescription uiFont = GetUIFont();
  auto& sample = Child<TOptionsFontSample>(form, "UISample");
  EXPECT_EQ(sample.Font(), general.Font());
  EXPECT_TRUE(test::AnswerModal<QFontDialog>([&] { Child<QPushButton>(form, "UIFontButton").click(); },
                                             [](QFontDialog& dialog) {
                                               QFont font("Monospace", 15);
                                               dialog.setCurrentFont(font);
                                               dialog.accept();
                                             }));
  EXPECT_EQ(sample.Font().Size, 15);
  Ok(form);
  EXPECT_EQ(general.FileHistorySize(), 9);
  EXPECT_EQ(general.RunTimeMessageCount(), 10);
  EXPECT_EQ(general.StartupAction(), TStartupAction::saOpenBrowser);
  // Off for the check box means never, the third value of a setting that the first dialog had
  // moved to check and ask.
  EXPECT_EQ(general.CheckAssocAtStartup(), TCheckAssociations::caNever);
  EXPECT_EQ(general.Owner(), "Ann Example");
  EXPECT_EQ(general.GenerateWarnings(), warnings);
  EXPECT_EQ(general.Font().Size, 15);
  EXPECT_EQ(GetUIFont(), uiFont);
}

TEST_F(OptionsForm, ThePublicFormulasFolderMustLieInsideTheFormulaLibrary) {
  const QString message = "The Public formulas folder must be located in the main formula library";
  // The cases cover more than a comparison of prefixes: a missing final slash and other letter
  // case are accepted, the library folder itself is refused as too high, and /f/Public is not
  // inside /f/Pub although the text starts alike. With no library set a public folder is accepted,
  // but two empty paths are not.
  struct TCase {
    const char* Formula;
    const char* Public;
    bool Valid;
  } const cases[] = {{"/f/", "/f/Public/", true}, {"/f", "/f/Public", true},   {"/F/", "/f/public/", true},
                     {"/f/", "/f/", false},       {"/f/", "/g/Public/", false}, {"", "", false},
                     {"", "/p/", true},           {"/f/", "", false},          {"/f/Pub", "/f/Public", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Formula) + " " + c.Public);
    // An empty string means that the pair is valid; anything else is the message shown to the
    // user.
    EXPECT_EQ(PublicFormulaFolderError(c.Formula, c.Public), c.Valid ? QString() : message);
  }
}

TEST_F(OptionsForm, TheFoldersPageShowsElevenRowsAndEditsTheirLocations) {
  TFolderConfiguration& folders = UIConfigManager()->Folder();
  const std::string data = fs::path(GetApplicationDataFolder()).string();
  folders.SetFolders(TFolderType::foFormula, data + "/Formulas/");
  folders.SetFolders(TFolderType::foFormulaPublic, data + "/Formulas/Public/");
  // Only the second of the three flags is on, which is row 1 in the loop over the rows below.
  folders.SetRememberOpenFolder(false);
  folders.SetRememberFractalFolder(true);
  folders.SetRememberExportFolder(false);
  folders.SetSearchPaths("/x/one; /x/two");
  TOptionsForm form;
  Show(form);
  Page(form, TOptionsForm::opFolders);
  const QStringList captions = {"Open files in",    "Fractal files",   "Exported images", "System folder",
                                "Parameter library", "Gradient library", "Formula library", "Public formulas",
                                "Help on formulas",  "Image library",    "Additional search paths"};
  auto& list = Child<QTreeView>(form, "FolderList");
  const QAbstractItemModel& model = *list.model();
  ASSERT_EQ(model.rowCount(), 11);
  // The first ten rows are the folder types in the order of their values, which the cast relies
  // on. The search paths are row 10 and are no folder type, so they are checked on their own.
  for (int row = 0; row < 10; ++row) {
    EXPECT_EQ(model.index(row, 0).data().toString(), captions[row]);
    EXPECT_EQ(model.index(row, 1).data().toString().toStdString(),
              EncodeSpecialFolderPath(folders.Folders(static_cast<TFolderType>(row))));
  }
  EXPECT_EQ(model.index(10, 1).data().toString().toStdString(), EncodeSpecialFolderPath(folders.SearchPaths()));
  // The text is split at the semicolon, the blank after it is dropped, and each path gets a final
  // slash.
  EXPECT_EQ(folders.SearchPathList(), (std::vector<std::string>{"/x/one/", "/x/two/"}));
  EXPECT_EQ(model.index(6, 1).data().toString().toStdString(), EncodeSpecialFolderPath(data + "/Formulas/"));
  EXPECT_NE(model.index(6, 1).data().toString().toStdString(), data + "/Formulas/");

  auto& label = Child<TAdvLabel>(form, "FolderLabel");
  auto& input = Child<QLineEdit>(form, "FolderInput");
  auto& remember = Child<QCheckBox>(form, "RememberCheck");
  auto& note = Child<TAdvLabel>(form, "FolderNote");
  for (int row = 0; row < 11; ++row) {
    SCOPED_TRACE(row);
    list.setCurrentIndex(model.index(row, 0));
    EXPECT_EQ(label.Caption(), "&" + captions[row] + ":");
    EXPECT_EQ(input.text(), model.index(row, 1).data().toString());
    // The first three rows, for opening, fractals and exports, can remember the folder used last;
    // the check box is disabled for the others.
    EXPECT_EQ(remember.isEnabled(), row < 3);
    EXPECT_EQ(remember.isChecked(), row == 1);
    EXPECT_EQ(note.Caption().startsWith("The search paths"), row == 10);
    // An emptied folder returns to its location; the search paths may be empty.
    const QString before = input.text();
    Type(input, "");
    // Leaving the input decides about the empty text. In the last round the search paths really
    // become empty, which the final check of this test expects.
    list.setFocus();
    EXPECT_EQ(input.text(), row == 10 ? QString() : before);
  }
  list.setCurrentIndex(model.index(0, 0));
  remember.click();
  list.setCurrentIndex(model.index(2, 0));
  // Typed without a final slash and shown like that in the list; the configuration has it with the
  // slash after OK.
  Type(input, "/elsewhere/images");
  list.setFocus();
  EXPECT_EQ(model.index(2, 1).data().toString(), "/elsewhere/images");

  // The folder button asks the desktop's folder dialog, titled by the row, starting at its folder.
  const test::TScratchFolder chosen;
  const TSessionBusDesktop desktop;
  // The watcher must leave the folder dialog alone, as the two AnswerModal calls below close it
  // themselves.
  FWatcher.CancelFileDialogs = false;
  list.setCurrentIndex(model.index(9, 0));
  EXPECT_TRUE(test::AnswerModal<QFileDialog>([&] { Child<QPushButton>(form, "FolderButton").click(); },
                                             [&](QFileDialog& dialog) {
                                               EXPECT_EQ(dialog.windowTitle(), "Select Image library");
                                               EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
                                               // The object name that Qt's own file dialog gives
                                               // its name input. Typing a path there and pressing
                                               // Return chooses the folder without waiting for the
                                               // list to fill.
                                               auto& name = Child<QLineEdit>(dialog, "fileNameEdit");
                                               name.setText(QString::fromStdString(chosen.Path()));
                                               QTest::keyClick(&name, Qt::Key_Return);
                                             }));
  EXPECT_EQ(input.text().toStdString(), chosen.Path());
  EXPECT_EQ(model.index(9, 1).data().toString().toStdString(), chosen.Path());
  // Cancelled, the folder stays.
  EXPECT_TRUE(test::AnswerModal<QFileDialog>([&] { Child<QPushButton>(form, "FolderButton").click(); },
                                             [](QFileDialog& dialog) { dialog.reject(); }));
  EXPECT_EQ(input.text().toStdString(), chosen.Path());
  Ok(form);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(folders.RememberOpenFolder());
  // Row 1 was not clicked and keeps its flag, while row 0 was turned on and row 2 left off.
  EXPECT_TRUE(folders.RememberFractalFolder());
  EXPECT_FALSE(folders.RememberExportFolder());
  EXPECT_EQ(folders.Folders(TFolderType::foExport), "/elsewhere/images/");
  EXPECT_EQ(folders.Folders(TFolderType::foImage), chosen.Path() + "/");
  EXPECT_TRUE(folders.SearchPathList().empty());
}

// The edits on the Mouse and Environment pages are valid. They are there to show that the one bad
// folder holds back the whole dialog and not just its own page.
TEST_F(OptionsForm, APublicFolderOutsideTheLibraryKeepsTheDialogOpenAndStoresNothing) {
  TFolderConfiguration& folders = UIConfigManager()->Folder();
  UIConfigManager()->Save();
  const std::set<std::string> before = StoredValues();
  TOptionsForm form;
  Show(form);
  Type(Child<QLineEdit>(form, "AnimationDurationInput"), "2.5");
  Page(form, TOptionsForm::opEnvironment);
  Type(Child<QLineEdit>(form, "OwnerInput"), "Somebody");
  Page(form, TOptionsForm::opFolders);
  auto& list = Child<QTreeView>(form, "FolderList");
  // Row 7 is the public formulas folder; the fixture has set the library to /f/, and /g/Public
  // lies outside it.
  list.setCurrentIndex(list.model()->index(7, 0));
  Type(Child<QLineEdit>(form, "FolderInput"), "/g/Public");
  // OK is pressed from another page, so ending up on Folders shows that the dialog turns to the
  // page with the error.
  Page(form, TOptionsForm::opMouse);
  Ok(form);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{"The Public formulas folder must be located in the main "
                                                     "formula library"});
  EXPECT_EQ(Child<QTabWidget>(form, "PageControl").currentIndex(), TOptionsForm::opFolders);
  EXPECT_EQ(FNotified.Count, 0);
  EXPECT_EQ(folders.Folders(TFolderType::foFormulaPublic), "/f/Public/");
  // Still the default: the folder is checked before the first value is written, otherwise the
  // duration of the Mouse page would have arrived already.
  EXPECT_EQ(Fractal().AnimationDuration(), 1000);
  UIConfigManager()->Save();
  // Compares the whole store, which also covers settings that the checks above do not name.
  EXPECT_EQ(StoredValues(), before);
  // Mended, the next OK stores everything (the dialog active again after the message).
  Show(form);
  list.setCurrentIndex(list.model()->index(7, 0));
  Type(Child<QLineEdit>(form, "FolderInput"), "/f/Other");
  Ok(form);
  EXPECT_FALSE(form.isVisible());
  // The count includes the refused OK, so that one told nobody and the successful one told its
  // listeners once.
  EXPECT_EQ(FNotified.Count, 1);
  EXPECT_EQ(folders.Folders(TFolderType::foFormulaPublic), "/f/Other/");
  // The edits made before the refusal are stored now without being entered again: the dialog had
  // kept them.
  EXPECT_EQ(UIConfigManager()->General().Owner(), "Somebody");
  EXPECT_EQ(Fractal().AnimationDuration(), 2500);
}

TEST_F(OptionsForm, ThePreferencesCommandShowsTheDialogModally) {
  InstallOptionsForm();
  ASSERT_NE(Registered<IPreferencesDialog>(), nullptr);
  // ShowPreferences returns only when the dialog is closed, so the cancelling has to happen from
  // within, in the second function.
  EXPECT_TRUE(test::AnswerModal<TOptionsForm>([] { Registered<IPreferencesDialog>()->ShowPreferences(); },
                                              [](TOptionsForm& dialog) { Cancel(dialog); }));
  // The registration is global and would stay for later tests in the same process.
  Register<IPreferencesDialog>(nullptr);
}

// Every control of every page has its help context, and every help context its popup text.
TEST_F(OptionsForm, EveryControlHasItsPopupText) {
  // The dialog need not be shown, as help contexts are properties of the controls. Comparing with
  // empty lists makes a failure name the controls or contexts concerned.
  TOptionsForm form;
  EXPECT_EQ(test::ControlsWithoutHelpContext(form), std::vector<std::string>{});
  EXPECT_EQ(test::HelpContextsWithoutTopic(form), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
