// Hand-made bundles with valid checksums, so that every check past the checksum is reached: names that would
// leave the destination, sizes that would loop or overflow, decompression bombs, impossible dates and links
// planted in the destination. Each case runs in a child process under a memory and time limit.

#include <gtest/gtest.h>

#include <cmath>
#include <climits>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

#include "foundation/streams/Checksum.h"
#include "foundation/streams/ZlibStream.h"
#include "installer/Installer.h"
#include "installer/tests/CraftedBundle.h"
#include "installer/tests/InstallerTestTools.h"

namespace zt {
namespace {

using test::TBytes;
using test::TScratchFolder;

constexpr std::int32_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();

// What a case expects of opening and of installing the bundle.
enum class TOutcome { Corrupted, InstallCorrupted, Fine };

// Turns a throw into its message, so that a case can compare one string for success and failure
// alike. Anything not derived from std::exception passes through to the caller.
std::string Outcome(const std::function<void()>& action) {
  try {
    action();
    return "fine";
  } catch (const std::exception& error) {
    return error.what();
  }
}

// Each test gets its own scratch folder with a program file in bin, the bundle beside it as
// Setup.dat, and an "outside" folder that stands for everything an installation must not touch.
class CraftedBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(FScratch.Path("bin"));
    std::filesystem::create_directories(FScratch.Path("outside"));
    // A file with known content, so that both a new file in "outside" and a write through a link
    // to this one can be noticed.
    std::ofstream(FScratch.Path("outside/keep.txt")) << "keep";
    std::ofstream(FScratch.Path("bin/Setup")) << "stand-in";
  }

  std::string Program() const { return FScratch.Path("bin/Setup"); }
  void Write(const TBytes& bundle) const { test::WriteBytes(FScratch.Path("bin/Setup.dat"), bundle); }

  // Runs Check in a child process under a memory and time limit; true when it returned true.
  static bool Contained(const std::function<bool()>& check) {
    // Exit status 0 stands for true, so a child that crashes or is stopped at a limit counts as
    // false. The check works on the child's copy of memory: files it writes remain, but variables
    // it changes do not reach the test.
    return test::RunContained([&] { return check() ? 0 : 1; }) == 0;
  }

  TScratchFolder FScratch;
};

