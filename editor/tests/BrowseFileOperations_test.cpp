// The browser's Delete, Rename and New commands offscreen, over temporary folders: the questions asked, the trees
// left on disk (compared with `diff -r` against the tree the test expects), entry files read back, labels edited as
// a user does (F2, typing, Enter), names that are never taken over, and what other browsers see.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidgetItem>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "controls/widgets/AdvComboBox.h"
#include "editor/browser/BrowseFileOperations.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseViews.h"
#include "editor/browser/FolderTree.h"
#include "editor/tests/EditorWindowFixture.h"
#include "formula/entries/EntryFiles.h"

namespace zt::test {
namespace {

namespace fs = std::filesystem;

// Keeps two trees in the temporary folder: Files, on which the browser works, and Expected, on
// which a test repeats by hand what the command should have done. Comparing the two finds a change
// that is missing as well as one made where none was wanted.
class BrowseFileOperations : public EditorWindowFixture {
 protected:
  void SetUp() override {
    EditorWindowFixture::SetUp();
    FRoot = FFolder.path().toStdString() + "/Files";
    FExpected = FFolder.path().toStdString() + "/Expected";
    // Expected is not made here. The first Put or PutFolder creates it, and one of them has to run
    // before SameTree, because diff fails on a missing folder.
    fs::create_directories(FRoot);
    for (TFolderType folder : {TFolderType::foParameters, TFolderType::foGradient, TFolderType::foFractal})
      UIConfigManager()->Folder().SetFolders(folder, FRoot);
    // The formulas lie beside Files and not in it, so their library has a root of its own and
    // stays out of the comparison.
    UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, FFolder.path().toStdString() + "/Formulas");
    fs::create_directories(FFolder.path().toStdString() + "/Formulas");
    // One fixed volume keeps the computer's node independent of what is mounted on the machine
    // running the test.
    SetVolumeProvider([] { return std::vector<TBrowseVolume>{{"/", "System", biFixedDisk}}; });
  }
  void TearDown() override {
    EditorWindowFixture::TearDown();
    // The provider is not a member of the fixture, so it is taken back here and does not reach
    // later tests.
    SetVolumeProvider({});
  }

  // Writes Text into Root/Name and the same into the expected tree.
  void Put(const std::string& name, const std::string& text = {}) const {
    for (const std::string& root : {FRoot, FExpected}) {
      // Makes the folders on the way, so "Sub/Deep/x.zpr" needs no PutFolder first. Opening the
      // file then truncates it, so an existing one ends up with just this text.
      fs::create_directories(fs::path(root + "/" + name).parent_path());
      std::ofstream(root + "/" + name, std::ios::binary) << text;
    }
  }
  void PutFolder(const std::string& name) const {
    for (const std::string& root : {FRoot, FExpected}) fs::create_directories(root + "/" + name);
  }
  // The expected tree equals the one on disk.
  bool SameTree() const { return std::system(("diff -r '" + FExpected + "' '" + FRoot + "'").c_str()) == 0; }

