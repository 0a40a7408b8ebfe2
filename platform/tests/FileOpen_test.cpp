/*
 * Checks which kinds of file OpenRegularFile and OpenRegularFileOrDevice accept, and that a
 * refusal gives -1 with the reason in errno. The fixture builds a new folder for each test and
 * removes it afterwards, so the files, FIFOs and links tried are real ones. One test varies the
 * file type and open flags, the other the treatment of a symbolic link at the name.
 */
#include "platform/FileOpen.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zt::platform {
namespace {

namespace fs = std::filesystem;

class FileOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    FFolder = fs::temp_directory_path() / ("zt_fileopen_" + std::to_string(::getpid()));
    // A folder left over from a process with the same id would make mkfifo and create_symlink fail
    // because the names exist.
    fs::remove_all(FFolder);
    fs::create_directories(FFolder);
  }
  void TearDown() override { fs::remove_all(FFolder); }
  std::string Path(const std::string& name) const { return (FFolder / name).string(); }

  fs::path FFolder;
};

// A FIFO's open would wait for a writer (or a reader) for good: every way of opening one fails at once.
TEST_F(FileOpen, OnlyRegularFilesOpenAndNothingWaits) {
  std::ofstream(Path("file.zfr")) << "data";
  ASSERT_EQ(::mkfifo(Path("fifo.zfr").c_str(), 0600), 0);
  struct Case {
    const char* name;
    int flags;
    int error;  // 0: opens
  };
  // A plain open of a folder with O_RDONLY succeeds, so EISDIR for "." must come from the
  // function's own check. Likewise Linux opens a FIFO with O_RDWR without waiting, so only a look
  // at the file type can refuse that case.
  const Case cases[] = {
      {"file.zfr", O_RDONLY, 0},
      {"file.zfr", O_RDWR, 0},
      {"fifo.zfr", O_RDONLY, kNotRegularFileError},
      {"fifo.zfr", O_WRONLY, kNotRegularFileError},
      {"fifo.zfr", O_RDWR, kNotRegularFileError},
      {"fifo.zfr", O_WRONLY | O_CREAT | O_TRUNC, kNotRegularFileError},
      {".", O_RDONLY, EISDIR},
      {"missing.zfr", O_RDONLY, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
    // Cleared so that a value left by an earlier case cannot pass for this one's error.
    errno = 0;
    const int handle = OpenRegularFile(Path(c.name), c.flags, 0600);
    if (c.error == 0) {
      ASSERT_GE(handle, 0);
      // Left blocking, and closed across exec.
      EXPECT_EQ(::fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
      EXPECT_NE(::fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
      ::close(handle);
    } else {
      EXPECT_EQ(handle, -1);
      EXPECT_EQ(errno, c.error);
    }
  }
  EXPECT_EQ(OpenErrorText(kNotRegularFileError), "Not a regular file");

  // A device only where it is asked for (a stream on /dev/full); a FIFO never.
  errno = 0;
  EXPECT_EQ(OpenRegularFile("/dev/null", O_WRONLY), -1);
  EXPECT_EQ(errno, kNotRegularFileError);
  const int device = OpenRegularFileOrDevice("/dev/null", O_WRONLY);
  EXPECT_GE(device, 0);
  ::close(device);
  errno = 0;
  EXPECT_EQ(OpenRegularFileOrDevice(Path("fifo.zfr"), O_RDONLY), -1);
  EXPECT_EQ(errno, kNotRegularFileError);
}

TEST_F(FileOpen, ALinkIsFollowedOnlyWhereTheNameIsTheUsers) {
  std::ofstream(Path("target.txt")) << "keep";
  fs::create_symlink(Path("target.txt"), Path("link.zdr"));
  fs::create_symlink(Path("made-through-link.txt"), Path("dangling.zdr"));

  int handle = OpenRegularFile(Path("link.zdr"), O_RDONLY);
  EXPECT_GE(handle, 0);
  ::close(handle);
  // The two links fail differently if followed: O_TRUNC would empty target.txt through the first,
  // and O_CREAT would make made-through-link.txt through the second. The checks after the loop
  // look for both effects.
  for (const char* name : {"link.zdr", "dangling.zdr"}) {
    SCOPED_TRACE(name);
    errno = 0;
    handle = OpenRegularFile(Path(name), O_RDWR | O_CREAT | O_TRUNC, 0600, TLinkAtName::lnRefuse);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(errno, ELOOP);
  }
  std::ifstream in(Path("target.txt"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  EXPECT_FALSE(fs::exists(Path("made-through-link.txt")));
}

}  // namespace
}  // namespace zt::platform
