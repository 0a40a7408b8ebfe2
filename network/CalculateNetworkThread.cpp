#include "network/CalculateNetworkThread.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/calculation/CalculateNetworkManager.h"
#include "foundation/threads/CommonEvent.h"
#include "foundation/threads/CommonThread.h"
#include "network/NetworkConnection.h"
#include "network/NetworkDigest.h"
#include "network/NetworkStack.h"
#include "platform/Socket.h"

namespace zt {
namespace {

// "Cannot assign requested address.": a port that no TCP connection can have.
constexpr int kSocketErrorBadAddress = 10049;
constexpr std::int32_t kMaxPort = 65535;
// Jobs a server holds of one client: one calculating and one loaded behind it.
constexpr std::size_t kMaxJobs = 2;

// Milliseconds on the steady clock, on the scale of TNetworkConnection's last communication time.
std::uint32_t TickCount() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// What the engine holds of a client thread: its wake-up. Reference counted, so that a registration or a job
// that outlives the thread still points at something whole.
class TNetworkThreadWakeUp : public TInterfacedObject, public ICalculateNetworkConnection {
 public:
  void WakeUp() override { FEvent.SetEvent(); }
  // True when woken within Milliseconds.
  bool Wait(int milliseconds) {
    return FEvent.WaitFor(static_cast<std::uint32_t>(milliseconds)) == TWaitResult::wrSignaled;
  }

