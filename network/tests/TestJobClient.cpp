/*
 * Calculates the engine's strips on one server, using a single worker thread. Start logs in,
 * registers with the network manager and launches Execute, which fills the queue through FillJobs
 * and processes its front job. FSection guards the queue, the flags and the failure text, but is
 * not held while a job starts or runs, so Stop can cancel a running job. On a stop or an
 * exception, Execute leaves the manager and then releases the remaining jobs.
 */
#include "network/tests/TestJobClient.h"

#include "engine/CalculateNetworkManager.h"

namespace zt::test {

namespace {

constexpr int kConnectTimeout = 5000;
constexpr int kLoginTimeout = 5000;
constexpr auto kIdleWait = std::chrono::milliseconds(50);

}  // namespace

TTestJobClient::TTestJobClient(std::uint16_t port, TNetworkJobPolling polling) : FPort(port), FPolling(polling) {}

TTestJobClient::~TTestJobClient() { Stop(); }

bool TTestJobClient::Start() {
  FSocket = platform::TSocketConnection::Connect("127.0.0.1", FPort, kConnectTimeout);
  FConnection = std::make_unique<TNetworkConnection>(*FSocket);
  FConnection->SendConnect();
  if (TNetworkConnection::GetResult(FConnection->ReceiveMessage(kLoginTimeout)) != neNone) return false;
  CalculateNetworkManager()->AddConnection(*this);
  // Set before the thread exists; set later, it could overwrite the false of a thread that ended
  // at once.
  FRunning = true;
  FThread = std::thread([this] { Execute(); });
  return true;
}

void TTestJobClient::Stop() {
  {
    const std::lock_guard guard(FSection);
    FStopping = true;
    for (const auto& job : FJobs) job->Cancel();
  }
  // Called outside the block above because WakeUp locks FSection itself, and a std::mutex cannot
  // be locked twice by one thread.
  WakeUp();
  if (FThread.joinable()) FThread.join();
}

std::string TTestJobClient::Failure() {
  const std::lock_guard guard(FSection);
  return FFailure;
}

void TTestJobClient::WakeUp() {
  {
    const std::lock_guard guard(FSection);
    FWoken = true;
  }
  FWakeUp.notify_all();
}

TInterfacePtr<ICalculateNetworkConnection> TTestJobClient::EngineConnection() {
  return TInterfacePtr<ICalculateNetworkConnection>(this);
}

void TTestJobClient::Execute() {
  try {
    for (;;) {
      {
        const std::lock_guard guard(FSection);
        if (FStopping) break;
      }
      if (!FillJobs()) throw std::runtime_error("Internal server error.");
      TInterfacePtr<TCalculateNetworkJob> job;
      {
        std::unique_lock guard(FSection);
        if (FJobs.empty()) {
          // The flag keeps a wake-up that came before the wait; after 50 ms the engine is asked
          // again anyway.
          FWakeUp.wait_for(guard, kIdleWait, [this] { return FWoken || FStopping; });
          FWoken = false;
          continue;
        }
        job = FJobs.front();
      }
      job->Process();
      job->ReleaseBinding();
      const std::lock_guard guard(FSection);
      // Still the job just processed: only this thread adds or removes jobs, and it adds at the
      // back.
      FJobs.pop_front();
    }
  } catch (const std::exception& e) {
    const std::lock_guard guard(FSection);
    FFailure = e.what();
  }
  CalculateNetworkManager()->RemoveConnection(*this);
  DropJobs();
  FRunning = false;
}

bool TTestJobClient::FillJobs() {
  for (;;) {
    {
      const std::lock_guard guard(FSection);
      if (FStopping || static_cast<std::int32_t>(FJobs.size()) >= kMaxJobs) return true;
    }
    auto job = MakeInterfaced<TCalculateNetworkJob>(*this, FPolling);
    switch (job->Start()) {
      case TJobStartResult::srStarted: {
        ++FJobsStarted;
        const std::lock_guard guard(FSection);
        FJobs.push_back(job);
        break;
      }
      case TJobStartResult::srNoBinding:
        return true;
      case TJobStartResult::srServerError:
        return false;
    }
  }
}

void TTestJobClient::DropJobs() {
  std::deque<TInterfacePtr<TCalculateNetworkJob>> jobs;
  {
    const std::lock_guard guard(FSection);
    // Taken out under the lock, so the bindings are released without holding it.
    jobs.swap(FJobs);
  }
  for (const auto& job : jobs) job->ReleaseBinding();
}

}  // namespace zt::test
