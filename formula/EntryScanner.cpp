/*
 * Finds the entries in a storage text in one pass and reports them through a callback. ScanEntries
 * walks the bytes with a four-state machine and keeps the row and line start; at an opening brace
 * it hands the line so far to ParseEntryHeader, which decides whether that is an entry header.
 * Bodies are reported as an offset and a size, not as text. An entry without its closing brace is
 * not reported.
 */
#include "formula/EntryScanner.h"
#include "platform/AsciiCase.h"

#include "foundation/AnsiCodePage.h"
#include "formula/EntryNames.h"

namespace zt {
namespace {

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }
// Blanks and control characters, as trimmed around options and class words.
bool IsTrimmable(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string_view TrimRightBlanks(std::string_view s) {
  while (!s.empty() && IsBlankOrTab(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsTrimmable(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsTrimmable(s.back())) s.remove_suffix(1);
  return s;
}

enum class TScanState { ssOutside, ssBody, ssComment, ssString };

}  // namespace

// Reads the header from its end towards its start. For "class Foo(bar) {" the brace goes first,
// then the last "(" splits off the option "bar", and the word before it is the identifier Foo at
// offset 6. The "class" left in front makes it a class; other words there are ignored. Text
// without an identifier, or a ")" without its "(", returns the header unfilled.
TEntryHeader ParseEntryHeader(std::string_view text) {
  TEntryHeader header;
  if (!text.empty() && text.back() == '{') text.remove_suffix(1);
  std::string_view rest = TrimRightBlanks(text);
  if (rest.empty()) return header;
  std::string_view option;
  if (rest.back() == ')') {
    const std::size_t open = rest.rfind('(');
    if (open == std::string_view::npos || open == 0) return header;
    option = Trim(rest.substr(open + 1, rest.size() - open - 2));
    rest = TrimRightBlanks(rest.substr(0, open));
    if (rest.empty()) return header;
  }
  // A "}" also ends the word, so an identifier directly after the previous entry's closing brace
  // is found.
  std::size_t start = rest.size();
  while (start > 0 && !IsBlankOrTab(rest[start - 1]) && rest[start - 1] != '}') --start;
  const std::string_view identifier = rest.substr(start);
  header.Identifier = AnsiToUtf8(identifier);
  header.Option = AnsiToUtf8(option);
  header.IdentifierStart = start;
  if (IsCommentIdentifier(header.Identifier)) {
    header.Kind = THeaderKind::hkComment;
  } else if (SameTextAscii(Trim(rest.substr(0, start)), "CLASS")) {
    header.Kind = THeaderKind::hkClass;
  } else {
    header.Kind = THeaderKind::hkEntry;
  }
  return header;
}

void ScanEntries(std::string_view storage, const std::function<void(const TScannedEntry&)>& onEntry) {
  const auto size = static_cast<std::int64_t>(storage.size());
  TScanState state = TScanState::ssOutside;
  bool backslash = false;
  std::int32_t row = 0;
  std::int64_t lineStart = 0;
  TScannedEntry entry;
  for (std::int64_t i = 0; i < size; ++i) {
    const char c = storage[i];
    if (IsLineEnd(c)) {
      // The LF of a CR LF pair belongs to the line end its CR began.
      const bool pairTail = c == '\n' && i > 0 && storage[i - 1] == '\r';
      // On the LF of a pair the backslash flag is already cleared, so running this part again
      // would end a string that its backslash continues, and count the row twice.
      if (!pairTail) {
        if (state == TScanState::ssComment || (state == TScanState::ssString && !backslash)) {
          state = TScanState::ssBody;
        }
        ++row;
      }
      backslash = false;
      lineStart = i + 1;
      continue;
    }
    if (c == '\\') {
      backslash = true;
    } else if (!IsBlankOrTab(c)) {
      backslash = false;
    }
    switch (c) {
      case ';':
        if (state == TScanState::ssBody) state = TScanState::ssComment;
        break;
      case '"':
        if (state == TScanState::ssBody) {
          state = TScanState::ssString;
        } else if (state == TScanState::ssString) {
          state = TScanState::ssBody;
        }
        break;
      case '{': {
        // Inside a body a brace can start a header too: when its line parses as one, the new entry
        // replaces the unclosed one.
        if (state != TScanState::ssOutside && state != TScanState::ssBody) break;
        const std::string_view line = storage.substr(lineStart, i - lineStart + 1);
        TEntryHeader header = ParseEntryHeader(line);
        if (header.Kind == THeaderKind::hkNone) break;
        state = TScanState::ssBody;
        entry.Kind = header.Kind == THeaderKind::hkClass ? TEntryKind::ekClass : TEntryKind::ekEntry;
        entry.Identifier = std::move(header.Identifier);
        entry.Option = std::move(header.Option);
        entry.IdentifierOffset =
            header.Kind == THeaderKind::hkClass ? lineStart : lineStart + static_cast<std::int64_t>(header.IdentifierStart);
        // "Foo {", CR LF, "bar}" gives a body offset of 7, a size of 3 and the position row 1,
        // column 0. The loop index stays at the brace, so the line end has not been counted yet;
        // hence row + 1 below.
        std::int64_t bodyStart = i + 1;
        if (bodyStart < size && IsLineEnd(storage[bodyStart])) {
          const char first = storage[bodyStart++];
          if (bodyStart < size && IsLineEnd(storage[bodyStart]) && storage[bodyStart] != first) ++bodyStart;
          entry.Position = {row + 1, 0};
        } else {
          entry.Position = {row, static_cast<std::int32_t>(i - lineStart + 1)};
        }
        entry.BodyOffset = bodyStart;
        break;
      }
      case '}':
        if (state != TScanState::ssBody) break;
        entry.BodySize = i - entry.BodyOffset;
        // The record is reused for the next entry, so the callback must copy what it keeps.
        onEntry(entry);
        state = TScanState::ssOutside;
        break;
      default:
        break;
    }
  }
}

}  // namespace zt
