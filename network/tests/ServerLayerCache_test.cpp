// The cache of a connection's layers: it keeps at most two layers of its one job text, compared byte for byte;
// another text releases them, a layer of a text no longer current is freed when given back, a text too long to
// keep is never kept, another text gets the layer last given back, and every cache of the process gives its layers
// up at once.

#include "network/ServerLayerCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "network/ServerLayer.h"

namespace zt {
namespace {

// Gives a new (empty) layer for Job and returns where it lies, to tell it when it is taken again.
TServerLayer* GiveNew(TServerLayerCache& cache, std::uint64_t job) {
  auto layer = std::make_unique<TServerLayer>();
  TServerLayer* at = layer.get();
  cache.Give(job, std::move(layer));
  return at;
}

TEST(ServerLayerCache, KeepsTwoLayersOfItsTextUntilAnotherComes) {
  TServerLayerCache cache;
  std::uint64_t job = 0;
  EXPECT_EQ(cache.Take("job A", job), nullptr);
  const std::uint64_t a = job;
  ASSERT_NE(a, 0u);
  TServerLayer* first = GiveNew(cache, a);
  TServerLayer* second = GiveNew(cache, a);
  GiveNew(cache, a);
  EXPECT_EQ(cache.IdleCount(), TServerLayerCache::kMaxIdleLayers);

  std::unique_ptr<TServerLayer> taken = cache.Take("job A", job);
  EXPECT_EQ(job, a);
  EXPECT_TRUE(taken.get() == first || taken.get() == second);
  EXPECT_EQ(cache.IdleCount(), 1u);
  // A text that differs in one byte, or only in its length, is another job.
  for (const std::string other : {"job B", "job A "}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(cache.Take(other, job), nullptr);
    EXPECT_NE(job, a);
    EXPECT_EQ(cache.IdleCount(), 0u);
  }
  // The layer of the old text is not kept for the new one, nor for its own text when that comes again.
  cache.Give(a, std::move(taken));
  EXPECT_EQ(cache.IdleCount(), 0u);
  EXPECT_EQ(cache.Take("job A", job), nullptr);
  EXPECT_NE(job, a);
}

TEST(ServerLayerCache, AnotherTextGetsTheLayerLastGivenBackOnce) {
  TServerLayerCache cache;
  std::uint64_t job = 0;
  cache.Take("job A", job);
  const std::uint64_t a = job;
  GiveNew(cache, a);
  TServerLayer* last = GiveNew(cache, a);
  EXPECT_EQ(cache.Take("job B", job), nullptr);
  EXPECT_EQ(cache.IdleCount(), 0u);
  // Handed out once: no two strips share a layer.
  EXPECT_EQ(cache.TakePrevious().get(), last);
  EXPECT_EQ(cache.TakePrevious(), nullptr);
  // A layer of a text no longer current is not what the next text is loaded onto.
  GiveNew(cache, a);
  EXPECT_EQ(cache.Take("job C", job), nullptr);
  EXPECT_EQ(cache.TakePrevious(), nullptr);

  // Nor is a layer that waits any longer when the client has gone quiet or the memory is needed.
  for (const bool quiet : {true, false}) {
    SCOPED_TRACE(quiet);
    GiveNew(cache, job);
    cache.Take(quiet ? "job D" : "job E", job);
    if (quiet)
      cache.ReleaseLayers();
    else
      TServerLayerCache::ReleaseIdleLayers();
    EXPECT_EQ(cache.TakePrevious(), nullptr);
  }
}

TEST(ServerLayerCache, ATextTooLongToCompareIsNeverKept) {
  TServerLayerCache cache;
  const std::string text(TServerLayerCache::kMaxTextLength + 1, 'x');
  std::uint64_t job = 1;
  EXPECT_EQ(cache.Take(text, job), nullptr);
  EXPECT_EQ(job, 0u);
  TServerLayer* given = GiveNew(cache, job);
  EXPECT_EQ(cache.IdleCount(), 0u);
  EXPECT_EQ(cache.Take(text, job), nullptr);
  // The next text, this one again among them, is loaded onto its layer.
  EXPECT_EQ(cache.TakePrevious().get(), given);
}

TEST(ServerLayerCache, EveryCacheGivesUpItsLayersAtOnce) {
  TServerLayerCache first, second;
  std::uint64_t job1 = 0, job2 = 0;
  first.Take("one", job1);
  second.Take("two", job2);
  GiveNew(first, job1);
  GiveNew(second, job2);
  GiveNew(second, job2);
  TServerLayerCache::ReleaseIdleLayers();
  EXPECT_EQ(first.IdleCount(), 0u);
  EXPECT_EQ(second.IdleCount(), 0u);
  // The texts stay: the next layers are kept again.
  GiveNew(first, job1);
  EXPECT_EQ(first.IdleCount(), 1u);
}

}  // namespace
}  // namespace zt
