/*
 * Exercises saves that leave the old contents in place until a commit, together with the memory,
 * large-block and ANSI text helpers. In fmCreate mode the bytes go to a temporary file beside the
 * target; Commit renames it over the target, and a stream destroyed without a commit removes it.
 * The tests therefore check both the target's contents and the number of entries in the folder,
 * where a leftover would show. Cases that need a killed process, a size limit or fewer rights run
 * in a child, so the test runner keeps its own state.
 */
#include "foundation/streams/SafeFileStream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include "foundation/tests/TestEnvironment.h"
#include "platform/tests/ChildProcess.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// The iterator skips "." and "..", so a folder holding one file counts as 1.
std::size_t EntryCount(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(SafeFileStream, TargetChangesOnlyAtTheCommit) {
  const test::TScratchFolder scratch;
  const std::string target = scratch.Write("a.zpr", "old");
  {
    TSafeFileStream stream(target, TFileMode::fmCreate);
    EXPECT_EQ(stream.OriginalFile(), target);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // name begins with the prefix. Being in the target's own folder keeps the rename within one
    // file system.
    EXPECT_EQ(stream.NewFile().rfind(scratch.Path("a.$"), 0), 0u) << stream.NewFile();
    stream.WriteBuffer("new", 3);
    EXPECT_EQ(test::ReadFile(target), "old");
    // The bytes can be read from the temporary file before the commit, so WriteBuffer does not
    // hold them back in memory.
    EXPECT_EQ(test::ReadFile(stream.NewFile()), "new");
    stream.Commit();
  }
  EXPECT_EQ(test::ReadFile(target), "new");
  EXPECT_EQ(EntryCount(scratch.Path()), 1u);
}

TEST(SafeFileStream, SavingThroughALinkKeepsTheLink) {
  const test::TScratchFolder scratch;
  const std::string real = scratch.Write("real.zpr", "old");
  const std::string link = scratch.Path("link.zpr");
  // The link is relative, so its target has to be resolved against the link's folder. Renaming
  // over the link's own name would replace the link with a plain file and leave real.zpr old.
  fs::create_symlink("real.zpr", link);
  {
    TSafeFileStream stream(link, TFileMode::fmCreate);
    stream.WriteBuffer("new", 3);
    stream.Commit();
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(test::ReadFile(real), "new");
  EXPECT_EQ(EntryCount(scratch.Path()), 2u);
}

TEST(SafeFileStream, AStreamGivenUpLeavesTheTargetAlone) {
  const test::TScratchFolder scratch;
  const std::string target = scratch.Write("a.zpr", "old");
  try {
    TSafeFileStream stream(target, TFileMode::fmCreate);
    stream.WriteBuffer("half", 4);
    // The exception destroys the stream on its way out, before any Commit; that destruction has to
    // remove the temporary file.
    throw std::runtime_error("the writer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(test::ReadFile(target), "old");
  EXPECT_EQ(EntryCount(scratch.Path()), 1u);
}

TEST(SafeFileStream, OtherModesOpenTheFileItself) {
  const test::TScratchFolder scratch;
  const std::string target = scratch.Write("a.zpr", "abc");
  TSafeFileStream stream(target, TFileMode::fmOpenReadWrite);
  // Without a temporary file there is no original to report, and NewFile names the opened file
  // itself. Writes change it at once, without the protection of a commit.
  EXPECT_EQ(stream.OriginalFile(), "");
  EXPECT_EQ(stream.NewFile(), target);
  // Without this seek the "d" would replace the "a" instead of being added at the end.
  stream.Seek(0, TSeekOrigin::soEnd);
  stream.WriteBuffer("d", 1);
  stream.Commit();  // nothing to do
  EXPECT_EQ(test::ReadFile(target), "abcd");
}

TEST(SafeFileStream, FailuresKeepTheOldFile) {
  const test::TScratchFolder scratch;
  const std::string target = scratch.Write("a.zpr", "old");
  // A read-only folder: the temporary file cannot be made (checked as a user without root's rights).
  fs::permissions(scratch.Path(), fs::perms(0555));
  // Root is not held back by permission bits, hence the child with fewer rights. Its return value
  // is the verdict: 0 when the expected exception came, 1 when none did.
  EXPECT_EQ(test::RunInChild(
                [&] {
                  try {
                    TSafeFileStream stream(target, TFileMode::fmCreate);
                  } catch (const EFOpenError&) {
                    return 0;
                  }
                  return 1;
                },
                true),
            0);
  // The steps below create files here again, and clearing the scratch folder needs write
  // permission as well.
  fs::permissions(scratch.Path(), fs::perms::owner_all);
  // A write that fails part way (the file size limit).
  EXPECT_EQ(test::RunInChild([&] {
              // By default this signal ends the process. When it is ignored, the write past the
              // limit fails with an error that can become an EWriteError.
              std::signal(SIGXFSZ, SIG_IGN);
              // Soft and hard limit are both 2 bytes, so at most 2 of the 11 bytes below can be
              // written.
              const rlimit limit{2, 2};
              ::setrlimit(RLIMIT_FSIZE, &limit);
              try {
                TSafeFileStream stream(target, TFileMode::fmCreate);
                stream.WriteBuffer("new content", 11);
                stream.Commit();
              } catch (const EWriteError&) {
                return 0;
              }
              return 1;
            }),
            0);
  // A rename that fails: the target is a folder now.
  const std::string folderTarget = scratch.Path("folder.zpr");
  // A file cannot be renamed over a folder, yet a temporary file can still be made beside it, so
  // the error appears only at the commit.
  fs::create_directory(folderTarget);
  TSafeFileStream stream(folderTarget, TFileMode::fmCreate);
  stream.WriteBuffer("x", 1);
  try {
    stream.Commit();
    ADD_FAILURE();
  } catch (const EWriteError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Could not save file: " + folderTarget, 0), 0u) << e.what();
  }
  EXPECT_TRUE(fs::is_directory(folderTarget));
  EXPECT_EQ(test::ReadFile(target), "old");
  // The two entries are a.zpr and folder.zpr. The stream is still alive here, so the failed Commit
  // itself must have removed the temporary file, not the destructor.
  EXPECT_EQ(EntryCount(scratch.Path()), 2u);  // no temporary file left behind
}

// A save killed before its rename leaves its temporary file; the next save of the file removes it, while the
// temporary file of a save still being written stays (its stream holds the writer's lock).
TEST(SafeFileStream, TheNextSaveRemovesWhatAKilledSaveLeft) {
  const test::TScratchFolder scratch;
  const std::string target = scratch.Write("test.zfm", "old");
  const pid_t killed = test::StartChild([&] {
    TSafeFileStream stream(target, TFileMode::fmCreate);
    // SIGKILL gives the destructor no chance to run, so the half-written temporary file stays
    // behind, as after a crash.
    stream.WriteBuffer("half", 4);
    ::raise(SIGKILL);
    return 0;
  });
  // Here -1 stands for a child that was ended by a signal instead of returning.
  EXPECT_EQ(test::WaitForChild(killed), -1);
  ASSERT_EQ(EntryCount(scratch.Path()), 2u);
  TSafeFileStream running(target, TFileMode::fmCreate);
  EXPECT_EQ(EntryCount(scratch.Path()), 2u);  // the killed save's file went, the running one's came
  running.WriteBuffer("first", 5);
  {
    // Opening a second save also looks for leftovers, and must pass over the file that the first
    // one still has open.
    TSafeFileStream second(target, TFileMode::fmCreate);
    second.WriteBuffer("second", 6);
    EXPECT_TRUE(fs::exists(running.NewFile()));
    second.Commit();
  }
  // The last commit wins: the target held "second" until this rename put "first" in its place.
  running.Commit();
  EXPECT_EQ(test::ReadFile(target), "first");
  EXPECT_EQ(EntryCount(scratch.Path()), 1u);
}

// The program's own files by a predictable name refuse a link at the name, for reading and for saving.
TEST(SafeFileStream, AStreamThatRefusesLinksNeverReachesWhatALinkNames) {
  const test::TScratchFolder scratch;
  const std::string victim = scratch.Write("victim.txt", "keep");
  const std::string link = scratch.Path("0001-FFFFF.zdr");
  fs::create_symlink(victim, link);
  constexpr auto kRefuse = TFileStream::TLinkAtName::lnRefuse;
  // Creating through the link would empty the victim and reading would hand out its contents, so
  // both stream classes have to refuse before they touch it.
  EXPECT_THROW(TSafeFileStream(link, TFileMode::fmCreate, kRefuse), EFOpenError);
  EXPECT_THROW(TSafeFileStream(link, TFileMode::fmOpenRead, kRefuse), EFOpenError);
  EXPECT_THROW(TFileStream(link, TFileMode::fmCreate, kRefuse), EFOpenError);
  EXPECT_THROW(TFileStream(link, TFileMode::fmOpenReadWrite, kRefuse), EFOpenError);
  EXPECT_EQ(test::ReadFile(victim), "keep");
  EXPECT_EQ(EntryCount(scratch.Path()), 2u);
}

TEST(AccessMemoryStream, ReadsAndWritesForeignMemoryWithoutGrowing) {
  // The stream is told of 4 of the 6 bytes; "e" and "f" lie behind its end and would show an
  // overrun.
  char memory[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  TAccessMemoryStream stream(memory, 4);
  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  // Read and Write report a short count instead of throwing. From position 3 of 4 there is room
  // for "X" alone.
  EXPECT_EQ(stream.Write("XYZ", 3), 1);  // only one byte fits
  EXPECT_EQ(stream.Position(), 4);
  EXPECT_EQ(stream.Write("Q", 1), 0);
  EXPECT_EQ(std::string(memory, 6), "abcXef");
  // A position behind the end is allowed, and transfers there move 0 bytes; a position before the
  // start is refused.
  stream.SetPosition(10);
  EXPECT_EQ(stream.Read(buffer, 1), 0);
  EXPECT_EQ(stream.Write("Q", 1), 0);
  EXPECT_THROW(stream.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
}

// Counts the pieces a large transfer is cut into without moving gigabytes.
class TCountingStream : public TStream {
 public:
  // Claiming the full count makes the caller move on to its next piece, so Pieces records how the
  // transfer was cut.
  std::int64_t Read(void*, std::int64_t count) override { return Record(count); }
  std::int64_t Write(const void*, std::int64_t count) override { return Record(count); }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return 0; }
  std::vector<std::int64_t> Pieces;

 private:
  std::int64_t Record(std::int64_t count) {
    Pieces.push_back(count);
    return count;
  }
};

TEST(LargeBuffer, MovesBlocksInPiecesOfAtMostOneGigabyte) {
  TCountingStream stream;
  char byte = 0;  // the counting stream never touches the buffer
  // Two full pieces and a rest of 5 are expected. The later read of 7 fits into a single piece.
  WriteLargeBuffer(stream, &byte, 2 * kLargeBufferPiece + 5);
  ReadLargeBuffer(stream, &byte, 7);
  EXPECT_EQ(stream.Pieces, (std::vector<std::int64_t>{kLargeBufferPiece, kLargeBufferPiece, 5, 7}));

  char data[3] = {1, 2, 3};
  TAccessMemoryStream memory(data, 3);
  // One byte more than the memory holds: a short read has to end as an error, not as a partly
  // filled buffer.
  EXPECT_THROW(ReadLargeBuffer(memory, data, 4), EReadError);
}

TEST(AnsiText, ConvertsAtTheStream) {
  TMemoryStream stream;
  // The text is UTF-8 in memory and one byte per character on the stream; a character without a
  // place in the ANSI set becomes "?".
  WriteAnsiText(stream, "caf\xC3\xA9 \xE2\x82\xAC 5 \xE4\xB8\xAD");  // é, the euro sign and a character it lacks
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())),
            "caf\xE9 \x80 5 ?");
  stream.SetPosition(0);
  // The count is in stream bytes, not UTF-8 bytes: 6 are read and give 9 bytes of text. Of the 10
  // written, 4 remain, so asking for 10 more fails.
  EXPECT_EQ(ReadAnsiText(stream, 6), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_THROW(ReadAnsiText(stream, 10), EReadError);
}

}  // namespace
}  // namespace zt
