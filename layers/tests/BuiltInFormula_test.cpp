// The built-in Mandelbrot and Julia formulas: their data blocks in the three precisions, the routines in double and
// extended precision against a numpy model over whole views (every periodicity setting), the edge cases of the
// step counting and the bailout test, the path with coloring loop code, and the default routine.

#include "layers/BuiltInFormula.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>
#include <valgrind/valgrind.h>

#include "compiler/tests/support/TestEngine.h"
#include "formula/ErrorManager.h"
#include "formula/parameters/Params.h"
#include "layers/BuiltInRoutines.h"
#include "layers/Coloring.h"
#include "layers/tests/LayersTestFiles.h"
#include "layers/tests/support/GridDriver.h"
#include "values/HugeFloat.h"

namespace zt {
namespace {

using testing::TTestEngine;

// ---- pixels, z and a grid run as the engine runs a strip ----

struct TZ {
  long double R = 0, I = 0;
};

TZ GetZ(PCommonFractalVars fv, TFloatPrecision precision) {
  if (precision == fpDouble) {
    const auto& z = reinterpret_cast<PDoubleFractalVars>(fv)->Z;
    return {z.R, z.I};
  }
  const auto& z = reinterpret_cast<PExtendedFractalVars>(fv)->Z;
  return {z.R.Value(), z.I.Value()};
}

void SetPixel(PCommonFractalVars fv, TFloatPrecision precision, long double re, long double im) {
  if (precision == fpDouble) {
    auto* record = reinterpret_cast<PDoubleFractalVars>(fv);
    record->Pixel = {static_cast<double>(re), static_cast<double>(im)};
    record->Z = record->Saved_Z = {};
  } else {
    auto* record = reinterpret_cast<PExtendedFractalVars>(fv);
    record->Pixel.R = re;
    record->Pixel.I = im;
    record->Z = record->Saved_Z = {};
  }
}

// The bytes of a value as the record of the precision holds it, in hex.
std::string Bytes(long double value, TFloatPrecision precision) {
  unsigned char raw[16] = {};
  if (precision == fpDouble) {
    const auto d = static_cast<double>(value);
    std::memcpy(raw, &d, 8);
  } else {
    std::memcpy(raw, &value, 10);
  }
  std::string text;
  char hex[3];
  for (int i = 0; i < (precision == fpDouble ? 8 : 10); ++i) {
    std::snprintf(hex, sizeof hex, "%02x", raw[i]);
    text += hex;
  }
  return text;
}

using testing::kJuliaFull;
using testing::kMandelbrotFull;
// The standard views at 320 x 180 pixel centres.
constexpr int kGridWidth = 320, kGridHeight = 180, kMaxIter = 1000;
// For 1000 iterations: Round(log10(1000)), at least 4, and twice that plus one.
constexpr std::int32_t kNewPerInc = 4, kNewPerAnd = 9;

struct TPixelResult {
  std::int32_t NumIter;
  std::string ZR, ZI;
  friend bool operator==(const TPixelResult&, const TPixelResult&) = default;
};
std::ostream& operator<<(std::ostream& out, const TPixelResult& r) {
  return out << r.NumIter << ' ' << r.ZR << ' ' << r.ZI;
}

// Runs a grid row by row with the engine's periodicity rules: PerDiff 0 switches checking off (PerIter 0 and the
// counters reset per pixel); otherwise the counters carry over and PerIter follows the previous pixel.
class TGridRun {
 public:
  TGridRun(TTestEngine& engine, const TBuiltInFormula& formula, TFloatPrecision precision,
           const testing::TGridView& view, int width, int height, std::int32_t maxIter)
      : FEngine(engine),
        FFormula(formula),
        FPrecision(precision),
        FDriver(engine, precision, view, width, height, maxIter),
        FMaxIter(maxIter),
        FPixelDist((view.ReMax - view.ReMin) / width) {}

  long double PixelDist() const { return FPixelDist; }

