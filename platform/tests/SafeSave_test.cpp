#include "platform/SafeSave.h"

#include "platform/tests/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zt::platform {
namespace {

namespace fs = std::filesystem;

class SafeSave : public ::testing::Test {
 protected:
  void SetUp() override {
    FFolder = fs::temp_directory_path() / ("zt_safesave_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FFolder);
    fs::create_directories(FFolder);
  }
  void TearDown() override {
    fs::permissions(FFolder, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(FFolder);
  }
  std::string Path(const std::string& name) const { return (FFolder / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::size_t EntryCount() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(FFolder), fs::directory_iterator()));
  }

  fs::path FFolder;
};

TEST_F(SafeSave, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  const std::string target = Path("a.zpr");
  Write(target, "old");
  fs::permissions(target, fs::perms(0640));
  const std::string text = "new content";
  ASSERT_EQ(SaveFileSafely(target, text.data(), text.size(), ReplacementMode(target)), 0);
  EXPECT_EQ(Read(target), text);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));  // keeps the old mode
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(SafeSave, TemporaryFileSitsBesideTheTargetUntilCommitted) {
  const std::string target = Path("a.zpr");
  Write(target, "old");
  std::string temporary;
  const int handle = CreateTemporaryBeside(target, temporary);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(temporary.rfind(Path("a.$"), 0), 0u) << temporary;
  ASSERT_EQ(::write(handle, "new", 3), 3);
  EXPECT_EQ(Read(target), "old");  // untouched until the commit
  ASSERT_EQ(CommitTemporary(handle, temporary, target, 0600), 0);
  EXPECT_EQ(Read(target), "new");
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0600));
}

TEST_F(SafeSave, TheOldScheme256TemporaryNamesAreLeftAlone) {
  // The names a.$00 .. a.$FF that a full name space once meant are other people's files now.
  for (int i = 0; i < 256; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "a.$%.2X", i);
    Write(Path(name), "keep");
  }
  const std::string target = Path("a.zpr");
  ASSERT_EQ(SaveFileSafely(target, "x", 1, 0644), 0);
  EXPECT_EQ(Read(target), "x");
  EXPECT_EQ(Read(Path("a.$FF")), "keep");
  EXPECT_EQ(Read(Path("a.$00")), "keep");
  EXPECT_EQ(EntryCount(), 257u);
}

