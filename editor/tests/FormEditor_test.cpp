// The formula editor window offscreen: files read and written byte for byte in the entry files' code page, modes
// by extension, the save dialog's suggestions, closing with the save question, finding and opening windows, the
// caret operations other windows use, status bar, commands and clipboard, help, settings, Find Formulas, drops of
// browser items and Duplicate. The clipboard service, the document windows, the file history and the file manager
// are the real ones; help addresses are recorded.

#include "editor/tests/EditorWindowFixture.h"

#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <filesystem>

#include "controls/widgets/AdvStatusBar.h"
#include "controls/DragSupport.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/ListControls.h"
#include "editor/browser/BrowseDragObject.h"
#include "editor/formulaeditor/EditorText.h"
#include "editor/formulaeditor/FindEntriesForm.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "editor/formulaeditor/EditorIcons.h"
#include "editor/formulaeditor/SynZentrovariumSyn.h"
#include "editor/files/FileHistory.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/FileManager.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/help/HelpTopics.h"
#include "shell/help/HelpViewer.h"
#include "shell/tests/support/HelpIndexCheck.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

using test::EditorWindowFixture;

// ---- the bytes of a file and back ----

TEST(EditorText, LinesEndAtCrLfLfOrCrAndAreWrittenWithCrLf) {
  // Lines holds one string more than the text has breaks, so "a\nb\n" gives "a", "b" and an empty
  // last line. Saving puts CR LF behind each line except an empty last one: "a", "", "b" becomes
  // "a\r\n\r\nb\r\n", and a file with no bytes stays that way.
  const struct {
    std::string Bytes;
    std::vector<std::string> Lines;
    std::string Saved;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b", ""}, "a\r\nb\r\n"},
      {"a\nb\n", {"a", "b", ""}, "a\r\nb\r\n"},
      {"a\rb\r", {"a", "b", ""}, "a\r\nb\r\n"},
      {"a\r\rb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
      {"a\n\r\nb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
      {"", {""}, ""},
  };
  for (const auto& c : cases) {
    const QStringList lines = DecodeEditorText(c.Bytes);
    std::vector<std::string> got;
    for (const QString& line : lines) got.push_back(line.toStdString());
    EXPECT_EQ(got, c.Lines) << c.Bytes;
    EXPECT_EQ(EncodeEditorText(lines).Bytes, c.Saved) << c.Bytes;
  }
}

TEST(EditorText, EveryByteComesBackAndForeignCharactersAreFound) {
  std::string bytes;
  // Byte 0 is left out, and CR and LF come in only as the closing pair, because a lone one would
  // be rewritten as CR LF. That pair is needed as well: a last line without a break gets one on
  // saving and would differ from the input.
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') bytes += static_cast<char>(b);
  bytes += "\r\n";
  const TEncodedEditorText same = EncodeEditorText(DecodeEditorText(bytes));
  EXPECT_EQ(same.Bytes, bytes);
  EXPECT_FALSE(same.FirstUnmappable);
  // U+0100 and a character beyond the basic plane; '?' itself is no foreign character.
  const TEncodedEditorText foreign =
      EncodeEditorText({QString("?ok"), QString::fromUtf8("ab\xC4\x80"), QString::fromUtf8("\xF0\x9F\x98\x80")});
  ASSERT_TRUE(foreign.FirstUnmappable);
  // Rows and columns count from zero. The first string passes with its own '?', and in the second
  // "ab" fills columns 0 and 1. Only the first foreign place is reported, though the third string
  // holds one too.
  EXPECT_EQ(*foreign.FirstUnmappable, (TCodePosition{1, 2}));
  // The last character takes two UTF-16 units in the QString but leaves a single '?' in the bytes.
  EXPECT_EQ(foreign.Bytes, "?ok\r\nab?\r\n?\r\n");
}

// ---- loading and saving ----

class FormEditor : public EditorWindowFixture {};

TEST_F(FormEditor, TheToolBarShowsPicturesWithTheCaptionsOfItsFormulaGroupsOnly) {
  TEditForm* form = OpenInEditor(WriteFile("bar.zfm", "first {\n}\n"));
  form->show();
  ExpectToolBarPictures(*form->ToolBar(), {"Active Formula", "Find Formulas", "Reference"});
}

TEST_F(FormEditor, AFileRoundTripsThroughTheEditorByteForByte) {
  // These 128 bytes stand outside the edited line, so a wrong code page mapping in either
  // direction shows up when the file is compared after the save.
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
  const std::string file = WriteFile("high.zfm", "Spiral {\r\n\tz = 0 ; " + high + "\r\n}\r\n");
  TEditForm* form = OpenInEditor(file);
  // Filling the editor from the file must not count as an edit, or closing an untouched window
  // would bring up the save question.
  EXPECT_FALSE(form->Modified());
  EXPECT_EQ(form->windowTitle(), "high.zfm");
  // An edit in the first line, then saved.
  form->SetCodePosition({0, 6});
  // Column 6 lies right behind "Spiral", so the first line becomes "SpiralX {" while the remaining
  // lines have to keep their bytes.
  QTest::keyClicks(&form->Edit(), "X");
  EXPECT_TRUE(form->Modified());

  // The listener appends the names of each notification, so comparing it with a list of one name
  // shows both that the right file was reported and that it was reported once.
  struct TListener {
    std::vector<std::string> Files;
    void Changed(TFileManager&, const std::vector<std::string>& files) { Files.insert(Files.end(), files.begin(), files.end()); }
  } listener;
  FileManager().Subscribe(TFileChangeEvent::Of<&TListener::Changed>(&listener));
  ASSERT_TRUE(form->SaveDocument(0));
  // The subscription was made with the address of a local object, so it has to be taken back
  // before that object goes out of scope.
  FileManager().Unsubscribe(TFileChangeEvent::Of<&TListener::Changed>(&listener));
  EXPECT_EQ(ReadFile(file), "SpiralX {\r\n\tz = 0 ; " + high + "\r\n}\r\n");
  EXPECT_EQ(listener.Files, std::vector<std::string>{file});
  EXPECT_FALSE(form->Modified());

  // Files with LF or a lone CR come out with CR LF.
  for (const std::string& bytes : {std::string("a {\nb\n}\n"), std::string("a {\rb\r}")}) {
    const std::string other = WriteFile("breaks.zfm", bytes);
    TEditForm* window = OpenInEditor(other);
    // The document is flagged without being edited, so any difference in the written bytes comes
    // from the line breaks alone. The second text also gains the break missing at its end.
    window->Edit().document()->setModified(true);
    ASSERT_TRUE(window->SaveDocument(0));
    EXPECT_EQ(ReadFile(other), "a {\r\nb\r\n}\r\n");
    // The next round writes other bytes under the same name. With this window still open,
    // OpenInEditor would return it with its old text instead of reading the file.
    delete window;
  }
}

TEST_F(FormEditor, SeekFindsTheEntriesTheReaderFindsInTheSavedFile) {
  const std::string file = WriteFile("lib.zlb", ClassLibraryText());
  TEditForm* form = OpenInEditor(file);
  // The scroll positions checked below depend on how many lines fit, so the window gets a fixed
  // size and is shown before the search.
  form->resize(600, 300);
  form->show();
  ASSERT_TRUE(form->Seek("class Shape"));
  const TCodePosition caret = form->CodePosition();
  // The reader finds the entry's identifier in the file at that place.
  const std::unique_ptr<TEntryReader> reader = TEntryReader::CreateFromFile(file, 0);
  const std::string bytes = ReadFile(file);
  const std::size_t offset = static_cast<std::size_t>(reader->GetEntryData(reader->FindEntry("Shape")).IdentifierOffset());
  // Each '\n' before the identifier ends one line, so their count is the zero-based row of the
  // entry. Only the row is compared, because the offset points at the identifier and the caret
  // goes to column 0.
  EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(offset), '\n'), caret.Row);
  EXPECT_EQ(bytes.substr(offset, 5), "Shape");
  EXPECT_EQ(caret, (TCodePosition{24, 0}));
  // The header is the third line shown.
  EXPECT_EQ(form->Edit().verticalScrollBar()->value(), caret.Row - 2);
  // The search respects case, and a search that finds nothing has to leave the caret where the
  // last successful one put it.
  EXPECT_FALSE(form->Seek("Class Shape"));
  EXPECT_EQ(form->CodePosition(), caret);
  EXPECT_TRUE(form->Seek("first"));
  EXPECT_EQ(form->CodePosition(), (TCodePosition{0, 0}));
  // Row 0 has no two lines above it that could stay in view, so the scroll position stops at 0.
  EXPECT_EQ(form->Edit().verticalScrollBar()->value(), 0);
  form->SetCodePosition({4, 2});
  // TCodePosition counts from zero, as Qt's blocks and positions do: {4, 2} is the fifth line and
  // the third column.
  EXPECT_EQ(form->Edit().textCursor().blockNumber() + 1, 5);
  EXPECT_EQ(form->Edit().textCursor().positionInBlock() + 1, 3);
  // Moving the caret and scrolling are no edits, so none of the calls above may set the modified
  // flag.
  EXPECT_FALSE(form->Modified());
}

