// Deep zooms with the built-in formulas in arbitrary precision: the full-precision routine against mpmath orbits
// (deepzoom_reference.py), the reference orbits it stores, perturbation against the full-precision run with its
// glitch detection and tolerances, the series approximation against mpmath, and the reference-point memory
// budget.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/RefPoints.h"
#include "layers/BuiltInFormula.h"
#include "layers/BuiltInRoutines.h"
#include "layers/tests/FormulaTestFixture.h"
#include "layers/tests/support/GridDriver.h"
#include "values/HugeFloatMath.h"

namespace zt::test {
namespace {

// A deep view of the built-in Mandelbrot, or of the Julia set of the seed below.
struct TDeepView : testing::TDeepView {
  const char* Name;
  // Selects the built-in formula in PrepareView and the seed and orbit type handed to the
  // reference script.
  bool Julia;
};

// The Mandelbrot set's antenna near its tip, where the orbits of nearby pixels are chaotic, and around the
// Misiurewicz point i; the Julia set of c = -0.8 + 0.156i around its repelling fixed point (1 + sqrt(1 - 4c)) / 2.
const char* const kTip = "-1.99";
// The 1e310 view is about 1e-310 wide, so the centre needs more than 310 decimals. With fewer, the
// view would miss the fixed point altogether.
const char* const kFixedR =
    "1.527503118643534610789746402444915337566745947811708160339875197003203011097451387189224084187209703628527811"
    "84464702165676755110489763815910520497558710021786682042606249755321038831531578500456425867166837571265549355"
    "58516329825172798984230759160894866588240765086337258890754472162281949012509562911231362152794511316765624131"
    "8406297314983002";
const char* const kFixedI =
    "-0.07591217835228786707181419482634804636642219484797802253973259344918689150307895990731838855362083579152177"
    "36735092394081469037754357057687709464767238922326181198452755533602819131064392901919963953552491486968795484"
    "76966056803740776194271345874761975802848949142559058010559243202318523468404390439539001577743141061347396944"
    "8505771076918006213";
// The seed is kept as decimal text, so the formula and the mpmath script start from the same
// number without a detour through double.
const char* const kSeedR = "-0.8";
const char* const kSeedI = "0.156";

// The image has 14400 pixels. Counts are stored row by row, at y * kWidth + x.
constexpr int kWidth = 160, kHeight = 90;

std::string Decimal(const THugeFloatBase& value) { return value.GetText(); }

// Runs a formula thread over a deep view.
class TDeepGrid : public testing::THugeGridDriver {
 public:
  // The grid writes pixels into the engine of the given thread and keeps a reference to it, so the
  // thread has to outlive the grid.
  TDeepGrid(testing::TFormulaThread& thread, const TDeepView& view, int decimals, int width, int height)
      : THugeGridDriver(thread.Engine(), view, decimals, width, height), FThread(thread) {}

  // Places the pixel before starting the thread and returns the iteration count the thread
  // reports.
  std::int32_t Run(int x, int y) {
    SetPixel(x, y);
    return FThread.Run();
  }

 private:
  testing::TFormulaThread& FThread;
};

// A pixel of the full-precision routine for the mpmath reference.
struct TOrbitQuery {
  bool Julia;
  std::int32_t MaxIter;
  std::string PixelR, PixelI;
  int Decimals;
  // Tolerance for the test against the bailout. It is 0 for full-precision runs and 4 times the
  // accepted perturbation error when differing pixels are judged.
  double Rel;
};

struct TOrbitAnswer {
  std::int32_t NumIter = -1;
  // ZBound is the error the reference allows for its final z. The comparison of z is based on it.
  long double ZR = 0, ZI = 0, ZBound = 0;
  // Other iteration counts the reference considers possible, because the orbit passes too close to
  // the bailout to decide.
  std::vector<std::int32_t> Ambiguous;

