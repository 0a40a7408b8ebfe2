/*
 * Converts text between Windows-1252 bytes and UTF-8, one code point at a time. Only the bytes 80
 * to 9F need the table; the others equal their code points. Going back to bytes, NextUtf8CodePoint
 * turns malformed input into U+FFFD, which the table lacks, so CodePointToAnsiChar makes it '?'.
 */
#include "foundation/AnsiCodePage.h"

#include <array>

namespace zt {
namespace {

constexpr char32_t kReplacementCodePoint = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Code points of the bytes 80..9F; the rest of the code page equals Latin-1.
constexpr std::array<char32_t, 32> kHighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr unsigned char kHighControlFirst = 0x80;
constexpr unsigned char kHighControlLast = 0x9F;

// Continuation bytes have the form 10xxxxxx.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

char32_t AnsiCharToCodePoint(unsigned char c) {
  if (c >= kHighControlFirst && c <= kHighControlLast) return kHighControlRange[c - kHighControlFirst];
  return c;
}

char CodePointToAnsiChar(char32_t codePoint) {
  // Code points 80 to 9F must not pass straight through, because most of those bytes mean
  // something else: U+0081 is found in the table and gives 81, while U+0080 is absent and gives
  // '?'.
  if (codePoint < kHighControlFirst || (codePoint > kHighControlLast && codePoint <= 0xFF)) {
    return static_cast<char>(codePoint);
  }
  for (std::size_t i = 0; i < kHighControlRange.size(); ++i) {
    if (kHighControlRange[i] == codePoint) return static_cast<char>(kHighControlFirst + i);
  }
  return kAnsiReplacementChar;
}

void AppendUtf8(std::string& text, char32_t cp) {
  // Replaced before the length is chosen, so the branches below see only values that fit in one to
  // four bytes.
  if (cp > kMaxCodePoint || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCodePoint;
  if (cp < 0x80) {
    text += static_cast<char>(cp);
  } else if (cp < 0x800) {
    text += static_cast<char>(0xC0 | (cp >> 6));
    text += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC takes this branch: 2, 02 and 2C are its bit groups, giving the bytes E2 82 AC.
    text += static_cast<char>(0xE0 | (cp >> 12));
    text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (cp >> 18));
    text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t NextUtf8CodePoint(std::string_view text, std::size_t& pos) {
  // pos must be below text.size(); it is not checked here.
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    // minimum is the smallest code point that needs this length. It exposes overlong forms: C0 80
    // decodes to 0, which is below 0x80.
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kReplacementCodePoint;
  }
  if (pos + length > text.size()) {
    ++pos;
    return kReplacementCodePoint;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[pos + i]);
    if (!IsContinuation(c)) {
      // Steps over the lead byte alone, so the byte that broke the sequence is decoded by the next
      // call: E2 41 42 gives U+FFFD, then 'A' and 'B'.
      ++pos;
      return kReplacementCodePoint;
    }
    // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 =
    // 0xE9.
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are not characters.
  if (cp < minimum || cp > kMaxCodePoint || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacementCodePoint;
  }
  pos += length;
  return cp;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string result;
  // A lower bound only: a byte from the upper half becomes two or three bytes, as 80 becomes E2 82
  // AC.
  result.reserve(ansi.size());
  for (const char c : ansi) {
    // The lower half of the code page is ASCII, as in UTF-8.
    if (static_cast<unsigned char>(c) < kHighControlFirst) {
      result += c;
    } else {
      AppendUtf8(result, AnsiCharToCodePoint(static_cast<unsigned char>(c)));
    }
  }
  return result;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string result;
  // Enough for the whole result, since each decoded code point uses at least one byte and adds
  // exactly one. A truncated E2 82 yields two '?', one for each byte.
  result.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) result += CodePointToAnsiChar(NextUtf8CodePoint(utf8, pos));
  return result;
}

}  // namespace zt
