#pragma once
// A client of one calculation server for the job tests, as small as the jobs allow: it logs in without a
// password, lends itself to the engine's network manager and runs jobs on a thread of its own, two at a time, the
// oldest processed first, as the program's client thread does. It counts the jobs it started and keeps the
// text of the exception that ended it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "network/CalculateNetworkJob.h"
#include "network/NetworkConnection.h"
#include "platform/Socket.h"

namespace zt::test {

class TTestJobClient : public TInterfacedObject, public ICalculateNetworkConnection, public ICalculateNetworkJobOwner {
 public:
  static constexpr std::int32_t kMaxJobs = 2;

  TTestJobClient(std::uint16_t port, TNetworkJobPolling polling);
  ~TTestJobClient() override;

  // Logs in and starts the thread; false when the server did not accept the client.
  bool Start();
  // Cancels the jobs, ends the thread and leaves the network manager.
  void Stop();

  std::int32_t JobsStarted() const { return FJobsStarted.load(); }
  // Empty while the thread runs or ended normally.
  std::string Failure();
  bool Running() const { return FRunning.load(); }

  void WakeUp() override;
  TNetworkConnection& Connection() override { return *FConnection; }
  TInterfacePtr<ICalculateNetworkConnection> EngineConnection() override;
  void SetPixelsPerSec(double) override {}

 private:
  void Execute();
  // Starts jobs until two run or the engine has no strip; false when the server refused one.
  bool FillJobs();
  void DropJobs();

  const std::uint16_t FPort;
  const TNetworkJobPolling FPolling;
  std::unique_ptr<platform::TSocketConnection> FSocket;
  std::unique_ptr<TNetworkConnection> FConnection;
  std::thread FThread;
  std::mutex FSection;
  std::condition_variable FWakeUp;
  bool FWoken = false;
  bool FStopping = false;
  std::deque<TInterfacePtr<TCalculateNetworkJob>> FJobs;
  std::string FFailure;
  std::atomic<std::int32_t> FJobsStarted{0};
  std::atomic<bool> FRunning{false};
};

}  // namespace zt::test
