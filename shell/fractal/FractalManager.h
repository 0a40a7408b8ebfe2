#pragma once
// The fractal manager: the one place that knows the active fractal window and tells interested windows when
// something about a fractal window changes. Tool windows edit "the current fractal": the one of the active window,
// or of the window whose dock bar holds them; they subscribe here with a control of theirs, and a subscription
// made from inside a fractal window hears only that window's events (and those sent to everybody).
//
// Subscriptions may come and go while a notification runs: a handler removed meanwhile is not called any more, one
// added meanwhile hears from the next notification on. Handlers get the manager as sender.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/NotificationManager.h"
#include "values/Animation.h"

class QWidget;

namespace zt {

class TFractalForm;

// feFormChange: a state of the window itself changed (mouse mode, selection box, options) or the active window
// changed; feChange: the window's document changed, or the active window changed; feStartStop: a calculation of
// the document started or stopped; feTimer: the window's progress timer ticked while the document calculates.
enum class TFractalEvent : std::uint8_t { feFormChange, feChange, feStartStop, feTimer };
using TFractalEvents = TFlagSet<TFractalEvent>;

class TFractalManager : public TObject {
 public:
  // Appends a subscription of Method for Events. When the window holding Listener is a fractal window, the
  // subscription is bound to it; without a listener (or outside fractal windows) it hears every window.
  void Subscribe(TNotifyEvent method, TFractalEvents events, const QWidget* listener);
  // Removes the first subscription of Method; unknown methods are ignored.
  void Unsubscribe(TNotifyEvent method);
  // The first subscription of Method hears Events from now on; unknown methods are ignored.
  void ChangeSubscription(TNotifyEvent method, TFractalEvents events);
  int SubscriptionCount() const { return static_cast<int>(FSubscriptions.size()); }

  // Sends Event to the subscriptions that ask for it and are unbound or bound to Sender; with no sender, to all.
  void Notify(TFractalEvent event, TFractalForm* sender);
  // The event being sent; valid during a notification.
  TFractalEvent Event() const { return FEvent; }

  // An update bracket on the active window's document; nothing without an active window.
  void BeginUpdate();
  void EndUpdate(const std::string& description);

  // The active fractal window, or nullptr.
  TFractalForm* FractalForm() const { return FFractalForm; }
  // Nothing when Form is already the active one; else it becomes active and every subscription that asks for
  // feChange, then for feFormChange, hears of it.
  void SetFractalForm(TFractalForm* form);

 private:
  struct TSubscription {
    TNotifyEvent Method;
    TFractalEvents Events;
    TFractalForm* Form;  // bound to this window; nullptr hears all
    std::uint64_t Serial;  // grows in subscription order
  };

  TFractalEvent FEvent = TFractalEvent::feFormChange;
  TFractalForm* FFractalForm = nullptr;
  std::vector<TSubscription> FSubscriptions;
  std::uint64_t FNextSerial = 1;
};

// The process's fractal manager.
TFractalManager& FractalManager();

}  // namespace zt
