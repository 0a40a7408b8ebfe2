#pragma once
// Services that act only on the main (user-interface) thread: the busy-cursor stack and the keep-awake
// counter. Both live for the whole process and are touched only on the main thread, which is what makes
// them safe without a lock. Cursor calls from other threads are ignored; keep-awake calls from other threads
// are posted to the main thread and counted there in posting order.

namespace zt {

// Cursor identifiers; the user interface maps them to its own cursors.
using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crHourGlass = -11;

// The screen's cursor as the user interface shows it.
class IScreenCursor {
 public:
  virtual ~IScreenCursor() = default;
  virtual TCursor Cursor() = 0;
  virtual void SetCursor(TCursor cursor) = 0;
};

// Installs Screen (not owned; it must outlive its use) or, with nullptr, returns to the built-in screen,
// which only remembers the cursor (headless programs and the calculation server).
void SetScreenCursor(IScreenCursor* screen);
IScreenCursor& ScreenCursor();

// Pushes the screen's cursor and shows the hourglass.
void PushBusyCursor();
// Restores the cursor pushed last; does nothing when none is pushed.
void PopBusyCursor();

// The busy cursor for the lifetime of the object.
class TBusyCursor {
 public:
  TBusyCursor() { PushBusyCursor(); }
  ~TBusyCursor() { PopBusyCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Keeps the system awake while at least one request is open.
void BeginKeepAwake();
// Closes one request; an EndKeepAwake without an open request is ignored.
void EndKeepAwake();
// The open requests; main thread only.
int KeepAwakeCount();

}  // namespace zt
