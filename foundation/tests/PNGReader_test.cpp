/*
 * Tests the PNG reader against pictures made by an external image tool and against files put
 * together byte by byte. The reader checks signature, chunks and size when it is built, and
 * unpacks pixels line by line in ReadLine, so errors can come from either step. Well-formed kinds
 * it does not support leave it with IsValid false, while broken structure and excessive sizes
 * raise exceptions. The helpers AddChunk, Header and SmallPNG build the special files, mostly
 * around the same 2 x 2 picture.
 */
#include "foundation/images/PNGReader.h"

#include "ImageTestTools.h"
#include "foundation/streams/Checksum.h"
#include "foundation/streams/ZlibStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zt::png_reader {
namespace {

using test::ImageTool;
using test::TScratchFolder;

// ---- hand-made PNG files for the cases Pillow cannot write ----

void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // PNG stores numbers with the highest byte first: 258 becomes 0, 0, 1, 2.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Writes length, type, data and checksum. The length counts the data alone, but the checksum
// covers type and data, which is why the start of the type is remembered.
void AddChunk(std::vector<std::uint8_t>& png, const std::string& type, const std::vector<std::uint8_t>& data) {
  PutBE32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeStart = png.size();
  png.insert(png.end(), type.begin(), type.end());
  png.insert(png.end(), data.begin(), data.end());
  PutBE32(png, UpdateCRC32(0, png.data() + typeStart, static_cast<std::int64_t>(png.size() - typeStart)));
}

// Makes the 13 bytes of an IHDR chunk; the defaults mean RGB with 8 bits per channel and no
// interlacing. The two fixed zeros are the compression and filter methods, the only values PNG
// defines there.
std::vector<std::uint8_t> Header(std::uint32_t width, std::uint32_t height, std::uint8_t depth = 8,
                                 std::uint8_t colorType = 2, std::uint8_t interlace = 0) {
  std::vector<std::uint8_t> data;
  PutBE32(data, width);
  PutBE32(data, height);
  data.insert(data.end(), {depth, colorType, 0, 0, interlace});
  return data;
}

std::vector<std::uint8_t> Signature() { return {137, 80, 78, 71, 13, 10, 26, 10}; }

// A 2 x 2 RGB picture, unfiltered: red, green / blue, grey 128.
std::vector<std::uint8_t> SmallImageData() {
  // Each line starts with its filter byte, 0 for none, so two lines take 2 * (1 + 2 * 3) = 14
  // bytes.
  const std::uint8_t raw[] = {0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 128, 128, 128};
  return CompressBuf(raw, sizeof raw);
}

// The bytes in before must be complete chunks; they go between header and image data, where a gAMA
// chunk has to stand.
std::vector<std::uint8_t> SmallPNG(const std::vector<std::uint8_t>& before = {}) {
  std::vector<std::uint8_t> png = Signature();
  AddChunk(png, "IHDR", Header(2, 2));
  png.insert(png.end(), before.begin(), before.end());
  AddChunk(png, "IDAT", SmallImageData());
  AddChunk(png, "IEND", {});
  return png;
}

// Exceptions about signature, chunks or size already leave this call; damaged compressed data
// shows only in ReadLine.
std::unique_ptr<TPNGReader> ReaderOver(const std::vector<std::uint8_t>& bytes) {
  return std::make_unique<TPNGReader>(test::StreamOver(bytes));
}

// ---- agreement with Pillow ----

struct PillowCase {
  const char* command;  // png-pillow or png-filters
  int width, height;
  const char* mode;
  int split;  // IDAT chunk size for png-filters
};

TEST(PNGReader, ReadsWhatPillowReadsPixelForPixel) {
  const PillowCase cases[] = {
      {"png-pillow", 1, 1, "RGB", 0},    {"png-pillow", 37, 23, "RGB", 0},   {"png-pillow", 53, 11, "RGBA", 0},
      {"png-filters", 1, 6, "RGB", 1000}, {"png-filters", 13, 7, "RGBA", 1000},
      {"png-filters", 31, 10, "RGB", 7},  // many small IDAT chunks, split inside lines and zlib blocks
      {"png-filters", 257, 15, "RGBA", 1}, {"png-filters", 100, 40, "RGB", 4096},
  };
  TScratchFolder folder;
  for (const PillowCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                 c.mode + " split " + std::to_string(c.split));
    const std::string png = folder.Path("image.png"), raw = folder.Path("image.rgba");
    std::vector<std::string> args = {c.command, png, raw, std::to_string(c.width), std::to_string(c.height), c.mode};
    // A split of 0 marks the png-pillow cases, which get no such argument.
    if (c.split > 0) args.push_back(std::to_string(c.split));
    ImageTool(args);
    TPNGReader reader(png);
    ASSERT_TRUE(reader.IsValid());
    // The formats here lose nothing, so not even a difference of 1 in a channel is allowed.
    EXPECT_EQ(test::MaxDifference(test::ReadPicture(reader), test::LoadRawPicture(raw, c.width, c.height)), 0);
  }
}

