/*
 * Checks that a lock file has one TInstanceLock holder at a time, within a process and between
 * processes, and that PeerUserId and IsPeerSameUser tell who is at the other end of a Unix socket.
 * The fixture supplies a folder and a lock file name for each test. Where a second process is
 * needed, a child reports back through a pipe, a socket or its exit code.
 */
#include "platform/InstanceLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/PeerCredentials.h"
#include "platform/tests/ChildProcess.h"

namespace zt::platform {
namespace {

namespace fs = std::filesystem;

class InstanceLock : public ::testing::Test {
 protected:
  void SetUp() override {
    FFolder = fs::temp_directory_path() / ("zt_instancelock_" + std::to_string(::getpid()));
    fs::create_directories(FFolder);
    // Only the name is prepared. TryAcquire creates the file itself, which leaves tests free to
    // put a link or a FIFO there first.
    FFile = (FFolder / "Zentrovarium_Private_Mutex_60").string();
  }
  void TearDown() override { fs::remove_all(FFolder); }

  fs::path FFolder;
  std::string FFile;
};

TEST_F(InstanceLock, TheFirstHolderExcludesEveryOtherUntilItLetsGo) {
  TInstanceLock first, second;
  ASSERT_TRUE(first.TryAcquire(FFile));
  EXPECT_EQ(fs::status(FFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(second.TryAcquire(FFile));
  EXPECT_FALSE(second.Held());
  // Another process is excluded the same way.
  EXPECT_EQ(test::RunInChild([&] { return TInstanceLock().TryAcquire(FFile) ? 1 : 0; }), 0);
  first.Release();
  EXPECT_TRUE(second.TryAcquire(FFile));
}

TEST_F(InstanceLock, AHolderKilledWithoutWarningLeavesNothingThatBlocks) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = test::StartChild([&] {
    TInstanceLock lock;
    const char answer = lock.TryAcquire(FFile) ? 'y' : 'n';
    if (::write(ready[1], &answer, 1) != 1) return 1;
    ::pause();
    return 0;
  });
  char answer = 0;
  // Blocks until the child has tried for the lock, so the attempt below cannot run ahead of it and
  // no sleep is needed.
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  TInstanceLock lock;
  EXPECT_FALSE(lock.TryAcquire(FFile));
  ::kill(holder, SIGKILL);
  // The -1 stands for a child that did not exit by itself. Waiting also matters for the next line:
  // once the child is reaped, its descriptors are closed and its lock is gone.
  EXPECT_EQ(test::WaitForChild(holder), -1);
  EXPECT_TRUE(lock.TryAcquire(FFile));
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(InstanceLock, ALinkInPlaceOfTheFileIsRefused) {
  const std::string target = (FFolder / "elsewhere").string();
  // The link dangles on purpose: following it while creating the lock file would make "elsewhere",
  // which the last check would notice.
  fs::create_symlink(target, FFile);
  TInstanceLock lock;
  EXPECT_THROW(lock.TryAcquire(FFile), std::system_error);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(InstanceLock, AFifoInPlaceOfTheFileIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(FFile.c_str(), 0600), 0);
  TInstanceLock lock;
  EXPECT_THROW(lock.TryAcquire(FFile), std::system_error);
}

// Both ends of a local connection name the other's user: the listener's is the one that listened, the
// connection's the one that connected.
TEST_F(InstanceLock, PeerCredentialsNameTheUserAtTheOtherEnd) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  EXPECT_EQ(PeerUserId(pair[0]), ::geteuid());
  EXPECT_TRUE(IsPeerSameUser(pair[1]));
  ::close(pair[0]);
  ::close(pair[1]);
  // With no valid socket there is no user to name, and an unknown peer counts as a different user
  // rather than the same one.
  EXPECT_FALSE(PeerUserId(-1).has_value());
  EXPECT_FALSE(IsPeerSameUser(-1));

  if (::geteuid() != 0) GTEST_SKIP() << "changing the user needs root";
  // The child runs as another user, so it needs search permission on the folder here and write
  // permission on the socket, given by the chmod below, before it can connect.
  fs::permissions(FFolder, fs::perms::all);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (FFolder / "socket").string();
  // Copying at most one byte less than the array keeps the final zero from the value
  // initialisation, so the path stays terminated.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::chmod(path.c_str(), 0777);
  // Listening comes before the child starts, since a connect to a socket that is not listening is
  // refused. It is also the moment whose user the child sees as its peer.
  ASSERT_EQ(::listen(listener, 1), 0);
  // A child that runs as "nobody" connects and reads what we see of it.
  const pid_t child = test::StartChild(
      [&] {
        const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 10;
        // The listener was made by root.
        return PeerUserId(connection) == uid_t{0} && !IsPeerSameUser(connection) ? 0 : 11;
      },
      true);
  const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(accepted, 0);
  EXPECT_EQ(PeerUserId(accepted), test::kUnprivilegedUser);
  EXPECT_FALSE(IsPeerSameUser(accepted));
  EXPECT_EQ(test::WaitForChild(child), 0);
  ::close(accepted);
  ::close(listener);
}

}  // namespace
}  // namespace zt::platform
