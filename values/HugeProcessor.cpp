/*
 * Carries out stack arithmetic on eight long-precision slots by moving an index over them instead
 * of shifting values. A load writes the slot just above the top and then moves the top onto it;
 * operations work in place on entries counted from the top, and the Pop forms drop the top
 * afterwards. While a slot calculates, it calls back into the processor for constants and
 * temporaries, which come from pools filled by Build. Slots and temporaries share one product
 * buffer, so Free releases it last, and a change of precision replaces all of these objects.
 */
#include "values/HugeProcessor.h"

#include <algorithm>

namespace zt {

namespace {

// Equals the length of FConstFloats, where index i holds the value i + 1; AcquireConst relies on
// that offset.
constexpr int ConstantCount = 3;  // the constants 1, 2 and 3

}  // namespace

// A constant of a narrowed limb count: shows the top limbs of the processor's full-precision constant, whose
// lower limbs are zero, so that functions working on narrowed views need not allocate their constants.
class THugeProcessor::TConstView : public THugeFloatBase {
 public:
  explicit TConstView(int numDecimals) : THugeFloatBase(TBorrowed{}, numDecimals) {}
  void Show(const THugeFloatBase& constant, int count) { ShowTopOf(constant, count); }
};

TProcessorFloat::TProcessorFloat(THugeProcessor& processor, int numDecimals)
    : THugeFloatMath(numDecimals, processor.FStorage.get()), FProcessor(processor) {}

// FCount is the value's current limb count, so a value working at a narrowed count gets constants
// of that length rather than full ones.
THugeFloatBase* TProcessorFloat::NewOne() { return FProcessor.AcquireConst(1, FCount); }
THugeFloatBase* TProcessorFloat::NewTwo() { return FProcessor.AcquireConst(2, FCount); }
THugeFloatBase* TProcessorFloat::NewThree() { return FProcessor.AcquireConst(3, FCount); }
void TProcessorFloat::ReleaseConst(THugeFloatBase* value) { FProcessor.ReleaseConst(value); }
THugeFloatMath* TProcessorFloat::NewMathTemp() { return FProcessor.AcquireTemp(FCount); }
void TProcessorFloat::ReleaseMathTemp(THugeFloatMath* value) { FProcessor.ReleaseTemp(value); }

THugeProcessor::THugeProcessor(int numDecimals) : FDecimals(numDecimals) { Build(); }

THugeProcessor::~THugeProcessor() { Free(); }

// The buffer comes first because the slots and temporaries take its raw pointer in their
// constructors.
void THugeProcessor::Build() {
  FStorage = std::make_unique<THugeLimb[]>(2 * HugeLimbCount(FDecimals));
  for (auto& temp : FTempFloats) temp = std::make_unique<TProcessorFloat>(*this, FDecimals);
  for (int i = 0; i < ConstantCount; ++i) FConstFloats[i] = std::make_unique<THugeFloatBase>(FDecimals, i + 1);
  for (auto& slot : FStack) slot = std::make_unique<TProcessorFloat>(*this, FDecimals);
  for (auto& view : FConstViews) view = std::make_unique<TConstView>(FDecimals);
  FTempIndex = 0;
  FConstViewIndex = 0;
  Initialize();
}

// Leaves the owning pointers null, so Build has to follow before the processor is used again.
void THugeProcessor::Free() {
  for (auto& view : FConstViews) view.reset();
  for (auto& slot : FStack) slot.reset();
  for (auto& constant : FConstFloats) constant.reset();
  for (auto& temp : FTempFloats) temp.reset();
  FStorage.reset();
}

// An equal precision returns early and keeps the stack as it is. Otherwise references obtained
// from Entry dangle, because the slots are new objects.
void THugeProcessor::SetDecimals(int value) {
  if (value == FDecimals) return;
  Free();
  FDecimals = value;
  Build();
}

// The value must be 1, 2 or 3, as it indexes the array unchecked. With a full count of 16, a
// request for 16 limbs returns the shared constant itself, which callers must only read, and a
// request for 8 returns a narrowed view.
THugeFloatBase* THugeProcessor::AcquireConst(int value, int count) {
  const THugeFloatBase& constant = *FConstFloats[value - 1];
  if (count == constant.Count()) return FConstFloats[value - 1].get();
  if (count < constant.Count() && FConstViewIndex < HugeConstViewCount) {
    TConstView& view = *FConstViews[FConstViewIndex++];
    view.Show(constant, count);
    return &view;
  }
  // Reached when the count exceeds the full length or all views are taken. The caller then holds
  // an object of its own, which ReleaseConst deletes.
  auto* owned = new THugeFloatBase(THugeSize{FDecimals, count});
  owned->AssignInt(value);
  return owned;
}

void THugeProcessor::ReleaseConst(THugeFloatBase* value) {
  // The full-length constants stay in place until Free, so giving one back changes nothing.
  for (const auto& constant : FConstFloats)
    if (constant.get() == value) return;
  // Views come back last in, first out; one of ours is never freed, whatever the order.
  for (int i = FConstViewIndex - 1; i >= 0; --i) {
    if (FConstViews[i].get() == value) {
      FConstViewIndex = i;
      return;
    }
  }
  delete value;
}

THugeFloatMath* THugeProcessor::AcquireTemp(int count) {
  // The functions never nest deeper than the pool; should that change, a temporary is made on the spot.
  if (FTempIndex >= HugeTempCount) return new THugeFloatMath(THugeSize{FDecimals, count});
  // FTempIndex counts the pooled temporaries in use and so is also the index of the next one to
  // hand out.
  TProcessorFloat& temp = *FTempFloats[FTempIndex++];
  temp.ShowCount(count);
  return &temp;
}

// Temporaries are to be returned in reverse order of acquiring them, since lowering the index also
// gives up those above it. With three in use, returning the one at index 2 sets FTempIndex to 2,
// and the next AcquireTemp hands it out again.
void THugeProcessor::ReleaseTemp(THugeFloatMath* value) {
  for (int i = FTempIndex - 1; i >= 0; --i) {
    if (FTempFloats[i].get() == value) {
      FTempIndex = i;
      return;
    }
  }
  delete value;
}

// The index is resolved before Push moves the top, so it counts entries as they stood before the
// load: Load(0) duplicates the top.
void THugeProcessor::Load(int index) {
  PushSlot().Assign(At(index));
  Push();
}

void THugeProcessor::LoadInt(std::int32_t value) {
  PushSlot().AssignInt(value);
  Push();
}

void THugeProcessor::LoadFloat(long double value) {
  PushSlot().SetFloat(value);
  Push();
}

void THugeProcessor::LoadZero() {
  PushSlot().Reset();
  Push();
}

void THugeProcessor::LoadOne() { LoadInt(1); }

void THugeProcessor::LoadPi() {
  PushSlot().AssignPi();
  Push();
}

void THugeProcessor::LoadE() {
  PushSlot().AssignE();
  Push();
}

void THugeProcessor::Store(int index) {
  // Indexes wrap, so 8 names the top just as 0 does; comparing slots instead of indexes catches
  // both and skips the self-assignment.
  if (Slot(index) != Slot(0)) At(index).Assign(Top());
}

void THugeProcessor::StorePop(int index) {
  Store(index);
  Pop();
}

// Swaps the owning pointers, so no limbs are copied, and a reference to a slot object follows its
// value to the new position.
void THugeProcessor::Exchange(int index) { std::swap(FStack[Slot(0)], FStack[Slot(index)]); }

// FStackTop and FDepth stay as they are while the slots move beneath them. Rotate(1) makes the
// former entry 1 the top, Rotate(-1) the former entry 7, and a distance of 9 acts like 1.
void THugeProcessor::Rotate(int distance) {
  const int steps = (distance < 0 ? -distance : distance) % HugeStackSize;
  if (distance < 0) {
    std::rotate(FStack.rbegin(), FStack.rbegin() + steps, FStack.rend());
  } else {
    std::rotate(FStack.begin(), FStack.begin() + steps, FStack.end());
  }
}

void THugeProcessor::TopAdd(int index) { Top().Add(At(index)); }
void THugeProcessor::TopSubtract(int index) { Top().Subtract(At(index)); }
void THugeProcessor::TopSubtractReverse(int index) { Top().SubtractReverse(At(index)); }
void THugeProcessor::TopMultiply(int index) { Top().Multiply(At(index)); }
void THugeProcessor::TopDivide(int index) { Top().Divide(At(index)); }
void THugeProcessor::TopDivideReverse(int index) { Top().DivideReverse(At(index)); }
void THugeProcessor::StkAdd(int index) { At(index).Add(Top()); }
void THugeProcessor::StkSubtract(int index) { At(index).Subtract(Top()); }
void THugeProcessor::StkSubtractReverse(int index) { At(index).SubtractReverse(Top()); }
void THugeProcessor::StkMultiply(int index) { At(index).Multiply(Top()); }
void THugeProcessor::StkDivide(int index) { At(index).Divide(Top()); }
void THugeProcessor::StkDivideReverse(int index) { At(index).DivideReverse(Top()); }

// The index counts from the top before the pop. With 2 on top and 5 below it, StkAddPop(1) stores
// 7 in entry 1, which the pop then makes the top; with index 0 the pop would drop the result.
void THugeProcessor::StkAddPop(int index) {
  StkAdd(index);
  Pop();
}

void THugeProcessor::StkSubtractPop(int index) {
  StkSubtract(index);
  Pop();
}

void THugeProcessor::StkSubtractReversePop(int index) {
  StkSubtractReverse(index);
  Pop();
}

void THugeProcessor::StkMultiplyPop(int index) {
  StkMultiply(index);
  Pop();
}

void THugeProcessor::StkDividePop(int index) {
  StkDivide(index);
  Pop();
}

void THugeProcessor::StkDivideReversePop(int index) {
  StkDivideReverse(index);
  Pop();
}

void THugeProcessor::StkMemAdd(int index, const THugeFloatBase& value) { At(index).Add(value); }
void THugeProcessor::StkMemSubtract(int index, const THugeFloatBase& value) { At(index).Subtract(value); }
void THugeProcessor::StkMemSubtractReverse(int index, const THugeFloatBase& value) {
  At(index).SubtractReverse(value);
}
void THugeProcessor::StkMemMultiply(int index, const THugeFloatBase& value) { At(index).Multiply(value); }
void THugeProcessor::StkMemDivide(int index, const THugeFloatBase& value) { At(index).Divide(value); }
void THugeProcessor::StkMemDivideReverse(int index, const THugeFloatBase& value) {
  At(index).DivideReverse(value);
}

void THugeProcessor::ComplexAdd() {
  At(2).Add(At(0));
  At(3).Add(At(1));
  Pop();
  Pop();
}

void THugeProcessor::ComplexDouble() {
  At(0).Double();
  At(1).Double();
}

// For z1 = 1 + 2i and z2 = 3 + 4i, s becomes 2 * 3 = 6 before entries 1 and 2 are overwritten.
// Entries 1, 2 and 3 then become 8, 3 and 4, and the last steps give 3 - 8 = -5 and 4 + 6 = 10.
// Entry 0 is a factor twice, so it stays unchanged throughout.
void THugeProcessor::ComplexMultiply() {
  TProcessorFloat& s = At(-1);
  s.Assign(At(1));
  s.Multiply(At(2));
  At(1).Multiply(At(3));
  At(2).Multiply(At(0));
  At(3).Multiply(At(0));
  At(2).Subtract(At(1));
  At(3).Add(s);
  Pop();
  Pop();
}

// For 3 + 2i, s is 4, entry 1 becomes 2 * 3 = 6 and entry 0 becomes 9 - 4 = 5; doubling entry 1
// gives 5 + 12i. Entry 1 has to be multiplied before entry 0 is squared, as it needs the original
// real part.
void THugeProcessor::ComplexSquare() {
  TProcessorFloat& s = At(-1);
  s.Assign(At(1));
  s.Square();
  At(1).Multiply(At(0));
  At(0).Square();
  At(0).Subtract(s);
  At(1).Double();
}

std::int32_t THugeProcessor::Compare(int index) const { return Top().Compare(Entry(index)); }

std::int32_t THugeProcessor::CompareMem(const THugeFloatBase& value) const { return Top().Compare(value); }

std::int32_t THugeProcessor::CompareMemPop(const THugeFloatBase& value) {
  const std::int32_t result = CompareMem(value);
  Pop();
  return result;
}

void THugeProcessor::ArcTan2() {
  // The angle is left in the top slot, but the pop must remove the other operand, so the two
  // change places first.
  Top().ArcTan2(At(1));
  Exchange(1);
  Pop();
}

void ZT_MSABI HugeProcLoadMem(THugeProcessor* processor, const THugeFloatBase* value) { processor->LoadMem(value); }

void ZT_MSABI HugeProcStoreMem(THugeProcessor* processor, THugeFloatBase* value) { processor->StoreMem(value); }

void ZT_MSABI HugeProcStoreMemPop(THugeProcessor* processor, THugeFloatBase* value) {
  processor->StoreMemPop(value);
}

void ZT_MSABI HugeProcPop(THugeProcessor* processor) { processor->Pop(); }

void ZT_MSABI HugeProcExchange(THugeProcessor* processor, int index) { processor->Exchange(index); }

void ZT_MSABI HugeProcRotate(THugeProcessor* processor, int distance) { processor->Rotate(distance); }

// Unlike the load and store entry points, this one dereferences the value, so it must not be null.
std::int32_t ZT_MSABI HugeProcCompareMemPop(THugeProcessor* processor, const THugeFloatBase* value) {
  return processor->CompareMemPop(*value);
}

void ZT_MSABI HugeProcStkMemAdd(THugeProcessor* processor, int index, const THugeFloatBase* value) {
  processor->StkMemAdd(index, *value);
}

void ZT_MSABI HugeProcStkMemSubtract(THugeProcessor* processor, int index, const THugeFloatBase* value) {
  processor->StkMemSubtract(index, *value);
}

}  // namespace zt
