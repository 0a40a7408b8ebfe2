/*
 * Tests of the block that holds generated x86 code, run mostly by executing what it builds. A test
 * emits a function or per-pixel routine into the block, and Routine() then locks it: references
 * are resolved, stubs are filled in and the entry address comes back, so emitting has to be
 * complete by then. The cases cover the unwind records written behind the code, how a fault inside
 * the code becomes a run-time message or an exception, and how C++ exceptions, backtraces and
 * stack overflows get through compiled frames. Reset() empties a block for the next build, and
 * lookups by code address search the blocks that are live.
 */
#include "compiler/x86/X86ExecutableCodeAssembler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <valgrind/valgrind.h>

#include "compiler/LinkContext.h"
#include "compiler/CodeGeneratorClasses.h"
#include "compiler/tests/support/CallerControlWords.h"
#include "compiler/tests/support/TestEngine.h"
#include "formula/ErrorManager.h"
#include "formula/language/FloatConfiguration.h"
#include "platform/ExecutableMemory.h"
#include "platform/FloatingPoint.h"
#include "platform/GeneratedCode.h"
#include "platform/tests/CodeProbes.h"

namespace zt {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies bytes out of the block as it is written, so it also works before the block is locked. The
// range has to lie within the emitted code and data.
Bytes At(const TX86ExecutableCodeAssembler& a, std::uint32_t offset, std::size_t count) {
  return Bytes(a.Code() + offset, a.Code() + offset + count);
}

TEST(ExecutableCodeAssembler, UnwindRecordsOfFunctionsAndRoutines) {
  TFloatConfiguration config;
  TX86ExecutableCodeAssembler a(config);
  a.AddFunctionProlog(nullptr, {}, 0);
  a.AddFunctionEpilog(nullptr);
  ASSERT_EQ(a.RuntimeFunctions().size(), 1u);
  const platform::TRuntimeFunction function = a.RuntimeFunctions()[0];
  EXPECT_EQ(function.BeginAddress, 0u);
  // The unwind data starts at the first multiple of 16 at or after the code's end: an end of 33
  // gives (33 + 15) / 16 * 16 = 48, and an end of 48 stays 48.
  EXPECT_EQ(function.UnwindData, (function.EndAddress + 15) / 16 * 16);
  EXPECT_EQ(At(a, function.UnwindData, 18), (Bytes{0x01, 0x0B, 0x07, 0x05, 0x0B, 0x03, 0x08, 0x50, 0x07, 0xD0, 0x05,
                                                   0xC0, 0x03, 0x70, 0x02, 0x60, 0x01, 0x30}));
  // The block goes on at the next 16-byte boundary.
  a.AlignTo16();
  EXPECT_EQ(a.RoutineSize() % 16, 0);

  struct TCase {
    std::int32_t StackSize;
    Bytes Head;  // up to the pushes
  };
  // The recorded frame is 8 bytes larger than the size passed in. The larger forms count it in
  // eighths while that fits 16 bits: 524272 + 8 = 524280, and 524280 / 8 = 65535 = 0xFFFF. At
  // 524288 the count would overflow, so the byte size itself is stored: 524296 = 0x00080008, low
  // byte first.
  const TCase cases[] = {
      {32, {0x01, 0x10, 0x09, 0x00, 0x10, 0x42}},                // FStackSize 40
      {256, {0x01, 0x13, 0x0A, 0x00, 0x13, 0x01, 0x21, 0x00}},   // FStackSize 264: 33 eighths
      {524272, {0x01, 0x13, 0x0A, 0x00, 0x13, 0x01, 0xFF, 0xFF}},  // the largest 16-bit count
      {524288, {0x01, 0x13, 0x0B, 0x00, 0x13, 0x11, 0x08, 0x00, 0x08, 0x00}},  // 32-bit size
  };
  // The same saved registers follow whatever the frame size is; only the head in front of them
  // changes.
  const Bytes pushes = {0x0C, 0xF0, 0x0A, 0xE0, 0x08, 0x50, 0x07, 0xD0, 0x05, 0xC0, 0x03, 0x70, 0x02, 0x60, 0x01, 0x30};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.StackSize);
    // Offsets start at 0 again for each case, so the size checked at the end belongs to this
    // routine alone.
    a.Reset();
    a.AddStartCode({}, c.StackSize);
    a.AddEndCode();
    a.AddReturn();
    const platform::TRuntimeFunction routine = a.RuntimeFunctions().back();
    Bytes expected = c.Head;
    expected.insert(expected.end(), pushes.begin(), pushes.end());
    EXPECT_EQ(At(a, routine.UnwindData, expected.size()), expected);
    // The unwind data is the last thing in the block, with no padding behind it.
    EXPECT_EQ(routine.UnwindData + expected.size(), static_cast<std::size_t>(a.RoutineSize()));
  }
}

