#pragma once
// TLayer: the fractal layer a user sees and edits. On top of the layer engine it owns the gradient, whose colour
// table its image reads, and fills the table's entries past the gradient (the solid colours of the colorings and
// the transformations, and the colour of empty pixels); it derives whether the layer is transparent, keeps its
// mask mode, recolours or recalculates on gradient edits, keeps a small preview of its image, reads and writes
// its "layer" section with the mapping, formula, coloring and gradient sections inside, and saves and restores
// its calculated data (resume state and image).
//
// Owned by its item list; everything runs on the user-interface thread except what the layer engine names.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/LayerEngine.h"
#include "foundation/files/FileTypes.h"
#include "foundation/images/PreviewBitmap.h"
#include "layers/Gradient.h"

namespace zt {

class TLayer;

// The preview box of a layer image: 27 x 36 for a portrait image, 36 x 27 otherwise, at 96 pixels per inch,
// scaled to PixelsPerInch; 0 x 0 for an empty image.
void LayerPreviewSize(std::int32_t width, std::int32_t height, std::int32_t pixelsPerInch, std::int32_t& previewWidth,
                      std::int32_t& previewHeight);

// The preview's pixels: the image's colours, or for a mask its alpha as an opaque grey.
class TLayerPreviewBitmap : public TPreviewBitmap {
 public:
  explicit TLayerPreviewBitmap(TLayer& layer) : FLayer(layer) {}

 protected:
  TRGBAColor GetSourcePixel(std::int32_t x, std::int32_t y) override;
  void GetSourceSize(std::int32_t& width, std::int32_t& height) override;

 private:
  TLayer& FLayer;
};

class TLayer : public TLayerEngine {
 public:
  static constexpr std::int32_t kDefaultPixelsPerInch = 96;

  TLayer(TAnimationContainer* container, TUpdateRectList* updateRectList, ICalculatePolicy& policy,
         TCalculationPurpose calculationPurpose);
  ~TLayer() override;

  TLayer* AsLayer() override { return this; }

  // ---- previews of settings (tool windows show a setting before it is applied) ----
  void BeginPreview();
  // The outermost end applies a change made meanwhile as one undo step, when Apply.
  void EndPreview(bool apply);
  bool PreviewMode() const { return FPreviewing > 0 || FGradient->PreviewMode(); }

  // ---- the preview bitmap ----
  // The bitmap the user interface paints, brought up to date first when the image changed.
  const TPreviewBitmap& DrawPreview();
  // The layer is computing or its preview is out of date.
  bool PreviewChanged() const;
  std::int32_t PreviewWidth() const { return FPreviewWidth; }
  std::int32_t PreviewHeight() const { return FPreviewHeight; }
  std::int32_t PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(std::int32_t value);

  // ---- colours ----
  // Empty pixels take the settings' background colour, fully transparent.
  void LoadBackground();
  TGradient& Gradient() const { return *FGradient; }
  PConvertTable Table() const { return &FGradient->Table(); }
  TColorBlendMode ColorBlendMode() const {
    return FTransparent ? TColorBlendMode::cbTransparent : TColorBlendMode::cbOpaque;
  }
  void SetTransparent(bool value);

  // The mapping takes the formula's default location: as keys while the animation is recording, otherwise as
  // plain values that replace any keys.
  void ResetLocation();

  // ---- calculated data ----
  // Resume state and image rows; a computing layer is stopped meanwhile and resumed afterwards.
  void SaveDataToStream(TStream& stream);
  void LoadDataFromStream(TStream& stream);
  // With StartProgress < EndProgress row by row, telling Progress after each row.
  void LoadImageFromStream(TStream& stream, std::int32_t startProgress, std::int32_t endProgress,
                           const TImageProgressEvent& progress = {});
  // Takes Source's calculated data when its image has this layer's size; nothing otherwise.
  void CopyDataFrom(TLayer& source);

  bool HistoryDataSaved() const { return FHistoryDataSaved; }
  void SetHistoryDataSaved(bool value) { FHistoryDataSaved = value; }

  TLayerMask Mask() const override { return FMask; }
  bool Transparent() const override { return FTransparent; }
  void SetMask(TLayerMask value) override;

  void LoadFromParEx(TParReader& reader, const TReportProgressEvent& onProgress) override;
  void SaveToParEx(TParWriter& writer, TLayerSaveOptions options) override;

  std::unique_ptr<TCompute> CreateCompute() override;

 protected:
  void Resized() override;
  void DoUpdate(TLayerHistoryFlags flags, const std::string& description) override;
  void DoStart() override;
  void PrepareFormulas() override;
  void SolidColorChanged(TObject* sender) override;
  void UpdateTransparency() override;

 private:
  void GradientUpdate(TGradientUpdateAction action, const std::string& description);
  // Entries 51200, 51201 and 51203 + i of the table from the solid colours.
  void UpdateSolidColors();
  // Writes Color into table entry Index; true when it changed.
  bool SetTableEntry(std::int32_t index, TRGBAColor color);
  void NotifyTableChanged();
  // Index images are redrawn through the new table; colour images are calculated again.
  void Recolor();
  void UpdatePreviewSize();
  void UpdatePreview();

  std::unique_ptr<TGradient> FGradient;
  bool FHistoryDataSaved = false;
  TLayerMask FMask = TLayerMask::lmNormal;
  std::int32_t FPixelsPerInch = kDefaultPixelsPerInch;
  TLayerPreviewBitmap FPreview{*this};
  std::string FPreviewDescription;
  std::int32_t FPreviewHeight = 0;
  std::int32_t FPreviewing = 0;
  bool FPreviewValid = false;
  std::int32_t FPreviewWidth = 0;
  bool FTransparent = false;
};

// Picks the layer's formula object of a file kind: the active transformation, the formula, the inside or the
// outside coloring (their presets too); nil for other kinds.
class TRetrieveFormulaVisitor : public TFileTypeVisitor {
 public:
  TRetrieveFormulaVisitor(TLayer& layer, TAbstractFormula*& formula);

  void VisitTransform(const TFileType*) override { SetResult(Layer().Mapping().ActiveTransform()); }
  void VisitTransformPreset(const TFileType*) override { SetResult(Layer().Mapping().ActiveTransform()); }
  void VisitFormula(const TFileType*) override { SetResult(&Layer().Formula()); }
  void VisitFormulaPreset(const TFileType*) override { SetResult(&Layer().Formula()); }
  void VisitInside(const TFileType*) override { SetResult(&Layer().Inside()); }
  void VisitInsidePreset(const TFileType*) override { SetResult(&Layer().Inside()); }
  void VisitOutside(const TFileType*) override { SetResult(&Layer().Outside()); }
  void VisitOutsidePreset(const TFileType*) override { SetResult(&Layer().Outside()); }

  TLayer& Layer() const { return FLayer; }

 protected:
  void SetResult(TAbstractFormula* formula) { FFormula = formula; }

 private:
  TAbstractFormula*& FFormula;
  TLayer& FLayer;
};

}  // namespace zt
