/*
 * Finds the entries and images that parameter text names, asking the user when the base reader
 * cannot. GetValidEntry tries the base class first, then the replacements in FFiles, and only then
 * opens a dialog through AskForEntry or AskForImage, which write the answer into the caller's
 * strings. Replacements the user picked are added to FFiles, so a later request for the same pair
 * needs no dialog.
 */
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

TInteractiveParReader::TInteractiveParReader(TParEntrySource source) : TInteractiveParReaderBase(std::move(source)) {
  // All three keys must be down; masking first lets further keys, such as Shift, be held as well.
  if ((QGuiApplication::queryKeyboardModifiers() & kSwapColorChord) == kSwapColorChord) SetSwapColorText(true);
}

TInteractiveParReader::~TInteractiveParReader() { SetSwapColorText(false); }

bool TInteractiveParReader::GetValidEntry(std::string& fileName, std::string& Entry, TFileTypeId fileType,
                                          const std::string& restriction) {
  if (TInteractiveParReaderBase::GetValidEntry(fileName, Entry, fileType, restriction)) return true;
  // A match is handed back as it was stored. It takes both file name and entry, so another entry
  // of the same file is asked for on its own.
  for (const TParFile& file : FFiles) {
    if (SameTextAscii(file.FileName, fileName) && SameTextAscii(file.Entry, Entry)) {
      fileName = file.NewFileName;
      Entry = file.NewEntry;
      return true;
    }
  }
  // Copied before asking, because the dialogs overwrite fileName and Entry while FFiles needs the
  // names as they were asked for.
  const TParFile requested{Entry, fileName, {}, {}};
  // An image parameter's file is asked for without an entry.
  bool chosen = Entry.empty();
  const bool result = Entry.empty() ? AskForImage(fileName) : AskForEntry(fileName, Entry, fileType, restriction, chosen);
  // Asked for A in a.ufm and given B in b.ufm, the list maps the first pair to the second.
  // Download and try again leave chosen false, so they are not remembered.
  if (result && chosen && (fileName != requested.FileName || Entry != requested.Entry))
    FFiles.push_back({requested.Entry, requested.FileName, Entry, fileName});
  return result;
}

bool TInteractiveParReader::AskForEntry(std::string& fileName, std::string& entry, TFileTypeId fileType,
                                        const std::string& restriction, bool& chosen) {
  TMissingFormulaAction action;
  std::string selected;
  {
    // The answers are copied out so that the dialog is gone before the action runs, which may open
    // the browser.
    const auto dialog = std::make_unique<TMissingFormulaForm>(nullptr, fileName, entry);
    dialog->exec();
    action = dialog->Action();
    selected = dialog->FileName();
  }
  QCoreApplication::processEvents();
  chosen = action == TMissingFormulaAction::mfUseSelected || action == TMissingFormulaAction::mfBrowse;
  switch (action) {
    case TMissingFormulaAction::mfUseSelected:
      fileName = selected;
      return true;
    case TMissingFormulaAction::mfBrowse: {
      // Without a registered browser the result is false, the same as giving up.
      IBrowseDialogs* dialogs = Registered<IBrowseDialogs>();
      return dialogs != nullptr &&
             dialogs->BrowseForRestrictedEntry(fileType, fileName, entry, restriction, true, nullptr);
    }
    case TMissingFormulaAction::mfDownload:
      fileName = NameWithoutFolder(fileName);
      // The dialog offers the download only for a plain formula file name.
      if (IEditorWindows* editor = Registered<IEditorWindows>();
          editor != nullptr && IsDownloadableFormulaFile(fileName))
        editor->UpdatePublicFormulas(fileName);
      return true;
    case TMissingFormulaAction::mfTryAgain:
      fileName = NameWithoutFolder(fileName);
      return true;
    case TMissingFormulaAction::mfCancel:
      break;
  }
  return false;
}

bool TInteractiveParReader::AskForImage(std::string& fileName) {
  // Cancel in either dialog gives false and leaves fileName untouched.
  if (AdvMessageDlg(MissingImageQuestion(fileName), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}) !=
      mrOk)
    return false;
  const std::string chosen = OpenImageDialog(ReplacementCaption(fileName));
  if (chosen.empty()) return false;
  fileName = chosen;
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
