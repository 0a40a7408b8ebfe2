// The deep-zoom routines of the built-in z^2 + c formulas.
//
// The arbitrary-precision routine iterates in the record's numbers and doubles as the reference-orbit routine:
// when the record's PerturbOrbitEntry is set it stores every new z there (entry k holds z after k + 1 steps) in
// the perturbation precision, and for the Mandelbrot set it then derives the series approximation from that orbit.
//
// The perturbation routines iterate only the difference dz of a pixel from a reference pixel whose orbit Z is
// stored: z = Z + dz, dz' = (2 Z + dz) dz + dc, with dc the difference of the pixels (Mandelbrot) or 0 (Julia). A
// shadow copy of dz is iterated beside it, and after each step the shadow is disturbed by a rounding error of its
// last bit ((x + 2x) - 2x); when shadow and main copy drift apart by more than PerturbMaxDiff relative to each
// other, the result cannot be trusted (a glitch): PerturbValid is cleared and the formula tries another reference.
// In double precision the two copies are the two lanes of SSE2 registers, so the shadow costs no instructions.
//
// Built with -ffp-contract=off, as the plain routines: a fused multiply-add would round differently.

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "compiler/runtime/PixelSupportRoutines.h"
#include "layers/BuiltInRoutines.h"
#include "values/HugeProcessor.h"

namespace zt {

namespace {

// ---- arbitrary precision ----

void StoreZ(PHugeFractalVars fv) {
  if (fv->Common.PerturbPrecision == fpExtended)
    StoreZExtended(fv);
  else
    StoreZDouble(fv);
}

void SaveOrbitEntry(PHugeFractalVars fv) {
  if (fv->Common.PerturbPrecision == fpExtended)
    SaveOrbitExtended(fv);
  else
    SaveOrbitDouble(fv);
}

// One step with the processor: s := zr^2 + zi^2, compared with the bailout, and z := (zr^2 - zi^2 + cr,
// 2 zr zi + ci). True when s reached the bailout (or is no number: nothing can come of iterating it further).
bool HugeStep(THugeProcessor& p, THugeFloatMath& zr, THugeFloatMath& zi, const THugeFloatBase& cr,
              const THugeFloatBase& ci, const THugeFloatBase& bailout) {
  p.LoadMem(&zi);
  p.Square();  // u
  p.LoadMem(&zr);
  p.Square();  // t, u
  p.Load(0);
  p.TopAdd(2);  // s, t, u
  const std::int32_t order = p.CompareMemPop(bailout);
  p.TopSubtract(1);  // t - u, u
  p.StkMemAdd(0, cr);  // zr', u
  p.LoadMem(&zr);
  p.StkMemMultiply(0, zi);
  p.Double();
  p.StkMemAdd(0, ci);  // zi', zr', u
  p.StoreMemPop(&zi);
  p.StoreMemPop(&zr);
  p.Pop();
  return order >= 0 || order == HugeUnordered;
}

template <bool Mandelbrot>
void HugeRoutine(PCommonFractalVars fv) {
  auto* record = reinterpret_cast<PHugeFractalVars>(fv);
  const auto& data = *static_cast<const THugeBuiltInData*>(fv->FormData);
  THugeFloatMath& zr = *record->ZR;
  THugeFloatMath& zi = *record->ZI;
  const THugeFloatBase& cr = Mandelbrot ? *record->PixelR : *data.ValueR;
  const THugeFloatBase& ci = Mandelbrot ? *record->PixelI : *data.ValueI;
  zr.Assign(Mandelbrot ? *data.ValueR : *record->PixelR);
  zi.Assign(Mandelbrot ? *data.ValueI : *record->PixelI);
  StoreZ(record);
  CallInitRoutines(fv);
  const bool colorings = HasLoopColorings(fv);
  void* const orbit = fv->PerturbOrbitEntry;
  THugeProcessor& processor = *fv->Processor;
  processor.Initialize();
  std::int32_t r = std::max(fv->MaxIter, 1);
  for (;;) {
    const bool escaped = HugeStep(processor, zr, zi, cr, ci, *data.Bailout);
    if (fv->PerturbOrbitEntry) SaveOrbitEntry(record);
    if (escaped) break;
    if (colorings) {
      StoreZ(record);
      CallSlot(fv, fv->InLoopAsm);
      CallSlot(fv, fv->OutLoopAsm);
    }
    if (--r == 0) break;
    if (IsTerminated(fv)) break;
  }
  StoreZ(record);
  fv->NumIter = fv->MaxIter - r;
  CallSlot(fv, r > 0 ? fv->OutFinal : fv->InFinal);
  if (Mandelbrot && record->SAInfo && orbit && !colorings) {
    fv->PerturbOrbitEntry = orbit;
    ComputeSeriesApproximation(record);
  }
}

// ---- series approximation ----

struct TComplex80 {
  long double R, I;
};
TComplex80 operator+(TComplex80 a, TComplex80 b) { return {a.R + b.R, a.I + b.I}; }
TComplex80 operator*(TComplex80 a, TComplex80 b) { return {a.R * b.R - a.I * b.I, a.R * b.I + a.I * b.R}; }
TComplex80 Twice(TComplex80 a) { return {a.R + a.R, a.I + a.I}; }
long double Norm(TComplex80 a) { return a.R * a.R + a.I * a.I; }
TComplex80 Read(const TExtendedComplex& value) { return {value.R.Value(), value.I.Value()}; }
TExtendedComplex ToExtended(TComplex80 value) {
  TExtendedComplex result;
  result.R = value.R;
  result.I = value.I;
  return result;
}

// Entry Index of an orbit of the precision.
TComplex80 OrbitEntry(const void* orbit, std::int32_t index, TFloatPrecision precision) {
  if (precision == fpExtended) return Read(static_cast<const TExtendedComplex*>(orbit)[index]);
  const TDoubleComplex& entry = static_cast<const TDoubleComplex*>(orbit)[index];
  return {entry.R, entry.I};
}

// ---- perturbation ----

// Main copy (lane 0) and shadow (lane 1) of one part of dz in an SSE2 register.
struct TDoubleLanes {
  using TReal = double;
  using TRecord = TDoubleFractalVars;
  using TEntry = TDoubleComplex;
  using V = __m128d;

