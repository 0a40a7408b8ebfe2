/*
 * Writes small images through TPNGWriter and checks the resulting bytes from several sides.
 * Samples builds raw pixel lines, Settings and WritePNG turn them into a PNG in memory or on disk,
 * and ParseChunks takes that file apart so that tests can compare chunk order and contents. Pixel
 * checks go through SamplesToPicture, which gives the expected RGBA picture for the outside
 * decoder and for TPNGReader. The remaining tests cover text encoding, the splitting of image
 * data, writing with worker threads, and the errors for wrong settings or line counts.
 */
#include "foundation/images/PNGWriter.h"
#include "foundation/threads/WorkerPool.h"

#include "ImageTestTools.h"
#include "foundation/streams/Checksum.h"
#include "foundation/images/ImageError.h"
#include "foundation/images/PNGReader.h"
#include "foundation/ProgramVersion.h"
#include "foundation/TextConversion.h"
#include "foundation/streams/ZlibStream.h"

#include <gtest/gtest.h>

#include <string>

namespace zt {
namespace {

using test::ImageTool;
using test::TScratchFolder;

struct TChunk {
  std::string Type;
  std::vector<std::uint8_t> Data;
};

// Reads four bytes, most significant first, as PNG stores its numbers. Each byte is widened before
// the shift, because a plain byte would become a signed int and 128 << 24 does not fit there.
std::uint32_t BE32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Splits a PNG file into its chunks, checking the signature, every length and every CRC on the way.
std::vector<TChunk> ParseChunks(const std::vector<std::uint8_t>& png) {
  const std::uint8_t signature[] = {137, 80, 78, 71, 13, 10, 26, 10};
  // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. A file
  // shorter than 8 bytes fails here, skips the loop and gives an empty list.
  EXPECT_TRUE(png.size() >= 8 && std::equal(signature, signature + 8, png.begin()));
  std::vector<TChunk> chunks;
  for (std::size_t pos = 8; pos < png.size();) {
    // A chunk takes 12 bytes besides its data: 4 for the length, 4 for the type and 4 for the CRC.
    // An empty chunk such as IEND is exactly that long.
    if (pos + 12 > png.size()) {
      ADD_FAILURE() << "chunk header cut at " << pos;
      break;
    }
    const std::uint32_t length = BE32(&png[pos]);
    if (pos + 12 + length > png.size()) {
      ADD_FAILURE() << "chunk data cut at " << pos;
      break;
    }
    TChunk chunk{std::string(png.begin() + pos + 4, png.begin() + pos + 8),
                 {png.begin() + pos + 8, png.begin() + pos + 8 + length}};
    // The CRC covers type and data but not the length field, so it starts at pos + 4 and runs over
    // length + 4 bytes.
    EXPECT_EQ(BE32(&png[pos + 8 + length]), UpdateCRC32(0, &png[pos + 4], length + 4)) << chunk.Type << " CRC";
    chunks.push_back(std::move(chunk));
    pos += 12 + length;
  }
  return chunks;
}

// A picture of odd content: channels vary with position, alpha too.
std::vector<std::uint8_t> Samples(int width, int height, int channels) {
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Values wrap at 256, and the product is formed before the exclusive or. Pixel (2, 1) gives
      // 2 * 13 + 1 = 27, 29 ^ 2 = 31 and 2, with alpha 255 - 5 = 250.
      samples.insert(samples.end(), {static_cast<std::uint8_t>(x * 13 + y), static_cast<std::uint8_t>(y * 29 ^ x),
                                     static_cast<std::uint8_t>((x * y) % 251)});
      if (channels == 4) samples.push_back(static_cast<std::uint8_t>(255 - (x + 3 * y) % 256));
    }
  return samples;
}

// Expands samples to the four channels that the comparisons use; RGB input gets alpha 255. The
// number of samples has to be a multiple of channels, since whole pixels are read at each step.
test::TPicture SamplesToPicture(const std::vector<std::uint8_t>& samples, int width, int height, int channels) {
  test::TPicture picture{width, height, {}};
  for (std::size_t i = 0; i < samples.size(); i += channels)
    picture.RGBA.insert(picture.RGBA.end(),
                        {samples[i], samples[i + 1], samples[i + 2], channels == 4 ? samples[i + 3] : std::uint8_t{255}});
  return picture;
}

// Leaves texts, creation time, resolution and workers at their defaults, which the tests for empty
// texts and for the time of writing rely on.
TPNGWriteSettings Settings(int width, int height, bool alpha) {
  TPNGWriteSettings settings;
  settings.Width = width;
  settings.Height = height;
  settings.SaveTransparency = alpha;
  settings.Gamma = 2.2;  // the program's own gamma: the reader leaves the samples as they are
  return settings;
}

void WritePNG(TStream& stream, const TPNGWriteSettings& settings, const std::vector<std::uint8_t>& samples) {
  // Lines follow each other without padding, so 37 RGB pixels take 111 bytes and line y starts at
  // y * 111. The samples must hold Height such lines.
  const std::size_t lineSize = static_cast<std::size_t>(settings.Width) * (settings.SaveTransparency ? 4 : 3);
  TPNGWriter writer(stream, settings);
  for (int y = 0; y < settings.Height; ++y) writer.WriteLine(samples.data() + y * lineSize);
  // Called explicitly because a missing line is reported here, as
  // ReportsWrongLineCountsAndSettings shows.
  writer.Finish();
}

TEST(PNGWriter, FilesPassPngcheckAndDecodeToTheSamePixels) {
  struct Case {
    int width, height;
    bool alpha;
  };
  const Case cases[] = {{1, 1, false}, {2, 2, true}, {37, 23, false}, {53, 11, true}, {333, 3, false}};
  TScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.alpha ? " RGBA" : " RGB"));
    const int channels = c.alpha ? 4 : 3;
    const std::vector<std::uint8_t> samples = Samples(c.width, c.height, channels);
    const test::TPicture expected = SamplesToPicture(samples, c.width, c.height, channels);
    const std::string file = folder.Path("out.png");
    {
      // The stream lives only in this block, so it is gone before pngcheck and the decoders open
      // the same file.
      TFileStream stream(file, TFileMode::fmCreate);
      WritePNG(stream, Settings(c.width, c.height, c.alpha), samples);
    }
    const test::TRunResult check = test::Run({"pngcheck", "-v", file});
    EXPECT_EQ(check.ExitCode, 0) << check.Output;

    const std::string info = ImageTool({"decode", file, folder.Path("out.rgba")});
    // Only the part before " {" is compared, which holds size and mode. Without that mark find
    // returns npos and the whole text is compared.
    EXPECT_EQ(info.substr(0, info.find(" {")),
              std::to_string(c.width) + " " + std::to_string(c.height) + (c.alpha ? " RGBA" : " RGB"));
    EXPECT_EQ(test::MaxDifference(test::LoadRawPicture(folder.Path("out.rgba"), c.width, c.height), expected), 0);

    // The file is decoded a second time with the program's own reader, so writer and reader are
    // checked against each other as well as against an independent decoder.
    TPNGReader reader(file);
    EXPECT_EQ(test::MaxDifference(test::ReadPicture(reader), expected), 0);
  }
}