TEST_F(SafeSave, ReadOnlyFolderFailsAndKeepsTheOldFile) {
  const std::string target = Path("a.zpr");
  Write(target, "old");
  fs::permissions(FFolder, fs::perms(0555));
  EXPECT_EQ(test::RunInChild([&] { return SaveFileSafely(target, "new", 3, 0644); }, true), EACCES);
  fs::permissions(FFolder, fs::perms::owner_all);
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(SafeSave, FailedRenameKeepsTheOldFileAndRemovesTheTemporary) {
  // A folder in the target's place cannot be replaced by a file.
  const std::string target = Path("a.zpr");
  fs::create_directory(target);
  Write(Path("a.zpr/inner"), "old");
  EXPECT_EQ(SaveFileSafely(target, "new", 3, 0644), EISDIR);
  EXPECT_EQ(Read(Path("a.zpr/inner")), "old");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(SafeSave, FailingWriteKeepsTheOldFile) {
  const std::string target = Path("a.zpr");
  Write(target, "old");
  // A file size limit makes the write fail part way; it is set in a child so this process keeps its limits.
  const int result = test::RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(4096, 'x');
    return SaveFileSafely(target, big.data(), big.size(), 0644);
  });
  EXPECT_EQ(result, EFBIG);
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(SafeSave, SavingThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
  // Settings and documents are often links into another folder (a dotfiles checkout): the link must survive.
  fs::create_directories(FFolder / "real");
  Write(Path("real/a.zpr"), "old");
  fs::permissions(Path("real/a.zpr"), fs::perms(0640));
  fs::create_symlink("real/a.zpr", Path("relative.zpr"));     // relative to the link's folder
  fs::create_symlink(Path("relative.zpr"), Path("chain.zpr"));  // absolute, to another link
  struct Case {
    const char* link;
    const char* text;
  };
  for (const Case& c : {Case{"relative.zpr", "one"}, Case{"chain.zpr", "two"}}) {
    SCOPED_TRACE(c.link);
    const std::string link = Path(c.link);
    ASSERT_EQ(SaveFileSafely(link, c.text, std::strlen(c.text), ReplacementMode(link)), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(Path("real/a.zpr")), c.text);
    EXPECT_EQ(fs::status(Path("real/a.zpr")).permissions() & fs::perms::all, fs::perms(0640));
  }
  EXPECT_EQ(EntryCount(), 3u);  // no temporary left anywhere
  EXPECT_EQ(std::distance(fs::directory_iterator(FFolder / "real"), fs::directory_iterator()), 1);
}

TEST_F(SafeSave, SavingThroughADanglingLinkCreatesTheFileItNames) {
  fs::create_directories(FFolder / "real");
  fs::create_symlink("real/missing.zpr", Path("link.zpr"));
  ASSERT_EQ(SaveFileSafely(Path("link.zpr"), "new", 3, 0600), 0);
  EXPECT_TRUE(fs::is_symlink(Path("link.zpr")));
  EXPECT_EQ(Read(Path("real/missing.zpr")), "new");
}

TEST_F(SafeSave, AHardLinkedTargetGetsANewFileAndTheOtherNameKeepsTheOld) {
  Write(Path("a.zpr"), "old");
  fs::create_hard_link(Path("a.zpr"), Path("b.zpr"));
  ASSERT_EQ(SaveFileSafely(Path("a.zpr"), "new", 3, 0644), 0);
  EXPECT_EQ(Read(Path("a.zpr")), "new");
  EXPECT_EQ(Read(Path("b.zpr")), "old");
}

TEST_F(SafeSave, NamesUpToTheLengthLimitCanBeSaved) {
  // The temporary name must fit even where the target's own name leaves no room for a suffix.
  std::string twoByteCharacters;  // a cut after 247 bytes would fall inside a character
  for (int i = 0; i < 125; ++i) twoByteCharacters += "\xC3\xA4";
  for (const std::string& name : {std::string(250, 'n') + ".zpr", std::string(255, 'n'), twoByteCharacters + ".zpr"}) {
    SCOPED_TRACE(name.size());
    const std::string target = Path(name);
    std::string temporary;
    const int handle = CreateTemporaryBeside(target, temporary);
    ASSERT_GE(handle, 0) << std::strerror(errno);
    EXPECT_EQ(fs::path(temporary).parent_path(), FFolder);
    const std::string temporaryName = fs::path(temporary).filename().string();
    EXPECT_LE(temporaryName.size(), 255u);
    EXPECT_EQ(temporaryName.find("\xC3.$"), std::string::npos);  // no half character before the suffix
    ASSERT_EQ(::write(handle, "new", 3), 3);
    ASSERT_EQ(CommitTemporary(handle, temporary, target, 0644), 0);
    EXPECT_EQ(Read(target), "new");
  }
  EXPECT_EQ(EntryCount(), 3u);
}

// A save by root (or by anyone allowed to write another user's file) must not hand the file to the saver.
TEST_F(SafeSave, TheNewFileKeepsTheOwnerAndGroupOfTheOldOne) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string target = Path("user.zfm");
  Write(target, "old");
  ASSERT_EQ(::chown(target.c_str(), test::kUnprivilegedUser, test::kUnprivilegedUser), 0);
  fs::permissions(target, fs::perms(0640));
  ASSERT_EQ(SaveFileSafely(target, "new", 3, ReplacementMode(target)), 0);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, test::kUnprivilegedUser);
  EXPECT_EQ(info.st_gid, test::kUnprivilegedUser);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Read(target), "new");
  // Its owner can still write it.
  EXPECT_EQ(test::RunInChild([&] { return ::access(target.c_str(), W_OK); }, true), 0);
}

