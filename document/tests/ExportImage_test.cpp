/*
 * Runs the export writers against a row provider with known pixels and checks what they leave
 * behind: file names, file contents, stream sizes and error texts. The file tests go through
 * ExportFile, which builds the writer, takes its size from the provider and starts it, while the
 * stream tests set the size themselves before Start. The provider lists the files begun, so that
 * list can be compared with what is on disk. Failures are forced by a capped stream, a
 * process-wide file size limit or a full device, and their messages are compared word for word.
 */
#include "document/ExportImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include "ExportTestTools.h"
#include "TestEnvironment.h"
#include "document/AVIMovie.h"
#include "document/ImageWriters.h"
#include "document/PhotoshopWriter.h"

namespace zt::test {
namespace {

// The still formats, without the movie. The abort test depends on that, because it expects one
// file for each frame.
const TExportFormat kImageFormats[] = {TExportFormat::efBitmap, TExportFormat::efPhotoshop, TExportFormat::efPNG,
                                       TExportFormat::efJPEG,   TExportFormat::efTarga,     TExportFormat::efTIFF};

// A directory iterator gives names in no fixed order, so they are sorted before the tests compare
// whole lists.
std::vector<std::string> FolderContent(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() != ".rgba") names.push_back(entry.path().filename());  // Pillow's decodes
  std::sort(names.begin(), names.end());
  return names;
}

// A destination that takes Capacity bytes and then refuses more, as a full disk does.
class TLimitedStream : public TMemoryStream {
 public:
  explicit TLimitedStream(std::int64_t capacity) : FCapacity(capacity) {}
  // Cuts the count to the room left, so the caller sees a short write instead of an exception.
  // With a capacity of 1000 and the position at 990, a write of 300 passes on 10 bytes and the
  // next one 0. The lower bound keeps the count from going negative when the position lies beyond
  // the capacity.
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    return TMemoryStream::Write(buffer, std::clamp<std::int64_t>(FCapacity - Position(), 0, count));
  }

 private:
  std::int64_t FCapacity;
};

// Only EExportError becomes text; another exception leaves the function and fails the test. The
// fixed text for a run that throws nothing makes a missing error fail the comparison.
std::string ExportError(const std::function<void()>& run) {
  try {
    run();
  } catch (const EExportError& e) {
    return e.what();
  }
  return "no error";
}

TEST(ExportSequence, AStillWritesTheChosenNameAndAnOffsetNumbersIt) {
  TScratchFolder scratch;
  TTestRowProvider provider(3, 2);
  ExportFile(provider, scratch.Path("Spiral.png"), TExportFormat::efPNG);
  EXPECT_EQ(FolderContent(scratch.Path()), std::vector<std::string>{"Spiral.png"});
  // The frame range is 1 to 1 by default, so the number is frame 1 plus offset 3, written 00004.
  // The export above has no offset and a single frame, and keeps its name.
  ExportFile(provider, scratch.Path("Other.png"), TExportFormat::efPNG,
             [](TExportImage& image) { image.Settings().SetFileNumberOffset(3); });
  EXPECT_EQ(FolderContent(scratch.Path()), (std::vector<std::string>{"Other-00004.png", "Spiral.png"}));
  EXPECT_EQ(provider.Files(), (std::vector<std::string>{scratch.Path("Spiral.png"), scratch.Path("Other-00004.png")}));
}

TEST(ExportSequence, AFrameRangeWritesOneNumberedFileEach) {
  TScratchFolder scratch;
  // The two names differ in the separator before the number: Anim gets a hyphen, while My anim
  // gets a space because the name already contains one.
  for (const char* name : {"Anim.png", "My anim.png"}) {
    TTestRowProvider provider(4, 3);
    std::vector<double> progress;
    ExportFile(provider, scratch.Path(name), TExportFormat::efPNG, [](TExportImage& image) {
      image.SetBeginFrame(5);
      image.SetEndFrame(7);
    });
    // This has to end the test on failure, because the loop below indexes three entries. The
    // provider counts frames from 0, so its frame 0 belongs to the file numbered 00005.
    ASSERT_EQ(provider.Files().size(), 3u);
    // Each file holds its own frame's rows.
    for (std::int32_t frame = 0; frame < 3; ++frame)
      EXPECT_EQ(PillowDecode(provider.Files()[frame]).RGBA, ToRGBA(provider.MergedImage(frame, false), false));
  }
  // PillowDecode has put its raw pixel files into the same folder. FolderContent leaves them out,
  // so six names remain.
  EXPECT_EQ(FolderContent(scratch.Path()),
            (std::vector<std::string>{"Anim-00005.png", "Anim-00006.png", "Anim-00007.png", "My anim 00005.png",
                                      "My anim 00006.png", "My anim 00007.png"}));
  // A range whose end lies before its start writes nothing.
  TTestRowProvider provider(4, 3);
  ExportFile(provider, scratch.Path("None.png"), TExportFormat::efPNG, [](TExportImage& image) {
    image.SetBeginFrame(4);
    image.SetEndFrame(3);
  });
  EXPECT_TRUE(provider.Files().empty());
}

