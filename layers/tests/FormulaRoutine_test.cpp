// The fractal formula's per-pixel routine run over grids of the standard views: the corpus formulas with a
// coloring whose loop code is inlined, against a numpy model (double, extended) and a loop over our own numbers
// (arbitrary precision); oldz through the assembled routine; and a formula function that grows a local array on
// every pixel leaves the heap as it was.

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>
#include <valgrind/valgrind.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "compiler/tests/support/HugeOrbit.h"
#include "layers/tests/FormulaTestFixture.h"
#include "layers/tests/support/GridDriver.h"
#include "values/HugeFloatOper.h"

#if defined(ZT_SANITIZED_BUILD)
// The address sanitizer's own allocator keeps the count (its header does not come with g++).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace zt::formula_routine {
namespace {

using testing::TFormulaThread;
using testing::TGridView;

constexpr std::int32_t kGridWidth = 160, kGridHeight = 90;

struct TPixel {
  std::int32_t NumIter;
  long double Index;
};

long double IndexOf(PCommonFractalVars fv, TFloatPrecision coloringPrecision) {
  if (coloringPrecision == fpDouble) return reinterpret_cast<PDoubleFractalVars>(fv)->Index;
  return reinterpret_cast<PExtendedFractalVars>(fv)->Index.Value();
}

// The model's pixels for the input (see layers/tests/data/formula_grid_model.py); empty when it cannot run.
std::vector<TPixel> RunGridModel(const std::string& input) {
  const auto file = std::filesystem::temp_directory_path() / ("zt_grid_model_" + std::to_string(::getpid()));
  std::ofstream(file) << input;
  const std::string command =
      "/usr/bin/python3 '" ZT_TEST_DATA "/formula_grid_model.py' < " + file.string();
  std::vector<TPixel> pixels;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    int n = 0;
    char index[64];
    while (std::fscanf(pipe, "%d %63s", &n, index) == 2) pixels.push_back({n, std::strtold(index, nullptr)});
    ::pclose(pipe);
  }
  std::filesystem::remove(file);
  return pixels;
}

class FormulaRoutine : public test::TFormulaTest {
 protected:
  // Binds the corpus's Mandelbrot (start 0) or Julia (the J-full seed, power 2), bailout 4.
  void BindCorpusFormula(bool julia) {
    Bind(FFormula, Corpus("Fractals.zfm"), julia ? "Julia" : "Mandelbrot");
    ASSERT_FALSE(FFormula.ContainsErrors());
    SetParam("bailout", "4");
    if (julia) {
      SetParam("seed", "-0.8", "0.156");
      SetParam("power", "2");
    } else {
      SetParam("start", "0", "0");
    }
  }
};

