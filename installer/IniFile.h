#pragma once
// INI text as the setup reads it: [sections] of NAME=VALUE lines, ";" comments, section and key names compared
// without regard to ASCII case, blanks around names and values dropped. A section may repeat a name; reading a
// key gives its first value, reading a section gives every line in file order.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/AsciiCase.h"  // names compare with SameTextAscii

namespace zt {

class TIniFile {
 public:
  using TLine = std::pair<std::string, std::string>;

  explicit TIniFile(const std::vector<std::string>& lines);

  std::string ReadString(std::string_view section, std::string_view key, const std::string& defaultValue) const;
  // An integer value; Default when the key is missing or its value is no integer.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
  // 0 is False, any other integer True.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  // Every NAME=VALUE line of the section, in file order.
  std::vector<TLine> ReadSectionValues(std::string_view section) const;

 private:
  struct TSection {
    std::string Name;
    std::vector<TLine> Lines;
  };
  const TSection* Find(std::string_view section) const;

  std::vector<TSection> FSections;
};

}  // namespace zt
