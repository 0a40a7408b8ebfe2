// The browser as the modal open and save dialogs, offscreen: the inputs typed into, the buttons pressed and the
// message boxes answered as a user would.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>

#include "controls/widgets/AdvComboBox.h"
#include "controls/settings/UIConfigManager.h"
#include "document/PreviewThread.h"
#include "editor/browser/BrowseDialogs.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseViews.h"
#include "editor/tests/EditorWindowFixture.h"
#include "formula/entries/EntryFiles.h"
#include "foundation/streams/Stream.h"

namespace zt::test {
namespace {

// Types into the browser's open and save dialogs, presses their buttons and checks the resulting
// names, messages and settings. The save checks call ValidateSave or click the button on a dialog
// that is not running modally, while AnswerModal runs a blocking call and works on the dialog it
// opens. The dialogs choose and check but write no entries; one test therefore does the caller's
// write itself and looks at the file. The parameter and gradient folders both point to a temporary
// library, and the last file name kept in the settings carries over from one dialog to the next.
std::string Titled(const std::string& identifier, const std::string& title) {
  return identifier + " {\r\nfractal:\r\n  title=\"" + title + "\"\r\n}\r\n";
}

class BrowseDialogs : public EditorWindowFixture {
 protected:
  void SetUp() override {
    EditorWindowFixture::SetUp();
    FLibrary = FFolder.path().toStdString() + "/Library";
    QDir().mkpath(QString::fromStdString(FLibrary + "/Sub"));
    UIConfigManager()->Folder().SetFolders(TFolderType::foParameters, FLibrary);
    UIConfigManager()->Folder().SetFolders(TFolderType::foGradient, FLibrary);
    // Dialogs are opened from a document window.
    ShowBrowser();
  }
  // The save dialog at the library, no row focused, with Title and Name typed.
  std::unique_ptr<TBrowseForm> SaveDialog(const TFileType& kind, const std::string& title, const std::string& name) {
    auto dialog = TBrowseForm::CreateSaveDialog(FLibrary, &kind);
    // Without a current row, only the typed text can name the target.
    dialog->ThumbnailView().selectionModel()->clearCurrentIndex();
    dialog->TitleInput().setText(QString::fromStdString(title));
    dialog->FileNameInput().setText(QString::fromStdString(name));
    return dialog;
  }
  static std::string LastFile(TFileTypeId kind) { return UIConfigManager()->Browser().GetLastFileName(Kind(kind)); }

