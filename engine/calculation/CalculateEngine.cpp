#include "engine/calculation/CalculateEngine.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/calculation/CalculateManager.h"
#include "engine/calculation/Compute.h"
#include "engine/LayerImage.h"
#include "engine/calculation/LayerStatistics.h"
#include "engine/calculation/ResumeState.h"
#include "foundation/streams/Stream.h"

namespace zt {

namespace {

constexpr std::int32_t kResumeStateVersion = 0;
constexpr auto kBindingPollInterval = std::chrono::milliseconds(10);
// Every strip runs the GLOBAL code once: a split pays only when the time it would add stays well below what is
// left to do (milliseconds).
constexpr std::int64_t kSplitMargin = 10;

std::int32_t RoundUpToGranularity(std::int32_t width) {
  const std::int32_t g = TCalculateEngine::kStripGranularity;
  return width <= 0 ? g : ((width - 1) / g + 1) * g;
}

// The rows a pass of Strip steps over: every row for the linear method and anti-aliasing, else the spacing of
// the pass's rows of blocks.
std::int32_t RowStep(TCompute& strip) {
  if (strip.Method() == fmLinear || strip.AntiAliasing().Enabled()) return 1;
  std::int32_t step = 1 << std::max(strip.LastPass(), 0);
  if (strip.LastPass() < strip.NumPasses()) step *= 2;
  return step;
}

// A strip lent to a network job. The engine keeps it until the job releases it.
class TCalculateNetworkBinding : public TInterfacedLockedObject, public ICalculateNetworkBinding {
 public:
  TCalculateNetworkBinding(ICalculateNetworkEngine& engine, ICalculateNetworkJob& job, TCompute* strip)
      : FEngine(engine), FJob(&job), FStrip(strip) {}

  void Cancel() override {
    if (TInterfacePtr<ICalculateNetworkJob> job = GetJob()) job->Cancel();
  }
  TInterfacePtr<ICalculateNetworkJob> GetJob() override {
    TLockGuard guard(*this);
    return FJob;
  }
  TCompute* GetStrip() override { return FStrip; }
  ICalculateEngineOwner& GetOwner() override { return FEngine.GetOwner(); }
  void LockStrip() override { FEngine.LockNetworkStrip(FStrip); }
  void UnlockStrip() override { FEngine.UnlockNetworkStrip(FStrip); }
  void ReleaseStrip() override {
    TInterfacePtr<ICalculateNetworkJob> job;
    {
      TLockGuard guard(*this);
      if (!FJob) return;
      job = std::move(FJob);
    }
    FEngine.RemoveNetworkBinding(*this);
  }

 private:
  ICalculateNetworkEngine& FEngine;
  TInterfacePtr<ICalculateNetworkJob> FJob;
  TCompute* const FStrip;
};

}  // namespace

// Holds the counted engine lock.
class TCalculateEngine::TEngineLock {
 public:
  enum TOnceNoStripIsLocked { kOnceNoStripIsLocked };
  explicit TEngineLock(TCalculateEngine& engine) : FEngine(engine) { FEngine.EngineLock(); }
  TEngineLock(TCalculateEngine& engine, TOnceNoStripIsLocked) : FEngine(engine) { FEngine.LockUnlessStripLocked(); }
  ~TEngineLock() { FEngine.EngineUnlock(); }
  TEngineLock(const TEngineLock&) = delete;
  TEngineLock& operator=(const TEngineLock&) = delete;

