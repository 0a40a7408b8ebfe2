/*
 * Builds and takes apart the textual names of entries: the combined file and identifier form, the
 * header line that opens an entry, identifiers derived from titles, and quoted descriptions.
 * Splitting undoes joining as long as the identifier itself holds no colon. The functions keep no
 * state of their own.
 */
#include "formula/EntryNames.h"
#include "platform/AsciiCase.h"

#include <algorithm>

#include "foundation/Paths.h"

namespace zt {
namespace {


bool IsDroppedFromIdentifier(char c) {
  switch (c) {
    case '\t': case ' ': case '(': case ')': case ':': case ';': case '{': case '}':
      return true;
    default:
      return false;
  }
}

}  // namespace

// The last colon separates the parts, so a drive letter stays with the file: "C:\x.txt:Foo" gives
// "C:\x.txt" and "Foo". The text must not view fileName's storage, which is overwritten before the
// identifier is read.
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
  header += " {\r\n";
  return header;
}

bool IsCommentIdentifier(std::string_view identifier) { return SameTextAscii(identifier, "COMMENT"); }

// "moving average (fast)" becomes "movingAverageFast": a run of dropped characters upper-cases the
// next kept one, while a first letter with nothing dropped before it keeps its case. A title with
// nothing left gives "Default".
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
