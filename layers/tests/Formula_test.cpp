// The fractal formula object: what it reads of an entry (DEFAULT, SWITCH, the declared symmetry), the iteration
// settings with the automatic maximum, the "formula" section of parameter text, the working precision of the
// colorings, what each calculation thread gets, and the per-pixel routine's edge cases.

#include <gtest/gtest.h>
#include <valgrind/valgrind.h>

#include <algorithm>
#include <vector>

#include "layers/tests/FormulaTestFixture.h"
#include "layers/tests/support/GridDriver.h"

namespace zt {
namespace {

using testing::TFormulaThread;
using testing::TTestParReader;

const char* const kEntries = R"(Located {
init:
  z = 0
loop:
  z = sqr(z) + #pixel
bailout:
  |z| <= 4
default:
  title = "Somewhere"
  center = (-0.5, 0.25)
  magn = 4
  angle = 30
  stretch = 2
  skew = 5
  maxiter = 250
  periodicity = 0
  method = multipass
  perturb = false
}

Plain {
init:
  z = 0
loop:
  z = sqr(z) + #pixel
bailout:
  |z| <= 4
}

Unbounded {
init:
  z = #pixel * 0.5
loop:
  z = sqr(z) + #pixel
}

Only_Settings {
default:
  title = "Nothing to run"
}

Without_Z {
init:
  float t = 0
loop:
  t = t + real(#pixel)
bailout:
  t < 1e10
}

Mirrored(Xaxis_NoParm) {
init:
  z = @p
loop:
  z = sqr(z) + #pixel
bailout:
  |z| <= 4
default:
  complex param p
    default = (0.5, 0)
  endparam
  complex param q
    default = (0, 0)
  endparam
}

Upright(XAXIS_NOREAL) {
init:
  z = @p
loop:
  z = sqr(z) + #pixel
default:
  complex param p
    default = (0, 1)
  endparam
}

Level(xaxis_noimag) {
init:
  z = @p
loop:
  z = sqr(z) + #pixel
default:
  complex param p
    default = (0, 1)
  endparam
}

Source {
init:
  z = @start
loop:
  z = sqr(z) + #pixel + @shift
bailout:
  |z| <= @bailout
switch:
  type = "Target"
  @seed = @start
  @bailout = bailout
  @c = #pixel
  @missing = shift
default:
  complex param start
    default = (0.25, 0.5)
  endparam
  complex param shift
  endparam
  float param bailout
    default = 16
  endparam
}

Target {
init:
  z = #pixel
loop:
  z = sqr(z) + @c + @seed
bailout:
  |z| <= @bailout
default:
  complex param seed
  endparam
  complex param c
  endparam
  float param bailout
    default = 4
  endparam
}

Wrong_Predefined {
init:
  z = 0
switch:
  @p = #z
}

Wrong_Setting {
init:
  z = 0
switch:
  kind = "Target"
}

Native_Julia {
builtin:
  type = 2
default:
  title = "Native Julia"
}

Untitled_Native {
builtin:
  type = 2
}

Native_Own_Parameters {
builtin:
  type = 1
default:
  complex param start
  endparam
  float param bailout
    default = 9
  endparam
  int param extra
  endparam
}

Native_Out_Of_Range {
builtin:
  type = 3
}

Native_Unknown_Setting {
builtin:
  type = 1
  power = 3
}
)";

class Formula : public test::TFormulaTest {
 protected:
  std::vector<std::string> Recalculations() { return std::exchange(FRecalculations, {}); }
  void Record() {
    FFormula.OnRecalculate = [this](TObject*, const std::string& description) {
      FRecalculations.push_back(description);
    };
  }
  std::string FFile = FFolder.Write("formulas.zfm", kEntries);
  std::vector<std::string> FRecalculations;
};

TEST_F(Formula, DefaultSettingsGiveTheLocationTheIterationSettingsAndTheMethod) {
  std::vector<TMethod> methods;
  FFormula.OnSetMethod = [&](TObject* sender, TMethod method) {
    EXPECT_EQ(sender, &FFormula);
    methods.push_back(method);
  };
  EXPECT_EQ(FFormula.Caption(), "(None)");
  EXPECT_EQ(FFormula.MaxIter().Value(), 100);
  EXPECT_EQ(FFormula.PerCheck().Value(), pcNormal);
  Bind(FFormula, FFile, "Located");
  ASSERT_FALSE(FFormula.ContainsErrors());
  EXPECT_EQ(FFormula.Caption(), "Somewhere");
  TFormulaLocationSettings& location = FFormula.DefaultSettings();
  EXPECT_EQ(location.Center().RealValue(), "-0.5");
  EXPECT_EQ(location.Center().ImagValue(), "0.25");
  EXPECT_EQ(location.Magnification().Value(), "4");
  EXPECT_EQ(location.Angle().Value(), "30");
  EXPECT_EQ(location.Stretch().Value(), "2");
  EXPECT_EQ(location.Skew().Value(), "5");
  EXPECT_EQ(FFormula.MaxIter().Value(), 250);
  EXPECT_EQ(FFormula.PerCheck().Value(), pcNone);
  EXPECT_EQ(methods, std::vector<TMethod>{fmMultiPass});
  EXPECT_FALSE(FFormula.IsPerturbEnabled());

  // An entry without them: the location's defaults, the current settings, no method, perturbation allowed.
  Bind(FFormula, FFile, "Plain");
  EXPECT_EQ(location.Center().RealValue(), "0");
  EXPECT_EQ(location.Magnification().Value(), "1");
  EXPECT_EQ(location.Stretch().Value(), "1");
  EXPECT_EQ(FFormula.MaxIter().Value(), 250);
  EXPECT_EQ(methods.size(), 1u);
  EXPECT_TRUE(FFormula.IsPerturbEnabled());
}

TEST_F(Formula, DefaultValuesAreIgnoredWhileParameterValuesAreKept) {
  Bind(FFormula, FFile, "Located");
  FFormula.MaxIter().SetValue(500);
  FFormula.PerCheck().SetValue(pcRough);
  int methods = 0;
  FFormula.OnSetMethod = [&](TObject*, TMethod) { ++methods; };
  FFormula.ReloadSilently();
  ASSERT_FALSE(FFormula.ContainsErrors());
  EXPECT_EQ(FFormula.MaxIter().Value(), 500);
  EXPECT_EQ(FFormula.PerCheck().Value(), pcRough);
  EXPECT_EQ(methods, 0);
  // The location is the entry's all the same.
  EXPECT_EQ(FFormula.DefaultSettings().Magnification().Value(), "4");
}

// The declared symmetry holds while the complex parameters are zero in the parts that matter.
TEST_F(Formula, TheDeclaredSymmetryFollowsTheComplexParameters) {
  const struct {
    const char* Entry;
    TSymmetry Declared;
    const char *Re, *Im;  // the value of p
    TSymmetry Resolved;
  } cases[] = {
      {"Mirrored", syXAxisNoParm, "0.5", "0", syNone},  {"Mirrored", syXAxisNoParm, "0", "0", syXAxis},
      {"Upright", syXAxisNoReal, "0", "1", syXAxis},     {"Upright", syXAxisNoReal, "1", "0", syNone},
      {"Level", syXAxisNoImag, "0", "1", syNone},        {"Level", syXAxisNoImag, "1", "0", syXAxis},
      {"Plain", syNone, nullptr, nullptr, syNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Entry) + " " + (c.Re ? c.Re : "") + " " + (c.Im ? c.Im : ""));
    Bind(FFormula, FFile, c.Entry);
    ASSERT_FALSE(FFormula.ContainsErrors());
    EXPECT_EQ(FFormula.DeclaredSymmetry(), c.Declared);
    if (c.Re) SetParam("p", c.Re, c.Im);
    EXPECT_EQ(FFormula.Symmetry(), c.Resolved);
  }
}

