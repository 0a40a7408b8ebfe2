// Arbitrary-precision arithmetic and functions against MPFR at 128 to 1024 bits. Our values run through the
// stack processor, as generated code drives them; the MPFR side uses the same operands at the same bit count.

#include <benchmark/benchmark.h>
#include <mpfr.h>

#include <string>

#include "values/HugeProcessor.h"

namespace {

using zt::THugeFloatMath;
using zt::THugeProcessor;

// Decimals whose limb count gives exactly the benchmarked number of bits.
int DecimalsForBits(int bits) {
  // The bits are storage, not the need of the digits: 60 decimals carry about 199 bits but are
  // expected to occupy eight 32-bit limbs, 256 bits. Ours checks this table against HugeLimbCount,
  // so a change in the limb rule shows up as an error there. Sizes not listed fall to 290, meant
  // for 1024.
  switch (bits) {
    case 128: return 19;
    case 256: return 60;
    case 512: return 140;
    default: return 290;
  }
}

// Kept as text so that both libraries parse the same 40 decimals at their own precision; a double
// would fill just 53 bits and leave the lower limbs zero.
const char* const FirstOperand = "0.7123456789012345678901234567890123456789";
const char* const SecondOperand = "1.2345678901234567890123456789012345678901";

// The first three combine both operands; the square root, exponential and sine use the first one
// alone.
enum TOperation { opAdd, opMultiply, opDivide, opSqrt, opExp, opSin };

void Ours(benchmark::State& state, TOperation operation) {
  const int decimals = DecimalsForBits(int(state.range(0)));
  THugeProcessor processor(decimals);
  THugeFloatMath a(decimals), b(decimals), c(decimals);
  a.SetText(FirstOperand);
  b.SetText(SecondOperand);
  // For 256 bits this demands 8 limbs, as 8 * 32 = 256. Raised before the loop, the error keeps
  // the timed body from running, so no figure appears for a size MPFR would not match.
  if (zt::HugeLimbCount(decimals) * 32 != state.range(0)) state.SkipWithError("limb count mismatch");
  for (auto _ : state) {
    // Every round pushes one value and StoreMemPop takes one off, so the stack is level again
    // after each round. The load and the store are part of the measured time.
    processor.LoadMem(&a);
    switch (operation) {
      case opAdd: processor.StkMemAdd(0, b); break;
      case opMultiply: processor.StkMemMultiply(0, b); break;
      case opDivide: processor.StkMemDivide(0, b); break;
      case opSqrt: processor.Sqrt(); break;
      case opExp: processor.Exp(); break;
      case opSin: processor.Sin(); break;
    }
    processor.StoreMemPop(&c);
    benchmark::DoNotOptimize(c.Digits());
  }
}

void Mpfr(benchmark::State& state, TOperation operation) {
  const mpfr_prec_t bits = mpfr_prec_t(state.range(0));
  mpfr_t a, b, c;
  // The variable list ends at a null pointer, which must have the type mpfr_ptr because variadic
  // arguments are not converted.
  mpfr_inits2(bits, a, b, c, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_str(a, FirstOperand, 10, MPFR_RNDN);
  mpfr_set_str(b, SecondOperand, 10, MPFR_RNDN);
  for (auto _ : state) {
    switch (operation) {
      case opAdd: mpfr_add(c, a, b, MPFR_RNDN); break;
      case opMultiply: mpfr_mul(c, a, b, MPFR_RNDN); break;
      case opDivide: mpfr_div(c, a, b, MPFR_RNDN); break;
      case opSqrt: mpfr_sqrt(c, a, MPFR_RNDN); break;
      case opExp: mpfr_exp(c, a, MPFR_RNDN); break;
      case opSin: mpfr_sin(c, a, MPFR_RNDN); break;
    }
    benchmark::DoNotOptimize(c);
  }
  mpfr_clears(a, b, c, static_cast<mpfr_ptr>(nullptr));
}

// One step z := z^2 + c on complex values, as a formula's loop performs it.
void OursMandelbrotStep(benchmark::State& state) {
  // The result goes to nr and ni and is never fed back, so every round squares the same z: about
  // -0.7848 for the real part and -0.0452 for the imaginary one.
  const int decimals = DecimalsForBits(int(state.range(0)));
  THugeProcessor processor(decimals);
  THugeFloatMath zr(decimals), zi(decimals), cr(decimals), ci(decimals), nr(decimals), ni(decimals);
  zr.SetText("0.3123456789012345678901234567890123456789");
  zi.SetText("-0.4123456789012345678901234567890123456789");
  cr.SetText("-0.7123456789012345678901234567890123456789");
  ci.SetText("0.2123456789012345678901234567890123456789");
  for (auto _ : state) {
    // Pushed in reverse, imaginary part before real, so that z lies on top with its real part
    // uppermost and c below it. The square then works on z, the addition joins the two pairs, and
    // the real part is popped first.
    processor.LoadMem(&ci);
    processor.LoadMem(&cr);
    processor.LoadMem(&zi);
    processor.LoadMem(&zr);
    processor.ComplexSquare();
    processor.ComplexAdd();
    processor.StoreMemPop(&nr);
    processor.StoreMemPop(&ni);
    benchmark::DoNotOptimize(nr.Digits());
  }
}

void MpfrMandelbrotStep(benchmark::State& state) {
  const mpfr_prec_t bits = mpfr_prec_t(state.range(0));
  mpfr_t zr, zi, cr, ci, nr, ni, t;
  mpfr_inits2(bits, zr, zi, cr, ci, nr, ni, t, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_str(zr, "0.3123456789012345678901234567890123456789", 10, MPFR_RNDN);
  mpfr_set_str(zi, "-0.4123456789012345678901234567890123456789", 10, MPFR_RNDN);
  mpfr_set_str(cr, "-0.7123456789012345678901234567890123456789", 10, MPFR_RNDN);
  mpfr_set_str(ci, "0.2123456789012345678901234567890123456789", 10, MPFR_RNDN);
  for (auto _ : state) {
    // Real part zr^2 - zi^2 + cr, about 0.0976 - 0.1700 - 0.7123 = -0.7848. The temporary t takes
    // zi^2, as zi is needed again for the product.
    mpfr_sqr(nr, zr, MPFR_RNDN);
    mpfr_sqr(t, zi, MPFR_RNDN);
    mpfr_sub(nr, nr, t, MPFR_RNDN);
    mpfr_add(nr, nr, cr, MPFR_RNDN);
    mpfr_mul(ni, zr, zi, MPFR_RNDN);
    // Doubles by raising the exponent by one, cheaper than a multiplication.
    mpfr_mul_2ui(ni, ni, 1, MPFR_RNDN);
    mpfr_add(ni, ni, ci, MPFR_RNDN);
    benchmark::DoNotOptimize(nr);
    benchmark::DoNotOptimize(ni);
  }
  mpfr_clears(zr, zi, cr, ci, nr, ni, t, static_cast<mpfr_ptr>(nullptr));
}

void Bits(benchmark::internal::Benchmark* benchmark) {
  // Each value becomes state.range(0), from 4 limbs of 32 bits up to 32 limbs.
  for (const int bits : {128, 256, 512, 1024}) benchmark->Arg(bits);
}

}  // namespace

// Registers both sides under the same name and sizes, so their results stand next to each other.
// The semicolons are in the macro, so its uses take none.
#define ZT_HUGE_BENCH(name, operation)                                          \
  BENCHMARK_CAPTURE(Ours, name, operation)->Apply(Bits);                       \
  BENCHMARK_CAPTURE(Mpfr, name, operation)->Apply(Bits);

ZT_HUGE_BENCH(Add, opAdd)
ZT_HUGE_BENCH(Multiply, opMultiply)
ZT_HUGE_BENCH(Divide, opDivide)
ZT_HUGE_BENCH(Sqrt, opSqrt)
ZT_HUGE_BENCH(Exp, opExp)
ZT_HUGE_BENCH(Sin, opSin)
BENCHMARK(OursMandelbrotStep)->Apply(Bits);
BENCHMARK(MpfrMandelbrotStep)->Apply(Bits);
