/*
 * Keeps subscriptions in a vector sorted by serial number and calls those whose event set and
 * window binding match an event. SetFractalForm stores the new pointer before it sends its two
 * events, so a handler that asks for the active window gets the new one. BeginUpdate and EndUpdate
 * go to whichever window is active at that moment, so a pair balances only while the active window
 * stays the same.
 */
#include "shell/fractal/FractalManager.h"

#include <QWidget>
#include <algorithm>

#include "document/InteractiveFractal.h"
#include "shell/fractal/FractalForm.h"

namespace zt {

void TFractalManager::Subscribe(TNotifyEvent method, TFractalEvents events, const QWidget* listener) {
  // The binding is worked out once, here; moving the listener to another window later does not
  // change it.
  TFractalForm* form = listener != nullptr ? dynamic_cast<TFractalForm*>(listener->window()) : nullptr;
  FSubscriptions.push_back({method, events, form, FNextSerial++});
}

void TFractalManager::Unsubscribe(TNotifyEvent method) {
  const auto it = std::find_if(FSubscriptions.begin(), FSubscriptions.end(),
                               [&](const TSubscription& s) { return s.Method == method; });
  if (it != FSubscriptions.end()) FSubscriptions.erase(it);
}

void TFractalManager::ChangeSubscription(TNotifyEvent method, TFractalEvents events) {
  const auto it = std::find_if(FSubscriptions.begin(), FSubscriptions.end(),
                               [&](const TSubscription& s) { return s.Method == method; });
  if (it != FSubscriptions.end()) it->Events = events;
}

void TFractalManager::Notify(TFractalEvent event, TFractalForm* sender) {
  FEvent = event;
  // Handlers may subscribe and unsubscribe: the walk goes by serial number, which orders the list, so a removed
  // subscription is never reached and one added after the start (a higher serial) waits for the next notification.
  const std::uint64_t end = FNextSerial;
  // Serials start at 1, so 0 finds the first entry. With serials 1, 2, 3 and end 4, a handler of 1
  // that removes 2 makes the next search find 3, while one it adds gets 4 and stops the walk.
  std::uint64_t last = 0;
  for (;;) {
    const auto it = std::upper_bound(FSubscriptions.begin(), FSubscriptions.end(), last,
                                     [](std::uint64_t serial, const TSubscription& s) { return serial < s.Serial; });
    if (it == FSubscriptions.end() || it->Serial >= end) break;
    last = it->Serial;
    if ((sender == nullptr || it->Form == nullptr || it->Form == sender) && it->Events.Contains(event)) {
      // Copied first, because the handler may change the vector while it runs and so invalidate
      // the iterator.
      const TNotifyEvent method = it->Method;
      method(this);
    }
  }
}

void TFractalManager::BeginUpdate() {
  if (FFractalForm != nullptr) FFractalForm->Fractal().BeginUpdate();
}

void TFractalManager::EndUpdate(const std::string& description) {
  if (FFractalForm != nullptr) FFractalForm->Fractal().EndUpdate(description);
}

void TFractalManager::SetFractalForm(TFractalForm* form) {
  if (form == FFractalForm) return;
  FFractalForm = form;
  Notify(TFractalEvent::feChange, nullptr);
  Notify(TFractalEvent::feFormChange, nullptr);
}

TFractalManager& FractalManager() {
  static TFractalManager manager;
  return manager;
}

}  // namespace zt
