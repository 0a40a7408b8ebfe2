#pragma once
// THugeProcessor: the eight-entry stack machine through which generated code calculates in arbitrary precision,
// modelled on the x87 unit: entry 0 is the top, entry i the i-th below it (like ST(i)); a complex number occupies
// two entries, the real part above the imaginary part. It owns every value it works with - stack slots, a pool
// of temporaries for the functions, the constants 1, 2 and 3 and one product buffer - so that a calculation
// allocates nothing. One processor belongs to one per-pixel record and so to one thread; nothing is locked.

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "platform/CallingConvention.h"
#include "values/HugeFloatMath.h"

namespace zt {

class THugeProcessor;

inline constexpr int HugeStackSize = 8;
inline constexpr int HugeTempCount = 12;       // the deepest function nesting uses exactly this many
inline constexpr int HugeConstViewCount = 8;   // narrowed views of the constants held at once

// A stack slot or temporary: takes its product buffer, constants and temporaries from its processor.
class TProcessorFloat : public THugeFloatMath {
 public:
  TProcessorFloat(THugeProcessor& processor, int numDecimals);

  THugeFloatBase* NewOne() override;
  THugeFloatBase* NewTwo() override;
  THugeFloatBase* NewThree() override;
  void ReleaseConst(THugeFloatBase* value) override;
  THugeFloatOper* NewTemp() override { return NewMathTemp(); }
  THugeFloatMath* NewMathTemp() override;
  void ReleaseTemp(THugeFloatOper* value) override { ReleaseMathTemp(static_cast<THugeFloatMath*>(value)); }
  void ReleaseMathTemp(THugeFloatMath* value) override;

 private:
  friend class THugeProcessor;
  void ShowCount(int count) { ResizeView(count); }

  THugeProcessor& FProcessor;
};

class THugeProcessor {
 public:
  explicit THugeProcessor(int numDecimals);
  THugeProcessor(const THugeProcessor&) = delete;
  THugeProcessor& operator=(const THugeProcessor&) = delete;
  ~THugeProcessor();

  int Decimals() const { return FDecimals; }
  void SetDecimals(int value);  // another precision rebuilds everything and empties the stack
  void Initialize() {
    FStackTop = HugeStackSize;
    FDepth = 0;
  }
  // Entries on the stack: a ninth push overwrites the bottom entry and leaves eight, a pop of an empty stack none.
  int Depth() const { return FDepth; }
  // Entry index (0 is the top); indexes wrap within the eight slots, as the x87 register numbers do.
  const TProcessorFloat& Entry(int index) const { return *FStack[Slot(index)]; }

  // Loads push one entry; values in memory of another precision are truncated or zero-extended.
  void Load(int index);
  void LoadMem(const THugeFloatBase* value);  // zero when absent
  void LoadInt(std::int32_t value);
  void LoadFloat(long double value);
  void LoadZero();
  void LoadOne();
  void LoadPi();
  void LoadE();

  void Store(int index);
  void StorePop(int index);
  void StoreMem(THugeFloatBase* value);     // nothing when absent
  void StoreMemPop(THugeFloatBase* value);  // only the pop when absent
  void Pop();
  void Exchange(int index);
  // Rotates the eight physical slots |distance| times regardless of the top: the x87 stack-pointer decrement
  // (negative) or increment (positive).
  void Rotate(int distance);

  long double GetFloat() const { return Top().GetFloat(); }
  std::string GetText() const { return Top().GetText(); }
  std::string GetDebugText() const { return Top().GetDebugText(); }
  bool IsTopInf() const { return Top().IsInf(); }
  bool IsTopNaN() const { return Top().IsNaN(); }

  // x is the top, e entry index.
  void TopAdd(int index);             // x := x + e
  void TopSubtract(int index);        // x := x - e
  void TopSubtractReverse(int index); // x := e - x
  void TopMultiply(int index);        // x := x e
  void TopDivide(int index);          // x := x / e
  void TopDivideReverse(int index);   // x := e / x
  void StkAdd(int index);             // e := e + x
  void StkSubtract(int index);        // e := e - x
  void StkSubtractReverse(int index); // e := x - e
  void StkMultiply(int index);        // e := e x
  void StkDivide(int index);          // e := e / x
  void StkDivideReverse(int index);   // e := x / e
  void StkAddPop(int index);
  void StkSubtractPop(int index);
  void StkSubtractReversePop(int index);
  void StkMultiplyPop(int index);
  void StkDividePop(int index);
  void StkDivideReversePop(int index);
  void StkMemAdd(int index, const THugeFloatBase& value);
  void StkMemSubtract(int index, const THugeFloatBase& value);
  void StkMemSubtractReverse(int index, const THugeFloatBase& value);
  void StkMemMultiply(int index, const THugeFloatBase& value);
  void StkMemDivide(int index, const THugeFloatBase& value);
  void StkMemDivideReverse(int index, const THugeFloatBase& value);

