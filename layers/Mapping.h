#pragma once
// TMapping: a layer's location in the complex plane (centre, magnification, rotation angle, stretch and skew, all
// animatable), the transformations that move each pixel after the location, and the size of the virtual image the
// layer is calculated for (a layer may be one part of a larger image). It keeps the pixel distance and a
// pixel-to-plane mapper of the calculation's precision up to date, reads and writes the "mapping" section of
// parameter text, gives the per-pixel entry points of the strip calculation, converts between pixels and plane
// coordinates, and keeps the three-corner form of the location (MappingCorners.cpp).
//
// Owned by its layer; owns its transformations, mapper, configuration and constants. Edited on the user-interface
// thread with calculation stopped; InitializeData, ExecuteGlobalCode, Apply and FinalizeData run on calculation
// threads, each with its own per-pixel record, and only read the mapping.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "compiler/Compiler.h"
#include "compiler/FormulaConstants.h"
#include "compiler/FractalVars.h"
#include "foundation/Color.h"
#include "formula/language/FloatConfiguration.h"
#include "layers/LocationMapper.h"
#include "layers/Transform.h"
#include "values/AnimatedFloat.h"
#include "values/Animation.h"
#include "values/Magnification.h"  // MagnificationDecimals
#include "values/ValueHolders.h"

namespace zt {

class TParReader;
class TParWriter;
struct TRect;

// Fixed-point text with 8 significant digits and at most 4 decimals, without trailing zeros ('.' as separator);
// values of 1e8 and more, which have no room for it, in the general number form.
std::string FormatLocationFloat(long double value);

enum class TMappingSaveOption : std::uint8_t {
  msSaveLocationOnly,
  msSaveSelectedTransformsOnly,
  msSaveRelativePaths,
  msSaveUIState,
};
using TMappingSaveOptions = TFlagSet<TMappingSaveOption>;

enum TMappingUpdateState : std::uint8_t { muIdle, muChanging, muRecalculating };

enum TMappingMotionCorner : std::uint8_t { mcLeftTop, mcRightTop, mcRightBottom, mcLeftBottom };
struct TMappingMotionVector {
  double X = 0;
  double Y = 0;
};
using TMappingMotionField = std::array<TMappingMotionVector, 4>;  // indexed by TMappingMotionCorner

class TMapping : public TAnimationContainer {
 public:
  explicit TMapping(TAnimationContainer* container);
  ~TMapping() override;

  // ---- updates ----
  void BeginUpdate();
  // The outermost end delivers the pending change or recalculation; a description replaces the pending one.
  void EndUpdate(const std::string& description = {});

  // ---- location ----
  IComplexValue& Center() const { return *FCenter; }
  IAnimatedFloatValue& Magnification() const { return *FMagnification; }
  IAnimatedFloatValue& Angle() const { return *FAngle; }  // degrees
  IAnimatedFloatValue& Stretch() const { return *FStretch; }
  IAnimatedFloatValue& Skew() const { return *FSkew; }  // degrees
  long double PixelDist() const { return FPixelDist; }
  std::int32_t DefaultDecimals() const { return FDefaultDecimals; }

  // The whole image the layer is part of, and the layer's offset in it.
  std::int32_t VirtualWidth() const { return FVirtualWidth; }
  std::int32_t VirtualHeight() const { return FVirtualHeight; }
  // A change recomputes corners and pixel distance and recalculates: "Image Size".
  void SetVirtualWidth(std::int32_t value);
  void SetVirtualHeight(std::int32_t value);
  std::int32_t VirtualLeft() const { return FVirtualLeft; }
  std::int32_t VirtualTop() const { return FVirtualTop; }
  void SetVirtualLeft(std::int32_t value) { FVirtualLeft = value; }
  void SetVirtualTop(std::int32_t value) { FVirtualTop = value; }

  // ---- transformations ----
  TTransformList& Transforms() const { return *FTransforms; }
  std::int32_t ActiveIndex() const { return FActiveIndex; }
  // Ignored when equal or outside the list; the new active transformation becomes the only selected one unless
  // it is selected already.
  void SetActiveIndex(std::int32_t value);
  TTransform* ActiveTransform() const { return FActiveTransform; }
  void SetActiveTransform(TTransform* value);
  // A transformation with this mapping's configuration and constants, not in the list yet.
  std::unique_ptr<TTransform> NewTransform();
  // Compiles the entry into a new transformation and inserts it (raises, and keeps nothing, when it does not
  // compile).
  TTransform& AddTransform(const std::string& fileName, const std::string& entry);
  // Inserts at the active index (0 without one) and makes it active: "Add Transformation".
  TTransform& AddTransform(std::unique_ptr<TTransform> transform);
  std::int32_t ExtraDecimals() const;
  bool RenderAllowed() const;