  std::vector<TPixelResult> Run(float perDiff) {
    std::vector<TPixelResult> results;
    PCommonFractalVars fv = FEngine.Record();
    fv->NewPerInc = kNewPerInc;
    fv->NewPerAnd = kNewPerAnd;
    fv->PerDiff = perDiff;
    fv->PerIter = 0;
    fv->PerAnd = kNewPerAnd;
    fv->PerInc = kNewPerInc;
    FDriver.ForEach([&](std::int32_t, std::int32_t) {
      if (perDiff == 0) {
        fv->PerIter = 0;
        fv->PerAnd = fv->NewPerAnd;
        fv->PerInc = fv->NewPerInc;
      }
      FFormula.Run(fv, FPrecision);
      const TZ z = GetZ(fv, FPrecision);
      results.push_back({fv->NumIter, Bytes(z.R, FPrecision), Bytes(z.I, FPrecision)});
      if (perDiff != 0) fv->PerIter = fv->NumIter == FMaxIter ? -1 : std::max(FMaxIter - fv->NumIter - 10, 0);
    });
    return results;
  }

  // The model of the same grid (builtin_model.py), started at once so that models run beside each other and the
  // routines; Read collects the answers.
  class TModel {
   public:
    TModel(const TGridRun& grid, double bailout, long double valueR, long double valueI, float perDiff);
    TModel(const TModel&) = delete;
    TModel& operator=(const TModel&) = delete;
    ~TModel();
    std::vector<TPixelResult> Read();

   private:
    std::filesystem::path FInput;
    FILE* FPipe = nullptr;
  };

