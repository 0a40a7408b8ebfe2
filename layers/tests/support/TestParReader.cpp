/*
 * Logs each report it receives as one text in Calls, and answers requests for a missing entry from
 * a queue that the test fills.
 */
#include "layers/tests/support/TestParReader.h"

#include "formula/EntryStream.h"

namespace zt::testing {

TTestParReader::TTestParReader(std::string_view body) : TParReader(*TEntryStream::CreateFromContents(body)) {}

bool TTestParReader::GetValidEntry(std::string& fileName, std::string& entry, TFileTypeId fileType,
                                   const std::string& restriction) {
  // Logged before the answer, because fileName and entry are overwritten below and the log must
  // show what was asked for.
  Calls.push_back("GetValidEntry " + fileName + " " + entry + " " + std::to_string(static_cast<int>(fileType)) + " " +
                  restriction);
  // Declining leaves both names as the caller passed them.
  if (Replacements.empty()) return false;
  fileName = Replacements.front().first;
  entry = Replacements.front().second;
  Replacements.pop_front();
  return true;
}

void TTestParReader::InvalidFormula(const std::string& fileName, const std::string& entry) {
  Calls.push_back("InvalidFormula " + fileName + " " + entry);
}

void TTestParReader::InvalidParameter(const std::string& fileName, const std::string& entry,
                                      const std::string& param) {
  Calls.push_back("InvalidParameter " + fileName + " " + entry + " " + param);
}

}  // namespace zt::testing
