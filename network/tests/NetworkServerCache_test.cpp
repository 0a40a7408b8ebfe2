/*
 * Checks a cache that finds texts by checksum and length together and drops the least recently
 * used ones when the number of entries or the total size would pass its limit. The tests add
 * texts, look them up again and compare Count and Size with what should remain; a text no longer
 * held comes back empty. Find also renews an entry, so the order of lookups decides what goes
 * next. The thread test works on the shared instance, the others each on a cache of their own.
 */
#include "network/NetworkServerCache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zt {
namespace {

// Pads with dots or cuts, so that the text has exactly the length later passed to Find.
std::string Text(int i, std::size_t length = 10) {
  std::string text = "text " + std::to_string(i);
  text.resize(length, '.');
  return text;
}

// The sum of the lengths of the texts still found, for the given (checksum, length) keys.
std::int64_t FoundBytes(TNetworkServerCache& cache, const std::vector<std::pair<std::uint32_t, std::int64_t>>& keys) {
  std::int64_t sum = 0;
  for (const auto& [checksum, length] : keys) sum += static_cast<std::int64_t>(cache.Find(checksum, length).size());
  return sum;
}

TEST(NetworkServerCache, TheThirtyThirdTextEvictsTheLeastRecentlyUsed) {
  TNetworkServerCache cache;
  for (int i = 0; i < 32; ++i) cache.Add(static_cast<std::uint32_t>(i), Text(i));
  EXPECT_EQ(cache.Find(0, 10), Text(0));  // used now: the oldest is 1
  cache.Add(100, Text(100));
  EXPECT_EQ(cache.Count(), 32);
  EXPECT_EQ(cache.Find(1, 10), "");
  EXPECT_EQ(cache.Find(0, 10), Text(0));
  EXPECT_EQ(cache.Find(100, 10), Text(100));
  EXPECT_EQ(cache.Size(), 32 * 10);
}

TEST(NetworkServerCache, ATextOverTheLimitEmptiesTheCacheAndIsEvictedByTheNext) {
  TNetworkServerCache cache;
  cache.Add(1, Text(1, 1000));
  cache.Add(2, Text(2, 2000));
  const std::int64_t large = TNetworkServerCache::kMaxSize + 1;
  // Even an empty cache has no room for this text: the two before it go, and it stays alone, one
  // byte over the limit.
  cache.Add(3, Text(3, static_cast<std::size_t>(large)));
  EXPECT_EQ(cache.Count(), 1);
  EXPECT_EQ(cache.Size(), large);
  EXPECT_EQ(cache.Find(3, large).size(), static_cast<std::size_t>(large));
  cache.Add(4, Text(4, 10));
  EXPECT_EQ(cache.Count(), 1);
  EXPECT_TRUE(cache.Find(3, large).empty());
  EXPECT_EQ(cache.Size(), 10);
}

TEST(NetworkServerCache, EvictionKeepsTheSizeTheSumOfTheEntries) {
  TNetworkServerCache cache;
  const std::size_t quarter = TNetworkServerCache::kMaxSize / 4;
  std::vector<std::pair<std::uint32_t, std::int64_t>> keys;
  for (std::uint32_t i = 0; i < 4; ++i) {
    // The lengths add up to 4 * quarter - 6, so all four fit. The text of 2 * quarter added below
    // makes that 6 * quarter - 6; without entry 0 it is still 5 * quarter - 6, without entry 1 as
    // well 4 * quarter - 5.
    cache.Add(i, Text(static_cast<int>(i), quarter - i));
    keys.emplace_back(i, quarter - i);
  }
  // Room for the new text means evicting the two oldest.
  cache.Add(9, Text(9, 2 * quarter));
  keys.emplace_back(9, 2 * quarter);
  EXPECT_EQ(cache.Count(), 3);
  EXPECT_TRUE(cache.Find(0, quarter).empty());
  EXPECT_TRUE(cache.Find(1, quarter - 1).empty());
  EXPECT_FALSE(cache.Find(2, quarter - 2).empty());
  EXPECT_EQ(cache.Size(), FoundBytes(cache, keys));
  EXPECT_LE(cache.Size(), TNetworkServerCache::kMaxSize);
}

TEST(NetworkServerCache, ChecksumAndLengthTogetherAreTheKey) {
  TNetworkServerCache cache;
  cache.Add(7, "short");
  cache.Add(7, "longer text");
  EXPECT_EQ(cache.Find(7, 5), "short");
  EXPECT_EQ(cache.Find(7, 11), "longer text");
  EXPECT_EQ(cache.Find(8, 5), "");
  // The same key twice: the most recent comes first, and both take room.
  cache.Add(7, "SHORT");
  EXPECT_EQ(cache.Find(7, 5), "SHORT");
  EXPECT_EQ(cache.Count(), 3);
  EXPECT_EQ(cache.Size(), 5 + 11 + 5);
  EXPECT_EQ(cache.Find(7, 0), "");
}

TEST(NetworkServerCacheThreads, ConnectionsAddAndFindAtOnce) {
  TNetworkServerCache& cache = NetworkServerCache();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 200; ++i) {
        const auto checksum = static_cast<std::uint32_t>(t * 1000 + i);
        cache.Add(checksum, Text(i, 100 + static_cast<std::size_t>(t)));
        const std::string found = cache.Find(checksum, 100 + t);
        // Other threads may push the text out between Add and Find, so an empty result is
        // accepted.
        if (!found.empty() && found != Text(i, 100 + static_cast<std::size_t>(t))) ADD_FAILURE() << "wrong text";
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(cache.Count(), TNetworkServerCache::kMaxEntries);
  EXPECT_EQ(&cache, &NetworkServerCache());
}

}  // namespace
}  // namespace zt
