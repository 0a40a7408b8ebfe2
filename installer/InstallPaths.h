#pragma once
// Small path helpers shared by the engine, the uninstaller and the detection.

#include <string>

namespace zt {

// Path without trailing "/" or "\" ("/" stays "/").
std::string WithoutTrailingDelimiter(std::string path);
// The path with every link resolved; empty when it does not exist.
std::string ResolvePath(const std::string& path);
// Links followed.
bool PathExists(const std::string& path);
bool IsFolderPath(const std::string& path);
bool IsFilePath(const std::string& path);

}  // namespace zt
