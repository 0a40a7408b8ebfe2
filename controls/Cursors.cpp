/*
 * Turns cursor numbers into Qt cursors and shows one as the application's override cursor. A
 * number is looked up among the own images first, then among the desktop shapes, with the arrow
 * for the rest. TQtScreenCursor keeps at most one entry of its own on Qt's override stack.
 */
#include "controls/Cursors.h"

#include <QGuiApplication>
#include <QPixmap>

#include "controls/Resources.h"

namespace zt {
namespace {

struct TOwnCursor {
  TCursor Number;
  const char* Image;
  int HotX, HotY;
};

constexpr TOwnCursor kOwnCursors[] = {
    {crEyedropper, "Eyedropper", 1, 30}, {crInsert, "Insert", 15, 15}, {crDrag, "Drag", 0, 0},
    {crHandGrab, "HandGrab", 15, 15},    {crDelete, "Delete", 0, 0},   {crDragCopy, "DragCopy", 0, 0},
};

Qt::CursorShape DesktopShape(TCursor cursor) {
  switch (cursor) {
    case crHourGlass:
      return Qt::WaitCursor;
    case crCross:
      return Qt::CrossCursor;
    case crIBeam:
      return Qt::IBeamCursor;
    default:
      return Qt::ArrowCursor;
  }
}

}  // namespace

QCursor CursorFor(TCursor cursor) {
  for (const TOwnCursor& own : kOwnCursors) {
    if (own.Number != cursor) continue;
    if (!ResourceExists(own.Image)) return QCursor(Qt::ArrowCursor);
    return QCursor(QPixmap::fromImage(LoadBitmapResource(own.Image)), own.HotX, own.HotY);
  }
  return QCursor(DesktopShape(cursor));
}

TQtScreenCursor::~TQtScreenCursor() { SetCursor(crDefault); }

void TQtScreenCursor::SetCursor(TCursor cursor) {
  if (cursor == FCursor) return;
  // Qt stacks override cursors, so the old entry is popped before another is pushed; going from
  // crHourGlass to crDefault only pops.
  if (FCursor != crDefault) QGuiApplication::restoreOverrideCursor();
  FCursor = cursor;
  if (cursor != crDefault) QGuiApplication::setOverrideCursor(CursorFor(cursor));
}

}  // namespace zt
