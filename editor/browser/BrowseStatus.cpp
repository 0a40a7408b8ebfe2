/*
 * Builds the status bar's texts from counts and byte sizes, and reads the free space of a volume
 * for them.
 */
#include "editor/browser/BrowseStatus.h"

#include <sys/statvfs.h>

#include <cstdio>

namespace zt {
namespace {

constexpr double kKilo = 1024;
constexpr double kMega = 1048576;
// Three significant digits print from here on with an exponent: such values are given whole.
constexpr double kExponentFrom = 999.5;

}  // namespace

std::string FormatSize(double bytes) {
  double value = bytes / kKilo;
  const char* unit = "KB";
  // The value is already in KB, so kMega KB is one GB: 5000000000 bytes are 4882812.5 KB, which
  // gives 4.66GB.
  if (value >= kMega) {
    value /= kMega;
    unit = "GB";
  } else if (value >= kKilo) {
    value /= kKilo;
    unit = "MB";
  }
  char text[64];
  std::snprintf(text, sizeof text, value >= kExponentFrom ? "%.0f%s" : "%.3g%s", value, unit);
  return text;
}

std::uint64_t FreeDiskSpace(const std::string& path) {
  struct statvfs volume {};
  if (path.empty() || statvfs(path.c_str(), &volume) != 0) return 0;
  // Widened before multiplying, so large volumes do not overflow a narrower type. f_bavail counts
  // blocks of f_frsize bytes.
  return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}

std::string ItemCountText(int count) { return " " + std::to_string(count) + " item(s)"; }

std::string SelectedCountText(int count) { return " " + std::to_string(count) + " item(s) selected"; }

std::string FolderSizeText(double fileBytes, double freeBytes) {
  return " " + FormatSize(fileBytes) + " (Disk free space: " + FormatSize(freeBytes) + ")";
}

}  // namespace zt
