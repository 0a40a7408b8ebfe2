#pragma once
// The program's application object. What an event handler raises ends in HandleException instead of the event
// loop; a key that its own window took no action for is offered to the handler of unhandled keys (the main form's
// shortcut routing); Terminate ends the message loop. While it lives, what worker threads post to the main thread
// runs in its event loop. Once a modal window has closed, the window holding the keyboard focus takes the keyboard.
//
// Main thread only.

#include <QApplication>
#include <functional>

#include "platform/MainThreadDispatcher.h"

class QKeyEvent;

namespace zt {

class TShellApplication : public QApplication {
 public:
  TShellApplication(int& argc, char** argv);
  ~TShellApplication() override;

  // The running application object; nullptr when the application is no TShellApplication.
  static TShellApplication* Instance();

  bool notify(QObject* receiver, QEvent* event) override;

  // Runs the program's message loop until Terminate.
  int Exec();
  // Ends the program's message loop with ExitCode, and the modal loops running inside it (when it runs: a
  // start-up that never reaches it keeps the flag only).
  void Terminate(int exitCode = 0);
  bool Terminated() const { return FTerminated; }
  int ExitCode() const { return FExitCode; }
  // Starts over for another run in the same process (tests).
  void ResetTerminated() { FTerminated = false; }

  // Returns true when it handled Key.
  std::function<bool(QKeyEvent& key)> OnUnhandledKey;
  // Whether controls show their hints (tool tips) when the mouse rests on them.
  bool ShowHints() const { return FShowHints; }
  void SetShowHints(bool value) { FShowHints = value; }

 private:
  class TDispatcher : public platform::IMainThreadDispatcher {
   public:
    void Post(std::function<void()> task) override;
  };
  TDispatcher FDispatcher;
  bool FShowHints = true;
  bool FExecuting = false;
  bool FTerminated = false;
  int FExitCode = 0;
};

// Terminate of the running TShellApplication; for another application object, its exit.
void TerminateApplication(int exitCode = 0);

}  // namespace zt
