// The preview cache: files read back by an independent reader (data/preview_cache_tool.py), least-recently-used
// reuse across reopening, what empties a cache, the density a request goes to, the lock against a second user,
// damaged files, and the replay of the fuzz target's corpus.

#include "document/PreviewCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "document/fuzz/PreviewCacheFuzzTarget.h"
#include "document/tests/ExportTestTools.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/InitializationManager.h"
#include "foundation/streams/Stream.h"
#include "foundation/tests/support/CorpusReplay.h"

namespace zt::preview_cache {
namespace {

namespace fs = std::filesystem;

// A picture whose pixels tell its seed and position apart.
std::uint8_t Pixel(int seed, int x, int y, int channel) {
  // The sum wraps at 256. Seed 3 at x 2, y 1, channel 1 gives 93 + 14 + 13 + 1 = 121.
  return static_cast<std::uint8_t>(seed * 31 + x * 7 + y * 13 + channel);
}

// Seed and width are captured by value, so the returned source stays valid after this call. It
// fills three bytes per pixel in the order blue, green, red.
TPreviewManager::TLineSource Lines(int seed, int width) {
  return [seed, width](std::int32_t y, std::uint8_t* line) {
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) line[x * 3 + c] = Pixel(seed, x, y, c);
  };
}

// The same bytes in the order of a cache record: rows from the top, three bytes per pixel and no
// padding between rows, so 3 x 2 pixels give 36 digits.
std::string Hex(int seed, int width, int height) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::uint8_t b = Pixel(seed, x, y, c);
        hex += digits[b >> 4];
        hex += digits[b & 15];
      }
  return hex;
}

// Each test works on the global browser settings and on a folder of its own. The settings are put
// back afterwards because other tests in the process share them.
class PreviewCache : public ::testing::Test {
 protected:
  void SetUp() override {
    TBrowserConfiguration& browser = ConfigManager()->Browser();
    // Must be read before Configure overwrites them. TearDown relies on the order width, height,
    // size.
    FSaved = {browser.PreviewWidth(), browser.PreviewHeight(), browser.PreviewCacheSize()};
    // Two slots are enough to force a replacement with the third save.
    Configure(4, 3, 2);
    // The process number keeps test processes running side by side apart. A folder left by an
    // earlier process with the same number is removed first.
    FFolder = fs::temp_directory_path() / ("zt_preview_cache_" + std::to_string(::getpid()));
    fs::remove_all(FFolder);
    fs::create_directories(FFolder);
  }
  void TearDown() override {
    Configure(FSaved[0], FSaved[1], FSaved[2]);
    fs::remove_all(FFolder);
  }

  // With notify the change reaches caches that are already open. Without it the new values count
  // for the next cache that is opened.
  static void Configure(int width, int height, int size, bool notify = false) {
    TBrowserConfiguration& browser = ConfigManager()->Browser();
    browser.SetPreviewWidth(width);
    browser.SetPreviewHeight(height);
    browser.SetPreviewCacheSize(size);
    if (notify) ConfigManager()->Notify();
  }

  // No start-up manager is passed, so the file is opened by the explicit Initialize call and not
  // by a queued job.
  std::unique_ptr<TPreviewManager> Open(int pixelsPerInch = 96) {
    auto cache = std::make_unique<TPreviewManager>(pixelsPerInch, Folder(), nullptr);
    cache->Initialize();
    return cache;
  }
  std::string Folder() const { return FFolder.string() + "/"; }