 private:
  TCalculateEngine& FEngine;
};

TInterfacePtr<ICalculateEngine> CreateCalculateEngine(ICalculateEngineOwner& owner, TLayerStatistics& statistics) {
  ICalculatePolicy& policy = owner.GetPolicy();
  TInterfacePtr<ICalculatePolicyManager> policyManager = policy.GetPolicyManager();
  if (!policyManager) {
    policyManager = MakeInterfaced<TCalculateManager>(policy);
    policy.SetPolicyManager(policyManager);
  }
  auto manager = InterfaceCast<ICalculateManager>(policyManager);
  return MakeInterfaced<TCalculateEngine>(owner, statistics, std::move(manager));
}

TCalculateEngine::TCalculateEngine(ICalculateEngineOwner& owner, TLayerStatistics& statistics,
                                   TInterfacePtr<ICalculateManager> manager)
    : FOwner(owner), FStatistics(statistics), FManager(std::move(manager)) {}

TCalculateEngine::~TCalculateEngine() {
  Stop();
  // A thread that released the last strip may still be reporting the end of the run.
  for (;;) {
    {
      TLockGuard guard(*this);
      if (FLiveBindings == 0) break;
    }
    std::this_thread::sleep_for(kBindingPollInterval);
  }
}

void TCalculateEngine::EngineLock() {
  Lock();
  ++FLockCount;
}

void TCalculateEngine::EngineUnlock() {
  bool finish = false;
  bool abandon = false;
  if (--FLockCount == 0) {
    finish = std::exchange(FFinishOnUnlock, false);
    abandon = std::exchange(FAbandonOnUnlock, false);
  }
  Unlock();
  if (!finish && !abandon) return;
  FManager->RemoveEngine(*this);
  if (finish)
    FOwner.Finished();
  else
    FOwner.Abandoned();
}

// ---- the layer's side ----

void TCalculateEngine::Reset() {
  TEngineLock lock(*this);
  FStrips.clear();
  FFailed.clear();
  FStripSize = 0;
  FCapacity = 0;
  FTimer.Start();
  FIsTimerValid = true;
}

void TCalculateEngine::SaveResumeState(TStream& stream) {
  TEngineLock lock(*this);
  WriteResumeInt32(stream, kResumeStateVersion);
  WriteResumeInt32(stream, FStripSize);
  WriteResumeInt32(stream, static_cast<std::int32_t>(FStrips.size()));
  for (const auto& strip : FStrips) strip->SaveResumeState(stream);
}

void TCalculateEngine::LoadResumeState(TStream& stream, const TRect& bounds) {
  if (ReadResumeInt32(stream) != kResumeStateVersion) throw EResumeStateError();
  const std::int32_t stripSize = ReadResumeInt32(stream);
  const std::int32_t count = ReadResumeInt32(stream);
  // The state comes from files and servers: a count no layout of this image can have (two rectangles' worth of
  // the narrowest strips) is refused before a strip is made for it.
  const std::int32_t width = FOwner.GetImage().Width();
  const std::int64_t maxCount = 2 * ((static_cast<std::int64_t>(width) + kStripGranularity - 1) / kStripGranularity);
  if (count < 0 || count > maxCount || stripSize < 0 || stripSize % kStripGranularity != 0 ||
      (count > 0 && stripSize == 0))
    throw EResumeStateError();
  std::vector<std::unique_ptr<TCompute>> strips;
  strips.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    std::unique_ptr<TCompute> strip = FOwner.CreateCompute();
    strip->LoadResumeState(stream);
    CheckComputeResumeState({strip->Area(), strip->Status(), strip->LastPass(), strip->LastPixel()}, bounds);
    // No thread holds it here: one that was bound when the state was saved goes again from its start.
    if (strip->Status() == TComputeStatus::csComputing) {
      strip->SetStatus(TComputeStatus::csEmpty);
      strip->SetLastPass(-1);
    }
    strips.push_back(std::move(strip));
  }
  Reset();
  TEngineLock lock(*this);
  FIsTimerValid = false;
  FStrips = std::move(strips);
  FStripSize = stripSize;
}

