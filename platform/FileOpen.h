#pragma once
// Opening files without the surprises a name can hold. A FIFO, socket or device where a file was expected: a
// FIFO's open waits for a writer for good, so nothing here ever waits, and only regular files are taken. A
// symbolic link planted at the name of a file the program makes by a predictable name in a folder (job files,
// caches, logs): following it would have us create, truncate or append to a file of the planter's choosing, so
// such files are opened with the link refused. Files the user named (documents) keep following their links.
//
// Every function returns a close-on-exec descriptor, or -1 with errno set, and never throws. Thread-safe.

#include <sys/types.h>

#include <cerrno>
#include <string>

namespace zt::platform {

// What a symbolic link at the name of a file that is opened or saved does.
enum class TLinkAtName {
  lnFollow,  // followed: a name the user chose, which may well be a link to the file meant
  lnRefuse,  // refused with ELOOP: the program's own files by a predictable name
};

// errno of a name that is neither a regular file nor a folder (a FIFO, socket or, where refused, a device). A
// folder gives EISDIR.
inline constexpr int kNotRegularFileError = ENODEV;

// open(2) with Flags and Mode (for O_CREAT) of a regular file only: the open never blocks, and anything else
// than a regular file is refused. The descriptor is left in blocking mode.
int OpenRegularFile(const std::string& name, int flags, mode_t mode = 0, TLinkAtName links = TLinkAtName::lnFollow);
// The same, taking a device too (a stream on /dev/full); FIFOs, sockets and folders are still refused.
int OpenRegularFileOrDevice(const std::string& name, int flags, mode_t mode = 0,
                            TLinkAtName links = TLinkAtName::lnFollow);

// The reason for a failed open, as the user reads it: the system's text, "Not a regular file" for
// kNotRegularFileError.
std::string OpenErrorText(int error);

}  // namespace zt::platform
