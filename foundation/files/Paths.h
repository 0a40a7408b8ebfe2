#pragma once
// Path helpers. Paths use "/" inside the program; a "\" in a path that comes from outside (parameter text,
// settings, imports made on other systems) is taken as a separator where these helpers read names, and a
// drive-letter path ("C:\x") is a foreign absolute path.
//
// The portable form of a path names the special folder it lies in instead of spelling it out ("Documents/
// Fractals/a.zpr"), so that a path stored in a parameter file or setting still works for another user or on
// another machine.

#include <string>
#include <string_view>

namespace zt {

inline constexpr char kPathDelimiter = '/';

// Path with a trailing delimiter; an empty path stays empty.
std::string IncludeTrailingPathDelimiterOrEmpty(std::string_view path);
// Path without the trailing delimiters among Delimiters ("/" stays "/").
std::string WithoutTrailingDelimiter(std::string path, std::string_view delimiters = "/");
std::string JoinPath(std::string_view folder, std::string_view name);
std::string JoinPath3(std::string_view folder, std::string_view subFolder, std::string_view name);

// The name part (after the last "/" or "\") without everything from its last point on; a name whose only
// point is its first character gives empty text. "C:\x\name.tar.gz" gives "name.tar".
std::string ExtractFileNameWithoutExt(std::string_view fileName);

// The folder of the running program, with a trailing delimiter.
std::string GetExecutableFolder();

// False for absolute paths (a leading "/" or "\", or a drive letter, colon and separator); true otherwise, so
// "C:name" is relative.
bool IsRelativeFolderPath(std::string_view path);
// The root of a file system: "/" here, or a foreign drive root such as "C:\".
bool IsDriveRoot(std::string_view path);

// Every one of " * / : < > ? \ | becomes a blank.
std::string ReplaceInvalidFileNameChars(std::string_view text);

// Between absolute paths and the portable form (documents, application data, desktop folders, tried in this
// order). Encoding drops a trailing delimiter unless the result is a root; decoding also accepts "\" as the
// separator of a stored path. A path in no special folder stays as it is.
std::string EncodeSpecialFolderPath(std::string_view path);
std::string DecodeSpecialFolderPath(std::string_view path);

}  // namespace zt
