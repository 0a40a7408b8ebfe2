// Colorings: the default indices in the three precisions, the routines and slots of a loaded entry, oldz, the
// settings of the "inside" and "outside" sections, and the rebuild after every link.

#include "layers/Coloring.h"

#include <gtest/gtest.h>

#include <complex>

#include "compiler/tests/support/TestEngine.h"
#include "formula/ErrorManager.h"
#include "layers/tests/LayersTestFiles.h"
#include "values/AnimatedOrdinal.h"
#include "values/HugeFloat.h"

namespace zt {
namespace {

using testing::TTestEngine;
using testing::TTestParReader;

class Coloring : public test::TLayersTest {
 protected:
  // Loads an entry of the shared corpus file into a new coloring. Errors are not checked here,
  // because some tests load entries that are meant to fail. The caller owns the result.
  template <class TColoring>
  std::unique_ptr<TColoring> Assigned(const std::string& entry) {
    auto coloring = std::make_unique<TColoring>(&FRoot);
    coloring->AssignFormula(nullptr, Corpus("Colorings.zcl"), entry, nullptr,
                            TFormulaAssignContext::facFormulaParameters);
    return coloring;
  }
  // Writes the pixel into the record of the given precision, which must be the one the engine was
  // built with. The double case narrows the value.
  static void SetPixel(TTestEngine& engine, TFloatPrecision precision, long double re, long double im) {
    switch (precision) {
      case fpDouble:
        engine.DoubleRecord()->Pixel = {static_cast<double>(re), static_cast<double>(im)};
        break;
      case fpExtended:
        engine.ExtendedRecord()->Pixel.R = re;
        engine.ExtendedRecord()->Pixel.I = im;
        break;
      case fpHuge:
        engine.HugeRecord()->PixelR->SetFloat(re);
        engine.HugeRecord()->PixelI->SetFloat(im);
        break;
    }
  }
  // Reads the index back as long double, so that one comparison serves the three precisions.
  static long double Index(TTestEngine& engine, TFloatPrecision precision) {
    switch (precision) {
      case fpDouble: return engine.DoubleRecord()->Index;
      case fpExtended: return engine.ExtendedRecord()->Index.Value();
      default: return engine.HugeRecord()->Index->GetFloat();
    }
  }
};

TEST_F(Coloring, EmptyColoringsWriteTheDefaultIndexInEveryPrecision) {
  TOutsideColoring coloring(&FRoot);
  for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(precision);
    coloring.FloatConfig().SetPrecision(precision);
    TTestEngine engine(coloring.FloatConfig());
    PCommonFractalVars fv = engine.Record();
    // One full cycle for a single pixel. The coloring's data is gone after FinalizeData, but the
    // index lies in the engine's record and can still be read.
    const auto final = [&](long double re, long double im) {
      coloring.InitializeData(fv);
      SetPixel(engine, precision, re, im);
      fv->OutFinal(fv);
      coloring.FinalizeData(fv);
      EXPECT_EQ(fv->OutData, nullptr);
      return Index(engine, precision);
    };
    coloring.LoadDefault();
    engine.SetPixel(3, 0, 12, 1, 500);
    fv->NumIter = 100;
    // The factor is the single-precision 0.01: the index is 1 only up to that rounding.
    EXPECT_EQ(final(0, 0), 100 * static_cast<long double>(0.01f));
    // The single-precision 0.01 is slightly too small, so 100 iterations give about 0.99999998. A
    // factor held in higher precision would be noticed here.
    EXPECT_NE(final(0, 0), 1.0L);
    coloring.LoadBlocksColoring();
    EXPECT_EQ(final(0.1L, 0.1L), 0);
    // Leaving the cell of (0.1, 0.1) to either side changes 0 to 0.5. Truncation toward zero would
    // put -0.1 into the same cell as 0.1, so the negative case is checked as well.
    EXPECT_EQ(final(0.3L, 0.1L), 0.5L);
    EXPECT_EQ(final(-0.1L, 0.1L), 0.5L);
    coloring.LoadGradientColoring();
    // The 3 and 12 given to engine.SetPixel above make 3 / 12 = 0.25. The pixel's coordinates play
    // no part.
    EXPECT_EQ(final(0, 0), 0.25L);
    // Without loop code the loop slots stay empty; INIT is a routine that does nothing.
    coloring.InitializeData(fv);
    EXPECT_EQ(fv->OutLoop, nullptr);
    EXPECT_EQ(fv->OutLoopAsm, nullptr);
    ASSERT_NE(fv->OutInit, nullptr);
    // The slot must be callable even though there is no INIT code.
    fv->OutInit(fv);
    coloring.FinalizeData(fv);
  }
}

TEST_F(Coloring, ALoadedEntryFillsTheSlotsAndReadsItsDefaults) {
  auto coloring = Assigned<TInsideColoring>("Scaled_Count");
  ASSERT_FALSE(coloring->ContainsErrors());
  EXPECT_EQ(coloring->Caption(), "Scaled count");
  EXPECT_EQ(coloring->HelpFile(), "colorings.html");
  EXPECT_EQ(coloring->HelpTopic(), "scaled");
  EXPECT_TRUE(coloring->HelpAvailable());
  EXPECT_FALSE(coloring->RenderAllowed());
  EXPECT_EQ(coloring->ExtraDecimals(), 4);
  EXPECT_EQ(coloring->Mode(), TColoringMode::cmGradient);
  EXPECT_FALSE(coloring->UsesZ());
  TTestEngine engine(coloring->FloatConfig());
  PCommonFractalVars fv = engine.Record();
  coloring->InitializeData(fv);
  EXPECT_NE(fv->InData, nullptr);
  fv->NumIter = 50;
  fv->InFinal(fv);
  // No parameter was set, so the scale comes from the entry's defaults: 50 iterations give 1.0,
  // which is 0.02 per iteration.
  EXPECT_DOUBLE_EQ(engine.DoubleRecord()->Index, 1.0);
  coloring->FinalizeData(fv);

  EXPECT_EQ(Assigned<TOutsideColoring>("Direct_Red")->Mode(), TColoringMode::cmDirect);
  auto loop = Assigned<TOutsideColoring>("Loop_Sum");
  EXPECT_EQ(loop->ExtraDecimals(), 0);  // a negative PRECISION asks for nothing
  EXPECT_TRUE(loop->UsesZ());
  ASSERT_NE(loop->LoopRoutine(), nullptr);
  TUnifiedRegisterSet registers;
  // The size starts at 10 to show that the call adds to it and does not overwrite it. The result
  // must exceed 10 plus the routine itself, so the call reserves room for more than the bare loop
  // code.
  std::int32_t stack = 0, size = 10;
  loop->AdjustLoopRoutineData(registers, stack, size);
  EXPECT_GT(size, 10 + loop->LoopRoutine()->RoutineSize());
  // The outside coloring uses the record of the inside one. They do not collide, as one fills the
  // In slots and the other the Out slots.
  loop->InitializeData(fv);
  EXPECT_NE(fv->OutLoop, nullptr);
  EXPECT_NE(fv->OutLoopAsm, nullptr);
  loop->FinalizeData(fv);
}

TEST_F(Coloring, ALoadedInsideColoringGetsALinearTransferUnlessItsTransferIsAnimated) {
  TInsideColoring inside(&FRoot);
  // The starting value is checked first. Without it the linear transfer below could have been
  // there from construction.
  EXPECT_EQ(inside.Transfer().Value(), static_cast<int>(TColoringTransfer::trNone));
  inside.AssignFormula(nullptr, Corpus("Colorings.zcl"), "Scaled_Count", nullptr,
                       TFormulaAssignContext::facFormulaParameters);
  EXPECT_EQ(inside.Transfer().Value(), static_cast<int>(TColoringTransfer::trLinear));

  TInsideColoring animated(&FRoot);
  // The animation is compared as its whole text, because a single value would not show whether the
  // rest of it survived the load.
  SetAnimatedValueText(&animated.Transfer(), "none@#0LLsqr@#480");
  animated.AssignFormula(nullptr, Corpus("Colorings.zcl"), "Scaled_Count", nullptr,
                         TFormulaAssignContext::facFormulaParameters);
  EXPECT_EQ(GetAnimatedValueText(&animated.Transfer()), "none@#0LLsqr@#480");
}

// An inside section is read by an outside coloring, written, and read again by an inside one. The
// settings must come through both conversions.
TEST_F(Coloring, SectionsKeepTheSettingsAndTakeEitherColoringLabel) {
  const std::string file = Corpus("Colorings.zcl");
  const std::string body = "inside:\n  density=2.5 transfer=3 offset=7 repeat=0\n  filename=\"" + file +
                           "\"\n  entry=\"Scaled_Count\"\n  p_scale=0.5\n";
  TOutsideColoring outside(&FRoot);
  TTestParReader reader(body);
  outside.LoadFromPar(reader);
  // The reader records calls made to it, and a section with nothing to complain about leaves that
  // list empty.
  EXPECT_EQ(reader.Calls, std::vector<std::string>{});
  EXPECT_EQ(outside.Density().Value(), "2.5");
  EXPECT_EQ(outside.Transfer().Value(), 3);
  EXPECT_EQ(outside.Offset().Value(), 7);
  EXPECT_EQ(outside.RepeatGradient().Value(), 0);
  const std::string written = Section(outside);
  // rfind with position 0 tests for a prefix. The section is written under the coloring's own
  // label, not under the one it was read from.
  EXPECT_EQ(written.rfind("outside:", 0), 0u) << written;
  TInsideColoring inside(&FRoot);
  TTestParReader again(written);
  inside.LoadFromPar(again);
  // Apart from the label the second round must reproduce the text exactly.
  EXPECT_EQ(Section(inside), "inside:" + written.substr(std::string("outside:").size()));

  // Without "solid" a white default gives white, which is written back.
  TOutsideColoring white(&FRoot);
  TTestParReader plain("outside:\n  filename=\"" + file + "\"\n  entry=\"Scaled_Count\"\n");
  white.LoadFromParEx(plain, TRGBAColor{255, 255, 255, 255});
  // Four bytes of 255 make 0xFFFFFFFF, which the section spells in decimal as 4294967295.
  EXPECT_EQ(white.SolidColor().Value().Value(), 0xFFFFFFFFu);
  EXPECT_NE(Section(white).find("solid=4294967295"), std::string::npos) << Section(white);
  // This coloring was loaded without a default colour, and its solid colour is therefore left out
  // of the section.
  EXPECT_EQ(Section(outside).find("solid"), std::string::npos);
  // A transformation section is no coloring's.
  TOutsideColoring wrong(&FRoot);
  TTestParReader transform("transform:\n  filename=\"" + file + "\"\n  entry=\"Scaled_Count\"\n");
  EXPECT_THROW(wrong.LoadFromPar(transform), EInvalidParFile);
}

TEST_F(Coloring, EveryLinkRebuildsTheRoutinesAndTellsTheFormula) {
  auto coloring = Assigned<TOutsideColoring>("Loop_Sum");
  int assembled = 0;
  coloring->OnAssemble = [&](TObject* sender) {
    EXPECT_EQ(sender, coloring.get());
    ++assembled;
  };
  std::vector<std::string> recalculations;
  coloring->OnRecalculate = [&](TObject*, const std::string& description) { recalculations.push_back(description); };
  // A change of precision or of the iteration limit affects the compiled code, so each one causes
  // exactly one rebuild.
  coloring->FloatConfig().SetPrecision(fpExtended);
  EXPECT_EQ(assembled, 1);
  coloring->Constants().SetMaxIter(77);
  EXPECT_EQ(assembled, 2);
  coloring->Density().SetValue("3");
  coloring->Offset().SetValue(2);
  coloring->Transfer().SetValue(4);
  coloring->RepeatGradient().SetValue(0);
  // Density, offset, transfer and repetition are applied after the routine has run, so changing
  // them leaves the count at 2.
  EXPECT_EQ(assembled, 2);
  int solid = 0;
  coloring->OnSolidColorChange = [&](TObject*) { ++solid; };
  coloring->SolidColor().SetValue(TRGBAColor{1, 2, 3, 255});
  EXPECT_EQ(solid, 1);
  // The two rebuilds report an empty description and the four settings report their names. The
  // solid colour has its own event and adds no entry here.
  EXPECT_EQ(recalculations,
            (std::vector<std::string>{"", "", "Color Density", "Offset", "Transfer Function", "Repeat Gradient"}));
}

TEST_F(Coloring, APlugInMethodKeepsItsResultWhileItsLocalObjectIsReleased) {
  auto coloring = Assigned<TOutsideColoring>("Warped");
  ASSERT_FALSE(coloring->ContainsErrors());
  for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(precision);
    coloring->FloatConfig().SetPrecision(precision);
    TTestEngine engine(coloring->FloatConfig());
    PCommonFractalVars fv = engine.Record();
    coloring->InitializeData(fv);
    SetPixel(engine, precision, 0.75L, 0.5L);
    fv->OutInit(fv);
    fv->OutFinal(fv);
    // 0.75 is exact in binary, so the result can be compared for equality in each of the
    // precisions.
    EXPECT_EQ(Index(engine, precision), 0.75L);
    engine.Finish();
    coloring->FinalizeData(fv);
  }
}

