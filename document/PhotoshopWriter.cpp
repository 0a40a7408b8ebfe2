/*
 * Writes an image as a Photoshop file with 8-bit RGB channels, optionally with its layers.
 * WriteImage emits the header, an empty colour table, the resolution and then either the layer
 * section or a zero length, followed by the merged image. Rows are split into channel planes and
 * compressed with PackBits. Lengths are known only after the data is written, so gaps are left and
 * filled by moving back, which requires a seekable output. Rows are counted across both parts for
 * the progress display.
 */
#include "document/PhotoshopWriter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/ImageWriters.h"
#include "document/ByteOrder.h"
#include "document/PackBits.h"
#include "foundation/AnsiCodePage.h"

namespace zt {

namespace {

constexpr std::uint16_t kVersion = 1;
constexpr std::uint16_t kColorModeRGB = 3;
constexpr std::uint16_t kResolutionResource = 1005;
// Signature 4, id 2, empty name 2, length field 4 and data 16 bytes make 28.
constexpr std::uint32_t kResolutionResourceLength = 28;
constexpr std::uint16_t kPhotoshopWriterCompressionPackBits = 1;
constexpr std::int16_t kAlphaChannelId = -1;
constexpr std::uint8_t kFlagHidden = 2;
constexpr std::uint32_t kBlendingRangesLength = 40;
constexpr std::uint32_t kExtraFixedLength = 48;  // mask length, ranges length and the ranges
constexpr std::size_t kMaxNameLength = 255;
constexpr std::int32_t kPhotoshopWriterRowSlack = 16;

// Layer channels in record order, as byte positions in a blue, green, red, alpha pixel; alpha first when present.
constexpr std::int32_t kAlphaByte = 3;
constexpr std::int32_t kRGBBytes[3] = {2, 1, 0};

void WriteBE16Table(TStream& output, const std::vector<std::uint16_t>& values) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(2 * values.size());
  for (std::uint16_t v : values) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
  output.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// The byte positions of a layer's channels in record order.
std::vector<std::int32_t> LayerChannels(bool alpha) {
  std::vector<std::int32_t> channels;
  if (alpha) channels.push_back(kAlphaByte);
  channels.insert(channels.end(), std::begin(kRGBBytes), std::end(kRGBBytes));
  return channels;
}

}  // namespace

// Each key is exactly four characters, padded with a space where needed, because WriteLayers
// writes four bytes of it. Modes without a case are saved as normal.
const char* PhotoshopBlendKey(TMergeMode mode) {
  switch (mode) {
    case TMergeMode::mmMultiply: return "mul ";
    case TMergeMode::mmScreen: return "scrn";
    case TMergeMode::mmOverlay: return "over";
    case TMergeMode::mmSoftLight: return "sLit";
    case TMergeMode::mmHardLight: return "hLit";
    case TMergeMode::mmDarken: return "dark";
    case TMergeMode::mmLighten: return "lite";
    case TMergeMode::mmDifference: return "diff";
    case TMergeMode::mmHue: return "hue ";
    case TMergeMode::mmSaturation: return "sat ";
    case TMergeMode::mmColor: return "colr";
    case TMergeMode::mmLuminance: return "lum ";
    default: return "norm";
  }
}

void TExportPhotoshopImage::CheckImageSize() const { CheckExportSize(*this, kMaxSide, "Photoshop"); }

void TExportPhotoshopImage::WriteImage(TStream& output) {
  // Without a layer there is no bottom layer to take the alpha decision from: the file holds the merged image.
  const bool layers = Settings().SaveLayers() && LayerCount() > 0;
  // With layers, the transparency setting is overridden: the bottom layer decides, and it has an
  // alpha channel only if it is transparent or less than fully opaque.
  bool hasAlpha = Settings().SaveTransparency();
  if (layers) {
    TExportLayerInfo bottom;
    GetLayerInfo(LayerCount() - 1, bottom);
    hasAlpha = bottom.Opacity < 100 || bottom.Transparent;
  }
  const std::int32_t mergedChannels = hasAlpha ? 4 : 3;
  FRowsDone = 0;
  // WriteLayers adds its own rows before the first one is counted. Two layers of height 100 over
  // an opaque bottom give 300 merged rows plus 300 and 400 for the layers, 1000 in all.
  FRowsTotal = std::int64_t{mergedChannels} * Height();

  output.WriteBuffer("8BPS", 4);
  WriteBE16(output, kVersion);
  WriteZeros(output, 6);
  WriteBE16(output, static_cast<std::uint32_t>(mergedChannels));
  WriteBE32(output, static_cast<std::uint32_t>(Height()));
  WriteBE32(output, static_cast<std::uint32_t>(Width()));
  WriteBE16(output, 8);
  WriteBE16(output, kColorModeRGB);
  // The colour mode data is empty, as RGB images need none.
  WriteBE32(output, 0);
  WriteBE32(output, kResolutionResourceLength);
  output.WriteBuffer("8BIM", 4);
  WriteBE16(output, kResolutionResource);
  WriteBE16(output, 0);  // empty name and its pad byte
  WriteBE32(output, 16);
  // Resolution is a 16.16 fixed-point number: 300 becomes 19660800.
  const auto resolution = static_cast<std::uint32_t>(std::llrint(Resolution() * 65536));
  for (int axis = 0; axis < 2; ++axis) {
    WriteBE32(output, resolution);
    WriteBE16(output, 1);  // pixels per inch
    WriteBE16(output, 1);  // inches
  }
  if (layers)
    WriteLayers(output, hasAlpha);
  else
    WriteBE32(output, 0);
  WriteMergedImage(output, hasAlpha);
}

void TExportPhotoshopImage::WriteLayers(TStream& output, bool hasAlpha) {
  const std::int64_t sectionStart = output.Position();
  // Room for the section length, the layer info length and the layer count, which are filled in at
  // the end.
  WriteZeros(output, 10);
  std::vector<std::int64_t> recordStarts(static_cast<std::size_t>(LayerCount()));
  std::vector<bool> layerAlpha(static_cast<std::size_t>(LayerCount()));
  // Layers are stored from the bottom up, and the bottom one has the highest index. The channel
  // data below must follow the same order as these records.
  for (std::int32_t index = LayerCount() - 1; index >= 0; --index) {
    TExportLayerInfo info;
    GetLayerInfo(index, info);
    // Layers above the bottom one always carry alpha.
    const bool alpha = index != LayerCount() - 1 || hasAlpha;
    layerAlpha[index] = alpha;
    FRowsTotal += std::int64_t{alpha ? 4 : 3} * Height();
    recordStarts[index] = output.Position();
    // The rectangle is top, left, bottom, right; each layer covers the full image.
    WriteBE32(output, 0);
    WriteBE32(output, 0);
    WriteBE32(output, static_cast<std::uint32_t>(Height()));
    WriteBE32(output, static_cast<std::uint32_t>(Width()));
    const std::vector<std::int32_t> channels = LayerChannels(alpha);
    WriteBE16(output, static_cast<std::uint32_t>(channels.size()));
    for (std::int32_t channel : channels) {
      // Red is byte 2 and gets id 0, green is 1 in both, and blue is byte 0 with id 2. Alpha is
      // written as -1 in 16 bits.
      WriteBE16(output, static_cast<std::uint16_t>(channel == kAlphaByte ? kAlphaChannelId : 2 - channel));
      WriteBE32(output, 0);  // the length, once the data is written
    }
    output.WriteBuffer("8BIM", 4);
    output.WriteBuffer(PhotoshopBlendKey(info.MergeMode), 4);
    // Percent becomes 0 to 255, rounded down: 50 gives 127.
    const std::uint8_t opacity = static_cast<std::uint8_t>(std::clamp(info.Opacity, 0, 100) * 255 / 100);
    const std::uint8_t flags[4] = {opacity, 0, static_cast<std::uint8_t>(info.Visible ? 0 : kFlagHidden), 0};
    output.WriteBuffer(flags, sizeof flags);
    std::string name = Utf8ToAnsi(info.Caption);
    if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
    // The length byte and the name are padded to a multiple of four: five characters take 8 bytes,
    // and the longest name of 255 takes 256. The length byte is why longer names are cut.
    const std::size_t nameField = (1 + name.size() + 3) / 4 * 4;
    WriteBE32(output, static_cast<std::uint32_t>(kExtraFixedLength + nameField));
    WriteBE32(output, 0);
    WriteBE32(output, kBlendingRangesLength);
    // Each word holds two black values of 0 and two white values of 255, so no tones are excluded
    // from blending.
    for (std::uint32_t range = 0; range < kBlendingRangesLength / 4; ++range) WriteBE32(output, 0x0000FFFF);
    std::vector<std::uint8_t> nameBytes(nameField);
    nameBytes[0] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), nameBytes.begin() + 1);
    output.WriteBuffer(nameBytes.data(), static_cast<std::int64_t>(nameBytes.size()));
  }

  std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(Width()) + kPhotoshopWriterRowSlack);
  std::vector<std::uint8_t> plane(static_cast<std::size_t>(Width()));
  std::vector<std::uint8_t> packed(PackBitsBufferSize(Width()));
  std::vector<std::uint16_t> rowLengths(static_cast<std::size_t>(Height()));
  for (std::int32_t index = LayerCount() - 1; index >= 0; --index) {
    const std::vector<std::int32_t> channels = LayerChannels(layerAlpha[index]);
    for (std::size_t c = 0; c < channels.size(); ++c) {
      const std::int64_t channelStart = output.Position();
      WriteBE16(output, kPhotoshopWriterCompressionPackBits);
      // Leaves two bytes per row for the packed lengths, which precede the data but are known only
      // after packing.
      output.Seek(2 * std::int64_t{Height()}, TSeekOrigin::soCurrent);
      for (std::int32_t y = 0; y < Height(); ++y) {
        // The file stores whole planes, so each row is fetched again for each channel; this keeps
        // just one row in memory.
        GetLayerLine(index, y, row.data());
        for (std::int32_t x = 0; x < Width(); ++x) plane[x] = row[4 * x + channels[c]];
        const std::int64_t length = PackBits(packed.data(), plane.data(), Width());
        rowLengths[y] = static_cast<std::uint16_t>(length);
        output.WriteBuffer(packed.data(), length);
        CountRow();
      }
      const std::int64_t end = output.Position();
      output.SetPosition(channelStart + 2);
      WriteBE16Table(output, rowLengths);
      // The rectangle and channel count take 18 bytes, and each channel entry 6, of which the
      // first 2 are the id. For the second channel the length is therefore at offset 26 of the
      // record. It includes the compression code and the row table.
      output.SetPosition(recordStarts[index] + 18 + 6 * static_cast<std::int64_t>(c) + 2);
      WriteBE32(output, static_cast<std::uint32_t>(end - channelStart));
      output.SetPosition(end);
    }
  }
  if (output.Position() % 2 != 0) output.WriteBuffer("", 1);
  WriteBE32(output, 0);  // no global layer mask

  const std::int64_t end = output.Position();
  output.SetPosition(sectionStart);
  // The first length leaves out only its own 4 bytes. The second also leaves out itself and the 4
  // bytes of the global mask length, 12 in all.
  WriteBE32(output, static_cast<std::uint32_t>(end - sectionStart - 4));
  WriteBE32(output, static_cast<std::uint32_t>(end - sectionStart - 12));
  // A negative count tells readers that the first alpha channel holds the transparency of the
  // merged image.
  WriteBE16(output, static_cast<std::uint16_t>(hasAlpha ? -LayerCount() : LayerCount()));
  output.SetPosition(end);
}

