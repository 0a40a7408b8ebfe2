/*
 * Checks how entries are added, copied, replaced, renamed and deleted, in files and in memory. The
 * parameterized tests make one change to a small file of each kind and compare the result with a
 * stored file. Others build their texts inline and look at the empty lines between entries,
 * compression, unique identifiers and links. TFileSizeLimit provokes failed writes, after which
 * the file must be unchanged. The last tests cover embedded entries and RewriteEntryTitle, which
 * works on the lines of a body alone.
 */
#include "formula/entries/EntryWriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "formula/entries/EntryCompression.h"
#include "formula/tests/TestFiles.h"

namespace zt {
namespace {

using test::ReadFile;
using test::TScratchFolder;

// A file size limit for the test's duration: a write beyond it fails as on a full disk.
class TFileSizeLimit {
 public:
  // SIGXFSZ is ignored before the limit is set, because its default action ends the process; once
  // ignored, the write fails with an error instead. Only the soft limit is lowered, which a
  // process may raise again up to the hard one.
  explicit TFileSizeLimit(rlim_t bytes) : FOldHandler(signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit limited = FOld;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  // The old limit returns before the old handler, so the lowered limit is not in force with the
  // default action. It holds for the whole process, which is why the tests keep this object in an
  // inner scope.
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    signal(SIGXFSZ, FOldHandler);
  }
  // A copy would lift the limit when it is destroyed, while the first object still counts on it.
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit FOld{};
  void (*FOldHandler)(int);
};

// Counts each name directly in the folder, links and subfolders included, so a temporary file left
// behind shows up as one too many.
std::size_t FilesIn(const std::string& folder) {
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(folder)) ++files;
  return files;
}

std::string Data(const std::string& name) { return std::string(ZT_TEST_DATA) + "/entrywriter/" + name; }

// Saves body through a memory stream, the form SaveEntry takes. The defaults give an uncompressed
// ordinary entry without an option.
void SaveText(TEntryCollection& collection, std::string_view body, std::string_view identifier,
              TEntrySaveCompression compression = TEntrySaveCompression::ecUncompressed,
              TEntryKind kind = TEntryKind::ekEntry, std::string_view option = "") {
  TMemoryStream stream;
  stream.WriteBuffer(body.data(), static_cast<std::int64_t>(body.size()));
  collection.SaveEntry(stream, identifier, option, compression, kind);
}

// One small file of every kind of entry file, and the files expected after each change (make_expected.py).
struct TKindCase {
  const char* Name;
  const char* Extension;
  std::int32_t RenamedIndex;  // -1: the kind refuses renaming
};

// RenamedIndex names the entry that the stored rename result was made for, so it has to stay in
// step with the data files.
constexpr TKindCase kKinds[] = {
    {"formula", ".zfm", 1},     {"coloring", ".zcl", 0}, {"transformation", ".zxf", 0}, {"classes", ".zlb", 1},
    {"gradient", ".zgr", 0},    {"alpha", ".zal", 0},    {"parameters", ".zpr", 1},     {"foreign", ".par", -1},
};

class EntryWriterFiles : public ::testing::TestWithParam<TKindCase> {
 protected:
  void SetUp() override {
    // Each test changes the file, so it works on a copy and the stored input stays as it is.
    FPath = FFolder.Write(std::string("entries") + GetParam().Extension, ReadFile(Input()));
    FFile = std::make_unique<TEntryFile>(FPath, TEntryFileMode::efOpenExisting, 0);
  }

  std::string Input() const { return Data(std::string(GetParam().Name) + GetParam().Extension); }
  std::string Expected(const char* change) const {
    return ReadFile(Data(std::string(GetParam().Name) + "." + change + GetParam().Extension));
  }