// Part of the program itself, so it serves both as a call target within reach and as the address
// from which the far page's distance is measured.
std::int32_t ZT_MSABI NearTarget() { return 7; }

// A link context that resolves every function reference to NearTarget and counts the requests.
class TFakeLinkContext : public ICodeLinkContext {
 public:
  void FixupExternalRef(std::uint8_t* basePtr, std::uint8_t* longFixupSpace, const TExternalRef& ref) override {
    // Counted on each request, so that resolving a reference again on a second lock would show.
    ++Fixups;
    PlatformCodeGeneratorClass().FixupJumpDisplacement(basePtr, ref.Offset, reinterpret_cast<const void*>(&NearTarget),
                                                       longFixupSpace);
  }
  ICodeLinkContext* Ancestor() override { return nullptr; }
  TStorageAllocator* GetInstanceAllocator() override { return nullptr; }
  const TClassDeclaration* GetThisClass() override { return nullptr; }
  void* const* GetVirtualMethodTable() override { return nullptr; }
  int Fixups = 0;
};

TEST(ExecutableCodeAssembler, LockingResolvesReferencesOnceNearOrThroughAStub) {
  // A routine 8 GiB away from the program's code, beyond the reach of a 32-bit displacement.
  const auto program = reinterpret_cast<std::uintptr_t>(&NearTarget) & ~std::uintptr_t(platform::kCodePageSize - 1);
  // The address is only a hint, because MAP_FIXED is not given: the kernel may place the page
  // elsewhere, hence the distance check that follows.
  void* far = ::mmap(reinterpret_cast<void*>(program + (std::uintptr_t(8) << 30)), platform::kCodePageSize,
                     PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(far, MAP_FAILED);
  // A 32-bit displacement reaches 2 GiB either way. Asking for 4 GiB leaves room for the block
  // lying some way from the program.
  if (std::llabs(static_cast<long long>(reinterpret_cast<std::uintptr_t>(far) - program)) < (1LL << 32)) {
    ::munmap(far, platform::kCodePageSize);
    GTEST_SKIP() << "no free memory far from the program";
  }
  const std::uint8_t farCode[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};  // mov eax, 42; ret
  std::memcpy(far, farCode, sizeof farCode);
  // The bytes are copied in first, since the page can no longer be written after this.
  ASSERT_EQ(::mprotect(far, platform::kCodePageSize, PROT_READ | PROT_EXEC), 0);

  TFloatConfiguration config;
  TX86ExecutableCodeAssembler a(config);
  auto& x = a.Assembler();
  // Together with the 8-byte return address this makes 48, so rsp is a multiple of 16 at both
  // calls. It also provides the 32 bytes that the Microsoft convention lets a callee use above its
  // return address.
  x.Add_SUB_R_I(xsNative, x86::rsp, 40);
  // The displacement 0 is a placeholder, which the reference added right after the call gets
  // filled in when the block is locked.
  x.Add_CALL_I(0);
  TFakeLinkContext context;
  a.AddExternalRef(erFunction, static_cast<ICodeLinkContext*>(&context), 3);
  // Keeps the 7 while the second call overwrites eax. A callee may normally change ecx, but the
  // six bytes at the far address touch only eax.
  x.Add_MOV_R_R(xs32Bit, x86::rcx, x86::rax);
  x.Add_CALL_I(0);
  a.AddGlobalFunctionRef(far);
  x.Add_ADD_R_R(xs32Bit, x86::rax, x86::rcx);
  x.Add_ADD_R_I(xsNative, x86::rsp, 40);
  x.Add_RET();
  // Taken before locking, because the spaces for long jumps are appended at this offset.
  const std::int32_t codeSize = a.RoutineSize();

  std::uint8_t* block = a.Routine();
  // Each of the two references gets a space, whether or not it turns out to need one.
  EXPECT_EQ(a.RoutineSize(), codeSize + 2 * PlatformCodeGeneratorClass().GetLongJumpFixupSize());
  EXPECT_EQ(a.Routine(), block);  // a second lock adds nothing
  EXPECT_EQ(a.RoutineSize(), codeSize + 2 * PlatformCodeGeneratorClass().GetLongJumpFixupSize());
  // Only the first reference goes through the context, and the second call of Routine() does not
  // resolve it again.
  EXPECT_EQ(context.Fixups, 1);
  const std::uint8_t* stubs = block + codeSize;
  // The near call needed no stub; the far one goes through the second space.
  EXPECT_EQ(Bytes(stubs, stubs + 16), Bytes(16, 0));
  Bytes stub = {0x49, 0xBB};
  const auto target = reinterpret_cast<std::uintptr_t>(far);
  // The full 64-bit address is spelled out low byte first. With 2 bytes before it and 6 after, the
  // stub fills its 16-byte space.
  for (int i = 0; i < 8; ++i) stub.push_back(static_cast<std::uint8_t>(target >> (8 * i)));
  stub.insert(stub.end(), {0x41, 0xFF, 0xE3, 0x00, 0x00, 0x00});
  EXPECT_EQ(Bytes(stubs + 16, stubs + 32), stub);
  // 7 from the near call plus 42 from the far one. The routine adds in 32 bits, so only the low
  // half of the result is compared.
  EXPECT_EQ(platform::CallGeneratedCode(block) & 0xFFFFFFFF, 49u);

  // Drops the code that jumps into the far page before that page is unmapped.
  a.Reset();
  ::munmap(far, platform::kCodePageSize);
}

// Gives each test a position list and a way to build a routine whose faulting instruction is
// known. The position ids put into the code come from FPositions, so the list is kept until
// TearDown.
class CompiledCodeFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind does not hand faults of generated code to the program";
    FPositions = ErrorManager().CreateErrorPosList("fault.zfm");
    // The tests compare the message count exactly, so messages left by earlier ones have to go
    // first.
    ErrorManager().ClearRunTimeMessages();
  }
  void TearDown() override { FPositions.reset(); }

  // A per-pixel routine that loads InsideMapper (nil) and then does Access with it in rax.
  void Build(TX86ExecutableCodeAssembler& a, const Bytes& access, std::uint32_t id) {
    a.AddStartCode({}, 32);
    a.Assembler().Add_MOV_R_M(xsNative, x86::rax,
                              TX86MemRef::Base(x86::r14, offsetof(TCommonFractalVars, InsideMapper)));
    // Records the current offset, so it has to come directly before the access: a fault is matched
    // by the offset of the faulting instruction.
    a.AddErrorAddress(id);
    a.AddCode(access.data(), static_cast<std::int32_t>(access.size()));
    a.AddEndCode();
    a.AddReturn();
    a.FinishRoutine();
  }

  std::unique_ptr<TErrorPosList> FPositions;
};

