#include "formula/entries/EntrySummary.h"
#include "platform/AsciiCase.h"

#include <optional>

#include "foundation/AnsiCodePage.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryNames.h"
#include "formula/TextScan.h"

namespace zt {
namespace {

constexpr std::string_view kFractalSection[] = {"FRACTAL"};
constexpr std::string_view kDefaultSection[] = {"DEFAULT"};
constexpr std::string_view kFormulaSections[] = {"TRANSFORM", "FORMULA", "INSIDE", "OUTSIDE"};

// The rating names of the entry's own RATING setting, in the order of TFormulaRating.
constexpr std::string_view kRatingNames[] = {"recommended", "average", "notRecommended"};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The quick scan over a body: finds the values of one setting in the named sections.
class TSettingScan {
 public:
  TSettingScan(std::string_view body, std::string_view identifier, std::string_view name, TSectionNames sections)
      : FBody(body), FIdentifier(identifier), FName(name), FSections(sections) {}

  // The next value, or nothing at the end of the scan.
  std::optional<std::string> Next() {
    if (FName.empty()) return std::nullopt;
    for (;;) {
      if (!FInSection && !FindLabel()) return std::nullopt;
      if (auto value = ScanSection()) return value;
      if (FEnded) return std::nullopt;
    }
  }

 private:
  // Moves past the next colon outside a comment and enters its section when the label is one of ours.
  bool FindLabel() {
    while (!FEnded) {
      if (FPos >= FBody.size()) {
        FEnded = true;
        break;
      }
      const char c = FBody[FPos];
      if (IsLineEnd(c)) {
        FComment = false;
      } else if (c == ';') {
        FComment = true;
      } else if (c == ':' && !FComment) {
        std::size_t start = FPos;
        while (start > 0 && IsAsciiLetter(FBody[start - 1])) --start;
        const std::string_view label = FBody.substr(start, FPos - start);
        ++FPos;
        for (std::string_view section : FSections) {
          if (SameTextAscii(label, section)) {
            FInSection = true;
            return true;
          }
        }
        continue;
      }
      ++FPos;
    }
    return false;
  }

  // Scans the current section up to the next label; a value found returns at once (the scan resumes after it).
  std::optional<std::string> ScanSection() {
    while (FPos < FBody.size()) {
      const char c = FBody[FPos];
      if (IsLineEnd(c)) {
        FComment = false;
      } else if (c == ';') {
        FComment = true;
      } else if (!FComment) {
        if (c == ':') {
          FInSection = false;  // this colon is the next section's label
          return std::nullopt;
        }
        if (NameAt(FPos)) {
          if (FPos + FName.size() >= FBody.size()) break;
          if (auto value = ValueAfter(FPos + FName.size())) return value;
        }
      }
      ++FPos;
    }
    FEnded = true;
    return std::nullopt;
  }

  bool NameAt(std::size_t pos) const {
    return pos + FName.size() <= FBody.size() && SameTextAscii(FBody.substr(pos, FName.size()), FName);
  }

  // The value of a setting whose name ends at pos, when an equals sign follows it on its line. The scan goes
  // on after the value: after its closing quote, or at the end of its last line. (A later setting of the same
  // name on that line is part of this value.) Each byte is looked at a bounded number of times, so long
  // lines full of names or values cost linear time.
  std::optional<std::string> ValueAfter(std::size_t pos) {
    pos = SkipBlanks(FBody, pos);
    if (pos >= FBody.size() || FBody[pos] != '=') return std::nullopt;
    pos = SkipBlanks(FBody, pos + 1);
    if (pos < FBody.size() && FBody[pos] == '"') ++pos;
    std::string value;
    for (;;) {
      std::size_t end = pos;
      while (end < FBody.size() && FBody[end] != '"' && !IsLineEnd(FBody[end])) ++end;
      const std::string_view text = FBody.substr(pos, end - pos);
      FPos = end - 1;  // the outer scan steps on to the line end
      if (end < FBody.size() && FBody[end] == '"') {
        value += text;
        FPos = end;
        break;
      }
      if (!EndsWithContinuation(text)) {
        value += text;
        break;
      }
      value += text.substr(0, text.find_last_of('\\'));
      if (end >= FBody.size()) break;
      pos = SkipBlanks(FBody, SkipLineEndPair(FBody, end));
    }
    if (value.empty()) return std::string(FIdentifier);
    return AnsiToUtf8(value);
  }