TEST(PNGWriter, WritesTheChunksInTheirFixedOrder) {
  TPNGWriteSettings settings = Settings(2, 2, false);
  settings.Gamma = 2.2;
  settings.Resolution = 72;
  settings.Title = "Spiral";
  settings.Author = "A. Painter";
  settings.Comments = "first line\r\nsecond line\nthird";
  settings.Created = EncodeDate(2018, 12, 14) + 0.75;  // the time of day is not written
  TMemoryStream stream;
  WritePNG(stream, settings, Samples(2, 2, 3));
  const std::vector<TChunk> chunks = ParseChunks(stream.Bytes());

  std::vector<std::string> types;
  for (const TChunk& chunk : chunks) types.push_back(chunk.Type);
  // The five tEXt chunks are title, author, creation time, software and comment, in that order;
  // the index checks below depend on it.
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "gAMA", "pHYs", "tEXt", "tEXt", "tEXt", "tEXt", "tEXt", "IDAT",
                                             "IEND"}));
  // ASSERT stops the test here, because the lines below index up to chunks[9].
  ASSERT_EQ(chunks.size(), 10u);
  // Width 2 and height 2 in four bytes each, then 8 bits per channel, colour type 2 for RGB, and
  // zeros for compression, filter and interlace method.
  EXPECT_EQ(chunks[0].Data, (std::vector<std::uint8_t>{0, 0, 0, 2, 0, 0, 0, 2, 8, 2, 0, 0, 0}));
  // gAMA stores the reciprocal of the gamma times 100000: 100000 / 2.2 = 45454.5, rounded to
  // 45455.
  EXPECT_EQ(BE32(chunks[1].Data.data()), 45455u);
  ASSERT_EQ(chunks[2].Data.size(), 9u);
  // pHYs counts pixels per metre: 72 / 0.0254 = 2834.6, rounded to 2835 for both axes. The unit
  // byte 1 checked below means metre.
  EXPECT_EQ(BE32(chunks[2].Data.data()), 2835u);
  EXPECT_EQ(BE32(chunks[2].Data.data() + 4), 2835u);
  EXPECT_EQ(chunks[2].Data[8], 1);

  auto text = [&](int index) { return std::string(chunks[index].Data.begin(), chunks[index].Data.end()); };
  // The length is passed because the literal contains a zero byte, at which the string would
  // otherwise end: 5 + 1 + 6 = 12.
  EXPECT_EQ(text(3), std::string("Title\0Spiral", 12));
  EXPECT_EQ(text(4), std::string("Author\0A. Painter", 17));
  EXPECT_EQ(text(5), std::string("Creation Time\0December 14, 2018", 31));
  // Built from the program information, so a new version number does not break the test.
  EXPECT_EQ(text(6), "Software" + std::string(1, '\0') + ProgramInformation().NameAndVersion());
  // The carriage return stays and both line feeds are dropped, which gives 7 + 1 + 10 + 1 + 11 + 5
  // = 35 bytes.
  EXPECT_EQ(text(7), std::string("Comment\0first line\rsecond linethird", 35));

  const std::vector<std::uint8_t> pixels = DecompressBuf(chunks[8].Data.data(), static_cast<std::int64_t>(chunks[8].Data.size()), 0, 1000);
  // Each line is one filter byte followed by 2 pixels of 3 bytes, so two lines make 14 bytes.
  EXPECT_EQ(pixels.size(), 2u * (1 + 2 * 3));
  EXPECT_EQ(pixels[0], 0) << "filter type none";
  EXPECT_TRUE(chunks[9].Data.empty());
}