TEST(ExportSequence, AnAbortedFileIsDeletedAndTheSequenceGoesOn) {
  TScratchFolder scratch;
  for (TExportFormat format : kImageFormats) {
    SCOPED_TRACE(ExportFormatNames[Ordinal(format)]);
    TScratchFolder folder;
    TTestRowProvider provider(9, 6, TTestRowProvider::EveryMergeMode());
    // Index 1 is the second file begun, frame 2 of the range 1 to 3.
    provider.AbortAt(1, 4);
    const std::string name = folder.Path(std::string("Frame") + ExportFormatExtensions[Ordinal(format)][0]);
    ExportFile(provider, name, format, [](TExportImage& image) {
      image.SetBeginFrame(1);
      image.SetEndFrame(3);
      image.Settings().SetSaveLayers(true);
    });
    // The aborted file stays in the provider's list because it was begun before the abort; only
    // the file on disk is gone.
    EXPECT_EQ(provider.Files().size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(provider.Files()[0]));
    EXPECT_FALSE(std::filesystem::exists(provider.Files()[1]));
    EXPECT_TRUE(std::filesystem::exists(provider.Files()[2]));
  }
}

TEST(ExportSequence, AFailingWriteDeletesTheFileAndSaysTheDriveMayBeFull) {
  TScratchFolder scratch;
  for (TExportFormat format : kImageFormats) {
    SCOPED_TRACE(ExportFormatNames[Ordinal(format)]);
    TTestRowProvider provider(300, 200, TTestRowProvider::EveryMergeMode());
    const std::string name = scratch.Path(std::string("Full") + ExportFormatExtensions[Ordinal(format)][0]);
    std::string error;
    {
      // The limit holds for the whole process, so the inner block lifts it before the checks run.
      // The raw pixels take 300 x 200 x 3 = 180000 bytes; the compressed formats must also need
      // more than 4000 bytes, or no write would fail.
      TFileSizeLimit limit(4000);
      error = ExportError([&] { ExportFile(provider, name, format); });
    }
    EXPECT_EQ(error, "Could not write to '" + name + "'. The destination drive may be full");
    EXPECT_FALSE(std::filesystem::exists(name));
  }
}

