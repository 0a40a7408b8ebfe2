#include "platform/ExecutableMemory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/wait.h>

#include "platform/tests/ChildProcess.h"
#include "platform/tests/MachineCode.h"

namespace zt::platform {
namespace {

// The permissions column of /proc/self/maps for the mapping that holds Address ("rw-p", "r-xp", ...).
std::string Permissions(const void* address) {
  std::ifstream maps("/proc/self/maps");
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  while (std::getline(maps, line)) {
    const std::uintptr_t start = std::stoull(line, nullptr, 16);
    const std::uintptr_t end = std::stoull(line.substr(line.find('-') + 1), nullptr, 16);
    if (a >= start && a < end) return line.substr(line.find(' ') + 1, 4);
  }
  return "";
}

std::int64_t Distance(const void* a, const void* b) {
  return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(a) - reinterpret_cast<std::uintptr_t>(b));
}

int ZT_MSABI ProgramRoutine() { return 42; }

TEST(ExecutableMemory, BlocksAreWholePagesNearTheProgramAndNeverWritableAndExecutable) {
  void* first = AllocExecutable(1);
  void* second = AllocExecutable(kCodePageSize + 1);
  EXPECT_EQ(ExecutableSize(first), kCodePageSize);
  EXPECT_EQ(ExecutableSize(second), 2 * kCodePageSize);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % kCodePageSize, 0u);
  EXPECT_NE(first, second);
  // Reached from the program's code with a 32-bit displacement.
  EXPECT_TRUE(IsInReservedCodeRange(first));
  EXPECT_LT(std::abs(Distance(first, reinterpret_cast<const void*>(&ProgramRoutine))), std::int64_t(1) << 31);

  EXPECT_EQ(Permissions(first), "rw-p");
  static_cast<std::uint8_t*>(first)[kCodePageSize - 1] = 0xCC;  // the whole page is there
  ProtectExecutable(first);
  EXPECT_EQ(Permissions(first), "r-xp");
  UnprotectExecutable(first);
  EXPECT_EQ(Permissions(first), "rw-p");

  FreeExecutable(first);
  FreeExecutable(second);
  EXPECT_THROW(FreeExecutable(first), std::invalid_argument);
  EXPECT_THROW(ExecutableSize(second), std::invalid_argument);
  // Freed pages go back to the range and are handed out again, zeroed.
  void* again = AllocExecutable(kCodePageSize);
  EXPECT_TRUE(IsInReservedCodeRange(again));
  EXPECT_EQ(static_cast<std::uint8_t*>(again)[kCodePageSize - 1], 0);
  FreeExecutable(again);
}

TEST(ExecutableMemory, LockedCodeRunsAndChangesOnlyThroughAPatch) {
  test::TMachineCode code;
  code.Bytes({0xB8}).U32(7).Bytes({0xC3});  // mov eax, 7; ret
  code.Lock();
  const void* entry = code.Start();
  EXPECT_EQ(static_cast<std::uint32_t>(CallGeneratedCode(entry)), 7u);

  const std::uint32_t eleven = 11;
  PatchExecutable(const_cast<std::uint8_t*>(code.Start()) + 1, &eleven, 4);
  EXPECT_EQ(Permissions(entry), "r-xp");
  EXPECT_EQ(static_cast<std::uint32_t>(CallGeneratedCode(entry)), 11u);

  // A plain write into locked code is refused by the processor.
  const pid_t child = test::StartChild([&] {
    std::signal(SIGSEGV, SIG_DFL);
    const_cast<volatile std::uint8_t*>(code.Start())[0] = 0xC3;
    return 0;
  });
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
}

// Code written through the write view runs from the block at once, again and again, with no protection changed.
TEST(ExecutableMemory, DualBlocksRunWhatTheirWriteViewHolds) {
  TDualExecutable dual;
  ASSERT_TRUE(AllocDualExecutable(10, dual));
  EXPECT_EQ(ExecutableSize(dual.Block), kCodePageSize);
  EXPECT_TRUE(IsInReservedCodeRange(dual.Block));
  EXPECT_EQ(Permissions(dual.Block), "r-xs");
  EXPECT_EQ(Permissions(dual.WriteView), "rw-s");
  for (std::uint32_t value : {7u, 11u}) {
    const std::uint8_t code[] = {0xB8, static_cast<std::uint8_t>(value), 0, 0, 0, 0xC3};  // mov eax, value; ret
    std::memcpy(dual.WriteView, code, sizeof code);
    EXPECT_EQ(static_cast<std::uint32_t>(CallGeneratedCode(dual.Block)), value);
  }
  EXPECT_EQ(Permissions(dual.Block), "r-xs");
  FreeDualExecutable(dual);
  EXPECT_THROW(ExecutableSize(dual.Block), std::invalid_argument);
}

// A freed block comes back for the next block of its size without new pages: writable, not executable, and empty;
// a dual block comes back with both its views. (Sizes that no other test uses, so the pool holds only these.)
TEST(ExecutableMemory, FreedBlocksAreHandedOutAgainWritableAndEmpty) {
  constexpr std::size_t kPlainSize = 7 * kCodePageSize, kDualSize = 5 * kCodePageSize;
  auto* block = static_cast<std::uint8_t*>(AllocExecutable(kPlainSize));
  block[0] = 0xC3;
  block[kPlainSize - 1] = 0xCC;
  ProtectExecutable(block);
  FreeExecutable(block);
  EXPECT_THROW(ExecutableSize(block), std::invalid_argument);
  auto* again = static_cast<std::uint8_t*>(AllocExecutable(kPlainSize));
  EXPECT_EQ(again, block);
  EXPECT_EQ(Permissions(again), "rw-p");
  EXPECT_EQ(ExecutableSize(again), kPlainSize);
  EXPECT_EQ(again[0], 0);
  EXPECT_EQ(again[kPlainSize - 1], 0);
  FreeExecutable(again);

  TDualExecutable dual;
  ASSERT_TRUE(AllocDualExecutable(kDualSize, dual));
  const std::uint8_t code[] = {0xB8, 7, 0, 0, 0, 0xC3};  // mov eax, 7; ret
  std::memcpy(dual.WriteView, code, sizeof code);
  EXPECT_EQ(static_cast<std::uint32_t>(CallGeneratedCode(dual.Block)), 7u);
  FreeDualExecutable(dual);
  EXPECT_THROW(ExecutableSize(dual.Block), std::invalid_argument);
  TDualExecutable dualAgain;
  ASSERT_TRUE(AllocDualExecutable(kDualSize, dualAgain));
  EXPECT_EQ(dualAgain.Block, dual.Block);
  EXPECT_EQ(dualAgain.WriteView, dual.WriteView);
  EXPECT_EQ(Permissions(dualAgain.Block), "r-xs");
  EXPECT_EQ(Permissions(dualAgain.WriteView), "rw-s");
  EXPECT_EQ(dualAgain.Block[0], 0);
  FreeDualExecutable(dualAgain);
}

}  // namespace
}  // namespace zt::platform
