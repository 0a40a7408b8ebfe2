/*
 * Paints the browser's icons in code and maps file kinds to picture numbers and back. A picture
 * number passes from BrowseIcon through DrawPixmap, which sets up a scaled painter, to DrawDesign,
 * which picks the drawing routine. The finished icons are kept in one static array, filled on the
 * first request and shared by later ones. DrawBrowseImage paints from that array, putting the
 * rating mark over the picture.
 */
#include "editor/browser/BrowseImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>

namespace zt {
namespace {

// The order must match biFractal to biClass, since both lookups convert by offset: fiGradient at
// index 2 pairs with biFractal + 2, which is biGradient.
constexpr TFileTypeId kImageKinds[] = {TFileTypeId::fiFractal,   TFileTypeId::fiParameters, TFileTypeId::fiGradient,
                                       TFileTypeId::fiTransform, TFileTypeId::fiFormula,    TFileTypeId::fiColoring,
                                       TFileTypeId::fiClass};
// Pictures are designed on a 32 x 32 grid and drawn at any size.
constexpr double kDesignSize = 32;

// A page with a folded corner in the kind's colour, with its initial.
void DrawPage(QPainter& p, QColor color, QChar letter) {
  QPainterPath page;
  page.moveTo(6, 2);
  page.lineTo(20, 2);
  page.lineTo(26, 8);
  page.lineTo(26, 30);
  page.lineTo(6, 30);
  page.closeSubpath();
  p.setPen(QPen(color.darker(150), 1.5));
  p.setBrush(Qt::white);
  p.drawPath(page);
  p.setBrush(color);
  p.drawRect(QRectF(6, 12, 20, 14));
  // The pen turns white only after the band is drawn, so the band keeps its dark outline.
  p.setPen(Qt::white);
  QFont font = p.font();
  // The size is in design units and shrinks with the painter's scale: 12 here comes out as 6
  // pixels in a 16-pixel picture.
  font.setPixelSize(12);
  font.setBold(true);
  p.setFont(font);
  if (!letter.isNull()) p.drawText(QRectF(6, 12, 20, 14), Qt::AlignCenter, QString(letter));
}

void DrawFolder(QPainter& p, bool open) {
  const QColor yellow(235, 190, 70);
  p.setPen(QPen(yellow.darker(160), 1.5));
  p.setBrush(yellow.darker(115));
  QPainterPath back;
  back.moveTo(2, 7);
  back.lineTo(12, 7);
  back.lineTo(15, 10);
  back.lineTo(30, 10);
  back.lineTo(30, 27);
  back.lineTo(2, 27);
  back.closeSubpath();
  p.drawPath(back);
  // The front goes on last, in a lighter yellow, and covers the lower part of the back; when open
  // it is slanted to the right.
  p.setBrush(yellow);
  if (open) {
    const QPointF front[] = {{6, 14}, {31, 14}, {27, 27}, {2, 27}};
    p.drawPolygon(front, 4);
  } else {
    p.drawRect(QRectF(2, 13, 28, 14));
  }
}

void DrawDrive(QPainter& p, int image) {
  if (image == biCDROM) {
    p.setPen(QPen(QColor(110, 110, 130), 1.5));
    p.setBrush(QColor(215, 220, 235));
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(12, 12, 8, 8));
    return;
  }
  // A number other than biCDROM or biRemovableDisk gets the flat fixed-disk shape.
  const bool removable = image == biRemovableDisk;
  p.setPen(QPen(QColor(80, 80, 90), 1.5));
  p.setBrush(removable ? QColor(120, 160, 210) : QColor(170, 170, 180));
  p.drawRoundedRect(removable ? QRectF(8, 4, 16, 25) : QRectF(2, 11, 28, 12), 3, 3);
  p.setBrush(QColor(60, 200, 80));
  p.drawEllipse(removable ? QRectF(14, 22, 4, 4) : QRectF(24, 15, 4, 4));
}

void DrawComputer(QPainter& p) {
  p.setPen(QPen(QColor(70, 70, 80), 1.5));
  p.setBrush(QColor(190, 190, 200));
  p.drawRoundedRect(QRectF(3, 4, 26, 18), 2, 2);
  p.setBrush(QColor(60, 120, 200));
  p.drawRect(QRectF(6, 7, 20, 12));
  p.setBrush(QColor(190, 190, 200));
  p.drawRect(QRectF(12, 22, 8, 4));
  p.drawRect(QRectF(7, 26, 18, 3));
}

void DrawLibrary(QPainter& p) {
  const QColor colors[] = {QColor(190, 60, 50), QColor(50, 120, 190), QColor(60, 150, 70)};
  for (int i = 0; i < 3; ++i) {
    p.setPen(QPen(colors[i].darker(160), 1.5));
    p.setBrush(colors[i]);
    // The middle book starts 3 units lower and is 3 shorter, so all stand on the same base: 5 + 24
    // and 8 + 21 both give 29.
    p.drawRect(QRectF(4 + i * 8, 5 + (i % 2) * 3, 7, 24 - (i % 2) * 3));
  }
}

void DrawOverlay(QPainter& p, bool recommended) {
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(recommended ? QColor(40, 160, 60) : QColor(200, 50, 40));
  // The badge fills only the lower left corner; the rest stays transparent so the picture beneath
  // shows through.
  p.drawEllipse(QRectF(0, 18, 13, 13));
  p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (recommended) {
    const QPointF check[] = {{3, 24.5}, {5.7, 27.5}, {10, 21.5}};
    p.drawPolyline(check, 3);
  } else {
    p.drawLine(QPointF(3.5, 24.5), QPointF(9.5, 24.5));
  }
}

void DrawDesign(QPainter& p, int image) {
  static const std::array<QColor, 8> kKindColors = {QColor(90, 90, 100),  QColor(30, 110, 170), QColor(40, 110, 200),
                                                    QColor(200, 120, 20), QColor(120, 60, 170), QColor(30, 140, 60),
                                                    QColor(190, 40, 110), QColor(90, 90, 90)};
  // Indexed by picture number like the colours above; the leading space holds the place of
  // biAllFiles, so biGradient (3) finds G.
  static const char kLetters[] = " XPGTFCL";
  switch (image) {
    case biFolder:
    case biOpenFolder:
      DrawFolder(p, image == biOpenFolder);
      break;
    case biFixedDisk:
    case biRemovableDisk:
    case biCDROM:
      DrawDrive(p, image);
      break;
    case biComputer:
      DrawComputer(p);
      break;
    case biLibrary:
      DrawLibrary(p);
      break;
    case biRecommended:
    case biNotRecommended:
      DrawOverlay(p, image == biRecommended);
      break;
    default:
      // The range check guards both table lookups; a number outside it leaves the pixmap
      // transparent.
      if (image >= biAllFiles && image <= biClass)
        DrawPage(p, kKindColors[static_cast<std::size_t>(image)], image == biAllFiles ? QChar() : QChar(kLetters[image]));
      break;
  }
}

QPixmap DrawPixmap(int image, int pixels) {
  QPixmap pixmap(pixels, pixels);
  // A new QPixmap has undefined contents, so it must be cleared before painting.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(pixels / kDesignSize, pixels / kDesignSize);
  DrawDesign(painter, image);
  return pixmap;
}

}  // namespace

