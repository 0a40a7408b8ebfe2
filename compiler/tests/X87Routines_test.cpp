// The x87 run-time routines run in generated code through the harness, both called and copied inline. Arithmetic
// routines must give the bits of the same operations done in 80-bit C++ in the order the routine's formula
// gives; the functions are held against the long double library within the bounds stated per family.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "compiler/runtime/ColorRoutines.h"
#include "compiler/FractalVars.h"
#include "compiler/runtime/Routines.h"
#include "compiler/tests/support/RoutineHarness.h"
#include "formula/language/FloatConfiguration.h"

namespace zt::x87_routines {
namespace {

using testing::BitsOf;
using testing::RunRoutine;
using testing::TRoutineMode;
using testing::TRoutineOperands;
using testing::TRoutineOutcome;
using LD = long double;
using TValues = std::vector<LD>;

// These values feed the special-operand rounds. Infinity and NaN check propagation; the largest
// finite value overflows when squared, and the smallest subnormal underflows to zero.
constexpr LD kInf = std::numeric_limits<LD>::infinity();
constexpr LD kNaN = std::numeric_limits<LD>::quiet_NaN();
constexpr LD kMax = std::numeric_limits<LD>::max();
constexpr LD kTiny = std::numeric_limits<LD>::denorm_min();
// In the x87 layout this masks the six exceptions, keeps 64-bit significands and rounds to
// nearest. The bit-exact references depend on that state, because C++ long double arithmetic has
// to round the same way as the routine.
constexpr std::uint16_t kRecordControlWord = 0x137F;

// The record comes from CreateFractalVars, so it has to be handed back to FreeFractalVars; a plain
// delete would not match how it was made.
struct TRecordDeleter {
  void operator()(TCommonFractalVars* fv) const { FreeFractalVars(fv); }
};
using TRecord = std::unique_ptr<TCommonFractalVars, TRecordDeleter>;

// The precision is set before the record is created, since the configuration is what
// CreateFractalVars works from. The caller owns the result and has to keep it alive while routines
// run against it.
TRecord ExtendedRecord() {
  TFloatConfiguration config;
  config.SetPrecision(fpExtended);
  return TRecord(CreateFractalVars(config));
}

// Two NaNs match whatever their sign or payload. Everything else is compared by bits, so +0 and -0
// differ here although == would call them equal.
bool SameValue(LD a, LD b) { return (std::isnan(a) && std::isnan(b)) || BitsOf(a) == BitsOf(b); }

// For failure messages only: values are narrowed to double and printed with six decimals, so kTiny
// reads as zero and kMax as infinity.
std::string Text(const TValues& values) {
  std::string text;
  for (LD v : values) text += std::to_string(static_cast<double>(v)) + " ";
  return text;
}

// Runs the routine both ways; the two runs must agree bit for bit, leave the x87 stack where it started and keep
// the record's control word. Returns the outcome.
TRoutineOutcome RunBoth(PCommonFractalVars fv, TRoutine routine, const TValues& in, int results,
                        std::array<std::int64_t, 4> args = {}) {
  // The first element of in is the top of the x87 stack; args carries integers and addresses.
  TRoutineOperands operands{in, args, results};
  // Both runs get the same record and the same args. Memory that a routine writes through an
  // address is therefore written twice, and a test that reads it afterwards sees what the inline
  // run left.
  const TRoutineOutcome called = RunRoutine(routine, TRoutineMode::Called, fv, operands);
  const TRoutineOutcome inlined = RunRoutine(routine, TRoutineMode::Inline, fv, operands);
  EXPECT_EQ(called.StackTop(), 0) << "routine " << int(routine) << " left the stack moved";
  EXPECT_EQ(called.ControlWord, kRecordControlWord) << "routine " << int(routine);
  // Only the low 32 bits are compared, which is the widest part of Rax that the tests read as a
  // result.
  EXPECT_EQ(called.Rax & 0xFFFFFFFF, inlined.Rax & 0xFFFFFFFF);
  // 0x45 is 0x40 + 0x04 + 0x01: ZF, PF and CF, the three flags a floating comparison reports. The
  // remaining flags may differ between the two runs.
  EXPECT_EQ(called.Flags & 0x45, inlined.Flags & 0x45);
  for (int i = 0; i < results; ++i)
    EXPECT_TRUE(SameValue(called.X87[i], inlined.X87[i])) << "routine " << int(routine) << " result " << i;
  // Callers check the called run against the reference; the inline run is covered through the
  // comparisons above.
  return called;
}

// Returns count values in about (-scale, scale). The generator is passed by reference and advances
// by two draws per value, so changing the number of values drawn shifts the operands of every
// later case in the same test.
TValues Randoms(std::mt19937_64& random, int count, LD scale) {
  std::uniform_real_distribution<double> uniform(-1, 1);
  TValues values;
  for (int i = 0; i < count; ++i) {
    // Full 64-bit significands: a double and a small tail.
    const LD v = static_cast<LD>(uniform(random)) + static_cast<LD>(uniform(random)) * 0x1p-53L;
    // The scale is applied in long double, so a scale such as 1e300 does not cut the significand
    // back to 53 bits.
    values.push_back(v * scale);
  }
  return values;
}

// ---- exact arithmetic ----

struct TExactCase {
  // Name appears only in failure messages; the routine is selected by the enumerator beside it.
  const char* Name;
  TRoutine Routine;
  // How many leading values of the input vector the routine takes. The generator supplies four
  // regardless, and CheckExact cuts them down to this count.
  int Operands;
  // Besides the values, the length of the returned vector matters: it is the number of stack
  // results that CheckExact asks for and compares.
  std::function<TValues(const TValues&)> Reference;
};

TValues ComplexDivReference(LD a, LD b, LD c, LD d) {
  // The quotient is formed by multiplying with one rounded reciprocal, not by two divisions, which
  // could differ in the last bit. For (1+2i)/(3+4i): re = 11, im = 2, r = 1/25, giving 0.44 +
  // 0.08i. A zero divisor makes r infinite, and finite operands then give 0 * inf, which is NaN in
  // both parts.
  const LD re = a * c + b * d, im = b * c - a * d, r = 1 / (c * c + d * d);
  return {re * r, im * r};
}

// Each product is rounded before the sum or difference is taken; a fused multiply-add would give
// other bits.
TValues ComplexMulReference(LD a, LD b, LD c, LD d) { return {a * c - b * d, a * d + b * c}; }
// The real part is a difference of two rounded squares. The factored form (a - b) * (a + b) is
// equal algebraically but rounds differently. Doubling a * b adds no rounding error.
TValues ComplexSqrReference(LD a, LD b) { return {a * a - b * b, a * b * 2}; }

// The table is built once, on first use, and shared by reference afterwards. Where a formula has
// several equivalent forms, the lambda has to keep the grouping of the routine, since regrouping
// changes the last bits.
const std::vector<TExactCase>& ExactCases() {
  static const std::vector<TExactCase> cases = {
      {"cPushZero", rtcPushZero, 0, [](const TValues&) { return TValues{0, 0}; }},
      {"cAdd", rtcAdd, 4, [](const TValues& v) { return TValues{v[0] + v[2], v[1] + v[3]}; }},
      {"cSub", rtcSub, 4, [](const TValues& v) { return TValues{v[0] - v[2], v[1] - v[3]}; }},
      {"cSubRev", rtcSubRev, 4, [](const TValues& v) { return TValues{v[2] - v[0], v[3] - v[1]}; }},
      {"cMul", rtcMul, 4, [](const TValues& v) { return ComplexMulReference(v[0], v[1], v[2], v[3]); }},
      {"cDiv", rtcDiv, 4, [](const TValues& v) { return ComplexDivReference(v[0], v[1], v[2], v[3]); }},
      {"cDivRev", rtcDivRev, 4, [](const TValues& v) { return ComplexDivReference(v[2], v[3], v[0], v[1]); }},
      {"cNegate", rtcNegate, 2, [](const TValues& v) { return TValues{-v[0], -v[1]}; }},
      {"cSqr", rtcSqr, 2, [](const TValues& v) { return ComplexSqrReference(v[0], v[1]); }},
      {"cMul2", rtcMul2, 2, [](const TValues& v) { return TValues{v[0] * 2, v[1] * 2}; }},
      {"cMul_i", rtcMul_i, 2, [](const TValues& v) { return TValues{-v[1], v[0]}; }},
      {"cMul_mi", rtcMul_mi, 2, [](const TValues& v) { return TValues{v[1], -v[0]}; }},
      {"cPow3", rtcPow3, 2,
       [](const TValues& v) {
         // The cube is square first, then times z. For z = 1+2i the square is -3+4i and the
         // product -11-2i.
         const TValues s = ComplexSqrReference(v[0], v[1]);
         return ComplexMulReference(s[0], s[1], v[0], v[1]);
       }},
      {"cPow4", rtcPow4, 2,
       [](const TValues& v) {
         // The fourth power is the square of the square, so there are two squarings and no general
         // product. For z = 1+2i: -3+4i, then -7-24i. Computing z^3 * z would round differently.
         const TValues s = ComplexSqrReference(v[0], v[1]);
         return ComplexSqrReference(s[0], s[1]);
       }},
      {"cAbs", rtcAbs, 2, [](const TValues& v) { return TValues{std::fabs(v[0]), std::fabs(v[1])}; }},
      {"cCAbs", rtcCAbs, 2, [](const TValues& v) { return TValues{std::sqrt(v[0] * v[0] + v[1] * v[1])}; }},
      {"cCAbs_User", rtcCAbs_User, 2,
       [](const TValues& v) { return TValues{std::sqrt(v[0] * v[0] + v[1] * v[1]), 0}; }},
      {"cSqrMod", rtcSqrMod, 2, [](const TValues& v) { return TValues{v[0] * v[0] + v[1] * v[1]}; }},
      {"cRecip", rtcRecip, 2,
       [](const TValues& v) {
         // The squared modulus is inverted once and that rounded reciprocal scales both parts, as
         // in the complex division.
         const LD r = 1 / (v[0] * v[0] + v[1] * v[1]);
         return TValues{v[0] * r, -(v[1] * r)};
       }},
      {"cConj", rtcConj, 2, [](const TValues& v) { return TValues{v[0], -v[1]}; }},
      {"cReal", rtcReal, 2, [](const TValues& v) { return TValues{v[0]}; }},
      {"cImag", rtcImag, 2, [](const TValues& v) { return TValues{v[1]}; }},
      {"cFlip", rtcFlip, 2, [](const TValues& v) { return TValues{v[1], v[0]}; }},
      {"cZero", rtcZero, 2, [](const TValues&) { return TValues{0, 0}; }},
      {"fPushZero", rtfPushZero, 0, [](const TValues&) { return TValues{0}; }},
      {"fAdd", rtfAdd, 2, [](const TValues& v) { return TValues{v[0] + v[1]}; }},
      {"fSub", rtfSub, 2, [](const TValues& v) { return TValues{v[0] - v[1]}; }},
      {"fSubRev", rtfSubRev, 2, [](const TValues& v) { return TValues{v[1] - v[0]}; }},
      {"fMul", rtfMul, 2, [](const TValues& v) { return TValues{v[0] * v[1]}; }},
      {"fDiv", rtfDiv, 2, [](const TValues& v) { return TValues{v[0] / v[1]}; }},
      {"fDivRev", rtfDivRev, 2, [](const TValues& v) { return TValues{v[1] / v[0]}; }},
      {"fNegate", rtfNegate, 1, [](const TValues& v) { return TValues{-v[0]}; }},
      {"fAbs", rtfAbs, 1, [](const TValues& v) { return TValues{std::fabs(v[0])}; }},
      {"fRecip", rtfRecip, 1, [](const TValues& v) { return TValues{1 / v[0]}; }},
      {"fSqr", rtfSqr, 1, [](const TValues& v) { return TValues{v[0] * v[0]}; }},
      {"fMul2", rtfMul2, 1, [](const TValues& v) { return TValues{v[0] * 2}; }},
      {"fPow3", rtfPow3, 1, [](const TValues& v) { return TValues{v[0] * (v[0] * v[0])}; }},
      {"fPow4", rtfPow4, 1, [](const TValues& v) { return TValues{(v[0] * v[0]) * (v[0] * v[0])}; }},
      {"fMul_i", rtfMul_i, 1, [](const TValues& v) { return TValues{0, v[0]}; }},
      {"fMul_mi", rtfMul_mi, 1, [](const TValues& v) { return TValues{0, -v[0]}; }},
      {"fSqrt", rtfSqrt, 1, [](const TValues& v) { return TValues{std::sqrt(v[0])}; }},
      {"cfMul", rtcfMul, 3, [](const TValues& v) { return TValues{v[0] * v[2], v[1] * v[2]}; }},
      {"fcMul", rtfcMul, 3, [](const TValues& v) { return TValues{v[1] * v[0], v[2] * v[0]}; }},
      {"cfAdd", rtcfAdd, 3, [](const TValues& v) { return TValues{v[0] + v[2], v[1]}; }},
      {"fcAdd", rtfcAdd, 3, [](const TValues& v) { return TValues{v[1] + v[0], v[2]}; }},
      {"cfSub", rtcfSub, 3, [](const TValues& v) { return TValues{v[0] - v[2], v[1]}; }},
      {"fcSub", rtfcSub, 3, [](const TValues& v) { return TValues{v[0] - v[1], -v[2]}; }},
      {"cfSubRev", rtcfSubRev, 3, [](const TValues& v) { return TValues{v[2] - v[0], -v[1]}; }},
      {"fcSubRev", rtfcSubRev, 3, [](const TValues& v) { return TValues{v[1] - v[0], v[2]}; }},
      {"cfDiv", rtcfDiv, 3,
       [](const TValues& v) {
         // Dividing each part by v[2] directly would round once; the expected bits come from
         // rounding the reciprocal and then each product. A zero divisor turns a zero part into 0
         // * inf, hence NaN.
         const LD r = 1 / v[2];
         return TValues{v[0] * r, v[1] * r};
       }},
      {"fcDivRev", rtfcDivRev, 3,
       [](const TValues& v) {
         // Here the real divisor is on top of the stack, v[0], with the complex dividend below it
         // in v[1] and v[2].
         const LD r = 1 / v[0];
         return TValues{v[1] * r, v[2] * r};
       }},
      {"xFloatToComplex", rtxFloatToComplex, 1, [](const TValues& v) { return TValues{v[0], 0}; }},
  };
  // The vector has static storage, so the reference stays valid after the return.
  return cases;
}

// Runs one case on one operand set. The vector in must hold at least c.Operands values; extra ones
// are ignored.
void CheckExact(PCommonFractalVars fv, const TExactCase& c, const TValues& in) {
  const TValues operands(in.begin(), in.begin() + c.Operands);
  const TValues expected = c.Reference(operands);
  // The reference is evaluated first because its size tells RunBoth how many results to take off
  // the stack.
  const TRoutineOutcome outcome = RunBoth(fv, c.Routine, operands, static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_TRUE(SameValue(outcome.X87[i], expected[i]))
        << c.Name << " (" << Text(operands) << ") result " << i << ": " << static_cast<double>(outcome.X87[i])
        << " expected " << static_cast<double>(expected[i]);
}

TEST(X87Routines, ArithmeticGivesTheBitsOfItsFormula) {
  TRecord fv = ExtendedRecord();
  // A fixed seed repeats the same operands on every run, so a failure can be reproduced.
  std::mt19937_64 random(20);
  for (const TExactCase& c : ExactCases()) {
    // The second half of the rounds uses operands near 1e300. Their squares, about 1e600, and
    // fourth powers, about 1e1200, exceed double but fit long double, so an intermediate value
    // narrowed to double would show up as infinity.
    for (int round = 0; round < 40; ++round) CheckExact(fv.get(), c, Randoms(random, 4, round < 20 ? 10 : 1e300L));
    // Special operands in every position.
    for (LD special : {LD(0), -LD(0), kInf, -kInf, kNaN, kMax, kTiny}) {
      // The maximum lets routines without operands run once too; their special value is then cut
      // off by CheckExact.
      for (int at = 0; at < std::max(c.Operands, 1); ++at) {
        // Fresh ordinary operands surround the special one, so that each position is tried against
        // finite neighbours.
        TValues in = Randoms(random, 4, 3);
        in[at] = special;
        CheckExact(fv.get(), c, in);
      }
    }
  }
}

TEST(X87Routines, IntegerAndBooleanConversions) {
  TRecord fv = ExtendedRecord();
  // The lowest 32-bit integer is written as -2147483647 - 1 because 2147483648 does not fit an int
  // literal. Long double holds all of these values exactly, so plain equality is enough.
  for (std::int32_t n : {0, 1, -1, 7, 2147483647, -2147483647 - 1}) {
    EXPECT_EQ(RunBoth(fv.get(), rtxIntToFloat, {}, 1, {n}).X87[0], LD(n));
    const TRoutineOutcome complex = RunBoth(fv.get(), rtxIntToComplex, {}, 2, {n});
    EXPECT_EQ(complex.X87[0], LD(n));
    // SameValue demands +0 in the imaginary part; an equality check would also let -0 pass.
    EXPECT_TRUE(SameValue(complex.X87[1], 0));
  }
  // Only the lowest bit of a boolean counts: 2 converts to 0, while 3 and -1 convert to 1.
  for (std::int64_t b : {0, 1, 2, 3, -1}) {
    EXPECT_EQ(RunBoth(fv.get(), rtxBoolToFloat, {}, 1, {b}).X87[0], LD(b & 1));
    EXPECT_EQ(RunBoth(fv.get(), rtxBoolToComplex, {}, 2, {b}).X87[0], LD(b & 1));
    // The integer form leaves its result in Rax and pushes nothing, hence zero stack results.
    EXPECT_EQ(RunBoth(fv.get(), rtxBoolToInt, {}, 0, {b}).Rax & 0xFFFFFFFF, b & 1);
  }
}

TEST(X87Routines, IntegerRoutines) {
  TRecord fv = ExtendedRecord();
  // The remainder takes the sign of the dividend: 7 rem -3 is 1 and -7 rem 3 is -1. A zero divisor
  // gives 0 instead of a fault.
  struct TModCase {
    std::int32_t A, B, Expected;
  };
  // The last rows would trap in the hardware division: -2147483648 rem -1 is 0.
  for (const TModCase& c : {TModCase{7, -3, 1}, {-7, 3, -1}, {5, 0, 0}, {-7, -3, -1}, {6, 3, 0}, {7, 1, 0},
                            {-2147483647 - 1, -1, 0}, {-2147483647 - 1, 1, 0}, {-2147483647 - 1, 3, -2}}) {
    SCOPED_TRACE(std::to_string(c.A) + " rem " + std::to_string(c.B));
    EXPECT_EQ(static_cast<std::int32_t>(RunBoth(fv.get(), rtiMod, {}, 0, {c.A, c.B}).Rax), c.Expected);
  }
  // The lowest integer has no positive counterpart and is expected back unchanged. The conditional
  // also keeps std::abs away from that value, for which its result is undefined.
  for (std::int32_t a : {0, 5, -5, 2147483647, -2147483647 - 1})
    EXPECT_EQ(static_cast<std::int32_t>(RunBoth(fv.get(), rtiAbs, {}, 0, {a}).Rax),
              a == -2147483647 - 1 ? a : std::abs(a));
  // The generator is a linear congruential step modulo 2^32, and unsigned arithmetic supplies the
  // wrap. Starting from 12345, the first value is 1655067934.
  std::uint32_t seed = 12345;
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t next = seed * 134775813u + 1;
    EXPECT_EQ(static_cast<std::uint32_t>(RunBoth(fv.get(), rtiRandom, {}, 0, {std::int32_t(seed)}).Rax), next);
    // The result is fed back as the next seed, so the three rounds follow one sequence.
    seed = next;
  }
}

TEST(X87Routines, ComparisonsAndClassification) {
  TRecord fv = ExtendedRecord();
  // Flags as an x87 compare into EFLAGS sets them: less sets CF, equal sets ZF, greater sets none,
  // and unordered sets all three. A caller that tests ZF alone therefore takes NaN for equal.
  struct TCompareCase {
    LD X, Y;
    bool ZF, CF, PF;
  };
  for (const TCompareCase& c : {TCompareCase{1, 2, false, true, false}, {2, 1, false, false, false},
                                {3, 3, true, false, false}, {1, kNaN, true, true, true}, {-0.0L, 0, true, false, false}}) {
    // Both operands are popped and the answer is in the flags, so no stack result is requested.
    const TRoutineOutcome x = RunBoth(fv.get(), rtfCompare, {c.X, c.Y}, 0);
    EXPECT_EQ(x.ZF(), c.ZF);
    EXPECT_EQ(x.CF(), c.CF);
    EXPECT_EQ(x.PF(), c.PF);
    // The reverse compares y with x.
    const TRoutineOutcome rev = RunBoth(fv.get(), rtfCompareRev, {c.Y, c.X}, 0);
    // The operands were swapped along with the routine, so the two swaps cancel and the flags
    // expected are those of x against y.
    EXPECT_EQ(rev.ZF(), c.ZF);
    EXPECT_EQ(rev.CF(), c.CF);
  }
  // The largest finite value and the smallest subnormal are included because they sit at the edges
  // of the exponent range and still have to be classified as ordinary numbers.
  for (LD v : {LD(0), LD(1), kInf, -kInf, kNaN, kMax, kTiny}) {
    // The answer is a byte, so the rest of Rax is masked off.
    EXPECT_EQ(RunBoth(fv.get(), rtfIsInf, {v}, 0).Rax & 0xFF, std::isinf(v) ? 1 : 0);
    EXPECT_EQ(RunBoth(fv.get(), rtfIsNaN, {v}, 0).Rax & 0xFF, std::isnan(v) ? 1 : 0);
  }
  // rtcCompare: 1 when a part differs; unordered counts as equal.
  struct TComplexCompare {
    // Real and imaginary part of the first number, then of the second.
    TValues In;
    int Expected;
  };
  for (const TComplexCompare& c : {TComplexCompare{{1, 2, 1, 2}, 0}, {{1, 2, 1, 3}, 1}, {{1, 2, 0, 2}, 1},
                                   {{kNaN, 2, 1, 2}, 0}, {{0, -0.0L, -0.0L, 0}, 0}})
    EXPECT_EQ(RunBoth(fv.get(), rtcCompare, c.In, 0).Rax & 0xFF, c.Expected) << Text(c.In);
}

TEST(X87Routines, RoundingRoutinesRestoreTheControlWord) {
  TRecord fv = ExtendedRecord();
  // Round sends ties upwards: 2.5 gives 3, -2.5 gives -2 and -0.5 gives 0. That is neither the
  // hardware's ties-to-even nor std::round, which goes away from zero. The value just below one
  // half has to give 0: adding 0.5 to it in nearest mode would round up to exactly 1.
  struct TRoundCase {
    LD X;
    std::int32_t Floor, Ceil, Trunc, Round;
  };
  // The x87 stores this integer when a value is NaN or does not fit 32 bits, and with exceptions
  // masked it does so without a fault.
  constexpr std::int32_t kIndefinite = -2147483647 - 1;
  for (const TRoundCase& c :
       {TRoundCase{2.5L, 2, 3, 2, 3}, {-2.5L, -3, -2, -2, -2}, {0.49999999999999999997L, 0, 1, 0, 0},
        {-0.5L, -1, 0, 0, 0}, {7, 7, 7, 7, 7}, {2147483648.5L, kIndefinite, kIndefinite, kIndefinite, kIndefinite},
        {kNaN, kIndefinite, kIndefinite, kIndefinite, kIndefinite}}) {
    SCOPED_TRACE(static_cast<double>(c.X));
    // The four real forms return an integer in Rax. Each call goes through RunBoth, which also
    // checks that a routine that switches the rounding mode puts the control word back.
    EXPECT_EQ(static_cast<std::int32_t>(RunBoth(fv.get(), rtfFloor, {c.X}, 0).Rax), c.Floor);
    EXPECT_EQ(static_cast<std::int32_t>(RunBoth(fv.get(), rtfCeil, {c.X}, 0).Rax), c.Ceil);
    EXPECT_EQ(static_cast<std::int32_t>(RunBoth(fv.get(), rtfTrunc, {c.X}, 0).Rax), c.Trunc);
    EXPECT_EQ(static_cast<std::int32_t>(RunBoth(fv.get(), rtfRound, {c.X}, 0).Rax), c.Round);
    // The complex forms round each part and push them back as floats.
    const TRoutineOutcome floor = RunBoth(fv.get(), rtcFloor, {c.X, -c.X}, 2);
    // The expected float is converted from the 32-bit integer, so an input beyond that range, such
    // as 2147483648.5, comes back as -2147483648.0.
    EXPECT_EQ(floor.X87[0], LD(c.Floor));
    // The tested value is now in the imaginary part, with a fixed 1.5 in the real part, so a
    // mix-up of the two parts would show.
    const TRoutineOutcome round = RunBoth(fv.get(), rtcRound, {1.5L, c.X}, 2);
    EXPECT_EQ(round.X87[0], 2);
    EXPECT_EQ(round.X87[1], LD(c.Round));
    EXPECT_EQ(RunBoth(fv.get(), rtcCeil, {c.X, 0}, 2).X87[0], LD(c.Ceil));
    EXPECT_EQ(RunBoth(fv.get(), rtcTrunc, {0, c.X}, 2).X87[1], LD(c.Trunc));
  }
}

TEST(X87Routines, ModIsOnePartialRemainderStep) {
  TRecord fv = ExtendedRecord();
  std::mt19937_64 random(7);
  for (int i = 0; i < 50; ++i) {
    // Operands of similar size let a single remainder step finish. The remainder is then exact,
    // and it can be compared with fmod by bits.
    const TValues v = Randoms(random, 2, 1000);
    EXPECT_TRUE(SameValue(RunBoth(fv.get(), rtfMod, {v[0], v[1]}, 1).X87[0], std::fmod(v[0], v[1])));
    EXPECT_TRUE(SameValue(RunBoth(fv.get(), rtfModRev, {v[0], v[1]}, 1).X87[0], std::fmod(v[1], v[0])));
  }
  // The sign follows the dividend: -7 is -2 * 3 - 1, so the result is -1 and not 2.
  EXPECT_EQ(RunBoth(fv.get(), rtfMod, {-7, 3}, 1).X87[0], -1);
  // Exponents 100 apart: one step does not finish the reduction, but what it leaves is congruent and smaller.
  const LD partial = RunBoth(fv.get(), rtfMod, {0x1p100L + 1, 3}, 1).X87[0];
  // One hardware step lowers the exponent by at most 63, which is less than the gap here. The
  // check therefore asks only for progress and not for the value of fmod.
  EXPECT_LT(partial, 0x1p100L);
}

// ---- functions ----

// Distance in units of the last place of the larger magnitude.
LD Ulps(LD got, LD expected) {
  // Equal values return first, which covers matching infinities and the two zeros, and leaves a
  // nonzero scale for ilogb below.
  if (got == expected || (std::isnan(got) && std::isnan(expected))) return 0;
  // With only one side finite, or infinities of opposite sign, the distance is infinite, so no
  // bound can accept it.
  if (!std::isfinite(got) || !std::isfinite(expected)) return kInf;
  const LD scale = std::max(std::fabs(got), std::fabs(expected));
  // A 64-bit significand puts the last place 63 binary digits below the leading one. For a
  // magnitude of 4, ilogb is 2 and the unit is 2^-61.
  return std::fabs(got - expected) / std::ldexp(1.0L, std::ilogb(scale) - 63);
}

// One function with its operand range, its reference and its tolerance. The tolerance is Bound
// units in the last place of whatever Scale returns, which lets a formula that cancels be judged
// by the size of its terms.
struct TFunctionCase {
  const char* Name;
  TRoutine Routine;
  int Operands;
  LD Range;  // operands uniform in (-Range, Range)
  // As in the exact table, the length of the returned vector sets the number of stack results.
  std::function<TValues(const TValues&)> Reference;
  // The error bound in ulps of the scale (the result's magnitude unless the terms are larger).
  std::function<LD(const TValues&)> Scale;
  // Counted in ulps of Scale. If Scale returns 0, it is counted in ulps of the larger of result
  // and reference.
  LD Bound;
};

// Reads the pair that starts at index at: Z(v) is the operand on top of the stack and Z(v, 2) the
// one beneath it.
std::complex<LD> Z(const TValues& v, int at = 0) { return {v[at], v[at + 1]}; }
TValues Parts(std::complex<LD> z) { return {z.real(), z.imag()}; }
// The larger of e^x and e^-x. The hyperbolic sine and cosine are built from these two terms, so
// the error follows this size even where the terms nearly cancel.
LD ExpTerm(LD x) { return std::exp(std::fabs(x)); }

const std::vector<TFunctionCase>& FunctionCases() {
  using C = std::complex<LD>;
  // Zero is a marker, not a size: it makes the test fall back to Ulps and measure against the
  // result itself.
  const auto none = [](const TValues&) { return LD(0); };
  // Makes the bound absolute: 4 ulps of 1 is 2^-61, however small the sine or cosine is.
  const auto one = [](const TValues&) { return LD(1); };
  // The inverse functions in the form they are computed (principal square root and logarithm).
  const auto plusRoot = [](C z, LD k) { return std::log(z + std::sqrt(z * z + k)); };
  // The table outlives this call, so the lambdas that use plusRoot capture it by copy; a reference
  // to the local would dangle on the next use.
  static const std::vector<TFunctionCase> cases = {
      // The hardware reduces by a 66-bit pi: near multiples of pi/2 the bound holds against 1, not the result.
      {"fSin", rtfSin, 1, 3, [](const TValues& v) { return TValues{std::sin(v[0])}; }, one, 4},
      {"fCos", rtfCos, 1, 3, [](const TValues& v) { return TValues{std::cos(v[0])}; }, one, 4},
      {"fTan", rtfTan, 1, 1.5, [](const TValues& v) { return TValues{std::tan(v[0])}; },
       [](const TValues& v) { return 1 + std::tan(v[0]) * std::tan(v[0]); }, 4},
      {"fCoTan", rtfCoTan, 1, 1.5, [](const TValues& v) { return TValues{1 / std::tan(v[0])}; },
       [](const TValues& v) { return 1 + 1 / (std::tan(v[0]) * std::tan(v[0])); }, 4},
      {"fArcTan", rtfArcTan, 1, 10, [](const TValues& v) { return TValues{std::atan(v[0])}; }, none, 2},
      {"fArcSin", rtfArcSin, 1, 0.9, [](const TValues& v) { return TValues{std::asin(v[0])}; }, none, 4},
      {"fArcCos", rtfArcCos, 1, 0.9, [](const TValues& v) { return TValues{std::acos(v[0])}; }, none, 4},
      // e^x: x log2 e is rounded to 64 bits, so the error grows with |x|.
      {"fExp", rtfExp, 1, 20, [](const TValues& v) { return TValues{std::exp(v[0])}; },
       [](const TValues& v) { return std::exp(v[0]); }, 40},
      {"fLog", rtfLog, 1, 1e6, [](const TValues& v) { return TValues{std::log(std::fabs(v[0]))}; }, none, 2},
      {"fSinHyp", rtfSinHyp, 1, 10, [](const TValues& v) { return TValues{std::sinh(v[0])}; },
       [](const TValues& v) { return ExpTerm(v[0]); }, 40},
      {"fCosHyp", rtfCosHyp, 1, 10, [](const TValues& v) { return TValues{std::cosh(v[0])}; },
       [](const TValues& v) { return ExpTerm(v[0]); }, 40},
      {"fTanHyp", rtfTanHyp, 1, 5, [](const TValues& v) { return TValues{std::tanh(v[0])}; },
       [](const TValues&) { return LD(1); }, 40},
      // e^x - 1/e^x cancels near 0: bounded against the quotient of the terms.
      {"fCoTanHyp", rtfCoTanHyp, 1, 5, [](const TValues& v) { return TValues{1 / std::tanh(v[0])}; },
       [](const TValues& v) { return 1 + 1 / (v[0] * v[0]); }, 40},
      {"fArcSinHyp", rtfArcSinHyp, 1, 100, [](const TValues& v) { return TValues{std::asinh(v[0])}; },
       [](const TValues& v) { return 1 + 4 * v[0] * v[0]; }, 8},
      {"fArcCosHyp", rtfArcCosHyp, 1, 100,
       [](const TValues& v) {
         // Defined for negative arguments too, through the absolute value: x = -2 gives ln|-2 +
         // 1.732| = -1.317. There x and the root nearly cancel, leaving about 1/(2|x|), so the
         // relative error grows with x^2, which the scale 1 + 4x^2 allows for.
         return TValues{std::fabs(v[0]) < 1 ? kNaN : std::log(std::fabs(v[0] + std::sqrt(v[0] * v[0] - 1)))};
       },
       [](const TValues& v) { return 1 + 4 * v[0] * v[0]; }, 8},
      {"fArcTanHyp", rtfArcTanHyp, 1, 3,
       [](const TValues& v) { return TValues{std::log(std::fabs((1 + v[0]) / (1 - v[0]))) / 2}; },
       [](const TValues&) { return LD(1); }, 8},
      {"fPower", rtfPower, 2, 4, [](const TValues& v) { return TValues{std::pow(std::fabs(v[0]), v[1])}; },
       [](const TValues& v) { return std::pow(std::fabs(v[0]), v[1]); }, 40},
      {"fPowerRev", rtfPowerRev, 2, 4, [](const TValues& v) { return TValues{std::pow(std::fabs(v[1]), v[0])}; },
       [](const TValues& v) { return std::pow(std::fabs(v[1]), v[0]); }, 40},
      {"cExp", rtcExp, 2, 5, [](const TValues& v) { return Parts(std::exp(Z(v))); },
       [](const TValues& v) { return std::exp(v[0]); }, 40},
      {"cLog", rtcLog, 2, 100, [](const TValues& v) { return Parts(std::log(Z(v))); },
       [](const TValues&) { return LD(4); }, 8},
      {"cSqrt", rtcSqrt, 2, 100, [](const TValues& v) { return Parts(std::sqrt(Z(v))); },
       [](const TValues& v) { return std::abs(std::sqrt(Z(v))); }, 8},
      {"cSin", rtcSin, 2, 3, [](const TValues& v) { return Parts(std::sin(Z(v))); },
       [](const TValues& v) { return ExpTerm(v[1]); }, 40},
      {"cCos", rtcCos, 2, 3, [](const TValues& v) { return Parts(std::cos(Z(v))); },
       [](const TValues& v) { return ExpTerm(v[1]); }, 40},
      {"cSinHyp", rtcSinHyp, 2, 3, [](const TValues& v) { return Parts(std::sinh(Z(v))); },
       [](const TValues& v) { return ExpTerm(v[0]); }, 40},
      {"cCosHyp", rtcCosHyp, 2, 3, [](const TValues& v) { return Parts(std::cosh(Z(v))); },
       [](const TValues& v) { return ExpTerm(v[0]); }, 40},
      {"cTan", rtcTan, 2, 1.2, [](const TValues& v) { return Parts(std::tan(Z(v))); },
       [](const TValues& v) { return 4 * std::abs(std::tan(Z(v))) * (1 + std::abs(std::tan(Z(v)))); }, 64},
      {"cCoTan", rtcCoTan, 2, 1.2, [](const TValues& v) { return Parts(LD(1) / std::tan(Z(v))); },
       [](const TValues& v) { return 4 * std::abs(LD(1) / std::tan(Z(v))) * (1 + std::abs(LD(1) / std::tan(Z(v)))); },
       64},
      {"cTanHyp", rtcTanHyp, 2, 1.2, [](const TValues& v) { return Parts(std::tanh(Z(v))); },
       [](const TValues& v) { return 4 * std::abs(std::tanh(Z(v))) * (1 + std::abs(std::tanh(Z(v)))); }, 64},
      {"cCoTanHyp", rtcCoTanHyp, 2, 1.2, [](const TValues& v) { return Parts(LD(1) / std::tanh(Z(v))); },
       [](const TValues& v) {
         // The derivative of the hyperbolic cotangent w is 1 - w^2, so errors grow with the square
         // of the result near the pole at 0. The allowance grows in the same way.
         return 4 * std::abs(LD(1) / std::tanh(Z(v))) * (1 + std::abs(LD(1) / std::tanh(Z(v))));
       },
       64},
      {"cArcSin", rtcArcSin, 2, 2, [](const TValues& v) { return Parts(std::asin(Z(v))); },
       [](const TValues& v) { return 8 + std::abs(Z(v)); }, 64},
      {"cArcCos", rtcArcCos, 2, 2, [=](const TValues& v) { return Parts(C(0, -1) * plusRoot(Z(v), -1)); },
       [](const TValues& v) { return 8 + std::abs(Z(v)); }, 64},
      {"cArcSinHyp", rtcArcSinHyp, 2, 2, [](const TValues& v) { return Parts(std::asinh(Z(v))); },
       [](const TValues& v) { return 8 + std::abs(Z(v)); }, 64},
      {"cArcCosHyp", rtcArcCosHyp, 2, 2, [=](const TValues& v) { return Parts(plusRoot(Z(v), -1)); },
       [](const TValues& v) { return 8 + std::abs(Z(v)); }, 64},
      {"cArcTan", rtcArcTan, 2, 2, [](const TValues& v) { return Parts(std::atan(Z(v))); },
       [](const TValues& v) { return 8 + 1 / std::abs(C(1) + Z(v) * Z(v)); }, 64},
      {"cArcTanHyp", rtcArcTanHyp, 2, 2, [](const TValues& v) { return Parts(std::atanh(Z(v))); },
       [](const TValues& v) { return 8 + 1 / std::abs(C(1) - Z(v) * Z(v)); }, 64},
      {"cPower", rtcPower, 4, 3, [](const TValues& v) { return Parts(std::pow(Z(v), Z(v, 2))); },
       [](const TValues& v) { return std::abs(std::pow(Z(v), Z(v, 2))) * (8 + std::abs(Z(v, 2)) * 8); }, 64},
      {"cPowerRev", rtcPowerRev, 4, 3, [](const TValues& v) { return Parts(std::pow(Z(v, 2), Z(v))); },
       [](const TValues& v) { return std::abs(std::pow(Z(v, 2), Z(v))) * (8 + std::abs(Z(v)) * 8); }, 64},
      {"cArcTan2", rtcArcTan2, 2, 10, [](const TValues& v) { return TValues{std::atan2(v[1], v[0])}; },
       [](const TValues&) { return LD(4); }, 2},
  };
  return cases;
}

TEST(X87Routines, FunctionsAgreeWithTheLibraryWithinTheirBounds) {
  TRecord fv = ExtendedRecord();
  std::mt19937_64 random(21);
  // The generator runs on through the table, so inserting a case changes the operands of the cases
  // after it.
  for (const TFunctionCase& c : FunctionCases()) {
    for (int round = 0; round < 200; ++round) {
      const TValues in = Randoms(random, c.Operands, c.Range);
      const TValues expected = c.Reference(in);
      const TRoutineOutcome outcome = RunBoth(fv.get(), c.Routine, in, static_cast<int>(expected.size()));
      // The scale is computed from the operands alone, and one scale serves both parts of a
      // complex result.
      const LD scale = c.Scale(in);
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const LD got = outcome.X87[i];
        // With a positive scale, the absolute difference is divided by the scale's last place. For
        // the sine the scale is 1, the unit 2^-63 and the limit 4 units.
        const LD error = scale > 0 ? std::fabs(got - expected[i]) / std::ldexp(1.0L, std::ilogb(scale) - 63)
                                   : Ulps(got, expected[i]);
        // A NaN makes error NaN and the first comparison false, so the second condition is needed
        // to accept a result that is NaN on both sides.
        EXPECT_TRUE(error <= c.Bound || (std::isnan(got) && std::isnan(expected[i])))
            << c.Name << " (" << Text(in) << ") result " << i << ": " << static_cast<double>(got) << " expected "
            << static_cast<double>(expected[i]) << ", " << static_cast<double>(error) << " ulps";
      }
    }
  }
}

// The functions against data/x87_reference.txt (data/make_x87_reference.py): the routines' own steps evaluated
// with mpmath, each rounded to 64 bits. What remains are the hardware's transcendental steps, within about an ulp
// each, grown where the formula cancels: the bound is 8 ulps of the largest result part or of 1.
TEST(X87Routines, FunctionsFollowTheirStepsAt64Bits) {
  TRecord fv = ExtendedRecord();
  // A file that cannot be opened makes the loop run zero times without an error of its own; the
  // count at the end catches that.
  std::ifstream in(std::string(ZT_TEST_DATA) + "/x87_reference.txt");
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, word;
    words >> name;
    // A line holds the routine's name, its operands, a lone equals sign and the expected results.
    // Operands are parsed straight to long double so that no digits are lost through double.
    TValues operands, expected;
    while (words >> word && word != "=") operands.push_back(std::strtold(word.c_str(), nullptr));
    while (words >> word) {
      // mantissa:exponent; the mantissa takes all 64 bits, its sign in front.
      const bool negative = word[0] == '-';
      // The flag negative doubles as an offset of 0 or 1 that skips the sign.
      const std::size_t colon = word.find(':');
      // The magnitude needs an unsigned parse, since a full 64-bit mantissa exceeds the signed
      // range. It converts to long double exactly. For example, -9223372036854775808:-62 is
      // -(2^63) * 2^-62 = -2.
      const LD mantissa = static_cast<LD>(std::stoull(word.substr(negative, colon - negative)));
      expected.push_back(std::ldexp(negative ? -mantissa : mantissa, std::stoi(word.substr(colon + 1))));
    }
    SCOPED_TRACE(line);
    const TRoutineOutcome outcome = RunBoth(fv.get(), testing::RoutineNamed(name), operands, static_cast<int>(expected.size()));
    // Starting at 1 keeps the tolerance from shrinking below 8 * 2^-63 = 2^-60 when the expected
    // parts are small. For larger results it grows with the largest part, which both parts then
    // share.
    LD scale = 1;
    for (LD v : expected) scale = std::max(scale, std::fabs(v));
    const LD ulp = std::ldexp(1.0L, std::ilogb(scale) - 63);
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_LE(std::fabs(outcome.X87[i] - expected[i]) / ulp, 8) << "result " << i;
    ++checked;
  }
  // The count has to match the reference file exactly, so a missing or shortened file fails here.
  // It must be updated whenever cases are added or removed.
  EXPECT_EQ(checked, 1140);
}