TEST_F(Formula, TheSwitchSectionNamesTheTargetAndItsAssignments) {
  Bind(FFormula, FFile, "Source");
  ASSERT_FALSE(FFormula.ContainsErrors());
  EXPECT_TRUE(FFormula.SwitchEnabled());
  EXPECT_EQ(FFormula.SwitchTo(), "Target");
  std::vector<std::string> nodes;
  for (const TFormulaSwitchNode& node : FFormula.SwitchList().Nodes()) {
    nodes.push_back((node.Pixel ? std::string("pixel") : node.Source) + ">" + node.Destination);
  }
  // The first assignment first, then the others from the last.
  EXPECT_EQ(nodes, (std::vector<std::string>{"start>SEED", "shift>MISSING", "pixel>C", "bailout>BAILOUT"}));

  SetParam("start", "0.125", "-0.75");
  SetParam("bailout", "9");
  TInsideColoring inside(&FRoot);
  TOutsideColoring outside(&FRoot);
  TFormula target(&FRoot, inside, outside);
  Bind(target, FFile, "Target");
  TComplexValue pixel;
  pixel.SetValue("0.5", "-0.25");
  auto value = [&](const char* name) {
    TParam* param = target.GetParamFromId(name);
    if (param->Specifier() == tyFloat) return static_cast<TFloatParam*>(param)->Value().Value();
    IComplexValue& complex = static_cast<TComplexParam*>(param)->Value();
    return complex.RealValue() + "," + complex.ImagValue();
  };
  target.Switch(FFormula, pixel, false);
  EXPECT_EQ(value("seed"), "0.125,-0.75");
  EXPECT_EQ(value("bailout"), "9");
  EXPECT_EQ(value("c"), "0,0");
  target.Switch(FFormula, pixel, true);
  EXPECT_EQ(value("c"), "0.5,-0.25");
  // A formula without SWITCH section switches to nothing.
  EXPECT_FALSE(target.SwitchEnabled());
}