TEST_F(Coloring, OldZGivesZAsItWasAfterEachIteration) {
  auto coloring = Assigned<TOutsideColoring>("Orbit_Memory");
  ASSERT_FALSE(coloring->ContainsErrors());
  // The limit exceeds the 8 iterations run below, so the history is not filled to its end.
  coloring->Constants().SetMaxIter(20);
  for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(precision);
    coloring->FloatConfig().SetPrecision(precision);
    // An orbit of z -> z^2 + c, as the formula would leave it after INIT and after each iteration.
    std::vector<std::complex<double>> orbit{{0.25, -0.5}};
    for (int i = 0; i < 12; ++i) orbit.push_back(orbit.back() * orbit.back() + std::complex<double>(-0.4, 0.3));
    const int iterations = 8;
    // The steps back cover the start value, entries within the orbit and its last one. Beyond
    // that, 9 and 15 were not reached and -1 lies before the start. Entry 9 exists in the test's
    // own orbit, so returning it would be noticed.
    for (int back : {0, 1, 5, iterations, iterations + 1, 15, -1}) {
      SCOPED_TRACE(back);
      // The cast to a reference throws if the parameter is not an integer one, so a changed corpus
      // entry fails here and not with a wrong value later.
      dynamic_cast<TIntParam&>(*coloring->GetParamFromId("back")).Value().SetValue(back);
      TTestEngine engine(coloring->FloatConfig());
      PCommonFractalVars fv = engine.Record();
      engine.SetPixel(0, 0, 1, 1, 20);
      const auto setZ = [&](std::complex<double> z) {
        if (precision == fpDouble) {
          engine.DoubleRecord()->Z = {z.real(), z.imag()};
        } else if (precision == fpExtended) {
          engine.ExtendedRecord()->Z.R = z.real();
          engine.ExtendedRecord()->Z.I = z.imag();
        } else {
          engine.HugeRecord()->ZR->SetFloat(z.real());
          engine.HugeRecord()->ZI->SetFloat(z.imag());
        }
      };
      coloring->InitializeData(fv);
      setZ(orbit[0]);
      // INIT sees the start value and each loop call sees z after one more iteration, so z has to
      // be in the record before the call.
      fv->OutInit(fv);
      for (int i = 1; i <= iterations; ++i) {
        setZ(orbit[static_cast<std::size_t>(i)]);
        fv->OutLoop(fv);
      }
      // The iteration count is set by hand because no formula runs here. FINAL is called after it
      // and must not find an old count.
      fv->NumIter = iterations;
      fv->OutFinal(fv);
      // A step outside 0 to 8 must give 0, not a stale or foreign entry.
      const std::complex<double> expected =
          back >= 0 && back <= iterations ? orbit[static_cast<std::size_t>(back)] : std::complex<double>();
      // The entry packs both parts into one index, real + 1000 * imaginary, so a wrong or swapped
      // part shows in a single number.
      EXPECT_NEAR(static_cast<double>(Index(engine, precision)), expected.real() + 1000 * expected.imag(), 1e-9);
      coloring->FinalizeData(fv);
    }
  }
}

TEST_F(Coloring, OldZOutsideFinalOrWithTwoArgumentsIsACompileErrorAtTheCall) {
  const struct {
    const char* Entry;
    TCodePosition Position;
  } cases[] = {  // rows and columns of the file, from 0
      {"Orbit_Memory_In_Loop", {37, 17}}, {"Orbit_Memory_Two_Arguments", {44, 16}}};
  for (const auto& c : cases) {
    auto coloring = Assigned<TOutsideColoring>(c.Entry);
    EXPECT_TRUE(coloring->ContainsErrors()) << c.Entry;
    // An error alone could come from elsewhere in the entry. The position proves that it is
    // reported at the oldz call.
    EXPECT_EQ(coloring->ErrorPosition().Row, c.Position.Row) << c.Entry;
    EXPECT_EQ(coloring->ErrorPosition().Column, c.Position.Column) << c.Entry;
  }
}

}  // namespace
}  // namespace zt
