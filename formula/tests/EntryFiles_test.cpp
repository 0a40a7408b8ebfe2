/*
 * Checks how a collection of entries is scanned, searched and kept in step with its file. A scan
 * records where the entries lie; bodies are read on first use, or during the scan when the load
 * flag is given. Bodies read late depend on offsets from an earlier scan, so several tests change
 * the storage in between and check that a changed file is rescanned or refused rather than read at
 * stale positions. Fixed modification times keep those cases independent of the clock.
 */
#include "formula/entries/EntryFiles.h"

#include <gtest/gtest.h>

#include <string>

#include "formula/entries/EntryCompression.h"
#include "formula/EntryStream.h"
#include "formula/tests/TestFiles.h"

namespace zt {
namespace {

// Compresses a copy, so that the result can be used inside the expression that builds kFile.
std::string CompressedBody(std::string body) {
  TEntryCompressor::Compress(body);
  return body;
}

// Five entries at indexes 0 to 4: a comment, a formula with an option, a class, a compressed body,
// and a plain entry whose name matches the class except for case.
const std::string kFile =
    "comment {\r\n  notes\r\n}\r\n"
    "Mandel(XAXIS) {\r\n; Mandel's comment\r\ninit:\r\n  z = 0\r\n}\r\n"
    "class Base {\r\n}\r\n"
    "Packed {\r\n" + CompressedBody(";keep\r\nloop:\r\n  z = z*z\r\n") + "}\r\n"
    "base {\r\n}\r\n";

TEST(EntryReader, ListsEntriesAndLoadsBodiesOnFirstUse) {
  auto reader = TEntryReader::CreateFromString(kFile, 0);
  ASSERT_EQ(reader->Count(), 5);
  TEntryData& mandel = reader->GetEntryData(1);
  EXPECT_EQ(mandel.Identifier(), "Mandel");
  EXPECT_EQ(mandel.Option(), "XAXIS");
  // Rows count from 0 and the position is that of the body. The comment takes rows 0 to 2 and the
  // heading row 3, so the body starts at row 4.
  EXPECT_EQ(mandel.Position(), (TCodePosition{4, 0}));
  EXPECT_EQ(mandel.Contents(), "; Mandel's comment\r\ninit:\r\n  z = 0\r\n");
  EXPECT_FALSE(mandel.Compressed());
  EXPECT_TRUE(reader->GetEntryData(0).IsComment());
  EXPECT_THROW(reader->GetEntryData(5), EEntryError);
  EXPECT_THROW(reader->GetEntryData(-1), EEntryError);
  TEntryData& packed = reader->GetEntryData(3);
  EXPECT_EQ(packed.Contents(), ";keep\r\nloop:\r\n  z = z*z\r\n");
  EXPECT_TRUE(packed.Compressed());
  // The length of the unpacked body, not of the stored one: 7 + 7 + 11 characters for its three
  // lines with their line ends. It stays known after the contents are released.
  EXPECT_EQ(packed.Length(), 25);
  packed.ReleaseContents();
  EXPECT_EQ(packed.Length(), 25);
}

// Runs both ways of loading over the same text, including the compressed entry, and expects the
// same bodies and flags.
TEST(EntryReader, LoadedWhileScanningGivesTheSameBodies) {
  auto lazy = TEntryReader::CreateFromString(kFile, 0);
  auto loaded = TEntryReader::CreateFromString(kFile, elLoadContents);
  ASSERT_EQ(lazy->Count(), loaded->Count());
  for (std::int32_t i = 0; i < lazy->Count(); ++i) {
    EXPECT_EQ(lazy->GetEntryData(i).Contents(), loaded->GetEntryData(i).Contents());
    EXPECT_EQ(lazy->GetEntryData(i).Compressed(), loaded->GetEntryData(i).Compressed());
  }
}

TEST(EntryReader, FindEntryIgnoresAsciiCaseAndChecksTheFirstMatchOnly) {
  auto reader = TEntryReader::CreateFromString(kFile, 0);
  EXPECT_EQ(reader->FindEntry("MANDEL"), 1);
  EXPECT_EQ(reader->FindEntry("missing"), -1);
  // Finds index 2, since the class comes before the plain entry of that name at index 4.
  EXPECT_EQ(reader->FindEntry("BASE", TEntryKind::ekClass), 2);
  EXPECT_EQ(reader->FindEntry("mandel", TEntryKind::ekClass), -1);
  auto later = TEntryReader::CreateFromString("x {\n}\nclass x {\n}\n", 0);
  // The search stops at the first entry with a matching name. That is the plain x, whose kind does
  // not fit, so the class x behind it is not found.
  EXPECT_EQ(later->FindEntry("X", TEntryKind::ekClass), -1);
}

TEST(EntryReader, TextIsStoredAsWindows1252) {
  auto reader = TEntryReader::CreateFromString("Caf\xC3\xA9 {\n\xE2\x82\xAC\n}\n", 0);
  ASSERT_EQ(reader->Count(), 1);
  EXPECT_EQ(reader->GetEntryData(0).Identifier(), "Caf\xC3\xA9");
  // The three UTF-8 bytes of the euro sign become the single byte 0x80 in the contents, whereas
  // the identifier above is handed out as UTF-8.
  EXPECT_EQ(reader->GetEntryData(0).Contents(), "\x80\n");
}

TEST(EntryReader, MissingFileGivesAnEmptyCollection) {
  test::TScratchFolder folder;
  EXPECT_EQ(TEntryReader::CreateFromFile(folder.Path("none.zfm"), 0)->Count(), 0);
  folder.Write("a.zfm", "a {\n}\n");
  EXPECT_EQ(TEntryReader::CreateFromFile(folder.Path("a.zfm"), 0)->Count(), 1);
}

TEST(EntryFile, RescansOnlyWhenTheFileChanged) {
  test::TScratchFolder folder;
  const std::string path = folder.Write("f.zfm", "a {\n1\n}\n");
  TEntryFile file(path, TEntryFileMode::efOpenExisting, 0);
  ASSERT_EQ(file.Count(), 1);
  TEntryData* first = &file.GetEntryData(0);
  file.Reload(0);
  // The same address shows that the entry objects were kept.
  EXPECT_EQ(&file.GetEntryData(0), first);  // unchanged: no rescan
  folder.Write("f.zfm", "a {\n1\n}\nb {\n2\n}\n");
  file.Reload(0);
  ASSERT_EQ(file.Count(), 2);
  EXPECT_EQ(file.GetEntryData(1).Contents(), "2\n");
}

TEST(EntryReader, AskingForBodiesRescansOnceAndLoadsThemAll) {
  TMemoryStream memory;
  const std::string text = "a {\nold\n}\n";
  memory.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  // Writing leaves the position at the end, so it is set back for the scan.
  memory.SetPosition(0);
  TEntryReader reader(memory, 0);
  reader.Reload(elLoadContents);
  // The storage changes behind the reader's back: loaded bodies do not see it, and no further scan happens.
  memory.SetPosition(4);
  // Overwrites "old", which starts at offset 4 behind the heading line. The new text has the same
  // length, so the recorded offsets still fit.
  memory.WriteBuffer("new", 3);
  reader.Reload(elLoadContents);
  reader.Reload(0);
  EXPECT_EQ(reader.GetEntryData(0).Contents(), "old\n");
  // With the loaded body gone, the next access reads the storage again at the recorded offsets and
  // so sees the new text.
  reader.ReleaseContents();
  EXPECT_EQ(reader.GetEntryData(0).Contents(), "new\n");
}

TEST(EntryFile, MissingFileFailsOrIsCreated) {
  test::TScratchFolder folder;
  const std::string path = folder.Path("new.zfm");
  try {
    TEntryFile file(path, TEntryFileMode::efOpenExisting, 0);
    // Reached only if the constructor did not throw.
    FAIL();
  } catch (const EEntryError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not open '" + path + "'");
  }
  TEntryFile created(path, TEntryFileMode::efCanCreate, 0);
  EXPECT_EQ(created.Count(), 0);
  // The file is created on disk at once, with no content.
  EXPECT_EQ(test::ReadFile(path), "");
  EXPECT_THROW(TEntryFile(folder.Path(), TEntryFileMode::efOpenExisting, 0), EEntryError);
}

// The entry is fetched before the file changes, yet the stream made from it delivers the new body.
TEST(EntryFile, StreamOverAnEntryFollowsAChangedFile) {
  test::TScratchFolder folder;
  const std::string path = folder.Write("f.zfm", "a {\nold\n}\n");
  TEntryFile file(path, TEntryFileMode::efOpenExisting, 0);
  TEntryData& entry = file.GetEntryData(0);
  folder.Write("f.zfm", "a {\nnew body\n}\n");
  // Sets a fixed time, so that noticing the change does not depend on how quickly the two writes
  // follow each other.
  test::SetModificationTime(path, 1000);
  const auto stream = TEntryStream::Create(entry);
  EXPECT_EQ(stream->Contents(), "new body\n");
  EXPECT_EQ(stream->Entry(), "a");
  EXPECT_EQ(stream->StartPosition(), (TCodePosition{1, 0}));
}

TEST(EntryFile, ABodyLoadedAfterTheFileChangedIsNeverAnotherOne) {
  test::TScratchFolder folder;
  const std::string path = folder.Write("f.zfm", "a {\nold body\n}\nb {\nsecond\n}\n");
  test::SetModificationTime(path, 1000);
  TEntryFile file(path, TEntryFileMode::efOpenExisting, 0);
  // The file shrank: the second body lies beyond its end now.
  folder.Write("f.zfm", "a {\nold body\n}\n");
  test::SetModificationTime(path, 2000);
  // The body was not loaded before the file shrank, so it cannot be delivered, and the access
  // throws instead of giving a cut-off text.
  EXPECT_THROW(file.GetEntryData(1).Contents(), EEntryError);
  file.Reload(0);
  EXPECT_EQ(file.Count(), 1);
  // Rewritten at the same size: the old offsets would give the new text as the old entry's.
  folder.Write("f.zfm", "x {\nnew body\n}\n");
  // Both versions are 15 bytes long, so the size gives nothing away and the modification time has
  // to reveal the change.
  test::SetModificationTime(path, 3000);
  EXPECT_THROW(file.GetEntryData(0).Contents(), EEntryError);
  // A reload scans the file anew, after which its entries can be read again.
  file.Reload(0);
  EXPECT_EQ(file.GetEntryData(0).Identifier(), "x");
  EXPECT_EQ(file.GetEntryData(0).Contents(), "new body\n");
}

}  // namespace
}  // namespace zt
