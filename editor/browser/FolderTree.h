#pragma once
// What the browser's folder tree is made of: the computer's volumes (through one provider that tests replace), the
// shown children of a folder in the tree's order, and paths taken apart into whole components. The tree itself,
// its nodes and the location it selects are the browser window's (BrowseForm.h).
//
// Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "foundation/files/FileTypes.h"

class QString;
class QTreeWidgetItem;

namespace zt {

// A mounted file system under the Computer node.
struct TBrowseVolume {
  std::string MountPoint;  // an absolute path
  std::string DisplayName;
  int Image;  // biFixedDisk, biRemovableDisk or biCDROM
};

// "/", the home folder and the other mounted block devices, in that order.
std::vector<TBrowseVolume> MountedVolumes();
// The volumes the browser shows: MountedVolumes, unless a test gave a provider of its own (empty: the real one).
using TVolumeProvider = std::function<std::vector<TBrowseVolume>()>;
void SetVolumeProvider(TVolumeProvider provider);
std::vector<TBrowseVolume> BrowseVolumes();

// A folder's child in the tree: a folder, or a file of a shown kind with its picture and rating mark.
struct TFolderChild {
  std::string Key;  // orders the children: a blank or the rating group's letter, then the name
  std::string Name;
  bool Folder;
  int Image;
  int Overlay;  // 0 recommended, 1 not recommended, -1 none
};

// The kind of a file name when Filter shows it: its own kind or one whose generic kind it is; every known kind
// without a filter. nullptr when hidden.
const TFileType* ShownFileKind(const std::string& name, const TFileType* filter);

// The shown children of Folder: no dot names, folders (and links to folders) first, then the shown files; with
// GroupByRating the files recommended, then average and unrated, then not recommended. Each group by name without
// regard to case in the user's locale. Overlay gives a file's rating mark. A folder that cannot be read has none.
std::vector<TFolderChild> ReadFolderChildren(const std::string& folder, const TFileType* filter, bool groupByRating,
                                             const std::function<int(const std::string& name)>& overlay);

// < 0, 0 or > 0 as the key A sorts before, with or after B: without regard to case in the user's locale, then
// as spelled.
int CompareNodeKeys(const QString& a, const QString& b);

// Whether a node's children were not read yet: it holds the placeholder child, which has no text.
bool NodeUnread(const QTreeWidgetItem* node);

// The components of a path; "/" and "\" separate, empty components are dropped.
std::vector<std::string> PathComponents(const std::string& path);
// Whether Path is Folder or lies inside it, comparing whole components as file names do (SameFileName).
bool IsPathWithin(const std::string& folder, const std::string& path);

}  // namespace zt
