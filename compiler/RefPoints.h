#pragma once
// Reference points of perturbation: pixels calculated in full arbitrary precision whose orbits serve the
// pixels around them. The master list holds the points of one fractal and is shared by all its calculation
// threads (its operations lock it); each thread keeps its own order of the points (THugeRefPointList), with
// the point that last worked for it first, so that it tries that one first.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "compiler/FractalVars.h"
#include "foundation/threads/LockedObject.h"

namespace zt {

class TFloatConfiguration;

struct THugeRefPoint {
  THugeRefPoint(const THugeFloatBase& pixelR, const THugeFloatBase& pixelI, std::uint64_t orbitBytes);
  THugeRefPoint(const THugeRefPoint&) = delete;
  THugeRefPoint& operator=(const THugeRefPoint&) = delete;
  ~THugeRefPoint();

  std::unique_ptr<THugeFloatBase> PixelR;
  std::unique_ptr<THugeFloatBase> PixelI;
  std::int32_t NumIter = 0;
  std::int32_t LockCount = 1;
  std::int32_t SuccessCount = 0;
  TSeriesApproximationInfo SAInfo{};
  void* Orbit = nullptr;  // one complex of the perturbation precision per iteration; an aligned block, owned
};
using PHugeRefPoint = THugeRefPoint*;

inline constexpr std::int32_t kMaxRefPoints = 64;

class THugeMasterRefPointList : public TLockedObject {
 public:
  // The machine's total physical memory; tests pass figures of their own.
  using TMemorySource = std::function<std::int64_t()>;

  THugeMasterRefPointList();
  ~THugeMasterRefPointList() override;

  // Allows as many points as fit into a quarter of physical memory, 1 to 64, and sets that quarter as the budget
  // of one orbit. MaxIter must be at least 1.
  void Initialize(std::int32_t maxIter, const TFloatConfiguration& perturbFloatConfig);
  // Takes the point over and returns its index. A full list replaces its unlocked point with the fewest
  // successes among the first MaxRefPoints; when every one of them is locked, the list grows beyond the maximum.
  std::int32_t Add(std::unique_ptr<THugeRefPoint> refPoint);
  void Clear();
  std::int32_t GetCount();
  // Locks point Index and returns it; when UnlockIndex is not -1, that point is unlocked first.
  PHugeRefPoint LockRefPoint(std::int32_t index, std::int32_t unlockIndex);
  void NotifyLockedRefPointSuccess(std::int32_t index);
  void UnlockRefPoint(std::int32_t index);

  std::int32_t MaxRefPoints() const { return FMaxRefPoints; }
  std::int32_t TotalRefPoints() const { return FTotalRefPoints; }
  // The largest orbit in bytes a point may have (no limit before Initialize).
  std::int64_t OrbitBudget() const { return FOrbitBudget; }
  void SetMemorySource(TMemorySource source) { FMemorySource = std::move(source); }

 private:
  std::int32_t FMaxRefPoints = kMaxRefPoints;
  std::vector<std::unique_ptr<THugeRefPoint>> FRefPoints;
  std::int32_t FTotalRefPoints = 0;
  std::int64_t FOrbitBudget = INT64_MAX;
  TMemorySource FMemorySource;
};

// One thread's order of the master list's points.
class THugeRefPointList {
 public:
  THugeRefPointList() = default;
  THugeRefPointList(const THugeRefPointList&) = delete;
  THugeRefPointList& operator=(const THugeRefPointList&) = delete;

  // Adds a point made by CreateRefPoint to the master list; it becomes this thread's current point.
  void AddRefPoint(std::unique_ptr<THugeRefPoint> refPoint);
  void Clear();
  // A new point at the record's pixel with a zeroed orbit of MaxIter + 1 entries, locked once. The caller owns
  // it until AddRefPoint. An orbit beyond the master's budget raises std::bad_alloc before anything is allocated:
  // an allocation beyond memory may succeed here, and touching it end the program.
  std::unique_ptr<THugeRefPoint> CreateRefPoint(PHugeFractalVars fv);
  // The point that last worked, now at the head of the order, locked; nil when there is none.
  PHugeRefPoint GetCurRefPoint();
  // The next point of the order, locked instead of the current one; nil at the end.
  PHugeRefPoint GetNextRefPoint();

  THugeMasterRefPointList* Master() const { return FMaster; }
  void SetMaster(THugeMasterRefPointList* master) { FMaster = master; }
  // This thread's order of master indices, from the head.
  std::vector<std::int32_t> Order() const;

 private:
  std::int32_t Current() const { return FNewPrev != -1 ? FNext[FNewPrev] : FFirst; }
  void Sync();
  void GrowNext(std::int32_t minimum);
  std::int32_t PredecessorOf(std::int32_t index) const;
  void UnlockCurrent();

  std::int32_t FCount = 0;
  std::int32_t FFirst = -1;
  THugeMasterRefPointList* FMaster = nullptr;
  std::vector<std::int32_t> FNext;
  std::int32_t FNewPrev = -1;
};

}  // namespace zt