// Settings sets no creation time, so the writer has to put in the current date. The date is taken
// before and after writing, and either one is accepted.
TEST(PNGWriter, ACreationTimeLeftOutIsTheTimeOfWriting) {
  TPNGWriteSettings settings = Settings(1, 1, false);
  const std::string before = DateToLongText(Now());
  TMemoryStream stream;
  WritePNG(stream, settings, Samples(1, 1, 3));
  const std::string after = DateToLongText(Now());
  const std::vector<TChunk> chunks = ParseChunks(stream.Bytes());
  const std::string created(chunks[5].Data.begin() + 14, chunks[5].Data.end());  // after "Creation Time\0"
  EXPECT_TRUE(created == before || created == after) << created;  // midnight may pass in between
}

TEST(PNGWriter, EmptyTextsAreWrittenToo) {
  TMemoryStream stream;
  WritePNG(stream, Settings(1, 1, true), {1, 2, 3, 4});
  const std::vector<TChunk> chunks = ParseChunks(stream.Bytes());
  // Still ten chunks: an empty text keeps its chunk, which then holds just the keyword and the
  // zero byte after it.
  ASSERT_EQ(chunks.size(), 10u);
  // The colour type is byte 9 of IHDR, after 4 bytes of width, 4 of height and 1 of bit depth.
  EXPECT_EQ(chunks[0].Data[9], 6) << "colour type RGBA";
  EXPECT_EQ(chunks[3].Data, (std::vector<std::uint8_t>{'T', 'i', 't', 'l', 'e', 0}));
  EXPECT_EQ(chunks[7].Data, (std::vector<std::uint8_t>{'C', 'o', 'm', 'm', 'e', 'n', 't', 0}));
}

