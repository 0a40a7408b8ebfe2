#include "compiler/x86/X86Allocators.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/runtime/CompiledObjects.h"
#include "compiler/FractalVars.h"
#include "compiler/tests/Binutils.h"
#include "formula/language/FloatConfiguration.h"
#include "formula/language/Variables.h"
#include "values/HugeProcessor.h"

namespace zt::x86_allocators {
namespace {

struct TConfig : TFloatConfiguration {
  explicit TConfig(TFloatPrecision precision) {
    SetDecimals(precision == fpHuge ? 30 : 0);
    SetPrecision(precision);
  }
};

// The code generator's setting: an allocator of general-purpose registers and one of SSE registers over the
// instance data of an entry, and the x87 allocator, all writing into one buffer.
class TAllocatorFixture {
 public:
  explicit TAllocatorFixture(TFloatPrecision precision = fpDouble)
      : Config(precision),
        Storage(Config),
        X86(Code),
        CPU(X86, Storage, {x86::rcx, x86::rdx, x86::r8, x86::r9, x86::rax, x86::r10, x86::rbx, x86::rsi, x86::rdi,
                           x86::r12, x86::r13},
            6, tyPointer),
        SSE(X86, Storage, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 6, tyFloat),
        FPU(X86, Storage, CPU, Config) {
    Storage.Initialize(&NoVariables, -1);  // instance data: temporaries from offset 8 on
  }

  // What was emitted since the last call, as objdump reads it.
  std::vector<std::string> Emitted() {
    const test::TBytes bytes(Code.Code() + FRead, Code.Code() + Code.RoutineSize());
    FRead = Code.RoutineSize();
    return bytes.empty() ? std::vector<std::string>{} : test::DisassembleLines(bytes);
  }

  TConfig Config;
  TVariableList NoVariables;
  TStorageAllocator Storage;
  TRoutineAssembler Code;
  TX86Assembler X86;
  TX86Stack Stack;
  TX86RegisterAllocator CPU;
  TX86RegisterAllocator SSE;
  TX86FPUAllocator FPU;

