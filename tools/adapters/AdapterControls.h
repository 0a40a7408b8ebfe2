#pragma once
// What an adapter keeps of its controls and labels: they own the adapter (as their subject), not the other way
// round, so the adapter only watches them and skips those that are gone. Controls that are no widgets (test
// doubles) are taken as living as long as the adapter.
//
// User-interface thread only.

#include <QPointer>
#include <QWidget>

namespace zt {

template <class TControlInterface>
class TWatchedControl {
 public:
  explicit TWatchedControl(TControlInterface& control)
      : FControl(&control), FWidget(dynamic_cast<QWidget*>(&control)), FIsWidget(FWidget != nullptr) {}

  // The control, or nullptr once its widget is destroyed.
  TControlInterface* get() const { return !FIsWidget || FWidget ? FControl : nullptr; }

 private:
  TControlInterface* FControl;
  QPointer<QWidget> FWidget;
  bool FIsWidget;
};

// Enables the label in front of a control when it still exists.
inline void EnableLabel(const QPointer<QWidget>& label, bool enabled) {
  if (label) label->setEnabled(enabled);
}

}  // namespace zt
