/*
 * Builds a machine-code escape-time routine out of three separately made sections (init, loop and
 * bailout) and runs it on one point at a time. The sections come either from WriteSections, which
 * emits SSE2 or x87 instructions by hand, or from GenerateSections, which translates equivalent
 * byte code. The constructor places them between the framing fragments of the executable
 * assembler. Iterate puts c into the record and calls the result; the code reaches that record
 * through r14. The final routines append to one list shared by all instances.
 */
#include "compiler/tests/support/TestPixelRoutine.h"

#include <array>
#include <bit>
#include <cstddef>

#include "compiler/bytecode/ByteCode.h"
#include "compiler/StorageAllocator.h"
#include "compiler/x86/X86CodeGenerator.h"
#include "formula/language/Variables.h"

namespace zt::testing {

namespace {

constexpr std::int32_t kFormDataOffset = 312;
constexpr std::int32_t kHomeArea = 32;
// An offset into the fractal record, so the handwritten bailout overwrites the eight bytes there
// each time it runs.
constexpr std::int32_t kScratchFour = 8;  // where the bailout puts 4.0 for its compare

ZT_MSABI void NoInit(PCommonFractalVars) {}
ZT_MSABI void InsideFinal(PCommonFractalVars fv) { TTestMandelbrot::Finals().push_back({fv->NumIter, true}); }
ZT_MSABI void OutsideFinal(PCommonFractalVars fv) { TTestMandelbrot::Finals().push_back({fv->NumIter, false}); }

TX86MemRef RecordField(std::size_t offset) { return TX86MemRef::Base(x86::r14, static_cast<std::int64_t>(offset)); }

// Field offsets of one precision.
struct TLayout {
  std::size_t ZR, ZI, CR, CI;
};
constexpr TLayout kDoubleLayout{offsetof(TDoubleFractalVars, Z), offsetof(TDoubleFractalVars, Z) + 8,
                                offsetof(TDoubleFractalVars, Pixel), offsetof(TDoubleFractalVars, Pixel) + 8};
// Each long double part has a 16-byte slot, of which the 80-bit loads and stores touch ten bytes.
constexpr TLayout kExtendedLayout{offsetof(TExtendedFractalVars, Z), offsetof(TExtendedFractalVars, Z) + 16,
                                  offsetof(TExtendedFractalVars, Pixel), offsetof(TExtendedFractalVars, Pixel) + 16};

// x87 forms the sections need beyond the encoder's.
void X87(TX86Assembler& a, std::initializer_list<std::uint8_t> bytes) {
  a.AddCode(std::data(bytes), static_cast<std::int32_t>(bytes.size()));
}
constexpr std::uint8_t kFmulSt0St0[] = {0xD8, 0xC8};

// Neither compare takes an immediate, so the bits of 4.0 go through rax, which is clobbered, into
// the record. Both precisions store a double: 4.0 is exact in it, and the x87 code reads it with a
// 64-bit load.
void PutFourInScratch(TX86Assembler& a) {
  a.Add_MOV_R_I(xsNative, x86::rax, static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(4.0)));
  a.Add_MOV_M_R(xsNative, RecordField(kScratchFour), x86::rax);
}

// z lives in the record between sections: loop and bailout reload it and rely on no register from
// each other. Only xmm0 to xmm3 and rax are used, all volatile in the Microsoft x64 convention, so
// these sections give the start code nothing to save.
void WriteDoubleSections(TX86Assembler& init, TX86Assembler& loop, TX86Assembler& bailout) {
  const TLayout& f = kDoubleLayout;
  init.Add_XORPD_R_R(0, 0);
  init.Add_MOV_M_R(xsDouble, RecordField(f.ZR), 0);
  init.Add_MOV_M_R(xsDouble, RecordField(f.ZI), 0);

  loop.Add_MOV_R_M(xsDouble, 0, RecordField(f.ZR));
  loop.Add_MOV_R_M(xsDouble, 1, RecordField(f.ZI));
  loop.Add_MOV_R_R(xsDouble, 2, 0);
  loop.Add_MULSD_R_R(2, 0);  // t
  loop.Add_MOV_R_R(xsDouble, 3, 1);
  loop.Add_MULSD_R_R(3, 1);  // u
  loop.Add_SUBSD_R_R(2, 3);
  loop.Add_ADDSD_R_M(2, RecordField(f.CR));
  loop.Add_MULSD_R_R(0, 1);  // p
  loop.Add_ADDSD_R_R(0, 0);
  loop.Add_ADDSD_R_M(0, RecordField(f.CI));
  // Both parts are stored only now, since the lines above need the old z. With z = c = 1 + i, t =
  // u = 1 gives zr' = 1, and p = 1 gives zi' = 3.
  loop.Add_MOV_M_R(xsDouble, RecordField(f.ZR), 2);
  loop.Add_MOV_M_R(xsDouble, RecordField(f.ZI), 0);

  bailout.Add_MOV_R_M(xsDouble, 0, RecordField(f.ZR));
  bailout.Add_MULSD_R_R(0, 0);
  bailout.Add_MOV_R_M(xsDouble, 1, RecordField(f.ZI));
  bailout.Add_MULSD_R_R(1, 1);
  bailout.Add_ADDSD_R_R(0, 1);
  PutFourInScratch(bailout);
  bailout.Add_MOV_R_M(xsDouble, 1, RecordField(kScratchFour));
  // Carry is clear when |z|^2 is 4 or more, so exactly 4 leaves: c = 1 takes z through 1 to 2 and
  // stops there. A NaN compares as unordered, which sets carry, so it does not take the jump.
  bailout.Add_COMISD_R_R(0, 1);
  bailout.Add_JCC(ccAboveEqual, 0, bhUnknown);  // leaves the loop; the framing fills in the displacement
}

// Each section must leave the x87 stack as it found it, because the loop repeats and leftovers
// would fill the eight registers. The loop holds the old z on that stack, so zr' may be stored
// before zi' is computed.
void WriteExtendedSections(TX86Assembler& init, TX86Assembler& loop, TX86Assembler& bailout) {
  const TLayout& f = kExtendedLayout;
  X87(init, {0xD9, 0xEE});  // fldz
  init.Add_FLD(0);
  init.Add_FSTP_M80(RecordField(f.ZR));
  init.Add_FSTP_M80(RecordField(f.ZI));

  loop.Add_FLD_M80(RecordField(f.ZR));
  loop.Add_FLD(0);
  loop.AddCode(kFmulSt0St0, 2);  // t zr
  loop.Add_FLD_M80(RecordField(f.ZI));
  loop.Add_FLD(0);
  loop.AddCode(kFmulSt0St0, 2);  // u zi t zr
  X87(loop, {0xDE, 0xEA});       // fsubp st(2), st: zi (t-u) zr
  X87(loop, {0xDE, 0xCA});       // fmulp st(2), st: (t-u) p
  loop.Add_FLD_M80(RecordField(f.CR));
  X87(loop, {0xDE, 0xC1});       // faddp st(1), st: zr' p
  loop.Add_FSTP_M80(RecordField(f.ZR));
  X87(loop, {0xD8, 0xC0});       // fadd st, st: p + p
  loop.Add_FLD_M80(RecordField(f.CI));
  X87(loop, {0xDE, 0xC1});       // faddp st(1), st: zi'
  loop.Add_FSTP_M80(RecordField(f.ZI));

  PutFourInScratch(bailout);
  bailout.Add_FLD_M64(RecordField(kScratchFour));
  bailout.Add_FLD_M80(RecordField(f.ZR));
  bailout.AddCode(kFmulSt0St0, 2);
  bailout.Add_FLD_M80(RecordField(f.ZI));
  bailout.AddCode(kFmulSt0St0, 2);
  X87(bailout, {0xDE, 0xC1});  // faddp st(1), st: |z|^2 4
  X87(bailout, {0xDF, 0xF1});  // fcomip st, st(1): 4
  // Popping the 4 before the jump leaves the stack empty on both paths; fstp does not touch the
  // flags that fcomip set.
  X87(bailout, {0xDD, 0xD8});  // fstp st(0)
  bailout.Add_JCC(ccAboveEqual, 0, bhUnknown);
}

// The constants the byte code reads at absolute addresses.
const double kZeroDouble = 0.0, kFourDouble = 4.0;
const long double kZeroExtended = 0.0L, kFourExtended = 4.0L;

using TSections = std::array<std::unique_ptr<TRoutineAssembler>, 3>;  // init, loop, bailout

// The three sections as byte code, translated by the code generator.
TSections GenerateSections(const TFloatConfiguration& config) {
  const bool isDouble = config.Precision() == fpDouble;
  const TLayout& f = isDouble ? kDoubleLayout : kExtendedLayout;
  auto field = [](std::size_t offset) { return TMemoryLocation{static_cast<std::intptr_t>(offset), msFractalVars, {}}; };
  auto constant = [](const void* p) { return TMemoryLocation{reinterpret_cast<std::intptr_t>(p), msGlobalData, {}}; };
  const TMemoryLocation zr = field(f.ZR), zi = field(f.ZI), cr = field(f.CR), ci = field(f.CI);
  const TMemoryLocation zero = constant(isDouble ? static_cast<const void*>(&kZeroDouble) : &kZeroExtended);
  const TMemoryLocation four = constant(isDouble ? static_cast<const void*>(&kFourDouble) : &kFourExtended);
  auto square = [](TByteCodeList& code, const TMemoryLocation& v) {
    code.AddPush(tyFloat, v);
    code.AddPush(tyFloat, v);
    code.AddBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
  };

  TByteCodeList initCode, loopCode, bailoutCode;
  initCode.AddPush(tyFloat, zero);
  initCode.AddPop(tyFloat, zr);
  initCode.AddPush(tyFloat, zero);
  initCode.AddPop(tyFloat, zi);

  // zr' = (zr*zr - zi*zi) + cr and zi' = mul2(zr*zi) + ci, both computed before either is stored
  loopCode.AddPush(tyFloat, cr);
  square(loopCode, zi);
  square(loopCode, zr);
  // The operand pushed last is the left one: zr*zr lies on top, so this yields zr*zr - zi*zi. The
  // bailout pushes 4 first for the same reason.
  loopCode.AddBinaryOperator(boSubtract, tyFloat, tyFloat, tyFloat);
  loopCode.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  loopCode.AddPush(tyFloat, ci);
  loopCode.AddPush(tyFloat, zi);
  loopCode.AddPush(tyFloat, zr);
  loopCode.AddBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
  loopCode.AddFunction(fnMul2, 1, tyFloat, tyFloat);
  loopCode.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  loopCode.AddPop(tyFloat, zi);
  loopCode.AddPop(tyFloat, zr);

  // leave when zr*zr + zi*zi >= 4: the jump to the section's end is its last instruction, which the framing aims
  bailoutCode.AddPush(tyFloat, four);
  square(bailoutCode, zi);
  square(bailoutCode, zr);
  bailoutCode.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  bailoutCode.AddBinaryOperator(boBoolMoreEqual, tyFloat, tyFloat, tyBool);
  bailoutCode.AddConditionalJump(kReturnLabel, kNoLabel);

  TVariableList noVariables;
  TStorageAllocator storage(config);
  storage.Initialize(&noVariables, -1);
  TX86CodeGenerator generator(config, &storage, cftNone, DefaultCodeGeneratorOptions());
  TSections sections;
  // The iteration sections hand z on in registers where the generator can.
  loopCode.SetKeepsZInRegisters(true);
  bailoutCode.SetKeepsZInRegisters(true);
  TByteCodeList* codes[] = {&initCode, &loopCode, &bailoutCode};
  // One generator and one storage allocator serve all three sections, so each result is taken out
  // before the next Generate.
  for (std::size_t i = 0; i < sections.size(); ++i) {
    generator.Generate(*codes[i]);
    generator.Routine().Routine();  // locked
    sections[i] = generator.Routine().CloneAndReset();
  }
  return sections;
}

TSections WriteSections(TFloatPrecision precision) {
  TSections sections;
  for (auto& section : sections) section = std::make_unique<TRoutineAssembler>();
  TX86Assembler init(*sections[0]), loop(*sections[1]), bailout(*sections[2]);
  if (precision == fpDouble)
    WriteDoubleSections(init, loop, bailout);
  else
    WriteExtendedSections(init, loop, bailout);
  return sections;
}

}  // namespace

