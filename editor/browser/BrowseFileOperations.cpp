// The browser's Delete, Rename and New commands: the disk and entry-file side first, then the window's. Every
// change is announced to the file manager, whose notification brings this and every other browser in step with the
// disk; what the window does after a change (selecting, editing a label) is queued behind that notification.
#include "editor/browser/BrowseFileOperations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QStackedWidget>
#include <QTreeWidget>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "controls/MessageDialogs.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/UIUtilities.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseViews.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/FileManager.h"
#include "foundation/files/FolderTree.h"
#include "foundation/files/Paths.h"
#include "foundation/ScopeExit.h"
#include "foundation/TextConversion.h"
#include "platform/AsciiCase.h"

namespace zt {
namespace {

constexpr const char* kNewFolderName = "New Folder";
// Numbered names tried before a new item gives up (a folder full of "New Folder (n)").
constexpr int kMaxNumberedNames = 10000;

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// A path ending in a delimiter has an empty file name: "/art/sky/" gives "" while "/art/sky" gives
// "sky", so a path is stripped of its delimiter before it comes here.
std::string FileNamePart(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string SystemReason(int error) { return std::strerror(error); }

// Makes the first free numbered name in Folder with Make (0 or errno); EEXIST tries the next number.
std::string CreateNumbered(const std::string& folder, const std::string& base, const std::string& extension,
                           const char* what, const std::function<int(const std::string& path)>& make) {
  // Trying a name and letting make fail leaves no gap between checking for it and taking it. With
  // base "New Folder" the tries are "New Folder", "New Folder (2)" and so on up to "New Folder
  // (10000)".
  for (int number = 1; number <= kMaxNumberedNames; ++number) {
    const std::string name = NumberedName(base, number, extension);
    const int error = make(JoinPath(folder, name));
    if (error == 0) return name;
    if (error != EEXIST)
      throw EBrowseException("Could not create the " + std::string(what) + " " + Quoted(name) + " in " +
                             Quoted(WithoutTrailingDelimiter(folder)) + ". " + SystemReason(error) + ".");
  }
  // Reached when all 10000 names exist; the message then gives the unnumbered name.
  throw EBrowseException("Could not create the " + std::string(what) + " " + Quoted(base + extension) + " in " +
                         Quoted(WithoutTrailingDelimiter(folder)) + ". " + SystemReason(EEXIST) + ".");
}

}  // namespace

std::string NumberedName(const std::string& base, int number, const std::string& extension) {
  // 1 and anything below give the plain name; 2 with base "Sky" and extension ".zpr" gives "Sky
  // (2).zpr".
  return (number <= 1 ? base : base + " (" + std::to_string(number) + ")") + extension;
}

std::string CreateNewFile(const std::string& folder, const std::string& defaultName) {
  // The name is split so that the number lands before the extension and the file keeps its type:
  // "New Gradient File.zgr" becomes "New Gradient File (2).zgr" on the second try.
  const std::filesystem::path name(defaultName);
  return CreateNumbered(folder, name.stem().string(), name.extension().string(), "file", [](const std::string& path) {
    // Exclusive: a file that appears meanwhile is never opened, let alone emptied.
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0) return errno;
    ::close(handle);
    return 0;
  });
}

std::string CreateNewFolder(const std::string& folder, const std::string& name) {
  return CreateNumbered(folder, name, {}, "folder",
                        [](const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; });
}

void RenameWithoutReplacing(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE makes the kernel check and rename in one step; a plain rename would silently
  // replace an existing file.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  // Saved before the message strings are built, since library calls in between may overwrite
  // errno.
  const int error = errno;
  if (error == EEXIST) throw EBrowseException("A file or folder named " + Quoted(FileNamePart(to)) + " already exists.");
  throw EBrowseException("Could not rename " + Quoted(from) + " to " + Quoted(FileNamePart(to)) + ". " +
                         SystemReason(error) + ".");
}

bool ExtensionChanged(const std::string& oldName, const std::string& newName) {
  // Extensions include the dot and are compared without case: "Sky.ZPR" to "Dawn.zpr" is no
  // change, "Sky.zpr" to "Sky" is one.
  return !SameTextAscii(std::filesystem::path(oldName).extension().string(),
                        std::filesystem::path(newName).extension().string());
}

std::string WithExtensionOf(const std::string& newName, const std::string& oldName) {
  // An old name without an extension removes the new one's: "Notes.txt" with the extension of
  // "Notes" becomes "Notes".
  return std::filesystem::path(newName).replace_extension(std::filesystem::path(oldName).extension()).string();
}

// BeginUpdate comes before the file is opened, and the scope guard closes the bracket if
// OpenEntryFile throws, because the destructor does not run for an object whose constructor
// failed.
TChangedEntryFile::TChangedEntryFile(const std::string& fileName) {
  TFileManager& manager = FileManager();
  manager.BeginUpdate();
  TScopeExit endUpdate([&] { manager.EndUpdate(); });
  FFile = &manager.OpenEntryFile(fileName, TEntryFileMode::efOpenExisting);
  // The destructor makes the closing EndUpdate call; a guard left armed would end the bracket a
  // second time.
  endUpdate.Release();
  FFile->Lock();
}

// Undoes the constructor's steps in reverse, with EndUpdate last, so that the file is already
// unlocked and released when the manager's bracket closes.
TChangedEntryFile::~TChangedEntryFile() {
  FFile->Unlock();
  FFile->Release();
  FileManager().EndUpdate();
}

// ---- the window's commands ----

void TBrowseForm::ConnectFileOperations() {
  // A null node stands for the current tree node: DeleteItems and RenameItem look it up
  // themselves.
  connect(FActions.Delete, &QAction::triggered, this, [this] { DeleteItems(nullptr); });
  connect(FActions.Rename, &QAction::triggered, this, [this] { RenameItem(nullptr); });
  connect(FPopup.NewFolder, &QAction::triggered, this, [this] { NewFolder(); });
  static constexpr const char* kNewFileNames[] = {"New Parameter File.zpr",     "New Gradient File.zgr",
                                                  "New Transformation File.zxf", "New Fractal Formula File.zfm",
                                                  "New Coloring Algorithm File.zcl", "New Plug-In Library File.zlb"};
  // The six names pair with FPopup.NewKinds by index, so both have to keep the same order. The
  // array is static, which lets the handlers use it later while capturing only this and i.
  for (int i = 0; i < 6; ++i)
    connect(FPopup.NewKinds[i], &QAction::triggered, this, [this, i] { NewFile(kNewFileNames[i]); });
  // An edited label comes back after its editor has closed, so that a question about it does not end the edit
  // twice; the names travel by value, as the list or the tree may change meanwhile.
  SetLabelEditedHandler(*FTree, [this](const QModelIndex& index, const QString& text) {
    const QTreeWidgetItem* node = FTree->itemFromIndex(index);
    if (node == nullptr) return;
    // Without the trailing delimiter, as TreeEdited takes the old name from the end of this path.
    const std::string path = WithoutTrailingDelimiter(NodePath(node));
    const bool folder = NodeImage(node) == biFolder;
    PostFormMessage(*this, [this, path, folder, text] { TreeEdited(path, folder, text); });
  });
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FThumbnailView),
                                  static_cast<QAbstractItemView*>(FReportView)})
    SetLabelEditedHandler(*view, [this](const QModelIndex& index, const QString& text) {
      const int row = index.row();
      if (row < 0 || row >= FListItems->Count()) return;
      // The caption goes along with the row number so that ListEdited can tell whether the row
      // still shows the same item.
      const QString caption = FListItems->Items(row).Caption();
      PostFormMessage(*this, [this, row, caption, text] { ListEdited(row, caption, text); });
    });
}