TEST_F(CompiledCodeFaults, ANilReadAtARecordedOffsetBecomesARunTimeMessage) {
  TFloatConfiguration config;
  TX86ExecutableCodeAssembler a(config);
  const std::uint32_t id = FPositions->GetId({4, 9});
  Build(a, {0x48, 0x3B, 0x00}, id);  // cmp rax, [rax]
  testing::TTestEngine engine(fpDouble);
  const std::uint16_t x87ControlWord = platform::GetX87ControlWord();
  // Returns normally: the fault ends the run and leaves a message instead of an exception.
  a.Call(engine.Record());
  EXPECT_EQ(platform::GetX87ControlWord(), x87ControlWord);
  // The faulting run had loaded the record's words: the caller gets its own back, rounding towards zero too.
  const test::TControlWords after = test::ControlWordsAfterCallerRun([&] { a.Call(engine.Record()); });
  EXPECT_EQ(after.X87, test::kCallerX87ControlWord);
  // The low six bits of MXCSR are sticky exception flags that arithmetic may set, so they are left
  // out of the comparison.
  EXPECT_EQ(after.Mxcsr & ~0x3Fu, test::kCallerMxcsr);
  // One message for each of the two faulting calls.
  ASSERT_EQ(ErrorManager().Count(), 2);
  const TCompilerMessage message = ErrorManager().GetMessage(0);
  EXPECT_EQ(message.Text(), "Null object reference access");
  EXPECT_EQ(message.RunTimeError(), TRunTimeError::reNullObjectReferenceAccess);
  EXPECT_EQ(message.Position().Row, 4);
  EXPECT_EQ(message.Position().Column, 9);
  EXPECT_EQ(message.FileName(), "fault.zfm");

  std::uint32_t found = 0;
  // The block is live, but no access was recorded at its very start, so an address in it is not
  // enough for a match.
  EXPECT_FALSE(FindInLiveExecutables(a.Code(), found));
  a.Reset();
  EXPECT_FALSE(FindInLiveExecutables(a.Code() + 22, found));
}

