#pragma once
// TCalculateNetworkJob: one strip of a running layer calculation, calculated on a calculation server. A client
// thread (one per server) makes jobs: Start takes a strip from the engine's network manager, sends the job text
// and the strip's start data, Process polls the server and loads what it returns into the strip, until the
// server has finished it or the engine no longer needs it.
//
// Ownership: jobs are reference counted. The client thread holds its jobs; while a job holds a strip, the
// engine's binding holds the job too, so whoever drops a job calls ReleaseBinding first (it gives the strip back
// and ends that cycle). The job holds the thread's engine-side connection by count, so the engine may ask a job
// for its connection while the thread goes.
//
// Threads: Start, Process, LoadResult and ReleaseBinding run on the client thread and are the only calls that
// use the owner. Cancel and GetConnection come from anywhere (the engine calls Cancel under its own lock) and
// never wait. The job's lock has two levels: the client thread locks the job while it prepares it or loads
// data into its strip (and then takes the engine's locks); a cancel that arrives meanwhile is only noted, and
// the strip goes back when the last lock is released. So a job is never torn from its strip halfway and the
// engine never waits for the server.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/calculation/CalculateNetwork.h"
#include "foundation/Interface.h"
#include "network/NetworkMessages.h"
#include "network/StripResult.h"

namespace zt {

class TNetworkConnection;

// What a job needs of the client thread that owns it; used on the client thread only.
class ICalculateNetworkJobOwner {
 public:
  // The logged-in connection to the server.
  virtual TNetworkConnection& Connection() = 0;
  // The thread as the engine knows it; the job keeps this reference.
  virtual TInterfacePtr<ICalculateNetworkConnection> EngineConnection() = 0;
  // The server's speed, from every status reply.
  virtual void SetPixelsPerSec(double value) = 0;

 protected:
  ~ICalculateNetworkJobOwner() = default;
};

// How often a job asks the server while it calculates: it waits for the server's call in steps of CallbackWait
// milliseconds, asks for the status every StatusEvery steps and for data every DataEvery steps (at once after a
// call). Tests shorten them.
struct TNetworkJobPolling {
  int CallbackWait = 250;
  int StatusEvery = 10;
  int DataEvery = 40;
};

enum class TJobStartResult : std::uint8_t {
  srStarted,
  // The engine had no strip to give; nothing was sent.
  srNoBinding,
  // The server refused the text or the start.
  srServerError,
};

class TCalculateNetworkJob : public TInterfacedObject, public ICalculateNetworkJob {
 public:
  explicit TCalculateNetworkJob(ICalculateNetworkJobOwner& owner, TNetworkJobPolling polling = {});
  ~TCalculateNetworkJob() override;
  TCalculateNetworkJob(const TCalculateNetworkJob&) = delete;
  TCalculateNetworkJob& operator=(const TCalculateNetworkJob&) = delete;

  // Takes a strip and starts it on the server ("PARM", resent with the text when the server does not have it,
  // then "CALC"). The socket layer's exceptions pass on.
  TJobStartResult Start();
  // Polls the server until it has finished the strip or the job lost its strip, loading the data it returns;
  // then gives the strip back and stops the server's calculation ("STOP"). Returns at once, without "STOP", when
  // a status request fails. The socket layer's exceptions and those of malformed data pass on.
  void Process();
  // Loads one block of the server's status data into the strip: only while the job holds it, and only what
  // describes the strip's own area and is newer than what the strip has (srIgnored without a strip).
  TStripResult LoadResult(const std::uint8_t* data, std::size_t size);
  // The job holds no strip.
  bool IsCancelled();
  // Gives the strip back to the engine, which continues it from the last data loaded. Later calls do nothing.
  void ReleaseBinding();

  void Cancel() override;
  TInterfacePtr<ICalculateNetworkConnection> GetConnection() override;

 private:
  class TJobLock;

  // The lock of the client thread's own work on the job (counted with its waiters).
  void Lock();
  // Releases the strip when a cancel came while the job was locked.
  void Unlock();
  // Under the job's lock: takes a strip and writes its text and start data; false without a strip.
  bool Prepare(std::string& text, TNetworkMessageParametersData& data, std::vector<std::uint8_t>& start);
  // "RQST" and its "STAT"; false when the server answered with anything else.
  bool RequestStatus(bool withData, bool& finished, std::vector<std::uint8_t>& data);
  // Takes the binding out, under FLockSection.
  TInterfacePtr<ICalculateNetworkBinding> TakeBinding();

  ICalculateNetworkJobOwner& FOwner;
  const TInterfacePtr<ICalculateNetworkConnection> FConnection;
  const TNetworkJobPolling FPolling;
  // The client thread's lock, held while it prepares the job or loads data into its strip.
  std::mutex FJobLock;
  // Guards the three fields below; never held while calling out.
  std::mutex FLockSection;
  TInterfacePtr<ICalculateNetworkBinding> FBinding;
  std::int32_t FLocked = 0;
  bool FCancelled = false;
};

}  // namespace zt