TEST_F(FormEditor, ASaveThatCannotWriteKeepsTheFileTheNameAndTheChanges) {
  const std::string folder = FFolder.path().toStdString();
  std::filesystem::create_directory(folder + "/place");
  const std::string file = WriteFile("place/kept.zfm", "a {\r\n}\r\n");
  TEditForm* form = OpenInEditor(file);
  QTest::keyClicks(&form->Edit(), "edit ");
  // The folder moves away and a regular file takes its name: below it nothing can be made, not even by root.
  std::filesystem::rename(folder + "/place", folder + "/moved");
  WriteFile("place", "x");
  // A failed write reaches the caller as an exception, unlike a save the user declines, for which
  // SaveDocument returns false.
  EXPECT_THROW(form->SaveDocument(0), std::exception);
  EXPECT_EQ(ReadFile(folder + "/moved/kept.zfm"), "a {\r\n}\r\n");
  // The flag, the name and the mode may change only once the bytes are on disk. A window that
  // passed for saved here would close without a question and lose the typed text.
  EXPECT_TRUE(form->Modified());
  EXPECT_EQ(form->FileName(), file);
  EXPECT_EQ(form->Mode()->Id(), TFileTypeId::fiFormula);
}

TEST_F(FormEditor, ForeignCharactersAreWrittenOnlyWhenTheUserAgrees) {
  const std::string file = WriteFile("foreign.zfm", "old\r\n");
  TEditForm* form = OpenInEditor(file);
  form->Edit().setPlainText(QString::fromUtf8("a\nb \xE2\x86\x92 c"));
  // No comes first, while the file still holds its old text. Declining leaves the document as it
  // is, so the same text can be saved with Yes in the second round.
  for (const char* answer : {"No", "Yes"}) {
    test::TModalWatcher watcher;
    watcher.Press = answer;
    const bool saved = form->SaveDocument(0);
    ASSERT_EQ(watcher.Texts.size(), 1u);
    EXPECT_NE(watcher.Texts[0].find("line 2, column 3"), std::string::npos) << watcher.Texts[0];
    EXPECT_EQ(saved, std::string(answer) == "Yes");
    // After Yes the arrow is written as a '?' and the break becomes CR LF; after No not a byte of
    // the file has changed.
    EXPECT_EQ(ReadFile(file), saved ? "a\r\nb ? c\r\n" : "old\r\n");
  }
}

