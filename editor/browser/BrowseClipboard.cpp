// The browser's clipboard: the files text, the paste rules and routines, and the window's edit commands (edit
// state, Cut, Copy, Paste, cut marks).
#include "editor/browser/BrowseClipboard.h"

#include <sys/stat.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <set>

#include "controls/MessageDialogs.h"
#include "document/FractalFile.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseViews.h"
#include "editor/browser/FolderTree.h"
#include "editor/files/FileNames.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryWriter.h"
#include "formula/entries/FileManager.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/files/FolderTree.h"
#include "foundation/threads/LockedObject.h"
#include "foundation/desktop/MainThreadServices.h"
#include "foundation/files/Paths.h"
#include "foundation/ScopeExit.h"
#include "foundation/TextConversion.h"
#include "layers/Gradient.h"
#include "shell/desktop/ClipboardManager.h"

namespace zt {
namespace {

constexpr char kFilesEntry[] = "fileinfo";
// ReadClipboardFiles accepts a text as a file list only if this is its first label, so writer and
// reader have to agree on it.
constexpr char kFilesLabel[] = "files";

// The clipboard text this program wrote last for files, with the names behind it.
struct TOwnFilesText {
  std::string Text;
  TBrowseClipboardFiles Files;
};
// Replaced by each SetClipboardFiles and not cleared when the clipboard changes:
// ReadClipboardFiles finds out whether it still holds by comparing the texts.
TOwnFilesText& OwnFilesText() {
  static TOwnFilesText own;
  return own;
}

// The entries a browser copied last, valid while the clipboard still holds their text. Unlike the
// file list they are checked in two ways: by comparing the text and by a change signal that drops
// them.
struct TRememberedEntries {
  // Stored without carriage returns, so a lookup has to strip only the incoming text.
  std::string Text;
  std::optional<TClipboardEntries> Entries;
  QMetaObject::Connection Watch;  // forgets them at the next change of the clipboard
};
TRememberedEntries& RememberedEntries() {
  static TRememberedEntries entries;
  return entries;
}

// Clipboards may turn line breaks into others: texts compare without carriage returns.
std::string WithoutReturns(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text)
    if (c != '\r') result += c;
  return result;
}

// Accepts a name that stays inside a folder when joined to it: "notes.txt" passes, while "", ".."
// and "x/y" do not. A backslash counts as a separator too.
bool IsSingleName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// lstat looks at a symbolic link itself, so a link whose target is gone still counts as existing
// and its name is not taken for a free one.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// A symbolic link to a folder is not a folder here, since lstat describes the link and not what it
// points to.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

const TFileType& Kind(TFileTypeId id) { return FileTypeList().FileTypes(id); }

bool IsEntryStyle(TBrowseListStyle style) {
  return style == TBrowseListStyle::lsParameters || style == TBrowseListStyle::lsGradient ||
         style == TBrowseListStyle::lsFormula;
}

// The kind of file that takes entries of Kind: a fractal file's entry is a parameter set.
const TFileType& EntryFamily(const TFileType& kind) {
  const TFileType& generic = kind.MostGenericType();
  return generic.Id() == TFileTypeId::fiFractal ? Kind(TFileTypeId::fiParameters) : generic;
}

// Entries of the kind Source may go into a file of the kind File: kinds of one family, never a read-only file.
bool EntriesFit(const TFileType* source, const TFileType* file) {
  // Families are compared by address, which relies on each kind being a single object of the type
  // list. A fractal source fits a parameter file through EntryFamily, but nothing fits a fractal
  // file, because that is read-only. Null on either side does not fit.
  return source != nullptr && file != nullptr && !IsReadOnlyEntryKind(file) &&
         &EntryFamily(*source) == &EntryFamily(*file);
}

// Replaces the first occurrence only, so a path that itself contains "%s" is not expanded again.
// Text without the placeholder comes back unchanged.
std::string Replace(std::string text, std::string_view placeholder, std::string_view value) {
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

// An entry file of the file manager, referenced while it lives.
class TOpenedEntryFile {
 public:
  // Takes the reference that the destructor gives back. Copying is deleted because a copy would
  // release the same reference a second time.
  TOpenedEntryFile(const std::string& fileName, TEntryFileMode mode)
      : FFile(FileManager().OpenEntryFile(fileName, mode)) {}
  ~TOpenedEntryFile() { FFile.Release(); }
  TOpenedEntryFile(const TOpenedEntryFile&) = delete;
  TOpenedEntryFile& operator=(const TOpenedEntryFile&) = delete;
  TEntryFile& File() { return FFile; }

 private:
  TEntryFile& FFile;
};

// The file manager's update bracket: its notifications go out once at the end.
class TFileManagerUpdate {
 public:
  // Begin and End are paired by scope, so an early return or an exception closes the bracket too.
  // Brackets nest: PasteItems holds one while PasteFileEntries opens another.
  TFileManagerUpdate() { FileManager().BeginUpdate(); }
  ~TFileManagerUpdate() { FileManager().EndUpdate(); }
  TFileManagerUpdate(const TFileManagerUpdate&) = delete;
  TFileManagerUpdate& operator=(const TFileManagerUpdate&) = delete;
};

}  // namespace

// ---- the clipboard texts ----

std::string FilesClipboardText(const TBrowseClipboardFiles& files) {
  // The text is one entry with the label, the cut flag, the container and then one item setting
  // per name, in order. Own is not written: it belongs to the copy that SetClipboardFiles keeps,
  // not to what other programs can read.
  TParWriter writer;
  writer.WriteLabel(kFilesLabel);
  writer.WriteBool("cut", files.Cut);
  writer.WriteString("container", files.Container);
  for (const std::string& item : files.Items) writer.WriteString("item", item);
  writer.WriteEnd();
  return writer.GetAsText(kFilesEntry, TEntrySaveCompression::ecUncompressed);
}

void SetClipboardFiles(const TBrowseClipboardFiles& files) {
  TOwnFilesText& own = OwnFilesText();
  own.Files = files;
  own.Files.Own = true;
  own.Text = FilesClipboardText(files);
  // Comes last: a change notice sent during this call may take ClipboardChanged to
  // ReadClipboardFiles, which must already find the new text and names.
  ClipboardManager().SetContents(own.Text, TClipboardFormat::cfFiles);
}

// Text equal to what this program wrote last gives back the remembered names, with Own set and
// without the checks below. Other text is parsed, and a wrong label, a reading error, a container
// that is not an existing absolute folder or a single bad item name rejects the whole list. A list
// without items is accepted here; the paste target methods turn it down later.
std::optional<TBrowseClipboardFiles> ReadClipboardFiles(std::string_view text) {
  const TOwnFilesText& own = OwnFilesText();
  // The test for empty keeps an empty clipboard text from matching before this program has written
  // a file list.
  if (!own.Text.empty() && WithoutReturns(text) == WithoutReturns(own.Text)) return own.Files;
  TBrowseClipboardFiles files;
  try {
    const std::unique_ptr<TParReader> reader = TParReader::CreateFromClipboard(text);
    // The left side runs first, so the label is read only once ReadSetting has come up empty. A
    // setting ahead of the first label means some other kind of text.
    if (!reader->ReadSetting().empty() || reader->ReadLabel() != kFilesLabel) return std::nullopt;
    // Ends at the first empty setting name. Unknown names have no effect; of a repeated cut or
    // container the last one counts, while items add up.
    for (std::string name = reader->ReadSetting(); !name.empty(); name = reader->ReadSetting()) {
      if (name == "cut")
        files.Cut = reader->ReadBool();
      else if (name == "container")
        files.Container = WithoutTrailingDelimiter(reader->ReadString());
      else if (name == "item")
        files.Items.push_back(reader->ReadString());
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Joined to the container, anything but a single name could reach outside it.
  if (files.Container.empty() || files.Container.front() != kPathDelimiter || !IsFolder(files.Container))
    return std::nullopt;
  if (!std::all_of(files.Items.begin(), files.Items.end(), IsSingleName)) return std::nullopt;
  return files;
}

void RememberClipboardEntries(const std::string& clipboardText, TClipboardEntries entries) {
  // Disconnects the previous watch before Watch is overwritten. Otherwise the old connection would
  // live on with nothing left to disconnect it by.
  ForgetClipboardEntries();
  TRememberedEntries& remembered = RememberedEntries();
  remembered.Text = WithoutReturns(clipboardText);
  remembered.Entries = std::move(entries);
  // The text was put on the clipboard before: the next change is someone else's.
  remembered.Watch = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [] { ForgetClipboardEntries(); });
}

// Returns a copy, so PasteItems can keep working from it even if the clipboard changes during a
// question and ForgetClipboardEntries empties the original.
std::optional<TClipboardEntries> ClipboardEntriesOf(const std::string& clipboardText) {
  const TRememberedEntries& remembered = RememberedEntries();
  if (!remembered.Entries || WithoutReturns(clipboardText) != remembered.Text) return std::nullopt;
  return remembered.Entries;
}

// May be called when nothing is remembered: disconnecting an empty connection does nothing.
void ForgetClipboardEntries() {
  TRememberedEntries& remembered = RememberedEntries();
  QObject::disconnect(remembered.Watch);
  remembered.Entries.reset();
  remembered.Text.clear();
}

// ---- the paste rules ----

TClipboardFormat EntriesClipboardFormat(const TFileType* listedKind) {
  using enum TFileTypeId;
  // Without a listed kind the switch runs on fiColoring, which has no case of its own and ends in
  // the default.
  switch (listedKind != nullptr ? listedKind->MostGenericType().Id() : fiColoring) {
    case fiFractal:
    case fiParameters:
      return TClipboardFormat::cfFractal;
    case fiGradient:
      return TClipboardFormat::cfGradient;
    case fiTransform:
      return TClipboardFormat::cfTransformCode;
    case fiFormula:
      return TClipboardFormat::cfFormulaCode;
    case fiClass:
      return TClipboardFormat::cfCode;
    default:
      return TClipboardFormat::cfColoringCode;
  }
}

// The flag entries tells whether the format holds entries at all, the result which kind they are.
// Both are needed for cfCode: without a fitting filter entries is true and the result null, and
// the paste target methods then accept places that hold code instead of asking EntriesFit.
const TFileType* ClipboardEntryKind(TClipboardFormat format, const TFileType* filter, bool& entries) {
  using enum TFileTypeId;
  entries = true;
  switch (format) {
    case TClipboardFormat::cfFractal:
      return &Kind(fiParameters);
    case TClipboardFormat::cfGradient:
      return &Kind(fiGradient);
    // Plain code does not tell its kind, so it takes that of the filter if this is one of the
    // three code kinds. The same clipboard can thus count as fiFormula in one window and as
    // fiTransform in another.
    case TClipboardFormat::cfCode: {
      const TFileType* generic = filter != nullptr ? &filter->MostGenericType() : nullptr;
      const bool code = generic != nullptr &&
                        (generic->Id() == fiTransform || generic->Id() == fiFormula || generic->Id() == fiColoring);
      return code ? generic : nullptr;
    }
    case TClipboardFormat::cfTransformCode:
      return &Kind(fiTransform);
    case TClipboardFormat::cfFormulaCode:
      return &Kind(fiFormula);
    case TClipboardFormat::cfColoringCode:
      return &Kind(fiColoring);
    default:
      entries = false;
      return nullptr;
  }
}

// A missing kind does not count as read-only, which is why EntriesFit tests for null itself.
bool IsReadOnlyEntryKind(const TFileType* kind) {
  return kind != nullptr && (kind->Id() == TFileTypeId::fiFractal || kind->Id() == TFileTypeId::fiMapPalette);
}

// Within one folder only a copy makes sense, as PasteFiles gives it a new name; a move would
// change nothing. Elsewhere no item may contain the target: /a/b cannot go into /a/b/c, but it can
// go into /a/d. A source of entries carries no items, so the second test lets it pass.
bool CanPasteInto(const std::string& container, const std::string& target, const std::vector<std::string>& items,
                  bool copy) {
  if (SameFileName(container, target)) return copy;
  return std::none_of(items.begin(), items.end(),
                      [&](const std::string& item) { return IsPathWithin(JoinPath(container, item), target); });
}

int AskOverwrite(const std::string& message) {
  using enum TMsgDlgBtn;
  return AdvMessageDlg(message, TMsgDlgType::mtConfirmation, {mbYes, mbNo, mbCancel, mbNoToAll, mbYesToAll});
}

// ---- pasting ----

void PasteFiles(const std::string& source, const std::string& target, const std::vector<std::string>& names,
                bool copy, const TOverwriteQuestion& ask) {
  const TBusyCursor busy;
  const bool same = SameFileName(source, target);
  // Runs on every way out, also after a cancel or an exception, because earlier items may already
  // be in place by then. The source is announced only for a move, since a copy leaves it as it
  // was.
  TScopeExit announce([&] {
    if (!copy) FileManager().Notify(source);
    FileManager().Notify(target);
  });
  bool yesToAll = false;
  bool noToAll = false;
  for (const std::string& name : names) {
    const std::string path = JoinPath(target, name);
    // Without cfCopy the item is moved. A plain No does not skip the item: it still goes to
    // CopyFolder, only without cfOverwrite.
    std::uint32_t flags = copy ? cfCopy : 0;
    std::string question;
    // Pasting into the same folder asks nothing, because the copy gets a free name further down.
    if (!same && IsFolder(path))
      question = "The folder '%s' already exists. Do you want \nto overwrite existing files and folders in this folder?";
    else if (!same && Exists(path))
      question = "The file '%s' already exists. Do you want to overwrite it?";
    if (!question.empty() && !noToAll) {
      if (yesToAll) {
        flags |= cfOverwrite;
      } else {
        const int answer = ask(Replace(question, "%s", path));
        if (answer == mrYes || answer == mrYesToAll) flags |= cfOverwrite;
        if (answer == mrYesToAll) yesToAll = true;
        if (answer == mrNoToAll) noToAll = true;
        // Cancel, or any answer other than the four, ends the paste. Items already handled stay
        // where they are.
        if (answer != mrYes && answer != mrNo && answer != mrYesToAll && answer != mrNoToAll) break;
      }
    }
    std::string newName = name;
    if (same) {
      // The item itself occupies its name, so at least one new name is made. Each further try
      // starts from the last result, until nothing in the folder has that name.
      do {
        newName = MakeCopyName(newName);
      } while (Exists(JoinPath(target, newName)));
    }
    CopyFolder(JoinPath(source, name), JoinPath(target, newName), flags);
  }
}

void PasteEntries(TEntryCollection& source, TEntryCollection& target, const std::string& targetName,
                  const std::vector<std::string>& identifiers, bool copy, const TOverwriteQuestion& ask) {
  const auto* sourceFile = dynamic_cast<const TEntryFile*>(&source);
  const auto* targetFile = dynamic_cast<const TEntryFile*>(&target);
  // Two objects may stand for the same file, so the file names are compared as well. A collection
  // that is not an entry file, such as the reader of a fractal file, can match only by address.
  const bool sameFile = &source == &target ||
                        (sourceFile != nullptr && targetFile != nullptr &&
                         SameFileName(sourceFile->FileName(), targetFile->FileName()));
  // Both collections stay locked for the whole paste, so no other thread changes them between a
  // test and the save that relies on it. If source and target are one object it is locked twice,
  // which needs a lock that the same thread can take again.
  const TLockGuard sourceLock(source);
  const TLockGuard targetLock(target);
  bool yesToAll = false;
  bool noToAll = false;
  for (const std::string& identifier : identifiers) {
    // Looked up by identifier in every round, because a move deletes entries from the source and
    // can shift the indexes of the rest. An identifier that has gone since the copy is passed
    // over.
    if (source.FindEntry(identifier) < 0) continue;
    if (!sameFile && identifier.find(':') == std::string::npos) {
      const std::string title = source.GetEntryData(source.FindEntry(identifier)).Title();
      bool asked = false;
      bool skip = false;
      // The target may hold a title more than once, so the loop deletes until none is left, but it
      // asks only once for each source entry. With two entries titled "A" in the target, a single
      // Yes removes both before the new one is saved.
      for (std::int32_t existing = target.FindEntryByTitle(title); existing >= 0 && !skip;
           existing = target.FindEntryByTitle(title)) {
        if (noToAll) {
          skip = true;
          break;
        }
        if (!yesToAll && !asked) {
          asked = true;
          const int answer =
              ask("The entry '" + title + "' already exists in '" + targetName + "'.\nDo you want to overwrite it?");
          if (answer == mrYesToAll) yesToAll = true;
          if (answer == mrNoToAll) noToAll = true;
          if (answer == mrNo || answer == mrNoToAll) skip = true;
          // Cancel leaves the whole function: entries pasted so far stay, and the current one and
          // the rest are not touched.
          if (answer != mrYes && answer != mrNo && answer != mrYesToAll && answer != mrNoToAll) return;
          if (skip) break;
        }
        target.DeleteEntry(existing);
      }
      if (skip) continue;
    }
    TEntryData& entry = source.GetEntryData(source.FindEntry(identifier));
    if (sameFile) {
      // A duplicate in its own file needs an unused identifier and an unused title. It is saved
      // under the new identifier first, which is then the sure way to find it again for the
      // renaming.
      const std::string newIdentifier = target.UniqueIdentifier(identifier);
      std::string title = entry.Title();
      do {
        title = MakeCopyName(title);
      } while (target.FindEntryByTitle(title) >= 0);
      target.SaveEntry(entry, newIdentifier, TEntryCopyCompression::ecKeepCompression);
      target.RenameEntry(target.FindEntry(newIdentifier), title);
    } else {
      target.SaveEntry(entry, TEntryCopyCompression::ecKeepCompression);
      // The source entry is deleted only after the save, so an exception while saving leaves it
      // where it was.
      if (!copy) source.DeleteEntry(source.FindEntry(identifier));
    }
  }
}

// Turns two file names into collections for PasteEntries. Fractal and palette files are first read
// into entries in memory and are always copied, whatever the caller passed, because the entries
// are not stored in such a file as entries that could be deleted. Other sources are opened as
// entry files and can be moved from.
void PasteFileEntries(const std::string& sourceFile, const std::string& targetFile,
                      const std::vector<std::string>& identifiers, bool copy) {
  // Declared before the opened files and so destroyed after them: they are released before the
  // collected notifications go out.
  const TFileManagerUpdate update;
  TOpenedEntryFile target(targetFile, TEntryFileMode::efCanCreate);
  // The extension alone decides; an unknown one is treated as that of an entry file.
  const TFileType* kind = FileTypeList().Find(std::filesystem::path(sourceFile).extension().string());
  if (kind != nullptr && kind->Id() == TFileTypeId::fiFractal) {
    if (const std::unique_ptr<TEntryReader> entries = ReadFractalFileEntry(sourceFile))
      PasteEntries(*entries, target.File(), targetFile, identifiers, true);
  } else if (kind != nullptr && kind->Id() == TFileTypeId::fiMapPalette) {
    PasteEntries(*MapFileToGradientEntries(sourceFile), target.File(), targetFile, identifiers, true);
  } else {
    TOpenedEntryFile source(sourceFile, TEntryFileMode::efOpenExisting);
    PasteEntries(source.File(), target.File(), targetFile, identifiers, copy);
  }
}

// ---- the window's edit state ----

void TBrowseForm::InstallClipboard() {
  connect(FActions.Cut, &QAction::triggered, this, [this] { CopyItems(true, nullptr); });
  connect(FActions.Copy, &QAction::triggered, this, [this] { CopyItems(false, nullptr); });
  connect(FActions.Paste, &QAction::triggered, this, [this] { PasteItems(nullptr); });
  // The edit state depends on which view has the focus. The signal covers the whole application,
  // so it is filtered to changes that leave or enter this window; either widget is null when the
  // focus comes from or goes outside the program.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if ((old != nullptr && old->window() == this) || (now != nullptr && now->window() == this))
      UpdateEditCommands(false, nullptr);
  });
  // In a folder listing the current row can decide the paste target, so the commands follow it
  // too.
  connect(FThumbnailView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { UpdateEditCommands(false, nullptr); });
}

