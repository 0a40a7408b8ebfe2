/*
 * Checks the PackBits encoder and the bitmap, Targa, PNG, JPEG and TIFF exports with independent
 * decoders instead of stored files. The PackBits tests compare packed bytes with known codes or
 * unpack them again here. The export tests, but for the one on JPEG quality, write a provider's
 * rows into a scratch folder, check sizes or header fields, and compare the decoded pixels with
 * the provider's merged image as RGBA. JPEG loses detail, so there the means of blocks are
 * compared. ImageMagick, Pillow, pngcheck, djpeg and tiffinfo must be installed.
 */
#include "document/ImageWriters.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "ExportTestTools.h"
#include "TestEnvironment.h"
#include "document/PackBits.h"

namespace zt::test {
namespace {

struct TSize {
  std::int32_t Width;
  std::int32_t Height;
};
// Odd sizes: single pixels, single rows and columns, rows longer than a PackBits block.
const TSize kSizes[] = {{1, 1}, {3, 5}, {641, 3}, {1, 5}, {130, 9}};

std::string SizeText(const TSize& size) { return std::to_string(size.Width) + "x" + std::to_string(size.Height); }

// The buffer is first sized for the worst case, because the encoder writes through a bare pointer,
// and then cut to the length that PackBits returns.
std::vector<std::uint8_t> Pack(const std::vector<std::uint8_t>& source) {
  std::vector<std::uint8_t> packed(PackBitsBufferSize(static_cast<std::int64_t>(source.size())));
  packed.resize(PackBits(packed.data(), source.data(), static_cast<std::int64_t>(source.size())));
  return packed;
}

// A header n below 128 is followed by n + 1 literal bytes; one above 128 repeats the next byte 257
// - n times. So {0xFE, 0} gives 257 - 254 = 3 zeros.
std::vector<std::uint8_t> Unpack(const std::vector<std::uint8_t>& packed) {
  std::vector<std::uint8_t> out;
  // The loop has no step of its own: a literal moves i by n + 2 bytes, its header included, and a
  // run by 2.
  for (std::size_t i = 0; i < packed.size();) {
    const std::uint8_t n = packed[i++];
    // PackBits reserves 0x80 as a header without data, which an encoder has no need to write.
    EXPECT_NE(n, 0x80);
    if (n < 128) {
      out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(i), packed.begin() + static_cast<std::ptrdiff_t>(i + n + 1));
      i += n + 1;
    } else {
      // at() throws if the data ends after a run header, instead of reading past it.
      out.insert(out.end(), 257 - n, packed.at(i++));
    }
  }
  return out;
}

std::vector<std::uint8_t> Repeat(std::size_t count, std::uint8_t c) { return std::vector<std::uint8_t>(count, c); }

// Exact bytes are compared, so these cases fix the encoder's choices. A run ends at 128 bytes: 130
// sevens become 0x81 (257 - 129 = 128 times) and 0xFF (twice), while a single byte left over
// becomes a literal. A pair between other bytes stays in the literal, where a header of its own
// would save nothing.
TEST(PackBits, EncodesTheKnownVectors) {
  const struct {
    std::vector<std::uint8_t> Source;
    std::vector<std::uint8_t> Packed;
  } cases[] = {
      {{0, 0, 0}, {0xFE, 0}},
      {{0x41, 0x42}, {0x01, 0x41, 0x42}},
      {Repeat(130, 7), {0x81, 7, 0xFF, 7}},
      {Repeat(129, 7), {0x81, 7, 0x00, 7}},
      {{0x41, 0x42, 0x42, 0x42}, {0x01, 0x41, 0x42, 0xFF, 0x42}},
      {{0x41, 0x42, 0x42}, {0x01, 0x41, 0x42, 0x00, 0x42}},
      {{0x41, 0x42, 0x42, 0x43}, {0x03, 0x41, 0x42, 0x42, 0x43}},
      {{9}, {0x00, 9}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Pack(c.Source), c.Packed) << ::testing::PrintToString(c.Source);
}

TEST(PackBits, LongLiteralsAndRunsDecodeToTheirSource) {
  // The standard fixes the output of mt19937 for a seed, so a failing round can be repeated.
  std::mt19937 random(46);
  for (int round = 0; round < 200; ++round) {
    // Noise, runs of every length around the block size, and pairs.
    std::vector<std::uint8_t> source;
    const int pieces = 1 + static_cast<int>(random() % 12);
    for (int p = 0; p < pieces; ++p) {
      // Lengths go from 0 to 299: a piece may be empty, and one run may need three headers.
      const std::size_t length = random() % 300;
      const std::uint8_t c = static_cast<std::uint8_t>(random() % 3);
      // Noise has just four values, so short repeats often turn up inside literals, where the
      // encoder must choose between the two codes.
      if (random() % 2)
        source.insert(source.end(), length, c);
      else
        for (std::size_t i = 0; i < length; ++i) source.push_back(static_cast<std::uint8_t>(random() % 4));
    }
    const std::vector<std::uint8_t> packed = Pack(source);
    // Pack relies on this bound: if it were too small, PackBits would write past the end of the
    // vector.
    EXPECT_LE(static_cast<std::int64_t>(packed.size()), PackBitsBufferSize(static_cast<std::int64_t>(source.size())));
    ASSERT_EQ(Unpack(packed), source);
  }
  // A literal of 300 different bytes breaks into headers of 128, 128 and 44 bytes.
  std::vector<std::uint8_t> literal(300);
  // Neighbours differ by 7 modulo 251, so no two in a row are equal and no run can form.
  for (std::size_t i = 0; i < literal.size(); ++i) literal[i] = static_cast<std::uint8_t>(i * 7 % 251);
  const std::vector<std::uint8_t> packed = Pack(literal);
  ASSERT_EQ(packed.size(), 303u);
  // A header h stands for h + 1 bytes, so the next one lies h + 2 bytes further on: 0, 129, 258.
  EXPECT_EQ(packed[0], 127);
  EXPECT_EQ(packed[129], 127);
  EXPECT_EQ(packed[258], 43);
}

TEST(BitmapExport, PillowAndImageMagickReadTheRows) {
  TScratchFolder scratch;
  for (const TSize& size : kSizes) {
    SCOPED_TRACE(SizeText(size));
    TTestRowProvider provider(size.Width, size.Height);
    const std::string file = scratch.Path("image " + SizeText(size) + ".bmp");
    ExportFile(provider, file, TExportFormat::efBitmap, [](TExportImage& image) { image.SetResolution(254); });
    const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 3 needs 9 bytes and takes 12,
    // one of 641 needs 1923 and takes 1924.
    const std::size_t stride = (3 * static_cast<std::size_t>(size.Width) + 3) / 4 * 4;
    // The file header of 14 bytes and the info header of 40 come before the rows.
    ASSERT_EQ(bytes.size(), 54 + stride * size.Height);
    EXPECT_EQ(bytes[38] | bytes[39] << 8, 10000);  // 254 pixels per inch: 10000 per metre
    const std::vector<std::uint8_t> expected = ToRGBA(provider.MergedImage(0, false), false);
    EXPECT_EQ(PillowDecode(file).RGBA, expected);
    // The rgba: output is bare samples without a header, so the whole file can be compared.
    RunTool({"/usr/bin/convert", file, "-depth", "8", "rgba:" + file + ".im"});
    EXPECT_EQ(ReadFileBytes(file + ".im"), expected);
  }
}

TEST(TargaExport, PillowAndImageMagickReadTheRowsWithAndWithoutAlpha) {
  TScratchFolder scratch;
  for (bool transparency : {false, true})
    for (const TSize& size : kSizes) {
      SCOPED_TRACE(SizeText(size) + (transparency ? " with alpha" : ""));
      TTestRowProvider provider(size.Width, size.Height);
      const std::string file = scratch.Path("image" + SizeText(size) + (transparency ? "a" : "") + ".tga");
      ExportFile(provider, file, TExportFormat::efTarga,
                 [&](TExportImage& image) { image.Settings().SetSaveTransparency(transparency); });
      const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
      const std::size_t pixel = transparency ? 4 : 3;
      // Targa rows have no padding, and no footer is expected: 3 x 5 pixels with alpha make 18 +
      // 60 = 78 bytes.
      ASSERT_EQ(bytes.size(), 18 + pixel * size.Width * size.Height);
      EXPECT_EQ(bytes[16], transparency ? 32 : 24);
      // The low four bits of this byte count the alpha bits; the origin bits are zero, which means
      // bottom-left.
      EXPECT_EQ(bytes[17], transparency ? 8 : 0);
      // The file holds the rows bottom to top, pixels as the provider gives them.
      const std::vector<std::uint8_t> rows = provider.MergedImage(0, transparency);
      const std::size_t rowSize = pixel * size.Width;
      // Just the provider's last row is compared here, with the first in the file; the decoders
      // below cover the others.
      EXPECT_TRUE(std::equal(rows.end() - static_cast<std::ptrdiff_t>(rowSize), rows.end(), bytes.begin() + 18));
      const std::vector<std::uint8_t> expected = ToRGBA(rows, transparency);
      EXPECT_EQ(PillowDecode(file).RGBA, expected);
      // ImageMagick keeps the file's bottom-left origin as the orientation unless asked to apply it.
      RunTool({"/usr/bin/convert", file, "-auto-orient", "-depth", "8", "rgba:" + file + ".im"});
      EXPECT_EQ(ReadFileBytes(file + ".im"), expected);
    }
}

TEST(PNGExport, PngcheckPassesAndPillowReadsRowsGammaResolutionAndTexts) {
  TScratchFolder scratch;
  for (bool transparency : {false, true})
    for (const TSize& size : kSizes) {
      SCOPED_TRACE(SizeText(size) + (transparency ? " with alpha" : ""));
      TTestRowProvider provider(size.Width, size.Height);
      const std::string file = scratch.Path("image" + SizeText(size) + (transparency ? "a" : "") + ".png");
      ExportFile(provider, file, TExportFormat::efPNG, [&](TExportImage& image) {
        image.Settings().SetSaveTransparency(transparency);
        // Title and author have accented letters that Latin-1 holds, the comment a euro sign that
        // it lacks, so both kinds of text chunk are written.
        image.SetTitle("Spirale \xC3\xA0 gauche");
        image.SetAuthor("Zo\xC3\xAB");
        image.SetComments("Line one\nline two \xE2\x82\xAC");
        image.SetGamma(1.8);
        image.SetResolution(150);
      });
      // pngcheck verifies chunk structure and checksums, which the comparison of pixels does not
      // show.
      EXPECT_NE(RunTool({"pngcheck", "-v", file}).find("No errors detected"), std::string::npos);
      std::string mode;
      EXPECT_EQ(PillowDecode(file, &mode).RGBA, ToRGBA(provider.MergedImage(0, transparency), transparency));
      EXPECT_EQ(mode, transparency ? "RGBA" : "RGB");
      auto info = ExportTool({"pillow", file});
      // PNG stores the reciprocal of the gamma set above in whole hundred-thousandths, hence the
      // tolerance.
      EXPECT_NEAR(std::stod(info["gamma"]), 1 / 1.8, 1e-5);
      // PNG keeps whole pixels per metre: 150 per inch is 5905.5, so rounding shifts the value by
      // about 0.013.
      EXPECT_NEAR(std::stod(info["dpi.0"]), 150, 0.05);
      // Texts that Latin-1 holds are tEXt chunks in Latin-1, the others iTXt chunks in UTF-8; the comment loses
      // its line breaks.
      EXPECT_EQ(info["text.Title"], "53706972616c6520e020676175636865");
      EXPECT_EQ(info["text.Author"], "5a6feb");
      EXPECT_EQ(info["text.Comment"], "utf-8:4c696e65206f6e656c696e652074776f20e282ac");
    }
}

// Parses a binary PPM as djpeg writes it.
std::vector<std::uint8_t> ReadPPM(const std::vector<std::uint8_t>& bytes, std::int32_t& width, std::int32_t& height) {
  std::istringstream header(std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 64)));
  std::string magic;
  int maxValue = 0;
  header >> magic >> width >> height >> maxValue;
  EXPECT_EQ(magic, "P6");
  const std::size_t pixels = 3 * static_cast<std::size_t>(width) * height;
  // Counting back from the end avoids having to find where the header stops. It requires that
  // nothing follows the pixels.
  return {bytes.end() - static_cast<std::ptrdiff_t>(pixels), bytes.end()};
}

