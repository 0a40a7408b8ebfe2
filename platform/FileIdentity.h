#pragma once
// Whether two names name the same file. On Linux names are case-sensitive and one file has many spellings (links,
// relative paths, "." and ".."), so names are never compared as texts: two names of existing files are the same
// file when device and inode agree; when either names nothing (a file deleted or moved since it was opened), the
// absolute, lexically normalised paths are compared, with the links of the folders that still exist resolved.
//
// Thread-safe; every call asks the file system anew.

#include <string>

namespace zt::platform {

bool SameFile(const std::string& a, const std::string& b);

}  // namespace zt::platform