// This is the window's own record of its focus widget, so the answer holds while another window,
// such as a message box, is active.
bool TBrowseForm::TreeFocused() const { return focusWidget() == FTree; }

bool TBrowseForm::ListFocused() const {
  const QWidget* focus = focusWidget();
  return focus != nullptr && (focus == FThumbnailView || focus == FReportView);
}

// The style is tested first, so a folder listing is not read-only, whatever FListType holds.
bool TBrowseForm::ListReadOnly() const { return IsEntryStyle(FListStyle) && IsReadOnlyEntryKind(FListType); }

std::string TBrowseForm::ListFolder() const {
  return FListTreeNode != nullptr ? WithoutTrailingDelimiter(NodePath(FListTreeNode)) : std::string();
}

// For files, possible is true even when FClipboard is empty; ItemsGiven then makes the target
// methods refuse the empty list. For entries Kind can be null while possible is true, which is the
// case of plain code without a fitting filter.
TBrowsePasteSource TBrowseForm::ClipboardPasteSource(bool& possible) const {
  TBrowsePasteSource source;
  const TClipboardFormat format = ClipboardManager().Format();
  if (format == TClipboardFormat::cfFiles) {
    possible = true;
    source.Container = FClipboard.Container;
    source.Items = FClipboard.Items;
    source.ItemsGiven = true;
    source.Copy = !FClipboard.Cut;
    return source;
  }
  source.Kind = ClipboardEntryKind(format, FVisibleFiles, possible);
  source.Entries = true;
  return source;
}

