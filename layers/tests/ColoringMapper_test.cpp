// The gradient interpolator against the colour table, and the coloring mapper's density, transfer and offset
// against an independent numpy model, in the three precisions and from compiled code.

#include "layers/ColoringMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "compiler/tests/support/TestEngine.h"
#include "foundation/threads/FloatingPointState.h"
#include "layers/tests/LayersTestFiles.h"
#include "values/HugeFloat.h"

namespace zt {
namespace {

// The aggregate is filled blue first, so the arguments are reordered here. Alpha is fixed at 255,
// which makes each node colour opaque.
constexpr TRGBAColor Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {b, g, r, 255}; }

// The table's byte and the float channel agree within one step of 1/255.
void ExpectNear(const TFloatColor& color, TRGBAColor entry, const std::string& where) {
  // The table is rounded to bytes while the interpolator works in floats, so one step of
  // difference is accepted. The extra 0.0001 absorbs the float rounding of the product with 255.
  EXPECT_NEAR(color.R * 255, entry.R, 1.0001) << where;
  EXPECT_NEAR(color.G * 255, entry.G, 1.0001) << where;
  EXPECT_NEAR(color.B * 255, entry.B, 1.0001) << where;
  EXPECT_NEAR(color.A * 255, entry.A, 1.0001) << where;
}

class ColoringMapper : public test::TLayersTest {};

// Fills a gradient with random nodes in 12 rounds and compares the interpolator with the finished
// table at the start of each position.
TEST_F(ColoringMapper, TheInterpolatorMeetsTheTableAtEveryPosition) {
  // The seed is fixed, so the round and position in a failure message can be reproduced.
  std::mt19937 random(7);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  TGradient gradient(&FRoot);
  TGradientInterpolator interpolator;
  for (int round = 0; round < 12; ++round) {
    gradient.BeginUpdate();
    gradient.Color().Clear();
    const int colors = pick(1, 12);
    for (int i = 0; i < colors; ++i) {
      // About one in five of the later nodes reuses the position of node 0, which gives stacked
      // nodes. The others range from -400 to 800, well outside the 400 positions of one period.
      // Insert returns the index at which the node ended up, and the colour has to go to that
      // index.
      const int index = gradient.Color().Insert(i > 0 && pick(0, 4) == 0 ? gradient.Color().GetItem(0).Position()
                                                                         : pick(-400, 800));
      gradient.Color().GetItem(index).Color().SetValue(Rgb(pick(0, 255), pick(0, 255), pick(0, 255)));
    }
    gradient.Opacity().Clear();
    // The count is drawn once, in the initialiser. A draw of 0 leaves the opacity curve without
    // nodes, a case the interpolator has to handle too.
    for (int i = pick(0, 4); i > 0; --i)
      gradient.Opacity().GetItem(gradient.Opacity().Insert(pick(0, 399))).Opacity().SetValue(pick(0, 255));
    // The two flags change with periods 2 and 3, so the 12 rounds meet the four combinations: both
    // smooth in rounds 0 and 6, neither in rounds 1, 5, 7 and 11.
    gradient.Color().SetSmooth(round % 2 == 0);
    gradient.Opacity().SetSmooth(round % 3 == 0);
    gradient.EndUpdate("");
    // Initialize runs again after the edits are closed, so that interpolator and table describe
    // the same nodes.
    interpolator.Initialize(gradient);
    // The table holds 128 entries per position. Position 100, for example, is index 0.25 for the
    // interpolator and entry 12800 of the table.
    for (int p = 0; p < kGradientPositions; ++p)
      ExpectNear(interpolator.IndexToColor(static_cast<float>(p / 400.0)), gradient.Table()[128 * p],
                 "round " + std::to_string(round) + " position " + std::to_string(p));
  }
}

TEST_F(ColoringMapper, TheInterpolatorTakesTheLastOfStackedNodesAndDoesNotWrapNegativeIndices) {
  TGradient gradient(&FRoot);
  gradient.BeginUpdate();
  gradient.Color().Clear();
  // Without smoothing the colour runs linearly between nodes, so the expected values below can be
  // worked out by hand.
  gradient.Color().SetSmooth(false);
  for (const auto& [position, color] : std::vector<std::pair<int, TRGBAColor>>{
           {0, Rgb(255, 0, 0)}, {100, Rgb(0, 255, 0)}, {100, Rgb(0, 0, 255)}, {300, Rgb(255, 255, 255)}})
    gradient.Color().GetItem(gradient.Color().Insert(position)).Color().SetValue(color);
  gradient.Opacity().Clear();
  gradient.EndUpdate("");
  TGradientInterpolator interpolator;
  interpolator.Initialize(gradient);
  // Index 0.25 is position 100, where green and then blue were inserted. The later one counts from
  // that position on.
  const TFloatColor stacked = interpolator.IndexToColor(0.25f);
  EXPECT_EQ(stacked.B, 1);
  EXPECT_EQ(stacked.G, 0);
  EXPECT_EQ(stacked.A, 1);  // no opacity nodes: opaque
  // Just before the stack the segment still ends in green: 0.2499 is position 99.96, so green is
  // about 0.9996.
  EXPECT_NEAR(interpolator.IndexToColor(0.2499f).G, 1, 0.01);
  // Whole numbers land on position 0, which is red. If -0.25 wrapped, it would reach position 300
  // and give white, whose green and blue add up to 2 instead of 0.
  for (const float index : {0.0f, 1.0f, 2.0f, -0.25f, std::numeric_limits<float>::quiet_NaN(), 1e12f,
                            std::numeric_limits<float>::infinity()}) {
    const TFloatColor c = interpolator.IndexToColor(index);
    EXPECT_EQ(c.R, 1) << index;
    EXPECT_EQ(c.G + c.B, 0) << index;
  }
  // Indices before the first node fall into the segment from the last one.
  gradient.Color().GetItem(0).VirtualPosition().SetValue(40);
  // The interpolator is initialised again because the first node has moved from 0 to 40.
  interpolator.Initialize(gradient);
  // Position 20 lies 120 of the 140 positions from white at 300 to red at 40.
  EXPECT_NEAR(interpolator.IndexToColor(0.05f).R, 1, 1e-5);
  // Green falls from 1 at position 300 to 0 at position 40, so after 120 of 140 positions 20 / 140
  // = 1/7 is left. Red is 1 at both ends and stays 1.
  EXPECT_NEAR(interpolator.IndexToColor(0.05f).G, 1 / 7.0, 1e-5);
  // One colour node: its colour everywhere.
  gradient.Color().Delete(3);
  // The nodes are deleted from the highest index down, so the remaining indices stay valid and the
  // red node 0 is what is left.
  gradient.Color().Delete(2);
  gradient.Color().Delete(1);
  interpolator.Initialize(gradient);
  EXPECT_EQ(interpolator.IndexToColor(0.7f).R, 1);
  EXPECT_EQ(interpolator.IndexToColor(0.01f).R, 1);
}

// A mapper over an inside coloring with these settings.
struct TMapperSettings {
  std::string Density;
  TColoringTransfer Transfer;
  // Counted in gradient positions of 1/400, so 40 shifts the mapped index by 0.1. Negative values
  // shift it back.
  std::int32_t Offset;
  bool Repeat;
};

// Writes the four settings together, so a coloring shared by several cases keeps nothing from the
// case before.
void Apply(TAbstractColoring& coloring, const TMapperSettings& s) {
  coloring.Density().SetValue(s.Density);
  coloring.Transfer().SetValue(static_cast<std::int32_t>(s.Transfer));
  coloring.Offset().SetValue(s.Offset);
  coloring.RepeatGradient().SetValue(s.Repeat ? 1 : 0);
}

// The cases are collected first and handed to the script in one run. Results, input lines and
// output lines are then matched purely by their order.
TEST_F(ColoringMapper, DensityTransferAndOffsetEqualTheNumpyModel) {
  std::mt19937 random(11);
  const auto pick = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
  TInsideColoring coloring(&FRoot);
  TGradientInterpolator interpolator;
  std::string input;
  std::vector<float> results;
  char line[160];
  for (int transfer = 0; transfer < 10; ++transfer) {
    for (int setting = 0; setting < 8; ++setting) {
      char density[32];
      // The first setting of each transfer pins the density to 0, which random draws would hardly
      // hit.
      std::snprintf(density, sizeof density, "%.6g", setting == 0 ? 0.0 : pick(0, 4));
      const TMapperSettings s{density, static_cast<TColoringTransfer>(transfer),
                              static_cast<std::int32_t>(pick(-1000, 1000)), setting % 2 == 1};
      Apply(coloring, s);
      const TColoringMapper mapper(coloring, interpolator);
      for (int i = 0; i < 40; ++i) {
        // 30 indices lie in 0 to 3, five in -2 to 0, and the rest go up to 10000. The last two of
        // those are replaced by 1e12 and NaN below.
        float index = static_cast<float>(i < 30 ? pick(0, 3) : i < 35 ? pick(-2, 0) : pick(0, 1e4));
        if (i == 39) index = std::numeric_limits<float>::quiet_NaN();
        if (i == 38) index = 1e12f;
        // Nine significant digits restore a float exactly. The density is read back from the
        // coloring and rounded to single precision, so that the model starts from that value and
        // not from the decimal text.
        std::snprintf(line, sizeof line, "%d %.9g %d %d %.9g\n", transfer,
                      static_cast<double>(static_cast<float>(coloring.Density().Float())), s.Offset, s.Repeat ? 1 : 0,
                      static_cast<double>(index));
        input += line;
        results.push_back(mapper.MapIndex(index));
      }
    }
  }
  test::TScratchFolder folder;
  const std::string in = folder.Write("cases.txt", input), out = folder.Path("mapped.txt");
  const std::string command = "/usr/bin/python3 '" ZT_TEST_DATA "/coloring_mapping.py' '" + in + "' '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream expected(out);
  std::istringstream cases(input);
  for (const float result : results) {
    std::string want, theCase;
    ASSERT_TRUE(expected >> want);
    std::getline(cases, theCase);
    const double difference = std::abs(result - std::stod(want));
    // Cyclic: just below a whole number the fraction is almost 1 on one side and almost 0 on the other.
    EXPECT_LE(std::min(difference, 1 - difference), 1.2e-7) << theCase << " gives " << result << ", numpy " << want;
    // The cyclic comparison alone would pass a result that is off by more than 1: 2.5 against 0.5
    // gives 1 - 2 = -1, which is below the tolerance. The range check catches that.
    EXPECT_TRUE(result >= 0 && result <= 1) << theCase;
  }
}

TEST_F(ColoringMapper, WithoutRepetitionTheEndOfTheGradientRepeats) {
  TInsideColoring coloring(&FRoot);
  TGradientInterpolator interpolator;
  const auto mapped = [&](const TMapperSettings& s, float index) {
    Apply(coloring, s);
    return TColoringMapper(coloring, interpolator).MapIndex(index);
  };
  using T = TColoringTransfer;
  // Without repetition 3.7 is held at the last position, 399 / 400 = 0.9975.
  EXPECT_FLOAT_EQ(mapped({"1", T::trLinear, 0, false}, 3.7f), 0.9975f);
  // The offset is added after the index was held at the end, and the sum wraps: 0.9975 + 0.1
  // becomes 0.0975.
  EXPECT_FLOAT_EQ(mapped({"1", T::trLinear, 40, false}, 3.7f), static_cast<float>(0.9975 + 0.1 - 1));
  EXPECT_FLOAT_EQ(mapped({"1", T::trLinear, 0, true}, 3.75f), 0.75f);
  EXPECT_FLOAT_EQ(mapped({"0", T::trLinear, 100, false}, 3.7f), 0.25f);
  // With density 0 the exponential transfer gives exp(0) = 1, already past the end, so it is held
  // at 0.9975 before the offset of 0.25. With repetition, in the next case, the 1 wraps to 0 and
  // 0.25 remains.
  EXPECT_FLOAT_EQ(mapped({"0", T::trExp, 100, false}, 3.7f), static_cast<float>(0.9975 + 0.25 - 1));
  EXPECT_FLOAT_EQ(mapped({"0", T::trExp, 100, true}, 3.7f), 0.25f);
  // An offset of -1 wraps backwards from 0 to the last position, and -400 in the next case is a
  // full turn that changes nothing.
  EXPECT_FLOAT_EQ(mapped({"1", T::trLinear, -1, true}, 0), 0.9975f);
  EXPECT_FLOAT_EQ(mapped({"1", T::trLinear, -400, true}, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(mapped({"2", T::trLinear, 0, true}, -1), 0);
}

// The record's Index in each precision, the mapper's Apply, and the gradient function of a compiled coloring.
TEST_F(ColoringMapper, ApplyAndCompiledGradientFunctionsUseTheMapper) {
  const std::string file = FFolder.Write("mapped.zcl",
                                         "Gradient_Lookup {\r\nfinal:\r\n  #color = gradient(0.3 + 0.0625)\r\n}\r\n");
  TInsideColoring coloring(&FRoot);
  coloring.AssignFormula(nullptr, file, "Gradient_Lookup", nullptr, TFormulaAssignContext::facFormulaParameters);
  ASSERT_FALSE(coloring.ContainsErrors());
  Apply(coloring, {"2", TColoringTransfer::trSqrt, 10, true});
  TGradient gradient(&FRoot);
  TGradientInterpolator interpolator;
  interpolator.Initialize(gradient);
  for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(precision);
    coloring.FloatConfig().SetPrecision(precision);
    TColoringMapper mapper(coloring, interpolator);
    testing::TTestEngine engine(coloring.FloatConfig());
    PCommonFractalVars fv = engine.Record();
    switch (precision) {
      case fpDouble: engine.DoubleRecord()->Index = 0.18; break;
      case fpExtended: engine.ExtendedRecord()->Index = 0.18L; break;
      case fpHuge: engine.HugeRecord()->Index->SetFloat(0.18L); break;
    }
    // Density 2, square root and offset 10 give 0.5 * sqrt(0.36) + 10 / 400 = 0.325.
    EXPECT_FLOAT_EQ(mapper.Apply(fv), static_cast<float>(0.5 * std::sqrt(0.18f * 2.0) + 0.025));
    coloring.InitializeData(fv);
    // The compiled code reaches the mapper through this slot, so it has to be filled before Run.
    // The cast selects the interface part of the mapper, whose address can differ from that of the
    // whole object.
    fv->InsideMapper = static_cast<IGradientMapper*>(&mapper);
    engine.SetPixel(0, 0, 1, 1, 100);
    engine.Run(fv->InFinal);
    // The argument 0.3 + 0.0625 goes straight to the gradient. The density, transfer and offset
    // set above must not affect it.
    const TFloatColor expected = mapper.IndexToColor(0.3625f);
    EXPECT_EQ(fv->Color.R, expected.R);
    EXPECT_EQ(fv->Color.G, expected.G);
    EXPECT_EQ(fv->Color.B, expected.B);
    EXPECT_EQ(fv->Color.A, expected.A);
    coloring.FinalizeData(fv);
    engine.Finish();
  }
}

// The volatile keeps the compiler from merging the reads before and after a lookup into one.
std::uint32_t Mxcsr() {
  std::uint32_t value;
  asm volatile("stmxcsr %0" : "=m"(value));
  return value;
}
std::uint16_t X87ControlWord() {
  std::uint16_t value;
  asm volatile("fnstcw %0" : "=m"(value));
  return value;
}

TEST_F(ColoringMapper, BothLookupsLeaveTheControlWordsAsTheyWere) {
  TInsideColoring coloring(&FRoot);
  TGradient gradient(&FRoot);
  TGradientInterpolator interpolator;
  interpolator.Initialize(gradient);
  TColoringMapper mapper(coloring, interpolator);
  TFPUState saved;
  SaveAndMaskFPU(saved);
  // Flush to zero and the division-by-zero exception unmasked; 53-bit x87 precision.
  const std::uint32_t mxcsr = (kMaskedMxcsr | 0x8000) & ~0x0200u;
  const std::uint16_t word = 0x027F;
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
  asm volatile("fldcw %0" : : "m"(word));
  const TFloatColor a = mapper.IndexToColor(0.4f);
  const std::uint32_t afterMxcsr = Mxcsr();
  const std::uint16_t afterWord = X87ControlWord();
  const TFloatColor b = mapper.IndexToColor_FromCode(0.4f);
  const std::uint32_t afterCodeMxcsr = Mxcsr();
  const std::uint16_t afterCodeWord = X87ControlWord();
  // The saved state returns before the first expectation, so that the test framework does not run
  // with the division exception unmasked.
  RestoreFPU(saved);
  // The mask drops the low six bits. They are sticky exception flags, which ordinary arithmetic
  // may set, while the bits above them are the control settings.
  EXPECT_EQ(afterMxcsr & 0xFFC0, mxcsr & 0xFFC0);
  EXPECT_EQ(afterWord, word);
  EXPECT_EQ(afterCodeMxcsr & 0xFFC0, mxcsr & 0xFFC0);
  EXPECT_EQ(afterCodeWord, word);
  EXPECT_EQ(a.R, b.R);
  EXPECT_EQ(a.A, 1);
}

}  // namespace
}  // namespace zt
