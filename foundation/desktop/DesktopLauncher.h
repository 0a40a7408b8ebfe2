#pragma once
// Desktop launchers: the ".desktop" files (freedesktop Desktop Entry) that stand for shortcuts here. Written
// without a display, so the headless desktop services and the installer can make them too.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// Writes a launcher that starts Target (with Arguments as one argument, when not empty) in Target's folder,
// named after the launcher file and showing a ".png" or ".svg" of Target's name beside it when there is one.
// Raises EDesktopError naming the file when it cannot be written; an old file is then kept.
void WriteDesktopLauncher(const std::string& fileName, const std::string& target, const std::string& arguments);

// A string value of a launcher: backslashes, line breaks and tabs escaped.
std::string LauncherStringValue(std::string_view text);
// A string value as read from a launcher, with its escapes resolved.
std::string UnescapeLauncherValue(std::string_view value);

// The arguments of an Exec line (its string value already unescaped): split at blanks outside quotes, with the
// quoted escapes and "%%" resolved. Empty when the line is malformed (an open quote).
std::optional<std::vector<std::string>> SplitExecLine(std::string_view exec);

// One argument of a launcher's Exec line, quoted as the Desktop Entry rules ask (before the escaping of the
// string value itself).
std::string QuoteLauncherArgument(std::string_view argument);

}  // namespace zt