 private:
  TTestEngine& FEngine;
  const TBuiltInFormula& FFormula;
  TFloatPrecision FPrecision;
  testing::TGridDriver FDriver;
  std::int32_t FMaxIter;
  long double FPixelDist;
};

TGridRun::TModel::TModel(const TGridRun& grid, double bailout, long double valueR, long double valueI,
                         float perDiff) {
  static int counter = 0;
  FInput = std::filesystem::temp_directory_path() /
           ("zt_builtin_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
  {
    std::ofstream out(FInput);
    const TFloatPrecision precision = grid.FPrecision;
    char head[128];
    std::uint64_t bailoutBits;
    std::uint32_t perDiffBits;
    std::memcpy(&bailoutBits, &bailout, 8);
    std::memcpy(&perDiffBits, &perDiff, 4);
    std::snprintf(head, sizeof head, "%llx %s %s %x %d %d %d", static_cast<unsigned long long>(bailoutBits),
                  Bytes(valueR, precision).c_str(), Bytes(valueI, precision).c_str(), perDiffBits, kNewPerAnd,
                  kNewPerInc, perDiff != 0 ? 1 : 0);
    out << (precision == fpDouble ? "double " : "extended ")
        << (grid.FFormula.Index() == kBuiltInMandelbrot ? "mandelbrot " : "julia ") << grid.FMaxIter << ' ' << head
        << '\n';
    const testing::TGridDriver& driver = grid.FDriver;
    for (int y = 0; y < driver.Height(); ++y) {
      for (int x = 0; x < driver.Width(); ++x)
        out << Bytes(driver.Re(x), precision) << ' ' << Bytes(driver.Im(y), precision) << '\n';
    }
  }
  const std::string command =
      "/usr/bin/python3 '" + std::string(ZT_TEST_DATA) + "/builtin_model.py' < '" + FInput.string() + "'";
  FPipe = ::popen(command.c_str(), "r");
}

TGridRun::TModel::~TModel() {
  if (FPipe) ::pclose(FPipe);
  std::filesystem::remove(FInput);
}

std::vector<TPixelResult> TGridRun::TModel::Read() {
  std::vector<TPixelResult> results;
  if (!FPipe) return results;
  char line[128];
  while (std::fgets(line, sizeof line, FPipe)) {
    std::istringstream fields(line);
    TPixelResult result{};
    fields >> result.NumIter >> result.ZR >> result.ZI;
    results.push_back(result);
  }
  return results;
}

// ---- the fixture: a thread's record with the formula's data block ----

class BuiltInFormula : public test::TLayersTest {
 protected:
  struct TThread {
    TFloatConfiguration Config;
    std::unique_ptr<TTestEngine> Engine;
    alignas(16) std::uint8_t Data[kBuiltInDataSize] = {};
    const TBuiltInFormula* Formula = nullptr;

    PCommonFractalVars Record() const { return Engine->Record(); }
    ~TThread() {
      if (Formula) Formula->Finalize(Data, Config);
    }
  };

  // A record of the precision whose data block Formula filled from Value (start or seed) and Bailout.
  std::unique_ptr<TThread> Thread(int index, TFloatPrecision precision, const std::string& valueR = "0",
                                  const std::string& valueI = "0", const std::string& bailout = "4") {
    auto thread = std::make_unique<TThread>();
    thread->Config.SetPrecision(precision);
    thread->Config.SetDecimals(30);
    thread->Engine = std::make_unique<TTestEngine>(thread->Config);
    const TBuiltInFormula& formula = BuiltInManager().GetFormula(index);
    TParamList params(&FRoot);
    params.AddParams(formula.Params());
    dynamic_cast<TComplexParam&>(params.GetParam(0)).Value().SetValue(valueR, valueI);
    dynamic_cast<TFloatParam&>(params.GetParam(1)).Value().SetValue(bailout);
    formula.Initialize(thread->Data, thread->Config, params);
    thread->Formula = &formula;
    thread->Record()->FormData = thread->Data;
    return thread;
  }

  struct TRunResult {
    std::int32_t NumIter;
    TZ Z;
  };
  // One pixel, with periodicity checking from PerIter (0: off, 1: single tested steps without comparisons).
  static TRunResult RunPixel(TThread& thread, long double re, long double im, std::int32_t maxIter,
                             std::int32_t perIter = 0) {
    PCommonFractalVars fv = thread.Record();
    const TFloatPrecision precision = thread.Config.Precision();
    fv->MaxIter = maxIter;
    fv->PerIter = perIter;
    SetPixel(fv, precision, re, im);
    thread.Formula->Run(fv, precision);
    return {fv->NumIter, GetZ(fv, precision)};
  }
};

// z^2 + c in the routines' order.
template <class T>
void Step(T& zr, T& zi, T cr, T ci) {
  const T t = zr * zr, u = zi * zi, p = zr * zi;
  zr = (t - u) + cr;
  zi = (p + p) + ci;
}

// What the slot routines were called with, in order.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
ZT_MSABI void RecordInInit(PCommonFractalVars) { Calls().push_back("in init"); }
ZT_MSABI void RecordOutInit(PCommonFractalVars) { Calls().push_back("out init"); }
ZT_MSABI void RecordOutLoop(PCommonFractalVars) { Calls().push_back("out loop"); }
ZT_MSABI void RecordInFinal(PCommonFractalVars) { Calls().push_back("in final"); }
ZT_MSABI void RecordOutFinal(PCommonFractalVars) { Calls().push_back("out final"); }
ZT_MSABI void CountLoop(PCommonFractalVars) { Calls().push_back("loop"); }

void SetRecordingSlots(PCommonFractalVars fv) {
  Calls().clear();
  fv->InInit = RecordInInit;
  fv->OutInit = RecordOutInit;
  fv->InFinal = RecordInFinal;
  fv->OutFinal = RecordOutFinal;
}

// ---- the manager, the formulas and their data ----

TEST_F(BuiltInFormula, TheManagerHoldsMandelbrotAndJuliaWithTheirParameters) {
  TBuiltInManager& manager = BuiltInManager();
  ASSERT_EQ(manager.Count(), 2);
  EXPECT_EQ(manager.GetFormula(0).Caption(), "Mandelbrot: Z = Z^2 + C");
  EXPECT_EQ(manager.GetFormula(1).Caption(), "Julia: Z = Z^2 + C");
  const char* const names[] = {"start", "seed"};
  for (int i = 0; i < 2; ++i) {
    const TBuiltInFormula& formula = manager.GetFormula(i);
    EXPECT_EQ(formula.Index(), i);
    EXPECT_EQ(formula.DataSize(), 128);
    ASSERT_EQ(formula.Params().Count(), 2);
    EXPECT_EQ(formula.Params().GetParam(0).Name(), names[i]);
    EXPECT_EQ(formula.Params().GetParam(0).Specifier(), tyComplex);
    EXPECT_EQ(formula.Params().GetParam(1).Name(), "bailout");
    EXPECT_EQ(formula.Params().GetParam(1).Specifier(), tyFloat);
    EXPECT_NE(formula.Routine(fpDouble), nullptr);
    EXPECT_NE(formula.Routine(fpExtended), nullptr);
    EXPECT_NE(formula.Routine(fpHuge), nullptr);
  }
  auto thread = Thread(kBuiltInMandelbrot, fpHuge);
  EXPECT_THROW(manager.GetFormula(0).RunPerturbation(thread->Record(), fpHuge), std::logic_error);
}

TEST_F(BuiltInFormula, InitializeLaysOutTheDataOfEachPrecision) {
  // 0.1 is not exact in double: the square's real part comes from the 80-bit products of the doubles.
  auto d = Thread(kBuiltInMandelbrot, fpDouble, "0.1", "0.2", "16");
  const auto& md = *reinterpret_cast<const TDoubleMandelbrotData*>(d->Data);
  EXPECT_EQ(md.StartR, 0.1);
  EXPECT_EQ(md.StartI, 0.2);
  EXPECT_EQ(md.StartSqrR, static_cast<double>(static_cast<long double>(0.1) * 0.1 - static_cast<long double>(0.2) * 0.2));
  EXPECT_NE(md.StartSqrR, 0.1 * 0.1 - 0.2 * 0.2);
  EXPECT_EQ(md.StartSqrI, 2 * 0.1 * 0.2);
  EXPECT_EQ(md.Bailout, 16.0);

  auto e = Thread(kBuiltInMandelbrot, fpExtended, "0.1", "0.3", "16");
  const auto& me = *reinterpret_cast<const TExtendedMandelbrotData*>(e->Data);
  EXPECT_EQ(me.StartR, 0.1L);
  EXPECT_EQ(me.StartSqrR, 0.1L * 0.1L - 0.3L * 0.3L);
  EXPECT_EQ(me.StartSqrI, 2 * 0.1L * 0.3L);
  EXPECT_EQ(me.Bailout, 16.0);

  auto j = Thread(kBuiltInJulia, fpExtended, "-0.8", "0.156", "9");
  const auto& je = *reinterpret_cast<const TExtendedJuliaData*>(j->Data);
  EXPECT_EQ(je.SeedR, -0.8L);
  EXPECT_EQ(je.SeedI, 0.156L);
  EXPECT_EQ(je.Bailout, 9.0);

  auto h = Thread(kBuiltInJulia, fpHuge, "-0.8", "0.1560000000000000000000000001", "9");
  auto& hd = *reinterpret_cast<THugeBuiltInData*>(h->Data);
  ASSERT_NE(hd.ValueR, nullptr);
  EXPECT_EQ(hd.ValueR->GetText().substr(0, 4), "-0.8");
  EXPECT_EQ(hd.ValueI->GetText().substr(0, 30), "0.1560000000000000000000000001");
  EXPECT_EQ(hd.Bailout->GetFloat(), 9.0L);
  EXPECT_EQ(hd.BailoutDouble, 9.0);
  h->Formula->Finalize(h->Data, h->Config);
  EXPECT_EQ(hd.ValueR, nullptr);
  EXPECT_EQ(hd.Bailout, nullptr);
  h->Formula = nullptr;
}

TEST_F(BuiltInFormula, MissingParametersCountAsZero) {
  TFloatConfiguration config;
  alignas(16) std::uint8_t data[kBuiltInDataSize];
  std::memset(data, 0xAB, sizeof data);
  TParamList empty(&FRoot);
  BuiltInManager().GetFormula(kBuiltInJulia).Initialize(data, config, empty);
  const auto& jd = *reinterpret_cast<const TDoubleJuliaData*>(data);
  EXPECT_EQ(jd.SeedR, 0.0);
  EXPECT_EQ(jd.SeedI, 0.0);
  EXPECT_EQ(jd.Bailout, 0.0);
}

// ---- the routines against the model ----

struct TPeriodicitySetting {
  const char* Name;
  long double Factor;  // of the pixel distance; 0 is off
};
constexpr TPeriodicitySetting kPeriodicitySettings[] = {
    {"none", 0}, {"conservative", 0.25L}, {"normal", 0.5L}, {"rough", 1}};

TEST_F(BuiltInFormula, EveryPixelOfTheStandardViewsAgreesWithTheModel) {
  struct TCase {
    const char* Name;
    int Index;
    const testing::TGridView* View;
    const char* ValueR;
    const char* ValueI;
    const char* Bailout;
    std::size_t Settings;  // the first of kPeriodicitySettings
  };
  const TCase cases[] = {{"M-full", kBuiltInMandelbrot, &kMandelbrotFull, "0", "0", "4", 4},
                         {"J-full", kBuiltInJulia, &kJuliaFull, "-0.8", "0.156", "4", 4},
                         // The first iterate comes from the square of the start, computed once per thread.
                         {"M-full from 0.1 + 0.2i", kBuiltInMandelbrot, &kMandelbrotFull, "0.1", "0.2", "16", 1}};
  struct TRun {
    std::string Name;
    std::vector<TPixelResult> Results;
    std::unique_ptr<TGridRun::TModel> Model;
  };
  std::vector<TRun> runs;
  for (const TCase& c : cases) {
    for (TFloatPrecision precision : {fpDouble, fpExtended}) {
      auto thread = Thread(c.Index, precision, c.ValueR, c.ValueI, c.Bailout);
      TGridRun grid(*thread->Engine, *thread->Formula, precision, *c.View, kGridWidth, kGridHeight, kMaxIter);
      for (std::size_t i = 0; i < c.Settings; ++i) {
        const TPeriodicitySetting& setting = kPeriodicitySettings[i];
        const auto perDiff = static_cast<float>(grid.PixelDist() * setting.Factor);
        TRun run;
        run.Name = std::string(c.Name) + (precision == fpDouble ? " double " : " extended ") + setting.Name;
        run.Model = std::make_unique<TGridRun::TModel>(grid, std::stod(c.Bailout), std::stold(c.ValueR),
                                                       std::stold(c.ValueI), perDiff);
        run.Results = grid.Run(perDiff);
        runs.push_back(std::move(run));
      }
    }
  }
  for (TRun& run : runs) {
    SCOPED_TRACE(run.Name);
    const auto model = run.Model->Read();
    ASSERT_EQ(model.size(), run.Results.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < model.size() && mismatches < 5; ++i) {
      if (run.Results[i] == model[i]) continue;
      ++mismatches;
      ADD_FAILURE() << "pixel " << i % kGridWidth << ", " << i / kGridWidth << ": routine " << run.Results[i]
                    << ", model " << model[i];
    }
    // The views hold inside and outside pixels.
    EXPECT_TRUE(std::any_of(model.begin(), model.end(), [](auto& r) { return r.NumIter == kMaxIter; }));
    EXPECT_TRUE(std::any_of(model.begin(), model.end(), [](auto& r) { return r.NumIter < 5; }));
  }
}


// ---- the step counting and the bailout test ----

TEST_F(BuiltInFormula, AHundredIterationsAreTheFirstIterateAndNinetyNineSteps) {
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    SCOPED_TRACE(static_cast<int>(precision));
    auto thread = Thread(kBuiltInMandelbrot, precision);
    // Near 0.25 the orbit creeps towards 0.5: every iterate differs from its neighbours.
    const long double c = 0.25L;
    long double zr = c, zi = 0;  // the first iterate, 0^2 + c
    double dr = 0.25, di = 0;
    for (int i = 0; i < 99; ++i) {
      Step(zr, zi, c, 0.0L);
      Step(dr, di, 0.25, 0.0);
    }
    const long double expected = precision == fpDouble ? dr : zr;
    // The fast path (11 single steps, 11 blocks of 8) and single tested steps.
    for (std::int32_t perIter : {0, 1}) {
      SetRecordingSlots(thread->Record());
      const auto result = RunPixel(*thread, c, 0, 100, perIter);
      EXPECT_EQ(result.NumIter, 100);
      EXPECT_EQ(result.Z.R, expected);
      EXPECT_EQ(Calls(), (std::vector<std::string>{"in init", "out init", "in final"}));
    }
  }
}

TEST_F(BuiltInFormula, AnEscapeInsideABlockEndsAsSingleSteppingEnds) {
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    SCOPED_TRACE(static_cast<int>(precision));
    auto thread = Thread(kBuiltInMandelbrot, precision);
    // 1000 iterations: 15 single steps, then blocks from step 16 on.
    bool positions[8] = {};
    for (int k = 0; k < 400; ++k) {
      const long double re = 0.2501L + k * 0.0005L, im = k * 0.0002L;
      const auto blocks = RunPixel(*thread, re, im, 1000, 0);
      const auto single = RunPixel(*thread, re, im, 1000, 1);
      ASSERT_EQ(blocks.NumIter, single.NumIter) << re << ' ' << im;
      ASSERT_EQ(blocks.Z.R, single.Z.R);
      ASSERT_EQ(blocks.Z.I, single.Z.I);
      if (blocks.NumIter >= 16 && blocks.NumIter < 1000) positions[(blocks.NumIter - 16) % 8] = true;
    }
    EXPECT_TRUE(std::all_of(std::begin(positions), std::end(positions), [](bool b) { return b; }));
  }
}

TEST_F(BuiltInFormula, TheExtendedBailoutComparesTheUpperHalfOfTheDouble) {
  struct TCase {
    long double S;  // |c|^2 at the first step
    std::int32_t DoubleNumIter, ExtendedNumIter;
  };
  // Two iterations: the first iterate c and one step, whose s is |c|^2 against the bailout 4.
  const TCase cases[] = {{4.0L, 2, 2}, {4.000001L, 1, 2}, {4.00001L, 1, 1}, {3.999999L, 2, 2}};
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    auto thread = Thread(kBuiltInMandelbrot, precision);
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::to_string(precision) + " " + std::to_string(static_cast<double>(c.S)));
      const long double re = std::sqrt(c.S);
      const auto expected = precision == fpDouble ? c.DoubleNumIter : c.ExtendedNumIter;
      EXPECT_EQ(RunPixel(*thread, re, 0, 2, 0).NumIter, expected);
      EXPECT_EQ(RunPixel(*thread, re, 0, 2, -1).NumIter, expected);
    }
  }
}