  std::string FLibrary;
};

TEST_F(BrowseDialogs, SaveChecksTheTargetAndTheTitle) {
  // A file name may have 255 characters on common file systems, and ".zpr" takes 4, so 251 is the
  // longest that fits. The case with one more "x" makes 256 and is refused.
  const std::string nameMax(255 - 4, 'n');
  struct TCase {
    std::string Title, Name;
    // Also tells the loop whether the save should be accepted.
    std::string FileName;  // below the library; empty when refused
    std::string Message;
    std::string ResultTitle;
  };
  // A file where "plain.zpr/f" needs a folder, which makes that path invalid.
  WriteFile("Library/plain.zpr", "");
  // The extension of the kind is added or replaces the typed one (b.txt becomes b.zpr), a relative
  // name starts at the library and a full path is taken as given. Quotes and braces are dropped
  // from the title, as they delimit titles and entries in the file text.
  const TCase cases[] = {
      {"Sky", "a", "/a.zpr", "", "Sky"},
      {"Sky", "b.txt", "/b.zpr", "", "Sky"},
      {"Sky", "Sub/c", "/Sub/c.zpr", "", "Sky"},
      {"Sky", FLibrary + "/d.zpr", "/d.zpr", "", "Sky"},
      {"A \"big\" {sky}", "e", "/e.zpr", "", "A big sky"},
      {"Sky", nameMax, "/" + nameMax + ".zpr", "", "Sky"},
      {"Sky", nameMax + "x", "", "The file name '" + FLibrary + "/" + nameMax + "x.zpr' is invalid.\rPlease enter a valid file name.", ""},
      {"Sky", "plain.zpr/f", "", "The file name '" + FLibrary + "/plain.zpr/f.zpr' is invalid.\rPlease enter a valid file name.", ""},
      {"Sky", "missing/f", "", "The file name '" + FLibrary + "/missing/f.zpr' is invalid.\rPlease enter a valid file name.", ""},
      {"", "g", "", "Please enter a title first.", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto dialog = SaveDialog(Kind(TFileTypeId::fiParameters), c.Title, c.Name);
    TModalWatcher watcher;
    // Runs the checks of the save button without showing the dialog; a refusal brings up exactly
    // one message.
    const bool saved = dialog->ValidateSave();
    EXPECT_EQ(saved, !c.FileName.empty());
    if (saved) {
      EXPECT_EQ(dialog->FileName(), FLibrary + c.FileName);
      EXPECT_EQ(dialog->Title(), c.ResultTitle);
      // An accepted name is remembered as the last file although nothing has been written yet.
      EXPECT_EQ(LastFile(TFileTypeId::fiParameters), FLibrary + c.FileName);
      EXPECT_TRUE(watcher.Texts.empty());
    } else {
      EXPECT_EQ(watcher.Texts, std::vector<std::string>{c.Message});
    }
  }
  // Nothing was made on the disk.
  EXPECT_EQ(QDir(QString::fromStdString(FLibrary)).entryList(QDir::Files), QStringList{"plain.zpr"});
}

TEST_F(BrowseDialogs, SaveButtonCaptionAndTypedFolders) {
  auto dialog = SaveDialog(Kind(TFileTypeId::fiParameters), "", "");
  // The caption follows the file name and not the title: with no name typed the button reads
  // "Open", and a title alone does not change it.
  EXPECT_EQ(dialog->SaveOkButton().text(), "Open");
  dialog->TitleInput().setText("Sky");
  EXPECT_EQ(dialog->SaveOkButton().text(), "Open");
  EXPECT_EQ(dialog->Title(), "Sky");
  dialog->FileNameInput().setText("Sub/");
  EXPECT_EQ(dialog->SaveOkButton().text(), "Save");
  TModalWatcher watcher;
  // A typed folder is moved to; pressing Save again there asks for a file.
  dialog->SaveOkButton().click();
  EXPECT_EQ(dialog->Location(), FLibrary + "/Sub");
  EXPECT_TRUE(watcher.Texts.empty());
  // The move to Sub may have given the list a current row, which would count as a clicked file.
  dialog->ThumbnailView().selectionModel()->clearCurrentIndex();
  // The folder is the current one now, so there is nowhere to move to and no file is named; the
  // click asks for one.
  dialog->FileNameInput().setText(QString::fromStdString(FLibrary + "/Sub"));
  dialog->SaveOkButton().click();
  EXPECT_EQ(watcher.Texts, std::vector<std::string>{"Please click a file first, or type a file name."});
  // Zero means that the dialog has not been closed with a result.
  EXPECT_EQ(dialog->ModalResult(), 0);
}

TEST_F(BrowseDialogs, GradientSaveNeedsColorOrOpacity) {
  auto dialog = SaveDialog(Kind(TFileTypeId::fiGradient), "Sky", "g");
  // Both boxes have to be off for the refusal; one of them is enough to save.
  for (QCheckBox* check : dialog->SavePanel().findChildren<QCheckBox*>()) check->setChecked(false);
  TModalWatcher watcher;
  EXPECT_FALSE(dialog->ValidateSave());
  EXPECT_EQ(watcher.Texts, std::vector<std::string>{
                               "It is not possible to save no color and no opacity information.\rPlease enable at "
                               "least one of the Save Color and Save Opacity check boxes."});
  dialog->SavePanel().findChildren<QCheckBox*>().back()->setChecked(true);  // Save Opacity
  // The same dialog is checked again, so a refusal leaves it usable with its inputs intact.
  EXPECT_TRUE(dialog->ValidateSave());
  EXPECT_EQ(dialog->FileName(), FLibrary + "/g.zgr");
  EXPECT_FALSE(dialog->SavedColor());
  EXPECT_TRUE(dialog->SavedOpacity());
}

TEST_F(BrowseDialogs, ASharedTitleIsOverwrittenOnceAgreedAndTheWriteLeavesOneEntry) {
  // Three entries keep title and identifier apart: Old and X share the title Sky, differing only
  // in case, while the entry whose identifier is Sky is titled Sea and must survive.
  const std::string file =
      WriteFile("Library/p.zpr", Titled("Old", "Sky") + "\r\n" + Titled("Sky", "Sea") + "\r\n" + Titled("X", "SKY"));
  const std::string bytes = ReadFile(file);
  const std::string question = "The entry 'Sky' already exists in '" + file + "'.\rDo you want to overwrite it?";
  {
    auto dialog = SaveDialog(Kind(TFileTypeId::fiParameters), "Sky", "p");
    TModalWatcher watcher;
    watcher.PressCancel = true;
    // Cancelling refuses the save, and the bytes compared afterwards show that the file was left
    // alone.
    EXPECT_FALSE(dialog->ValidateSave());
    EXPECT_EQ(watcher.Texts, std::vector<std::string>{question});
  }
  EXPECT_EQ(ReadFile(file), bytes);
  // Through the modal dialog: asked once; the identifier avoids "Sky", whose entry stays.
  std::string fileName = file, entry, title = "Sky";
  // Starts as true, so the false expected later can only have come from the dialog.
  bool saveFormulas = true;
  TModalWatcher watcher;
  watcher.Press = "Overwrite";
  // The first function blocks in the modal call; the second gets the open dialog and has to close
  // it, or the call would not return.
  const bool answered = AnswerModal<TBrowseForm>(
      [&] { EXPECT_TRUE(BrowseSaveParameters(fileName, entry, title, saveFormulas)); },
      [&](TBrowseForm& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Save Parameter Set");
        EXPECT_EQ(dialog.TitleInput().text(), "Sky");
        dialog.ThumbnailView().selectionModel()->clearCurrentIndex();
        dialog.FileNameInput().setText("p");
        dialog.SaveOkButton().click();
      });
  EXPECT_TRUE(answered);
  EXPECT_EQ(watcher.Texts, std::vector<std::string>{question});
  EXPECT_EQ(ReadFile(file), bytes);  // the dialog deleted nothing
  EXPECT_EQ(fileName, file);
  // The identifier Sky belongs to the entry titled Sea, which is not being replaced, so the new
  // entry gets the next free one.
  EXPECT_EQ(entry, "Sky1");
  EXPECT_EQ(title, "Sky");
  EXPECT_FALSE(saveFormulas);
  // The caller's write: the entries of the title go, the new one is appended.
  TEntryFile entries(file, TEntryFileMode::efOpenExisting, 0);
  const std::string body = "fractal:\r\n  title=\"Sky\"";
  TMemoryStream stream;
  stream.WriteBuffer(body.data(), static_cast<std::int64_t>(body.size()));
  // Passing the title is what removes Old and X. Three entries less two, plus the new one, leaves
  // 2, with the new one last.
  entries.SaveEntryReplacing(stream, entry, "", TEntrySaveCompression::ecUncompressed, TEntryKind::ekEntry, title);
  ASSERT_EQ(entries.Count(), 2);
  EXPECT_EQ(entries.GetEntryData(0).Identifier(), "Sky");
  EXPECT_EQ(entries.GetEntryData(1).Identifier(), "Sky1");
  EXPECT_EQ(entries.GetEntryData(1).Title(), "Sky");
}

TEST_F(BrowseDialogs, BrowseForEntryStartsAtTheLastFileAndRemembersTheChoice) {
  const std::string first = WriteFile("Library/first.zgr", Titled("Red", "Red") + "\r\n" + Titled("Blue", "Blue"));
  const std::string second = WriteFile("Library/second.zgr", Titled("Green", "Green"));
  UIConfigManager()->Browser().SetLastFileName(Kind(TFileTypeId::fiGradient), first);
  // Runs one dialog from opening to the click. The two names are passed by reference, because the
  // call reads them as the starting point and writes the choice back.
  const auto pick = [&](std::string& fileName, std::string& entry, const std::string& row, bool cancel) {
    bool result = false;
    const bool answered = AnswerModal<TBrowseForm>(
        [&] { result = BrowseForEntry(Kind(TFileTypeId::fiGradient), fileName, entry); },
        [&](TBrowseForm& dialog) {
          EXPECT_EQ(dialog.windowTitle(), "Select Gradient");
          // When cancelling, no row is looked for, so the selection stays as the dialog set it.
          const bool found = !cancel && dialog.SelectItemByCaption(QString::fromStdString(row));
          EXPECT_EQ(found, !cancel);
          (found ? dialog.OpenOkButton() : dialog.OpenCancelButton()).click();
        });
    EXPECT_TRUE(answered);
    return result;
  };
  // Empty names make the dialog start at the last file, so "Blue" can be found without naming
  // first.zgr.
  std::string fileName, entry;
  EXPECT_TRUE(pick(fileName, entry, "Blue", false));
  EXPECT_EQ(fileName, first);
  EXPECT_EQ(entry, "Blue");
  // A given file leaves the last file alone.
  fileName = second;
  entry = "Green";
  EXPECT_TRUE(pick(fileName, entry, "Green", false));
  // Choosing from a file the caller named does not change where the next unnamed call starts.
  EXPECT_EQ(UIConfigManager()->Browser().GetLastFileName(Kind(TFileTypeId::fiGradient)), first);
  // Cancel: false, an empty name replaced by the last file, the entry as it was.
  fileName.clear();
  entry = "None";
  EXPECT_FALSE(pick(fileName, entry, "", true));
  // The file name is filled in before the user answers, so a caller must go by the result and not
  // by a name being present.
  EXPECT_EQ(fileName, first);
  EXPECT_EQ(entry, "None");
}

TEST_F(BrowseDialogs, ReplaceNamesTheMissingEntryInTheCaption) {
  const std::string file = WriteFile("Library/lib.zlb", "");
  std::string fileName = file, entry = "Base";
  // The last argument, true, asks for the replacement caption; the restriction is handed on to the
  // dialog unchanged.
  const bool answered = AnswerModal<TBrowseForm>(
      [&] { EXPECT_FALSE(BrowseForEntry(Kind(TFileTypeId::fiClass), fileName, entry, "lib.zlb:Base", true)); },
      [&](TBrowseForm& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Select replacement for plug-in 'Base' in '" + file + "'");
        EXPECT_EQ(dialog.Restriction(), "lib.zlb:Base");
        dialog.OpenCancelButton().click();
      });
  EXPECT_TRUE(answered);
}

// The folder tree of the Select Formula and Save Parameter Set dialogs keeps the width it was given beside a
// location box whose list holds long paths, at the density of the run's screen.
TEST_F(BrowseDialogs, TheFolderTreeKeepsItsWidthBesideLongLocations) {
  std::string folder = "Library/Sub";
  // Four nested long names give the location list several long paths.
  for (int i = 1; i <= 4; ++i) folder += "/A folder whose name is rather long, number " + std::to_string(i);
  ASSERT_TRUE(QDir(FFolder.path()).mkpath(QString::fromStdString(folder)));
  UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, FLibrary);
  const auto expectTreeWidth = [](TBrowseForm& dialog) {
    // The width the tree is given at 96 DPI, scaled to the dialog's.
    const int given = 180 * dialog.logicalDpiX() / 96;
    // Makes sure the long paths are in the list, as the width would otherwise be tested without
    // them.
    EXPECT_GE(dialog.LocationInput().count(), 5);
    EXPECT_GE(dialog.Tree().width(), given)
        << dialog.windowTitle().toStdString() << " is " << dialog.width() << " wide";
    // Ends the modal call; without it the test would wait for ever.
    dialog.close();
  };
  std::string fileName = WriteFile(folder + "/formulas.zfm", ""), entry;
  EXPECT_TRUE(AnswerModal<TBrowseForm>(
      [&] { BrowseForEntry(Kind(TFileTypeId::fiFormula), fileName, entry); }, expectTreeWidth));
  const std::unique_ptr<TBrowseForm> save =
      TBrowseForm::CreateSaveDialog(FFolder.path().toStdString() + "/" + folder, &Kind(TFileTypeId::fiParameters));
  // This dialog was created beforehand and is owned here, so only ShowModal runs inside the
  // helper.
  EXPECT_TRUE(AnswerModal<TBrowseForm>([&] { save->ShowModal(); }, expectTreeWidth));
}

// A layer context as a parameter panel hands it on: a square picture, no layer text.
class TSquareContext : public IPreviewContext {
 public:
  double GetAspectRatio() const override { return 1; }
  const TFileType* GetFormulaType() const override { return nullptr; }
  const std::string& GetLayerParText() const override { return FText; }
  TPreviewContextOptions GetOptions() const override { return {}; }
  const std::string& GetParamId() const override { return FText; }
  std::int32_t GetTransformIndex() const override { return 0; }

 private:
  // A member and not a local, because two of the methods return a reference to it.
  std::string FText;
};

TEST_F(BrowseDialogs, ThePickerPreviewsInTheLayerItIsGivenAndOtherwiseInNone) {
  std::string fileName = WriteFile("Library/lib.zlb", ""), entry = "Base";
  const auto context = std::make_shared<TSquareContext>();
  // Both rounds matter: the second shows that without a context the dialog has none, rather than
  // one left from the first.
  for (const std::shared_ptr<const IPreviewContext>& given : {std::shared_ptr<const IPreviewContext>(context),
                                                              std::shared_ptr<const IPreviewContext>()}) {
    const bool answered = AnswerModal<TBrowseForm>(
        [&] { EXPECT_FALSE(BrowseForEntry(Kind(TFileTypeId::fiClass), fileName, entry, "lib.zlb:Base", false, given)); },
        [&](TBrowseForm& dialog) {
          // Compares pointers, so the dialog must hold the very object it was given and not a
          // copy.
          EXPECT_EQ(dialog.PreviewContext(), given);
          dialog.OpenCancelButton().click();
        });
    EXPECT_TRUE(answered);
  }
}

}  // namespace
}  // namespace zt::test