TEST_F(Formula, InvalidSwitchSettingsAreCompileErrors) {
  const struct {
    const char* Entry;
    const char* Line;
    std::int32_t Column;  // from 0: the predefined symbol, the setting's name
  } cases[] = {{"Wrong_Predefined", "  @p = #z\n", 7}, {"Wrong_Setting", "  kind = \"Target\"\n", 2}};
  const std::string text = kEntries;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Entry);
    Bind(FFormula, FFile, c.Entry);
    EXPECT_TRUE(FFormula.ContainsErrors());
    const auto row = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.find(c.Line)), '\n');
    EXPECT_EQ(FFormula.ErrorPosition().Row, row);
    EXPECT_EQ(FFormula.ErrorPosition().Column, c.Column);
    EXPECT_EQ(FFormula.Routine().RoutineSize(), 0);
  }
}

// 100 more iterations per doubling of the magnification beyond the deepest one reached; never fewer.
TEST_F(Formula, TheAutomaticMaximumGrowsWithTheMagnification) {
  Bind(FFormula, FFile, "Plain");
  Record();
  FFormula.AdjustMaxIter().SetValue(1);
  FFormula.Magnification().SetValue("8");
  EXPECT_EQ(FFormula.MaxIter().Value(), 400);
  FFormula.Magnification().SetValue("0.5");
  EXPECT_EQ(FFormula.MaxIter().Value(), 400);
  FFormula.Magnification().SetValue("16");
  EXPECT_EQ(FFormula.MaxIter().Value(), 500);
  EXPECT_EQ(Recalculations(), (std::vector<std::string>{"", "", ""}));
  // A change by the user is the new base.
  FFormula.MaxIter().SetValue(200);
  EXPECT_EQ(Recalculations(), std::vector<std::string>{"Maximum Iterations"});
  FFormula.Magnification().SetValue("32");
  EXPECT_EQ(FFormula.MaxIter().Value(), 300);
  // Switched off, the maximum stays.
  FFormula.AdjustMaxIter().SetValue(0);
  FFormula.Magnification().SetValue("1e6");
  EXPECT_EQ(FFormula.MaxIter().Value(), 300);
}

