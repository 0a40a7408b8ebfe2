/*
 * Keeps the reference orbits that calculation threads share, and the order in which each thread
 * tries them. The master list owns the points in numbered slots; a thread's list chains the slot
 * numbers through FNext, so a slot keeps its place in the order when its point is replaced. A
 * thread holds a lock count on its current point, which keeps Add from destroying it, and moves
 * that count along as it steps on. Thread lists call locking master methods while already holding
 * the master's lock, so that lock must be re-entrant.
 */
#include "compiler/RefPoints.h"

#include <algorithm>
#include <new>

#include "formula/language/FloatConfiguration.h"
#include "foundation/AlignedMemory.h"
#include "foundation/ProcessorFeatures.h"

namespace zt {

namespace {

// At most this share of physical memory goes to reference orbits.
constexpr std::int64_t kOrbitMemoryDivisor = 4;
constexpr std::int32_t kMinNextCapacity = 16;

std::int64_t PrecisionFloatSize(TFloatPrecision precision) { return precision == fpExtended ? 16 : 8; }

}  // namespace

THugeRefPoint::THugeRefPoint(const THugeFloatBase& pixelR, const THugeFloatBase& pixelI, std::uint64_t orbitBytes)
    : PixelR(std::make_unique<THugeFloatBase>(pixelR)), PixelI(std::make_unique<THugeFloatBase>(pixelI)) {
  Orbit = AllocData(orbitBytes);
}

THugeRefPoint::~THugeRefPoint() { FreeData(Orbit); }

// ---- THugeMasterRefPointList ----

THugeMasterRefPointList::THugeMasterRefPointList() : FMemorySource(GetTotalPhysicalMemory) {}

THugeMasterRefPointList::~THugeMasterRefPointList() { Clear(); }

// With 16 GiB of memory the budget is 4 GiB; 10,000,000 iterations at a Size() of 8 make
// 160,000,000 bytes an orbit, so 26 points are allowed. When not even one orbit fits, the clamp
// still allows one point and CreateRefPoint does the refusing.
void THugeMasterRefPointList::Initialize(std::int32_t maxIter, const TFloatConfiguration& perturbFloatConfig) {
  const std::int64_t orbitBytes = std::int64_t{maxIter} * 2 * perturbFloatConfig.Size();
  FOrbitBudget = FMemorySource() / kOrbitMemoryDivisor;
  const std::int64_t points = FOrbitBudget / orbitBytes;
  FMaxRefPoints = static_cast<std::int32_t>(std::clamp<std::int64_t>(points, 1, kMaxRefPoints));
  FTotalRefPoints = 0;
}

std::int32_t THugeMasterRefPointList::Add(std::unique_ptr<THugeRefPoint> refPoint) {
  TLockGuard guard(*this);
  ++FTotalRefPoints;
  if (static_cast<std::int32_t>(FRefPoints.size()) >= FMaxRefPoints) {
    std::int32_t victim = -1;
    for (std::int32_t i = 0; i < FMaxRefPoints; ++i) {
      const THugeRefPoint& point = *FRefPoints[i];
      // The strict comparison lets the lowest index win a tie: successes 5, 2, 2, all unlocked,
      // give victim 1. A new point starts with LockCount 1, so it cannot be chosen before its
      // thread lets go of it.
      if (point.LockCount == 0 && (victim == -1 || point.SuccessCount < FRefPoints[victim]->SuccessCount)) {
        victim = i;
      }
    }
    if (victim != -1) {
      FRefPoints[victim] = std::move(refPoint);
      return victim;
    }
  }
  FRefPoints.push_back(std::move(refPoint));
  return static_cast<std::int32_t>(FRefPoints.size()) - 1;
}

// Destroys the points whatever their LockCount, so no pointer from LockRefPoint may still be in
// use.
void THugeMasterRefPointList::Clear() { FRefPoints.clear(); }

std::int32_t THugeMasterRefPointList::GetCount() {
  TLockGuard guard(*this);
  return static_cast<std::int32_t>(FRefPoints.size());
}

PHugeRefPoint THugeMasterRefPointList::LockRefPoint(std::int32_t index, std::int32_t unlockIndex) {
  TLockGuard guard(*this);
  if (unlockIndex != -1) --FRefPoints[unlockIndex]->LockCount;
  THugeRefPoint* point = FRefPoints[index].get();
  ++point->LockCount;
  return point;
}

void THugeMasterRefPointList::NotifyLockedRefPointSuccess(std::int32_t index) {
  TLockGuard guard(*this);
  // The caller must hold its lock on the point, or Add could have put another one into the slot.
  ++FRefPoints[index]->SuccessCount;
}

void THugeMasterRefPointList::UnlockRefPoint(std::int32_t index) {
  TLockGuard guard(*this);
  --FRefPoints[index]->LockCount;
}

// ---- THugeRefPointList ----

void THugeRefPointList::GrowNext(std::int32_t minimum) {
  if (static_cast<std::int32_t>(FNext.size()) < minimum) FNext.resize(minimum, -1);
}

// Links the master's new indices, in increasing order, after the current predecessor (after the head when
// there is none); into an empty order the first becomes the head.
void THugeRefPointList::Sync() {
  TLockGuard guard(*FMaster);
  const std::int32_t masterCount = FMaster->GetCount();
  if (masterCount <= FCount) return;
  GrowNext(std::max(masterCount, kMinNextCapacity));
  std::int32_t index = FCount;
  std::int32_t prev = FNewPrev != -1 ? FNewPrev : FFirst;
  if (prev == -1) {
    FFirst = index++;
    FNext[FFirst] = -1;
    prev = FFirst;
  }
  for (; index < masterCount; ++index) {
    // Order 2, 0, 1 with predecessor 1 and new indices 3 and 4 becomes 2, 0, 1, 3, 4.
    FNext[index] = FNext[prev];
    FNext[prev] = index;
    prev = index;
  }
  FCount = masterCount;
}

std::int32_t THugeRefPointList::PredecessorOf(std::int32_t index) const {
  for (std::int32_t i = FFirst; i != -1; i = FNext[i]) {
    if (FNext[i] == index) return i;
  }
  return -1;
}

// The thread holds one lock on its current point; a master list cleared meanwhile has nothing left to unlock.
void THugeRefPointList::UnlockCurrent() {
  if (FMaster == nullptr || FFirst == -1) return;
  TLockGuard guard(*FMaster);
  if (Current() < FMaster->GetCount()) FMaster->UnlockRefPoint(Current());
}

std::unique_ptr<THugeRefPoint> THugeRefPointList::CreateRefPoint(PHugeFractalVars fv) {
  const std::uint64_t entries = static_cast<std::uint64_t>(fv->Common.MaxIter) + 1;
  const std::uint64_t orbitBytes = entries * 2 * PrecisionFloatSize(fv->Common.PerturbPrecision);
  if (FMaster && orbitBytes > static_cast<std::uint64_t>(FMaster->OrbitBudget())) throw std::bad_alloc();
  return std::make_unique<THugeRefPoint>(*fv->PixelR, *fv->PixelI, orbitBytes);
}

PHugeRefPoint THugeRefPointList::GetCurRefPoint() {
  if (FNewPrev != -1) {
    // The current point was the last one that worked: it goes to the head.
    const std::int32_t current = FNext[FNewPrev];
    // Order 0, 1, 2 with FNewPrev 1 (current point 2) becomes 2, 0, 1.
    FNext[FNewPrev] = FNext[current];
    FNext[current] = FFirst;
    FFirst = current;
    FNewPrev = -1;
  }
  const std::int32_t head = FFirst;
  if (head != -1) FMaster->NotifyLockedRefPointSuccess(head);
  if (FFirst == -1) Sync();
  if (FFirst == -1) return nullptr;
  // The thread already holds head, so unlocking and locking it leaves its count unchanged. Head is
  // -1 when Sync has just filled an empty order, and then nothing is unlocked.
  return FMaster->LockRefPoint(FFirst, head);
}

PHugeRefPoint THugeRefPointList::GetNextRefPoint() {
  if (FFirst == -1) return nullptr;
  const std::int32_t savedPrev = FNewPrev;
  FNewPrev = Current();
  if (FNext[FNewPrev] == -1) Sync();
  if (FNext[FNewPrev] == -1) {
    // Nothing follows: the current point stays current and locked until AddRefPoint or Clear
    // releases it.
    FNewPrev = savedPrev;
    return nullptr;
  }
  return FMaster->LockRefPoint(FNext[FNewPrev], FNewPrev);
}

void THugeRefPointList::AddRefPoint(std::unique_ptr<THugeRefPoint> refPoint) {
  // Has to come before Sync, which may insert new indices right after FNewPrev and so change what
  // Current() returns. It also lets Add replace this very point.
  UnlockCurrent();
  std::int32_t index;
  {
    TLockGuard guard(*FMaster);
    Sync();
    index = FMaster->Add(std::move(refPoint));
  }
  // Sync and Add ran under one lock, so an index equal to FCount was appended and goes to the
  // head. A smaller one took over a slot already in the order, which stays where it is and only
  // becomes current.
  if (index == FCount) {
    GrowNext(FCount == 0 ? kMinNextCapacity : 2 * FCount);
    FNext[index] = FFirst;
    FFirst = index;
    FNewPrev = -1;
    ++FCount;
  } else if (index == FFirst) {
    FNewPrev = -1;
  } else {
    FNewPrev = PredecessorOf(index);
  }
}

void THugeRefPointList::Clear() {
  UnlockCurrent();
  FFirst = -1;
  FNewPrev = -1;
  FCount = 0;
}

std::vector<std::int32_t> THugeRefPointList::Order() const {
  std::vector<std::int32_t> order;
  for (std::int32_t i = FFirst; i != -1; i = FNext[i]) order.push_back(i);
  return order;
}

}  // namespace zt