TEST_F(BuiltInFormula, APixelBeyondTheBailoutEndsAfterOneIteration) {
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    SCOPED_TRACE(static_cast<int>(precision));
    // Mandelbrot: |c|^2 = 4.5 > 4 at the first step, which leaves z = c^2 + c.
    auto mandelbrot = Thread(kBuiltInMandelbrot, precision);
    for (std::int32_t perIter : {0, -1}) {
      SetRecordingSlots(mandelbrot->Record());
      const auto result = RunPixel(*mandelbrot, 1.5L, 1.5L, 100, perIter);
      EXPECT_EQ(result.NumIter, 1);
      EXPECT_EQ(result.Z.R, 1.5L);  // 1.5^2 - 1.5^2 + 1.5
      EXPECT_EQ(result.Z.I, 6.0L);  // 2 * 1.5 * 1.5 + 1.5
      EXPECT_EQ(Calls(), (std::vector<std::string>{"in init", "out init", "out final"}));
    }
    // Julia: the pixel itself lies beyond.
    auto julia = Thread(kBuiltInJulia, precision, "-0.8", "0.156");
    EXPECT_EQ(RunPixel(*julia, 3, 0, 100).NumIter, 1);
    EXPECT_EQ(RunPixel(*julia, 3, 0, 100, -1).NumIter, 1);
  }
}

