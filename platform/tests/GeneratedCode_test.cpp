#include "platform/GeneratedCode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <valgrind/valgrind.h>

#include "platform/FloatingPoint.h"
#include "platform/tests/CodeProbes.h"
#include "platform/tests/MachineCode.h"

namespace zt::platform {
namespace {

// The x87 tag word: 0xFFFF when the register stack is empty.
std::uint16_t X87TagWord() {
  std::uint16_t environment[14];
  asm volatile("fnstenv %0" : "=m"(environment));
  const std::uint16_t tags = environment[4];
  asm volatile("fldenv %0" : : "m"(environment));
  return tags;
}

TEST(GeneratedCode, FaultsInLiveCodeComeBackToTheCallerTold) {
  if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind does not hand faults of generated code to the program";
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Access;  // rcx holds the argument
    std::uintptr_t Argument;
    bool IsNullRead, IsWrite;
    std::uintptr_t DataAddress;
  };
  const TCase cases[] = {
      {"read of nil", {0x48, 0x8B, 0x01}, 0, true, false, 0},                   // mov rax, [rcx]
      {"compare with nil", {0x48, 0x3B, 0x09}, 0, true, false, 0},              // cmp rcx, [rcx]
      {"write through nil", {0x48, 0x89, 0x01}, 0, false, true, 0},             // mov [rcx], rax
      {"read of nil plus an offset", {0x48, 0x8B, 0x41, 0x08}, 0, false, false, 8},  // mov rax, [rcx + 8]
      {"non-canonical address", {0x48, 0x8B, 0x01}, std::uintptr_t(1) << 63, false, false, 0},
  };
  const std::uint16_t x87ControlWord = GetX87ControlWord();
  const std::uint32_t mxcsr = GetMxcsr();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TMachineCode code;
    // Leave values on the x87 stack, other control words and other values in the registers that the caller
    // keeps behind, as interrupted formula code does.
    code.Bytes({0xD9, 0xE8, 0xD9, 0xEE});                                      // fld1; fldz
    code.Bytes({0x31, 0xDB, 0x31, 0xED});                                      // xor ebx, ebx; xor ebp, ebp
    code.Bytes({0x45, 0x31, 0xE4, 0x45, 0x31, 0xED});                          // xor r12d, r12d; xor r13d, r13d
    code.Bytes({0x45, 0x31, 0xF6, 0x45, 0x31, 0xFF});                          // xor r14d, r14d; xor r15d, r15d
    code.Bytes({0x66, 0xC7, 0x44, 0x24, 0xF8, 0x7F, 0x0C});                    // mov word [rsp - 8], 0x0C7F
    code.Bytes({0xD9, 0x6C, 0x24, 0xF8});                                      // fldcw [rsp - 8]
    code.Bytes({0xC7, 0x44, 0x24, 0xF8}).U32(0xFF80);                          // mov dword [rsp - 8], 0xFF80
    code.Bytes({0x0F, 0xAE, 0x54, 0x24, 0xF8});                                // ldmxcsr [rsp - 8]
    const std::size_t faulting = code.Size();
    code.Raw(c.Access.data(), c.Access.size());
    code.Bytes({0xC3});
    code.Lock();

    const TCodeFault* const fault = RunGeneratedCode(code.Start(), reinterpret_cast<void*>(c.Argument));
    ASSERT_NE(fault, nullptr);
    EXPECT_EQ(fault->InstructionAddress, code.At(faulting));
    EXPECT_EQ(fault->IsNullRead, c.IsNullRead);
    EXPECT_EQ(fault->IsWrite, c.IsWrite);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fault->DataAddress), c.DataAddress);
    EXPECT_EQ(X87TagWord(), 0xFFFF);
    EXPECT_EQ(GetX87ControlWord(), x87ControlWord);
    EXPECT_EQ(GetMxcsr(), mxcsr);
  }
}

TEST(GeneratedCode, CodeThatReturnsReportsNoFault) {
  test::TMachineCode code;
  code.Bytes({0x48, 0x8B, 0x01, 0xC3});  // mov rax, [rcx]; ret
  code.Lock();
  std::uint64_t value = 5;
  EXPECT_EQ(RunGeneratedCode(code.Start(), &value), nullptr);
}

