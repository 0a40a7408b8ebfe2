#include "controls/widgets/DelayedCommit.h"

#include <QScopedValueRollback>
#include <QWidget>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/CommitTimer.h"

namespace zt {

TDelayedCommit::TDelayedCommit(QWidget& control, THooks hooks) : FControl(control), FHooks(std::move(hooks)) {}

TDelayedCommit::~TDelayedCommit() {
  if (FPending) CommitTimer::ClearHandler();
}

void TDelayedCommit::Assign(const std::function<void()>& show) {
  const QScopedValueRollback assigning(FAssigning, true);
  show();
}

void TDelayedCommit::Settle() { FCommittedText = FHooks.Text(); }

void TDelayedCommit::Change() {
  // Only the program changes the text of an unfocused control (Qt does when items are added): no input.
  if (!FControl.hasFocus()) Settle();
  if (FPending) {
    // The text the pending commit was for is gone.
    CommitTimer::Disarm(FControl);
    FPending = false;
  }
  if (!FControl.hasFocus() || FDelay < 0 || FAssigning || !FHooks.Validate()) return;
  if (FDelay == 0) {
    Commit();
    return;
  }
  CommitTimer::Arm(FControl, FDelay, [this] { TimerFired(); });
  FPending = true;
}

void TDelayedCommit::CommitPending() {
  if (!FPending) return;
  CommitTimer::Disarm(FControl);
  TimerFired();
}

void TDelayedCommit::TimerFired() {
  FPending = false;
  if (FHooks.Validate()) Commit();
}

void TDelayedCommit::Commit() {
  // A commit settles the input: a delayed commit still pending for this control would hand in the same text again.
  CommitTimer::Disarm(FControl);
  FPending = false;
  Settle();
  FHooks.Input();
}

void TDelayedCommit::Accept() {
  if (!FHooks.Validate()) FHooks.Restore(FCommittedText);
  Commit();
}

void TDelayedCommit::FocusOut(const QFocusEvent& event) {
  if (IsFocusExit(event) && FHooks.Text() != FCommittedText) Accept();
}

}  // namespace zt
