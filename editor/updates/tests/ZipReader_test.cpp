#include "editor/updates/ZipReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "editor/updates/tests/UpdatesTestTools.h"
#include "foundation/streams/SafeFileStream.h"
#include "foundation/tests/TestEnvironment.h"

namespace zt {
namespace {

using test::Quoted;

std::string DosTimeText(TDateTime time) {
  int year, month, day;
  DecodeDate(time, year, month, day);
  const long seconds = std::lround((time - std::floor(time)) * 86400);
  char text[96];
  std::snprintf(text, sizeof text, "%04d%02d%02d.%02ld%02ld%02ld", year, month, day, seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  return text;
}

std::string Decompressed(const TZipEntry& entry) {
  TMemoryStream destination;
  entry.Decompress(destination);
  return {destination.Bytes().begin(), destination.Bytes().end()};
}

// Reads the archive in memory and hands the reader to Check.
void WithReader(const std::string& archive, const std::function<void(const TZipReader&)>& check) {
  TMemoryStream stream;
  stream.Write(archive.data(), static_cast<std::int64_t>(archive.size()));
  stream.SetPosition(0);
  const TZipReader reader(stream);
  check(reader);
}

class ZipReaderTest : public ::testing::Test {
 protected:
  // A small tree with a text file, a compressible file in a folder, an empty file and an empty folder, all with
  // one time (an even second: DOS times have two-second steps).
  void SetUp() override {
    FScratch.Write("tree/a.zfm", "Spiral {\r\n}\r\n");
    FScratch.Write("tree/sub/b.zcl", std::string(20000, 'z') + "end");
    FScratch.Write("tree/e.zxf", "");
    std::filesystem::create_directories(FScratch.Path("tree/empty"));
    test::RunCommand("touch -d '2024-03-05 14:07:32' " + Quoted(FScratch.Path("tree")) + "/*.z?? " +
                     Quoted(FScratch.Path("tree/sub/b.zcl")));
  }

  std::string Archive(const std::string& name) const { return FScratch.Path(name); }

  test::TScratchFolder FScratch;
};

TEST_F(ZipReaderTest, ListsAndDecompressesLikeUnzip) {
  const std::string tree = Quoted(FScratch.Path("tree"));
  test::RunCommand("cd " + tree + " && zip -q -r -X " + Quoted(Archive("deflated.zip")) + " .");
  test::RunCommand("cd " + tree + " && zip -q -0 -r -X " + Quoted(Archive("stored.zip")) + " .");
  for (const char* method : {"ZIP_DEFLATED", "ZIP_STORED"})
    test::RunPython("import os, zipfile\n"
                    "os.chdir(" + Quoted(FScratch.Path("tree")) + ")\n"
                    "with zipfile.ZipFile(" + Quoted(Archive(std::string(method) + ".zip")) + ", 'w', zipfile." +
                    method + ") as z:\n"
                    "  for folder, folders, files in sorted(os.walk('.')):\n"
                    "    for name in sorted(folders + files): z.write(os.path.join(folder, name)[2:])\n");

  for (const std::string name : {"deflated.zip", "stored.zip", "ZIP_DEFLATED.zip", "ZIP_STORED.zip"}) {
    SCOPED_TRACE(name);
    const std::string archive = Archive(name);
    test::RunCommand("unzip -tq " + Quoted(archive) + " >/dev/null");
    TFileStream stream(archive, TFileMode::fmOpenRead);
    const TZipReader reader(stream);
    std::vector<test::TListedEntry> listing;
    int files = 0;
    for (int i = 0; i < reader.Count(); ++i) {
      const TZipEntry& entry = reader.Entries(i);
      listing.push_back({entry.Name(), entry.Size(), DosTimeText(entry.DateTime())});
      const std::string bytes = Decompressed(entry);
      if (entry.FileName().empty()) {
        EXPECT_EQ(bytes, "") << entry.Name();  // a folder
        continue;
      }
      ++files;
      EXPECT_EQ(bytes, test::RunCommand("unzip -p " + Quoted(archive) + " " + Quoted(entry.Name())))
          << entry.Name();
    }
    EXPECT_EQ(listing, test::ZipinfoEntries(archive));
    EXPECT_EQ(files, 3);
    EXPECT_TRUE(reader.Complete());
  }
}

// A whole archive ends its entries at the directory that lists them all; a page served in the archive's place or
// an archive cut short (between its entries, inside one, or inside its directory) does not.
TEST_F(ZipReaderTest, OnlyAWholeArchiveIsComplete) {
  test::RunCommand("cd " + Quoted(FScratch.Path("tree")) + " && zip -q -r -X " + Quoted(Archive("whole.zip")) + " .");
  const std::string whole = test::ReadFile(Archive("whole.zip"));
  const std::size_t directory = whole.find("PK\x01\x02");
  ASSERT_NE(directory, std::string::npos);
  const std::size_t second = whole.find("PK\x03\x04", 4);
  ASSERT_LT(second, directory);
  const struct {
    const char* What;
    std::string Archive;
    bool Complete;
  } cases[] = {
      {"whole", whole, true},
      {"empty", std::string("PK\x05\x06") + std::string(18, '\0'), true},
      {"a page", "<!DOCTYPE html>\n<html><body>Not found</body></html>\n", false},
      {"nothing", "", false},
      {"cut between entries", whole.substr(0, second), false},
      {"cut inside an entry", whole.substr(0, second + 40), false},
      {"cut inside the directory", whole.substr(0, directory + 30), false},
      {"an entry dropped", whole.substr(0, second) + whole.substr(directory), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    WithReader(c.Archive, [&](const TZipReader& reader) { EXPECT_EQ(reader.Complete(), c.Complete); });
  }
}

TEST_F(ZipReaderTest, AnEmptyArchiveHasNoEntries) {
  test::RunPython("import zipfile\nzipfile.ZipFile(" + Quoted(Archive("empty.zip")) + ", 'w').close()\n");
  const std::string bytes = test::ReadFile(Archive("empty.zip"));
  ASSERT_EQ(bytes.size(), 22u);  // the end record alone
  WithReader(bytes, [](const TZipReader& reader) { EXPECT_EQ(reader.Count(), 0); });
}

TEST_F(ZipReaderTest, RefusesWhatItCannotRead) {
  const std::string tree = Quoted(FScratch.Path("tree"));
  // A pipe cannot seek back to the header: zip writes the sizes after the data. "-e" does the same.
  test::RunCommand("cd " + tree + " && zip -q - a.zfm | cat > " + Quoted(Archive("streamed.zip")));
  test::RunCommand("cd " + tree + " && zip -q -e -P secret " + Quoted(Archive("encrypted.zip")) + " a.zfm");
  const struct {
    std::string archive;
    std::string message;
  } cases[] = {
      {test::ReadFile(Archive("streamed.zip")), "Invalid file size in ZIP file"},
      {test::ReadFile(Archive("encrypted.zip")), "Invalid file size in ZIP file"},
      {test::CraftZip({{.Name = "a.zfm", .Data = "x", .Flags = 1}}), "Encryption in ZIP file not supported"},
      {test::CraftZip({{.Name = "a.zfm", .Data = "x", .Method = 12}}), "Compression type in ZIP file not supported"},
      {test::CraftZip({{.Name = "a.zfm", .Data = "x"}, {.Name = "b.zfm", .Data = "y", .Flags = 8}}),
       "Invalid file size in ZIP file"},
  };
  for (const auto& [archive, message] : cases) {
    try {
      WithReader(archive, [](const TZipReader&) { ADD_FAILURE() << "read"; });
    } catch (const EZipError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
  EXPECT_THROW(
      {
        try {
          WithReader(test::CraftZip({{.Name = "a.zfm", .Data = "x", .Date = 0}}), [](const TZipReader&) {});
        } catch (const EConvertError& error) {
          EXPECT_STREQ(error.what(), "Invalid argument to date encode");
          throw;
        }
      },
      EConvertError);
}

TEST_F(ZipReaderTest, DamagedDataFailsOnDecompression) {
  const std::string text = std::string(3000, 'a') + "middle" + std::string(3000, 'b');
  const test::TCraftedEntry entry = test::DeflatedEntry("a.zfm", text);
  const std::string whole = test::CraftZip({entry});
  test::TCraftedEntry garbage = entry, shortData = entry, wrongCrc = entry;
  garbage.Data = std::string(40, '\xFF');
  shortData.Size = *entry.Size + 1;
  wrongCrc.Crc = *entry.Crc ^ 1;
  const struct {
    std::string archive;
    std::string message;
  } cases[] = {
      // The stream ends inside the deflate data.
      {whole.substr(0, whole.size() - test::kCraftedEndRecordSize - entry.Data.size() / 2),
       "Error while decompressing ZIP file"},
      {test::CraftZip({garbage}), "Error while decompressing ZIP file"},
      // Deflate data that end before the declared size.
      {test::CraftZip({shortData}), "Error while decompressing ZIP file"},
      {test::CraftZip({wrongCrc}), "Checksum error in ZIP file: a.zfm"},
      {test::CraftZip({{.Name = "sub/a.zfm", .Data = "stored", .Crc = 1234}}), "Checksum error in ZIP file: sub/a.zfm"},
  };
  for (const auto& [archive, message] : cases) {
    WithReader(archive, [&](const TZipReader& reader) {
      ASSERT_EQ(reader.Count(), 1);
      try {
        Decompressed(reader.Entries(0));
        ADD_FAILURE() << "decompressed";
      } catch (const EZipError& error) {
        EXPECT_EQ(std::string(error.what()), message);
      }
    });
  }
  WithReader(whole, [&](const TZipReader& reader) { EXPECT_EQ(Decompressed(reader.Entries(0)), text); });
  // A stored entry cut short fails as a read of the archive.
  const std::string stored = test::CraftZip({{.Name = "a.zfm", .Data = text}});
  WithReader(stored.substr(0, stored.size() - test::kCraftedEndRecordSize - 10), [](const TZipReader& reader) {
    EXPECT_THROW(Decompressed(reader.Entries(0)), EReadError);
  });
}

TEST_F(ZipReaderTest, AnOversizedEntryIsRefusedBeforeAnythingIsWritten) {
  const auto declared = static_cast<std::uint32_t>(TZipEntry::kMaxSize + 1);
  WithReader(test::CraftZip({{.Name = "big.zfm", .Data = "tiny", .Size = declared}}), [&](const TZipReader& reader) {
    EXPECT_EQ(reader.Entries(0).Size(), declared);
    TMemoryStream destination;
    EXPECT_THROW(reader.Entries(0).Decompress(destination), EZipError);
    EXPECT_EQ(destination.Size(), 0);
  });
}

TEST_F(ZipReaderTest, SplitsNamesIntoFolderAndFileName) {
  const struct {
    std::string stored;
    std::uint16_t flags;
    std::string folder;
    std::string fileName;
  } cases[] = {
      {"x.zfm", 0, "", "x.zfm"},
      {"sub\\x.zfm", 0, "sub\\", "x.zfm"},
      {"sub/x.zfm", 0, "sub/", "x.zfm"},
      {"a/b\\c/x.zfm", 0, "a/b\\c/", "x.zfm"},
      {"C:x.zfm", 0, "C:", "x.zfm"},
      {"folder/", 0, "folder/", ""},
      {"caf\xE9.zfm", 0, "", "caf\xC3\xA9.zfm"},       // Windows-1252
      {"caf\xC3\xA9.zfm", 1 << 11, "", "caf\xC3\xA9.zfm"},  // marked as UTF-8
  };
  for (const auto& [stored, flags, folder, fileName] : cases) {
    WithReader(test::CraftZip({{.Name = stored, .Data = "", .Flags = flags}}), [&](const TZipReader& reader) {
      ASSERT_EQ(reader.Count(), 1);
      EXPECT_EQ(reader.Entries(0).Folder(), folder) << stored;
      EXPECT_EQ(reader.Entries(0).FileName(), fileName) << stored;
      EXPECT_EQ(Decompressed(reader.Entries(0)), "");
    });
  }
}

TEST_F(ZipReaderTest, ReadsFromTheStreamPositionAndStopsAtTheDirectory) {
  const std::string entries = test::CraftZip({{.Name = "a.zfm", .Data = "one", .Time = test::DosTime(23, 59, 58)},
                                              {.Name = "b.zfm", .Data = "two"}});
  TMemoryStream stream;
  const std::string bytes = "prefix" + entries + "PK\x01\x02 the central directory";
  stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SetPosition(6);
  const TZipReader reader(stream);
  ASSERT_EQ(reader.Count(), 2);
  EXPECT_EQ(DosTimeText(reader.Entries(0).DateTime()), "20240305.235958");
  EXPECT_EQ(Decompressed(reader.Entries(1)), "two");
  EXPECT_EQ(Decompressed(reader.Entries(0)), "one");
}

}  // namespace
}  // namespace zt