// The largest difference of the mean of a colour over any block of 16 x 16 pixels (a unit of JPEG's subsampled
// colour): the provider's noise is lost to the subsampling and quantization, but a block's colour stays (a channel
// mix-up or a flipped image is off by far more).
double BlockMeanDifference(const std::vector<std::uint8_t>& rgba, const std::vector<std::uint8_t>& rgb,
                           std::int32_t width, std::int32_t height) {
  constexpr std::int32_t kBlock = 16;
  double most = 0;
  for (std::int32_t by = 0; by < height; by += kBlock)
    for (std::int32_t bx = 0; bx < width; bx += kBlock)
      for (int c = 0; c < 3; ++c) {
        // Differences are summed with their signs, so noise in both directions cancels and the
        // shift of the mean remains.
        double difference = 0;
        int count = 0;
        // Blocks at the right and bottom edges are cut off: at 641 x 3 the last one has 1 x 3
        // pixels. The count is the true divisor and cannot be 0.
        for (std::int32_t y = by; y < std::min(height, by + kBlock); ++y)
          for (std::int32_t x = bx; x < std::min(width, bx + kBlock); ++x, ++count) {
            const std::size_t pixel = static_cast<std::size_t>(y) * width + x;
            difference += rgba[4 * pixel + c] - rgb[3 * pixel + c];
          }
        most = std::max(most, std::abs(difference / count));
      }
  return most;
}