  static V Both(double value) { return _mm_set1_pd(value); }
  static double Main(V value) { return _mm_cvtsd_f64(value); }
  static V Add(V a, V b) { return _mm_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
  // The shadow's real part takes a rounding error of its last bit. x + 2x rounds as 3x does (2x is exact), and
  // the main lane computes x 1 - x 0 = x: two operations on the orbit's chain, and no blend.
  static void Disturb(V& re, V& /*im*/) {
    const V thrice = _mm_mul_pd(re, _mm_set_pd(3.0, 1.0));
    const V twice = _mm_mul_pd(re, _mm_set_pd(2.0, 0.0));
    re = _mm_sub_pd(thrice, twice);
  }
  // |(shadow - main) / main| of either part above MaxDiff, as |shadow - main| > MaxDiff |main| (a division would
  // take as long as the rest of the step; a part that is no number does not count).
  static bool Glitch(V re, V im, V maxDiff) {
    const V main = _mm_unpacklo_pd(re, im);
    const V shadow = _mm_unpackhi_pd(re, im);
    const V absMask = _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(kDoubleAbsMask)));
    const V difference = _mm_and_pd(_mm_sub_pd(shadow, main), absMask);
    const V limit = _mm_mul_pd(_mm_and_pd(main, absMask), maxDiff);
    return _mm_movemask_pd(_mm_cmpgt_pd(difference, limit)) != 0;
  }
  static V MaxDiff(double value) { return _mm_set1_pd(value); }

  static TReal Real(long double value) { return static_cast<double>(value); }
  static void Store(TDoubleComplex& to, double re, double im) { to = {re, im}; }
  static void Load(const TDoubleComplex& from, double& re, double& im) {
    re = from.R;
    im = from.I;
  }
};

// Main copy and shadow of one part of dz in 80-bit precision.
struct TExtendedLanes {
  using TReal = long double;
  using TRecord = TExtendedFractalVars;
  using TEntry = TExtendedComplex;
  struct V {
    long double M, S;
  };

  static V Both(long double value) { return {value, value}; }
  static long double Main(V value) { return value.M; }
  static V Add(V a, V b) { return {a.M + b.M, a.S + b.S}; }
  static V Sub(V a, V b) { return {a.M - b.M, a.S - b.S}; }
  static V Mul(V a, V b) { return {a.M * b.M, a.S * b.S}; }
  // Both parts of the shadow take a rounding error of their last bit.
  static void Disturb(V& re, V& im) {
    for (V* part : {&re, &im}) {
      const long double twice = part->S + part->S;
      part->S = (part->S + twice) - twice;
    }
  }
  // As in double precision, but only for a part whose main value is not 0.
  static bool Glitch(V re, V im, long double maxDiff) {
    for (const V& part : {re, im}) {
      if (part.M != 0 && std::fabs((part.S - part.M) / part.M) > maxDiff) return true;
    }
    return false;
  }
  static long double MaxDiff(double value) { return value; }