TEST(X87Routines, DecisionsOfPowerLogAndAngle) {
  TRecord fv = ExtendedRecord();
  // Gives the stack results of the called run; the agreement with the inline run has already been
  // checked inside RunBoth.
  const auto f = [&](TRoutine r, TValues in, int results = 1) { return RunBoth(fv.get(), r, in, results).X87; };
  // rtfPower: x on top is the base.
  EXPECT_TRUE(SameValue(f(rtfPower, {0, 0})[0], 0));
  // A base of -0 gives +0, unlike the complex power below, which hands its zero base back with the
  // sign intact.
  EXPECT_TRUE(SameValue(f(rtfPower, {-0.0L, 5})[0], 0));
  // A NaN base is expected to give 0, just as a zero base does, and does not propagate.
  EXPECT_TRUE(SameValue(f(rtfPower, {kNaN, 2})[0], 0));
  EXPECT_EQ(f(rtfPower, {-2, 2})[0], 4);
  EXPECT_LE(Ulps(f(rtfPower, {-2, 2})[0], 4), 1);
  // The power works on the absolute value of the base, so the cube root of -8 comes out as +2 and
  // not as NaN.
  const LD cubeRoot = f(rtfPower, {-8, 1.0L / 3})[0];
  EXPECT_EQ(static_cast<double>(cubeRoot), 2.0);
  EXPECT_LE(Ulps(cubeRoot, 2), 1);
  // In the reversed form the exponent is on top and the base below it: (-2)^2 = 4.
  EXPECT_EQ(f(rtfPowerRev, {2, -2})[0], 4);
  // rtcPower with a zero base returns the base; the exponent goes.
  const TValues zeroBase = f(rtcPower, {-0.0L, 0, 2, 3}, 2);
  EXPECT_TRUE(SameValue(zeroBase[0], -0.0L));
  EXPECT_TRUE(SameValue(zeroBase[1], 0));
  // Logarithms of zero.
  EXPECT_TRUE(SameValue(f(rtfLog, {0})[0], 0));
  // The real logarithm gives 0 for NaN as well as for zero, whereas the complex logarithm of zero
  // keeps the infinite real part.
  EXPECT_TRUE(SameValue(f(rtfLog, {kNaN})[0], 0));
  EXPECT_EQ(f(rtcLog, {0, 0}, 2)[0], -kInf);
  // The angle: x = 0 gives -pi/2 unless y > 0; x < 0 with y = 0 gives -pi.
  const LD pi = 3.14159265358979323846264338327950288L;
  // X is the real part, on top of the stack, and Y the imaginary part. Several rows deliberately
  // differ from std::atan2, which gives 0 for (0, 0) and +pi for (-1, +0).
  struct TAngleCase {
    LD X, Y, Expected;
  };
  for (const TAngleCase& c : {TAngleCase{0, 0, -pi / 2}, {-1, 0, -pi}, {-1, -0.0L, -pi}, {0, 1, pi / 2},
                              {0, -1, -pi / 2}, {-0.0L, 0, -pi / 2}, {1, 1, pi / 4}, {-1, 1, 3 * pi / 4},
                              {-1, -1, -3 * pi / 4}, {0, kNaN, -pi / 2}})
    EXPECT_LE(Ulps(f(rtcArcTan2, {c.X, c.Y})[0], c.Expected), 1) << c.X << ", " << c.Y;
  // A NaN in x does propagate, in contrast to a NaN in y with x = 0, which ends at -pi/2.
  EXPECT_TRUE(std::isnan(f(rtcArcTan2, {kNaN, 1})[0]));
  // Out of the domain: NaN and infinities, never a fault.
  EXPECT_TRUE(std::isnan(f(rtfSqrt, {-1})[0]));
  EXPECT_EQ(f(rtfDiv, {1, 0})[0], kInf);
  EXPECT_TRUE(std::isnan(f(rtfArcCosHyp, {0.5L})[0]));
  // Here 2b is 40000 and e^40000 is about 10^17371, far above the long double limit of about
  // 10^4932.
  EXPECT_TRUE(std::isnan(f(rtcTan, {0, 20000}, 2)[1]));  // cosh 2b overflows
}

