/*
 * Reads volumes and folders from the file system and keeps the browser's tree in step with them.
 * Folders are read lazily: an unread node holds one child without text, and expanding it replaces
 * that child with the real ones. A refresh merges the newly read children into the existing nodes
 * by their sort keys, so nodes that are still valid keep their children and expansion. The merge
 * relies on both sides being ordered by CompareNodeKeys. Nodes are deleted only after the window's
 * pointers to them have been cleared.
 */
#include "editor/browser/FolderTree.h"

#include <QCollator>
#include <QDir>
#include <QStorageInfo>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "controls/widgets/SmallControls.h"
#include "controls/UIUtilities.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseViews.h"
#include "editor/files/FileNames.h"
#include "foundation/files/Paths.h"

namespace zt {
namespace {

// Kept in a function's static so that it exists on first use, whatever the order of
// initialization. An empty provider makes BrowseVolumes fall back to MountedVolumes.
TVolumeProvider& VolumeProvider() {
  static TVolumeProvider provider;
  return provider;
}

// A folder's picture turns into the open folder while it is selected.
const QIcon& NodeIcon(int image) {
  static const QIcon folder = [] {
    QIcon icon;
    for (int size : {kSmallBrowseImageSize, 2 * kSmallBrowseImageSize, kLargeBrowseImageSize}) {
      icon.addPixmap(BrowseIcon(biFolder).pixmap(size), QIcon::Normal);
      icon.addPixmap(BrowseIcon(biOpenFolder).pixmap(size), QIcon::Selected);
    }
    return icon;
  }();
  return image == biFolder ? folder : BrowseIcon(image);
}

// The added slash makes the match end at a whole component: "/media/disk" lies under "/media",
// while "/mediafiles" does not, nor does "/media" itself.
bool StartsWithFolder(const QString& path, const char* folder) {
  return path.startsWith(QString(folder) + '/');
}

// Made once, with the locale in force at the first call.
const QCollator& NameCollator() {
  static const QCollator collator = [] {
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator;
}

}  // namespace

std::vector<TBrowseVolume> MountedVolumes() {
  std::vector<TBrowseVolume> volumes;
  // The first volume with a mount point wins. The root and the home folder are added by hand
  // before the loop, so when the loop meets them again they keep their place, name and picture.
  const auto add = [&volumes](const std::string& mountPoint, std::string name, int image) {
    for (const TBrowseVolume& volume : volumes)
      if (volume.MountPoint == mountPoint) return;
    volumes.push_back({mountPoint, std::move(name), image});
  };
  add("/", DriveDisplayName("/"), biFixedDisk);
  // The home folder is seldom a file system of its own: then it goes by its folder's name.
  const QString home = QDir::homePath();
  // This is the file system that holds the home folder, and its root is the home folder only when
  // that is a mount point. For "/home/user" on the root volume the paths differ, and the name is
  // "user".
  const QStorageInfo homeVolume(home);
  add(home.toStdString(), homeVolume.rootPath() == home ? DriveDisplayName(home.toStdString()) : QDir(home).dirName().toStdString(),
      biFixedDisk);
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    // Leaves out the file systems that have no block device behind them, such as proc, sysfs and
    // tmpfs.
    if (!volume.isValid() || !volume.device().startsWith("/dev/")) continue;
    const QString root = volume.rootPath();
    const QByteArray type = volume.fileSystemType();
    // The file system type is tested before the place, so a disc mounted under "/media" counts as
    // a CD-ROM and not as a removable disk.
    const int image = type == "iso9660" || type == "udf"                                        ? biCDROM
                      : StartsWithFolder(root, "/media") || StartsWithFolder(root, "/run/media") ? biRemovableDisk
                                                                                                  : biFixedDisk;
    add(root.toStdString(), DriveDisplayName(root.toStdString()), image);
  }
  return volumes;
}

void SetVolumeProvider(TVolumeProvider provider) { VolumeProvider() = std::move(provider); }

std::vector<TBrowseVolume> BrowseVolumes() { return VolumeProvider() ? VolumeProvider()() : MountedVolumes(); }

const TFileType* ShownFileKind(const std::string& name, const TFileType* filter) {
  const std::string extension = std::filesystem::path(name).extension().string();
  if (extension.empty()) return nullptr;
  const TFileType* kind = FileTypeList().Find(extension);
  if (kind == nullptr) return nullptr;
  // The filter is widened to its most generic kind, as a file's name cannot tell more. For an
  // inside or outside filter, FillFormulaEntries then sorts out the entries within the file.
  if (filter != nullptr && !filter->MostGenericType().IsCompatible(kind)) return nullptr;
  return kind;
}

int CompareNodeKeys(const QString& a, const QString& b) {
  const int order = NameCollator().compare(a, b);
  // The collator finds "Readme" and "README" equal, and the exact comparison then orders them. So
  // 0 means the same spelling, which FillFolderNode needs to take a node for the same file.
  return order != 0 ? order : QString::compare(a, b);
}

// A node without children is not unread: its folder was read and found empty. ChildrenRead is
// false for it as well, so the two are not opposites.
bool NodeUnread(const QTreeWidgetItem* node) { return node->childCount() > 0 && node->child(0)->text(0).isEmpty(); }

std::vector<TFolderChild> ReadFolderChildren(const std::string& folder, const TFileType* filter, bool groupByRating,
                                             const std::function<int(const std::string& name)>& overlay) {
  namespace fs = std::filesystem;
  // Sort keys: a blank before a folder's name, a letter before a file's (A recommended, B average or unrated, C
  // not recommended when grouping, else B), so that one comparison orders the groups and the names.
  struct TKeyed {
    QString Key;
    TFolderChild Child;
  };
  std::vector<TKeyed> keyed;
  // Only absolute paths are read; anything else, such as the Computer node's text, has no
  // children.
  if (folder.empty() || folder[0] != kPathDelimiter) return {};
  std::error_code error;
  // Errors go to the error code instead of being thrown. A folder that cannot be opened gives no
  // children, and an error on the way ends the loop with those read so far.
  for (fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code status;
    // Links are followed, so a link to a folder counts as a folder. A broken link is neither a
    // folder nor a regular file and is left out.
    if (it->is_directory(status)) {
      keyed.push_back({" " + QString::fromStdString(name), {{}, name, true, biFolder, -1}});
      continue;
    }
    if (!it->is_regular_file(status)) continue;
    const TFileType* kind = ShownFileKind(name, filter);
    if (kind == nullptr) continue;
    const int mark = overlay ? overlay(name) : -1;
    const char group = !groupByRating ? 'B' : mark == 0 ? 'A' : mark == 1 ? 'C' : 'B';
    keyed.push_back({QChar(group) + QString::fromStdString(name), {{}, name, false, FileTypeImage(kind), mark}});
  }
  // Must use the same comparison as the merge in FillFolderNode, which walks the old and the new
  // children side by side.
  std::sort(keyed.begin(), keyed.end(),
            [](const TKeyed& a, const TKeyed& b) { return CompareNodeKeys(a.Key, b.Key) < 0; });
  std::vector<TFolderChild> children;
  children.reserve(keyed.size());
  for (TKeyed& item : keyed) {
    item.Child.Key = item.Key.toStdString();
    children.push_back(std::move(item.Child));
  }
  return children;
}

// "/home//user/" gives "home" and "user". Whether the path was absolute, or ended in a delimiter,
// is lost.
std::vector<std::string> PathComponents(const std::string& path) {
  std::vector<std::string> components;
  std::string current;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) components.push_back(std::move(current));
      // A string that was moved from has no set content, so it is cleared before the next
      // component is collected.
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) components.push_back(std::move(current));
  return components;
}

