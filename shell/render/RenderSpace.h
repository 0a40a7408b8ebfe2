#pragma once
// What the render dialog asks of the system for its estimates: the space free to the user where a folder lies,
// whether two folders are on one device, and the computer's memory. Tests replace the queries.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>

namespace zt {

struct TRenderSpaceQueries {
  // Bytes free to the user on the file system of Path or, when Path does not exist yet, of its nearest existing
  // parent folder; -1 when that cannot be told.
  std::function<std::int64_t(const std::string& path)> FreeSpace;
  // Both paths (or their nearest existing parents) lie on one device.
  std::function<bool(const std::string& a, const std::string& b)> SameDevice;
  // Bytes of physical memory.
  std::function<std::int64_t()> TotalMemory;
};

// The process's queries; they start as the real ones.
TRenderSpaceQueries& RenderSpaceQueries();
// The real queries.
TRenderSpaceQueries SystemSpaceQueries();

// Path itself when it exists, else its nearest existing parent ("" for an empty or relative path).
std::string NearestExistingFolder(const std::string& path);

}  // namespace zt