TEST(PNGReader, SplitImageDataReadsLikeOneChunk) {
  TScratchFolder folder;
  // The unpacked data is 12 * (1 + 45 * 4) = 2172 bytes, so a limit of 1000000 keeps it in one
  // chunk; the second file gets chunks of 3 bytes.
  ImageTool({"png-filters", folder.Path("one.png"), folder.Path("one.rgba"), "45", "12", "RGBA", "1000000"});
  ImageTool({"png-filters", folder.Path("many.png"), folder.Path("many.rgba"), "45", "12", "RGBA", "3"});
  TPNGReader one(folder.Path("one.png")), many(folder.Path("many.png"));
  EXPECT_EQ(test::MaxDifference(test::ReadPicture(one), test::ReadPicture(many)), 0);
}

// ---- gamma ----

TEST(PNGReader, AppliesGammaToColourButNotToAlpha) {
  struct Case {
    const char* gamma;  // gAMA value, empty for none
    double exponent;    // expected correction exponent
  };
  // The chunk holds gamma times 100000, and the exponent is 1 / (gamma * 2.2). So 45455 gives
  // about 1 and 100000 gives about 0.4545, which raises the values between 0 and 255.
  const Case cases[] = {
      {"", 1.0},
      {"45455", 1.0 / (0.45455 * 2.2)},  // the usual 1/2.2: practically unchanged
      {"100000", 1.0 / 2.2},             // brightens mid-tones
      {"0", 1.0},                        // meaningless: taken as absent
  };
  TScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("gAMA ") + c.gamma);
    std::vector<std::string> args = {"png-filters", folder.Path("g.png"), folder.Path("g.rgba"), "19", "8", "RGBA",
                                     "500"};
    // The gamma follows the split in the argument list, so the split is given even in the case
    // without gamma.
    if (*c.gamma) args.push_back(c.gamma);
    ImageTool(args);
    // The raw file holds the values before any correction; the expected ones are calculated from
    // it.
    const test::TPicture plain = test::LoadRawPicture(folder.Path("g.rgba"), 19, 8);
    TPNGReader reader(folder.Path("g.png"));
    const test::TPicture read = test::ReadPicture(reader);
    ASSERT_EQ(read.RGBA.size(), plain.RGBA.size());
    for (std::size_t i = 0; i < plain.RGBA.size(); ++i) {
      // Bytes run R, G, B, A, so each index with remainder 3 is alpha and stays as it is. Colours
      // are scaled to 0..1, raised to the exponent and rounded: 128 becomes 255 * 0.502 ^ 0.4545 =
      // 186.4, so 186.
      const int expected = i % 4 == 3 ? plain.RGBA[i]
                                      : static_cast<int>(std::nearbyint(255 * std::pow(plain.RGBA[i] / 255.0, c.exponent)));
      ASSERT_EQ(read.RGBA[i], expected) << "byte " << i;
    }
  }
  // The documented mid-tone: 128 reads as 186 with gAMA 100000.
  std::vector<std::uint8_t> gamma;
  PutBE32(gamma, 100000);
  std::vector<std::uint8_t> chunk;
  AddChunk(chunk, "gAMA", gamma);
  auto reader = ReaderOver(SmallPNG(chunk));
  TRGBAColor line[2];
  reader->ReadLine(line);
  // The grey pixel is the second one of the second line, and lines come only in order, so the
  // first has to be read and overwritten.
  reader->ReadLine(line);
  EXPECT_EQ(line[1].R, 186);
  EXPECT_EQ(line[1].A, 255);
}

TEST(PNGReader, RGBLinesHaveOpaqueAlpha) {
  auto reader = ReaderOver(SmallPNG());
  ASSERT_TRUE(reader->IsValid());
  EXPECT_EQ(reader->Width(), 2);
  EXPECT_EQ(reader->Height(), 2);
  TRGBAColor line[2];
  reader->ReadLine(line);
  EXPECT_EQ(line[0].R, 255);
  EXPECT_EQ(line[0].G, 0);
  EXPECT_EQ(line[1].G, 255);
  // The file has no alpha channel; the reader fills in 255.
  EXPECT_EQ(line[0].A, 255);
  EXPECT_EQ(line[1].A, 255);
}

