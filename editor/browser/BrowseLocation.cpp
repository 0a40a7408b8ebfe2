// The browser's location: the path a typed or remembered location names, walked down the tree to its node, the
// location box above the list, Up, Library Only, the file-type filter, and the changes the file manager reports.
#include <QAction>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "controls/widgets/AdvComboBox.h"
#include "controls/MessageDialogs.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/UIUtilities.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseViews.h"
#include "editor/browser/FolderTree.h"
#include "formula/entries/FileManager.h"
#include "foundation/files/Paths.h"

namespace zt {
namespace {

// Both sides are read as UTF-8 and compared without regard to case, so typed root names match in
// any capitalisation.
bool SameTextIgnoringCase(const std::string& a, const char* b) {
  return QString::fromStdString(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// Sizes at 96 DPI of the location box's items.
constexpr int kLocationIndent = 10;
constexpr int kLocationImageLeft = 4;
constexpr int kLocationTextLeft = 24;

}  // namespace

// Finds the start node first (library root, computer root or volume), then walks down one
// component at a time. FLocation is stored only after the whole walk has succeeded, so a missing
// component throws before this call stores anything. An empty path or a root's own name leaves no
// components and selects the root.
void TBrowseForm::SetLocation(const std::string& value) {
  const std::string path = DecodeSpecialFolderPath(value);
  if (path == FLocation) return;
  QTreeWidgetItem* node = nullptr;
  std::string walked;
  std::vector<std::string> components;
  if (FLibraryNode != nullptr) {
    node = FLibraryNode;
    if (!path.empty() && !SameTextIgnoringCase(path, kLibraryText)) {
      if (!IsInLibrary(path)) {
        // A path outside the library ends library-only mode and is then resolved again.
        // SetLibraryOnly has dropped the old nodes by then, so nothing read from FLibraryNode
        // above may be used after it.
        const TTreeUpdate update(*this);
        SetLibraryOnly(false);
        SetLocation(path);
        return;
      }
      // IsInLibrary has confirmed that the root leads the path, so its components can be cut off:
      // with root /a/b and path /a/b/c/d, c and d remain to be walked.
      components = PathComponents(path);
      components.erase(components.begin(), components.begin() + static_cast<std::ptrdiff_t>(
                                                                     PathComponents(FLibraryRoot).size()));
      walked = FLibraryRoot;
    }
  } else {
    node = FMyComputerNode;
    if (!path.empty() && !SameTextIgnoringCase(path, kComputerText)) {
      // Only absolute paths get past this point, because LocationError throws.
      if (path[0] != '/' && path[0] != '\\') LocationError(value);
      components = PathComponents(path);
      // The volume whose mount point is the longest leading run of whole components.
      QTreeWidgetItem* volume = nullptr;
      std::size_t length = 0;
      for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem* child = node->child(i);
        const std::vector<std::string> mount = PathComponents(child->data(0, brPath).toString().toStdString());
        // The size check must come before std::equal, which reads as many path components as the
        // mount has. With mounts /, /media and /media/usb, the path /media/usb/x picks /media/usb,
        // while /media/usb2 matches only /media because whole components are compared.
        if (mount.size() > components.size() || (volume != nullptr && mount.size() <= length)) continue;
        if (std::equal(mount.begin(), mount.end(), components.begin())) {
          volume = child;
          length = mount.size();
        }
      }
      if (volume == nullptr) LocationError(value);
      node = volume;
      walked = NodePath(volume);
      components.erase(components.begin(), components.begin() + static_cast<std::ptrdiff_t>(length));
    }
  }
  for (const std::string& component : components) {
    // The child lookup below is an exact text comparison, so the component's case is corrected
    // first.
    const QString name = QString::fromStdString(CorrectPathComponentCase(walked, component));
    // Folders are read on demand. An unread node has to be filled before its children are
    // searched, or an existing folder would be reported as missing.
    if (NodeUnread(node)) FillFolderNode(node, walked);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < node->childCount() && next == nullptr; ++i)
      if (node->child(i)->text(0) == name) next = node->child(i);
    if (next == nullptr) LocationError(value);
    node = next;
    walked = NodePath(node);
  }
  // Stored before the current item changes, so code reacting to that change already sees the new
  // path.
  FLocation = path;
  FTree->scrollToItem(node);
  FTree->setCurrentItem(node);
  if (!FCreating) FTree->setFocus();
  TreeChange(node);
}

// Does not return: callers use the node they looked for right after the check. The message shows
// the text as it was given, not the decoded path.
void TBrowseForm::LocationError(const std::string& value) {
  if (!FCreating) FLocationInput->setFocus();
  throw EBrowseException("Cannot find the file or folder '" + value + "'.\rMake sure the path is correct.");
}

// Tries the configured folder of the filter's kind (the open folder without a filter), then the
// text of the tree's first root, and for an empty tree the computer's name, which SetLocation
// accepts as the root.
std::string TBrowseForm::DefaultLocation() const {
  if (UIConfigManager() != nullptr) {
    const TFolderType folder = FVisibleFiles != nullptr ? FVisibleFiles->DefaultFolder() : TFolderType::foOpen;
    const std::string& configured = UIConfigManager()->Folder().Folders(folder);
    if (!configured.empty()) return configured;
  }
  QTreeWidgetItem* root = FTree->topLevelItem(0);
  return root != nullptr ? root->text(0).toStdString() : std::string(kComputerText);
}

std::string TBrowseForm::FolderLocation() const {
  if (FLibraryOnly && !IsInLibrary(FLocation)) return FLibraryRoot;
  // With the error code, a path that is missing or unreadable counts as no directory instead of
  // throwing.
  std::error_code error;
  if (!std::filesystem::is_directory(FLocation, error) && ShownFileKind(FLocation, FVisibleFiles) == nullptr)
    return std::filesystem::path(FLocation).parent_path().string();
  return FLocation;
}

// The library's display name counts as inside. An unset root contains nothing else.
bool TBrowseForm::IsInLibrary(const std::string& path) const {
  return SameTextIgnoringCase(path, kLibraryText) || (!FLibraryRoot.empty() && IsPathWithin(FLibraryRoot, path));
}

// FFileName keeps the new value even when SetLocation throws.
void TBrowseForm::SetFileName(const std::string& value) {
  FFileName = value;
  SetLocation(value);
}

// Switching the mode rebuilds the whole tree and then finds the location again in it. The two menu
// checks are set even when the mode stays the same, so they cannot drift from it.
void TBrowseForm::SetLibraryOnly(bool value) {
  FActions.LibraryOnly->setChecked(value);
  FPopup.LibraryOnly->setChecked(value);
  if (value != FLibraryOnly) {
    const TTreeUpdate update(*this);
    // The library root depends on the file kind, so library-only mode needs a filter. It comes
    // from the current file's extension, else parameters, and is set while FLibraryOnly still has
    // its old value.
    if (value && FVisibleFiles == nullptr) {
      const TFileType* kind = FileTypeList().Find(std::filesystem::path(FLocation).extension().string());
      SetVisibleFiles(kind != nullptr ? kind : &FileTypeList().FileTypes(TFileTypeId::fiParameters));
    }
    FLibraryOnly = value;
    // clear() deletes the items, so ForgetNodes has to see them first, and both root pointers are
    // reset before BuildTree runs.
    for (int i = 0; i < FTree->topLevelItemCount(); ++i) ForgetNodes(FTree->topLevelItem(i), false);
    FTree->clear();
    FLibraryNode = nullptr;
    FMyComputerNode = nullptr;
    BuildTree();
    if (!FCreating) {
      const std::string location = FolderLocation();
      // Without this, SetLocation would return early for an unchanged path and leave the new tree
      // without a selected node.
      FLocation = kNoLocation;
      SetLocation(location);
    }
  }
}

void TBrowseForm::SetVisibleFiles(const TFileType* value) {
  // The filter stays the kind given (inside colorings, say); the box and the menus show its generic kind.
  const int index = FileTypeImage(value);
  // An empty library root also enters here, so the root is worked out on the first call even if
  // the filter is already the one given.
  if (value != FVisibleFiles || FLibraryRoot.empty()) {
    const TBusyCursor busy;
    const TTreeUpdate update(*this);
    // Library-only mode cannot stay on without a kind. The filter is cleared first, so the rebuild
    // inside SetLibraryOnly already runs without it.
    if (value == nullptr && FLibraryOnly) {
      FVisibleFiles = nullptr;
      SetLibraryOnly(false);
    }
    FVisibleFiles = value;
    // The library is the kind's configured folder (the open folder without a filter): none when it is not set.
    FLibraryRoot = UIConfigManager() != nullptr
                       ? IncludeTrailingPathDelimiterOrEmpty(UIConfigManager()->Folder().Folders(
                             value != nullptr ? value->DefaultFolder() : TFolderType::foOpen))
                       : std::string();
    if (!FCreating) {
      BuildTree();
      // The old location may have no node under the new filter. The fallback is the root, and
      // kNoLocation keeps the empty path from being taken as unchanged.
      try {
        SetLocation(FolderLocation());
      } catch (const EBrowseException&) {
        FLocation = kNoLocation;
        SetLocation({});
      }
      // Requested explicitly, because SetLocation and TreeChange do nothing when path and node are
      // the same, yet the filter changes what the list holds.
      RequestListUpdate(SelectedNode());
    }
  }
  FActions.FileTypes[index]->setChecked(true);
  if (FFileTypeInput->currentIndex() != index) FFileTypeInput->setCurrentIndex(index);
  // Grouping by rating is offered without a filter or for the pictures from biTransform to
  // biClass.
  const bool grouping = value == nullptr || (index >= biTransform && index <= biClass);
  FActions.GroupByRating->setVisible(grouping);
  FPopup.GroupByRating->setVisible(grouping);
  if (FModal != TBrowseModalStyle::bmModeless) UpdateCaption();
}

void TBrowseForm::TreeChange(QTreeWidgetItem* node) {
  // The list's focus change waiting to be previewed is over: the new location is previewed at once.
  FListTimer->stop();
  // FListTreeNode is the node the list was made for; selecting it again needs no new list.
  if (node != FListTreeNode) RequestListUpdate(SelectedNode());
}

// Lists the root, the path to the node and, in the computer tree, the other volumes around it.
// With volumes A, B and C and the node y in B/x, the entries are root, A, B, x, y, C, and entry 4
// is selected.
void TBrowseForm::UpdateLocationInput(QTreeWidgetItem* node) {
  struct TLocationEntry {
    std::string Path;
    const QTreeWidgetItem* Node;
  };
  // The path from the root's child down to Node.
  std::vector<TLocationEntry> path;
  for (const QTreeWidgetItem* item = node; item != nullptr && item->parent() != nullptr; item = item->parent())
    path.insert(path.begin(), {item->data(0, brPath).toString().toStdString(), item});
  std::vector<TLocationEntry> entries;
  QTreeWidgetItem* root = FTree->topLevelItem(0);
  if (root == FLibraryNode) {
    entries.push_back({FLibraryRoot.empty() ? std::string(kLibraryText) : FLibraryRoot, root});
    entries.insert(entries.end(), path.begin(), path.end());
  } else if (root != nullptr) {
    entries.push_back({kComputerText, root});
    for (int i = 0; i < root->childCount(); ++i) {
      const QTreeWidgetItem* volume = root->child(i);
      if (!path.empty() && path.front().Node == volume)
        entries.insert(entries.end(), path.begin(), path.end());
      else
        entries.push_back({volume->data(0, brPath).toString().toStdString(), volume});
    }
  }
  if (entries.empty()) return;
  // An empty path means the root itself or no node, and selects entry 0.
  const std::size_t selected =
      path.empty() ? 0
                   : static_cast<std::size_t>(std::find_if(entries.begin(), entries.end(),
                                                           [node](const TLocationEntry& e) { return e.Node == node; }) -
                                              entries.begin());
  // The location is taken over from the tree, so an empty path given to SetLocation becomes the
  // root's name here.
  FLocation = entries[selected].Path;
  FLocationInput->clear();
  int run = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int image = entries[i].Node->data(0, brImage).toInt();
    // Counts consecutive folder pictures. After a volume, whose run is 0 and indent 10, nested
    // folders get 20, 30 and so on; an entry with a later picture starts again at 10.
    run = image <= biOpenFolder ? run + 1 : 0;
    const int indent = i == 0 ? 0 : kLocationIndent * (1 + run);
    FLocationInput->addItem(QString::fromStdString(EncodeSpecialFolderPath(entries[i].Path)));
    FLocationInput->setItemData(static_cast<int>(i), image == biFolder ? biOpenFolder : image, brImage);
    FLocationInput->setItemData(static_cast<int>(i), indent, brIndent);
  }
  FLocationInput->setCurrentIndex(static_cast<int>(selected));
  FLocationInput->AssignText(FLocationInput->itemText(static_cast<int>(selected)));
  const bool up = node != nullptr && node->parent() != nullptr;
  FToolUpButton->setEnabled(up);
  FActions.Up->setEnabled(up);
}