// Cuts the path to as many components as the folder has and compares the two as file names.
// "/home/us" does not hold "/home/user/a", although its text is a prefix, because "us" and "user"
// differ as components. A folder holds itself, and "/" has no components and holds any path.
bool IsPathWithin(const std::string& folder, const std::string& path) {
  const std::vector<std::string> outer = PathComponents(folder);
  const std::vector<std::string> inner = PathComponents(path);
  if (inner.size() < outer.size()) return false;
  std::string prefix = "/";
  for (std::size_t i = 0; i < outer.size(); ++i) prefix = JoinPath(prefix, inner[i]);
  std::string whole = "/";
  for (const std::string& component : outer) whole = JoinPath(whole, component);
  return SameFileName(prefix, whole);
}

// ---- the window's tree ----

namespace {

// The empty child makes the tree show an expander on a folder whose content is not known yet. The
// parent owns it, and TreeExpanding recognizes it by its missing text.
void AddPlaceholder(QTreeWidgetItem* node) { new QTreeWidgetItem(node); }

// Whether Node's children were read: its first child has a text.
bool ChildrenRead(const QTreeWidgetItem* node) {
  return node->childCount() > 0 && !node->child(0)->text(0).isEmpty();
}

void SetNodeImage(QTreeWidgetItem* node, int image, int overlay) {
  node->setData(0, brImage, image);
  node->setData(0, brOverlay, overlay);
  node->setIcon(0, NodeIcon(image));
}

}  // namespace

