// The browser window offscreen: its settings, commands and keys, pop-up menu, status bar, captions and layout,
// creation and closing with the file history, duplicates, Find Entries, and its opening through the shell. The tree
// and the item store are filled by the tests where the window's later parts would.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvStatusBar.h"
#include "controls/settings/FormPlacement.h"
#include "controls/HelpContexts.h"
#include "controls/MessageDialogs.h"
#include "editor/browser/BrowseClipboard.h"
#include "editor/browser/BrowseDragObject.h"
#include "controls/widgets/SmallControls.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseStatus.h"
#include "editor/browser/BrowseViews.h"
#include "editor/files/FileHistory.h"
#include "editor/tests/EditorWindowFixture.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/help/HelpTopics.h"
#include "shell/help/HelpViewer.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt::test {
namespace {

// Gives each test a library folder of its own inside the fixture's temporary folder, plus helpers
// that fill the tree and the list by hand. AddNode puts nodes in the tree, FillFolder writes real
// files and has the form list them, and Select, Panel and Reader are the means by which the tests
// act on the form and look at the outcome.
class BrowseForm : public EditorWindowFixture {
 protected:
  void SetUp() override {
    EditorWindowFixture::SetUp();
    FLibrary = FFolder.path().toStdString() + "/Library";
    QDir().mkpath(QString::fromStdString(FLibrary));
    // Registering the folder as the parameter folder ties the configuration to FLibrary, so a
    // default location that falls back on that folder can be compared with a known path.
    UIConfigManager()->Folder().SetFolders(TFolderType::foParameters, FLibrary);
  }