  static void Save(TPreviewManager& cache, const std::string& key, int seed, int width = 4, int height = 3) {
    cache.SavePreviewImage(key, width, height, Lines(seed, width));
  }
  // The seed whose picture the cache holds for Key (checked pixel for pixel), or -1.
  static int Seed(TPreviewManager& cache, const std::string& key) {
    // A successful lookup also counts as a use. Every call of Seed can therefore change which
    // preview is replaced next, and the order of such checks matters.
    const std::unique_ptr<TDirectBitmap> bitmap = cache.OpenPreview(key);
    if (!bitmap) return -1;
    const TRGBAColor first = bitmap->GetPixel(0, 0);
    // The first byte of a picture is seed * 31, so a value of 93 means seed 3. This works for
    // seeds 0 to 8; seed 9 would wrap to 23 and be read as 0.
    const int seed = first.B / 31;
    for (int y = 0; y < bitmap->Height(); ++y)
      for (int x = 0; x < bitmap->Width(); ++x) {
        const TRGBAColor p = bitmap->GetPixel(x, y);
        EXPECT_EQ((std::vector<int>{p.B, p.G, p.R, p.A}),
                  (std::vector<int>{Pixel(seed, x, y, 0), Pixel(seed, x, y, 1), Pixel(seed, x, y, 2), 255}));
      }
    return seed;
  }

  // Reads the file from disk even while the cache has it open, so it sees what has really been
  // written.
  std::map<std::string, std::string> Slots(const TPreviewManager& cache) const {
    return test::DataToolFindings("preview_cache_tool.py", {"slots", cache.FileName()});
  }
  static std::string Key(const std::string& text) {
    return test::DataToolFindings("preview_cache_tool.py", {"key", text})["key"];
  }

  fs::path FFolder;
  std::array<int, 3> FSaved{};
};

TEST_F(PreviewCache, KeysAreTheChecksumsOfTheTextsInUtf16) {
  // An empty text, plain letters, characters of two, three and four UTF-8 bytes, of which the last
  // takes two UTF-16 units, and a text of 301 characters.
  const std::vector<std::string> texts = {"", "Mandel:Julia", "Fläche € 𝄞 end", std::string(300, 'x') + "a"};
  for (const std::string& text : texts)
    EXPECT_EQ(std::to_string(TPreviewManager::KeyChecksum(text)), Key(text)) << text;
}

TEST_F(PreviewCache, ASizeOfZeroSavesNothing) {
  Configure(4, 3, 0);
  auto cache = Open();
  Save(*cache, "one", 1);
  EXPECT_EQ(Seed(*cache, "one"), -1);
  const auto slots = Slots(*cache);
  EXPECT_EQ(slots.at("count"), "0");
  // The header alone takes 24 bytes; not even an index block has been added.
  EXPECT_EQ(slots.at("size"), "24");
}

TEST_F(PreviewCache, TheLeastRecentlyUsedPreviewMakesRoomAlsoAfterReopening) {
  {
    auto cache = Open();
    Save(*cache, "first", 1);
    Save(*cache, "second", 2);
    EXPECT_EQ(Seed(*cache, "first"), 1);  // used: "second" is now the oldest
    // Both slots are taken, so this goes into the slot of "second". It is smaller than the cache's
    // picture size, which is allowed.
    Save(*cache, "third", 3, 3, 2);
    EXPECT_EQ(Seed(*cache, "second"), -1);
    EXPECT_EQ(Seed(*cache, "third"), 3);
    EXPECT_EQ(Seed(*cache, "first"), 1);
    const auto slots = Slots(*cache);
    EXPECT_EQ(slots.at("count"), "2");
    EXPECT_EQ(slots.at("width"), "4");
    EXPECT_EQ(slots.at("height"), "3");
    // "first" in slot 0 last used; "third" took over slot 1 of "second", 3 x 2 pixels.
    EXPECT_EQ(slots.at("slot.0").substr(0, slots.at("slot.0").find(' ')), Key("first"));
    // The fields are checksum, use order, width, height and pixels. Saves and uses are numbered
    // from 0: "first" 0, "second" 1, "first" again 2, "third" 3 and its lookup 4. The failed
    // lookup of "second" takes no number.
    EXPECT_EQ(slots.at("slot.1"), Key("third") + " 4 3 2 " + Hex(3, 3, 2));
  }
  // Reopened, the orders are renumbered in use order and "third" is now the oldest.
  auto cache = Open();
  const auto slots = Slots(*cache);
  // Cut before the picture size, the text leaves checksum and order. The orders 5 and 4 have
  // become 1 and 0.
  EXPECT_EQ(slots.at("slot.0").substr(0, slots.at("slot.0").find(" 4 3")), Key("first") + " 1");
  EXPECT_EQ(slots.at("slot.1").substr(0, slots.at("slot.1").find(" 3 2")), Key("third") + " 0");
  Save(*cache, "fourth", 4);
  EXPECT_EQ(Seed(*cache, "third"), -1);
  EXPECT_EQ(Seed(*cache, "first"), 1);
  EXPECT_EQ(Seed(*cache, "fourth"), 4);
}

