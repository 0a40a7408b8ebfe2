#pragma once
// The 8-bit "ANSI" code page in which entry files, INI files and logs are stored: Windows-1252.
// Texts in memory are UTF-8; these routines convert at the file boundary.
//
// The five byte values Windows-1252 leaves undefined (81, 8D, 8F, 90, 9D) map to the C1 control characters
// of the same number, as the system that wrote these files does, so every byte string survives a round trip
// through UTF-8 unchanged. Characters the code page cannot hold become '?' when converting back, and so do
// malformed UTF-8 sequences. Thread-safe: the routines keep no state.

#include <string>
#include <string_view>

namespace zt {

// The character that stands for anything the code page cannot hold.
inline constexpr char kAnsiReplacementChar = '?';

// Unicode code point of one Windows-1252 byte.
char32_t AnsiCharToCodePoint(unsigned char c);

// Windows-1252 byte of a code point, or kAnsiReplacementChar when the code page has none.
char CodePointToAnsiChar(char32_t codePoint);

std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

// Appends the UTF-8 form of one code point; code points beyond U+10FFFF and surrogates append U+FFFD.
void AppendUtf8(std::string& text, char32_t codePoint);

// Decodes the UTF-8 sequence at text[pos], advances pos past it and returns its code point. A malformed or
// truncated sequence advances one byte and returns U+FFFD.
char32_t NextUtf8CodePoint(std::string_view text, std::size_t& pos);

}  // namespace zt