  // A node of the tree standing for Path.
  static QTreeWidgetItem* AddNode(TBrowseForm& form, QTreeWidgetItem* parent, const QString& text, int image,
                                  const std::string& path) {
    // With a null parent the node becomes a top-level item of the form's tree. In both cases Qt's
    // tree owns it, so callers never delete the result.
    auto* node = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&form.Tree());
    node->setText(0, text);
    node->setIcon(0, BrowseIcon(image));
    // The picture index and the path are kept as item data beside the visible icon and text.
    // PopupItemsFollowWhatWasClicked gives its nodes one shared path and different pictures, and
    // the menu has to differ by picture.
    node->setData(0, brImage, image);
    node->setData(0, brPath, QString::fromStdString(path));
    return node;
  }
  // The library's list: a subfolder, then parameter files of the sizes given ("file 1.zpr", ...).
  void FillFolder(TBrowseForm& form, std::initializer_list<int> sizes) const {
    // The subfolder takes row 0 and the files follow from row 1, so sizes {1024, 512} give row 1
    // "file 1.zpr" and row 2 "file 2.zpr". Nothing is removed here: a later call with {} adds no
    // files and lists those written before.
    QDir().mkpath(QString::fromStdString(FLibrary + "/Sub folder"));
    int number = 0;
    for (int size : sizes)
      WriteFile("Library/file " + std::to_string(++number) + ".zpr", std::string(static_cast<std::size_t>(size), ' '));
    form.SetLocation(FLibrary);
    // The files were written without the form's knowledge, so the list is reread through the same
    // action that F5 triggers.
    form.Actions().Refresh->trigger();
  }
  static void Select(TBrowseForm& form, std::initializer_list<int> rows) {
    // The cast relies on List() being an item view in either view style. The old selection is
    // dropped first, so the rows passed are the whole selection afterwards.
    auto& view = static_cast<QAbstractItemView&>(form.List());
    view.selectionModel()->clearSelection();
    for (int row : rows)
      view.selectionModel()->select(view.model()->index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  static QString Panel(TBrowseForm& form, int index) { return form.StatusBar().Panel(index).Text; }
  // Settings of the key as a reader sees them.
  static TInterfacePtr<IStructuredSerializer> Reader(const std::string& key) {
    return UIConfigManager()->AutoReader(key);
  }

  // Absolute path with no trailing slash. Tests compare it as plain text with Location() and
  // FindEntriesPath(), so its spelling matters.
  std::string FLibrary;
};

TEST(BrowseStatus, FormatSizeGivesThreeDigitsAndNoExponent) {
  // The unit changes only at a full 1024 of the smaller one: 1024000 bytes are 1000KB, not 0.98MB,
  // while 1048576 are 1MB. KB is the smallest unit, so 512 bytes read 0.5KB. Rounding is probed on
  // both sides of a half: 1023487 / 1024 = 999.499 gives 999KB and 1023488 / 1024 = 999.5 gives
  // 1000KB.
  const std::pair<double, const char*> cases[] = {
      {0, "0KB"},           {1536, "1.5KB"},          {1048576, "1MB"},        {1024000, "1000KB"},
      {5000000000, "4.66GB"}, {1048064, "1024KB"} /* 1023.5: no exponent from 999.5 on */, {512, "0.5KB"},
      {1023487, "999KB"},   {1023488, "1000KB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatSize(bytes), text) << bytes;
  // The leading space belongs to these texts; the status bar tests expect it in the panels as
  // well.
  EXPECT_EQ(ItemCountText(12), " 12 item(s)");
  EXPECT_EQ(SelectedCountText(3), " 3 item(s) selected");
  EXPECT_EQ(FolderSizeText(1536, 1048576), " 1.5KB (Disk free space: 1MB)");
  EXPECT_GT(FreeDiskSpace(QDir::tempPath().toStdString()), 0u);
  // A folder that does not exist yields 0 rather than an error, so callers cannot tell it from a
  // full disk.
  EXPECT_EQ(FreeDiskSpace("/no/such/folder/at/all"), 0u);
}

TEST(BrowseImages, KindsMapToPicturesAndBack) {
  // No file type at all and a type without a picture of its own, such as the render job, both fall
  // back to the picture for all files.
  EXPECT_EQ(FileTypeImage(nullptr), biAllFiles);
  EXPECT_EQ(FileTypeImage(&FileTypeList().FileTypes(TFileTypeId::fiInside)), biColoring);
  EXPECT_EQ(FileTypeImage(&FileTypeList().FileTypes(TFileTypeId::fiRenderJob)), biAllFiles);
  // The loop needs the pictures from biFractal to biClass to be consecutive, each belonging to
  // exactly one file type. A picture inserted into that range without a type breaks the round
  // trip.
  for (int image = biFractal; image <= biClass; ++image) EXPECT_EQ(FileTypeImage(ImageFileType(image)), image);
  // Pictures outside the file kinds have no type, so callers of ImageFileType must expect null.
  EXPECT_EQ(ImageFileType(biFolder), nullptr);
  EXPECT_TRUE(IsDriveImage(biCDROM) && !IsDriveImage(biComputer));
  EXPECT_TRUE(IsFolderImage(biLibrary) && IsCodeFileImage(biClass) && !IsCodeFileImage(biGradient));
  EXPECT_FALSE(BrowseIcon(biNotRecommended).isNull());
}

// ---- settings ----

TEST_F(BrowseForm, TheToolBarShowsPicturesWithTheCaptionsOfItsViewGroupsOnly) {
  ExpectToolBarPictures(*ShowBrowser()->ToolBar(), {"Library Only", "Find Entries", "View", "File Types"});
}

TEST_F(BrowseForm, StoredSettingsTakeEffectWithinTheirLimits) {
  // One stored value and what a browser opened afterwards makes of it. Effect reads the live form,
  // so a value is judged by its result and not by what was written.
  struct TCase {
    const char* Setting;
    int Value;
    std::function<int(TBrowseForm&)> Effect;
    int Expected;
  };
  // Smaller stored pane sizes are raised to this limit, so 20, 10 and 5 all come out as 50, while
  // 120 passes unchanged. The view style is limited at both ends: 7 becomes 1 and -3 becomes 0.
  const int minimum = 50;
  const TCase cases[] = {
      {"TreeWidth", 20, [](TBrowseForm& f) { return f.Tree().width(); }, minimum},
      {"PreviewPanelWidth", 10, [](TBrowseForm& f) { return f.ScrollBox().width(); }, minimum},
      {"BottomHeight", 5, [](TBrowseForm& f) { return f.BottomPanel().height(); }, minimum},
      {"BottomHeight", 120, [](TBrowseForm& f) { return f.BottomPanel().height(); }, 120},
      {"LibraryOnly", 0, [](TBrowseForm& f) { return int(f.LibraryOnly()); }, 0},
      {"ViewStyleEx", 7, [](TBrowseForm& f) { return int(f.ViewStyle()); }, 1},
      {"ViewStyleEx", -3, [](TBrowseForm& f) { return int(f.ViewStyle()); }, 0},
      {"VisibleFiles", 5, [](TBrowseForm& f) { return FileTypeImage(f.VisibleFiles()); }, biFormula},
      {"VisibleFiles", 0, [](TBrowseForm& f) { return f.FileTypeInput().currentIndex(); }, 0},
      {"GroupByRating", 0, [](TBrowseForm& f) { return int(f.GroupByRating()); }, 0},
      {"SaveFormulas", 1, [](TBrowseForm& f) { return int(f.SaveFormulas()); }, 1},
      {"SaveColor", 0, [](TBrowseForm& f) { return int(f.SaveColor()); }, 0},
      {"SaveOpacity", 0, [](TBrowseForm& f) { return int(f.SaveOpacity()); }, 0},
  };
  // A closing browser writes its own settings back, so each value has to be stored after the
  // previous browser is gone; otherwise that browser would overwrite it. Settings of earlier cases
  // stay in the store, which is why only the setting named by the case is checked.
  for (const TCase& c : cases) {
    {
      // The inner block releases the writer before the browser opens and reads the same key.
      const auto writer = UIConfigManager()->AutoWriter(TBrowseForm::kSettingsKey);
      writer->GetSerializer().SerializeInteger(c.Setting, c.Value);
    }
    TBrowseForm* form = ShowBrowser();
    QApplication::processEvents();
    EXPECT_EQ(c.Effect(*form), c.Expected) << c.Setting << " " << c.Value;
    form->close();
    QApplication::processEvents();
  }
  // Without stored values: parameter files, Library Only, thumbnails, group by rating.
  UIConfigManager()->AutoWriter(TBrowseForm::kSettingsKey)->GetSerializer().SerializeInteger("VisibleFiles", 2);
  TBrowseForm* fresh = ShowBrowser();
  EXPECT_EQ(fresh->VisibleFiles(), &Kind(TFileTypeId::fiParameters));
}

TEST_F(BrowseForm, ClosingStoresSettingsLocationAndColumnsAndTheHistoryItem) {
  TBrowseForm* form = ShowBrowser();
  EXPECT_EQ(form->objectName(), "BrowseForm");
  form->SetViewStyle(TBrowseViewStyle::bvReport);
  form->SetVisibleFiles(&Kind(TFileTypeId::fiGradient));
  const std::string sub = FLibrary + "/Sub";
  // The folder has to exist before the form goes there, because a missing location is replaced by
  // the default one.
  QDir().mkpath(QString::fromStdString(sub));
  form->SetLocation(sub);
  form->SetListStyle(TBrowseListStyle::lsFolder);
  form->ReportView().setColumnWidth(0, 123);
  // Leaving a style writes its columns; the next style reads its own.
  form->SetListStyle(TBrowseListStyle::lsParameters);
  // Read while the form is still open, which proves that the change of style wrote the width and
  // not the closing.
  EXPECT_EQ(Reader("Browser")->GetSerializer().SerializeInteger("ColumnFolder0", 0), 123);
  // The width of 123 set for the folder style must not leak into this style, which has nothing
  // stored yet and starts at 200.
  EXPECT_EQ(form->ReportView().columnWidth(0), 200);
  form->ReportView().setColumnWidth(5, 77);
  form->close();
  QApplication::processEvents();
  // The defaults passed to the reader below differ from the expected values (0 against 77, -1
  // against 0, false against true), so a key that was never written fails the check instead of
  // passing by its default.
  auto reader = Reader("Browser");
  TStructuredSerializer& s = reader->GetSerializer();
  EXPECT_EQ(s.SerializeInteger("ColumnParameters5", 0), 77);
  EXPECT_EQ(s.SerializeInteger("ColumnParametersSort", -1), 0);
  EXPECT_TRUE(s.SerializeBool("ColumnParametersSortDir", false));
  EXPECT_EQ(s.SerializeInteger("ViewStyleEx", -1), 1);
  // The filter is stored as the picture index of its file kind.
  EXPECT_EQ(s.SerializeInteger("VisibleFiles", -1), biGradient);
  EXPECT_EQ(UIConfigManager()->Browser().LastLocation(), sub);
  const TFileHistoryManager& history = FileHistoryManager();
  ASSERT_GT(history.Count(), 0);
  EXPECT_EQ(history.Items(0).Entry(), "Browser:BrowseForm");
  // The history item outlives its window: the pointer to the form is cleared, while the name and
  // the window bounds remain.
  EXPECT_EQ(history.Items(0).Form(), nullptr);
  EXPECT_GT(history.Items(0).Window().Right, 0);

  // The next browser opens where the last one closed; a location gone meanwhile gives the default one quietly.
  TBrowseForm* next = ShowBrowser();
  EXPECT_EQ(next->Location(), sub);
  EXPECT_EQ(next->objectName(), "BrowseForm");
  next->close();
  QApplication::processEvents();
  // Removed only after the second browser has closed, so the stored location now names a folder
  // that is gone.
  QDir(QString::fromStdString(sub)).removeRecursively();
  // Created before the browser, so that a message shown while it opens would be counted.
  TModalWatcher watcher;
  TBrowseForm* fallback = ShowBrowser();
  // The stored filter is still the gradient kind, so the expected fallback depends on that kind's
  // default folder: the library if it is the parameter folder, otherwise whatever the form calls
  // its default location.
  EXPECT_EQ(fallback->Location(), Kind(TFileTypeId::fiGradient).DefaultFolder() == TFolderType::foParameters
                                      ? FLibrary
                                      : fallback->DefaultLocation());
  EXPECT_EQ(watcher.Dialogs, 0);
}

// A first browser lays its panes out at their designed sizes and stores those, not the splitters' sizes of
// before the first layout.
TEST_F(BrowseForm, AFirstBrowserShowsAndStoresItsPanesDesignedSizes) {
  TBrowseForm* form = ShowBrowser();
  Activate(*form);
  const auto splitterSizes = [&] {
    std::vector<int> sizes;
    // Only the first pane of each splitter is looked at; value(0) yields 0 for a splitter that has
    // no sizes yet.
    for (const QSplitter* splitter : form->findChildren<QSplitter*>()) sizes.push_back(splitter->sizes().value(0));
    return sizes;
  };
  // The sizes become real only after the first layout, which runs in the event loop. Closing
  // before that would test the sizes the splitters had before it.
  EXPECT_TRUE(test::WaitFor([&] {
    const std::vector<int> sizes = splitterSizes();
    return std::all_of(sizes.begin(), sizes.end(), [](int size) { return size > 0; });
  }));
  // Worked out before closing, because scaling needs the form and its screen resolution.
  const int tree = ScaleDpi(*form, 180), preview = ScaleDpi(*form, 200), bottom = ScaleDpi(*form, 150);

  form->close();
  QApplication::processEvents();
  const auto reader = Reader("Browser");
  TStructuredSerializer& s = reader->GetSerializer();
  // Converting between scaled and stored sizes can round, hence the tolerance of one.
  EXPECT_NEAR(s.SerializeDpiInteger("TreeWidth", 0), tree, 1);
  EXPECT_NEAR(s.SerializeDpiInteger("PreviewPanelWidth", 0), preview, 1);
  EXPECT_NEAR(s.SerializeDpiInteger("BottomHeight", 0), bottom, 1);
}

TEST_F(BrowseForm, ModalDialogsKeepTheirOwnSettingsAndNeverTheFilter) {
  // The browser's key and the dialog's key get opposite view styles, so reading the wrong key
  // shows at once. The filter stored under the dialog's key must have no effect, because a dialog
  // takes its filter from the constructor.
  UIConfigManager()->AutoWriter(TBrowseForm::kSettingsKey)->GetSerializer().SerializeInteger("ViewStyleEx", 1);
  {
    const auto writer = UIConfigManager()->AutoWriter("Forms\\ModalBrowseForm");
    writer->GetSerializer().SerializeInteger("ViewStyleEx", 0);
    writer->GetSerializer().SerializeInteger("VisibleFiles", 6);
    writer->GetSerializer().SerializeInteger("TreeWidth", 140);
  }
  // Dialogs are opened from a document window (without one the main form ends the program once no modal window
  // shows).
  ShowBrowser();
  auto dialog = std::make_unique<TBrowseForm>(TBrowseModalStyle::bmOpen, &Kind(TFileTypeId::fiFormula));
  // A form constructed directly has FormCreated called by hand before it is checked or shown.
  dialog->FormCreated();
  EXPECT_EQ(dialog->objectName(), "ModalBrowseForm");
  EXPECT_EQ(dialog->ViewStyle(), TBrowseViewStyle::bvThumbnails);
  EXPECT_EQ(dialog->VisibleFiles(), &Kind(TFileTypeId::fiFormula));
  EXPECT_EQ(dialog->windowTitle(), "Select Formula");
  // The column settings carry the mode in their name. The same list style is "ColumnParameters" in
  // a browser and "ColumnOpenParameters" here, so the three modes keep separate widths.
  EXPECT_EQ(dialog->ColumnSettingPrefix(TBrowseListStyle::lsParameters), "ColumnOpenParameters");
  // Cancel by Esc closes it and still stores its settings, without the filter.
  bool cancelled = false;
  // Queued before ShowModal, which returns only when the dialog ends; the timer fires inside its
  // event loop. With the dialog as context object, the call is dropped if the dialog dies first.
  QTimer::singleShot(0, dialog.get(), [&] {
    dialog->Tree().setFocus();
    QTest::keyClick(&dialog->Tree(), Qt::Key_Escape);
    cancelled = true;
  });
  // Changed from the stored 0, so the 1 read back later can only come from this dialog storing its
  // settings.
  dialog->SetViewStyle(TBrowseViewStyle::bvReport);
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_TRUE(cancelled);
  dialog.reset();
  auto reader = Reader("Forms\\ModalBrowseForm");
  EXPECT_EQ(reader->GetSerializer().SerializeInteger("ViewStyleEx", -1), 1);
  EXPECT_EQ(reader->GetSerializer().SerializeInteger("VisibleFiles", -1), 6);  // as it was
  EXPECT_EQ(Reader("Browser")->GetSerializer().SerializeInteger("ViewStyleEx", -1), 1);

  auto save = std::make_unique<TBrowseForm>(TBrowseModalStyle::bmSave, &Kind(TFileTypeId::fiParameters));
  save->FormCreated();
  EXPECT_EQ(save->windowTitle(), "Save Parameter Set");
  EXPECT_EQ(save->ColumnSettingPrefix(TBrowseListStyle::lsGradient), "ColumnSaveGradient");
  EXPECT_TRUE(save->StatusBar().isHidden());
  EXPECT_TRUE(save->OpenPanel().isHidden());
  EXPECT_FALSE(save->SavePanel().isHidden());
  // A save dialog has no menu bar, so code shared by the modes must be ready for a null pointer
  // here.
  EXPECT_EQ(save->MenuBar(), nullptr);
}

// ---- commands ----

TEST_F(BrowseForm, KeysAndMenuItemsRunTheirCommands) {
  TBrowseForm* form = ShowBrowser();
  Activate(*form);
  FillFolder(*form, {100, 200, 300});
  const TBrowseFormActions& a = form->Actions();
  struct TCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    QAction* Command;
  };
  const TCase cases[] = {
      {Qt::Key_X, Qt::ControlModifier, a.Cut},          {Qt::Key_C, Qt::ControlModifier, a.Copy},
      {Qt::Key_V, Qt::ControlModifier, a.Paste},        {Qt::Key_Delete, Qt::ControlModifier, a.Delete},
      {Qt::Key_F2, Qt::NoModifier, a.Rename},           {Qt::Key_A, Qt::ControlModifier, a.SelectAll},
      {Qt::Key_I, Qt::ControlModifier, a.InvertSelection}, {Qt::Key_F, Qt::ControlModifier, a.Find},
      {Qt::Key_L, Qt::ControlModifier, a.LibraryOnly},  {Qt::Key_F5, Qt::NoModifier, a.Refresh},
      {Qt::Key_Backspace, Qt::NoModifier, a.Up},        {Qt::Key_Delete, Qt::NoModifier, a.Delete},
      {Qt::Key_R, Qt::ControlModifier, form->PopupItems().Render},
  };
  // Paste needs files on the clipboard that may go here: a copy of the same file, replacing it.
  QDir().mkpath(FFolder.path() + "/Other");
  WriteFile("Other/file 1.zpr", std::string(100, ' '));
  SetClipboardFiles({false, FFolder.path().toStdString() + "/Other", {"file 1.zpr"}});
  // Some of these commands ask or report something. The watcher answers such dialogs; a modal one
  // left open would keep the key click from returning.
  TModalWatcher watcher;
  for (const TCase& c : cases) {
    // Focus is set anew for each key, since the command before may have moved it. The key then
    // goes to whatever widget really has the focus, as a typed one would.
    form->List().setFocus();
    QSignalSpy spy(c.Command, &QAction::triggered);
    QTest::keyClick(QApplication::focusWidget(), c.Key, c.Modifiers);
    // Exactly one trigger is expected: zero means the key was lost, two that it was handled both
    // by the shortcut and by the form.
    EXPECT_EQ(spy.count(), 1) << QKeySequence(c.Key | c.Modifiers).toString().toStdString();
    // The Find command opens its dialog. Left open, it could take the keys of the cases that
    // follow.
    if (form->FindEntriesForm() != nullptr) form->FindEntriesForm()->close();
  }
  Activate(*form);
  // Their effects where this window does the work, back in the folder the keys moved away from.
  FillFolder(*form, {});
  Select(*form, {1});
  form->Actions().InvertSelection->trigger();
  // The list has four rows, the subfolder and the three files written at the start, so inverting
  // {1} leaves {0, 2, 3}.
  EXPECT_EQ(form->SelectedRows(), (std::vector<int>{0, 2, 3}));
  form->Actions().SelectAll->trigger();
  EXPECT_EQ(form->SelectedRows().size(), 4u);
  // Compared with the present state and not with a fixed value, because Ctrl+L has already
  // switched it once in the loop above.
  const bool library = form->LibraryOnly();
  form->Actions().LibraryOnly->trigger();
  EXPECT_EQ(form->LibraryOnly(), !library);
  form->PopupItems().Details->trigger();
  EXPECT_EQ(form->ViewStyle(), TBrowseViewStyle::bvReport);
  // List() returns the view of the current style, so a reference taken before a change of style
  // refers to the view no longer in use.
  EXPECT_EQ(&form->List(), &static_cast<QWidget&>(form->ReportView()));
  // The file-type actions and the entries of the file-type box share one numbering, the picture
  // index.
  form->Actions().FileTypes[biColoring]->trigger();
  EXPECT_EQ(form->VisibleFiles(), &Kind(TFileTypeId::fiColoring));
  EXPECT_EQ(form->FileTypeInput().currentIndex(), biColoring);
  EXPECT_EQ(form->Actions().FileTypes[7]->statusTip(), "Shows only plug-in libraries (*.zlb).");
  // The file-type box sets the filter and gives the tree the focus.
  form->FileTypeInput().setCurrentIndex(biGradient);
  // The handler is called directly, with the box as its argument, to stand for the user's pick.
  form->FileTypeInput().OnClick(form->FileTypeInput());
  EXPECT_EQ(form->VisibleFiles(), &Kind(TFileTypeId::fiGradient));
  EXPECT_TRUE(form->Tree().hasFocus());
  // Enter moves from the tree to the list; Ctrl+T drops the file-type box down.
  QTest::keyClick(&form->Tree(), Qt::Key_Return);
  EXPECT_TRUE(form->List().hasFocus());
  QTest::keyClick(&form->List(), Qt::Key_T, Qt::ControlModifier);
  EXPECT_TRUE(form->FileTypeInput().view()->isVisible());
  // Closed again so that the open list does not swallow the keys sent next.
  form->FileTypeInput().hidePopup();
  // Backspace and Del in the location box are the box's own.
  form->LocationInput().setFocus();
  QSignalSpy up(a.Up, &QAction::triggered);
  QSignalSpy deleted(a.Delete, &QAction::triggered);
  QTest::keyClick(&form->LocationInput(), Qt::Key_Backspace);
  QTest::keyClick(&form->LocationInput(), Qt::Key_Delete);
  EXPECT_EQ(up.count() + deleted.count(), 0);
  // The File menu has no save commands.
  for (QAction* menu : form->MenuBar()->actions()) {
    if (menu->menu() == nullptr || menu->text() != "&File") continue;
    for (QAction* item : menu->menu()->actions())
      EXPECT_FALSE(item->text().startsWith("&Save")) << item->text().toStdString();
  }
}

TEST_F(BrowseForm, LabelEditingKeepsBackspaceAndDelForTheLabel) {
  TBrowseForm* form = ShowBrowser();
  Activate(*form);
  FillFolder(*form, {100});
  QSignalSpy up(form->Actions().Up, &QAction::triggered);
  auto& view = static_cast<QAbstractItemView&>(form->List());
  view.setFocus();
  // Row 0 is the subfolder and row 1 the file. F2 renames the current item, so one has to be set
  // first.
  view.setCurrentIndex(view.model()->index(1, 0));
  QTest::keyClick(&view, Qt::Key_F2);
  // Without an open label editor, Backspace would rightly go up a folder and the checks below
  // would mean nothing, so the test stops here.
  ASSERT_TRUE(form->EditingLabel());
  // While a label is edited, the focus is on the editor inside the view, so the key is sent there
  // and not to the view.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  EXPECT_EQ(up.count(), 0);
  // The key must neither go up a folder nor end the editing.
  EXPECT_TRUE(form->EditingLabel());
}

TEST_F(BrowseForm, PopupItemsFollowWhatWasClicked) {
  TBrowseForm* form = ShowBrowser();
  Activate(*form);
  const TBrowsePopupItems& p = form->PopupItems();
  struct TTreeCase {
    int Image;
    bool OpenText, Rating, Render, New;
  };
  // The flags are the expected visibility for a node with that picture. A formula file, for
  // instance, offers opening as text and rating, but neither rendering nor New, which only the
  // folder and the disk offer.
  const TTreeCase treeCases[] = {
      {biFolder, false, false, false, true},    {biFixedDisk, false, false, false, true},
      {biFractal, false, false, true, false},   {biParameters, true, false, true, false},
      {biFormula, true, true, false, false},    {biGradient, true, false, false, false},
  };
  // The nodes of files stand for the library folder: reading their entries fails with a message, answered here.
  TModalWatcher watcher;
  // The nodes are added beside the form's own, whose places it keeps.
  for (const TTreeCase& c : treeCases) {
    // For the tree the menu is judged by the current node, so the node is made current and an
    // empty point is passed.
    form->Tree().setCurrentItem(AddNode(*form, nullptr, "node", c.Image, FLibrary));
    form->PreparePopup(true, {});
    EXPECT_FALSE(p.Open->isVisible());
    EXPECT_EQ(p.OpenText->isVisible(), c.OpenText) << c.Image;
    EXPECT_EQ(p.Rating->isVisible(), c.Rating) << c.Image;
    EXPECT_EQ(p.Render->isVisible(), c.Render) << c.Image;
    EXPECT_EQ(p.New->isVisible(), c.New) << c.Image;
    EXPECT_FALSE(p.View->isVisible());
    EXPECT_FALSE(p.FileTypes->isVisible());
    // Open is hidden for the tree, so the divider has only the open-as-text item to separate and
    // must vanish with it.
    EXPECT_EQ(p.OpenDivider->isVisible(), c.OpenText);
  }
  // From the list: an item of each kind, and the empty space of a folder list.
  FillFolder(*form, {});
  form->SetViewStyle(TBrowseViewStyle::bvReport);
  // The subfolder is row 0, so the formula and fractal items added here become rows 1 and 2.
  TVirtualListItems& items = form->ListItems();
  for (TFileTypeId id : {TFileTypeId::fiFormula, TFileTypeId::fiFractal}) {
    TVirtualListItem& item = items.Add(&Kind(id));
    item.SetCaption(QString::fromStdString(Kind(id).Caption()));
    // The overlay picture carries the rating; index 0 is expected to show up as a checked
    // Recommended item.
    item.SetOverlayIndex(0);
  }
  // The items were added behind the view's back, so the form is told before their positions are
  // asked for.
  form->ListItemsChanged();
  // The window has to be high enough to leave empty space below the three rows, and its layout
  // finished before visualRect gives usable positions.
  form->resize(800, 600);
  QApplication::processEvents();
  auto& view = form->ReportView();
  // PreparePopup takes screen coordinates for the list, while visualRect is relative to the
  // viewport, hence the mapping.
  const auto pointOf = [&](int row) { return view.viewport()->mapToGlobal(view.visualRect(view.model()->index(row, 0)).center()); };
  form->PreparePopup(false, pointOf(1));  // a formula file
  EXPECT_TRUE(p.Open->isVisible() && p.OpenText->isVisible() && p.Rating->isVisible());
  EXPECT_TRUE(p.Recommended->isChecked());
  EXPECT_FALSE(p.New->isVisible());
  EXPECT_TRUE(p.View->isVisible() && p.FileTypes->isVisible());
  form->PreparePopup(false, pointOf(2));  // a fractal file
  EXPECT_FALSE(p.OpenText->isVisible() || p.Rating->isVisible());
  // Three pixels above the lower edge of the viewport, below the last row, so no item is hit.
  form->PreparePopup(false, view.viewport()->mapToGlobal(QPoint(5, view.viewport()->height() - 3)));
  EXPECT_FALSE(p.Open->isVisible());
  EXPECT_TRUE(p.New->isVisible());
  // In empty space the edit commands stay in the menu but are disabled, unlike Open, which is
  // hidden.
  EXPECT_FALSE(p.Cut->isEnabled() || p.Copy->isEnabled() || p.Delete->isEnabled() || p.Rename->isEnabled());

  // A modal dialog offers only the folder and its filter's kind under New, and no File Types.
  auto dialog = std::make_unique<TBrowseForm>(TBrowseModalStyle::bmOpen, &Kind(TFileTypeId::fiInside));
  dialog->FormCreated();
  AddNode(*dialog, nullptr, "Library", biLibrary, FLibrary);
  dialog->Tree().setCurrentItem(dialog->Tree().topLevelItem(0));
  dialog->PreparePopup(true, {});
  const TBrowsePopupItems& d = dialog->PopupItems();
  EXPECT_TRUE(d.New->isVisible() && d.NewFolder->isVisible());
  // The dialog filters on the inside kind, whose picture is the coloring one, so of the six kinds
  // under New only index 4 remains.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.NewKinds[i]->isVisible(), i == 4) << i;  // the coloring kind
  dialog->SetListStyle(TBrowseListStyle::lsFolder);
  dialog->PreparePopup(false, {});
  EXPECT_FALSE(d.FileTypes->isVisible());
}

// ---- status bar, captions and layout ----

TEST_F(BrowseForm, StatusBarCountsItemsAndSizesInAFolder) {
  TBrowseForm* form = ShowBrowser();
  Activate(*form);
  TAdvStatusBar& bar = form->StatusBar();
  ASSERT_GE(bar.PanelCount(), 3);
  EXPECT_EQ(bar.Panel(0).Width, ScaleDpi(*form, 160));
  EXPECT_EQ(bar.Panel(1).Width, ScaleDpi(*form, 240));
  FillFolder(*form, {1024, 512});
  EXPECT_EQ(Panel(*form, 0), " 3 item(s)");
  // The subfolder counts as an item but adds nothing to the size: 1024 + 512 = 1536 bytes, shown
  // as 1.5KB together with the free disk space.
  EXPECT_EQ(Panel(*form, 1).toStdString(), FolderSizeText(1536, static_cast<double>(FreeDiskSpace(FLibrary))));
  Select(*form, {0, 1, 2});
  EXPECT_EQ(Panel(*form, 0), " 3 item(s) selected");
  // With a selection the panel shows the size of the selected files alone, without the disk space;
  // row 2 on its own is the file of 512 bytes.
  EXPECT_EQ(Panel(*form, 1), " 1.5KB");
  Select(*form, {2});
  EXPECT_EQ(Panel(*form, 1), " 0.5KB");
  form->SetListStyle(TBrowseListStyle::lsParameters);
  // Sizes belong to folder lists; in the list of a file's entries the panel must be emptied and
  // not keep the old text.
  EXPECT_EQ(Panel(*form, 1), "");
  EXPECT_EQ(form->windowTitle(), "Browsing - Library");
}

// The thumbnail view (the first a user sees) selects only the first of the list's columns, as a click does:
// the commands, the status bar and Copy see that selection as they see the Details view's.
TEST_F(BrowseForm, AClickedThumbnailIsTheSelectionOfEveryCommand) {
  TBrowseForm* form = ShowBrowser();
  Activate(*form);
  ASSERT_EQ(form->ViewStyle(), TBrowseViewStyle::bvThumbnails);
  FillFolder(*form, {1024, 512});
  auto& view = static_cast<QAbstractItemView&>(form->List());
  const QModelIndex third = view.model()->index(2, 0);
  // An item outside the viewport cannot be clicked, so it is scrolled into view before its
  // rectangle is taken.
  view.scrollTo(third);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(third).center());
  EXPECT_EQ(form->SelectedRows(), std::vector<int>{2});
  EXPECT_EQ(Panel(*form, 0), " 1 item(s) selected");
  EXPECT_EQ(Panel(*form, 1), " 0.5KB");
  // The list gets the focus first, so that Copy refers to the list's selection and not to the
  // tree's node.
  form->List().setFocus();
  form->Actions().Copy->trigger();
  const std::optional<TBrowseClipboardFiles> copied = ReadClipboardFiles(ClipboardManager().Contents());
  ASSERT_TRUE(copied.has_value());
  // The clipboard names its items relative to their folder, so only the plain file name is
  // expected.
  EXPECT_EQ(copied->Items, std::vector<std::string>{"file 2.zpr"});
}

TEST_F(BrowseForm, DialogButtonsAndInputsFollowTheWidth) {
  for (auto modal : {TBrowseModalStyle::bmOpen, TBrowseModalStyle::bmSave}) {
    auto dialog = std::make_unique<TBrowseForm>(modal, &Kind(TFileTypeId::fiParameters));
    dialog->FormCreated();
    dialog->show();
    // Two widths show that the positions follow the right edge and are not fixed. With a client
    // width of 500 and no scaling, OK of an open dialog is at 500 - 159 = 341 and Cancel at 500 -
    // 79 = 421.
    for (int width : {500, 731}) {
      dialog->resize(width, 500);
      QApplication::processEvents();
      // The parent of the open panel gives the client width in both modes, even though that panel
      // is hidden in a save dialog.
      const int client = dialog->OpenPanel().parentWidget()->width();
      const int cancelLeft = client - ScaleDpi(*dialog, 79);
      if (modal == TBrowseModalStyle::bmOpen) {
        EXPECT_EQ(dialog->OpenOkButton().x(), client - ScaleDpi(*dialog, 159));
        EXPECT_EQ(dialog->OpenCancelButton().x(), cancelLeft);
      } else {
        EXPECT_EQ(dialog->SaveOkButton().x(), cancelLeft);
        EXPECT_EQ(dialog->SaveCancelButton().x(), cancelLeft);
        // A save dialog stacks its buttons in one column, OK above Cancel, where an open dialog
        // sets them side by side.
        EXPECT_GT(dialog->SaveCancelButton().y(), dialog->SaveOkButton().y());
        EXPECT_EQ(dialog->TitleInput().width(), client - ScaleDpi(*dialog, 152));
        EXPECT_EQ(dialog->FileNameInput().width(), client - ScaleDpi(*dialog, 152));
      }
    }
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_FALSE(dialog->ToolButtonPanel().isHidden());
  }
}

// ---- windows ----

TEST_F(BrowseForm, BrowsersAreIndependentAndDuplicateCopiesTheirState) {
  TBrowseForm* first = ShowBrowser();
  TBrowseForm* second = ShowBrowser();
  EXPECT_EQ(second->objectName(), "BrowseForm_2");
  first->SetVisibleFiles(&Kind(TFileTypeId::fiFormula));
  first->SetLocation(FFolder.path().toStdString());
  EXPECT_NE(second->VisibleFiles(), first->VisibleFiles());
  EXPECT_NE(second->Location(), first->Location());
  first->ShowFindEntries("");
  EXPECT_NE(first->FindEntriesForm(), nullptr);
  EXPECT_EQ(second->FindEntriesForm(), nullptr);
  first->SetLibraryOnly(false);
  first->SetViewStyle(TBrowseViewStyle::bvReport);
  first->Duplicate();
  // A new window is added at the end of the document list, so the duplicate is its last entry.
  auto* copy = dynamic_cast<TBrowseForm*>(DocumentList().back());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->objectName(), "BrowseForm_3");
  EXPECT_EQ(copy->VisibleFiles(), first->VisibleFiles());
  EXPECT_FALSE(copy->LibraryOnly());
  EXPECT_EQ(copy->ViewStyle(), TBrowseViewStyle::bvReport);
  EXPECT_EQ(copy->Location(), first->Location());
  // A freed name is taken again.
  second->close();
  QApplication::processEvents();
  // The lowest free number is used: with BrowseForm and BrowseForm_3 still open, the next browser
  // is _2 and not _4.
  EXPECT_EQ(ShowBrowser()->objectName(), "BrowseForm_2");
  // Closing the browser closes its dialog.
  QPointer<TFindEntriesForm> dialog = first->FindEntriesForm();
  first->close();
  QApplication::processEvents();
  EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
}

TEST_F(BrowseForm, TheEntryFontReachesEveryBrowser) {
  TBrowseForm* first = ShowBrowser();
  TBrowseForm* second = ShowBrowser();
  TFontDescription& font = UIConfigManager()->Browser().EntryFont();
  font.Name = "DejaVu Sans Mono";
  font.Size = 17;
  // Changing the font through the reference informs nobody; the notification is what makes
  // browsers already open take it over.
  UIConfigManager()->Notify();
  for (TBrowseForm* form : {first, second}) EXPECT_EQ(form->Memo().font().pointSize(), 17);
}

TEST_F(BrowseForm, FindEntriesStartsWhereTheListIsAndFollowsThePick) {
  const std::string file = WriteFile("Library/set.zpr", "a {\r\n}\r\n");
  TBrowseForm* form = ShowBrowser();
  form->SetLocation(FLibrary);
  EXPECT_EQ(form->FindEntriesPath(), FLibrary);
  form->SetListStyle(TBrowseListStyle::lsComputer);
  EXPECT_EQ(form->FindEntriesPath(), "");
  form->SetListStyle(TBrowseListStyle::lsFolder);
  // The path is worked out from the list style and the location at each call: the computer list
  // gives an empty path, and returning to the folder style gives the folder again.
  EXPECT_EQ(form->FindEntriesPath(), FLibrary);
  // With a file as location, the search starts in the folder that holds it.
  form->SetLocation(file);
  form->SetListStyle(TBrowseListStyle::lsParameters);
  EXPECT_EQ(form->FindEntriesPath(), FLibrary);
  // A pick of another kind switches the filter; file and entry follow.
  form->SetVisibleFiles(&Kind(TFileTypeId::fiFormula));
  form->ShowFindEntries(form->FindEntriesPath());
  TFindEntriesForm* dialog = form->FindEntriesForm();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->FileTypeFixed());
  dialog->SetFileType(&Kind(TFileTypeId::fiParameters));
  ASSERT_TRUE(dialog->OnSelect);
  dialog->close();
  QApplication::processEvents();
  // The browser has to forget a dialog that was closed, or callers would be handed a pointer to a
  // dead window.
  EXPECT_EQ(form->FindEntriesForm(), nullptr);
}

