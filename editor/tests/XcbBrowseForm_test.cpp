// The browser window on a real X server (Xvfb with the xcb platform, with and without a window manager, at 96 DPI and
// at 144 DPI with Qt's scaling), driven by xdotool: the keys the window takes before its controls, its menus' keys,
// the pop-up menu of a right click, copying, cutting and pasting with the keys, dragging rows onto a subfolder and an
// entry onto a formula editor, the modal dialog's Esc and F1, and the thumbnails with their rating marks as they
// are on the screen. Skipped elsewhere.

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "controls/widgets/AdvComboBox.h"
#include "controls/MessageDialogs.h"
#include "controls/tests/XcbInput.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseViews.h"
#include "editor/browser/FolderTree.h"
#include "editor/tests/EditorWindowFixture.h"
#include "formula/entries/FormulaRatings.h"
#include "foundation/files/Paths.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/help/HelpTopics.h"
#include "shell/help/HelpViewer.h"

namespace zt {
namespace {

using namespace zt::testing;

// Each test shows a browser, fills a temporary folder and sends real key and mouse input. The
// effects of that input arrive through the event loop, so the tests poll with qWaitFor for the
// state they expect before the next step relies on it. Row numbers count the list as it is sorted
// at that moment, so a test that adds or moves files has to allow for shifted rows.
class XcbBrowseForm : public test::EditorWindowFixture {
 protected:
  // The check comes before the base class's SetUp, because GTEST_SKIP returns from this function:
  // without an X server neither the editor's set-up nor the test body runs.
  void SetUp() override {
    if (!OnXcb()) GTEST_SKIP() << "needs an X server";
    EditorWindowFixture::SetUp();
  }
  // Saves nothing unless ZT_TEST_ARTIFACTS names a folder, which is made if needed. The picture is
  // grabbed from the screen by window id rather than rendered by the widget, so it shows what the
  // X server really displays. A failed save is reported but does not stop the test.
  static void Screenshot(QWidget& window, const QString& name) {
    const char* folder = std::getenv("ZT_TEST_ARTIFACTS");
    if (folder == nullptr) return;
    QDir().mkpath(folder);
    EXPECT_TRUE(window.screen()->grabWindow(window.winId()).save(QDir(folder).filePath(name + ".png")));
  }
  // The formula library with a sub folder, selected; the sub folder's list holds a folder and two formula files.
  QTreeWidgetItem* Fill(TBrowseForm& form) const {
    const std::string library = FFolder.path().toStdString() + "/Library";
    QDir().mkpath(QString::fromStdString(library + "/Sub/Folder"));
    // Each file is 2048 spaces, so it has a size to list but no formula entries.
    for (const char* name : {"one.zfm", "two.zfm"}) WriteFile("Library/Sub/" + std::string(name), std::string(2048, ' '));
    UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, library);
    form.SetVisibleFiles(nullptr);
    form.SetVisibleFiles(&Kind(TFileTypeId::fiFormula));
    form.SetLibraryOnly(true);
    form.SetLocation(library + "/Sub");
    // SetLocation has selected the node of Sub, so that is the node returned. The tree owns it,
    // and the pointer is good only until the tree is made again, as happens when Library Only is
    // switched.
    return form.Tree().currentItem();
  }
  // The window covers x from 60 to 760, which leaves the screen right of it free for a second
  // window.
  static bool Ready(QWidget& form) { return ShowActive(form, QRect(60, 60, 700, 500)); }
  // A drag that rests on its target before the button goes up, as a person's does: a drop within one window goes
  // where the last move the drag answered was.
  [[nodiscard]] static bool DragAndRest(QPoint from, QPoint to, const char* modifier = nullptr) {
    // xdotool counts in device pixels while Qt's points are logical, so both ends are converted
    // first. The steps and the two pixel nudge below are therefore device pixels too.
    const QPoint a = DevicePoint(from);
    const QPoint b = DevicePoint(to);
    const auto point = [](QPoint p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
    // The whole gesture is one xdotool command line, so the modifier goes down before the button
    // does and comes up only after the drop.
    QStringList arguments;
    if (modifier != nullptr) arguments << "keydown" << modifier;
    arguments << "mousemove" << point(a) << "mousedown" << "1";
    // Six moves of a sixth of the way each: for a distance of 60 pixels they stop at 10, 20, 30,
    // 40, 50 and 60, so the last one lands exactly on the target. The pauses let the drag start
    // and answer the moves in between.
    for (int i = 1; i <= 6; ++i) arguments << "sleep" << "0.1" << "mousemove" << point(a + (b - a) * i / 6);
    // Moving the pointer to where it already is would give no motion event, so it goes two pixels
    // aside and then back. The last move the drag sees is thus on the target itself.
    for (QPoint rest : {b + QPoint(2, 0), b}) arguments << "sleep" << "0.3" << "mousemove" << point(rest);
    arguments << "sleep" << "0.3" << "mouseup" << "1";
    if (modifier != nullptr) arguments << "keyup" << modifier;
    QProcess process;
    process.start("xdotool", arguments);
    // The drag runs in this very process, so its events must be handled while xdotool works.
    // qWaitFor keeps the event loop going, where a blocking wait for the process would leave the
    // drag unanswered. The sleeps add up to 1.5 seconds, well within the limit.
    const bool finished = QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 15000);
    QTest::qWait(InputSettleMs);
    // True says only that xdotool has ended, not that the drop was accepted, so callers look for
    // the moved or copied file themselves.
    return finished;
  }
  // Clicks the middle of the row's first column; button 3 is the right button. The row must exist
  // and be scrolled into view, because the point is taken from its visible rectangle.
  static void ClickItem(TBrowseForm& form, int row, int button = 1) {
    auto& view = static_cast<QAbstractItemView&>(form.List());
    const QRect rect = view.visualRect(view.model()->index(row, 0));
    Click(ScreenPoint(*view.viewport(), rect.center()), button);
    // A press that follows sooner on the same place would be a double click, which opens the item.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
  }
};

// Each key is matched with the action it has to trigger, which shows that the window takes the key
// before the focused list does. The second half checks the opposite case, a label being edited,
// where the key belongs to the editor.
TEST_F(XcbBrowseForm, TheWindowsKeysRunItsCommands) {
  TBrowseForm* form = ShowBrowser();
  QTreeWidgetItem* sub = Fill(*form);
  ASSERT_TRUE(Ready(*form));
  form->SetViewStyle(TBrowseViewStyle::bvReport);
  QApplication::processEvents();
  Screenshot(*form, "browser-window");
  // Row 0 is the folder, so this selects the first formula file and gives the list the focus.
  ClickItem(*form, 1);
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->List().hasFocus(); }, 3000));
  EXPECT_EQ(form->SelectedRows(), std::vector<int>{1});

  const TBrowseFormActions& a = form->Actions();
  // Delete asks first: No keeps the files.
  test::TModalWatcher watcher;
  watcher.Press = "No";
  const std::pair<const char*, QAction*> commands[] = {
      {"ctrl+x", a.Cut},      {"ctrl+c", a.Copy},    {"ctrl+v", a.Paste},       {"ctrl+Delete", a.Delete},
      {"Delete", a.Delete},   {"F5", a.Refresh},     {"ctrl+a", a.SelectAll},   {"ctrl+i", a.InvertSelection},
      {"ctrl+l", a.LibraryOnly}, {"ctrl+r", form->PopupItems().Render}};
  for (const auto& [key, action] : commands) {
    // A new spy for each key starts again at zero. Two keys share the Delete action, and a count
    // carried over from the first would hide a failure of the second.
    QSignalSpy spy(action, &QAction::triggered);
    Keys({key});
    EXPECT_TRUE(QTest::qWaitFor([&spy] { return spy.count() == 1; }, 3000)) << key;
    // After a question the window is made active again (without a window manager nothing does).
    form->activateWindow();
    // This one is fatal, since the next key would otherwise go to no window or to the wrong one.
    ASSERT_TRUE(QTest::qWaitFor([form] { return form->isActiveWindow(); }, 3000)) << key;
  }
  EXPECT_EQ(form->SelectedRows(), std::vector<int>{});  // all, then inverted
  // Library Only ended: the tree was made again, with the location selected under Computer.
  EXPECT_FALSE(form->LibraryOnly());
  // The node that Fill returned went with the old tree, so the pointer is replaced before it is
  // used again.
  sub = form->Tree().currentItem();
  ASSERT_EQ(sub->text(0), "Sub");

  // F2 edits the label, where Backspace is the label's; Esc ends the editing, then Backspace goes up.
  ClickItem(*form, 1);
  // The spy covers both Backspaces: the count must still be 0 after the one typed into the label
  // and 1 after the one pressed when editing has ended.
  QSignalSpy up(a.Up, &QAction::triggered);
  Keys({"F2"});
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->EditingLabel(); }, 3000));
  Keys({"BackSpace"});
  EXPECT_EQ(up.count(), 0);
  Keys({"Escape"});
  EXPECT_TRUE(QTest::qWaitFor([form] { return !form->EditingLabel(); }, 3000));
  EXPECT_TRUE(form->isVisible());
  Keys({"BackSpace"});
  EXPECT_EQ(up.count(), 1);
  EXPECT_NE(form->Tree().currentItem(), sub);

  // Ctrl+T drops the file types down; a right click on a file opens the pop-up menu with Open.
  Keys({"ctrl+t"});
  EXPECT_TRUE(QTest::qWaitFor([form] { return form->FileTypeInput().view()->isVisible(); }, 3000));
  Keys({"Escape"});
  EXPECT_TRUE(QTest::qWaitFor([form] { return !form->FileTypeInput().view()->isVisible(); }, 3000));
  // Backspace left the tree on the parent folder. Sub is selected again so that the list holds its
  // files and row 2 is one of them.
  form->Tree().setCurrentItem(sub);
  ClickItem(*form, 2, 3);
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->PopupMenu().isVisible(); }, 3000));
  EXPECT_TRUE(form->PopupItems().Open->isVisible());
  EXPECT_TRUE(form->PopupItems().Rating->isVisible());  // a formula file
  Screenshot(form->PopupMenu(), "browser-popup");
  Keys({"Escape"});
  EXPECT_TRUE(QTest::qWaitFor([form] { return !form->PopupMenu().isVisible(); }, 3000));
}