// ---- colours ----

struct TColorBlock {
  // Two inputs and an output whose addresses go to the routine as integers. The block has to stay
  // in place until both runs have finished.
  TFloatColor A, B, Result;
};

std::int64_t Address(const void* p) { return reinterpret_cast<std::int64_t>(p); }

// The channels reach outside 0 to 1 on purpose: the expected values are not clamped, so a routine
// that clamped would fail.
TFloatColor RandomColor(std::mt19937_64& random) {
  std::uniform_real_distribution<float> channel(-0.2f, 1.2f);
  return {channel(random), channel(random), channel(random), channel(random)};
}

// Exact equality is justified because each expected channel is computed in extended precision and
// rounded to single once, at the end.
void ExpectColor(const TFloatColor& got, const TFloatColor& expected) {
  EXPECT_EQ(got.R, expected.R);
  EXPECT_EQ(got.G, expected.G);
  EXPECT_EQ(got.B, expected.B);
  EXPECT_EQ(got.A, expected.A);
}

float Single(LD v) { return static_cast<float>(v); }

TEST(X87Routines, ColourArithmeticInExtendedPrecision) {
  TRecord fv = ExtendedRecord();
  std::mt19937_64 random(22);
  for (int round = 0; round < 100; ++round) {
    TColorBlock c{RandomColor(random), RandomColor(random), {}};
    // The factor lies in about (-3, 3), so the blend is also tested as an extrapolation beyond its
    // two colours.
    const LD f = Randoms(random, 1, 3)[0];
    // Widening single to long double is exact. Index 3 is alpha, which the composition below
    // relies on.
    const auto channels = [](const TFloatColor& x) { return std::array<LD, 4>{x.R, x.G, x.B, x.A}; };
    const auto a = channels(c.A), b = channels(c.B);

    RunBoth(fv.get(), rtcolMul, {f}, 0, {Address(&c.A), Address(&c.Result)});
    ExpectColor(c.Result, {Single(a[0] * f), Single(a[1] * f), Single(a[2] * f), Single(a[3] * f)});

    RunBoth(fv.get(), rtcolDiv, {f}, 0, {Address(&c.A), Address(&c.Result)});
    // Division again means one rounded reciprocal times each channel.
    const LD r = 1 / f;
    ExpectColor(c.Result, {Single(a[0] * r), Single(a[1] * r), Single(a[2] * r), Single(a[3] * r)});

    RunBoth(fv.get(), rtcolBlend, {f}, 0, {Address(&c.A), Address(&c.B), Address(&c.Result)});
    // The weight 1 - f is rounded once and shared by the four channels.
    const LD u = 1 - f;
    ExpectColor(c.Result, {Single(a[0] * u + b[0] * f), Single(a[1] * u + b[1] * f), Single(a[2] * u + b[2] * f),
                           Single(a[3] * u + b[3] * f)});

    // Brings the factor into the range 0 to 1, so that it can serve as an opacity.
    const LD o = std::fabs(f) / 3;
    RunBoth(fv.get(), rtcolCompose, {o}, 0, {Address(&c.A), Address(&c.B), Address(&c.Result)});
    // B is laid over A: p is B's alpha scaled by the opacity, and w is B's share of the combined
    // alpha. With an alpha of 0.5 in A, 1 in B and o = 0.5: p = 0.5, alpha = 0.75, w = 2/3 and v =
    // 1/3.
    const LD p = o * b[3];
    const LD alpha = (a[3] + p) - a[3] * p;
    const LD w = p / alpha, v = 1 - w;
    ExpectColor(c.Result, {Single(a[0] * v + b[0] * w), Single(a[1] * v + b[1] * w), Single(a[2] * v + b[2] * w),
                           Single(alpha)});
  }
  // Zero alpha keeps A's channels.
  TColorBlock c{{0.25f, 0.5f, 0.75f, 0}, {1, 1, 1, 0}, {}};
  // Both alphas are zero, so the weight would be 0 / 0 and put NaN into the channels. The expected
  // result is A's colour with alpha 0.
  RunBoth(fv.get(), rtcolCompose, {0.5L}, 0, {Address(&c.A), Address(&c.B), Address(&c.Result)});
  ExpectColor(c.Result, {0.25f, 0.5f, 0.75f, 0});
}

