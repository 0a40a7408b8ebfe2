/*
 * Creates and frees the per-pixel records and pins their layout at compile time, so that a field
 * moved in the header stops the build instead of making generated code read wrong bytes.
 * CreateFractalVars takes one zero-filled block sized by precision, fills in the constants and,
 * for fpHuge, attaches separately allocated parts. FreeFractalVars takes all this down and also
 * cleans up when creation fails halfway. Both rely on the zero fill: a pointer field that is still
 * nil marks a part not yet made.
 */
#include "compiler/FractalVars.h"

#include <algorithm>
#include <cstring>

#include "compiler/runtime/CompiledObjects.h"
#include "compiler/RefPoints.h"
#include "formula/language/FloatConfiguration.h"
#include "foundation/AlignedMemory.h"
#include "foundation/threads/FloatingPointState.h"
#include "foundation/ScopeExit.h"
#include "values/HugeProcessor.h"

namespace zt {

// The layout compiled code relies on.
#define ZT_CHECK_OFFSET(record, field, offset) static_assert(offsetof(record, field) == (offset), #field)
ZT_CHECK_OFFSET(TCommonFractalVars, ScratchSpace, 0);
// Each 10-byte extended number is followed by 6 bytes of padding, which puts PixelDist at 144 and
// PerIter at 160.
ZT_CHECK_OFFSET(TCommonFractalVars, PerDiffEx, 128);
ZT_CHECK_OFFSET(TCommonFractalVars, PixelDist, 144);
ZT_CHECK_OFFSET(TCommonFractalVars, PerIter, 160);
ZT_CHECK_OFFSET(TCommonFractalVars, PerAnd, 164);
ZT_CHECK_OFFSET(TCommonFractalVars, PerInc, 168);
ZT_CHECK_OFFSET(TCommonFractalVars, NewPerAnd, 172);
ZT_CHECK_OFFSET(TCommonFractalVars, NewPerInc, 176);
ZT_CHECK_OFFSET(TCommonFractalVars, PerDiff, 180);
ZT_CHECK_OFFSET(TCommonFractalVars, PerCheck, 184);
ZT_CHECK_OFFSET(TCommonFractalVars, WhiteSq, 185);
ZT_CHECK_OFFSET(TCommonFractalVars, Solid, 186);
ZT_CHECK_OFFSET(TCommonFractalVars, Terminated, 187);
ZT_CHECK_OFFSET(TCommonFractalVars, PerturbValid, 188);
ZT_CHECK_OFFSET(TCommonFractalVars, PerturbPrecision, 189);
ZT_CHECK_OFFSET(TCommonFractalVars, X87ControlWord, 190);
ZT_CHECK_OFFSET(TCommonFractalVars, X, 196);
ZT_CHECK_OFFSET(TCommonFractalVars, Y, 200);
ZT_CHECK_OFFSET(TCommonFractalVars, Width, 204);
ZT_CHECK_OFFSET(TCommonFractalVars, Height, 208);
ZT_CHECK_OFFSET(TCommonFractalVars, MaxIter, 212);
ZT_CHECK_OFFSET(TCommonFractalVars, NumIter, 216);
ZT_CHECK_OFFSET(TCommonFractalVars, MapOffset, 220);
ZT_CHECK_OFFSET(TCommonFractalVars, PerturbMaxDiff, 224);
ZT_CHECK_OFFSET(TCommonFractalVars, SSEControlWord, 232);
ZT_CHECK_OFFSET(TCommonFractalVars, InInit, 240);
ZT_CHECK_OFFSET(TCommonFractalVars, InLoopAsm, 248);
ZT_CHECK_OFFSET(TCommonFractalVars, InLoop, 256);
ZT_CHECK_OFFSET(TCommonFractalVars, InFinal, 264);
ZT_CHECK_OFFSET(TCommonFractalVars, OutInit, 272);
ZT_CHECK_OFFSET(TCommonFractalVars, OutLoopAsm, 280);
ZT_CHECK_OFFSET(TCommonFractalVars, OutLoop, 288);
ZT_CHECK_OFFSET(TCommonFractalVars, OutFinal, 296);
ZT_CHECK_OFFSET(TCommonFractalVars, MapData, 304);
ZT_CHECK_OFFSET(TCommonFractalVars, FormData, 312);
ZT_CHECK_OFFSET(TCommonFractalVars, FormPerturbData, 320);
ZT_CHECK_OFFSET(TCommonFractalVars, InData, 328);
ZT_CHECK_OFFSET(TCommonFractalVars, OutData, 336);
ZT_CHECK_OFFSET(TCommonFractalVars, InsideMapper, 344);
ZT_CHECK_OFFSET(TCommonFractalVars, OutsideMapper, 352);
ZT_CHECK_OFFSET(TCommonFractalVars, Processor, 360);
ZT_CHECK_OFFSET(TCommonFractalVars, ObjectRefList, 368);
ZT_CHECK_OFFSET(TCommonFractalVars, MessageText, 376);
ZT_CHECK_OFFSET(TCommonFractalVars, PerturbOrbitEntry, 384);
// PerturbOrbitEntry ends at 392; 8 bytes of padding bring Color to 400 and so the mask to 416 = 26
// * 16, the alignment that packed SSE memory operands need.
ZT_CHECK_OFFSET(TCommonFractalVars, Color, 400);
ZT_CHECK_OFFSET(TCommonFractalVars, SSEDoubleAbsMask, 416);
static_assert(sizeof(TCommonFractalVars) == 432);

ZT_CHECK_OFFSET(TDoubleFractalVars, Z, 432);
ZT_CHECK_OFFSET(TDoubleFractalVars, Saved_Z, 448);
ZT_CHECK_OFFSET(TDoubleFractalVars, Pixel, 464);
ZT_CHECK_OFFSET(TDoubleFractalVars, ScreenPixel, 480);
ZT_CHECK_OFFSET(TDoubleFractalVars, Rand, 496);
ZT_CHECK_OFFSET(TDoubleFractalVars, DZ, 512);
ZT_CHECK_OFFSET(TDoubleFractalVars, DZ2, 528);
ZT_CHECK_OFFSET(TDoubleFractalVars, DPixel, 544);
ZT_CHECK_OFFSET(TDoubleFractalVars, Index, 560);
static_assert(sizeof(TDoubleFractalVars) == kDoubleFractalVarsSize);

ZT_CHECK_OFFSET(TExtendedFractalVars, Z, 432);
ZT_CHECK_OFFSET(TExtendedFractalVars, Saved_Z, 464);
ZT_CHECK_OFFSET(TExtendedFractalVars, Pixel, 496);
ZT_CHECK_OFFSET(TExtendedFractalVars, ScreenPixel, 528);
ZT_CHECK_OFFSET(TExtendedFractalVars, Rand, 560);
ZT_CHECK_OFFSET(TExtendedFractalVars, DZ, 592);
ZT_CHECK_OFFSET(TExtendedFractalVars, DZ2, 624);
ZT_CHECK_OFFSET(TExtendedFractalVars, DPixel, 656);
ZT_CHECK_OFFSET(TExtendedFractalVars, Index, 688);
static_assert(offsetof(TExtendedFractalVars, Index) + sizeof(TExtendedX87) == kExtendedFractalVarsSize);
static_assert(sizeof(TExtendedFractalVars) == 704);  // the record plus the C++ type's tail padding

// 432 + 368 = 800, which is past the 704 bytes of the extended record, so the fields from
// RefPoints on overlap nothing in the other two layouts.
ZT_CHECK_OFFSET(THugeFractalVars, _Pad, 432);
ZT_CHECK_OFFSET(THugeFractalVars, RefPoints, 800);
ZT_CHECK_OFFSET(THugeFractalVars, SAInfo, 808);
ZT_CHECK_OFFSET(THugeFractalVars, ZR, 816);
ZT_CHECK_OFFSET(THugeFractalVars, ZI, 824);
ZT_CHECK_OFFSET(THugeFractalVars, Saved_ZR, 832);
ZT_CHECK_OFFSET(THugeFractalVars, Saved_ZI, 840);
ZT_CHECK_OFFSET(THugeFractalVars, PixelR, 848);
ZT_CHECK_OFFSET(THugeFractalVars, PixelI, 856);
ZT_CHECK_OFFSET(THugeFractalVars, ScreenPixelR, 864);
ZT_CHECK_OFFSET(THugeFractalVars, ScreenPixelI, 872);
ZT_CHECK_OFFSET(THugeFractalVars, RandR, 880);
ZT_CHECK_OFFSET(THugeFractalVars, RandI, 888);
ZT_CHECK_OFFSET(THugeFractalVars, Index, 896);
ZT_CHECK_OFFSET(THugeFractalVars, LocalVars, 904);
ZT_CHECK_OFFSET(THugeFractalVars, LocalVarIndex, 912);
static_assert(sizeof(THugeFractalVars) == kHugeFractalVarsSize);
#undef ZT_CHECK_OFFSET

namespace {

// What the x87 unit loads with its constant instructions; the halves are exact.
struct TX87Constants {
  long double Ln2;
  long double Log2E;
  long double Pi;
};

const TX87Constants& X87Constants() {
  static const TX87Constants constants = [] {
    // Each instruction pushes its constant on the x87 stack; the "=t" constraint says that the
    // result is in st(0), from where it is stored at full extended precision.
    TX87Constants c;
    asm("fldln2" : "=t"(c.Ln2));
    asm("fldl2e" : "=t"(c.Log2E));
    asm("fldpi" : "=t"(c.Pi));
    return c;
  }();
  return constants;
}
// Taken at start-up, before any worker thread can ask for them.
[[maybe_unused]] const TX87Constants& kStartupConstants = X87Constants();

template <class T>
void WriteScratch(TCommonFractalVars* fv, std::size_t offset, const T& value) {
  // The slots lie back to back, so the type of the value must match its slot: 1.0f fills bytes 114
  // to 117, while a double there would run into kScratchHalf at 118. memcpy copes with unaligned
  // offsets such as 74.
  static_assert(sizeof(T) <= 10);
  std::memcpy(fv->ScratchSpace + offset, &value, sizeof(T));
}

// Fills bytes 64 to 127 without a gap: five 10-byte numbers up to 114, two floats up to 122 and
// three 16-bit control words up to 128.
void WriteScratchConstants(TCommonFractalVars* fv) {
  const TX87Constants& c = X87Constants();
  WriteScratch(fv, kScratchLn2, TExtendedX87(c.Ln2));
  WriteScratch(fv, kScratchHalfLn2, TExtendedX87(c.Ln2 * 0.5L));
  WriteScratch(fv, kScratchLog2E, TExtendedX87(c.Log2E));
  WriteScratch(fv, kScratchPi, TExtendedX87(c.Pi));
  WriteScratch(fv, kScratchHalfPi, TExtendedX87(c.Pi * 0.5L));
  WriteScratch(fv, kScratchOne, 1.0f);
  WriteScratch(fv, kScratchHalf, 0.5f);
  WriteScratch(fv, kScratchRoundDown, kX87RoundDownControlWord);
  WriteScratch(fv, kScratchRoundUp, kX87RoundUpControlWord);
  WriteScratch(fv, kScratchTruncate, kX87TruncateControlWord);
}

std::size_t AllocationSize(TFloatPrecision precision) {
  switch (precision) {
    case fpDouble: return sizeof(TDoubleFractalVars);
    case fpExtended: return std::max(kExtendedFractalVarsSize, sizeof(TExtendedFractalVars));
    case fpHuge: break;
  }
  return sizeof(THugeFractalVars);
}

// Treats ZR to Index as one array of adjacent pointers. The assertion below checks the span: 896 -
// 816 = 80 bytes, ten steps of 8, so numbers[10] is Index.
THugeFloatMath** HugeNumbers(PHugeFractalVars fv) { return &fv->ZR; }
constexpr int kHugeNumberCount = 11;
static_assert(offsetof(THugeFractalVars, Index) - offsetof(THugeFractalVars, ZR) ==
              (kHugeNumberCount - 1) * sizeof(THugeFloatMath*));

// Processor is set first because FreeFractalVars takes a non-nil Processor as the sign that there
// are parts to free. If a later new throws, the parts made so far are found through the record,
// and those not reached are still nil, which delete ignores.
void CreateHugeParts(PHugeFractalVars fv, int decimals) {
  fv->Common.Processor = new THugeProcessor(decimals);
  fv->RefPoints = new THugeRefPointList();
  THugeFloatMath** numbers = HugeNumbers(fv);
  for (int i = 0; i < kHugeNumberCount; ++i) numbers[i] = new THugeFloatMath(decimals);
}

void FreeHugeParts(PHugeFractalVars fv) {
  delete fv->Common.Processor;
  fv->Common.Processor = nullptr;
  delete fv->RefPoints;
  fv->RefPoints = nullptr;
  THugeFloatMath** numbers = HugeNumbers(fv);
  for (int i = 0; i < kHugeNumberCount; ++i) {
    delete numbers[i];
    numbers[i] = nullptr;
  }
  delete fv->LocalVars;
  fv->LocalVars = nullptr;
}

}  // namespace

PCommonFractalVars CreateFractalVars(const TFloatConfiguration& config) {
  auto* fv = static_cast<PCommonFractalVars>(AllocData(AllocationSize(config.Precision())));
  fv->SSEControlWord = kMaskedMxcsr;
  fv->X87ControlWord = kMaskedX87ControlWord;
  // One copy for each lane: a packed AND clears the sign bit of both doubles at once, so -2.5
  // becomes 2.5.
  fv->SSEDoubleAbsMask.Words[0] = kDoubleAbsMask;
  fv->SSEDoubleAbsMask.Words[1] = kDoubleAbsMask;
  WriteScratchConstants(fv);
  if (config.Precision() == fpHuge) {
    // Set up before the first part is allocated, so an exception from CreateHugeParts frees the
    // half-built record; after Release the record is the caller's.
    TScopeExit freeVars([&] { FreeFractalVars(fv); });
    CreateHugeParts(reinterpret_cast<PHugeFractalVars>(fv), config.Decimals());
    freeVars.Release();
  }
  return fv;
}

void FreeFractalVars(PCommonFractalVars fv) {
  if (fv == nullptr) return;
  // The objects go first, while the processor, the numbers and the pool still exist.
  ClearFractalVarsObjects(fv);
  // Only an arbitrary-precision record has a processor (and its parts are freed with it).
  if (fv->Processor != nullptr) FreeHugeParts(reinterpret_cast<PHugeFractalVars>(fv));
  delete fv->MessageText;
  fv->MessageText = nullptr;
  // The block came from AllocData and no destructor runs for the record, so whatever its pointer
  // fields own must be deleted by now.
  FreeData(fv);
}

// Common is the first member of the double, extended and huge records, so this offset, 360, holds
// for each precision.
std::int32_t GetProcessorOffset() { return offsetof(TCommonFractalVars, Processor); }

}  // namespace zt
