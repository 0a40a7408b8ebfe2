#pragma once
// A row provider for the export tests and benchmarks: generated images of any size with flat runs, noise and
// varied alpha, different in every file (or movie frame) it is asked for, a layer list of items made after the
// descriptions the test gives (or one per merge mode) with mask layers where asked, the files it was told about,
// and an abort at a chosen row of a chosen file.

#include <cstdint>
#include <string>
#include <vector>

#include "document/ExportImage.h"
#include "engine/LayerLists.h"
#include "engine/tests/support/TestLayerItems.h"
#include "values/AnimationController.h"

namespace zt::test {

class TTestRowProvider : public IExportImageProvider {
 public:
  // One normal layer item per description, top first.
  TTestRowProvider(std::int32_t width, std::int32_t height, std::vector<TExportLayerInfo> layers = {});

  // Puts a visible (transparent) mask layer below the Index-th normal item, which then has an active mask.
  void AddMask(std::int32_t index);

  // One layer per merge mode with captions of varied length (non-ASCII too), opacities from 0 to 100, every
  // fourth hidden and every third transparent.
  static std::vector<TExportLayerInfo> EveryMergeMode();

  // Raises EAbortException when row Row of the file with index File (counted from 0 in BeginFile calls) is
  // requested, merged or of a layer.
  void AbortAt(std::int32_t file, std::int32_t row) {
    FAbortFile = file;
    FAbortRow = row;
  }

  // Fast rows: every merged byte of file F is F (for movies of many megabytes).
  void SetFastRows(bool fast) { FFastRows = fast; }

  // The pixels the provider hands out, rows top to bottom: the merged image of file File with or without
  // transparency (4 or 3 bytes a pixel, blue, green, red, alpha), and a layer's (4 bytes).
  std::vector<std::uint8_t> MergedImage(std::int32_t file, bool transparency) const;
  std::vector<std::uint8_t> LayerImage(std::int32_t file, std::int32_t index) const;

  const std::vector<std::string>& Files() const { return FFiles; }
  const std::vector<TExportLayerInfo>& Layers() const { return FLayers; }
  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }

  void GetImageLine(std::int32_t row, void* line, bool transparency) override;
  TLayerItem& GetLayer(std::int32_t index) override;
  void GetLayerLine(std::int32_t index, std::int32_t row, void* line) override;
  void BeginFile(const std::string& fileName) override;

 private:
  void CheckAbort(std::int32_t row) const;
  std::int32_t CurrentFile() const { return static_cast<std::int32_t>(FFiles.size()) - 1; }

  std::int32_t FAbortFile = -1;
  std::int32_t FAbortRow = -1;
  bool FFastRows = false;
  std::vector<std::string> FFiles;
  std::int32_t FHeight;
  std::vector<TExportLayerInfo> FLayers;
  std::int32_t FWidth;
  TAnimationController FController;
  TAnimationContainer FDocument{&FController};
  TLayerList FList{&FDocument};
  std::vector<zt::testing::TTestLayerItem*> FNormalItems;  // owned by FList
};

// Row Row of a generated image: Width pixels of blue, green, red, alpha.
void GenerateRow(std::uint32_t seed, std::int32_t row, std::int32_t width, std::uint8_t* line);
// The same pixels put over white: blue, green, red.
void GenerateRowOverWhite(std::uint32_t seed, std::int32_t row, std::int32_t width, std::uint8_t* line);

}  // namespace zt::test
