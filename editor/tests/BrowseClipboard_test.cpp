// The browser's clipboard offscreen, over temporary folders: the files text and the texts it refuses, pasting files
// (copy names, overwrite questions, moves, cut marks in every browser), the edit commands as focus, node or list
// and clipboard decide, and entries (title questions, copies within one file, cut entries, read-only lists).
#include <gtest/gtest.h>

#include <QDir>
#include <QTreeWidget>
#include <filesystem>
#include <map>

#include <cctype>

#include "controls/MessageDialogs.h"
#include "document/PersistentFractal.h"
#include "editor/browser/BrowseClipboard.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseViews.h"
#include "editor/browser/FolderTree.h"
#include "editor/tests/BrowserFilesFixture.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/FileManager.h"
#include "foundation/files/FolderTree.h"
#include "foundation/streams/Stream.h"
#include "shell/desktop/ClipboardManager.h"

namespace zt::test {
namespace {

// Drives the browser's cut, copy and paste over real files and then checks the disk, the clipboard
// and the enabled commands. A test writes its files below the fixture's root, opens one or two
// browsers, puts the focus on the tree or the list, and triggers an action or calls the method
// behind it. All browsers share one clipboard manager, so its content is set before an edit state
// is asked for, and a cut in one browser shows in another. Where a paste asks through a message
// box, a TModalWatcher created beforehand presses the button and keeps the text.
class BrowseClipboard : public BrowserFilesFixture {};

// ---- the files text ----

TEST_F(BrowseClipboard, TheFilesTextIsReadBackAndHostileTextsOfferNothing) {
  // The container has to exist: the last hostile case below differs from a good text only in
  // naming a folder that is missing.
  const std::string container = Path("dir");
  fs::create_directories(container);
  // The name with a space and the one of 90 characters must come back whole, so neither spaces nor
  // line length may split an item.
  const TBrowseClipboardFiles files{true, container, {"a.zpr", "b c", std::string(90, 'x')}, false};
  const std::string text = FilesClipboardText(files);
  EXPECT_EQ(ClassifyClipboardText(text), TClipboardFormat::cfFiles);
  EXPECT_NE(text.find("fileinfo"), std::string::npos);
  std::optional<TBrowseClipboardFiles> read = ReadClipboardFiles(text);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->Cut);
  EXPECT_FALSE(read->Own);  // not put there by this program
  EXPECT_EQ(read->Container, container);
  EXPECT_EQ(read->Items, files.Items);