// Only a read at the null address itself with a recorded position becomes a message. A write, a
// read at null plus 8 or an unrecorded read raises EAccessViolation and adds no message, even
// where a position is known.
TEST_F(CompiledCodeFaults, OtherFaultsReachTheCaller) {
  struct TCase {
    const char* Name;
    Bytes Access;
    bool Recorded;
  };
  const TCase cases[] = {
      {"write through nil", {0x48, 0x89, 0x00}, true},           // mov [rax], rax
      {"read of nil plus an offset", {0x48, 0x8B, 0x40, 0x08}, true},  // mov rax, [rax + 8]
      {"read of nil at an offset nobody recorded", {0x48, 0x3B, 0x00}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFloatConfiguration config;
    // Another live block records a position at the same offset; it must not count for this one.
    TX86ExecutableCodeAssembler other(config), a(config);
    const std::uint32_t id = FPositions->GetId({1, 1});
    // Both blocks get the same start code and load, so this position lands at the same offset as
    // the access in the other block. A lookup by offset alone would wrongly find it.
    Build(other, {0x90, 0x90, 0x90}, id);
    Build(a, c.Access, c.Recorded ? id : NoErrorPosId);
    // Build records an entry even for NoErrorPosId, so the list is emptied to leave the offset
    // truly unknown.
    if (!c.Recorded) a.ErrorAddresses().Clear();
    testing::TTestEngine engine(fpDouble);
    EXPECT_THROW(a.Call(engine.Record()), platform::EAccessViolation);
    EXPECT_EQ(ErrorManager().Count(), 0);
  }
}

TEST(ExecutableCodeAssembler, EmptyAndUnlockedBlocks) {
  TFloatConfiguration config;
  TX86ExecutableCodeAssembler a(config);
  testing::TTestEngine engine(fpDouble);
  a.Call(engine.Record());  // nothing to run
  a.Reset();                 // never locked
  std::uint32_t id = 0;
  EXPECT_FALSE(a.FindErrorPosition(nullptr, id));
}

// An empty block whose entry was asked for (a built-in formula's) leaves nothing behind in the list a fault in
// compiled code searches when it goes.
TEST(ExecutableCodeAssembler, AnEmptyBlockAskedForItsEntryLeavesTheLiveListWithIt) {
  TFloatConfiguration config;
  auto empty = std::make_unique<TX86ExecutableCodeAssembler>(config);
  empty->Routine();
  empty.reset();
  std::uint32_t id = 0;
  EXPECT_FALSE(FindInLiveExecutables(nullptr, id));
}

// A compiled function that calls Helper, and a per-pixel routine that calls the function. Returns the routine's
// offset; the function comes first or second.
std::int32_t BuildCallingRoutine(TX86ExecutableCodeAssembler& a, const void* helper, bool functionFirst) {
  auto& x = a.Assembler();
  auto function = [&] {
    const std::int32_t start = a.AddFunctionProlog(nullptr, {}, 32);
    // An absolute 64-bit address in a register reaches the helper at any distance, without a
    // reference to resolve.
    x.Add_MOV_R_I(xsNative, x86::r11, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(helper)));
    x.Add_CALL_R(x86::r11);
    a.AddFunctionEpilog(nullptr);
    return start;
  };
  std::int32_t functionStart = functionFirst ? function() : -1;
  a.AlignTo16();
  const std::int32_t routineStart = a.RoutineIndex();
  a.AddStartCode({}, 32);
  const std::int32_t call = a.RoutineIndex();
  // Emitted only to reserve the instruction's bytes, since the function's offset is not known yet
  // when the routine comes first.
  x.Add_CALL_I(0);  // to the function, filled in below
  a.AddEndCode();
  a.AddReturn();
  if (!functionFirst) functionStart = function();
  const std::int32_t end = a.RoutineIndex();
  a.SetRoutineIndex(call);
  // The operand is the distance from the call's own first byte: negative when the function comes
  // first, positive otherwise. With the function at 0 and the call at 96 it would be -96.
  x.Add_CALL_I(functionStart - call);
  // The write position has to return to the end before finishing, or the block would seem to stop
  // just behind the patched call.
  a.SetRoutineIndex(end);
  a.FinishRoutine();
  return routineStart;
}

// Counts frames of the last recorded walk that lie in the block. It goes by Code(), so it suits
// blocks that run where they are written, unlike rewritable ones.
std::size_t FramesIn(const TX86ExecutableCodeAssembler& a) {
  return test::FramesWithin(a.Code(), static_cast<std::size_t>(a.RoutineSize()));
}