TEST(ExportSequence, AFailingDestinationStreamIsReportedAndKept) {
  for (TExportFormat format : kImageFormats) {
    SCOPED_TRACE(ExportFormatNames[Ordinal(format)]);
    TTestRowProvider provider(300, 200);
    TLimitedStream limited(1000);
    // A writer on a stream is given no file name, which is why the quotes in the message are
    // empty. ExportFile is not used here, so the size must be set before Start.
    std::unique_ptr<TExportImage> writer = CreateStreamExportImage(provider, limited, format);
    writer->SetWidth(300);
    writer->SetHeight(200);
    EXPECT_EQ(ExportError([&] { writer->Start(); }), "Could not write to ''. The destination drive may be full");

    // The device that is always full, only ever as a stream: a name would be deleted.
    TFileStream full("/dev/full", TFileMode::fmOpenWrite);
    writer = CreateStreamExportImage(provider, full, format);
    writer->SetWidth(300);
    writer->SetHeight(200);
    EXPECT_EQ(ExportError([&] { writer->Start(); }), "Could not write to ''. The destination drive may be full");
  }
  // A failed export deletes a file it was given by name, but must leave alone whatever lies behind
  // a stream.
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST(ExportSequence, EveryImageOfASequenceGoesIntoTheDestinationStream) {
  TTestRowProvider provider(5, 4);
  TMemoryStream stream;
  std::unique_ptr<TExportImage> writer = CreateStreamExportImage(provider, stream, TExportFormat::efTarga);
  writer->SetWidth(5);
  writer->SetHeight(4);
  writer->SetEndFrame(3);
  writer->Start();
  // Three images lie back to back, each with an 18-byte Targa header and 3 bytes for each of its 5
  // x 4 pixels: 3 x 78 = 234 bytes. Row padding, compression or a footer would change the sum.
  EXPECT_EQ(stream.Size(), 3 * (18 + 3 * 5 * 4));
  // The provider is told of a new file for each image, even though all three share one stream.
  EXPECT_EQ(provider.Files().size(), 3u);
}

TEST(ExportSequence, AFileThatCannotBeCreatedIsNamed) {
  TScratchFolder scratch;
  TTestRowProvider provider(2, 2);
  // The folder in this path does not exist, and the writer reports that instead of creating it.
  const std::string name = scratch.Path("missing/Spiral.bmp");
  EXPECT_EQ(ExportError([&] { ExportFile(provider, name, TExportFormat::efBitmap); }),
            "Could not create '" + name + "'");
}

TEST(ExportSequence, FormatsRefuseSizesTheyCannotDescribe) {
  TScratchFolder scratch;
  // Some cases go one past the longest side, such as 65535 for Targa's 16-bit fields or 30000 for
  // Photoshop. The bitmap case is about the total: 40000 x 40000 pixels of 3 bytes are 4.8 billion
  // bytes, more than a 32-bit size field can hold.
  const struct {
    TExportFormat Format;
    std::int32_t Width;
    std::int32_t Height;
    const char* Name;
  } cases[] = {
      {TExportFormat::efTarga, 65536, 1, "Targa"},
      {TExportFormat::efTarga, 1, 65536, "Targa"},
      {TExportFormat::efPhotoshop, 30001, 1, "Photoshop"},
      {TExportFormat::efPhotoshop, 1, 30001, "Photoshop"},
      {TExportFormat::efBitmap, 40000, 40000, "bitmap"},
      {TExportFormat::efTIFF, 40000, 30000, "TIFF"},
      {TExportFormat::efJPEG, 65501, 1, "JPEG"},
      {TExportFormat::efPNG, 0, 5, "PNG"},
      {TExportFormat::efMovie, 70000, 2, "AVI"},
      {TExportFormat::efMovie, 20000, 20000, "AVI"},
  };
  for (const auto& c : cases) {
    TTestRowProvider provider(c.Width, c.Height);
    const std::string name = scratch.Path("big");
    EXPECT_EQ(ExportError([&] { ExportFile(provider, name, c.Format); }),
              "Cannot export an image of " + std::to_string(c.Width) + " x " + std::to_string(c.Height) +
                  " pixels as " + c.Name);
    EXPECT_FALSE(std::filesystem::exists(name));
    // The size is refused before a file is begun, so the provider has heard of none.
    EXPECT_TRUE(provider.Files().empty());
  }
}

TEST(ExportSequence, TheFactoryMakesEachFormatsWriter) {
  TTestRowProvider provider(1, 1);
  // Each temporary writer is destroyed at the end of its statement, so the cast pointer is only
  // compared with null and not kept.
  EXPECT_NE(dynamic_cast<TExportBitmapImage*>(CreateExportImage(provider, "a", TExportFormat::efBitmap).get()), nullptr);
  EXPECT_NE(dynamic_cast<TExportPhotoshopImage*>(CreateExportImage(provider, "a", TExportFormat::efPhotoshop).get()), nullptr);
  EXPECT_NE(dynamic_cast<TExportPNGImage*>(CreateExportImage(provider, "a", TExportFormat::efPNG).get()), nullptr);
  EXPECT_NE(dynamic_cast<TExportJPEGImage*>(CreateExportImage(provider, "a", TExportFormat::efJPEG).get()), nullptr);
  EXPECT_NE(dynamic_cast<TExportTargaImage*>(CreateExportImage(provider, "a", TExportFormat::efTarga).get()), nullptr);
  EXPECT_NE(dynamic_cast<TExportTIFFImage*>(CreateExportImage(provider, "a", TExportFormat::efTIFF).get()), nullptr);
  EXPECT_NE(dynamic_cast<TExportAVIMovie*>(CreateExportImage(provider, "a", TExportFormat::efMovie).get()), nullptr);
  // The values below are a new writer's defaults. Other tests build on them: one that sets only
  // the end frame to 3 gets three images because the range begins at 1.
  const auto writer = CreateExportImage(provider, "name.png", TExportFormat::efPNG);
  EXPECT_EQ(writer->FileName(), "name.png");
  EXPECT_EQ(writer->Resolution(), 300);
  EXPECT_EQ(writer->Gamma(), 2.2);
  EXPECT_EQ(writer->FramesPerSecond(), 30);
  EXPECT_EQ(writer->BeginFrame(), 1);
  EXPECT_EQ(writer->EndFrame(), 1);
  // A value equals its own floor only when it has no fraction, so the creation time must be a
  // whole number.
  EXPECT_EQ(writer->Created(), std::floor(writer->Created()));
}

}  // namespace
}  // namespace zt::test