void TCalculateEngine::Start(const TRect& r1, const TRect& r2, TCalculateOptions options) {
  {
    TEngineLock lock(*this);
    FAreas = {r1, r2};
    FOptions = options;
    FCapacity = 0;
    FLimit = 0;
    FNetworkLimit = 0;
    FFailed.clear();
    FRunEnded = false;
    FStopping = false;
    // Strips kept from a resume state may all be finished (a crafted state that still claims work left): no
    // thread would take one and report the end, so the run ends here, when the lock is released.
    if (!FStrips.empty() && !HasUnfinishedStrip()) {
      FFinishOnUnlock = FRunEnded = true;
      return;
    }
  }
  FManager->AddEngine(*this);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool TCalculateEngine::Stop() {
  {
    TEngineLock lock(*this);
    FStopping = true;
  }
  FManager->RemoveEngine(*this);
  return CancelAll();
}

std::vector<TCalculateEngine::TStripInfo> TCalculateEngine::Strips() {
  TEngineLock lock(*this);
  std::vector<TStripInfo> strips;
  for (const auto& strip : FStrips) {
    // The thread computing a strip moves its resume position as it goes.
    if (strip->Status() == TComputeStatus::csComputing)
      strips.push_back({strip->Area(), strip->Status(), -1, {}});
    else
      strips.push_back({strip->Area(), strip->Status(), strip->LastPass(), strip->LastPixel()});
  }
  return strips;
}

std::int32_t TCalculateEngine::StripSize() {
  TEngineLock lock(*this);
  return FStripSize;
}

std::int32_t TCalculateEngine::Limit() {
  TEngineLock lock(*this);
  return FLimit;
}

std::int32_t TCalculateEngine::NetworkLimit() {
  TEngineLock lock(*this);
  return FNetworkLimit;
}

std::int32_t TCalculateEngine::NetworkBindingCount() {
  TEngineLock lock(*this);
  return static_cast<std::int32_t>(FNetworkBindings.size());
}

// ---- the manager's and the threads' side ----

std::int32_t TCalculateEngine::GetPriority() { return FOwner.GetPriority(); }

void TCalculateEngine::LockUnlessStripLocked() {
  for (;;) {
    EngineLock();
    if (!FLockedStrip.load()) return;
    EngineUnlock();
    std::this_thread::sleep_for(kBindingPollInterval);
  }
}

std::unique_ptr<TCalculateBinding> TCalculateEngine::AddBinding(TCalculateThread& thread) {
  for (;;) {
    bool split = false;
    {
      TEngineLock lock(*this, TEngineLock::kOnceNoStripIsLocked);
      if (static_cast<std::int32_t>(FBindings.size()) >= FLimit) return nullptr;
      if (TCompute* strip = ChooseStrip(false)) {
        auto binding = std::make_unique<TCalculateBinding>(*this, thread, strip);
        FBindings.push_back(binding.get());
        ++FLiveBindings;
        if (strip->Status() == TComputeStatus::csInterrupted) strip->SetResumable(true);
        strip->SetStatus(TComputeStatus::csComputing);
        return binding;
      }
      split = FStripSize > kStripGranularity && SplitPays();
    }
    if (!split) return nullptr;
    LayoutStrips(-1);
  }
}

bool TCalculateEngine::SplitPays() {
  std::int64_t processed = 0;
  std::int64_t total = 0;
  FStatistics.Lock();
  processed = std::max(FStatistics.Processed(), 1);
  total = FStatistics.Total();
  FStatistics.Unlock();
  const std::int64_t remaining = static_cast<std::int64_t>(FTimer.Interval()) * (total - processed) / processed;
  std::int64_t computing = 0;
  std::int64_t globalTime = 0;
  for (const auto& strip : FStrips) {
    if (strip->Status() == TComputeStatus::csComputing) ++computing;
    if (strip->Status() == TComputeStatus::csFinished) globalTime = strip->GlobalTime();
  }
  return computing > 0 && (computing + 1) * globalTime + kSplitMargin < remaining / 2;
}

TInterfacePtr<ICalculateNetworkBinding> TCalculateEngine::AddNetworkBinding(ICalculateNetworkJob& job) {
  TEngineLock lock(*this, TEngineLock::kOnceNoStripIsLocked);
  // The limit counts connections: one that works here already may queue a second job, but its second job
  // never takes the place of another connection.
  const std::vector<const ICalculateNetworkConnection*> working = WorkingConnections();
  const TInterfacePtr<ICalculateNetworkConnection> connection = job.GetConnection();
  if (std::find(working.begin(), working.end(), connection.get()) == working.end() &&
      static_cast<std::int32_t>(working.size()) >= FNetworkLimit)
    return nullptr;
  TCompute* strip = ChooseStrip(true);
  if (!strip) return nullptr;
  TInterfacePtr<ICalculateNetworkBinding> binding = MakeInterfaced<TCalculateNetworkBinding>(*this, job, strip);
  FNetworkBindings.push_back(binding);
  ++FLiveBindings;
  return binding;
}

TCompute* TCalculateEngine::ChooseStrip(bool forNetwork) {
  constexpr std::int32_t kFree = 200000;
  constexpr std::int32_t kNotChosen = -2;
  TCompute* best = nullptr;
  std::int32_t bestScore = kNotChosen;
  for (const auto& strip : FStrips) {
    std::int32_t score = kNotChosen;
    switch (strip->Status()) {
      case TComputeStatus::csFinished:
        break;
      case TComputeStatus::csComputing:
        // A job may take over a strip a thread computes, but only when nothing better is left.
        if (forNetwork) score = -1;
        break;
      case TComputeStatus::csEmpty:
      case TComputeStatus::csInterrupted:
        if (!Failed(strip.get())) score = NetworkScore(strip.get());
        break;
    }
    if (score > bestScore) {
      best = strip.get();
      bestScore = score;
      if (score == kFree) break;
    }
  }
  return best;
}

// Free strips first, then those of connections with more than one job queued, and among equals the one bound
// most recently.
std::int32_t TCalculateEngine::NetworkScore(const TCompute* strip) const {
  for (std::size_t i = 0; i < FNetworkBindings.size(); ++i) {
    if (FNetworkBindings[i]->GetStrip() != strip) continue;
    auto score = static_cast<std::int32_t>(i);
    const TInterfacePtr<ICalculateNetworkJob> job = FNetworkBindings[i]->GetJob();
    const TInterfacePtr<ICalculateNetworkConnection> connection = job ? job->GetConnection() : nullptr;
    for (std::size_t j = 0; connection && j < i; ++j) {
      const TInterfacePtr<ICalculateNetworkJob> other = FNetworkBindings[j]->GetJob();
      if (other && other->GetConnection().get() == connection.get()) {
        score += 100000;
        break;
      }
    }
    return score;
  }
  return 200000;
}

bool TCalculateEngine::Failed(const TCompute* strip) const {
  return std::find(FFailed.begin(), FFailed.end(), strip) != FFailed.end();
}

bool TCalculateEngine::HasUnfinishedStrip() const {
  return std::any_of(FStrips.begin(), FStrips.end(),
                     [](const auto& strip) { return strip->Status() != TComputeStatus::csFinished; });
}

void TCalculateEngine::UpdateBindings(std::int32_t limit, std::int32_t networkLimit) {
  {
    // The start options hold at every share-out: a layer laid out for several threads still reads images only
    // this computer has.
    TEngineLock lock(*this);
    if (HasOption(FOptions, TCalculateOption::coForceSingleThreaded)) {
      limit = std::min(limit, 1);
      networkLimit = 0;
    }
    if (HasOption(FOptions, TCalculateOption::coForceLocalThreads)) networkLimit = 0;
  }
  LayoutStrips(networkLimit == 0 ? limit : 4 * (limit + networkLimit));
  const bool active = FOwner.GetPolicy().GetActive();
  TEngineLock lock(*this);
  for (std::size_t i = 0; i < FBindings.size(); ++i) {
    if (static_cast<std::int32_t>(i) < limit)
      FBindings[i]->SetActive(active);
    else
      FBindings[i]->Cancel();
  }
  // The jobs of the connections beyond the new share go, the connections bound first stay.
  const std::vector<const ICalculateNetworkConnection*> working = WorkingConnections();
  const std::vector<TInterfacePtr<ICalculateNetworkBinding>> bindings = FNetworkBindings;
  for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
    const auto position = std::find(working.begin(), working.end(), ConnectionOf(**it)) - working.begin();
    if (position >= networkLimit) (*it)->Cancel();
  }
  FLimit = limit;
  FNetworkLimit = networkLimit;
}

