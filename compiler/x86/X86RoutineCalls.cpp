// The call sequence of the run-time routines: the operands are brought to where the routine's contract wants them
// (floats on the x87 stack, or in memory for the native routines; integers, Booleans and pointers in the argument
// registers; colours by address), the volatile registers are saved, the routine is called or its code copied, and
// its result becomes the new top of the stack model.

#include <algorithm>

#include "compiler/FractalVars.h"
#include "compiler/x86/X86CodeGenerator.h"
#include "formula/language/FloatConfiguration.h"

namespace zt {

using namespace x86;

namespace {

constexpr TX86Register kX86RoutineCallsArgumentRegisters[] = {rcx, rdx, r8, r9};
constexpr int kArgumentRegisterCount = 4;

// The routine that takes the two operands the other way round on the x87 stack; rtNone for routines without one.
TRoutine ReversedRoutine(TRoutine routine) {
  switch (routine) {
    case rtcAdd: case rtcMul: case rtcCompare: case rtfAdd: case rtfMul: return routine;
    case rtcSub: return rtcSubRev;
    case rtcSubRev: return rtcSub;
    case rtcDiv: return rtcDivRev;
    case rtcPower: return rtcPowerRev;
    case rtfSub: return rtfSubRev;
    case rtfDiv: return rtfDivRev;
    case rtfMod: return rtfModRev;
    case rtfPower: return rtfPowerRev;
    case rtfCompare: return rtfCompareRev;
    case rtcfMul: return rtfcMul;
    case rtfcMul: return rtcfMul;
    case rtcfAdd: return rtfcAdd;
    case rtfcAdd: return rtcfAdd;
    case rtcfSub: return rtfcSubRev;
    case rtfcSub: return rtcfSubRev;
    case rtcfDiv: return rtfcDivRev;
    default: return rtNone;
  }
}

int FloatEntries(TVariableType type) { return type == tyComplex ? 2 : type == tyFloat ? 1 : 0; }

}  // namespace

int TX86CodeGenerator::ArgumentEntries(int argCount) const {
  int entries = 0;
  for (int i = 0; i < argCount; ++i) entries += FStack->GetItem(entries)->DataType == tyComplex ? 2 : 1;
  return entries;
}

void TX86CodeGenerator::GenerateRoutine(int argCount, TRoutine routine, TVariableType resultType) {
  FlagsToRegister();
  const TRoutineCallOptions options = RoutineOptions(routine);
  const int entryCount = ArgumentEntries(argCount);
  if (options.Contains(roNative) && !Huge()) {
    // The platform convention keeps nothing on the x87 stack; floats are passed by the address of their memory.
    // In arbitrary precision the native variants take their floats on the processor like the x87 routines.
    FFPU->PopToTempAll();
    FSSE->MoveToTempAll();
  } else {
    std::vector<PX86StackItem> order;  // the float arguments, the first one's entries on top
    for (int i = 0; i < entryCount; ++i) {
      if (IsFloat(FStack->GetItem(i)->DataType)) order.push_back(FStack->GetItem(i));
    }
    const TRoutine twin = argCount == 2 ? ReversedRoutine(routine) : rtNone;
    if (twin != rtNone) {
      const auto leftEntries = static_cast<std::ptrdiff_t>(FloatEntries(FStack->Top()->DataType));
      const auto onX87 = [](PX86StackItem item) { return item->Location == ilFPURegister; };
      // When the left operand is already on the x87 stack and the right one is not, the right one is loaded on
      // top of it and the twin called.
      if (std::all_of(order.begin(), order.begin() + leftEntries, onX87) &&
          !std::all_of(order.begin() + leftEntries, order.end(), onX87)) {
        std::rotate(order.begin(), order.begin() + leftEntries, order.end());
        routine = twin;
      }
    }
    ArrangeOnX87(order);
    const int grows = FloatEntries(resultType) - static_cast<int>(order.size());
    FFPU->EnsureSpace(std::max(Huge() ? HugeStackSlots(routine) : RoutineStackSlots(routine), grows));
  }
  // A routine that gets the record may read z there.
  if (options.Contains(roPassFractalVars)) FFPU->FlushZ();
  int numArgRegs = PrepareRoutineArguments(entryCount, options);

  // A colour result goes to a temporary of its own, taken before the arguments' temporaries are given back.
  std::int32_t colorTemp = -1;
  if (resultType == tyColor) {
    if (numArgRegs == kArgumentRegisterCount) Unsupported("a colour result after four arguments");
    const TX86Register reg = kX86RoutineCallsArgumentRegisters[numArgRegs++];
    colorTemp = FAllocator.AllocateTempVariable(tyColor);
    FCPU->BeginUse(reg, nullptr);
    FAssembler->Add_LEA_R_M(xsNative, reg, FCPU->TempMemRef(colorTemp));
  }
  // The routine consumes its float arguments on the x87 stack.
  for (int i = 0; i < entryCount; ++i) {
    const PX86StackItem item = FStack->Top();
    if (item->Location == ilFPURegister) {
      FFPU->NotifyPop();
    } else {
      Release(item);
    }
    FStack->Pop();
  }

  if (options.Contains(roPreserveVolatileSSE)) FSSE->MoveToTempVolatileSSE();
  FCPU->BeginCall(numArgRegs, kNoRegister);
  FAssembler->AddRoutine(routine, FloatConfig());
  PX86StackItem result = nullptr;
  if ((routine == rtfCompare || routine == rtfCompareRev) && !Huge()) {
    PushEntry(tyBool, ilCCFlags);  // in arbitrary precision an integer in eax, which the caller reads
  } else if (IsFloat(resultType)) {
    // A complex result: the real part above the imaginary part.
    for (int i = 0; i < FloatEntries(resultType); ++i) FFPU->NotifyPush(PushEntry(resultType, ilUnknown));
  } else if (resultType == tyColor) {
    const PX86StackItem color = PushEntry(tyColor, ilMemory);
    color->Mem = FCPU->TempMemRef(colorTemp);
    color->TempIndex = colorTemp;
  } else if (resultType != tyUnknown) {
    result = PushEntry(resultType, ilUnknown);
  }
  FCPU->EndCall(result);
  if (routine == rtcCompare && Huge()) {
    HugeComparisonFlags(true, ccEqual);  // the sign bit marks an unordered part, which counts as equal
  } else if (routine == rtcCompare) {
    // 1 in al when the values differ: the flags say equal or not equal.
    const TX86Register reg = result->Reg;
    FAssembler->Add_TEST_R_R(xs8Bit, reg, reg);
    Drop();
    PushEntry(tyBool, ilCCFlags);
  }
}

// The argument registers are taken in order, after rcx when the routine gets the record or its processor there.
// Integers, Booleans, pointers and objects go by value; colours, and floats of native routines below arbitrary
// precision, by the address of their memory (a complex value as two addresses, the real part first).
int TX86CodeGenerator::PrepareRoutineArguments(int entryCount, TRoutineCallOptions options) {
  const bool native = options.Contains(roNative) && !Huge();
  const bool passRecord = options.Contains(roPassFractalVars);
  const bool passProcessor = options.Contains(roPassHugeFPU);
  int next = 0;
  if (passRecord || passProcessor) FCPU->BeginUse(kX86RoutineCallsArgumentRegisters[next++], nullptr);
  for (int i = 0; i < entryCount; ++i) {
    const PX86StackItem item = FStack->GetItem(i);
    const TVariableType type = item->DataType;
    if (IsFloat(type) && !native) continue;  // on the x87 stack
    if (next == kArgumentRegisterCount) Unsupported("a routine with more than four arguments");
    const TX86Register reg = kX86RoutineCallsArgumentRegisters[next++];
    if (type == tyColor || IsFloat(type)) {
      ToMemory(item);
      FCPU->BeginUse(reg, nullptr);
      FAssembler->Add_LEA_R_M(xsNative, reg, item->Mem);
    } else {
      MoveTo(item, reg);
    }
  }
  if (passRecord) {
    FAssembler->Add_MOV_R_R(xsNative, rcx, r14);
  } else if (passProcessor) {
    FAssembler->Add_MOV_R_M(xsNative, rcx, TX86MemRef::Base(r14, GetProcessorOffset()));
  }
  return next;
}

void TX86CodeGenerator::ArrangeOnX87(const std::vector<PX86StackItem>& order) {
  const auto count = static_cast<int>(order.size());
  // Load what is not there yet, the deepest first. Making room may spill one of the others; then load again.
  for (;;) {
    const auto missing = static_cast<int>(
        std::count_if(order.begin(), order.end(), [](PX86StackItem item) { return item->Location != ilFPURegister; }));
    if (missing == 0) break;
    FFPU->EnsureSpace(missing);
    for (int i = count - 1; i >= 0; --i) {
      if (order[static_cast<std::size_t>(i)]->Location != ilFPURegister) LoadToFPU(order[static_cast<std::size_t>(i)]);
    }
  }
  // Put each in its place, the deepest first; the places below stay as they are.
  for (int position = count - 1; position >= 0; --position) {
    const int at = FFPU->GetStackPos(order[static_cast<std::size_t>(position)]);
    if (at == position) continue;
    FFPU->Exchange(at);
    FFPU->Exchange(position);
  }
}

}  // namespace zt
