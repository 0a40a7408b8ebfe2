/*
 * Splits, joins and classifies paths as plain text, and translates between absolute paths and the
 * portable form. EncodeSpecialFolderPath and DecodeSpecialFolderPath share
 * ConvertSpecialFolderPath, which goes through the same table of folders in either direction, so
 * both use the same names in the same order.
 */
#include "foundation/files/Paths.h"
#include "platform/AsciiCase.h"

#include <array>
#include <climits>
#include <unistd.h>

#include "foundation/desktop/SpecialFolders.h"

namespace zt {
namespace {

constexpr const char* kInvalidFileNameChars = "\"*/:<>?\\|";
constexpr const char* kApplicationDataName = "Application Data";
constexpr const char* kOwnExecutable = "/proc/self/exe";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string LastComponent(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

struct TPortableFolder {
  std::string Folder;  // without its trailing delimiter
  std::string Name;
};

// The special folders of the portable form, in the order they are tried. Folders that cannot be determined
// are left out.
std::array<TPortableFolder, 4> PortableFolders() {
  const auto entry = [](int index, const char* name) {
    std::string folder = GetSpecialFolder(index);
    while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
    // Without a given name the folder's own last component is used. The trailing delimiters have
    // to be gone by now, since LastComponent would find an empty name behind one.
    return TPortableFolder{folder, name != nullptr ? std::string(name) : LastComponent(folder)};
  };
  return {entry(kSpecialFolderDocuments, nullptr), entry(kSpecialFolderApplicationData, kApplicationDataName),
          entry(kSpecialFolderDesktop, nullptr), entry(kSpecialFolderRoamingApplicationData, nullptr)};
}

// Prefix at the start of Path as a whole path component: Path is Prefix or continues with a separator.
bool StartsWithComponent(std::string_view path, std::string_view prefix) {
  // The character after the prefix is checked so that /home/user/Documents2 is not taken to lie in
  // /home/user/Documents.
  return StartsWithTextAscii(path, prefix) && (path.size() == prefix.size() || IsSeparator(path[prefix.size()]));
}

std::string ConvertSpecialFolderPath(std::string_view path, bool toAbsolute) {
  // The first match wins, so the order of the table decides when a path fits several folders.
  for (const TPortableFolder& special : PortableFolders()) {
    // An empty folder would count as the prefix of every path that begins with a separator. The
    // delimiter is put back because IsDriveRoot knows a drive root only with one: "C:" becomes
    // "C:/".
    if (special.Folder.empty() || special.Name.empty() ||
        IsDriveRoot(IncludeTrailingPathDelimiterOrEmpty(special.Folder)))
      continue;
    // substr keeps the separator: /home/user/Documents/a.zpr gives "Documents" and "/a.zpr".
    if (!toAbsolute && StartsWithComponent(path, special.Folder))
      return special.Name + std::string(path.substr(special.Folder.size()));
    if (toAbsolute && StartsWithComponent(path, special.Name)) {
      std::string rest(path.substr(special.Name.size()));
      // Only the stored part is changed: "Documents\Fractals\a.zpr" leaves "\Fractals\a.zpr",
      // which becomes "/Fractals/a.zpr".
      for (char& c : rest)
        if (c == '\\') c = kPathDelimiter;
      return special.Folder + rest;
    }
  }
  return std::string(path);
}

}  // namespace

// The first character stays whatever it is, so "/a//" gives "/a" and "//" gives "/".
std::string WithoutTrailingDelimiter(std::string path, std::string_view delimiters) {
  while (path.size() > 1 && delimiters.find(path.back()) != std::string_view::npos) path.pop_back();
  return path;
}

std::string IncludeTrailingPathDelimiterOrEmpty(std::string_view path) {
  std::string result(path);
  if (!result.empty() && result.back() != kPathDelimiter) result += kPathDelimiter;
  return result;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  return IncludeTrailingPathDelimiterOrEmpty(folder) + std::string(name);
}

std::string JoinPath3(std::string_view folder, std::string_view subFolder, std::string_view name) {
  return JoinPath(JoinPath(folder, subFolder), name);
}

std::string ExtractFileNameWithoutExt(std::string_view fileName) {
  std::string name = LastComponent(fileName);
  const std::size_t point = name.rfind('.');
  if (point != std::string::npos) name.erase(point);
  return name;
}

std::string GetExecutableFolder() {
  char buffer[PATH_MAX];
  // readlink adds no terminating zero, so the text is taken by its length. When the link cannot be
  // read, the result is "./".
  const ssize_t length = ::readlink(kOwnExecutable, buffer, sizeof buffer - 1);
  if (length <= 0) return IncludeTrailingPathDelimiterOrEmpty(".");
  const std::string path(buffer, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind(kPathDelimiter) + 1);
}

bool IsRelativeFolderPath(std::string_view path) {
  if (!path.empty() && IsSeparator(path.front())) return false;
  return !(path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]));
}

bool IsDriveRoot(std::string_view path) {
  if (path == "/") return true;
  return path.size() == 3 && IsDriveLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]);
}

std::string ReplaceInvalidFileNameChars(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (std::string_view(kInvalidFileNameChars).find(c) != std::string_view::npos) c = ' ';
  return result;
}

std::string EncodeSpecialFolderPath(std::string_view path) {
  std::string result = ConvertSpecialFolderPath(path, false);
  // "Documents/" becomes "Documents"; a root is left alone, since without its separator it would
  // be empty or a bare "C:".
  if (!result.empty() && IsSeparator(result.back()) && !IsDriveRoot(result)) result.pop_back();
  return result;
}

std::string DecodeSpecialFolderPath(std::string_view path) { return ConvertSpecialFolderPath(path, true); }

}  // namespace zt
