/*
 * Holds the program's single pending commit as a timer, the control it serves and a handler. Arm
 * overwrites the last two, so an earlier control's commit is dropped and not run; both the timeout
 * and callers end in CommitPending.
 */
#include "controls/widgets/CommitTimer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace zt::CommitTimer {
namespace {

struct TState {
  QPointer<QTimer> Timer;
  QPointer<QObject> Control;
  std::function<void()> OnTimer;
};

TState& State() {
  static TState state;
  return state;
}

QTimer& Timer() {
  TState& state = State();
  if (state.Timer.isNull()) {
    state.Timer = new QTimer(QCoreApplication::instance());
    state.Timer->setSingleShot(true);
    QObject::connect(state.Timer, &QTimer::timeout, [] { CommitPending(); });
  }
  return *state.Timer;
}

}  // namespace

void Arm(QObject& control, int delay, std::function<void()> onTimer) {
  QTimer& timer = Timer();
  timer.stop();
  State().Control = &control;
  State().OnTimer = std::move(onTimer);
  timer.start(delay);
}

void Disarm(const QObject& control) {
  TState& state = State();
  if (state.Timer.isNull() || state.Control != &control) return;
  state.Timer->stop();
  state.Control.clear();
  state.OnTimer = nullptr;
}

void ClearHandler() {
  State().Control.clear();
  State().OnTimer = nullptr;
}

void CommitPending() {
  TState& state = State();
  if (!state.Timer.isNull()) state.Timer->stop();
  if (state.Control.isNull() || !state.OnTimer) return;
  // The slot is emptied before the call because the handler may arm the timer again; clearing it
  // afterwards would wipe that new commit.
  const std::function<void()> onTimer = std::move(state.OnTimer);
  ClearHandler();
  onTimer();
}

}  // namespace zt::CommitTimer