 private:
  TCommonEvent FEvent{TCommonEventType::etAutoReset};
};

class TCalculateNetworkThread final : public TGeneralOwnedLockedThread,
                                      public ICalculateNetworkThread,
                                      public ICalculateNetworkJobOwner {
 public:
  TCalculateNetworkThread(ICalculateNetworkThreadOwner& owner, const std::string& host, std::int32_t port,
                          const std::string& password, const TNetworkClientTimings& timings);
  ~TCalculateNetworkThread() override;

  std::string GetErrorMessage() override;
  double GetPixelsPerSec() override;
  TDateTime GetStartTime() override;
  TNetworkConnectionStatus GetStatus() override;
  void Stop() override;

  TNetworkConnection& Connection() override { return *FConnection; }
  TInterfacePtr<ICalculateNetworkConnection> EngineConnection() override { return FWakeUp; }
  void SetPixelsPerSec(double value) override;

 protected:
  void Execute() override;

 private:
  // Logs in when not connected; the outcome is the status.
  void Connect();
  // Opens the connection and runs the login exchange; the server's result (0: logged in).
  std::int32_t Login();
  // Starts jobs until two run or the engine has no strip to give.
  void FillJobs();
  std::size_t JobCount();
  // Processes the oldest job to its end and drops it.
  void ProcessFirstJob();
  // Gives the strips of all jobs back to the engine and drops the jobs.
  void FreeJobs();
  // Waits for work; on a quiet connection checks that the server is still there.
  void WaitIdle();
  void CheckConnection();
  // When connected: unregisters, closes the connection and reports Text.
  void Disconnect(const std::string& text);
  void CloseConnection();
  void SetStatus(TNetworkConnectionStatus status, const std::string& text);

  const std::string FHost;
  const std::int32_t FPort;
  const std::string FPassword;
  const TNetworkClientTimings FTimings;
  const TInterfacePtr<TNetworkThreadWakeUp> FWakeUp = MakeInterfaced<TNetworkThreadWakeUp>();

  // Used by the network thread only; the message connection lives inside the socket's lifetime.
  std::unique_ptr<platform::TSocketConnection> FSocket;
  std::unique_ptr<TNetworkConnection> FConnection;
  // Logged in and registered with the engine.
  bool FConnected = false;

  // Under the thread's lock.
  ICalculateNetworkThreadOwner* FOwner;
  TNetworkConnectionStatus FStatus = TNetworkConnectionStatus::nsDisconnected;
  std::string FErrorMessage;
  TDateTime FStartTime = 0;
  double FPixelsPerSec = 0;
  // Oldest first. Changed by the network thread, cancelled by Stop.
  std::vector<TInterfacePtr<TCalculateNetworkJob>> FJobs;
};

TCalculateNetworkThread::TCalculateNetworkThread(ICalculateNetworkThreadOwner& owner, const std::string& host,
                                                 std::int32_t port, const std::string& password,
                                                 const TNetworkClientTimings& timings)
    : TGeneralOwnedLockedThread(true),
      FHost(host),
      FPort(port),
      FPassword(password),
      FTimings(timings),
      FOwner(&owner) {
  SetFreeOnTerminate(true);
  SetPriority(TThreadPriority::tpLower);
}

TCalculateNetworkThread::~TCalculateNetworkThread() {
  {
    TLockGuard guard(*this);
    if (FOwner) std::exchange(FOwner, nullptr)->ThreadReleased();
  }
  FreeJobs();
}

std::string TCalculateNetworkThread::GetErrorMessage() {
  TLockGuard guard(*this);
  return FErrorMessage;
}

double TCalculateNetworkThread::GetPixelsPerSec() {
  TLockGuard guard(*this);
  return FPixelsPerSec;
}

TDateTime TCalculateNetworkThread::GetStartTime() {
  TLockGuard guard(*this);
  return FStartTime;
}

TNetworkConnectionStatus TCalculateNetworkThread::GetStatus() {
  TLockGuard guard(*this);
  return FStatus;
}

void TCalculateNetworkThread::SetPixelsPerSec(double value) {
  TLockGuard guard(*this);
  FPixelsPerSec = value;
}

void TCalculateNetworkThread::Stop() {
  if (TCalculateNetworkManager* manager = CalculateNetworkManager()) manager->RemoveConnection(*FWakeUp);
  std::vector<TInterfacePtr<TCalculateNetworkJob>> jobs;
  {
    // The thread may free itself as soon as the lock is free again: nothing of it is touched after that.
    TLockGuard guard(*this);
    Terminate();
    if (FOwner) std::exchange(FOwner, nullptr)->ThreadReleased();
    jobs = FJobs;
    FWakeUp->WakeUp();
  }
  // Their strips go back now (the engine's locks are not taken under ours); the thread drops the jobs after its
  // current step.
  for (const auto& job : jobs) job->Cancel();
}

void TCalculateNetworkThread::Execute() {
  while (!Terminated()) {
    Connect();
    if (FConnected && !Terminated()) {
      // Whatever goes wrong on a connection ends that connection, never the thread: the engine must not keep a
      // registration of a thread that no longer serves it.
      try {
        FillJobs();
        if (FConnected && !Terminated()) {
          if (JobCount() == 0)
            WaitIdle();
          else
            ProcessFirstJob();
        }
      } catch (const std::exception& e) {
        Disconnect(NetworkExceptionText(e));
      }
    }
    if (!FConnected && !Terminated()) FWakeUp->Wait(FTimings.RetryInterval);
  }
  Disconnect("");
}

void TCalculateNetworkThread::Connect() {
  if (FConnected) return;
  SetStatus(TNetworkConnectionStatus::nsConnecting, "");
  std::this_thread::sleep_for(std::chrono::milliseconds(FTimings.ConnectingDelay));
  try {
    const std::int32_t result = Login();
    if (result != neNone) {
      CloseConnection();
      SetStatus(TNetworkConnectionStatus::nsDisconnected, NetworkErrorText(result));
      return;
    }
    if (TCalculateNetworkManager* manager = CalculateNetworkManager()) manager->AddConnection(*FWakeUp);
    FConnected = true;
    SetStatus(TNetworkConnectionStatus::nsConnected, "");
  } catch (const std::exception& e) {
    // A login that failed halfway leaves nothing open for the next attempt.
    CloseConnection();
    SetStatus(TNetworkConnectionStatus::nsDisconnected, NetworkExceptionText(e));
  }
}

std::int32_t TCalculateNetworkThread::Login() {
  CloseConnection();
  if (FPort < 0 || FPort > kMaxPort) throw platform::ESocketError(kSocketErrorBadAddress);
  FSocket = platform::TSocketConnection::Connect(FHost, static_cast<std::uint16_t>(FPort), FTimings.ConnectTimeout);
  FConnection = std::make_unique<TNetworkConnection>(*FSocket);
  FConnection->SendConnect();
  const TNetworkMessage reply = FConnection->ReceiveMessage(TNetworkConnection::kNoWait);
  if (!reply.Is(TNetworkMessageKind::nmRequestAuthenticate)) return TNetworkConnection::GetResult(reply);
  // A challenge too short to hold its bytes is no challenge.
  if (reply.Size() < kNetworkDigestMessageSize) return neProtocol;
  TNetworkDigestData challenge;
  std::memcpy(challenge.data(), reply.Bytes() + kNetworkHeaderSize, challenge.size());
  TNetworkDigest digest;
  digest.SetData(challenge);
  digest.HashPassword(FPassword);
  FConnection->SendAuthenticate(digest.Data());
  return FConnection->ReceiveResult();
}

void TCalculateNetworkThread::FillJobs() {
  std::this_thread::sleep_for(std::chrono::milliseconds(FTimings.FillDelay));
  while (JobCount() < kMaxJobs && !Terminated()) {
    // A job that does not start holds no strip.
    const auto job = MakeInterfaced<TCalculateNetworkJob>(*this, FTimings.Polling);
    switch (job->Start()) {
      case TJobStartResult::srStarted: {
        TLockGuard guard(*this);
        FJobs.push_back(job);
        break;
      }
      case TJobStartResult::srNoBinding:
        return;
      case TJobStartResult::srServerError:
        Disconnect("Internal server error.");
        return;
    }
  }
}

std::size_t TCalculateNetworkThread::JobCount() {
  TLockGuard guard(*this);
  return FJobs.size();
}

void TCalculateNetworkThread::ProcessFirstJob() {
  SetStatus(TNetworkConnectionStatus::nsCalculating, "");
  TInterfacePtr<TCalculateNetworkJob> job;
  {
    TLockGuard guard(*this);
    job = FJobs.front();
  }
  job->Process();
  {
    TLockGuard guard(*this);
    FJobs.erase(FJobs.begin());
  }
  job->ReleaseBinding();
}

void TCalculateNetworkThread::FreeJobs() {
  std::vector<TInterfacePtr<TCalculateNetworkJob>> jobs;
  {
    TLockGuard guard(*this);
    jobs.swap(FJobs);
  }
  for (const auto& job : jobs) job->ReleaseBinding();
}

void TCalculateNetworkThread::WaitIdle() {
  SetStatus(TNetworkConnectionStatus::nsConnected, "");
  if (!FWakeUp->Wait(FTimings.RetryInterval)) CheckConnection();
}

void TCalculateNetworkThread::CheckConnection() {
  try {
    FSocket->CheckForDisconnect();
    const std::uint32_t quiet = TickCount() - FConnection->LastCommunicationTime();
    if (quiet > static_cast<std::uint32_t>(FTimings.KeepAliveInterval)) {
      FConnection->SendKeepAlive();
      FConnection->ReceiveResult();
    }
  } catch (const std::exception&) {
    Disconnect("Connection lost.");
  }
}

void TCalculateNetworkThread::Disconnect(const std::string& text) {
  if (!FConnected) return;
  if (TCalculateNetworkManager* manager = CalculateNetworkManager()) manager->RemoveConnection(*FWakeUp);
  CloseConnection();
  FConnected = false;
  FreeJobs();
  SetStatus(TNetworkConnectionStatus::nsDisconnected, text);
}

void TCalculateNetworkThread::CloseConnection() {
  if (FSocket) FSocket->Shutdown();
  FConnection.reset();
  FSocket.reset();
}

void TCalculateNetworkThread::SetStatus(TNetworkConnectionStatus status, const std::string& text) {
  TLockGuard guard(*this);
  if (status == FStatus) return;
  if (FStatus == TNetworkConnectionStatus::nsConnecting && status == TNetworkConnectionStatus::nsConnected)
    FStartTime = Now();
  FStatus = status;
  FErrorMessage = text;
  if (FOwner) FOwner->StatusChanged();
}

}  // namespace

ICalculateNetworkThread* CreateCalculateNetworkThread(ICalculateNetworkThreadOwner& owner, const std::string& host,
                                                      std::int32_t port, const std::string& password,
                                                      const TNetworkClientTimings& timings) {
  // Its failures are worded for users from the first attempt on.
  InstallNetworkStack();
  auto* thread = new TCalculateNetworkThread(owner, host, port, password, timings);
  thread->Resume();
  return thread;
}

std::string NetworkExceptionText(const std::exception& exception) {
  if (dynamic_cast<const platform::EConnectionClosed*>(&exception) != nullptr) return "Connection lost.";
  return exception.what();
}

}  // namespace zt