// M-full and J-full at 160 x 90, 1000 iterations, periodicity off, with the outside coloring Loop_Sum, whose loop
// code sums |z| of every iteration into its index: iteration counts and indices equal the model pixel for pixel.
TEST_F(FormulaRoutine, CorpusFormulasWithALoopColoringEqualTheModel) {
  Bind(FOutside, Corpus("Colorings.zcl"), "Loop_Sum");
  ASSERT_FALSE(FOutside.ContainsErrors());
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    if (precision == fpExtended && RUNNING_ON_VALGRIND) continue;  // valgrind computes x87 code in double
    for (bool julia : {false, true}) {
      SCOPED_TRACE(std::string(precision == fpDouble ? "double " : "extended ") + (julia ? "Julia" : "Mandelbrot"));
      BindCorpusFormula(julia);
      FFormula.MaxIter().SetValue(testing::kFullMaxIter);
      Prepare(precision);
      ASSERT_GT(FFormula.Routine().RoutineSize(), 0);
      TFormulaThread thread(FFormula);
      auto grid = thread.Grid(julia ? testing::kJuliaFull : testing::kMandelbrotFull, kGridWidth, kGridHeight,
                              testing::kFullMaxIter);
      std::string input = std::string(precision == fpDouble ? "double " : "extended ") +
                          (julia ? "Julia 1000 4 -0.8 0.156\n" : "Mandelbrot 1000 4 0 0\n");
      std::vector<TPixel> ours;
      grid.ForEach([&](std::int32_t x, std::int32_t y) {
        const std::int32_t n = thread.Run();
        ours.push_back({n, IndexOf(thread.Record(), precision)});
        char line[128];
        std::snprintf(line, sizeof line, "%.25Le %.25Le\n", grid.Re(x), grid.Im(y));
        input += line;
      });
      const std::vector<TPixel> model = RunGridModel(input);
      ASSERT_EQ(model.size(), ours.size());
      int countDifferences = 0, indexDifferences = 0, inside = 0;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        countDifferences += ours[i].NumIter != model[i].NumIter;
        const long double expected =
            precision == fpDouble ? static_cast<double>(model[i].Index) : model[i].Index;
        indexDifferences += ours[i].Index != expected;
        inside += ours[i].NumIter == testing::kFullMaxIter;
      }
      EXPECT_EQ(countDifferences, 0);
      EXPECT_EQ(indexDifferences, 0);
      EXPECT_GT(inside, julia ? 0 : 500) << "the set itself is in the grid";
      EXPECT_LT(inside, kGridWidth * kGridHeight / 2);
    }
  }
}

// Our own numbers, in the order the arbitrary-precision code computes: sqr(a, b) = (a² - b², 2·(b·a)) with
// a² - b² as the reverse subtraction of b² from a², c added as the right operand plus the left, |z| = a² + b².
// The coloring works in its precision on z converted into the record.
struct THugeReference {
  std::int32_t NumIter = 0;
  long double Sum = 0;
};

THugeReference IterateHuge(bool julia, long double cr, long double ci, const char* pr, const char* pi,
                           std::int32_t maxIter, TFloatPrecision coloring) {
  auto number = [](long double value) {
    THugeFloatOper n(test::kHugeDecimals);
    n.SetFloat(value);
    return n;
  };
  auto text = [](const char* value) {
    THugeFloatOper n(test::kHugeDecimals);
    n.SetText(value);
    return n;
  };
  THugeFloatOper zr = julia ? number(cr) : text(pr), zi = julia ? number(ci) : text(pi);
  const THugeFloatOper addR = julia ? text(pr) : number(cr), addI = julia ? text(pi) : number(ci);
  const THugeFloatOper bailout = text("4");
  THugeReference result;
  while (result.NumIter < maxIter) {
    THugeFloatOper im(zi), re(zr);
    testing::HugeSquare(zr, zi, re, im);
    testing::HugeAssignSum(zr, zi, addR, addI, re, im);
    if (testing::HugeEscaped(zr, zi, bailout)) break;
    if (coloring == fpDouble) {
      const auto r = static_cast<double>(zr.GetFloat()), i = static_cast<double>(zi.GetFloat());
      result.Sum = static_cast<double>(result.Sum) + (r * r + i * i);
    } else {
      const long double r = zr.GetFloat(), i = zi.GetFloat();
      result.Sum = result.Sum + (r * r + i * i);
    }
    ++result.NumIter;
  }
  return result;
}

