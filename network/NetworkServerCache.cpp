/*
 * Keeps recently used parameter texts in a list ordered by use, the newest in front. Add evicts
 * from the back until both limits hold, Find moves a hit to the front, and FSize follows each
 * insertion and removal under the lock.
 */
#include "network/NetworkServerCache.h"

namespace zt {

void TNetworkServerCache::Add(std::uint32_t checksum, std::string parameters) {
  const TLockGuard<TNetworkServerCache> guard(*this);
  // Taken before the text is moved away below.
  const auto length = static_cast<std::int64_t>(parameters.size());
  // A 5 MiB text evicts everything, then the empty list ends the loop and it is kept alone.
  while (static_cast<int>(FEntries.size()) >= kMaxEntries || (!FEntries.empty() && FSize + length > kMaxSize)) {
    FSize -= static_cast<std::int64_t>(FEntries.back().Parameters().size());
    FEntries.pop_back();
  }
  FEntries.emplace_front(checksum, std::move(parameters));
  FSize += length;
}

std::string TNetworkServerCache::Find(std::uint32_t checksum, std::int64_t parametersLength) {
  const TLockGuard<TNetworkServerCache> guard(*this);
  for (auto entry = FEntries.begin(); entry != FEntries.end(); ++entry) {
    if (entry->Checksum() == checksum && static_cast<std::int64_t>(entry->Parameters().size()) == parametersLength) {
      // splice relinks the node without copying the text.
      FEntries.splice(FEntries.begin(), FEntries, entry);
      return FEntries.front().Parameters();
    }
  }
  return {};
}

int TNetworkServerCache::Count() {
  const TLockGuard<TNetworkServerCache> guard(*this);
  return static_cast<int>(FEntries.size());
}

std::int64_t TNetworkServerCache::Size() {
  const TLockGuard<TNetworkServerCache> guard(*this);
  return FSize;
}

TNetworkServerCache& NetworkServerCache() {
  static TNetworkServerCache cache;
  return cache;
}

}  // namespace zt
