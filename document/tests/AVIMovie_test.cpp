/*
 * Exports small movies from a test row provider and examines the files from outside, with ffprobe
 * and ffmpeg for what a player would see and with the export tool for the header fields and
 * indexes. ExportMovie fixes the settings the tests share, so the header values expected below
 * follow from its numbers. The cases cover both compressors, an unknown one, an abort in mid-movie
 * and a file large enough to need a second RIFF part.
 */
#include "document/AVIMovie.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "ExportTestTools.h"
#include "document/VideoCompressors.h"
#include "TestEnvironment.h"
#include "foundation/AbortException.h"
#include "foundation/streams/Checksum.h"

#include <cstdio>

namespace zt::test {
namespace {

void ExportMovie(TTestRowProvider& provider, const std::string& file, std::int32_t frames,
                 std::uint32_t compressor = 0, std::int32_t keyFrames = 15) {
  ExportFile(provider, file, TExportFormat::efMovie, [&](TExportImage& image) {
    image.SetBeginFrame(1);
    image.SetEndFrame(frames);
    image.SetIsAnimation(true);
    image.SetFramesPerSecond(25);
    // 254 pixels an inch are 254 / 0.0254 = 10000 pixels a metre, the value expected later as
    // strf.xppm; quality 90 likewise comes back as 9000.
    image.SetResolution(254);
    image.Settings().SetCompressor(compressor);
    image.Settings().SetKeyFrames(keyFrames);
    image.Settings().SetQuality(90);
  });
}

std::map<std::string, std::string> Probe(const std::string& file) {
  // With -count_frames ffprobe decodes the stream and counts what it gets, so nb_read_frames does
  // not rest on the frame count in the header.
  std::istringstream lines(RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                    "-show_entries", "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames",
                                    "-of", "default=noprint_wrappers=1", file}));
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first equals sign and drops lines without one. A key that ffprobe did not
    // report later reads as an empty string through operator[], which fails the comparison.
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

TEST(AVIExport, UncompressedFramesAreWhatTheProviderGave) {
  TScratchFolder scratch;
  // Rows of 9, 1923 and 3 bytes, none a multiple of four, so each size needs padding in the file.
  for (auto [width, height] : {std::pair{3, 5}, std::pair{641, 3}, std::pair{1, 1}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    TTestRowProvider provider(width, height);
    const std::string file = scratch.Path("movie.avi");
    ExportMovie(provider, file, 4);
    // The first frame announces the movie's name, the others empty names.
    EXPECT_EQ(provider.Files(), (std::vector<std::string>{file, "", "", ""}));
    auto probe = Probe(file);
    EXPECT_EQ(probe["codec_name"], "rawvideo");
    EXPECT_EQ(probe["pix_fmt"], "bgr24");
    EXPECT_EQ(probe["width"], std::to_string(width));
    EXPECT_EQ(probe["height"], std::to_string(height));
    EXPECT_EQ(probe["r_frame_rate"], "25/1");
    EXPECT_EQ(probe["nb_read_frames"], "4");
    // ffmpeg's frame checksums (Adler-32 started at 0, as ffmpeg does) against the provider's frames (rows top to bottom, no padding).
    const std::string checksums = RunTool({"ffmpeg", "-v", "error", "-i", file, "-f", "framecrc", "-"});
    for (std::int32_t frame = 0; frame < 4; ++frame) {
      const std::vector<std::uint8_t> rows = provider.MergedImage(frame, false);
      char expected[64];
      // Builds the size and checksum as framecrc prints them side by side; a 3 x 5 frame starts
      // with "45, 0x", as 3 * 5 * 3 = 45 bytes without padding.
      std::snprintf(expected, sizeof expected, "%zu, 0x%08x", rows.size(),
                    UpdateAdler32(0, rows.data(), static_cast<std::int64_t>(rows.size())));
      EXPECT_NE(checksums.find(expected), std::string::npos) << frame << " " << expected << "\n" << checksums;
    }
    auto avi = ExportTool({"avi", file});
    EXPECT_EQ(avi["strh.type"], "vids");
    EXPECT_EQ(avi["strh.scale"], "1024");
    // The frame rate is rate over scale: 25600 / 1024 = 25.
    EXPECT_EQ(avi["strh.rate"], "25600");
    EXPECT_EQ(avi["strh.length"], "4");
    EXPECT_EQ(avi["strh.quality"], "9000");
    EXPECT_EQ(avi["strh.rect.2"], std::to_string(width));
    EXPECT_EQ(avi["strh.rect.3"], std::to_string(height));
    // Rounds a row up to whole groups of four bytes: width 3 gives 9, so 12, and width 641 gives
    // 1923, so 1924. The 3 x 5 frame then takes 12 * 5 = 60 bytes in the file.
    const std::int32_t stride = (3 * width + 3) / 4 * 4;
    EXPECT_EQ(avi["strf.size"], "40");
    EXPECT_EQ(avi["strf.bits"], "24");
    EXPECT_EQ(avi["strf.compression"], "0");
    EXPECT_EQ(avi["strf.height"], std::to_string(height));
    EXPECT_EQ(avi["strf.image"], std::to_string(stride * height));
    EXPECT_EQ(avi["strf.xppm"], "10000");
    EXPECT_EQ(avi["strh.buffer"], std::to_string(stride * height));
    EXPECT_EQ(avi["avih.frames"], "4");
    EXPECT_EQ(avi["dmlh"], "4");
    EXPECT_EQ(avi["parts.count"], "1");
    EXPECT_EQ(avi["idx1.count"], "4");
    EXPECT_EQ(avi["idx1.0.1"], "16");  // every frame a key frame
    EXPECT_EQ(avi["idx1.0.2"], "4");   // the first sample right after the list type
    EXPECT_EQ(avi["frames.count"], "4");
    EXPECT_EQ(avi["frames.3.2"], "1");
  }
}

TEST(AVIExport, MotionJPEGFramesAreKeyFramesWhateverTheKeyFrameDistance) {
  TScratchFolder scratch;
  // If the distance counted, 15 would make only the first of three frames a key frame; zero and a
  // negative distance must not upset the export either.
  for (std::int32_t keyFrames : {15, 0, -3}) {
    TTestRowProvider provider(64, 48);
    const std::string file = scratch.Path("mjpeg.avi");
    ExportMovie(provider, file, 3, kMotionJPEGCompressor, keyFrames);
    auto probe = Probe(file);
    EXPECT_EQ(probe["codec_name"], "mjpeg");
    EXPECT_EQ(probe["width"], "64");
    EXPECT_EQ(probe["height"], "48");
    EXPECT_EQ(probe["r_frame_rate"], "25/1");
    EXPECT_EQ(probe["nb_read_frames"], "3");
    auto avi = ExportTool({"avi", file});
    EXPECT_EQ(avi["strh.handler"], "4d4a5047");
    EXPECT_EQ(avi["frames.count"], "3");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(avi["frames." + std::to_string(i) + ".2"], "1");
  }
}

TEST(AVIExport, AnUnknownCompressorFailsBeforeAnyFrame) {
  TScratchFolder scratch;
  TTestRowProvider provider(8, 8);
  const std::string file = scratch.Path("unknown.avi");
  // Caught by hand instead of with EXPECT_THROW because the message is checked too.
  try {
    ExportMovie(provider, file, 3, FourCharacterCode("XVID"));
    FAIL() << "exported";
  } catch (const EExportError& e) {
    EXPECT_STREQ(e.what(), "Cannot open compressor.");
  }
  // The movie file is created before the compressor is looked at, so it stays behind, while the
  // provider has not been asked for anything.
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(provider.Files().empty());
}

TEST(AVIExport, EveryCompressorOfTheListWritesAMovieAndNoOtherIsListed) {
  const TVideoCompressorList& list = VideoCompressors();
  // An assertion that ends the test, because the lines below index both entries.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Code, 0u);
  EXPECT_EQ(list[0].Description, "(Uncompressed)");
  EXPECT_EQ(list[1].Code, kMotionJPEGCompressor);
  EXPECT_EQ(list[1].Description, "Motion JPEG");
  TScratchFolder scratch;
  for (const TVideoCompressor& compressor : list) {
    // An empty std::function converts to false: neither compressor has a configuration to show.
    EXPECT_FALSE(compressor.Configure) << compressor.Description;
    TTestRowProvider provider(16, 8);
    const std::string file = scratch.Path("listed.avi");
    ExportMovie(provider, file, 2, compressor.Code);
    EXPECT_EQ(Probe(file)["nb_read_frames"], "2") << compressor.Description;
  }
  EXPECT_EQ(FindVideoCompressor(list, FourCharacterCode("XVID")), nullptr);
  // Compares addresses, so the lookup has to return the list's own element and not an equal copy.
  EXPECT_EQ(FindVideoCompressor(list, kMotionJPEGCompressor), &list[1]);
}

TEST(AVIExport, AnAbortLeavesTheFramesBeforeItAsAMovie) {
  TScratchFolder scratch;
  TTestRowProvider provider(16, 8);
  // Frames and rows count from 0, so frames 0 to 3 are complete when the abort comes, which gives
  // the four frames expected below.
  provider.AbortAt(4, 3);  // during the fifth frame
  const std::string file = scratch.Path("aborted.avi");
  EXPECT_THROW(ExportMovie(provider, file, 10), EAbortException);
  // ffprobe can only read these frames if the movie was finished properly while the exception
  // passed through the export.
  EXPECT_EQ(Probe(file)["nb_read_frames"], "4");
}

TEST(AVIExport, AMovieBeyondOneGigabyteContinuesInExtendedParts) {
  TScratchFolder scratch;
  // Frames of 48 MiB: 23 of them need a second RIFF part.
  TTestRowProvider provider(4096, 4096);
  provider.SetFastRows(true);
  const std::string file = scratch.Path("large.avi");
  // One frame is 4096 * 4096 * 3 bytes = 48 MiB, so 23 frames make 1104 MiB, past the 1024 MiB of
  // one gigabyte.
  ExportMovie(provider, file, 23);
  EXPECT_GT(std::filesystem::file_size(file), std::uintmax_t{1} << 30);
  auto probe = Probe(file);
  EXPECT_EQ(probe["nb_read_frames"], "23");
  EXPECT_EQ(probe["width"], "4096");
  auto avi = ExportTool({"avi", file});
  EXPECT_EQ(avi["parts.count"], "2");
  EXPECT_EQ(avi["parts.1.type"], "AVIX");
  EXPECT_EQ(avi["indx.used"], "2");
  // The frame list, dmlh and the stream length count the whole movie across both parts.
  EXPECT_EQ(avi["frames.count"], "23");
  EXPECT_EQ(avi["dmlh"], "23");
  EXPECT_EQ(avi["strh.length"], "23");
  // The main header counts only the frames of the first part, as does the old idx1 index, so the
  // two must agree with each other and not with 23. A missing value makes stoi throw, which fails
  // the test as well.
  EXPECT_EQ(std::stoi(avi["avih.frames"]) + 0, std::stoi(avi["idx1.count"]));
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace zt::test
