/*
 * Drives the dialog that looks for entries in files or in an editor's text: its criteria, columns,
 * status texts, sorting, selection and remembered column widths. FindNow returns when the search
 * is over but handles events on the way, so a test that acts in the middle of a search queues a
 * zero timer before calling it. The dialog deletes itself after closing, which is why the tests
 * hold it by QPointer and read a null pointer as proof that it went. The last test sends real
 * mouse and keyboard input and is skipped without an X server.
 */
#include "editor/formulaeditor/FindEntriesForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "controls/settings/FormPlacement.h"
#include "controls/widgets/ListControls.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/tests/XcbInput.h"
#include "editor/tests/EntryFixture.h"
#include "foundation/desktop/DesktopServices.h"

namespace zt {
namespace {

using test::TEntryFixture;

// The folder dialog answers a folder of the test's choosing.
class TFolderDialogDesktop : public IDesktopServices {
 public:
  // Picks up the current services before putting itself in their place. In the other order FInner
  // would be this object, and the forwarded calls would call themselves without end.
  explicit TFolderDialogDesktop(std::string answer) : FInner(DesktopServices()), FAnswer(std::move(answer)) {
    SetDesktopServices(this);
  }
  // Puts back the services found at construction, so nested replacements have to be destroyed in
  // reverse order.
  ~TFolderDialogDesktop() override { SetDesktopServices(&FInner); }

  std::int32_t ScreenPixelsPerInch() override { return FInner.ScreenPixelsPerInch(); }
  std::int32_t ReferenceHeight() override { return FInner.ReferenceHeight(); }
  std::string BrowseForFolder(TWindowHandle, const std::string& title, const std::string& start) override {
    // Notes the request and answers at once, without a dialog that would block the test.
    Asked.push_back(title + " at " + start);
    return FAnswer;
  }
  void CreateShortcut(const std::string&, const std::string&, const std::string&, std::int32_t) override {}
  void GetFileTypeIcon(const std::string&, std::string&, std::int32_t&) override {}
  void ShowTaskbarProgress(TWindowHandle, std::int32_t) override {}
  std::vector<TRect> MonitorBounds() override { return FInner.MonitorBounds(); }
  std::vector<std::string> FontFamilies() override { return FInner.FontFamilies(); }
  std::vector<std::string> Asked;

