#include "shell/ShellApplication.h"

#include <QKeyEvent>
#include <QThread>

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

void TShellApplication::Terminate(int exitCode) {
  FTerminated = true;
  FExitCode = exitCode;
  // Without a running loop, exit would only make every later loop (a modal dialog's) return at once.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(exitCode);
}

void TerminateApplication(int exitCode) {
  if (TShellApplication* application = TShellApplication::Instance())
    application->Terminate(exitCode);
  else
    QCoreApplication::exit(exitCode);
}

}  // namespace zt
