/*
 * Writes a desktop entry file that starts a program with an optional argument. The command is
 * quoted for the Exec line first and then escaped as a string value, an order that must be kept.
 * The working folder and the icon are derived from the target's path.
 */
#include "foundation/DesktopLauncher.h"

#include <sys/stat.h>

#include "foundation/DesktopServices.h"
#include "foundation/Paths.h"
#include "foundation/SafeFileStream.h"

namespace zt {
namespace {

// One of these characters anywhere in an argument forces quotes around it.
constexpr std::string_view kReservedCharacters = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

// A string value: backslashes and line breaks escaped.
std::string StringValue(std::string_view text) {
  std::string value;
  for (const char c : text) {
    // Going character by character keeps the added backslashes from being escaped a second time.
    if (c == '\\') value += "\\\\";
    else if (c == '\n') value += "\\n";
    else if (c == '\r') value += "\\r";
    else if (c == '\t') value += "\\t";
    else value += c;
  }
  return value;
}

// Follows symbolic links; folders and failed lookups count as no file.
bool IsFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string QuoteLauncherArgument(std::string_view argument) {
  std::string quoted;
  for (const char c : argument) {
    if (c == '%') quoted += '%';  // field codes start with a percent sign
    quoted += c;
  }
  // An empty argument must go on to the quotes, or it would vanish from the command line.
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
  // A target directly under the root, such as "/tool", keeps "/" as its folder.
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash == 0 ? 1 : slash);
  const std::size_t point = target.rfind('.');
  // Only a point after the last slash starts an extension, so "/opt/app.d/tool" stays whole.
  const std::string stem = point != std::string::npos && (slash == std::string::npos || point > slash)
                               ? target.substr(0, point) : target;
  // Looks beside the target for an image of the same name; the first hit wins, so .png goes before
  // .svg.
  std::string icon;
  for (const char* extension : {".png", ".svg"})
    if (icon.empty() && IsFile(stem + extension)) icon = stem + extension;

  // With both escapes, a dollar sign in the target appears in the file as two backslashes and the
  // dollar sign.
  std::string text = "[Desktop Entry]\nType=Application\nName=" + StringValue(ExtractFileNameWithoutExt(fileName)) +
                     "\nExec=" + StringValue(exec) + "\n";
  if (!folder.empty()) text += "Path=" + StringValue(folder) + "\n";
  if (!icon.empty()) text += "Icon=" + StringValue(icon) + "\n";
  try {
    TSafeFileStream file(fileName, TFileMode::fmCreate);
    file.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    file.Commit();
  } catch (const EStreamError& error) {
    // Callers see a desktop error naming the shortcut, whatever stream step failed.
    throw EDesktopError("Cannot create the shortcut \"" + fileName + "\": " + error.what());
  }
}

}  // namespace zt