// Can be run again on a filled tree. The one top-level node is reused and stands either for the
// library or for the computer, and the pointer for the other role is null.
void TBrowseForm::BuildTree() {
  const TBusyCursor busy;
  const TTreeUpdate update(*this);
  QTreeWidgetItem* root = FTree->topLevelItem(0);
  if (root == nullptr) root = new QTreeWidgetItem(FTree);
  if (FVisibleFiles != nullptr && FLibraryOnly) {
    // Only a change of role drops the old children; otherwise they stay and are merged below. The
    // test needs the old pointer, so it comes before the assignment.
    if (root != FLibraryNode) ForgetNodes(root, true);
    FLibraryNode = root;
    FMyComputerNode = nullptr;
    root->setText(0, kLibraryText);
    SetNodeImage(root, biLibrary, -1);
    root->setData(0, brPath, QString::fromStdString(FLibraryRoot));
    FillFolderNode(root, FLibraryRoot);
  } else {
    if (root != FMyComputerNode) ForgetNodes(root, true);
    FMyComputerNode = root;
    FLibraryNode = nullptr;
    root->setText(0, kComputerText);
    SetNodeImage(root, biComputer, -1);
    root->setData(0, brPath, QString(kComputerText));
    const std::vector<TBrowseVolume> volumes = BrowseVolumes();
    // AddDrive searches and fills FMyComputerNode, which is why that was set above.
    for (const TBrowseVolume& volume : volumes) AddDrive(volume);
    // A volume that went keeps its node, read again where it was read: it shows nothing now.
    for (int i = 0; i < root->childCount(); ++i) {
      QTreeWidgetItem* node = root->child(i);
      const std::string mountPoint = node->data(0, brPath).toString().toStdString();
      if (std::none_of(volumes.begin(), volumes.end(),
                       [&](const TBrowseVolume& volume) { return volume.MountPoint == mountPoint; }) &&
          (node->isExpanded() || ChildrenRead(node)))
        FillFolderNode(node, IncludeTrailingPathDelimiterOrEmpty(mountPoint));
    }
  }
  root->setExpanded(true);
}

// The mount point alone decides whether a volume is known. A known node keeps its name and
// picture, and a new one starts unread.
void TBrowseForm::AddDrive(const TBrowseVolume& volume) {
  const QString mountPoint = QString::fromStdString(volume.MountPoint);
  for (int i = 0; i < FMyComputerNode->childCount(); ++i) {
    QTreeWidgetItem* node = FMyComputerNode->child(i);
    if (node->data(0, brPath).toString() != mountPoint) continue;
    // Known: read again where it was read; a volume that went keeps its node, which shows nothing.
    if (!node->isExpanded() && node->childCount() == 0)
      AddPlaceholder(node);
    else if (node->isExpanded() || ChildrenRead(node))
      FillFolderNode(node, IncludeTrailingPathDelimiterOrEmpty(volume.MountPoint));
    return;
  }
  auto* node = new QTreeWidgetItem(FMyComputerNode);
  node->setText(0, QString::fromStdString(volume.DisplayName));
  SetNodeImage(node, volume.Image, -1);
  node->setData(0, brPath, mountPoint);
  AddPlaceholder(node);
}

