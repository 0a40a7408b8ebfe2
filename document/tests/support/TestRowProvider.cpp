/*
 * Pixels are computed from a seed, row and column alone, and the seed comes from the file index
 * and, for layers, the layer index. The row callbacks and the whole-image methods share these
 * generators, so a test can rebuild the expected picture after an export. BeginFile moves on to
 * the next file and has to precede its rows, since the current index is the number of names
 * received minus one.
 */
#include "document/tests/support/TestRowProvider.h"

#include <cstring>
#include <stdexcept>

#include "foundation/AbortException.h"

namespace zt::test {

namespace {

// Layer 2 of file 0 gets seed 1002, while merged images use 1, 2, 3 and so on. The seeds stay
// distinct below 1000 files and 1000 layers.
constexpr std::uint32_t kLayerSeedBase = 1000;
constexpr std::int32_t kFlatBand = 4;  // rows of flat colour and of noise alternate in bands of this height

// Each step is reversible in 32-bit arithmetic, so different inputs give different results; 0
// stays 0.
std::uint32_t Hash(std::uint32_t value) {
  value ^= value >> 16;
  value *= 0x7FEB352Du;
  value ^= value >> 15;
  value *= 0x846CA68Bu;
  value ^= value >> 16;
  return value;
}

std::uint32_t MergedSeed(std::int32_t file) { return static_cast<std::uint32_t>(file + 1); }
std::uint32_t LayerSeed(std::int32_t file, std::int32_t index) {
  return kLayerSeedBase * static_cast<std::uint32_t>(file + 1) + static_cast<std::uint32_t>(index);
}

}  // namespace

void GenerateRow(std::uint32_t seed, std::int32_t row, std::int32_t width, std::uint8_t* line) {
  // Rows 0 to 3 are flat, 4 to 7 noise, 8 to 11 flat again.
  const bool flat = (row / kFlatBand) % 2 == 0;
  for (std::int32_t x = 0; x < width; ++x, line += 4) {
    // Flat bands change colour every 37 pixels (long PackBits runs); the others are noise with a gradient.
    const std::uint32_t h = flat ? Hash(seed * 7919u + static_cast<std::uint32_t>(row / kFlatBand) * 131u +
                                        static_cast<std::uint32_t>(x / 37))
                                 : Hash(seed * 7919u + static_cast<std::uint32_t>(row) * 65537u + static_cast<std::uint32_t>(x));
    line[0] = static_cast<std::uint8_t>(h);
    // In noise bands green is a gradient that wraps at 256: x = 250 in row 4 gives 262, stored as
    // 6.
    line[1] = static_cast<std::uint8_t>(flat ? h >> 8 : static_cast<std::uint32_t>(x + row * 3));
    line[2] = static_cast<std::uint8_t>(h >> 16);
    // Opaque, clear and everything between.
    const std::uint32_t a = (h >> 24) % 4;
    // Remainders 2 and 3 give a ramp that wraps at 256: x = 10, row 2, seed 1 gives 50 + 22 + 1 =
    // 73.
    line[3] = a == 0 ? 255 : a == 1 ? 0 : static_cast<std::uint8_t>(x * 5 + row * 11 + seed);
  }
}

// Blends in integers, where adding 127 rounds to the nearest value. A channel of 100 at alpha 128
// gives (12800 + 32385 + 127) / 255 = 177; alpha 0 gives 255 and alpha 255 keeps the channel.
void GenerateRowOverWhite(std::uint32_t seed, std::int32_t row, std::int32_t width, std::uint8_t* line) {
  std::vector<std::uint8_t> rgba(4 * static_cast<std::size_t>(width));
  GenerateRow(seed, row, width, rgba.data());
  for (std::int32_t x = 0; x < width; ++x) {
    const std::uint32_t alpha = rgba[4 * x + 3];
    for (int c = 0; c < 3; ++c)
      line[3 * x + c] = static_cast<std::uint8_t>((rgba[4 * x + c] * alpha + 255 * (255 - alpha) + 127) / 255);
  }
}

TTestRowProvider::TTestRowProvider(std::int32_t width, std::int32_t height, std::vector<TExportLayerInfo> layers)
    : FHeight(height), FLayers(std::move(layers)), FWidth(width) {
  // The loop reads the member, as the parameter has been moved from.
  for (const TExportLayerInfo& info : FLayers) {
    auto item = std::make_unique<zt::testing::TTestLayerItem>(&FDocument);
    item->SetCaption(info.Caption);
    item->SetVisible(info.Visible);
    item->Opacity().SetValue(info.Opacity);
    item->MergeMode().SetValue(static_cast<std::int32_t>(info.MergeMode));
    item->SetTransparent(info.Transparent);
    // The plain pointer is taken before ownership passes to the list.
    FNormalItems.push_back(item.get());
    FList.Add(std::move(item));
    FNormalItems.back()->EndUpdate();
  }
}

void TTestRowProvider::AddMask(std::int32_t index) {
  auto mask = std::make_unique<zt::testing::TTestLayerItem>(&FDocument);
  mask->SetCaption("Mask");
  mask->SetMask(TLayerMask::lmMask);
  mask->SetTransparent(true);
  zt::testing::TTestLayerItem& added = *mask;
  // The position is looked up because earlier masks shift the list: after AddMask(0), normal item
  // 1 stands at position 2 and its mask goes to 3. An index without a normal item throws from
  // at().
  FList.Insert(FList.IndexOf(FNormalItems.at(static_cast<std::size_t>(index))) + 1, std::move(mask));
  added.EndUpdate();
}

std::vector<TExportLayerInfo> TTestRowProvider::EveryMergeMode() {
  std::vector<TExportLayerInfo> layers;
  for (int mode = 0; mode < kMergeModeCount; ++mode) {
    TExportLayerInfo info;
    info.Caption = "Layer " + std::to_string(mode) + std::string(static_cast<std::size_t>(mode % 5), 'x');
    // The literal is split because the c of "che" is a hex digit and would otherwise be read as
    // part of the escape before it.
    if (mode == 3) info.Caption = "Fl\xC3\xA4" "che \xE2\x82\xAC";  // ä and the euro sign: one ANSI byte each
    info.MergeMode = static_cast<TMergeMode>(mode);
    // Dividing by the count minus one makes the first mode 0 and the last exactly 100.
    info.Opacity = mode * 100 / (kMergeModeCount - 1);
    info.Visible = mode % 4 != 1;
    info.Transparent = mode % 3 == 0;
    layers.push_back(info);
  }
  return layers;
}

// Before the first BeginFile the current file is -1, like the unset abort file, but both callers
// reject negative rows first, so the default never aborts.
void TTestRowProvider::CheckAbort(std::int32_t row) const {
  if (CurrentFile() == FAbortFile && row == FAbortRow) throw EAbortException("Export stopped");
}

void TTestRowProvider::GetImageLine(std::int32_t row, void* line, bool transparency) {
  if (row < 0 || row >= FHeight) throw std::out_of_range("merged row " + std::to_string(row) + " asked for");
  CheckAbort(row);
  auto* bytes = static_cast<std::uint8_t*>(line);
  // memset stores the low byte of the index, so file 256 is filled with 0 again. Layer rows are
  // generated regardless of this switch.
  if (FFastRows)
    std::memset(bytes, CurrentFile(), (transparency ? 4 : 3) * static_cast<std::size_t>(FWidth));
  else if (transparency)
    GenerateRow(MergedSeed(CurrentFile()), row, FWidth, bytes);
  else
    GenerateRowOverWhite(MergedSeed(CurrentFile()), row, FWidth, bytes);
}

TLayerItem& TTestRowProvider::GetLayer(std::int32_t index) { return *FNormalItems.at(static_cast<std::size_t>(index)); }

void TTestRowProvider::GetLayerLine(std::int32_t index, std::int32_t row, void* line) {
  if (row < 0 || row >= FHeight || index < 0 || index >= static_cast<std::int32_t>(FLayers.size()))
    throw std::out_of_range("layer row asked for outside the layers");
  CheckAbort(row);
  GenerateRow(LayerSeed(CurrentFile(), index), row, FWidth, static_cast<std::uint8_t*>(line));
}

// Names are not compared, so the same name given twice counts as two files with different pixels.
void TTestRowProvider::BeginFile(const std::string& fileName) { FFiles.push_back(fileName); }

// Takes the file index from the caller and skips the abort check, so it also works before any
// BeginFile or after an aborted export. Rows are packed without padding.
std::vector<std::uint8_t> TTestRowProvider::MergedImage(std::int32_t file, bool transparency) const {
  const std::size_t rowSize = (transparency ? 4 : 3) * static_cast<std::size_t>(FWidth);
  std::vector<std::uint8_t> image(rowSize * FHeight);
  for (std::int32_t y = 0; y < FHeight; ++y) {
    if (transparency)
      GenerateRow(MergedSeed(file), y, FWidth, image.data() + rowSize * y);
    else
      GenerateRowOverWhite(MergedSeed(file), y, FWidth, image.data() + rowSize * y);
  }
  return image;
}

std::vector<std::uint8_t> TTestRowProvider::LayerImage(std::int32_t file, std::int32_t index) const {
  const std::size_t rowSize = 4 * static_cast<std::size_t>(FWidth);
  std::vector<std::uint8_t> image(rowSize * FHeight);
  for (std::int32_t y = 0; y < FHeight; ++y) GenerateRow(LayerSeed(file, index), y, FWidth, image.data() + rowSize * y);
  return image;
}

}  // namespace zt::test
