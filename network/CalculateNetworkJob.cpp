#include "network/CalculateNetworkJob.h"

#include "engine/calculation/CalculateNetworkManager.h"
#include "engine/calculation/Compute.h"
#include "engine/Layer.h"
#include "foundation/ScopeExit.h"
#include "foundation/streams/Stream.h"
#include "layers/Gradient.h"
#include "layers/Mapping.h"
#include "network/NetworkConnection.h"
#include "network/NetworkJobText.h"
#include "network/StripResult.h"

namespace zt {

// The client thread's hold on the job for one piece of work.
class TCalculateNetworkJob::TJobLock {
 public:
  explicit TJobLock(TCalculateNetworkJob& job) : FJob(job) { FJob.Lock(); }
  ~TJobLock() { FJob.Unlock(); }
  TJobLock(const TJobLock&) = delete;
  TJobLock& operator=(const TJobLock&) = delete;

 private:
  TCalculateNetworkJob& FJob;
};

namespace {

// No worker thread computes the strip while this lives.
class TStripLock {
 public:
  explicit TStripLock(ICalculateNetworkBinding& binding) : FBinding(binding) { FBinding.LockStrip(); }
  ~TStripLock() { FBinding.UnlockStrip(); }
  TStripLock(const TStripLock&) = delete;
  TStripLock& operator=(const TStripLock&) = delete;

 private:
  ICalculateNetworkBinding& FBinding;
};

}  // namespace

TCalculateNetworkJob::TCalculateNetworkJob(ICalculateNetworkJobOwner& owner, TNetworkJobPolling polling)
    : FOwner(owner), FConnection(owner.EngineConnection()), FPolling(polling) {}

TCalculateNetworkJob::~TCalculateNetworkJob() = default;

TJobStartResult TCalculateNetworkJob::Start() {
  std::string text;
  TNetworkMessageParametersData data;
  std::vector<std::uint8_t> start;
  // Every way out but a started job gives the binding back.
  TScopeExit releaseBinding([this] { ReleaseBinding(); });
  {
    TJobLock lock(*this);
    if (!Prepare(text, data, start)) {
      ReleaseBinding();
      releaseBinding.Release();
      return TJobStartResult::srNoBinding;
    }
  }
  // The strip may go back to the engine from here on: what the server needs is written.
  TNetworkConnection& connection = FOwner.Connection();
  std::int32_t result = SendParameterText(connection, text, data);
  if (result == neNone) {
    connection.SendCalculate(start.empty() ? nullptr : start.data(), static_cast<std::int32_t>(start.size()));
    result = connection.ReceiveResult();
  }
  if (result == neNone) {
    releaseBinding.Release();
    return TJobStartResult::srStarted;
  }
  return TJobStartResult::srServerError;
}

bool TCalculateNetworkJob::Prepare(std::string& text, TNetworkMessageParametersData& data,
                                   std::vector<std::uint8_t>& start) {
  TCalculateNetworkManager* manager = CalculateNetworkManager();
  if (!manager) return false;
  TInterfacePtr<ICalculateNetworkBinding> binding = manager->GetNetworkBinding(*this);
  if (!binding) return false;
  {
    const std::lock_guard section(FLockSection);
    FBinding = binding;
  }
  // Only the strips of a document's layers can be written for a server.
  auto* layer = dynamic_cast<TLayer*>(&binding->GetOwner());
  if (!layer) return false;
  const TStripLock locked(*binding);
  TCompute& strip = *binding->GetStrip();
  text = BuildEntryText(NetworkJobLayer(*layer), strip);
  data.FrameIndex = layer->Gradient().Controller()->FrameIndex();
  data.VirtualLeft = layer->Mapping().VirtualLeft();
  data.VirtualTop = layer->Mapping().VirtualTop();
  data.Area = strip.Area();
  TMemoryStream stream;
  SaveStartData(strip, stream);
  start.resize(static_cast<std::size_t>(stream.Size()));
  stream.SetPosition(0);
  stream.ReadBuffer(start.data(), stream.Size());
  return true;
}

void TCalculateNetworkJob::Process() {
  TNetworkConnection& connection = FOwner.Connection();
  std::int32_t polls = 0;
  bool finished = false;
  // A job whose strip went back while it waited behind the one before it is stopped before the server runs it.
  while (!finished && !IsCancelled()) {
    const bool called = connection.ReceiveCallback(FPolling.CallbackWait);
    if (IsCancelled()) break;
    ++polls;
    if (!called && polls % FPolling.StatusEvery != 0) continue;
    std::vector<std::uint8_t> data;
    if (!RequestStatus(called || polls % FPolling.DataEvery == 0, finished, data)) return;
    if (!data.empty()) LoadResult(data.data(), data.size());
  }
  ReleaseBinding();
  connection.SendStopAndReceiveResult();
}

bool TCalculateNetworkJob::RequestStatus(bool withData, bool& finished, std::vector<std::uint8_t>& data) {
  TNetworkConnection& connection = FOwner.Connection();
  double pixelsPerSec = 0;
  connection.SendRequestStatus(withData ? TNetworkStatusRequest::nrStatusAndData : TNetworkStatusRequest::nrStatusOnly);
  if (connection.ReceiveStatus(pixelsPerSec, finished, data) != neNone) return false;
  // The last data of a finished strip is never missed.
  if (finished && data.empty()) {
    connection.SendRequestStatus(TNetworkStatusRequest::nrStatusAndData);
    if (connection.ReceiveStatus(pixelsPerSec, finished, data) != neNone) return false;
  }
  FOwner.SetPixelsPerSec(pixelsPerSec);
  return true;
}

TStripResult TCalculateNetworkJob::LoadResult(const std::uint8_t* data, std::size_t size) {
  const TJobLock lock(*this);
  // While the job is locked only the client thread changes the binding.
  TInterfacePtr<ICalculateNetworkBinding> binding;
  {
    const std::lock_guard section(FLockSection);
    binding = FBinding;
  }
  if (!binding) return TStripResult::srIgnored;
  const TStripLock locked(*binding);
  // Data that describes another area, or is older than what the strip has, is dropped.
  return LoadStripResult(*binding->GetStrip(), data, size);
}

bool TCalculateNetworkJob::IsCancelled() {
  const std::lock_guard section(FLockSection);
  return !FBinding;
}

TInterfacePtr<ICalculateNetworkBinding> TCalculateNetworkJob::TakeBinding() {
  const std::lock_guard section(FLockSection);
  return std::move(FBinding);
}

void TCalculateNetworkJob::ReleaseBinding() {
  if (TInterfacePtr<ICalculateNetworkBinding> binding = TakeBinding()) binding->ReleaseStrip();
}

void TCalculateNetworkJob::Cancel() {
  TInterfacePtr<ICalculateNetworkBinding> binding;
  {
    const std::lock_guard section(FLockSection);
    if (FLocked > 0) {
      FCancelled = true;
      return;
    }
    binding = std::move(FBinding);
  }
  if (binding) binding->ReleaseStrip();
}

TInterfacePtr<ICalculateNetworkConnection> TCalculateNetworkJob::GetConnection() { return FConnection; }

void TCalculateNetworkJob::Lock() {
  {
    const std::lock_guard section(FLockSection);
    ++FLocked;
  }
  FJobLock.lock();
}

void TCalculateNetworkJob::Unlock() {
  FJobLock.unlock();
  bool release = false;
  {
    const std::lock_guard section(FLockSection);
    release = --FLocked == 0 && FCancelled;
    if (release) FCancelled = false;
  }
  if (release) ReleaseBinding();
}

}  // namespace zt