// Far beyond the base the sum passes the largest integer: it is held there instead of wrapping.
TEST_F(Formula, TheAutomaticMaximumStopsAtTheLargestMaximum) {
  Bind(FFormula, FFile, "Plain");
  FFormula.MaxIter().SetValue(2147400000);
  FFormula.AdjustMaxIter().SetValue(1);
  FFormula.Magnification().SetValue("1e300");
  EXPECT_EQ(FFormula.MaxIter().Value(), 2147483647);
  if (RUNNING_ON_VALGRIND) return;  // valgrind computes 80-bit values in double, where 1e4000 is infinite
  // Magnifications beyond the range of doubles count as well.
  FFormula.MaxIter().SetValue(100);
  FFormula.Magnification().SetValue("1e4000");
  EXPECT_EQ(FFormula.MaxIter().Value(), 1229213);
  FFormula.Magnification().SetValue("1e4900");
  EXPECT_GT(FFormula.MaxIter().Value(), 1229213);
}

TEST_F(Formula, TheFormulaSectionKeepsTheIterationSettings) {
  const std::string body = "formula:\n  maxiter=750 percheck=1 adjust=yes perturbprecision=2\n  filename=\"" + FFile +
                           "\"\n  entry=\"Plain\"\n";
  TTestParReader reader(body);
  FFormula.LoadFromPar(reader);
  EXPECT_EQ(reader.Calls, std::vector<std::string>{});
  EXPECT_EQ(FFormula.MaxIter().Value(), 750);
  EXPECT_EQ(FFormula.PerCheck().Value(), pcConservative);
  EXPECT_EQ(FFormula.AdjustMaxIter().Value(), 1);
  EXPECT_EQ(FFormula.PerturbPrecision().Value(), 2);
  const std::string written = Unwrapped(Section(FFormula));
  EXPECT_EQ(written.rfind("formula:", 0), 0u) << written;
  for (const char* item : {"maxiter=750", "percheck=conservative", "adjust=yes", "perturbprecision=veryfast"}) {
    EXPECT_NE(written.find(item), std::string::npos) << item << " in " << written;
  }
  // The defaults: only the maximum is written.
  TInsideColoring inside(&FRoot);
  TOutsideColoring outside(&FRoot);
  TFormula other(&FRoot, inside, outside);
  TTestParReader plain("formula:\n  filename=\"" + FFile + "\"\n  entry=\"Plain\"\n");
  other.LoadFromPar(plain);
  const std::string defaults = Unwrapped(Section(other));
  EXPECT_NE(defaults.find("maxiter=100"), std::string::npos) << defaults;
  for (const char* key : {"percheck", "adjust", "perturbprecision"}) {
    EXPECT_EQ(defaults.find(key), std::string::npos) << key << " in " << defaults;
  }
}

// A maximum the formula cannot take refuses the whole section, whether the number does not convert or lies below
// the minimum of 1; in an animated text every key counts. The formula keeps the maximum it had.
TEST_F(Formula, AMaximumBelowOneOrNotANumberRefusesTheFormulaSection) {
  for (const char* value : {"-7", "0", "2147483648", "abc", "250@#0NN0@#160"}) {
    SCOPED_TRACE(value);
    TInsideColoring inside(&FRoot);
    TOutsideColoring outside(&FRoot);
    TFormula formula(&FRoot, inside, outside);
    formula.MaxIter().SetValue(321);
    TTestParReader reader("formula:\n  maxiter=" + std::string(value) + "\n  filename=\"" + FFile +
                          "\"\n  entry=\"Plain\"\n");
    EXPECT_THROW(formula.LoadFromPar(reader), EInvalidParFile);
    EXPECT_EQ(formula.MaxIter().Value(), 321);
  }
  TTestParReader reader("formula:\n  maxiter=1\n  filename=\"" + FFile + "\"\n  entry=\"Plain\"\n");
  FFormula.LoadFromPar(reader);
  EXPECT_EQ(FFormula.MaxIter().Value(), 1);
}