  // ---- calculation ----
  TFloatConfiguration& FloatConfig() const { return *FFloatConfig; }
  TFormulaConstants& Constants() const { return *FConstants; }
  const TLocationMapper& Mapper() const { return *FMapper; }
  void InitializeFormulaConstants(TFormulaConstants& constants);
  // Takes the calculation's configuration and constants over, and passes them on to every transformation.
  void PrepareCalculation(const TFloatConfiguration& floatConfig, TFormulaConstants& constants);
  // Per-pixel entry points, with the calling thread's record.
  void InitializeData(PCommonFractalVars fv);
  void ExecuteGlobalCode(PCommonFractalVars fv);
  // Maps the record's screen pixel and runs the enabled transformations: 0, or the colour table entry of the
  // solid colour of the first transformation that marked the pixel solid (the record's Solid flag is cleared
  // before the first one runs).
  std::int32_t Apply(PCommonFractalVars fv);
  void FinalizeData(PCommonFractalVars fv);

  // ---- parameter text ----
  void LoadFromPar(TParReader& reader) { LoadFromParEx(reader, TRGBAColor{0, 0, 0, 255}); }
  void LoadFromParEx(TParReader& reader, TRGBAColor defaultSolidColor);
  void SaveToPar(TParWriter& writer, TMappingSaveOptions options = {});

  // ---- corners and conversions (MappingCorners.cpp) ----
  // The plane points of the virtual image's positions (0, 0), (W, 0) and (W, H), recomputed whenever the location
  // or the image size changes (invalid while the image has no size). Setting one outside a corners update turns
  // the corners into a location at once.
  TComplexValue& LeftTop() { return FLeftTop; }
  TComplexValue& RightTop() { return FRightTop; }
  TComplexValue& RightBottom() { return FRightBottom; }
  void BeginCornersUpdate();
  void EndCornersUpdate();
  bool CornersInvalid() const { return FCornersInvalid; }
  // The plane point of the layer pixel position (X, Y), as decimal texts.
  void GetPixelCoordinates(double x, double y, IComplexValue& result);
  // The layer pixel position of a plane point.
  void ComplexToPixel(IComplexValue& value, double& x, double& y);
  // How far the corners of R move per frame, in pixels (changes the document's frame for the call).
  TMappingMotionField GetMotionField(const TRect& r);
  // Recomputes the corners from the current location.
  void LocationToCorners();

  // ---- events ----
  // Before a change of the location or the image size reaches the mapper that calculations read: a running
  // calculation stops here (the recalculation follows).
  TCompilerEvent OnChanging;
  TCompilerEvent OnChange;
  TRecalculateEvent OnRecalculate;
  TCompilerEvent OnStartCompile;
  TCompilerEvent OnEndCompile;
  TCompilerEvent OnSolidColorChange;

  void ValueChanged(IInterface* value) override;

 private:
  // Pixel distance, default decimals and the mapper after a change of the location or the image size.
  void UpdateLocation();
  void Change();
  void Recalculate(const std::string& description);
  void Deliver();
  void FloatConfigChanged();
  void ConstantsChanged();
  void TransformsChanged();
  // The transformation at Index becomes the active one (nil for -1), and the only selected one unless it is.
  void SyncActiveTransform(std::int32_t index);
  void SetVirtualSize(std::int32_t width, std::int32_t height);
  // The header size of the data block: 4 + the transformation count, rounded up to 16.
  std::int32_t DataHeaderSize() const;
  // Visits the transformations (only the enabled ones when asked) with MapData at their slices, until Visit
  // returns false; MapData is restored afterwards.
  template <class TVisit>
  void ForEachSlice(PCommonFractalVars fv, bool enabledOnly, TVisit visit);
  // Corners (MappingCorners.cpp).
  void CornersChanged(TComplexValue* source);
  void CornersToLocation();
  void SetAngleNear(IFloatValue& value, long double degrees);

  TInterfacePtr<IAnimatedFloatValue> FMagnification;
  TInterfacePtr<IComplexValue> FCenter;
  TInterfacePtr<IAnimatedFloatValue> FAngle;
  TInterfacePtr<IAnimatedFloatValue> FStretch;
  TInterfacePtr<IAnimatedFloatValue> FSkew;

  std::unique_ptr<TFloatConfiguration> FFloatConfig;
  std::unique_ptr<TFormulaConstants> FConstants;
  std::unique_ptr<TTransformList> FTransforms;
  std::unique_ptr<TLocationMapper> FMapper;
  std::int32_t FActiveIndex = -1;
  TTransform* FActiveTransform = nullptr;

  long double FPixelDist = 0;
  std::int32_t FDefaultDecimals = 5;
  std::int32_t FVirtualWidth = 0;
  std::int32_t FVirtualHeight = 0;
  std::int32_t FVirtualLeft = 0;
  std::int32_t FVirtualTop = 0;

  TComplexValue FLeftTop;
  TComplexValue FRightTop;
  TComplexValue FRightBottom;
  bool FCornersChanged = false;
  bool FCornersInvalid = true;
  std::int32_t FChanging = 0;

  std::int32_t FUpdating = 0;
  TMappingUpdateState FUpdateState = muIdle;
  std::string FUpdateDescription;
};

}  // namespace zt
