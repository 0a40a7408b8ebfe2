/*
 * Saves and restores the screen cursor through a stack, and switches the system's stay-awake state
 * on with the first open request and off with the last. The cursor functions look the screen up
 * through ScreenCursor at each use, so a newly installed screen takes effect from the next call.
 */
#include "foundation/desktop/MainThreadServices.h"

#include <atomic>
#include <vector>

#include "platform/ExecutionState.h"
#include "platform/MainThreadDispatcher.h"
#include "platform/SystemThread.h"

namespace zt {

namespace {

class TRememberedCursor : public IScreenCursor {
 public:
  TCursor Cursor() override { return FCursor; }
  void SetCursor(TCursor cursor) override { FCursor = cursor; }

 private:
  TCursor FCursor = crDefault;
};

TRememberedCursor& BuiltInScreen() {
  static TRememberedCursor screen;
  return screen;
}
// Stored with release and loaded with acquire, so a thread that sees the pointer also sees what
// was written to the object before it was installed.
std::atomic<IScreenCursor*> InstalledScreen{nullptr};

std::vector<TCursor>& CursorStack() {
  static std::vector<TCursor> stack;
  return stack;
}

int KeepAwakeRequests = 0;

void CountKeepAwake(bool begin) {
  if (begin) {
    if (KeepAwakeRequests++ == 0) platform::SetSystemRequired(true);
  } else if (KeepAwakeRequests > 0) {
    // An unmatched end never gets here: a count of -1 would make the next begin miss the 0 that
    // switches the state on.
    if (--KeepAwakeRequests == 0) platform::SetSystemRequired(false);
  }
}

void KeepAwake(bool begin) {
  if (platform::IsMainThread())
    CountKeepAwake(begin);
  else
    platform::MainThreadDispatcher().Post([begin] { CountKeepAwake(begin); });
}

}  // namespace

void SetScreenCursor(IScreenCursor* screen) { InstalledScreen.store(screen, std::memory_order_release); }

IScreenCursor& ScreenCursor() {
  IScreenCursor* installed = InstalledScreen.load(std::memory_order_acquire);
  return installed ? *installed : BuiltInScreen();
}

void PushBusyCursor() {
  if (!platform::IsMainThread()) return;
  CursorStack().push_back(ScreenCursor().Cursor());
  ScreenCursor().SetCursor(crHourGlass);
}

void PopBusyCursor() {
  if (!platform::IsMainThread() || CursorStack().empty()) return;
  ScreenCursor().SetCursor(CursorStack().back());
  CursorStack().pop_back();
}

void BeginKeepAwake() { KeepAwake(true); }

void EndKeepAwake() { KeepAwake(false); }

int KeepAwakeCount() { return KeepAwakeRequests; }

}  // namespace zt
