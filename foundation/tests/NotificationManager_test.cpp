/*
 * Tests the subscriber list behind change notifications: handlers run in the order they
 * subscribed, with the manager as sender, and the list may change while a round is running.
 * Listeners write their names to a journal shared by the test, so its content shows who was called
 * and in which order. OnCall lets a test throw, change the list or start a thread from inside a
 * notification. The locked manager is checked for holding its lock during a whole round and for
 * giving it back when a handler throws.
 */
#include "foundation/NotificationManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zt {
namespace {

// Descendants expose Notify; these test managers do the same.
class TTestManager : public TNotificationManager {
 public:
  using TNotificationManager::Notify;
};
class TTestLockedManager : public TLockedNotificationManager {
 public:
  using TLockedNotificationManager::Notify;
};

// A listener that writes its name to a shared journal on every notification.
class TListener {
 public:
  TListener(std::string name, std::vector<std::string>& journal) : FName(std::move(name)), FJournal(journal) {}
  void Changed(TObject* sender) {
    // The name is written before OnCall runs, so a listener that throws still shows up in the
    // journal.
    FJournal.push_back(FName);
    LastSender = sender;
    if (OnCall) OnCall();
  }
  void Other(TObject*) { FJournal.push_back(FName + ".other"); }
  // Makes a new value on each call; that works for Unsubscribe because events compare by object
  // and method.
  TNotifyEvent Handler() { return TNotifyEvent::Of<&TListener::Changed>(this); }

  TObject* LastSender = nullptr;
  // Runs inside the notification, after the journal entry; empty means nothing more happens.
  std::function<void()> OnCall;

 private:
  std::string FName;
  std::vector<std::string>& FJournal;
};

TEST(NotifyEvent, ComparesByObjectAndMethod) {
  std::vector<std::string> journal;
  TListener a("a", journal), b("b", journal);
  // Two values made separately from the same object and method are equal.
  EXPECT_EQ(a.Handler(), a.Handler());
  EXPECT_NE(a.Handler(), b.Handler());
  EXPECT_NE(a.Handler(), TNotifyEvent::Of<&TListener::Other>(&a));
  EXPECT_FALSE(TNotifyEvent());
  EXPECT_TRUE(a.Handler());
}

TEST(NotificationManager, CallsHandlersInSubscriptionOrderWithTheManagerAsSender) {
  std::vector<std::string> journal;
  TListener a("a", journal), b("b", journal);
  TTestManager manager;
  manager.Subscribe(b.Handler());
  manager.Subscribe(a.Handler());
  manager.Subscribe(TNotifyEvent::Of<&TListener::Other>(&a));
  manager.Notify();
  EXPECT_EQ(journal, (std::vector<std::string>{"b", "a", "a.other"}));
  EXPECT_EQ(a.LastSender, &manager);
}

TEST(NotificationManager, DoubleSubscriptionIsCalledTwiceAndUnsubscribedOnceAtATime) {
  std::vector<std::string> journal;
  TListener a("a", journal), b("b", journal);
  TTestManager manager;
  manager.Subscribe(a.Handler());
  manager.Subscribe(b.Handler());
  manager.Subscribe(a.Handler());
  manager.Notify();
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "a"}));

  journal.clear();
  manager.Unsubscribe(a.Handler());  // the first entry goes
  manager.Notify();
  // Shows that the first of the two entries went: taking the last one away would have left "a",
  // "b".
  EXPECT_EQ(journal, (std::vector<std::string>{"b", "a"}));

  manager.Unsubscribe(a.Handler());
  manager.Unsubscribe(a.Handler());  // not subscribed any more: ignored
  // Only b is left; the surplus Unsubscribe did not touch it.
  EXPECT_EQ(manager.SubscriptionCount(), 1);
}

TEST(NotificationManager, ExceptionFromAHandlerStopsTheRoundAndReleasesTheLock) {
  std::vector<std::string> journal;
  TListener a("a", journal), b("b", journal);
  a.OnCall = [] { throw std::runtime_error("listener failed"); };
  TTestLockedManager manager;
  manager.Subscribe(a.Handler());
  manager.Subscribe(b.Handler());
  EXPECT_THROW(manager.Notify(), std::runtime_error);
  EXPECT_EQ(journal, (std::vector<std::string>{"a"}));

  // Another thread can take the lock again.
  std::thread other([&] { manager.Unsubscribe(a.Handler()); });
  // Had the exception left the lock held, Unsubscribe would wait forever and this join would not
  // return. It takes a second thread to show that, since the lock is recursive and would let this
  // thread in anyway.
  other.join();
  manager.Notify();
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "b"}));
}

TEST(NotificationManager, ChangesToTheListDuringANotification) {
  std::vector<std::string> journal;
  TListener a("a", journal), b("b", journal), c("c", journal), late("late", journal);
  TTestManager manager;
  manager.Subscribe(a.Handler());
  manager.Subscribe(b.Handler());
  manager.Subscribe(c.Handler());
  // a subscribes a newcomer (not called in this round); b unsubscribes itself and c (c is not called).
  a.OnCall = [&] { manager.Subscribe(late.Handler()); };
  // At this point the list is a, b, c, late. With b and c removed, late moves up behind a and
  // still must not be called in the running round.
  b.OnCall = [&] {
    manager.Unsubscribe(b.Handler());
    manager.Unsubscribe(c.Handler());
  };
  manager.Notify();
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "b"}));

  journal.clear();
  // Otherwise a would subscribe late once more in the next round.
  a.OnCall = nullptr;
  manager.Notify();
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "late"}));
}

TEST(LockedNotificationManager, HandlerMayReenterWhileOtherThreadsWait) {
  TTestLockedManager manager;
  std::vector<std::string> journal;
  TListener a("a", journal);
  std::atomic<bool> inHandler{false}, otherDone{false};
  // Declared outside the handler so that it can be joined after Notify. A join inside the handler
  // would deadlock, as the thread waits for the lock that the notification holds.
  std::thread other;
  a.OnCall = [&] {
    // Re-entering the manager from its own notification works: the lock is recursive.
    EXPECT_EQ(manager.SubscriptionCount(), 1);
    inHandler = true;
    other = std::thread([&] {
      manager.Subscribe(a.Handler());  // waits for the notification to end
      otherDone = true;
    });
    // Gives a Subscribe that is not blocked the time to finish and set otherDone; while the lock
    // is held the flag stays false however long this takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherDone);
  };
  manager.Subscribe(a.Handler());
  manager.Notify();
  // Joining first makes sure the second subscription is in the list before it is counted; the same
  // handler then stands there twice.
  other.join();
  EXPECT_TRUE(inHandler);
  EXPECT_TRUE(otherDone);
  EXPECT_EQ(manager.SubscriptionCount(), 2);
}

}  // namespace
}  // namespace zt