// The header click must reverse the list itself and not only the arrow in the header, so captions,
// sort direction and indicator are all compared.
TEST_F(XcbBrowseForm, AHeaderClickSortsTheListAndTypingSelectsARow) {
  TBrowseForm* form = ShowBrowser();
  Fill(*form);
  ASSERT_TRUE(Ready(*form));
  form->SetViewStyle(TBrowseViewStyle::bvReport);
  QHeaderView& header = *form->ReportView().header();
  ASSERT_TRUE(QTest::qWaitFor([&header] { return header.isVisible(); }, 3000));
  const auto captions = [form] {
    std::vector<QString> texts;
    for (int row = 0; row < form->ListItems().Count(); ++row) texts.push_back(form->ListItems().Items(row).Caption());
    return texts;
  };
  EXPECT_EQ(captions(), (std::vector<QString>{"Folder", "one.zfm", "two.zfm"}));
  // The middle of the first section, in the header viewport's coordinates: a section at 0 that is
  // 200 wide gives x = 100. Near a section's edge the press would resize the column instead of
  // sorting.
  const QPoint name(header.sectionViewportPosition(0) + header.sectionSize(0) / 2, header.height() / 2);
  Click(ScreenPoint(*header.viewport(), name));
  ASSERT_TRUE(QTest::qWaitFor([form] { return !form->SortAscending(); }, 3000));
  // Descending order is the full reverse of ascending, so the folder comes last and is not kept on
  // top.
  EXPECT_EQ(captions(), (std::vector<QString>{"two.zfm", "one.zfm", "Folder"}));
  EXPECT_EQ(header.sortIndicatorOrder(), Qt::DescendingOrder);
  Screenshot(*form, "browser-sorted");
  Click(ScreenPoint(*header.viewport(), name));
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->SortAscending(); }, 3000));
  EXPECT_EQ(captions(), (std::vector<QString>{"Folder", "one.zfm", "two.zfm"}));

  // Typed letters select the first caption they begin.
  ClickItem(*form, 0);
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->List().hasFocus(); }, 3000));
  // The selection starts on "Folder" in row 0, so reaching "two.zfm" in row 2 can only come from
  // the typed letters.
  Keys({"t", "w"});
  EXPECT_TRUE(QTest::qWaitFor([form] { return form->SelectedRows() == std::vector<int>{2}; }, 3000));
}

