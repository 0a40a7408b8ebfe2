// The built-in z^2 + c routines in double (SSE2) and extended (x87) precision, and the default routines.
//
// One step computes s = |z|^2 of the current z and the next z in one go, always in this order:
//   t = zr*zr, u = zi*zi, s = t + u, p = zi*zr, zr' = (t - u) + cr, zi' = (p + p) + ci,
// and the step escapes when s exceeds the bailout. A pixel takes one of three paths:
// - with coloring loop code: the colorings see every iterate (no periodicity checking);
// - with periodicity checking (PerIter set): the steps from PerIter on compared with a saved value, the terminate
//   flag read every few hundred steps;
// - otherwise the fast path: a few single steps, then blocks of 8 steps of which only the last is tested; a block
//   that escaped is run again from its first z as tested single steps, so the result is that of single stepping.
// In each, r counts the steps not yet taken, plus one for an escaping step: NumIter = MaxIter - r.
//
// Built with -ffp-contract=off: a fused multiply-add would round differently from the formula's order.

#include "layers/BuiltInRoutines.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include "values/HugeFloatMath.h"

namespace zt {

namespace {

static_assert(std::numeric_limits<long double>::digits == 64, "the extended routines need the 80-bit x87 format");

// The number of steps after the first iterate: MaxIter - 1, at least 1.
inline std::int32_t StepCount(std::int32_t maxIter) { return maxIter > 1 ? maxIter - 1 : 1; }

// ---- the precisions ----

// A double in the low lane of an SSE register, computed with scalar SSE2 instructions.
struct TSse2Double {
  __m128d V;
};
inline TSse2Double Sse2(double value) { return {_mm_set_sd(value)}; }
inline double ToDouble(TSse2Double value) { return _mm_cvtsd_f64(value.V); }
inline TSse2Double operator+(TSse2Double a, TSse2Double b) { return {_mm_add_sd(a.V, b.V)}; }
inline TSse2Double operator-(TSse2Double a, TSse2Double b) { return {_mm_sub_sd(a.V, b.V)}; }
inline TSse2Double operator*(TSse2Double a, TSse2Double b) { return {_mm_mul_sd(a.V, b.V)}; }

// z, c and the step, shared by both precisions.
template <class T>
struct TOrbit {
  T ZR, ZI, CR, CI;

  T Step() {
    const T t = ZR * ZR;
    const T u = ZI * ZI;
    const T s = t + u;
    // zi * zr rather than zr * zi: the SSE2 product goes into its first operand's register, and zi's is where the
    // new zi ends; the other way round, both parts of the new z were moved back into place every step.
    const T p = ZI * ZR;
    ZR = (t - u) + CR;
    ZI = (p + p) + CI;
    return s;
  }

  // Where the orbit stands, to step again from there.
  TOrbit Position() const { return *this; }
  void SetPosition(const TOrbit& orbit) { *this = orbit; }
};

class TDoublePixel : public TOrbit<TSse2Double> {
 public:
  TDoublePixel(PDoubleFractalVars record, double bailout, TDoubleComplex z, TDoubleComplex c)
      : TOrbit{Sse2(z.R), Sse2(z.I), Sse2(c.R), Sse2(c.I)},
        FRecord(record),
        FBailout(Sse2(bailout)),
        FPerDiff(Sse2(record->Common.PerDiff)),
        FAbsMask(_mm_loadu_pd(reinterpret_cast<const double*>(&record->Common.SSEDoubleAbsMask))),
        FSavedR(Sse2(record->Saved_Z.R)),
        FSavedI(Sse2(record->Saved_Z.I)) {}

  bool Escapes(TSse2Double s) const { return _mm_comigt_sd(s.V, FBailout.V); }