 private:
  IDesktopServices& FInner;
  std::string FAnswer;
};

class FindEntriesFormTest : public TEntryFixture {
 protected:
  // A dialog that deletes itself when closed: the tests hold it by a guarded pointer.
  QPointer<TFindEntriesForm> Make(TFindEntriesMode mode, TFileTypeId kind = TFileTypeId::fiParameters) {
    // The form has no parent to delete it. It goes when closed, or in TearDown if the test leaves
    // it open.
    QPointer<TFindEntriesForm> form = new TFindEntriesForm(mode);
    form->SetFileType(&FileTypeList().FileTypes(kind));
    form->SetInitialPath(Root());
    form->show();
    return form;
  }
  static std::vector<std::string> Column(const TFindEntriesForm& form, int column) {
    std::vector<std::string> texts;
    const QAbstractItemModel& model = *form.List().model();
    // Reads the displayed texts in the model's present row order, so a sorted list comes out
    // sorted.
    for (int row = 0; row < model.rowCount(); ++row) texts.push_back(model.index(row, column).data().toString().toStdString());
    return texts;
  }
  static QLineEdit& Input(TFindEntriesForm& form, const char* name) { return *form.findChild<QLineEdit*>(name); }
  void TearDown() override {
    // Catches dialogs still open at the end, also after a failed ASSERT. The loop runs over a list
    // returned by value, so deleting windows does not disturb it.
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TFindEntriesForm*>(window)) delete form;
  }
};

TEST_F(FindEntriesFormTest, ParameterSetsInAFolderWithTheirColumnsAndStatus) {
  QPointer<TFindEntriesForm> form = Make(TFindEntriesMode::feBrowser);
  EXPECT_EQ(form->windowTitle(), "Find Parameter Sets");
  // The criterion is in capitals and the author is "Ann Smith", so upper and lower case do not
  // matter.
  Input(*form, "AuthorInput").setText("SMITH");
  form->FindNow();
  EXPECT_EQ(Column(*form, 0), std::vector<std::string>{"My spiral"});
  EXPECT_EQ(Column(*form, 1), std::vector<std::string>{"MySpiral"});
  EXPECT_EQ(Column(*form, 2), std::vector<std::string>{"First line, second   line."});
  EXPECT_EQ(Column(*form, 3), std::vector<std::string>{"Ann Smith"});
  EXPECT_EQ(Column(*form, 4), std::vector<std::string>{"March 5, 2004"});
  EXPECT_EQ(Column(*form, 5), std::vector<std::string>{Root() + "/a.zpr"});
  EXPECT_EQ(form->StatusText(0), " 1 parameter set(s) found");
  EXPECT_EQ(form->StatusText(1), " Finished");

  // An empty criterion excludes nothing. The second search replaces the rows of the first, so "My
  // spiral" is listed once.
  Input(*form, "AuthorInput").clear();
  form->FindNow();
  EXPECT_EQ(Column(*form, 0), (std::vector<std::string>{"Deep spiral", "My spiral", "Other", "Legacy"}));
  EXPECT_EQ(form->StatusText(0), " 4 parameter set(s) found");
}

TEST_F(FindEntriesFormTest, TheInitialPathChoosesFilesAndSubfolders) {
  QPointer<TFindEntriesForm> form = Make(TFindEntriesMode::feBrowser, TFileTypeId::fiFormula);
  auto& subfolders = *form->findChild<QCheckBox*>();
  // A path to a file is split over the two inputs and turns the search of subfolders off. A
  // folder, as further down, empties the file name and turns it on again.
  form->SetInitialPath(Root() + "/spirals.zfm");
  EXPECT_EQ(Input(*form, "FilesInput").text().toStdString(), "spirals.zfm");
  EXPECT_EQ(Input(*form, "LocationInput").text().toStdString(), Root());
  EXPECT_FALSE(subfolders.isChecked());
  form->FindNow();
  EXPECT_EQ(Column(*form, 0), std::vector<std::string>{"Spiral"});
  form->SetInitialPath(Root());
  EXPECT_EQ(Input(*form, "FilesInput").text(), "");
  EXPECT_TRUE(subfolders.isChecked());

  TFolderDialogDesktop desktop(Root() + "/sub");
  // The button is found by its caption, shortcut sign included. A click made this way runs its
  // handler before returning, so the answer can be checked right after.
  for (QPushButton* button : form->findChildren<QPushButton*>())
    if (button->text() == "&Browse...") button->click();
  EXPECT_EQ(desktop.Asked, std::vector<std::string>{"Select Folder at " + Root()});
  EXPECT_EQ(Input(*form, "LocationInput").text().toStdString(), Root() + "/sub");
}

TEST_F(FindEntriesFormTest, EditorModeSearchesTheTextItWasGiven) {
  QPointer<TFindEntriesForm> form = Make(TFindEntriesMode::feEditor, TFileTypeId::fiFormula);
  std::string text = "Alpha {\ndefault:\n  title=\"First\"\n}\nBeta {\n}\n";
  form->SetEditorText(text);
  // Changing the caller's string after handing it over must not matter: the search still finds
  // Alpha and Beta and no Gamma.
  text = "Gamma {\n}\n";
  EXPECT_EQ(form->windowTitle(), "Find Formulas");
  form->FindNow();
  // Beta has no title, so its entry name stands in the title column.
  EXPECT_EQ(Column(*form, 0), (std::vector<std::string>{"First", "Beta"}));
  EXPECT_EQ(form->List().model()->columnCount(), 3);
  EXPECT_EQ(form->StatusText(0), " 2 formula(s) found");
}

TEST_F(FindEntriesFormTest, StopAndCloseDuringASearch) {
  QPointer<TFindEntriesForm> form = Make(TFindEntriesMode::feBrowser);
  QString found;
  QString searching;
  // Fires when the search first handles events, which is before the first entry is counted: hence
  // 0 found while a file name is already shown.
  QTimer::singleShot(0, form, [&] {
    found = form->StatusText(0);
    searching = form->StatusText(1);
    form->Stop();
  });
  form->FindNow();
  EXPECT_EQ(found, " 0 parameter set(s) found");
  EXPECT_EQ(searching, " Searching more.zpr...");
  EXPECT_EQ(form->StatusText(1), " Interrupted");
  // The entry being read when Stop is called may still be listed, but no further one.
  EXPECT_LE(form->List().ItemCount(), 1);
  EXPECT_TRUE(Input(*form, "TitleInput").isEnabled());

  // Closed while it searches: the search ends after the current entry, then the dialog goes.
  QTimer::singleShot(0, form, [&] {
    EXPECT_TRUE(form->Searching());
    EXPECT_FALSE(Input(*form, "TitleInput").isEnabled());
    // Closing now only asks the search to end. The form has to outlive this call, because FindNow
    // is still running on it.
    form->close();
    EXPECT_TRUE(form->isVisible());  // not yet
  });
  form->FindNow();
  QApplication::processEvents();
  // Deletion by deleteLater waits for a return to the event loop, which a test body does not make,
  // so the pending deletions are sent by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
}

TEST_F(FindEntriesFormTest, SelectionTellsTheOwnerOncePerEntryAndFile) {
  QPointer<TFindEntriesForm> form = Make(TFindEntriesMode::feBrowser, TFileTypeId::fiFormula);
  std::vector<std::string> selected;
  form->OnSelect = [&selected](TFindEntriesForm& f) { selected.push_back(f.Entry() + " @ " + f.FileName()); };
  form->FindNow();
  ASSERT_EQ(Column(*form, 0), (std::vector<std::string>{"Spiral copy", "Spiral", "Wave"}));
  // Changes the current row as the arrow keys would.
  const auto pick = [&form](int row) { form->List().setCurrentIndex(form->List().model()->index(row, 0)); };
  // Four picks give two notices, as picking the same row again is silent. Both rows hold an entry
  // named "Spiral", so the file name has to be compared as well.
  pick(0);
  pick(0);
  pick(1);
  pick(1);
  EXPECT_EQ(selected, (std::vector<std::string>{"Spiral @ " + Root() + "/sub/copy.zfm", "Spiral @ " + Root() + "/spirals.zfm"}));
  EXPECT_EQ(form->Entry(), "Spiral");

  const QRect cell = form->List().visualRect(form->List().model()->index(2, 0));
  QTest::mouseClick(form->List().viewport(), Qt::LeftButton, {}, cell.center());
  // A double click accepts the row and closes the dialog, which the null pointer below confirms.
  QTest::mouseDClick(form->List().viewport(), Qt::LeftButton, {}, cell.center());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
}

TEST_F(FindEntriesFormTest, RatingMarksAreDrawnOverTheIcons) {
  // The capital extension must be found like a lower-case one.
  Write("CAPS.ZFM", "Caps {\ndefault:\n  title=\"Made elsewhere\"\n}\n");
  QPointer<TFindEntriesForm> form = Make(TFindEntriesMode::feBrowser, TFileTypeId::fiFormula);
  // Leaves out the copy in the subfolder, so that the rows are exactly the three counted below.
  form->findChild<QCheckBox*>()->setChecked(false);
  form->resize(600, 400);
  form->FindNow();
  ASSERT_EQ(Column(*form, 0), (std::vector<std::string>{"Made elsewhere", "Spiral", "Wave"}));
  QApplication::processEvents();
  const QImage image = form->List().viewport()->grab().toImage();
  // Counts pixels of exactly this colour at the left end of a row, over a width of the row's
  // height plus 4, which is where the icon lies.
  const auto count = [&](int row, QColor color) {
    const QRect cell = form->List().visualRect(form->List().model()->index(row, 0));
    int pixels = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x < cell.left() + cell.height() + 4; ++x) pixels += image.pixelColor(x, y) == color;
    return pixels;
  };
  const QColor green(0, 150, 0);
  const QColor red(210, 0, 0);
  EXPECT_EQ(count(0, green) + count(0, red), 0);  // unrated
  EXPECT_GT(count(1, green), 0);                  // rated in the private ratings file
  EXPECT_EQ(count(1, red), 0);
  EXPECT_GT(count(2, red), 0);  // rates itself
}

