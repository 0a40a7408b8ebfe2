/*
 * Paints small pictures with QPainter. Both functions take the same path: a transparent pixmap of
 * 32 by 32 pixels is drawn in pixel coordinates, then given a device pixel ratio of 2, so that it
 * counts as a 16 by 16 icon. A kind found in the look table gives a coloured page with a letter,
 * and no match gives a page with lines.
 */
#include "editor/formulaeditor/EditorIcons.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <iterator>

namespace zt {

QIcon DrawKindIcon(const TFileType* kind) {
  struct TLook {
    TFileTypeId Kind;
    QColor Color;
    char Letter;
  };
  static const TLook kLooks[] = {
      {TFileTypeId::fiParameters, QColor(40, 110, 200), 'P'}, {TFileTypeId::fiGradient, QColor(200, 120, 20), 'G'},
      {TFileTypeId::fiTransform, QColor(120, 60, 170), 'T'},  {TFileTypeId::fiFormula, QColor(30, 140, 60), 'F'},
      {TFileTypeId::fiColoring, QColor(190, 40, 110), 'C'},   {TFileTypeId::fiClass, QColor(90, 90, 90), 'L'},
  };
  // The end of the table stands for no match, so a null kind and an unlisted one share the
  // plain-page branch below.
  const TLook* look = std::end(kLooks);
  if (kind != nullptr) {
    const TFileTypeId id = kind->MostGenericType().Id();
    look = std::find_if(std::begin(kLooks), std::end(kLooks), [id](const TLook& l) { return l.Kind == id; });
  }
  QPixmap pixmap(kKindIconSize * 2, kKindIconSize * 2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF page(5, 2, 22, 28);
  if (look == std::end(kLooks)) {
    // A white page with lines of text.
    painter.setPen(QPen(QColor(110, 110, 110), 2));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(page, 3, 3);
    painter.setPen(QPen(QColor(120, 120, 120), 2));
    // Four lines at y 9, 14, 19 and 24; the last stops at x 17 instead of 23.
    for (int y = 9; y <= 24; y += 5) painter.drawLine(QPointF(9, y), QPointF(y == 24 ? 17 : 23, y));
  } else {
    painter.setPen(QPen(look->Color.darker(140), 2));
    painter.setBrush(look->Color);
    painter.drawRoundedRect(page, 3, 3);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(page.toRect(), Qt::AlignCenter, QString(QChar(look->Letter)));
  }
  painter.end();
  // Set only after painting: with the ratio in place earlier, the painter would take the
  // coordinates above as 16-unit ones and the page would run off the pixmap.
  pixmap.setDevicePixelRatio(2);
  return QIcon(pixmap);
}

QIcon DrawFindIcon() {
  QPixmap pixmap(kKindIconSize * 2, kKindIconSize * 2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // A magnifying glass.
  const QColor ink(40, 70, 130);
  painter.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawEllipse(QRectF(5, 5, 15, 15));
  painter.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(18, 18), QPointF(27, 27));
  painter.end();
  pixmap.setDevicePixelRatio(2);
  return QIcon(pixmap);
}

}  // namespace zt
