/*
 * Turns the problems of a load into message boxes. ShowWarnings joins the collected lists into one
 * text, while GetValidEntry leaves the search to the base class and only reports its failure.
 */
#include "shell/tests/support/StandInParReader.h"

#include "controls/MessageDialogs.h"

namespace zt::test {

std::string LoadWarningsText(const std::vector<std::string>& errors, const std::vector<std::string>& warnings) {
  std::string text;
  // The break goes in front of a line, and only once there is text: errors {a} and warnings {b}
  // give a, a break, then b, with none at the end.
  for (const std::vector<std::string>* lines : {&errors, &warnings})
    for (const std::string& line : *lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

void TStandInParReader::ShowWarnings() {
  const std::string text = LoadWarningsText(Errors(), Warnings());
  if (!text.empty()) AdvMessageDlg(text, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

std::string MissingEntryMessage(const std::string& fileName, const std::string& entry) {
  return "Could not find '" + entry + "' in '" + fileName + "'.";
}

bool TStandInParReader::GetValidEntry(std::string& FileName, std::string& Entry, TFileTypeId FileType,
                                          const std::string& Restriction) {
  if (TInteractiveParReaderBase::GetValidEntry(FileName, Entry, FileType, Restriction)) return true;
  AdvMessageDlg(MissingEntryMessage(FileName, Entry), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  return false;
}

}  // namespace zt::test
