/*
 * Checks memory and file streams through the interface they share: writing, reading, seeking,
 * resizing, copying and the errors raised. A stream has one position that reads and writes both
 * move, so a test seeks back before it reads what it wrote. The file tests write in the temp
 * folder, close the stream by leaving its block and reopen the file by name. They remove their
 * files themselves at the end of the test.
 */
#include "foundation/streams/Stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace zt {
namespace {

// The process id keeps simultaneous runs apart; within one run, each test needs its own tag.
std::string TempFileName(const char* tag) {
  return (std::filesystem::temp_directory_path() /
          ("zt_stream_" + std::string(tag) + "_" + std::to_string(::getpid())))
      .string();
}

TEST(MemoryStream, ReadsWritesAndSeeks) {
  TMemoryStream s;
  s.WriteBuffer("hello world", 11);
  EXPECT_EQ(s.Size(), 11);
  EXPECT_EQ(s.Position(), 11);
  s.SetPosition(6);
  char buf[8] = {};
  // Only 5 bytes lie between position 6 and size 11, so Read returns a short count, and 0 once at
  // the end, instead of raising.
  EXPECT_EQ(s.Read(buf, 8), 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(s.Read(buf, 8), 0);
  EXPECT_EQ(s.Seek(-5, TSeekOrigin::soEnd), 6);
  EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
}

TEST(MemoryStream, WritingBeyondTheEndFillsWithZeros) {
  TMemoryStream s;
  s.Seek(4, TSeekOrigin::soBeginning);
  s.WriteBuffer("x", 1);
  ASSERT_EQ(s.Size(), 5);
  EXPECT_EQ(s.Bytes(), (std::vector<std::uint8_t>{0, 0, 0, 0, 'x'}));
  s.SetSize(2);
  // Shrinking from 5 bytes to 2 pulls the position back from 5 to the new end.
  EXPECT_EQ(s.Position(), 2);
}

TEST(MemoryStream, ShortReadBufferRaisesReadError) {
  TMemoryStream s;
  s.WriteBuffer("ab", 2);
  s.SetPosition(0);
  char buf[3];
  // Where Read would return 2, ReadBuffer insists on the full 3 bytes.
  EXPECT_THROW(s.ReadBuffer(buf, 3), EReadError);
}

TEST(FileStream, WritesAndReadsBackAndCopies) {
  const std::string name = TempFileName("rw");
  std::vector<std::uint8_t> data(200000);
  // The values wrap at 256, so data[100] is 100 and data[256] is 0 again.
  std::iota(data.begin(), data.end(), 0);
  {
    TFileStream f(name, TFileMode::fmCreate);
    f.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(f.Size(), 200000);
  }
  {
    TFileStream f(name, TFileMode::fmOpenRead);
    f.Seek(100, TSeekOrigin::soBeginning);
    TMemoryStream m;
    EXPECT_EQ(m.CopyFrom(f, 1000), 1000);
    EXPECT_EQ(m.Bytes()[0], data[100]);
    // The source stands at 1100 by now, yet all 200000 bytes are copied from its start; they are
    // appended to the 1000 already in m.
    EXPECT_EQ(m.CopyFrom(f, 0), 200000);  // 0 means the whole source
    EXPECT_EQ(m.Size(), 201000);
    EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);  // opened for reading only
  }
  TMemoryStream m;
  m.LoadFromFile(name);
  EXPECT_EQ(m.Bytes(), data);
  {
    TFileStream f(name, TFileMode::fmOpenReadWrite);
    f.SetSize(10);
    EXPECT_EQ(f.Size(), 10);
  }
  std::remove(name.c_str());
}

TEST(FileStream, MissingFileRaisesOpenErrorNamingIt) {
  try {
    TFileStream f("/nonexistent-folder/x.bin", TFileMode::fmOpenRead);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot open file \"/nonexistent-folder/x.bin\""), std::string::npos);
  }
}

// A FIFO where a file was expected would block the open for good: every mode refuses it at once, by name.
TEST(FileStream, OnlyRegularFilesAreOpened) {
  const std::string fifo = TempFileName("fifo") + ".zfr";
  // A leftover of the same name would make mkfifo fail.
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const TFileMode mode :
       {TFileMode::fmOpenRead, TFileMode::fmOpenWrite, TFileMode::fmOpenReadWrite, TFileMode::fmCreate}) {
    try {
      TFileStream f(fifo, mode);
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + fifo + "\". Not a regular file"), std::string::npos) << e.what();
    }
  }
  std::remove(fifo.c_str());
  EXPECT_THROW(TFileStream(std::filesystem::temp_directory_path().string(), TFileMode::fmOpenRead), EFOpenError);
}

TEST(FileStream, PositionsBeyondFourGigabytes) {
  const std::string name = TempFileName("big");
  // Cut to 32 bits, this position would become 17.
  constexpr std::int64_t kFar = (std::int64_t{1} << 32) + 17;  // sparse: no real disk use
  {
    TFileStream f(name, TFileMode::fmCreate);
    f.Seek(kFar, TSeekOrigin::soBeginning);
    f.WriteBuffer("z", 1);
    EXPECT_EQ(f.Position(), kFar + 1);
    EXPECT_EQ(f.Size(), kFar + 1);
  }
  TFileStream f(name, TFileMode::fmOpenRead);
  // The size is kFar + 1, so one byte before the end is the 'z'.
  EXPECT_EQ(f.Seek(-1, TSeekOrigin::soEnd), kFar);
  char c = 0;
  f.ReadBuffer(&c, 1);
  EXPECT_EQ(c, 'z');
  std::remove(name.c_str());
}

}  // namespace
}  // namespace zt
