/*
 * Tests how reference points, each with an orbit sized by the iteration limit, are shared between
 * threads. A master list owns the points and caps their number by available memory; a thread's own
 * list holds an order of master indexes and keeps its current point locked. Points are created by
 * a thread list, handed to the master, walked with GetCurRefPoint and GetNextRefPoint, and
 * released by Clear. The master needs its memory source before Initialize, and a thread list needs
 * SetMaster before it walks or adds.
 */
#include "compiler/RefPoints.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "compiler/tests/support/TestEngine.h"
#include "formula/language/FloatConfiguration.h"

namespace zt {
namespace {

using testing::TTestEngine;

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

// A point is costed at MaxIter entries of two numbers, 16 bytes each in extended and 8 in double
// precision. A quarter of memory is divided by that, rounded down and clamped to 1..64.
TEST(HugeMasterRefPointList, InitializeAllowsAQuarterOfMemoryBetween1And64Points) {
  struct TCase {
    std::int64_t Memory;
    std::int32_t MaxIter;
    TFloatPrecision Precision;
    std::int32_t Expected;
  };
  const TCase cases[] = {
      {16 * kGiB, 1000000, fpExtended, 64},     // 4 GiB / 32 MB = 134, capped
      {8 * kGiB, 100000000, fpExtended, 1},     // 2 GiB / 3.2 GB = 0, raised
      {8 * kGiB, 1000000, fpDouble, 64},        // 2 GiB / 16 MB = 134
      {1 * kGiB, 10000000, fpDouble, 1},        // 256 MiB / 160 MB = 1
      {4 * kGiB, 2000000, fpDouble, 33},        // 1 GiB / 32 MB = 33
  };
  for (const TCase& c : cases) {
    THugeMasterRefPointList master;
    master.SetMemorySource([&] { return c.Memory; });
    TFloatConfiguration config;
    config.SetPrecision(c.Precision);
    master.Initialize(c.MaxIter, config);
    EXPECT_EQ(master.MaxRefPoints(), c.Expected) << c.Memory << " bytes, " << c.MaxIter << " iterations";
    EXPECT_EQ(master.TotalRefPoints(), 0);
  }
}

// A record at a pixel, for making points.
class RefPoints : public ::testing::Test {
 protected:
  RefPoints() {
    FEngine.Record()->MaxIter = 10;
    FEngine.Record()->PerturbPrecision = fpExtended;
    FMaster.SetMemorySource([] { return 16 * kGiB; });
    TFloatConfiguration config;
    config.SetPrecision(fpExtended);
    FMaster.Initialize(10, config);
  }

  // Sets only the real part, so PixelI keeps what the test gave it. The new point comes back
  // already locked once and belongs to the caller until Add or AddRefPoint takes it.
  std::unique_ptr<THugeRefPoint> NewPoint(int x) {
    FEngine.HugeRecord()->PixelR->AssignInt(x);
    return FThread.CreateRefPoint(FEngine.HugeRecord());
  }