// In arbitrary precision the colorings (and the z and pixel the formula stores for them) work in double precision,
// in extended precision from magnification 1e300 on; otherwise in the layer's precision.
TEST_F(Formula, TheWorkingPrecisionOfTheColoringsFollowsTheMagnification) {
  Bind(FFormula, FFile, "Plain");
  const struct {
    TFloatPrecision Layer;
    const char* Magnification;
    TFloatPrecision Expected;
  } cases[] = {{fpHuge, "1e299", fpDouble},
               {fpHuge, "1e300", fpExtended},
               {fpHuge, "1", fpDouble},
               {fpExtended, "1e300", fpExtended},
               {fpDouble, "1e300", fpDouble}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Magnification) + " " + std::to_string(c.Layer));
    Prepare(c.Layer, c.Magnification);
    EXPECT_EQ(FFormula.PerturbFloatConfig().Precision(), c.Expected);
  }
  // The colorings get the pixel in their precision.
  Prepare(fpHuge, "1e300");
  TFormulaThread thread(FFormula);
  auto grid = thread.Grid(testing::kMandelbrotFull, 4, 4, 10);
  grid.SetPixel(1, 2);
  thread.Run();
  EXPECT_EQ(reinterpret_cast<PExtendedFractalVars>(thread.Record())->Pixel.R.Value(), grid.Re(1));
  EXPECT_EQ(reinterpret_cast<PExtendedFractalVars>(thread.Record())->Pixel.I.Value(), grid.Im(2));
}

TEST_F(Formula, EachThreadGetsTheLimitsAndTheInstanceData) {
  Bind(FFormula, FFile, "Plain");
  FFormula.MaxIter().SetValue(321);
  FFormula.PerCheck().SetValue(pcRough);
  for (auto [precision, maxDiff] : {std::pair{0, 1e-5}, {1, 0.1}, {2, 100.0}}) {
    FFormula.PerturbPrecision().SetValue(precision);
    TFormulaThread thread(FFormula);
    PCommonFractalVars fv = thread.Record();
    EXPECT_EQ(fv->MaxIter, 321);
    EXPECT_EQ(fv->PerCheck, pcRough);
    EXPECT_EQ(fv->PerturbMaxDiff, maxDiff);
    EXPECT_EQ(fv->PerturbPrecision, fpDouble);
  }
  // Periodicity checking compares z: a formula that never reads it runs without.
  Bind(FFormula, FFile, "Without_Z");
  ASSERT_FALSE(FFormula.ContainsErrors());
  EXPECT_GT(FFormula.DataSize(), 0);
  TFormulaThread thread(FFormula);
  EXPECT_EQ(thread.Record()->PerCheck, pcNone);
  EXPECT_NE(thread.Record()->FormData, nullptr);
}

// Without BAILOUT only the maximum ends the loop: every pixel is inside unless periodicity ends it earlier.
TEST_F(Formula, AnEntryWithoutBailoutIteratesEveryPixelToTheMaximum) {
  Bind(FFormula, FFile, "Unbounded");
  ASSERT_FALSE(FFormula.ContainsErrors());
  FFormula.MaxIter().SetValue(50);
  for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(precision);
    Prepare(precision);
    TFormulaThread thread(FFormula);
    auto grid = thread.Grid(testing::kMandelbrotFull, 8, 6, 50);
    grid.ForEach([&](std::int32_t, std::int32_t) { EXPECT_EQ(thread.Run(), 50); });
  }
}

std::vector<std::string> ParamNames(TFormula& formula) {
  std::vector<std::string> names;
  for (int i = 0; i < formula.Params().Count(); ++i) names.push_back(formula.Params().GetParam(i).Info().Name());
  return names;
}

