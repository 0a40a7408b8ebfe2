#pragma once
// Entry summaries: the title, author, creation date, rating and leading comments that the browser shows for
// every entry, and whether a parameter entry uses a formula file or entry. Compiling or fully reading each entry
// would be far too slow for a folder of files, so these come from a quick scan of the raw body for a few
// settings in a few sections. TEntryData caches each answer; the routines here work on a body (stored bytes,
// Windows-1252) and return UTF-8. Pure functions: safe on any thread.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TextConversion.h"
#include "formula/entries/FormulaRatings.h"

namespace zt {

using TSectionNames = std::span<const std::string_view>;

// Section labels searched for a title, in order.
inline constexpr std::string_view kTitleSections[] = {"FRACTAL", "GRADIENT", "ALPHA", "OPACITY", "DEFAULT"};

// The value of the first setting Name in one of the sections (names compare ignoring ASCII case, also inside a
// longer word); false when there is none. An empty value stands for the identifier.
bool FindEntrySetting(std::string_view body, std::string_view identifier, std::string_view name,
                      TSectionNames sections, std::string& value);
// Every such value, in body order.
std::vector<std::string> FindEntrySettings(std::string_view body, std::string_view identifier,
                                           std::string_view name, TSectionNames sections);

struct TEntryTitle {
  std::string Title;  // the identifier when the entry names no title
  bool HasTitle = false;
};

TEntryTitle ReadEntryTitle(std::string_view body, std::string_view identifier);
std::string ReadEntryAuthor(std::string_view body, std::string_view identifier);
// 0 when the entry names no date, or one that does not convert.
TDateTime ReadEntryCreated(std::string_view body, std::string_view identifier);
// The entry's own rating setting; frUnrated when it has none.
TFormulaRating ReadEntryRating(std::string_view body, std::string_view identifier);
// The comments at the start of the body, one line each, joined with CR LF.
std::string ReadEntryComments(std::string_view body);
// Whether a file name (or entry identifier) setting of a formula section contains Text, ignoring ASCII case;
// an empty Text is used by every entry.
bool EntryUsesFormulaFile(std::string_view body, std::string_view identifier, std::string_view fileName);
bool EntryUsesFormulaEntry(std::string_view body, std::string_view identifier, std::string_view entry);

}  // namespace zt
