/*
 * Runs the dialog that offers replacements for a formula or plug-in that could not be found, and
 * checks its texts, its matches and the choice it hands back. The tests either show the dialog
 * modally and act on it from a timer, or only construct it and read what the constructor has set
 * up. The fixture gives each test its own formula folders and settings store. Dialogs made one
 * after another in a test share that store, which is how a remembered action or column width
 * passes between them.
 */
#include "editor/messages/MissingFormulaForm.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "controls/settings/FormPlacement.h"
#include "controls/widgets/ListControls.h"
#include "editor/tests/MissingFormulaFixture.h"

namespace zt {
namespace {

using test::TModalWatcher;

constexpr char kMatches[] = "The following possible matches were found:";
constexpr char kNoMatches[] = "No matches were found.";

class MissingFormulaFormTest : public test::TMissingFormulaFixture {
 protected:
  // Shows the dialog for File and Entry; Act gets it once the search has ended (not from inside the search, whose
  // yields run the test's timer too).
  std::unique_ptr<TMissingFormulaForm> Show(const std::string& file, const std::string& entry,
                                            const std::function<void(TMissingFormulaForm&)>& act) {
    // The dialog is made before the timer and handed to the caller afterwards, so the chosen
    // action, file and entry can still be read once exec has returned.
    auto dialog = std::make_unique<TMissingFormulaForm>(nullptr, file, entry);
    bool acted = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // Acted is set before Act runs, because Act may open a message box whose own event loop
      // fires this timer again. Without the flag Act would be entered a second time.
      if (acted || !dialog->isVisible() || dialog->Searching()) return;
      // Searching() alone is not enough: it may also be false before the search has begun, when
      // the label still shows its starting text.
      if (dialog->StatusLabel().Caption() == "Searching for possible matches...") return;
      acted = true;
      act(*dialog);
    });
    poll.start(10);
    // exec blocks until Act closes the dialog, so each Act has to end in an accept or reject that
    // succeeds.
    dialog->exec();
    EXPECT_TRUE(acted);
    return dialog;
  }
  // Column 0 holds the entry's name, column 1 the full path of the file it was found in.
  static std::string Cell(TMissingFormulaForm& form, int row, int column) {
    return form.List().model()->index(row, column).data().toString().toStdString();
  }
};

// The wanted file lies in "elsewhere", outside the search path, so both matches come from the
// formula folder. Empty.zfm holds only "Wave" and gives no row.
TEST_F(MissingFormulaFormTest, TwoFilesHoldingTheEntryGiveTwoRowsSubfoldersFirst) {
  std::string message;
  std::vector<std::string> files;
  const auto dialog = Show(Path("elsewhere/Found.zfm"), "Spiral", [&](TMissingFormulaForm& form) {
    message = form.MessageLabel().Caption().toStdString();
    EXPECT_EQ(form.windowTitle(), "Missing Formula");
    EXPECT_EQ(form.StatusLabel().Caption(), kMatches);
    // The link back up the tree is not entered: the search ends, and each file is listed once.
    for (int row = 0; row < form.List().ItemCount(); ++row) {
      EXPECT_EQ(Cell(form, row, 0), "Spiral");
      files.push_back(Cell(form, row, 1));
    }
    // The first row is selected without any click. That is why the plain accept below returns
    // sub/Other.zfm, the file of row 0.
    EXPECT_EQ(form.List().currentIndex().row(), 0);
    EXPECT_TRUE(form.DownloadRadio().isEnabled());
    form.accept();
  });
  EXPECT_EQ(message, "Zentrovarium was unable to find 'Spiral' in 'Found.zfm'.");
  EXPECT_EQ(files, (std::vector<std::string>{Formulas() + "/sub/Other.zfm", Formulas() + "/Found.zfm"}));
  EXPECT_EQ(dialog->Action(), TMissingFormulaAction::mfUseSelected);
  EXPECT_EQ(dialog->FileName(), Formulas() + "/sub/Other.zfm");
  EXPECT_EQ(dialog->Entry(), "Spiral");
}