// A BUILTIN section alone selects the built-in with its own parameters, each once, captioned by TITLE or the
// entry name; the built-in's data size; no routine of compiled code.
TEST_F(Formula, ABuiltInSectionSelectsTheNativeFormula) {
  Bind(FFormula, FFile, "Native_Julia");
  ASSERT_FALSE(FFormula.ContainsErrors());
  EXPECT_EQ(FFormula.BuiltIn(), 1);
  EXPECT_EQ(FFormula.Caption(), "Native Julia");
  EXPECT_EQ(ParamNames(FFormula), (std::vector<std::string>{"seed", "bailout"}));
  EXPECT_EQ(FFormula.DataSize(), 128);
  EXPECT_EQ(FFormula.Routine().RoutineSize(), 0);
  // A second compiler of the entry shares the parsed front end, whose parameters are there already.
  TInsideColoring inside(&FRoot);
  TOutsideColoring outside(&FRoot);
  TFormula second(&FRoot, inside, outside);
  Bind(second, FFile, "Native_Julia");
  EXPECT_EQ(ParamNames(second), (std::vector<std::string>{"seed", "bailout"}));
  FFormula.ReloadSilently();
  EXPECT_EQ(ParamNames(FFormula), (std::vector<std::string>{"seed", "bailout"}));
  // A relink (another precision) keeps the built-in.
  FFormula.FloatConfig().SetPrecision(fpExtended);
  EXPECT_EQ(FFormula.BuiltIn(), 1);
  EXPECT_EQ(FFormula.DataSize(), 128);

  Bind(FFormula, FFile, "Untitled_Native");
  EXPECT_EQ(FFormula.Caption(), "Untitled_Native");
  // Parameters of its own replace the built-in's.
  Bind(FFormula, FFile, "Native_Own_Parameters");
  EXPECT_EQ(FFormula.BuiltIn(), 0);
  EXPECT_EQ(ParamNames(FFormula), (std::vector<std::string>{"start", "bailout", "extra"}));
  // Another entry is no built-in.
  Bind(FFormula, FFile, "Plain");
  EXPECT_EQ(FFormula.BuiltIn(), -1);
  EXPECT_GT(FFormula.Routine().RoutineSize(), 0);
}

TEST_F(Formula, InvalidBuiltInSettingsAreCompileErrors) {
  for (const char* entry : {"Native_Out_Of_Range", "Native_Unknown_Setting"}) {
    SCOPED_TRACE(entry);
    Bind(FFormula, FFile, entry);
    EXPECT_TRUE(FFormula.ContainsErrors());
    EXPECT_EQ(FFormula.Routine().RoutineSize(), 0);
  }
}

// The Julia built-in in double and extended precision: a pixel beyond the bailout ends after one iteration.
TEST_F(Formula, TheBuiltInRunsForEachThread) {
  Bind(FFormula, FFile, "Native_Julia");
  SetParam("seed", "-0.8", "0.156");
  for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(precision);
    Prepare(precision);
    TFormulaThread thread(FFormula);
    auto grid = thread.Grid(testing::kJuliaFull, 16, 9, 100);
    int inside = 0;
    grid.ForEach([&](std::int32_t x, std::int32_t y) {
      const std::int32_t n = thread.Run();
      inside += n == 100;
      if (grid.Re(x) * grid.Re(x) + grid.Im(y) * grid.Im(y) > 4) {
        EXPECT_EQ(n, 1);
      }
    });
    EXPECT_GT(inside, 0);
  }
}