  Write("outside.zpr", "x");
  // Each row breaks one rule: an item is a plain name, so no parent step, absolute path, separator
  // of either kind, empty name, "." or "..", and the container is an absolute path to an existing
  // folder. One bad item is enough to refuse the text.
  const std::pair<std::string, std::vector<std::string>> hostile[] = {
      {container, {"../outside.zpr"}}, {container, {"/etc"}}, {container, {"a/b"}}, {container, {""}},
      {container, {"."}},              {container, {".."}},   {container, {"a\\b"}}, {"Files/dir", {"a.zpr"}},
      {Path("missing"), {"a.zpr"}}};
  TBrowseForm& form = Browse("", false);
  for (const auto& [folder, items] : hostile) {
    const std::string cut = FilesClipboardText({true, folder, items, false});
    EXPECT_FALSE(ReadClipboardFiles(cut).has_value()) << cut;
    // The format is stated as cfFiles, so the label alone would allow a paste; the refusal has to
    // come from reading the text.
    ClipboardManager().SetContents(cut, TClipboardFormat::cfFiles);
    EXPECT_FALSE(form.GetEditState(nullptr).CanPaste) << cut;
    // Called directly because the state has already denied the paste: the method must refuse by
    // itself and not rely on a disabled command.
    form.PasteItems(nullptr);
  }
  // The texts were cuts, so an accepted one would have taken the file from its place. Content and
  // folder listing together show that nothing was moved, added or lost.
  EXPECT_EQ(Read("outside.zpr"), "x");
  EXPECT_EQ(Names(FRoot), (std::vector<std::string>{"dir", "outside.zpr"}));
  // Nothing that is no files text either.
  EXPECT_FALSE(ReadClipboardFiles("plain words").has_value());
  // A well-formed entry of another kind is refused as well, so having the shape of an entry is not
  // enough.
  EXPECT_FALSE(ReadClipboardFiles("x {\nfractal:\n}\n").has_value());
}

// A text that reads back with Own false has not been cut by this program, so the move needs the
// user's consent. "No" comes first on purpose: the second round can count 2 items again only if
// the refusal left both files in place.
TEST_F(BrowseClipboard, AForeignCutTextMovesOnlyWhenTheUserAgrees) {
  Write("from/a.zpr", "a");
  Write("from/b.zpr", "b");
  fs::create_directories(Path("to"));
  TBrowseForm& form = Browse("to", false);
  for (const char* answer : {"No", "Yes"}) {
    // Set again in each round, so the second does not depend on what the refused paste left on the
    // clipboard.
    ClipboardManager().SetContents(FilesClipboardText({true, Path("from"), {"a.zpr", "b.zpr"}, false}),
                                   TClipboardFormat::cfFiles);
    ASSERT_TRUE(form.GetEditState(nullptr).CanPaste);
    TModalWatcher watcher;
    watcher.Press = answer;
    form.PasteItems(nullptr);
    // One question covers the whole paste, however many items it has.
    ASSERT_EQ(watcher.Texts.size(), 1u);
    EXPECT_EQ(watcher.Texts[0], "Move 2 items from '" + Path("from") + "'?");
  }
  EXPECT_EQ(Names(Path("to")), (std::vector<std::string>{"a.zpr", "b.zpr"}));
  EXPECT_TRUE(Names(Path("from")).empty());
  // A finished move empties the clipboard, since the paths it named no longer hold the files.
  EXPECT_EQ(ClipboardManager().Format(), TClipboardFormat::cfNothing);
}

// ---- pasting files ----

TEST_F(BrowseClipboard, CopiesIntoTheirOwnFolderGetCopyNames) {
  Write("x.zpr", "x");
  TBrowseForm& form = Browse("", false);
  SelectCaptions(form, {"x.zpr"});
  form.Actions().Copy->trigger();
  EXPECT_EQ(ClipboardManager().Format(), TClipboardFormat::cfFiles);
  // One copy serves two pastes. The first takes "Copy of x.zpr"; the second finds that name in use
  // and goes on to "Copy (2) of x.zpr".
  for (int i = 0; i < 2; ++i) {
    form.Actions().Paste->trigger();
    QApplication::processEvents();
  }
  // The numbered copy is listed first because '(' sorts before 'o'.
  EXPECT_EQ(Names(FRoot), (std::vector<std::string>{"Copy (2) of x.zpr", "Copy of x.zpr", "x.zpr"}));
  EXPECT_EQ(Read("Copy (2) of x.zpr"), "x");
  // Cut: a move into the same folder is not offered.
  SelectCaptions(form, {"x.zpr"});
  form.Actions().Cut->trigger();
  EXPECT_TRUE(form.ClipboardFiles().Cut);
  // The action and the computed state are checked separately, as the action has to be refreshed
  // when the clipboard changes.
  EXPECT_FALSE(form.Actions().Paste->isEnabled());
  EXPECT_FALSE(form.GetEditState(nullptr).CanPaste);
}

TEST_F(BrowseClipboard, ACutFolderIsGhostedEverywhereAndMovesOnce) {
  Write("src/sub/inner/deep.zpr", "d");
  Write("src/sub/s.zpr", "s");
  Write("src/keep.zpr", "k");
  fs::create_directories(Path("dest"));
  TBrowseForm& other = Browse("src", false);
  // Opened at the inner folder and then moved up, so the tree has been taken one level below sub
  // before sub is cut.
  TBrowseForm& form = Browse("src/sub/inner", true);
  form.SetLocation(Path("src/sub"));
  // The focus decides what is cut: with the tree focused it is the current node, the folder sub
  // itself, and not the rows of the list.
  form.Tree().setFocus();
  form.Actions().Cut->trigger();
  QApplication::processEvents();
  // The tree: the folder and everything below it; the lists of both browsers.
  QTreeWidgetItem* sub = form.Tree().currentItem();
  ASSERT_EQ(sub->text(0), "sub");
  EXPECT_TRUE(sub->data(0, brCut).toBool());
  // The mark spreads downwards only; src also holds keep.zpr, which stays.
  EXPECT_FALSE(sub->parent()->data(0, brCut).toBool());
  int marked = 0;
  for (int i = 0; i < sub->childCount(); ++i) marked += sub->child(i)->data(0, brCut).toBool() ? 1 : 0;
  EXPECT_EQ(marked, sub->childCount());
  // This browser took no part in the cut and shows the mark from the shared clipboard alone.
  EXPECT_TRUE(RowCut(other, "sub"));
  EXPECT_FALSE(RowCut(other, "keep.zpr"));
  // The list shows the contents of the cut folder, so each of its rows goes with it and is marked.
  for (int row = 0; row < form.ListItems().Count(); ++row) EXPECT_TRUE(form.ListItems().Items(row).Cut());
  // Its own subfolder is no target.
  form.SetLocation(Path("src/sub/inner"));
  form.Tree().setFocus();
  // The target src/sub/inner lies inside the cut folder src/sub, and a folder cannot be moved into
  // itself.
  EXPECT_FALSE(form.GetEditState(nullptr).CanPaste);
  // Pasted elsewhere it moves, and the clipboard is emptied.
  form.SetLocation(Path("dest"));
  form.Tree().setFocus();
  const TBrowseEditState state = form.GetEditState(nullptr);
  EXPECT_TRUE(state.CanPaste);
  EXPECT_EQ(state.Target, Path("dest"));
  form.Actions().Paste->trigger();
  QApplication::processEvents();
  // The deepest file arrives under the same relative path, so the folder moved as a whole.
  EXPECT_EQ(Read("dest/sub/inner/deep.zpr"), "d");
  EXPECT_FALSE(fs::exists(Path("src/sub")));
  EXPECT_EQ(ClipboardManager().Format(), TClipboardFormat::cfNothing);
  EXPECT_FALSE(RowCut(other, "keep.zpr"));
  EXPECT_FALSE(form.Actions().Paste->isEnabled());
}

// Calls PasteFiles with scripted answers instead of message boxes. Source files hold the capital
// letter and existing target files the small one, so a capital in the target string means
// overwritten or newly copied and a small letter means kept.
TEST_F(BrowseClipboard, OverwriteQuestionsDecideWhatIsCopiedKeptOrLeft) {
  // a, b and c exist in the target with other contents; d does not.
  struct TCase {
    bool Copy;
    // Given in order, one per question; when they run out the answer is mrCancel.
    std::vector<int> Answers;
    // Lower than the number of name clashes when an answer for all or a cancel settles the rest.
    int Asked;
    const char* Target;  // the target's contents of a, b, c, d afterwards ("-": none)
    const char* Source;  // what is left in the source
    bool Fails;
  };
  // First row: a is overwritten (A), b is kept, "no to all" at c keeps c, and d is still copied
  // because it clashes with nothing, giving AbcD after 3 questions. Cancel differs: it ends the
  // paste, so d never arrives, while what was done before it stays done.
  const TCase cases[] = {
      {true, {mrYes, mrNo, mrNoToAll}, 3, "AbcD", "abcd", false},
      {true, {mrYesToAll}, 1, "ABCD", "abcd", false},
      {true, {mrNo, mrCancel}, 2, "abc-", "abcd", false},
      {false, {mrYes, mrCancel}, 2, "Abc-", "-bcd", false},
      {false, {mrYesToAll}, 1, "ABCD", "----", false},
      {false, {mrYes, mrNo}, 2, "Abc-", "-bcd", true},  // the move of b fails and ends the paste
  };
  for (const TCase& c : cases) {
    // Rows change both folders, so each starts from nothing; the writes below make the folders
    // again.
    fs::remove_all(FRoot);
    for (const char* name : {"a", "b", "c", "d"}) {
      Write(std::string("from/") + name, std::string(1, static_cast<char>(std::toupper(name[0]))));
      if (name[0] != 'd') Write(std::string("to/") + name, name);
    }
    std::size_t next = 0;
    int asked = 0;
    std::vector<std::string> questions;
    // Created before the paste, because it gathers the announcements made while it exists.
    TFileNotices notices;
    bool failed = false;
    try {
      PasteFiles(Path("from"), Path("to"), {"a", "b", "c", "d"}, c.Copy, [&](const std::string& text) {
        questions.push_back(text);
        ++asked;
        // A question beyond the script cancels instead of reading past the vector, and the count
        // in Asked then gives it away.
        return next < c.Answers.size() ? c.Answers[next++] : mrCancel;
      });
    } catch (const EFileMoveError& error) {
      // Only a move refused by "No" gets here. In that row a has moved already, b is named in the
      // message, and c and d are not reached. Rows that should not fail are caught by comparing
      // the flag below.
      failed = true;
      EXPECT_EQ(std::string(error.what()), "Could not move '" + Path("from/b") + "' to '" + Path("to/b") + "'.");
    }
    std::string target;
    std::string source;
    for (const char* name : {"a", "b", "c", "d"}) {
      target += fs::exists(Path(std::string("to/") + name)) ? Read(std::string("to/") + name) : "-";
      // Shows only whether the file is there, hence the small letter although the content is a
      // capital.
      source += fs::exists(Path(std::string("from/") + name)) ? std::string(1, name[0]) : "-";
    }
    SCOPED_TRACE(std::string(c.Copy ? "copy " : "move ") + c.Target);
    EXPECT_EQ(target, c.Target);
    EXPECT_EQ(source, c.Source);
    EXPECT_EQ(asked, c.Asked);
    EXPECT_EQ(failed, c.Fails);
    // Has to stop the test when empty, because the next line reads the first question.
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions[0], "The file '" + Path("to/a") + "' already exists. Do you want to overwrite it?");
    // Both folders are announced, the source only when moving.
    EXPECT_NE(std::find(notices.Files.begin(), notices.Files.end(), Path("to")), notices.Files.end());
    EXPECT_EQ(std::find(notices.Files.begin(), notices.Files.end(), Path("from")) != notices.Files.end(), !c.Copy);
  }
  // An existing folder is asked about as a folder, through the message box.
  fs::remove_all(FRoot);
  Write("from/f/x", "new");
  Write("to/f/x", "old");
  TModalWatcher watcher;
  watcher.Press = "No";
  // No answer function is passed here, so the question goes to the message box that the watcher
  // answers.
  PasteFiles(Path("from"), Path("to"), {"f"}, true);
  ASSERT_EQ(watcher.Texts.size(), 1u);
  EXPECT_EQ(watcher.Texts[0], "The folder '" + Path("to/f") +
                                  "' already exists. Do you want \nto overwrite existing files and folders in this folder?");
  EXPECT_EQ(Read("to/f/x"), "old");
}

