#include "platform/FileLock.h"

#include "platform/FileOpen.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zt::platform {
namespace {

// A file replaced this often while we waited for its lock is given up on.
constexpr int kMaxReplacedWhileWaiting = 100;

bool SameFile(int handle, const std::string& fileName) {
  struct stat locked {}, named {};
  return ::fstat(handle, &locked) == 0 && ::stat(fileName.c_str(), &named) == 0 &&
         locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

}  // namespace

bool TFileLock::Acquire(const std::string& fileName) { return Lock(fileName, true); }

bool TFileLock::TryAcquire(const std::string& fileName) { return Lock(fileName, false); }

bool TFileLock::Lock(const std::string& fileName, bool wait) {
  Release();
  for (int attempt = 0; attempt < kMaxReplacedWhileWaiting; ++attempt) {
    // Never waits on a FIFO under the name: only a regular file is a file to share.
    const int handle = OpenRegularFile(fileName, O_RDONLY);
    if (handle < 0) return false;
    int result;
    do {
      result = ::flock(handle, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0 && SameFile(handle, fileName)) {
      FHandle = handle;
      return true;
    }
    ::close(handle);  // the name now names a new file: lock that one
    if (result != 0) return false;
  }
  return false;
}

void TFileLock::Release() {
  if (FHandle < 0) return;
  ::close(FHandle);  // closing releases the lock
  FHandle = -1;
}

}  // namespace zt::platform