  TTestEngine FEngine{fpHuge, 20};
  THugeMasterRefPointList FMaster;
  THugeRefPointList FThread;
};

TEST_F(RefPoints, CreateRefPointCopiesThePixelAndZeroesAnOrbitOfMaxIterPlusOneEntries) {
  FEngine.HugeRecord()->PixelI->AssignInt(-3);
  std::unique_ptr<THugeRefPoint> point = NewPoint(5);
  EXPECT_EQ(point->PixelR->Round(), 5);
  EXPECT_EQ(point->PixelI->Round(), -3);
  EXPECT_EQ(point->PixelR->Decimals(), 20);
  EXPECT_EQ(point->LockCount, 1);
  EXPECT_EQ(point->SuccessCount, 0);
  EXPECT_EQ(point->NumIter, 0);
  const auto* orbit = static_cast<const std::uint8_t*>(point->Orbit);
  for (int i = 0; i < 11 * 32; ++i) ASSERT_EQ(orbit[i], 0) << i;  // 11 entries of two 16-byte numbers
}

TEST_F(RefPoints, AFullListReplacesTheUnlockedPointWithTheFewestSuccesses) {
  TFloatConfiguration config;
  config.SetPrecision(fpExtended);
  // A quarter is 960 bytes and a point is costed at 10 * 32 = 320, which gives 3. The extra orbit
  // entry that CreateRefPoint allocates is not counted, or only 2 would fit.
  FMaster.SetMemorySource([] { return std::int64_t{3} * 4 * 10 * 2 * 16; });  // room for exactly 3 points
  FMaster.Initialize(10, config);
  ASSERT_EQ(FMaster.MaxRefPoints(), 3);
  std::vector<PHugeRefPoint> points;
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<THugeRefPoint> point = NewPoint(i);
    points.push_back(point.get());
    EXPECT_EQ(FMaster.Add(std::move(point)), i);
  }
  // Point 1 has 0 successes, the fewest, so choosing slot 0 below shows that a lock outranks the
  // count.
  points[0]->SuccessCount = 1;  // 0 and 2 are unlocked; 1 stays locked
  points[2]->SuccessCount = 1;
  FMaster.UnlockRefPoint(0);
  FMaster.UnlockRefPoint(2);
  EXPECT_EQ(FMaster.Add(NewPoint(10)), 0);  // equal successes: the first index
  EXPECT_EQ(FMaster.LockRefPoint(0, -1)->PixelR->Round(), 10);
  // The point put in slot 0 arrived locked, so slot 2 is the only one left to replace.
  EXPECT_EQ(FMaster.Add(NewPoint(11)), 2);
  // Now every point is locked: the list grows beyond its maximum.
  EXPECT_EQ(FMaster.Add(NewPoint(12)), 3);
  EXPECT_EQ(FMaster.GetCount(), 4);
  EXPECT_EQ(FMaster.TotalRefPoints(), 6);
}

TEST_F(RefPoints, AThreadTriesThePointThatLastWorkedFirst) {
  // Another thread added three points; this one learns of them when it first asks.
  THugeRefPointList other;
  other.SetMaster(&FMaster);
  for (int i = 0; i < 3; ++i) other.AddRefPoint(NewPoint(i));
  other.Clear();
  // A count of 1 after locking proves it was 0: each AddRefPoint released the previous point and
  // Clear released the last. The next loop undoes these locks.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FMaster.LockRefPoint(i, -1)->LockCount, 1) << i;
  for (int i = 0; i < 3; ++i) FMaster.UnlockRefPoint(i);

  FThread.SetMaster(&FMaster);
  PHugeRefPoint first = FThread.GetCurRefPoint();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(FThread.Order(), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(first->LockCount, 1);
  // Point 0 does not fit; point 1 does: the lock moves along.
  PHugeRefPoint second = FThread.GetNextRefPoint();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->PixelR->Round(), 1);
  EXPECT_EQ(first->LockCount, 0);
  EXPECT_EQ(second->LockCount, 1);
  // The next pixel starts with point 1, which counts a success.
  EXPECT_EQ(FThread.GetCurRefPoint(), second);
  // Asking again for the current point means that it worked, so index 1 moves to the head and the
  // others keep their relative order.
  EXPECT_EQ(FThread.Order(), (std::vector<std::int32_t>{1, 0, 2}));
  EXPECT_EQ(second->SuccessCount, 1);
  EXPECT_EQ(second->LockCount, 1);
  // Walking to the end gives nil and keeps the last point locked.
  EXPECT_EQ(FThread.GetNextRefPoint(), first);
  PHugeRefPoint third = FThread.GetNextRefPoint();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(FThread.GetNextRefPoint(), nullptr);
  EXPECT_EQ(third->LockCount, 1);
  // None fits: a new point goes to the head and becomes current.
  std::unique_ptr<THugeRefPoint> point = NewPoint(3);
  PHugeRefPoint added = point.get();
  FThread.AddRefPoint(std::move(point));
  EXPECT_EQ(third->LockCount, 0);
  EXPECT_EQ(FThread.Order(), (std::vector<std::int32_t>{3, 1, 0, 2}));
  EXPECT_EQ(FThread.GetCurRefPoint(), added);
  EXPECT_EQ(added->LockCount, 1);
  FThread.Clear();
  EXPECT_EQ(added->LockCount, 0);
  EXPECT_TRUE(FThread.Order().empty());
}

TEST_F(RefPoints, AnEmptyOrderHasNoPoints) {
  FThread.SetMaster(&FMaster);
  EXPECT_EQ(FThread.GetCurRefPoint(), nullptr);
  EXPECT_EQ(FThread.GetNextRefPoint(), nullptr);
}

// Runs under the ThreadSanitizer build too.
TEST(HugeRefPointThreads, ThreadsAddAndWalkPointsOfOneMasterList) {
  constexpr int kThreads = 4;
  constexpr int kPointsPerThread = 30;
  THugeMasterRefPointList master;
  // A quarter is 16000 bytes and a point costs 50 * 16 = 800, so 120 additions force replacement
  // or growth beyond 20.
  master.SetMemorySource([] { return std::int64_t{20} * 4 * 50 * 2 * 8; });  // 20 points
  TFloatConfiguration config;
  master.Initialize(50, config);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&master, t] {
      TTestEngine engine(fpHuge, 10);
      engine.Record()->MaxIter = 50;
      THugeRefPointList& list = *engine.HugeRecord()->RefPoints;
      list.SetMaster(&master);
      for (int i = 0; i < kPointsPerThread; ++i) {
        // The empty body treats every point as unfit, so the walk moves the lock through the whole
        // order while other threads add and replace.
        for (PHugeRefPoint p = list.GetCurRefPoint(); p != nullptr; p = list.GetNextRefPoint()) {
        }
        engine.HugeRecord()->PixelR->AssignInt(t * 1000 + i);
        list.AddRefPoint(list.CreateRefPoint(engine.HugeRecord()));
      }
      // Releases the point added last; otherwise it would still be locked when the counts are
      // checked after the join.
      list.Clear();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(master.TotalRefPoints(), kThreads * kPointsPerThread);
  EXPECT_GE(master.GetCount(), 20);
  for (int i = 0; i < master.GetCount(); ++i) {
    EXPECT_EQ(master.LockRefPoint(i, -1)->LockCount, 1) << "point " << i << " was left locked";
    master.UnlockRefPoint(i);
  }
}

}  // namespace
}  // namespace zt