TEST(JPEGExport, DjpegAndPillowDecodeWithinASmallError) {
  TScratchFolder scratch;
  for (const TSize& size : {TSize{1, 1}, TSize{3, 5}, TSize{641, 3}, TSize{200, 40}}) {
    SCOPED_TRACE(SizeText(size));
    TTestRowProvider provider(size.Width, size.Height);
    const std::string file = scratch.Path("image" + SizeText(size) + ".jpg");
    ExportFile(provider, file, TExportFormat::efJPEG, [](TExportImage& image) { image.Settings().SetQuality(95); });
    const std::vector<std::uint8_t> expected = ToRGBA(provider.MergedImage(0, false), false);
    const TPicture pillow = PillowDecode(file);
    // The sizes are asserted because BlockMeanDifference indexes both buffers with them.
    ASSERT_EQ(pillow.Width, size.Width);
    ASSERT_EQ(pillow.Height, size.Height);
    RunTool({"djpeg", "-outfile", file + ".ppm", file});
    std::int32_t width = 0, height = 0;
    const std::vector<std::uint8_t> djpeg = ReadPPM(ReadFileBytes(file + ".ppm"), width, height);
    ASSERT_EQ(width, size.Width);
    ASSERT_EQ(height, size.Height);
    // Both decoders see the same picture; it is the provider's up to the loss of colour subsampling in the noise.
    EXPECT_LE(BlockMeanDifference(pillow.RGBA, djpeg, width, height), 1.0);
    EXPECT_LE(BlockMeanDifference(expected, djpeg, width, height), 10.0);
  }
}

