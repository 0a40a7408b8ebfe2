#pragma once
// A parameter reader that stands in for the user interface's reader: what the text embeds is installed as
// always; for an entry that is still missing it asks "the user", who picks the entry the test chose for that
// name (as a user picks a replacement in the entry browser) or cancels. It keeps the questions and what it was
// told to show.

#include <string>
#include <vector>

#include "foundation/files/FileTypes.h"
#include "layers/CollectionParReader.h"

namespace zt::test {

class TTestUserParReader : public TInteractiveParReaderBase {
 public:
  struct TQuestion {
    std::string FileName;
    std::string Entry;
    TFileTypeId FileType;
    std::string Restriction;
    bool operator==(const TQuestion&) const = default;
  };

  using TInteractiveParReaderBase::TInteractiveParReaderBase;

  // When asked for Entry (letter case ignored, any file), the user picks Entry of FileName instead.
  void AnswerWith(const std::string& missingEntry, const std::string& fileName, const std::string& entry);

  const std::vector<TQuestion>& Questions() const { return FQuestions; }
  // The errors and warnings of every ShowWarnings call, in order.
  const std::vector<std::string>& Shown() const { return FShown; }
  int ShowCount() const { return FShowCount; }

  bool GetValidEntry(std::string& FileName, std::string& Entry, TFileTypeId FileType,
                     const std::string& Restriction) override;
  void ShowWarnings() override;

 private:
  struct TAnswer {
    std::string Missing;
    std::string FileName;
    std::string Entry;
  };

  std::vector<TAnswer> FAnswers;
  std::vector<TQuestion> FQuestions;
  std::vector<std::string> FShown;
  int FShowCount = 0;
};

}  // namespace zt::test
