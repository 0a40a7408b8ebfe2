/*
 * Keeps a layer's location, virtual image size and transformations consistent, and maps each pixel
 * before passing it through the transformations. An edit of a location value or of the size
 * recomputes corners, pixel distance and mapper, then asks for a recalculation; an edit of the
 * list re-establishes the active transformation. Notifications wait in one pending state until the
 * outermost update ends. A calculation record goes through InitializeData, ExecuteGlobalCode,
 * Apply per pixel and FinalizeData in that order, sharing one data block reached through MapData.
 */
#include "layers/Mapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/AlignedMemory.h"
#include "foundation/ScopeExit.h"
#include "foundation/UpdateBracket.h"
#include "layers/ConvertTable.h"
#include "values/AnimatedComplex.h"

namespace zt {

namespace {

constexpr long double kMaxStretch = 1e100L;
// The shear uses the tangent of the skew, which has no finite value at 90 degrees, so FSkew
// excludes both ends.
constexpr long double kMaxSkew = 90;
constexpr std::int32_t kMinDefaultDecimals = 5;
// Beyond any magnification an 80-bit number holds: keeps the rounding below inside the integers.
constexpr long double kMaxDecimalExponent = 100000;

// Zero is excluded because the pixel distance divides by the magnification and the corners divide
// by the stretch.
const TAnimatedOptions kExponentialPositive{aoMinValid, aoMinExclusive, aoMaxValid, aoExponential};

// Round, halves to even, of a decimal exponent kept inside the integers.
std::int32_t RoundExponent(long double value) {
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(std::nearbyint(std::clamp(value, -kMaxDecimalExponent, kMaxDecimalExponent)));
}

}  // namespace

TMapping::TMapping(TAnimationContainer* container)
    : TAnimationContainer(container),
      FFloatConfig(std::make_unique<TFloatConfiguration>()),
      FConstants(std::make_unique<TFormulaConstants>()),
      FTransforms(std::make_unique<TTransformList>(this)),
      FMapper(std::make_unique<TDoubleMapper>()) {
  FMagnification = CreateLimitedAnimatedFloatFromNumber(this, 1, 0, std::numeric_limits<long double>::infinity(),
                                                        kExponentialPositive);
  FCenter = CreateAnimatedCenter(this, FMagnification);
  FAngle = CreateAnimatedFloatFromNumber(this, 0, {});
  FStretch = CreateLimitedAnimatedFloatFromNumber(this, 1, 0, kMaxStretch, kExponentialPositive);
  FSkew = CreateLimitedAnimatedFloatFromNumber(this, 0, -kMaxSkew, kMaxSkew,
                                               {aoMinValid, aoMinExclusive, aoMaxValid, aoMaxExclusive});

  FFloatConfig->SetOnChange([this](TObject*) { FloatConfigChanged(); });
  FConstants->SetOnChange([this](TObject*) { ConstantsChanged(); });
  FTransforms->OnChange = [this](TObject*) { TransformsChanged(); };
  FTransforms->OnRecalculate = [this](TObject*, const std::string& description) {
    // The bracket joins both steps: TransformsChanged leaves a plain change pending, Recalculate
    // raises it to a recalculation, and the outermost end sends only OnRecalculate.
    BeginUpdate();
    TransformsChanged();
    Recalculate(description);
    EndUpdate();
  };
  FTransforms->OnStartCompile = [this](TObject*) {
    if (OnStartCompile) OnStartCompile(this);
  };
  FTransforms->OnEndCompile = [this](TObject*) {
    if (OnEndCompile) OnEndCompile(this);
  };
  FTransforms->OnSolidColorChange = [this](TObject*) {
    if (OnSolidColorChange) OnSolidColorChange(this);
  };
  for (TComplexValue* corner : {&FLeftTop, &FRightTop, &FRightBottom}) {
    corner->SetOnChange([this, corner](TObject*) { CornersChanged(corner); });
  }
}

TMapping::~TMapping() = default;

// ---- updates ----

void TMapping::BeginUpdate() { ++FUpdating; }

void TMapping::EndUpdate(const std::string& description) {
  if (!description.empty()) FUpdateDescription = description;
  if (FUpdating == 0) return;
  if (--FUpdating == 0) Deliver();
}

void TMapping::Change() {
  // A pending recalculation is stronger than a change and is not lowered to one.
  if (FUpdateState == muIdle) FUpdateState = muChanging;
  if (FUpdating == 0) Deliver();
}

void TMapping::Recalculate(const std::string& description) {
  FUpdateState = muRecalculating;
  FUpdateDescription = description;
  if (FUpdating == 0) Deliver();
}

void TMapping::Deliver() {
  const TMappingUpdateState state = FUpdateState;
  // The state is idle again before a handler runs, so an edit made inside the handler starts a new
  // notification instead of being wiped afterwards.
  FUpdateState = muIdle;
  if (state == muChanging) {
    if (OnChange) OnChange(this);
  } else if (state == muRecalculating) {
    const std::string description = std::move(FUpdateDescription);
    FUpdateDescription.clear();
    if (OnRecalculate) OnRecalculate(this, description);
  }
}

// ---- location ----

void TMapping::UpdateLocation() {
  const std::int32_t w = FVirtualWidth, h = FVirtualHeight;
  // Without a size there is nothing to divide by; the old distance, decimals and mapper stay.
  if (w < 1 || h < 1) return;
  const long double magnification = FMagnification->Float();
  // Digits needed to tell neighbouring pixels apart, plus 2. A width of 640 at magnification 1 has
  // log10 = 2.8, rounded to 3, which gives 5; at 1e10 it is 12.8, which gives 15.
  FDefaultDecimals = std::max(
      kMinDefaultDecimals, RoundExponent(std::log10(static_cast<long double>(std::max(w, h)) * magnification)) + 2);
  // Wider than 4:3 spans 3 units vertically, anything else 4 units horizontally (at magnification 1).
  if (std::int64_t{h} * 4 < std::int64_t{w} * 3) {
    // 1920 x 1080 at magnification 1 compares 4320 < 5760 and gets 3 / 1080; 640 x 480 is exactly
    // 4:3 and takes the other branch, 4 / 640 = 0.00625.
    FPixelDist = 3.0L / (h * magnification);
  } else {
    FPixelDist = 4.0L / (w * magnification);
  }
  FMapper->Update(*this);
}

void TMapping::ValueChanged(IInterface* value) {
  // FChanging is raised while the mapping writes its own values or looks at other frames; reacting
  // then would start a recalculation in the middle of it.
  if (FChanging != 0) return;
  const char* description = nullptr;
  if (value == static_cast<IInterface*>(FCenter.get())) {
    description = "Center";
  } else if (value == static_cast<IInterface*>(FMagnification.get())) {
    // The centre's keys follow the zoom: it takes its value again.
    dynamic_cast<IAnimatedObject&>(*FCenter).ControllerChanged(1);
    description = "Magnification";
  } else if (value == static_cast<IInterface*>(FAngle.get())) {
    description = "Rotation Angle";
  } else if (value == static_cast<IInterface*>(FStretch.get())) {
    description = "Stretch";
  } else if (value == static_cast<IInterface*>(FSkew.get())) {
    description = "Skew Angle";
  } else {
    return;
  }
  if (OnChanging) OnChanging(this);
  LocationToCorners();
  UpdateLocation();
  Recalculate(description);
}

void TMapping::SetVirtualWidth(std::int32_t value) { SetVirtualSize(value, FVirtualHeight); }

void TMapping::SetVirtualHeight(std::int32_t value) { SetVirtualSize(FVirtualWidth, value); }

void TMapping::SetVirtualSize(std::int32_t width, std::int32_t height) {
  if (width == FVirtualWidth && height == FVirtualHeight) return;
  if (OnChanging) OnChanging(this);
  FVirtualWidth = width;
  FVirtualHeight = height;
  LocationToCorners();
  UpdateLocation();
  Recalculate("Image Size");
}

// ---- transformations ----

void TMapping::SyncActiveTransform(std::int32_t index) {
  FActiveIndex = index;
  FActiveTransform = index >= 0 ? &FTransforms->GetTransform(index) : nullptr;
  // An active transformation that is already selected leaves a multiple selection intact.
  if (FActiveTransform == nullptr || FActiveTransform->Selected()) return;
  // Selected first: the selection changes report back here, and the active one must stand by then.
  FActiveTransform->SetSelected(true);
  for (int i = 0; i < FTransforms->Count(); ++i) {
    if (i != index) FTransforms->GetTransform(i).SetSelected(false);
  }
}

void TMapping::TransformsChanged() {
  BeginUpdate();
  const int count = FTransforms->Count();
  // The active one is followed by pointer, so an insertion in front of it only changes its index.
  // If it has left the list, its old position is used: with index 2 of three active, removing that
  // one leaves count 2 and clamp(2, 0, 1) = 1.
  int index = FActiveTransform != nullptr ? FTransforms->IndexOf(FActiveTransform) : -1;
  if (count == 0) {
    index = -1;
  } else if (index < 0) {
    index = std::clamp(FActiveIndex, 0, count - 1);
  }
  SyncActiveTransform(index);
  Change();
  EndUpdate();
}

void TMapping::SetActiveIndex(std::int32_t value) {
  if (value == FActiveIndex || value < 0 || value >= FTransforms->Count()) return;
  BeginUpdate();
  SyncActiveTransform(value);
  Change();
  EndUpdate();
}

void TMapping::SetActiveTransform(TTransform* value) {
  const int index = FTransforms->IndexOf(value);
  if (index >= 0) SetActiveIndex(index);
}

std::unique_ptr<TTransform> TMapping::NewTransform() {
  auto transform = std::make_unique<TTransform>(this);
  transform->FloatConfig().Assign(*FFloatConfig);
  transform->Constants().Assign(*FConstants);
  return transform;
}

TTransform& TMapping::AddTransform(const std::string& fileName, const std::string& entry) {
  std::unique_ptr<TTransform> transform = NewTransform();
  transform->AttachAndAssign(fileName, entry);
  return AddTransform(std::move(transform));
}

TTransform& TMapping::AddTransform(std::unique_ptr<TTransform> transform) {
  TTransform& added = *transform;
  TUpdateBracket bracket(*this, "Add Transformation");
  // The new transformation goes in front of the active one. With index 2 active it is inserted at
  // 2; when the list reports this, TransformsChanged moves the active index to 3, and only then is
  // 2 a different index that SetActiveIndex accepts.
  const int index = std::max(FActiveIndex, 0);
  FTransforms->Insert(index, std::move(transform));
  SetActiveIndex(index);
  return added;
}

std::int32_t TMapping::ExtraDecimals() const {
  std::int32_t sum = 0;
  for (int i = 0; i < FTransforms->Count(); ++i) sum += FTransforms->GetTransform(i).ExtraDecimals();
  return sum;
}

bool TMapping::RenderAllowed() const {
  for (int i = 0; i < FTransforms->Count(); ++i) {
    if (!FTransforms->GetTransform(i).RenderAllowed()) return false;
  }
  return true;
}

// ---- calculation ----

void TMapping::FloatConfigChanged() {
  // The new mapper has to be given the location before Apply uses it; references obtained from
  // Mapper() end with the old one.
  FMapper = TLocationMapper::Create(*FFloatConfig);
  FMapper->Update(*this);
  for (int i = 0; i < FTransforms->Count(); ++i) FTransforms->GetTransform(i).FloatConfig().Assign(*FFloatConfig);
}

void TMapping::ConstantsChanged() {
  for (int i = 0; i < FTransforms->Count(); ++i) {
    TTransform& transform = FTransforms->GetTransform(i);
    TUpdateBracket bracket(transform);
    transform.Constants().Assign(*FConstants);
  }
}

void TMapping::InitializeFormulaConstants(TFormulaConstants& constants) {
  // Angles are kept in degrees but handed over in radians; centre and magnification go as text,
  // which keeps digits an 80-bit number would drop.
  constants.Angle().SetFloat(FAngle->Float() * kDegreesToRadians);
  constants.Center().SetValue(FCenter->RealValue(), FCenter->ImagValue());
  constants.SetHeight(FVirtualHeight);
  constants.Magnification().SetValue(FMagnification->Value());
  constants.Skew().SetFloat(FSkew->Float() * kDegreesToRadians);
  constants.Stretch().SetValue(FStretch->Value());
  constants.SetWidth(FVirtualWidth);
}

void TMapping::PrepareCalculation(const TFloatConfiguration& floatConfig, TFormulaConstants& constants) {
  const int count = FTransforms->Count();
  // Opened first and so closed last: what the transformations report at their own EndUpdate is
  // still gathered here. The count is read once so that begins and ends match.
  TUpdateBracket bracket(*this);
  for (int i = 0; i < count; ++i) FTransforms->GetTransform(i).BeginUpdate();
  TScopeExit endTransforms([&] {
    for (int i = 0; i < count; ++i) FTransforms->GetTransform(i).EndUpdate();
  });
  FFloatConfig->Assign(floatConfig);
  FConstants->Assign(constants);
}

// Four bytes hold the size itself, followed by one enabled flag per transformation. Three
// transformations need 7 bytes and give 16, thirteen need 17 and give 32.
std::int32_t TMapping::DataHeaderSize() const { return RoundUpToMultiple(4 + FTransforms->Count(), 16); }

template <class TVisit>
void TMapping::ForEachSlice(PCommonFractalVars fv, bool enabledOnly, TVisit visit) {
  auto* block = static_cast<std::uint8_t*>(fv->MapData);
  std::int64_t offset = DataHeaderSize();
  const int count = FTransforms->Count();
  for (int i = 0; i < count; ++i) {
    TTransform& transform = FTransforms->GetTransform(i);
    // The flag stored by InitializeData decides, not the current Enabled().
    if (!enabledOnly || block[4 + i] != 0) {
      fv->MapData = block + offset;
      if (!visit(transform, i)) break;
    }
    // A skipped slice still occupies its place: with data sizes 48 and 32 after a 16-byte header,
    // the slices lie at 16 and 64 whether or not the first is enabled.
    offset += transform.DataSize();
  }
  fv->MapData = block;
}

void TMapping::InitializeData(PCommonFractalVars fv) {
  // The record gets its scale and size even without transformations, as Apply still maps the pixel
  // then. A null MapData tells the other entry points that there is no block.
  fv->PixelDist = FPixelDist;
  fv->Width = FVirtualWidth;
  fv->Height = FVirtualHeight;
  fv->MapData = nullptr;
  const int count = FTransforms->Count();
  if (count == 0) return;
  std::int64_t size = DataHeaderSize();
  for (int i = 0; i < count; ++i) size += FTransforms->GetTransform(i).DataSize();
  auto* block = static_cast<std::uint8_t*>(AllocData(static_cast<std::uint64_t>(size)));
  const std::int32_t header = DataHeaderSize();
  std::memcpy(block, &header, sizeof header);
  for (int i = 0; i < count; ++i) block[4 + i] = FTransforms->GetTransform(i).Enabled() ? 1 : 0;
  fv->MapData = block;
  int initialized = 0;
  TScopeExit finalize([&] {
    ForEachSlice(fv, false, [&](TTransform& transform, int i) {
      if (i >= initialized) return false;
      transform.FinalizeData(fv);
      return true;
    });
    FreeData(block);
    fv->MapData = nullptr;
  });
  // Disabled transformations are initialized too, because FinalizeData visits the slices without
  // asking the flags.
  ForEachSlice(fv, false, [&](TTransform& transform, int) {
    transform.InitializeData(fv);
    ++initialized;
    return true;
  });
  finalize.Release();
}

void TMapping::ExecuteGlobalCode(PCommonFractalVars fv) {
  if (fv->MapData == nullptr) return;
  ForEachSlice(fv, true, [&](TTransform& transform, int) {
    transform.ExecuteGlobalCode(fv);
    return true;
  });
}

std::int32_t TMapping::Apply(PCommonFractalVars fv) {
  FMapper->Apply(fv);
  if (fv->MapData == nullptr) return 0;
  std::int32_t result = 0;
  fv->Solid = false;
  ForEachSlice(fv, true, [&](TTransform& transform, int i) {
    transform.Apply(fv);
    if (!fv->Solid) return true;
    // The index counts disabled transformations as well: when the third in the list marks the
    // pixel, the result is kTransformSolidIndex + 2, and those after it do not run.
    result = kTransformSolidIndex + i;
    return false;
  });
  return result;
}

void TMapping::FinalizeData(PCommonFractalVars fv) {
  if (fv->MapData == nullptr) return;
  ForEachSlice(fv, false, [&](TTransform& transform, int) {
    transform.FinalizeData(fv);
    return true;
  });
  // ForEachSlice has put MapData back to the start of the block, which is the address to free;
  // null afterwards makes a second call do nothing.
  FreeData(fv->MapData);
  fv->MapData = nullptr;
}

}  // namespace zt