// Follows one file through the clipboard. The copy takes the list from 3 rows to 4, and the cut
// and paste into the folder takes it back to 3.
TEST_F(XcbBrowseForm, CopyCutAndPasteKeysWorkThroughTheClipboard) {
  TBrowseForm* form = ShowBrowser();
  Fill(*form);
  ASSERT_TRUE(Ready(*form));
  form->SetViewStyle(TBrowseViewStyle::bvReport);
  const std::string sub = FFolder.path().toStdString() + "/Library/Sub";
  // A row past the end gives an empty caption, so a list that is too short fails the comparison
  // instead of being read out of range.
  const auto caption = [form](int row) {
    return row < form->ListItems().Count() ? form->ListItems().Items(row).Caption() : QString();
  };
  // Copied and pasted into its own folder: a copy beside it.
  ClickItem(*form, 1);
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->List().hasFocus(); }, 3000));
  Keys({"ctrl+c"});
  Keys({"ctrl+v"});
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->ListItems().Count() == 4; }, 3000));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(sub + "/Copy of one.zfm")));
  // Cut: ghosted until pasted into the sub folder's row, which moves it there.
  ASSERT_EQ(caption(2), "one.zfm");
  // The copy sorts before the original, so the rows are now Folder, "Copy of one.zfm", "one.zfm"
  // and "two.zfm", and the original has moved from row 1 to row 2.
  ClickItem(*form, 2);
  Keys({"ctrl+x"});
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->ListItems().Items(2).Cut(); }, 3000));
  QApplication::processEvents();
  Screenshot(*form, "browser-cut");
  // Selecting the folder's row makes that folder the target of the paste; with a file selected, as
  // above, the paste went into the shown folder.
  ClickItem(*form, 0);
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->GetEditState(nullptr).CanPaste; }, 3000));
  Keys({"ctrl+v"});
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->ListItems().Count() == 3; }, 3000));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(sub + "/Folder/one.zfm")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(sub + "/one.zfm")));
}

