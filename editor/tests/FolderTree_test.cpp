// The browser's folder tree and location offscreen, over folders made by the tests, volumes given by the tests and
// a private ratings file: what a folder shows and in which order, locations typed or set, the filter and the root,
// the location box, Up, labels, the file manager's notifications between two browsers, and the rating marks.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <thread>

#include "controls/widgets/AdvComboBox.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseViews.h"
#include "editor/browser/FolderTree.h"
#include "editor/tests/EditorWindowFixture.h"
#include "formula/entries/FileManager.h"
#include "formula/entries/FormulaRatings.h"
#include "foundation/files/Paths.h"

namespace zt::test {
namespace {

class FolderTree : public EditorWindowFixture {
 protected:
  void SetUp() override {
    EditorWindowFixture::SetUp();
    FRoot = FFolder.path().toStdString();
    FLibrary = FRoot + "/Formulas";
    for (const char* folder : {"/Formulas/Sub", "/Formulas2", "/Parameters", "/Open", "/Stick/In"})
      QDir().mkpath(QString::fromStdString(FRoot + folder));
    UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, FLibrary);
    UIConfigManager()->Folder().SetFolders(TFolderType::foParameters, FRoot + "/Parameters");
    UIConfigManager()->Folder().SetFolders(TFolderType::foOpen, FRoot + "/Open");
    FVolumes = {{"/", "System", biFixedDisk}, {FRoot + "/Stick", "Stick", biRemovableDisk}};
    SetVolumeProvider([this] { return FVolumes; });
  }
  void TearDown() override {
    EditorWindowFixture::TearDown();
    SetVolumeProvider({});
  }