bool TBrowseForm::ConfirmDelete(const std::string& description) {
  return AdvMessageDlg("Are you sure you want to permanently delete " + description + "?",
                       TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes;
}

// Deletes the tree node or the selected list rows, whichever side has the focus. A failure is kept
// in error and shown last, after the notification has been sent, because a deletion that stopped
// halfway has still changed the disk.
void TBrowseForm::DeleteItems(QTreeWidgetItem* node) {
  if (node == nullptr) node = SelectedNode();
  if (!GetEditState(node).CanCutDelete) return;
  std::string error;
  if (TreeFocused()) {
    const std::string path = WithoutTrailingDelimiter(NodePath(node));
    const std::string name = Quoted(node->text(0).toStdString());
    if (!ConfirmDelete(NodeImage(node) == biFolder ? name + " and all the files and folders it contains" : name))
      return;
    try {
      DeleteFolderTree(path);
    } catch (const std::exception& e) {
      error = e.what();
    }
    // What went before a failure stays gone: the views follow the disk either way.
    FileManager().Notify(path);
  } else {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return;
    const auto caption = [this](int row) { return FListItems->Items(row).Caption().toStdString(); };
    if (!ConfirmDelete(rows.size() == 1 ? Quoted(caption(rows.back()))
                                        : "these " + std::to_string(rows.size()) + " items"))
      return;
    try {
      if (FListFileName.empty()) {
        for (const int row : rows) DeleteFolderTree(JoinPath(FLocation, caption(row)));
      } else {
        // Lives only inside this block, so the file is unlocked and the update bracket closed
        // before the Notify below, also when a deletion throws.
        TChangedEntryFile changed(FListFileName);
        TEntryFile& file = changed.File();
        for (const int row : rows) {
          // Looked up by identifier for each row, so indexes shifted by an earlier deletion do no
          // harm; an entry that is no longer in the file is skipped.
          const std::int32_t index = file.FindEntry(FListItems->Items(row).SubItems().value(0).toStdString());
          if (index >= 0) file.DeleteEntry(index);
        }
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
    FileManager().Notify(FListFileName.empty() ? FLocation : FListFileName);
    // Behind the refill the notification brings: the row where the first deleted one was, or the last.
    const int first = rows.front();
    PostFormMessage(*this, [this, first] {
      // With 10 rows, deleting rows 3 and 5 selects row 3 of the remaining 8; deleting rows 8 and
      // 9 also leaves 8, and min(8, 7) selects the last one, row 7. An empty list selects nothing.
      if (FListItems->Count() > 0) SelectListItem(std::min(first, FListItems->Count() - 1));
    });
  }
  if (!error.empty()) AdvMessageDlg(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

void TBrowseForm::RenameItem(QTreeWidgetItem* node) {
  if (node == nullptr) node = SelectedNode();
  if (!GetEditState(node).CanCutDelete) return;
  if (TreeFocused()) {
    FTree->editItem(node);
    return;
  }
  auto* view = static_cast<QAbstractItemView*>(FListPages->currentWidget());
  // Column 0 holds the name, while the current index may sit in another column of the report view.
  // The edit only opens here; the handlers set in ConnectFileOperations lead to the rename.
  if (view->currentIndex().isValid()) view->edit(view->currentIndex().siblingAtColumn(0));
}

// Cleans the typed name, shows it in the list and passes it on to RenameListItem. An empty or
// unchanged name ends the edit without touching the disk.
void TBrowseForm::ListEdited(int row, const QString& caption, QString text) {
  // The list changed under the editor: the edit has nothing left to name.
  if (row >= FListItems->Count() || FListItems->Items(row).Caption() != caption) return;
  TVirtualListItem& item = FListItems->Items(row);
  const std::string oldCaption = caption.toStdString();
  std::string newText = text.toStdString();
  const bool entries = !FListFileName.empty();
  if (entries) {
    newText = StripEntryNameChars(newText);
  } else {
    newText = ReplaceInvalidFileNameChars(newText);
    // Folders skip the question, since a dot in their names marks no file type. A No keeps the
    // typed stem: "Sky.zpr" edited to "Dawn.txt" becomes "Dawn.zpr".
    if (item.ImageIndex() != biFolder && ExtensionChanged(oldCaption, newText) && !ConfirmExtensionChange())
      newText = WithExtensionOf(newText, oldCaption);
  }
  if (newText.empty() || newText == oldCaption) return;
  item.SetCaption(QString::fromStdString(newText));
  ListItemsChanged();
  // An entry is found by the identifier in its first subitem, as its caption is only the title; a
  // file or folder is found by its caption.
  if (entries)
    RenameListItem(FListFileName, item.SubItems().value(0).toStdString(), newText);
  else
    RenameListItem({}, oldCaption, newText);
}

void TBrowseForm::RenameListItem(const std::string& entryFile, const std::string& oldName,
                                 const std::string& newName) {
  std::string error;
  if (entryFile.empty()) {
    const std::string folder = FLocation;
    try {
      RenameWithoutReplacing(JoinPath(folder, oldName), JoinPath(folder, newName));
    } catch (const std::exception& e) {
      error = e.what();
    }
    // The path that exists now is announced: the new one after a success, the old one after a
    // failure.
    FileManager().Notify(JoinPath(folder, error.empty() ? newName : oldName));
    const QString caption = QString::fromStdString(error.empty() ? newName : oldName);
    PostFormMessage(*this, [this, caption] { SelectItemByCaption(caption); });
  } else {
    try {
      TChangedEntryFile changed(entryFile);
      const std::int32_t index = changed.File().FindEntry(oldName);
      if (index >= 0) changed.File().RenameEntry(index, newName);
    } catch (const std::exception& e) {
      error = e.what();
    }
    // A refused rename changes nothing on disk: the list shows the old title again.
    if (!error.empty()) FileManager().Notify(entryFile);
    // The entry is looked up by the identifier it had before the rename, not by its new title.
    PostFormMessage(*this, [this, oldName] {
      if (SelectItemByIdentifier(oldName))
        static_cast<QAbstractItemView&>(List()).scrollTo(static_cast<QAbstractItemView&>(List()).currentIndex());
    });
  }
  if (!error.empty()) AdvMessageDlg(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

void TBrowseForm::TreeEdited(const std::string& path, bool folder, QString text) {
  const std::string oldName = FileNamePart(path);
  std::string newName = ReplaceInvalidFileNameChars(text.toStdString());
  if (!folder && ExtensionChanged(oldName, newName) && !ConfirmExtensionChange())
    newName = WithExtensionOf(newName, oldName);
  if (newName.empty() || newName == oldName) return;
  RenameTreeNode(path, newName);
}

void TBrowseForm::RenameTreeNode(const std::string& path, const std::string& newName) {
  // parent_path drops only the last name: "/art/old" renamed to "new" gives "/art/new". With a
  // trailing delimiter on path the result would be "/art/old/new".
  const std::string newPath = JoinPath(std::filesystem::path(path).parent_path().string(), newName);
  try {
    RenameWithoutReplacing(path, newPath);
  } catch (const std::exception& e) {
    FileManager().Notify(path);
    AdvMessageDlg(e.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return;
  }
  FileManager().Notify(newPath);
  // Behind the rebuild the notification brings: the renamed node becomes the location.
  PostFormMessage(*this, [this, newPath] { GoToLocation(newPath); });
}

bool TBrowseForm::ConfirmExtensionChange() {
  return AdvMessageDlg("Changing the file extension can make a file unusable.\r\nAre you sure you want to change it?",
                       TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes;
}

// Gives the folder for a new item, or an empty string where none can be made, on which NewFile and
// NewFolder quietly return. That is the case for a focused tree with no pop-up node or with
// FMyComputerNode, and for a list that does not show a folder.
std::string TBrowseForm::NewItemFolder() const {
  if (TreeFocused()) {
    if (FPopupTreeNode == nullptr || FPopupTreeNode == FMyComputerNode) return {};
    return NodePath(FPopupTreeNode);
  }
  return FListStyle == TBrowseListStyle::lsFolder ? IncludeTrailingPathDelimiterOrEmpty(FLocation) : std::string();
}

void TBrowseForm::NewFile(const std::string& defaultName) {
  const std::string folder = NewItemFolder();
  if (folder.empty()) return;
  const bool fromTree = TreeFocused();
  // The filter changes so that the new file shows.
  const TFileType* kind = FileTypeList().Find(std::filesystem::path(defaultName).extension().string());
  if (kind != nullptr && kind != FVisibleFiles && (FVisibleFiles == nullptr || kind != &FVisibleFiles->MostGenericType())) {
    const TFileType& generic = kind->MostGenericType();
    const std::string kindFolder =
        UIConfigManager() != nullptr
            ? IncludeTrailingPathDelimiterOrEmpty(UIConfigManager()->Folder().Folders(generic.DefaultFolder()))
            : std::string();
    if (FLibraryOnly && !SameTextAscii(kindFolder, FLibraryRoot))
      SetVisibleFiles(nullptr);
    else
      SetVisibleFiles(&generic);
  }
  // defaultName can be captured by reference because MakeNewItem calls make before it returns.
  MakeNewItem(folder, fromTree, [&defaultName](const std::string& where) { return CreateNewFile(where, defaultName); });
}

void TBrowseForm::NewFolder() {
  const std::string folder = NewItemFolder();
  if (folder.empty()) return;
  MakeNewItem(folder, TreeFocused(), [](const std::string& where) { return CreateNewFolder(where, kNewFolderName); });
}

void TBrowseForm::MakeNewItem(const std::string& folder, bool fromTree,
                              const std::function<std::string(const std::string& folder)>& make) {
  std::string path;
  try {
    path = JoinPath(folder, make(folder));
  } catch (const std::exception& e) {
    AdvMessageDlg(e.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return;
  }
  FileManager().Notify(path);
  // Behind the refill the notification brings.
  PostFormMessage(*this, [this, path, fromTree] { EditNewItem(path, fromTree); });
}

// Reports an unreachable location in a dialog and returns false; exceptions other than
// EBrowseException pass through.
bool TBrowseForm::GoToLocation(const std::string& path) {
  try {
    SetLocation(path);
    return true;
  } catch (const EBrowseException& e) {
    AdvMessageDlg(e.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return false;
  }
}

// Opens the label editor on the new item, so that its given name can be overtyped. From the tree
// the item first becomes the location, and the node then selected is edited; in the list it is
// found by caption, and one the list does not show is left alone.
void TBrowseForm::EditNewItem(const std::string& path, bool fromTree) {
  if (fromTree) {
    if (GoToLocation(path) && SelectedNode() != nullptr) FTree->editItem(SelectedNode());
    return;
  }
  if (!SelectItemByCaption(QString::fromStdString(FileNamePart(path)))) return;
  auto& view = static_cast<QAbstractItemView&>(List());
  view.setFocus();
  view.edit(view.currentIndex().siblingAtColumn(0));
}

}  // namespace zt