// The extension of the missing file decides the kind: with shapes.zlb the title, message, radio
// buttons and column header speak of a plug-in, and only libraries are searched.
TEST_F(MissingFormulaFormTest, AMissingPlugInSearchesPlugInLibrariesForTheClass) {
  const auto dialog = Show(Path("elsewhere/shapes.zlb"), "Circle", [&](TMissingFormulaForm& form) {
    EXPECT_EQ(form.windowTitle(), "Missing Plug-In");
    EXPECT_EQ(form.MessageLabel().Caption(), "Zentrovarium was unable to find plug-in 'Circle' in 'shapes.zlb'.");
    EXPECT_EQ(form.UseSelectedRadio().text(), "&Use the plug-in selected in the list above");
    EXPECT_EQ(form.BrowseRadio().text(), "&Look for the plug-in on your computer");
    EXPECT_EQ(form.DownloadRadio().text(), "&Download the plug-in from the online formula library");
    EXPECT_EQ(form.List().model()->headerData(0, Qt::Horizontal).toString(), "Plug-In");
    // The formula of that name in sub/Circle.zfm is no plug-in.
    ASSERT_EQ(form.List().ItemCount(), 1);
    EXPECT_EQ(Cell(form, 0, 1), Formulas() + "/shapes.zlb");
    form.reject();
  });
  EXPECT_EQ(dialog->Action(), TMissingFormulaAction::mfCancel);
}

TEST_F(MissingFormulaFormTest, ClosingWhileTheSearchRunsStopsItAndCancels) {
  auto dialog = std::make_unique<TMissingFormulaForm>(nullptr, Path("elsewhere/Found.zfm"), "Spiral");
  // Closed as soon as the first match is listed, while the search is still inside its walk.
  QObject::connect(dialog->List().model(), &QAbstractItemModel::rowsInserted, dialog.get(), [&] {
    // The signal arrives while the row is still being inserted. The zero timer puts the reject off
    // until the search next yields to the event loop, when the list is whole again.
    QTimer::singleShot(0, dialog.get(), [&] { dialog->reject(); });
  });
  dialog->exec();
  EXPECT_FALSE(dialog->Searching());
  EXPECT_EQ(dialog->Action(), TMissingFormulaAction::mfCancel);
  // An undisturbed search for "Spiral" lists two files. One row and the unchanged status text show
  // that the walk ended after the first match and did not report a finished search.
  EXPECT_EQ(dialog->List().ItemCount(), 1);
  EXPECT_EQ(dialog->StatusLabel().Caption(), "Searching for possible matches...");
}

// With an empty list "use selected" has nothing to return, so accept shows a message and leaves
// the dialog open. Trying again needs no row, so the second accept closes it, and FileName is
// still the file first asked for.
TEST_F(MissingFormulaFormTest, UseWithoutARowKeepsTheDialogOpen) {
  TModalWatcher watcher;
  const auto dialog = Show(Path("elsewhere/Nowhere.zfm"), "Nothing", [&](TMissingFormulaForm& form) {
    EXPECT_EQ(form.StatusLabel().Caption(), kNoMatches);
    EXPECT_EQ(form.List().ItemCount(), 0);
    form.accept();
    EXPECT_TRUE(form.isVisible());
    form.TryAgainRadio().setChecked(true);
    form.accept();
  });
  EXPECT_EQ(watcher.Texts, std::vector<std::string>{kSelectFileMessage});
  EXPECT_EQ(dialog->Action(), TMissingFormulaAction::mfTryAgain);
  EXPECT_EQ(dialog->FileName(), Path("elsewhere/Nowhere.zfm"));
}