  // Whether NumIter may be what the routine gave.
  bool Accepts(std::int32_t numIter) const {
    return numIter == NumIter || std::find(Ambiguous.begin(), Ambiguous.end(), numIter) != Ambiguous.end();
  }
};

// Runs the reference script over input lines; its output lines, empty when it cannot run.
std::vector<std::string> RunReference(const char* mode, const std::string& input) {
  // The process id in the name keeps test processes that run at the same time from overwriting
  // each other's input.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zt_deepzoom_" + std::to_string(::getpid()) + ".txt");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the script opens the file.
  std::ofstream(file) << input;
  const std::string command = std::string("/usr/bin/python3 '") + ZT_TEST_DATA + "/deepzoom_reference.py' " + mode +
                              " < '" + file.string() + "'";
  std::vector<std::string> lines;
  // A pipe that cannot be opened leaves the list empty, and the exit status is not looked at.
  // Callers notice a failed script by comparing the number of lines with the number of queries.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    ::pclose(pipe);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  // The input is removed only after the pipe has been closed, when the script has finished with
  // it.
  std::filesystem::remove(file);
  return lines;
}

// Sends one line per query and reads one line per answer, matched by order. The two values are the
// seed for Julia sets and 0 for the Mandelbrot set.
std::vector<TOrbitAnswer> ReferenceOrbits(const std::vector<TOrbitQuery>& queries, const char* valueR,
                                          const char* valueI) {
  std::ostringstream input;
  for (const TOrbitQuery& q : queries) {
    // The field order is the script's input format. The 4 is the bailout, the same as PrepareView
    // gives the Julia formula.
    input << (q.Julia ? "julia " : "mandelbrot ") << q.MaxIter << " 4 " << valueR << ' ' << valueI << ' '
          << q.PixelR << ' ' << q.PixelI << ' ' << q.Decimals << ' ' << q.Rel << '\n';
  }
  std::vector<TOrbitAnswer> answers;
  for (const std::string& line : RunReference("orbit", input.str())) {
    std::istringstream in(line);
    TOrbitAnswer answer;
    std::string ambiguous;
    in >> answer.NumIter >> answer.ZR >> answer.ZI >> answer.ZBound >> ambiguous;
    // A single dash stands for no ambiguous counts, otherwise they follow separated by commas.
    if (ambiguous != "-") {
      std::istringstream list(ambiguous);
      for (std::string item; std::getline(list, item, ',');) answer.Ambiguous.push_back(std::stoi(item));
    }
    answers.push_back(answer);
  }
  return answers;
}

class DeepZoom : public TFormulaTest {
 protected:
  // The two switches live in the shared configuration and would carry over into later tests. The
  // destructor restores them even when an assertion ends a test early.
  ~DeepZoom() override {
    ConfigManager()->Fractal().SetEnablePerturbation(true);
    ConfigManager()->Fractal().SetEnableSeriesApproximation(true);
  }

  // The built-in of the view with bailout 4, prepared in arbitrary precision at the view's magnification with
  // enough decimals for it.
  int PrepareView(const TDeepView& view) {
    // The Julia formula is bound from text because its seed and bailout have to be set, while the
    // Mandelbrot set has its own loader.
    if (view.Julia) {
      BindText("Julia {\nbuiltin:\n  type = 2\n}\n", "Julia");
      SetParam("seed", kSeedR, kSeedI);
      SetParam("bailout", "4");
    } else {
      FFormula.LoadMandelbrot();
    }
    FFormula.MaxIter().SetValue(view.MaxIter);
    // 25 decimals beyond the magnification keep neighbouring pixels apart with digits to spare:
    // 1e100 is calculated with 125 decimals, 1e310 with 335.
    const int decimals = view.Exponent + 25;
    FConstants.SetMaxIter(view.MaxIter);
    TFloatConfiguration config;
    config.SetPrecision(fpHuge);
    config.SetDecimals(decimals);
    // The magnification is given as text, since 1e310 lies outside the range of a double.
    FConstants.Magnification().SetValue("1e" + std::to_string(view.Exponent));
    // The formula has to be prepared before the colorings, which take the precision it reports for
    // perturbation and not the arbitrary one.
    FFormula.PrepareCalculation(config, FConstants);
    FInside.PrepareCalculation(FFormula.PerturbFloatConfig(), FConstants);
    FOutside.PrepareCalculation(FFormula.PerturbFloatConfig(), FConstants);
    return decimals;
  }

  static void SetPerturbation(bool perturbation, bool series = true) {
    ConfigManager()->Fractal().SetEnablePerturbation(perturbation);
    ConfigManager()->Fractal().SetEnableSeriesApproximation(series);
  }

