#include "editor/messages/ErrorManagerRelay.h"

#include "formula/ErrorManager.h"

namespace zt {

TErrorManagerRelay::TErrorManagerRelay(TErrorManager& manager, platform::IMainThreadDispatcher& dispatcher,
                                       std::function<void()> onChange, std::function<void()> onPosted)
    : FManager(manager),
      FDispatcher(dispatcher),
      FOnChange(std::move(onChange)),
      FOnPosted(std::move(onPosted)),
      FMainThread(std::this_thread::get_id()),
      FToken(std::make_shared<TErrorManagerRelay*>(this)) {
  FManager.Subscribe(TNotifyEvent::Of<&TErrorManagerRelay::ManagerChanged>(this));
}

TErrorManagerRelay::~TErrorManagerRelay() {
  // Waits for a notification running on another thread; what it posted finds the token gone.
  FManager.Unsubscribe(TNotifyEvent::Of<&TErrorManagerRelay::ManagerChanged>(this));
}

void TErrorManagerRelay::ManagerChanged(TObject* /*sender*/) {
  if (std::this_thread::get_id() == FMainThread) {
    if (FOnChange) FOnChange();
    return;
  }
  if (FPosted.exchange(true)) return;
  ++FPostCount;
  FDispatcher.Post([token = std::weak_ptr<TErrorManagerRelay*>(FToken)] {
    // The relay goes on this thread only: it cannot go between the look and the call.
    const auto relay = token.lock();
    if (relay == nullptr) return;
    TErrorManagerRelay& self = **relay;
    self.FPosted = false;
    if (self.FOnPosted) self.FOnPosted();
  });
}

}  // namespace zt