TEST(X87Routines, ColourChannelsAndHSL) {
  TRecord fv = ExtendedRecord();
  TColorBlock c{{0.9f, 0.3f, 0.1f, 0.6f}, {}, {}};
  // The three-channel form supplies an alpha of 1. These inputs are exact in single precision, so
  // narrowing them changes nothing.
  RunBoth(fv.get(), rtcolRGB, {0.25L, 0.5L, 0.75L}, 0, {Address(&c.Result)});
  ExpectColor(c.Result, {0.25f, 0.5f, 0.75f, 1});
  RunBoth(fv.get(), rtcolRGBA, {0.25L, 0.5L, 0.75L, 0.125L}, 0, {Address(&c.Result)});
  ExpectColor(c.Result, {0.25f, 0.5f, 0.75f, 0.125f});
  // This list and the channel list that follows are matched by index and have to keep the same
  // order.
  const TRoutine channelRoutines[] = {rtcolRed, rtcolGreen, rtcolBlue, rtcolAlpha};
  const float channels[] = {c.A.R, c.A.G, c.A.B, c.A.A};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(RunBoth(fv.get(), channelRoutines[i], {}, 1, {Address(&c.A)}).X87[0], channels[i]);

  float s, l, r, g, b;
  // The expected hue, saturation and luminance come from the C++ colour functions on the same
  // single-precision channels, and the routines have to match them exactly.
  FloatRGBToSatLum(c.A.R, c.A.G, c.A.B, s, l);
  EXPECT_EQ(RunBoth(fv.get(), rtcolHue, {}, 1, {Address(&c.A)}).X87[0], FloatRGBToHue(c.A.R, c.A.G, c.A.B));
  EXPECT_EQ(RunBoth(fv.get(), rtcolSat, {}, 1, {Address(&c.A)}).X87[0], s);
  EXPECT_EQ(RunBoth(fv.get(), rtcolLum, {}, 1, {Address(&c.A)}).X87[0], l);
  // The inputs are exact in both single and extended precision, so the C++ function and the
  // routine start from identical values.
  FloatHSLToRGB(4.5f, 0.75f, 0.25f, r, g, b);
  RunBoth(fv.get(), rtcolHSL, {4.5L, 0.75L, 0.25L}, 0, {Address(&c.Result)});
  ExpectColor(c.Result, {r, g, b, 1});
  RunBoth(fv.get(), rtcolHSLA, {4.5L, 0.75L, 0.25L, 0.5L}, 0, {Address(&c.Result)});
  ExpectColor(c.Result, {r, g, b, 0.5f});
}

