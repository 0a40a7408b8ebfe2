/*
 * Builds launcher files and takes their values apart again. An Exec line has two layers:
 * QuoteLauncherArgument doubles percent signs and quotes each argument, then LauncherStringValue
 * escapes the finished line, which doubles the backslashes once more. Reading must go the other
 * way: UnescapeLauncherValue first, then SplitExecLine.
 */
#include "foundation/desktop/DesktopLauncher.h"

#include <sys/stat.h>

#include <utility>

#include "foundation/desktop/DesktopServices.h"
#include "foundation/files/Paths.h"
#include "foundation/streams/SafeFileStream.h"

namespace zt {
namespace {

constexpr std::string_view kReservedCharacters = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

bool IsFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string LauncherStringValue(std::string_view text) {
  std::string value;
  for (const char c : text) {
    if (c == '\\') value += "\\\\";
    else if (c == '\n') value += "\\n";
    else if (c == '\r') value += "\\r";
    else if (c == '\t') value += "\\t";
    else value += c;
  }
  return value;
}

// An argument of 50% off becomes "50%% off" with its quotes, and a$b becomes "a\$b", stored in the
// file as "a\\$b".
std::string QuoteLauncherArgument(std::string_view argument) {
  std::string quoted;
  for (const char c : argument) {
    if (c == '%') quoted += '%';  // field codes start with a percent sign
    quoted += c;
  }
  // An empty argument falls through and gets a pair of quotes, without which it would vanish from
  // the line.
  if (!quoted.empty() && quoted.find_first_of(kReservedCharacters) == std::string::npos) return quoted;
  std::string result = "\"";
  for (const char c : quoted) {
    if (kEscapedInQuotes.find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result + "\"";
}

void WriteDesktopLauncher(const std::string& fileName, const std::string& target, const std::string& arguments) {
  std::string exec = QuoteLauncherArgument(target);
  if (!arguments.empty()) exec += " " + QuoteLauncherArgument(arguments);
  const std::size_t slash = target.rfind(kPathDelimiter);
  // A target directly under the root keeps "/" as its folder; one without a slash has none, and
  // the Path line is left out.
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash == 0 ? 1 : slash);
  const std::size_t point = target.rfind('.');
  // A point inside a folder name is no extension: "/opt/a.b/run" stays whole.
  const std::string stem = point != std::string::npos && (slash == std::string::npos || point > slash)
                               ? target.substr(0, point) : target;
  std::string icon;
  // The ".png" is tried first and wins when both files exist.
  for (const char* extension : {".png", ".svg"})
    if (icon.empty() && IsFile(stem + extension)) icon = stem + extension;

  std::string text = "[Desktop Entry]\nType=Application\nName=" +
                     LauncherStringValue(ExtractFileNameWithoutExt(fileName)) + "\nExec=" + LauncherStringValue(exec) +
                     "\n";
  if (!folder.empty()) text += "Path=" + LauncherStringValue(folder) + "\n";
  if (!icon.empty()) text += "Icon=" + LauncherStringValue(icon) + "\n";
  try {
    TSafeFileStream file(fileName, TFileMode::fmCreate);
    file.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    // Commit comes after the complete text has been written. A stream error in any of these steps
    // reaches the caller as EDesktopError.
    file.Commit();
  } catch (const EStreamError& error) {
    throw EDesktopError("Cannot create the shortcut \"" + fileName + "\": " + error.what());
  }
}

std::string UnescapeLauncherValue(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': text += ' '; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      // Covers the doubled backslash; an unknown escape loses its backslash and keeps its
      // character.
      default: text += value[i]; break;
    }
  }
  return text;
}

// Quotes may begin or end inside an argument: "a b"c is the single argument a bc.
std::optional<std::vector<std::string>> SplitExecLine(std::string_view exec) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false, quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size()) {
        current += exec[++i];
      } else {
        current += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (inArgument) arguments.push_back(std::exchange(current, {}));
      inArgument = false;
      continue;
    } else if (c == '"') {
      quoted = true;
    } else {
      current += c;
    }
    // Also set by the quotes themselves, so that "" yields an empty argument. Blanks outside
    // quotes skip this line.
    inArgument = true;
  }
  if (quoted) return std::nullopt;
  if (inArgument) arguments.push_back(current);
  // Runs after the splitting: "100%%" becomes "100%", while a code such as "%f" stays as it is.
  for (std::string& argument : arguments) {  // field codes: "%%" is a percent sign
    std::string plain;
    for (std::size_t i = 0; i < argument.size(); ++i) {
      plain += argument[i];
      if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%') ++i;
    }
    argument = std::move(plain);
  }
  return arguments;
}

}  // namespace zt