TEST(GeneratedCode, ManyThreadsFaultAtOnceAndAgain) {
  if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind does not hand faults of generated code to the program";
  constexpr int kThreads = 8, kFaultsPerThread = 200;
  test::TMachineCode code;
  code.Bytes({0x48, 0x3B, 0x09, 0xC3});  // cmp rcx, [rcx]; ret
  code.Lock();
  std::atomic<int> converted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kFaultsPerThread; ++i) {
        const TCodeFault* const fault = RunGeneratedCode(code.Start(), nullptr);
        if (fault != nullptr && fault->IsNullRead) ++converted;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(converted.load(), kThreads * kFaultsPerThread);
}

// Generated code that changes xmm6-xmm15, which a native routine runs on its way (CallGeneratedCode).
const std::uint8_t* gClobberingCode = nullptr;
void ZT_MSABI RunClobberingCode() { CallGeneratedCode(gClobberingCode); }

TEST(GeneratedCode, NativeRoutinesThatRunGeneratedCodeKeepXmm6ToXmm15ForGeneratedCallers) {
  // The entry does not keep xmm6-xmm15: a Windows-convention routine keeps them itself around a System V call.
  test::TMachineCode clobbering;
  for (std::uint8_t r = 6; r <= 15; ++r) {
    const auto modRM = static_cast<std::uint8_t>(0xC0 | (r & 7) << 3 | (r & 7));
    if (r >= 8) clobbering.Bytes({0x45});
    clobbering.Bytes({0x0F, 0x57, modRM});  // xorps xmmR, xmmR
  }
  clobbering.Bytes({0xC3});
  clobbering.Lock();
  gClobberingCode = clobbering.Start();

  constexpr std::uint64_t kPattern = 0x0123'4567'89AB'CDEF;
  test::TMachineCode caller;
  caller.Bytes({0x48, 0x83, 0xEC, 0x28});   // sub rsp, 40
  caller.Bytes({0x48, 0xB8}).U64(kPattern);  // mov rax, pattern
  for (std::uint8_t r = 6; r <= 15; ++r)     // movq xmmR, rax
    caller.Bytes({0x66, static_cast<std::uint8_t>(r < 8 ? 0x48 : 0x4C), 0x0F, 0x6E,
                  static_cast<std::uint8_t>(0xC0 | (r & 7) << 3)});
  caller.CallFar(reinterpret_cast<const void*>(&RunClobberingCode));
  caller.Bytes({0x48, 0xB8}).U64(kPattern);  // mov rax, pattern
  caller.Bytes({0x45, 0x31, 0xC0});          // xor r8d, r8d
  for (std::uint8_t r = 6; r <= 15; ++r) {
    caller.Bytes({0x66, static_cast<std::uint8_t>(r < 8 ? 0x48 : 0x4C), 0x0F, 0x7E,
                  static_cast<std::uint8_t>(0xC2 | (r & 7) << 3)});  // movq rdx, xmmR
    caller.Bytes({0x48, 0x31, 0xC2, 0x49, 0x09, 0xD0});                 // xor rdx, rax; or r8, rdx
  }
  caller.Bytes({0x4C, 0x89, 0xC0, 0x48, 0x83, 0xC4, 0x28, 0xC3});  // mov rax, r8; add rsp, 40; ret
  caller.Lock();
  EXPECT_EQ(CallGeneratedCode(caller.Start()), 0u);
}

void ZT_MSABI WriteThroughNil() { asm volatile("movl $1, 0" : : : "memory"); }

TEST(GeneratedCodeDeathTest, FaultsOutsideLiveCodeEndTheProgram) {
  // In a native routine that generated code calls.
  test::TMachineCode calling;
  calling.Bytes({0x48, 0x83, 0xEC, 0x28}).CallFar(reinterpret_cast<const void*>(&WriteThroughNil));
  calling.Bytes({0x48, 0x83, 0xC4, 0x28, 0xC3});
  calling.Lock();
  EXPECT_DEATH(RunGeneratedCode(calling.Start(), nullptr), "");
  // In code that is no longer live.
  test::TMachineCode withdrawn;
  withdrawn.Bytes({0x48, 0x8B, 0x01, 0xC3});
  withdrawn.Lock();
  RemoveLiveCode(withdrawn.Start());
  EXPECT_DEATH(RunGeneratedCode(withdrawn.Start(), nullptr), "");
  // In live code entered without recovery.
  EXPECT_DEATH(CallGeneratedCode(calling.Start()), "");
}