TEST(JPEGExport, QualityDecidesTheSize) {
  TScratchFolder scratch;
  TTestRowProvider provider(120, 80);
  ExportFile(provider, scratch.Path("low.jpg"), TExportFormat::efJPEG,
             [](TExportImage& image) { image.Settings().SetQuality(20); });
  ExportFile(provider, scratch.Path("high.jpg"), TExportFormat::efJPEG,
             [](TExportImage& image) { image.Settings().SetQuality(100); });
  // The factor of 2 asks for a clear effect of the quality, not a difference of a few bytes.
  EXPECT_LT(ReadFileBytes(scratch.Path("low.jpg")).size() * 2, ReadFileBytes(scratch.Path("high.jpg")).size());
}

TEST(TIFFExport, TiffinfoShowsPackBitsStripsAndPillowDecodes) {
  TScratchFolder scratch;
  for (bool transparency : {false, true})
    for (const TSize& size : kSizes) {
      SCOPED_TRACE(SizeText(size) + (transparency ? " with alpha" : ""));
      TTestRowProvider provider(size.Width, size.Height);
      const std::string file = scratch.Path("image" + SizeText(size) + (transparency ? "a" : "") + ".tif");
      ExportFile(provider, file, TExportFormat::efTIFF, [&](TExportImage& image) {
        image.Settings().SetSaveTransparency(transparency);
        image.SetAuthor("Ann");
        image.SetCreated(EncodeDate(2026, 12, 15) + EncodeTime(4, 5, 6));
        image.SetResolution(72.5);
      });
      const std::string info = RunTool({"tiffinfo", file});
      EXPECT_NE(info.find("PackBits"), std::string::npos) << info;
      // One row per strip gives as many strips as rows, so the strip tables checked below grow
      // with the height.
      EXPECT_NE(info.find("Rows/Strip: 1"), std::string::npos) << info;
      EXPECT_NE(info.find("2026:12:15 04:05:06"), std::string::npos) << info;
      std::string mode;
      EXPECT_EQ(PillowDecode(file, &mode).RGBA, ToRGBA(provider.MergedImage(0, transparency), transparency));
      EXPECT_EQ(mode, transparency ? "RGBA" : "RGB");

      auto entries = ExportTool({"tiff", file});
      ASSERT_EQ(entries["entries.count"], transparency ? "17" : "16");
      std::map<int, std::string> byTag;  // tag to the entry's key prefix
      for (int i = 0; i < std::stoi(entries["entries.count"]); ++i)
        byTag[std::stoi(entries["entries." + std::to_string(i) + ".tag"])] = "entries." + std::to_string(i) + ".";
      // Tag 338 describes samples beyond the three colours, so it belongs to files with alpha and
      // accounts for the seventeenth entry.
      EXPECT_EQ(byTag.count(338), transparency ? 1u : 0u);
      // Tag 258 holds the bits per sample, one value for each channel.
      EXPECT_EQ(entries[byTag[258] + "count"], transparency ? "4" : "3");
      // Empty comments: one zero byte in the entry; three letters of author fit with their zero.
      EXPECT_EQ(entries[byTag[33432] + "count"], "1");
      EXPECT_EQ(entries[byTag[33432] + "inline.0"], "0");
      // Tag 315 is the artist: "Ann" and its zero just fill the 4 bytes that an entry can hold
      // itself, and 65 is the letter A.
      EXPECT_EQ(entries[byTag[315] + "count"], "4");
      EXPECT_EQ(entries[byTag[315] + "inline.0"], "65");
      // A one-row image keeps its strip offset and byte count in the entries.
      if (size.Height == 1) {
        // Of kSizes just 1 x 1 gets here. With more strips the value would be the offset of an
        // array instead of the strip's own offset.
        EXPECT_EQ(std::stoul(entries[byTag[273] + "value"]) % 2, 0u);
        EXPECT_GT(std::stoul(entries[byTag[279] + "value"]), 0u);
      }
    }
}

}  // namespace
}  // namespace zt::test
