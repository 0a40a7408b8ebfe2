// Colours in the code generator: four singles (16 bytes) that always live in memory, in a variable or in a
// temporary of their own. They are copied whole, passed to the colour routines by address, and the routines write
// their colour results into a fresh temporary.

#include "compiler/x86/X86CodeGenerator.h"

namespace zt {

using namespace x86;

namespace {

constexpr int kColorSize = 16;

// Colour functions of colour arguments: the routine, the number of arguments and the result.
struct TColorFunction {
  TUserFunction Function;
  TRoutine Routine;
  int ArgCount;
  TVariableType ResultType;
};

constexpr TColorFunction kColorFunctions[] = {
    {fnBlend, rtcolBlend, 3, tyColor}, {fnCompose, rtcolCompose, 3, tyColor}, {fnRed, rtcolRed, 1, tyFloat},
    {fnGreen, rtcolGreen, 1, tyFloat}, {fnBlue, rtcolBlue, 1, tyFloat},       {fnAlpha, rtcolAlpha, 1, tyFloat},
    {fnHue, rtcolHue, 1, tyFloat},     {fnSat, rtcolSat, 1, tyFloat},         {fnLum, rtcolLum, 1, tyFloat},
};

}  // namespace

// A colour read through an index or an address is copied to a temporary at once: the registers of its address are
// given back.
void TX86CodeGenerator::PushColor(const TByteCodeInstruction& ins) {
  const TX86MemRef mem = Address(ins.Location);
  if (!HasAddressEntries(ins.Location)) {
    PushEntry(tyColor, ilMemory)->Mem = mem;
    return;
  }
  const std::int32_t temp = FAllocator.AllocateTempVariable(tyColor);
  const TX86MemRef tempMem = FCPU->TempMemRef(temp);
  CopyColor(tempMem, mem);
  DropAddressEntries(ins.Location);
  const PX86StackItem item = PushEntry(tyColor, ilMemory);
  item->Mem = tempMem;
  item->TempIndex = temp;
}

// The colour lies below the location's index and address entries.
void TX86CodeGenerator::StoreColor(const TByteCodeInstruction& ins, bool keep) {
  const int addressEntries = AddressEntryCount(ins.Location);
  const PX86StackItem item = FStack->GetItem(addressEntries);
  CopyColor(Address(ins.Location), item->Mem);
  DropAddressEntries(ins.Location);
  if (!keep) Drop();
}

// With SSE2 code one movaps pair through an SSE register (colours are 16-byte aligned), otherwise four 32-bit
// moves through a general-purpose register that is not part of either address.
void TX86CodeGenerator::CopyColor(const TX86MemRef& dest, const TX86MemRef& source) {
  TX86Assembler& x = *FAssembler;
  if (FSSE2Enabled) {
    const TX86Register reg = FSSE->BeginUseAny(nullptr);
    x.Add_MOVAPS_R_M(reg, source);
    x.Add_MOVAPS_M_R(dest, reg);
    FSSE->EndUse(reg);
    return;
  }
  const auto inAddress = [&](TX86Register reg) {
    return reg == source.OffsetReg || reg == source.IndexReg || reg == dest.OffsetReg || reg == dest.IndexReg;
  };
  const TX86Register first = FCPU->BeginUseAny(nullptr);
  const TX86Register reg = inAddress(first) ? FCPU->BeginUseAny(nullptr) : first;
  for (int offset = 0; offset < kColorSize; offset += 4) {
    TX86MemRef from = source, to = dest;
    from.Offset += offset;
    to.Offset += offset;
    x.Add_MOV_R_M(xs32Bit, reg, from);
    x.Add_MOV_M_R(xs32Bit, to, reg);
  }
  if (reg != first) FCPU->EndUse(reg);
  FCPU->EndUse(first);
}

// Colour plus or minus colour; colour times or divided by a float.
void TX86CodeGenerator::ColorBinary(TBinaryOperator op) {
  const bool colorRight = FStack->GetItem(1)->DataType == tyColor;
  TRoutine routine = rtNone;
  if (colorRight && op == boAdd) routine = rtcolAdd;
  if (colorRight && op == boSubtract) routine = rtcolSub;
  if (!colorRight && op == boMultiply) routine = rtcolMul;
  if (!colorRight && op == boDivide) routine = rtcolDiv;
  if (routine == rtNone) Unsupported("this operator of colours");
  GenerateRoutine(2, routine, tyColor);
}

void TX86CodeGenerator::ColorFunction(TUserFunction function) {
  if (function >= fnMergeNormal && function <= fnMergeBlue) {
    // The merge modes follow one another in the same order as their functions.
    return GenerateRoutine(2, static_cast<TRoutine>(rtcolMergeNormal + (function - fnMergeNormal)), tyColor);
  }
  for (const TColorFunction& entry : kColorFunctions) {
    if (entry.Function == function) return GenerateRoutine(entry.ArgCount, entry.Routine, entry.ResultType);
  }
  Unsupported("this function of a colour yet");
}

// Colours made from floats: the channels, or the gradient of the coloring at a float.
bool TX86CodeGenerator::FloatColorFunction(TUserFunction function) {
  switch (function) {
    case fnRGB: GenerateRoutine(3, rtcolRGB, tyColor); return true;
    case fnRGBA: GenerateRoutine(4, rtcolRGBA, tyColor); return true;
    case fnHSL: GenerateRoutine(3, rtcolHSL, tyColor); return true;
    case fnHSLA: GenerateRoutine(4, rtcolHSLA, tyColor); return true;
    case fnGradient:
      GenerateRoutine(1, ColoringFormulaType() == cftInside ? rtcolInsideGradient : rtcolOutsideGradient, tyColor);
      return true;
    default:
      return false;
  }
}

}  // namespace zt