TEST_F(BrowseForm, TheShellOpensRealBrowsersThatListThemselves) {
  TTestDocumentForm* other = CreateDocumentForm<TTestDocumentForm>("Other");
  other->show();
  other->FileBrowseClick();
  auto* browser = dynamic_cast<TBrowseForm*>(DocumentList().back());
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->isVisible());
  // The question is put to a widget inside the browser, not to the window itself.
  EXPECT_TRUE(IsBrowserWindow(browser->List()));
  Activate(*browser);
  browser->UpdateWindowMenu();
  ASSERT_NE(browser->WindowMenu(), nullptr);
  QStringList captions;
  for (QAction* item : browser->WindowMenu()->actions()) captions << item->text();
  // Only containment is checked, since a menu text may hold more than the window title.
  EXPECT_TRUE(captions.join("|").contains(browser->windowTitle())) << captions.join("|").toStdString();
  browser->close();
  QApplication::processEvents();
  // The other document window is still open, so closing the browser must not end the program.
  EXPECT_FALSE(TShellApplication::Instance()->Terminated());
}

TEST_F(BrowseForm, HelpOfAModalDialogIsTheBrowsersPage) {
  const std::string helpFolder = ZT_SOURCE_DIR "/shell/help/pages/";
  // Not used again by name, but kept as a local so that it lives until F1 has been handled.
  const THelpViewer viewer(THelpPlaces{helpFolder, ""});
  // Addresses recorded earlier would spoil the count of exactly one below.
  UrlRecorder()->Urls.clear();
  auto dialog = std::make_unique<TBrowseForm>(TBrowseModalStyle::bmOpen, &Kind(TFileTypeId::fiFormula));
  dialog->FormCreated();
  Activate(*dialog);
  dialog->Tree().setFocus();
  QTest::keyClick(&dialog->Tree(), Qt::Key_F1);
  ASSERT_EQ(UrlRecorder()->Urls.size(), 1u);
  EXPECT_EQ(UrlRecorder()->Urls[0], QUrl::fromLocalFile(QString::fromStdString(helpFolder + kHelpBrowsersTopic)));
}

// F1 and the window's help button show the popup text of the control asked about.
TEST_F(BrowseForm, EveryControlCarriesAHelpContextWithItsPopupText) {
  TBrowseForm* form = ShowBrowser();
  EXPECT_NE(HelpContextOf(form->Tree()), 0);
  EXPECT_NE(HelpContextOf(form->List()), 0);
  // The helpers return the names of the offending controls, so comparing with an empty list prints
  // them when the check fails.
  EXPECT_EQ(test::ControlsWithoutHelpContext(*form), std::vector<std::string>{});
  EXPECT_EQ(test::HelpContextsWithoutTopic(*form), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt::test