  // NumIter of every Step-th pixel of every Step-th row of the view (-1 for the others).
  std::vector<std::int32_t> RunView(const TDeepView& view, int decimals, int step = 1) {
    // One thread serves the whole view, so reference points made for earlier pixels can be used by
    // later ones.
    testing::TFormulaThread thread(FFormula);
    TDeepGrid grid(thread, view, decimals, kWidth, kHeight);
    // Pixels that are skipped keep -1, a count no run gives. ExpectPerturbationAgrees leaves them
    // out on that mark.
    std::vector<std::int32_t> numIter(kWidth * kHeight, -1);
    for (int y = 0; y < kHeight; y += step) {
      for (int x = 0; x < kWidth; x += step) numIter[y * kWidth + x] = grid.Run(x, y);
    }
    return numIter;
  }
};

// Tests pick views by index (0, 2, 3 and 6), so inserting or reordering entries changes what those
// tests cover.
const TDeepView kViews[] = {
    {{"-0.75", "0.1", 0, 200}, "M 1", false},
    {{kTip, "0", 20, 200}, "M 1e20", false},
    {{"0", "1", 100, 600}, "M 1e100", false},
    {{"0", "1", 310, 1300}, "M 1e310", false},
    {{"0", "0", 0, 200}, "J 1", true},
    {{kFixedR, kFixedI, 20, 200}, "J 1e20", true},
    {{kFixedR, kFixedI, 100, 400}, "J 1e100", true},
    {{kFixedR, kFixedI, 310, 900}, "J 1e310", true},
};

// ---- the arbitrary-precision routine ----

TEST_F(DeepZoom, TheArbitraryPrecisionBuiltInsFollowMpmathOrbits) {
  // With perturbation off the thread runs the arbitrary-precision routine for each pixel, which is
  // the routine under test.
  SetPerturbation(false);
  for (const bool coloring : {false, true}) {
    // The coloring stays bound from here on, so the pass without loop code has to come first.
    if (coloring) Bind(FOutside, Corpus("Colorings.zcl"), "Loop_Sum");
    for (const TDeepView& view : kViews) {
      // The colorings' path is the same at every depth.
      if (coloring && view.Exponent > 20) continue;
      SCOPED_TRACE(std::string(view.Name) + (coloring ? " with coloring loop code" : ""));
      const int decimals = PrepareView(view);
      testing::TFormulaThread thread(FFormula);
      if (coloring) {
        // Without loop code in the slot the second pass would merely repeat the first.
        ASSERT_NE(thread.Record()->OutLoopAsm, nullptr);
      }
      TDeepGrid grid(thread, view, decimals, kWidth, kHeight);
      PHugeFractalVars fv = thread.Engine().HugeRecord();
      std::vector<TOrbitQuery> queries;
      std::vector<std::int32_t> numIter;
      std::vector<std::string> zr, zi;
      for (int i = 0; i < 5; ++i) {
        // Five pixels on a diagonal, from (7, 5) to (155, 81), all inside the 160 by 90 view.
        const int x = 7 + 37 * i, y = 5 + 19 * i;
        numIter.push_back(grid.Run(x, y));
        // The next run overwrites the record, so z is kept as text at full precision right after
        // each pixel.
        zr.push_back(Decimal(*fv->ZR));
        zi.push_back(Decimal(*fv->ZI));
        queries.push_back({view.Julia, view.MaxIter, Decimal(*fv->PixelR), Decimal(*fv->PixelI), decimals, 0});
      }
      const std::vector<TOrbitAnswer> answers =
          ReferenceOrbits(queries, view.Julia ? kSeedR : "0", view.Julia ? kSeedI : "0");
      ASSERT_EQ(answers.size(), queries.size()) << "the mpmath reference did not run";
      for (std::size_t i = 0; i < answers.size(); ++i) {
        const TOrbitAnswer& a = answers[i];
        EXPECT_TRUE(a.Accepts(numIter[i])) << "pixel " << i << ": " << numIter[i] << " against " << a.NumIter;
        // If the counts differ within the accepted ambiguity, the two z belong to different
        // iterations and cannot be compared.
        if (a.NumIter != numIter[i]) continue;
        // A share relative to the size of z is added to the reference's own bound, so that reading
        // the decimal text as long double has some room.
        const long double bound = a.ZBound + 1e-20L * (std::fabs(a.ZR) + std::fabs(a.ZI));
        EXPECT_LE(std::fabs(std::stold(zr[i]) - a.ZR), bound) << "pixel " << i << " " << zr[i];
        EXPECT_LE(std::fabs(std::stold(zi[i]) - a.ZI), bound) << "pixel " << i << " " << zi[i];
      }
    }
  }
}

// Stores one orbit through the routine's output pointer and compares selected entries with runs
// that stop at the matching iteration.
TEST_F(DeepZoom, TheReferenceOrbitHoldsZAfterEachIterationInThePerturbationPrecision) {
  SetPerturbation(false);
  for (const int exponent : {0, 310}) {
    const TDeepView view{{"-1.01", "0.02", exponent, 40}, "M", false};
    const int decimals = PrepareView(view);
    const TFloatPrecision precision = FFormula.PerturbFloatConfig().Precision();
    // A depth of 1e310 is beyond the exponent range of double, so the perturbation data moves to
    // extended there.
    EXPECT_EQ(precision, exponent == 0 ? fpDouble : fpExtended);
    // A complex entry takes two doubles of 8 bytes, or two extended values padded to 16 bytes
    // each.
    const std::size_t entrySize = precision == fpDouble ? 16 : 32;
    testing::TFormulaThread thread(FFormula);
    TDeepGrid grid(thread, view, decimals, kWidth, kHeight);
    PCommonFractalVars fv = thread.Record();
    // An inside pixel: 40 iterations, entries 0 .. 39 written, entry 40 (the orbit's last) untouched.
    std::vector<std::uint8_t> orbit((view.MaxIter + 1) * entrySize, 0xAB);
    grid.SetPixel(80, 45);
    // The pointer is the routine's write position. Each iteration stores one entry and moves it
    // on, so it must start at the beginning of a buffer large enough for the limit.
    fv->PerturbOrbitEntry = orbit.data();
    BuiltInManager().GetFormula(kBuiltInMandelbrot).Run(fv, fpHuge);
    ASSERT_EQ(fv->NumIter, view.MaxIter);
    // 40 iterations move the pointer by 40 entries: 640 bytes in double, 1280 in extended.
    EXPECT_EQ(fv->PerturbOrbitEntry, orbit.data() + view.MaxIter * entrySize);
    // The fill byte behind the last written entry must survive, which shows that the routine does
    // not write one entry too many.
    EXPECT_EQ(orbit[view.MaxIter * entrySize], 0xAB);
    // With a null pointer the short runs below store nothing and leave the recorded orbit as it
    // is.
    fv->PerturbOrbitEntry = nullptr;
    for (std::int32_t k : {0, 1, 17, 39}) {
      // Entry k is z after k + 1 iterations, as the record's Z holds it after a run of k + 1 iterations.
      grid.SetPixel(80, 45);
      // Limiting the run to k + 1 iterations leaves exactly that z in the record. For k = 39 this
      // is the full run of 40.
      fv->MaxIter = k + 1;
      BuiltInManager().GetFormula(kBuiltInMandelbrot).Run(fv, fpHuge);
      const std::uint8_t* entry = orbit.data() + k * entrySize;
      if (precision == fpDouble) {
        const TDoubleComplex& z = thread.Engine().DoubleRecord()->Z;
        EXPECT_EQ(std::memcmp(entry, &z, 16), 0) << k;
      } else {
        const TExtendedComplex& z = thread.Engine().ExtendedRecord()->Z;
        // Only the 10 bytes of each extended value are compared. The 6 padding bytes after them
        // have no defined content.
        EXPECT_EQ(std::memcmp(entry, &z.R, 10), 0) << k;
        EXPECT_EQ(std::memcmp(entry + 16, &z.I, 10), 0) << k;
      }
    }
  }
}

// ---- perturbation ----

// Compares the perturbed view with the full-precision one where that has pixels: at least 99.9 % equal, and each
// difference a pixel whose escaping |z|^2 lies within the accepted error of the bailout.
void ExpectPerturbationAgrees(const TDeepView& view, TFormula& formula, const std::vector<std::int32_t>& full,
                              const std::vector<std::int32_t>& perturbed, int decimals) {
  ASSERT_EQ(full.size(), perturbed.size());
  std::vector<TOrbitQuery> queries;
  std::vector<std::size_t> differing;
  std::size_t compared = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    // The full-precision run may cover just a sample of the pixels, and the others are marked with
    // -1.
    if (full[i] < 0) continue;
    ++compared;
    if (full[i] != perturbed[i]) differing.push_back(i);
  }
  // The limit of one in a thousand is kept in integers. With 3600 compared pixels up to 3 may
  // differ, and with fewer than 1000 none may.
  EXPECT_LE(differing.size() * 1000, compared) << differing.size() << " of " << compared << " pixels differ";
  if (differing.empty()) return;
  // The accepted error for the values 0, 1 and 2 of the perturbation precision. The table is
  // indexed with that parameter and has to match what the formula puts into PerturbMaxDiff.
  constexpr double kMaxDiff[] = {1e-5, 0.1, 100.0};
  const double maxDiff = kMaxDiff[formula.PerturbPrecision().Value()];
  // This thread runs nothing. It serves to work out the coordinates of the differing pixels again,
  // so the formula must still be prepared for the same view.
  testing::TFormulaThread thread(formula);
  TDeepGrid grid(thread, view, decimals, kWidth, kHeight);
  for (std::size_t i : differing) {
    // Turns the row-by-row index back into a pixel: 330 is x = 10, y = 2.
    grid.SetPixel(static_cast<int>(i % kWidth), static_cast<int>(i / kWidth));
    PHugeFractalVars fv = thread.Engine().HugeRecord();
    queries.push_back({view.Julia, view.MaxIter, Decimal(*fv->PixelR), Decimal(*fv->PixelI), decimals, 4 * maxDiff});
  }
  const std::vector<TOrbitAnswer> answers =
      ReferenceOrbits(queries, view.Julia ? kSeedR : "0", view.Julia ? kSeedI : "0");
  EXPECT_EQ(answers.size(), queries.size()) << "the mpmath reference did not run";
  for (std::size_t k = 0; k < answers.size() && k < differing.size(); ++k) {
    const std::size_t i = differing[k];
    // Both counts must be possible within the tolerance. A difference is excused only if the
    // bailout is really undecided there, not because one of the two runs is right.
    EXPECT_TRUE(answers[k].Accepts(perturbed[i]) && answers[k].Accepts(full[i]))
        << "pixel " << i % kWidth << ", " << i / kWidth << ": perturbed " << perturbed[i] << ", full " << full[i]
        << ", mpmath " << answers[k].NumIter;
  }
}

TEST_F(DeepZoom, PerturbedViewsAgreeWithTheFullPrecisionRun) {
  for (const TDeepView& view : kViews) {
    if (view.Exponent == 0) continue;
    SCOPED_TRACE(view.Name);
    const int decimals = PrepareView(view);
    // The switch is read when the thread runs the view, so one preparation serves the
    // full-precision and the perturbed run.
    SetPerturbation(false);
    // The full precision on a sample of the deepest views, for time.
    const std::vector<std::int32_t> full = RunView(view, decimals, view.Exponent > 100 ? 4 : view.Exponent > 20 ? 3 : 2);
    SetPerturbation(true);
    const std::vector<std::int32_t> perturbed = RunView(view, decimals);
    ExpectPerturbationAgrees(view, FFormula, full, perturbed, decimals);
    // At least one reference point proves that perturbation took place. Fewer than 144, one
    // percent of the pixels, proves that it carried nearly the whole view.
    EXPECT_GT(FFormula.RefPoints().TotalRefPoints(), 0);
    EXPECT_LT(FFormula.RefPoints().TotalRefPoints(), kWidth * kHeight / 100);
  }
}

TEST_F(DeepZoom, GlitchesAreRetriedAndCountedAndTheToleranceDecidesWhatIsAGlitch) {
  const TDeepView& view = kViews[6];  // J 1e100
  ASSERT_EQ(view.Exponent, 100);
  const int decimals = PrepareView(view);
  SetPerturbation(false);
  // The full-precision counts do not depend on the glitch tolerance, so one run serves the three
  // settings.
  const std::vector<std::int32_t> full = RunView(view, decimals, 2);
  SetPerturbation(true);
  std::int64_t glitches[3];
  for (int precision = 0; precision < 3; ++precision) {
    SCOPED_TRACE(precision);
    FFormula.PerturbPrecision().SetValue(precision);
    // The view is prepared again so that the new tolerance reaches the formula and the records of
    // its threads.
    PrepareView(view);
    {
      // The thread lives in its own block and is gone before RunView creates another one on the
      // same formula.
      testing::TFormulaThread thread(FFormula);
      constexpr double kMaxDiff[] = {1e-5, 0.1, 100.0};
      EXPECT_EQ(thread.Record()->PerturbMaxDiff, kMaxDiff[precision]);
    }
    const std::vector<std::int32_t> perturbed = RunView(view, decimals);
    ExpectPerturbationAgrees(view, FFormula, full, perturbed, decimals);
    glitches[precision] = FFormula.GlitchCount();
  }
  // The strictest tolerance has to find glitches, otherwise the comparisons below would hold
  // trivially with three zeros.
  EXPECT_GT(glitches[0], 0);
  // A looser tolerance accepts more pixels as they are, so the count may fall or stay equal but
  // not rise.
  EXPECT_GE(glitches[0], glitches[1]);
  EXPECT_GE(glitches[1], glitches[2]);
}

TEST_F(DeepZoom, AnOrbitBeyondTheReferencePointMemoryIsRefusedBeforeItIsAllocated) {
  const TDeepView& view = kViews[2];  // 600 iterations: 601 entries of 16 bytes
  // A quarter of the memory is the budget of an orbit.
  FFormula.RefPoints().SetMemorySource([] { return std::int64_t{4} * 601 * 16 - 4; });
  // The view is prepared after the memory source is set. The source is 4 bytes short, so its
  // quarter is 9615 bytes against the 9616 that 601 entries of 16 bytes need.
  int decimals = PrepareView(view);
  {
    testing::TFormulaThread thread(FFormula);
    TDeepGrid grid(thread, view, decimals, kWidth, kHeight);
    // The first pixel needs a reference point, so the refusal shows at once. No point may be left
    // in the list afterwards.
    EXPECT_THROW(grid.Run(3, 3), std::bad_alloc);
    EXPECT_EQ(FFormula.RefPoints().GetCount(), 0);
  }
  // Now the quarter is exactly 9616 bytes. The budget is inclusive, so the orbit has to fit.
  FFormula.RefPoints().SetMemorySource([] { return std::int64_t{4} * 601 * 16; });
  // The formula is prepared afresh after the refusal and has to work normally again.
  decimals = PrepareView(view);
  testing::TFormulaThread thread(FFormula);
  TDeepGrid grid(thread, view, decimals, kWidth, kHeight);
  EXPECT_GT(grid.Run(3, 3), 0);
  EXPECT_EQ(FFormula.RefPoints().GetCount(), 1);
}

// ---- series approximation ----

// The first reference point of the master list, unlocked again.
THugeRefPoint& FirstRefPoint(TFormula& formula) {
  // Locking is the way to reach a point in the list, and the lock is given back at once. The
  // caller reads the point unlocked, which relies on no other thread changing the list meanwhile.
  THugeRefPoint& point = *formula.RefPoints().LockRefPoint(0, -1);
  formula.RefPoints().UnlockRefPoint(0);
  return point;
}

std::string Text(long double value) {
  char buffer[64];
  // 21 significant digits restore an 80-bit extended value exactly, so the script works on the
  // very orbit the formula stored.
  std::snprintf(buffer, sizeof buffer, "%.21Lg", value);
  return buffer;
}

TEST_F(DeepZoom, TheSeriesApproximationFollowsMpmathAndStopsWhereTheCubicTermCounts) {
  SetPerturbation(true);
  struct TCase {
    TDeepView View;
    int X, Y;
  };
  const TCase cases[] = {
      {kViews[0], 80, 45},   // magnification 1: the cubic term counts from the start
      {kViews[0], 0, 0},     // a reference that escapes at once
      {kViews[2], 80, 45},   // 1e100, orbit in double
      {kViews[3], 80, 45},   // 1e310, orbit in extended
  };
  std::ostringstream input;
  std::vector<TSeriesApproximationInfo> series;
  std::vector<std::int32_t> numIter;
  for (const TCase& c : cases) {
    const int decimals = PrepareView(c.View);
    testing::TFormulaThread thread(FFormula);
    TDeepGrid grid(thread, c.View, decimals, kWidth, kHeight);
    // Running a single pixel is enough: it creates the reference point and, with it, the series.
    grid.Run(c.X, c.Y);
    ASSERT_EQ(FFormula.RefPoints().GetCount(), 1);
    const THugeRefPoint& point = FirstRefPoint(FFormula);
    // The series data is copied, as the next case prepares the formula again and the point need
    // not survive that.
    series.push_back(point.SAInfo);
    numIter.push_back(point.NumIter);
    // The distance between pixels times width and height gives the extent of the view, which
    // decides how far the series may be trusted.
    const long double dist = thread.Record()->PixelDist.Value();
    input << point.NumIter << ' ' << Text(kWidth * dist) << ' ' << Text(kHeight * dist);
    const TFloatPrecision precision = FFormula.PerturbFloatConfig().Precision();
    // The orbit is stored without a type, in the precision chosen for perturbation, so it has to
    // be cast accordingly before it is indexed.
    for (std::int32_t k = 0; k < point.NumIter; ++k) {
      long double re, im;
      if (precision == fpDouble) {
        re = static_cast<const TDoubleComplex*>(point.Orbit)[k].R;
        im = static_cast<const TDoubleComplex*>(point.Orbit)[k].I;
      } else {
        re = static_cast<const TExtendedComplex*>(point.Orbit)[k].R.Value();
        im = static_cast<const TExtendedComplex*>(point.Orbit)[k].I.Value();
      }
      input << ' ' << Text(re) << ' ' << Text(im);
    }
    input << '\n';
  }
  const std::vector<std::string> lines = RunReference("series", input.str());
  ASSERT_EQ(lines.size(), std::size(cases)) << "the mpmath reference did not run";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    std::istringstream in(lines[i]);
    std::int32_t iteration;
    // Real and imaginary parts of the coefficients A, B and C, in the order in which the script
    // prints them.
    long double expected[6];
    in >> iteration;
    for (long double& value : expected) in >> value;
    const TSeriesApproximationInfo& s = series[i];
    // The iteration has to match exactly. The coefficients belong to it, and those of a
    // neighbouring iteration would be quite different numbers.
    EXPECT_EQ(s.Iteration, iteration);
    const long double actual[6] = {s.A.R.Value(), s.A.I.Value(), s.B.R.Value(), s.B.I.Value(), s.C.R.Value(),
                                   s.C.I.Value()};
    for (int k = 0; k < 6; ++k) {
      // The tolerance is relative, so a coefficient the script gives as 0 must be exactly 0 here
      // too.
      EXPECT_LE(std::fabs(actual[k] - expected[k]), 1e-15L * std::fabs(expected[k])) << k;
    }
  }
  // Where the cubic term counts at once, the first term that has one ends the series: C is 0 after one step.
  EXPECT_EQ(series[0].Iteration, 2);
  // The corner pixel leaves after one iteration, and the series can then not go beyond that single
  // step.
  EXPECT_EQ(numIter[1], 1);
  EXPECT_EQ(series[1].Iteration, 1);
  // Deep down it skips most of the orbit.
  EXPECT_GT(series[2].Iteration, numIter[2] / 2);
  // More than half of the orbit must be skipped at 1e310 as well, where the coefficients no longer
  // fit the range of a double.
  EXPECT_GT(series[3].Iteration, numIter[3] / 2);
}