// The focus decides whether the list or the tree answers for all commands. The node matters only
// for the tree; null means the selected one.
TBrowseEditState TBrowseForm::GetEditState(QTreeWidgetItem* node) const {
  TBrowseEditState state;
  if (node == nullptr) node = SelectedNode();
  const bool tree = TreeFocused();
  const bool list = ListFocused();
  bool pastable = false;
  const TBrowsePasteSource source = ClipboardPasteSource(pastable);
  if (pastable && list) {
    // A local copy, because GetListPasteTarget sets it to -1 when the target is the listed file or
    // folder itself. Only Target is used here.
    int row = FThumbnailView->selectionModel()->currentIndex().row();
    state.CanPaste = GetListPasteTarget(source, row, state.Target);
  } else if (pastable && tree && node != nullptr) {
    state.CanPaste = GetTreePasteTarget(source, node, state.Target);
  }
  // The target methods fill in Target before the outcome is known, so it is cleared again after a
  // refusal.
  if (!state.CanPaste) state.Target.clear();
  if (tree) {
    const int image = NodeImage(node);
    // Top-level nodes are excluded, and the image has to lie from biFractal to biOpenFolder. The
    // range test depends on the order of the image constants, so a new image placed between them
    // becomes cuttable.
    state.CanCutDelete = node != nullptr && node->parent() != nullptr && image >= biFractal && image <= biOpenFolder;
    state.CanCopy = state.CanCutDelete;
  } else if (list) {
    const bool folder = FListStyle == TBrowseListStyle::lsFolder;
    state.CanCopy = folder || IsEntryStyle(FListStyle);
    // A read-only list can be copied from, but not cut or deleted from.
    state.CanCutDelete = folder || (IsEntryStyle(FListStyle) && !ListReadOnly());
  }
  return state;
}