// LoadMandelbrot: the built-in without a file, announced like a compile. The parameters change only between a
// compile's start and its end, while the owner keeps the code stopped.
TEST_F(Formula, LoadMandelbrotMakesTheBuiltInMandelbrot) {
  Bind(FFormula, FFile, "Located");
  std::vector<std::string> events;
  int open = 0;
  std::vector<std::string> namesWhileRunning = ParamNames(FFormula);
  FFormula.OnStartCompile = [&](TObject*) {
    events.push_back("start");
    if (open++ == 0) {
      EXPECT_EQ(ParamNames(FFormula), namesWhileRunning);
    }
  };
  FFormula.OnRecalculate = [&](TObject*, const std::string& description) { events.push_back("recalculate " + description); };
  FFormula.OnEndCompile = [&](TObject*) {
    events.push_back("end");
    if (--open == 0) namesWhileRunning = ParamNames(FFormula);
  };
  FFormula.LoadMandelbrot();
  EXPECT_EQ(open, 0);
  EXPECT_FALSE(FFormula.None());
  EXPECT_EQ(FFormula.BuiltIn(), 0);
  EXPECT_EQ(FFormula.Caption(), "Mandelbrot: Z = Z^2 + C");
  EXPECT_EQ(ParamNames(FFormula), (std::vector<std::string>{"start", "bailout"}));
  EXPECT_EQ(static_cast<TFloatParam*>(FFormula.GetParamFromId("bailout"))->Value().Value(), "4");
  EXPECT_EQ(FFormula.DataSize(), 128);
  EXPECT_EQ(FFormula.Routine().RoutineSize(), 0);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.back(), "end");
  EXPECT_NE(std::find(events.begin(), events.end(), "recalculate "), events.end());
  // |c|^2 above the bailout: one iteration, z = c^2 + c.
  Prepare(fpDouble);
  TFormulaThread thread(FFormula);
  thread.Engine().SetPixel(0, 0, 1, 1, 50);
  reinterpret_cast<PDoubleFractalVars>(thread.Record())->Pixel = {2.0, 1.0};
  EXPECT_EQ(thread.Run(), 1);
  const TDoubleComplex z = reinterpret_cast<PDoubleFractalVars>(thread.Record())->Z;
  EXPECT_EQ(z.R, 2.0 * 2.0 - 1.0 * 1.0 + 2.0);
  EXPECT_EQ(z.I, 2 * 2.0 * 1.0 + 1.0);
  // Binding an entry again leaves the built-in.
  Bind(FFormula, FFile, "Plain");
  EXPECT_EQ(FFormula.BuiltIn(), -1);
}

// Without INIT and LOOP code every pixel is outside after one iteration with z = 0, in every precision.
TEST_F(Formula, AFormulaWithoutCodeRunsTheDefaultRoutine) {
  Bind(FOutside, Corpus("Colorings.zcl"), "Scaled_Count");
  for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(precision);
    Prepare(precision);
    TFormulaThread thread(FFormula);
    auto grid = thread.Grid(testing::kMandelbrotFull, 4, 3, 100);
    grid.ForEach([&](std::int32_t, std::int32_t) {
      EXPECT_EQ(thread.Run(), 1);
      // The outside coloring's FINAL: its scale times NumIter.
      if (precision == fpDouble) {
        EXPECT_EQ(reinterpret_cast<PDoubleFractalVars>(thread.Record())->Index, 0.02);
      }
    });
  }
  Bind(FFormula, FFile, "Only_Settings");
  Prepare(fpDouble);
  TFormulaThread thread(FFormula);
  thread.Engine().SetPixel(0, 0, 1, 1, 100);
  reinterpret_cast<PDoubleFractalVars>(thread.Record())->Z = {5, 5};
  EXPECT_EQ(thread.Run(), 1);
  EXPECT_EQ(reinterpret_cast<PDoubleFractalVars>(thread.Record())->Z.R, 0);
}

// An empty formula, and an entry without INIT and LOOP, leave no code of an earlier entry to run.
TEST_F(Formula, AFormulaWithoutInitAndLoopHasNoRoutine) {
  EXPECT_EQ(FFormula.Routine().RoutineSize(), 0);
  Bind(FFormula, FFile, "Plain");
  EXPECT_GT(FFormula.Routine().RoutineSize(), 0);
  Bind(FFormula, FFile, "Only_Settings");
  ASSERT_FALSE(FFormula.ContainsErrors());
  EXPECT_EQ(FFormula.Routine().RoutineSize(), 0);
  Bind(FFormula, FFile, "Plain");
  FFormula.LoadDefault();
  EXPECT_EQ(FFormula.Routine().RoutineSize(), 0);
}

}  // namespace
}  // namespace zt