TEST_F(CraftedBundleTest, RefusesOrHandlesEveryCraftedListing) {
  using test::Entry;
  using test::FileEntry;
  using test::Folder;
  using test::Terminator;
  const TBytes smallFile = FileEntry("ok.txt", "fine");
  // Each turn wraps the listing so far in a folder "d" and adds the terminator of the listing
  // around it. With 76-byte headers, nested(0) is 76 bytes and each level adds 152, so nested(2)
  // has 380. The result already ends with its terminator, which is why the cases below pass it to
  // Bundle alone.
  const auto nested = [&](int levels) {
    TBytes listing = Terminator();
    for (int level = 0; level < levels; ++level) listing = test::Concat({Folder("d", listing), Terminator()});
    return listing;
  };
  TBytes bomb = test::Compressed(std::string(1 << 20, '\0'));
  // The content size is true and only the uncompressed size lies: 10 bytes declared for data that
  // inflates to 1 MiB. The listing can therefore be read, and the mismatch appears only when the
  // file is unpacked.
  const TBytes bombEntry = test::Concat({Entry("bomb", static_cast<std::int32_t>(bomb.size()), 10), bomb});
  const std::string someText = "some data that is long enough to be cut in two";
  const TBytes someData = test::Compressed(someText);
  // The content size equals the halved data, so the next entry is found where it should be and
  // only the inflating can fail.
  const TBytes cutEntry = test::Concat({Entry("cut", static_cast<std::int32_t>(someData.size() / 2), 47),
                                        TBytes(someData.begin(), someData.begin() + someData.size() / 2)});

  // The content of a file with one byte of its zlib data changed (counted from the end when negative).
  const auto damagedEntry = [&](int offset) {
    TBytes data = someData;
    // For -1 the sum wraps to size - 1, the last byte of the check sum that ends the zlib data,
    // and 0 picks the first header byte. The exclusive or with a nonzero value is certain to
    // change the byte.
    data[offset >= 0 ? offset : data.size() + offset] ^= 0x5A;
    return test::Concat({Entry("damaged", static_cast<std::int32_t>(data.size()), std::ssize(someText)), data});
  };

  // Corrupted means that the constructor already refuses the bundle. InstallCorrupted means that
  // the listing opens well and the same message comes from InstallFiles, which is where faults
  // inside the file data show.
  struct TCase {
    const char* Description;
    TBytes Bundle;
    TOutcome Expected;
  };
  // Some sizes are picked to sit on an edge. A content size of -76 cancels the 76-byte header, so
  // a reader that simply added both would stay on the same entry for ever. A folder of 75 bytes is
  // one short of holding its terminator. "inner" claims 200 bytes where its parent has 76 left
  // after its header. The nesting cases lie on both sides of kMaxFolderDepth.
  const std::vector<TCase> cases = {
      {"a sound bundle", test::Bundle({smallFile, Terminator()}), TOutcome::Fine},
      {"name ..", test::Bundle({FileEntry("..", "x"), Terminator()}), TOutcome::Corrupted},
      {"name .", test::Bundle({Folder(".", Terminator()), Terminator()}), TOutcome::Corrupted},
      {"absolute name", test::Bundle({FileEntry("/etc/evil", "x"), Terminator()}), TOutcome::Corrupted},
      {"name with a slash", test::Bundle({FileEntry("a/b", "x"), Terminator()}), TOutcome::Corrupted},
      {"name with a backslash", test::Bundle({FileEntry("..\\b", "x"), Terminator()}), TOutcome::Corrupted},
      {"name with a NUL", test::Bundle({FileEntry(std::string("a\0b", 3), "x"), Terminator()}), TOutcome::Corrupted},
      {"name with a line feed", test::Bundle({FileEntry("a\nb", "x"), Terminator()}), TOutcome::Corrupted},
      {"name with a carriage return", test::Bundle({Folder("a\r", Terminator()), Terminator()}), TOutcome::Corrupted},
      {"name length 68", test::Bundle({test::WithNameLength(smallFile, 68), Terminator()}), TOutcome::Corrupted},
      {"one name twice in a folder",
       test::Bundle({Folder("d", test::Concat({FileEntry("a", "x"), FileEntry("b", "y"), FileEntry("a", "z"),
                                               Terminator()})),
                     Terminator()}),
       TOutcome::Corrupted},
      {"a file and a folder of one name", test::Bundle({smallFile, Folder("ok.txt", Terminator()), Terminator()}),
       TOutcome::Corrupted},
      {"content size -76", test::Bundle({Entry("loop", -76, 5), Terminator()}), TOutcome::Corrupted},
      {"uncompressed size -2", test::Bundle({Entry("odd", 0, -2), Terminator()}), TOutcome::Corrupted},
      {"folder under 76 bytes", test::Bundle({Entry("f", 75, -1), TBytes(75, 0), Terminator()}), TOutcome::Corrupted},
      {"folder past its parent's end",
       test::Bundle({Folder("outer", test::Concat({Entry("inner", 200, -1), Terminator()})), Terminator()}),
       TOutcome::Corrupted},
      {"nesting 65 deep", test::Bundle({nested(kMaxFolderDepth + 1)}), TOutcome::Corrupted},
      {"nesting 64 deep", test::Bundle({nested(kMaxFolderDepth)}), TOutcome::Fine},
      {"checked length beyond the terminator", test::Bundle({smallFile, Terminator(), TBytes(10, 0)}),
       TOutcome::Corrupted},
      {"checked length before the terminator's end", test::WithCheckedLength(test::Bundle({smallFile, Terminator()}), -1),
       TOutcome::Corrupted},
      {"checked length past the source", test::WithCheckedLength(test::Bundle({smallFile, Terminator()}), 100),
       TOutcome::Corrupted},
      {"negative checked length with the checksum of nothing", test::NegativeCheckedLength(), TOutcome::Corrupted},
      {"file inflating past its size", test::Bundle({bombEntry, Terminator()}), TOutcome::InstallCorrupted},
      {"zlib data cut short by the content size", test::Bundle({cutEntry, Terminator()}), TOutcome::InstallCorrupted},
      {"damaged zlib header", test::Bundle({damagedEntry(0), Terminator()}), TOutcome::InstallCorrupted},
      {"damaged zlib check sum", test::Bundle({damagedEntry(-1), Terminator()}), TOutcome::InstallCorrupted},
      {"file of 2^31 - 1 bytes without data", test::Bundle({Entry("huge", 0, kMaxInt32), Terminator()}),
       TOutcome::InstallCorrupted},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Description);
    Write(c.Bundle);
    // Taken anew for each case, so that a change is blamed on the case that made it.
    const std::string before = test::TreeListing(FScratch.Path("outside"));
    const std::string prefix = FScratch.Path("prefix");
    EXPECT_TRUE(Contained([&] {
      // This first installer exists only to see whether opening throws. It is gone again before
      // the next one opens the same bundle for the installation.
      const std::string opened = Outcome([&] { TInstaller installer("", Program()); });
      if (c.Expected == TOutcome::Corrupted) return opened == kCorruptedMessage;
      // The child hands back no more than a yes or no, so the reason is printed here; the comma
      // expression then yields false.
      if (opened != "fine") return std::fprintf(stderr, "open: %s\n", opened.c_str()), false;
      TInstaller installer("", Program());
      const std::string installed = Outcome([&] { installer.InstallFiles(prefix); });
      const std::string expected = c.Expected == TOutcome::Fine ? "fine" : kCorruptedMessage;
      if (installed != expected) std::fprintf(stderr, "install: %s\n", installed.c_str());
      return installed == expected;
    }));
    // Checked in the parent after the child has ended, so it also holds for a child that died half
    // way.
    EXPECT_EQ(test::TreeListing(FScratch.Path("outside")), before);
    // Without this, the files of one case would already stand in the destination of the next.
    std::filesystem::remove_all(prefix);
  }
}

