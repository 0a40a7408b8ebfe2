#pragma once
// The calculation engine of one layer: it cuts the layer's calculate rectangles into vertical strips, hands them
// to the worker threads the document's calculation manager lends it and to the network jobs of calculation
// servers, splits them while threads run idle, cancels them when the layer stops, keeps them as resume state, and
// tells the layer once when every strip is finished.
//
// Strips are laid out from the image centre outwards, about one per thread at first (four per thread and per
// connection when servers help), each a multiple of 16 pixels wide. Free strips go first; a network job may
// take a strip another job holds, or (when nothing better is left) one a thread computes. An idle thread halves the strips when the remaining time pays for it; interrupted strips continue from
// where they stopped, also when they are split.
//
// Ownership: the layer (the owner) holds the engine and outlives it; the engine owns its strips and holds the
// document's manager. Threads: the layer calls Start, Stop, Reset and the resume state; worker threads bind and
// release strips; network client threads bind, lock and release strips; the manager's share-out calls
// UpdateBindings. Lock order: network manager, manager, engine, a thread's own lock. A network job that locks a
// strip to load its results cancels a thread computing it and waits for it; no thread binds a strip meanwhile. The end of a run is reported after the engine's lock is free, exactly once.

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "engine/calculation/CalculateNetwork.h"
#include "engine/calculation/CalculatePolicy.h"
#include "engine/calculation/CalculateThread.h"
#include "engine/calculation/ComputeResumeState.h"
#include "foundation/images/BackingBitmap.h"
#include "foundation/threads/CommonEvent.h"
#include "foundation/Interface.h"
#include "foundation/threads/IntervalTimer.h"
#include "foundation/threads/LockedObject.h"

namespace zt {

class ICalculatePolicy;
class TLayerImage;
class TLayerStatistics;
class TStream;

// What the layer asks of a start: accelerated layers and formulas that may not be rendered on servers calculate
// on one thread; formulas with image parameters only on this computer.
enum class TCalculateOption : std::uint8_t { coForceSingleThreaded = 1, coForceLocalThreads = 2 };
using TCalculateOptions = std::uint8_t;
constexpr bool HasOption(TCalculateOptions options, TCalculateOption option) {
  return (options & static_cast<std::uint8_t>(option)) != 0;
}

// Implemented by the layer, which outlives its engine. Called from worker threads, except GetPolicy and GetImage
// which the engine also asks while it is created or laid out.
class ICalculateEngineOwner {
 public:
  // Every strip of the run is finished; called once, on the thread that released the last strip.
  virtual void Finished() = 0;
  // The run ended without finishing: strips raised exceptions (reported already) and are left to be calculated
  // again. The layer ends as a stop leaves it, resumable. Called once instead of Finished.
  virtual void Abandoned() = 0;
  virtual ICalculatePolicy& GetPolicy() = 0;
  // Engines of a higher priority get threads first.
  virtual std::int32_t GetPriority() = 0;
  // A new strip of the layer (drawing method, anti-aliasing, image) with an empty area.
  virtual std::unique_ptr<TCompute> CreateCompute() = 0;
  // The image the strips calculate.
  virtual TLayerImage& GetImage() = 0;