TEST(PNGWriter, TextThatLatin1CannotHoldGoesIntoITXt) {
  struct Case {
    std::string title;             // UTF-8
    std::string type;              // chunk written
    std::string data;              // its data after "Title\0"
  };
  // In the iTXt case the four zero bytes are the compression flag, the compression method and the
  // ends of an empty language tag and an empty translated keyword; the text follows as UTF-8. The
  // last title gets an explicit length, 3 + 1 + 6 = 10, to keep its inner zero byte.
  const Case cases[] = {
      {"plain", "tEXt", "plain"},
      {"Zo\xC3\xAB \xC2\xA9", "tEXt", "Zo\xEB \xA9"},                      // fits Latin-1: stored as Latin-1
      {"Fraktal \xE5\x88\x86\xE5\xBD\xA2", "iTXt", std::string(4, '\0') + "Fraktal \xE5\x88\x86\xE5\xBD\xA2"},
      {"bad \xFF byte", "tEXt", "bad \xFF byte"},                          // not UTF-8: taken byte for byte
      {std::string("nul\0inside", 10), "tEXt", "nulinside"},               // the separator cannot be text
  };
  TScratchFolder folder;
  for (const Case& c : cases) {
    TPNGWriteSettings settings = Settings(1, 1, false);
    settings.Title = c.title;
    TMemoryStream stream;
    WritePNG(stream, settings, {9, 9, 9});
    const std::vector<TChunk> chunks = ParseChunks(stream.Bytes());
    ASSERT_EQ(chunks.size(), 10u);
    EXPECT_EQ(chunks[3].Type, c.type) << c.data;
    EXPECT_EQ(std::string(chunks[3].Data.begin(), chunks[3].Data.end()), std::string("Title\0", 6) + c.data);
  }
  // Pillow reads both kinds back as the same text.
  TPNGWriteSettings settings = Settings(3, 2, false);
  settings.Title = "Fraktal \xE5\x88\x86\xE5\xBD\xA2";
  settings.Author = "Zo\xC3\xAB";
  {
    TFileStream file(folder.Path("text.png"), TFileMode::fmCreate);
    WritePNG(file, settings, Samples(3, 2, 3));
  }
  const test::TRunResult check = test::Run({"pngcheck", "-v", folder.Path("text.png")});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  const std::string info = ImageTool({"decode", folder.Path("text.png"), folder.Path("text.rgba")});
  // The tool prints characters beyond ASCII as JSON escapes: the bytes E5 88 86 are U+5206. The
  // raw literal keeps the backslashes as they are.
  EXPECT_NE(info.find(R"("Title": "Fraktal \u5206\u5f62")"), std::string::npos) << info;
  EXPECT_NE(info.find(R"("Author": "Zo\u00eb")"), std::string::npos) << info;
}

TEST(PNGWriter, LargeImagesSpreadOverBoundedDataChunks) {
  const int width = 701, height = 500;
  // Noise does not compress, so the data is larger than several chunks.
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t seed = 99;
  // A linear congruential generator that wraps at 32 bits; its top byte becomes the sample. The
  // fixed seed gives the same noise on every run.
  for (std::uint8_t& s : samples) s = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  TScratchFolder folder;
  {
    TFileStream file(folder.Path("big.png"), TFileMode::fmCreate);
    WritePNG(file, Settings(width, height, false), samples);
  }
  const std::vector<TChunk> chunks = ParseChunks(test::ReadFileBytes(folder.Path("big.png")));
  int dataChunks = 0;
  for (const TChunk& chunk : chunks)
    if (chunk.Type == "IDAT") {
      ++dataChunks;
      EXPECT_LE(static_cast<std::int64_t>(chunk.Data.size()), TPNGWriter::kMaxDataChunkLength);
    }
  // The length limit alone would also hold for a file with too little data to split, so the count
  // shows that the 1,051,500 sample bytes really were spread out.
  EXPECT_GE(dataChunks, 8);
  const test::TRunResult check = test::Run({"pngcheck", "-v", folder.Path("big.png")});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  TPNGReader reader(folder.Path("big.png"));
  EXPECT_EQ(test::MaxDifference(test::ReadPicture(reader), SamplesToPicture(samples, width, height, 3)), 0);
}