// ---- the edit commands ----

TEST_F(BrowseClipboard, EditCommandsFollowFocusNodeListAndClipboard) {
  using enum TClipboardFormat;
  Write("dir/sub/a.zpr", "");
  Write("p.zpr", "One {\nfractal:\n  title=\"One\"\n}\n");
  Write("f.zfm", "F {\n}\n");
  Write("pal.map", "0 0 0\n");
  Write("shot.zfr", "not read");
  // Names p.zpr in the root, so pasting into dir or dir/sub is a copy from another folder.
  const std::string files = FilesClipboardText({false, FRoot, {"p.zpr"}, false});
  struct TCase {
    const char* Location;  // "" the root of the files, ":computer" the Computer node, ":library" none
    bool Tree;
    TClipboardFormat Format;
    // Each letter has its fixed place, so "xc-dr" means that only Paste is disabled.
    const char* Enabled;  // Cut Copy Paste Delete Rename: "xcpdr", '-' for disabled
  };
  // A folder takes files but no plain text; an entry file takes only entries that suit its kind,
  // so f.zfm accepts code and p.zpr does not. The pal.map rows show the focus at work: in the tree
  // the file itself can be cut, renamed or deleted, while in its list the entries can only be
  // copied.
  const TCase cases[] = {
      {"Computer", true, cfFiles, "-----"},   {"dir", true, cfFiles, "xcpdr"},
      {"dir/sub", true, cfFiles, "xcpdr"},    {"p.zpr", true, cfFractal, "xcpdr"},
      {"p.zpr", true, cfGradient, "xc-dr"},   {"f.zfm", true, cfCode, "xcpdr"},
      {"p.zpr", true, cfCode, "xc-dr"},       {"pal.map", true, cfGradient, "xc-dr"},
      {"dir", false, cfFiles, "xcpdr"},       {"dir", false, cfText, "xc-dr"},
      {"p.zpr", false, cfFractal, "xcpdr"},   {"p.zpr", false, cfGradient, "xc-dr"},
      {"f.zfm", false, cfCode, "xcpdr"},      {"p.zpr", false, cfCode, "xc-dr"},
      {"shot.zfr", false, cfFractal, "-c---"}, {"pal.map", false, cfGradient, "-c---"},
      {"Computer", false, cfFiles, "-----"},
  };
  for (const TCase& c : cases) {
    // The same entry text stands for each format other than files, so the format given here
    // decides and not the content.
    ClipboardManager().SetContents(c.Format == cfFiles ? files : "One {\nfractal:\n}\n", c.Format);
    TBrowseForm& form = *ShowBrowser();
    Activate(form);
    // Lifts the limits on file kinds and on the library, so that each location of the table can be
    // shown.
    form.SetVisibleFiles(nullptr);
    form.SetLibraryOnly(false);
    // "Computer" names a node and is passed as it is; the other locations are paths below the
    // temporary root.
    form.SetLocation(std::string(c.Location) == "Computer" ? "Computer" : Path(c.Location));
    QApplication::processEvents();
    (c.Tree ? static_cast<QWidget&>(form.Tree()) : form.List()).setFocus();
    // No focused row: the folder list itself is the target.
    if (!c.Tree) static_cast<QAbstractItemView&>(form.List()).selectionModel()->clearCurrentIndex();
    // Delivers the focus and selection changes before the enabled states are read.
    QApplication::processEvents();
    const TBrowseFormActions& a = form.Actions();
    const auto states = [](QAction* cut, QAction* copy, QAction* paste, QAction* del, QAction* rename) {
      std::string text;
      // The order must match the letters in Enabled, as the strings are compared place by place.
      for (auto [action, letter] : {std::pair{cut, 'x'}, {copy, 'c'}, {paste, 'p'}, {del, 'd'}, {rename, 'r'}})
        text += action->isEnabled() ? letter : '-';
      return text;
    };
    SCOPED_TRACE(std::string(c.Location) + (c.Tree ? " tree " : " list ") + std::to_string(static_cast<int>(c.Format)));
    EXPECT_EQ(states(a.Cut, a.Copy, a.Paste, a.Delete, a.Rename), c.Enabled);
    if (c.Tree) {
      // The popup has actions of its own, which are brought up to date here and must agree with
      // the main ones.
      form.PreparePopup(true, {});
      const TBrowsePopupItems& p = form.PopupItems();
      EXPECT_EQ(states(p.Cut, p.Copy, p.Paste, p.Delete, p.Rename), c.Enabled);
    }
    delete &form;
  }
  // The computer list takes files on a volume row.
  ClipboardManager().SetContents(files, cfFiles);
  TBrowseForm& form = Browse("", false);
  form.SetLocation("Computer");
  form.List().setFocus();
  // With no current row the same list offered nothing in the table above; the volume row supplies
  // the target, here "/".
  static_cast<QAbstractItemView&>(form.List()).setCurrentIndex(static_cast<QAbstractItemView&>(form.List()).model()->index(0, 0));
  const TBrowseEditState state = form.GetEditState(nullptr);
  EXPECT_TRUE(state.CanPaste);
  EXPECT_EQ(state.Target, "/");
}