TEST(GeneratedCode, LiveRangesAreFoundUntilWithdrawn) {
  static const std::uint8_t block[64] = {};
  EXPECT_FALSE(IsLiveCode(block));
  AddLiveCode(block, sizeof block);
  EXPECT_TRUE(IsLiveCode(block));
  EXPECT_TRUE(IsLiveCode(block + 63));
  EXPECT_FALSE(IsLiveCode(block + 64));
  RemoveLiveCode(block);
  EXPECT_FALSE(IsLiveCode(block));
  RemoveLiveCode(block);  // unknown now: nothing happens
}

TEST(GeneratedCode, AFullTableOfLiveRangesIsRefusedWithTheLimitInTheMessage) {
  // One byte of this buffer for every slot still free; each stands for a block.
  static std::uint8_t blocks[kLiveCodeSlots];
  std::size_t added = 0;
  try {
    for (; added <= kLiveCodeSlots; ++added) AddLiveCode(blocks + added, 1);
    ADD_FAILURE() << "more than " << kLiveCodeSlots << " live ranges";
  } catch (const ELiveCodeLimit& error) {
    EXPECT_NE(std::string(error.what()).find(std::to_string(kLiveCodeSlots)), std::string::npos) << error.what();
  }
  EXPECT_GT(added, 0u);
  EXPECT_TRUE(IsLiveCode(blocks + added - 1));
  for (std::size_t i = 0; i < added; ++i) RemoveLiveCode(blocks + i);
  // Freed slots are taken again.
  AddLiveCode(blocks, 1);
  RemoveLiveCode(blocks);
  EXPECT_FALSE(IsLiveCode(blocks));
}

// A compiled function that calls itself for ever, checking the stack after its prologue as compiled functions
// do: cmp rsp, fs:[limit]; jae over; call RaiseStackOverflow.
void WriteEndlessRecursion(test::TMachineCode& code) {
  code.Bytes({0x53, 0x56, 0x57, 0x41, 0x54, 0x41, 0x55, 0x55, 0x48, 0x89, 0xE5, 0x48, 0x83, 0xEC, 0x28});
  code.Bytes({0x64, 0x48, 0x3B, 0x24, 0x25}).U32(static_cast<std::uint32_t>(StackLimitThreadOffset()));
  code.Bytes({0x73, 0x0D}).CallFar(reinterpret_cast<const void*>(&RaiseStackOverflow));
  const auto call = static_cast<std::int32_t>(code.Size());
  code.Bytes({0xE8}).U32(static_cast<std::uint32_t>(-(call + 5)));  // call the function's own start
  code.Bytes({0x48, 0x8D, 0x65, 0x00, 0x5D, 0x41, 0x5D, 0x41, 0x5C, 0x5F, 0x5E, 0x5B, 0xC3});
  const auto end = static_cast<std::uint32_t>(code.Size());
  code.AlignTo16();
  const auto unwind = static_cast<std::uint32_t>(code.Size());
  code.Bytes({0x01, 0x0B, 0x07, 0x05, 0x0B, 0x03, 0x08, 0x50, 0x07, 0xD0, 0x05, 0xC0, 0x03, 0x70, 0x02, 0x60,
              0x01, 0x30});
  code.Describe(0, end, unwind);
}

TEST(GeneratedCode, RunawayRecursionOnASmallStackRaisesStackOverflow) {
  test::TMachineCode code;
  WriteEndlessRecursion(code);
  code.Lock();
  bool caught = false, limitSet = false;
  test::RunOnSmallStack(1024 * 1024, [&] {
    try {
      RunGeneratedCode(code.Start(), nullptr);
    } catch (const EStackOverflow& e) {
      caught = std::string(e.what()) == "Stack overflow";
    }
    limitSet = ThreadStackLimit() != 0;
  });
  EXPECT_TRUE(limitSet);
  EXPECT_TRUE(caught);
}

}  // namespace
}  // namespace zt::platform
