#pragma once
// The texts of the browser's status bar: item counts, sizes in KB, MB or GB, and the free space of the volume a
// folder lies on.

#include <cstdint>
#include <string>

namespace zt {

// Bytes in KB, MB or GB with three significant digits ("1.5KB", "4.66GB"); from 999.5 of a unit on without an
// exponent ("1000KB").
std::string FormatSize(double bytes);
// The space the user may still fill on the volume of Path; 0 when it cannot be read.
std::uint64_t FreeDiskSpace(const std::string& path);

// " 12 item(s)" / " 3 item(s) selected".
std::string ItemCountText(int count);
std::string SelectedCountText(int count);
// " <size of the files> (Disk free space: <free space>)".
std::string FolderSizeText(double fileBytes, double freeBytes);

}  // namespace zt