// What a save killed before its rename left beside the file goes at the next save of that file; a save still
// running and files that only look alike stay.
TEST_F(SafeSave, StaleTemporariesOfTheFileGoAtItsNextSave) {
  const std::string target = Path("test.zfm");
  Write(target, "old");
  std::string running;
  const int runningHandle = CreateTemporaryBeside(target, running);
  ASSERT_GE(runningHandle, 0);
  const char* stale[] = {"test.$eEQVZw", "test.$000000"};
  const char* kept[] = {"test.$00", "test.$eEQVZ", "test.$eEQVZw7", "other.$eEQVZw", "test.zfm.$eEQVZw"};
  for (const char* name : stale) Write(Path(name), "left by a killed save");
  for (const char* name : kept) Write(Path(name), "someone's");
  Write(Path("elsewhere.txt"), "keep");
  fs::create_symlink(Path("elsewhere.txt"), Path("test.$Link00"));
  if (::geteuid() == 0) {
    Write(Path("test.$Nobody"), "another user's");
    ASSERT_EQ(::chown(Path("test.$Nobody").c_str(), test::kUnprivilegedUser, test::kUnprivilegedUser), 0);
  }

  ASSERT_EQ(SaveFileSafely(target, "new", 3, 0644), 0);
  EXPECT_EQ(Read(target), "new");
  for (const char* name : stale) EXPECT_FALSE(fs::exists(fs::symlink_status(Path(name)))) << name;
  for (const char* name : kept) EXPECT_EQ(Read(Path(name)), "someone's") << name;
  EXPECT_TRUE(fs::is_symlink(Path("test.$Link00")));
  EXPECT_EQ(Read(Path("elsewhere.txt")), "keep");
  if (::geteuid() == 0) {
    EXPECT_TRUE(fs::exists(Path("test.$Nobody")));
  }
  // The save that was running meanwhile still completes.
  ASSERT_TRUE(fs::exists(running));
  ASSERT_EQ(::write(runningHandle, "later", 5), 5);
  ASSERT_EQ(CommitTemporary(runningHandle, running, target, 0644), 0);
  EXPECT_EQ(Read(target), "later");
}

// The program's own files by a predictable name: a link planted there is an error and its target untouched,
// also when it appears while the new file is being written.
TEST_F(SafeSave, ALinkAtAFileThatRefusesLinksIsAnError) {
  Write(Path("victim.txt"), "keep");
  const std::string target = Path("0001-FFFFF.zdr");
  fs::create_symlink(Path("victim.txt"), target);
  EXPECT_EQ(SaveFileSafely(target, "new", 3, 0600, TLinkAtName::lnRefuse), ELOOP);
  EXPECT_EQ(Read(Path("victim.txt")), "keep");
  EXPECT_TRUE(fs::is_symlink(target));
  EXPECT_EQ(EntryCount(), 2u);

  fs::remove(target);
  std::string temporary;
  const int handle = CreateTemporaryBeside(target, temporary, TLinkAtName::lnRefuse);
  ASSERT_GE(handle, 0);
  fs::create_symlink(Path("victim.txt"), target);
  EXPECT_EQ(CommitTemporary(handle, temporary, target, 0600, TLinkAtName::lnRefuse), ELOOP);
  EXPECT_EQ(Read(Path("victim.txt")), "keep");
  EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(SafeSave, NewFileFollowsTheUmask) {
  const mode_t old = ::umask(027);
  const mode_t mode = ReplacementMode(Path("new.txt"));
  ::umask(old);
  EXPECT_EQ(mode, 0640u);
}

}  // namespace
}  // namespace zt::platform
