/*
 * Sets up a layer's objects from the test data, describes them as a job text and calculates or
 * serializes strips with them locally, which gives tests bytes to hold against an engine's answer.
 * Prepare comes before LocalStrip, and the strip that returns is what JobText, StartData and
 * StripData take. SavedData inflates an engine's output, as StripData's bytes are not compressed.
 * The recording owner shares its count and log between threads under one mutex.
 */
#include "network/tests/ServerFixture.h"

#include "compiler/FormulaConstants.h"
#include "engine/calculation/LayerEvaluator.h"
#include "foundation/AnsiCodePage.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/streams/Stream.h"
#include "formula/language/FloatConfiguration.h"
#include "layers/ConvertTable.h"
#include "layers/Transform.h"
#include "network/NetworkJobText.h"
#include "network/tests/CompressedBytes.h"

namespace zt::test {

void TRecordingOwner::EngineFinished() {
  const std::lock_guard lock(FSection);
  ++FFinished;
  FChanged.notify_all();
}

void TRecordingOwner::Log(const std::string& msg) {
  const std::lock_guard lock(FSection);
  FLog.push_back(msg);
}

bool TRecordingOwner::WaitFinished(int count) {
  std::unique_lock lock(FSection);
  // The predicate is tested before the first wait, so ends reported earlier count too. The total
  // is never reset: after one end, a test waits for the next with 2.
  return FChanged.wait_for(lock, std::chrono::minutes(1), [&] { return FFinished >= count; });
}

int TRecordingOwner::Finished() {
  const std::lock_guard lock(FSection);
  return FFinished;
}

std::vector<std::string> TRecordingOwner::LogLines() {
  const std::lock_guard lock(FSection);
  return FLog;
}

TJobLayerParts::TJobLayerParts() {
  // The search paths belong to the configuration manager, not to this object, so the old ones are
  // kept for the destructor to put back.
  FSavedSearchPaths = ConfigManager()->Folder().SearchPaths();
  ConfigManager()->Folder().SetSearchPaths(ZT_TEST_DATA);
  // Either coloring asks the formula to assemble, as the formula was built with both. The handlers
  // hold this, so the object must stay in place.
  FInside.OnAssemble = [this](TObject*) { FFormula.Assemble(); };
  FOutside.OnAssemble = [this](TObject*) { FFormula.Assemble(); };
  FFormula.AssignFormula(nullptr, "My Job Formulas.zfm", "Mandel", nullptr,
                         TFormulaAssignContext::facFormulaParameters);
  FMapping.AddTransform(FMapping.NewTransform())
      .AssignFormula(nullptr, "Job Transforms.zxf", "Shift_Right", nullptr,
                     TFormulaAssignContext::facFormulaParameters);
}

TJobLayerParts::~TJobLayerParts() { ConfigManager()->Folder().SetSearchPaths(FSavedSearchPaths); }

TServerJobTest::TServerJobTest() {
  FOutside.AssignFormula(nullptr, "Job Colorings.zcl", "Banded", nullptr,
                         TFormulaAssignContext::facFormulaParameters);
  FFormula.MaxIter().SetValue(150);
  FImage.SetTable(&FGradient.Table());
}

void TServerJobTest::Prepare(TLayerImageFormat format, TFloatCode code) {
  FMapping.SetVirtualWidth(kWidth);
  FMapping.SetVirtualHeight(kHeight);
  FImage.Resize(kWidth, kHeight);
  FImage.SetFormat(format);
  TFormulaConstants constants;
  FMapping.InitializeFormulaConstants(constants);
  constants.SetMaxIter(FFormula.MaxIter().Value());
  TFloatConfiguration config;
  config.SetPrecision(fpDouble);
  config.SetCode(code);
  FMapping.PrepareCalculation(config, constants);
  FFormula.PrepareCalculation(config, constants);
  // The colorings get the float configuration the formula reports after its own preparation, not
  // the local one.
  FInside.PrepareCalculation(FFormula.PerturbFloatConfig(), constants);
  FOutside.PrepareCalculation(FFormula.PerturbFloatConfig(), constants);
  // The solid colours as a layer keeps them in its table.
  FGradient.Table()[kInsideSolidIndex] = FInside.SolidColor().Value();
  FGradient.Table()[kOutsideSolidIndex] = FOutside.SolidColor().Value();
  FGradient.Table()[kTransformSolidIndex] = FMapping.Transforms().GetTransform(0).SolidColor().Value();
  // Runs after the solid colours are stored, so the gradient passed here already has them.
  FImage.Interpolator().Initialize(FGradient);
}

std::unique_ptr<TCompute> TServerJobTest::LocalStrip(TMethod method, const TRect& area) {
  auto strip = CreateCompute(method, FMapping, FFormula, FInside, FOutside, FImage, FList, FStatistics);
  strip->SetArea(area);
  // Right and bottom are exclusive: an area of 0, 0, 64, 48 counts 64 * 48 = 3072 pixels.
  FStatistics.Start((area.Right - area.Left) * (area.Bottom - area.Top), FFormula.MaxIter().Value());
  return strip;
}

std::string TServerJobTest::JobText(TCompute& strip) {
  return Utf8ToAnsi(BuildEntryText({FMapping, FFormula, FInside, FOutside, FGradient}, strip));
}

std::vector<std::uint8_t> TServerJobTest::StripData(TCompute& strip) {
  TMemoryStream data;
  strip.Statistics().SaveResumeState(data);
  strip.SaveResumeState(data);
  if (strip.AntiAliasing().Enabled())
    FImage.SavePostProcessingBufferToStream(data, strip.Area());
  else
    FImage.SaveImageBufferToStream(data, strip.Area());
  return data.Bytes();
}

std::vector<std::uint8_t> TServerJobTest::StartData(TCompute& strip) {
  TMemoryStream data;
  SaveStartData(strip, data);
  return data.Bytes();
}

std::vector<std::uint8_t> SavedData(IServerCalculateEngine& engine) {
  TMemoryStream data;
  engine.SaveData(data);
  return Decompress(data.Bytes());
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement containing the searched text is
  // not replaced again: "a" to "aa" turns "aba" into "aabaa".
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace zt::test
