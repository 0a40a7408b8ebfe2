#include "foundation/NotificationManager.h"

#include <algorithm>

namespace zt {

void TNotificationManager::Subscribe(TNotifyEvent handler) {
  TLockGuard guard(*this);
  FSubscriptions.push_back(handler);
}

void TNotificationManager::Unsubscribe(TNotifyEvent handler) {
  TLockGuard guard(*this);
  const auto found = std::find(FSubscriptions.begin(), FSubscriptions.end(), handler);
  if (found != FSubscriptions.end()) FSubscriptions.erase(found);
}

int TNotificationManager::SubscriptionCount() {
  TLockGuard guard(*this);
  return static_cast<int>(FSubscriptions.size());
}

void TNotificationManager::Notify() {
  TLockGuard guard(*this);
  // A handler may subscribe or unsubscribe while we iterate. Work on the list as it was when we began, but
  // skip a handler that has been unsubscribed meanwhile: its object may be gone.
  const std::vector<TNotifyEvent> subscriptions = FSubscriptions;
  for (const TNotifyEvent& handler : subscriptions) {
    if (std::find(FSubscriptions.begin(), FSubscriptions.end(), handler) != FSubscriptions.end()) handler(this);
  }
}

}  // namespace zt