const ICalculateNetworkConnection* TCalculateEngine::ConnectionOf(ICalculateNetworkBinding& binding) {
  const TInterfacePtr<ICalculateNetworkJob> job = binding.GetJob();
  // A job keeps its connection while the engine can reach it.
  return job ? job->GetConnection().get() : nullptr;
}

std::vector<const ICalculateNetworkConnection*> TCalculateEngine::WorkingConnections() const {
  std::vector<const ICalculateNetworkConnection*> connections;
  for (const auto& binding : FNetworkBindings) {
    const ICalculateNetworkConnection* connection = ConnectionOf(*binding);
    if (connection && std::find(connections.begin(), connections.end(), connection) == connections.end())
      connections.push_back(connection);
  }
  return connections;
}

void TCalculateEngine::CancelNetworkBindings() {
  // A job may release its binding inside Cancel, which changes the list.
  const std::vector<TInterfacePtr<ICalculateNetworkBinding>> bindings = FNetworkBindings;
  for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) (*it)->Cancel();
}

void TCalculateEngine::ComputeStrip(TCalculateBinding& binding) { binding.Strip()->Compute(); }

void TCalculateEngine::TerminateStrip(TCalculateBinding& binding) { binding.Strip()->Terminate(); }

void TCalculateEngine::StripFailed(TCalculateBinding& binding, const std::exception&) {
  TEngineLock lock(*this);
  FFailed.push_back(binding.Strip());
}