// A gradient double: the colour of the index, after checking that it runs under the record's control words.
class TGradientDouble : public IGradientMapper {
 public:
  explicit TGradientDouble(float shift) : FShift(shift) {}
  // Blue is 0 here and 1 in IndexToColor, so the colour itself tells which of the two entries was
  // called.
  TFloatColor IndexToColor_FromCode(float index) override {
    std::uint16_t controlWord;
    std::uint32_t mxcsr;
    // The state is read first, before the colour is computed. Nothing is asserted here; the test
    // compares the stored words after the routine has returned.
    asm volatile("fnstcw %0" : "=m"(controlWord));
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    ControlWordSeen = controlWord;
    MxcsrSeen = mxcsr;
    return {index, index + FShift, 0, 1};
  }
  TFloatColor IndexToColor(float index) override { return {index, index + FShift, 1, 1}; }
  // Each call overwrites these, so after RunBoth they hold the state of the later, inline run.
  std::uint16_t ControlWordSeen = 0;
  std::uint32_t MxcsrSeen = 0;

 private:
  float FShift;
};

TEST(X87Routines, GradientsAskTheRecordsMappers) {
  TRecord fv = ExtendedRecord();
  // Different shifts tell the two mappers apart: a routine that asked the wrong one would return a
  // green channel that is off by 1.
  TGradientDouble inside(1), outside(2);
  fv->InsideMapper = &inside;
  fv->OutsideMapper = &outside;
  std::uint32_t mxcsr;
  // Taken before any routine runs, as the value that the mapper has to find in force when
  // generated code calls it.
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  TColorBlock c{};
  // The index is narrowed to single.
  RunBoth(fv.get(), rtcolInsideGradient, {0.1L}, 0, {Address(&c.Result)});
  // The sum is done in single precision from 0.1f, so an index passed on without narrowing to
  // single would not match.
  ExpectColor(c.Result, {0.1f, 0.1f + 1, 0, 1});
  EXPECT_EQ(inside.ControlWordSeen, kRecordControlWord);
  EXPECT_EQ(inside.MxcsrSeen, mxcsr);
  RunBoth(fv.get(), rtcolOutsideGradient, {0.5L}, 0, {Address(&c.Result)});
  // An index of 0.5 with the outside shift of 2 gives 2.5 in green.
  ExpectColor(c.Result, {0.5f, 2.5f, 0, 1});
}

}  // namespace
}  // namespace zt::x87_routines
