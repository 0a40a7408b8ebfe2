#pragma once
// Files for the tests of this library; scratch folders and reading files come from the foundation's test helpers.

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "foundation/tests/TestEnvironment.h"

namespace zt::test {

// Moves a file's modification time, so a rewrite within one clock tick still counts as a change.
inline void SetModificationTime(const std::string& path, long seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace zt::test