// ---- what is not read ----

TEST(PNGReader, OtherKindsGiveAnInvalidReader) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> header;
  };
  // Colour types 0, 3 and 4 are grey, palette and grey with alpha. These are legal PNG files, so
  // the reader reports them as not valid instead of raising an error.
  const Case cases[] = {
      {"grey", Header(2, 2, 8, 0)},          {"palette", Header(2, 2, 8, 3)},
      {"grey with alpha", Header(2, 2, 8, 4)}, {"16 bits", Header(2, 2, 16, 2)},
      {"interlaced", Header(2, 2, 8, 2, 1)},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> png = Signature();
    AddChunk(png, "IHDR", c.header);
    AddChunk(png, "IDAT", SmallImageData());
    AddChunk(png, "IEND", {});
    EXPECT_FALSE(ReaderOver(png)->IsValid()) << c.name;
  }
  EXPECT_FALSE(ReaderOver({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0})->IsValid()) << "not a PNG";
  // A file that ends inside the signature counts as not a PNG; one that ends inside the header
  // chunk raises EReadError instead, as a later test shows.
  EXPECT_FALSE(ReaderOver({137, 80, 78})->IsValid()) << "short signature";
  std::vector<std::uint8_t> noData = Signature();
  AddChunk(noData, "IHDR", Header(2, 2));
  AddChunk(noData, "IEND", {});
  EXPECT_FALSE(ReaderOver(noData)->IsValid()) << "no image data";
}

TEST(PNGReader, RejectsCraftedSizesWithAClearError) {
  // Covers zero sides, sides beyond the signed 32-bit range and too many pixels in total. The last
  // two rows have few enough pixels but are too wide: 65537 is one more than the widest line
  // accepted below.
  const std::uint32_t sizes[][2] = {{0, 5},       {5, 0},           {0x7FFFFFFF, 0x7FFFFFFF}, {0xFFFFFFFF, 1},
                                    {100000, 100000}, {1u << 28, 2}, {1u << 28, 1}, {65537, 1}};
  for (const auto& size : sizes) {
    std::vector<std::uint8_t> png = Signature();
    AddChunk(png, "IHDR", Header(size[0], size[1]));
    AddChunk(png, "IDAT", SmallImageData());
    try {
      ReaderOver(png);
      ADD_FAILURE() << size[0] << " x " << size[1] << " was accepted";
    } catch (const EImageError& e) {
      // Only the end of the message is fixed here, since the text before it may differ from size
      // to size.
      EXPECT_NE(std::string(e.what()).find("is not supported"), std::string::npos) << e.what();
    }
  }
  // The largest accepted pictures are still just sizes: nothing is allocated for them but one line.
  for (const std::uint32_t width : {1u << 14, 1u << 16}) {
    std::vector<std::uint8_t> png = Signature();
    AddChunk(png, "IHDR", Header(width, (1u << 28) / width));
    AddChunk(png, "IDAT", SmallImageData());
    EXPECT_TRUE(ReaderOver(png)->IsValid()) << width;
  }
}

// One line of 2^28 pixels in 68 bytes once took two line buffers of a gigabyte each before it failed.
TEST(PNGReader, ACraftedWideLineFailsWithinLimits) {
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(std::string(ZT_TEST_DATA) + "/crafted-wide-line.png");
  ASSERT_EQ(bytes.size(), 68u);
  EXPECT_EQ(test::ReadWithinLimits(1,
                                   [&](std::size_t) {
                                     try {
                                       ReaderOver(bytes);
                                     } catch (const EImageError&) {
                                       // Refusing the size with EImageError is the wanted outcome,
                                       // so the callback returns normally. Another exception, such
                                       // as one from a failed allocation, is not caught here and
                                       // leaves the callback.
                                       return;
                                     }
                                     throw std::runtime_error("the size was accepted");
                                   }),
            "");
}

// Builds the reader and reads each line, because the error may come from the constructor or from a
// later line. Only EImageError with this exact text passes; no error or another type of exception
// fails the test.
void ExpectInvalidPNG(const std::vector<std::uint8_t>& png, const char* what) {
  try {
    auto reader = ReaderOver(png);
    std::vector<TRGBAColor> line(static_cast<std::size_t>(reader->Width()));
    for (int y = 0; y < reader->Height(); ++y) reader->ReadLine(line.data());
    ADD_FAILURE() << what << ": no error";
  } catch (const EImageError& e) {
    EXPECT_STREQ(e.what(), "Invalid PNG file") << what;
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": " << e.what();
  }
}