TEST_F(XcbBrowseForm, RowsDraggedOntoASubfolderMoveAndWithCtrlCopy) {
  TBrowseForm* form = ShowBrowser();
  Fill(*form);
  ASSERT_TRUE(Ready(*form));
  form->SetViewStyle(TBrowseViewStyle::bvReport);
  const std::string path = FFolder.path().toStdString() + "/Library/Sub/";
  // Looks the row up by caption at each call, because rows shift once a file has left. An unknown
  // caption gives the point (0, 0).
  const auto rowPoint = [form](const char* caption) {
    auto& view = static_cast<QAbstractItemView&>(form->List());
    for (int row = 0; row < form->ListItems().Count(); ++row)
      if (form->ListItems().Items(row).Caption() == caption)
        return ScreenPoint(*view.viewport(), view.visualRect(view.model()->index(row, 0)).center());
    return QPoint();
  };
  ClickItem(*form, 1);
  ASSERT_TRUE(DragAndRest(rowPoint("one.zfm"), rowPoint("Folder")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(path + "Folder/one.zfm")); }, 5000));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path + "one.zfm")));
  // The list must have dropped the moved file before the next click: only then is row 1 "two.zfm".
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->ListItems().Count() == 2; }, 3000));
  ClickItem(*form, 1);
  ASSERT_TRUE(DragAndRest(rowPoint("two.zfm"), rowPoint("Folder"), "ctrl"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(path + "Folder/two.zfm")); }, 5000));
  // With Ctrl held the source stays, which tells the copy from the move before it.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(path + "two.zfm")));
  // The highlight went with the drop.
  EXPECT_EQ(form->ListDropTarget(), -1);
}

TEST_F(XcbBrowseForm, AnEntryDraggedOntoAFormulaEditorOpensThere) {
  QDir().mkpath(FFolder.path() + "/Library");
  const std::string file = WriteFile("Library/entries.zfm", "First {\ndefault:\n  title=\"First\"\n}\n"
                                                            "Second {\ndefault:\n  title=\"Second\"\n}\n");
  TBrowseForm* form = ShowBrowser();
  Fill(*form);
  // A file as the location makes the list show its entries, so row 1 is "Second". Fill has to come
  // first, since it sets the location to the sub folder.
  form->SetLocation(file);
  ASSERT_TRUE(Ready(*form));
  form->SetViewStyle(TBrowseViewStyle::bvReport);
  TEditForm* editor = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
  // Placed right of the browser, which ends at x = 760, so that neither window covers the drag's
  // start or its end.
  editor->setGeometry(800, 60, 500, 400);
  editor->show();
  ASSERT_TRUE(Settled(*editor));
  auto& view = static_cast<QAbstractItemView&>(form->List());
  const QPoint second = ScreenPoint(*view.viewport(), view.visualRect(view.model()->index(1, 0)).center());
  ClickItem(*form, 1);
  ASSERT_TRUE(DragAndDrop(second, ScreenPoint(*editor, editor->rect().center())));
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->FileName() == file; }, 5000));
}