// ---- modes, captions and icons ----

TEST_F(FormEditor, TheModeFollowsTheExtension) {
  using enum TFileTypeId;
  // An empty Mode stands for an extension that belongs to no kind. The Highlighting given in those
  // rows is not compared, since such a window leaves its highlighter detached.
  const struct {
    const char* Name;
    std::optional<TFileTypeId> Mode;
    TSynZtFileType Highlighting;
  } cases[] = {
      {"a.zfm", fiFormula, TSynZtFileType::ftFormula},       {"a.zcl", fiColoring, TSynZtFileType::ftFormula},
      {"a.zxf", fiTransform, TSynZtFileType::ftFormula},     {"a.zlb", fiClass, TSynZtFileType::ftFormula},
      {"a.zpr", fiParameters, TSynZtFileType::ftParameters}, {"a.zgr", fiGradient, TSynZtFileType::ftParameters},
      {"a.zal", fiGradient, TSynZtFileType::ftParameters},   {"a.txt", std::nullopt, TSynZtFileType::ftFormula},
      {"noextension", std::nullopt, TSynZtFileType::ftFormula},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TEditForm* form = OpenInEditor(WriteFile(c.Name, "x {\r\n}\r\n"));
    EXPECT_EQ(form->windowTitle(), c.Name);
    EXPECT_EQ(form->Mode() != nullptr, c.Mode.has_value());
    if (c.Mode) {
      EXPECT_EQ(form->Mode()->Id(), *c.Mode);
      EXPECT_EQ(form->Highlighter().FileType(), c.Highlighting);
      // A syntax highlighter colours only the document it is attached to, so the attachment is
      // checked together with the file type. With no mode it has no document and the text stays
      // plain.
      EXPECT_EQ(form->Highlighter().document(), form->Edit().document());
    } else {
      EXPECT_EQ(form->Highlighter().document(), nullptr);
    }
    // New entries need a kind, and class libraries are excluded from them even though they have
    // one.
    EXPECT_EQ(form->NewEntryAllowed(), c.Mode.has_value() && *c.Mode != fiClass);
    EXPECT_EQ(form->FormulaInput().isEnabled(), c.Mode.has_value());
    // Icons have no comparison of their own, so both are drawn at the same size and compared as
    // images. The null mode is passed on as well and has to give the icon of a plain file.
    EXPECT_EQ(form->windowIcon().pixmap(16).toImage(), DrawKindIcon(form->Mode()).pixmap(16).toImage());
    // Each row starts without the window of the row before, so one case cannot influence the next.
    delete form;
  }
}