void TCalculateEngine::RemoveBinding(TCalculateBinding& binding) {
  {
    TEngineLock lock(*this);
    TCompute* strip = binding.Strip();
    if (Failed(strip)) {
      // Nothing of it counts: it starts again from its first pixel when a later run binds it.
      strip->SetStatus(TComputeStatus::csEmpty);
      strip->SetResumable(false);
      strip->SetLastPass(-1);
    } else {
      strip->SetStatus(strip->Resumable() ? TComputeStatus::csInterrupted : TComputeStatus::csFinished);
    }
    FBindings.erase(std::find(FBindings.begin(), FBindings.end(), &binding));
    // A network job waits to load its results into the strip.
    if (strip == FLockedStrip.load()) FLockedEvent.SetEvent();
    BindingReleased();
  }
  TEngineLock lock(*this);
  --FLiveBindings;
}

void TCalculateEngine::RemoveNetworkBinding(ICalculateNetworkBinding& binding) {
  {
    TEngineLock lock(*this);
    // Held until the lock is free, so that the binding outlives its own removal.
    TInterfacePtr<ICalculateNetworkBinding> removed;
    const auto found = std::find_if(FNetworkBindings.begin(), FNetworkBindings.end(),
                                    [&](const auto& b) { return b.get() == &binding; });
    if (found == FNetworkBindings.end()) return;
    removed = std::move(*found);
    FNetworkBindings.erase(found);
    BindingReleased();
  }
  TEngineLock lock(*this);
  --FLiveBindings;
}

void TCalculateEngine::BindingReleased() {
  if (!FBindings.empty()) return;
  // A job loading into a strip may finish it.
  while (FLockedStrip.load()) std::this_thread::sleep_for(kBindingPollInterval);
  if (!FRunEnded) {
    const bool allDone = std::all_of(FStrips.begin(), FStrips.end(), [this](const auto& s) {
      return s->Status() == TComputeStatus::csFinished || Failed(s.get());
    });
    if (allDone && !FNetworkBindings.empty()) {
      // Their work is no longer needed; the last of them to leave ends the run.
      CancelNetworkBindings();
    } else if (allDone && !HasUnfinishedStrip()) {
      FFinishOnUnlock = FRunEnded = true;
    } else if (allDone && !FStopping) {
      FAbandonOnUnlock = FRunEnded = true;
    }
  }
  if (FCancelling && FBindings.empty() && FNetworkBindings.empty()) FCancelEvent.SetEvent();
}

void TCalculateEngine::LockNetworkStrip(TCompute* strip) {
  LockUnlessStripLocked();
  FLockedStrip.store(strip);
  if (strip->Status() != TComputeStatus::csComputing) {
    EngineUnlock();
    return;
  }
  const auto found = std::find_if(FBindings.begin(), FBindings.end(),
                                  [strip](const TCalculateBinding* b) { return b->Strip() == strip; });
  const bool bound = found != FBindings.end();
  if (bound) (*found)->Cancel();
  EngineUnlock();
  if (bound) FLockedEvent.WaitFor();
}

void TCalculateEngine::UnlockNetworkStrip(TCompute*) { FLockedStrip.store(nullptr); }

bool TCalculateEngine::CancelAll() {
  {
    TEngineLock lock(*this);
    if (FBindings.empty() && FNetworkBindings.empty()) return WorkLeft();
    FCancelling = true;
    for (auto it = FBindings.rbegin(); it != FBindings.rend(); ++it) (*it)->Cancel();
    CancelNetworkBindings();
  }
  FCancelEvent.WaitFor();
  TEngineLock lock(*this);
  FCancelling = false;
  return WorkLeft();
}

bool TCalculateEngine::WorkLeft() const {
  // A run that no thread has joined yet has no strips laid out: all of its areas are still to calculate.
  const bool nothingLaidOut = FStrips.empty() && !FRunEnded &&
                              std::any_of(FAreas.begin(), FAreas.end(), [](const TRect& r) {
                                return r.Right > r.Left && r.Bottom > r.Top;
                              });
  return nothingLaidOut || HasUnfinishedStrip();
}

// ---- layout ----

