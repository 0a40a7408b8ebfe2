/*
 * Checks three helper groups through their results alone: block allocation, rounding and
 * logarithms, and processor queries. The allocation test also reads the bookkeeping bytes in front
 * of a block, so it pins that layout as well as the returned pointer.
 */
#include "foundation/AlignedMemory.h"
#include "foundation/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zt {
namespace {

TEST(AlignedMemory, BlocksAreAlignedZeroedAndSigned) {
  EXPECT_EQ(AllocData(0), nullptr);
  for (std::uint64_t size : {std::uint64_t{1}, std::uint64_t{17}, kHeapBlockLimit, std::uint64_t{70000}}) {
    auto* p = static_cast<std::uint8_t*>(AllocData(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << size;
    for (std::uint64_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << size;
    std::memset(p, 0xAB, size);  // the whole block is ours to write
    // The 8 bytes just below the block hold the address where the raw allocation starts.
    std::uint8_t* start;
    std::memcpy(&start, p - 8, sizeof start);
    EXPECT_EQ(std::memcmp(start, u"KQLRGBLK", 16), 0);
    std::uint64_t recorded;
    std::memcpy(&recorded, start + 16, 8);
    EXPECT_EQ(recorded, size);
    // Signature 16, size 8 and start pointer 8 make 32 bytes; aligning to 16 adds at most 15, so
    // the gap is 32 to 47.
    EXPECT_GE(p - start, 32);
    EXPECT_LT(p - start, 48);
    FreeData(p);
  }
  // AllocData(0) yields null, so its result must be freeable too.
  FreeData(nullptr);
}

TEST(AlignedMemory, RoundingAndExactLogarithms) {
  EXPECT_EQ(RoundUpToMultiple(17, 16), 32);
  EXPECT_EQ(RoundUpToMultiple(32, 16), 32);
  EXPECT_EQ(RoundUpToMultiple(0, 16), 0);
  EXPECT_EQ(RoundUpToMultiple64(17, 16), 32);
  EXPECT_EQ(RoundUpToMultiple64((std::int64_t{1} << 40) + 1, 4096), (std::int64_t{1} << 40) + 4096);
  int e = -1;
  EXPECT_TRUE(ExactLog2(1024, e));
  EXPECT_EQ(e, 10);
  EXPECT_TRUE(ExactLog2(1, e));
  EXPECT_EQ(e, 0);
  EXPECT_TRUE(ExactLog2(1 << 30, e));
  EXPECT_EQ(e, 30);
  // INT32_MIN has a single bit set, so a bit test without a sign check would accept it. On entry e
  // is 30, so 12 proves that failure resets it.
  for (std::int32_t v : {12, 0, -4, INT32_MIN}) {
    EXPECT_FALSE(ExactLog2(v, e)) << v;
    EXPECT_EQ(e, 0);
  }
  // The 64-byte alignment makes buffer + 16 the next boundary after buffer + 1.
  alignas(64) char buffer[64];
  EXPECT_EQ(AlignPointer(buffer + 1, 16), buffer + 16);
  EXPECT_EQ(AlignPointer(buffer, 16), buffer);
}

TEST(ProcessorFeatures, ReportsTheFixedBitsAndTheMachine) {
  const std::uint8_t features = GetCPUFeatures();
  // SSE3 is masked out because it alone may vary by machine here.
  EXPECT_EQ(features & ~kCpuSse3, 55);
  EXPECT_EQ((features & kCpuSse3) != 0, __builtin_cpu_supports("sse3") != 0);
  EXPECT_GE(GetProcessorCount(), 1);
  EXPECT_GT(GetTotalPhysicalMemory(), std::int64_t{64} << 20);
  EXPECT_GT(GetAvailablePhysicalMemory(), 0);
  EXPECT_LE(GetAvailablePhysicalMemory(), GetTotalPhysicalMemory());
}

}  // namespace
}  // namespace zt
