/*
 * Checks when SameFile takes two paths for one file: existing files by what the paths lead to,
 * missing ones by the cleaned-up path. Each test runs in a temporary folder holding a file, links
 * to it and a twin whose name differs only in case, with the current folder moved there so that
 * relative paths resolve.
 */
#include "platform/FileIdentity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zt::platform {
namespace {

namespace fs = std::filesystem;

class FileIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    FFolder = fs::temp_directory_path() / ("zt_fileidentity_" + std::to_string(::getpid()));
    fs::create_directories(FFolder / "sub");
    std::ofstream(Path("sub/a.zfr")) << "a";
    // Needs a case-sensitive file system; elsewhere this would overwrite a.zfr and both names
    // would be one file.
    std::ofstream(Path("sub/A.zfr")) << "A";
    fs::create_symlink(FFolder / "sub" / "a.zfr", FFolder / "link.zfr");
    fs::create_directory_symlink(FFolder / "sub", FFolder / "folderlink");
    fs::create_hard_link(FFolder / "sub" / "a.zfr", FFolder / "hard.zfr");
    FOldDirectory = fs::current_path();
    fs::current_path(FFolder);
  }
  void TearDown() override {
    // The current folder is process-wide, so it is restored before the temporary one is deleted;
    // later tests would otherwise start in a missing folder.
    fs::current_path(FOldDirectory);
    fs::remove_all(FFolder);
  }
  std::string Path(const std::string& relative) const { return (FFolder / relative).string(); }

  fs::path FFolder;
  fs::path FOldDirectory;
};

TEST_F(FileIdentity, ExistingFilesCompareByDeviceAndInode) {
  struct TCase {
    std::string A;
    std::string B;
    bool Same;
  };
  const TCase cases[] = {
      {Path("sub/a.zfr"), Path("sub/a.zfr"), true},
      {Path("sub/a.zfr"), "sub/a.zfr", true},                 // relative to the current folder
      {Path("sub/a.zfr"), Path("sub/../sub/./a.zfr"), true},  // dots
      {Path("sub/a.zfr"), Path("link.zfr"), true},            // a link to the file
      {Path("sub/a.zfr"), Path("folderlink/a.zfr"), true},    // through a linked folder
      {Path("sub/a.zfr"), Path("hard.zfr"), true},            // one file under two names
      {Path("sub/a.zfr"), Path("sub/A.zfr"), false},          // names that differ only in case are two files
      {Path("sub/a.zfr"), "", false},
      {"", "", false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SameFile(c.A, c.B), c.Same) << c.A << " | " << c.B;
    // The answer must not depend on the order of the arguments.
    EXPECT_EQ(SameFile(c.B, c.A), c.Same) << c.B << " | " << c.A;
  }
}

TEST_F(FileIdentity, AFileGoneComparesByItsNormalisedPath) {
  const std::string gone = Path("sub/gone.zfr");
  EXPECT_TRUE(SameFile(gone, gone));
  EXPECT_TRUE(SameFile(gone, "sub/../sub/gone.zfr"));
  // The file is missing but its folder is not, so the link in the folder part still has to be
  // resolved.
  EXPECT_TRUE(SameFile(gone, Path("folderlink/gone.zfr")));
  EXPECT_FALSE(SameFile(gone, Path("sub/Gone.zfr")));
  EXPECT_FALSE(SameFile(gone, Path("sub/a.zfr")));
  // The file was opened, then deleted: the name still names the same (missing) file.
  const std::string deleted = Path("sub/deleted.zfr");
  std::ofstream(deleted) << "d";
  fs::remove(deleted);
  EXPECT_TRUE(SameFile(deleted, "./sub/deleted.zfr"));
}

}  // namespace
}  // namespace zt::platform