TEST_F(CraftedBundleTest, LooseFilesAndSizesNeverAllocateWhatTheyDeclare) {
  const TBytes data = test::Compressed("abc");
  // "Setup.ini" carries a few bytes of data but declares 2^31 - 1, and the three files in "Big"
  // declare 1 GiB each with no data at all. Code that reserved memory by the declared size would
  // have to do so under the child's memory limit.
  Write(test::Bundle({test::Entry("Setup.ini", static_cast<std::int32_t>(data.size()), kMaxInt32), data,
                      test::Folder("Big", test::Concat({test::Entry("a", 0, 1 << 30), test::Entry("b", 0, 1 << 30),
                                                        test::Entry("c", 0, 1 << 30), test::Terminator()})),
                      test::Terminator()}));
  EXPECT_TRUE(Contained([&] {
    TInstaller installer("", Program());
    const bool refused = Outcome([&] { installer.GetFileStream("Setup.ini"); }) != "fine";
    // The declared sizes are added up without unpacking anything. Their sum is 3 * 2^30 =
    // 3221225472, which does not fit into 32 signed bits, so the space has to be counted in 64.
    return refused && installer.GetComponentSpace("Big") == std::int64_t{3} << 30;
  }));
}

TEST_F(CraftedBundleTest, DatesNoFileCanCarryLeaveTheTimeOfWriting) {
  // Not a number, infinite, zero, far out of range both ways, and the first day past the upper
  // bound. For each of them FileTime is 0.
  for (const double date : {std::nan(""), std::numeric_limits<double>::infinity(), 0.0, 1e300, -1e300,
                            EncodeDate(2108, 1, 1)}) {
    SCOPED_TRACE(date);
    Write(test::Bundle({test::FileEntry("a.txt", "x"), test::Terminator()}, date));
    TInstaller installer("", Program());
    EXPECT_EQ(installer.FileTime(), 0u);
    installer.InstallFiles(FScratch.Path("prefix"));
    struct stat info {};
    ASSERT_EQ(::stat(FScratch.Path("prefix/a.txt").c_str(), &info), 0);
    // The installed file must carry about the current time. The margin of 60 seconds allows for a
    // slow run.
    EXPECT_LT(std::abs(info.st_mtime - std::time(nullptr)), 60);
    std::filesystem::remove_all(FScratch.Path("prefix"));
  }
  // The last day that still gives a file time; 2108-01-01 in the loop above is one day later and
  // gives none.
  Write(test::Bundle({test::FileEntry("a.txt", "x"), test::Terminator()}, EncodeDate(2107, 12, 31)));
  EXPECT_NE(TInstaller("", Program()).FileTime(), 0u);
}

