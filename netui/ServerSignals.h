#pragma once
// The signals a calculation server answers, in either mode: SIGTERM and SIGINT stop it in order, SIGHUP re-reads
// its settings. The handlers only write the signal's number into a pipe; the event loop reads it (a socket
// notifier) and calls OnStop or OnReload on the main thread.
//
// One object at a time; main thread only (the handlers run on any thread).

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace zt {

class TServerSignals : public QObject {
 public:
  explicit TServerSignals(QObject* parent = nullptr);
  // Gives the three signals their default handling back.
  ~TServerSignals() override;
  TServerSignals(const TServerSignals&) = delete;
  TServerSignals& operator=(const TServerSignals&) = delete;

  std::function<void()> OnStop;
  std::function<void()> OnReload;

 private:
  void Receive();

  int FPipe[2] = {-1, -1};
  QSocketNotifier* FNotifier = nullptr;  // child
};

// Re-reads the "Server" settings of the process's configuration manager.
void ReloadServerSettings();

}  // namespace zt