TEST_F(FormEditor, NewWindowsAreNumberedByTheirKind) {
  // Made without a kind, the window is titled "File1" and has no mode. It does not use up a number
  // of the formula windows, which start at 1 below.
  auto* plain = CreateDocumentForm<TEditForm>();
  EXPECT_EQ(plain->windowTitle(), "File1");
  EXPECT_EQ(plain->Mode(), nullptr);
  TEditForm* first = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
  TEditForm* second = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
  EXPECT_EQ(first->windowTitle(), "Formula1");
  EXPECT_EQ(second->windowTitle(), "Formula2");
  EXPECT_TRUE(second->isVisible());
}

// ---- the save dialog ----

TEST_F(FormEditor, SavingANewFormulaSuggestsTheFormulaFolderAndKind) {
  const std::string folder = FFolder.path().toStdString() + "/formulas";
  std::filesystem::create_directory(folder);
  // The configured folder differs from the one holding the test's other files, so a dialog that
  // opens there must have taken it from the settings.
  UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, folder);
  TEditForm* form = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
  // The line is typed without a break at its end; the CR LF in the saved copy is added by the
  // encoding.
  QTest::keyClicks(&form->Edit(), "Spiral {");

  // A copy: "Copy of Formula1", and the window stays as it was; the history hears nothing.
  const int historyCount = FileHistoryManager().Count();
  ASSERT_TRUE(test::AnswerModal<QFileDialog>(
      [&] { EXPECT_TRUE(form->SaveDocument(kPrompt | kCopy)); },
      [&](QFileDialog& dialog) {
        // Caption, folder, filter and suffix all have to come from the formula kind, because the
        // untitled document has no file name to derive them from.
        EXPECT_EQ(dialog.windowTitle(), "Save Formula File");
        EXPECT_EQ(dialog.directory().absolutePath().toStdString(), folder);
        EXPECT_EQ(dialog.selectedNameFilter(), dialog.nameFilters().at(1));
        EXPECT_EQ(dialog.defaultSuffix(), "zfm");
        EXPECT_EQ(dialog.selectedFiles().value(0).toStdString(), folder + "/Copy of Formula1.zfm");
        // QFileDialog declares accept as protected while QDialog has it public, so the call goes
        // through the base class. It is virtual, and the file dialog's own version still runs.
        static_cast<QDialog&>(dialog).accept();
      }));
  EXPECT_EQ(ReadFile(folder + "/Copy of Formula1.zfm"), "Spiral {\r\n");
  EXPECT_EQ(form->windowTitle(), "Formula1");
  EXPECT_TRUE(form->FileName().empty());
  // The copy went to another file, so the document itself still counts as unsaved and keeps its
  // number as title.
  EXPECT_TRUE(form->Modified());
  EXPECT_EQ(FileHistoryManager().Count(), historyCount);

  // Saved for real: the name, the caption and the history follow.
  SaveAs(*form, folder + "/spiral.zfm", 0);
  EXPECT_EQ(form->windowTitle(), "spiral.zfm");
  EXPECT_FALSE(form->Modified());
  // The latest document stands at index 0 of the history, and its item also points to the window
  // that shows the file.
  EXPECT_EQ(FileHistoryManager().Items(0).FileName(), folder + "/spiral.zfm");
  EXPECT_EQ(FileHistoryManager().Items(0).Form(), form);

  // Saved as parameters: the mode and the colouring follow the new extension.
  // A name that no file of the folder begins with: the dialog's completer would otherwise complete it to one.
  SaveAs(*form, folder + "/parameters.zpr", kPrompt);
  EXPECT_EQ(form->Mode()->Id(), TFileTypeId::fiParameters);
  EXPECT_EQ(form->Highlighter().FileType(), TSynZtFileType::ftParameters);
}

// ---- closing ----

TEST_F(FormEditor, ClosingAModifiedWindowAsksAboutSaving) {
  TEditForm* form = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
  QTest::keyClicks(&form->Edit(), "text");
  // The QPointer turns null when the window is destroyed, which lets the test tell a window that
  // is merely closed from one that is gone.
  QPointer<TEditForm> alive = form;
  {
    test::TModalWatcher watcher;
    // Each watcher lives in a block of its own, so it answers one attempt to close and its records
    // hold nothing of the attempts before.
    watcher.PressCancel = true;
    EXPECT_FALSE(form->close());
    EXPECT_EQ(watcher.Texts, std::vector<std::string>{"Save changes to 'Formula1'?"});
  }
  {
    // Save, then the save dialog cancelled.
    test::TModalWatcher watcher;
    watcher.Press = "Save";
    // An untitled document has no file to go to, so Save leads on to the save dialog. Cancelling
    // that must stop the closing too, or the text would be lost after the user asked to keep it.
    EXPECT_FALSE(form->close());
    EXPECT_EQ(watcher.Dialogs, 1);
  }
  ASSERT_TRUE(alive);
  // While it is open, even an untitled window has an item in the history. The count taken next
  // includes it and has to drop by one after the close.
  EXPECT_EQ(FileHistoryManager().Items(0).Form(), form);
  const int historyCount = FileHistoryManager().Count();
  {
    test::TModalWatcher watcher;
    watcher.Press = "Don't save";
    EXPECT_TRUE(form->close());
  }
  // A closed window need not be destroyed by the time close returns, so the test waits for the
  // pointer to become null before it counts again.
  EXPECT_TRUE(test::WaitFor([&] { return alive.isNull(); }));
  // An untitled window leaves nothing behind in the history.
  EXPECT_EQ(FileHistoryManager().Count(), historyCount - 1);
}

