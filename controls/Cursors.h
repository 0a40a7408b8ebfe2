#pragma once
// The program's own mouse cursors by number, beside the desktop's: any control can show them by number, and the
// screen cursor (busy cursor) goes through them. Drags show the program's own "Drag" cursor.
//
// Main thread only.

#include <QCursor>

#include "foundation/desktop/MainThreadServices.h"

namespace zt {

inline constexpr TCursor crEyedropper = 10;
inline constexpr TCursor crInsert = 11;
inline constexpr TCursor crHandGrab = 12;
inline constexpr TCursor crDelete = 13;
inline constexpr TCursor crDragCopy = 14;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;

// The cursor of a number: the program's images for its own numbers and crDrag (the arrow when an image is
// missing), Qt's shapes for the desktop's numbers.
QCursor CursorFor(TCursor cursor);

// The screen cursor over Qt's application override cursor.
class TQtScreenCursor : public IScreenCursor {
 public:
  ~TQtScreenCursor() override;
  TCursor Cursor() override { return FCursor; }
  void SetCursor(TCursor cursor) override;

 private:
  TCursor FCursor = crDefault;
};

}  // namespace zt
