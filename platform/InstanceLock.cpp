#include "platform/InstanceLock.h"

#include "platform/FileOpen.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zt::platform {

bool TInstanceLock::TryAcquire(const std::string& fileName) {
  Release();
  // A link planted in place of the file would make us create or lock something else, a FIFO would never open.
  const int handle = OpenRegularFile(fileName, O_RDWR | O_CREAT, 0600, TLinkAtName::lnRefuse);
  if (handle < 0) throw std::system_error(errno, std::generic_category(), "Cannot open " + fileName);
  int result;
  do {
    result = ::flock(handle, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    FHandle = handle;
    return true;
  }
  const int error = errno;
  ::close(handle);
  if (error == EWOULDBLOCK) return false;
  throw std::system_error(error, std::generic_category(), "Cannot lock " + fileName);
}

void TInstanceLock::Release() {
  if (FHandle < 0) return;
  ::close(FHandle);
  FHandle = -1;
}

}  // namespace zt::platform