TEST_F(DeepZoom, SwitchingTheSeriesApproximationOffChangesNumIterOnlyWithinItsErrorOfTheBailout) {
  for (const int v : {2, 3}) {
    const TDeepView& view = kViews[v];
    SCOPED_TRACE(view.Name);
    const int decimals = PrepareView(view);
    SetPerturbation(true, false);
    // The state follows the switch directly, without another preparation in between.
    EXPECT_FALSE(FFormula.IsSAActive());
    const std::vector<std::int32_t> plain = RunView(view, decimals);
    SetPerturbation(true, true);
    EXPECT_TRUE(FFormula.IsSAActive());
    // The series belongs to the reference points, and those of the first run were made without
    // one. The view is therefore prepared again before the second run.
    PrepareView(view);
    const std::vector<std::int32_t> skipping = RunView(view, decimals);
    // The run without series takes the place of the full-precision one. It covers the whole view,
    // so at most 14 of 14400 pixels may differ.
    ExpectPerturbationAgrees(view, FFormula, plain, skipping, decimals);
  }
}

TEST_F(DeepZoom, ColoringLoopCodeSeesEveryIterationWithoutSeriesApproximation) {
  SetPerturbation(true);
  // The coloring is bound before the view is prepared, so that the formula can take its loop code
  // into account.
  Bind(FOutside, Corpus("Colorings.zcl"), "Loop_Sum");
  const TDeepView& view = kViews[2];
  const int decimals = PrepareView(view);
  testing::TFormulaThread thread(FFormula);
  TDeepGrid grid(thread, view, decimals, kWidth, kHeight);
  grid.Run(80, 45);
  ASSERT_EQ(FFormula.RefPoints().GetCount(), 1);
  // Iteration 0 means that nothing is skipped. Loop_Sum needs z after each iteration, and skipped
  // ones would be missing from its sum.
  EXPECT_EQ(FirstRefPoint(FFormula).SAInfo.Iteration, 0);
}