// ---- finding and opening windows ----

TEST_F(FormEditor, OneFileOneWindowHoweverItsPathIsSpelled) {
  const std::string file = WriteFile("one.zfm", "a {\r\n}\r\n");
  const std::string folder = FFolder.path().toStdString();
  std::filesystem::create_directory(folder + "/sub");
  // The link has a name of its own, so only resolving it to its target, and not tidying up the
  // path text, can lead to the window already open.
  std::filesystem::create_symlink(file, folder + "/link.zfm");
  TEditForm* form = OpenInEditor(file);
  EXPECT_EQ(OpenInEditor(folder + "/sub/../one.zfm"), form);
  EXPECT_EQ(OpenInEditor(folder + "/link.zfm"), form);
  // Names differing in case mean different files here, so the search finds no window and opens
  // none either.
  EXPECT_EQ(FindEditorWindow(folder + "/ONE.zfm"), nullptr);
  // The same search is also reached through the registered interface, and it has to return the
  // same window.
  EXPECT_EQ(Registered<IEditorWindows>()->FindEditorWindow(file), form);

  // Reopened with the revert question: No keeps the edits, Yes reads the file again.
  QTest::keyClicks(&form->Edit(), "edit");
  // No has to come first: the edits survive it, so the second round again finds a modified
  // document to ask about. Yes then restores the text and clears the flag.
  for (const char* answer : {"No", "Yes"}) {
    test::TModalWatcher watcher;
    watcher.Press = answer;
    EXPECT_EQ(OpenInEditorWithRevert(file), form);
    ASSERT_EQ(watcher.Texts.size(), 1u);
    EXPECT_EQ(watcher.Texts[0], "This document is already open:\r" + file +
                                    "\r\rDo you want to revert to the previously saved version?");
    EXPECT_EQ(form->Modified(), std::string(answer) == "No");
    EXPECT_EQ(form->Edit().toPlainText().startsWith("edit"), std::string(answer) == "No");
  }
  // The repeated openings through other spellings and with the revert question must not have added
  // a second window.
  EXPECT_EQ(DocumentList().size(), 1u);
}

TEST_F(FormEditor, AFileThatCannotBeReadLeavesNoWindow) {
  EXPECT_THROW(OpenInEditor(FFolder.path().toStdString() + "/missing.zfm"), std::exception);
  QApplication::processEvents();
  // The list is polled because a window begun for the missing file need not be gone at the moment
  // the exception arrives.
  EXPECT_TRUE(test::WaitFor([] { return DocumentList().empty(); }));
}

// ---- status bar, commands and the clipboard ----