// The precision must be in FConfig before the assembler and the generator are built from it. The
// non-volatile registers of all three sections are united up front, because the start code that
// saves them is emitted ahead of the sections.
TTestMandelbrot::TTestMandelbrot(TFloatPrecision precision, TSectionSource source) : FPrecision(precision) {
  FConfig.SetPrecision(precision);
  FAssembler = std::make_unique<TX86ExecutableCodeAssembler>(FConfig);
  const TSections sections = source == TSectionSource::ByteCode ? GenerateSections(FConfig) : WriteSections(precision);
  TRoutineAssembler& initSection = *sections[0];
  TRoutineAssembler& loopSection = *sections[1];
  TRoutineAssembler& bailoutSection = *sections[2];
  TUnifiedRegisterSet saved;
  for (const auto& section : sections) saved |= section->NonVolatileRegs();

  TX86ExecutableCodeAssembler& a = *FAssembler;
  // z can stay in registers round the loop only if both sections expect it there; if one of them
  // works from memory, the framing must too.
  a.SetKeepsZInRegisters(loopSection.KeepsZInRegisters() && bailoutSection.KeepsZInRegisters());
  a.AddStartCode(saved, kHomeArea);
  a.AddLoadDataCode(kFormDataOffset);
  a.AddRoutine(&initSection);
  a.AddStartFormulaCode();
  a.AddLoadZCode();
  // Taken after the code that loads z, so the jump back does not repeat that load. The difference
  // of the two indices is the distance AddLoopCode has to cover.
  const std::int32_t loopStart = a.RoutineIndex();
  a.AddRoutine(&loopSection);
  a.AddBailoutCode(&bailoutSection, 0);
  a.AddLoopCode(a.RoutineIndex() - loopStart);
  a.AddDropZCode();
  a.AddEndFormulaCode();
  a.AddEndCode();
  a.AddReturn();
  a.FinishRoutine();
}