  std::string_view FBody;
  std::string_view FIdentifier;
  std::string_view FName;
  TSectionNames FSections;
  std::size_t FPos = 0;
  bool FComment = false;
  bool FInSection = false;
  bool FEnded = false;
};

bool EntrySummaryContains(const std::vector<std::string>& values, std::string_view text) {
  if (text.empty()) return true;
  const std::string wanted = AsciiLowerCase(text);
  for (const std::string& value : values) {
    if (AsciiLowerCase(value).find(wanted) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool FindEntrySetting(std::string_view body, std::string_view identifier, std::string_view name,
                      TSectionNames sections, std::string& Value) {
  auto value = TSettingScan(body, identifier, name, sections).Next();
  if (!value) return false;
  Value = std::move(*value);
  return true;
}

std::vector<std::string> FindEntrySettings(std::string_view body, std::string_view identifier,
                                           std::string_view name, TSectionNames sections) {
  std::vector<std::string> values;
  TSettingScan scan(body, identifier, name, sections);
  while (auto value = scan.Next()) values.push_back(std::move(*value));
  return values;
}

TEntryTitle ReadEntryTitle(std::string_view body, std::string_view identifier) {
  TEntryTitle title;
  title.HasTitle = FindEntrySetting(body, identifier, "TITLE", kTitleSections, title.Title);
  if (!title.HasTitle) title.Title = identifier;
  return title;
}

std::string ReadEntryAuthor(std::string_view body, std::string_view identifier) {
  std::string author;
  if (FindEntrySetting(body, identifier, "AUTHOR", kFractalSection, author)) return author;
  std::string credits;
  if (!FindEntrySetting(body, identifier, "CREDITS", kFractalSection, credits)) return {};
  const std::size_t semicolon = credits.find(';');
  return semicolon == std::string::npos ? std::string() : credits.substr(0, semicolon);
}

TDateTime ReadEntryCreated(std::string_view body, std::string_view identifier) {
  std::string text;
  try {
    if (FindEntrySetting(body, identifier, "CREDITS", kFractalSection, text)) {
      const std::size_t first = text.find(';');
      if (first == std::string::npos) return 0;
      const std::size_t second = text.find(';', first + 1);
      const std::string_view date = std::string_view(text).substr(first + 1, second - first - 1);
      return NumericTextToDate(TrimBlanks(date));
    }
    if (FindEntrySetting(body, identifier, "CREATED", kFractalSection, text)) return LongTextToDate(text);
  } catch (const EConvertError&) {
  }
  return 0;
}

TFormulaRating ReadEntryRating(std::string_view body, std::string_view identifier) {
  std::string text;
  if (FindEntrySetting(body, identifier, "RATING", kDefaultSection, text)) {
    for (std::size_t i = 0; i < std::size(kRatingNames); ++i) {
      if (SameTextAscii(text, kRatingNames[i])) return static_cast<TFormulaRating>(i);
    }
  }
  return TFormulaRating::frUnrated;
}

std::string ReadEntryComments(std::string_view body) {
  std::string comments;
  std::size_t pos = 0;
  while (pos < body.size()) {
    const char c = body[pos];
    if (IsBlankOrTab(c)) {
      ++pos;
    } else if (IsLineEnd(c)) {
      break;  // a blank line, or the end of a line without a comment
    } else if (c == ';') {
      std::size_t start = pos + 1;
      const std::size_t end = LineEndAt(body, start);
      while (start < end && IsBlankOrTab(body[start])) ++start;
      if (!comments.empty()) comments += "\r\n";
      comments += body.substr(start, end - start);
      pos = SkipLineEndPair(body, end);
    } else {
      ++pos;
    }
  }
  return AnsiToUtf8(comments);
}

bool EntryUsesFormulaFile(std::string_view body, std::string_view identifier, std::string_view fileName) {
  return fileName.empty() || EntrySummaryContains(FindEntrySettings(body, identifier, "FILENAME", kFormulaSections), fileName);
}

bool EntryUsesFormulaEntry(std::string_view body, std::string_view identifier, std::string_view entry) {
  return entry.empty() || EntrySummaryContains(FindEntrySettings(body, identifier, "ENTRY", kFormulaSections), entry);
}

// ---- TEntryData summaries ----

const std::string& TEntryData::Title() {
  if (FTitle.empty()) {
    TEntryTitle title = ReadEntryTitle(Contents(), FIdentifier);
    FTitle = std::move(title.Title);
    FHasTitle = title.HasTitle;
  }
  return FTitle;
}

bool TEntryData::HasTitle() {
  Title();
  return FHasTitle;
}

const std::string& TEntryData::Author() {
  if (!FAuthorValid) {
    FAuthor = ReadEntryAuthor(Contents(), FIdentifier);
    FAuthorValid = true;
  }
  return FAuthor;
}

double TEntryData::Created() {
  if (!(FCreated > 0)) FCreated = ReadEntryCreated(Contents(), FIdentifier);
  return FCreated;
}

TFormulaRating TEntryData::Rating() {
  if (!FRatingValid) {
    FRating = ReadEntryRating(Contents(), FIdentifier);
    FRatingValid = true;
  }
  return FRating;
}

const std::string& TEntryData::Comments() {
  if (!FCommentsValid) {
    FComments = ReadEntryComments(Contents());
    FCommentsValid = true;
  }
  return FComments;
}

bool TEntryData::UsesFormulaFile(std::string_view fileName) {
  return EntryUsesFormulaFile(Contents(), FIdentifier, fileName);
}

bool TEntryData::UsesFormulaEntry(std::string_view entry) { return EntryUsesFormulaEntry(Contents(), FIdentifier, entry); }

}  // namespace zt
