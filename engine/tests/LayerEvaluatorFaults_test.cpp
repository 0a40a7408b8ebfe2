// What a layer strip does when its formula fails: out of memory and stack overflow end the strip with the
// formula's run-time error, reported once; a read through nil ends only the pixel.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "compiler/runtime/ImageClass.h"
#include "compiler/StorageAllocator.h"
#include "engine/tests/LayerFixture.h"
#include "formula/ErrorManager.h"
#include "platform/GeneratedCode.h"
#include "platform/tests/CodeProbes.h"

namespace zt::layer_evaluator_faults {
namespace {

constexpr std::int32_t kWidth = 16, kHeight = 9;

class LayerEvaluatorFaults : public test::TLayerTest {
 protected:
  LayerEvaluatorFaults() {
    InitializeImageClass();
    ErrorManager().ClearRunTimeMessages();
  }
  ~LayerEvaluatorFaults() override { ErrorManager().ClearRunTimeMessages(); }

  void Load(const char* entry, TFloatPrecision precision) {
    FFormula.AssignFormula(nullptr, ZT_TEST_DATA "/Faults.zfm", entry, nullptr,
                           TFormulaAssignContext::facFormulaParameters);
    ASSERT_FALSE(FFormula.ContainsErrors()) << entry;
    FFormula.PerCheck().SetValue(pcNone);
    Prepare(precision, kWidth, kHeight, 100);
  }
};

TEST_F(LayerEvaluatorFaults, OutOfMemoryAndStackOverflowEndTheStripWithARunTimeErrorReportedOnce) {
  struct TCase {
    const char* Entry;
    TRunTimeError Error;
    const char* Text;
  };
  // A dynamic array grown beyond every limit (compiled code), instance data beyond the address space
  // (AllocData, before the first pixel), an object beyond it, a runaway recursion, a frame of 2 GiB.
  const TCase cases[] = {{"Grow_Beyond_Memory", TRunTimeError::reOutOfMemory, "Out of memory"},
                         {"Hold_Beyond_Memory", TRunTimeError::reOutOfMemory, "Out of memory"},
                         {"Object_Beyond_Memory", TRunTimeError::reOutOfMemory, "Out of memory"},
                         {"Recurse_Forever", TRunTimeError::reStackOverflow, "Stack overflow"},
                         {"Frame_Beyond_Stack", TRunTimeError::reStackOverflow, "Stack overflow"}};
  // Only the memory itself limits the instance data.
  struct TStorageLimit {
    TStorageLimit() { SetStorageLimit(std::numeric_limits<std::int64_t>::max()); }
    ~TStorageLimit() { SetStorageLimit(Saved); }
    std::int64_t Saved = StorageLimit();
  } storageLimit;
  for (const TCase& c : cases) {
    for (TFloatPrecision precision : {fpDouble, fpExtended}) {
      SCOPED_TRACE(std::string(c.Entry) + (precision == fpDouble ? " double" : " extended"));
      Load(c.Entry, precision);
      FFormula.SetRunTimeError(TRunTimeError::reNone);
      const std::int32_t before = ErrorManager().Count();
      // A small stack keeps the runaway recursion short (ThreadSanitizer takes half a megabyte of it before the
      // strip starts).
      test::RunOnSmallStack(2048 * 1024, [&] { Strip(fmLinear)->Compute(); });
      EXPECT_EQ(FFormula.RunTimeError(), c.Error);
      ASSERT_EQ(ErrorManager().Count(), before + 1);
      const TCompilerMessage message = ErrorManager().GetMessage(before);
      EXPECT_EQ(message.RunTimeError(), c.Error);
      EXPECT_EQ(message.Text(), c.Text);
      // The strip ended at its first pixel.
      EXPECT_EQ(FStatistics.Processed(), 0);
      ErrorManager().ClearRunTimeMessages();
    }
  }
}

// Objects of 4 GiB (made on every pixel, only their first and last pages touched) and expressions that keep a
// method's result waiting while they read a field or call again calculate the image of the plain formula, in
// every precision their classes allow.
TEST_F(LayerEvaluatorFaults, LargeObjectsAndPendingMethodResultsCalculateTheirImage) {
  struct TCase {
    const char* Entry;
    TFloatPrecision Precision;
  };
  const TCase cases[] = {{"Vast_Object", fpDouble},      {"Vast_Object", fpExtended},
                         {"Pending_Results", fpDouble}, {"Pending_Results", fpExtended},
                         {"Pending_Results", fpHuge}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Entry) + " in precision " + std::to_string(c.Precision));
    auto image = [&](const char* entry) {
      FFormula.AssignFormula(nullptr, ZT_TEST_DATA "/Objects.zfm", entry, nullptr,
                             TFormulaAssignContext::facFormulaParameters);
      EXPECT_FALSE(FFormula.ContainsErrors()) << entry;
      FFormula.PerCheck().SetValue(pcNone);
      Prepare(c.Precision, kWidth, kHeight, 100, "-0.75", "0", "1", c.Precision == fpHuge ? 30 : 0);
      Strip(fmLinear)->Compute();
      EXPECT_EQ(FFormula.RunTimeError(), TRunTimeError::reNone);
      EXPECT_EQ(FStatistics.Processed(), kWidth * kHeight);
      return Pixels();
    };
    const std::int32_t before = ErrorManager().Count();
    const std::vector<std::uint8_t> plain = image("Plain");
    EXPECT_EQ(image(c.Entry), plain);
    EXPECT_EQ(ErrorManager().Count(), before);
  }
}

