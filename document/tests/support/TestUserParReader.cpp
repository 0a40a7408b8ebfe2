/*
 * Tries the base reader first and, only when that fails, records the question and looks for a
 * prepared answer. A match rewrites the caller's file name and entry and reports success; without
 * one the two stay as they were and the result is false.
 */
#include "document/tests/support/TestUserParReader.h"

#include "platform/AsciiCase.h"

namespace zt::test {

void TTestUserParReader::AnswerWith(const std::string& missingEntry, const std::string& fileName,
                                    const std::string& entry) {
  FAnswers.push_back({missingEntry, fileName, entry});
}

bool TTestUserParReader::GetValidEntry(std::string& FileName, std::string& Entry, TFileTypeId FileType,
                                       const std::string& Restriction) {
  if (TInteractiveParReaderBase::GetValidEntry(FileName, Entry, FileType, Restriction)) return true;
  FQuestions.push_back({FileName, Entry, FileType, Restriction});
  // The first answer with a matching name decides, so a later one for the same name is not
  // reached.
  for (const TAnswer& answer : FAnswers) {
    if (!SameTextAscii(answer.Missing, Entry)) continue;
    // A user who already picked this very entry and is asked again cancels rather than pick it once more.
    if (answer.FileName == FileName && answer.Entry == Entry) return false;
    FileName = answer.FileName;
    Entry = answer.Entry;
    return true;
  }
  return false;
}

void TTestUserParReader::ShowWarnings() {
  ++FShowCount;
  FShown.insert(FShown.end(), Errors().begin(), Errors().end());
  FShown.insert(FShown.end(), Warnings().begin(), Warnings().end());
}

}  // namespace zt::test