  static TReal Real(long double value) { return value; }
  static void Store(TExtendedComplex& to, long double re, long double im) {
    to.R = re;
    to.I = im;
  }
  static void Load(const TExtendedComplex& from, long double& re, long double& im) {
    re = from.R.Value();
    im = from.I.Value();
  }
};

// The record fields of the perturbation precision, and the SSE control word of the double loop.
template <class L>
class TPerturbedPixel {
 public:
  using R = typename L::TReal;
  using V = typename L::V;

  explicit TPerturbedPixel(PCommonFractalVars fv)
      : FCommon(*fv), FRecord(*reinterpret_cast<typename L::TRecord*>(fv)), FSavedMxcsr(_mm_getcsr()) {
    if (FSavedMxcsr != fv->SSEControlWord) _mm_setcsr(fv->SSEControlWord);
  }
  ~TPerturbedPixel() {
    if (FSavedMxcsr != FCommon.SSEControlWord) _mm_setcsr(FSavedMxcsr);
  }
  TPerturbedPixel(const TPerturbedPixel&) = delete;
  TPerturbedPixel& operator=(const TPerturbedPixel&) = delete;

  typename L::TRecord& Record() { return FRecord; }

  // From the reference value Z = (ZR, ZI) and dz (both copies), over R steps; returns the steps not taken.
  std::int32_t Loop(R zr, R zi, V dzr, V dzi, R dcr, R dci, double bailout, std::int32_t r) {
    // Without calls in it, the loop keeps everything in registers.
    if (HasLoopColorings(&FCommon)) return Loop<true>(zr, zi, dzr, dzi, dcr, dci, bailout, r);
    return Loop<false>(zr, zi, dzr, dzi, dcr, dci, bailout, r);
  }

  template <bool colorings>
  std::int32_t Loop(R zr, R zi, V dzr, V dzi, R dcr, R dci, double bailout, std::int32_t r) {
    PCommonFractalVars fv = &FCommon;
    const auto maxDiff = L::MaxDiff(fv->PerturbMaxDiff);
    const auto* entry = static_cast<const typename L::TEntry*>(fv->PerturbOrbitEntry);
    const V cr = L::Both(dcr), ci = L::Both(dci);
    R xr = zr + L::Main(dzr), xi = zi + L::Main(dzi);
    while (r > 0) {
      const R s = xr * xr + xi * xi;
      const V ar = L::Add(L::Both(zr + zr), dzr);
      const V ai = L::Add(L::Both(zi + zi), dzi);
      const V nr = L::Add(L::Sub(L::Mul(ar, dzr), L::Mul(ai, dzi)), cr);
      dzi = L::Add(L::Add(L::Mul(ar, dzi), L::Mul(ai, dzr)), ci);
      dzr = nr;
      L::Disturb(dzr, dzi);
      if (L::Glitch(dzr, dzi, maxDiff)) {
        fv->PerturbValid = false;
        break;
      }
      L::Load(*entry++, zr, zi);
      xr = zr + L::Main(dzr);
      xi = zi + L::Main(dzi);
      if (s > bailout) break;
      if constexpr (colorings) {
        L::Store(FRecord.Z, xr, xi);
        CallSlot(fv, fv->InLoopAsm);
        CallSlot(fv, fv->OutLoopAsm);
        R yr, yi;
        L::Load(FRecord.Z, yr, yi);
        // The colorings may move z: the difference follows.
        if (yr != xr || yi != xi) {
          xr = yr;
          xi = yi;
          dzr = L::Both(xr - zr);
          dzi = L::Both(xi - zi);
        }
      }
      --r;
      if (IsTerminated(fv)) break;
    }
    fv->PerturbOrbitEntry = const_cast<typename L::TEntry*>(entry);
    L::Store(FRecord.Z, xr, xi);
    L::Store(FRecord.DZ, L::Main(dzr), L::Main(dzi));
    return r;
  }

  // The loop over MaxIter lowered by the skipped iterations, NumIter and the final routine.
  void Finish(R zr, R zi, V dzr, V dzi, R dcr, R dci, double bailout, std::int32_t skipped) {
    PCommonFractalVars fv = &FCommon;
    const std::int32_t maxIter = fv->MaxIter;
    fv->MaxIter = maxIter - skipped;
    const std::int32_t r = Loop(zr, zi, dzr, dzi, dcr, dci, bailout, fv->MaxIter);
    fv->MaxIter = maxIter;
    fv->NumIter = maxIter - r;
    CallSlot(fv, r > 0 ? fv->OutFinal : fv->InFinal);
  }

