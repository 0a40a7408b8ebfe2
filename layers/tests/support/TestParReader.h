#pragma once
// A parameter reader for the tests of the layer content (free of GoogleTest): it reads a section text and records
// what the objects tell a reader about missing entries, formulas that do not compile and parameters that cannot
// be applied, as short texts in order. A test can have it supply replacements for missing entries.

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formula/parameters/ParReader.h"

namespace zt::testing {

class TTestParReader : public TParReader {
 public:
  // Over parameter text without an entry around it ("label:" lines and indented settings).
  explicit TTestParReader(std::string_view body);

  // "InvalidFormula <file> <entry>", "InvalidParameter <file> <entry> <name>",
  // "GetValidEntry <file> <entry> <file type number> <restriction>".
  std::vector<std::string> Calls;
  // What GetValidEntry supplies, first to last (file name, entry); when none is left it declines.
  std::deque<std::pair<std::string, std::string>> Replacements;

  bool GetValidEntry(std::string& fileName, std::string& entry, TFileTypeId fileType,
                     const std::string& restriction) override;
  void InvalidFormula(const std::string& fileName, const std::string& entry) override;
  void InvalidParameter(const std::string& fileName, const std::string& entry, const std::string& param) override;
};

}  // namespace zt::testing