TEST_F(PreviewCache, KeysThatDifferOnlyInTheirSecondHalfAreTwoPreviews) {
  auto cache = Open();
  // A checksum over the first 64 characters alone would be equal for both keys, and the second
  // picture would be returned for the first key.
  const std::string half(64, 'k');
  Save(*cache, half + "1", 1);
  Save(*cache, half + "2", 2);
  EXPECT_EQ(Seed(*cache, half + "1"), 1);
  EXPECT_EQ(Seed(*cache, half + "2"), 2);
}

TEST_F(PreviewCache, PicturesLargerThanTheCacheAreNotSaved) {
  // The limit is 4 x 3, and each picture exceeds it by one pixel in one direction.
  auto cache = Open();
  Save(*cache, "wide", 1, 5, 3);
  Save(*cache, "high", 2, 4, 4);
  EXPECT_EQ(cache->Count(), 0);
}

// A link planted at the cache's name counts as a foreign file: the cache takes the name with a file of its own
// and the file the link named is neither emptied nor written; a dangling link creates nothing where it points.
TEST_F(PreviewCache, APlantedLinkIsReplacedNeverWrittenThrough) {
  const std::string victim = (FFolder / "victim.zpr").string();
  std::ofstream(victim, std::ios::binary) << "a file of another magic";
  const std::string planted = (FFolder / "made-through-link.dat").string();
  for (const std::string& target : {victim, planted}) {
    SCOPED_TRACE(target);
    // The temporary cache is closed at the end of this statement, so the file is no longer in use
    // when it is removed and the link takes its name.
    const std::string name = Open()->FileName();
    fs::remove(name);
    fs::create_symlink(target, name);
    auto cache = Open();
    Save(*cache, "one", 1);
    EXPECT_EQ(Seed(*cache, "one"), 1);
    EXPECT_FALSE(fs::is_symlink(name));
  }
  // Checked after both rounds, so that neither link may have led to a write.
  std::ifstream in(victim, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a file of another magic");
  EXPECT_FALSE(fs::exists(planted));
}

TEST_F(PreviewCache, ChangedSettingsOrAnotherFileEmptyTheCache) {
  struct TCase {
    const char* name;
    int width, height, size;
    bool reopen;  // the file is read again instead of the settings being changed under an open cache
  };
  for (const TCase& c : {TCase{"wider", 5, 3, 2, false}, TCase{"higher", 4, 4, 2, false},
                         TCase{"fewer slots", 4, 3, 1, false}, TCase{"another size in the file", 4, 2, 2, true},
                         TCase{"more slots in the file than allowed", 4, 3, 1, true}}) {
    SCOPED_TRACE(c.name);
    Configure(4, 3, 2);
    auto cache = Open();
    // The file from the previous round is still in the folder, so each round starts by clearing
    // it.
    cache->EmptyCache();
    Save(*cache, "one", 1);
    Save(*cache, "two", 2);
    // Reopening cases must not notify, or the open cache would be emptied by the settings and the
    // check on reading the file would prove nothing.
    Configure(c.width, c.height, c.size, !c.reopen);
    if (c.reopen) {
      // The old cache has to go first. Assigning the new one directly would open the file while
      // the old one still holds its lock.
      cache.reset();
      cache = Open();
    }
    EXPECT_EQ(cache->Count(), 0);
    EXPECT_EQ(Seed(*cache, "one"), -1);
    const auto slots = Slots(*cache);
    EXPECT_EQ(slots.at("count"), "0");
    EXPECT_EQ(slots.at("width"), std::to_string(c.width));
    EXPECT_EQ(slots.at("size"), "24");
  }
  // A larger cache keeps what it holds.
  Configure(4, 3, 2);
  auto cache = Open();
  Save(*cache, "one", 1);
  // Growing from two slots to five leaves the picture size and the existing records valid.
  Configure(4, 3, 5, true);
  EXPECT_EQ(Seed(*cache, "one"), 1);
}

TEST_F(PreviewCache, RequestsGoToTheFirstDensityAtLeastTheirs) {
  Configure(120, 90, 2);
  TMultiPreviewManager previews(Folder(), nullptr);
  // 97 is already beyond 144's lower neighbour and goes to 144, while 600 exceeds all densities
  // and gets the largest, 192.
  for (const auto& [asked, used] : std::vector<std::pair<int, int>>{
           {72, 96}, {96, 96}, {97, 144}, {120, 144}, {144, 144}, {145, 192}, {200, 192}, {600, 192}})
    EXPECT_EQ(previews.Manager(asked).PixelsPerInch(), used) << asked;
  TInitializationManager startup;
  TMultiPreviewManager started(Folder(), &startup);
  // Nothing touches the files before the start-up jobs run.
  EXPECT_TRUE(fs::is_empty(FFolder));
  startup.RunJobs();
  int width, height;
  // The request for 120 is served at density 144, so the size of 120 x 90 set for 96 grows by 144
  // / 96 to 180 x 135.
  started.GetSize(width, height, 120);
  EXPECT_EQ((std::pair{width, height}), (std::pair{180, 135}));
  for (const int density : TMultiPreviewManager::kDensities)
    EXPECT_TRUE(fs::exists(FFolder / ("Browser Preview Cache " + std::to_string(density) + ".dat")));
}

TEST_F(PreviewCache, SlotsOfTheSecondBlockLieAfterItsIndexBlock) {
  // An index block covers 1024 slots, so 1026 saves need a second one. A picture of 2 x 1 pixels
  // keeps the file small: 8 bytes for its size and 6 for the pixels.
  Configure(2, 1, 1030);
  auto cache = Open();
  // The remainder keeps the seeds in the range that Seed can recover. As nothing is looked up
  // meanwhile, slot number and use order both equal i.
  for (int i = 0; i < 1026; ++i) Save(*cache, "entry " + std::to_string(i), i % 8, 2, 1);
  const auto slots = Slots(*cache);
  EXPECT_EQ(slots.at("count"), "1026");
  EXPECT_EQ(slots.at("slot.1024"), Key("entry 1024") + " 1024 2 1 " + Hex(1024 % 8, 2, 1));
  EXPECT_EQ(slots.at("slot.1025"), Key("entry 1025") + " 1025 2 1 " + Hex(1025 % 8, 2, 1));
  // Record of slot 1024: 1024 records of 14 bytes and two index blocks behind the header.
  const auto positions = test::DataToolFindings("preview_cache_tool.py", {"positions", "2", "1", "1024"});
  // The second index block starts at 22552 and the record behind it at 30744. With two records
  // after that block the file ends at 30772.
  EXPECT_EQ(positions.at("index"), std::to_string(24 + 8192 + 1024 * 14));
  EXPECT_EQ(positions.at("record"), std::to_string(24 + 8192 * 2 + 1024 * 14));
  EXPECT_EQ(slots.at("size"), std::to_string(24 + 8192 * 2 + 1026 * 14));
  EXPECT_EQ(Seed(*cache, "entry 3"), 3);
}

TEST_F(PreviewCache, ASecondUserFindsTheCacheUnusableAndLeavesTheFileAlone) {
  auto cache = Open();
  Save(*cache, "one", 1);
  const auto size = fs::file_size(cache->FileName());
  auto second = Open();
  EXPECT_FALSE(second->Usable());
  // Saving into an unusable cache is silently ignored, which the unchanged file size below
  // confirms.
  Save(*second, "two", 2);
  EXPECT_EQ(Seed(*second, "one"), -1);
  EXPECT_EQ(fs::file_size(cache->FileName()), size);
  EXPECT_EQ(Seed(*cache, "one"), 1);
  // Once the first has gone, the next one opens it.
  cache.reset();
  second = Open();
  EXPECT_EQ(Seed(*second, "one"), 1);
}

TEST_F(PreviewCache, WithoutASystemFolderPreviewsAreNotCachedAnywhere) {
  TFolderConfiguration& folders = ConfigManager()->Folder();
  const std::string saved = folders.Folders(TFolderType::foSystem);
  folders.SetFolders(TFolderType::foSystem, "");
  const fs::path workingFolder = fs::current_path();
  // With the test folder as working folder, a cache file created under a relative name would
  // appear in it and fail the check for emptiness.
  fs::current_path(FFolder);
  {
    TPreviewManager cache(96, "", nullptr);
    cache.Initialize();
    Save(cache, "one", 1);
    EXPECT_FALSE(cache.Usable());
    EXPECT_EQ(Seed(cache, "one"), -1);
  }
  EXPECT_TRUE(fs::is_empty(FFolder));
  fs::current_path(workingFolder);
  folders.SetFolders(TFolderType::foSystem, saved);
}

TEST_F(PreviewCache, DamagedRecordsNeverMakeABitmapOfTheirSize) {
  // Overwrites four bytes in place, in the byte order of the machine. The cache must be closed
  // before this, which the inner blocks below ensure.
  const auto patch = [](const std::string& fileName, std::int64_t offset, std::uint32_t value) {
    std::fstream file(fileName, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file.write(reinterpret_cast<const char*>(&value), 4);
  };
  struct TCase {
    const char* name;
    std::int64_t offset;  // in the record of slot 0
    std::uint32_t value;
  };
  // A record starts with width and height. The first two values exceed the cache's 4 x 3 by one,
  // 0xFFFFFFFF is -1 as a signed number, and 0x7FFFFFFF is the largest signed one.
  for (const TCase& c : {TCase{"wider", 0, 5}, TCase{"higher", 4, 4}, TCase{"negative width", 0, 0xFFFFFFFFu},
                         TCase{"huge height", 4, 0x7FFFFFFFu}}) {
    SCOPED_TRACE(c.name);
    std::string fileName;
    {
      auto cache = Open();
      // Makes sure that "one" lands in slot 0, whose record is the one patched.
      cache->EmptyCache();
      Save(*cache, "one", 1);
      fileName = cache->FileName();
    }
    // The record of slot 0 follows the header and the first index block, at 8216.
    patch(fileName, 24 + 8192 + c.offset, c.value);
    auto cache = Open();
    EXPECT_EQ(cache->OpenPreview("one"), nullptr);
    EXPECT_EQ(cache->Count(), 0);
  }
  // A record cut short raises the read error.
  {
    auto cache = Open();
    Save(*cache, "one", 1);
  }
  // Keeps the index and the record's size fields but only 10 of the 36 pixel bytes. The key is
  // still found, so the failure comes while the pixels are read.
  fs::resize_file(FFolder / "Browser Preview Cache 96.dat", 24 + 8192 + 8 + 10);
  auto cache = Open();
  EXPECT_THROW(cache->OpenPreview("one"), EReadError);
  // An index block cut short empties the cache when it is opened.
  cache.reset();
  // Leaves the header and 6 bytes of the index block.
  fs::resize_file(FFolder / "Browser Preview Cache 96.dat", 30);
  EXPECT_EQ(Open()->Count(), 0);
}

TEST(PreviewCacheFuzzReplay, CorpusRunsCleanly) {
  // An empty result means that every corpus input ran through.
  EXPECT_EQ(test::ReplayCorpus("document/fuzz/cache-corpus", FuzzPreviewCache), "");
}

}  // namespace
}  // namespace zt::preview_cache