// Indents are stored at 96 DPI and scaled only here. At 96 DPI an indent of 20 puts the picture at
// 24 and the text at 44.
void TBrowseForm::DrawLocationItem(int index, QPainter& painter, const QStyleOptionViewItem& option) {
  const QRect r = option.rect;
  const int indent = ScaleDpi(*this, FLocationInput->itemData(index, brIndent).toInt());
  const int size = kSmallBrowseImageSize;
  DrawBrowseImage(painter,
                  QRect(r.left() + indent + ScaleDpi(*this, kLocationImageLeft), r.top() + (r.height() - size) / 2,
                        size, size),
                  FLocationInput->itemData(index, brImage).toInt(), -1);
  painter.drawText(r.adjusted(indent + ScaleDpi(*this, kLocationTextLeft), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   FLocationInput->itemText(index));
}

void TBrowseForm::LocationInputClose() {
  try {
    SetLocation(FLocationInput->Text().toStdString());
  } catch (const EBrowseException& error) {
    // The box goes back to the current location before the message opens, so the rejected text is
    // gone while the dialog waits.
    FLocationInput->AssignText(QString::fromStdString(EncodeSpecialFolderPath(FLocation)));
    FLocationInput->setFocus();
    AdvMessageDlg(error.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  }
}

void TBrowseForm::FileManagerChanged(TFileManager& /*sender*/, const std::vector<std::string>& files) {
  // On the thread that wrote: the window takes the names on its own.
  PostFormMessage(*this, [this, files] { FilesChanged(files); });
}

void TBrowseForm::FilesChanged(const std::vector<std::string>& files) {
  // Kept only for comparing addresses after BuildTree, not for access, because the rebuild may
  // replace nodes.
  QTreeWidgetItem* selected = SelectedNode();
  BuildTree();
  if (SelectedNode() != nullptr && SelectedNode() != selected) RequestListUpdate(SelectedNode());
  // Refreshes when the current location is the changed file's folder or lies below it: a change to
  // /a/b/c.txt refreshes /a/b and that file's own view, but not /a. One refresh covers all the
  // names, hence the break.
  for (const std::string& file : files)
    if (IsPathWithin(std::filesystem::path(file).parent_path().string(), FLocation)) {
      FUpdateNode = SelectedNode();
      UpdateList();
      ListFocusChanged();
      break;
    }
}

}  // namespace zt
