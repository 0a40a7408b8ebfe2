/*
 * Both public opens share one routine that opens the name first and then judges the descriptor
 * with fstat, so the file checked is the file returned even if the name is replaced in between.
 * Failures come back as -1 with the reason in errno, which OpenErrorText turns into words.
 */
#include "platform/FileOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace zt::platform {

namespace {

int OpenFile(const std::string& name, int flags, mode_t mode, TLinkAtName links, bool devices) {
  // O_NONBLOCK: a FIFO opened for reading returns at once, one opened for writing without a reader fails with
  // ENXIO (as a socket does) instead of waiting.
  flags |= O_CLOEXEC | O_NONBLOCK;
  if (links == TLinkAtName::lnRefuse) flags |= O_NOFOLLOW;
  int handle;
  do {
    handle = ::open(name.c_str(), flags, mode);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) {
    if (errno == ENXIO) errno = kNotRegularFileError;
    return -1;
  }
  struct stat info {};
  int error = 0;
  // The first failing test sets the error. Only an accepted file reaches the last branch, which
  // takes O_NONBLOCK off again and keeps the other status flags.
  if (::fstat(handle, &info) != 0)
    error = errno;
  else if (S_ISDIR(info.st_mode))
    error = EISDIR;
  else if (!S_ISREG(info.st_mode) && !(devices && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))))
    error = kNotRegularFileError;
  else if (const int status = ::fcntl(handle, F_GETFL);
           status < 0 || ::fcntl(handle, F_SETFL, status & ~O_NONBLOCK) != 0)
    error = errno;
  if (error == 0) return handle;
  ::close(handle);
  // Set after close, which may itself change errno.
  errno = error;
  return -1;
}

}  // namespace

int OpenRegularFile(const std::string& name, int flags, mode_t mode, TLinkAtName links) {
  return OpenFile(name, flags, mode, links, false);
}

int OpenRegularFileOrDevice(const std::string& name, int flags, mode_t mode, TLinkAtName links) {
  return OpenFile(name, flags, mode, links, true);
}

std::string OpenErrorText(int error) {
  if (error == kNotRegularFileError) return "Not a regular file";
  return std::strerror(error);
}

}  // namespace zt::platform
