/*
 * Feeds the rows of a document's picture to an export writer. Execute copies size, layer count,
 * texts and settings into the writer and then starts it; the writer gets merged rows or single
 * layers back through the provider methods. Layer indices there count normal items only and are
 * mapped to positions in the flat item list. A layer's row is read under its image's lock,
 * averaged down if anti-aliased, then cut by its masks, and each delivered row updates the
 * progress.
 */
#include "document/FractalExporter.h"

#include <algorithm>
#include <cmath>

#include "document/Fractal.h"
#include "engine/merge/ByteMergeOperations.h"
#include "engine/Layer.h"
#include "engine/display/LineConversions.h"
#include "engine/ProgressManager.h"

namespace zt {

namespace {

constexpr std::uint8_t kOpaque = 255;

}  // namespace

// The writer receives this object before its construction is complete: the fractal and format are
// set by then, but the row buffers, declared after FImage, are not. Provider calls therefore have
// to wait until Execute.
TFractalExporter::TFractalExporter(TFractal& fractal, const std::string& fileName, TExportFormat format)
    : FFractal(fractal), FFormat(format), FImage(CreateExportImage(*this, fileName, format)) {}

TFractalExporter::TFractalExporter(TFractal& fractal, TStream& destStream, TExportFormat format)
    : FFractal(fractal), FFormat(format), FImage(CreateStreamExportImage(*this, destStream, format)) {}

void TFractalExporter::Execute(const TExportSettings& settings) {
  TProgressOperation operation(std::string("Exporting ") + ExportFormatNames[Ordinal(FFormat)] + " image");
  FImage->SetWidth(FFractal.Width());
  FImage->SetHeight(FFractal.Height());
  FImage->SetLayerCount(FFractal.All().GetNormalItemCount());
  FImage->SetResolution(static_cast<double>(FFractal.Resolution().Float()));
  FImage->SetGamma(static_cast<double>(FFractal.Gamma().Float()));
  FImage->SetTitle(FFractal.Caption());
  if (FFractal.CreditCount() > 0) {
    FImage->SetAuthor(FFractal.GetCredit(0).Author());
    FImage->SetCreated(FFractal.GetCredit(0).Date());
  }
  FImage->SetComments(FFractal.Comments());
  FImage->Settings().Assign(settings);
  FImage->Start();
}

void TFractalExporter::GetImageLine(std::int32_t row, void* line, bool transparency) {
  FFractal.UpdateManager().GetImageLine(
      row, line, transparency ? TMergeBackgroundMode::mbTransparent : TMergeBackgroundMode::mbWhite);
  ReportProgress();
}

TLayerItem& TFractalExporter::GetLayer(std::int32_t index) {
  return FFractal.All().GetItem(FFractal.All().GetNormalItem(index));
}

void TFractalExporter::GetLayerLine(std::int32_t index, std::int32_t row, void* line) {
  const std::int32_t position = FFractal.All().GetNormalItem(index);
  const std::int32_t width = FFractal.Width();
  auto* pixels = static_cast<TRGBAColor*>(line);
  TLayer* layer = FFractal.All().GetLayer(position);
  if (layer == nullptr) {
    // A group has no image of its own.
    std::fill_n(pixels, width, TRGBAColor{});
  } else {
    ReadLayerRow(*layer, row, pixels);
    // Must come before the masks: filling the alpha afterwards would undo what they cut away.
    if (!layer->Transparent()) bytemerge::FillAlpha(pixels, width, kOpaque);
    // The masks directly below it, those that are transparent.
    const TLayerRefList& all = FFractal.All();
    // The next normal item ends the run. With a layer at 3, masks at 4 and 5 and a normal item at
    // 6, only 4 and 5 are applied, and their effects multiply.
    for (std::int32_t i = position + 1; i < all.Count() && all.GetItem(i).Mask() != TLayerMask::lmNormal; ++i) {
      TLayer* mask = all.GetLayer(i);
      if (mask == nullptr || !mask->Transparent()) continue;
      FMaskLine.resize(static_cast<std::size_t>(width));
      ReadLayerRow(*mask, row, FMaskLine.data());
      bytemerge::MultiplyAlpha(pixels, FMaskLine.data(), width);
    }
  }
  ReportProgress();
}

void TFractalExporter::ReadLayerRow(TLayer& layer, std::int32_t row, TRGBAColor* line) {
  const std::int32_t width = FFractal.Width();
  TLayerImage& image = layer.Image();
  TLockGuard guard(image);
  if (!FFractal.AntiAliasing()) {
    image.ReadColors(0, row, width, line);
    return;
  }
  // Holds two image rows of double width. At width 100, row 7 comes from image rows 14 and 15, 200
  // colours each, the second starting at element 200.
  FSampleRows.resize(4 * static_cast<std::size_t>(width));
  image.ReadColors(0, 2 * row, 2 * width, FSampleRows.data());
  image.ReadColors(0, 2 * row + 1, 2 * width, FSampleRows.data() + 2 * width);
  AverageColorLines2x2(FSampleRows.data(), FSampleRows.data() + 2 * width, line, width);
}

void TFractalExporter::ReportProgress() {
  ProgressManager().Report(static_cast<std::int32_t>(std::nearbyint(FImage->Progress() * 100)));
}

}  // namespace zt
