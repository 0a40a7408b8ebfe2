// The files of a render job: names, the header with its texts and export settings, block files with resume
// records and finished images (read back by an independent reader, data/render_job_tool.py), the resume scan over
// every way a job can have stopped, dropping an exported frame's data, and the ordered dither.

#include "document/RenderJobFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "document/RenderDither.h"
#include "engine/LayerImage.h"
#include "document/fuzz/RenderJobFuzzTarget.h"
#include "document/tests/ExportTestTools.h"
#include "foundation/streams/Stream.h"
#include "foundation/tests/support/CorpusReplay.h"

namespace zt::render_job_files {
namespace {

// A job of Blocks blocks of Rows rows (the last one shorter when Height says so) over Width pixels.
struct TJob {
  // Files receives Header before this body fills it. The tests also change Header later and expect
  // Files to use the new values, so both must go on sharing this one object.
  TJob(std::int32_t width, std::int32_t height, std::int32_t blockHeight, std::int32_t beginFrame,
       std::int32_t endFrame, std::int32_t id = 10)
      : Files(Folder.Path(), id, Header) {
    Header.WindowWidth = width;
    Header.WindowHeight = height;
    Header.BlockHeight = blockHeight;
    // Rounds up, so a shorter last block counts: 7 rows in blocks of 3 give 6 / 3 + 1 = 3 blocks,
    // and 600 rows in blocks of 37 give 599 / 37 + 1 = 17.
    Header.BlockCount = (height - 1) / blockHeight + 1;
    Header.BeginFrame = beginFrame;
    Header.EndFrame = endFrame;
  }

  std::string Path(std::uint32_t number) const { return Files.JobFileName(number); }

  // A byte of pixel (X, Y) of image Layer (-1 merged) of Frame, channel C.
  static std::uint8_t Byte(std::int32_t frame, std::int32_t layer, std::int32_t x, std::int32_t y, int c) {
    // The cast keeps the sum modulo 256, which also covers layer -1: frame 1, merged, first pixel
    // gives 31 - 17 = 14. A step of one in a single argument always changes the byte, so swapped
    // frames, layers or channels show up.
    return static_cast<std::uint8_t>(frame * 31 + layer * 17 + x * 7 + y * 13 + c * 3);
  }

  // The finished image of Block for Frame: merged rows and Layers layer images of the pattern above.
  void StoreFinished(std::int32_t block, std::int32_t frame, std::int32_t layers = 0) {
    // Only the merged image depends on the transparency setting; layer images have four bytes a
    // pixel either way.
    const std::int32_t bytes = Header.Settings.SaveTransparency() ? 4 : 3;
    // The pattern counts rows from the window's top, not the block's, so blocks put together must
    // equal Expected. Block 2 of blocks of 3 rows starts at row 6.
    const std::int32_t top = block * Header.BlockHeight;
    TBlockImages images;
    images.Layers.resize(static_cast<std::size_t>(layers));
    for (std::int32_t layer = -1; layer < layers; ++layer) {
      std::vector<std::uint8_t>& image = layer < 0 ? images.Merged : images.Layers[static_cast<std::size_t>(layer)];
      const std::int32_t pixel = layer < 0 ? bytes : 4;
      // BlockRows rather than BlockHeight, since the last block may be shorter.
      for (std::int32_t row = 0; row < Header.BlockRows(block); ++row)
        for (std::int32_t x = 0; x < Header.WindowWidth; ++x)
          for (int c = 0; c < pixel; ++c) image.push_back(Byte(frame, layer, x, top + row, c));
    }
    // The record goes in with a size of 0; the size found in a stored record counts the record and
    // the data behind it, as the test of an interrupted block shows.
    Files.SaveBlock(block, frame, {0, 3, TRenderBlockState::bsFinished, 0.25 * frame},
                    [&](TStream& stream) { TRenderJobFiles::WriteFinishedImage(stream, images); });
  }

  // The state is plain text standing in for layer data: SaveBlock stores whatever the callback
  // writes, and these tests read it back only as bytes.
  void StoreInterrupted(std::int32_t block, std::int32_t frame, std::int32_t item, bool antiAliasingPass,
                        const std::string& state = "layer data") {
    Files.SaveBlock(block, frame,
                    {0, item, antiAliasingPass ? TRenderBlockState::bsAntiAliasingPass : TRenderBlockState::bsFirstPass,
                     0.5},
                    [&](TStream& stream) { stream.WriteBuffer(state.data(), static_cast<std::int64_t>(state.size())); });
  }

  // The rows of the whole window, with the same choice of three or four bytes a pixel as
  // StoreFinished; the two must change together.
  std::vector<std::uint8_t> Expected(std::int32_t frame, std::int32_t layer) const {
    const std::int32_t bytes = layer >= 0 || Header.Settings.SaveTransparency() ? 4 : 3;
    std::vector<std::uint8_t> rows;
    for (std::int32_t y = 0; y < Header.WindowHeight; ++y)
      for (std::int32_t x = 0; x < Header.WindowWidth; ++x)
        for (int c = 0; c < bytes; ++c) rows.push_back(Byte(frame, layer, x, y, c));
    return rows;
  }

  // The job is named by its id in decimal, so this works only for a TJob made with the default id
  // of 10.
  std::string Blocks() const { return test::DataTool("render_job_tool.py", {"blocks", Folder.Path(), "10"}); }