// Entries go into the listed entry file or, in a folder listing, into the file on the current row.
// Files go to the place of the current row in the computer listing and, in a folder listing, into
// the folder on that row or else the listed folder. The row becomes -1 where the target is the
// list's own file or folder.
bool TBrowseForm::GetListPasteTarget(const TBrowsePasteSource& source, int& row, std::string& target) const {
  if (source.ItemsGiven && source.Items.empty()) return false;
  const bool rowValid = row >= 0 && row < FListItems->Count();
  bool possible = false;
  if (source.Entries) {
    if (IsEntryStyle(FListStyle)) {
      row = -1;
      target = FListFileName;
      possible = source.Kind != nullptr ? EntriesFit(source.Kind, FListType)
                                        : FListStyle == TBrowseListStyle::lsFormula;
    } else if (FListStyle == TBrowseListStyle::lsFolder && rowValid) {
      const TVirtualListItem& item = FListItems->Items(row);
      target = JoinPath(ListFolder(), item.Caption().toStdString());
      possible = EntriesFit(source.Kind, item.ItemType());
    }
  } else if (FListStyle == TBrowseListStyle::lsComputer) {
    possible = rowValid;
    if (possible) target = FListItems->Items(row).Data();
  } else if (FListStyle == TBrowseListStyle::lsFolder) {
    possible = true;
    target = ListFolder();
    if (rowValid && FListItems->Items(row).ImageIndex() == biFolder)
      target = JoinPath(target, FListItems->Items(row).Caption().toStdString());
    else
      row = -1;
  }
  return possible && CanPasteInto(source.Container, target, source.Items, source.Copy);
}

