#pragma once
// The image list of tool bars, speed buttons and menus: images of one size cut from strips, in double size from a
// "_2x" image when the screen has 144 pixels per inch or more, and two companion sets rebuilt whenever the images
// change: "active" ones (contrast raised) and "disabled" ones (embossed in the button colours).
//
// Images are kept as straight-alpha ARGB32. Main thread only.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace zt {

enum class TAdvImageState { bisNormal, bisActive, bisDisabled };

class TAdvImageList {
 public:
  // Images of Width × Height design pixels.
  TAdvImageList(int width, int height);
  // A list from the image ResourceName (its "_2x" image at 144 DPI and more); pixels of BackgroundColor are
  // transparent in the plain image.
  static TAdvImageList CreateRes(int width, int height, const std::string& resourceName, QColor backgroundColor);

  // After the images of a window's list were added: takes "<Class>_<List>_2x" instead when the screen asks for
  // double size and that image exists (OwnerClass without its leading T). False when the images stay.
  bool LoadDoubleSizeForForm(const std::string& ownerClass, const std::string& listName);

  // The size an image is drawn at, in the screen's logical pixels. Double-size images have more pixels than that
  // and carry their device pixel ratio.
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  double DevicePixelRatio() const { return FDevicePixelRatio; }
  int Count() const { return static_cast<int>(FImages.size()); }

  // Cuts Strip into images of the list's width in pixels, left to right; pixels of MaskColor become transparent.
  void Add(const QImage& strip, std::optional<QColor> maskColor = std::nullopt);
  void Clear();
  // Changes between these rebuild the state images once, at EndUpdate.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  const QImage& Image(int index, TAdvImageState state = TAdvImageState::bisNormal) const;
  int StateImageCount(TAdvImageState state) const;
  void Draw(QPainter& painter, int x, int y, int index, TAdvImageState state) const;
  // The three images as the Normal, Active and Disabled modes of an icon.
  QIcon Icon(int index) const;

 private:
  bool LoadDoubleSize(const std::string& resourceName);
  void Changed();
  void RebuildStateImages();

  int FWidth;
  int FHeight;
  // The images' own pixels.
  int FImageWidth;
  int FImageHeight;
  double FDevicePixelRatio = 1.0;
  int FUpdateCount = 0;
  std::vector<QImage> FImages;
  std::vector<QImage> FActiveImages;
  std::vector<QImage> FDisabledImages;
};

// Whether a strip's alpha channel is meant: scanning rows from the top and pixels from the left, the first pixel
// with alpha decides yes, the first without alpha but with colour decides no; an all-zero strip has none.
bool StripCarriesAlpha(const QImage& strip);

}  // namespace zt