TFormulaRoutine TTestMandelbrot::Routine() { return reinterpret_cast<TFormulaRoutine>(FAssembler->Routine()); }

// Iterate leaves these four pointers alone, so the caller sets them on a record beforehand.
void TTestMandelbrot::SetColorings(PCommonFractalVars fv) {
  fv->InInit = NoInit;
  fv->OutInit = NoInit;
  fv->InFinal = InsideFinal;
  fv->OutFinal = OutsideFinal;
}

// The record must be of the type that belongs to FPrecision, since fv is cast without a check. For
// fpDouble, c is rounded to double.
std::int32_t TTestMandelbrot::Iterate(PCommonFractalVars fv, long double cr, long double ci) {
  if (FPrecision == fpDouble) {
    auto* record = reinterpret_cast<PDoubleFractalVars>(fv);
    record->Pixel = {static_cast<double>(cr), static_cast<double>(ci)};
  } else {
    auto* record = reinterpret_cast<PExtendedFractalVars>(fv);
    record->Pixel.R = cr;
    record->Pixel.I = ci;
  }
  CallCompiledRoutine(Routine(), fv);
  return fv->NumIter;
}

std::vector<TTestMandelbrot::TFinal>& TTestMandelbrot::Finals() {
  static std::vector<TFinal> finals;
  return finals;
}

}  // namespace zt::testing