  TScratchFolder FFolder;
  std::string FPath;
  // Declared after FFolder and so destroyed before it.
  std::unique_ptr<TEntryFile> FFile;
};

TEST_P(EntryWriterFiles, Append) {
  // In a class file the new entry is saved as a class, with its base class as the option.
  const bool isClass = std::string(GetParam().Extension) == ".zlb";
  // The body lacks a final line end; saving adds one, as the contents checked below show.
  SaveText(*FFile, "  new=1\r\n  last", "Added", TEntrySaveCompression::ecUncompressed,
           isClass ? TEntryKind::ekClass : TEntryKind::ekEntry, isClass ? "Base.zlb:Base" : "");
  EXPECT_EQ(ReadFile(FPath), Expected("append"));
  // The collection has rescanned: the new entry is listed with its body.
  const std::int32_t added = FFile->FindEntry("Added");
  ASSERT_EQ(added, FFile->Count() - 1);
  EXPECT_EQ(FFile->GetEntryData(added).Contents(), "  new=1\r\n  last\r\n");
}

TEST_P(EntryWriterFiles, CopyUnderAUniqueIdentifier) {
  // The source is an entry of the very file being written, so its identifier is taken and the copy
  // needs another.
  FFile->SaveEntry(FFile->GetEntryData(FFile->Count() - 1), TEntryCopyCompression::ecKeepCompression);
  EXPECT_EQ(ReadFile(FPath), Expected("copy"));
}

TEST_P(EntryWriterFiles, DeleteTheFirstAndTheLastEntry) {
  const std::int32_t count = FFile->Count();
  FFile->DeleteEntry(0);
  EXPECT_EQ(ReadFile(FPath), Expected("delete"));
  EXPECT_EQ(FFile->Count(), count - 1);

  // Deleting the last entry needs a fresh copy of the input, since the file at FPath has already
  // lost its first one.
  test::TScratchFolder other;
  TEntryFile file(other.Write(std::string("x") + GetParam().Extension, ReadFile(Input())),
                  TEntryFileMode::efOpenExisting, 0);
  file.DeleteEntry(file.Count() - 1);
  EXPECT_EQ(ReadFile(file.FileName()), Expected("deletelast"));
}

TEST_P(EntryWriterFiles, Rename) {
  if (GetParam().RenamedIndex < 0) {
    try {
      // The refusal has to come before anything is written, as the file is compared with the input
      // afterwards.
      FFile->RenameEntry(0, "New Title");
      ADD_FAILURE() << "renaming was not refused";
    } catch (const EEntryError& error) {
      EXPECT_EQ(std::string(error.what()), "Entries of '" + FPath + "' cannot be renamed");
    }
    EXPECT_EQ(ReadFile(FPath), ReadFile(Input()));
    return;
  }
  FFile->RenameEntry(GetParam().RenamedIndex, "New Title");
  EXPECT_EQ(ReadFile(FPath), Expected("rename"));
  // Whichever index was renamed, the last entry has to carry the new title.
  EXPECT_EQ(FFile->GetEntryData(FFile->Count() - 1).Title(), "New Title");
}

// The kind's name becomes part of the test name. The extension could not, because gtest does not
// allow a dot there.
INSTANTIATE_TEST_SUITE_P(EveryKind, EntryWriterFiles, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(EntryWriter, AppendsToEmptyAndBlankStoragesAtTheStart) {
  // A storage of blanks alone counts as empty: the blanks are dropped and no empty line goes
  // before the first entry.
  for (const char* start : {"", " \r\n\t\r\n\r\n   "}) {
    TScratchFolder folder;
    const std::string path = folder.Write("f.zfm", start);
    TEntryFile file(path, TEntryFileMode::efOpenExisting, 0);
    SaveText(file, "x\r\n", "A");
    EXPECT_EQ(ReadFile(path), "A {\r\nx\r\n}\r\n");
  }
  TScratchFolder folder;
  TEntryFile created(folder.Path("new.zfm"), TEntryFileMode::efCanCreate, 0);
  SaveText(created, "", "Empty");
  // An empty body gets a line end too, which shows as an empty line.
  EXPECT_EQ(ReadFile(folder.Path("new.zfm")), "Empty {\r\n\r\n}\r\n");
}

TEST(EntryWriter, CompressedBodiesEndWithTheirOwnLineEnd) {
  TEntryWriter writer;
  SaveText(writer, "; A comment\r\nsome text that is compressed", "Packed", TEntrySaveCompression::ecCompressed);
  const std::string text = writer.GetAsText();
  // The leading comment stays readable in front of the packed data, which begins with "::".
  ASSERT_TRUE(text.starts_with("Packed {\r\n; A comment\r\n::"));
  EXPECT_TRUE(text.ends_with("\r\n}\r\n"));
  // The packed data brings its own line end, so a second one would leave an empty line before the
  // brace.
  EXPECT_FALSE(text.ends_with("\r\n\r\n}\r\n"));
  TEntryData& packed = writer.GetEntryData(0);
  EXPECT_TRUE(packed.Compressed());
  // Unpacking gives back the body as it was saved, without a final line end, whereas the
  // uncompressed copy checked at the end of this test has gained one.
  EXPECT_EQ(packed.Contents(), "; A comment\r\nsome text that is compressed");

  // Copies keep the compression of their source unless asked otherwise.
  TEntryWriter target;
  target.SaveEntry(writer.GetEntryData(0), TEntryCopyCompression::ecKeepCompression);
  target.SaveEntry(writer.GetEntryData(0), "Plain", TEntryCopyCompression::ecUncompressed);
  target.SaveEntry(writer.GetEntryData(0), "Plain", TEntryKind::ekClass, TEntryCopyCompression::ecKeepCompression);
  ASSERT_EQ(target.Count(), 3);
  EXPECT_TRUE(target.GetEntryData(0).Compressed());
  EXPECT_FALSE(target.GetEntryData(1).Compressed());
  // The second entry already has the identifier Plain. That it is of another kind does not matter:
  // both kinds share one set of identifiers.
  EXPECT_EQ(target.GetEntryData(2).Identifier(), "Plain1");
  EXPECT_EQ(target.GetEntryData(2).Kind(), TEntryKind::ekClass);
  EXPECT_EQ(target.GetEntryData(1).Contents(), "; A comment\r\nsome text that is compressed\r\n");
}

TEST(EntryWriter, UniqueIdentifierIgnoresCase) {
  TEntryWriter writer;
  SaveText(writer, "", "Julia");
  SaveText(writer, "", "JULIA1");
  EXPECT_EQ(writer.UniqueIdentifier("Mandel"), "Mandel");
  // julia clashes with Julia and julia1 with JULIA1, so 2 is the first free number. The spelling
  // asked for is kept.
  EXPECT_EQ(writer.UniqueIdentifier("julia"), "julia2");
}

TEST(EntryWriter, CollectsEntriesInMemory) {
  TEntryWriter writer;
  SaveText(writer, "caf\xE9\r\n", "One");
  SaveText(writer, "two", "Two");
  // The text comes as UTF-8, with one empty line between the entries.
  EXPECT_EQ(writer.GetAsText(), "One {\r\ncaf\xC3\xA9\r\n}\r\n\r\nTwo {\r\ntwo\r\n}\r\n");
  TMemoryStream stream;
  writer.SaveToStream(stream);
  // The stream gets the stored bytes, in which the accented letter is the single byte E9. The
  // first entry takes 5 + 2 + 4 + 2 + 1 + 2 = 16 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), 16), "One {\r\ncaf\xE9\r\n}\r\n");
  writer.DeleteEntry(0);
  // The empty line after the deleted entry goes with it.
  EXPECT_EQ(writer.GetAsText(), "Two {\r\ntwo\r\n}\r\n");
}

TEST(EntryWriter, DeletingReplacesTheFileInsteadOfRewritingItInPlace) {
  // A second name for the old file shows what a reader of the old file keeps: a rewrite in place would change
  // it; a replacement leaves it whole, so that a failure during the write cannot lose entries.
  TScratchFolder folder;
  const std::string path = folder.Write("f.zpr", "A {\r\na\r\n}\r\n\r\nB {\r\nb\r\n}\r\n");
  // This hard link keeps naming the old data once the path refers to a new file.
  ASSERT_EQ(link(path.c_str(), folder.Path("old.zpr").c_str()), 0);
  TEntryFile file(path, TEntryFileMode::efOpenExisting, 0);
  file.DeleteEntry(0);
  EXPECT_EQ(ReadFile(path), "B {\r\nb\r\n}\r\n");
  EXPECT_EQ(ReadFile(folder.Path("old.zpr")), "A {\r\na\r\n}\r\n\r\nB {\r\nb\r\n}\r\n");
  file.RenameEntry(0, "Bee");
  // The body has no section that can hold a title, so a default section is added at its end.
  EXPECT_EQ(ReadFile(path), "B {\r\nb\r\ndefault:\r\n  title=\"Bee\"\r\n}\r\n");
  // Nothing is left behind beside the file.
  EXPECT_EQ(FilesIn(folder.Path()), 2u);
}

TEST(EntryWriter, WritesThroughALinkToTheFileItNames) {
  TScratchFolder folder;
  const std::string real = folder.Write("real/f.zpr", "A {\r\na\r\n}\r\n\r\nB {\r\nb\r\n}\r\n");
  const std::string link = folder.Path("link.zpr");
  // The target is relative, so it has to be resolved from the folder of the link, not from the
  // working directory.
  ASSERT_EQ(symlink("real/f.zpr", link.c_str()), 0);
  TEntryFile file(link, TEntryFileMode::efOpenExisting, 0);
  file.DeleteEntry(0);
  EXPECT_EQ(ReadFile(real), "B {\r\nb\r\n}\r\n");
  // Putting the new file in place of the link would cut its tie to the real file.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  file.RenameEntry(0, "Bee");
  EXPECT_EQ(ReadFile(real), "B {\r\nb\r\ndefault:\r\n  title=\"Bee\"\r\n}\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  const auto source = TEntryReader::CreateFromString("C {\r\nc\r\n}\r\n", 0);
  // An append has to reach the real file through the link just as a replacement does.
  file.SaveEntry(source->GetEntryData(0), TEntryCopyCompression::ecKeepCompression);
  EXPECT_EQ(ReadFile(real), "B {\r\nb\r\ndefault:\r\n  title=\"Bee\"\r\n}\r\n\r\nC {\r\nc\r\n}\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // Looks beside the real file, where no temporary file may remain.
  EXPECT_EQ(FilesIn(folder.Path() + "/real"), 1u);
}

TEST(EntryWriter, AFailedAppendLeavesNoFragment) {
  TScratchFolder folder;
  // The two empty lines at the end matter: a failed append has to leave them as they were.
  const std::string before = "A {\r\na\r\n}\r\n\r\n\r\n";
  const std::string path = folder.Write("f.zpr", before);
  TEntryFile file(path, TEntryFileMode::efOpenExisting, 0);
  {
    // The file has 15 bytes, so the limit is 35: there is room for the append to begin, but not
    // for its body of 1000 bytes.
    const TFileSizeLimit limit(before.size() + 20);
    EXPECT_THROW(SaveText(file, std::string(1000, 'x'), "Big"), EEntryError);
  }
  EXPECT_EQ(ReadFile(path), before);
  // The collection must not list an entry that did not reach the file.
  EXPECT_EQ(file.Count(), 1);
}

TEST(EntryWriter, AFailedReplacementKeepsTheFile) {
  TScratchFolder folder;
  // B alone is longer than the limit below, so writing the file fails even without A.
  const std::string before = "A {\r\na\r\n}\r\n\r\nB {\r\n" + std::string(1000, 'b') + "\r\n}\r\n";
  const std::string path = folder.Write("f.zpr", before);
  TEntryFile file(path, TEntryFileMode::efOpenExisting, 0);
  {
    const TFileSizeLimit limit(100);  // below the new file's size
    EXPECT_THROW(file.DeleteEntry(0), EEntryError);
    // Index 0 still has to be A here, because the failed deletion leaves the list of entries
    // alone.
    EXPECT_THROW(file.RenameEntry(0, "Renamed"), EEntryError);
  }
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(file.Count(), 2);
  // The unfinished new file has to be gone as well.
  EXPECT_EQ(FilesIn(folder.Path()), 1u);
}

TEST(EntryWriter, SavingReplacingTakesThePlaceOfTheEntryOfThatIdentifier) {
  TScratchFolder folder;
  // Sky stands between two other entries, so that a replacement which moved it would show.
  const std::string path = folder.Write("f.zpr", "A {\r\na\r\n}\r\n\r\nSky {\r\nold\r\n}\r\n\r\nB {\r\nb\r\n}\r\n");
  TEntryFile file(path, TEntryFileMode::efOpenExisting, 0);
  const auto save = [&](std::string_view body, std::string_view identifier) {
    TMemoryStream stream;
    stream.WriteBuffer(body.data(), static_cast<std::int64_t>(body.size()));
    file.SaveEntryReplacing(stream, identifier, "", TEntrySaveCompression::ecUncompressed, TEntryKind::ekEntry);
  };
  // Case is ignored: the old entry is replaced where it stood, so it is no longer found first.
  save("new", "SKY");
  EXPECT_EQ(ReadFile(path), "A {\r\na\r\n}\r\n\r\nSKY {\r\nnew\r\n}\r\n\r\nB {\r\nb\r\n}\r\n");
  // A second save of the same entry, and the last entry of the file, leave one entry each.
  save("newer", "sky");
  save("bee", "B");
  EXPECT_EQ(ReadFile(path), "A {\r\na\r\n}\r\n\r\nsky {\r\nnewer\r\n}\r\n\r\nB {\r\nbee\r\n}\r\n");
  // A new identifier is appended.
  save("c", "C");
  EXPECT_EQ(file.Count(), 4);
  EXPECT_EQ(file.FindEntry("C"), 3);
  // A failed replacement keeps the file whole.
  const std::string before = ReadFile(path);
  {
    // The old file would fit under this limit, but the new one with its body of 1000 bytes does
    // not.
    const TFileSizeLimit limit(before.size() + 20);
    EXPECT_THROW(save(std::string(1000, 'x'), "A"), EEntryError);
  }
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(FilesIn(folder.Path()), 1u);
}

TEST(EntryWriter, SavingReplacingATitleRemovesEveryEntryOfThatTitleInOneSave) {
  TScratchFolder folder;
  // Gives the stored form of a titled entry, used for the input and the expected results alike.
  const auto titled = [](const std::string& id, const std::string& title) {
    return id + " {\r\nfractal:\r\n  title=\"" + title + "\"\r\n}\r\n";
  };
  const std::string path =
      folder.Write("f.zpr", titled("A", "Sky") + "\r\n" + titled("B", "Sea") + "\r\n" + titled("C", "SKY"));
  TEntryFile file(path, TEntryFileMode::efOpenExisting, 0);
  const auto save = [&](std::string_view identifier, std::string_view title) {
    // The body has no final line end. Saving adds it, so that the stored entry equals what titled
    // gives.
    const std::string body = "fractal:\r\n  title=\"" + std::string(title) + "\"";
    TMemoryStream stream;
    stream.WriteBuffer(body.data(), static_cast<std::int64_t>(body.size()));
    // With a title as the last argument, entries are replaced by title as well as by identifier.
    file.SaveEntryReplacing(stream, identifier, "", TEntrySaveCompression::ecUncompressed, TEntryKind::ekEntry, title);
  };
  // Both entries titled "Sky" go, each with the free text after it, and the new one ends the file.
  save("Sky", "Sky");
  // Case is ignored, so C goes along with A. Here the new entry ends up behind B instead of in an
  // old entry's place.
  EXPECT_EQ(ReadFile(path), titled("B", "Sea") + "\r\n" + titled("Sky", "Sky"));
  // An entry of the identifier goes too.
  save("B", "Dune");
  // B is matched by its identifier, although its title was Sea and not Dune.
  EXPECT_EQ(ReadFile(path), titled("Sky", "Sky") + "\r\n" + titled("B", "Dune"));
  // A title nobody has appends.
  save("D", "Dust");
  EXPECT_EQ(file.Count(), 3);
  EXPECT_EQ(FilesIn(folder.Path()), 1u);
}

class TTestEmbeddedWriter : public TEmbeddedEntryWriter {
 public:
  using TEmbeddedEntryWriter::TEmbeddedEntryWriter;

 protected:
  // Joins the file and entry names into the identifier an entry is stored under. The prefix keeps
  // a class apart from an ordinary entry of the same names.
  std::string GetEntryName(std::string_view FileName, std::string_view Entry, TEntryKind Kind) override {
    return std::string(Kind == TEntryKind::ekClass ? "class-" : "") + std::string(FileName) + "-" +
           std::string(Entry);
  }
};

TEST(EmbeddedEntryWriter, WritesEachEntryOnceAndReplacesOlderCopies) {
  TEntryWriter collection;
  // This is the name GetEntryName gives to Mandel of lib.zfm, so the entry counts as an older copy
  // and is replaced.
  SaveText(collection, "old\r\n", "lib.zfm-Mandel");
  SaveText(collection, "keep\r\n", "Other");
  TTestEmbeddedWriter writer(collection, TEntrySaveCompression::ecUncompressed);
  writer.WriteEntry("lib.zfm", "Mandel", "z = z^2\r\n", "", TEntryKind::ekEntry);
  // Differs only in case from the entry just written, so it is the same one and the first body
  // stays.
  writer.WriteEntry("LIB.ZFM", "MANDEL", "ignored\r\n", "", TEntryKind::ekEntry);
  writer.WriteEntry("base.zlb", "Base", "class body\r\n", "x.zlb:Root", TEntryKind::ekClass);
  // An entry without a file name is not written.
  writer.WriteEntry("", "Nameless", "skipped\r\n", "", TEntryKind::ekEntry);
  EXPECT_EQ(collection.GetAsText(),
            "Other {\r\nkeep\r\n}\r\n\r\nlib.zfm-Mandel {\r\nz = z^2\r\n}\r\n\r\n"
            "class-base.zlb-Base(x.zlb:Root) {\r\nclass body\r\n}\r\n");
  // The class is stored as an ordinary entry: "class-base.zlb-Base" is one identifier, so its
  // header has no class word.
  EXPECT_EQ(collection.GetEntryData(2).Kind(), TEntryKind::ekEntry);
}

TEST(EntryTitle, RewritesTheTitleSetting) {
  using TLines = std::vector<std::string>;
  // Each case holds a body line by line, without line ends. A quoted value that closes on its line
  // is changed where it stands. Otherwise the title gets a line of its own, and text left over
  // from the old line moves below it, as x=1 and smooth=yes do.
  const struct {
    TLines Before;
    TLines After;
  } cases[] = {
      // the quoted value alone changes, comments and other settings stay
      {{"default:", "  title = \"Old\" ; note", "  rating=average"}, {"default:", "  title = \"New\" ; note", "  rating=average"}},
      {{"fractal: title=\"Old\" x=1"}, {"fractal: title=\"New\" x=1"}},
      // FRACTAL is preferred to DEFAULT on one line; the label may stand anywhere on its line
      {{"x default: fractal:", "  title=\"Old\""}, {"x default: fractal:", "  title=\"New\""}},
      // a title in a comment is no title: one is inserted after the label
      {{"Fractal:", "; title=\"Old\"", "layer:", "  title=\"Layer\""},
       {"Fractal:", "  title=\"New\"", "; title=\"Old\"", "layer:", "  title=\"Layer\""}},
      // a line with a colon ends the section even when it holds a title
      {{"gradient: smooth=yes", "opacity: title=\"O\""}, {"gradient:", "  title=\"New\"", " smooth=yes", "opacity: title=\"O\""}},
      // a value continued over lines
      {{"default:", "  title=\"One \\", "   two \\", "   three\" x=1", "y=2"}, {"default:", "  title=\"New\"", " x=1", "y=2"}},
      {{"default:", "  title=\"One \\", "   two\"  ", "y=2"}, {"default:", "  title=\"New\"", "y=2"}},
      // an unclosed value on its line
      {{"default:", "  title=\"Open", "y=2"}, {"default:", "  title=\"New\"", "y=2"}},
      // no title section at all
      {{"init:", "  z=0"}, {"init:", "  z=0", "default:", "  title=\"New\""}},
      {{}, {"default:", "  title=\"New\""}},
  };
  for (const auto& c : cases) {
    // RewriteEntryTitle changes the lines in place, so it is given a copy.
    TLines lines = c.Before;
    RewriteEntryTitle(lines, "New");
    EXPECT_EQ(lines, c.After) << c.Before.front();
  }
  TLines quoted = {"default:"};
  RewriteEntryTitle(quoted, "Say \"hi\"");
  // Quotes are taken out of the new title, as one of them would end the quoted value early.
  EXPECT_EQ(quoted, (TLines{"default:", "  title=\"Say hi\""}));
}

}  // namespace
}  // namespace zt
