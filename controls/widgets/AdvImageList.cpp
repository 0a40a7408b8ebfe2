/*
 * Cuts strips into images of one pixel size and derives an active and a disabled copy of each,
 * from which drawing and icons pick by state. A change to the images ends in Changed, which
 * rebuilds both derived sets at once or, while an update is open, leaves that to the outermost
 * EndUpdate. Loading the double-size resource first sets the pixel size, the drawn size and their
 * ratio, because Add cuts and tags images by these. The rebuild reads the normal images only, so
 * they stay as added.
 */
#include "controls/widgets/AdvImageList.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "controls/DrawingRoutines.h"
#include "controls/Resources.h"
#include "platform/MulDiv.h"

namespace zt {
namespace {

constexpr int kActiveContrast = 300;
// The images' design sizes are given at this many pixels per inch.
constexpr int kDesignDpi = 96;

double ScreenLogicalDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->logicalDotsPerInch() : kDesignDpi;
}

TColorRef ToColorRef(QRgb pixel) { return RGB(qRed(pixel), qGreen(pixel), qBlue(pixel)); }

// A TColorRef has red in its lowest byte and blue in its third, the reverse of QRgb, so the
// channels are taken out one by one.
QRgb WithAlpha(TColorRef color, int alpha) {
  return qRgba(static_cast<int>(color & 0xFF), static_cast<int>(color >> 8 & 0xFF),
               static_cast<int>(color >> 16 & 0xFF), alpha);
}

}  // namespace

bool StripCarriesAlpha(const QImage& strip) {
  const QImage pixels = strip.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      if (qAlpha(line[x]) != 0) return true;
      // 0x00FF0000 ends the scan here, while 0x00000000 says nothing either way and the scan goes
      // on.
      if ((line[x] & RGB_MASK) != 0) return false;
    }
  }
  return false;
}

TAdvImageList::TAdvImageList(int width, int height)
    : FWidth(width), FHeight(height), FImageWidth(width), FImageHeight(height) {}

TAdvImageList TAdvImageList::CreateRes(int width, int height, const std::string& resourceName, QColor backgroundColor) {
  TAdvImageList list(width, height);
  // The background colour serves only the plain image; the double-size one relies on its own
  // alpha.
  if (!list.LoadDoubleSize(resourceName)) list.Add(LoadBitmapResource(resourceName), backgroundColor);
  return list;
}

// "TMainForm" and "Images" give the base name "MainForm_Images".
bool TAdvImageList::LoadDoubleSizeForForm(const std::string& ownerClass, const std::string& listName) {
  const std::string owner = !ownerClass.empty() && ownerClass[0] == 'T' ? ownerClass.substr(1) : ownerClass;
  return LoadDoubleSize(owner + "_" + listName);
}

// The "_2x" image holds images of twice the design size, possibly in several rows taken row by row.
bool TAdvImageList::LoadDoubleSize(const std::string& resourceName) {
  int scale = 1;
  const std::string name = GetScaledResourceNameEx(resourceName, scale);
  // Nothing has been changed yet, so the caller keeps the list as it was.
  if (scale != 2) return false;
  const QImage source = LoadBitmapResource(name).convertToFormat(QImage::Format_ARGB32);
  // The images keep the size they are drawn at in the screen's logical pixels (the design size, or more where the
  // desktop scales its controls itself) and carry the ratio of their pixels to it, so a screen scaled by 1.5 or 2
  // shows them as sharp as it can and never larger than the controls made for them.
  const double dpi = ScreenLogicalDpi();
  // The pixel size must be taken before FWidth and FHeight are overwritten, and both must still
  // hold the design size. At 144 DPI a width of 16 gives 32 pixels drawn 24 wide, with a ratio of
  // 2 * 96 / 144 = 1.33.
  FImageWidth = FWidth * scale;
  FImageHeight = FHeight * scale;
  FWidth = platform::MulDiv(FWidth, static_cast<int>(std::lround(dpi)), kDesignDpi);
  FHeight = platform::MulDiv(FHeight, static_cast<int>(std::lround(dpi)), kDesignDpi);
  FDevicePixelRatio = scale * kDesignDpi / dpi;
  BeginUpdate();
  Clear();
  for (int top = 0; top < source.height(); top += FImageHeight) {
    QImage band(source.width(), FImageHeight, QImage::Format_ARGB32);
    band.fill(Qt::transparent);
    QPainter painter(&band);
    // Copies the pixels with their alpha instead of blending them; a last row lower than an image
    // stays transparent below.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, source, 0, top, source.width(), FImageHeight);
    painter.end();
    Add(band);
  }
  EndUpdate();
  return true;
}

