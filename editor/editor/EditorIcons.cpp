/*
 * Paints the editor's small icons in code: for a file kind a coloured page with a white letter or
 * a white page of text, for an edit command a simple drawing. Both functions take the same path: a
 * transparent pixmap of twice the icon size, antialiased painting in coordinates laid out for a
 * 32-pixel square, then a device pixel ratio of 2. Each call paints anew; nothing is cached.
 */
#include "editor/editor/EditorIcons.h"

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
  // The end of the table means no look of its own: it stays for a null kind and comes back from
  // the search for an unlisted one, and both get the white page.
  const TLook* look = std::end(kLooks);
  if (kind != nullptr) {
    // The search takes the id of the most generic type, not of the kind itself, so kinds with the
    // same most generic type share a look.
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
    // Lines at y = 9, 14, 19 and 24; the last stops at x = 17 instead of 23, like the end of a
    // paragraph.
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
  // Set only after painting: a painter begun on a pixmap of ratio 2 would double the coordinates
  // and push the drawing out of it.
  pixmap.setDevicePixelRatio(2);
  return QIcon(pixmap);
}

QIcon DrawCommandIcon(TEditorCommandImage image) {
  QPixmap pixmap(kKindIconSize * 2, kKindIconSize * 2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 70, 130);
  const QPen pen(ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  const auto page = [&](QRectF r) {
    painter.setBrush(Qt::white);
    painter.drawRect(r);
    painter.setBrush(Qt::NoBrush);
  };
  switch (image) {
    case TEditorCommandImage::ciUndo:
    case TEditorCommandImage::ciRedo: {
      // A curved arrow to the left (undo) or the right (redo).
      const bool undo = image == TEditorCommandImage::ciUndo;
      painter.save();
      // Redo is undo mirrored: x becomes 32 - x, so the arrow's tip at x = 7 lands at 25.
      if (!undo) painter.setTransform(QTransform(-1, 0, 0, 1, 32, 0));
      // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock: this is
      // the upper half of the ellipse, ending at (7, 17) inside the arrowhead.
      painter.drawArc(QRectF(7, 8, 20, 18), 0 * 16, 180 * 16);
      painter.setBrush(ink);
      painter.drawPolygon(QPolygonF({QPointF(2, 15), QPointF(12, 15), QPointF(7, 22)}));
      painter.restore();
      break;
    }
    case TEditorCommandImage::ciCut:
      painter.drawLine(QPointF(9, 4), QPointF(21, 21));
      painter.drawLine(QPointF(23, 4), QPointF(11, 21));
      painter.drawEllipse(QRectF(5, 20, 8, 8));
      painter.drawEllipse(QRectF(19, 20, 8, 8));
      break;
    case TEditorCommandImage::ciCopy:
      page(QRectF(4, 4, 15, 18));
      page(QRectF(12, 10, 15, 18));
      break;
    case TEditorCommandImage::ciPaste:
      painter.setBrush(QColor(190, 150, 90));
      painter.drawRoundedRect(QRectF(5, 5, 20, 24), 2, 2);
      painter.setBrush(QColor(120, 120, 120));
      painter.drawRect(QRectF(11, 3, 8, 5));
      page(QRectF(13, 13, 14, 16));
      break;
    case TEditorCommandImage::ciFind:
      painter.drawEllipse(QRectF(5, 5, 15, 15));
      painter.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(QPointF(18, 18), QPointF(27, 27));
      break;
  }
  painter.end();
  pixmap.setDevicePixelRatio(2);
  return QIcon(pixmap);
}

}  // namespace zt
