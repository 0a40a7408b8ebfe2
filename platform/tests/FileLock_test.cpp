#include "platform/FileLock.h"

#include "platform/tests/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace zt::platform {
namespace {

namespace fs = std::filesystem;

class FileLock : public ::testing::Test {
 protected:
  void SetUp() override {
    FFolder = fs::temp_directory_path() / ("zt_filelock_" + std::to_string(::getpid()));
    fs::create_directories(FFolder);
    FFile = (FFolder / "f.zfm").string();
    std::ofstream(FFile) << "old";
  }
  void TearDown() override { fs::remove_all(FFolder); }

  // Whether a lock on the file the name names now could be had at once (by another open file).
  bool Free() const {
    const int handle = ::open(FFile.c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = ::flock(handle, LOCK_EX | LOCK_NB) == 0;
    ::close(handle);
    return free;
  }

  fs::path FFolder;
  std::string FFile;
};

TEST_F(FileLock, HeldUntilReleasedAndNothingForAMissingFile) {
  TFileLock lock;
  ASSERT_TRUE(lock.Acquire(FFile));
  EXPECT_FALSE(Free());
  lock.Release();
  EXPECT_TRUE(Free());
  EXPECT_FALSE(lock.Acquire((FFolder / "missing").string()));
  EXPECT_FALSE(lock.Held());
}

TEST_F(FileLock, TryAcquireGivesUpAtOnceWhileAnotherHolderHasIt) {
  TFileLock first, second;
  ASSERT_TRUE(first.Acquire(FFile));
  EXPECT_FALSE(second.TryAcquire(FFile));
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_TRUE(second.TryAcquire(FFile));
  EXPECT_FALSE(Free());
}

TEST_F(FileLock, AWaiterLocksTheFileThatReplacedTheLockedOne) {
  TFileLock first;
  ASSERT_TRUE(first.Acquire(FFile));
  // The child waits for the lock while this process replaces the file, as a safe save does.
  const pid_t child = test::StartChild([&] {
    first.Release();  // the child's copy of the descriptor, which would keep the lock alive
    TFileLock second;
    if (!second.Acquire(FFile)) return 1;
    return Free() ? 2 : 0;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // lets the child reach its wait
  const std::string replacement = (FFolder / "f.new").string();
  std::ofstream(replacement) << "new";
  ASSERT_EQ(std::rename(replacement.c_str(), FFile.c_str()), 0);
  first.Release();
  EXPECT_EQ(test::WaitForChild(child), 0);
}

}  // namespace
}  // namespace zt::platform
