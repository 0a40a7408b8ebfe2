#pragma once
// The browser's pictures: one numbering for tree nodes, list items, the file-type box and the location box, each
// picture small (16 pixels, with a double-size variant for high-DPI screens) and large (32 pixels), all drawn here.
// The rating marks (recommended, not recommended) are drawn over an item's picture by the views themselves.
//
// Main thread only.

#include <QIcon>

#include "foundation/files/FileTypes.h"

class QPainter;
class QRect;

namespace zt {

enum TBrowseImage : int {
  biAllFiles,
  biFractal,
  biParameters,
  biGradient,
  biTransform,
  biFormula,
  biColoring,
  biClass,
  biFolder,
  biOpenFolder,
  biFixedDisk,  // and any drive of another kind
  biRemovableDisk,
  biCDROM,
  biComputer,
  biLibrary,
  biRecommended,  // overlay 0
  biNotRecommended,  // overlay 1
};
inline constexpr int kBrowseImageCount = 17;
inline constexpr int kSmallBrowseImageSize = 16;
inline constexpr int kLargeBrowseImageSize = 32;

inline bool IsDriveImage(int image) { return image >= biFixedDisk && image <= biCDROM; }
inline bool IsFolderImage(int image) { return image == biFolder || image == biOpenFolder || image == biLibrary; }
inline bool IsOwnFileImage(int image) { return image >= biFractal && image <= biClass; }
inline bool IsEntryFileImage(int image) { return image >= biParameters && image <= biClass; }
inline bool IsCodeFileImage(int image) { return image >= biTransform && image <= biClass; }

// The picture of a kind by its most generic kind (fractal .. plug-in library: 1..7); 0 (all files) for any other
// kind or none. The file-type box's item index is the same number.
int FileTypeImage(const TFileType* fileType);
// The kind of pictures 1..7; nullptr for any other.
const TFileType* ImageFileType(int image);

// The picture in both sizes (and the small one's double size).
const QIcon& BrowseIcon(int image);
// Draws the picture into Rect, then the rating mark of Overlay (0 recommended, 1 not recommended, -1 none) over it.
void DrawBrowseImage(QPainter& painter, const QRect& rect, int image, int overlay);

}  // namespace zt
