#pragma once
// The owner side of a client thread for the tests: it starts a thread and records every status it reports with
// its error text and the time, and waits for the statuses a test expects.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/OwnedObject.h"
#include "network/CalculateNetworkThread.h"

namespace zt::test {

// Short waits, so that a retry or a keep-alive comes within a test.
TNetworkClientTimings QuickTimings();

class TRecordingThreadOwner : public TOwnedObject, public ICalculateNetworkThreadOwner {
 public:
  struct TEntry {
    TNetworkConnectionStatus Status;
    std::string Text;
    std::chrono::steady_clock::time_point Time;
  };

  ~TRecordingThreadOwner() override;

  void Start(const std::string& host, std::int32_t port, const std::string& password,
             const TNetworkClientTimings& timings);
  // Stops a running thread; true when it had released its owner by the time Stop returned.
  bool Stop();
  bool Running();
  ICalculateNetworkThread* Thread();

  std::vector<TEntry> Entries();
  // Some status report was Status.
  bool Reported(TNetworkConnectionStatus status);
  // The text of the first nsDisconnected report after a login: what ended the connection ("" while none ended).
  std::string LostWith();
  // Waits up to Timeout for an entry that Matches; false when none came.
  bool WaitFor(const std::function<bool(const TEntry&)>& matches,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool WaitForStatus(TNetworkConnectionStatus status, const std::string& text = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));

  void ThreadReleased() override;
  void StatusChanged() override;

 private:
  std::mutex FSection;
  std::condition_variable FChanged;
  ICalculateNetworkThread* FThread = nullptr;
  std::vector<TEntry> FEntries;
};

// Waits up to Timeout until Condition holds.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace zt::test
