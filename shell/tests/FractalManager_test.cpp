// The fractal manager on its own: which subscriptions hear an event, in which order, and what a handler may do to
// the subscriptions while a notification runs.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/fractal/FractalManager.h"

namespace zt::fractal_manager {
namespace {

// A subscriber that records "<name> <event>" and runs an extra step once, when set.
struct TRecorder {
  TRecorder(std::string name, std::vector<std::string>& calls) : Name(std::move(name)), Calls(&calls) {}
  std::string Name;
  std::vector<std::string>* Calls;
  std::function<void()> Once;

  void Heard(TObject* sender) {
    auto& manager = *static_cast<TFractalManager*>(sender);
    static constexpr const char* kNames[] = {"form change", "change", "start/stop", "timer"};
    Calls->push_back(Name + " " + kNames[static_cast<int>(manager.Event())]);
    if (Once) std::exchange(Once, {})();
  }
  TNotifyEvent Method() { return TNotifyEvent::Of<&TRecorder::Heard>(this); }
};

using Strings = std::vector<std::string>;

TEST(FractalManager, EventsReachTheSubscriptionsThatAskForThemInOrder) {
  TFractalManager manager;
  Strings calls;
  TRecorder a("a", calls), b("b", calls);
  manager.Subscribe(a.Method(), {TFractalEvent::feChange, TFractalEvent::feTimer}, nullptr);
  manager.Subscribe(b.Method(), {TFractalEvent::feChange}, nullptr);
  manager.Notify(TFractalEvent::feChange, nullptr);
  manager.Notify(TFractalEvent::feTimer, nullptr);
  manager.Notify(TFractalEvent::feStartStop, nullptr);
  EXPECT_EQ(calls, (Strings{"a change", "b change", "a timer"}));

  calls.clear();
  manager.ChangeSubscription(b.Method(), {TFractalEvent::feTimer});
  manager.Unsubscribe(a.Method());
  // Unknown methods change nothing.
  TRecorder stranger("x", calls);
  manager.Unsubscribe(stranger.Method());
  manager.ChangeSubscription(stranger.Method(), {TFractalEvent::feChange});
  manager.Notify(TFractalEvent::feChange, nullptr);
  manager.Notify(TFractalEvent::feTimer, nullptr);
  EXPECT_EQ(calls, Strings{"b timer"});
  EXPECT_EQ(manager.SubscriptionCount(), 1);
}

TEST(FractalManager, ChangesDuringANotificationTakeEffectSafely) {
  TFractalManager manager;
  Strings calls;
  TRecorder first("first", calls), second("second", calls), third("third", calls), late("late", calls);
  const TFractalEvents change{TFractalEvent::feChange};
  manager.Subscribe(first.Method(), change, nullptr);
  manager.Subscribe(second.Method(), change, nullptr);
  manager.Subscribe(third.Method(), change, nullptr);
  // The first handler removes the third and adds a late one, the second removes itself.
  first.Once = [&] {
    manager.Unsubscribe(third.Method());
    manager.Subscribe(late.Method(), change, nullptr);
  };
  second.Once = [&] { manager.Unsubscribe(second.Method()); };
  manager.Notify(TFractalEvent::feChange, nullptr);
  EXPECT_EQ(calls, (Strings{"first change", "second change"}));

  calls.clear();
  manager.Notify(TFractalEvent::feChange, nullptr);
  EXPECT_EQ(calls, (Strings{"first change", "late change"}));
}

TEST(FractalManager, WithoutAnActiveWindowUpdatesDoNothing) {
  TFractalManager manager;
  ASSERT_EQ(manager.FractalForm(), nullptr);
  manager.BeginUpdate();
  manager.EndUpdate("Nothing");
  Strings calls;
  TRecorder a("a", calls);
  manager.Subscribe(a.Method(), {TFractalEvent::feChange, TFractalEvent::feFormChange}, nullptr);
  // No window is active already.
  manager.SetFractalForm(nullptr);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace zt::fractal_manager
