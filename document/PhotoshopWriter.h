#pragma once
// Layered Photoshop documents (version 1, RGB, 8 bits per channel, PackBits rows): the merged image, and with
// Settings().SaveLayers() every normal layer item as a layer with its caption, visibility, opacity and a blend
// mode after its merge mode. The only writer that asks the provider for single layers.

#include <cstdint>

#include "document/ExportImage.h"

namespace zt {

// The blend mode key of a merge mode; modes without a counterpart blend as "norm".
const char* PhotoshopBlendKey(TMergeMode mode);

class TExportPhotoshopImage : public TExportImageSequence {
 public:
  // Version 1 files hold at most this many pixels a side.
  static constexpr std::int32_t kMaxSide = 30000;

  using TExportImageSequence::TExportImageSequence;

 protected:
  void CheckImageSize() const override;
  void WriteImage(TStream& output) override;

 private:
  void WriteLayers(TStream& output, bool hasAlpha);
  void WriteMergedImage(TStream& output, bool hasAlpha);
  void CountRow();

  std::int64_t FRowsDone = 0;
  std::int64_t FRowsTotal = 0;
};

}  // namespace zt