TEST_F(FormEditor, TheStatusBarAndTheCommandsFollowTheText) {
  TEditForm* form = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
  Activate(*form);
  const TEditFormActions& a = form->Actions();
  // The panels are read afresh on each call, so the same lambda serves before and after the
  // typing.
  const auto panels = [&] {
    std::vector<std::string> texts;
    for (int i = 0; i < 4; ++i) texts.push_back(form->StatusBar().Panel(i).Text.toStdString());
    return texts;
  };
  EXPECT_EQ(panels(), (std::vector<std::string>{" Row: 1", " Column: 1", " Saved", " Insert"}));
  EXPECT_FALSE(a.Undo->isEnabled());
  EXPECT_FALSE(a.Redo->isEnabled());
  // The popup's Redo is enabled with nothing to redo, while the other Redo action follows the undo
  // stack.
  EXPECT_TRUE(a.PopupRedo->isEnabled());
  QTest::keyClicks(&form->Edit(), "ab");
  QTest::keyClick(&form->Edit(), Qt::Key_Return);
  QTest::keyClicks(&form->Edit(), "cd");
  QTest::keyClick(&form->Edit(), Qt::Key_Insert);
  // The second line holds "cd" with the caret behind it. Counted from one that is row 2, column 3,
  // and the Insert key has switched the last panel.
  EXPECT_EQ(panels(), (std::vector<std::string>{" Row: 2", " Column: 3", " Modified", " Overwrite"}));
  EXPECT_TRUE(a.Undo->isEnabled() && a.PopupUndo->isEnabled());
  // Cut, Copy and Delete need a selection, and typing leaves none.
  for (QAction* action : {a.Cut, a.Copy, a.Delete, a.PopupCut, a.PopupCopy}) EXPECT_FALSE(action->isEnabled());

  // Copy puts plain text; Paste follows every known clipboard format.
  QTest::keyClick(&form->Edit(), Qt::Key_Home, Qt::ShiftModifier);
  for (QAction* action : {a.Cut, a.Copy, a.Delete, a.PopupCut, a.PopupCopy}) EXPECT_TRUE(action->isEnabled());
  ClipboardManager().Clear();
  EXPECT_FALSE(a.Paste->isEnabled());
  QTest::keyClick(&form->Edit(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "cd");
  EXPECT_EQ(ClipboardManager().Format(), TClipboardFormat::cfText);
  EXPECT_TRUE(a.Paste->isEnabled() && a.PopupPaste->isEnabled());
  // The format alone decides about Paste: a complex number enables it just as text does.
  ClipboardManager().SetContents("1/2", TClipboardFormat::cfComplex);
  EXPECT_TRUE(a.Paste->isEnabled());
  // Pasted line breaks of any system become the editor's.
  form->Edit().clear();
  ClipboardManager().SetContents("a\r\nb\rc\n", TClipboardFormat::cfText);
  a.Paste->trigger();
  // The CR LF pair counts as one break and the lone CR as another, so three breaks go in and three
  // come out.
  EXPECT_EQ(form->Edit().toPlainText(), "a\nb\nc\n");
  ClipboardManager().Clear();
  EXPECT_FALSE(a.Paste->isEnabled() || a.PopupPaste->isEnabled());
}

TEST_F(FormEditor, TheKeysOfTheMenusRunTheWindowsCommands) {
  TEditForm* form = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
  Activate(*form);
  form->Edit().setFocus();
  QTest::keyClicks(&form->Edit(), "one two");
  const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QTest::keyClick(&form->Edit(), k, modifiers);
  };
  const auto text = [&] { return form->Edit().toPlainText().toStdString(); };
  // Every command key counts its runs: the window's actions, not the control's own key handling, ran.
  std::map<QAction*, int> runs;
  const TEditFormActions& a = form->Actions();
  for (QAction* action : {a.Undo, a.Redo, a.Cut, a.Copy, a.Paste, a.SelectAll, a.FindFormulas})
    QObject::connect(action, &QAction::triggered, [&runs, action] { ++runs[action]; });
  // The typed run is one undo step, so a single Ctrl+Z empties the text and a single Ctrl+Y brings
  // it all back.
  key(Qt::Key_Z);
  EXPECT_EQ(text(), "");
  key(Qt::Key_Y);
  EXPECT_EQ(text(), "one two");
  key(Qt::Key_A);
  key(Qt::Key_C);
  // The selection made by Ctrl+A outlasts the copy, so Cut removes the whole text and the two
  // pastes that follow put it in twice.
  key(Qt::Key_X);
  EXPECT_EQ(text(), "");
  key(Qt::Key_V);
  key(Qt::Key_V);
  EXPECT_EQ(text(), "one twoone two");
  // The key of a command not built yet does nothing (the control would delete to the line's end).
  key(Qt::Key_Home, Qt::NoModifier);
  // The caret was moved to the line start first, because a deletion to the line's end would change
  // nothing if the caret already stood there.
  key(Qt::Key_K);
  EXPECT_EQ(text(), "one twoone two");
  key(Qt::Key_E);
  // Had the control handled a key itself, the text could still look right but the count of that
  // action would stay 0.
  for (QAction* action : {a.Undo, a.Redo, a.Cut, a.Copy, a.SelectAll, a.FindFormulas}) EXPECT_EQ(runs[action], 1);
  EXPECT_EQ(runs[a.Paste], 2);
  ASSERT_NE(form->FindEntriesForm(), nullptr);
  form->FindEntriesForm()->close();
  // Ctrl+S saves through the window (the dialog of an untitled document comes up).
  test::TModalWatcher watcher;
  key(Qt::Key_S);
  EXPECT_EQ(watcher.Dialogs, 1);
}

// ---- help, settings and Find Formulas ----

