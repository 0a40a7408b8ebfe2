/*
 * Checks the JPEG writer and reader against independent decoders, against each other and against
 * damaged or impossible input. SmoothBGR makes the source pixels, WriteJPEG encodes them, and the
 * decoded result is compared as a TPicture within a tolerance, because JPEG loses detail. The
 * error tests pin down exception type and text: libjpeg failures surface as EWriteError with "JPEG
 * Error", even when reading. Runs that might exhaust time or memory go through the child process
 * of ReadWithinLimits.
 */
#include "foundation/images/JPEGReader.h"
#include "foundation/images/JPEGWriter.h"

#include "ImageTestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

namespace zt {
namespace {

using test::ImageTool;
using test::TScratchFolder;

// Gradients that JPEG keeps well, in the writer's blue, green, red byte order.
std::vector<std::uint8_t> SmoothBGR(int width, int height) {
  // Blue runs from 60 to below 160, green from 200 down to above 80 and red from 30 to below 210,
  // so nothing leaves the byte range. A 1 x 1 picture is just 60, 200, 30.
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.insert(pixels.end(), {static_cast<std::uint8_t>(60 + (x + y) * 100 / (width + height)),
                                   static_cast<std::uint8_t>(200 - y * 120 / height),
                                   static_cast<std::uint8_t>(30 + x * 180 / width)});
  return pixels;
}

test::TPicture BGRToPicture(const std::vector<std::uint8_t>& bgr, int width, int height) {
  test::TPicture picture{width, height, {}};
  // Swaps blue and red and adds an opaque alpha, the form the decoded pictures have.
  for (std::size_t i = 0; i < bgr.size(); i += 3) picture.RGBA.insert(picture.RGBA.end(), {bgr[i + 2], bgr[i + 1], bgr[i], 255});
  return picture;
}

void WriteJPEG(TStream& stream, const std::vector<std::uint8_t>& bgr, int width, int height, int quality) {
  TJPEGWriter writer(stream);
  writer.SetWidth(width);
  writer.SetHeight(height);
  writer.SetQuality(quality);
  // Rows are packed at width * 3 bytes with no padding between them. Size and quality are set
  // before the first line.
  for (int y = 0; y < height; ++y) writer.WriteLine(bgr.data() + static_cast<std::size_t>(y) * width * 3);
  writer.Finish();
}

// A binary PPM (what djpeg writes) as a picture.
test::TPicture ParsePPM(const std::vector<std::uint8_t>& ppm) {
  const std::string text(ppm.begin(), ppm.end());
  std::size_t pos = 0;
  auto token = [&] {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    return text.substr(start, pos - start);
  };
  EXPECT_EQ(token(), "P6");
  test::TPicture picture;
  picture.Width = std::stoi(token());
  picture.Height = std::stoi(token());
  EXPECT_EQ(token(), "255");
  // Exactly one whitespace byte separates the header from the pixels. Skipping more would swallow
  // pixel bytes that happen to equal a space or line feed.
  ++pos;
  // A short file gives fewer pixels instead of a read past the end, and MaxDifference then returns
  // 256.
  const std::size_t end = std::min(ppm.size(), pos + static_cast<std::size_t>(picture.Width) * picture.Height * 3);
  for (std::size_t i = pos; i + 3 <= end; i += 3) picture.RGBA.insert(picture.RGBA.end(), {ppm[i], ppm[i + 1], ppm[i + 2], 255});
  return picture;
}

TEST(JPEGWriter, FilesDecodeInDjpegAndPillowCloseToTheSource) {
  // Quality 95 with chroma subsampling keeps smooth gradients within a few steps.
  constexpr int kTolerance = 10;
  // No width or height is a multiple of 8, so each picture ends in partly filled blocks on both
  // edges.
  const int sizes[][2] = {{1, 1}, {17, 9}, {33, 31}, {250, 7}};
  TScratchFolder folder;
  for (const auto& size : sizes) {
    const int width = size[0], height = size[1];
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const std::vector<std::uint8_t> bgr = SmoothBGR(width, height);
    const test::TPicture source = BGRToPicture(bgr, width, height);
    const std::string file = folder.Path("out.jpg");
    {
      // The inner scope closes the file before djpeg opens it.
      TFileStream stream(file, TFileMode::fmCreate);
      WriteJPEG(stream, bgr, width, height, 95);
    }
    const test::TRunResult djpeg = test::Run({"djpeg", "-outfile", folder.Path("out.ppm"), file});
    ASSERT_EQ(djpeg.ExitCode, 0) << djpeg.Output;
    EXPECT_LE(test::MaxDifference(ParsePPM(test::ReadFileBytes(folder.Path("out.ppm"))), source), kTolerance);

    const std::string info = ImageTool({"decode", file, folder.Path("out.rgba")});
    // Only the part before " {" is compared, for example "17 9 RGB".
    EXPECT_EQ(info.substr(0, info.find(" {")), std::to_string(width) + " " + std::to_string(height) + " RGB");
    EXPECT_LE(test::MaxDifference(test::LoadRawPicture(folder.Path("out.rgba"), width, height), source), kTolerance);
  }
}

TEST(JPEGReader, ReadsPillowsJPEGsLikePillow) {
  struct Case {
    int width, height;
    const char* mode;
  };
  const Case cases[] = {{1, 1, "RGB"}, {23, 17, "RGB"}, {64, 5, "RGB"}, {19, 11, "L"}};
  TScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.mode);
    // The tool writes the JPEG together with the raw pixels that the reader's result is measured
    // against.
    ImageTool({"jpeg", folder.Path("in.jpg"), folder.Path("in.rgba"), std::to_string(c.width),
               std::to_string(c.height), c.mode});
    TJPEGReader reader(folder.Path("in.jpg"));
    ASSERT_TRUE(reader.IsValid());
    const test::TPicture read = test::ReadPicture(reader);
    EXPECT_LE(test::MaxDifference(read, test::LoadRawPicture(folder.Path("in.rgba"), c.width, c.height)), 2);
    for (std::size_t i = 0; i < read.RGBA.size(); i += 4) {
      ASSERT_EQ(read.RGBA[i + 3], 255);
      // A greyscale file must come out with equal red, green and blue.
      if (std::string(c.mode) == "L") {
        ASSERT_EQ(read.RGBA[i], read.RGBA[i + 1]);
        ASSERT_EQ(read.RGBA[i], read.RGBA[i + 2]);
      }
    }
  }
}