TEST_F(CraftedBundleTest, LinksPlantedInTheDestinationAreNeverFollowed) {
  const std::string prefix = FScratch.Path("prefix");
  const std::string outside = FScratch.Path("outside");
  std::filesystem::create_directories(prefix);
  std::filesystem::create_directory_symlink(outside, prefix + "/sub");          // where a folder belongs
  std::filesystem::create_symlink(outside + "/keep.txt", prefix + "/x.txt");    // at a file's name
  std::filesystem::create_symlink(outside + "/absent.txt", prefix + "/y.txt");  // dangling, at a file's name
  Write(test::Bundle({test::Folder("sub", test::Concat({test::FileEntry("planted.txt", "evil"), test::Terminator()})),
                      test::FileEntry("x.txt", "new"), test::FileEntry("y.txt", "new"), test::Terminator()}));

  TInstaller installer("", Program());
  std::vector<std::string> failed;
  // Refusing the retry ends the installation at the first failure. That matters for what follows:
  // x.txt and y.txt must still be links when the next two installers meet them.
  installer.OnException = [&](TInstaller&, const std::exception&, const std::string& fileName, bool& retry) {
    failed.push_back(fileName);
    retry = false;
  };
  EXPECT_NE(Outcome([&] { installer.InstallFiles(prefix); }), "fine");  // the planted folder fails
  // Exactly one report, naming the folder with its trailing slash and not the file inside it.
  EXPECT_EQ(failed, std::vector<std::string>{prefix + "/sub/"});
  EXPECT_FALSE(std::filesystem::exists(outside + "/planted.txt"));

  TInstaller keeping("", Program());
  keeping.SetOverwrite(false);
  // With Overwrite off, whatever stands at a name counts as existing, a dangling link too.
  std::filesystem::remove(prefix + "/sub");
  // Removing "sub" took away the link and not the folder it led to, so the folder can now be made
  // and the installation gets as far as the two files.
  keeping.InstallFiles(prefix);
  EXPECT_TRUE(std::filesystem::is_symlink(prefix + "/x.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink(prefix + "/y.txt"));

  TInstaller replacing("", Program());
  replacing.InstallFiles(prefix);
  EXPECT_FALSE(std::filesystem::is_symlink(prefix + "/x.txt"));
  // The link itself was replaced by a regular file. The next two checks show that its target kept
  // its text and that nothing was created through the dangling link.
  EXPECT_EQ(test::ReadFile(prefix + "/x.txt"), "new");
  EXPECT_EQ(test::ReadFile(outside + "/keep.txt"), "keep");
  EXPECT_FALSE(std::filesystem::exists(outside + "/absent.txt"));
}

TEST_F(CraftedBundleTest, ARenamedFileIsWrittenIntoTheFolderTheEngineHolds) {
  const std::string prefix = FScratch.Path("prefix");
  const std::string outside = FScratch.Path("outside");
  Write(test::Bundle({test::Folder("sub", test::Concat({test::FileEntry("Host.dll", "code"), test::Terminator()})),
                      test::Terminator()}));
  TInstaller installer("", Program());
  // The folder is swapped for a link between its creation and the file's write, and the file is renamed.
  installer.OnInstall = [&](TInstaller&, std::string& fileName, std::int32_t&) {
    // The real folder now goes by "moved", and the old path leads to "outside". Opening the file
    // by its full path would follow the link, while writing relative to the folder already held
    // ends up in "moved".
    std::filesystem::rename(prefix + "/sub", prefix + "/moved");
    std::filesystem::create_directory_symlink(outside, prefix + "/sub");
    fileName = prefix + "/sub/Host (64-bit).dll";
  };
  installer.InstallFiles(prefix);
  EXPECT_FALSE(std::filesystem::exists(outside + "/Host (64-bit).dll"));
  EXPECT_EQ(test::ReadFile(prefix + "/moved/Host (64-bit).dll"), "code");

  // A rename may change the name only, never the folder.
  TInstaller moving("", Program());
  moving.OnInstall = [&](TInstaller&, std::string& fileName, std::int32_t&) { fileName = outside + "/Host.dll"; };
  // Takes away the link left by the first installation, so that the refusal below can only come
  // from the changed folder.
  std::filesystem::remove(prefix + "/sub");
  EXPECT_NE(Outcome([&] { moving.InstallFiles(prefix); }), "fine");
  EXPECT_FALSE(std::filesystem::exists(outside + "/Host.dll"));
}

TEST_F(CraftedBundleTest, AFolderThatCannotBeMadeIsReportedAndRetried) {
  const std::string prefix = FScratch.Path("prefix");
  std::filesystem::create_directories(prefix);
  // A regular file at the folder's name makes creating the folder fail.
  std::ofstream(prefix + "/sub") << "in the way";
  Write(test::Bundle({test::Folder("sub", test::Concat({test::FileEntry("a.txt", "a"), test::Terminator()})),
                      test::Terminator()}));
  TInstaller installer("", Program());
  std::vector<std::string> failed;
  installer.OnException = [&](TInstaller&, const std::exception& error, const std::string& fileName, bool& retry) {
    failed.push_back(fileName + ": " + error.what());
    std::filesystem::remove(prefix + "/sub");  // the user moves the obstacle away and retries, once
    // Only the first failure is retried. A second one would end the installation with an exception
    // instead of asking for ever.
    retry = failed.size() == 1;
  };
  installer.InstallFiles(prefix);
  EXPECT_EQ(failed, std::vector<std::string>{prefix + "/sub/: Cannot create the folder \"" + prefix +
                                             "/sub/\". File exists"});
  EXPECT_EQ(test::ReadFile(prefix + "/sub/a.txt"), "a");
  // The log marks an installed file with "F" before its full path, and the retried file is its
  // last line.
  EXPECT_EQ(installer.Log().back(), "F" + prefix + "/sub/a.txt");
  // The destination itself too.
  const std::string blocked = FScratch.Path("blocked");
  std::ofstream(blocked) << "in the way";
  failed.clear();
  installer.OnException = [&](TInstaller&, const std::exception& error, const std::string& fileName, bool& retry) {
    failed.push_back(fileName + ": " + error.what());
    std::filesystem::remove(blocked);
    retry = failed.size() == 1;
  };
  // The content of "sub" goes straight into the destination, so a.txt lands in "blocked" itself.
  // The obstacle is now the destination, and the system's reason changes from "File exists" to
  // "Not a directory".
  installer.InstallComponent("sub", blocked, 0);
  EXPECT_EQ(failed, std::vector<std::string>{blocked + "/: Cannot create the folder \"" + blocked +
                                             "/\". Not a directory"});
  EXPECT_EQ(test::ReadFile(blocked + "/a.txt"), "a");
}

TEST_F(CraftedBundleTest, RefusesTreesWhosePathsWouldPassThePathLimit) {
  // Nested folders of 63-byte names below the destination, and a file whose name makes the deepest path exactly
  // PathLength bytes long.
  const std::string prefix = FScratch.Path("prefix");
  const std::string dest = prefix + "/";
  // Together with "Deep" this makes 63 folders, within the depth that the reader accepts, so the
  // refusal below comes from the path length and not from the nesting.
  constexpr int kLevels = 62;
  const std::string level(63, 'f');
  const auto bundleOfPathLength = [&](std::size_t pathLength) {
    // Each level takes 63 bytes and a slash, 62 * 64 = 3968 in all. For a path of 4096 bytes, a
    // destination of 70 leaves 4096 - 70 - 3968 = 58 for the name. The result must lie between 1
    // and kMaxNameLength, so the test depends on how long the scratch path is. "Deep" is not
    // counted, as its content goes straight into the destination.
    const std::size_t nameLength = pathLength - dest.size() - kLevels * (level.size() + 1);
    TBytes listing = test::Concat({test::FileEntry(std::string(nameLength, 'n'), "x"), test::Terminator()});
    for (int i = 0; i < kLevels; ++i) listing = test::Concat({test::Folder(level, listing), test::Terminator()});
    return test::Bundle({test::Folder("Deep", listing), test::Terminator()});
  };
  // PATH_MAX counts the closing NUL, so a path of that many bytes is one too long.
  Write(bundleOfPathLength(PATH_MAX));
  TInstaller refusing("", Program());
  EXPECT_NE(Outcome([&] { refusing.InstallComponent("Deep", prefix, 0); }), "fine");
  // The whole tree is judged before the first folder is made, so neither a folder nor a log line
  // is left behind.
  EXPECT_FALSE(std::filesystem::exists(prefix));
  EXPECT_TRUE(refusing.Log().empty());

  Write(bundleOfPathLength(PATH_MAX - 1));  // the longest path the system takes
  TInstaller installer("", Program());
  installer.InstallComponent("Deep", prefix, 0);
  EXPECT_EQ(installer.Log().back().size(), std::size_t{PATH_MAX});  // "F" and the path
}

}  // namespace
}  // namespace zt