  // Neither part of |Saved_Z - z| exceeds PerDiff.
  bool IsPeriodic() const {
    const __m128d dr = _mm_and_pd(_mm_sub_sd(FSavedR.V, ZR.V), FAbsMask);
    const __m128d di = _mm_and_pd(_mm_sub_sd(FSavedI.V, ZI.V), FAbsMask);
    return !_mm_comigt_sd(dr, FPerDiff.V) && !_mm_comigt_sd(di, FPerDiff.V);
  }
  void SaveZ() {
    FSavedR = ZR;
    FSavedI = ZI;
    FRecord->Saved_Z = {ToDouble(ZR), ToDouble(ZI)};
  }
  void StoreZ() { FRecord->Z = {ToDouble(ZR), ToDouble(ZI)}; }

  void CallLoopColorings() {
    StoreZ();
    PCommonFractalVars fv = &FRecord->Common;
    CallSlot(fv, fv->InLoopAsm);
    CallSlot(fv, fv->OutLoopAsm);
  }

 private:
  PDoubleFractalVars FRecord;
  TSse2Double FBailout;
  TSse2Double FPerDiff;
  __m128d FAbsMask;
  TSse2Double FSavedR, FSavedI;  // Saved_Z, kept beside the record's copy
};

inline std::uint32_t HighWord(double value) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(value) >> 32); }

class TExtendedPixel : public TOrbit<long double> {
 public:
  TExtendedPixel(PExtendedFractalVars record, double bailout, long double zr, long double zi, long double cr,
                 long double ci)
      : TOrbit{zr, zi, cr, ci},
        FRecord(record),
        FScratch(ExtendedScratch(record->Common.FormData)),
        FBailoutHigh(HighWord(bailout)),
        FPerDiffBits(std::bit_cast<std::uint32_t>(record->Common.PerDiff)),
        FSavedR(record->Saved_Z.R.Value()),
        FSavedI(record->Saved_Z.I.Value()) {}

  // s is stored as a double, and only the upper halves of the two doubles are compared, as unsigned integers:
  // the lower 32 bits of the mantissa do not count.
  bool Escapes(long double s) const {
    FScratch.S = static_cast<double>(s);
    return HighWord(FScratch.S) > FBailoutHigh;
  }

  // Neither part of |Saved_Z - z|, stored as a single, has a bit pattern above PerDiff's.
  bool IsPeriodic() const {
    return std::bit_cast<std::uint32_t>(static_cast<float>(std::fabs(FSavedR - ZR))) <= FPerDiffBits &&
           std::bit_cast<std::uint32_t>(static_cast<float>(std::fabs(FSavedI - ZI))) <= FPerDiffBits;
  }
  void SaveZ() {
    FSavedR = ZR;
    FSavedI = ZI;
    FRecord->Saved_Z.R = ZR;
    FRecord->Saved_Z.I = ZI;
  }
  void StoreZ() {
    FRecord->Z.R = ZR;
    FRecord->Z.I = ZI;
  }

  // z goes to the record and c to the scratch space; both are read back afterwards.
  void CallLoopColorings() {
    StoreZ();
    FScratch.CR = CR;
    FScratch.CI = CI;
    PCommonFractalVars fv = &FRecord->Common;
    CallSlot(fv, fv->InLoopAsm);
    CallSlot(fv, fv->OutLoopAsm);
    ZR = FRecord->Z.R.Value();
    ZI = FRecord->Z.I.Value();
    CR = FScratch.CR.Value();
    CI = FScratch.CI.Value();
  }

 private:
  PExtendedFractalVars FRecord;
  TExtendedScratch& FScratch;
  std::uint32_t FBailoutHigh;
  std::uint32_t FPerDiffBits;
  long double FSavedR, FSavedI;
};

// ---- the three paths ----

template <class TPixel>
std::int32_t ColoringPath(PCommonFractalVars fv, TPixel& pixel) {
  std::int32_t r = std::max(fv->MaxIter, 1);
  for (;;) {
    pixel.CallLoopColorings();
    if (--r == 0) break;
    if (pixel.Escapes(pixel.Step())) break;
    if (IsTerminated(fv)) break;
  }
  return r;
}

// The periodicity loop reads the terminate flag once in this many steps.
constexpr std::uint32_t kTerminateCheckSteps = 256;

