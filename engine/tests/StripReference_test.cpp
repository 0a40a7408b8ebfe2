// Linear strips of the standard views through the layer's mapping, formula and default colorings, with the
// built-in and the compiled Mandelbrot and Julia in both precisions, equal pixel for pixel to the reference
// (data/strip_reference.py) put together from the layer tests' models. Built-ins and compiled code count an
// escape before the first step differently, so each is compared only with its own model.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/tests/LayerFixture.h"
#include "engine/tests/support/StripModelInput.h"
#include "formula/parameters/Params.h"
#include "formula/tests/support/TestCorpus.h"
#include "layers/LocationMapper.h"

namespace zt::strip_reference {
namespace {

constexpr std::int32_t kWidth = 320, kHeight = 180, kMaxIter = 1000;

class StripReference : public test::TLayerTest {
 protected:
  struct TCase {
    bool Compiled;
    bool Julia;
  };

  void Load(const TCase& c) {
    if (c.Compiled || c.Julia) {
      const std::string file = c.Compiled ? testing::CorpusFolder() + "/Fractals.zfm" : ZT_TEST_DATA "/Native.zfm";
      FFormula.AssignFormula(nullptr, file, c.Compiled ? (c.Julia ? "Julia" : "Mandelbrot") : "Native_Julia",
                             nullptr, TFormulaAssignContext::facFormulaParameters);
    } else {
      FFormula.LoadMandelbrot();
    }
    ASSERT_FALSE(FFormula.ContainsErrors());
    FFormula.PerCheck().SetValue(pcNone);
    SetParam("bailout", "4");
    if (c.Julia) {
      SetParam("seed", "-0.8", "0.156");
      if (c.Compiled) SetParam("power", "2");
    } else {
      SetParam("start", "0", "0");
    }
  }

  void SetParam(const char* name, const char* re, const char* im = nullptr) {
    TParam* param = FFormula.GetParamFromId(name);
    ASSERT_NE(param, nullptr) << name;
    if (im)
      static_cast<TComplexParam*>(param)->Value().SetValue(re, im);
    else
      static_cast<TFloatParam*>(param)->Value().SetValue(re);
  }

  // The reference's input for the prepared layer.
  std::string ModelInput(const TCase& c, TFloatPrecision precision) {
    std::ostringstream input;
    input << (precision == fpDouble ? "double " : "extended ") << (c.Compiled ? "compiled " : "builtin ")
          << (c.Julia ? "julia " : "mandelbrot ") << kMaxIter << ' ' << kWidth << ' ' << kHeight << " 4 "
          << (c.Julia ? "-0.8 0.156" : "0 0") << '\n';
    if (precision == fpDouble)
      input << testing::ModelLocationLine(dynamic_cast<const TDoubleMapper&>(FMapping.Mapper()).Location()) << '\n';
    else
      input << testing::ModelLocationLine(dynamic_cast<const TExtendedMapper&>(FMapping.Mapper()).Location()) << '\n';
    input << testing::ModelColoringLine(FInside) << testing::ModelColoringLine(FOutside);
    return input.str();
  }
};

// The reference of every case runs beside the others; each is read when its strip is done.
class TReferenceRun {
 public:
  explicit TReferenceRun(const std::string& input) {
    static int counter = 0;
    FInput = std::filesystem::temp_directory_path() /
             ("zt_strip_reference_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::ofstream(FInput) << input;
    const std::string command = "/usr/bin/python3 '" ZT_TEST_DATA "/strip_reference.py' '" ZT_SOURCE_DIR
                                "/layers/tests/data' < '" +
                                FInput.string() + "'";
    FPipe = ::popen(command.c_str(), "r");
  }
  TReferenceRun(const TReferenceRun&) = delete;
  TReferenceRun& operator=(const TReferenceRun&) = delete;
  ~TReferenceRun() {
    if (FPipe) ::pclose(FPipe);
    std::filesystem::remove(FInput);
  }

  std::vector<int> Read() {
    std::vector<int> entries;
    int entry = 0;
    while (FPipe && std::fscanf(FPipe, "%d", &entry) == 1) entries.push_back(entry);
    return entries;
  }

 private:
  std::filesystem::path FInput;
  FILE* FPipe = nullptr;
};

TEST_F(StripReference, LinearStripsOfTheStandardViewsEqualTheModelPixelForPixel) {
  struct TRun {
    std::string Name;
    bool Julia;
    std::unique_ptr<TReferenceRun> Reference;
    std::vector<std::uint16_t> Pixels;
  };
  std::vector<TRun> runs;
  const TCase cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const TCase& c : cases) {
    // M-full: re -2.5 .. 1, im -1.25 .. 1.25; J-full: re -1.6 .. 1.6, im -0.9 .. 0.9.
    FMapping.Stretch().SetValue(c.Julia ? "1" : "1.26984126984126984127");
    for (TFloatPrecision precision : {fpDouble, fpExtended}) {
      TRun run{std::string(c.Compiled ? "compiled " : "built-in ") + (c.Julia ? "J-full " : "M-full ") +
                   (precision == fpDouble ? "double" : "extended"),
               c.Julia, nullptr, {}};
      SCOPED_TRACE(run.Name);
      Load(c);
      if (HasFatalFailure()) return;
      if (c.Julia)
        Prepare(precision, kWidth, kHeight, kMaxIter, "0", "0", "1.66666666666666666667");
      else
        Prepare(precision, kWidth, kHeight, kMaxIter, "-0.75", "0", "1.2");
      run.Reference = std::make_unique<TReferenceRun>(ModelInput(c, precision));
      Strip(fmLinear)->Compute();
      for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x) run.Pixels.push_back(IndexAt(x, y));
      runs.push_back(std::move(run));
    }
  }
  for (TRun& run : runs) {
    SCOPED_TRACE(run.Name);
    const std::vector<int> model = run.Reference->Read();
    ASSERT_EQ(model.size(), run.Pixels.size());
    int mismatches = 0, inside = 0;
    for (std::size_t i = 0; i < model.size(); ++i) {
      inside += model[i] == kInsideSolidIndex;
      if (run.Pixels[i] == model[i]) continue;
      if (++mismatches <= 5)
        ADD_FAILURE() << "pixel " << i % kWidth << ", " << i / kWidth << ": " << run.Pixels[i] << ", model "
                      << model[i];
    }
    EXPECT_EQ(mismatches, 0);
    // Both views hold the set (J-full only a few pixels of it) and many outside shades.
    EXPECT_GT(inside, run.Julia ? 10 : 500);
    EXPECT_LT(inside, kWidth * kHeight / 2);
  }
}

}  // namespace
}  // namespace zt::strip_reference