TEST(JPEGReader, RoundTripsOurOwnFiles) {
  const int width = 40, height = 21;
  const std::vector<std::uint8_t> bgr = SmoothBGR(width, height);
  auto stream = std::make_unique<TMemoryStream>();
  WriteJPEG(*stream, bgr, width, height, 100);
  stream->SetPosition(0);
  TJPEGReader reader(std::move(stream));
  // Quality 100 allows a tighter tolerance than the 10 used at quality 95.
  EXPECT_LE(test::MaxDifference(test::ReadPicture(reader), BGRToPicture(bgr, width, height)), 4);
  TRGBAColor extra[width];
  try {
    // All 21 lines are used up by ReadPicture, so this asks for a 22nd. It raises EReadError, not
    // the EWriteError of a libjpeg failure.
    reader.ReadLine(extra);
    ADD_FAILURE() << "a line beyond the last was delivered";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Error reading from JPEG file");
  }
}

std::unique_ptr<TJPEGReader> ReaderOver(const std::vector<std::uint8_t>& bytes) {
  return std::make_unique<TJPEGReader>(test::StreamOver(bytes));
}

std::vector<std::uint8_t> GoodJPEG() {
  TMemoryStream stream;
  WriteJPEG(stream, SmoothBGR(37, 29), 37, 29, 90);
  return stream.Bytes();
}

TEST(JPEGReader, NonJPEGDataRaisesJPEGErrorWhenCreated) {
  const std::vector<std::uint8_t> good = GoodJPEG();
  const std::vector<std::vector<std::uint8_t>> cases = {
      {},                                               // empty
      {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},       // another format
      {0xFF, 0xD8},                                     // nothing after the start marker
      {good.begin(), good.begin() + 100},               // cut inside the tables
  };
  for (const auto& bytes : cases) {
    try {
      // The header is read during construction, so creating the reader must already fail; no line
      // is requested.
      ReaderOver(bytes);
      ADD_FAILURE() << bytes.size() << " bytes were accepted";
    } catch (const EWriteError& e) {
      EXPECT_STREQ(e.what(), "JPEG Error");
    }
  }
}

TEST(JPEGReader, TruncatedScanDataStillReadsEveryLine) {
  const std::vector<std::uint8_t> good = GoodJPEG();
  const std::uint8_t startOfScan[] = {0xFF, 0xDA};
  const auto scan = std::search(good.begin(), good.end(), std::begin(startOfScan), std::end(startOfScan));
  ASSERT_NE(scan, good.end());
  // Keeps everything up to the scan marker and half of what follows. The tables stay whole, so the
  // size is known and the full 37 x 29 pixels are still delivered.
  auto reader = ReaderOver({good.begin(), scan + (good.end() - scan) / 2});
  EXPECT_EQ(reader->Width(), 37);
  EXPECT_EQ(test::ReadPicture(*reader).RGBA.size(), 37u * 29 * 4);
}

