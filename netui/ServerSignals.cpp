/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls of OnStop and OnReload from the Qt event loop. The
 * signal handler only writes the signal's number to a pipe; a notifier on the read end then runs
 * Receive, where ordinary code is allowed. The handler finds the pipe through a global, so only
 * one TServerSignals can work at a time.
 */
#include "netui/ServerSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "foundation/settings/ConfigManager.h"

namespace zt {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile int gWriteEnd = -1;

void Forward(int signal) {
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  const auto number = static_cast<unsigned char>(signal);
  if (gWriteEnd >= 0) [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &number, 1);
  errno = saved;
}

}  // namespace

TServerSignals::TServerSignals(QObject* parent) : QObject(parent) {
  if (::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("Cannot create the signal pipe");
  // Set before the handlers are installed, or an early signal would be dropped.
  gWriteEnd = FPipe[1];
  FNotifier = new QSocketNotifier(FPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] { Receive(); });
  struct sigaction action {};
  action.sa_handler = Forward;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

TServerSignals::~TServerSignals() {
  // The handlers go before the pipe closes, so later signals are not written to a closed
  // descriptor.
  for (const int signal : kSignals) ::signal(signal, SIG_DFL);
  gWriteEnd = -1;
  ::close(FPipe[0]);
  ::close(FPipe[1]);
}

void TServerSignals::Receive() {
  unsigned char number = 0;
  // The pipe does not block, so the loop ends once it is empty.
  while (::read(FPipe[0], &number, 1) == 1) {
    if (number == SIGHUP) {
      if (OnReload) OnReload();
    } else if (OnStop) {
      OnStop();
    }
  }
}

void ReloadServerSettings() {
  if (TConfigManager* manager = ConfigManager()) manager->LoadServer();
}

}  // namespace zt
