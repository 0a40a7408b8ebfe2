#include "editor/files/InteractiveParReader.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

#include "controls/MessageDialogs.h"
#include "editor/files/FileDialogs.h"
#include "editor/messages/LoadWarningsForm.h"
#include "editor/messages/MissingFormulaForm.h"
#include "foundation/Color.h"
#include "platform/AsciiCase.h"
#include "shell/EditorServices.h"

namespace zt {
namespace {

// The left logo key with Alt and Ctrl: Qt tells the two logo keys apart from no modifier state.
constexpr Qt::KeyboardModifiers kSwapColorChord = Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier;

}  // namespace

std::string MissingImageQuestion(const std::string& fileName) {
  return "Zentrovarium was unable to find the file '" + fileName + "'.\nDo you want to look for the file yourself?";
}

std::string ReplacementCaption(const std::string& described) { return "Select replacement for " + described; }

TInteractiveParReader::TInteractiveParReader(TParEntrySource Source) : TInteractiveParReaderBase(std::move(Source)) {
  if ((QGuiApplication::queryKeyboardModifiers() & kSwapColorChord) == kSwapColorChord) SetSwapColorText(true);
}

TInteractiveParReader::~TInteractiveParReader() { SetSwapColorText(false); }

bool TInteractiveParReader::GetValidEntry(std::string& FileName, std::string& Entry, TFileTypeId FileType,
                                          const std::string& Restriction) {
  if (TInteractiveParReaderBase::GetValidEntry(FileName, Entry, FileType, Restriction)) return true;
  for (const TParFile& file : FFiles) {
    if (SameTextAscii(file.FileName, FileName) && SameTextAscii(file.Entry, Entry)) {
      FileName = file.NewFileName;
      Entry = file.NewEntry;
      return true;
    }
  }
  const TParFile requested{Entry, FileName, {}, {}};
  // An image parameter's file is asked for without an entry.
  bool chosen = Entry.empty();
  const bool result = Entry.empty() ? AskForImage(FileName) : AskForEntry(FileName, Entry, FileType, Restriction, chosen);
  if (result && chosen && (FileName != requested.FileName || Entry != requested.Entry))
    FFiles.push_back({requested.Entry, requested.FileName, Entry, FileName});
  return result;
}

bool TInteractiveParReader::AskForEntry(std::string& FileName, std::string& Entry, TFileTypeId FileType,
                                        const std::string& Restriction, bool& Chosen) {
  TMissingFormulaAction action;
  std::string selected;
  {
    const auto dialog = std::make_unique<TMissingFormulaForm>(nullptr, FileName, Entry);
    dialog->exec();
    action = dialog->Action();
    selected = dialog->FileName();
  }
  QCoreApplication::processEvents();
  Chosen = action == TMissingFormulaAction::mfUseSelected || action == TMissingFormulaAction::mfBrowse;
  switch (action) {
    case TMissingFormulaAction::mfUseSelected:
      FileName = selected;
      return true;
    case TMissingFormulaAction::mfBrowse: {
      IBrowseDialogs* dialogs = Registered<IBrowseDialogs>();
      return dialogs != nullptr &&
             dialogs->BrowseForRestrictedEntry(FileType, FileName, Entry, Restriction, true, nullptr);
    }
    case TMissingFormulaAction::mfDownload:
      FileName = NameWithoutFolder(FileName);
      // The dialog offers the download only for a plain formula file name.
      if (IEditorWindows* editor = Registered<IEditorWindows>();
          editor != nullptr && IsDownloadableFormulaFile(FileName))
        editor->UpdatePublicFormulas(FileName);
      return true;
    case TMissingFormulaAction::mfTryAgain:
      FileName = NameWithoutFolder(FileName);
      return true;
    case TMissingFormulaAction::mfCancel:
      break;
  }
  return false;
}

bool TInteractiveParReader::AskForImage(std::string& FileName) {
  if (AdvMessageDlg(MissingImageQuestion(FileName), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}) !=
      mrOk)
    return false;
  const std::string chosen = OpenImageDialog(ReplacementCaption(FileName));
  if (chosen.empty()) return false;
  FileName = chosen;
  return true;
}

void TInteractiveParReader::ShowWarnings() {
  if (Errors().empty() && Warnings().empty()) return;
  TLoadWarningsForm dialog;
  for (const std::string& error : Errors()) dialog.AddError(error);
  for (const std::string& warning : Warnings()) dialog.AddWarning(warning);
  dialog.exec();
}

}  // namespace zt