 private:
  TCommonFractalVars& FCommon;
  typename L::TRecord& FRecord;
  const std::uint32_t FSavedMxcsr;
};

template <class L>
void MandelbrotPerturb(PCommonFractalVars fv) {
  using R = typename L::TReal;
  TPerturbedPixel<L> pixel(fv);
  auto& record = pixel.Record();
  const auto& data = *static_cast<const THugeBuiltInData*>(fv->FormData);
  R zr = L::Real(data.StartR), zi = L::Real(data.StartI);
  L::Store(record.Z, zr, zi);
  L::Store(record.DZ, 0, 0);
  CallInitRoutines(fv);
  R dcr, dci;
  L::Load(record.DPixel, dcr, dci);
  R dzr = 0, dzi = 0;
  std::int32_t skipped = 0;
  const PSeriesApproximationInfo series = reinterpret_cast<PHugeFractalVars>(fv)->SAInfo;
  if (series && series->Iteration > 0) {
    // The first iterations at once: dz = ((C d + B) d + A) d.
    skipped = series->Iteration;
    const TComplex80 d{dcr, dci};
    const TComplex80 dz = ((Read(series->C) * d + Read(series->B)) * d + Read(series->A)) * d;
    dzr = L::Real(dz.R);
    dzi = L::Real(dz.I);
    L::Load(static_cast<const typename L::TEntry*>(fv->PerturbOrbitEntry)[skipped - 1], zr, zi);
    fv->PerturbOrbitEntry = static_cast<typename L::TEntry*>(fv->PerturbOrbitEntry) + skipped;
    L::Store(record.DZ, dzr, dzi);
  }
  pixel.Finish(zr, zi, L::Both(dzr), L::Both(dzi), dcr, dci, data.BailoutDouble, skipped);
}

template <class L>
void JuliaPerturb(PCommonFractalVars fv) {
  using R = typename L::TReal;
  TPerturbedPixel<L> pixel(fv);
  auto& record = pixel.Record();
  const auto& data = *static_cast<const THugeBuiltInData*>(fv->FormData);
  // Every pixel has the seed as c: the difference is in the start.
  record.Z = record.Pixel;
  record.DZ = record.DPixel;
  L::Store(record.DPixel, 0, 0);
  CallInitRoutines(fv);
  R zr, zi, dzr, dzi;
  L::Load(record.Z, zr, zi);
  L::Load(record.DZ, dzr, dzi);
  // The reference pixel, where the reference orbit starts.
  zr -= dzr;
  zi -= dzi;
  L::Store(record.Z, zr, zi);
  pixel.Finish(zr, zi, L::Both(dzr), L::Both(dzi), 0, 0, data.BailoutDouble, 0);
}

}  // namespace

void ComputeSeriesApproximation(PHugeFractalVars fv) {
  const TCommonFractalVars& common = fv->Common;
  TSeriesApproximationInfo& series = *fv->SAInfo;
  const long double dist = common.PixelDist.Value();
  // The largest difference of a pixel from the reference within the image.
  const TComplex80 d{common.Width * dist, common.Height * dist};
  const TComplex80 d2 = d * d;
  const TComplex80 d3 = d2 * d;
  TComplex80 a{1, 0}, b{0, 0}, c{0, 0};
  series.Iteration = common.NumIter;
  for (std::int32_t i = 1; i < common.NumIter; ++i) {
    const TComplex80 z2 = Twice(OrbitEntry(common.PerturbOrbitEntry, i - 1, common.PerturbPrecision));
    const TComplex80 a1 = z2 * a + TComplex80{1, 0};
    const TComplex80 b1 = z2 * b + a * a;
    const TComplex80 c1 = z2 * c + Twice(a * b);
    // Ends where the cubic term stops being negligible against the larger of the others.
    if (std::max(Norm(a1 * d), Norm(b1 * d2)) / Norm(c1 * d3) < kSeriesTermRatio) {
      series.Iteration = i;
      break;
    }
    a = a1;
    b = b1;
    c = c1;
  }
  series.A = ToExtended(a);
  series.B = ToExtended(b);
  series.C = ToExtended(c);
}

void ZT_MSABI MandelbrotHuge(PCommonFractalVars fv) { HugeRoutine<true>(fv); }
void ZT_MSABI JuliaHuge(PCommonFractalVars fv) { HugeRoutine<false>(fv); }
void ZT_MSABI MandelbrotPerturbDouble(PCommonFractalVars fv) { MandelbrotPerturb<TDoubleLanes>(fv); }
void ZT_MSABI JuliaPerturbDouble(PCommonFractalVars fv) { JuliaPerturb<TDoubleLanes>(fv); }
void ZT_MSABI MandelbrotPerturbExtended(PCommonFractalVars fv) { MandelbrotPerturb<TExtendedLanes>(fv); }
void ZT_MSABI JuliaPerturbExtended(PCommonFractalVars fv) { JuliaPerturb<TExtendedLanes>(fv); }

}  // namespace zt
