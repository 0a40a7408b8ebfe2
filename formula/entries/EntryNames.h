#pragma once
// Small routines on entry identifiers, entry references ("file:identifier") and entry headers that every
// reader and writer of entry files shares. Identifiers and file names compare ignoring ASCII case only.
// Texts are UTF-8. Pure functions: safe on any thread.

#include <string>
#include <string_view>

#include "formula/entries/EntryScanner.h"
#include "foundation/files/FileTypes.h"
#include "platform/AsciiCase.h"  // identifiers and file names compare with SameTextAscii

namespace zt {

// Names of files from formula or parameter text, looked up in the search folders: false for an absolute path
// (a leading "/" or "\", or a drive letter, colon and separator).
bool IsRelativeEntryPath(const std::string& path);
// A relative name ("/" separated) with a ".." part, which could lead out of the folder it is looked up in.
bool ClimbsOutOfFolder(const std::string& path);
std::string JoinFolderAndName(const std::string& folder, const std::string& name);

// Splits "file:identifier" at the last colon (a drive letter in the file name stays intact); without a colon
// the file name is empty and the identifier is the whole text.
void SplitFileAndIdentifier(std::string_view text, std::string& fileName, std::string& identifier);
// "file:identifier", or the identifier alone when the file name is empty.
std::string JoinFileAndIdentifier(std::string_view fileName, std::string_view identifier);

std::string UnderscoresToSpaces(std::string_view text);

// "class " for a class, the identifier, the option in parentheses when there is one, " {" and CR LF.
std::string FormatEntryHeader(std::string_view identifier, std::string_view option, TEntryKind kind);

// The identifier of comment blocks, "COMMENT" in any case.
bool IsCommentIdentifier(std::string_view identifier);

// An identifier made from a title: tab, blank, parentheses, colon, semicolon and braces are dropped and the
// character after each dropped run turns upper case; an empty result gives "Default".
std::string MakeEntryIdentifier(std::string_view title);

}  // namespace zt

namespace zt {

// "%s'%s' in '%s'": a prefix ("class " or, for plug-ins, "plug-in " before a class), the identifier and the
// file name in its portable special-folder form; used by the messages about entries.
std::string DescribeEntry(std::string_view fileName, std::string_view identifier, TEntryKind kind, bool isPlugIn);

// Whether a file type holds class entries (plug-in libraries).
bool IsClassFileType(TFileTypeId fileType);

}  // namespace zt