// ---- coloring loop code ----

TEST_F(BuiltInFormula, ColoringLoopCodeSeesEveryIterateAndChangesNothingElse) {
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    SCOPED_TRACE(static_cast<int>(precision));
    auto thread = Thread(kBuiltInMandelbrot, precision);
    PCommonFractalVars fv = thread->Record();
    TGridRun grid(*thread->Engine, *thread->Formula, precision, kMandelbrotFull, 64, 36, 200);
    const auto plain = grid.Run(0);

    // The corpus's Loop_Sum adds |z| of every iterate it sees; its FINAL writes the sum as the index.
    TOutsideColoring outside(&FRoot);
    TInsideColoring inside(&FRoot);
    for (TAbstractColoring* coloring : {static_cast<TAbstractColoring*>(&outside), static_cast<TAbstractColoring*>(&inside)}) {
      coloring->FloatConfig().SetPrecision(precision);
      coloring->AssignFormula(nullptr, Corpus("Colorings.zcl"), "Loop_Sum", nullptr,
                              TFormulaAssignContext::facFormulaParameters);
      ASSERT_FALSE(coloring->ContainsErrors());
      coloring->InitializeData(fv);
    }
    ASSERT_NE(fv->OutLoopAsm, nullptr);
    ASSERT_NE(fv->InLoopAsm, nullptr);
    EXPECT_EQ(grid.Run(0), plain);
    // Periodicity checking does not apply to this path.
    EXPECT_EQ(grid.Run(1e-3f), plain);

    // The sum over the iterates z1 .. z(NumIter), in the coloring's precision.
    for (const auto& [re, im] : {std::pair{-0.5L, 0.4L}, std::pair{0.3L, 0.5L}, std::pair{-1.9L, 0.01L}}) {
      const auto result = RunPixel(*thread, re, im, 200);
      long double zr = re, zi = im, sum = 0;
      if (precision == fpDouble) zr = static_cast<double>(re), zi = static_cast<double>(im);
      for (int k = 1; k <= result.NumIter; ++k) {
        sum += zr * zr + zi * zi;
        Step(zr, zi, precision == fpDouble ? static_cast<double>(re) : re, precision == fpDouble ? static_cast<double>(im) : im);
      }
      const long double index = precision == fpDouble ? reinterpret_cast<PDoubleFractalVars>(fv)->Index
                                                      : reinterpret_cast<PExtendedFractalVars>(fv)->Index.Value();
      EXPECT_NEAR(static_cast<double>(index), static_cast<double>(sum), 1e-9 * static_cast<double>(sum)) << re << ' ' << im;
    }
    inside.FinalizeData(fv);
    outside.FinalizeData(fv);
  }
}