  // A shown, active browser filtered to Filter, Library Only as given, at Location (relative to the root).
  TBrowseForm& Browser(TFileTypeId filter, const std::string& location, bool libraryOnly = true) const {
    TBrowseForm& form = *ShowBrowser();
    form.SetVisibleFiles(&Kind(filter));
    form.SetLibraryOnly(libraryOnly);
    Activate(form);
    // An empty location means the root itself, passed without a trailing slash.
    form.SetLocation(location.empty() ? FRoot : FRoot + "/" + location);
    Settle();
    return form;
  }
  // The queued calls (the file manager's notices, the selections behind them) have run.
  static void Settle() {
    // Several passes, so that calls queued by earlier calls get their turn too.
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  static QAbstractItemView& ListView(TBrowseForm& form) { return static_cast<QAbstractItemView&>(form.List()); }
  // Selects Rows of the list, the first focused, and gives the list the focus (the window active again after a
  // question).
  static void SelectRows(TBrowseForm& form, std::initializer_list<int> rows) {
    // Rows must not be empty, since the first one is read to set the focus.
    Activate(form);
    QAbstractItemView& view = ListView(form);
    view.setFocus();
    view.selectionModel()->clear();
    for (const int row : rows)
      view.selectionModel()->select(view.model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the focus without touching the selection built above; a selecting flag could
    // reduce it to one row.
    view.selectionModel()->setCurrentIndex(view.model()->index(*rows.begin(), 0), QItemSelectionModel::NoUpdate);
  }
  static std::vector<std::string> Captions(const TBrowseForm& form) {
    std::vector<std::string> captions;
    for (int row = 0; row < form.ListItems().Count(); ++row)
      captions.push_back(form.ListItems().Items(row).Caption().toStdString());
    return captions;
  }
  // Gives -1 when no row is current, because the index is then invalid.
  static int CurrentRow(TBrowseForm& form) { return ListView(form).selectionModel()->currentIndex().row(); }
  // Edits the focused label of the list or the tree as a user does: F2, the text typed over the old one, Enter.
  static void EditLabel(QWidget& view, const QString& text) {
    // The editor is found through the application's focus widget, so the window has to be active
    // and the row or node current before this is called. The assertion below leaves only this
    // helper; the calling test goes on.
    QTest::keyClick(&view, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "no label editor";
    // Selects the whole label first, so the typed text replaces the extension too, whatever part
    // the editor had selected on opening.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
  }
  // Looks at direct children only and gives null when none matches, which the tests also use to
  // show that a node is gone.
  static QTreeWidgetItem* Child(QTreeWidgetItem* node, const char* text) {
    for (int i = 0; i < node->childCount(); ++i)
      if (node->child(i)->text(0) == text) return node->child(i);
    return nullptr;
  }

  std::string FRoot;
  std::string FExpected;
};

TEST_F(BrowseFileOperations, NewNamesAreNumberedAndNothingExistingIsReplaced) {
  // Number 1 leaves the name bare; from 2 on the number goes in brackets before the extension.
  EXPECT_EQ(NumberedName("New Folder", 1, ""), "New Folder");
  EXPECT_EQ(NumberedName("New Folder", 3, ".zpr"), "New Folder (3).zpr");
  Put("New Parameter File.zpr", "kept");
  // A folder holds the second name: the third is free.
  PutFolder("New Parameter File (2).zpr");
  EXPECT_EQ(CreateNewFile(FRoot, "New Parameter File.zpr"), "New Parameter File (3).zpr");
  Put("New Parameter File (3).zpr");
  EXPECT_TRUE(SameTree());
  PutFolder("New Folder");
  EXPECT_EQ(CreateNewFolder(FRoot, "New Folder"), "New Folder (2)");
  PutFolder("New Folder (2)");
  EXPECT_TRUE(SameTree());

  struct TCase {
    const char* Old;
    const char* New;
    bool Changed;
    const char* Kept;
  };
  // Case does not count as a change of extension, yet the old spelling is restored: "b.ZPR" for
  // "a.zpr" is unchanged but becomes "b.zpr". Dropping the extension or adding one to a name
  // without any does count, and the last case takes the added one off again.
  const TCase cases[] = {{"a.zpr", "b.ZPR", false, "b.zpr"}, {"a.zpr", "b.txt", true, "b.zpr"},
                         {"a.zpr", "b", true, "b.zpr"},       {"a", "b.zpr", true, "b"}};
  for (const TCase& c : cases) {
    EXPECT_EQ(ExtensionChanged(c.Old, c.New), c.Changed) << c.Old << " " << c.New;
    EXPECT_EQ(WithExtensionOf(c.New, c.Old), c.Kept) << c.Old << " " << c.New;
  }

  // A rename onto an existing name leaves both; another failure gives the system's reason.
  Put("a.zpr", "a");
  // The two texts differ so that the comparison at the end would notice one file written over the
  // other.
  Put("b.zpr", "b");
  try {
    // Returning normally is the failure here. The expected path goes through the handler, which
    // checks the message the user would see.
    RenameWithoutReplacing(FRoot + "/a.zpr", FRoot + "/b.zpr");
    ADD_FAILURE() << "renamed onto an existing file";
  } catch (const EBrowseException& e) {
    EXPECT_STREQ(e.what(), "A file or folder named 'b.zpr' already exists.");
  }
  try {
    RenameWithoutReplacing(FRoot + "/gone.zpr", FRoot + "/c.zpr");
    ADD_FAILURE() << "renamed a missing file";
  } catch (const EBrowseException& e) {
    EXPECT_EQ(std::string(e.what()), "Could not rename '" + FRoot + "/gone.zpr' to 'c.zpr'. No such file or directory.");
  }
  EXPECT_TRUE(SameTree());
}

TEST_F(BrowseFileOperations, DeletingFilesAsksFirstAndSelectsWhereTheyWere) {
  for (const char* name : {"a.zpr", "b.zpr", "c.zpr", "d.zpr"}) Put(name, name);
  PutFolder("Sub/Deep");
  Put("Sub/Deep/x.zpr");
  TBrowseForm& form = Browser(TFileTypeId::fiParameters, "");
  // Folders come before files, so row 0 is the folder and the files start at row 1.
  ASSERT_EQ(Captions(form), (std::vector<std::string>{"Sub", "a.zpr", "b.zpr", "c.zpr", "d.zpr"}));
  TModalWatcher watcher;
  watcher.Press = "No";
  SelectRows(form, {1});
  form.Actions().Delete->trigger();
  Settle();
  EXPECT_EQ(watcher.Texts, std::vector<std::string>{"Are you sure you want to permanently delete 'a.zpr'?"});
  EXPECT_TRUE(SameTree());

  // The watcher collects texts across questions, so they are cleared before the next one is
  // checked.
  watcher.Texts.clear();
  watcher.Press = "Yes";
  // Rows 0, 2 and 4 are Sub, b.zpr and d.zpr. The question counts the selected rows, so Sub is one
  // item although it holds a folder and a file.
  SelectRows(form, {0, 2, 4});
  form.Actions().Delete->trigger();
  Settle();
  EXPECT_EQ(watcher.Texts, std::vector<std::string>{"Are you sure you want to permanently delete these 3 items?"});
  fs::remove_all(FExpected + "/Sub");
  fs::remove(FExpected + "/b.zpr");
  fs::remove(FExpected + "/d.zpr");
  EXPECT_TRUE(SameTree());
  EXPECT_EQ(Captions(form), (std::vector<std::string>{"a.zpr", "c.zpr"}));
  // The first deleted row was row 0.
  EXPECT_EQ(CurrentRow(form), 0);
}

TEST_F(BrowseFileOperations, DeletingAFolderNodeTakesItsContentsButNotWhatALinkNames) {
  PutFolder("Sub/Inner");
  Put("Sub/Inner/x.zpr");
  Put("Sub/y.zpr");
  const std::string outside = FFolder.path().toStdString() + "/Outside";
  fs::create_directories(outside);
  std::ofstream(outside + "/z.zpr") << "z";
  // The link exists only on the browser's side, so the trees agree again only once Sub is gone
  // from both.
  fs::create_directory_symlink(outside, FRoot + "/Sub/Link");
  Put("keep.zpr");
  TBrowseForm& form = Browser(TFileTypeId::fiParameters, "Sub");
  // With the focus in the tree, Delete takes the current node and not the list's rows.
  form.Tree().setFocus();
  TModalWatcher watcher;
  watcher.Press = "Yes";
  form.Actions().Delete->trigger();
  Settle();
  EXPECT_EQ(watcher.Texts, std::vector<std::string>{
                               "Are you sure you want to permanently delete 'Sub' and all the files and folders it "
                               "contains?"});
  fs::remove_all(FExpected + "/Sub");
  EXPECT_TRUE(SameTree());
  // Deleting has to remove the link itself; following it would have emptied the folder outside.
  EXPECT_TRUE(fs::exists(outside + "/z.zpr"));
  // The node must leave the tree as well as the disk.
  EXPECT_EQ(Child(form.LibraryNode(), "Sub"), nullptr);

  // A file node names itself alone; No keeps it.
  form.SetLocation(FRoot + "/keep.zpr");
  Activate(form);
  form.Tree().setFocus();
  watcher.Texts.clear();
  watcher.Press = "No";
  form.Actions().Delete->trigger();
  EXPECT_EQ(watcher.Texts, std::vector<std::string>{"Are you sure you want to permanently delete 'keep.zpr'?"});
  EXPECT_TRUE(SameTree());
}

TEST_F(BrowseFileOperations, DeletingEntriesKeepsTheRestAndSelectsTheRowNowLast) {
  std::string text;
  // Each entry has the same identifier and title, so the captions checked in the list and the
  // identifiers looked up in the file match.
  for (const char* name : {"A", "B", "C", "D", "E"}) text += std::string(name) + " {\nfractal:\n  title=\"" + name + "\"\n}\n";
  Put("p.zpr", text);
  TBrowseForm& form = Browser(TFileTypeId::fiParameters, "p.zpr");
  ASSERT_EQ(Captions(form), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  TModalWatcher watcher;
  watcher.Press = "Yes";
  // The first deleted row is 3, but only rows 0 to 2 remain afterwards, so the focus falls back to
  // row 2.
  SelectRows(form, {3, 4});
  form.Actions().Delete->trigger();
  Settle();
  EXPECT_EQ(watcher.Texts, std::vector<std::string>{"Are you sure you want to permanently delete these 2 items?"});
  EXPECT_EQ(Captions(form), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(CurrentRow(form), 2);
  // Read again from disk, since a correct list alone would not prove that the file was rewritten.
  const auto reader = TEntryReader::CreateFromFile(FRoot + "/p.zpr", 0);
  ASSERT_EQ(reader->Count(), 3);
  EXPECT_EQ(reader->FindEntry("D"), -1);
  EXPECT_EQ(reader->FindEntry("E"), -1);
}

TEST_F(BrowseFileOperations, APalettesEntriesCannotBeDeletedOrRenamed) {
  Put("Sunset.map", "0 0 0\n255 128 0\n");
  TBrowseForm& form = Browser(TFileTypeId::fiGradient, "Sunset.map");
  ASSERT_EQ(form.ListItems().Count(), 1);
  TModalWatcher watcher;
  watcher.Press = "Yes";
  SelectRows(form, {0});
  // Called directly and not through the actions, because triggering a disabled action does
  // nothing. This way the commands themselves have to refuse.
  form.DeleteItems(nullptr);
  form.RenameItem(nullptr);
  Settle();
  // The watcher would have answered Yes, so an empty list shows that the refusal came before any
  // question.
  EXPECT_TRUE(watcher.Texts.empty());
  EXPECT_FALSE(form.EditingLabel());
  EXPECT_TRUE(SameTree());
}

TEST_F(BrowseFileOperations, RenamingAFileKeepsItsKindUnlessTheUserAgrees) {
  Put("a.zpr", "a");
  Put("c.zpr", "c");
  PutFolder("Sub");
  TBrowseForm& form = Browser(TFileTypeId::fiParameters, "");
  ASSERT_EQ(Captions(form), (std::vector<std::string>{"Sub", "a.zpr", "c.zpr"}));
  TModalWatcher watcher;
  // No does not cancel the rename, it only keeps the old extension: "b.txt" typed over "a.zpr"
  // gives "b.zpr".
  watcher.Press = "No";
  SelectRows(form, {1});
  EditLabel(ListView(form), "b.txt");
  EXPECT_EQ(watcher.Texts, std::vector<std::string>{"Changing the file extension can make a file unusable.\r\nAre "
                                                    "you sure you want to change it?"});
  fs::rename(FExpected + "/a.zpr", FExpected + "/b.zpr");
  EXPECT_TRUE(SameTree());
  EXPECT_EQ(Captions(form), (std::vector<std::string>{"Sub", "b.zpr", "c.zpr"}));
  EXPECT_EQ(CurrentRow(form), 1);

  // A folder is never asked about; characters a file name cannot hold become blanks.
  watcher.Texts.clear();
  SelectRows(form, {0});
  // The colon and the question mark each become a blank, giving "New Sub .x". The added ".x"
  // raises no question because this is a folder.
  EditLabel(ListView(form), "New:Sub?.x");
  EXPECT_TRUE(watcher.Texts.empty());
  fs::rename(FExpected + "/Sub", FExpected + "/New Sub .x");
  EXPECT_TRUE(SameTree());

  // Onto an existing name: refused, both stay, the list shows the disk.
  SelectRows(form, {1});
  ASSERT_EQ(form.ListItems().Items(1).Caption(), "b.zpr");
  // The extension stays the same, so the refusal is the one message expected.
  EditLabel(ListView(form), "c.zpr");
  EXPECT_EQ(watcher.Texts, std::vector<std::string>{"A file or folder named 'c.zpr' already exists."});
  EXPECT_TRUE(SameTree());
  EXPECT_EQ(Captions(form), (std::vector<std::string>{"New Sub .x", "b.zpr", "c.zpr"}));
}

TEST_F(BrowseFileOperations, RenamingAnEntryChangesItsTitleAndKeepsItsIdentifier) {
  Put("p.zpr", "Sky {\nfractal:\n  title=\"Blue sky\"\n}\nSea {\nfractal:\n  title=\"Sea\"\n}\n");
  TBrowseForm& form = Browser(TFileTypeId::fiParameters, "p.zpr");
  ASSERT_EQ(Captions(form), (std::vector<std::string>{"Blue sky", "Sea"}));
  SelectRows(form, {0});
  // Quotes and braces delimit titles and entries in the file, so they are dropped from the typed
  // title and cannot break its syntax.
  EditLabel(ListView(form), "Grey \"evening\" {sky}");
  const auto reader = TEntryReader::CreateFromFile(FRoot + "/p.zpr", 0);
  ASSERT_EQ(reader->Count(), 2);
  // Found under the old identifier, which shows that only the title was changed.
  const std::int32_t index = reader->FindEntry("Sky");
  ASSERT_GE(index, 0);
  EXPECT_EQ(reader->GetEntryData(index).Title(), "Grey evening sky");
  EXPECT_EQ(Captions(form), (std::vector<std::string>{"Grey evening sky", "Sea"}));
  // The first column after the caption holds the identifier. Checking it on the current row shows
  // that the focus stayed on the renamed entry.
  EXPECT_EQ(form.ListItems().Items(CurrentRow(form)).SubItems().value(0), "Sky");
}

TEST_F(BrowseFileOperations, ARenamedTreeNodeBecomesTheLocationAndOtherBrowsersFollow) {
  PutFolder("Old");
  Put("Old/x.zpr");
  // This browser shows the parent folder and takes no part in the rename, so whatever changes in
  // it comes from being told.
  TBrowseForm& other = Browser(TFileTypeId::fiParameters, "");
  TBrowseForm& form = Browser(TFileTypeId::fiParameters, "Old");
  form.Tree().setFocus();
  EditLabel(form.Tree(), "Renamed");
  fs::rename(FExpected + "/Old", FExpected + "/Renamed");
  EXPECT_TRUE(SameTree());
  // The location, the current node, the input's text and the list each have to follow the new
  // path; a list still on the old one would find no folder.
  EXPECT_EQ(form.Location(), FRoot + "/Renamed");
  EXPECT_EQ(form.Tree().currentItem()->text(0), "Renamed");
  EXPECT_EQ(form.LocationInput().Text().toStdString(), FRoot + "/Renamed");
  EXPECT_EQ(Captions(form), std::vector<std::string>{"x.zpr"});
  EXPECT_EQ(Captions(other), std::vector<std::string>{"Renamed"});
  EXPECT_NE(Child(other.LibraryNode(), "Renamed"), nullptr);
  EXPECT_EQ(Child(other.LibraryNode(), "Old"), nullptr);
}

TEST_F(BrowseFileOperations, NewItemsTakeTheNextFreeNameAndOpenTheirLabel) {
  Put("New Parameter File.zpr", "kept");
  PutFolder("New Folder");
  TBrowseForm& form = Browser(TFileTypeId::fiParameters, "");
  QAbstractItemView& view = ListView(form);
  view.setFocus();
  // A point just above the bottom edge lies below the two rows, so the pop-up is the one for empty
  // space, which offers New.
  form.PreparePopup(false, view.viewport()->mapToGlobal(QPoint(5, view.viewport()->height() - 3)));
  ASSERT_TRUE(form.PopupItems().New->isVisible());
  form.PopupItems().NewKinds[0]->trigger();
  Settle();
  Put("New Parameter File (2).zpr");
  EXPECT_TRUE(SameTree());
  // The file is already on disk under its numbered name while the label is open; typing a name is
  // a second step, an ordinary rename.
  EXPECT_TRUE(form.EditingLabel());
  EXPECT_EQ(form.ListItems().Items(CurrentRow(form)).Caption(), "New Parameter File (2).zpr");
  // Typed over, the new file takes its name.
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "Mine.zpr");
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  fs::rename(FExpected + "/New Parameter File (2).zpr", FExpected + "/Mine.zpr");
  EXPECT_TRUE(SameTree());

  // A new folder from the tree becomes the location, its label open.
  form.Tree().setFocus();
  form.PreparePopup(true, {});
  form.PopupItems().NewFolder->trigger();
  Settle();
  PutFolder("New Folder (2)");
  EXPECT_TRUE(SameTree());
  EXPECT_EQ(form.Location(), FRoot + "/New Folder (2)");
  EXPECT_TRUE(form.Tree().Editing());
  // Escape closes the editor without renaming, so the folder keeps its numbered name for the
  // comparisons that follow.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

  // From the tree's pop-up without a node nothing is made.
  form.Tree().setCurrentItem(nullptr);
  // No current node means no folder to create in, so the command has to end without touching the
  // disk.
  form.PreparePopup(true, {});
  form.PopupItems().NewKinds[0]->trigger();
  Settle();
  EXPECT_TRUE(SameTree());

  // A label still edited when its window goes renames nothing.
  form.SetLocation(FRoot);
  SelectRows(form, {0});
  QTest::keyClick(&ListView(form), Qt::Key_F2);
  ASSERT_TRUE(form.EditingLabel());
  // Typed but not confirmed with Enter, so closing the window must not count as accepting the
  // text.
  QTest::keyClicks(QApplication::focusWidget(), "Gone");
  // The reference is dead after this, so the check that follows looks only at the disk.
  delete &form;
  Settle();
  EXPECT_TRUE(SameTree());
}

TEST_F(BrowseFileOperations, ANewFileOfAnotherKindSwitchesTheFilterSoThatItShows) {
  // Library Only is off here, so changing the filter is enough to show the new file in the folder
  // already open. The second half turns it on, and there the filter alone would not do.
  TBrowseForm& form = Browser(TFileTypeId::fiParameters, "", false);
  QAbstractItemView& view = ListView(form);
  const QPoint empty = view.viewport()->mapToGlobal(QPoint(5, view.viewport()->height() - 3));
  view.setFocus();
  form.PreparePopup(false, empty);
  form.PopupItems().NewKinds[3]->trigger();
  Settle();
  EXPECT_EQ(form.VisibleFiles(), &Kind(TFileTypeId::fiFormula));
  Put("New Fractal Formula File.zfm");
  EXPECT_TRUE(SameTree());
  // Closes the label editor opened for the new file before another browser is used.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

  // Library Only, and the coloring folder is not this library's root: all files.
  TBrowseForm& library = Browser(TFileTypeId::fiParameters, "");
  ASSERT_TRUE(library.LibraryOnly());
  ListView(library).setFocus();
  library.PreparePopup(false, empty);
  library.PopupItems().NewKinds[4]->trigger();
  Settle();
  // No filter at all stands for all files. Library Only has to go off with it, or the new file's
  // folder would not be one the browser shows for that kind.
  EXPECT_EQ(library.VisibleFiles(), nullptr);
  EXPECT_FALSE(library.LibraryOnly());
  Put("New Coloring Algorithm File.zcl");
  EXPECT_TRUE(SameTree());
  EXPECT_EQ(library.ListItems().Items(CurrentRow(library)).Caption(), "New Coloring Algorithm File.zcl");
}

}  // namespace
}  // namespace zt::test