// Entries need a node of a file whose kind fits or, if their kind is unknown, one with the image
// of a code file. Files need a folder or a drive. FMyComputerNode is refused in both cases.
bool TBrowseForm::GetTreePasteTarget(const TBrowsePasteSource& source, QTreeWidgetItem* node,
                                     std::string& target) const {
  if ((source.ItemsGiven && source.Items.empty()) || node == nullptr || node == FMyComputerNode) return false;
  target = WithoutTrailingDelimiter(NodePath(node));
  const int image = NodeImage(node);
  bool possible = false;
  if (source.Entries) {
    // The extension is looked up only for nodes with a file's image, so a folder whose name ends
    // like an entry file does not pass for one.
    const TFileType* fileKind =
        IsOwnFileImage(image) ? FileTypeList().Find(std::filesystem::path(target).extension().string()) : nullptr;
    possible = source.Kind != nullptr ? EntriesFit(source.Kind, fileKind) : IsCodeFileImage(image);
  } else {
    possible = IsFolderImage(image) || IsDriveImage(image);
  }
  return possible && CanPasteInto(source.Container, target, source.Items, source.Copy);
}

void TBrowseForm::UpdateEditCommands(bool popup, QTreeWidgetItem* node) {
  const TBrowseEditState state = GetEditState(node);
  // The popup has actions of its own, because it may concern a node other than the selected one.
  // The early return keeps its state from reaching the window's commands.
  if (popup) {
    for (QAction* item : {FPopup.Cut, FPopup.Delete, FPopup.Rename}) item->setEnabled(state.CanCutDelete);
    FPopup.Copy->setEnabled(state.CanCopy);
    FPopup.Paste->setEnabled(state.CanPaste);
    return;
  }
  for (QAction* command : {FActions.Cut, FActions.Delete, FActions.Rename}) command->setEnabled(state.CanCutDelete);
  FActions.Copy->setEnabled(state.CanCopy);
  FActions.Paste->setEnabled(state.CanPaste);
}