TEST_F(FormEditor, HelpLooksUpTheWordAtTheCaretOrShowsTheEditorsPage) {
  const std::string helpFolder = ZT_SOURCE_DIR "/shell/help/pages/";
  // The test never calls the viewer by name. It is a named object so that it lives through both
  // help requests below.
  const THelpViewer viewer(THelpPlaces{helpFolder, ""});
  // Addresses recorded earlier would spoil the count of two expected below.
  test::UrlRecorder()->Urls.clear();
  TEditForm* form = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
  Activate(*form);
  form->Edit().setPlainText("z = sqrt(z)\n\n");
  // In "z = sqrt(z)" the word starts at column 4, so column 6 is inside it, between "q" and "r".
  // Row 1 further down is empty and offers no word, which leads to the editors' page.
  form->SetCodePosition({0, 6});
  QTest::keyClick(&form->Edit(), Qt::Key_F1);
  form->SetCodePosition({1, 0});
  form->Actions().Help->trigger();
  // The expected address is built through QUrl like the recorded one, so both are escaped alike
  // when compared as text.
  const auto page = [&](const std::string& topic, const std::string& anchor = "") {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(helpFolder + topic));
    if (!anchor.empty()) url.setFragment(QString::fromStdString(anchor));
    return url.toString().toStdString();
  };
  ASSERT_EQ(test::UrlRecorder()->Urls.size(), 2u);
  EXPECT_EQ(test::UrlRecorder()->Urls[0].toString().toStdString(), page(kHelpIndexTopic, KeywordAnchor("sqrt")));
  EXPECT_EQ(test::UrlRecorder()->Urls[1].toString().toStdString(), page(kHelpEditorsTopic));
  // The index has the function's entry, which leads to its description.
  EXPECT_EQ(test::HelpIndexEntryProblem(helpFolder, "sqrt"), "");
}

TEST_F(FormEditor, AChangedEditorSectionReachesEveryWindow) {
  TEditForm* first = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
  TEditForm* second = NewEditorWindow(nullptr);
  TEditorUIConfiguration& editor = UIConfigManager()->Editor();
  editor.SetTabSize(5);
  // Turning round the current value makes this a real change whatever the default is.
  editor.SetLineNumbers(!first->Edit().Options().ShowLineNumbers);
  const QColor red(200, 0, 0);
  // The stored colour keeps red in its lowest byte: 0x0000C8 is 200 for red and 0 for green and
  // blue, the same as the QColor above.
  editor.Attributes().GetAttribute(TTokenKind::tkKey)->Foreground = 0x0000C8;
  // The values are set first and announced once, and both windows are checked right after it
  // without waiting. One of them has no kind, so its highlighter's formats have to follow even
  // there.
  UIConfigManager()->Notify();
  for (TEditForm* form : {first, second}) {
    EXPECT_EQ(form->Edit().Options().TabWidth, 5);
    EXPECT_EQ(form->Edit().Options().ShowLineNumbers, editor.LineNumbers());
    EXPECT_EQ(form->Highlighter().Format(TTokenKind::tkKey).foreground().color(), red);
  }
}

TEST_F(FormEditor, FindFormulasSearchesTheTextOfThatMomentAndSeeksThePick) {
  TEditForm* form = OpenInEditor(WriteFile("lib.zlb", ClassLibraryText()));
  form->FindFormulasClick();
  TFindEntriesForm* dialog = form->FindEntriesForm();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Mode(), TFindEntriesMode::feEditor);
  EXPECT_EQ(dialog->FileType().Id(), TFileTypeId::fiClass);
  // A second call while the dialog is open has to return to it and not create another one.
  form->FindFormulasClick();
  EXPECT_EQ(form->FindEntriesForm(), dialog);
  // Text typed afterwards is not searched; a pick moves the caret.
  form->Edit().moveCursor(QTextCursor::End);
  form->Edit().insertPlainText("\nLater {\n}\n");
  dialog->FindNow();
  // The entry typed after the dialog was opened would make a fourth, so three shows that the
  // search uses the text taken earlier.
  EXPECT_EQ(dialog->List().ItemCount(), 3);
  ASSERT_TRUE(dialog->OnSelect);
  for (int row = 0; row < 3; ++row) {
    dialog->List().setCurrentIndex(dialog->List().model()->index(row, 0));
    if (dialog->Entry() == "Shape") break;
  }
  ASSERT_EQ(dialog->Entry(), "Shape");
  // Calling the handler directly takes the place of the user's pick; the caret then lands on the
  // same position as with Seek.
  dialog->OnSelect(*dialog);
  EXPECT_EQ(form->CodePosition(), (TCodePosition{24, 0}));
  QPointer<TFindEntriesForm> alive = dialog;
  // With the flag cleared the window closes without the save question, which nothing here would
  // answer. The dialog has to disappear along with its editor.
  form->Edit().document()->setModified(false);
  form->close();
  EXPECT_TRUE(test::WaitFor([&] { return alive.isNull(); }));
}

// ---- drops ----