// Also reads again the folders below that were opened before, so one call refreshes the visible
// branch, while unread folders cost nothing. For example, with nodes a and c and a folder that now
// holds a and b: a stays, b goes in before c, and c is deleted at the end. A placeholder has an
// empty key, sorts first and goes the same way.
void TBrowseForm::FillFolderNode(QTreeWidgetItem* node, const std::string& folder) {
  const TBusyCursor busy;
  const TTreeUpdate update(*this);
  const std::vector<TFolderChild> children = ReadFolderChildren(
      folder, FVisibleFiles, GroupByRating(), [this](const std::string& name) { return FileOverlay(name); });
  // The children are in the same order as the last time: walked once, the ones that sort before the next name
  // go, an equal one stays (with its own children and state), and a new one goes before the first that sorts
  // after it.
  int index = 0;
  for (const TFolderChild& child : children) {
    const QString key = QString::fromStdString(child.Key);
    QTreeWidgetItem* item = nullptr;
    while (index < node->childCount()) {
      QTreeWidgetItem* existing = node->child(index);
      const int order = CompareNodeKeys(existing->data(0, brSortKey).toString(), key);
      if (order < 0) {
        // The index stays where it is, because the next sibling moves into the place of the
        // deleted one.
        DeleteNode(existing);
        continue;
      }
      if (order == 0) item = existing;
      break;
    }
    if (item == nullptr) {
      item = new QTreeWidgetItem;
      node->insertChild(index, item);
    }
    ++index;
    item->setText(0, QString::fromStdString(child.Name));
    item->setData(0, brSortKey, key);
    item->setData(0, brPath, QString::fromStdString(JoinPath(folder, child.Name)));
    // File and folder labels can be edited (renaming acts on the result).
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (child.Folder) {
      SetNodeImage(item, biFolder, -1);
      // Holds for a new folder, and for a collapsed one that was empty when it was last read: both
      // get the expander and are read at the next expansion.
      if (!item->isExpanded() && item->childCount() == 0)
        AddPlaceholder(item);
      else if (item->isExpanded() || ChildrenRead(item))
        FillFolderNode(item, JoinPath(folder, child.Name) + kPathDelimiter);
    } else {
      SetNodeImage(item, child.Image, child.Overlay);
      while (item->childCount() > 0) DeleteNode(item->child(0));
    }
  }
  while (index < node->childCount()) DeleteNode(node->child(index));
  // The nodes may be new, so the marks of cut files are set again once all of them are in place.
  MarkCutTreeNodes(node);
}

// Apart from the Computer node, the path ends in a delimiter, for file nodes too. Code that wants
// a file name has to strip it, as OpenAsText, RenderItems and FillList do.
std::string TBrowseForm::NodePath(const QTreeWidgetItem* node) const {
  if (node == FMyComputerNode) return kComputerText;
  return IncludeTrailingPathDelimiterOrEmpty(node->data(0, brPath).toString().toStdString());
}

void TBrowseForm::TreeExpanding(QTreeWidgetItem* node) {
  // Folders already read are not read again on expansion; that is left to a refresh through
  // BuildTree.
  if (NodeUnread(node)) FillFolderNode(node, NodePath(node));
}

void TBrowseForm::DeleteNode(QTreeWidgetItem* node) {
  // The pointers are cleared first, while the parent chain can still be walked. Deleting the item
  // then takes it out of its parent and deletes its children as well.
  ForgetNodes(node, false);
  delete node;
}

// Walks up from each remembered node and clears the pointer when the walk meets Node, so pointers
// deep in the branch are caught too. With childrenOnly a pointer to Node itself stays valid and is
// kept, and the children are deleted here; otherwise the deleting is left to the caller.
void TBrowseForm::ForgetNodes(QTreeWidgetItem* node, bool childrenOnly) {
  const auto within = [node, childrenOnly](QTreeWidgetItem*& reference) {
    for (QTreeWidgetItem* item = reference; item != nullptr; item = item->parent())
      if (item == node && !(childrenOnly && reference == node)) {
        reference = nullptr;
        return;
      }
  };
  // A further member that remembers a tree node must be added here, or it will dangle after a
  // refresh.
  for (QTreeWidgetItem** reference : {&FListTreeNode, &FUpdateNode, &FPopupTreeNode, &FTreeDropTarget})
    within(*reference);
  if (childrenOnly)
    while (node->childCount() > 0) delete node->takeChild(0);
}

}  // namespace zt