TEST(ExecutableCodeAssembler, ExceptionsAndBacktracesPassThroughCompiledFrames) {
  TFloatConfiguration config;
  TX86ExecutableCodeAssembler a(config);
  testing::TTestEngine engine(fpDouble);
  for (const bool functionFirst : {true, false}) {
    SCOPED_TRACE(functionFirst ? "function first" : "routine first");
    // After a reset the same memory holds other code at other offsets.
    a.Reset();
    const std::int32_t entry = BuildCallingRoutine(a, reinterpret_cast<const void*>(&test::ThrowingHelper), functionFirst);
    try {
      CallCompiledRoutine(reinterpret_cast<TFormulaRoutine>(a.Routine() + entry), engine.Record());
      ADD_FAILURE() << "the exception did not come through";
    } catch (const test::EFromHelper& e) {
      EXPECT_STREQ(e.what(), test::kHelperMessage);
    }
    // A separate block, so that the frames counted below can only come from this build.
    TX86ExecutableCodeAssembler walking(config);
    const std::int32_t walkingEntry =
        BuildCallingRoutine(walking, reinterpret_cast<const void*>(&test::BacktraceHelper), functionFirst);
    CallCompiledRoutine(reinterpret_cast<TFormulaRoutine>(walking.Routine() + walkingEntry), engine.Record());
    EXPECT_EQ(FramesIn(walking), 2u);  // the function and the routine
    EXPECT_GE(test::WalkedFrames().size(), 6u);     // and on past them
  }
}

int GHelperCalls = 0;
void ZT_MSABI CountingHelper() { ++GHelperCalls; }

// A rewritable block is written through its second view and runs where it stays, never writable: rewritten with
// the same frame it keeps its unwind table, with another frame it gets a new one; exceptions pass either way.
TEST(ExecutableCodeAssembler, RewritableBlocksRunNewCodeInPlace) {
  TFloatConfiguration config;
  auto block = ExecutableCodeAssemblerClass().CreateRewritable(config);
  auto& a = static_cast<TX86ExecutableCodeAssembler&>(*block);
  testing::TTestEngine engine(fpDouble);
  // Reuses the one block, so the entry returned earlier runs the new code after a rebuild.
  auto build = [&](std::int32_t stackSize, const void* helper) {
    a.Reset();
    a.AddStartCode({}, stackSize);
    a.Assembler().AddRoutineCall(helper);
    a.AddEndCode();
    a.AddReturn();
    return reinterpret_cast<TFormulaRoutine>(a.Routine());
  };
  // Only the helper's own exception counts as true; another type would leave the lambda and fail
  // the test.
  auto throws = [&](TFormulaRoutine routine) {
    try {
      CallCompiledRoutine(routine, engine.Record());
    } catch (const test::EFromHelper&) {
      return true;
    }
    return false;
  };
  const TFormulaRoutine first = build(32, reinterpret_cast<const void*>(&test::ThrowingHelper));
  EXPECT_NE(reinterpret_cast<const std::uint8_t*>(first), a.Code()) << "runs apart from where it is written";
  EXPECT_TRUE(platform::IsInReservedCodeRange(reinterpret_cast<const void*>(first)));
  EXPECT_TRUE(throws(first));
  // Cleared here so that the count of 1 below proves the new code ran in place of the throwing
  // one.
  GHelperCalls = 0;
  const TFormulaRoutine second = build(32, reinterpret_cast<const void*>(&CountingHelper));
  EXPECT_EQ(second, first);
  CallCompiledRoutine(second, engine.Record());
  EXPECT_EQ(GHelperCalls, 1);
  EXPECT_TRUE(throws(build(32, reinterpret_cast<const void*>(&test::ThrowingHelper))));
  EXPECT_TRUE(throws(build(192, reinterpret_cast<const void*>(&test::ThrowingHelper)))) << "another frame";
}

TEST(ExecutableCodeAssembler, RunawayRecursionRaisesStackOverflowOnASmallStack) {
  TFloatConfiguration config;
  TX86ExecutableCodeAssembler a(config);
  const std::int32_t start = a.AddFunctionProlog(nullptr, {}, 32);
  // The target is the function's own start, so every call pushes one more frame and the epilog is
  // never reached.
  a.Assembler().Add_CALL_I(start - a.RoutineIndex());
  a.AddFunctionEpilog(nullptr);
  a.FinishRoutine();
  testing::TTestEngine engine(fpDouble);
  const auto entry = reinterpret_cast<TFormulaRoutine>(a.Routine());
  bool caught = false;
  // With 1 MiB the recursion hits the limit soon. The exception is caught inside the callback,
  // while still on the small stack, and only the flag is carried out.
  test::RunOnSmallStack(1024 * 1024, [&] {
    try {
      CallCompiledRoutine(entry, engine.Record());
    } catch (const platform::EStackOverflow&) {
      caught = true;
    }
  });
  EXPECT_TRUE(caught);
}

}  // namespace
}  // namespace zt