TEST_F(LayerEvaluatorFaults, AReadThroughNilOnEveryPixelEndsEachPixelAndTheStripFinishes) {
  Load("Peek_Through_Nil", fpDouble);
  const std::int32_t before = ErrorManager().Count();
  Strip(fmLinear)->Compute();
  EXPECT_EQ(FStatistics.Processed(), kWidth * kHeight);
  EXPECT_EQ(FFormula.RunTimeError(), TRunTimeError::reNone);
  const std::int32_t messages = ErrorManager().Count() - before;
  const std::int32_t limit = TErrorReportSettings::kDefaultRunTimeMessageCount;
  ASSERT_GT(kWidth * kHeight, limit + 1);
  // The messages up to the count and the line that says there were more.
  EXPECT_EQ(messages, limit + 2);
  EXPECT_EQ(ErrorManager().GetMessage(before).Text(), "Null object reference access");
  EXPECT_EQ(ErrorManager().GetMessage(before + limit).Text(), "Null object reference access");
  EXPECT_EQ(ErrorManager().GetMessage(before + limit + 1).Text(), TErrorManager::kTooManyMessages);
}

// A layer evaluator whose pixels raise the access violation that any fault of compiled code other than a read
// through nil becomes (the formula language checks every object access, so no formula text reaches one).
class TFaultingEvaluator : public TStripEvaluator {
 public:
  TFaultingEvaluator(std::unique_ptr<TLayerEvaluator> inner, std::int32_t goodPixels)
      : FInner(std::move(inner)), FGoodPixels(goodPixels) {}
  void Run(TCompute& strip, void (*pass)(TCompute& strip)) override { FInner->Run(strip, pass); }
  void ComputePixel(std::int32_t x, std::int32_t y) override {
    if (FGoodPixels-- == 0) throw platform::EAccessViolation(nullptr, nullptr, true);
    FInner->ComputePixel(x, y);
  }
  TFloatColor ComputeSample(std::int32_t x, std::int32_t y, std::int32_t divX, std::int32_t divY) override {
    return FInner->ComputeSample(x, y, divX, divY);
  }
  void Terminate() override { FInner->Terminate(); }

 private:
  std::unique_ptr<TLayerEvaluator> FInner;
  std::int32_t FGoodPixels;
};

// Other faults are defects of the program: they leave the strip, which reports nothing, and the strip's per-pixel
// data is released on the way.
TEST_F(LayerEvaluatorFaults, AnAccessViolationPropagates) {
  Load("Peek_Through_Nil", fpDouble);
  auto evaluator = std::make_unique<TLayerEvaluator>(FMapping, FFormula, FInside, FOutside);
  const PCommonFractalVars record = evaluator->Record();
  auto strip = CreateCompute(fmLinear, std::make_unique<TFaultingEvaluator>(std::move(evaluator), 5), FImage, FList,
                             FStatistics);
  strip->SetArea({0, 0, kWidth, kHeight});
  const std::int32_t before = ErrorManager().Count();
  EXPECT_THROW(strip->Compute(), platform::EAccessViolation);
  EXPECT_EQ(FFormula.RunTimeError(), TRunTimeError::reNone);
  // The five pixels before report their nil reads, nothing more.
  EXPECT_EQ(ErrorManager().Count(), before + 5);
  EXPECT_EQ(record->InsideMapper, nullptr);
  EXPECT_EQ(record->OutsideMapper, nullptr);
}

}  // namespace
}  // namespace zt::layer_evaluator_faults
