#include "engine/Layer.h"

#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/Configuration.h"
#include "foundation/ScopeExit.h"
#include "foundation/streams/Stream.h"
#include "foundation/UpdateBracket.h"
#include "values/Animation.h"

namespace zt {

namespace {

// Gradient edits continue one undo step until the gradient starts a new one.
const std::int32_t kGradientUpdateAction = NewUpdateAction();

// The preview boxes at 96 pixels per inch.
constexpr std::int32_t kPreviewLong = 36;
constexpr std::int32_t kPreviewShort = 27;

// Value x Numerator / Denominator, rounded.
std::int32_t MulDivRound(std::int32_t value, std::int32_t numerator, std::int32_t denominator) {
  const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
  const std::int64_t half = denominator / 2;
  return static_cast<std::int32_t>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

void LayerPreviewSize(std::int32_t width, std::int32_t height, std::int32_t pixelsPerInch, std::int32_t& previewWidth,
                      std::int32_t& previewHeight) {
  previewWidth = 0;
  previewHeight = 0;
  if (width <= 0 || height <= 0) return;
  const std::int64_t w = width, h = height;
  if (width < height) {
    if (h * 3 < w * 4) {
      previewWidth = kPreviewShort;
      previewHeight = static_cast<std::int32_t>(h * kPreviewShort / w);
    } else {
      previewHeight = kPreviewLong;
      previewWidth = static_cast<std::int32_t>(w * kPreviewLong / h);
    }
  } else if (w * 3 < h * 4) {
    previewHeight = kPreviewShort;
    previewWidth = static_cast<std::int32_t>(w * kPreviewShort / h);
  } else {
    previewWidth = kPreviewLong;
    previewHeight = static_cast<std::int32_t>(h * kPreviewLong / w);
  }
  previewWidth = MulDivRound(previewWidth, pixelsPerInch, TLayer::kDefaultPixelsPerInch);
  previewHeight = MulDivRound(previewHeight, pixelsPerInch, TLayer::kDefaultPixelsPerInch);
}

TRGBAColor TLayerPreviewBitmap::GetSourcePixel(std::int32_t x, std::int32_t y) {
  const TRGBAColor color = FLayer.Image().GetColor(x, y);
  if (FLayer.Mask() == TLayerMask::lmNormal) return color;
  return {color.A, color.A, color.A, 255};
}

void TLayerPreviewBitmap::GetSourceSize(std::int32_t& width, std::int32_t& height) {
  width = FLayer.Image().Width();
  height = FLayer.Image().Height();
}

TLayer::TLayer(TAnimationContainer* container, TUpdateRectList* updateRectList, ICalculatePolicy& policy,
               TCalculationPurpose calculationPurpose)
    : TLayerEngine(container, updateRectList, policy, calculationPurpose),
      FGradient(std::make_unique<TGradient>(this)) {
  FGradient->OnUpdate = [this](TGradient*, TGradientUpdateAction action, const std::string& description) {
    GradientUpdate(action, description);
  };
  FGradient->OnTransparentChange = [this](TGradient*) { UpdateTransparency(); };
  Image().SetTable(&FGradient->Table());
  LoadBackground();
  SetTransparent(false);
  UpdateSolidColors();
}

TLayer::~TLayer() {
  Stop();
  // Nothing is reported while the layer goes.
  BeginUpdate();
  FGradient->OnUpdate = nullptr;
  FGradient->OnTransparentChange = nullptr;
}

// ---- colours and transparency ----

bool TLayer::SetTableEntry(std::int32_t index, TRGBAColor color) {
  TRGBAColor& entry = FGradient->Table()[static_cast<std::size_t>(index)];
  if (entry.Value() == color.Value()) return false;
  entry = color;
  return true;
}

void TLayer::NotifyTableChanged() {
  if (Texture()) Texture()->NotifyTableChanged();
}

void TLayer::LoadBackground() {
  const TColor background = ConfigManager() ? ConfigManager()->Fractal().BackgroundColor() : 0;
  if (SetTableEntry(kEmptyIndex, ColorToRGBA(background, 0))) NotifyTableChanged();
}

void TLayer::UpdateSolidColors() {
  bool changed = SetTableEntry(kInsideSolidIndex, Inside().SolidColor().Value());
  changed = SetTableEntry(kOutsideSolidIndex, Outside().SolidColor().Value()) || changed;
  const TTransformList& transforms = Mapping().Transforms();
  for (int i = 0; i < transforms.Count() && kTransformSolidIndex + i < kConvertTableSize; ++i)
    changed = SetTableEntry(kTransformSolidIndex + i, transforms.GetTransform(i).SolidColor().Value()) || changed;
  if (changed) NotifyTableChanged();
}

void TLayer::UpdateTransparency() {
  bool transparent = FGradient->Transparent() || Inside().Mode() == TColoringMode::cmDirect ||
                     Outside().Mode() == TColoringMode::cmDirect || Inside().SolidColor().Value().A < 255 ||
                     Outside().SolidColor().Value().A < 255;
  const TTransformList& transforms = Mapping().Transforms();
  for (int i = 0; i < transforms.Count() && !transparent; ++i)
    transparent = transforms.GetTransform(i).SolidColor().Value().A < 255;
  SetTransparent(transparent);
}

void TLayer::SetTransparent(bool value) {
  if (value == FTransparent) return;
  LockPreview();
  FTransparent = value;
  // A mask whose content is only a mask needs transparent content.
  if (FMask == TLayerMask::lmMaskOnly) FMask = TLayerMask::lmMask;
  Redraw();
  if (FPreviewing == 0) Changed();
}

void TLayer::SetMask(TLayerMask value) {
  if (value == FMask) return;
  LockPreview();
  const bool maskKindOnly = value != TLayerMask::lmNormal && FMask != TLayerMask::lmNormal;
  FMask = value;
  if (value != TLayerMask::lmNormal) FTransparent = true;
  Redraw();
  if (maskKindOnly)
    Changed();
  else
    RequestUpdate(0, "Layer Mask");
}

void TLayer::SolidColorChanged(TObject* sender) {
  LockPreview();
  FPreviewValid = false;
  UpdateSolidColors();
  std::string description = "Transformation Solid Color";
  if (sender == static_cast<TObject*>(&Inside()))
    description = "Inside Solid Color";
  else if (sender == static_cast<TObject*>(&Outside()))
    description = "Outside Solid Color";
  if (FPreviewing > 0)
    FPreviewDescription = description;
  else
    RequestUpdate(0, description);
  TUpdateBracket bracket(*this);
  UpdateTransparency();
  if (Image().Format() == TLayerImageFormat::lfIndex || FPreviewing == 0) Recolor();
}

void TLayer::Recolor() {
  if (Image().Format() != TLayerImageFormat::lfIndex) {
    SetClear(false);
    Recalculate();
    return;
  }
  NotifyTableChanged();
  Redraw();
}

void TLayer::GradientUpdate(TGradientUpdateAction action, const std::string& description) {
  TUpdateBracket bracket(*this);
  switch (action) {
    case TGradientUpdateAction::gaBeginPreview: LockPreview(); break;
    case TGradientUpdateAction::gaRedraw:
      FPreviewValid = false;
      // A colour image is not calculated again while the gradient is being previewed.
      if (Image().Format() == TLayerImageFormat::lfIndex || !FGradient->PreviewMode()) Recolor();
      break;
    case TGradientUpdateAction::gaHistoryAdd:
      ResetUpdateAction();
      RequestUpdate(kGradientUpdateAction, description);
      break;
    case TGradientUpdateAction::gaHistoryUpdate: RequestUpdate(kGradientUpdateAction, description); break;
  }
}

// ---- overrides of the engine ----

void TLayer::DoUpdate(TLayerHistoryFlags flags, const std::string& description) {
  FPreviewValid = false;
  UpdateSolidColors();
  TLayerEngine::DoUpdate(flags, description);
}

void TLayer::PrepareFormulas() {
  TLayerEngine::PrepareFormulas();
  UpdateSolidColors();
}

void TLayer::DoStart() {
  TLayerEngine::DoStart();
  Image().Interpolator().Initialize(*FGradient);
}

std::unique_ptr<TCompute> TLayer::CreateCompute() {
  std::unique_ptr<TCompute> strip = TLayerEngine::CreateCompute();
  strip->SetColorBlendMode(ColorBlendMode());
  return strip;
}

void TLayer::Resized() {
  TLayerEngine::Resized();
  UpdatePreviewSize();
}

// ---- previews ----

void TLayer::BeginPreview() {
  if (FPreviewing == 0) {
    FPreviewDescription.clear();
    LockPreview();
  }
  ++FPreviewing;
}

void TLayer::EndPreview(bool apply) {
  if (FPreviewing <= 0) return;
  if (--FPreviewing > 0 || !apply || FPreviewDescription.empty()) return;
  TUpdateBracket bracket(*this, FPreviewDescription);
  RequestUpdate(0, {});
  if (Image().Format() == TLayerImageFormat::lfColor) {
    SetClear(false);
    Recalculate();
  } else {
    Redraw();
  }
}

void TLayer::UpdatePreviewSize() {
  LayerPreviewSize(Image().Width(), Image().Height(), FPixelsPerInch, FPreviewWidth, FPreviewHeight);
  FPreviewValid = false;
}

void TLayer::SetPixelsPerInch(std::int32_t value) {
  if (value == FPixelsPerInch) return;
  FPixelsPerInch = value;
  UpdatePreviewSize();
}

void TLayer::UpdatePreview() {
  if (FPreviewWidth == 0 || FPreviewHeight == 0) return;
  FPreview.SetSize(FPreviewWidth, FPreviewHeight);
  FPreview.UpdatePreview();
}

bool TLayer::PreviewChanged() const { return Status() == TLayerStatus::lsComputing || !FPreviewValid; }

const TPreviewBitmap& TLayer::DrawPreview() {
  if (PreviewChanged()) {
    if (Status() != TLayerStatus::lsComputing) FPreviewValid = true;
    if (!PreviewMode()) UpdatePreview();
  }
  return FPreview;
}

// ---- location ----

void TLayer::ResetLocation() {
  TFormulaLocationSettings& defaults = Formula().DefaultSettings();
  TMapping& mapping = Mapping();
  const bool recording = Controller()->IsRecording();
  TUpdateBracket bracket(mapping, "Reset Location");
  if (recording) {
    mapping.Center().SetValue(defaults.Center().RealValue(), defaults.Center().ImagValue());
  } else {
    // Plain texts replace the keys.
    SetAnimatedValueText(&mapping.Center(), defaults.Center().RealValue() + "/" + defaults.Center().ImagValue());
  }
  const std::pair<IAnimatedFloatValue*, TFloatValue*> values[] = {
      {&mapping.Magnification(), &defaults.Magnification()},
      {&mapping.Angle(), &defaults.Angle()},
      {&mapping.Stretch(), &defaults.Stretch()},
      {&mapping.Skew(), &defaults.Skew()}};
  for (const auto& [value, source] : values) {
    if (recording)
      value->SetValue(source->Value());
    else
      SetAnimatedValueText(value, source->Value());
  }
}

// ---- calculated data ----

void TLayer::SaveDataToStream(TStream& stream) {
  // No worker may write the image while it is read.
  const bool computing = Status() == TLayerStatus::lsComputing;
  if (computing) Stop();
  TScopeExit resume([&] {
    if (computing) Resume();
  });
  SaveResumeState(stream);
  Image().SaveToStream(stream, 0, 0);
  SetImageModified(false);
}

void TLayer::LoadDataFromStream(TStream& stream) {
  // One bracket: the resume that the state asks for starts once the image it continues is read.
  {
    TUpdateBracket bracket(*this);
    LoadResumeState(stream);
    LoadImageFromStream(stream, 0, 0);
  }
  SetImageModified(false);
}

void TLayer::LoadImageFromStream(TStream& stream, std::int32_t startProgress, std::int32_t endProgress,
                                 const TImageProgressEvent& progress) {
  Image().LoadFromStream(stream, startProgress, endProgress, progress);
  UpdateRectList().Invalidate({0, 0, Image().Width(), Image().Height()});
}

void TLayer::CopyDataFrom(TLayer& source) {
  if (source.Image().Width() != Image().Width() || source.Image().Height() != Image().Height()) return;
  TMemoryStream stream;
  source.SaveDataToStream(stream);
  stream.Seek(0, TSeekOrigin::soBeginning);
  LoadDataFromStream(stream);
}

// ---- formula objects by file kind ----

TRetrieveFormulaVisitor::TRetrieveFormulaVisitor(TLayer& layer, TAbstractFormula*& formula)
    : FFormula(formula), FLayer(layer) {
  FFormula = nullptr;
}

}  // namespace zt