TEST_F(XcbBrowseForm, ATypedLocationSelectsItsNodeAndAnOpenedFolderIsRead) {
  const std::string library = FFolder.path().toStdString() + "/Library";
  QDir().mkpath(QString::fromStdString(library + "/Sub/Deeper"));
  // An empty file is enough here. The folder must already exist, as open does not make one, and
  // the temporary QFile closes the file at the end of the statement.
  QFile(QString::fromStdString(library + "/Sub/set.zpr")).open(QIODevice::WriteOnly);
  UIConfigManager()->Folder().SetFolders(TFolderType::foParameters, library);
  TBrowseForm* form = ShowBrowser();
  form->SetVisibleFiles(nullptr);
  form->SetVisibleFiles(&Kind(TFileTypeId::fiParameters));
  form->SetLibraryOnly(true);
  ASSERT_TRUE(Ready(*form));
  TAdvComboBox& box = form->LocationInput();
  Click(ScreenPoint(box, box.rect().center()));
  ASSERT_TRUE(QTest::qWaitFor([&box] { return box.hasFocus(); }, 3000));
  Keys({"ctrl+a"});
  // Typed as "sub" although the folder is "Sub": the node has to be found regardless of case.
  XdoTool({"type", "--delay", "20", QString::fromStdString(library + "/sub")});
  Keys({"Return"});
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->Tree().currentItem()->text(0) == "Sub"; }, 3000));
  EXPECT_TRUE(form->LibraryOnly());
  // Right opens the folder, which is read then.
  QTreeWidgetItem* sub = form->Tree().currentItem();
  EXPECT_TRUE(NodeUnread(sub));
  form->Tree().setFocus();
  Keys({"Right"});
  ASSERT_TRUE(QTest::qWaitFor([sub] { return sub->isExpanded(); }, 3000));
  // The tree lists files as well as folders, with the folder first.
  ASSERT_EQ(sub->childCount(), 2);
  EXPECT_EQ(sub->child(0)->text(0), "Deeper");
  EXPECT_EQ(sub->child(1)->text(0), "set.zpr");
  QApplication::processEvents();
  Screenshot(*form, "browser-tree");
}