// ---- formulas with perturbation sections ----

// The built-in Mandelbrot written in the formula language: its bailout tests |z|^2 before the step, as the
// built-in does (compiled code otherwise counts one iteration less), in the full-precision and the perturbation
// sections alike.
const char* const kPerturbedMandelbrot = R"(Perturbed_Mandelbrot {
init:
  z = 0
  float s = 0
loop:
  s = |z|
  z = sqr(z) + #pixel
bailout:
  s < 4
perturbinit:
  #dz = 0
perturbloop:
  s = |z + #dz|
  #dz = (2 * z + #dz) * #dz + #dpixel
}
)";

TEST_F(DeepZoom, AFormulaWithPerturbationSectionsCountsAsTheBuiltInDoes) {
  const TDeepView& view = kViews[2];  // M 1e100
  const int builtInDecimals = PrepareView(view);
  SetPerturbation(false);
  // The built-in supplies the expected counts and has to run before the text formula replaces it.
  const std::vector<std::int32_t> full = RunView(view, builtInDecimals, 2);
  SetPerturbation(true);
  BindText(kPerturbedMandelbrot, "Perturbed_Mandelbrot");
  ASSERT_FALSE(FFormula.ContainsErrors());
  // A negative number marks a formula that is not built in. Otherwise the test would compare the
  // built-in with itself.
  ASSERT_LT(FFormula.BuiltIn(), 0);
  // The preparation is written out here, as PrepareView would load the built-in Mandelbrot again.
  FFormula.MaxIter().SetValue(view.MaxIter);
  TFloatConfiguration config;
  config.SetPrecision(fpHuge);
  config.SetDecimals(builtInDecimals);
  FConstants.SetMaxIter(view.MaxIter);
  FFormula.PrepareCalculation(config, FConstants);
  FInside.PrepareCalculation(FFormula.PerturbFloatConfig(), FConstants);
  FOutside.PrepareCalculation(FFormula.PerturbFloatConfig(), FConstants);
  EXPECT_TRUE(FFormula.IsPerturbActive());
  // The series stays off although its switch is on, since this formula supplies perturbation
  // sections but no series.
  EXPECT_FALSE(FFormula.IsSAActive());
  ASSERT_GT(FFormula.PerturbRoutine().RoutineSize(), 0);
  const std::vector<std::int32_t> perturbed = RunView(view, builtInDecimals);
  ExpectPerturbationAgrees(view, FFormula, full, perturbed, builtInDecimals);
  // Most pixels were perturbed.
  EXPECT_GT(FFormula.RefPoints().TotalRefPoints(), 0);
  EXPECT_LT(FFormula.RefPoints().TotalRefPoints(), kWidth * kHeight / 100);

  // Each round of the perturbation routine holds PERTURBLOOP twice with the swap code between.
  TRoutineAssembler* loop = FFormula.PerturbBackEnd().GetCompiledSection("PERTURBLOOP");
  ASSERT_NE(loop, nullptr);
  const std::uint8_t* loopCode = loop->Routine();
  // The compiled section is copied as a byte pattern to look for in the finished routine.
  const std::vector<std::uint8_t> loopBytes(loopCode, loopCode + loop->RoutineSize());
  const std::uint8_t* routine = FFormula.PerturbRoutine().Routine();
  const std::vector<std::uint8_t> bytes(routine, routine + FFormula.PerturbRoutine().RoutineSize());
  const auto first = std::search(bytes.begin(), bytes.end(), loopBytes.begin(), loopBytes.end());
  ASSERT_NE(first, bytes.end());
  // Length in bytes of the swap code in double precision, which this 1e100 view uses. A change to
  // the generated swap code has to be followed here.
  constexpr std::size_t kDoubleSwapSize = 36;
  // The search goes on one byte after the start of the first copy, so that it cannot find the same
  // copy again.
  const auto second = std::search(first + 1, bytes.end(), loopBytes.begin(), loopBytes.end());
  ASSERT_NE(second, bytes.end());
  // The distance of the two starts is one loop body plus the swap code. Anything else between the
  // copies would make it larger.
  EXPECT_EQ(second - first, static_cast<std::ptrdiff_t>(loopBytes.size() + kDoubleSwapSize));
}

