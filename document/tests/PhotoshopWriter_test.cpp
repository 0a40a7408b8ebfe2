/*
 * Writes small pictures through the Photoshop export and checks the files with outside tools. A
 * test row provider supplies the layer and merged pixels, ExportLayered turns them into a file,
 * and ReadPSD returns the file's fields as text under dotted names. The provider's images,
 * reordered into the channel order of the file, are then compared with the raw pixel dumps beside
 * it, so a dump is opened after ReadPSD has run. The tests cover layered files, the choice of
 * channels for one layer, the name field and files without layers.
 */
#include "document/PhotoshopWriter.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "ExportTestTools.h"
#include "TestEnvironment.h"

namespace zt::test {
namespace {

// Five pairs of ranges, each 00 00 FF FF.
const std::string kBlendingRanges = "0000ffff0000ffff0000ffff0000ffff0000ffff0000ffff0000ffff0000ffff0000ffff0000ffff";

// The loop variable is unsigned because a plain char above 7F may be negative and would print as
// ffffffe4 instead of e4. The buffer holds two digits and the terminating zero.
std::string Hex(const std::string& text) {
  std::string hex;
  char digits[3];
  for (unsigned char c : text) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    hex += digits;
  }
  return hex;
}

std::map<std::string, std::string> ReadPSD(const std::string& file) { return ExportTool({"psd", file, file}); }

// The provider's layer rows (blue, green, red, alpha) in the channel order of a record: alpha first when present.
std::vector<std::uint8_t> LayerChannels(const std::vector<std::uint8_t>& bgra, bool alpha) {
  std::vector<std::uint8_t> out;
  // Four bytes make one pixel, so the input length must be a multiple of four. A pixel stored as 1
  // 2 3 4 comes out as 4 3 2 1 with alpha and as 3 2 1 without.
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    if (alpha) out.push_back(bgra[i + 3]);
    out.insert(out.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
  }
  return out;
}

// The merged rows in the file's channel order red, green, blue (, alpha).
std::vector<std::uint8_t> MergedChannels(const std::vector<std::uint8_t>& bgr, bool alpha) {
  // The converted rows have four bytes per pixel even without alpha, so the fourth byte has to be
  // dropped for a three channel file.
  std::vector<std::uint8_t> rgba = ToRGBA(bgr, alpha);
  if (alpha) return rgba;
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return rgb;
}

// Opacity is in percent. The defaults describe a visible, normal, opaque layer, so a test names
// only what differs.
TExportLayerInfo Layer(const std::string& caption, std::int32_t opacity, bool visible = true,
                       TMergeMode mode = TMergeMode::mmNormal, bool transparent = false) {
  TExportLayerInfo info;
  info.Caption = caption;
  info.Opacity = opacity;
  info.Visible = visible;
  info.MergeMode = mode;
  info.Transparent = transparent;
  return info;
}

void ExportLayered(TTestRowProvider& provider, const std::string& file, bool layers, bool transparency = false) {
  // The settings belong to the image that ExportFile creates and can be changed only in this
  // callback. The resolution of 300 set here is the one the resource checks expect.
  ExportFile(provider, file, TExportFormat::efPhotoshop, [&](TExportImage& image) {
    image.Settings().SetSaveLayers(layers);
    image.Settings().SetSaveTransparency(transparency);
    image.SetResolution(300);
  });
}

TEST(PhotoshopExport, EveryMergeModeLayerIsWrittenAndReadBack) {
  TScratchFolder scratch;
  // A wide picture, a tall one and the smallest possible one. Their widths differ, which keeps the
  // file names below apart.
  for (auto [width, height] : {std::pair{641, 3}, std::pair{3, 5}, std::pair{1, 1}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    TTestRowProvider provider(width, height, TTestRowProvider::EveryMergeMode());
    provider.AddMask(1);  // not counted among the layers: the records stay in the order of the normal items
    const std::string file = scratch.Path("layers" + std::to_string(width) + ".psd");
    ExportLayered(provider, file, true);
    auto psd = ReadPSD(file);
    const std::int32_t count = kMergeModeCount;
    // The bottom layer (blue, 100 %, transparent as every third is) decides the merged alpha.
    const TExportLayerInfo& bottom = provider.Layers().back();
    const bool hasAlpha = bottom.Opacity < 100 || bottom.Transparent;
    EXPECT_EQ(psd["signature"], "8BPS");
    EXPECT_EQ(psd["version"], "1");
    EXPECT_EQ(psd["channels"], hasAlpha ? "4" : "3");
    EXPECT_EQ(psd["width"], std::to_string(width));
    EXPECT_EQ(psd["height"], std::to_string(height));
    EXPECT_EQ(psd["depth"], "8");
    EXPECT_EQ(psd["mode"], "3");
    // One resource: signature 4, id 2, empty name 2, length 4 and data 16 bytes.
    EXPECT_EQ(psd["resource.length"], "28");
    EXPECT_EQ(psd["resource.id"], "1005");
    // Resolutions are fixed point numbers with 16 fraction bits, so 300 is stored as 19660800.
    EXPECT_EQ(psd["resource.hres"], std::to_string(300 * 65536));
    EXPECT_EQ(psd["resource.vres"], std::to_string(300 * 65536));
    EXPECT_EQ(psd["resource.hunit"], "1");
    // A negative layer count says that the merged image carries its transparency in the first
    // extra channel. The sign must therefore agree with the channel count in the header.
    EXPECT_EQ(psd["layer_count"], std::to_string(hasAlpha ? -count : count));
    EXPECT_EQ(psd["global_mask"], "0");
    // Indexed by the numeric value of the merge mode, so the order must follow the enumeration and
    // a new mode needs an entry here. Modes 1 and 14 to 19 are written with the key of the normal
    // mode.
    const char* keys[] = {"norm", "norm", "mul ", "scrn", "over", "sLit", "hLit", "dark", "lite", "diff",
                          "hue ", "sat ", "colr", "lum ", "norm", "norm", "norm", "norm", "norm", "norm"};
    for (std::int32_t record = 0; record < count; ++record) {
      const std::int32_t index = count - 1 - record;  // bottom first
      const TExportLayerInfo& info = provider.Layers()[index];
      const std::string p = "layers." + std::to_string(record) + ".";
      SCOPED_TRACE(info.Caption);
      // Only the bottom layer can go without an alpha channel. The layers above it carry one even
      // when they are opaque.
      const bool alpha = index != count - 1 || hasAlpha;
      EXPECT_EQ(psd[p + "channels.count"], alpha ? "4" : "3");
      if (alpha) {
        EXPECT_EQ(psd[p + "channels.0.0"], "-1");
      }
      EXPECT_EQ(psd[p + "channels." + std::to_string(alpha ? 3 : 2) + ".0"], "2");
      EXPECT_EQ(psd[p + "blend"], "8BIM");
      EXPECT_EQ(psd[p + "key"], keys[static_cast<int>(info.MergeMode)]);
      // The percentage is scaled to 255 and rounded down: 50 % gives 127, not 128.
      EXPECT_EQ(psd[p + "opacity"], std::to_string(info.Opacity * 255 / 100));
      EXPECT_EQ(psd[p + "flags"], info.Visible ? "0" : "2");
      EXPECT_EQ(psd[p + "ranges"], kBlendingRanges);
      // The rectangle is stored as top, left, bottom, right, so these two values show that the
      // layer reaches the full picture size.
      EXPECT_EQ(psd[p + "rect.2"], std::to_string(height));
      EXPECT_EQ(psd[p + "rect.3"], std::to_string(width));
      EXPECT_EQ(std::stoi(psd[p + "name_field"]) % 4, 0);
      // These captions have the same bytes in the file as in memory. The caption with other
      // letters is compared below, after conversion.
      if (info.Caption.starts_with("Layer")) {
        EXPECT_EQ(psd[p + "name_hex"], Hex(info.Caption));
      }
      // Besides the name, the extra data holds an empty mask block of 4 bytes, the length of the
      // blending ranges, 4 bytes, and the ranges themselves, 40 bytes.
      EXPECT_EQ(psd[p + "extra"], std::to_string(48 + std::stoi(psd[p + "name_field"])));
      EXPECT_EQ(ReadFileBytes(file + "-layer-" + std::to_string(record) + ".raw"),
                LayerChannels(provider.LayerImage(0, index), alpha));
    }
    // The caption with a non-ASCII letter and the euro sign: one Windows-1252 byte each.
    EXPECT_EQ(psd["layers." + std::to_string(count - 1 - 3) + ".name_hex"], "466ce46368652080");
    EXPECT_EQ(ReadFileBytes(file + "-merged.raw"), MergedChannels(provider.MergedImage(0, hasAlpha), hasAlpha));
    // ImageMagick lists the merged image and every layer with its size.
    const std::string identify = RunTool({"identify", file});
    EXPECT_EQ(static_cast<std::int32_t>(std::count(identify.begin(), identify.end(), '\n')), count + 1) << identify;
    // The spaces around the size keep 1x1 from matching inside a longer number.
    EXPECT_NE(identify.find(" " + std::to_string(width) + "x" + std::to_string(height) + " "), std::string::npos);
  }
}

// With a single layer the file and the layer record have the same number of channels, so one
// expected value serves both. Reduced opacity, transparency or a mask adds the alpha channel;
// hiding the layer sets only the flag.
TEST(PhotoshopExport, OneLayerDecidesChannelsCountAndOpacity) {
  TScratchFolder scratch;
  const struct {
    TExportLayerInfo Info;
    const char* Channels;
    const char* LayerCount;
    const char* Opacity;
    const char* Flags;
    bool Masked;  // a visible mask layer follows the layer
  } cases[] = {
      {Layer("abc", 100), "3", "1", "255", "0", false},
      {Layer("abc", 60), "4", "-1", "153", "0", false},
      {Layer("abc", 50), "4", "-1", "127", "0", false},
      {Layer("abc", 100, false), "3", "1", "255", "2", false},
      {Layer("abc", 100, true, TMergeMode::mmAddition, true), "4", "-1", "255", "0", false},
      {Layer("abc", 100), "4", "-1", "255", "0", true},
  };
  for (const auto& c : cases) {
    TTestRowProvider provider(5, 4, {c.Info});
    if (c.Masked) provider.AddMask(0);
    const std::string file = scratch.Path("one.psd");
    ExportLayered(provider, file, true);
    auto psd = ReadPSD(file);
    EXPECT_EQ(psd["channels"], c.Channels);
    EXPECT_EQ(psd["layer_count"], c.LayerCount);
    EXPECT_EQ(psd["layers.0.channels.count"], c.Channels);
    EXPECT_EQ(psd["layers.0.opacity"], c.Opacity);
    EXPECT_EQ(psd["layers.0.flags"], c.Flags);
    EXPECT_EQ(psd["layers.0.key"], "norm");
  }
}

// A name is a length byte and the text, filled with zeros to a multiple of four. "abc" takes
// exactly 4 bytes, "abcd" needs 5 and is padded to 8, and 300 letters are cut to the 255 that the
// length byte can express, which makes 256.
TEST(PhotoshopExport, NamesArePaddedAndCut) {
  TScratchFolder scratch;
  const struct {
    std::string Caption;
    int Field;
    std::string Padding;
  } cases[] = {{"abc", 4, ""}, {"abcd", 8, "000000"}, {"", 4, "000000"}, {std::string(300, 'n'), 256, ""}};
  for (const auto& c : cases) {
    TTestRowProvider provider(2, 2, {Layer(c.Caption, 100)});
    const std::string file = scratch.Path("names.psd");
    ExportLayered(provider, file, true);
    auto psd = ReadPSD(file);
    EXPECT_EQ(psd["layers.0.name_field"], std::to_string(c.Field)) << c.Caption.size();
    EXPECT_EQ(psd["layers.0.name_hex"].size(), 2 * std::min<std::size_t>(c.Caption.size(), 255));
    EXPECT_EQ(psd["layers.0.name_padding"], c.Padding);
  }
}

TEST(PhotoshopExport, WithoutLayersTheFileHoldsTheMergedImageOnly) {
  TScratchFolder scratch;
  for (bool transparency : {false, true}) {
    // Also a layered export of a document without a normal layer item.
    for (bool askLayers : {false, true}) {
      TTestRowProvider provider(7, 3, askLayers ? std::vector<TExportLayerInfo>{} : TTestRowProvider::EveryMergeMode());
      const std::string file = scratch.Path("flat.psd");
      ExportLayered(provider, file, askLayers, transparency);
      const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
      // Must stop the test on a short file, since the next check takes iterators up to offset 66.
      ASSERT_GT(bytes.size(), 66u);
      // Offset 62 is behind the header of 26 bytes, the empty colour table's length of 4, the
      // resource length of 4 and the 28 bytes of the resource. The four zeros are the length of
      // the layer section.
      EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 62, bytes.begin() + 66), std::vector<std::uint8_t>(4, 0));
      auto psd = ReadPSD(file);
      // Here the transparency setting alone decides the alpha channel, even when the bottom layer
      // is transparent.
      EXPECT_EQ(psd["channels"], transparency ? "4" : "3");
      EXPECT_EQ(psd["layers.count"], "0");
      EXPECT_EQ(ReadFileBytes(file + "-merged.raw"),
                MergedChannels(provider.MergedImage(0, transparency), transparency));
    }
  }
}

}  // namespace
}  // namespace zt::test