// Where a stretch of steps from r ends, at most kTerminateCheckSteps on and not below limit.
inline std::uint32_t StretchEnd(std::uint32_t r, std::uint32_t limit) {
  return std::max(limit, r > kTerminateCheckSteps ? r - kTerminateCheckSteps : 0);
}

// The steps before the periodicity checks begin, from r down to checkFrom, reading the terminate flag between
// stretches: false when the orbit escaped or the flag was set.
template <class TPixel>
bool PlainSteps(PCommonFractalVars fv, TPixel& orbit, std::uint32_t& r, std::uint32_t checkFrom) {
  while (r > checkFrom) {
    const std::uint32_t end = StretchEnd(r, checkFrom);
    do {
      if (orbit.Escapes(orbit.Step())) return false;
    } while (--r != end);
    if (IsTerminated(fv)) return false;
  }
  return true;
}

// The checked steps, down to r = 0: z is saved where r has no bit in common with PerAnd (after PerInc saves PerAnd
// widens) and compared with the saved value otherwise; a match ends the orbit inside (r = 0).
template <class TPixel>
void CheckedSteps(PCommonFractalVars fv, TPixel& orbit, std::uint32_t& r) {
  auto perAnd = static_cast<std::uint32_t>(fv->PerAnd);
  std::uint32_t end = StretchEnd(r, 0);
  for (;;) {
    if (orbit.Escapes(orbit.Step())) return;
    if (--r == end) {
      if (r == 0 || IsTerminated(fv)) return;
      end = StretchEnd(r, 0);
    }
    if ((r & perAnd) == 0) {
      orbit.SaveZ();
      if (--fv->PerInc == 0) {
        fv->PerInc = fv->NewPerInc;
        perAnd = 2 * perAnd + 1;
      }
    } else if (orbit.IsPeriodic()) {
      r = 0;
      return;
    }
  }
}

template <class TPixel>
std::int32_t PeriodicPath(PCommonFractalVars fv, TPixel& pixel) {
  // The loop runs on a copy whose address never escapes, so that z and c stay in registers: through the pixel
  // itself they went back to memory on every step, since the loop writes the record (Saved_Z, PerInc) and reads
  // the terminate flag.
  TPixel orbit(pixel);
  auto r = static_cast<std::uint32_t>(StepCount(fv->MaxIter));
  // A step is checked when the steps left after it are below PerIter taken as unsigned (-1 checks from the
  // start): the steps before run plainly down to r = PerIter (at least 1, as PerIter is not 0 here). The flag is
  // read only where a stretch of steps ends, so that either loop compares r once a step.
  if (PlainSteps(fv, orbit, r, std::min(r, static_cast<std::uint32_t>(fv->PerIter)))) CheckedSteps(fv, orbit, r);
  pixel.SetPosition(orbit.Position());
  return static_cast<std::int32_t>(r);
}

constexpr std::int32_t kBlockSteps = 8;

template <class TPixel>
std::int32_t FastPath(PCommonFractalVars fv, TPixel& pixel) {
  const std::int32_t n = StepCount(fv->MaxIter);
  std::int32_t r = n;
  // Enough single steps that the rest is whole blocks, and at least a block's worth when there are more.
  const std::int32_t single = std::min(n, (n & (kBlockSteps - 1)) + kBlockSteps);
  for (std::int32_t i = 0; i < single; ++i, --r) {
    if (pixel.Escapes(pixel.Step())) return r;
  }
  while (r > 0) {
    const auto start = pixel.Position();
    auto s = pixel.Step();
    for (std::int32_t i = 1; i < kBlockSteps; ++i) s = pixel.Step();
    if (pixel.Escapes(s)) {
      pixel.SetPosition(start);
      for (std::int32_t i = 1; i < kBlockSteps; ++i, --r) {
        if (pixel.Escapes(pixel.Step())) return r;
      }
      pixel.Step();  // the last step of the block, the one that escaped
      return r;
    }
    r -= kBlockSteps;
    if (IsTerminated(fv)) break;
  }
  return r;
}

