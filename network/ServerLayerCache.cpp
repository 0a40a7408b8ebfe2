/*
 * Reuses a connection's layers between strips of one job text and parks one layer for a new text
 * to be loaded onto. Take sets the current text and its number, and Give accepts a layer only
 * while that number is current. Layers to be freed move into locals that outlive the locks, so
 * their destructors run unlocked.
 */
#include "network/ServerLayerCache.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "network/ServerLayer.h"

namespace zt {
namespace {

// Every cache of the process. Never freed: a cache that outlives the program's statics still finds it.
struct TCacheList {
  std::mutex Section;
  std::vector<TServerLayerCache*> Caches;
};

TCacheList& CacheList() {
  static TCacheList& list = *new TCacheList;
  return list;
}

}  // namespace

TServerLayerCache::TServerLayerCache() {
  TCacheList& list = CacheList();
  const std::lock_guard lock(list.Section);
  list.Caches.push_back(this);
}

TServerLayerCache::~TServerLayerCache() {
  TCacheList& list = CacheList();
  // ReleaseIdleLayers holds this lock for its whole walk, so no cache can vanish while it is being
  // visited.
  const std::lock_guard lock(list.Section);
  std::erase(list.Caches, this);
}

std::unique_ptr<TServerLayer> TServerLayerCache::Take(const std::string& text, std::uint64_t& job) {
  std::vector<std::unique_ptr<TServerLayer>> released;
  std::unique_ptr<TServerLayer> layer;
  {
    const std::lock_guard lock(FSection);
    const bool keepable = text.size() <= kMaxTextLength;
    if (FJob == 0 || !keepable || text != FText) {
      // With L1 and L2 idle, a new text makes L2 the previous layer and frees L1 and the former
      // previous one. With none idle, the previous layer stays.
      if (!FIdle.empty()) {
        released.push_back(std::exchange(FPrevious, std::move(FIdle.back())));
        FIdle.pop_back();
      }
      std::move(FIdle.begin(), FIdle.end(), std::back_inserter(released));
      FIdle.clear();
      FText = keepable ? text : std::string();
      // Numbers are not reused: texts A, B, A get 1, 2, 3, so a layer still out from job 1 is
      // freed on return although its text is current again.
      FJob = keepable ? ++FLastJob : 0;
    } else if (!FIdle.empty()) {
      layer = std::move(FIdle.back());
      FIdle.pop_back();
    }
    job = FJob;
  }
  return layer;
}

std::unique_ptr<TServerLayer> TServerLayerCache::TakePrevious() {
  const std::lock_guard lock(FSection);
  return std::move(FPrevious);
}

void TServerLayerCache::Give(std::uint64_t job, std::unique_ptr<TServerLayer> layer) {
  // Declared before the lock, so a replaced layer is destroyed after unlocking; a refused one dies
  // later still, with the parameter.
  std::unique_ptr<TServerLayer> released;
  const std::lock_guard lock(FSection);
  if (job != FJob) return;
  if (job != 0 && FIdle.size() < kMaxIdleLayers)
    FIdle.push_back(std::move(layer));
  else if (job == 0)
    released = std::exchange(FPrevious, std::move(layer));
}

std::size_t TServerLayerCache::IdleCount() {
  const std::lock_guard lock(FSection);
  return FIdle.size();
}

void TServerLayerCache::ReleaseLayers() { TakeIdle(); }

std::vector<std::unique_ptr<TServerLayer>> TServerLayerCache::TakeIdle() {
  const std::lock_guard lock(FSection);
  std::vector<std::unique_ptr<TServerLayer>> idle = std::exchange(FIdle, {});
  if (FPrevious) idle.push_back(std::move(FPrevious));
  return idle;
}

void TServerLayerCache::ReleaseIdleLayers() {
  std::vector<std::unique_ptr<TServerLayer>> released;
  {
    TCacheList& list = CacheList();
    const std::lock_guard lock(list.Section);
    for (TServerLayerCache* cache : list.Caches) {
      std::vector<std::unique_ptr<TServerLayer>> idle = cache->TakeIdle();
      std::move(idle.begin(), idle.end(), std::back_inserter(released));
    }
  }
}

}  // namespace zt
