#pragma once
// A parameter reader of the user interface's loads (opening parameter entries, fractal files, pasting) for the
// tests that run without the editor's reader: after a load it shows the compile errors and unknown parameters it
// collected, all in one warning box. Missing formula entries are installed from
// the copies the text embeds, as every reader does; an entry found nowhere is named in an error box and the load
// stops.
//
// Main thread only.

#include <string>
#include <vector>

#include "layers/CollectionParReader.h"

namespace zt::test {

class TStandInParReader : public TInteractiveParReaderBase {
 public:
  using TInteractiveParReaderBase::TInteractiveParReaderBase;

  // One warning box with the errors, then the warnings, a line each; nothing when the load collected none.
  void ShowWarnings() override;
  // The embedded copy, else false after the error box.
  bool GetValidEntry(std::string& FileName, std::string& Entry, TFileTypeId FileType,
                     const std::string& Restriction) override;
};

// "Could not find 'Entry' in 'FileName'."
std::string MissingEntryMessage(const std::string& fileName, const std::string& entry);

// The box's text: the lines joined, nothing for none.
std::string LoadWarningsText(const std::vector<std::string>& errors, const std::vector<std::string>& warnings);

}  // namespace zt::test
