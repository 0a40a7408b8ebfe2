#pragma once
// Character tests, ASCII case mapping, line ends and line continuations shared by the scanners of entry bodies
// and parameter text. Bodies are stored bytes (Windows-1252); names compare ignoring ASCII case only, so other
// bytes map to themselves.
//
// Line ends: files are written with CR LF, and a lone CR or LF is read as a line end too. Two pairing rules are
// in use. The entry scanner, the line splitters and the compressed-body prefix follow the files' own rule:
// CR LF is one line end, LF CR two (SkipCrLf). The readers of a body's text take either order as one pair
// (SkipLineEndPair), so that a body whose line ends were turned around still reads as the same lines.

#include <string>
#include <string_view>
#include <vector>

#include "platform/AsciiCase.h"

namespace zt {

constexpr bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
// Blanks, tabs and line ends.
constexpr bool IsWhiteSpace(char c) { return IsBlankOrTab(c) || IsLineEnd(c); }
inline std::string AsciiLowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = LowerAscii(c);
  return result;
}

inline std::string AsciiUpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperAscii(c);
  return result;
}

// The position after the line end at pos, a CR LF pair being one line end; pos when no line end stands there.
constexpr std::size_t SkipCrLf(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || !IsLineEnd(text[pos])) return pos;
  if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') return pos + 2;
  return pos + 1;
}

// The same, where an LF CR pair is one line end too.
constexpr std::size_t SkipLineEndPair(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || !IsLineEnd(text[pos])) return pos;
  if (pos + 1 < text.size() && IsLineEnd(text[pos + 1]) && text[pos + 1] != text[pos]) return pos + 2;
  return pos + 1;
}

// The position of the first line end at or after pos; the text's size when none follows.
constexpr std::size_t LineEndAt(std::string_view text, std::size_t pos) {
  while (pos < text.size() && !IsLineEnd(text[pos])) ++pos;
  return pos;
}

// The lines of a text split at CR LF, CR or LF, without their line ends; a final line end starts no further line.
inline std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = LineEndAt(text, start);
    lines.emplace_back(text.substr(start, end - start));
    start = end < text.size() ? SkipCrLf(text, end) : end;
  }
  return lines;
}

// A line continuation: a backslash, optional blanks and tabs, then a line end; the next line's text follows the
// text before the backslash, without the blanks and tabs that start the next line.
//
// The position of the line end that the backslash at pos continues over; npos when it is an ordinary character.
constexpr std::size_t ContinuationLineEnd(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '\\') return std::string_view::npos;
  ++pos;
  while (pos < text.size() && IsBlankOrTab(text[pos])) ++pos;
  return pos < text.size() && IsLineEnd(text[pos]) ? pos : std::string_view::npos;
}

// Whether a line without its line end ends with a continuation backslash (trailing blanks and tabs allowed).
constexpr bool EndsWithContinuation(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && IsBlankOrTab(line[end - 1])) --end;
  return end > 0 && line[end - 1] == '\\';
}

// The position of the first character at or after pos that is neither a blank nor a tab.
constexpr std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsBlankOrTab(text[pos])) ++pos;
  return pos;
}

}  // namespace zt