TEST_F(FindEntriesFormTest, ColumnsSortAndANewSearchIsUnsorted) {
  Write("dated.zpr",
        "Late {\nfractal:\n  title=\"a late one\" created=\"June 1, 2010\"\n}\n"
        "Early {\nfractal:\n  title=\"Z early one\" created=\"January 2, 1999\"\n}\n");
  QPointer<TFindEntriesForm> form = Make(TFindEntriesMode::feBrowser);
  // A part of the file name without its extension is enough to limit the search to dated.zpr.
  Input(*form, "FilesInput").setText("dated");
  form->FindNow();
  ASSERT_EQ(Column(*form, 0), (std::vector<std::string>{"a late one", "Z early one"}));
  QHeaderView& header = *form->List().header();
  // Emits what a click on the header would. The first click on a column sorts upwards, so 1999
  // comes before 2010, and the second turns the order round.
  emit header.sectionClicked(4);
  EXPECT_EQ(Column(*form, 0), (std::vector<std::string>{"Z early one", "a late one"}));
  emit header.sectionClicked(4);
  EXPECT_EQ(Column(*form, 0), (std::vector<std::string>{"a late one", "Z early one"}));
  // Another column starts upwards again. By character codes "Z" would come before "a", so this
  // order shows that case is ignored.
  emit header.sectionClicked(0);
  EXPECT_EQ(Column(*form, 0), (std::vector<std::string>{"a late one", "Z early one"}));  // case ignored
  emit header.sectionClicked(1);
  EXPECT_EQ(Column(*form, 1), (std::vector<std::string>{"Early", "Late"}));
  // The list was sorted by entry, Early before Late. The new search brings back the order of the
  // file and forgets the sort column.
  form->FindNow();
  EXPECT_EQ(Column(*form, 0), (std::vector<std::string>{"a late one", "Z early one"}));
  EXPECT_EQ(form->List().SortColumn(), -1);
}

