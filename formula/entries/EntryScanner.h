#pragma once
// The scanner that finds the entries of an entry file: formula, coloring, transformation, class-library,
// gradient and parameter files all hold named entries of the form
//   [class ]identifier[(option)] {
//   body
//   }
// with free text between them. The scanner works on the stored bytes (Windows-1252) and reports identifiers and
// options in UTF-8; bodies stay bytes. Pure functions: safe on any thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "formula/language/CompilerTypes.h"

namespace zt {

enum class TEntryKind : std::uint8_t { ekEntry, ekClass };

// What a header line is.
enum class THeaderKind : std::uint8_t { hkNone, hkEntry, hkClass, hkComment };

struct TEntryHeader {
  THeaderKind Kind = THeaderKind::hkNone;
  std::string Identifier;  // UTF-8
  std::string Option;      // UTF-8
  // Offset in the header text where the identifier starts.
  std::size_t IdentifierStart = 0;
};

// Parses a header text running up to and including the opening brace (Windows-1252 bytes).
TEntryHeader ParseEntryHeader(std::string_view text);

// One complete entry found by the scanner. Offsets count bytes from the start of the scanned storage.
struct TScannedEntry {
  TEntryKind Kind = TEntryKind::ekEntry;
  std::string Identifier;
  std::string Option;
  std::int64_t IdentifierOffset = 0;  // where the entry's text begins (a class: its header line)
  std::int64_t BodyOffset = 0;
  std::int64_t BodySize = 0;
  TCodePosition Position;  // row and column of the first body byte
};

// Reports every complete entry of the storage in file order; entries still open at the end are dropped.
void ScanEntries(std::string_view storage, const std::function<void(const TScannedEntry&)>& onEntry);

}  // namespace zt