TEST_F(BuiltInFormula, TerminatedEndsEachPathEarly) {
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    SCOPED_TRACE(static_cast<int>(precision));
    auto thread = Thread(kBuiltInMandelbrot, precision);
    PCommonFractalVars fv = thread->Record();
    fv->Terminated = true;
    // The fast path, single tested steps, and the path with loop code.
    for (int path = 0; path < 3; ++path) {
      SetRecordingSlots(fv);
      fv->OutLoopAsm = path == 2 ? CountLoop : nullptr;
      // The loops test the flag every few hundred steps: the pixel ends long before its limit.
      const auto result = RunPixel(*thread, -0.1L, 0, 1000000, path == 1 ? 1 : 0);
      EXPECT_LT(result.NumIter, 1000);
      EXPECT_EQ(Calls().back(), "out final");
    }
    fv->OutLoopAsm = nullptr;
    fv->Terminated = false;
  }
}

TEST_F(BuiltInFormula, ANilReadInColoringLoopCodeEndsOnlyThatPixel) {
  if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind does not hand faults of generated code to the program";
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    SCOPED_TRACE(static_cast<int>(precision));
    auto thread = Thread(kBuiltInMandelbrot, precision);
    PCommonFractalVars fv = thread->Record();
    TOutsideColoring coloring(&FRoot);
    coloring.FloatConfig().SetPrecision(precision);
    coloring.AssignFormula(nullptr, std::string(ZT_TEST_DATA) + "/BuiltInColorings.zcl", "Nil_After_Ten", nullptr,
                           TFormulaAssignContext::facFormulaParameters);
    ASSERT_FALSE(coloring.ContainsErrors());
    coloring.InitializeData(fv);
    ErrorManager().ClearRunTimeMessages();
    // Outside after 2 iterations: the coloring never reaches the read.
    EXPECT_EQ(RunPixel(*thread, 1.0L, 0.5L, 100).NumIter, 2);
    EXPECT_EQ(ErrorManager().Count(), 0);
    // Inside: the eleventh call reads through nil, which ends the pixel there with the message.
    fv->NumIter = -1;
    RunPixel(*thread, -0.1L, 0, 100);
    EXPECT_EQ(fv->NumIter, -1) << "the pixel ended inside the coloring";
    ASSERT_EQ(ErrorManager().Count(), 1);
    EXPECT_EQ(ErrorManager().GetMessage(0).RunTimeError(), TRunTimeError::reNullObjectReferenceAccess);
    // The next pixel runs as before.
    EXPECT_EQ(RunPixel(*thread, 1.0L, 0.5L, 100).NumIter, 2);
    coloring.FinalizeData(fv);
    ErrorManager().ClearRunTimeMessages();
  }
}