TEST_F(DeepZoom, AFormulaWithoutPerturbationIsNotPerturbed) {
  // The PERTURB setting, and a formula that never reads dz.
  BindText(std::string(kPerturbedMandelbrot).replace(std::string(kPerturbedMandelbrot).find("}\n"), 2,
                                                     "default:\n  perturb = false\n}\n"),
           "Perturbed_Mandelbrot");
  ASSERT_FALSE(FFormula.ContainsErrors());
  Prepare(fpHuge);
  // The formula has both sections, so the setting alone has to switch perturbation off. No routine
  // may then be compiled either.
  EXPECT_FALSE(FFormula.IsPerturbEnabled());
  EXPECT_FALSE(FFormula.IsPerturbActive());
  EXPECT_EQ(FFormula.PerturbRoutine().RoutineSize(), 0);
  Bind(FFormula, Corpus("Fractals.zfm"), "Mandelbrot");
  Prepare(fpHuge);
  EXPECT_FALSE(FFormula.IsPerturbActive());
  FFormula.LoadMandelbrot();
  Prepare(fpHuge);
  // The built-in is the counter-check: under the same preparation it is perturbed, so the refusals
  // above come from the formulas and not from the configuration.
  EXPECT_TRUE(FFormula.IsPerturbActive());
  EXPECT_TRUE(FFormula.IsSAActive());
  // In double precision there is no arbitrary-precision orbit to save, so perturbation and series
  // stay off for the built-in too.
  Prepare(fpDouble);
  EXPECT_FALSE(FFormula.IsPerturbActive());
  EXPECT_FALSE(FFormula.IsSAActive());
  // Last, the configuration switches turn both off at a precision where the built-in would
  // otherwise use them.
  SetPerturbation(false, false);
  Prepare(fpHuge);
  EXPECT_FALSE(FFormula.IsPerturbActive());
  EXPECT_FALSE(FFormula.IsSAActive());
}

}  // namespace
}  // namespace zt::test