TEST(PNGWriterThreads, HelpersWriteTheSameFileAsTheWritingThreadAlone) {
  // Several compression pieces of image data, RGB and RGBA.
  TScratchFolder folder;
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "RGBA" : "RGB");
    const int width = 613, height = 257, channels = alpha ? 4 : 3;
    const std::vector<std::uint8_t> samples = Samples(width, height, channels);
    TPNGWriteSettings settings = Settings(width, height, alpha);
    // A fixed creation time keeps the date text equal in both files even if midnight passes
    // between the two writes.
    settings.Created = 46000.5;
    TMemoryStream alone;
    WritePNG(alone, settings, samples);
    // The settings carry a pointer to the pool, so the pool must live while the writer works.
    // WritePNG destroys its writer before it returns.
    TWorkerPool workers(3);
    settings.Workers = &workers;
    TMemoryStream helped;
    WritePNG(helped, settings, samples);
    // Equal bytes are asked for, not just equal pixels: the file must not depend on how the work
    // was shared out.
    EXPECT_TRUE(helped.Bytes() == alone.Bytes());
    test::WriteFileBytes(folder.Path("helped.png"), helped.Bytes());
    const test::TRunResult check = test::Run({"pngcheck", "-v", folder.Path("helped.png")});
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    ImageTool({"decode", folder.Path("helped.png"), folder.Path("helped.rgba")});
    EXPECT_EQ(test::MaxDifference(test::LoadRawPicture(folder.Path("helped.rgba"), width, height),
                                  SamplesToPicture(samples, width, height, channels)),
              0);
  }
}

TEST(PNGWriter, ReportsWrongLineCountsAndSettings) {
  const std::vector<std::uint8_t> line(4 * 3, 7);
  TMemoryStream stream;
  {
    TPNGWriter writer(stream, Settings(4, 3, false));
    writer.WriteLine(line.data());
    // Caught by hand and not with EXPECT_THROW, so that the message with its line counts can be
    // compared. The writer then leaves its block with two lines missing, which its destructor has
    // to bear.
    try {
      writer.Finish();
      ADD_FAILURE() << "an incomplete image was accepted";
    } catch (const EWriteError& e) {
      EXPECT_STREQ(e.what(), "Incomplete PNG image: 1 of 3 lines written");
    }
  }
  {
    // The image has a single line, so the second WriteLine must throw at once, without waiting for
    // Finish.
    TPNGWriter writer(stream, Settings(4, 1, false));
    writer.WriteLine(line.data());
    EXPECT_THROW(writer.WriteLine(line.data()), EWriteError);
  }
  struct Case {
    int width, height;
    double gamma, resolution;
  };
  // Each row breaks one value and keeps the others valid, so the exception can be traced to it. A
  // gamma of 1e9 would be stored as 100000 / 1e9, which rounds to 0, and a resolution of 1e300
  // fits no 32-bit field.
  const Case cases[] = {{0, 1, 2.2, 72}, {1, -1, 2.2, 72}, {1, 1, 0, 72}, {1, 1, -2.2, 72}, {1, 1, 1e9, 72},
                        {1, 1, 2.2, -1}, {1, 1, 2.2, 1e300}};
  for (const Case& c : cases) {
    TPNGWriteSettings settings = Settings(c.width, c.height, false);
    settings.Gamma = c.gamma;
    settings.Resolution = c.resolution;
    TMemoryStream out;
    // Wrong settings are refused by the constructor with EImageError, while wrong line counts give
    // EWriteError later.
    EXPECT_THROW(TPNGWriter(out, settings), EImageError) << c.width << " " << c.height << " " << c.gamma << " " << c.resolution;
  }
}

}  // namespace
}  // namespace zt