// Arbitrary precision: the formula iterates in our own numbers, stores z for the coloring, whose loop code runs in
// double precision, in extended precision from magnification 1e300 on. A coarser grid and fewer iterations keep
// the test short.
TEST_F(FormulaRoutine, CorpusFormulasInArbitraryPrecisionEqualOurOwnNumbers) {
  Bind(FOutside, Corpus("Colorings.zcl"), "Loop_Sum");
  constexpr std::int32_t kMaxIter = 60;
  for (auto [julia, magnification] : {std::pair{false, "1"}, {true, "1"}, {false, "1e300"}}) {
    const TFloatPrecision coloring = std::string(magnification) == "1" ? fpDouble : fpExtended;
    if (coloring == fpExtended && RUNNING_ON_VALGRIND) continue;
    SCOPED_TRACE(std::string(julia ? "Julia " : "Mandelbrot ") + magnification);
    BindCorpusFormula(julia);
    FFormula.MaxIter().SetValue(kMaxIter);
    Prepare(fpHuge, magnification);
    ASSERT_EQ(FOutside.FloatConfig().Precision(), coloring);
    TFormulaThread thread(FFormula);
    auto grid = thread.Grid(julia ? testing::kJuliaFull : testing::kMandelbrotFull, 32, 18, kMaxIter);
    int countDifferences = 0, indexDifferences = 0, inside = 0;
    grid.ForEach([&](std::int32_t x, std::int32_t y) {
      const std::int32_t n = thread.Run();
      const THugeReference expected = IterateHuge(julia, grid.Re(x), grid.Im(y), julia ? "-0.8" : "0",
                                                  julia ? "0.156" : "0", kMaxIter, coloring);
      countDifferences += n != expected.NumIter;
      if (n < kMaxIter) indexDifferences += IndexOf(thread.Record(), coloring) != expected.Sum;
      inside += n == kMaxIter;
    });
    EXPECT_EQ(countDifferences, 0);
    EXPECT_EQ(indexDifferences, 0);
    EXPECT_GT(inside, 20);
  }
}

// Periodicity checking on z as the loop leaves it, after a coloring's inlined code: the compiled routine makes the
// passes of the rule in C++ (from the second pass on, z is saved when the counter has no bit in common with PerAnd,
// which widens after PerInc saves, and compared with the saved value otherwise; both parts within PerDiff as
// singles end the loop as inside).
std::int32_t IteratePeriodic(double cr, double ci, std::int32_t maxIter, std::int32_t perAnd, std::int32_t perInc,
                             float perDiff) {
  double zr = 0, zi = 0, sr = 0, si = 0;
  auto counter = static_cast<std::uint32_t>(maxIter), mask = static_cast<std::uint32_t>(perAnd);
  std::int32_t saves = perInc;
  for (;;) {
    const double ab = zr * zi, r = (zr * zr - zi * zi) + cr, i = (ab + ab) + ci;
    if (!(r * r + i * i <= 4)) break;
    zr = r;
    zi = i;
    if (counter < static_cast<std::uint32_t>(maxIter)) {
      if ((counter & mask) == 0) {
        sr = zr;
        si = zi;
        if (--saves == 0) {
          mask = 2 * mask + 1;
          saves = perInc;
        }
      } else {
        const float a = static_cast<float>(std::fabs(zr - sr)), b = static_cast<float>(std::fabs(zi - si));
        if (!((a > b ? a : b) > perDiff)) return maxIter;
      }
    }
    if (--counter == 0) break;
  }
  return maxIter - static_cast<std::int32_t>(counter);
}

TEST_F(FormulaRoutine, PeriodicityEndsOrbitsAfterInlinedColoringCode) {
  Bind(FOutside, Corpus("Colorings.zcl"), "Loop_Sum");
  BindCorpusFormula(false);
  FFormula.MaxIter().SetValue(testing::kFullMaxIter);
  Prepare(fpDouble);
  constexpr std::int32_t kAnd = 1, kInc = 8;
  constexpr float kDiff = 1e-12f;
  TFormulaThread thread(FFormula);
  auto grid = thread.Grid(testing::kMandelbrotFull, kGridWidth, kGridHeight, testing::kFullMaxIter);
  PCommonFractalVars fv = thread.Record();
  int differences = 0;
  grid.ForEach([&](std::int32_t x, std::int32_t y) {
    fv->PerIter = testing::kFullMaxIter;
    fv->PerAnd = kAnd;
    fv->PerInc = fv->NewPerInc = kInc;
    fv->PerDiff = kDiff;
    FFormula.Run(fv);
    const auto re = static_cast<double>(grid.Re(x)), im = static_cast<double>(grid.Im(y));
    differences += fv->NumIter != IteratePeriodic(re, im, testing::kFullMaxIter, kAnd, kInc, kDiff);
  });
  EXPECT_EQ(differences, 0);
}