TEST_F(FindEntriesFormTest, LayoutByModeAndKindAndTheColumnWidthsKept) {
  QPointer<TFindEntriesForm> form = Make(TFindEntriesMode::feBrowser);
  QWidget& author = Input(*form, "AuthorInput");
  QWidget& criteria = *author.parentWidget();
  // The criteria panel's height depends on the mode, 135 units here and 97 in editor mode, scaled
  // to the screen's resolution.
  EXPECT_EQ(criteria.height(), ScaleDpi(*form, 135));
  EXPECT_TRUE(author.isVisible());
  EXPECT_EQ(form->List().model()->columnCount(), 6);
  // Column 5 is the location for parameter sets. Gradients have four columns with the location at
  // index 3, and the width has to follow the column and not its position.
  form->List().SetColumnWidth(5, 321);
  form->List().SetColumnWidth(0, 111);
  form->SetFileType(&FileTypeList().FileTypes(TFileTypeId::fiGradient));
  EXPECT_FALSE(author.isVisible());
  EXPECT_EQ(form->List().model()->columnCount(), 4);
  EXPECT_EQ(form->List().ColumnWidth(3), 321);  // the Location column keeps its key
  EXPECT_EQ(form->List().ColumnWidth(0), 111);
  EXPECT_EQ(form->windowTitle(), "Find Gradients");
  form->SetFileTypeFixed(true);
  EXPECT_FALSE(form->findChild<QComboBox*>("TypeInput")->isEnabled());
  form->SetMode(TFindEntriesMode::feEditor);
  EXPECT_EQ(criteria.height(), ScaleDpi(*form, 97));
  EXPECT_FALSE(Input(*form, "LocationInput").isVisible());
  // Editor mode keeps widths of its own, so this one must not overwrite a browser width.
  form->List().SetColumnWidth(2, 77);
  // Deleted without being closed first; the widths have to be in the store all the same.
  delete form.data();

  QWidget probe;
  // A bare widget with the dialog's object name is enough to read the settings stored for that
  // dialog.
  probe.setObjectName("FindEntriesForm");
  const auto reader = AutoFormReader(*UIConfigManager(), probe);
  // Stored under the location's number in the full set of columns, 5, although it was last shown
  // at index 3.
  EXPECT_EQ(reader->GetSerializer().SerializeInteger("BrowserColumn5", 0), 321);
  EXPECT_EQ(reader->GetSerializer().SerializeInteger("EditorColumn2", 0), 77);
  QPointer<TFindEntriesForm> again = Make(TFindEntriesMode::feEditor);
  EXPECT_EQ(again->List().ColumnWidth(2), 77);
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

// The dialog in a real window: typed criteria, Enter for Find Now, a clicked row, the Close button.
class XcbFindEntries : public TEntryFixture {};

TEST_F(XcbFindEntries, TypedCriteriaAClickedRowAndClose) {
  using namespace zt::testing;
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  QPointer<TFindEntriesForm> form = new TFindEntriesForm(TFindEntriesMode::feBrowser);
  form->SetInitialPath(Root());
  std::vector<std::string> selected;
  form->OnSelect = [&selected](TFindEntriesForm& f) { selected.push_back(f.Entry()); };
  form->setGeometry(100, 100, 640, 480);
  form->show();
  // Screen positions are worked out from here on, so the window has to have come to rest first.
  ASSERT_TRUE(Settled(*form));
  form->activateWindow();
  auto& title = *form->findChild<QLineEdit*>("TitleInput");
  Click(testing::ScreenPoint(title, QPoint(10, title.height() / 2)));
  // Real input arrives some time after it is sent. Typing before the field has the focus would
  // lose the text.
  ASSERT_TRUE(QTest::qWaitFor([&title] { return title.hasFocus(); }, 3000));
  XdoTool({"type", "--delay", "30", "spiral"});
  Keys({"Return"});
  ASSERT_TRUE(QTest::qWaitFor([&form] { return form->StatusText(1) == " Finished"; }, 5000));
  // Two titles contain "spiral", "Deep spiral" and "My spiral", so row 1 is the entry MySpiral.
  ASSERT_EQ(form->List().ItemCount(), 2);
  const QRect second = form->List().visualRect(form->List().model()->index(1, 0));
  Click(testing::ScreenPoint(*form->List().viewport(), second.center()));
  EXPECT_EQ(selected, std::vector<std::string>{"MySpiral"});
  QPushButton* close = nullptr;
  for (QPushButton* button : form->findChildren<QPushButton*>())
    if (button->text() == "Close") close = button;
  ASSERT_NE(close, nullptr);
  Click(testing::ScreenPoint(*close, close->rect().center()));
  // The click and the deletion both take place in the event loop, so the test waits up to three
  // seconds for the pointer to turn null.
  EXPECT_TRUE(QTest::qWaitFor([&form] { return form.isNull(); }, 3000));
}

}  // namespace
}  // namespace zt