void TExportPhotoshopImage::WriteMergedImage(TStream& output, bool hasAlpha) {
  const std::int32_t channels = hasAlpha ? 4 : 3;
  const std::int32_t pixelSize = hasAlpha ? 4 : 3;
  WriteBE16(output, kPhotoshopWriterCompressionPackBits);
  const std::int64_t tableStart = output.Position();
  // Unlike a layer, the merged image has one compression code and one table covering the rows of
  // all channels, placed ahead of all the data.
  output.Seek(2 * std::int64_t{channels} * Height(), TSeekOrigin::soCurrent);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(pixelSize) * Width() + kPhotoshopWriterRowSlack);
  std::vector<std::uint8_t> plane(static_cast<std::size_t>(Width()));
  std::vector<std::uint8_t> packed(PackBitsBufferSize(Width()));
  std::vector<std::uint16_t> rowLengths(static_cast<std::size_t>(Height()));
  for (std::int32_t c = 0; c < channels; ++c) {
    // Alpha comes last here, whereas in a layer it comes first.
    const std::int32_t byte = c == 3 ? kAlphaByte : kRGBBytes[c];
    for (std::int32_t y = 0; y < Height(); ++y) {
      GetImageLine(y, row.data(), hasAlpha);
      // Pixels are three bytes apart without alpha and four with it, so the step must agree with
      // the flag passed to GetImageLine.
      for (std::int32_t x = 0; x < Width(); ++x) plane[x] = row[pixelSize * x + byte];
      const std::int64_t length = PackBits(packed.data(), plane.data(), Width());
      rowLengths[y] = static_cast<std::uint16_t>(length);
      output.WriteBuffer(packed.data(), length);
      CountRow();
    }
    const std::int64_t end = output.Position();
    // Each channel fills its own stretch of the shared table: at height 100 the third starts 400
    // bytes in.
    output.SetPosition(tableStart + 2 * std::int64_t{c} * Height());
    WriteBE16Table(output, rowLengths);
    output.SetPosition(end);
  }
}

void TExportPhotoshopImage::CountRow() {
  ++FRowsDone;
  SetFileProgress(static_cast<double>(FRowsDone) / FRowsTotal);
}

}  // namespace zt