// ---- the default routine ----

TEST_F(BuiltInFormula, TheDefaultRoutineLeavesEveryPixelOutsideAfterOneIterationWithZZero) {
  for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(static_cast<int>(precision));
    TFloatConfiguration config;
    config.SetPrecision(precision);
    config.SetDecimals(30);
    TTestEngine engine(config);
    PCommonFractalVars fv = engine.Record();
    SetRecordingSlots(fv);
    fv->OutLoop = RecordOutLoop;
    fv->NumIter = 7;
    if (precision == fpDouble) engine.DoubleRecord()->Z = {1, 2};
    if (precision == fpExtended) engine.ExtendedRecord()->Z.R = 1.0L;
    if (precision == fpHuge) engine.HugeRecord()->ZR->SetFloat(1);
    BuiltInManager().RunDefault(fv, precision);
    EXPECT_EQ(fv->NumIter, 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"out init", "out loop", "out final"}));
    if (precision == fpHuge) {
      EXPECT_EQ(engine.HugeRecord()->ZR->GetFloat(), 0);
    } else {
      EXPECT_EQ(GetZ(fv, precision).R, 0);
      EXPECT_EQ(GetZ(fv, precision).I, 0);
    }
  }
}

// ---- threads ----

// Each thread has its record and data block; the routines keep no other state. Another thread ends a long pixel
// through Terminated, as the engine's Terminate does.
class BuiltInFormulaThreads : public BuiltInFormula {};