// The dialog is never shown here: for an extension with no file type the constructor already
// settles on "no matches" and disables the download.
TEST_F(MissingFormulaFormTest, AFileOfNoKindIsNotSearched) {
  TMissingFormulaForm dialog(nullptr, Path("elsewhere/notes.txt"), "Spiral");
  EXPECT_EQ(dialog.FileType(), nullptr);
  EXPECT_EQ(dialog.StatusLabel().Caption(), kNoMatches);
  EXPECT_FALSE(dialog.DownloadRadio().isEnabled());
}

TEST_F(MissingFormulaFormTest, TheChosenActionIsPreselectedNextTimeAlsoAfterARestart) {
  Show(Path("elsewhere/Found.zfm"), "Spiral", [](TMissingFormulaForm& form) {
    EXPECT_TRUE(form.UseSelectedRadio().isChecked());
    form.TryAgainRadio().setChecked(true);
    form.accept();
  });
  // Cancel leaves the remembered action alone.
  Show(Path("elsewhere/Found.zfm"), "Spiral", [](TMissingFormulaForm& form) {
    EXPECT_TRUE(form.TryAgainRadio().isChecked());
    form.BrowseRadio().setChecked(true);
    form.reject();
  });
  // Saving, replacing the manager and loading again makes sure that the action is read from the
  // stored settings and not from the old manager's memory.
  UIConfigManager()->Save();
  InitializeConfigManager(MakeConfigManager<TUIConfigManager>());
  UIConfigManager()->Load();
  {
    TMissingFormulaForm dialog(nullptr, Path("elsewhere/Found.zfm"), "Spiral");
    EXPECT_TRUE(dialog.TryAgainRadio().isChecked());
  }
  // A stored action outside the choices leaves the designed one.
  for (const int stored : {7, -3}) {
    QWidget settingsOwner;
    settingsOwner.setObjectName("MissingFormulaForm");
    AutoFormWriter(*UIConfigManager(), settingsOwner)->GetSerializer().SerializeInteger("Action", stored);
    TMissingFormulaForm dialog(nullptr, Path("elsewhere/Found.zfm"), "Spiral");
    EXPECT_TRUE(dialog.UseSelectedRadio().isChecked()) << stored;
  }
}

// The widths are stored when the first dialog is destroyed at the end of its block, without having
// been shown. The second one must therefore be constructed after that block.
TEST_F(MissingFormulaFormTest, ColumnWidthsComeBack) {
  {
    TMissingFormulaForm dialog(nullptr, "x.zfm", "x");
    EXPECT_EQ(dialog.List().ColumnWidth(0), 120);
    EXPECT_EQ(dialog.List().ColumnWidth(1), 230);
    dialog.List().SetColumnWidth(0, 77);
    dialog.List().SetColumnWidth(1, 311);
  }
  TMissingFormulaForm dialog(nullptr, "x.zfm", "x");
  EXPECT_EQ(dialog.List().ColumnWidth(0), 77);
  EXPECT_EQ(dialog.List().ColumnWidth(1), 311);
}

// The extension is compared without regard to case, and it must be a formula kind: a parameter
// file (Set.zpr) is refused. So is a name with a slash, backslash or drive colon, and "..zfm"
// despite its ending.
TEST(MissingFormulaDownload, OnlyAPlainFormulaFileNameIsFetched) {
  const std::pair<const char*, bool> table[] = {
      {"My.zfm", true},       {"shapes.zlb", true},  {"Colors.ZCL", true}, {"moves.zxf", true},
      {"Set.zpr", false},     {"notes.txt", false},  {"", false},          {"a/My.zfm", false},
      {"a\\My.zfm", false},   {"..zfm", false},      {"..", false},        {"C:My.zfm", false},
  };
  for (const auto& [name, downloadable] : table) EXPECT_EQ(IsDownloadableFormulaFile(name), downloadable) << name;
  // Both separators count on every platform, since a file name may come from a Windows path.
  EXPECT_EQ(NameWithoutFolder("C:\\Formulas\\My.zfm"), "My.zfm");
  EXPECT_EQ(NameWithoutFolder("/f/My.zfm"), "My.zfm");
}

}  // namespace
}  // namespace zt
