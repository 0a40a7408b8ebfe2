/*
 * Composes and takes apart the texts that name entries: file references, header lines, identifiers
 * and descriptions for messages. The formats have to agree with the scanner, because a header
 * built here is read back by ScanEntries. Splitting undoes joining as long as the identifier holds
 * no colon, which is one of the characters MakeEntryIdentifier drops.
 */
#include "formula/entries/EntryNames.h"
#include "platform/AsciiCase.h"

#include <algorithm>

#include "foundation/files/Paths.h"

namespace zt {
namespace {


// Blanks, tabs and a closing brace would cut the identifier short when its header is scanned, and
// a parenthesis or an opening brace would be read as header syntax.
bool IsDroppedFromIdentifier(char c) {
  switch (c) {
    case '\t': case ' ': case '(': case ')': case ':': case ';': case '{': case '}':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsRelativeEntryPath(const std::string& path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return false;
  // A drive-letter path is a foreign absolute path.
  return !(path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\'));
}

bool ClimbsOutOfFolder(const std::string& path) {
  std::size_t start = 0;
  // The bound is inclusive so that an empty last part ends the loop normally; "a/../b" gives the
  // parts "a" and "..", and stops there.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

std::string JoinFolderAndName(const std::string& folder, const std::string& name) {
  // Without this case the result would be "/name", an absolute path.
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The text must not view either output string, as fileName is overwritten before the identifier is
// read.
void SplitFileAndIdentifier(std::string_view text, std::string& fileName, std::string& identifier) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    fileName.clear();
    identifier = text;
  } else {
    fileName = text.substr(0, colon);
    identifier = text.substr(colon + 1);
  }
}

std::string JoinFileAndIdentifier(std::string_view fileName, std::string_view identifier) {
  if (fileName.empty()) return std::string(identifier);
  std::string result(fileName);
  result += ':';
  result += identifier;
  return result;
}

std::string UnderscoresToSpaces(std::string_view text) {
  std::string result(text);
  std::replace(result.begin(), result.end(), '_', ' ');
  return result;
}

std::string FormatEntryHeader(std::string_view identifier, std::string_view option, TEntryKind kind) {
  std::string header = kind == TEntryKind::ekClass ? "class " : "";
  header += identifier;
  if (!option.empty()) {
    header += '(';
    header += option;
    header += ')';
  }
  // ScanEntries skips this line end, so the body starts on the next row.
  header += " {\r\n";
  return header;
}

bool IsCommentIdentifier(std::string_view identifier) { return SameTextAscii(identifier, "COMMENT"); }

// "my title (v2)" becomes "myTitleV2"; the first letter keeps its case unless a dropped character
// precedes it.
std::string MakeEntryIdentifier(std::string_view title) {
  std::string result;
  bool upperNext = false;
  for (const char c : title) {
    if (IsDroppedFromIdentifier(c)) {
      upperNext = true;
    } else {
      result += upperNext ? UpperAscii(c) : c;
      upperNext = false;
    }
  }
  return result.empty() ? "Default" : result;
}

}  // namespace zt

namespace zt {

std::string DescribeEntry(std::string_view fileName, std::string_view identifier, TEntryKind kind, bool isPlugIn) {
  std::string text;
  if (kind == TEntryKind::ekClass) text = isPlugIn ? "plug-in " : "class ";
  text += '\'';
  text += identifier;
  text += "' in '";
  text += EncodeSpecialFolderPath(fileName);
  text += '\'';
  return text;
}

}  // namespace zt

namespace zt {

bool IsClassFileType(TFileTypeId fileType) { return fileType == TFileTypeId::fiClass; }

}  // namespace zt