int FileTypeImage(const TFileType* fileType) {
  if (fileType == nullptr) return biAllFiles;
  // Specialised kinds are reduced to their most generic one first, because the table lists only
  // those.
  const TFileTypeId id = fileType->MostGenericType().Id();
  for (int i = 0; i < static_cast<int>(std::size(kImageKinds)); ++i)
    if (kImageKinds[i] == id) return biFractal + i;
  return biAllFiles;
}

const TFileType* ImageFileType(int image) {
  // The check keeps the index within 0 to 6; biAllFiles would otherwise give -1.
  if (!IsOwnFileImage(image)) return nullptr;
  return &FileTypeList().FileTypes(kImageKinds[image - biFractal]);
}

const QIcon& BrowseIcon(int image) {
  // Built once, on the first call, which needs a running QGuiApplication because QPixmap does.
  static const std::array<QIcon, kBrowseImageCount> icons = [] {
    std::array<QIcon, kBrowseImageCount> made;
    // The sizes are 16, 32 and 64 pixels; 32 serves both as the doubled small picture and as the
    // plain large one.
    for (int i = 0; i < kBrowseImageCount; ++i)
      for (int pixels : {kSmallBrowseImageSize, kSmallBrowseImageSize * 2, kLargeBrowseImageSize * 2})
        made[static_cast<std::size_t>(i)].addPixmap(DrawPixmap(i, pixels));
    return made;
  }();
  // A number out of range throws std::out_of_range; a negative one does too, as the cast makes it
  // huge.
  return icons.at(static_cast<std::size_t>(image));
}

void DrawBrowseImage(QPainter& painter, const QRect& rect, int image, int overlay) {
  if (image >= 0 && image < kBrowseImageCount) BrowseIcon(image).paint(&painter, rect);
  // Relies on biNotRecommended directly following biRecommended. Other overlay values, such as -1,
  // draw no mark.
  if (overlay == 0 || overlay == 1) BrowseIcon(biRecommended + overlay).paint(&painter, rect);
}

}  // namespace zt
