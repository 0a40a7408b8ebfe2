#include "foundation/desktop/SpecialFolders.h"

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <sys/stat.h>

namespace zt {
namespace {

constexpr const char* kProgramFilesFolder = "/opt";
constexpr const char* kUserDirsFile = "user-dirs.dirs";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string HomeFolder() { return WithoutTrailingSlash(Environment("HOME")); }

// Sub below Base; empty when Base is unknown.
std::string Below(const std::string& base, const char* sub) { return base.empty() ? base : base + "/" + sub; }

// An XDG base directory: the variable when it holds an absolute path, otherwise the home folder's default.
std::string BaseDirectory(const char* variable, const char* homeDefault) {
  const std::string value = Environment(variable);
  if (!value.empty() && value.front() == '/') return WithoutTrailingSlash(value);
  return Below(HomeFolder(), homeDefault);
}

std::string DataHome() { return BaseDirectory("XDG_DATA_HOME", ".local/share"); }
std::string ConfigHome() { return BaseDirectory("XDG_CONFIG_HOME", ".config"); }

bool IsFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A user directory (DESKTOP, DOCUMENTS, TEMPLATES) as user-dirs.dirs configures it: lines of the form
// XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute path. Empty when it is not configured.
std::string UserDirectory(std::string_view name) {
  std::ifstream file(Below(ConfigHome(), kUserDirsFile));
  const std::string key = "XDG_" + std::string(name) + "_DIR=";
  std::string line;
  while (std::getline(file, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    value = value.substr(1, value.size() - 2);
    std::string path;
    for (std::size_t i = 0; i < value.size(); ++i) {  // the format escapes with a backslash
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      path += value[i];
    }
    constexpr std::string_view kHome = "$HOME";
    if (path.compare(0, kHome.size(), kHome) == 0) path = HomeFolder() + path.substr(kHome.size());
    return path.empty() || path.front() != '/' ? std::string() : WithoutTrailingSlash(path);
  }
  return {};
}

// The configured user directory, or HomeDefault below the home folder when that exists.
std::string UserDirectoryOr(std::string_view name, const char* homeDefault) {
  const std::string configured = UserDirectory(name);
  if (!configured.empty()) return configured;
  const std::string fallback = Below(HomeFolder(), homeDefault);
  return IsFolder(fallback) ? fallback : std::string();
}

}  // namespace

std::string GetSpecialFolder(int index) {
  switch (index) {
    case 0: return Below(DataHome(), "Trash");                  // recycle bin
    case 1: return UserDirectoryOr("DESKTOP", "Desktop");       // desktop directory
    case 3: return UserDirectoryOr("DOCUMENTS", "Documents");   // personal documents
    case 4:                                                     // start menu programs
    case 7: return Below(DataHome(), "applications");           // start menu
    case 8: return Below(ConfigHome(), "autostart");            // start-up
    case 9: return UserDirectoryOr("TEMPLATES", "Templates");   // templates
    case 10:                                                    // application data
    case 14: return DataHome();
    case 11: return kProgramFilesFolder;                        // program files
    default: return {};  // network neighbourhood, recent documents, send-to, common folders: none here
  }
}

std::string GetDocumentsFolder() {
  const std::string documents = GetSpecialFolder(kSpecialFolderDocuments);
  return documents.empty() ? HomeFolder() : documents;
}

std::string GetProgramFilesFolder() { return GetSpecialFolder(kSpecialFolderProgramFiles); }

std::string GetApplicationDataFolder() {
  const std::string data = GetSpecialFolder(kSpecialFolderApplicationData);
  return data.empty() ? GetProgramFilesFolder() : data;
}

}  // namespace zt
