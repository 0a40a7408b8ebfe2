// The code generator in arbitrary precision. Floats live on the per-pixel record's stack processor (the record
// holds it at GetProcessorOffset()); the float allocator pushes, pops, exchanges and spills its entries through
// the processor's entry points, and the run-time routines' variants work on its entries with the processor in
// rcx. Comparisons return an integer in eax that becomes the flags here; a few operations with an operand in
// memory go straight to the processor.

#include "compiler/FractalVars.h"
#include "compiler/x86/X86CodeGenerator.h"
#include "formula/language/FloatConfiguration.h"
#include "values/HugeProcessor.h"

namespace zt {

using namespace x86;

namespace {

// The two numbers of a complex-sized slot become zero.
void ZT_MSABI ZeroHugeNumbers(THugeFloatBase** numbers) {
  numbers[0]->AssignInt(0);
  numbers[1]->AssignInt(0);
}

}  // namespace

bool TX86CodeGenerator::Huge() const { return FloatConfig().Precision() == fpHuge; }

TRoutineCallOptions TX86CodeGenerator::RoutineOptions(TRoutine routine) const {
  TRoutineCallOptions options = RoutineFlags(routine);
  if (Huge() && HasHugeRoutine(routine)) {
    options.Include(roNative);
    if (!options.Contains(roPassFractalVars)) options.Include(roPassHugeFPU);
  }
  return options;
}

void TX86CodeGenerator::HugeComparison(bool equality, TX86ConditionCode cc) {
  const PX86StackItem left = FStack->GetItem(0);
  const PX86StackItem right = FStack->GetItem(1);
  if (right->Location != ilMemory) {
    GenerateRoutine(2, rtfCompare, tyInt);
    HugeComparisonFlags(equality, cc);
    return;
  }
  LoadToFPU(left);
  BringToTop(left);
  FCPU->BeginCall(0, kNoRegister);
  FAssembler->Add_MOV_R_M(xsNative, rdx, right->Mem);
  FAssembler->Add_MOV_R_M(xsNative, rcx, TX86MemRef::Base(r14, GetProcessorOffset()));
  FAssembler->AddRoutineCall(reinterpret_cast<const void*>(&HugeProcCompareMemPop));
  FFPU->NotifyPop();
  FStack->Pop();
  Drop();  // gives the right operand's temporary back
  const PX86StackItem result = PushEntry(tyInt, ilUnknown);
  FCPU->EndCall(result);
  HugeComparisonFlags(equality, cc);
}

// Compare gives the sign of left - right, or 0x80000000 when the two are unordered: equality tests ignore that
// bit (a NaN compares equal), the others read it as less, as the x87 and SSE2 compares do.
void TX86CodeGenerator::HugeComparisonFlags(bool equality, TX86ConditionCode cc) {
  const PX86StackItem item = FStack->Top();
  const TX86Register reg = LoadToRegister(item);
  if (equality) {
    FAssembler->Add_AND_R_I(xs32Bit, reg, 0x7FFFFFFF);
  } else {
    FAssembler->Add_TEST_R_R(xs32Bit, reg, reg);
  }
  FCPU->EndUse(reg);  // what it may load back moves with mov: the flags stay
  item->DataType = tyBool;
  item->Location = ilCCFlags;
  item->Reg = kNoRegister;
  item->CC = cc;
}

bool TX86CodeGenerator::HugeComplexWithMemory(TRoutine routine) {
  if (routine != rtcAdd && routine != rtcSub) return false;
  const PX86StackItem real = FStack->GetItem(0);
  const PX86StackItem imag = FStack->GetItem(1);
  const PX86StackItem rightParts[] = {FStack->GetItem(2), FStack->GetItem(3)};
  if (rightParts[0]->Location != ilMemory || rightParts[1]->Location != ilMemory) return false;
  ArrangeOnX87({real, imag});
  const auto* method = reinterpret_cast<const void*>(routine == rtcAdd ? &HugeProcStkMemAdd : &HugeProcStkMemSubtract);
  for (int part = 0; part < 2; ++part) FFPU->AddProcessorMethod(method, part, rightParts[part]->Mem);
  // The left operand's entries hold the result; the right operand's entries go, with their temporaries.
  for (int i = 0; i < 2; ++i) {
    FFPU->NotifyPop();
    FStack->Pop();
  }
  Drop();
  Drop();
  for (int i = 0; i < 2; ++i) FFPU->NotifyPush(PushEntry(tyComplex, ilUnknown));
  return true;
}

// Every call into the stack processor clobbers the registers of an address: the address waits in a temporary
// of the frame (its index and address entries leave the stack) and each use reads it back.
std::int32_t TX86CodeGenerator::SaveHugeAddress(const TMemoryLocation& location) {
  const TX86MemRef mem = Address(location);
  const TX86Register reg = FCPU->BeginUseAny(nullptr);
  FAssembler->Add_LEA_R_M(xsNative, reg, mem);
  DropAddressEntries(location);
  const std::int32_t temp = FAllocator.AllocateTempVariable(tyPointer);
  FAssembler->Add_MOV_M_R(xsNative, FCPU->TempMemRef(temp), reg);
  FCPU->EndUse(reg);
  return temp;
}

// The register stays free: the processor call that uses the operand loads it before anything else.
TX86MemRef TX86CodeGenerator::ReloadHugeAddress(std::int32_t temp, std::int64_t offset) {
  const TX86Register reg = FCPU->BeginUseAny(nullptr);
  FAssembler->Add_MOV_R_M(xsNative, reg, FCPU->TempMemRef(temp));
  FCPU->EndUse(reg);
  return TX86MemRef::Base(reg, offset);
}

void TX86CodeGenerator::ZeroHugeElement(const TX86MemRef& element) {
  TX86RegisterState state;
  FCPU->MarkState(state);
  FCPU->BeginCall(0, kNoRegister);
  FAssembler->Add_LEA_R_M(xsNative, rcx, element);
  FAssembler->AddRoutineCall(reinterpret_cast<const void*>(&ZeroHugeNumbers));
  FCPU->EndCall(nullptr);
  FCPU->RestoreState(state);
}

}  // namespace zt
