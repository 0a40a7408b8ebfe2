/*
 * Gives the parameter reader its message boxes: collected errors and warnings appear together in
 * one box, and an entry that the base class cannot find is reported before the failure is passed
 * on.
 */
#include "shell/InteractiveParReader.h"

#include "controls/MessageDialogs.h"
#include "shell/EditorServices.h"

namespace zt {

// Errors come before warnings. A newline is put in front of a line only when there is text
// already, so two empty lists give an empty text, for which ShowWarnings opens no box.
std::string LoadWarningsText(const std::vector<std::string>& errors, const std::vector<std::string>& warnings) {
  std::string text;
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
  // The base call receives both names by reference, so the message shows them as that call left
  // them.
  if (TInteractiveParReaderBase::GetValidEntry(FileName, Entry, FileType, Restriction)) return true;
  AdvMessageDlg(MissingEntryMessage(FileName, Entry), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  return false;
}

std::unique_ptr<TInteractiveParReaderBase> CreateStandInParReader(TParEntrySource Source) {
  return CreateParReaderOf<TStandInParReader>(std::move(Source));
}

void InstallInteractiveParReader() { SetInteractiveParReaderClass(EditorServices().ParReaderClass); }

}  // namespace zt