// ---- entries ----

TEST_F(BrowseClipboard, EntriesTravelAsEntryTextAndAskAboutTheirTitles) {
  const std::string source = Write("from.zfm", "A {\ndefault:\n  title=\"Alpha\"\n}\nB {\ndefault:\n  title=\"Beta\"\n}\n");
  {
    // B kept compressed.
    TEntryFile& file = FileManager().OpenEntryFile(source, TEntryFileMode::efOpenExisting);
    TMemoryStream body;
    const std::string text = "default:\n  title=\"Gamma\"\n";
    body.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    // Writing left the position at the end; it goes back to the start so that the whole body can
    // be read.
    body.SetPosition(0);
    file.SaveEntry(body, "C", "", TEntrySaveCompression::ecCompressed, TEntryKind::ekEntry);
    // Hands the file back before the browser opens it.
    file.Release();
  }
  Write("p.zpr", "");
  const std::string target =
      Write("to.zfm", "X {\ndefault:\n  title=\"alpha\"\n}\nY {\ndefault:\n  title=\"Alpha\"\n}\nZ {\ndefault:\n  title=\"Gamma\"\n}\n");
  TBrowseForm& form = Browse("from.zfm", false);
  SelectCaptions(form, {"Alpha", "Gamma"});
  form.Actions().Copy->trigger();
  // The browser knows the entries come from a formula file and says so; the text alone, classified
  // below, gives only the wider cfCode.
  EXPECT_EQ(ClipboardManager().Format(), TClipboardFormat::cfFormulaCode);
  const std::string text = ClipboardManager().Contents();
  EXPECT_EQ(ClassifyClipboardText(text), TClipboardFormat::cfCode);
  {
    std::unique_ptr<TEntryReader> read = TEntryReader::CreateFromString(text, elLoadContents);
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->GetEntryData(0).Identifier(), "A");
    EXPECT_FALSE(read->GetEntryData(0).Compressed());
    // The compressed entry travels as it is stored, yet its title could be selected in the list
    // and is asked about later.
    EXPECT_TRUE(read->GetEntryData(1).Compressed());
  }
  // Into a file holding both titles: asked once each; Yes replaces every entry of that title.
  form.SetLocation(target);
  form.List().setFocus();
  TModalWatcher watcher;
  watcher.Press = "Yes";
  form.Actions().Paste->trigger();
  // Two questions for three entries: "alpha" and "Alpha" count as one title, so Yes to the first
  // removes both X and Y.
  ASSERT_EQ(watcher.Texts.size(), 2u);
  EXPECT_EQ(watcher.Texts[0], "The entry 'Alpha' already exists in '" + target + "'.\nDo you want to overwrite it?");
  EXPECT_EQ(Entries(target), (std::vector<std::string>{"A=Alpha", "C=Gamma"}));
  // No keeps the target's entry.
  watcher.Press = "No";
  // The watcher serves several pastes, so the earlier questions are cleared before counting again.
  watcher.Texts.clear();
  form.Actions().Paste->trigger();
  EXPECT_EQ(watcher.Texts.size(), 2u);
  EXPECT_EQ(Entries(target), (std::vector<std::string>{"A=Alpha", "C=Gamma"}));
  // Into their own file: duplicated under fresh identifiers and "Copy of" titles, twice.
  form.SetLocation(source);
  form.List().setFocus();
  for (int i = 0; i < 2; ++i) form.Actions().Paste->trigger();
  // Identifiers and titles are numbered apart: the first paste makes A1 with "Copy of Alpha", the
  // second finds both taken and makes A2 with "Copy (2) of Alpha". The originals are neither
  // replaced nor renamed.
  EXPECT_EQ(Entries(source), (std::vector<std::string>{"A=Alpha", "B=Beta", "C=Gamma", "A1=Copy of Alpha",
                                                       "C1=Copy of Gamma", "A2=Copy (2) of Alpha",
                                                       "C2=Copy (2) of Gamma"}));
  // A parameter list takes no formula code.
  form.SetLocation(Path("p.zpr"));
  form.List().setFocus();
  EXPECT_FALSE(form.GetEditState(nullptr).CanPaste);
}

