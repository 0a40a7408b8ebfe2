// Rewriting the title setting of an entry body, for renaming an entry.

#include <algorithm>
#include <optional>

#include "formula/entries/EntrySummary.h"
#include "formula/entries/EntryWriter.h"
#include "formula/TextScan.h"
#include "foundation/TextConversion.h"

namespace zt {
namespace {

constexpr std::string_view kTitleName = "TITLE";
constexpr std::string_view kNewSection = "default:";
constexpr std::string_view kTitleIndent = "  ";

// The line as searched: upper case, without its comment.
std::string SearchText(std::string_view line) { return AsciiUpperCase(line.substr(0, line.find(';'))); }

// The position after the colon of the first title section label on the line, if any.
std::optional<std::size_t> FindTitleLabel(std::string_view line) {
  const std::string search = SearchText(line);
  for (std::string_view section : kTitleSections) {
    const std::size_t at = search.find(std::string(section) + ':');
    if (at != std::string::npos) return at + section.size() + 1;
  }
  return std::nullopt;
}

// The position of the opening quote of a title setting at or after from: TITLE, blanks, "=", blanks, a quote.
std::optional<std::size_t> FindTitleQuote(std::string_view line, std::size_t from) {
  const std::string search = SearchText(line);
  for (std::size_t at = search.find(kTitleName, from); at != std::string::npos;
       at = search.find(kTitleName, at + 1)) {
    std::size_t pos = at + kTitleName.size();
    while (pos < search.size() && IsBlankOrTab(search[pos])) ++pos;
    if (pos >= search.size() || search[pos] != '=') continue;
    ++pos;
    while (pos < search.size() && IsBlankOrTab(search[pos])) ++pos;
    if (pos < search.size() && search[pos] == '"') return pos;
  }
  return std::nullopt;
}

// Replaces the quoted value whose opening quote stands at Quote on line Index (and its continuation lines).
void ReplaceTitleValue(std::vector<std::string>& lines, std::size_t index, std::size_t quote,
                       const std::string& title) {
  std::string& line = lines[index];
  const std::size_t close = line.find('"', quote + 1);
  if (close != std::string::npos) {
    line.replace(quote + 1, close - quote, title + '"');
    return;
  }
  const bool continued = EndsWithContinuation(line);
  line.replace(quote + 1, std::string::npos, title + '"');
  if (!continued) return;
  // Drop the lines that hold only value text; keep what follows the closing quote on a line of its own.
  std::size_t next = index + 1;
  while (next < lines.size()) {
    const std::size_t end = lines[next].find('"');
    if (end != std::string::npos) {
      const std::string rest = lines[next].substr(end + 1);
      if (IsBlank(rest)) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(next));
      } else {
        lines[next] = rest;
      }
      return;
    }
    const bool more = EndsWithContinuation(lines[next]);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(next));
    if (!more) return;
  }
}

// Splits the label line after the label's colon and inserts a title line after the label.
void InsertTitleLine(std::vector<std::string>& lines, std::size_t labelLine, std::size_t afterColon,
                     const std::string& title) {
  const std::string rest = lines[labelLine].substr(afterColon);
  lines[labelLine].erase(afterColon);
  auto at = lines.begin() + static_cast<std::ptrdiff_t>(labelLine + 1);
  if (!IsBlank(rest)) at = lines.insert(at, rest);
  lines.insert(at, std::string(kTitleIndent) + "title=\"" + title + '"');
}

}  // namespace

void RewriteEntryTitle(std::vector<std::string>& lines, std::string_view newTitle) {
  // A double quote would end the value early and leave the rest of the body inside a string.
  std::string title(newTitle);
  std::erase(title, '"');
  for (std::size_t labelLine = 0; labelLine < lines.size(); ++labelLine) {
    const auto afterColon = FindTitleLabel(lines[labelLine]);
    if (!afterColon) continue;
    if (const auto quote = FindTitleQuote(lines[labelLine], *afterColon)) {
      ReplaceTitleValue(lines, labelLine, *quote, title);
      return;
    }
    for (std::size_t i = labelLine + 1; i < lines.size(); ++i) {
      if (SearchText(lines[i]).find(':') != std::string::npos) break;
      if (const auto quote = FindTitleQuote(lines[i], 0)) {
        ReplaceTitleValue(lines, i, *quote, title);
        return;
      }
    }
    InsertTitleLine(lines, labelLine, *afterColon, title);
    return;
  }
  lines.emplace_back(kNewSection);
  lines.push_back(std::string(kTitleIndent) + "title=\"" + title + '"');
}

}  // namespace zt