  // The order of these three matters: Files is built from the folder's path and Header, so both
  // have to be declared before it.
  test::TScratchFolder Folder;
  TRenderJobHeader Header;
  TRenderJobFiles Files;
};

// A file that cannot be opened gives an empty vector, not an error; the comparison that follows
// has to notice it.
std::vector<std::uint8_t> FileBytes(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Opening for output truncates, so a shorter content replaces a longer one completely.
void WriteFileBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

TEST(RenderJobFiles, NamesAreTheIdAndTheFileNumberInUpperCaseHexadecimal) {
  // The id takes four digits and the number five. The bases 0x40000, 0x80000 and 0xC0000 part the
  // numbers by kind of file, and the header has the highest number of all, 0xFFFFF.
  TJob job(4, 4, 4, 1, 1);
  const std::string folder = job.Folder.Path() + "/";
  EXPECT_EQ(job.Path(TRenderJobFiles::kHeaderFileNumber), folder + "000A-FFFFF.zdr");
  EXPECT_EQ(job.Path(0), folder + "000A-00000.zdr");
  EXPECT_EQ(job.Path(TRenderJobFiles::kLayerBlockFileBase + 3), folder + "000A-40003.zdr");
  EXPECT_EQ(job.Path(TRenderJobFiles::kPostProcessLayerFileBase + 2), folder + "000A-80002.zdr");
  EXPECT_EQ(job.Path(TRenderJobFiles::kPostProcessBlockFileBase + 1), folder + "000A-C0001.zdr");
  EXPECT_EQ(TRenderJobFiles(folder, 0xBEEF, job.Header).JobFileName(0x1A), folder + "BEEF-0001A.zdr");
}

TEST(RenderJobFiles, TheHeaderKeepsEveryFieldTheTextsInWindows1252AndTheExportSettings) {
  // 600 rows in blocks of 37 make 17 blocks, the last one of 8 rows.
  TJob job(800, 600, 37, 5, 7);
  TRenderJobHeader& h = job.Header;
  h.ParameterIndex = 2;
  h.PostProcessKind = TRenderPostProcessKind::ppNeeded;
  h.PostProcessTotal = 0.375;
  h.AntiAliasing.SetDepth(3);
  h.AntiAliasing.SetSubdivisions(TAntiAliasingSubdivisions::aa3x3);
  h.AntiAliasing.SetThreshold(0.125);
  h.Caption = "Caf\xC3\xA9 \xE2\x82\xAC";  // é and € are one byte each in Windows-1252
  h.Destination = "/out/a b.png";
  h.Format = TExportFormat::efTIFF;
  h.Width = 1024;
  h.Height = 768;
  h.Mode = TRenderMode::rmParameterFile;
  h.MotionBlur = 0.5;
  h.Options = {TRenderOption::roGenerateLog, TRenderOption::roForceLinear, TRenderOption::roIsAnimation};
  h.Parameters = "One {\r\n}\r\n";
  h.RequestedBeginFrame = 5;
  h.RequestedEndFrame = 7;
  h.Resolution = 150;
  h.Source = "Spirals.zpr";
  h.Window = {10, 20, 810, 620};
  h.Settings.SetQuality(80);
  h.Settings.SetSaveTransparency(true);
  h.Settings.SetCompressor(0x47504A4D);
  h.Settings.Configuration().SetText("0A0B");
  job.Files.SaveHeader();

  const std::string file = job.Path(TRenderJobFiles::kHeaderFileNumber);
  // The file is first read by the independent tool, so that an error made alike in our saving and
  // loading cannot cancel itself out.
  auto fields = test::DataToolFindings("render_job_tool.py", {"header", file});
  // Options holds one bit for each option: 1 + 128 + 256 = 385. The caption takes 6 bytes as é and
  // € shrink to one each, and ParametersBytes counts both line ends as two bytes: 5 + 2 + 1 + 2 =
  // 10.
  const std::map<std::string, std::string> expected = {
      {"ParameterIndex", "2"}, {"WindowWidth", "800"}, {"WindowHeight", "600"}, {"BlockHeight", "37"},
      {"BlockCount", "17"}, {"BeginFrame", "5"}, {"EndFrame", "7"}, {"PostProcessKind", "1"},
      {"PostProcessTotal", "0.375"}, {"AntiAliasingDepth", "3"}, {"AntiAliasingSubdivisions", "1"},
      {"AntiAliasingThreshold", "0.125"}, {"Caption", "Caf\xC3\xA9 \xE2\x82\xAC"}, {"CaptionBytes", "6"},
      {"Destination", "/out/a b.png"}, {"Format", "5"}, {"Height", "768"}, {"Mode", "1"}, {"MotionBlur", "0.5"},
      {"Options", std::to_string(1 | 1 << 7 | 1 << 8)}, {"ParametersBytes", "10"}, {"RequestedBeginFrame", "5"},
      {"RequestedEndFrame", "7"}, {"Resolution", "150.0"}, {"Source", "Spirals.zpr"}, {"Width", "1024"},
      {"Window", "10,20,810,620"}, {"Settings.Version", "1"}, {"Settings.Quality", "80"},
      {"Settings.SaveTransparency", "1"}, {"Settings.SaveLayers", "0"}, {"Settings.Compressor", "1196444237"},
      {"Settings.Configuration", "0A0B"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(fields[key], value) << key;

  // Saving the loaded header again and comparing the bytes covers every field that is written,
  // without naming each one here. Fields missing from the file would escape this, hence the tool's
  // list above.
  TRenderJobHeader loaded;
  TRenderJobFiles::LoadHeader(file, loaded);
  TMemoryStream first, second;
  h.SaveToStream(first);
  loaded.SaveToStream(second);
  EXPECT_EQ(std::vector<std::uint8_t>(first.Memory(), first.Memory() + first.Size()),
            std::vector<std::uint8_t>(second.Memory(), second.Memory() + second.Size()));
  EXPECT_EQ(loaded.Caption, h.Caption);
  EXPECT_EQ(loaded.Window.Bottom, 620);
}

TEST(RenderJobFiles, HeadersOfAnotherKindVersionOrLayoutAreRefused) {
  // 48 rows in blocks of 16 make 3 blocks, and the frames run from 1 to 3; the cases below
  // contradict these numbers.
  TJob job(64, 48, 16, 1, 3);
  job.Files.SaveHeader();
  const std::string file = job.Path(TRenderJobFiles::kHeaderFileNumber);
  const std::vector<std::uint8_t> good = FileBytes(file);
  // Each case overwrites four bytes of a good header at Offset. A block count of 4 does not fit
  // the 3 that the heights give, and an end frame of 0 lies before the first frame. Versions 4 and
  // 6 are the neighbours of the one accepted.
  struct TCase {
    const char* Name;
    std::size_t Offset;
    std::int32_t Value;
  } cases[] = {{"magic", 0, 'X'},           {"version 4", 8, 4},       {"version 6", 8, 6},
               {"block count", 28, 4},       {"block height", 24, 0},   {"frames backwards", 36, 0},
               {"format", 76, 7},            {"mode", 84, 2},           {"subdivisions", 56, 2},
               {"caption length", 68, -1},   {"text beyond the end", 120, 1000}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts from the good bytes each time, so a file is wrong in just the one field the case
    // names.
    std::vector<std::uint8_t> bad = good;
    std::memcpy(bad.data() + c.Offset, &c.Value, sizeof c.Value);
    WriteFileBytes(file, bad);
    TRenderJobHeader header;
    EXPECT_THROW(TRenderJobFiles::LoadHeader(file, header), ERenderError);
    // A refused file must not leave half a header behind: the caller's object has no blocks.
    EXPECT_EQ(header.BlockCount, 0);
  }
  // Sizes beyond the render dialog's limits: more than 100000 pixels a side, or a window of 2 GB and more.
  struct TSizeCase {
    // A case may need several fields. 60000 pixels a side is within the limit, but 60000 * 60000
    // is 3.6 billion pixels, beyond 2 GB even at one byte each.
    const char* Name;
    std::vector<std::pair<std::size_t, std::int32_t>> Fields;
  } sizes[] = {{"width", {{124, 2000000}}},
               {"height", {{80, 2000000}}},
               {"window right", {{136, 2000000}}},
               {"window left", {{128, -2000000}}},
               {"window of 2 GB", {{124, 60000}, {80, 60000}, {136, 60000}, {140, 60000}}},
               {"stored layout", {{16, 100001}}}};
  for (const TSizeCase& c : sizes) {
    SCOPED_TRACE(c.Name);
    std::vector<std::uint8_t> bad = good;
    for (const auto& [offset, value] : c.Fields) std::memcpy(bad.data() + offset, &value, sizeof value);
    WriteFileBytes(file, bad);
    TRenderJobHeader header;
    // Not EXPECT_THROW, since the message matters: other checks throw ERenderError too, and only
    // this wording shows that the size was refused.
    try {
      TRenderJobFiles::LoadHeader(file, header);
      ADD_FAILURE() << "accepted";
    } catch (const ERenderError& e) {
      // 37 is the length of the expected beginning, its last space included. What follows depends
      // on the case and is only printed.
      EXPECT_EQ(std::string(e.what()).substr(0, 37), "Invalid render job header: the image ") << e.what();
    }
    EXPECT_EQ(header.Width, 0);
  }
  // The largest sizes the dialog takes.
  std::vector<std::uint8_t> largest = good;
  // The window runs from -5 to 99995, just 100000 wide, and from 7 to 5000, so 4993 high. At four
  // bytes a pixel that is 1997200000 bytes, still below 2 GB. A negative left edge is allowed.
  for (const auto& [offset, value] : {std::pair<std::size_t, std::int32_t>{124, 100000}, {80, 100000},
                                      {128, -5}, {132, 7}, {136, 99995}, {140, 5000}})
    std::memcpy(largest.data() + offset, &value, sizeof value);
  WriteFileBytes(file, largest);
  TRenderJobHeader loaded;
  TRenderJobFiles::LoadHeader(file, loaded);
  EXPECT_EQ(loaded.Window.Right, 99995);
  // One cut falls inside the fixed fields, the other takes only the last byte. Any exception will
  // do, as the stream or the header check may be the first to notice.
  for (std::size_t length : {std::size_t{100}, good.size() - 1}) {
    WriteFileBytes(file, std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
    TRenderJobHeader header;
    EXPECT_ANY_THROW(TRenderJobFiles::LoadHeader(file, header)) << length;
  }
  std::filesystem::remove(file);
  TRenderJobHeader header;
  EXPECT_ANY_THROW(TRenderJobFiles::LoadHeader(file, header));
}

TEST(RenderJobFiles, FinishedBlocksHoldTheMergedAndLayerRowsOfEveryFrame) {
  for (bool transparency : {false, true}) {
    SCOPED_TRACE(transparency ? "with alpha" : "without alpha");
    // Blocks of 3, 3 and 1 rows; a movie keeps every frame.
    TJob job(5, 7, 3, 2, 4);
    job.Header.Format = TExportFormat::efMovie;
    job.Header.Settings.SetSaveLayers(true);
    job.Header.Settings.SetSaveTransparency(transparency);
    job.Files.SaveHeader();
    // Stored frame by frame as a render does, so each block file grows by one record at a time and
    // ends with three.
    for (std::int32_t frame = 2; frame <= 4; ++frame)
      for (std::int32_t block = 0; block < 3; ++block) job.StoreFinished(block, frame, 2);
    for (std::int32_t frame = 2; frame <= 4; ++frame)
      for (std::int32_t layer = -1; layer < 2; ++layer) {
        SCOPED_TRACE("frame " + std::to_string(frame) + ", layer " + std::to_string(layer));
        const std::string out = job.Folder.Path("rows.raw");
        // The tool joins the rows of all three blocks, so the comparison also covers the seams and
        // the short last block.
        test::DataTool("render_job_tool.py", {"image", job.Folder.Path(), "10", std::to_string(frame),
                                              std::to_string(layer), out});
        EXPECT_TRUE(FileBytes(out) == job.Expected(frame, layer));
        // Our own reader of a block.
        const std::int32_t bytes = layer >= 0 || transparency ? 4 : 3;
        // Room for block 1 alone: three rows of five pixels. The same rows in Expected start after
        // the three rows of block 0, hence the offset below.
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(bytes * 5 * 3));
        job.Files.ReadFinishedImage(1, frame, layer, bytes, rows.data());
        const std::vector<std::uint8_t> expected = job.Expected(frame, layer);
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(), expected.begin() + bytes * 5 * 3));
      }
    // Layers 0 and 1 are stored, so 2 is one too many. The null target means that the refusal has
    // to come before anything is written.
    EXPECT_THROW(job.Files.ReadFinishedImage(0, 2, 2, 4, nullptr), ERenderError);
    // One past the last frame, 4: nothing is left to calculate.
    EXPECT_EQ(job.Files.ScanResumePoint().FrameIndex, 5);
  }
}

TEST(RenderJobFiles, AnInterruptedBlockGivesBackItsItemPassAndLayerData) {
  TJob job(8, 8, 4, 1, 2);
  job.StoreFinished(0, 1);
  job.StoreInterrupted(1, 1, 2, true, "resume state of three layers");
  TRenderBlockRecord record;
  auto state = job.Files.OpenBlockState(1, 1, record);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(record.ItemIndex, 2);
  EXPECT_EQ(record.State, TRenderBlockState::bsAntiAliasingPass);
  // The size counts the record's own 20 bytes as well as the 28 of the text.
  EXPECT_EQ(record.Size, 20 + 28);
  std::string data(28, ' ');
  state->ReadBuffer(data.data(), 28);
  EXPECT_EQ(data, "resume state of three layers");
  // A finished block, a frame not stored and a missing file hold no state.
  EXPECT_EQ(job.Files.OpenBlockState(0, 1, record), nullptr);
  // Frame 2 belongs to the job but was never stored in this file; block 5 in the next check has no
  // file at all.
  EXPECT_EQ(job.Files.OpenBlockState(1, 2, record), nullptr);
  EXPECT_EQ(job.Files.OpenBlockState(5, 1, record), nullptr);
  // Stored again: rewritten in place, nothing left behind.
  job.StoreInterrupted(1, 1, 0, false, "less");
  state = job.Files.OpenBlockState(1, 1, record);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(record.State, TRenderBlockState::bsFirstPass);
  // The stream spans the whole file: 16 bytes of header, a directory of two entries, the record
  // and "less", 56 bytes in all. Had the old text of 28 bytes stayed, it would be longer.
  EXPECT_EQ(state->Size(), 16 + 2 * 8 + 20 + 4);
}

// The resume scan of a job of 4 blocks and frames 3..5 (an image sequence) after the stores a case makes.
TEST(RenderJobFiles, TheResumeScanFindsTheFirstBlockWithTheLowestFrameStillToDo) {
  // Store brings a fresh job's files into the state of a job stopped at that point; the remaining
  // fields are what the scan must make of it.
  struct TCase {
    const char* Name;
    std::function<void(TJob&)> Store;
    std::int32_t Block, Frame;
    bool ExportPending;
    const char* Blocks;  // the independent reader's view, "" to skip
  };
  // The first frame. The job runs to B + 2, so B + 3 in a result means that no frame is left.
  const std::int32_t B = 3;
  const TCase cases[] = {
      {"nothing stored", [](TJob&) {}, 0, B, false, ""},
      {"two blocks finished, the third interrupted",
       [](TJob& j) {
         // The interrupted block is the answer itself, not the one after it: its work goes on from
         // the stored state.
         j.StoreFinished(0, B);
         j.StoreFinished(1, B);
         j.StoreInterrupted(2, B, 1, true);
       },
       2, B, false, ""},
      {"a record of size 0 counts as not stored",
       [](TJob& j) {
         j.StoreFinished(0, B);
         j.StoreFinished(1, B);
         std::fstream file(j.Path(1), std::ios::in | std::ios::out | std::ios::binary);
         // Behind the header and the directory of three entries, at byte 40, lies the first
         // record, and its size comes first. Opening for both input and output keeps the rest of
         // the file.
         file.seekp(16 + 3 * 8);
         const std::int32_t zero = 0;
         file.write(reinterpret_cast<const char*>(&zero), 4);
       },
       1, B, false, "block 0: 2/3 - -\nblock 1: torn - -\nblock 2: none\nblock 3: none\n"},
      {"a 0 in entry 0 holds no frame whatever follows",
       [](TJob& j) {
         j.StoreFinished(0, B);
         j.StoreFinished(0, B + 1);
         std::fstream file(j.Path(0), std::ios::in | std::ios::out | std::ios::binary);
         // This clears the directory's first entry only. The entry of frame B + 1 still points at
         // its record, yet the scan must go back to frame B.
         file.seekp(16);
         const std::int64_t zero = 0;
         file.write(reinterpret_cast<const char*>(&zero), 8);
       },
       0, B, false, ""},
      {"every block finished the first frame, its export may not have ended",
       [](TJob& j) {
         // The data of frame B is still there in every block, so it cannot be told whether its
         // export ended. The scan moves on to the next frame but reports the export as pending.
         for (int b = 0; b < 4; ++b) j.StoreFinished(b, B);
       },
       0, B + 1, true, "block 0: 2/3 - -\nblock 1: 2/3 - -\nblock 2: 2/3 - -\nblock 3: 2/3 - -\n"},
      {"the first frame exported, two blocks of the next stored",
       [](TJob& j) {
         for (int b = 0; b < 4; ++b) j.StoreFinished(b, B);
         // Dropping the data is what tells an exported frame from a merely finished one, so
         // nothing is pending here. In the tool's view 2/3 is a finished block and 0/0 the one
         // interrupted in its first pass at item 0.
         j.Files.DeleteFrameBlocks(B);
         j.StoreFinished(0, B + 1);
         j.StoreInterrupted(1, B + 1, 0, false);
       },
       1, B + 1, false, "block 0: dropped 2/3 -\nblock 1: dropped 0/0 -\nblock 2: dropped - -\nblock 3: dropped - -\n"},
      {"the first frame exported, its data dropped in two blocks only",
       [](TJob& j) {
         for (int b = 0; b < 4; ++b) j.StoreFinished(b, B);
         // A header of two blocks makes DeleteFrameBlocks stop halfway through the job's four, as
         // if the job had ended there. Two dropped blocks are enough for the export to count as
         // done, and the other two do not bring frame B back.
         TRenderJobHeader firstTwo;  // the same files, blocks 0 and 1
         firstTwo.BlockCount = 2;
         firstTwo.BeginFrame = B;
         firstTwo.EndFrame = B + 2;
         TRenderJobFiles(j.Folder.Path(), 10, firstTwo).DeleteFrameBlocks(B);
       },
       0, B + 1, false, ""},
      {"two frames exported, the last calculated in every block",
       [](TJob& j) {
         // Each frame is finished in all blocks and then dropped, except the last. The scan gives
         // the frame after the range, and here without the pending mark.
         for (std::int32_t f = B; f <= B + 2; ++f) {
           for (int b = 0; b < 4; ++b) j.StoreFinished(b, f);
           if (f < B + 2) j.Files.DeleteFrameBlocks(f);
         }
       },
       0, B + 3, false, "block 0: dropped dropped 2/3\nblock 1: dropped dropped 2/3\nblock 2: dropped dropped 2/3\nblock 3: dropped dropped 2/3\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // 8 rows in blocks of 2 make the four blocks that the cases count on.
    TJob job(4, 8, 2, B, B + 2);
    job.Files.SaveHeader();
    c.Store(job);
    const TRenderResumePoint point = job.Files.ScanResumePoint();
    EXPECT_EQ(point.BlockIndex, c.Block);
    EXPECT_EQ(point.FrameIndex, c.Frame);
    EXPECT_EQ(point.ExportPending, c.ExportPending);
    // An empty text skips the tool; the scan's result is checked in any case.
    if (*c.Blocks) {
      EXPECT_EQ(job.Blocks(), c.Blocks);
    }
  }
}

// A float image of Width x Height whose pixel channels tell Seed, the position and the channel.
TLayerImage& PatternImage(TLayerImage& image, std::int32_t width, std::int32_t height, float seed) {
  // The format has to be set first: the loop below writes through a cast to TFloatColor, which
  // holds only for pixels of that format.
  image.SetFormat(TLayerImageFormat::lfFloatColor);
  image.Resize(width, height);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      *static_cast<TFloatColor*>(image.Address(x, y)) = {seed, x * 0.125f, y * 0.25f, seed + x + y};
  return image;
}

// Compares images by the bytes that a save of the rectangle gives, so pixels outside it, such as
// the extra column and row, play no part.
std::vector<std::uint8_t> ImageRows(const TLayerImage& image, const TRect& r) {
  TMemoryStream stream;
  image.SaveImageBufferToStream(stream, r);
  return stream.Bytes();
}

TEST(RenderJobFiles, LayerBlockAndPostProcessingFilesKeepEachItemsRows) {
  // Blocks of 2, 2 and 1 rows, three items; layer images one pixel larger than the window, as a job's are.
  TJob job(6, 5, 2, 1, 1);
  const std::int32_t items = 3;
  const TRect blockRect{0, 0, 6, 2};
  TLayerImage images[3];
  for (int i = 0; i < items; ++i) PatternImage(images[i], 7, 6, 1.0f + i);
  // item and r are captured by value, because the returned callback outlives this call's
  // parameters; images may go by reference, as it lives to the end of the test.
  auto writer = [&](int item, const TRect& r) {
    return [&images, item, r](TStream& stream) { images[item].SaveImageBufferToStream(stream, r); };
  };
  // The same for SaveLayerBlocks, which calls one callback for several items and passes it the
  // item's number.
  auto itemWriter = [&](const TRect& r) {
    return [&images, r](std::int32_t item, TStream& stream) { images[item].SaveImageBufferToStream(stream, r); };
  };
  job.Files.SaveLayerBlocks(1, items, {0, 2}, itemWriter(blockRect));
  const std::string layerBlock = job.Path(TRenderJobFiles::kLayerBlockFileBase + 1);
  // 6 pixels by 2 rows at 16 bytes for four floats are 192. Item 1 was not in the list and has no
  // record.
  EXPECT_EQ(test::DataTool("render_job_tool.py", {"layers", layerBlock}), "0: 192\n2: 192\n");
  const std::string rows = job.Folder.Path("rows");
  test::DataTool("render_job_tool.py", {"rows", layerBlock, "2", rows});
  EXPECT_EQ(FileBytes(rows), ImageRows(images[2], blockRect));

  // Loaded at row 2 of an image of the whole window.
  TLayerImage loaded;
  PatternImage(loaded, 7, 6, 9);
  // The rows were saved from row 0 and go in at row 2, where block 1 lies in the window: the file
  // keeps the rows but not their place, and only the size of the rectangle must agree.
  job.Files.LoadLayerBlock(1, 2, items, [&](TStream& stream) { loaded.LoadImageBufferFromStream(stream, {0, 2, 6, 4}); });
  EXPECT_EQ(ImageRows(loaded, {0, 2, 6, 4}), ImageRows(images[2], blockRect));
  // The item is within the directory but was not stored; this has to be an error, not an image
  // left as it was.
  EXPECT_THROW(job.Files.LoadLayerBlock(1, 1, items, [](TStream&) {}), ERenderError);
  // Another document shape, another directory.
  EXPECT_THROW(job.Files.LoadLayerBlock(1, 2, 4, [](TStream&) {}), ERenderError);
  // A call that stores anything starts the file afresh.
  job.Files.SaveLayerBlocks(1, items, {1}, itemWriter(blockRect));
  // Items 0 and 2 are gone, so all items needed from one file must be stored by the same call.
  EXPECT_EQ(test::DataTool("render_job_tool.py", {"layers", layerBlock}), "1: 192\n");

  // Post-processed rows of the last block (one row) behind a record with the elapsed time.
  const TRect lastRows{0, 4, 6, 5};
  // The true starts a new file and the false of the next call adds to it; unlike with layer
  // blocks, the items come one by one. Each keeps its own elapsed time.
  job.Files.SavePostProcessBlock(2, 0, items, true, 0.5, writer(0, lastRows));
  job.Files.SavePostProcessBlock(2, 1, items, false, 0.75, writer(1, lastRows));
  const std::string postBlock = job.Path(TRenderJobFiles::kPostProcessBlockFileBase + 2);
  // One row of 6 pixels at 16 bytes is 96.
  EXPECT_EQ(test::DataTool("render_job_tool.py", {"layers", postBlock}), "0: 96 elapsed=0.5\n1: 96 elapsed=0.75\n");
  job.Files.LoadPostProcessBlock(2, 1, items, [&](TStream& stream) { loaded.LoadImageBufferFromStream(stream, {0, 0, 6, 1}); });
  EXPECT_EQ(ImageRows(loaded, {0, 0, 6, 1}), ImageRows(images[1], lastRows));

  // The whole window of item 2, kept for the next frame.
  const TRect window{0, 0, 6, 5};
  job.Files.SavePostProcessLayer(2, writer(2, window));
  const std::string postLayer = job.Path(TRenderJobFiles::kPostProcessLayerFileBase + 2);
  EXPECT_EQ(test::DataTool("render_job_tool.py", {"layers", postLayer}), "0: 480\n");
  // Fills the image with another pattern, so that rows left from the loads above cannot pass for
  // the ones read now.
  PatternImage(loaded, 7, 6, 9);
  job.Files.LoadPostProcessLayer(2, [&](TStream& stream) { loaded.LoadImageBufferFromStream(stream, window); });
  EXPECT_EQ(ImageRows(loaded, window), ImageRows(images[2], window));
  // Each item has a file of its own here, and none was saved for item 1.
  EXPECT_ANY_THROW(job.Files.LoadPostProcessLayer(1, [](TStream&) {}));
  // Rows cut short are not read as an image.
  std::filesystem::resize_file(postLayer, std::filesystem::file_size(postLayer) - 10);
  EXPECT_ANY_THROW(job.Files.LoadPostProcessLayer(2, [&](TStream& stream) { loaded.LoadImageBufferFromStream(stream, window); }));

  // The phase's block files go once the blocks are converted; the rest stays until the job's files go.
  job.Files.DeletePostProcessBlocks();
  EXPECT_FALSE(std::filesystem::exists(postBlock));
  EXPECT_TRUE(std::filesystem::exists(postLayer));
  EXPECT_TRUE(std::filesystem::exists(layerBlock));
  job.Files.DeleteJobFiles();
  EXPECT_FALSE(std::filesystem::exists(postLayer));
  EXPECT_FALSE(std::filesystem::exists(layerBlock));
  // Valid numbers are those that fit the five hexadecimal digits of a name: 0 to 0xFFFFF.
  EXPECT_TRUE(TRenderJobFiles::IsJobFileNumber(0xFFFFF));
  EXPECT_TRUE(TRenderJobFiles::IsJobFileNumber(0xC0003));
  EXPECT_FALSE(TRenderJobFiles::IsJobFileNumber(0x100000));
  EXPECT_FALSE(TRenderJobFiles::IsJobFileNumber(-1));
}

// The job files lie under names anybody can foresee in the system folder: a link planted at any of them is an
// error, and the file it names is neither truncated nor written.
TEST(RenderJobFiles, ALinkPlantedAtAJobFilesNameIsAnError) {
  TJob job(6, 5, 2, 1, 1);
  // The victim lies in the job's own folder and has a known content, so that both a truncation and
  // a write through the link would show.
  const std::string victim = job.Folder.Write("victim.txt", "keep");
  const TRect rows{0, 0, 6, 2};
  TLayerImage image;
  PatternImage(image, 7, 6, 1.0f);
  const auto writer = [&](TStream& stream) { image.SaveImageBufferToStream(stream, rows); };
  // One case for each kind of file, since each is saved through a method of its own.
  struct TCase {
    const char* Name;
    std::uint32_t Number;
    std::function<void()> Save;
  };
  const TCase cases[] = {
      {"header", TRenderJobFiles::kHeaderFileNumber, [&] { job.Files.SaveHeader(); }},
      {"block", 0, [&] { job.StoreFinished(0, 1); }},
      {"layer block", TRenderJobFiles::kLayerBlockFileBase,
       [&] { job.Files.SaveLayerBlocks(0, 1, {0}, [&](std::int32_t, TStream& stream) { writer(stream); }); }},
      {"post-processing block", TRenderJobFiles::kPostProcessBlockFileBase,
       [&] { job.Files.SavePostProcessBlock(0, 0, 1, true, 0.5, writer); }},
      {"post-processing layer", TRenderJobFiles::kPostProcessLayerFileBase,
       [&] { job.Files.SavePostProcessLayer(0, writer); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = job.Path(c.Number);
    std::filesystem::create_symlink(victim, name);
    EXPECT_THROW(c.Save(), EStreamError);
    // The link must still be there: the save may not replace it either.
    EXPECT_TRUE(std::filesystem::is_symlink(name));
    EXPECT_EQ(test::ReadFile(victim), "keep");
    // Neither is a link read as the job's file.
    if (c.Number == TRenderJobFiles::kHeaderFileNumber) {
      TRenderJobHeader header;
      EXPECT_THROW(TRenderJobFiles::LoadHeader(name, header), EStreamError);
    }
  }
  // The links from the loop are still in place, so this load meets the one at the first layer
  // block's name.
  EXPECT_THROW(job.Files.LoadLayerBlock(0, 0, 1, [](TStream&) {}), EStreamError);
}

TEST(RenderJobFiles, TheResumeScanFindsTheItemWherePostProcessingGoesOn) {
  const std::int32_t items = 4;
  // The first stored item creates the file and the later ones add to it. The time is 0.125 for
  // each item up to and including this one, which the check of Elapsed relies on.
  auto storeItems = [&](TJob& j, std::int32_t block, std::initializer_list<std::int32_t> stored) {
    bool create = true;
    for (std::int32_t item : stored) {
      j.Files.SavePostProcessBlock(block, item, items, create, 0.125 * (item + 1),
                                   [](TStream& stream) { stream.WriteBuffer("rows", 4); });
      create = false;
    }
  };
  struct TCase {
    const char* Name;
    TRenderPostProcessKind Kind;
    std::function<void(TJob&)> Store;
    bool PostProcessing;
    std::int32_t Frame, Item;
    bool ExportPending;
  };
  const TCase cases[] = {
      {"no phase: every block finished the first frame", TRenderPostProcessKind::ppNone,
       [](TJob& j) { for (int b = 0; b < 2; ++b) j.StoreFinished(b, 1); }, false, 2, 0, true},
      {"every block finished the first frame: its phase is due", TRenderPostProcessKind::ppNeeded,
       [](TJob& j) { for (int b = 0; b < 2; ++b) j.StoreFinished(b, 1); }, true, 1, 0, false},
      {"the phase went through item 1 in one block and item 2 in the other", TRenderPostProcessKind::ppNeeded,
       [&](TJob& j) {
         for (int b = 0; b < 2; ++b) j.StoreFinished(b, 1);
         // Item 2 is stored in one block only. An item counts as done when every block has it, so
         // the phase goes on at item 2.
         storeItems(j, 0, {0, 1, 2});
         storeItems(j, 1, {0, 1});
       },
       true, 1, 2, false},
      {"a group (item 1) holds nothing; a torn record counts as not stored", TRenderPostProcessKind::ppNeeded,
       [&](TJob& j) {
         for (int b = 0; b < 2; ++b) j.StoreFinished(b, 1);
         // Item 1 is missing in both blocks alike and must not be taken for the place to resume
         // at.
         storeItems(j, 0, {0, 2, 3});
         storeItems(j, 1, {0, 2, 3});
         std::fstream file(j.Path(TRenderJobFiles::kPostProcessBlockFileBase + 1),
                           std::ios::in | std::ios::out | std::ios::binary);
         std::int64_t entry = 0;
         // The directory entry of item 3 gives the position of its record; zeroing the size there
         // makes it torn in block 1 while block 0 still has it. The scan has to go on at item 3.
         file.seekg(16 + 3 * 8);
         file.read(reinterpret_cast<char*>(&entry), 8);
         file.seekp(entry);
         const std::int32_t zero = 0;
         file.write(reinterpret_cast<const char*>(&zero), 4);
       },
       true, 1, 3, false},
      {"the next frame's blocks begun: the phase ended", TRenderPostProcessKind::ppNeeded,
       [](TJob& j) {
         for (int b = 0; b < 2; ++b) j.StoreFinished(b, 1);
         // Frame 1 was finished and dropped and frame 2 has begun, so the phase of frame 1 must
         // not be started again.
         j.Files.DeleteFrameBlocks(1);
         j.StoreFinished(0, 2);
       },
       false, 2, 0, false},
      {"phase only: nothing converted", TRenderPostProcessKind::ppOnly, [&](TJob& j) { storeItems(j, 0, {0}); },
       true, 1, 0, false},
      {"phase only: one block converted", TRenderPostProcessKind::ppOnly,
       [&](TJob& j) {
         // All four items are stored in both blocks, but only one block is converted. Item 4, one
         // past the last, says that just the conversion is left.
         storeItems(j, 0, {0, 1, 2, 3});
         storeItems(j, 1, {0, 1, 2, 3});
         j.StoreFinished(0, 1);
       },
       true, 1, 4, false},
      {"phase only: every block converted, the export may not have ended", TRenderPostProcessKind::ppOnly,
       [&](TJob& j) {
         // Block 1 has no post-processing file, which no longer matters once every block holds its
         // finished image.
         storeItems(j, 0, {0, 1, 2, 3});
         for (int b = 0; b < 2; ++b) j.StoreFinished(b, 1);
       },
       false, 2, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TJob job(4, 4, 2, 1, 3);
    // Set in the header in memory only: no header file is saved here, and the scan does not need
    // one.
    job.Header.PostProcessKind = c.Kind;
    c.Store(job);
    const TRenderResumePoint point = job.Files.ScanResumePoint();
    EXPECT_EQ(point.PostProcessing, c.PostProcessing);
    EXPECT_EQ(point.FrameIndex, c.Frame);
    EXPECT_EQ(point.ItemIndex, c.Item);
    EXPECT_EQ(point.ExportPending, c.ExportPending);
    // The time is that of the last item done, Item - 1: resuming at 3 gives the 0.375 stored with
    // item 2. At item 0 there is no such record to compare with.
    if (c.Item > 0) {
      EXPECT_EQ(point.Elapsed, 0.125 * c.Item);
    }
  }
}

// A finished block whose bytes were scrambled: calculated again when the scan meets it, named with the cause
// when an export reads it.
TEST(RenderJobFiles, AFinishedBlockThatFailsItsChecksIsCalculatedAgainOrNamedWithTheCause) {
  // A movie of frames 1 and 2 in three blocks, each with a layer image beside the merged one.
  TJob job(5, 7, 3, 1, 2);
  job.Header.Format = TExportFormat::efMovie;
  job.Header.Settings.SetSaveLayers(true);
  job.Files.SaveHeader();
  for (std::int32_t frame = 1; frame <= 2; ++frame)
    for (std::int32_t block = 0; block < 3; ++block) job.StoreFinished(block, frame, 1);
  // Proves that the files are whole before any damage: frame 3 is one past the end.
  EXPECT_EQ(job.Files.ScanResumePoint().FrameIndex, 3);
  // Four bytes of a block file scrambled at At; where a frame's data (its record) starts.
  const auto scramble = [&](std::int32_t block, std::int64_t at) {
    // The XOR changes each of the four bytes whatever its value, and doing it twice at one place
    // would restore them.
    auto bytes = FileBytes(job.Path(static_cast<std::uint32_t>(block)));
    for (std::int64_t i = at; i < at + 4; ++i) bytes[static_cast<std::size_t>(i)] ^= 0xA5;
    WriteFileBytes(job.Path(static_cast<std::uint32_t>(block)), bytes);
  };
  // The entry's place is counted from frame 1, which holds because this job starts there.
  const auto frameData = [&](std::int32_t block, std::int32_t frame) {
    const auto bytes = FileBytes(job.Path(static_cast<std::uint32_t>(block)));
    std::int64_t entry = 0;
    std::memcpy(&entry, bytes.data() + 16 + 8 * (frame - 1), sizeof entry);
    return entry;
  };
  // Into the merged image's compressed rows, past the record and the offset table.
  const std::int64_t intoMerged = TRenderBlockRecord::kSize + 8 + 4;
  scramble(1, frameData(1, 2) + intoMerged);
  // The damaged block is found although its record still says finished, so the scan must read the
  // image data and not just the record.
  TRenderResumePoint point = job.Files.ScanResumePoint();
  EXPECT_EQ(point.BlockIndex, 1);
  EXPECT_EQ(point.FrameIndex, 2);
  // Without storing it again, the next scan would stop at block 1 and never come to the damage in
  // block 2.
  job.StoreFinished(1, 2, 1);
  // The end of the layer image, the last stream of the last frame: its checksum.
  scramble(2, static_cast<std::int64_t>(FileBytes(job.Path(2)).size()) - 4);
  point = job.Files.ScanResumePoint();
  EXPECT_EQ(point.BlockIndex, 2);
  EXPECT_EQ(point.FrameIndex, 2);
  // An earlier frame of a movie is read by the export alone: the message names the file, the frame and the cause.
  scramble(0, frameData(0, 1) + intoMerged);
  // Three bytes a pixel, as the job saves no transparency: 3 rows of 5 pixels.
  std::vector<std::uint8_t> rows(3 * 5 * 3);
  try {
    job.Files.ReadFinishedImage(0, 1, -1, 3, rows.data());
    ADD_FAILURE() << "read";
  } catch (const ERenderError& e) {
    const std::string prefix = "Block file " + job.Path(0) + ", frame 1: ";
    EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
    // Something longer than five characters has to follow the prefix, so the message gives a
    // cause; its wording is left open.
    EXPECT_GT(std::string(e.what()).size(), prefix.size() + 5) << e.what();
  }
  // The damage stays with its frame: frame 2 in the same file still reads without an exception.
  job.Files.ReadFinishedImage(0, 2, -1, 3, rows.data());
}

TEST(RenderJobFiles, DroppingAnExportedFrameStaysInsideTheDirectoryAndKeepsTheFramesEntry) {
  // Frames 5..7: the absolute frame number 5 would name an entry past the directory of three.
  TJob job(3, 4, 4, 5, 7);
  job.Files.SaveHeader();
  job.StoreFinished(0, 5);
  const auto before = FileBytes(job.Path(0));
  job.Files.DeleteFrameBlocks(5);
  const auto after = FileBytes(job.Path(0));
  // Only the 16 bytes of header and three entries remain: the frame's data is really cut off, not
  // just marked.
  ASSERT_EQ(after.size(), 16u + 3 * 8);
  // The entry of frame 5 keeps its value, though the file now ends where the data began. That is
  // how a dropped frame differs from one never stored, which the tool shows as "-".
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 16 + 8, before.begin()));
  EXPECT_EQ(job.Blocks(), "block 0: dropped - -\n");
  // A frame can be stored after a drop; its data takes the place of what was cut off.
  job.StoreFinished(0, 6);
  job.Files.DeleteFrameBlocks(6);
  job.StoreFinished(0, 7);
  // The last frame of the range has no next entry to clear.
  job.Files.DeleteFrameBlocks(7);
  EXPECT_EQ(job.Blocks(), "block 0: dropped dropped dropped\n");
  EXPECT_EQ(job.Files.ScanResumePoint().FrameIndex, 8);
}

TEST(RenderJobFiles, DeletingTheJobFilesLeavesOtherJobsAlone) {
  TJob job(4, 4, 2, 1, 1);
  job.Files.SaveHeader();
  job.StoreFinished(0, 1);
  job.StoreFinished(1, 1);
  // Another id in the same folder, sharing the header object: only the first four digits of the
  // names tell the two jobs apart.
  TRenderJobFiles other(job.Folder.Path(), 11, job.Header);
  other.SaveHeader();
  // This has the name of the job's first layer-block file, so a deletion that goes by name alone
  // would try to remove it.
  std::filesystem::create_directory(job.Path(0x40000));  // not a file: stays
  // What a header save that never ended leaves, and names that only resemble it.
  const std::string header = job.Path(TRenderJobFiles::kHeaderFileNumber);
  // Takes off ".zdr", as an unfinished save carries an ending of its own after the same stem.
  const std::string stem = header.substr(0, header.size() - 4);
  // Only the first name has the full form: ".$" and six characters up to the end. The second goes
  // on after them and the third is too short, so both must stay.
  for (const std::string& name : {stem + ".$Ab12Cd", stem + ".$Ab12Cd.keep", stem + ".$Ab1"})
    std::ofstream(name) << "x";
  // And what a save of a layer-block file left.
  const std::string layers = job.Path(0x40001);
  const std::string layersTemporary = layers.substr(0, layers.size() - 4) + ".$Zz98Yx";
  std::ofstream(layersTemporary) << "x";
  // Everything but the header first: it goes last.
  job.Files.DeleteWorkFiles();
  EXPECT_TRUE(std::filesystem::exists(header));
  EXPECT_FALSE(std::filesystem::exists(job.Path(0)));
  EXPECT_FALSE(std::filesystem::exists(layersTemporary));
  EXPECT_FALSE(std::filesystem::exists(stem + ".$Ab12Cd"));
  job.Files.DeleteJobFiles();
  EXPECT_FALSE(std::filesystem::exists(stem + ".$Ab12Cd"));
  EXPECT_TRUE(std::filesystem::exists(stem + ".$Ab12Cd.keep"));
  EXPECT_TRUE(std::filesystem::exists(stem + ".$Ab1"));
  EXPECT_FALSE(std::filesystem::exists(job.Path(TRenderJobFiles::kHeaderFileNumber)));
  EXPECT_FALSE(std::filesystem::exists(job.Path(0)));
  EXPECT_FALSE(std::filesystem::exists(job.Path(1)));
  EXPECT_TRUE(std::filesystem::exists(other.JobFileName(TRenderJobFiles::kHeaderFileNumber)));
  EXPECT_TRUE(std::filesystem::is_directory(job.Path(0x40000)));
}

TEST(RenderDither, TheBayerPatternReducesFloatChannelsToBytes) {
  for (std::int32_t y = 0; y < 8; ++y)
    for (std::int32_t x = 0; x < 8; ++x) {
      // At the ends and beyond them the result must not depend on the position: 0 never gains one,
      // and 1 never passes 255.
      EXPECT_EQ(DitherValue(x, y, 0), 0);
      EXPECT_EQ(DitherValue(x, y, 1), 255);
      EXPECT_EQ(DitherValue(x, y, -0.5f), 0);
      EXPECT_EQ(DitherValue(x, y, 7), 255);
    }
  // 0.5: level 2040, 127 plus one where the threshold (matrix row x, column y) is below 8.
  const std::uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  int high = 0;
  // Eight of the sixteen thresholds are below 8, so half of the pixels are raised and the mean
  // stays at 127.5. The shift by 4 and 8 shows that the pattern repeats every four pixels.
  for (std::int32_t y = 0; y < 4; ++y)
    for (std::int32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(DitherValue(x, y, 0.5f), kBayer[x][y] < 8 ? 128 : 127) << x << ", " << y;
      high += DitherValue(x + 4, y + 8, 0.5f) == 128;
    }
  EXPECT_EQ(high, 8);
  // A line keeps blue, green, red, alpha in memory order and counts x from the window's left.
  const TFloatColor line[2] = {{1, 0.5f, 0, 1}, {0, 0, 1, 0.5f}};
  std::uint8_t bytes[8];
  DitherLine(line, bytes, 2, 2);
  const std::uint8_t expected[8] = {0, DitherValue(0, 2, 0.5f), 255, 255, 255, 0, 0, DitherValue(1, 2, 0.5f)};
  EXPECT_TRUE(std::equal(bytes, bytes + 8, expected));
}

TEST(RenderDither, LevelsRoundHalvesToEvenAsTheLibraryRoundsThem) {
  // Values at and beside every half level, outside 0 .. 1, and no numbers at all.
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // The negative zero, the tiny and the huge values, the infinities and NaN all need a defined
  // byte; the neighbour just above 1 tests the upper limit.
  std::vector<float> values = {-0.0f, -1e-30f, 1e-40f, 1.0f, std::nextafter(1.0f, 2.0f), 1e30f, kInfinity, -kInfinity,
                               std::numeric_limits<float>::quiet_NaN()};
  // Levels are 1/4080 apart, so steps of 1/8160 hit each level and each middle between two. The
  // neighbouring floats on both sides catch a rounding that is off by the smallest amount; the
  // last two steps go beyond 1.
  for (int k = 0; k <= 8162; ++k) {
    const float v = static_cast<float>(k) / 8160.0f;
    values.insert(values.end(), {v, std::nextafter(v, 0.0f), std::nextafter(v, 2.0f)});
  }
  const std::uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // A plain model to compare with: 4080 is 255 * 16, so level / 16 is the byte and level % 16 the
  // rest that the threshold decides on. 0.5 gives 2040 = 127 * 16 + 8.
  auto expected = [&](std::int32_t x, std::int32_t y, float value) {
    const float scaled = value * 4080.0f;
    // NaN fails the comparison with 0 and so becomes level 0. The limit is applied before the
    // cast, because casting an infinity or a number too large for int is undefined. In the default
    // mode nearbyint takes 0.5 to 0 and 1.5 to 2.
    const int level = scaled > 0 ? static_cast<int>(std::min(std::nearbyint(scaled), 4080.0f)) : 0;
    return static_cast<std::uint8_t>(level / 16 + (level % 16 > kBayer[x % 4][y % 4] ? 1 : 0));
  };
  // Pixel i holds the values i to i + 3, wrapping at the end, so each value passes through all
  // four channels at neighbouring x and meets different thresholds.
  std::vector<TFloatColor> line;
  for (std::size_t i = 0; i < values.size(); ++i)
    line.push_back({values[i], values[(i + 1) % values.size()], values[(i + 2) % values.size()],
                    values[(i + 3) % values.size()]});
  for (std::int32_t y = 0; y < 4; ++y) {
    std::vector<std::uint8_t> bytes(4 * line.size());
    // The row passed is y + 4 while the expected value is worked out for y: the line has to repeat
    // its pattern every four rows too.
    DitherLine(line.data(), bytes.data(), static_cast<std::int32_t>(line.size()), y + 4);
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto x = static_cast<std::int32_t>(i);
      // ASSERT stops at the first difference; with tens of thousands of values in a line, one
      // fault could otherwise flood the output.
      ASSERT_EQ(DitherValue(x, y, line[i].R), expected(x, y, line[i].R)) << line[i].R << " at " << x << ", " << y;
      ASSERT_EQ(bytes[4 * i + 2], expected(x, y, line[i].R)) << line[i].R << " at " << x << ", " << y;
      ASSERT_EQ(bytes[4 * i + 1], expected(x, y, line[i].G));
      ASSERT_EQ(bytes[4 * i], expected(x, y, line[i].B));
      ASSERT_EQ(bytes[4 * i + 3], expected(x, y, line[i].A));
    }
  }
}

}  // namespace
}  // namespace zt::render_job_files

namespace zt::render_job_files {
namespace {

// Runs the stored inputs through the fuzz target as an ordinary test, with no fuzzer needed. The
// replay answers with a text, which must be empty.
TEST(RenderJobFuzzReplay, CorpusRunsCleanly) {
  EXPECT_EQ(test::ReplayCorpus("document/fuzz/render-corpus", FuzzRenderJobFiles), "");
}

}  // namespace
}  // namespace zt::render_job_files
