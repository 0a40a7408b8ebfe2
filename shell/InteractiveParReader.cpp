#include "shell/InteractiveParReader.h"

#include "controls/MessageDialogs.h"

namespace zt {

std::string LoadWarningsText(const std::vector<std::string>& errors, const std::vector<std::string>& warnings) {
  std::string text;
  for (const std::vector<std::string>* lines : {&errors, &warnings})
    for (const std::string& line : *lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

void TInteractiveParReader::ShowWarnings() {
  const std::string text = LoadWarningsText(Errors(), Warnings());
  if (!text.empty()) AdvMessageDlg(text, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

void InstallInteractiveParReader() { SetInteractiveParReaderClass(CreateParReaderOf<TInteractiveParReader>); }

}  // namespace zt
