#pragma once
// The delayed commit of the edits and combo boxes. A control hands its text to the program (its input) only when
// the text is committed: a delay after the last valid change, on Enter, or when the focus leaves the control. Text
// the owner rejects is never committed and is put back to the last committed text on Enter or exit. The control
// tells its commit of each change of the text and of those events; the commit keeps the last committed text and
// the pending delayed commit on the program's one commit timer.
//
// Main thread only.

#include <QString>
#include <functional>

class QFocusEvent;
class QWidget;

namespace zt {

class TDelayedCommit {
 public:
  // What the commit asks of its control: the text it shows, showing a text again, the owner's verdict on the text
  // shown, and handing that text to the program.
  struct THooks {
    std::function<QString()> Text;
    std::function<void(const QString&)> Restore;
    std::function<bool()> Validate;
    std::function<void()> Input;
  };

  TDelayedCommit(QWidget& control, THooks hooks);
  ~TDelayedCommit();
  TDelayedCommit(const TDelayedCommit&) = delete;
  TDelayedCommit& operator=(const TDelayedCommit&) = delete;

  // Milliseconds from the last valid change to the commit; 0 commits every change, below 0 only Enter and exit.
  int Delay() const { return FDelay; }
  void SetDelay(int value) { FDelay = value; }

  // Runs Show, a change of what the control shows that the program makes: no commit comes of it.
  void Assign(const std::function<void()>& show);
  // The text shown counts as committed: the program set it.
  void Settle();
  // Each change of the text: drops the pending commit and, for a valid change the user made, schedules a new one.
  void Change();
  // Runs the pending commit now, if there is one.
  void CommitPending();
  // Hands the text shown to the program.
  void Commit();
  // Enter: commits, after putting the last committed text back when the owner rejects the text shown.
  void Accept();
  // As Accept when the focus left for good and the text changed.
  void FocusOut(const QFocusEvent& event);

 private:
  void TimerFired();

  QWidget& FControl;
  THooks FHooks;
  bool FAssigning = false;
  int FDelay = 500;
  QString FCommittedText;
  bool FPending = false;
};

}  // namespace zt
