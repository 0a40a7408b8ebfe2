#pragma once
// TFractalExporter: the Export command of a fractal window. It writes the document's current picture (and, where
// the format keeps layers, every normal layer item) through the writer of a format, and is that writer's row
// provider: merged rows come from the document's display (under its merge lock, so the display thread may go on),
// layer rows from the layers' own images with their masks applied. The progress manager shows the export.
//
// Made for one export on the user-interface thread; the document must outlive it. It owns its writer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/ExportImage.h"
#include "document/ExportSettings.h"
#include "foundation/Color.h"

namespace zt {

class TFractal;
class TLayer;
class TStream;

class TFractalExporter : public IExportImageProvider {
 public:
  TFractalExporter(TFractal& fractal, const std::string& fileName, TExportFormat format);
  // Writes into Stream, which stays the caller's.
  TFractalExporter(TFractal& fractal, TStream& destStream, TExportFormat format);
  TFractalExporter(const TFractalExporter&) = delete;
  TFractalExporter& operator=(const TFractalExporter&) = delete;
  virtual ~TFractalExporter() = default;

  // Exports with a copy of Settings; EExportError (or the writer's other errors) when it fails.
  void Execute(const TExportSettings& settings);
  TExportImage& Image() const { return *FImage; }

  // ---- IExportImageProvider ----
  void GetImageLine(std::int32_t row, void* line, bool transparency) override;
  TLayerItem& GetLayer(std::int32_t index) override;
  void GetLayerLine(std::int32_t index, std::int32_t row, void* line) override;
  void BeginFile(const std::string& /*fileName*/) override {}

 private:
  // Row Row of a layer's image at the document's size: 2 x 2 averages of an anti-aliased image.
  void ReadLayerRow(TLayer& layer, std::int32_t row, TRGBAColor* line);
  void ReportProgress();

  TFractal& FFractal;
  TExportFormat FFormat;
  std::unique_ptr<TExportImage> FImage;
  std::vector<TRGBAColor> FMaskLine;
  std::vector<TRGBAColor> FSampleRows;
};

}  // namespace zt
