/*
 * Checks that exceptions and stack walks get through machine code generated at run time when its
 * frames are described by unwind records. Two writers emit code that calls a helper, then its
 * record, into a block that is locked before CallGeneratedCode enters it. One helper throws, and
 * the other takes a backtrace whose frames are then searched for the block's addresses. The
 * remaining tests cover reused memory, records that must be refused and an empty list.
 */
#include "platform/UnwindTable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/tests/CodeProbes.h"
#include "platform/tests/MachineCode.h"

namespace zt::platform {
namespace {

// A compiled function's frame: six pushes and rbp as frame pointer, then a call out and the epilogue.
void WriteFunction(test::TMachineCode& code, const void* helper) {
  // Offsets count from the start of the block, so several functions can share one block.
  const auto begin = static_cast<std::uint32_t>(code.Size());
  code.Bytes({0x53, 0x56, 0x57, 0x41, 0x54, 0x41, 0x55, 0x55});  // push rbx, rsi, rdi, r12, r13, rbp
  code.Bytes({0x48, 0x89, 0xE5});                                // mov rbp, rsp
  code.Bytes({0x48, 0x83, 0xEC, 0x28});                          // sub rsp, 40
  code.CallFar(helper);
  code.Bytes({0x48, 0x8D, 0x65, 0x00});                          // lea rsp, [rbp + 0]
  code.Bytes({0x5D, 0x41, 0x5D, 0x41, 0x5C, 0x5F, 0x5E, 0x5B, 0xC3});
  // Taken before the padding, so the described range ends with the function's last instruction and
  // the record starts on a 16-byte boundary.
  const auto end = static_cast<std::uint32_t>(code.Size());
  code.AlignTo16();
  const auto unwind = static_cast<std::uint32_t>(code.Size());
  code.Bytes({0x01, 0x0B, 0x07, 0x05, 0x0B, 0x03, 0x08, 0x50, 0x07, 0xD0, 0x05, 0xC0, 0x03, 0x70, 0x02, 0x60,
              0x01, 0x30});
  code.Describe(begin, end, unwind);
}

// A per-pixel routine's frame: eight pushes and a stack allocation, no frame pointer.
void WriteRoutine(test::TMachineCode& code, std::uint32_t stackSize, const void* helper) {
  const auto begin = static_cast<std::uint32_t>(code.Size());
  code.Bytes({0x53, 0x56, 0x57, 0x41, 0x54, 0x41, 0x55, 0x55, 0x41, 0x56, 0x41, 0x57});
  // A one-byte operand is signed and reaches 127 at most; larger sizes need the four-byte form.
  const bool small = stackSize < 128;
  if (small)
    code.Bytes({0x48, 0x83, 0xEC, static_cast<std::uint8_t>(stackSize)});
  else
    code.Bytes({0x48, 0x81, 0xEC}).U32(stackSize);
  // Measured instead of fixed, because the stack adjustment takes four bytes in the small form and
  // seven in the large one.
  const auto prologue = static_cast<std::uint8_t>(code.Size() - begin);
  code.CallFar(helper);
  if (small)
    code.Bytes({0x48, 0x83, 0xC4, static_cast<std::uint8_t>(stackSize)});
  else
    code.Bytes({0x48, 0x81, 0xC4}).U32(stackSize);
  code.Bytes({0x41, 0x5F, 0x41, 0x5E, 0x5D, 0x41, 0x5D, 0x41, 0x5C, 0x5F, 0x5E, 0x5B, 0xC3});
  const auto end = static_cast<std::uint32_t>(code.Size());
  code.AlignTo16();
  const auto unwind = static_cast<std::uint32_t>(code.Size());
  // The short form keeps (size - 8) / 8 in four bits: 40 gives 4, making the byte 0x42, and 128
  // gives 15, the highest that fits. Above that, size / 8 goes into two bytes, low byte first, so
  // 264 is stored as 33 and 0.
  if (stackSize <= 128) {
    code.Bytes({0x01, prologue, 0x09, 0x00, prologue, static_cast<std::uint8_t>(0x02 | (stackSize - 8) / 8 << 4)});
  } else {
    code.Bytes({0x01, prologue, 0x0A, 0x00, prologue, 0x01});
    code.Bytes({static_cast<std::uint8_t>(stackSize / 8), static_cast<std::uint8_t>(stackSize / 8 >> 8)});
  }
  code.Bytes({0x0C, 0xF0, 0x0A, 0xE0, 0x08, 0x50, 0x07, 0xD0, 0x05, 0xC0, 0x03, 0x70, 0x02, 0x60, 0x01, 0x30});
  code.Describe(begin, end, unwind);
}

// Looks at the most recent backtrace, so it has to follow the call that took it.
bool Walked(const test::TMachineCode& code) { return test::FramesWithin(code.Start(), code.Size()) > 0; }

// Passes only if the helper's own exception arrives with its message intact. If the unwinder could
// not get past the generated frame, the program would be terminated instead of reaching the
// handler.
void ExpectExceptionPassesThrough(const void* entry) {
  try {
    CallGeneratedCode(entry);
    ADD_FAILURE() << "the exception did not come through";
  } catch (const test::EFromHelper& e) {
    EXPECT_STREQ(e.what(), test::kHelperMessage);
  }
}

TEST(UnwindTable, ExceptionsAndBacktracesPassThroughFunctionsAndRoutines) {
  struct TCase {
    const char* Name;
    int Kind;  // 0: function, otherwise the routine's stack size
  };
  // The size 136 is the first multiple of 8 past the short record form, so it tests the boundary
  // between the two forms.
  for (const TCase& c : {TCase{"function", 0}, TCase{"routine, small allocation", 40},
                         TCase{"routine, large allocation", 264}, TCase{"routine, 136 bytes", 136}}) {
    SCOPED_TRACE(c.Name);
    test::TMachineCode throwing, walking;
    if (c.Kind == 0) {
      WriteFunction(throwing, reinterpret_cast<const void*>(&test::ThrowingHelper));
      WriteFunction(walking, reinterpret_cast<const void*>(&test::BacktraceHelper));
    } else {
      WriteRoutine(throwing, c.Kind, reinterpret_cast<const void*>(&test::ThrowingHelper));
      WriteRoutine(walking, c.Kind, reinterpret_cast<const void*>(&test::BacktraceHelper));
    }
    throwing.Lock();
    walking.Lock();
    ExpectExceptionPassesThrough(throwing.Start());
    CallGeneratedCode(walking.Start());
    EXPECT_TRUE(Walked(walking));
    // The walk went on past the generated frame: the trampoline, this test and the test runner follow.
    EXPECT_GE(test::WalkedFrames().size(), 5u);
  }
}

TEST(UnwindTable, LaterFunctionsOfABlockAndReusedMemoryUnwindRight) {
  test::TMachineCode code;
  WriteRoutine(code, 40, reinterpret_cast<const void*>(&test::BacktraceHelper));
  code.AlignTo16();
  // Taken after the alignment, so it is the exact entry of the second function. Its frame differs
  // from the routine's before it, and unwinding with the wrong record would restore the wrong
  // registers.
  const std::size_t second = code.Size();
  WriteFunction(code, reinterpret_cast<const void*>(&test::ThrowingHelper));
  code.Lock();
  ExpectExceptionPassesThrough(code.At(second));

  // After a reset the same memory holds other code at other offsets, described by a new table.
  code.Reset();
  // The filler and alignment move the first function away from the start of the block, where the
  // earlier routine began, so a stale table could not describe it correctly.
  code.Bytes({0x90, 0x90, 0x90}).AlignTo16();
  const std::size_t first = code.Size();
  WriteFunction(code, reinterpret_cast<const void*>(&test::ThrowingHelper));
  code.AlignTo16();
  const std::size_t next = code.Size();
  WriteRoutine(code, 264, reinterpret_cast<const void*>(&test::BacktraceHelper));
  code.Lock();
  ExpectExceptionPassesThrough(code.At(first));
  CallGeneratedCode(code.At(next));
  EXPECT_TRUE(Walked(code));
  EXPECT_GE(test::WalkedFrames().size(), 5u);
}

TEST(UnwindTable, RecordsItCannotTranslateAreRejected) {
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Record;
  };
  const TCase cases[] = {
      {"version 2", {0x02, 0x01, 0x01, 0x00, 0x01, 0x50}},
      {"with a handler", {0x09, 0x01, 0x01, 0x00, 0x01, 0x50}},
      {"saving an xmm register", {0x01, 0x08, 0x02, 0x00, 0x08, 0x68, 0x02, 0x00}},
      {"large allocation cut short", {0x01, 0x07, 0x01, 0x00, 0x07, 0x01}},
      {"codes out of order", {0x01, 0x02, 0x02, 0x00, 0x01, 0x50, 0x02, 0x30}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The record offset is 0 and the base passed below is the record itself, so the builder reads
    // its bytes directly. No code is run.
    const TRuntimeFunction function{0, 1, 0};
    EXPECT_THROW(BuildEhFrame(c.Record.data(), {&function, 1}), EUnwindDataError);
  }
}

TEST(UnwindTable, EmptyListRegistersNothing) {
  TUnwindTable table;
  const std::uint8_t code[1] = {0xC3};
  table.Register(code, {});
  EXPECT_FALSE(table.IsRegistered());
  // Unregistering without a registration has to be harmless.
  table.Unregister();
}

}  // namespace
}  // namespace zt::platform