TEST_F(BuiltInFormulaThreads, DrawTheSameViewAndTerminatedStopsARunningPixel) {
  std::vector<std::unique_ptr<TThread>> threads;
  std::vector<TGridRun> grids;
  for (int i = 0; i < 4; ++i) {
    threads.push_back(Thread(kBuiltInJulia, fpDouble, "-0.8", "0.156"));
    grids.emplace_back(*threads.back()->Engine, *threads.back()->Formula, fpDouble, kJuliaFull, 80, 45, 500);
  }
  const auto expected = grids[0].Run(0);
  std::vector<std::vector<TPixelResult>> results(threads.size());
  {
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < threads.size(); ++i)
      workers.emplace_back([&, i] { results[i] = grids[i].Run(i % 2 ? 0 : 1e-3f); });
    for (auto& worker : workers) worker.join();
  }
  for (std::size_t i = 1; i < threads.size(); i += 2) EXPECT_EQ(results[i], expected);

  // c = 0 stays inside; without Terminated it would take 2^31 - 1 steps.
  auto thread = Thread(kBuiltInMandelbrot, fpDouble);
  PCommonFractalVars fv = thread->Record();
  std::thread stopper([fv] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::atomic_ref<bool>(fv->Terminated).store(true, std::memory_order_relaxed);
  });
  const auto result = RunPixel(*thread, 0, 0, 2147483647);
  stopper.join();
  EXPECT_LT(result.NumIter, 2147483647);
}

}  // namespace
}  // namespace zt