// The oldz history of a coloring's FINAL is filled by the loop code the rewrite adds, inlined into the routine:
// oldz(n) is z after n iterations of the formula, 0 beyond the iterations made.
TEST_F(FormulaRoutine, OldZGivesTheOrbitThroughTheAssembledRoutine) {
  Bind(FOutside, Corpus("Colorings.zcl"), "Orbit_Memory");
  ASSERT_FALSE(FOutside.ContainsErrors());
  BindCorpusFormula(false);
  Prepare(fpDouble);
  const double cr = 0.4, ci = 0.2;
  // The orbit in the generated code's order, from z = 0.
  std::vector<std::pair<double, double>> orbit{{0, 0}};
  while (static_cast<std::int32_t>(orbit.size()) <= FFormula.MaxIter().Value()) {
    const auto [zr, zi] = orbit.back();
    const double ab = zr * zi, r = (zr * zr - zi * zi) + cr, i = (ab + ab) + ci;
    if (!(r * r + i * i <= 4)) break;
    orbit.emplace_back(r, i);
  }
  const auto iterations = static_cast<std::int32_t>(orbit.size()) - 1;
  ASSERT_GT(iterations, 3);
  ASSERT_LT(iterations, FFormula.MaxIter().Value());
  for (std::int32_t back : {0, 1, 3, iterations, iterations + 1}) {
    SCOPED_TRACE(back);
    dynamic_cast<TIntParam&>(*FOutside.GetParamFromId("back")).Value().SetValue(back);
    TFormulaThread thread(FFormula);
    thread.Engine().SetPixel(0, 0, 1, 1, FFormula.MaxIter().Value());
    reinterpret_cast<PDoubleFractalVars>(thread.Record())->Pixel = {cr, ci};
    EXPECT_EQ(thread.Run(), iterations);
    const auto [r, i] = back <= iterations ? orbit[static_cast<std::size_t>(back)] : std::pair<double, double>{};
    EXPECT_EQ(IndexOf(thread.Record(), fpDouble), r + 1000 * i);
  }
}

// The bytes the heap holds for the program.
std::size_t HeapInUse() {
#if defined(ZT_SANITIZED_BUILD)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// A formula function that grows a local dynamic array of 50 numbers on every call releases them with the array at
// its end: 10,000 pixels in arbitrary precision leave the heap as it was after the first.
TEST_F(FormulaRoutine, ALocalArrayOfNumbersLeavesNoHeapBehindInArbitraryPrecision) {
  if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "too slow there";
  BindText(R"(Growing {
init:
  float func Spread(const float x)
    float values[]
    setLength(values, 50)
    values[49] = x
    return values[49]
  endfunc
  z = 0
loop:
  z = sqr(z) + #pixel + Spread(0.001)
bailout:
  |z| <= 4
})",
           "Growing");
  ASSERT_FALSE(FFormula.ContainsErrors()) << FFormula.ErrorPosition().Row << ":" << FFormula.ErrorPosition().Column;
  Prepare(fpHuge);
  TFormulaThread thread(FFormula);
  auto grid = thread.Grid(testing::kMandelbrotFull, 100, 100, 1);
  // The first pass may grow the record's pool of numbers once.
  grid.ForEach([&](std::int32_t, std::int32_t) { thread.Run(); });
  const std::size_t before = HeapInUse();
  grid.ForEach([&](std::int32_t, std::int32_t) { thread.Run(); });
  EXPECT_EQ(HeapInUse(), before);
}

}  // namespace
}  // namespace zt::formula_routine
