// Fractal files: what an independent reader finds in a saved file, reopening without calculating and resuming a
// stopped calculation, the header checks against the document the text makes, the entry the browser reads, and
// saving safely under failures (a folder that refuses the file, a full device, a process killed while saving, a
// file reached through a symbolic link).

#include "document/FractalFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "document/fuzz/FractalFileFuzzTarget.h"
#include "document/tests/ExportTestTools.h"
#include "document/tests/FractalTestDocuments.h"
#include "engine/ProgressManager.h"
#include "foundation/streams/ZlibStream.h"
#include "foundation/tests/support/CorpusReplay.h"
#include "formula/entries/EntryFiles.h"
#include "layers/ConvertTable.h"
#include "formula/tests/support/TestCorpus.h"
#include "foundation/settings/ConfigManager.h"

namespace zt {
namespace {

using test::ImageBytes;
using test::LayerAt;
using test::MakeFractal;
using test::ReadFileBytes;
using test::ShowView;
using test::TFileSizeLimit;
using test::WaitUntilFinished;

// Inside the main cardioid every pixel iterates to the end when no periodicity check ends it early: slow enough
// to be stopped half-way.
constexpr test::TMandelbrotView kSlowView{"-0.2", "0", "6", 20000, false};
// Its limit of 150 against the 20000 above lets the tests that wait for a finished picture end
// quickly.
constexpr test::TMandelbrotView kTopView{"-0.1", "0.8", "4", 150};

// Opening the stream truncates an existing file, so tests can write one damaged version after
// another under the same name without bytes of the longer one staying behind.
void WriteFileBytes(const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(fileName, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// Copies four bytes in the machine's own byte order. The copy works at any offset without regard
// to alignment, but the offset is not checked: at + 4 must not exceed the size of the file.
std::int32_t Field(const std::vector<std::uint8_t>& file, std::size_t at) {
  std::int32_t value = 0;
  std::memcpy(&value, file.data() + at, sizeof value);
  return value;
}

// The counterpart of Field, with the same precondition. It overwrites four bytes in place, so the
// size of the file and everything behind the field stay as they are.
void SetField(std::vector<std::uint8_t>& file, std::size_t at, std::int32_t value) {
  std::memcpy(file.data() + at, &value, sizeof value);
}

// The names in the folder, sorted.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // A directory iterator gives the names in no particular order; sorting lets the tests compare
  // the whole list with a literal.
  std::sort(names.begin(), names.end());
  return names;
}

// Turns the outcome of a load or save into text that one EXPECT_EQ can check. An exception of
// another type is not caught here and fails the calling test, and a run that throws nothing gives
// "no error", which matches none of the expected messages.
std::string ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const EFractalFileError& e) {
    return e.what();
  }
  return "no error";
}

// A calculated document of two layers, the top one seeing elsewhere.
std::unique_ptr<TPersistentFractal> TwoLayers(std::int32_t width, std::int32_t height) {
  auto fractal = MakeFractal(width, height);
  ShowView(*fractal, fractal->AddNewLayer("Top"), kTopView);
  WaitUntilFinished(*fractal);
  return fractal;
}

// The version counts only for the mixed-case magic, where 0 and 1 pass and 2 does not. The capital
// magic passes with 2 and 99 alike, and other spellings fail even with version 1.
TEST(FractalFileHeader, TakesTheMagicsWithTheVersionsTheFormatAllows) {
  struct {
    const char* Magic;
    std::int32_t Version;
    bool Supported;
  } cases[] = {{"Zentrovarium", 1, true},  {"Zentrovarium", 0, true},  {"Zentrovarium", 2, false},
               {"ZENTROVARIUM", 2, true},  {"ZENTROVARIUM", 99, true}, {"zentrovarium", 1, false},
               {"Zentrovariux", 1, false}};
  for (const auto& c : cases) {
    TFractalFileHeader header = TFractalFileHeader::Create();
    // Copies as many characters as the magic field holds and no terminating zero, so a spelling
    // added to the table must be at least that long.
    std::memcpy(header.Magic.data(), c.Magic, header.Magic.size());
    header.Version = c.Version;
    EXPECT_EQ(header.IsSupported(), c.Supported) << c.Magic << " " << c.Version;
    // HasMagic looks at the spelling without the version: "Zentrovarium" with version 2 is
    // unsupported but still has the magic, while "zentrovarium" with version 1 has neither.
    EXPECT_EQ(header.HasMagic(), c.Supported || c.Version == 2) << c.Magic << " " << c.Version;
  }
}

TEST(FractalFileHeader, RefusesFieldsBeyondThirtyTwoBits) {
  // 0x7FFFFFFF (2147483647) is the largest value a signed 32-bit field can hold and passes
  // unchanged; one more, 0x80000000, is refused with an error instead of wrapping to a negative
  // number.
  EXPECT_EQ(FractalFileField(0x7FFFFFFF, "a.zfr"), 0x7FFFFFFF);
  EXPECT_EQ(ErrorOf([] { FractalFileField(std::int64_t{0x80000000}, "a.zfr"); }),
            "Could not write 'a.zfr'. The parameters and resume states of the fractal exceed the 2 GB a fractal "
            "file can hold");
}

// The formula corpus is the formula folder: files store the formula's file name relative to it.
class FractalFile : public ::testing::Test {
 protected:
  FractalFile() { ConfigManager()->Folder().SetFolders(TFolderType::foFormula, testing::CorpusFolder() + "/"); }
  // The configuration is shared by the whole process, so the folder is cleared again for the tests
  // that run afterwards in it.
  ~FractalFile() override { ConfigManager()->Folder().SetFolders(TFolderType::foFormula, {}); }