TEST_F(FormEditor, DroppedBrowserItems) {
  const std::string folder = FFolder.path().toStdString();
  const std::string library = WriteFile("lib.zfm", ClassLibraryText());
  TEditForm* form = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
  QWidget browser;
  // Returns whether the editor accepted the drag, not whether the document changed. As in a real
  // drag, no drop is sent after a refusal.
  const auto drop = [&](std::string container, bool entries, const TFileType* kind,
                        std::vector<std::string> items) -> bool {
    auto object = std::make_unique<TBrowseDragObject>(&browser);
    object->SetContainer(std::move(container));
    object->SetDragEntries(entries);
    object->SetDragType(kind);
    object->Items() = std::move(items);
    // The drag object passes into BeginDrag, and the mime data must stay alive through both
    // events, which only keep a pointer to it.
    std::unique_ptr<QMimeData> data = BeginDrag(browser, std::move(object));
    // Qt delivers the drag events of a scroll area to its viewport, so they are sent there and not
    // to the edit itself.
    QWidget& target = *form->Edit().viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &dropped);
    return true;
  };
  const TFileType* formula = &Kind(TFileTypeId::fiFormula);
  // A folder item has no kind, and in the next line a class library does not fit a formula window.
  // Both are refused on entering, before any question can come up.
  EXPECT_FALSE(drop(folder, false, nullptr, {"sub"}));
  EXPECT_FALSE(drop(folder, false, &Kind(TFileTypeId::fiClass), {"lib.zlb"}));

  // A modified document asks first: Cancel keeps it.
  QTest::keyClicks(&form->Edit(), "mine");
  {
    test::TModalWatcher watcher;
    watcher.PressCancel = true;
    // The drag itself is accepted, and the question comes only with the drop, so the result is
    // true even though Cancel keeps the old document.
    EXPECT_TRUE(drop(library, true, formula, {"Shape"}));
    EXPECT_EQ(watcher.Texts, std::vector<std::string>{"Save changes to 'Formula1'?"});
  }
  EXPECT_EQ(form->Edit().toPlainText(), "mine");
  {
    test::TModalWatcher watcher;
    watcher.Press = "Don't save";
    EXPECT_TRUE(drop(library, true, formula, {"Shape"}));
  }
  EXPECT_EQ(form->FileName(), library);
  // The window has taken over the library file and also moved to the dropped entry, whose header
  // is at row 24.
  EXPECT_EQ(form->CodePosition().Row, 24);
  EXPECT_EQ(FileHistoryManager().Items(0).FileName(), library);
  EXPECT_EQ(FileHistoryManager().Items(0).Form(), form);

  // A file another window shows: a warning, and nothing changes.
  const std::string other = WriteFile("other.zfm", "b {\r\n}\r\n");
  TEditForm* otherForm = OpenInEditor(other);
  {
    test::TModalWatcher watcher;
    // Container and item together give the full path of the file. The window is unmodified by now,
    // so the warning is the only message.
    EXPECT_TRUE(drop(folder, false, formula, {"other.zfm"}));
    EXPECT_EQ(watcher.Texts, std::vector<std::string>{"This document is already open:\r" + other + "."});
  }
  EXPECT_EQ(form->FileName(), library);
  EXPECT_EQ(otherForm->FileName(), other);
}

TEST_F(FormEditor, DuplicateMakesAModifiedUntitledCopy) {
  TEditForm* form = OpenInEditor(WriteFile("dup.zfm", "a {\r\n  z = 1\r\n}\r\n"));
  form->SetCodePosition({1, 3});
  form->Duplicate();
  // The new window is the last one in the list. The cast gives null for another kind of document,
  // which the second assertion catches.
  auto* copy = dynamic_cast<TEditForm*>(DocumentList().back());
  ASSERT_NE(copy, form);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->FileName().empty());
  // The copy is numbered as a new formula window and takes nothing from the name of the file it
  // came from.
  EXPECT_EQ(copy->windowTitle(), "Formula1");
  EXPECT_TRUE(copy->Modified());
  EXPECT_EQ(copy->Edit().toPlainText(), form->Edit().toPlainText());
  // The kinds are compared by address, so both windows have to refer to the same kind object.
  EXPECT_EQ(copy->Mode(), form->Mode());
  EXPECT_EQ(copy->CodePosition(), (TCodePosition{1, 3}));
}

// F1 and the window's help button show the popup text of the control asked about.
TEST_F(FormEditor, EveryControlCarriesAHelpContextWithItsPopupText) {
  TEditForm* form = OpenInEditor(WriteFile("help.zfm", "first {\n}\n"));
  form->show();
  EXPECT_NE(HelpContextOf(form->Edit()), 0);
  // Comparing with an empty list, and not just testing for emptiness, makes a failure print the
  // entries found.
  EXPECT_EQ(test::ControlsWithoutHelpContext(*form), std::vector<std::string>{});
  EXPECT_EQ(test::HelpContextsWithoutTopic(*form), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
