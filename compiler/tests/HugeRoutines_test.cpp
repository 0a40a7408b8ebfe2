// The arbitrary-precision routines: against mpmath at 30, 100 and 1000 digits (data/routine_reference.txt, written
// by data/make_routine_reference.py), against their x87 counterparts on random operands, with the differences
// they are meant to have, at the stack depth they should leave, and without allocating.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "compiler/runtime/ColorRoutines.h"
#include "compiler/runtime/PrintRoutines.h"
#include "compiler/runtime/Routines.h"
#include "compiler/tests/support/RoutineHarness.h"
#include "compiler/tests/support/TestEngine.h"
#include "values/HugeFloat.h"
#include "values/HugeProcessor.h"
#include "values/tests/AllocationCount.h"

namespace zt {
namespace {

using testing::RoutineNamed;
using testing::RunRoutine;
using testing::RunRoutineAt;
using testing::TRoutineMode;
using testing::TRoutineOperands;
using testing::TTestEngine;
using test::AllocationsOnThisThread;
using LD = long double;
using TValues = std::vector<LD>;
using TStackRoutine = void(ZT_MSABI*)(THugeProcessor*);
using TIntegerRoutine = std::int32_t(ZT_MSABI*)(THugeProcessor*);

constexpr LD kNaN = std::numeric_limits<LD>::quiet_NaN();
constexpr LD kInf = std::numeric_limits<LD>::infinity();

// Loads values so that values[0] ends on top.
void Load(THugeProcessor& p, const TValues& values) {
  // Pushing back to front makes Entry(i) hold values[i]: {1, 2, 3, 4} is pushed as 4, 3, 2, 1. A
  // complex operand is therefore written real part first. Nothing is cleared here, so the values
  // go on top of whatever the stack already holds.
  for (auto v = values.rbegin(); v != values.rend(); ++v) p.LoadFloat(*v);
}

// Runs a stack routine and checks what it leaves: the expected depth, nothing allocated.
void RunStack(THugeProcessor& p, TRoutine routine, int operands, int results) {
  // Both readings are taken right before the call, so the checks count only what the routine
  // itself does. Depth is compared relatively: rtcMul with 4 operands and 2 results must leave two
  // entries fewer than it found.
  const int depth = p.Depth();
  const std::size_t allocations = AllocationsOnThisThread();
  // The cast fixes both the signature and the Microsoft calling convention. Only routines whose
  // sole argument is the processor may be run this way; those taking integers, colours or the
  // record are cast separately in their own tests.
  reinterpret_cast<TStackRoutine>(HugeRoutineAddress(routine))(&p);
  EXPECT_EQ(AllocationsOnThisThread(), allocations) << "routine " << int(routine) << " allocated";
  EXPECT_EQ(p.Depth(), depth - operands + results) << "routine " << int(routine);
}

// For routines that answer in the return value instead of on the stack. It starts from an emptied
// processor, so a final depth of 0 proves that the routine consumed all its operands.
std::int32_t RunInteger(THugeProcessor& p, TRoutine routine, const TValues& operands) {
  p.Initialize();
  Load(p, operands);
  const std::int32_t result = reinterpret_cast<TIntegerRoutine>(HugeRoutineAddress(routine))(&p);
  EXPECT_EQ(p.Depth(), 0) << "routine " << int(routine);
  return result;
}

struct TReferenceCase {
  std::string Name;
  TValues Operands;
  // Kept as text, because a long double would cut a 1000-digit reference down to about 19 digits.
  // The operands do go through long double.
  std::vector<std::string> Results;
};

// Each line reads as a name, the operands, a lone "=", then the results. The first inner loop also
// consumes the "=", which leaves just the results for the second. A file that can't be opened
// gives an empty list, not an error.
std::vector<TReferenceCase> ReferenceCases() {
  std::ifstream in(std::string(ZT_TEST_DATA) + "/routine_reference.txt");
  std::vector<TReferenceCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    TReferenceCase c;
    words >> c.Name;
    std::string word;
    while (words >> word && word != "=") c.Operands.push_back(std::strtold(word.c_str(), nullptr));
    while (words >> word) c.Results.push_back(word);
    cases.push_back(std::move(c));
  }
  return cases;
}

// The largest error seen is 17 units (sinh at 1000 digits, where e^x and e^-x cancel).
constexpr LD kLowestLimbUnits = 64;

TEST(HugeRoutines, AgreeWithTheReferenceAtEveryPrecision) {
  const std::vector<TReferenceCase> cases = ReferenceCases();
  // Stops the test when the reference file is missing or cut short; otherwise the loops below
  // would pass without checking anything.
  ASSERT_GE(cases.size(), 50u);
  for (int decimals : {30, 100, 1000}) {
    THugeProcessor p(decimals);
    for (const TReferenceCase& c : cases) {
      SCOPED_TRACE(c.Name + " at " + std::to_string(decimals) + " digits");
      const int results = static_cast<int>(c.Results.size());
      p.Initialize();
      Load(p, c.Operands);
      RunStack(p, RoutineNamed(c.Name), static_cast<int>(c.Operands.size()), results);
      // Each result against the reference, relative to the largest part.
      LD scale = 0;
      // The largest part sets the scale, so a tiny real part beside a large imaginary one isn't
      // held to its own relative error. Every case needs at least one nonzero result: a scale of 0
      // would turn a zero difference into NaN, which fails the comparison.
      for (const std::string& r : c.Results) scale = std::max(scale, std::fabs(std::strtold(r.c_str(), nullptr)));
      for (int i = 0; i < results; ++i) {
        // Built with the same number of decimals as the processor. Its limb count also sets the
        // tolerance: the leading 32-bit limb may be barely filled, so only Count() - 1 limbs are
        // relied on. Five limbs, for example, would allow 64 * 2^-128.
        THugeFloatBase expected(decimals);
        expected.SetText(c.Results[i]);
        p.LoadMem(&expected);
        // Loading the expected value moved result i down to entry i + 1. Subtracting on the
        // processor keeps full precision, and only the small difference is converted to long
        // double. The Pop below restores the positions for the next i.
        p.TopSubtract(i + 1);
        const LD error = std::fabs(p.GetFloat()) / scale;
        p.Pop();
        // The arithmetic truncates: a few units of the lowest limbs, counted against the largest part.
        EXPECT_LE(error, kLowestLimbUnits * std::ldexp(1.0L, -32 * (expected.Count() - 1))) << "result " << i;
      }
    }
  }
}

// Every stack routine computes what its x87 counterpart computes, to the x87 unit's precision.
struct TCrossCase {
  TRoutine Routine;
  // Counted in stack entries, so a complex number counts as two: rtcAdd is 4 to 2, the mixed
  // rtcfMul is 3 to 2, and rtfMul_i turns one float into two entries.
  int Operands, Results;
  // Operands are drawn between -Range and Range. A Range of 1 keeps rtfArcSin inside its real
  // domain, while 10 lets rtfLog meet negative operands too.
  LD Range;
};

TEST(HugeRoutines, AgreeWithTheirX87Counterparts) {
  const TCrossCase cases[] = {
      {rtcAdd, 4, 2, 10},      {rtcSub, 4, 2, 10},      {rtcSubRev, 4, 2, 10},    {rtcMul, 4, 2, 10},
      {rtcDiv, 4, 2, 10},      {rtcDivRev, 4, 2, 10},   {rtcPower, 4, 2, 2},      {rtcPowerRev, 4, 2, 2},
      {rtcNegate, 2, 2, 10},   {rtcSin, 2, 2, 2},       {rtcArcSin, 2, 2, 2},     {rtcSinHyp, 2, 2, 2},
      {rtcArcSinHyp, 2, 2, 2}, {rtcCos, 2, 2, 2},       {rtcArcCos, 2, 2, 2},     {rtcCosHyp, 2, 2, 2},
      {rtcArcCosHyp, 2, 2, 2}, {rtcTan, 2, 2, 1},       {rtcArcTan, 2, 2, 2},     {rtcTanHyp, 2, 2, 1},
      {rtcArcTanHyp, 2, 2, 2}, {rtcCoTan, 2, 2, 1},     {rtcCoTanHyp, 2, 2, 1},   {rtcSqr, 2, 2, 10},
      {rtcMul2, 2, 2, 10},     {rtcMul_i, 2, 2, 10},    {rtcMul_mi, 2, 2, 10},    {rtcPow3, 2, 2, 10},
      {rtcPow4, 2, 2, 10},     {rtcSqrt, 2, 2, 10},     {rtcLog, 2, 2, 10},       {rtcExp, 2, 2, 3},
      {rtcAbs, 2, 2, 10},      {rtcCAbs, 2, 1, 10},     {rtcCAbs_User, 2, 2, 10}, {rtcSqrMod, 2, 1, 10},
      {rtcRecip, 2, 2, 10},    {rtcConj, 2, 2, 10},     {rtcReal, 2, 1, 10},      {rtcImag, 2, 1, 10},
      {rtcFlip, 2, 2, 10},     {rtcZero, 2, 2, 10},     {rtcFloor, 2, 2, 100},    {rtcCeil, 2, 2, 100},
      {rtcTrunc, 2, 2, 100},   {rtcRound, 2, 2, 100},   {rtcArcTan2, 2, 1, 10},   {rtfAdd, 2, 1, 10},
      {rtfSub, 2, 1, 10},      {rtfSubRev, 2, 1, 10},   {rtfMul, 2, 1, 10},       {rtfDiv, 2, 1, 10},
      {rtfDivRev, 2, 1, 10},   {rtfMod, 2, 1, 10},      {rtfModRev, 2, 1, 10},    {rtfPower, 2, 1, 3},
      {rtfPowerRev, 2, 1, 3},  {rtfNegate, 1, 1, 10},   {rtfSin, 1, 1, 3},        {rtfArcSin, 1, 1, 1},
      {rtfSinHyp, 1, 1, 3},    {rtfArcSinHyp, 1, 1, 3}, {rtfCos, 1, 1, 3},        {rtfArcCos, 1, 1, 1},
      {rtfCosHyp, 1, 1, 3},    {rtfTan, 1, 1, 1.5},     {rtfArcTan, 1, 1, 10},    {rtfTanHyp, 1, 1, 3},
      {rtfArcTanHyp, 1, 1, 1}, {rtfCoTan, 1, 1, 1.5},   {rtfCoTanHyp, 1, 1, 3},   {rtfSqr, 1, 1, 10},
      {rtfMul2, 1, 1, 10},     {rtfMul_i, 1, 2, 10},    {rtfMul_mi, 1, 2, 10},    {rtfPow3, 1, 1, 10},
      {rtfPow4, 1, 1, 10},     {rtfSqrt, 1, 1, 10},     {rtfLog, 1, 1, 10},       {rtfExp, 1, 1, 10},
      {rtfAbs, 1, 1, 10},      {rtfRecip, 1, 1, 10},    {rtcfMul, 3, 2, 10},      {rtfcMul, 3, 2, 10},
      {rtcfAdd, 3, 2, 10},     {rtfcAdd, 3, 2, 10},     {rtcfSub, 3, 2, 10},      {rtfcSub, 3, 2, 10},
      {rtcfSubRev, 3, 2, 10},  {rtfcSubRev, 3, 2, 10},  {rtcfDiv, 3, 2, 10},      {rtfcDivRev, 3, 2, 10},
      {rtxFloatToComplex, 1, 2, 10},
  };
  TTestEngine engine(fpExtended);
  THugeProcessor p(30);
  // The fixed seed repeats the same operands on every run. All rows share this one generator, so
  // inserting a row changes the operands of the rows after it.
  std::mt19937_64 random(30);
  std::uniform_real_distribution<double> uniform(-1, 1);
  for (const TCrossCase& c : cases) {
    SCOPED_TRACE(int(c.Routine));
    for (int round = 0; round < 20; ++round) {
      TValues in;
      for (int i = 0; i < c.Operands; ++i) in.push_back(static_cast<LD>(uniform(random)) * c.Range);
      const TValues x87 = RunRoutine(c.Routine, TRoutineMode::Called, engine.Record(), {in, {}, c.Results}).X87;
      p.Initialize();
      Load(p, in);
      RunStack(p, c.Routine, c.Operands, c.Results);
      // Starting at 1 makes the tolerance absolute for small results and relative for large ones:
      // a largest part of 200 allows 2e-13. The argument order in std::max matters, since a NaN as
      // second argument leaves scale unchanged.
      LD scale = 1;
      for (LD v : x87) scale = std::max(scale, std::fabs(v));
      for (int i = 0; i < c.Results; ++i) {
        const LD huge = p.Entry(i).GetFloat();
        // Agreeing on NaN counts as a match. If only one side is NaN, the difference is NaN and
        // the check below fails.
        if (std::isnan(huge) && std::isnan(x87[i])) continue;
        EXPECT_LE(std::fabs(huge - x87[i]), scale * 1e-15L) << "result " << i;
      }
    }
  }
}

TEST(HugeRoutines, WhereTheyDifferFromTheX87Routines) {
  THugeProcessor p(30);
  // Returns only the top entry, which for a complex result is the real part.
  const auto top = [&](TRoutine r, const TValues& in, int results = 1) {
    p.Initialize();
    Load(p, in);
    RunStack(p, r, static_cast<int>(in.size()), results);
    return p.GetFloat();
  };
  // (1, 2) (3, 4) = (-5, 10), one complex fewer on the stack.
  p.Initialize();
  Load(p, {1, 2, 3, 4});
  RunStack(p, rtcMul, 4, 2);
  EXPECT_EQ(p.Entry(0).GetFloat(), -5);
  EXPECT_EQ(p.Entry(1).GetFloat(), 10);
  EXPECT_TRUE(std::isnan(top(rtfArcCosHyp, {-2})));
  EXPECT_TRUE(std::isnan(top(rtfLog, {kNaN})));
  // The logarithm of zero is 0 here, not minus infinity, and on the next line zero to the power
  // zero is 0, where std::pow gives 1.
  EXPECT_EQ(top(rtfLog, {0}), 0);
  EXPECT_EQ(top(rtfPower, {0, 0}), 0);
  // The base is on top and the exponent below it; swapped, this would give 2^-2 = 0.25.
  // EXPECT_NEAR works in doubles, so so small a tolerance accepts only a result that rounds to 4.
  EXPECT_NEAR(top(rtfPower, {-2, 2}), 4, 1e-25L);
  const LD pi = 3.14159265358979323846264338327950288L;
  // At the origin the angle is pi / 2, unlike std::atan2, which gives 0.
  EXPECT_NEAR(top(rtcArcTan2, {0, 0}), pi / 2, 1e-18L);
  // The modulus at full precision with the truncating quotient.
  EXPECT_EQ(top(rtfMod, {0x1p100L + 1, 3}), std::fmod(0x1p100L + 1, 3));
  // -7 / 3 truncates to -2 and -7 + 6 = -1, so the sign follows the dividend. A flooring quotient
  // would give 2.
  EXPECT_EQ(top(rtfMod, {-7, 3}), -1);
  // A zero base of a complex power is the result.
  p.Initialize();
  Load(p, {0, 0, 2, 3});
  RunStack(p, rtcPower, 4, 2);
  EXPECT_EQ(p.Entry(0).GetFloat(), 0);

  // Conversions saturate and round halves away from zero; unordered compares give $80000000.
  EXPECT_EQ(RunInteger(p, rtfRound, {-2.5L}), -3);
  EXPECT_EQ(RunInteger(p, rtfRound, {2.5L}), 3);
  EXPECT_EQ(RunInteger(p, rtfRound, {2147483648.5L}), 2147483647);
  EXPECT_EQ(RunInteger(p, rtfFloor, {-1e20L}), -2147483647 - 1);
  EXPECT_EQ(RunInteger(p, rtfCeil, {-0.5L}), 0);
  EXPECT_EQ(RunInteger(p, rtfTrunc, {-7.9L}), -7);
  // As a signed integer this value is negative, so a caller that tests only the sign would take
  // unordered operands for "less".
  EXPECT_EQ(RunInteger(p, rtfCompare, {1, kNaN}), std::int32_t(0x80000000));
  EXPECT_LT(RunInteger(p, rtfCompare, {1, 2}), 0);
  // The same operands with the roles exchanged: 2 is compared with 1. Only the sign of an ordered
  // result is checked, not its size.
  EXPECT_GT(RunInteger(p, rtfCompareRev, {1, 2}), 0);
  EXPECT_EQ(RunInteger(p, rtfCompare, {2, 2}), 0);
  EXPECT_EQ(RunInteger(p, rtcCompare, {1, 2, 1, 2}), 0);
  EXPECT_NE(RunInteger(p, rtcCompare, {1, 2, 1, 3}), 0);
  // A NaN part makes the numbers unequal even when both sides are the same.
  EXPECT_NE(RunInteger(p, rtcCompare, {kNaN, 2, kNaN, 2}), 0);
  EXPECT_EQ(RunInteger(p, rtfIsInf, {kInf}), 1);
  EXPECT_EQ(RunInteger(p, rtfIsInf, {1}), 0);
  EXPECT_EQ(RunInteger(p, rtfIsNaN, {kNaN}), 1);
  p.Initialize();
  Load(p, {-2.5L, 2.5L});
  RunStack(p, rtcRound, 2, 2);
  EXPECT_EQ(p.Entry(0).GetFloat(), -3);
  EXPECT_EQ(p.Entry(1).GetFloat(), 3);
}

TEST(HugeRoutines, ConversionsPushTheirIntegers) {
  THugeProcessor p(30);
  using TIntArgument = void(ZT_MSABI*)(THugeProcessor*, std::int32_t);
  const auto run = [&](TRoutine r, std::int32_t n) {
    p.Initialize();
    reinterpret_cast<TIntArgument>(HugeRoutineAddress(r))(&p, n);
  };
  run(rtxIntToFloat, -7);
  EXPECT_EQ(p.Depth(), 1);
  EXPECT_EQ(p.GetFloat(), -7);
  run(rtxIntToComplex, 9);
  EXPECT_EQ(p.Depth(), 2);
  EXPECT_EQ(p.Entry(0).GetFloat(), 9);
  EXPECT_EQ(p.Entry(1).GetFloat(), 0);
  // Not a plain test for nonzero: 3 gives 1, but 2 below leaves 0 on top, as when only the lowest
  // bit counts.
  run(rtxBoolToFloat, 3);
  EXPECT_EQ(p.GetFloat(), 1);
  run(rtxBoolToComplex, 2);
  EXPECT_EQ(p.Depth(), 2);
  EXPECT_EQ(p.GetFloat(), 0);
}

TEST(HugeRoutines, ColoursTakeTheirFloatsFromTheProcessor) {
  THugeProcessor p(30);
  // All channels are exact binary fractions, so most results can be compared with EXPECT_EQ.
  // Colours travel through pointers, and only the float parameters come from the processor.
  TFloatColor a{0.5f, 0.25f, 1, 0.5f}, b{1, 0, 0.5f, 1}, r{};
  using TResultOnly = void(ZT_MSABI*)(THugeProcessor*, TFloatColor*);
  using TOneColor = void(ZT_MSABI*)(THugeProcessor*, const TFloatColor*, TFloatColor*);
  using TTwoColors = void(ZT_MSABI*)(THugeProcessor*, const TFloatColor*, const TFloatColor*, TFloatColor*);
  using TChannel = void(ZT_MSABI*)(THugeProcessor*, const TFloatColor*);
  const auto address = [](TRoutine routine) { return HugeRoutineAddress(routine); };

  p.Initialize();
  Load(p, {0.25L, 0.5L, 0.75L});
  reinterpret_cast<TResultOnly>(address(rtcolRGB))(&p, &r);
  EXPECT_EQ(p.Depth(), 0);
  EXPECT_EQ(r.R, 0.25f);
  EXPECT_EQ(r.G, 0.5f);
  EXPECT_EQ(r.B, 0.75f);
  EXPECT_EQ(r.A, 1);

  float hr, hg, hb;
  FloatHSLToRGB(2.5f, 0.5f, 0.25f, hr, hg, hb);
  Load(p, {2.5L, 0.5L, 0.25L, 0.125L});
  reinterpret_cast<TResultOnly>(address(rtcolHSLA))(&p, &r);
  EXPECT_EQ(p.Depth(), 0);
  EXPECT_EQ(r.R, hr);
  EXPECT_EQ(r.A, 0.125f);

  Load(p, {2});
  // Alpha is scaled along with the other channels: 0.25 * 2 = 0.5 for green and 0.5 * 2 = 1 for
  // alpha.
  reinterpret_cast<TOneColor>(address(rtcolMul))(&p, &a, &r);
  EXPECT_EQ(r.G, 0.5f);
  EXPECT_EQ(r.A, 1);
  Load(p, {4});
  reinterpret_cast<TOneColor>(address(rtcolDiv))(&p, &a, &r);
  EXPECT_EQ(r.R, 0.125f);
  Load(p, {0.25L});
  // The parameter is the weight of b: 0.75 * 0.5 + 0.25 * 1 = 0.625, for red and alpha alike.
  reinterpret_cast<TTwoColors>(address(rtcolBlend))(&p, &a, &b, &r);
  EXPECT_EQ(r.R, 0.625f);
  EXPECT_EQ(r.A, 0.625f);
  // Composing: p = 0.5, alpha = 0.5 + 0.5 - 0.25 = 0.75, w = 2/3.
  Load(p, {0.5L});
  // Here w = 0.5 / 0.75 is the weight of b, so red is 0.5 / 3 + 2 / 3. Thirds aren't exact in
  // binary, hence the looser comparison.
  reinterpret_cast<TTwoColors>(address(rtcolCompose))(&p, &a, &b, &r);
  EXPECT_EQ(r.A, 0.75f);
  EXPECT_FLOAT_EQ(r.R, 0.5f / 3 + 2.0f / 3);
  // No alpha at all: A's channels.
  TFloatColor clear{0.5f, 0.25f, 1, 0};
  // With a total alpha of 0 the weight would be 0 / 0, so this case needs its own answer.
  Load(p, {0});
  reinterpret_cast<TTwoColors>(address(rtcolCompose))(&p, &clear, &b, &r);
  EXPECT_EQ(r.R, 0.5f);
  EXPECT_EQ(r.A, 0);
  EXPECT_EQ(p.Depth(), 0);

  // The channel routines push their float and nothing pops it here, so each GetFloat reads the
  // newest of a growing stack.
  reinterpret_cast<TChannel>(address(rtcolGreen))(&p, &a);
  EXPECT_EQ(p.GetFloat(), 0.25L);
  reinterpret_cast<TChannel>(address(rtcolHue))(&p, &a);
  EXPECT_EQ(p.GetFloat(), FloatRGBToHue(a.R, a.G, a.B));
  float s, l;
  FloatRGBToSatLum(a.R, a.G, a.B, s, l);
  reinterpret_cast<TChannel>(address(rtcolLum))(&p, &a);
  EXPECT_EQ(p.GetFloat(), l);
}

class TFixedGradient : public IGradientMapper {
 public:
  // Returns values the test never expects, so a routine calling this method instead of
  // IndexToColor would fail on r.R.
  TFloatColor IndexToColor_FromCode(float) override { return {-1, -1, -1, -1}; }
  // Passes the index through as red, which shows that the float from the processor reached the
  // mapper.
  TFloatColor IndexToColor(float index) override { return {index, 0.5f, 0, 1}; }
};

TEST(HugeRoutines, GradientsReadTheMappersThroughTheRecord) {
  TTestEngine engine(fpHuge, 30);
  PCommonFractalVars fv = engine.Record();
  TFixedGradient inside, outside;
  // The record keeps plain pointers to these locals, so the routines must run while both are
  // alive.
  fv->InsideMapper = &inside;
  fv->OutsideMapper = &outside;
  TFloatColor r{};
  for (TRoutine routine : {rtcolInsideGradient, rtcolOutsideGradient}) {
    fv->Processor->Initialize();
    fv->Processor->LoadFloat(0.75L);
    TRoutineOperands operands;
    // The processor comes first, then the result colour. The record isn't among the arguments but
    // is handed to RunRoutineAt separately.
    operands.Args = {reinterpret_cast<std::int64_t>(fv->Processor), reinterpret_cast<std::int64_t>(&r)};
    RunRoutineAt(HugeRoutineAddress(routine), fv, operands);
    EXPECT_EQ(fv->Processor->Depth(), 0);
    EXPECT_EQ(r.R, 0.75f);
    EXPECT_EQ(r.G, 0.5f);
  }
}

TEST(HugeRoutines, PrintingTakesTheTextsFromTheProcessor) {
  TTestEngine engine(fpHuge, 10);
  PCommonFractalVars fv = engine.Record();
  fv->Processor->Initialize();
  // The first print takes the top two entries as a complex number and the second takes the 0.25
  // left below, so the order of the calls must match the order of loading.
  Load(*fv->Processor, {1.5L, -2, 0.25L});
  reinterpret_cast<void(ZT_MSABI*)(PCommonFractalVars)>(HugeRoutineAddress(rtPrintDoubleComplex))(fv);
  reinterpret_cast<void(ZT_MSABI*)(PCommonFractalVars)>(HugeRoutineAddress(rtPrintExtendedFloat))(fv);
  // Both prints append to one message, with no separator between them.
  EXPECT_EQ(MessageText(fv), "(1.5, -2)0.25");
  EXPECT_EQ(fv->Processor->Depth(), 0);
  EXPECT_EQ(HugeRoutineAddress(rtPrintExtendedComplex), HugeRoutineAddress(rtPrintDoubleComplex));
}

}  // namespace
}  // namespace zt