// A cut of entries is only a promise held beside the clipboard. The first half keeps it, with a
// second browser doing the paste; the second half breaks it by changing the clipboard in between.
TEST_F(BrowseClipboard, CutEntriesMoveOnlyWhenABrowserPastesThem) {
  const std::string source = Write("from.zpr", "A {\nfractal:\n  title=\"Alpha\"\n}\nB {\nfractal:\n  title=\"Beta\"\n}\n");
  const std::string target = Write("to.zpr", "");
  TBrowseForm& form = Browse("from.zpr", false);
  SelectCaptions(form, {"Alpha"});
  form.Actions().Cut->trigger();
  // Nothing happens to the file until the paste.
  EXPECT_EQ(Entries(source).size(), 2u);
  EXPECT_EQ(ClipboardManager().Format(), TClipboardFormat::cfFractal);
  TBrowseForm& second = Browse("to.zpr", false);
  second.Actions().Paste->trigger();
  EXPECT_EQ(Entries(source), std::vector<std::string>{"B=Beta"});
  EXPECT_EQ(Entries(target), std::vector<std::string>{"A=Alpha"});
  // A new clipboard content forgets the cut: the same entries pasted later are copies.
  form.SetLocation(source);
  form.List().setFocus();
  SelectCaptions(form, {"Beta"});
  form.Actions().Cut->trigger();
  const std::string cutText = ClipboardManager().Contents();
  ClipboardManager().SetContents("other text", TClipboardFormat::cfText);
  // The text is the same as after the cut, but the cut was dropped when "other text" came in. Beta
  // is therefore added to the target and also stays in the source.
  ClipboardManager().SetContents(cutText, TClipboardFormat::cfFractal);
  second.List().setFocus();
  second.Actions().Paste->trigger();
  EXPECT_EQ(Entries(source), std::vector<std::string>{"B=Beta"});
  EXPECT_EQ(Entries(target), (std::vector<std::string>{"A=Alpha", "B=Beta"}));
}

TEST_F(BrowseClipboard, CutInAFractalFilesListCopiesAndLeavesTheFile) {
  {
    auto fractal = CreateFractal<TPersistentFractal>();
    fractal->Resize(24, 18);
    fractal->SaveCopyToFile(Path("shot.zfr"));
  }
  const std::string before = Read("shot.zfr");
  TBrowseForm& form = Browse("shot.zfr", false);
  SelectCaptions(form, {"shot"});
  EXPECT_TRUE(form.ListReadOnly());
  EXPECT_FALSE(form.Actions().Cut->isEnabled());
  // Asks for a cut by the method, since the action is disabled. A read-only list turns it into a
  // copy: the entries reach the clipboard with Cut false and the file keeps its bytes.
  form.CopyItems(true, nullptr);
  EXPECT_EQ(Read("shot.zfr"), before);
  const std::optional<TClipboardEntries> copied = ClipboardEntriesOf(ClipboardManager().Contents());
  ASSERT_TRUE(copied.has_value());
  EXPECT_FALSE(copied->Cut);
}

}  // namespace
}  // namespace zt::test