 private:
  std::int32_t FRead = 0;
};

using Lines = std::vector<std::string>;

TEST(X86RegisterAllocatorTest, HandsOutTheLeastRecentlyUsedRegister) {
  TAllocatorFixture f;
  EXPECT_EQ(f.CPU.BeginUseAny(nullptr), x86::rcx);
  EXPECT_EQ(f.CPU.BeginUseAny(nullptr), x86::rdx);
  f.CPU.EndUse(x86::rcx);  // a freed register is taken first
  EXPECT_EQ(f.CPU.BeginUseAny(nullptr), x86::rcx);
  EXPECT_EQ(f.CPU.BeginUseAny(nullptr), x86::r8);
  f.CPU.MarkImportant(x86::r9);  // chosen last
  EXPECT_EQ(f.CPU.BeginUseAny(nullptr), x86::rax);
  EXPECT_TRUE(f.CPU.HasFreeRegister());
  EXPECT_FALSE(f.CPU.IsEmpty());
  EXPECT_TRUE(f.Emitted().empty());
  EXPECT_TRUE(f.Code.NonVolatileRegs().none());

  // Non-volatile registers are recorded in the routine's set, SSE registers from 16 on.
  f.CPU.BeginUse(x86::rbx, nullptr);
  f.SSE.BeginUse(7, nullptr);
  f.CPU.BeginUse(x86::r11, nullptr);  // never allocatable: ignored
  EXPECT_TRUE(f.Code.NonVolatileRegs().test(3));
  EXPECT_TRUE(f.Code.NonVolatileRegs().test(23));
  EXPECT_EQ(f.Code.NonVolatileRegs().count(), 2u);
}

TEST(X86RegisterAllocatorTest, SpillsTheOldestValueWhenAllAreTaken) {
  TAllocatorFixture f;
  std::vector<PX86StackItem> items;
  for (int i = 0; i < 11; ++i) {
    items.push_back(f.Stack.Push(i == 0 ? tyInt : tyPointer, ilUnknown));
    f.CPU.BeginUseAny(items.back());
  }
  EXPECT_FALSE(f.CPU.HasFreeRegister());
  EXPECT_TRUE(f.Emitted().empty());
  PX86StackItem extra = f.Stack.Push(tyPointer, ilUnknown);
  EXPECT_EQ(f.CPU.BeginUseAny(extra), x86::rcx);
  // The integer in rcx went to a temporary, stored with its own size.
  EXPECT_EQ(f.Emitted(), (Lines{"mov DWORD PTR [r15+0x8],ecx"}));
  EXPECT_EQ(items[0]->Location, ilMemory);
  EXPECT_EQ(items[0]->TempIndex, 0);
  EXPECT_EQ(items[0]->Mem, TX86MemRef::Base(x86::r15, 8));
  EXPECT_EQ(extra->Location, ilCPURegister);
  EXPECT_EQ(extra->Reg, x86::rcx);

  // Moving a value between registers takes its holder along.
  f.CPU.EndUse(x86::rdx);
  f.CPU.Move(x86::rdx, x86::rcx);
  EXPECT_EQ(f.Emitted(), (Lines{"mov rdx,rcx"}));
  EXPECT_EQ(extra->Reg, x86::rdx);
  EXPECT_TRUE(f.CPU.IsFree(x86::rcx));
}

TEST(X86RegisterAllocatorTest, CallsSaveAndRestoreWhatRegistersHeld) {
  TAllocatorFixture f;
  // rdx holds a stack value, r8 is reserved by the generator for a value of its own.
  PX86StackItem value = f.Stack.Push(tyPointer, ilUnknown);
  f.CPU.BeginUse(x86::rdx, value);
  f.CPU.BeginUse(x86::r8, nullptr);
  TX86RegisterState state;
  f.CPU.MarkState(state);

  f.CPU.BeginCall(1, kNoRegister);  // rcx carries the argument and is left alone
  EXPECT_EQ(f.Emitted(), (Lines{"mov QWORD PTR [r15+0x8],rdx", "mov QWORD PTR [r15+0x10],r8"}));
  EXPECT_EQ(value->Location, ilMemory);
  EXPECT_TRUE(f.CPU.IsFree(x86::rcx));
  EXPECT_FALSE(f.CPU.IsFree(x86::rax));

  PX86StackItem result = f.Stack.Push(tyPointer, ilUnknown);
  f.CPU.EndCall(result);
  // The reserved register gets its value back; the result stays in rax.
  EXPECT_EQ(f.Emitted(), (Lines{"mov r8,QWORD PTR [r15+0x10]"}));
  EXPECT_EQ(result->Reg, x86::rax);
  EXPECT_EQ(f.CPU.Content(x86::rax), result);
  EXPECT_FALSE(f.CPU.IsFree(x86::r8));

  f.CPU.RestoreState(state);
  EXPECT_EQ(f.Emitted(), (Lines{"mov rdx,QWORD PTR [r15+0x8]"}));
  EXPECT_EQ(value->Location, ilCPURegister);
  EXPECT_EQ(value->Reg, x86::rdx);
  EXPECT_EQ(value->TempIndex, -1);

  f.CPU.EndUse(x86::rax);
  f.CPU.EndUse(x86::rdx);
  f.CPU.EndUse(x86::r8);
  EXPECT_TRUE(f.CPU.IsVolatileEmpty());
  EXPECT_TRUE(f.CPU.IsEmpty());
  EXPECT_EQ(f.Storage.FreeTempVariableCount(), 2);  // every temporary given back
}

TEST(X86RegisterAllocatorTest, SseValuesSpillAsDoubles) {
  TAllocatorFixture f;
  PX86StackItem x = f.Stack.Push(tyFloat, ilUnknown);
  f.SSE.BeginUse(3, x);
  f.SSE.BeginUse(9, nullptr);
  f.SSE.MoveToTempVolatileSSE();
  EXPECT_EQ(f.Emitted(), (Lines{"movsd QWORD PTR [r15+0x8],xmm3"}));
  f.SSE.MoveToTempAll();
  EXPECT_EQ(f.Emitted(), (Lines{"movsd QWORD PTR [r15+0x10],xmm9"}));
  EXPECT_TRUE(f.SSE.IsEmpty());
}

TEST(X86FPUAllocatorTest, ANinthValueSpillsTheDeepest) {
  TAllocatorFixture f;
  std::vector<PX86StackItem> items;
  for (int i = 0; i < 8; ++i) {
    items.push_back(f.Stack.Push(tyFloat, ilUnknown));
    f.FPU.EnsureSpace(1);
    f.FPU.NotifyPush(items.back());
  }
  EXPECT_TRUE(f.Emitted().empty());
  EXPECT_EQ(f.FPU.GetStackPos(items[0]), 7);
  f.FPU.EnsureSpace(1);
  EXPECT_EQ(f.Emitted(), (Lines{"fdecstp", "fstp QWORD PTR [r15+0x8]"}));
  EXPECT_EQ(items[0]->Location, ilMemory);
  EXPECT_EQ(f.FPU.Count(), 7);
  EXPECT_EQ(items[1]->Reg, 0);
  EXPECT_EQ(f.FPU.GetStackPos(items[7]), 0);

  // Room for three below six values: the deepest one goes, the others stay where they were.
  f.FPU.RemoveTop();
  EXPECT_EQ(f.Emitted(), (Lines{"fstp st(0)"}));
  f.FPU.EnsureSpace(3);
  EXPECT_EQ(f.Emitted(), (Lines{"fdecstp", "fdecstp", "fdecstp", "fstp QWORD PTR [r15+0x10]", "fincstp", "fincstp"}));
  EXPECT_EQ(items[1]->Location, ilMemory);
  EXPECT_EQ(f.FPU.Count(), 5);
  EXPECT_EQ(f.FPU.GetStackPos(items[6]), 0);

  // Back from memory: the temporaries return to the storage allocator.
  f.FPU.PopToTempAll();
  EXPECT_EQ(f.Emitted().size(), 5u);
  for (int i = 0; i < 7; ++i) f.FPU.PushMem(items[static_cast<std::size_t>(i)]);
  EXPECT_EQ(f.Emitted().front(), "fld QWORD PTR [r15+0x8]");
  EXPECT_EQ(f.Storage.FreeTempVariableCount(), 7);
}

TEST(X86FPUAllocatorTest, ExtendedStoresKeepTheTopWithACopy) {
  TAllocatorFixture f(fpExtended);
  PX86StackItem a = f.Stack.Push(tyFloat, ilUnknown), b = f.Stack.Push(tyFloat, ilUnknown);
  f.FPU.NotifyPush(a);
  f.FPU.NotifyPush(b);
  f.FPU.SaveMem(TX86MemRef::Base(x86::r15, 0x40));
  f.FPU.Exchange(1);
  EXPECT_EQ(f.Emitted(), (Lines{"fld st(0)", "fstp TBYTE PTR [r15+0x40]", "fxch st(1)"}));
  EXPECT_EQ(f.FPU.Top(), a);

  TX86FPUAllocator::TState state;
  f.FPU.MarkState(state);
  f.FPU.Exchange(1);
  f.FPU.RestoreState(state);  // differs: everything goes to memory and the snapshot comes back in order
  EXPECT_EQ(f.Emitted(), (Lines{"fxch st(1)", "fstp TBYTE PTR [r15+0x10]", "fstp TBYTE PTR [r15+0x20]",
                                "fld TBYTE PTR [r15+0x10]", "fld TBYTE PTR [r15+0x20]"}));
  EXPECT_EQ(f.FPU.Top(), a);
  EXPECT_EQ(f.FPU.GetStackPos(b), 1);

  f.FPU.PopMem(TX86MemRef::Base(x86::r15, 0x50));
  f.FPU.RemoveTop();
  EXPECT_EQ(f.Emitted(), (Lines{"fstp TBYTE PTR [r15+0x50]", "fstp st(0)"}));
  EXPECT_TRUE(f.FPU.Empty());
  EXPECT_EQ(f.Storage.FreeTempVariableCount(), 2);
}

TEST(X86FPUAllocatorTest, ArbitraryPrecisionCallsTheProcessor) {
  TAllocatorFixture f(fpHuge);
  PX86StackItem a = f.Stack.Push(tyFloat, ilUnknown);
  a->Mem = TX86MemRef::Base(x86::r15, 0x20);
  f.FPU.PushMem(a);
  f.FPU.Exchange(0);
  f.FPU.PopToTemp(1);
  const std::string processor = "mov rcx,QWORD PTR [r14+0x" + [] {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", GetProcessorOffset());
    return std::string(hex);
  }() + "]";
  const Lines lines = f.Emitted();
  ASSERT_EQ(lines.size(), 6u);
  // The number first: its address may use the argument registers.
  EXPECT_EQ(lines[0], "mov rdx,QWORD PTR [r15+0x20]");
  EXPECT_EQ(lines[1], processor);
  EXPECT_EQ(lines[2].substr(0, 4), "call");
  EXPECT_EQ(lines[3], "mov rdx,QWORD PTR [r15+0x8]");
  EXPECT_EQ(lines[4], processor);
  ASSERT_EQ(f.Code.ExternalRefs().Count(), 2);
  EXPECT_EQ(f.Code.ExternalRefs().GetRef(0).Context, reinterpret_cast<const void*>(&HugeProcLoadMem));
  EXPECT_EQ(f.Code.ExternalRefs().GetRef(1).Context, reinterpret_cast<const void*>(&HugeProcStoreMemPop));
  EXPECT_EQ(GetProcessorOffset(), 360);

  // A CPU register in use survives the processor's call in a temporary.
  PX86StackItem p = f.Stack.Push(tyPointer, ilUnknown);
  f.CPU.BeginUse(x86::r9, p);
  f.FPU.PushMem(a);
  EXPECT_EQ(f.Emitted().front(), "mov QWORD PTR [r15+0x10],r9");
  EXPECT_EQ(p->Location, ilMemory);
}

TEST(X86AssemblerReleaseTest, ReleasesObjectsAroundACall) {
  TAllocatorFixture f;
  PX86StackItem kept = f.Stack.Push(tyPointer, ilUnknown);
  f.CPU.BeginUse(x86::rsi, kept);  // non-volatile: survives the call as it is
  PX86StackItem object = f.Stack.Push(tyObject, ilUnknown);
  f.CPU.BeginUse(x86::rcx, object);
  f.X86.AddReleaseObject(x86::rcx, &f.CPU);
  const Lines lines = f.Emitted();
  const Lines expected = {"test rcx,rcx", "je 0x35", "sub DWORD PTR [rcx-0x10],0x1", "jg 0x35",
                          "mov QWORD PTR [r15+0x8],rcx", "mov rdx,rcx", "mov rcx,r14", "call 0x2b",
                          "mov rcx,QWORD PTR [r15+0x8]"};
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("call", 0) == 0 || lines[i].rfind("je", 0) == 0 || lines[i].rfind("jg", 0) == 0) {
      EXPECT_EQ(lines[i].substr(0, 3), expected[i].substr(0, 3));
    } else {
      EXPECT_EQ(lines[i], expected[i]);
    }
  }
  // Both jumps land after the reload.
  const std::uint8_t* code = f.Code.Code();
  std::int32_t je, jg;
  std::memcpy(&je, code + 5, 4);
  std::memcpy(&jg, code + 15, 4);
  EXPECT_EQ(9 + je, f.Code.RoutineSize());
  EXPECT_EQ(19 + jg, f.Code.RoutineSize());
  EXPECT_EQ(f.Code.ExternalRefs().GetRef(0).Context, reinterpret_cast<const void*>(&FreeObject));
  EXPECT_EQ(f.CPU.Content(x86::rcx), object);
  EXPECT_EQ(f.CPU.Content(x86::rsi), kept);

  TRoutineAssembler plain;
  TX86Assembler x86(plain);
  x86.AddReleaseObject(TX86MemRef::Base(x86::r15, 0x18));
  const Lines released = test::DisassembleLines(test::TBytes(plain.Code(), plain.Code() + plain.RoutineSize()));
  ASSERT_EQ(released.size(), 7u);
  EXPECT_EQ(released[0], "mov rdx,QWORD PTR [r15+0x18]");
  EXPECT_EQ(released[1], "test rdx,rdx");
  EXPECT_EQ(released[5], "mov rcx,r14");  // rdx already holds the object
}

}  // namespace
}  // namespace zt::x86_allocators
