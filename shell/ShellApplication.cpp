#include "shell/ShellApplication.h"

#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "controls/XServer.h"
#include "shell/ExceptionReport.h"

namespace zt {

TShellApplication::TShellApplication(int& argc, char** argv) : QApplication(argc, argv) {
  platform::SetMainThreadDispatcher(&FDispatcher);
}

TShellApplication::~TShellApplication() { platform::SetMainThreadDispatcher(nullptr); }

void TShellApplication::TDispatcher::Post(std::function<void()> task) {
  // Queued to the application object, which lives on the main thread as long as the dispatcher is installed.
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

TShellApplication* TShellApplication::Instance() {
  return dynamic_cast<TShellApplication*>(QCoreApplication::instance());
}

bool TShellApplication::notify(QObject* receiver, QEvent* event) {
  if (event->type() == QEvent::ToolTip && !FShowHints) return true;
  // After the modal window has gone, the window holding the keyboard focus is made to know it.
  if (event->type() == QEvent::Hide && receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isModal())
    QTimer::singleShot(0, this, ReclaimKeyboardFocus);
  try {
    const bool handled = QApplication::notify(receiver, event);
    // Qt offers a key to the focused widget and its parents up to the window; unaccepted, it was left unused.
    if (event->type() == QEvent::KeyPress && !event->isAccepted() && OnUnhandledKey && receiver->isWidgetType())
      return OnUnhandledKey(*static_cast<QKeyEvent*>(event)) || handled;
    return handled;
  } catch (...) {
    HandleCurrentException();
    return true;
  }
}

int TShellApplication::Exec() {
  FExecuting = true;
  const int exitCode = QApplication::exec();
  FExecuting = false;
  return exitCode;
}

void TShellApplication::Terminate(int exitCode) {
  FTerminated = true;
  FExitCode = exitCode;
  // Outside the program's loop (a modal dialog's loop alone, before it starts or in tests) exit would make every
  // later loop return at once: Qt clears that state only where the program's loop begins and ends.
  if (FExecuting) QCoreApplication::exit(exitCode);
}

void TerminateApplication(int exitCode) {
  if (TShellApplication* application = TShellApplication::Instance())
    application->Terminate(exitCode);
  else
    QCoreApplication::exit(exitCode);
}

}  // namespace zt