void TAdvImageList::Add(const QImage& strip, std::optional<QColor> maskColor) {
  const QImage pixels = strip.convertToFormat(QImage::Format_ARGB32);
  // Columns too few for a whole image are dropped: a strip 50 wide cut at 16 gives three images
  // and leaves 2 columns.
  for (int left = 0; left + FImageWidth <= pixels.width(); left += FImageWidth) {
    QImage image(FImageWidth, FImageHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(FDevicePixelRatio);
    for (int y = 0; y < FImageHeight && y < pixels.height(); ++y) {
      for (int x = 0; x < FImageWidth; ++x) {
        QRgb pixel = pixels.pixel(left + x, y);
        // Alpha is ignored in the comparison, and a match is cleared to zero in colour too, so
        // StripCarriesAlpha passes over it.
        if (maskColor && (pixel & RGB_MASK) == (maskColor->rgb() & RGB_MASK)) pixel = 0;
        image.setPixel(x, y, pixel);
      }
    }
    FImages.push_back(std::move(image));
  }
  Changed();
}

void TAdvImageList::Clear() {
  FImages.clear();
  Changed();
}

void TAdvImageList::EndUpdate() {
  // Only the outermost call rebuilds; one without a matching BeginUpdate does nothing.
  if (FUpdateCount > 0 && --FUpdateCount == 0) RebuildStateImages();
}

void TAdvImageList::Changed() {
  if (FUpdateCount == 0) RebuildStateImages();
}

// All images in one strip: the colours are read as they are stored (straight), and without a meant alpha channel
// a pixel is either transparent or opaque.
void TAdvImageList::RebuildStateImages() {
  FActiveImages.clear();
  FDisabledImages.clear();
  if (FImages.empty()) return;
  const int width = FImageWidth, height = FImageHeight;
  QImage strip(width * Count(), height, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  for (int i = 0; i < Count(); ++i)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        strip.setPixel(i * width + x, y, FImages[static_cast<std::size_t>(i)].pixel(x, y));
  // Decided once over the joined strip, so all images of the list are treated alike.
  const bool alpha = StripCarriesAlpha(strip);
  const TEmbossColors emboss = TEmbossColors::Current();
  for (int i = 0; i < Count(); ++i) {
    QImage active(width, height, QImage::Format_ARGB32), disabled(width, height, QImage::Format_ARGB32);
    active.setDevicePixelRatio(FDevicePixelRatio);
    disabled.setDevicePixelRatio(FDevicePixelRatio);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const QRgb pixel = strip.pixel(i * width + x, y);
        // Without meant alpha, a stored 128 becomes 255 and 0 stays 0.
        const int a = alpha ? qAlpha(pixel) : (qAlpha(pixel) != 0 ? 255 : 0);
        disabled.setPixel(x, y, WithAlpha(emboss.Map((qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3), a));
        active.setPixel(x, y, WithAlpha(AdjustColorContrast(ToColorRef(pixel), kActiveContrast), a));
      }
    }
    FActiveImages.push_back(std::move(active));
    FDisabledImages.push_back(std::move(disabled));
  }
}

const QImage& TAdvImageList::Image(int index, TAdvImageState state) const {
  const std::vector<QImage>& images = state == TAdvImageState::bisActive     ? FActiveImages
                                      : state == TAdvImageState::bisDisabled ? FDisabledImages
                                                                             : FImages;
  // An index out of range throws, and so does a state image not yet rebuilt during an open update.
  // The reference holds only until the list changes.
  return images.at(static_cast<std::size_t>(index));
}

int TAdvImageList::StateImageCount(TAdvImageState state) const {
  switch (state) {
    case TAdvImageState::bisActive:
      return static_cast<int>(FActiveImages.size());
    case TAdvImageState::bisDisabled:
      return static_cast<int>(FDisabledImages.size());
    case TAdvImageState::bisNormal:
      break;
  }
  return Count();
}

void TAdvImageList::Draw(QPainter& painter, int x, int y, int index, TAdvImageState state) const {
  // The ratio is also 1 for double-size images at 192 DPI, where 32 pixels are drawn 32 wide and
  // need no scaling.
  if (FDevicePixelRatio == 1.0) return painter.drawImage(x, y, Image(index, state));
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(x, y, FWidth, FHeight), Image(index, state));
  painter.restore();
}

// The icon gets pixmaps of its own, so later changes to the list don't reach it.
QIcon TAdvImageList::Icon(int index) const {
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(Image(index)), QIcon::Normal);
  icon.addPixmap(QPixmap::fromImage(Image(index, TAdvImageState::bisActive)), QIcon::Active);
  icon.addPixmap(QPixmap::fromImage(Image(index, TAdvImageState::bisDisabled)), QIcon::Disabled);
  return icon;
}

}  // namespace zt
