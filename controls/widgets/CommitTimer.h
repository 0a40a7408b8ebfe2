#pragma once
// The one delayed commit of the program: a single-shot timer shared by every edit and combo box. Only one delayed
// commit can be pending; the control that armed the timer last owns it, and a destroyed control is never called.
// Made on first use as a child of the application object, so it ends with it.
//
// Main thread only.

#include <functional>

class QObject;

namespace zt::CommitTimer {

// Restarts the timer with Delay milliseconds for Control, which OnTimer then serves.
void Arm(QObject& control, int delay, std::function<void()> onTimer);
// Stops the timer when it serves Control.
void Disarm(const QObject& control);
// Clears the timer's handler, whichever control it serves (the timer keeps running and fires into nothing).
void ClearHandler();
// Runs the pending commit now, whichever control it serves. The program calls it before it changes what the
// controls show (the current frame), so that typed text is committed where it was typed.
void CommitPending();

}  // namespace zt::CommitTimer