void TCalculateEngine::LayoutStrips(std::int32_t count) {
  auto unchanged = [this, count] {
    // A run whose end has been reported keeps its finished strips.
    if (FRunEnded) return true;
    const bool early = FIsTimerValid && FTimer.Interval() < kRelayoutPeriod;
    return FCapacity >= count && (!early || count >= FCapacity) && (count != -1 || FCapacity <= 0);
  };
  {
    TEngineLock lock(*this);
    if (unchanged()) return;
  }
  // The share-out and the threads' requests come under the manager's lock, so no strip is bound again before
  // the new layout stands.
  CancelAll();
  TEngineLock lock(*this);
  // The strips cancelled may have been the last ones.
  if (FRunEnded) return;
  std::int32_t width = 0;
  if (count == -1) {
    count = 2 * FCapacity;
    width = FStripSize / 2;
  } else {
    if (count < FCapacity) {
      // Their pixels are counted again by the new strips: what they counted so far is taken back.
      for (const auto& strip : FStrips) strip->Statistics().Discard();
      FStrips.clear();
      FFailed.clear();
    }
    count = std::max(count, 1);
    width = std::max(FAreas[0].Right - FAreas[0].Left, FAreas[1].Right - FAreas[1].Left) / count;
  }
  if (!FStrips.empty() && FStripSize > 0) {
    std::int32_t d = 1;
    while (FStripSize / d > width) ++d;
    width = FStripSize / d;
  }
  width = RoundUpToGranularity(width);
  if (!FStrips.empty()) {
    if (width < FStripSize) SplitStrips(width);
  } else {
    for (const TRect& area : FAreas) {
      if (area.Right <= area.Left || area.Bottom <= area.Top) continue;
      for (std::int32_t left = area.Left; left < area.Right; left += width) {
        std::unique_ptr<TCompute> strip = FOwner.CreateCompute();
        strip->SetArea({left, area.Top, std::min(left + width, area.Right), area.Bottom});
        strip->SetStatus(TComputeStatus::csEmpty);
        FStrips.push_back(std::move(strip));
      }
    }
  }
  FCapacity = count;
  FStripSize = width;
  SortStrips();
}

void TCalculateEngine::SplitStrips(std::int32_t newWidth) {
  std::vector<std::unique_ptr<TCompute>> strips;
  for (auto& source : FStrips) {
    if (source->Status() == TComputeStatus::csFinished) {
      strips.push_back(std::move(source));
      continue;
    }
    const TRect area = source->Area();
    const TComputeStatus status = source->Status();
    const std::int32_t lastPass = source->LastPass();
    const TPoint stop = source->LastPixel();
    const bool interrupted = status == TComputeStatus::csInterrupted;
    const bool failed = Failed(source.get());
    // The step is that of the pass the strip stopped in, so it is taken before the pass changes.
    const std::int32_t step = RowStep(*source);
    // The source carries on as the part that holds its resume position (or its first part).
    std::int32_t keptLeft = area.Left;
    if (interrupted && stop.X >= area.Left && stop.X < area.Right)
      keptLeft = area.Left + (stop.X - area.Left) / newWidth * newWidth;
    for (std::int32_t left = area.Left; left < area.Right; left += newWidth) {
      std::unique_ptr<TCompute> part = left == keptLeft ? std::move(source) : FOwner.CreateCompute();
      if (failed && left != keptLeft) FFailed.push_back(part.get());
      part->SetArea({left, area.Top, std::min(left + newWidth, area.Right), area.Bottom});
      part->SetStatus(status);
      part->SetLastPass(lastPass);
      if (interrupted) {
        if (left == keptLeft) {
          part->SetLastPixel(stop);
        } else if (left < keptLeft) {
          // Row (or row of blocks) YS is done here: on with the next one, or with the next pass.
          if (stop.Y + step < area.Bottom) {
            part->SetLastPixel({left, stop.Y + step});
          } else if (lastPass > 0) {
            part->SetLastPass(lastPass - 1);
            part->SetLastPixel({left, area.Top});
          } else {
            part->SetStatus(TComputeStatus::csFinished);
          }
        } else {
          part->SetLastPixel({left, stop.Y});
        }
      }
      strips.push_back(std::move(part));
    }
  }
  FStrips = std::move(strips);
}

void TCalculateEngine::SortStrips() {
  const TLayerImage& image = FOwner.GetImage();
  const std::int64_t cx = image.HalfWidth();
  const std::int64_t cy = image.HalfHeight();
  auto distance = [cx, cy](const std::unique_ptr<TCompute>& strip) {
    const TRect& r = strip->Area();
    const std::int64_t dx = (r.Left + r.Right) / 2 - cx;
    const std::int64_t dy = (r.Top + r.Bottom) / 2 - cy;
    return dx * dx + dy * dy;
  };
  std::stable_sort(FStrips.begin(), FStrips.end(),
                   [&](const auto& a, const auto& b) { return distance(a) < distance(b); });
}

}  // namespace zt
