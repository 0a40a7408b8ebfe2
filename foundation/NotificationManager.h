#pragma once
// Observer lists. Listeners subscribe a handler (a method of theirs taking the sender) and are called, in
// subscription order with the manager as sender, whenever the manager notifies. Handlers are compared by
// object and method, so a listener unsubscribes with the same TNotifyEvent it subscribed.
//
// TNotificationManager serves one thread (main-thread managers). TLockedNotificationManager guards its list
// with a recursive lock that is also held while the handlers run: a handler may call back into the same
// manager, while another thread that wants the manager waits until the notification has ended.

#include <vector>

#include "foundation/threads/LockedObject.h"
#include "foundation/OwnedObject.h"

namespace zt {

// A method of some object that takes the sender: comparable, unlike std::function, so that it can be
// unsubscribed again. Make one with TNotifyEvent::Of<&TListener::Method>(listener).
class TNotifyEvent {
 public:
  using TCode = void (*)(void* data, TObject* sender);

  TNotifyEvent() = default;
  TNotifyEvent(TCode code, void* data) : FCode(code), FData(data) {}

  template <auto Method, class T>
  static TNotifyEvent Of(T* object) {
    return TNotifyEvent([](void* data, TObject* sender) { (static_cast<T*>(data)->*Method)(sender); }, object);
  }

  void operator()(TObject* sender) const { FCode(FData, sender); }
  explicit operator bool() const { return FCode != nullptr; }
  bool operator==(const TNotifyEvent&) const = default;

 private:
  TCode FCode = nullptr;
  void* FData = nullptr;
};

class TNotificationManager : public TOwnedObject {
 public:
  // Appends Handler; a handler subscribed twice is called twice.
  void Subscribe(TNotifyEvent handler);
  // Removes the first subscription equal to Handler; nothing happens when there is none.
  void Unsubscribe(TNotifyEvent handler);
  int SubscriptionCount();

  // Guard the subscriptions; they do nothing here.
  virtual void Lock() {}
  virtual void Unlock() {}

 protected:
  // Calls the handlers subscribed when the call began (and still subscribed), in order, under the lock.
  // An exception from a handler releases the lock and propagates; the later handlers are not called.
  void Notify();

 private:
  std::vector<TNotifyEvent> FSubscriptions;
};

class TLockedNotificationManager : public TLockable<TNotificationManager> {};

}  // namespace zt
