/*
 * Turns a byte code list into a native function the host can call, so that tests can check both
 * the instructions and the result. The constructor generates the body, keeps a copy of its bytes
 * for listing and counting, and wraps it in an entry and exit sequence that follows the Microsoft
 * x64 convention. Calls then run that block on the section's own record and instance data. The
 * free functions build byte code to feed it and count the index errors reported at run time.
 */
#include "compiler/tests/GeneratedSection.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "formula/ErrorManager.h"
#include "platform/GeneratedCode.h"

namespace zt::test {

using namespace x86;

TGeneratedSection::TGeneratedSection(const TFloatConfiguration& config, TByteCodeList& code,
                                     const TX86CodeGeneratorOptions& options, bool frame)
    : Storage(config), FBlock(config), FRecord(CreateFractalVars(config)) {
  // An argument count of 0 lays the storage out as a function frame, and -1 as instance data.
  Storage.Initialize(&NoVariables, frame ? 0 : -1);
  TX86CodeGenerator generator(config, &Storage, cftNone, options);
  generator.Generate(code);
  EXPECT_EQ(generator.StackDepth(), 0) << "no value left on the stack";
  TRoutineAssembler& routine = generator.Routine();
  Body.assign(routine.Code(), routine.Code() + routine.RoutineSize());
  EXPECT_EQ(Storage.FreeTempVariableCount(), Storage.Count()) << "every temporary given back";
  EXPECT_LE(Storage.TotalSize(), static_cast<std::int64_t>(sizeof Instance));
  TX86Assembler& x = FBlock.Assembler();
  const TX86Register saved[] = {rbx, rsi, rdi, r12, r13, r14, r15, rbp};
  for (TX86Register reg : saved) x.Add_PUSH(reg);
  // The eight pushes leave rsp 8 bytes off 16, as at entry; the extra 8 corrects that when
  // StackSize is a multiple of 16.
  x.Add_SUB_R_I(xsNative, rsp, routine.StackSize() + 8);
  x.Add_MOV_R_R(xsNative, r14, rcx);
  x.Add_MOV_R_R(xsNative, r15, rdx);
  if (frame) x.Add_LEA_R_M(xsNative, rbp, TX86MemRef::Base(rdx, kFrameOffset));
  // The member's address is built into the code, so the section must stay where it was
  // constructed.
  x.Add_FSTCW(TX86MemRef::Absolute(reinterpret_cast<std::intptr_t>(&FSavedControlWord)));
  x.Add_FLDCW(TX86MemRef::Base(r14, offsetof(TCommonFractalVars, X87ControlWord)));
  routine.Routine();  // locked: appended with its references to run-time routines
  FBlock.AddRoutine(&routine);
  // Spilling the deepest x87 values turns the stack around them, so its top may end elsewhere than it began
  // (every register empty): the host gets a reset unit back.
  x.Add_FINIT();
  x.Add_FLDCW(TX86MemRef::Absolute(reinterpret_cast<std::intptr_t>(&FSavedControlWord)));
  x.Add_ADD_R_I(xsNative, rsp, routine.StackSize() + 8);
  for (int i = 7; i >= 0; --i) x.Add_POP(saved[i]);
  x.Add_RET();
}

// Instance and the record are not reset, so a second call sees what the first one left.
std::uint64_t TGeneratedSection::Call() {
  return platform::CallGeneratedCode(FBlock.Routine(), FRecord.get(), Instance);
}

// Matches substrings, one per line: "add" also counts addsd.
int TGeneratedSection::Count(const std::string& mnemonic) const {
  const auto lines = Listing();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(mnemonic) != std::string::npos;
  }));
}

void EmitConditionalValue(TByteCodeList& code, const std::function<void()>& thenValue,
                          const std::function<void()>& elseValue, TBinaryOperator comparison) {
  const std::int32_t otherwise = code.RegisterLabel(), join = code.RegisterLabel();
  code.AddBinaryOperator(comparison, tyUnknown, tyUnknown, tyBool);
  // True falls through to thenValue, false jumps to otherwise; just one of the two values is
  // computed.
  code.AddConditionalJump(kNoLabel, otherwise);
  thenValue();
  code.AddJump(join);
  code.DefineLabel(otherwise);
  elseValue();
  code.DefineLabel(join);
}

void EmitSumOfSquares(TEmitter& e, int count, const std::function<TMemoryLocation(int)>& variable) {
  const auto square = [&](int n) {
    e.Code.AddPush(tyFloat, variable(n));
    e.Code.AddPush(tyFloat, variable(n));
    e.Code.AddBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
  };
  if (count == 1) {
    square(0);
    return;
  }
  // For count 3 this emits v(2)², v(1)², v(0)² and then both additions. count must be at least 1,
  // where the recursion ends.
  e.Binary(boAdd, [&] { EmitSumOfSquares(e, count - 1, variable); }, [&] { square(count - 1); });
}

void EmitIndex(TByteCodeList& code, const TMemoryLocation& index, std::int32_t size, std::int32_t elementSize,
               bool debug) {
  // Index 5 with 8-byte elements gives 40.
  code.AddPush(tyInt, index);
  code.AddCheckArrayBounds(size, {3, 7}, debug);
  code.AddPushInt(elementSize, tyInt);
  code.AddBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
}

// Earlier reports count too, so compare against a previous count or clear the manager first.
std::int32_t IndexErrors() {
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < ErrorManager().Count(); ++i) {
    if (ErrorManager().GetMessage(i).RunTimeError() == TRunTimeError::reArrayIndexOutOfBounds) ++count;
  }
  return count;
}

}  // namespace zt::test