// ---- Cut, Copy, Paste ----

void TBrowseForm::ClipboardChanged(TObject* /*sender*/) {
  // Emptied first, so that another format, unusable text or an error leaves no old names behind.
  FClipboard = {};
  if (ClipboardManager().Format() == TClipboardFormat::cfFiles) {
    try {
      if (std::optional<TBrowseClipboardFiles> files = ReadClipboardFiles(ClipboardManager().Contents()))
        FClipboard = std::move(*files);
    } catch (const EClipboardError&) {
      // Gone meanwhile: nothing to paste.
    }
  }
  // The commands and both kinds of cut marks are worked out from FClipboard, so they come after it
  // is settled, also when it ended up empty.
  UpdateEditCommands(false, nullptr);
  MarkCutListItems();
  MarkCutTreeNodes(nullptr);
}

// Nothing is moved or deleted here: a cut is only recorded, and PasteItems carries it out. With
// the focus in the tree or on a folder listing the clipboard gets file names, otherwise the
// selected entries of the listed file.
void TBrowseForm::CopyItems(bool cut, QTreeWidgetItem* node) {
  if (FListStyle == TBrowseListStyle::lsNone || FListStyle == TBrowseListStyle::lsComputer) return;
  const TBrowseEditState state = GetEditState(node);
  // Cut of what cannot be given up copies.
  if (!state.CanCopy) return;
  if (node == nullptr) node = SelectedNode();
  try {
    if (TreeFocused() || FListStyle == TBrowseListStyle::lsFolder) {
      TBrowseClipboardFiles files;
      files.Cut = cut;
      if (TreeFocused()) {
        // The trailing delimiter has to go first, since filename() of "/a/b/" is empty. For "/a/b"
        // the container becomes "/a" and the item "b".
        const std::filesystem::path path(WithoutTrailingDelimiter(NodePath(node)));
        files.Container = WithoutTrailingDelimiter(path.parent_path().string());
        files.Items.push_back(path.filename().string());
      } else {
        files.Container = ListFolder();
        for (int row : SelectedRows()) files.Items.push_back(FListItems->Items(row).Caption().toStdString());
        // With no rows selected the clipboard keeps what it had.
        if (files.Items.empty()) return;
      }
      ForgetClipboardEntries();
      SetClipboardFiles(files);
      return;
    }
    // Entries: a fractal file's and a palette's are copied from what they are read as, even for Cut.
    if (FListType->Id() == TFileTypeId::fiFractal) {
      if (const std::unique_ptr<TEntryReader> entries = ReadFractalFileEntry(FListFileName)) CopyEntries(*entries, false);
    } else if (FListType->Id() == TFileTypeId::fiMapPalette) {
      CopyEntries(*MapFileToGradientEntries(FListFileName), false);
    } else {
      const TFileManagerUpdate update;
      TOpenedEntryFile file(FListFileName, TEntryFileMode::efOpenExisting);
      CopyEntries(file.File(), cut);
    }
  } catch (const std::exception& error) {
    AdvMessageDlg(error.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  }
}

void TBrowseForm::CopyEntries(TEntryCollection& collection, bool cut) {
  TEntryWriter writer;
  TClipboardEntries entries{FListFileName, {}, cut};
  {
    // Held only while the collection is read. The clipboard is set after the release, so handlers
    // of its change do not run under this lock.
    const TLockGuard lock(collection);
    for (int row : SelectedRows()) {
      const TVirtualListItem& item = FListItems->Items(row);
      // The first sub-item holds the identifier. Rows without one, and entries no longer in the
      // collection, are passed over.
      if (item.SubItems().isEmpty()) continue;
      const std::string identifier = item.SubItems()[0].toStdString();
      const std::int32_t index = collection.FindEntry(identifier);
      if (index < 0) continue;
      writer.SaveEntry(collection.GetEntryData(index), TEntryCopyCompression::ecKeepCompression);
      // Only identifiers of entries really written are kept, so the list agrees with the clipboard
      // text.
      entries.Identifiers.push_back(identifier);
    }
  }
  if (entries.Identifiers.empty()) return;
  const std::string text = writer.GetAsText();
  ClipboardManager().SetContents(text, EntriesClipboardFormat(FListType));
  // Cut entries stay in their file until a browser pastes them.
  RememberClipboardEntries(text, std::move(entries));
}

// The sources are tried in a fixed order: a file list, remembered entries that came from the
// target file, entries cut in a browser, and last the bare text. Because the own-file test
// precedes the cut test, a cut pasted back into its file duplicates the entries instead of moving
// them, and the clipboard is kept.
void TBrowseForm::PasteItems(QTreeWidgetItem* node) {
  // Another program may have put other files on the clipboard without a change of its format.
  if (ClipboardManager().Format() == TClipboardFormat::cfFiles) ClipboardChanged(nullptr);
  const TBrowseEditState state = GetEditState(node);
  if (!state.CanPaste || state.Target.empty()) return;
  try {
    const TFileManagerUpdate update;
    if (ClipboardManager().Format() == TClipboardFormat::cfFiles) {
      // A copy, because ClipboardChanged rewrites FClipboard and may run while a question is open.
      const TBrowseClipboardFiles files = FClipboard;
      // Own is set only for text this program wrote itself; a move requested by another text is
      // confirmed first.
      if (files.Cut && !files.Own &&
          AdvMessageDlg("Move " + std::to_string(files.Items.size()) + " items from '" + files.Container + "'?",
                        TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
        return;
      PasteFiles(files.Container, state.Target, files.Items, !files.Cut);
      // A cut list is used up by one paste, while a copied one stays for the next.
      if (files.Cut) ClipboardManager().Clear();
      return;
    }
    const std::string text = ClipboardManager().Contents();
    const std::optional<TClipboardEntries> copied = ClipboardEntriesOf(text);
    if (copied && SameFileName(copied->FileName, state.Target)) {
      // Back into their own file: duplicated.
      PasteFileEntries(state.Target, state.Target, copied->Identifiers, true);
      return;
    }
    if (copied && copied->Cut) {
      // Entries cut in a browser move from their file now.
      PasteFileEntries(copied->FileName, state.Target, copied->Identifiers, false);
      ClipboardManager().Clear();
      return;
    }
    TOpenedEntryFile target(state.Target, TEntryFileMode::efCanCreate);
    const std::unique_ptr<TEntryReader> entries = TEntryReader::CreateFromString(text, elLoadContents);
    // Bare text names no source file, so all entries in it are pasted, and as a copy, since there
    // is nothing to delete from.
    std::vector<std::string> identifiers;
    for (std::int32_t i = 0; i < entries->Count(); ++i) identifiers.push_back(entries->GetEntryData(i).Identifier());
    PasteEntries(*entries, target.File(), state.Target, identifiers, true);
  } catch (const std::exception& error) {
    AdvMessageDlg(error.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  }
}

// ---- cut marks ----

void TBrowseForm::MarkCutListItems() {
  const int count = FListItems->Count();
  // The marks are worked out first and applied afterwards, so the model is told of a change only
  // if at least one row really changed.
  std::vector<bool> marks(static_cast<std::size_t>(count), false);
  if (FClipboard.Cut && !FClipboard.Items.empty()) {
    // The path the whole list stands for; it stays empty for the other styles, whose rows then get
    // no marks.
    const std::string listed = FListStyle == TBrowseListStyle::lsFolder ? ListFolder()
                               : IsEntryStyle(FListStyle)               ? FListFileName
                                                                         : std::string();
    // With /a/b cut, a list showing /a/b or /a/b/c lies inside the cut item, and all its rows are
    // marked.
    const bool whole = !listed.empty() && std::any_of(FClipboard.Items.begin(), FClipboard.Items.end(),
                                                      [&](const std::string& item) {
                                                        return IsPathWithin(JoinPath(FClipboard.Container, item),
                                                                            listed);
                                                      });
    if (whole) {
      marks.assign(marks.size(), true);
    } else if (FListStyle == TBrowseListStyle::lsFolder && SameFileName(listed, FClipboard.Container)) {
      // In a listing of the container itself only the cut names are marked: with b cut from /a,
      // the row b of /a.
      const std::set<std::string> items(FClipboard.Items.begin(), FClipboard.Items.end());
      for (int row = 0; row < count; ++row)
        marks[static_cast<std::size_t>(row)] = items.count(FListItems->Items(row).Caption().toStdString()) > 0;
    }
  }
  bool changed = false;
  for (int row = 0; row < count; ++row) {
    TVirtualListItem& item = FListItems->Items(row);
    if (item.Cut() == marks[static_cast<std::size_t>(row)]) continue;
    item.SetCut(marks[static_cast<std::size_t>(row)]);
    changed = true;
  }
  if (changed) FListModel->RowsChanged();
}

// For a node below the top level only its branch is redone, starting from the parent's stored
// mark, which must therefore be up to date. Null or a top-level node redoes the whole tree.
void TBrowseForm::MarkCutTreeNodes(QTreeWidgetItem* node) {
  const bool cut = FClipboard.Cut && !FClipboard.Items.empty();
  // A node is marked when it is a cut item, or lies in one.
  const std::function<void(QTreeWidgetItem*, bool)> mark = [&](QTreeWidgetItem* item, bool parentCut) {
    // A node without text is left as it is, along with anything below it.
    if (item->text(0).isEmpty()) return;
    // Under a marked parent the mark is inherited, and no paths need comparing.
    bool marked = parentCut;
    if (cut && !marked && item->parent() != nullptr && item != FMyComputerNode) {
      const std::string path = WithoutTrailingDelimiter(NodePath(item));
      marked = std::any_of(FClipboard.Items.begin(), FClipboard.Items.end(), [&](const std::string& name) {
        return SameFileName(JoinPath(FClipboard.Container, name), path);
      });
    }
    if (item->data(0, brCut).toBool() != marked) item->setData(0, brCut, marked);
    for (int i = 0; i < item->childCount(); ++i) mark(item->child(i), marked);
  };
  if (node != nullptr && node->parent() != nullptr) {
    mark(node, node->parent()->data(0, brCut).toBool());
    return;
  }
  for (int i = 0; i < FTree->topLevelItemCount(); ++i) mark(FTree->topLevelItem(i), false);
}

}  // namespace zt
