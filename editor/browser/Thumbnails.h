#pragma once
// The browser's thumbnail pictures (the browser window's part is in Thumbnails.cpp): a list of pictures of one
// size, (W + 2) x (H + 2) device pixels for previews of at most W x H. Its first pictures are fixed: the framed
// pictures of the browser's numbering (kinds, folders, drives, roots), then the two rating marks as they are laid
// over a thumbnail. From kBrowseImageCount on come the thumbnail slots, which a new list reuses from the first.
//
// Main thread only.

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <functional>
#include <vector>

class QPainter;

namespace zt {

class TThumbnailImages {
 public:
  // Makes the fixed pictures anew for previews of Preview device pixels at Ratio, framed in Text on Window; the
  // slots go.
  void Build(QSize preview, double ratio, QColor window, QColor text);
  // The pictures, fixed ones and slots; the size of each in device pixels.
  int Count() const { return static_cast<int>(FImages.size()); }
  QSize Size() const { return FSize; }
  // Slot Index becomes Image; Index = Count() appends it.
  void SetSlot(int index, const QPixmap& image);
  // Picture Index with the rating mark Overlay (0 recommended, 1 not recommended greying every second pixel,
  // -1 none) laid over it; a null pixmap for an index out of range.
  QPixmap Image(int index, int overlay) const;
  // A picture of the thumbnail size: transparent around a black-framed box for a preview of Preview device pixels
  // in its centre; Draw paints the preview with its top left corner at Origin (device pixels, ratio 1).
  QPixmap Framed(QSize preview, const std::function<void(QPainter& painter, QPoint origin)>& draw) const;

 private:
  QPixmap NewPicture() const;

  QSize FSize;
  double FRatio = 1;
  std::vector<QPixmap> FImages;
};

}  // namespace zt
