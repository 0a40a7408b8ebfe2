/*
 * Parses INI lines once, in the constructor, into sections that keep their lines in file order.
 * The readers then search linearly through Find, and the first matching key wins. ReadInteger
 * builds on ReadString and ReadBool on ReadInteger, so a default passes down through all of them.
 */
#include "installer/IniFile.h"

#include <charconv>

#include "foundation/TextConversion.h"

namespace zt {
namespace {

constexpr std::string_view kBlanks = " \t\r";

}  // namespace

TIniFile::TIniFile(const std::vector<std::string>& lines) {
  TSection* current = nullptr;
  for (const std::string& raw : lines) {
    const std::string line(Trim(raw, kBlanks));
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // "[ Setup ] x" names the section "Setup"; without a closing bracket the rest of the line is
      // the name.
      const std::size_t close = line.find(']');
      const std::string name(
          Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1), kBlanks));
      current = nullptr;  // a repeated section continues the first one of its name
      for (TSection& section : FSections)
        if (current == nullptr && SameTextAscii(section.Name, name)) current = &section;
      // Adding a section may move the others, but current is set anew at every header, so no stale
      // pointer is used.
      if (current == nullptr) current = &FSections.emplace_back(TSection{name, {}});
      continue;
    }
    const std::size_t equals = line.find('=');
    // Lines before the first section and lines without "=" are dropped.
    if (current == nullptr || equals == std::string::npos) continue;
    // Split at the first "=", so "a=b=c" gives the value "b=c".
    current->Lines.emplace_back(Trim(line.substr(0, equals), kBlanks), Trim(line.substr(equals + 1), kBlanks));
  }
}

const TIniFile::TSection* TIniFile::Find(std::string_view section) const {
  for (const TSection& candidate : FSections)
    if (SameTextAscii(candidate.Name, section)) return &candidate;
  return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 const std::string& defaultValue) const {
  if (const TSection* found = Find(section))
    for (const TLine& line : found->Lines)
      if (SameTextAscii(line.first, key)) return line.second;
  return defaultValue;
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const {
  const std::string text = ReadString(section, key, {});
  std::int32_t value = 0;
  // The whole text must be a number in range: "12x", "+5" and 3000000000 all give the default.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<TIniFile::TLine> TIniFile::ReadSectionValues(std::string_view section) const {
  const TSection* found = Find(section);
  return found != nullptr ? found->Lines : std::vector<TLine>{};
}

}  // namespace zt