  std::string Path(const std::string& name) const { return FFolder.Path(name); }
  test::TScratchFolder FFolder;
};

TEST_F(FractalFile, AnIndependentReaderFindsTheHeaderTheTextAndEveryLayersImage) {
  auto fractal = MakeFractal(40, 30);
  // The outer update spans the building of the group and is closed by EndUpdate("Group") below,
  // before the wait for the calculation.
  fractal->BeginUpdate();
  TLayerGroup& group = fractal->AddNewGroup("Group");
  for (const char* caption : {"Inner 1", "Inner 2"}) {
    std::unique_ptr<TLayer> layer = fractal->NewLayer();
    // The reference is taken before the pointer moves into the group; afterwards the local pointer
    // is empty and the layer belongs to the group.
    TLayer& inner = *layer;
    group.Items().Add(std::move(layer));
    inner.EndUpdate("");
    inner.SetCaption(caption);
    ShowView(*fractal, inner, kTopView);
  }
  // This caption differs from the file name on purpose. The saved text must carry it as the title,
  // and without spaces and brackets as the entry name TwoInnerLayers, while the document itself
  // takes the name "two layers" from the file once it is saved.
  fractal->SetCaption("Two (inner) layers");
  fractal->EndUpdate("Group");
  WaitUntilFinished(*fractal);
  const std::string file = Path("two layers.zfr");
  fractal->SaveToFile(file);
  EXPECT_EQ(fractal->Caption(), "two layers");

  // The script also writes the pixels of each layer it finds to files starting with the second
  // argument; the loop below reads them as image-layer-0.raw and so on.
  auto found = test::DataToolFindings("fractal_file_tool.py", {file, Path("image")});
  EXPECT_EQ(found["magic"], "Zentrovarium");
  EXPECT_EQ(found["version"], "1");
  EXPECT_EQ(found["param_offset"], "64");
  EXPECT_EQ(found["width"], "40");
  EXPECT_EQ(found["height"], "30");
  EXPECT_EQ(found["reserved"], "0,0");
  EXPECT_EQ(found["entry"], "TwoInnerLayers");
  EXPECT_EQ(found["title"], "Two (inner) layers");
  EXPECT_EQ(found["resume_follows_text"], "1");
  EXPECT_EQ(found["images_follow_states"], "1");
  EXPECT_EQ(found["trailing"], "0");
  // Groups have no image: the flat list is the group, its two layers and the background.
  ASSERT_EQ(found["layers"], "3");
  // Two counters are needed because i walks the flat list with the group in it, while k numbers
  // the stored images. With the group at 0, the images 0, 1 and 2 belong to the list entries 1, 2
  // and 3.
  for (std::int32_t k = 0, i = 0; i < fractal->All().Count(); ++i) {
    if (fractal->All().GetLayer(i) == nullptr) continue;
    EXPECT_EQ(ReadFileBytes(Path("image-layer-" + std::to_string(k) + ".raw")), ImageBytes(LayerAt(*fractal, i)))
        << "layer " << k;
    ++k;
  }
}

TEST_F(FractalFile, ReopeningShowsTheImagesWithoutCalculating) {
  auto fractal = TwoLayers(32, 24);
  // Anti-aliasing is switched on after the first calculation, so the document has to be finished a
  // second time before it is saved; otherwise the file would hold a state to resume and reopening
  // could start a calculation.
  fractal->SetAntiAliasing(true);
  WaitUntilFinished(*fractal);
  const std::string file = Path("Reopened.zfr");
  fractal->SaveCopyToFile(file);
  // SaveCopyToFile leaves the document's own caption alone, unlike SaveToFile. The caption
  // "Reopened" expected further down therefore comes from loading the file.
  EXPECT_NE(fractal->Caption(), "Reopened");

  auto reopened = CreateFractal<TPersistentFractal>();
  // The counter has to be attached before the load, or a calculation started while loading would
  // go unnoticed.
  test::TStartCounter counter(*reopened);
  reopened->LoadFromFile(file);
  EXPECT_EQ(counter.Starts(), 0);
  EXPECT_TRUE(reopened->Finished());
  EXPECT_EQ(reopened->Caption(), "Reopened");
  EXPECT_FALSE(reopened->Modified());
  EXPECT_TRUE(reopened->AntiAliasing());
  EXPECT_EQ(reopened->Width(), 32);
  ASSERT_EQ(reopened->All().Count(), 2);
  for (std::int32_t i = 0; i < 2; ++i)
    EXPECT_EQ(ImageBytes(LayerAt(*reopened, i)), ImageBytes(LayerAt(*fractal, i))) << "layer " << i;
  EXPECT_EQ(reopened->History().ActiveItem().Caption(), TPersistentFractal::kOpenFractalText);
}

TEST_F(FractalFile, AFileSavedDuringACalculationResumesToTheImageOfAnUninterruptedRun) {
  // The reference picture is copied out of a temporary document that is gone at the end of this
  // statement, so it shares nothing with the documents stopped and resumed below.
  const auto uninterrupted = ImageBytes(LayerAt(*MakeFractal(64, 48, kSlowView), 0));

  auto fractal = CreateFractal<TPersistentFractal>();
  fractal->Resize(64, 48);
  ShowView(*fractal, LayerAt(*fractal, 0), kSlowView);
  fractal->Stop();
  TLayerStatistics& statistics = LayerAt(*fractal, 0).Statistics();
  // Guards the test itself: had the calculation already ended, the file would hold a complete
  // image and the comparisons below would pass without resuming anything. If this fails on a fast
  // machine, kSlowView needs more work per pixel.
  ASSERT_TRUE(fractal->Resumable());
  ASSERT_LT(statistics.Processed(), statistics.Total());
  const std::string file = Path("stopped.zfr");
  fractal->SaveCopyToFile(file);
  // The document goes on after the copy was written, which shows that saving did not disturb its
  // own resume state.
  WaitUntilFinished(*fractal);
  EXPECT_EQ(ImageBytes(LayerAt(*fractal, 0)), uninterrupted) << "same document";
  fractal.reset();

  auto resumed = CreateFractal<TPersistentFractal>();
  resumed->LoadFromFile(file);
  WaitUntilFinished(*resumed);
  EXPECT_EQ(ImageBytes(LayerAt(*resumed, 0)), uninterrupted);
}

// The layers are calculated at twice the size in both directions, and the header records that
// size: 640 by 480 becomes 1280 by 960.
TEST_F(FractalFile, AnAntiAliasedDocumentStoresItsLayerSize) {
  auto fractal = CreateFractal<TPersistentFractal>();
  fractal->Resize(640, 480);
  fractal->SetAntiAliasing(true);
  // The picture does not matter here, so the calculation is stopped rather than awaited; the test
  // looks at the header alone.
  fractal->Stop();
  fractal->SaveCopyToFile(Path("aa.zfr"));
  TFileStream stream(Path("aa.zfr"), TFileMode::fmOpenRead);
  const TFractalFileHeader header = TFractalFileHeader::Read(stream);
  EXPECT_EQ(header.Width, 1280);
  EXPECT_EQ(header.Height, 960);
  EXPECT_EQ(header.LayerCount, 1);
}

TEST_F(FractalFile, HeadersThatDoNotFitTheFileOrItsDocumentAreRefused) {
  const std::string original = Path("original.zfr");
  TwoLayers(24, 16)->SaveCopyToFile(original);
  const auto bytes = ReadFileBytes(original);
  // The true size of the resume states, taken from the intact file so that two of the cases can
  // miss it by exactly one byte, once too short and once too long.
  const std::int32_t resumeSize = Field(bytes, 28);
  // A NaN compares false with every number, so a plain check for a negative time would let it
  // through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each case damages one thing in an otherwise valid file of two layers, 24 by 16. The offsets
  // used are 12 for the version, 28 for the size of the states, 32 for the start of the images, 36
  // and 40 for width and height, 44 for the layer count and 48 for the calculation time, an
  // eight-byte double.
  struct {
    const char* Name;
    std::function<void(std::vector<std::uint8_t>&)> Change;
  } cases[] = {
      {"three layers, two in the text", [](auto& file) { SetField(file, 44, 3); }},
      {"another width", [](auto& file) { SetField(file, 36, 23); }},
      {"another height", [](auto& file) { SetField(file, 40, 32); }},
      {"version 2", [](auto& file) { SetField(file, 12, 2); }},
      {"text beyond the end", [](auto& file) { SetField(file, 20, 0x7FFFFFF0); }},
      {"states cut short", [&](auto& file) { SetField(file, 28, resumeSize - 1); }},
      {"states overlapping the images", [&](auto& file) { SetField(file, 28, resumeSize + 1); }},
      {"images before the states", [](auto& file) { SetField(file, 32, 64); }},
      {"no calculation time", [&](auto& file) { std::memcpy(file.data() + 48, &nan, sizeof nan); }},
      {"another magic", [](auto& file) { file[0] = 'X'; }},
      {"a short header", [](auto& file) { file.resize(40); }},
  };
  for (const auto& c : cases) {
    // Every case starts from a fresh copy of the intact bytes, so the changes do not add up.
    auto changed = bytes;
    c.Change(changed);
    const std::string file = Path("changed.zfr");
    WriteFileBytes(file, changed);
    auto fractal = CreateFractal<TPersistentFractal>();
    fractal->SetCaption("Before");
    // Sets a state that a successful load would clear, so that the checks below can tell whether
    // the refused load touched it.
    fractal->SetModified(true);
    EXPECT_EQ(ErrorOf([&] { fractal->LoadFromFile(file); }), "Could not read '" + file + "'. The file is corrupted")
        << c.Name;
    EXPECT_NE(fractal->Caption(), "changed") << c.Name;
    EXPECT_TRUE(fractal->Modified()) << c.Name;
    // A load that throws must also close the update it works in, or the document would stay locked
    // in it.
    EXPECT_FALSE(fractal->Updating()) << c.Name;
  }
}

TEST_F(FractalFile, TheCapitalMagicIsReadWhateverItsVersion) {
  const std::string file = Path("capital.zfr");
  auto fractal = TwoLayers(24, 16);
  fractal->SaveCopyToFile(file);
  auto bytes = ReadFileBytes(file);
  // Twelve bytes without a terminating zero, since the version starts right behind them at offset
  // 12.
  std::memcpy(bytes.data(), "ZENTROVARIUM", 12);
  // With the mixed-case magic, this same version 2 is refused in the test above.
  SetField(bytes, 12, 2);
  WriteFileBytes(file, bytes);
  auto reopened = CreateFractal<TPersistentFractal>();
  reopened->LoadFromFile(file);
  EXPECT_EQ(ImageBytes(LayerAt(*reopened, 0)), ImageBytes(LayerAt(*fractal, 0)));
}

TEST_F(FractalFile, DamagedImagesAreRefusedAndTheParametersStay) {
  const std::string original = Path("original.zfr");
  auto fractal = TwoLayers(24, 16);
  fractal->SaveCopyToFile(original);
  const auto bytes = ReadFileBytes(original);
  const std::size_t images = static_cast<std::size_t>(Field(bytes, 32));
  // The file with the last layer's image replaced by Image.
  const auto withLastImage = [&](const std::vector<std::uint8_t>& image) {
    // The last stream starts after the first one, found by inflating it.
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    stream.SetPosition(static_cast<std::int64_t>(images));
    TDecompressionStream first(stream);
    // One byte more than the image has. The read must come back one short, which proves that the
    // stream ends where the image does and makes the decompressor run up to that end.
    std::vector<std::uint8_t> skipped(ImageBytes(LayerAt(*fractal, 0)).size() + 1);
    EXPECT_EQ(first.Read(skipped.data(), static_cast<std::int64_t>(skipped.size())),
              static_cast<std::int64_t>(skipped.size() - 1));
    // Relies on the position standing right behind the first compressed image after its end was
    // read. Everything up to there is kept, and the replacement is compressed and appended as the
    // last image.
    std::vector<std::uint8_t> file(bytes.begin(), bytes.begin() + stream.Position());
    const auto compressed = CompressBuf(image.data(), static_cast<std::int64_t>(image.size()));
    file.insert(file.end(), compressed.begin(), compressed.end());
    return file;
  };
  // The extra byte is compressed properly, so the stream itself is intact and only a comparison
  // with the layer's size can reveal it.
  auto longer = ImageBytes(LayerAt(*fractal, 1));
  longer.push_back(0);
  // Index images hold entries of the layer's colour table; one beyond it would be read past the table.
  auto outsideTable = ImageBytes(LayerAt(*fractal, 1));
  // An index takes two bytes, the low one first, so bytes 2 and 3 are pixel 1 and its index
  // becomes 0xFFFF, or 65535.
  outsideTable[2] = outsideTable[3] = 0xFF;
  const std::string corrupted = "Could not read '" + Path("changed.zfr") + "'. The file is corrupted";
  const std::string undecompressable = "Could not decompress '" + Path("changed.zfr") + "'. The file is corrupted";
  struct TCase {
    std::string Name;
    std::vector<std::uint8_t> File;
    // The messages a case may end with. A cut inside an image can show up as missing data or as a
    // failed decompression, so those cases accept both.
    std::vector<std::string> Errors;
  };
  std::vector<TCase> cases = {
      {"cut in the last image", {bytes.begin(), bytes.end() - 10}, {corrupted, undecompressable}},
      {"cut in the first image", {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(images) + 8},
       {corrupted, undecompressable}},
      {"garbage in the first image",
       [&] {
         auto file = bytes;
         // Starts two bytes in, behind the header of the zlib stream, so that the stream still
         // opens and the damage is met while inflating.
         for (std::size_t i = images + 2; i < images + 12; ++i) file[i] ^= 0x5A;
         return file;
       }(),
       {undecompressable}},
      {"an image longer than its layer", withLastImage(longer), {corrupted}},
      {"an index outside the colour table", withLastImage(outsideTable), {corrupted}},
  };
  // Every pixel is there, only (part of) the last image's checksum is missing.
  for (std::ptrdiff_t missing = 1; missing <= 5; ++missing)
    cases.push_back({"the last " + std::to_string(missing) + " bytes cut", {bytes.begin(), bytes.end() - missing},
                     {undecompressable}});
  // The images end the file, and a zlib stream ends with a checksum of four bytes. Cutting 1 to 4
  // bytes therefore damages the checksum alone, while the fifth reaches into the compressed data
  // before it.
  for (const auto& c : cases) {
    WriteFileBytes(Path("changed.zfr"), c.File);
    auto reopened = CreateFractal<TPersistentFractal>();
    const std::string error = ErrorOf([&] { reopened->LoadFromFile(Path("changed.zfr")); });
    EXPECT_NE(std::find(c.Errors.begin(), c.Errors.end(), error), c.Errors.end()) << c.Name << ": " << error;
    // The parameters were read before the images failed, so the document keeps its size and both
    // layers.
    EXPECT_EQ(reopened->Width(), 24) << c.Name;
    EXPECT_EQ(reopened->All().Count(), 2) << c.Name;
    EXPECT_FALSE(reopened->Updating()) << c.Name;
    for (std::int32_t i = 0; i < 2; ++i) {
      const auto image = ImageBytes(LayerAt(*reopened, i));
      for (std::size_t p = 0; p + 1 < image.size(); p += 2)
        ASSERT_LT(image[p] | image[p + 1] << 8, kConvertTableSize) << c.Name << ": layer " << i << " pixel " << p / 2;
    }
  }
}

TEST_F(FractalFile, TheBrowserReadsTheEntryAloneTitledAfterTheFile) {
  const std::string file = Path("Seen in the browser.zfr");
  MakeFractal(16, 12)->SaveCopyToFile(file);
  auto entries = ReadFractalFileEntry(file);
  ASSERT_NE(entries, nullptr);
  ASSERT_EQ(entries->Count(), 1);
  EXPECT_EQ(entries->GetEntryData(0).Title(), "Seen in the browser");
  EXPECT_NE(entries->GetEntryData(0).Contents().find("fractal:"), std::string::npos);

  auto bytes = ReadFileBytes(file);
  // The browser takes the text from a file of a later version, although loading such a file as a
  // document is refused.
  SetField(bytes, 12, 99);
  WriteFileBytes(Path("later.zfr"), bytes);
  EXPECT_NE(ReadFractalFileEntry(Path("later.zfr")), nullptr);
  // The hundred spaces make the file longer than the 64 bytes in front of a saved file's text, so
  // it is turned down for its missing magic and not for being short.
  FFolder.Write("text.zfr", "fractal:\r\n  title=\"Not a fractal file\"\r\n" + std::string(100, ' '));
  EXPECT_EQ(ReadFractalFileEntry(Path("text.zfr")), nullptr);
  EXPECT_EQ(ReadFractalFileEntry(Path("missing.zfr")), nullptr);
  // These bytes still carry version 99, which was accepted a few lines up, so the null result
  // comes from the text reaching beyond the end of the file.
  SetField(bytes, 20, 0x7FFFFFF0);
  WriteFileBytes(Path("long text.zfr"), bytes);
  EXPECT_EQ(ReadFractalFileEntry(Path("long text.zfr")), nullptr);
}

// ---- saving safely ----

// A FIFO named as a fractal file (mkfifo x.zfr) would hold the open until someone writes into it: it is refused
// at once and the document stays as it was.
TEST_F(FractalFile, AFifoIsRefusedWithoutWaiting) {
  const std::string fifo = Path("fifo.zfr");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto fractal = CreateFractal<TPersistentFractal>();
  fractal->SetCaption("Before");
  // The message is that of a failed open, not of a corrupted file: the FIFO is turned down before
  // anything is read.
  EXPECT_EQ(ErrorOf([&] { fractal->LoadFromFile(fifo); }), "Could not open '" + fifo + "'");
  EXPECT_EQ(fractal->Caption(), "Before");
  EXPECT_FALSE(fractal->Updating());
}

TEST_F(FractalFile, AFailedSaveLeavesThePreviousFileAndNoOtherFile) {
  const std::string file = Path("kept.zfr");
  MakeFractal(8, 6)->SaveToFile(file);
  const auto previous = ReadFileBytes(file);
  auto larger = TwoLayers(64, 48);
  {
    // Leaves room for 100 bytes more than the small file, far too little for two layers of 64 by
    // 48, so the save fails part-way through writing. The block confines the limit to this one
    // save.
    TFileSizeLimit limit(previous.size() + 100);
    EXPECT_EQ(ErrorOf([&] { larger->SaveToFile(file); }),
              "Could not write to '" + file + "'. The destination drive may be full");
  }
  EXPECT_EQ(ReadFileBytes(file), previous);
  // A partly written file under another name would show up in this list.
  EXPECT_EQ(Listing(FFolder.Path()), std::vector<std::string>{"kept.zfr"});
  EXPECT_NE(larger->Caption(), "kept");

  // A plain file used as a folder in the second path gives another reason why the file cannot be
  // created, besides the folder that does not exist.
  FFolder.Write("plain file", "");
  for (const std::string& refused : {Path("missing folder/a.zfr"), Path("plain file/a.zfr")}) {
    EXPECT_EQ(ErrorOf([&] { larger->SaveToFile(refused); }), "Could not create '" + refused + "'");
  }
  EXPECT_EQ(Listing(FFolder.Path()), (std::vector<std::string>{"kept.zfr", "plain file"}));
}

TEST_F(FractalFile, AFileReachedThroughALinkIsReplacedWhereItLives) {
  std::filesystem::create_directories(Path("real"));
  const std::string real = Path("real/target.zfr");
  FFolder.Write("real/target.zfr", "old content");
  std::filesystem::create_symlink(real, Path("link.zfr"));
  MakeFractal(8, 6)->SaveToFile(Path("link.zfr"));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.zfr")));
  // "old content" is no fractal file and would give null, so an entry here proves that the target
  // was replaced, and the check above that the link still stands.
  EXPECT_NE(ReadFractalFileEntry(real), nullptr);
  EXPECT_EQ(Listing(Path("real")), std::vector<std::string>{"target.zfr"});
}

// The child of the test below: saves over the file that the environment names and is killed half-way.
constexpr const char* kKillTarget = "ZT_FRACTAL_FILE_KILL_TARGET";

TEST(FractalFileKilledWhileSaving, Child) {
  const char* target = std::getenv(kKillTarget);
  // In an ordinary run the variable is not set and the test is skipped; the test below sets it
  // before starting this program again.
  if (target == nullptr) GTEST_SKIP() << "run by KilledWhileSavingLeavesThePreviousFile";
  auto fractal = TwoLayers(64, 48);
  // Set after the two layers are calculated, so that the progress of the calculation cannot
  // trigger the kill and the 50 percent are those of the save. SIGKILL cannot be caught, so no
  // destructor or handler gets to tidy up.
  ProgressManager().OnProgress = [](TObject*, TProgressState state, std::int32_t percentDone, const std::string&) {
    if (state == TProgressState::psReport && percentDone >= 50) std::raise(SIGKILL);
  };
  fractal->SaveToFile(target);
}

TEST_F(FractalFile, KilledWhileSavingLeavesThePreviousFile) {
  const std::string file = Path("kept.zfr");
  MakeFractal(8, 6)->SaveToFile(file);
  const auto previous = ReadFileBytes(file);
  // Fork copies the calling thread alone, so worker threads would be missing in the child. It
  // therefore starts the program afresh instead of saving from the copied process.
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv(kKillTarget, file.c_str(), 1);
    // The killed child never removes the settings folder it makes in the temporary folder: this test's folder is its
    // temporary folder, removed with it.
    ::setenv("TMPDIR", std::filesystem::path(file).parent_path().c_str(), 1);
    // The child runs its one test, whichever share of the tests this run was given.
    ::unsetenv("GTEST_TOTAL_SHARDS");
    ::unsetenv("GTEST_SHARD_INDEX");
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    ::execl("/proc/self/exe", "child", "--gtest_filter=FractalFileKilledWhileSaving.Child", nullptr);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // If the program could not be started (exit status 127), or the save ended without reaching the
  // kill, the child exits normally and the test stops here instead of passing on an untouched
  // file.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(ReadFileBytes(file), previous);
}

TEST(FractalFileFuzz, ReplaysItsCorpus) {
  // The replay reports problems as text, so an empty result means that it found none, and a
  // failure prints what went wrong.
  EXPECT_EQ(test::ReplayCorpus("document/fuzz/files-corpus", FuzzFractalFiles), "");
}

}  // namespace
}  // namespace zt