  // z1 = (entry 0, entry 1), z2 = (entry 2, entry 3).
  void ComplexAdd();       // z2 := z2 + z1, z1 popped
  void ComplexDouble();    // z1 := 2 z1
  void ComplexMultiply();  // z2 := z2 z1, z1 popped; needs the free slot below the top
  void ComplexSquare();    // z1 := z1^2; needs the free slot below the top

  std::int32_t Compare(int index) const;
  std::int32_t CompareMem(const THugeFloatBase& value) const;
  std::int32_t CompareMemPop(const THugeFloatBase& value);
  std::int32_t CompareZero() const { return Top().CompareZero(); }

  void Abs() { Top().Abs(); }
  void Invert() { Top().Invert(); }
  void Double() { Top().Double(); }
  void Half() { Top().Half(); }
  void Square() { Top().Square(); }
  void Recip() { Top().Recip(); }
  void Frac() { Top().Frac(); }
  void Truncate() { Top().Truncate(); }
  void Sqrt() { Top().Sqrt(); }
  void Sin() { Top().Sin(); }
  void Cos() { Top().Cos(); }
  void ArcTan() { Top().ArcTan(); }
  void ArcSin() { Top().ArcSin(); }
  void ArcCos() { Top().ArcCos(); }
  void Log() { Top().Log(); }
  void Exp() { Top().Exp(); }
  void ArcTan2();  // the angle of (entry 1, top) replaces both
  std::int32_t Trunc() const { return Top().Trunc(); }
  std::int32_t Round() const { return Top().Round(); }
  std::int32_t Ceil() const { return Top().Ceil(); }
  std::int32_t Floor() const { return Top().Floor(); }

 private:
  friend class TProcessorFloat;
  class TConstView;

  static int Wrap(int slot) { return slot & (HugeStackSize - 1); }
  int Slot(int index) const { return Wrap(FStackTop + index); }
  TProcessorFloat& At(int index) { return *FStack[Slot(index)]; }
  TProcessorFloat& Top() { return At(0); }
  const TProcessorFloat& Top() const { return Entry(0); }
  // The slot a push fills; a ninth push wraps onto the bottom entry, a pop of an empty stack wraps too.
  TProcessorFloat& PushSlot() { return *FStack[Wrap(FStackTop - 1)]; }
  void Push() {
    FStackTop = Wrap(FStackTop - 1);
    FDepth = std::min(FDepth + 1, HugeStackSize);
  }
  void Build();
  void Free();

  THugeFloatBase* AcquireConst(int value, int count);
  void ReleaseConst(THugeFloatBase* value);
  THugeFloatMath* AcquireTemp(int count);
  void ReleaseTemp(THugeFloatMath* value);

  std::array<std::unique_ptr<THugeFloatBase>, 3> FConstFloats;
  int FDecimals;
  std::array<std::unique_ptr<TProcessorFloat>, HugeStackSize> FStack;
  int FStackTop = HugeStackSize;
  int FDepth = 0;
  std::unique_ptr<THugeLimb[]> FStorage;
  int FTempIndex = 0;
  std::array<std::unique_ptr<TProcessorFloat>, HugeTempCount> FTempFloats;
  std::array<std::unique_ptr<TConstView>, HugeConstViewCount> FConstViews;
  int FConstViewIndex = 0;
};

// The loads, stores and pops around every operation are inline: the processor spends most of its time on them.
inline void THugeProcessor::LoadMem(const THugeFloatBase* value) {
  if (value == nullptr) {
    LoadZero();
    return;
  }
  PushSlot().Assign(*value);
  Push();
}

inline void THugeProcessor::StoreMem(THugeFloatBase* value) {
  if (value != nullptr) value->Assign(Top());
}

inline void THugeProcessor::StoreMemPop(THugeFloatBase* value) {
  StoreMem(value);
  Pop();
}

inline void THugeProcessor::Pop() {
  FStackTop = FStackTop % HugeStackSize + 1;
  FDepth = std::max(FDepth - 1, 0);
}

// The entry points that generated code calls directly, with the processor in the first argument register.
void ZT_MSABI HugeProcLoadMem(THugeProcessor* processor, const THugeFloatBase* value);
void ZT_MSABI HugeProcStoreMem(THugeProcessor* processor, THugeFloatBase* value);
void ZT_MSABI HugeProcStoreMemPop(THugeProcessor* processor, THugeFloatBase* value);
void ZT_MSABI HugeProcPop(THugeProcessor* processor);
void ZT_MSABI HugeProcExchange(THugeProcessor* processor, int index);
void ZT_MSABI HugeProcRotate(THugeProcessor* processor, int distance);
std::int32_t ZT_MSABI HugeProcCompareMemPop(THugeProcessor* processor, const THugeFloatBase* value);
void ZT_MSABI HugeProcStkMemAdd(THugeProcessor* processor, int index, const THugeFloatBase* value);
void ZT_MSABI HugeProcStkMemSubtract(THugeProcessor* processor, int index, const THugeFloatBase* value);

}  // namespace zt