 protected:
  ~ICalculateEngineOwner() = default;
};

class ICalculateEngine : public virtual IInterface {
 public:
  // Replaces the strips by those of a resume state (below); raises EResumeStateError for a state of another
  // version, with a strip size or count that no layout of the image can have, or with a strip that does not lie
  // inside Bounds (or whose resume position lies outside it), before anything changes. A strip saved while it
  // was being calculated starts again from its first pixel.
  virtual void LoadResumeState(TStream& stream, const TRect& bounds) = 0;
  // Drops every strip and restarts the timer of the first layout.
  virtual void Reset() = 0;
  // Version 0, the strip size, the strip count, then the strips' records.
  virtual void SaveResumeState(TStream& stream) = 0;
  // Calculates R1 and R2 (R2 may be empty), reusing strips kept since the last Reset or resume state; when every
  // kept strip is finished, the run ends at once (the owner's Finished comes on the calling thread).
  virtual void Start(const TRect& r1, const TRect& r2, TCalculateOptions options) = 0;
  // Ends the run and waits for its strips to wind down; true when some strip is not finished (the layer can
  // resume).
  virtual bool Stop() = 0;
};

// The first engine of a document creates the document's calculation manager and gives it to the policy.
TInterfacePtr<ICalculateEngine> CreateCalculateEngine(ICalculateEngineOwner& owner, TLayerStatistics& statistics);

class TCalculateEngine : public TInterfacedLockedObject,
                         public ICalculateEngine,
                         public ICalculateThreadEngine,
                         public ICalculateNetworkEngine {
 public:
  // Strips are multiples of this width; only the last strip of a rectangle is narrower.
  static constexpr std::int32_t kStripGranularity = 16;
  // Within this time of Reset a share-out with fewer threads lays the strips out anew.
  static constexpr std::uint32_t kRelayoutPeriod = 100;  // milliseconds

  TCalculateEngine(ICalculateEngineOwner& owner, TLayerStatistics& statistics,
                   TInterfacePtr<ICalculateManager> manager);
  // Stops the run and waits until no thread holds a strip.
  ~TCalculateEngine() override;

  void LoadResumeState(TStream& stream, const TRect& bounds) override;
  void Reset() override;
  void SaveResumeState(TStream& stream) override;
  void Start(const TRect& r1, const TRect& r2, TCalculateOptions options) override;
  bool Stop() override;

  std::int32_t GetPriority() override;
  std::unique_ptr<TCalculateBinding> AddBinding(TCalculateThread& thread) override;
  void UpdateBindings(std::int32_t limit, std::int32_t networkLimit) override;
  void ComputeStrip(TCalculateBinding& binding) override;
  void TerminateStrip(TCalculateBinding& binding) override;
  void StripFailed(TCalculateBinding& binding, const std::exception& error) override;
  void RemoveBinding(TCalculateBinding& binding) override;
  TInterfacePtr<ICalculateNetworkBinding> AddNetworkBinding(ICalculateNetworkJob& job) override;
  ICalculateEngineOwner& GetOwner() override { return FOwner; }
  void RemoveNetworkBinding(ICalculateNetworkBinding& binding) override;
  void LockNetworkStrip(TCompute* strip) override;
  void UnlockNetworkStrip(TCompute* strip) override;

  // What the layout looks like, in hand-out order (for tests and diagnostics); strips being computed show no
  // resume position.
  struct TStripInfo {
    TRect Area;
    TComputeStatus Status;
    std::int32_t LastPass;
    TPoint LastPixel;
  };
  std::vector<TStripInfo> Strips();
  std::int32_t StripSize();
  std::int32_t Limit();
  std::int32_t NetworkLimit();
  std::int32_t NetworkBindingCount();

 private:
  class TEngineLock;

  // The object lock, counted, so that the end of a run is reported when the outermost lock is released.
  void EngineLock();
  void EngineUnlock();
  void LayoutStrips(std::int32_t count);
  void SplitStrips(std::int32_t newWidth);
  void SortStrips();
  // The engine lock, taken once no network job holds a strip locked.
  void LockUnlessStripLocked();
  // Under the lock: the strip a thread or a network job calculates next, or nothing.
  TCompute* ChooseStrip(bool forNetwork);
  std::int32_t NetworkScore(const TCompute* strip) const;
  // Under the lock, as a binding of either kind has left: ends the run or the cancel where that was the last.
  void BindingReleased();
  // Under the lock: cancels every network binding, the last first.
  void CancelNetworkBindings();
  // Under the lock: the connections whose jobs hold strips here, in the order they were first bound.
  std::vector<const ICalculateNetworkConnection*> WorkingConnections() const;
  static const ICalculateNetworkConnection* ConnectionOf(ICalculateNetworkBinding& binding);
  // Under the lock, with no strip bound: whether halving the strips pays for an idle thread.
  bool SplitPays();
  // Cancels every binding and waits until they have ended; true when some strip is not finished.
  bool CancelAll();
  bool HasUnfinishedStrip() const;
  // Under the lock: the run can resume (a strip is unfinished, or none was laid out for its areas yet).
  bool WorkLeft() const;
  bool Failed(const TCompute* strip) const;

  ICalculateEngineOwner& FOwner;
  TLayerStatistics& FStatistics;
  TInterfacePtr<ICalculateManager> FManager;
  std::array<TRect, 2> FAreas{};
  TCalculateOptions FOptions = 0;
  std::vector<std::unique_ptr<TCompute>> FStrips;  // in hand-out order
  std::int32_t FStripSize = 0;
  std::int32_t FCapacity = 0;
  std::int32_t FLimit = 0;
  std::int32_t FNetworkLimit = 0;
  std::vector<TCalculateBinding*> FBindings;  // owned by their threads
  std::vector<TInterfacePtr<ICalculateNetworkBinding>> FNetworkBindings;
  // The strip a network job loads its results into; cleared by the job without the lock.
  std::atomic<TCompute*> FLockedStrip{nullptr};
  TCommonEvent FLockedEvent{TCommonEventType::etAutoReset};
  std::int32_t FLiveBindings = 0;
  std::int32_t FLockCount = 0;
  bool FFinishOnUnlock = false;
  bool FAbandonOnUnlock = false;
  // The run has reported its end, so it reports nothing more.
  bool FRunEnded = false;
  // Stop is under way: a run that cannot finish ends through Stop, not Abandoned.
  bool FStopping = false;
  bool FCancelling = false;
  TCommonEvent FCancelEvent{TCommonEventType::etAutoReset};
  // Strips that raised in this run: calculated again from their start, in a later run.
  std::vector<const TCompute*> FFailed;
  TIntervalTimer FTimer;
  bool FIsTimerValid = false;
};

}  // namespace zt
