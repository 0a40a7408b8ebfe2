/*
 * Finds the images built into the program by name, ignoring case, and loads them, with a
 * preference for the "_2x" variant on dense screens. Lookups go through FindResource to an index
 * that is built on first use and then kept. The loaders differ on a missing image:
 * LoadBitmapResource throws, while LoadPictureResource leaves the caller's picture alone.
 * LoadSysColorBitmap also recolours the image to the system colours.
 */
#include "controls/Resources.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <cmath>
#include <map>

#include "controls/SystemColors.h"

// Static libraries register their resources by hand.
static void InitializeControlResources() { Q_INIT_RESOURCE(controls); }

namespace zt {
namespace {

constexpr int kDoubleSizeDpi = 144;
constexpr const char* kDoubleSizeSuffix = "_2x";

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Lower-case name without extension -> resource path, over every image of the program (read once).
const std::map<std::string, QString>& ResourceIndex() {
  static const std::map<std::string, QString> index = [] {
    // Must come before the directory walk: the index is never rebuilt, so images registered later
    // would stay unknown.
    InitializeControlResources();
    std::map<std::string, QString> paths;
    for (QDirIterator it(":/zentrovarium", QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      const QString path = it.next();
      // The first path found for a name stays; a later file that differs only in folder, extension
      // or case is ignored.
      paths.emplace(Lower(it.fileInfo().completeBaseName().toStdString()), path);
    }
    return paths;
  }();
  return index;
}

// The pointer leads into the static index and stays valid while the program runs; null means an
// unknown name.
const QString* FindResource(const std::string& name) {
  const auto& index = ResourceIndex();
  const auto found = index.find(Lower(name));
  return found != index.end() ? &found->second : nullptr;
}

int ScreenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // A logical 96 dpi at a pixel ratio of 1.5 gives 144, which just reaches the double-size limit.
  return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInch() * screen->devicePixelRatio()))
                           : 96;
}

}  // namespace

bool ResourceExists(const std::string& name) { return FindResource(name) != nullptr; }

std::string GetScaledResourceNameEx(const std::string& name, int& scale) {
  scale = 1;
  if (ScreenDpi() < kDoubleSizeDpi) return name;
  const std::string doubled = name + kDoubleSizeSuffix;
  if (!ResourceExists(doubled)) return name;
  scale = 2;
  return doubled;
}

std::string GetScaledResourceName(const std::string& name) {
  int scale;
  return GetScaledResourceNameEx(name, scale);
}

QImage LoadBitmapResource(const std::string& name) {
  const QString* path = FindResource(name);
  QImage image = path != nullptr ? QImage(*path) : QImage();
  // A null image covers both an unknown name and a file that could not be decoded.
  if (image.isNull()) throw EResourceError("Resource " + name + " not found");
  return image;
}

void LoadPictureResource(QImage& picture, const std::string& name) {
  if (ScreenDpi() < kDoubleSizeDpi) return;
  const QString* path = FindResource(name + kDoubleSizeSuffix);
  if (path == nullptr) return;
  QImageReader reader(*path, "jpg");
  // Holds the reader to JPEG, so data in another format fails below instead of being accepted.
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  if (image.isNull()) throw EResourceError("Resource " + name + kDoubleSizeSuffix + " is no JPEG image");
  picture = image;
}

QImage LoadSysColorBitmap(const std::string& name) {
  // With 32-bit pixels, each can be compared and overwritten in place as a QRgb.
  QImage image = LoadBitmapResource(GetScaledResourceName(name)).convertToFormat(QImage::Format_ARGB32);
  const std::pair<QRgb, QRgb> replacements[] = {
      {qRgb(0, 0, 0), SystemColor(TSystemColor::clBtnText).rgb()},
      {qRgb(128, 128, 128), SystemColor(TSystemColor::clBtnShadow).rgb()},
      {qRgb(192, 192, 192), SystemColor(TSystemColor::clBtnFace).rgb()},
      {qRgb(255, 255, 255), SystemColor(TSystemColor::clBtnHighlight).rgb()},
  };
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      for (const auto& [from, to] : replacements) {
        // The colour must match exactly and be fully opaque; translucent pixels keep their colour.
        if ((line[x] & 0xFFFFFF) != (from & 0xFFFFFF) || qAlpha(line[x]) != 255) continue;
        line[x] = to;
        // Stops a new colour from being replaced again: if the button text were (128, 128, 128),
        // black would otherwise go on to become the shadow colour.
        break;
      }
    }
  }
  return image;
}

}  // namespace zt
