/*
 * Compiles the coloring formulas for inside and outside points and puts their routines and data
 * into the record used by the calculation. Two shared configurations define the sections INIT,
 * LOOP and FINAL. After parsing, AfterParse settles mode and transfer; after linking, AfterLink
 * assembles the routines; InitializeSlots then stores their addresses and a new data block in the
 * record, and FinalizeSlots takes that block back. A coloring without FINAL code gets one of the
 * default index routines. The two concrete classes differ in their configuration, their first
 * transfer function and the record fields they fill.
 */
#include "layers/Coloring.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/StorageAllocator.h"
#include "formula/language/OldZHandler.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/AlignedMemory.h"
#include "values/AnimatedColor.h"
#include "values/AnimatedOrdinal.h"
#include "values/HugeFloat.h"

namespace zt {

namespace {

// TColoringTransfer values are cast straight to positions in this list, and InitParSettings turns
// them into number text. The order must therefore match the enumeration: none is position 0,
// linear 1, arctan 9.
const char* const kTransferNames = "none,linear,sqr,sqrt,cube,cuberoot,log,exp,sin,arctan";
constexpr TRGBAColor kOpaqueBlack{0, 0, 0, 255};
// The iteration count's factor: the single-precision number nearest 0.01, as the index has always been scaled.
constexpr float kIterationIndexFactor = 0.01f;

std::unique_ptr<TCompilerConfiguration> CreateColoringConfiguration(TColoringFormulaType type) {
  auto configuration = CreateBaseConfiguration();
  std::array<TFormulaSection*, 3> sections{};
  const std::array<const char*, 3> names{"INIT", "LOOP", "FINAL"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto section = std::make_unique<TFormulaSection>(names[i], stCode);
    section->RegisterPredefinedReadable(kPerPixelReadable);
    // The configuration takes ownership and hands back a plain pointer, which stays usable below
    // for FINAL's extra variables and for the OLDZ handler. That handler belongs to the same
    // configuration as the sections it points to.
    sections[i] = configuration->RegisterSection(std::move(section));
  }
  sections[2]->RegisterPredefinedReadable({preNumIter});
  sections[2]->RegisterPredefinedWriteable({preIndex, preSolid, preColor});
  configuration->RegisterSection(CreateDefaultSection());
  configuration->RegisterFirstLabel("INIT");
  configuration->RegisterFirstLabel("GLOBAL");
  configuration->SetOmittedLabel("FINAL");
  // A formula sets either an index or a color, not both. AfterParse relies on this when it derives
  // the mode from the use of preColor alone.
  configuration->RegisterPredefinedConflict(preIndex, preColor);
  configuration->RegisterCustomFunction("OLDZ", std::make_unique<TOldZHandler>(sections[0], sections[1], sections[2]));
  configuration->SetColoringFormulaType(type);
  return configuration;
}

// ---- default indices, one routine per mode and precision ----

void ZT_MSABI EmptyRoutine(PCommonFractalVars) {}

// Gives 0 or 0.5 in turn on squares with sides of 0.25. At (0.3, 0.1) the floors are 1 and 0, so x
// is 0.5 and the index 0.5; at (0.3, 0.3) they are 1 and 1, so x is 1 and the index 0. Subtracting
// floor(x) keeps the pattern going below zero: at (-0.1, 0.1) x is -0.5 and the index again 0.5.
double BlocksIndex(long double re, long double im) {
  const long double x = (std::floor(4 * re) + std::floor(4 * im)) * 0.5L;
  return static_cast<double>(x - std::floor(x));
}

// The factor is widened, not rounded anew, so 100 iterations give about 0.99999998 instead of
// exactly 1.
void ZT_MSABI IterationIndexDouble(PCommonFractalVars fv) {
  reinterpret_cast<PDoubleFractalVars>(fv)->Index = fv->NumIter * static_cast<double>(kIterationIndexFactor);
}
void ZT_MSABI IterationIndexExtended(PCommonFractalVars fv) {
  reinterpret_cast<PExtendedFractalVars>(fv)->Index = fv->NumIter * static_cast<long double>(kIterationIndexFactor);
}
// In the huge record Index is a pointer to a number object, so the value is set through it rather
// than assigned.
void ZT_MSABI IterationIndexHuge(PCommonFractalVars fv) {
  reinterpret_cast<PHugeFractalVars>(fv)->Index->SetFloat(fv->NumIter * static_cast<long double>(kIterationIndexFactor));
}

void ZT_MSABI BlocksIndexDouble(PCommonFractalVars fv) {
  auto* record = reinterpret_cast<PDoubleFractalVars>(fv);
  record->Index = BlocksIndex(record->Pixel.R, record->Pixel.I);
}
void ZT_MSABI BlocksIndexExtended(PCommonFractalVars fv) {
  auto* record = reinterpret_cast<PExtendedFractalVars>(fv);
  record->Index = BlocksIndex(record->Pixel.R.Value(), record->Pixel.I.Value());
}
void ZT_MSABI BlocksIndexHuge(PCommonFractalVars fv) {
  // Only the parity of the squares counts, which the 80-bit value of the pixel keeps.
  auto* record = reinterpret_cast<PHugeFractalVars>(fv);
  record->Index->SetFloat(BlocksIndex(record->PixelR->GetFloat(), record->PixelI->GetFloat()));
}

// The index is the column's share of the width, so X 320 of 640 gives 0.5. The cast comes before
// the division to keep the fraction.
void ZT_MSABI GradientIndexDouble(PCommonFractalVars fv) {
  reinterpret_cast<PDoubleFractalVars>(fv)->Index = static_cast<double>(fv->X) / fv->Width;
}
void ZT_MSABI GradientIndexExtended(PCommonFractalVars fv) {
  reinterpret_cast<PExtendedFractalVars>(fv)->Index = static_cast<long double>(fv->X) / fv->Width;
}
void ZT_MSABI GradientIndexHuge(PCommonFractalVars fv) {
  reinterpret_cast<PHugeFractalVars>(fv)->Index->SetFloat(static_cast<long double>(fv->X) / fv->Width);
}

// A null result means that the section produced no code. InitializeSlots replaces it for INIT and
// FINAL but stores it as it is for the two loop fields.
TFormulaRoutine RoutineOf(TExecutableCodeAssembler& assembler) {
  return assembler.RoutineSize() > 0 ? reinterpret_cast<TFormulaRoutine>(assembler.Routine()) : nullptr;
}

// A value that does not offer IAnimatedObject counts as having no keys.
bool HasKeys(IInterface& value) {
  auto* animated = dynamic_cast<IAnimatedObject*>(&value);
  return animated && animated->KeyCount() > 0;
}

}  // namespace

// The first call builds both configurations, whichever type is asked for, and they last until the
// program ends. Colorings of one type share the same object, so a change made through the
// reference reaches all of them.
TCompilerConfiguration& ColoringConfiguration(TColoringFormulaType type) {
  static const std::unique_ptr<TCompilerConfiguration> inside = CreateColoringConfiguration(cftInside);
  static const std::unique_ptr<TCompilerConfiguration> outside = CreateColoringConfiguration(cftOutside);
  return type == cftInside ? *inside : *outside;
}

TFormulaRoutine DefaultIndexRoutine(TColoringDefaultMode mode, TFloatPrecision precision) {
  static constexpr TFormulaRoutine kRoutines[3][3] = {
      {IterationIndexDouble, IterationIndexExtended, IterationIndexHuge},
      {BlocksIndexDouble, BlocksIndexExtended, BlocksIndexHuge},
      {GradientIndexDouble, GradientIndexExtended, GradientIndexHuge},
  };
  // Both enumerations serve directly as indexes, without a range test: the mode picks the row and
  // the precision the column. A new mode or precision needs its place in the table in the same
  // order.
  return kRoutines[static_cast<int>(mode)][static_cast<int>(precision)];
}

// ---- TAbstractColoring ----

TAbstractColoring::TAbstractColoring(TAnimationContainer* container, TColoringFormulaType type,
                                     TColoringTransfer defaultTransfer)
    : TAbstractFormula(container, ColoringConfiguration(type),
                       type == cftInside ? TFileTypeId::fiInside : TFileTypeId::fiOutside),
      FDefaultSolidColor(kOpaqueBlack),
      FDefaultTransfer(defaultTransfer),
      FFinalAssembler(CreateAssembler()),
      FInitAssembler(CreateAssembler()),
      FLoopAsmAssembler(CreateAssembler()),
      FLoopAssembler(CreateAssembler()) {
  FDensity = CreateAnimatedFloat(this, "1", 0, 0, {aoMinValid, aoExponential});
  FOffset = CreateAnimatedOrdinal(this, 0, -2147483647, 2147483647);
  FRepeatGradient = CreateAnimatedBoolean(this, true);
  FSolidColor = CreateAnimatedColor(this, FDefaultSolidColor, {});
  FTransfer = CreateAnimatedOrdinalFromText(this, static_cast<std::int32_t>(defaultTransfer), kTransferNames);
  // Comes after the values are created, because AfterParse reads FTransfer. Inside a constructor
  // the call reaches this class's LoadDefault, not that of a derived class.
  LoadDefault();
}

TAbstractColoring::~TAbstractColoring() = default;

void TAbstractColoring::LoadEmpty(TColoringDefaultMode mode) {
  // Set before loading; InitializeSlots later picks the default index routine by it.
  FDefaultMode = mode;
  // The base class has to be named here. A plain LoadDefault would call LoadEmpty again and never
  // end.
  TCompiler::LoadDefault();
}

void TAbstractColoring::LoadDefault() { LoadEmpty(TColoringDefaultMode::cdNone); }
void TAbstractColoring::LoadBlocksColoring() { LoadEmpty(TColoringDefaultMode::cdBlocks); }
void TAbstractColoring::LoadGradientColoring() { LoadEmpty(TColoringDefaultMode::cdGradient); }

void TAbstractColoring::LoadFromParEx(TParReader& reader, TRGBAColor defaultSolidColor) {
  // The given color stands in for the default during this load only, and InitParSettings uses it
  // when the entry has no "solid" setting.
  WithTemporaryValue(FDefaultSolidColor, defaultSolidColor, [&] { LoadFromPar(reader); });
}

bool TAbstractColoring::UsesZ() const { return FrontEnd()->IsPredefinedUsed(preZ); }

void TAbstractColoring::AfterParse() {
  TAbstractFormula::AfterParse();
  FMode = FrontEnd()->IsPredefinedUsed(preColor) ? TColoringMode::cmDirect : TColoringMode::cmGradient;
  // An inside coloring starts without transfer only while it is empty.
  if (!None() && FTransfer->Value() == static_cast<std::int32_t>(TColoringTransfer::trNone) && !HasKeys(*FTransfer)) {
    // The flag keeps ValueChanged from requesting a recalculation for this change, which belongs
    // to the loading itself. A transfer with animation keys is left alone, even if its current
    // value is none.
    FSettingTransfer = true;
    FTransfer->SetValue(static_cast<std::int32_t>(TColoringTransfer::trLinear));
    FSettingTransfer = false;
  }
}

void TAbstractColoring::AfterLink() {
  TAbstractFormula::AfterLink();
  // Kept in a field because AdjustLoopRoutineData and AssembleLoopRoutine use it again when the
  // loop is built into a larger routine. It is null when there is no LOOP code, and both then do
  // nothing.
  FLoopRoutine = CompiledCode("LOOP");
  AssembleRoutine(*FLoopAsmAssembler, FLoopRoutine, true);
  AssembleRoutine(*FLoopAssembler, FLoopRoutine, false);
  AssembleRoutine(*FInitAssembler, CompiledCode("INIT"), false);
  AssembleRoutine(*FFinalAssembler, CompiledCode("FINAL"), false);
  // Comes last, so that the handler finds all four assemblers filled.
  if (OnAssemble) OnAssemble(this);
}

void TAbstractColoring::AdjustLoopRoutineData(TUnifiedRegisterSet& nonVolatileRegs, std::int32_t& stackSize,
                                              std::int32_t& size) {
  if (!FLoopRoutine) return;
  // Adds this loop's needs to the caller's running totals. Registers are united, stack takes the
  // larger value and code sizes add up: with 64 bytes of stack so far and 96 needed here, the
  // result is 96, not 160. The size must cover exactly the two pieces that AssembleLoopRoutine
  // emits.
  nonVolatileRegs |= FLoopRoutine->NonVolatileRegs();
  stackSize = std::max(stackSize, FLoopRoutine->StackSize());
  size += ExecutableCodeAssemblerClass().GetLoadDataCodeSize() + FLoopRoutine->RoutineSize();
}

void TAbstractColoring::AssembleLoopRoutine(TExecutableCodeAssembler& assembler) {
  if (!FLoopRoutine) return;
  // The code that loads the data goes in first, since the loop routine after it works on that
  // data.
  assembler.AddLoadDataCode(static_cast<std::int32_t>(GetDataSlot()));
  assembler.AddRoutine(FLoopRoutine);
}

void TAbstractColoring::InitializeSlots(PCommonFractalVars fv, const TRecordSlots& slots) {
  void* data = AllocData(static_cast<std::uint64_t>(DataSize()));
  if (DataSize() > 0) BackEnd().InstanceAllocator().InitializeData(data, nullptr);
  fv->*slots.Data = data;
  const TFormulaRoutine init = RoutineOf(*FInitAssembler);
  // Init can be called without a test, as EmptyRoutine fills the gap. The loop fields may stay
  // null, so whoever calls them has to check.
  fv->*slots.Init = init ? init : EmptyRoutine;
  fv->*slots.LoopAsm = RoutineOf(*FLoopAsmAssembler);
  fv->*slots.Loop = RoutineOf(*FLoopAssembler);
  const TFormulaRoutine final = RoutineOf(*FFinalAssembler);
  // The default routine casts the record to the layout of its precision, so FloatConfig must agree
  // with the kind of record passed in.
  fv->*slots.Final = final ? final : DefaultIndexRoutine(FDefaultMode, FloatConfig().Precision());
}

void TAbstractColoring::FinalizeSlots(PCommonFractalVars fv, const TRecordSlots& slots) {
  // A reference to the record's own field, so that the last line clears the record and not a local
  // copy. With a null pointer the data is not finalized.
  void*& data = fv->*slots.Data;
  if (data && DataSize() > 0) BackEnd().InstanceAllocator().FinalizeData(data);
  FreeData(data);
  data = nullptr;
}

// ---- settings ----

void TAbstractColoring::InitParSettings() {
  // The defaults are set as text before reading, because ApplyParSettings later assigns all five
  // values. A setting missing from the entry thus returns to its default instead of keeping the
  // value from an earlier load.
  FParDensity = "1";
  FParTransfer = std::to_string(static_cast<int>(FDefaultTransfer));
  FParOffset = "0";
  FParRepeat = "1";
  FParSolidColor = RGBAToText(FDefaultSolidColor);
}

// Only the text is stored here. If a name occurs twice, the later text replaces the earlier one.
void TAbstractColoring::ReadParSetting(TParReader& reader, const std::string& name) {
  if (name == "density") {
    FParDensity = reader.ReadString();
  } else if (name == "transfer") {
    FParTransfer = reader.ReadString();
  } else if (name == "offset") {
    FParOffset = reader.ReadString();
  } else if (name == "repeat") {
    FParRepeat = reader.ReadString();
  } else if (name == "solid") {
    FParSolidColor = reader.ReadString();
  }
}

void TAbstractColoring::ApplyParSettings(TParReader& reader) {
  const std::pair<IInterface*, const std::string*> settings[] = {
      {FDensity.get(), &FParDensity}, {FTransfer.get(), &FParTransfer}, {FOffset.get(), &FParOffset},
      {FRepeatGradient.get(), &FParRepeat}, {FSolidColor.get(), &FParSolidColor}};
  for (const auto& [value, text] : settings) {
    // The first text that cannot be assigned ends the load, and the values before it in the list
    // are already changed by then. The position reported is where the reader stands now, not where
    // the setting was read.
    if (!reader.AssignParValue(*value, *text)) throw EInvalidParFile(reader.Position());
  }
}

void TAbstractColoring::WriteParSettings(TParWriter& writer) {
  writer.WriteFloat("density", *FDensity, 1);
  // Written without a default, because the two kinds start from different ones: trNone inside,
  // trLinear outside.
  writer.WriteOrdinal("transfer", *FTransfer);
  writer.WriteOrdinal("offset", *FOffset, 0);
  writer.WriteOrdinal("repeat", *FRepeatGradient, 1);
  // Compared with opaque black rather than FDefaultSolidColor, which LoadFromParEx changes only
  // during a load.
  writer.WriteColor("solid", *FSolidColor, kOpaqueBlack);
}

void TAbstractColoring::ValueChanged(IInterface* value) {
  // The sender is recognized by address, with both sides brought to IInterface pointers first. The
  // solid color only raises its own event, while the other four values request a recalculation
  // under a name of their own.
  if (value == static_cast<IInterface*>(FDensity.get())) {
    RequestRecalculate("Color Density");
  } else if (value == static_cast<IInterface*>(FTransfer.get())) {
    if (!FSettingTransfer) RequestRecalculate("Transfer Function");
  } else if (value == static_cast<IInterface*>(FOffset.get())) {
    RequestRecalculate("Offset");
  } else if (value == static_cast<IInterface*>(FSolidColor.get())) {
    if (OnSolidColorChange) OnSolidColorChange(this);
  } else if (value == static_cast<IInterface*>(FRepeatGradient.get())) {
    RequestRecalculate("Repeat Gradient");
  }
}

// ---- the two kinds ----

TInsideColoring::TInsideColoring(TAnimationContainer* container)
    : TAbstractColoring(container, cftInside, TColoringTransfer::trNone) {}

// Pointers to members let InitializeSlots and FinalizeSlots serve both kinds with the same code.
// The entries are matched by position, and the four routine fields take the same type, so a
// swapped pair would still compile.
const TAbstractColoring::TRecordSlots TInsideColoring::kSlots{
    &TCommonFractalVars::InData, &TCommonFractalVars::InInit, &TCommonFractalVars::InLoopAsm,
    &TCommonFractalVars::InLoop, &TCommonFractalVars::InFinal};

void TInsideColoring::InitializeData(PCommonFractalVars fv) { InitializeSlots(fv, kSlots); }
void TInsideColoring::FinalizeData(PCommonFractalVars fv) { FinalizeSlots(fv, kSlots); }

TOutsideColoring::TOutsideColoring(TAnimationContainer* container)
    : TAbstractColoring(container, cftOutside, TColoringTransfer::trLinear) {}

// These fields are separate from the inside ones, so one record can carry both colorings at once.
const TAbstractColoring::TRecordSlots TOutsideColoring::kSlots{
    &TCommonFractalVars::OutData, &TCommonFractalVars::OutInit, &TCommonFractalVars::OutLoopAsm,
    &TCommonFractalVars::OutLoop, &TCommonFractalVars::OutFinal};

void TOutsideColoring::InitializeData(PCommonFractalVars fv) { InitializeSlots(fv, kSlots); }
void TOutsideColoring::FinalizeData(PCommonFractalVars fv) { FinalizeSlots(fv, kSlots); }

}  // namespace zt