TEST_F(XcbBrowseForm, AFileOfAnotherKindTypedAsLocationIsRefusedAndNavigationGoesOn) {
  // Two libraries, each with a sub folder holding one file of its kind.
  const std::string parameters = FFolder.path().toStdString() + "/Parameters";
  const std::string formulas = FFolder.path().toStdString() + "/Formulas";
  QDir().mkpath(QString::fromStdString(parameters + "/Sub"));
  QDir().mkpath(QString::fromStdString(formulas + "/Sub"));
  WriteFile("Parameters/Sub/set.zpr", "Set {\n}\n");
  WriteFile("Formulas/Sub/Standard.zfm", "Plain {\nloop:\n  z = z * z\n}\n");
  UIConfigManager()->Folder().SetFolders(TFolderType::foParameters, parameters);
  UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, formulas);
  TBrowseForm* form = ShowBrowser();
  ASSERT_TRUE(Ready(*form));
  // A failed ASSERT leaves only this lambda, not the test, so the checks after each call still
  // run.
  const auto typeLocation = [form](const std::string& text) {
    TAdvComboBox& box = form->LocationInput();
    Click(ScreenPoint(box, box.rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&box] { return box.hasFocus(); }, 3000));
    Keys({"ctrl+a"});
    XdoTool({"type", "--delay", "20", QString::fromStdString(text)});
    Keys({"Return"});
  };
  // Whether the list shows the selected node, named Name.
  const auto listShows = [form](const QString& name) {
    // The tree's current node and the node the list was filled from are compared separately, as
    // the list could still show the previous one after the selection has moved.
    QTreeWidgetItem* node = form->Tree().currentItem();
    return node != nullptr && node->text(0) == name && form->ListTreeNode() == node;
  };
  struct TCase {
    TFileTypeId Filter;
    std::string Library;
    std::string Typed;  // a file the filter hides, outside the library
  };
  // Each round types the file of the other round's library, so both filters meet a file they hide.
  for (const TCase& c : {TCase{TFileTypeId::fiParameters, parameters, formulas + "/Sub/Standard.zfm"},
                         TCase{TFileTypeId::fiFormula, formulas, parameters + "/Sub/set.zpr"}}) {
    SCOPED_TRACE(c.Typed);
    form->SetVisibleFiles(nullptr);
    form->SetVisibleFiles(&Kind(c.Filter));
    form->SetLibraryOnly(true);
    test::TModalWatcher watcher;
    watcher.Press = "OK";
    typeLocation(c.Typed);
    ASSERT_TRUE(QTest::qWaitFor([&watcher] { return !watcher.Texts.empty(); }, 5000));
    // A result of 0 means that the message begins with this sentence; more text may follow it.
    EXPECT_EQ(watcher.Texts[0].find("Cannot find the file or folder '" + c.Typed + "'."), 0u) << watcher.Texts[0];
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 3000));
    EXPECT_FALSE(form->TreeUpdating());
    // After the refusal the input shows the form's real location again, in its encoded form, and
    // not the rejected text.
    EXPECT_EQ(form->LocationInput().Text().toStdString(), EncodeSpecialFolderPath(form->Location()));

    // A typed folder is shown, with its file listed.
    typeLocation(c.Library + "/Sub");
    ASSERT_TRUE(QTest::qWaitFor([&] { return listShows("Sub"); }, 3000));
    EXPECT_EQ(form->ListItems().Count(), 1);
    // Backspace goes up, a key moves the selection down, and a click on a node shows that node.
    form->Tree().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([form] { return form->Tree().hasFocus(); }, 3000));
    QTreeWidgetItem* sub = form->Tree().currentItem();
    QTreeWidgetItem* parent = sub->parent();
    ASSERT_NE(parent, nullptr);
    Keys({"BackSpace"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return listShows(parent->text(0)); }, 3000));
    // Sub is the only entry of its library folder, so one step down from the parent reaches it.
    Keys({"Down"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return listShows("Sub"); }, 3000));
    Click(ScreenPoint(*form->Tree().viewport(), form->Tree().visualItemRect(parent).center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listShows(parent->text(0)); }, 3000));
    // Lets the double click interval run out, so that the next round's first click is not paired
    // with this one.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
  }
}

TEST_F(XcbBrowseForm, EscClosesAModalDialogAndF1ShowsItsHelp) {
  const std::string helpFolder = ZT_SOURCE_DIR "/shell/help/pages/";
  const THelpViewer viewer(THelpPlaces{helpFolder, ""});
  // Emptied first, so that the single address expected below can only come from this test's F1.
  test::UrlRecorder()->Urls.clear();
  // Dialogs are opened from a document window (without one the main form ends the program once no modal window
  // shows).
  ShowBrowser();
  auto dialog = std::make_unique<TBrowseForm>(TBrowseModalStyle::bmOpen, &Kind(TFileTypeId::fiFormula));
  dialog->FormCreated();
  int result = -1;
  // ShowModal does not return until the dialog closes, so the input is queued beforehand and runs
  // inside the dialog's own event loop. Esc at its end is what lets ShowModal return.
  QTimer::singleShot(0, dialog.get(), [&] {
    ASSERT_TRUE(Ready(*dialog));
    Screenshot(*dialog, "browser-open-dialog");
    Click(ScreenPoint(*dialog->Tree().viewport(), QPoint(20, 20)));
    QTest::qWait(100);
    Keys({"F1"});
    Keys({"Escape"});
  });
  result = dialog->ShowModal();
  EXPECT_EQ(result, mrCancel);
  EXPECT_FALSE(dialog->isVisible());
  ASSERT_EQ(test::UrlRecorder()->Urls.size(), 1u);
  EXPECT_EQ(test::UrlRecorder()->Urls[0], QUrl::fromLocalFile(QString::fromStdString(helpFolder + kHelpBrowsersTopic)));
}

