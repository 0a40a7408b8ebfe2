#include "engine/LayerEngine.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/opengl/AcceleratedCompute.h"
#include "engine/calculation/LayerEvaluator.h"
#include "engine/calculation/ResumeState.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/Configuration.h"
#include "foundation/desktop/OpenGLSurface.h"
#include "foundation/files/Paths.h"
#include "foundation/ScopeExit.h"
#include "foundation/streams/Stream.h"
#include "foundation/UpdateBracket.h"
#include "values/AnimatedOrdinal.h"

namespace zt {

namespace {

// Rotations below this many degrees still mirror.
constexpr long double kSymmetryAngleTolerance = 0.001L;

std::int64_t Area(const TRect& r) {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return 0;
  return static_cast<std::int64_t>(r.Right - r.Left) * (r.Bottom - r.Top);
}

TArbitraryPrecision ArbitraryPrecisionSetting() {
  return ConfigManager() ? ConfigManager()->Fractal().ArbitraryPrecision() : TArbitraryPrecision::apUseWhenNecessary;
}

}  // namespace

TLayerEngine::TLayerEngine(TAnimationContainer* container, TUpdateRectList* parentUpdateRectList,
                           ICalculatePolicy& policy, TCalculationPurpose calculationPurpose)
    : TLayerItem(container),
      FCalculationPurpose(calculationPurpose),
      FPolicy(&policy),
      FUpdateRectList(parentUpdateRectList) {
  FMethod.SetOnChange([this](TObject*) { RequestRecalculation("Drawing Method"); });
  FExtraDecimals = CreateAnimatedOrdinal(this, 0, -kExtraDecimalsLimit, kExtraDecimalsLimit);
  FEngine = CreateCalculateEngine(*this, FStatistics);
  FImage = std::make_unique<TLayerImage>();
  FMapping = std::make_unique<TMapping>(this);
  FInside = std::make_unique<TInsideColoring>(this);
  FOutside = std::make_unique<TOutsideColoring>(this);
  FFormula = std::make_unique<TFormula>(this, *FInside, *FOutside);
  FSymmetry = std::make_unique<TFractalSymmetry>(*FMapping, *FImage);

  // The mapper changes at once with the location, before the recalculation is requested: the strips that read
  // it stop first.
  FMapping->OnChanging = [this](TObject*) {
    if (!FStarting) Stop();
  };
  FMapping->OnStartCompile = [this](TObject*) { ObjectStartCompile(); };
  FMapping->OnEndCompile = [this](TObject*) { ObjectEndCompile(); };
  FMapping->OnChange = [this](TObject*) { Changed(); };
  FMapping->OnRecalculate = [this](TObject*, const std::string& description) { ObjectRecalculate(description); };
  FMapping->OnSolidColorChange = [this](TObject* sender) { SolidColorChanged(sender); };
  for (TCompiler* object : {static_cast<TCompiler*>(FFormula.get()), static_cast<TCompiler*>(FInside.get()),
                            static_cast<TCompiler*>(FOutside.get())})
    ConnectObject(*object);
  for (TAbstractColoring* coloring : {static_cast<TAbstractColoring*>(FInside.get()),
                                      static_cast<TAbstractColoring*>(FOutside.get())}) {
    coloring->OnSolidColorChange = [this](TObject* sender) { SolidColorChanged(sender); };
    coloring->OnAssemble = [this](TObject*) { FFormula->Assemble(); };
  }
  FFormula->OnSetMethod = [this](TObject*, TMethod method) { FMethod.SetValue(static_cast<std::int32_t>(method)); };
  InitializeFormulas();
}

TLayerEngine::~TLayerEngine() {
  Stop();
  // The engine goes first: its strips refer to the image, the statistics and the formula objects.
  FEngine = nullptr;
}

void TLayerEngine::ConnectObject(TCompiler& object) {
  object.OnStartCompile = [this](TObject*) { ObjectStartCompile(); };
  object.OnEndCompile = [this](TObject*) { ObjectEndCompile(); };
  object.OnChange = [this](TObject*) { Changed(); };
  object.OnRecalculate = [this](TObject*, const std::string& description) { ObjectRecalculate(description); };
}

// ---- reactions to the owned objects ----

void TLayerEngine::ObjectStartCompile() {
  if (FStarting) return;
  // A compile replaces the code the strips run.
  Stop();
  BeginUpdate();
}

void TLayerEngine::ObjectEndCompile() {
  if (FStarting) return;
  if (GetRequiredFormat() != FImage->Format()) UpdateTransparency();
  EndUpdate({});
}

void TLayerEngine::ObjectRecalculate(const std::string& description) {
  if (FStarting) return;
  TUpdateBracket bracket(*this);
  FFormula->Magnification().SetValue(FMapping->Magnification().Value());
  RequestRecalculation(description);
}

void TLayerEngine::SolidColorChanged(TObject*) {}

void TLayerEngine::ValueChanged(IInterface* value) {
  if (value == static_cast<IInterface*>(FExtraDecimals.get())) {
    RequestRecalculation("Precision");
    return;
  }
  TLayerItem::ValueChanged(value);
}

// ---- the update protocol ----

void TLayerEngine::RequestRecalculation(const std::string& description) {
  FRecalculateState = TLayerRecalculateState::lrRecalculating;
  RequestUpdate(0, description);
}

void TLayerEngine::Recalculate() {
  FRecalculateState = TLayerRecalculateState::lrRecalculating;
  PerformUpdate();
}

void TLayerEngine::RequestResume() {
  if (FRecalculateState == TLayerRecalculateState::lrIdle) FRecalculateState = TLayerRecalculateState::lrResuming;
  PerformUpdate();
}

void TLayerEngine::Resume() {
  if (FStatus.load() == TLayerStatus::lsResumable) RequestResume();
}

void TLayerEngine::DoUpdate(TLayerHistoryFlags flags, const std::string& description) {
  if (FRecalculateState == TLayerRecalculateState::lrRecalculating) flags.Include(TLayerHistoryFlag::lhRecalculating);
  TLayerItem::DoUpdate(flags, description);
}

void TLayerEngine::ApplyUpdate() {
  if (FRecalculateState == TLayerRecalculateState::lrIdle) return;
  Stop();
  Start();
  FRecalculateState = TLayerRecalculateState::lrIdle;
}

void TLayerEngine::Resized() {
  // The strips write into the image that is about to be replaced.
  Stop();
  FImage->Resize(Width(), Height());
  FCalculateRect = {0, 0, Width(), Height()};
  FMapping->SetVirtualWidth(Width());
  FMapping->SetVirtualHeight(Height());
  FMapping->SetVirtualLeft(0);
  FMapping->SetVirtualTop(0);
  RequestRecalculation("Resize");
}

void TLayerEngine::NotifyControllerChange(TLayerControllerFlags flags) {
  // A new animation frame keeps the old picture until the new one overwrites it.
  if (FRecalculateState != TLayerRecalculateState::lrIdle) FClear = false;
  TLayerItem::NotifyControllerChange(flags);
}

void TLayerEngine::Crop(const TRect& r) {
  Stop();
  FImage->Crop(r);
  Resize(FImage->Width(), FImage->Height());
}

// ---- start and stop ----

bool TLayerEngine::SymmetryAllowed() const {
  // The shader draws every pixel itself, whatever the formula declares.
  if (FOpenGLContext) return false;
  // The mirror axes are those of an unrotated, unskewed whole image of the layer's own size (a skew tilts the
  // imaginary axis off the columns; a stretch only widens them).
  if (std::fabs(FMapping->Angle().Float()) > kSymmetryAngleTolerance) return false;
  if (FMapping->Skew().Float() != 0) return false;
  if (FMapping->Transforms().Count() > 0) return false;
  if (FMapping->VirtualWidth() != Width() || FMapping->VirtualHeight() != Height()) return false;
  return !FInside->UsesZ() && !FOutside->UsesZ();
}

bool TLayerEngine::HasImageParams() const {
  return LayerHasImageParams(*FMapping, *FFormula, *FInside, *FOutside);
}

void TLayerEngine::Start() {
  if (FStatus.load() == TLayerStatus::lsComputing) return;
  FSymmetry->SetSymmetry(SymmetryAllowed() ? FFormula->Symmetry() : syNone);
  DoStart();
  if (FRecalculateState != TLayerRecalculateState::lrResuming) FStatus.store(TLayerStatus::lsIdle);
  const bool fresh = FStatus.load() == TLayerStatus::lsIdle;
  if (fresh) {
    FEngine->Reset();
    if (FClear && Area(FCalculateRect) > 0) {
      FImage->SetIndex(FCalculateRect.Left, FCalculateRect.Top, kEmptyIndex);
      FImage->FillRect(FCalculateRect.Left, FCalculateRect.Top, FCalculateRect.Right, FCalculateRect.Bottom);
    }
    FUpdateRectList.Invalidate(FCalculateRect);
    UpdateImageFormat();
  }
  PrepareFormulas();
  FClear = true;
  FImageModified = true;
  TRect r1{}, r2{};
  FSymmetry->GetCalculateRects(FCalculateRect, r1, r2);
  if (fresh)
    FStatistics.Start(static_cast<std::int32_t>(Area(r1) + Area(r2)), FFormula->MaxIter().Value());
  FStatistics.SetAntiAliasing(FAntiAliasing.Enabled());
  if (Area(r1) + Area(r2) == 0) {
    // An empty image has no strip that could report the end of the run: it ends here.
    FStatus.store(TLayerStatus::lsIdle);
    DoStop();
    return;
  }
  FStatus.store(TLayerStatus::lsComputing);
  FCalculateThreadId.store(std::thread::id());
  FCalculateLock.fetch_add(1);
  FEngine->Start(r1, r2, CalculateOptions());
}

TCalculateOptions TLayerEngine::CalculateOptions() const {
  TCalculateOptions options = 0;
  if (FOpenGLContext || !GetRenderAllowed())
    options |= static_cast<TCalculateOptions>(TCalculateOption::coForceSingleThreaded);
  if (HasImageParams()) options |= static_cast<TCalculateOptions>(TCalculateOption::coForceLocalThreads);
  return options;
}

void TLayerEngine::DoStart() {
  TLayerStartFlags flags;
  if (FStatus.load() == TLayerStatus::lsResumable && FRecalculateState == TLayerRecalculateState::lrResuming)
    flags.Include(TLayerStartFlag::lsResuming);
  if (OnStart) OnStart(this, flags);
}

void TLayerEngine::Finished() {
  TRect r1{}, r2{};
  FSymmetry->ApplySymmetry(FCalculateRect, r1, r2);
  for (const TRect& r : {r1, r2})
    if (Area(r) > 0) FUpdateRectList.Invalidate(r);
  EndRun(TLayerStatus::lsIdle);
}

// Strips failed (their errors are reported): the run ends as a stop with work left leaves it.
void TLayerEngine::Abandoned() { EndRun(TLayerStatus::lsResumable); }

void TLayerEngine::EndRun(TLayerStatus status) {
  // The worker and a stopping thread may both see the run end: the one that moves the status on reports the stop
  // and releases the run; a stop that lost waits for this worker to finish doing so.
  FCalculateThreadId.store(std::this_thread::get_id());
  TLayerStatus computing = TLayerStatus::lsComputing;
  if (!FStatus.compare_exchange_strong(computing, status)) return;
  DoStop();
  FCalculateLock.fetch_sub(1);
}

void TLayerEngine::DoStop() {
  // The reference orbits of a deep zoom belong to the run that ended.
  FFormula->RefPoints().Clear();
  if (OnStop) OnStop(this);
}

bool TLayerEngine::IsCalculating() const {
  if (FCalculateLock.load() <= 0) return false;
  // The worker ending the run (inside OnStop, say) does not wait for itself.
  return !(FStatus.load() != TLayerStatus::lsComputing && FCalculateThreadId.load() == std::this_thread::get_id());
}

bool TLayerEngine::RequestStop() {
  if (!IsCalculating()) return true;
  if (!FEngine->Stop()) return false;
  TLayerStatus computing = TLayerStatus::lsComputing;
  if (!FStatus.compare_exchange_strong(computing, TLayerStatus::lsResumable)) return false;
  FCalculateLock.store(0);
  DoStop();
  return true;
}

void TLayerEngine::Stop() {
  if (RequestStop()) return;
  while (IsCalculating()) std::this_thread::sleep_for(kStopPollInterval);
}

void TLayerEngine::SetOpenGLContext(std::unique_ptr<TOpenGLContext> value) {
  // Kept strips refer to the old context or are of the other kind: the image is calculated anew.
  Stop();
  FOpenGLContext = std::move(value);
  Recalculate();
}

std::unique_ptr<TCompute> TLayerEngine::CreateCompute() {
  std::unique_ptr<TCompute> strip;
  if (FOpenGLContext) {
    auto accelerated = std::make_unique<TAcceleratedCompute>(*FMapping, *FFormula, *FImage, FUpdateRectList,
                                                             FStatistics, GetExecutableFolder());
    accelerated->SetContext(FOpenGLContext.get());
    strip = std::move(accelerated);
  } else {
    strip = zt::CreateCompute(static_cast<TMethod>(FMethod.Value()), *FMapping, *FFormula, *FInside, *FOutside,
                              *FImage, FUpdateRectList, FStatistics);
  }
  strip->AntiAliasing().Assign(FAntiAliasing);
  return strip;
}

// ---- formulas and precision ----

void TLayerEngine::PrepareFormulas() {
  UpdatePrecision();
  InitializeFormulas();
}

void TLayerEngine::UpdatePrecision() {
  const std::int32_t extra =
      std::max({FFormula->ExtraDecimals(), FInside->ExtraDecimals(), FOutside->ExtraDecimals()});
  FFloatConfig.SetDecimals(FMapping->ExtraDecimals() + FMapping->DefaultDecimals() + FExtraDecimals->Value() + extra);
  const std::int32_t decimals = FFloatConfig.Decimals();
  const TArbitraryPrecision option = ArbitraryPrecisionSetting();
  TFloatPrecision precision = fpHuge;
  if (option == TArbitraryPrecision::apUseAlways)
    precision = fpHuge;
  else if (decimals <= kDoubleDecimals)
    precision = fpDouble;
  else if (decimals <= kExtendedDecimals || option == TArbitraryPrecision::apUseNever)
    precision = fpExtended;
  FFloatConfig.SetPrecision(precision);
}

void TLayerEngine::InitializeFormulas() {
  WithTemporaryValue(FStarting, true, [&] {
    TFormulaConstants constants;
    FMapping->InitializeFormulaConstants(constants);
    constants.SetCalculationPurpose(static_cast<std::int32_t>(FCalculationPurpose));
    constants.SetMaxIter(FFormula->MaxIter().Value());
    FMapping->PrepareCalculation(FFloatConfig, constants);
    FFormula->PrepareCalculation(FFloatConfig, constants);
    FInside->PrepareCalculation(FFormula->PerturbFloatConfig(), constants);
    FOutside->PrepareCalculation(FFormula->PerturbFloatConfig(), constants);
  });
}

TLayerImageFormat TLayerEngine::GetRequiredFormat() const {
  // The graphics card writes indices whatever the colorings are.
  if (FOpenGLContext) return TLayerImageFormat::lfIndex;
  if (FImage->Format() == TLayerImageFormat::lfFloatColor) return TLayerImageFormat::lfFloatColor;
  if (FInside->Mode() == TColoringMode::cmDirect || FOutside->Mode() == TColoringMode::cmDirect)
    return TLayerImageFormat::lfColor;
  return TLayerImageFormat::lfIndex;
}

void TLayerEngine::UpdateImageFormat() { FImage->SetFormat(GetRequiredFormat()); }

bool TLayerEngine::GetRenderAllowed() const {
  return FMapping->RenderAllowed() && FFormula->RenderAllowed() && FInside->RenderAllowed() &&
         FOutside->RenderAllowed();
}

TRunTimeError TLayerEngine::GetRunTimeError() const {
  return LayerRunTimeError(*FMapping, *FFormula, *FInside, *FOutside);
}

// ---- resume state ----

void TLayerEngine::SaveResumeState(TStream& stream) {
  const std::uint32_t version = kResumeStateVersion;
  stream.WriteBuffer(&version, sizeof version);
  const auto status = static_cast<std::uint8_t>(FStatus.load());
  stream.WriteBuffer(&status, 1);
  const std::uint32_t reserved = 0;
  stream.WriteBuffer(&reserved, sizeof reserved);
  FStatistics.SaveResumeState(stream);
  FEngine->SaveResumeState(stream);
}

void TLayerEngine::LoadResumeState(TStream& stream) {
  Stop();
  TUpdateBracket bracket(*this);
  std::uint32_t version = 0;
  stream.ReadBuffer(&version, sizeof version);
  FRecalculateState = TLayerRecalculateState::lrIdle;
  if (version > kResumeStateVersion) throw ELayerError(kUnsupportedResumeState);
  if (version == kResumeStateVersion) {
    PrepareFormulas();
    TScopeExit reset([&] {
      // Nothing of a refused state is resumed: the layer is calculated afresh.
      FStatus.store(TLayerStatus::lsIdle);
      FEngine->Reset();
    });
    std::uint8_t status = 0;
    stream.ReadBuffer(&status, 1);
    if (status > static_cast<std::uint8_t>(TLayerStatus::lsResumable)) throw EResumeStateError();
    std::uint32_t reserved = 0;
    stream.ReadBuffer(&reserved, sizeof reserved);
    // No run holds the loaded layer: one saved while computing goes on as one that was stopped.
    FStatus.store(status == static_cast<std::uint8_t>(TLayerStatus::lsIdle) ? TLayerStatus::lsIdle
                                                                           : TLayerStatus::lsResumable);
    FStatistics.LoadResumeState(stream);
    // The state comes from a file: its strips and counts must fit what this layer calculates, or strips
    // would write outside the image.
    const std::int64_t total = FStatistics.Total();
    if (total < 0 || total > Area(FCalculateRect)) throw EResumeStateError();
    FEngine->LoadResumeState(stream, FCalculateRect);
    reset.Release();
  } else {
    if (version == kLegacyRecalculate) FRecalculateState = TLayerRecalculateState::lrRecalculating;
    FStatus.store(TLayerStatus::lsIdle);
    std::uint8_t skipped[kLegacyStateSize];
    stream.ReadBuffer(skipped, sizeof skipped);
  }
  UpdateImageFormat();
  Redraw();
  if (FStatus.load() != TLayerStatus::lsIdle || FRecalculateState != TLayerRecalculateState::lrIdle) {
    RequestResume();
  } else {
    UpdatePrecision();
    RequestUpdate(0, {});
  }
}

}  // namespace zt