TEST(PNGReader, MalformedStructureRaisesInvalidPNGFile) {
  std::vector<std::uint8_t> dataFirst = Signature();
  AddChunk(dataFirst, "IDAT", SmallImageData());
  ExpectInvalidPNG(dataFirst, "image data before the header");

  std::vector<std::uint8_t> shortHeader = Signature();
  // Ten bytes instead of 13: the compression, filter and interlace bytes are absent.
  AddChunk(shortHeader, "IHDR", {0, 0, 0, 2, 0, 0, 0, 2, 8, 2});
  ExpectInvalidPNG(shortHeader, "short header chunk");

  std::vector<std::uint8_t> hugeChunk = Signature();
  // The length is 0x80000000, one above the limit of PNG. No data follows it, and the expected
  // error is still the one for an invalid file, not a failed read.
  hugeChunk.insert(hugeChunk.end(), {0x80, 0, 0, 0, 't', 'E', 'X', 't'});
  ExpectInvalidPNG(hugeChunk, "chunk length beyond 2^31 - 1");

  // The image data split in two with another chunk between them.
  const std::vector<std::uint8_t> data = SmallImageData();
  std::vector<std::uint8_t> interrupted = Signature();
  AddChunk(interrupted, "IHDR", Header(2, 2));
  // The two pieces would join to valid data; the tEXt chunk between them is the fault, since PNG
  // wants all IDAT chunks in a row.
  AddChunk(interrupted, "IDAT", {data.begin(), data.begin() + 5});
  AddChunk(interrupted, "tEXt", {'a', 0, 'b'});
  AddChunk(interrupted, "IDAT", {data.begin() + 5, data.end()});
  AddChunk(interrupted, "IEND", {});
  ExpectInvalidPNG(interrupted, "foreign chunk inside the image data");

  // Compressed data that ends one line early.
  const std::uint8_t oneLine[] = {0, 1, 2, 3, 4, 5, 6};
  std::vector<std::uint8_t> shortData = Signature();
  AddChunk(shortData, "IHDR", Header(2, 2));
  AddChunk(shortData, "IDAT", CompressBuf(oneLine, sizeof oneLine));
  AddChunk(shortData, "IEND", {});
  ExpectInvalidPNG(shortData, "image data one line short");

  // Only the zlib header of the image data is left.
  std::vector<std::uint8_t> truncated = SmallPNG();
  // Takes off the empty IEND chunk (12 bytes), the checksum of IDAT (4) and the compressed data,
  // then leaves 2 bytes of that data. The chunk still announces its full length.
  truncated.resize(truncated.size() - 12 - 4 - SmallImageData().size() + 2);
  ExpectInvalidPNG(truncated, "file cut inside the image data");
}

TEST(PNGReader, TruncatedHeaderAndCorruptDataRaiseTheirStreamErrors) {
  std::vector<std::uint8_t> png = SmallPNG();
  // Signature, length and type take 16 bytes, so only 4 of the 13 header bytes are left.
  EXPECT_THROW(ReaderOver({png.begin(), png.begin() + 20}), EReadError);

  std::vector<std::uint8_t> corrupt = Signature();
  AddChunk(corrupt, "IHDR", Header(2, 2));
  // 0x78 0x9C is a valid zlib header, but the 0xFF after it announces a block type that deflate
  // does not define. The reader is therefore built without an error and fails when the first line
  // is unpacked.
  AddChunk(corrupt, "IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  AddChunk(corrupt, "IEND", {});
  auto reader = ReaderOver(corrupt);
  TRGBAColor line[2];
  EXPECT_THROW(reader->ReadLine(line), EDecompressionError);
}

TEST(PNGReader, MissingFileRaisesTheOpenError) {
  EXPECT_THROW(TPNGReader("/nonexistent/folder/image.png"), EFOpenError);
}

TEST(PNGReader, SurvivesDamagedFiles) {
  TScratchFolder folder;
  // Chunks of at most 40 bytes put more lengths, types and checksums among the pixels, so damage
  // can meet the chunk structure as well as the compressed data.
  ImageTool({"png-filters", folder.Path("f.png"), folder.Path("f.rgba"), "23", "9", "RGBA", "40"});
  test::ReadDamagedCopies(test::ReadFileBytes(folder.Path("f.png")), 12345, [](std::unique_ptr<TStream> stream) {
    return std::make_unique<TPNGReader>(std::move(stream));
  });
}

}  // namespace
}  // namespace zt::png_reader
