#pragma once
// Whether an image list holds a picture at an index: an index left out of the drawing stays a fully transparent
// square, which a button shows as empty. MenuImageDrawn asks the main window's menu image list.

#include <QImage>

#include "controls/widgets/AdvImageList.h"
#include "shell/MainForm.h"

namespace zt::test {

inline bool ImageDrawn(const TAdvImageList& images, int index) {
  const QImage image = images.Image(index).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) return true;
  return false;
}

inline bool MenuImageDrawn(int index) { return ImageDrawn(TMainForm::Instance()->MenuImages(), index); }

}  // namespace zt::test
