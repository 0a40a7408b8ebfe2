#pragma once
// The inside and outside coloring algorithms of a layer: formula objects bound to entries of coloring files,
// whose INIT, LOOP and FINAL sections run per pixel around the fractal formula's iterations. The LOOP code is
// inlined into the formula's per-pixel routine (AdjustLoopRoutineData, AssembleLoopRoutine); INIT and FINAL, and
// the LOOP code for the native built-in formulas, are called through the routine slots of the per-pixel record
// that InitializeData fills. Around the code the coloring keeps density, transfer function, offset, repetition
// and solid colour, which turn its index into a gradient position. Without FINAL code a coloring writes a default
// index (iteration count, checkerboard or horizontal gradient).
//
// Owned by the layer; edited on the user-interface thread. InitializeData and FinalizeData run on each calculation
// thread with its own record; the routines are shared read-only.

#include <cstdint>
#include <memory>

#include "formula/language/CompilerTypes.h"
#include "foundation/Color.h"
#include "layers/AbstractFormula.h"
#include "values/AnimatedFloat.h"
#include "values/ValueHolders.h"

namespace zt {

enum class TColoringDefaultMode : std::uint8_t { cdNone, cdBlocks, cdGradient };
enum class TColoringMode : std::uint8_t { cmGradient, cmDirect };
enum class TColoringTransfer : std::uint8_t {
  trNone, trLinear, trSqr, trSqrt, trCube, trCubeRoot, trLog, trExp, trSin, trArcTan
};

// The language of coloring files for one kind of coloring, built once.
TCompilerConfiguration& ColoringConfiguration(TColoringFormulaType type);
// The routine that writes the default index of Mode into a record of Precision.
TFormulaRoutine DefaultIndexRoutine(TColoringDefaultMode mode, TFloatPrecision precision);

class TAbstractColoring : public TAbstractFormula {
 public:
  ~TAbstractColoring() override;

  // Empty, with the default index mode none, blocks or gradient.
  void LoadDefault();
  void LoadBlocksColoring();
  void LoadGradientColoring();
  // LoadFromPar with another default solid colour for this one read.
  void LoadFromParEx(TParReader& reader, TRGBAColor defaultSolidColor);

  // For the formula's per-pixel routine: the LOOP code's registers, stack and size (one load of the data register
  // and the code), then the code itself. Nothing without LOOP code.
  void AdjustLoopRoutineData(TUnifiedRegisterSet& nonVolatileRegs, std::int32_t& stackSize, std::int32_t& size);
  void AssembleLoopRoutine(TExecutableCodeAssembler& assembler);
  // Per calculation and thread: the instance data and the routine slots of this coloring's half of the record.
  virtual void InitializeData(PCommonFractalVars fv) = 0;
  virtual void FinalizeData(PCommonFractalVars fv) = 0;

  TColoringMode Mode() const { return FMode; }
  IAnimatedFloatValue& Density() const { return *FDensity; }
  IOrdinalValue& Offset() const { return *FOffset; }
  IOrdinalValue& RepeatGradient() const { return *FRepeatGradient; }
  IColorValue& SolidColor() const { return *FSolidColor; }
  IOrdinalValue& Transfer() const { return *FTransfer; }
  bool UsesZ() const;
  // The compiled LOOP section kept for inlining; nil when there is none.
  TRoutineAssembler* LoopRoutine() const { return FLoopRoutine; }

  // After every rebuild of the routines: the formula's routine, which holds a copy of the LOOP code, must follow.
  TCompilerEvent OnAssemble;
  TCompilerEvent OnSolidColorChange;

  void ValueChanged(IInterface* value) override;

 protected:
  TAbstractColoring(TAnimationContainer* container, TColoringFormulaType type, TColoringTransfer defaultTransfer);

  void AfterLink() override;
  void AfterParse() override;
  void ApplyParSettings(TParReader& reader) override;
  void InitParSettings() override;
  void ReadParSetting(TParReader& reader, const std::string& name) override;
  void WriteParSettings(TParWriter& writer) override;

  // The record's fields of one half: instance data and the four routine slots.
  struct TRecordSlots {
    void* TCommonFractalVars::*Data;
    TFormulaRoutine TCommonFractalVars::*Init;
    TFormulaRoutine TCommonFractalVars::*LoopAsm;
    TFormulaRoutine TCommonFractalVars::*Loop;
    TFormulaRoutine TCommonFractalVars::*Final;
  };
  void InitializeSlots(PCommonFractalVars fv, const TRecordSlots& slots);
  void FinalizeSlots(PCommonFractalVars fv, const TRecordSlots& slots);

 private:
  void LoadEmpty(TColoringDefaultMode mode);

  TColoringDefaultMode FDefaultMode = TColoringDefaultMode::cdNone;
  TRGBAColor FDefaultSolidColor;
  TColoringTransfer FDefaultTransfer;
  TColoringMode FMode = TColoringMode::cmGradient;
  std::unique_ptr<TExecutableCodeAssembler> FFinalAssembler;
  std::unique_ptr<TExecutableCodeAssembler> FInitAssembler;
  std::unique_ptr<TExecutableCodeAssembler> FLoopAsmAssembler;
  std::unique_ptr<TExecutableCodeAssembler> FLoopAssembler;
  TRoutineAssembler* FLoopRoutine = nullptr;
  TInterfacePtr<IAnimatedFloatValue> FDensity;
  TInterfacePtr<IOrdinalValue> FOffset;
  TInterfacePtr<IOrdinalValue> FRepeatGradient;
  TInterfacePtr<IColorValue> FSolidColor;
  TInterfacePtr<IOrdinalValue> FTransfer;
  // Changes the object makes itself (a loaded entry's transfer) are no user edits.
  bool FSettingTransfer = false;
  std::string FParDensity, FParOffset, FParRepeat, FParSolidColor, FParTransfer;
};

class TInsideColoring : public TAbstractColoring {
 public:
  explicit TInsideColoring(TAnimationContainer* container);
  void InitializeData(PCommonFractalVars fv) override;
  void FinalizeData(PCommonFractalVars fv) override;

 protected:
  std::size_t GetDataSlot() const override { return offsetof(TCommonFractalVars, InData); }

 private:
  static const TRecordSlots kSlots;
};

class TOutsideColoring : public TAbstractColoring {
 public:
  explicit TOutsideColoring(TAnimationContainer* container);
  void InitializeData(PCommonFractalVars fv) override;
  void FinalizeData(PCommonFractalVars fv) override;

 protected:
  std::size_t GetDataSlot() const override { return offsetof(TCommonFractalVars, OutData); }

 private:
  static const TRecordSlots kSlots;
};

}  // namespace zt