TEST_F(XcbBrowseForm, ThumbnailsAreShownPixelForPixelWithTheirRatingMarks) {
  // The body closes its own brace, so putting a name and an opening brace before it makes a
  // complete entry. The three formulas differ only in name, and so in their rating.
  const char body[] = "init:\n  z = 0\n  complex c = #pixel\nloop:\n  z = z * z + c\nbailout:\n  |z| <= 4\n}\n";
  const std::string formulas =
      WriteFile("Marks.zfm", std::string("Plain {\n") + body + "Cubic {\n" + body + "Unrated {\n" + body);
  const std::string bases =
      WriteFile("Bases.zpr", "Base {\nfractal:\n  width=40 height=30 layers=1\nlayer:\n  method=linear\n"
                                    "mapping:\n  center=-0.5/0 magn=1\nformula:\n  maxiter=30 percheck=off "
                                    "filename=\"Marks.zfm\" entry=\"Plain\"\n}\n");
  // The thumbnails of formula files are drawn with the parameter set "Base" from this file, which
  // must therefore be written and registered before the browser shows the formulas.
  UIConfigManager()->Browser().SetPreviewFileNames(Kind(TFileTypeId::fiFormula), bases);
  UIConfigManager()->Browser().SetPreviewEntries(Kind(TFileTypeId::fiFormula), "Base");
  // Together with the entry left without a rating this covers three cases of the overlay:
  // recommended, not recommended and none.
  FormulaRatings().SetRating(TFormulaRating::frRecommended, "Marks.zfm", "Plain");
  FormulaRatings().SetRating(TFormulaRating::frNotRecommended, "Marks.zfm", "Cubic");
  TBrowseForm* form = ShowBrowser();
  ASSERT_TRUE(Ready(*form));
  form->SetVisibleFiles(nullptr);
  form->SetLibraryOnly(false);
  form->SetViewStyle(TBrowseViewStyle::bvThumbnails);
  form->SetLocation(formulas);
  ASSERT_EQ(form->ListItems().Count(), 3);
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->ThumbnailsDone(); }, 30000));
  auto& view = static_cast<QAbstractItemView&>(form->List());
  // The highlight of a selected row could tint the pixels that are compared below.
  view.selectionModel()->clear();
  const double ratio = form->devicePixelRatioF();
  // Whether the window on the screen shows Row's thumbnail, with its mark, unscaled within the row.
  const auto shown = [&](int row) {
    const TVirtualListItem& item = form->ListItems().Items(row);
    const QImage expected = form->ThumbnailImages().Image(item.ThumbnailIndex(), item.OverlayIndex()).toImage();
    const QRect logical = view.visualRect(view.model()->index(row, 0));
    // The row's rectangle goes from the viewport to the window and then to device pixels, as the
    // screenshot has them. At a ratio of 1.5 a row at (10, 20) of size 100 by 80 becomes (15, 30)
    // and 150 by 120.
    const QRect area(QPointF(QPointF(view.viewport()->mapTo(form, logical.topLeft())) * ratio).toPoint(),
                     (QSizeF(logical.size()) * ratio).toSize());
    const QImage shot = form->screen()->grabWindow(form->winId()).toImage();
    for (int top = area.top(); top + expected.height() <= area.bottom() + 2; ++top)
      for (int left = area.left(); left + expected.width() <= area.right() + 2; ++left) {
        bool same = true;
        for (int y = 0; y < expected.height() && same; ++y)
          for (int x = 0; x < expected.width() && same; ++x) {
            const QRgb pixel = expected.pixel(x, y);
            // Pixels that are not fully opaque are passed over, because the screen shows them
            // blended with the background. All the others must be equal, so a scaled or smoothed
            // picture does not match.
            same = qAlpha(pixel) != 255 || shot.pixel(left + x, top + y) == pixel;
          }
        if (same) return true;
      }
    return false;
  };
  for (int row = 0; row < 3; ++row) {
    const TVirtualListItem& item = form->ListItems().Items(row);
    // An index below kBrowseImageCount would not be a picture made for this entry, and comparing
    // it with the screen would prove nothing about thumbnails.
    ASSERT_GE(item.ThumbnailIndex(), kBrowseImageCount) << row;
    // Each try grabs the screen anew, so a repaint that comes late is still seen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(row); }, 5000)) << item.Caption().toStdString();
  }
  Screenshot(*form, "browser-thumbnails");
}

}  // namespace
}  // namespace zt