// A few hundred bytes of progressive JPEG claiming 16000 x 16000 pixels once made libjpeg take 1.5 GB for the
// whole image's coefficients, and then read as grey lines.
TEST(JPEGReader, ACraftedHugeProgressiveHeaderFailsWithinLimits) {
  const std::vector<std::uint8_t> bytes =
      test::ReadFileBytes(std::string(ZT_TEST_DATA) + "/crafted-huge-progressive.jpg");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(test::ReadWithinLimits(1,
                                   [&](std::size_t) {
                                     try {
                                       test::ReadPicture(*ReaderOver(bytes));
                                     } catch (const EWriteError& e) {
                                       // The expected refusal counts as success. Any other error
                                       // is passed on, and ReadWithinLimits reports its text.
                                       if (std::string(e.what()) == "JPEG Error") return;
                                       throw;
                                     }
                                     // Raised instead of using a gtest check: this runs in the
                                     // child, whose recorded test failures would never reach the
                                     // parent.
                                     throw std::runtime_error("it was read as a picture");
                                   }),
            "");
}

TEST(JPEGReader, SurvivesDamagedFiles) {
  test::ReadDamagedCopies(GoodJPEG(), 4242, [](std::unique_ptr<TStream> stream) {
    return std::make_unique<TJPEGReader>(std::move(stream));
  });
}

TEST(JPEGWriter, FewerLinesThanHeightIsReported) {
  TMemoryStream stream;
  TJPEGWriter writer(stream);
  writer.SetWidth(8);
  writer.SetHeight(4);
  const std::vector<std::uint8_t> line(8 * 3, 128);
  writer.WriteLine(line.data());
  writer.WriteLine(line.data());
  try {
    writer.Finish();
    ADD_FAILURE() << "an incomplete image was accepted";
  } catch (const EWriteError& e) {
    // Finish compares the lines written with the height, so a picture that stops early is not
    // passed off as complete.
    EXPECT_STREQ(e.what(), "Incomplete JPEG image: 2 of 4 lines written");
  }
}

TEST(JPEGWriter, LibjpegErrorsRaiseJPEGError) {
  const std::vector<std::uint8_t> line(8 * 3, 128);
  // Zero and negative sizes, and a width beyond the 16 bits JPEG has for it. The setters take them
  // quietly and the first WriteLine raises. The line holds only 8 pixels, so the refusal must come
  // before 70000 are read from it.
  const int sizes[][2] = {{0, 4}, {8, 0}, {-3, 4}, {70000, 1}};
  for (const auto& size : sizes) {
    TMemoryStream stream;
    TJPEGWriter writer(stream);
    writer.SetWidth(size[0]);
    writer.SetHeight(size[1]);
    try {
      writer.WriteLine(line.data());
      ADD_FAILURE() << size[0] << " x " << size[1] << " was accepted";
    } catch (const EWriteError& e) {
      EXPECT_STREQ(e.what(), "JPEG Error");
    }
  }
  // A line beyond the height.
  TMemoryStream stream;
  TJPEGWriter writer(stream);
  writer.SetWidth(8);
  writer.SetHeight(1);
  writer.WriteLine(line.data());
  EXPECT_THROW(writer.WriteLine(line.data()), EWriteError);
  // The refused line does no harm: one of one lines was written, so the picture still finishes.
  writer.Finish();
}

// A stream that takes limit bytes, then either writes short or fails outright.
class TFullStream : public TMemoryStream {
 public:
  TFullStream(std::int64_t limit, bool raise) : FLimit(limit), FRaise(raise) {}
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    // With a limit of 5000 and 4096 bytes held, another 4096 do not fit: the stream either raises
    // or takes only the first 904. The sum assumes that writing happens at the end.
    if (Size() + count <= FLimit) return TMemoryStream::Write(buffer, count);
    if (FRaise) throw EWriteError("Disk full");
    return TMemoryStream::Write(buffer, FLimit - Size());
  }

 private:
  std::int64_t FLimit;
  bool FRaise;
};

TEST(JPEGWriter, AFailingStreamIsReported) {
  const int width = 300, height = 200;
  const std::vector<std::uint8_t> bgr = SmoothBGR(width, height);
  for (const bool raise : {false, true}) {
    // The encoded picture must need more than 5000 bytes, or the limit is never reached.
    TFullStream stream(5000, raise);
    try {
      WriteJPEG(stream, bgr, width, height, 95);
      ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
      // An exception from the stream passes through libjpeg's caller with its own text, while a
      // short write becomes a JPEG error.
      EXPECT_STREQ(e.what(), raise ? "Disk full" : "JPEG Error");
    }
  }
}

}  // namespace
}  // namespace zt
