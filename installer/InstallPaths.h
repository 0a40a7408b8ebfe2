#pragma once
// Small path helpers shared by the engine, the uninstaller and the detection.

#include <string>
#include <string_view>

#include "foundation/files/Paths.h"

namespace zt {

// Launchers stand for shortcuts here; those of the start menu go to this special folder (the applications folder).
inline constexpr std::string_view kLauncherExtension = ".desktop";
inline constexpr int kSpecialFolderStartMenuPrograms = 4;

// A path from the setup configuration with "\" taken as the separator it is there.
std::string LocalPath(std::string path);
// The separators of paths from the setup configuration, where "\" is one too.
inline constexpr std::string_view kSetupPathDelimiters = "/\\";
// The path with every link resolved; empty when it does not exist.
std::string ResolvePath(const std::string& path);
// Links followed.
bool PathExists(const std::string& path);
bool IsFolderPath(const std::string& path);
bool IsFilePath(const std::string& path);

}  // namespace zt