  void Touch(const std::string& path) const {
    QFile file(QString::fromStdString(FRoot + path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // A modeless browser with the filter (nullptr: all files) and Library Only.
  static TBrowseForm& Browser(const TFileType* filter, bool libraryOnly) {
    TBrowseForm& form = *ShowBrowser();
    form.SetVisibleFiles(filter);
    form.SetLibraryOnly(libraryOnly);
    return form;
  }
  static std::vector<std::string> Texts(const QTreeWidgetItem* node) {
    std::vector<std::string> texts;
    for (int i = 0; i < node->childCount(); ++i) texts.push_back(node->child(i)->text(0).toStdString());
    return texts;
  }
  static QTreeWidgetItem* Child(QTreeWidgetItem* node, const char* text) {
    for (int i = 0; i < node->childCount(); ++i)
      if (node->child(i)->text(0) == text) return node->child(i);
    return nullptr;
  }
  static QString Selected(TBrowseForm& form) {
    return form.Tree().currentItem() != nullptr ? form.Tree().currentItem()->text(0) : QString();
  }

  std::string FRoot;
  std::string FLibrary;
  std::vector<TBrowseVolume> FVolumes;
};

TEST_F(FolderTree, AFolderShowsItsFoldersThenTheShownFilesAndRefreshKeepsTheNodes) {
  for (const char* file : {"/Formulas/b.zfm", "/Formulas/A.zfm", "/Formulas/.hidden.zfm", "/Formulas/c.zgr",
                           "/Formulas/notes.txt", "/Formulas/lib.zlb", "/Formulas/own.zcl"})
    Touch(file);
  QDir().mkpath(QString::fromStdString(FLibrary + "/.cache"));
  QDir().mkpath(QString::fromStdString(FLibrary + "/zeta"));
  ASSERT_TRUE(QFile::link(QString::fromStdString(FLibrary + "/Sub"), QString::fromStdString(FLibrary + "/Linked")));
  const TFileType* formulas = &Kind(TFileTypeId::fiFormula);
  TBrowseForm& form = Browser(formulas, true);
  QTreeWidgetItem* root = form.LibraryNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(form.ComputerNode(), nullptr);
  EXPECT_EQ(root->text(0), "Library");
  EXPECT_EQ(Texts(root), (std::vector<std::string>{"Linked", "Sub", "zeta", "A.zfm", "b.zfm"}));
  // Unread folders alone carry the placeholder.
  EXPECT_EQ(Child(root, "Sub")->childCount(), 1);
  EXPECT_TRUE(Child(root, "Sub")->child(0)->text(0).isEmpty());
  EXPECT_EQ(Child(root, "A.zfm")->childCount(), 0);
  EXPECT_EQ(Child(root, "A.zfm")->data(0, brImage).toInt(), biFormula);

  // All files: every known kind, each by name without regard to case.
  form.SetVisibleFiles(nullptr);
  EXPECT_FALSE(form.LibraryOnly());
  form.SetLocation(FLibrary);
  // A node walked to is read when it is opened.
  QTreeWidgetItem* library = form.Tree().currentItem();
  EXPECT_TRUE(NodeUnread(library));
  library->setExpanded(true);
  EXPECT_EQ(Texts(library),
            (std::vector<std::string>{"Linked", "Sub", "zeta", "A.zfm", "b.zfm", "c.zgr", "lib.zlb", "own.zcl"}));

  // A gradient filter takes the kinds whose generic kind it is.
  Touch("/Formulas/map.map");
  Touch("/Formulas/old.zal");
  form.SetVisibleFiles(&Kind(TFileTypeId::fiGradient));
  form.SetLibraryOnly(false);
  form.SetLocation(FLibrary);
  library = form.Tree().currentItem();
  library->setExpanded(true);
  EXPECT_EQ(Texts(library), (std::vector<std::string>{"Linked", "Sub", "zeta", "c.zgr", "map.map", "old.zal"}));

  // A file added, another removed: every other node stays.
  std::vector<QTreeWidgetItem*> before;
  for (int i = 0; i < library->childCount(); ++i) before.push_back(library->child(i));
  Touch("/Formulas/d.zgr");
  QFile::remove(QString::fromStdString(FLibrary + "/map.map"));
  form.Actions().Refresh->trigger();
  EXPECT_EQ(Texts(library), (std::vector<std::string>{"Linked", "Sub", "zeta", "c.zgr", "d.zgr", "old.zal"}));
  for (const char* kept : {"Linked", "Sub", "zeta", "c.zgr", "old.zal"}) {
    QTreeWidgetItem* node = Child(library, kept);
    EXPECT_NE(std::find(before.begin(), before.end(), node), before.end()) << kept;
  }
}

TEST_F(FolderTree, LocationsSelectTheirNodesOrSayTheyCannotBeFound) {
  Touch("/Formulas/Sub/deep.zfm");
  Touch("/Formulas/picture.zgr");
  Touch("/Formulas2/near.zfm");
  const std::string notFound = "Make sure the path is correct.";
  struct TCase {
    std::string Typed;
    const char* Node;  // nullptr: the location fails
    bool LibraryOnlyAfter;
  };
  const TCase cases[] = {
      {FLibrary + "/Sub/deep.zfm", "deep.zfm", true},
      {FLibrary + "/picture.zgr", nullptr, true},  // a kind the filter hides
      {FLibrary + "\\Sub", "Sub", true},
      {"Library", "Library", true},
      {FRoot + "/Formulas2/near.zfm", "near.zfm", false},  // a sibling beginning with the library's name
      // Outside the library: Library Only ends before the walk fails.
      {"relative/path", nullptr, false},
      {"C:\\x", nullptr, false},
      {FRoot + "/formulas/sub", "Sub", false},  // spelled otherwise: outside the library, found under Computer
      {FRoot + "/Stick/In", "In", false},
      {FRoot + "/missing", nullptr, false},
      {FLibrary + "/missing", nullptr, true},
  };
  for (const TCase& c : cases) {
    TBrowseForm& form = Browser(&Kind(TFileTypeId::fiFormula), true);
    const std::string before = form.Location();
    if (c.Node == nullptr) {
      try {
        form.SetLocation(c.Typed);
        ADD_FAILURE() << c.Typed << " was found";
      } catch (const EBrowseException& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot find the file or folder '" + c.Typed + "'.\r" + notFound);
      }
      // The same folder, also where Library Only ended and the Computer tree names it; its list is shown.
      EXPECT_EQ(IncludeTrailingPathDelimiterOrEmpty(form.Location()), IncludeTrailingPathDelimiterOrEmpty(before))
          << c.Typed;
      EXPECT_FALSE(form.TreeUpdating()) << c.Typed;
      EXPECT_EQ(form.ListTreeNode(), form.Tree().currentItem()) << c.Typed;
    } else {
      form.SetLocation(c.Typed);
      EXPECT_EQ(Selected(form), c.Node) << c.Typed;
    }
    EXPECT_EQ(form.LibraryOnly(), c.LibraryOnlyAfter) << c.Typed;
    delete &form;
  }
}

TEST_F(FolderTree, TheSameSpellingDoesNothingAnotherWalksAndKeepsTheTypedText) {
  TBrowseForm& form = Browser(&Kind(TFileTypeId::fiFormula), true);
  form.SetLocation(FLibrary + "/Sub");
  QTreeWidgetItem* sub = form.Tree().currentItem();
  form.Tree().setCurrentItem(nullptr);
  form.SetLocation(FLibrary + "/Sub");
  EXPECT_EQ(form.Tree().currentItem(), nullptr);
  form.SetLocation(FLibrary + "//Sub/");
  EXPECT_EQ(form.Tree().currentItem(), sub);
  EXPECT_EQ(form.Location(), FLibrary + "//Sub/");
}

TEST_F(FolderTree, AVanishedVolumeKeepsAnEmptyNodeUntilTheTreeIsBuiltAgain) {
  TBrowseForm& form = Browser(nullptr, false);
  form.SetLocation(FRoot + "/Stick/In");
  QTreeWidgetItem* stick = Child(form.ComputerNode(), "Stick");
  ASSERT_NE(stick, nullptr);
  EXPECT_EQ(stick->data(0, brImage).toInt(), biRemovableDisk);
  QDir(QString::fromStdString(FRoot + "/Stick")).removeRecursively();
  FVolumes.pop_back();
  form.Actions().Refresh->trigger();
  ASSERT_EQ(Child(form.ComputerNode(), "Stick"), stick);
  EXPECT_EQ(stick->childCount(), 0);
  form.SetLibraryOnly(true);
  form.SetLibraryOnly(false);
  EXPECT_EQ(Child(form.ComputerNode(), "Stick"), nullptr);
}

TEST_F(FolderTree, AFailingTypedLocationLeavesTheBoxOnTheOldOneFocused) {
  TBrowseForm& form = Browser(&Kind(TFileTypeId::fiFormula), true);
  Activate(form);
  form.SetLocation(FLibrary + "/Sub");
  TAdvComboBox& box = form.LocationInput();
  box.setFocus();
  box.lineEdit()->setText(QString::fromStdString(FRoot + "/nowhere"));
  TModalWatcher watcher;
  QTest::keyClick(box.lineEdit(), Qt::Key_Return);
  ASSERT_EQ(watcher.Texts.size(), 1u);
  EXPECT_NE(watcher.Texts[0].find("Cannot find the file or folder '" + FRoot + "/nowhere'."), std::string::npos);
  EXPECT_EQ(box.Text().toStdString(), FLibrary + "/Sub");
  EXPECT_EQ(form.focusWidget(), &box);
  EXPECT_EQ(Selected(form), "Sub");
  // A good one is walked to (under Computer: the path outside the library ended Library Only).
  EXPECT_FALSE(form.LibraryOnly());
  box.lineEdit()->setText(QString::fromStdString(FLibrary));
  QTest::keyClick(box.lineEdit(), Qt::Key_Return);
  EXPECT_EQ(Selected(form), "Formulas");
  EXPECT_EQ(watcher.Texts.size(), 1u);
}

TEST_F(FolderTree, FilterAndLibraryOnlyChooseTheRootAndTheLocationFollows) {
  Touch("/Parameters/set.zpr");
  Touch("/Open/any.zfm");
  TBrowseForm& form = Browser(&Kind(TFileTypeId::fiParameters), true);
  EXPECT_EQ(form.LibraryRoot(), FRoot + "/Parameters/");
  EXPECT_EQ(Texts(form.LibraryNode()), (std::vector<std::string>{"set.zpr"}));
  form.SetLocation(FRoot + "/Parameters/set.zpr");
  // Another kind: its library, and the location in it.
  form.SetVisibleFiles(&Kind(TFileTypeId::fiInside));
  EXPECT_EQ(form.LibraryRoot(), FLibrary + "/");
  EXPECT_EQ(Selected(form), "Library");
  EXPECT_TRUE(form.Actions().FileTypes[biColoring]->isChecked());
  EXPECT_TRUE(form.Actions().GroupByRating->isVisible());
  // All files end Library Only; the root is the open folder's, the location stays where it was.
  form.SetLocation(FLibrary + "/Sub");
  form.SetVisibleFiles(nullptr);
  EXPECT_FALSE(form.LibraryOnly());
  EXPECT_EQ(form.LibraryRoot(), FRoot + "/Open/");
  EXPECT_NE(form.ComputerNode(), nullptr);
  EXPECT_EQ(Selected(form), "Sub");
  EXPECT_TRUE(form.Actions().FileTypes[0]->isChecked());
  EXPECT_TRUE(form.Actions().GroupByRating->isVisible());
  form.SetVisibleFiles(&Kind(TFileTypeId::fiGradient));
  EXPECT_FALSE(form.Actions().GroupByRating->isVisible());
  EXPECT_FALSE(form.PopupItems().GroupByRating->isVisible());
  form.SetVisibleFiles(nullptr);
  // Library Only without a filter: the location's kind, else parameters.
  form.SetLocation(FRoot + "/Open/any.zfm");
  form.SetLibraryOnly(true);
  EXPECT_EQ(form.VisibleFiles(), &Kind(TFileTypeId::fiFormula));
  EXPECT_EQ(Selected(form), "Library");  // the file lies outside the formula library
  form.SetVisibleFiles(nullptr);
  form.SetLocation(FRoot + "/Open");
  form.SetLibraryOnly(true);
  EXPECT_EQ(form.VisibleFiles(), &Kind(TFileTypeId::fiParameters));
}

TEST_F(FolderTree, TheLocationBoxUpAndLabelsFollowTheSelectedNode) {
  TBrowseForm& form = Browser(nullptr, false);
  Activate(form);
  form.SetLocation(FLibrary + "/Sub");
  TAdvComboBox& box = form.LocationInput();
  // Computer, the volumes, and the path under its volume as a staircase.
  std::vector<std::string> texts;
  std::vector<int> indents;
  for (int i = 0; i < box.count(); ++i) {
    texts.push_back(box.itemText(i).toStdString());
    indents.push_back(box.itemData(i, brIndent).toInt());
  }
  std::vector<std::string> expected = {"Computer", "/"};
  std::vector<int> expectedIndents = {0, 10};
  std::string path;
  int indent = 10;
  for (const std::string& component : PathComponents(FLibrary + "/Sub")) {
    path += "/" + component;
    expected.push_back(path);
    expectedIndents.push_back(indent += 10);
  }
  expected.push_back(FRoot + "/Stick");
  expectedIndents.push_back(10);
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(indents, expectedIndents);
  EXPECT_EQ(box.currentIndex(), static_cast<int>(expected.size()) - 2);
  EXPECT_TRUE(form.ToolUpButton().isEnabled());

  // The root: no Up, no label to edit.
  form.SetLocation("Computer");
  EXPECT_EQ(Selected(form), "Computer");
  EXPECT_FALSE(form.ToolUpButton().isEnabled());
  EXPECT_EQ(box.currentIndex(), 0);
  form.Tree().setFocus();
  form.Actions().Rename->trigger();
  EXPECT_FALSE(form.EditingLabel());
  form.SetLocation(FRoot + "/Stick");
  form.Actions().Rename->trigger();
  EXPECT_FALSE(form.EditingLabel());

  // Up walks to the parent.
  form.SetLocation(FLibrary + "/Sub");
  form.ToolUpButton().click();
  EXPECT_EQ(Selected(form), "Formulas");
  EXPECT_EQ(form.Location(), FLibrary);
  // Folder labels are edited.
  form.Tree().setFocus();
  form.Actions().Rename->trigger();
  EXPECT_TRUE(form.EditingLabel());
}

TEST_F(FolderTree, AWriteReportedByTheFileManagerReachesAnotherBrowser) {
  // A folder read with nothing in it looks unread, and is read again only when opened.
  Touch("/Formulas/Sub/old.zfm");
  TBrowseForm& first = Browser(&Kind(TFileTypeId::fiFormula), true);
  TBrowseForm& second = Browser(&Kind(TFileTypeId::fiFormula), true);
  first.SetLocation(FLibrary + "/Sub");
  second.SetLocation(FLibrary + "/Sub");
  for (TBrowseForm* form : {&first, &second}) form->Tree().currentItem()->setExpanded(true);
  Touch("/Formulas/Sub/new.zfm");
  // Written on a worker thread, as a save is.
  std::thread([this] { FileManager().Notify(FLibrary + "/Sub/new.zfm"); }).join();
  EXPECT_TRUE(WaitFor([&] { return Child(second.Tree().currentItem(), "new.zfm") != nullptr; }));
  EXPECT_NE(Child(first.Tree().currentItem(), "new.zfm"), nullptr);
  // The list of the folder written to is read again.
  ASSERT_EQ(second.ListItems().Count(), 2);
  EXPECT_EQ(second.ListItems().Items(0).Caption(), "new.zfm");
}

TEST_F(FolderTree, RatingMarksAndGroupsInTheTree) {
  for (const char* file : {"/Formulas/a.zfm", "/Formulas/b.zfm", "/Formulas/z.zfm", "/Formulas/Sub/z.zfm"}) Touch(file);
  FormulaRatings().UpdateRatings();
  FormulaRatings().SetRating(TFormulaRating::frNotRecommended, "a.zfm", {});
  FormulaRatings().SetRating(TFormulaRating::frRecommended, "z.zfm", {});
  TBrowseForm& form = Browser(&Kind(TFileTypeId::fiFormula), true);
  QTreeWidgetItem* root = form.LibraryNode();
  EXPECT_EQ(Texts(root), (std::vector<std::string>{"Sub", "z.zfm", "b.zfm", "a.zfm"}));
  EXPECT_EQ(Child(root, "z.zfm")->data(0, brOverlay).toInt(), 0);
  EXPECT_EQ(Child(root, "a.zfm")->data(0, brOverlay).toInt(), 1);
  EXPECT_EQ(Child(root, "b.zfm")->data(0, brOverlay).toInt(), -1);
  form.SetLocation(FLibrary + "/Sub/z.zfm");
  EXPECT_EQ(form.Tree().currentItem()->data(0, brOverlay).toInt(), 0);
  // Without grouping: by name only.
  form.Actions().GroupByRating->trigger();
  EXPECT_EQ(Texts(root), (std::vector<std::string>{"Sub", "a.zfm", "b.zfm", "z.zfm"}));
}

TEST_F(FolderTree, RatingFromThePopupMarksTheTreeAndTheListAndIsStored) {
  for (const char* file : {"/Formulas/a.zfm", "/Formulas/Sub/a.zfm", "/Formulas/set.zfm"}) Touch(file);
  FormulaRatings().UpdateRatings();
  TBrowseForm& form = Browser(&Kind(TFileTypeId::fiFormula), true);
  Activate(form);
  QTreeWidgetItem* root = form.LibraryNode();
  Child(root, "Sub")->setExpanded(true);
  // From the tree: the node by its file name; every file of that name is marked once the tree is read again.
  form.Tree().setFocus();
  form.Tree().setCurrentItem(Child(root, "a.zfm"));
  form.PreparePopup(true, {});
  EXPECT_TRUE(form.PopupItems().Rating->isVisible());
  EXPECT_TRUE(form.PopupItems().Average->isChecked());
  form.PopupItems().Recommended->trigger();
  EXPECT_EQ(Child(root, "a.zfm")->data(0, brOverlay).toInt(), 0);
  form.Actions().Refresh->trigger();
  EXPECT_EQ(Child(Child(root, "Sub"), "a.zfm")->data(0, brOverlay).toInt(), 0);

  // From the list: three entries of set.zfm, rated not recommended together.
  form.SetLocation(FLibrary + "/set.zfm");
  form.SetListStyle(TBrowseListStyle::lsFormula);
  TVirtualListItems& items = form.ListItems();
  items.Clear();
  for (const char* id : {"one", "two", "three"}) {
    TVirtualListItem& item = items.Add(&Kind(TFileTypeId::fiFormula));
    item.SetCaption(QString(id).toUpper());
    item.SubItems() << id;
  }
  form.ListItemsChanged();
  auto& view = static_cast<QAbstractItemView&>(form.List());
  view.setFocus();
  view.selectAll();
  const QPoint row = view.viewport()->mapToGlobal(view.visualRect(view.model()->index(0, 0)).center());
  form.PreparePopup(false, row);
  form.PopupItems().NotRecommended->trigger();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(items.Items(i).OverlayIndex(), 1);
  form.PreparePopup(false, row);
  for (QAction* mark : {form.PopupItems().Recommended, form.PopupItems().Average, form.PopupItems().NotRecommended})
    EXPECT_FALSE(mark->isChecked());
  // The private file holds them, as a new rating store reads it back.
  TFormulaRatings reread;
  reread.UpdateRatings();
  EXPECT_EQ(reread.GetRating("set.zfm", "two", TFormulaRating::frUnrated), TFormulaRating::frNotRecommended);
  EXPECT_EQ(reread.GetRating("a.zfm", {}, TFormulaRating::frUnrated), TFormulaRating::frRecommended);
  // Average removes the mark.
  view.selectionModel()->select(view.model()->index(1, 0),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  form.PreparePopup(false, row);
  form.PopupItems().Average->trigger();
  EXPECT_EQ(items.Items(1).OverlayIndex(), -1);
  EXPECT_EQ(items.Items(0).OverlayIndex(), 1);
}

TEST_F(FolderTree, RefreshReadsARatingsFileChangedByAnotherProgram) {
  Touch("/Formulas/b.zfm");
  FormulaRatings().UpdateRatings();
  TBrowseForm& form = Browser(&Kind(TFileTypeId::fiFormula), true);
  EXPECT_EQ(Child(form.LibraryNode(), "b.zfm")->data(0, brOverlay).toInt(), -1);
  QFile file(QString::fromStdString(FLibrary + "/Ratings.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("b.zfm=N\r\n");
  file.close();
  // The file's time may not have moved within the same second: made older, it differs.
  file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
  form.Actions().Refresh->trigger();
  EXPECT_EQ(Child(form.LibraryNode(), "b.zfm")->data(0, brOverlay).toInt(), 1);
}

}  // namespace
}  // namespace zt::test