// After the start value is in Z, the init routines have run and z and c are set.
template <class TPixel>
void Iterate(PCommonFractalVars fv, TPixel& pixel) {
  std::int32_t r;
  if (HasLoopColorings(fv))
    r = ColoringPath(fv, pixel);
  else if (fv->PerIter != 0)
    r = PeriodicPath(fv, pixel);
  else
    r = FastPath(fv, pixel);
  pixel.StoreZ();
  fv->NumIter = fv->MaxIter - r;
  CallSlot(fv, r > 0 ? fv->OutFinal : fv->InFinal);
}

}  // namespace

// ---- double ----

// The routines take their paths inline ([[gnu::flatten]]): z, c and the pixel's constants go from the record into
// registers instead of through a pixel object on the stack and a call per pixel.

[[gnu::flatten]] void ZT_MSABI MandelbrotDouble(PCommonFractalVars fv) {
  auto* record = reinterpret_cast<PDoubleFractalVars>(fv);
  const auto& data = *static_cast<const TDoubleMandelbrotData*>(fv->FormData);
  record->Z = {data.StartR, data.StartI};
  CallInitRoutines(fv);
  const TDoubleComplex c = record->Pixel;
  // The first iterate from the square of the start, computed once per thread.
  TDoublePixel pixel(record, data.Bailout, {data.StartSqrR + c.R, data.StartSqrI + c.I}, c);
  Iterate(fv, pixel);
}

[[gnu::flatten]] void ZT_MSABI JuliaDouble(PCommonFractalVars fv) {
  auto* record = reinterpret_cast<PDoubleFractalVars>(fv);
  const auto& data = *static_cast<const TDoubleJuliaData*>(fv->FormData);
  record->Z = record->Pixel;
  CallInitRoutines(fv);
  TDoublePixel pixel(record, data.Bailout, record->Pixel, {data.SeedR, data.SeedI});
  Iterate(fv, pixel);
}

// ---- extended ----

void ZT_MSABI MandelbrotExtended(PCommonFractalVars fv) {
  auto* record = reinterpret_cast<PExtendedFractalVars>(fv);
  const auto& data = *static_cast<const TExtendedMandelbrotData*>(fv->FormData);
  record->Z.R = data.StartR;
  record->Z.I = data.StartI;
  CallInitRoutines(fv);
  const long double cr = record->Pixel.R.Value(), ci = record->Pixel.I.Value();
  TExtendedPixel pixel(record, data.Bailout, data.StartSqrR + cr, data.StartSqrI + ci, cr, ci);
  Iterate(fv, pixel);
}

void ZT_MSABI JuliaExtended(PCommonFractalVars fv) {
  auto* record = reinterpret_cast<PExtendedFractalVars>(fv);
  const auto& data = *static_cast<const TExtendedJuliaData*>(fv->FormData);
  record->Z = record->Pixel;
  CallInitRoutines(fv);
  TExtendedPixel pixel(record, data.Bailout, record->Pixel.R.Value(), record->Pixel.I.Value(), data.SeedR,
                       data.SeedI);
  Iterate(fv, pixel);
}

// ---- the default routines: every pixel outside after one iteration, z = 0 ----

namespace {

template <class TSetZero>
void RunDefault(PCommonFractalVars fv, TSetZero setZero) {
  CallSlot(fv, fv->OutInit);
  setZero();
  CallSlot(fv, fv->OutLoop);
  fv->NumIter = 1;
  CallSlot(fv, fv->OutFinal);
}

}  // namespace

void ZT_MSABI DefaultDouble(PCommonFractalVars fv) {
  RunDefault(fv, [fv] { reinterpret_cast<PDoubleFractalVars>(fv)->Z = {}; });
}

void ZT_MSABI DefaultExtended(PCommonFractalVars fv) {
  RunDefault(fv, [fv] { reinterpret_cast<PExtendedFractalVars>(fv)->Z = {}; });
}

void ZT_MSABI DefaultHuge(PCommonFractalVars fv) {
  RunDefault(fv, [fv] {
    auto* record = reinterpret_cast<PHugeFractalVars>(fv);
    record->ZR->SetFloat(0);
    record->ZI->SetFloat(0);
  });
}

}  // namespace zt
