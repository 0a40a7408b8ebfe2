/*
 * Finds, creates and fills fractal windows for fractal files, parameter entries and formulas, and
 * runs the configured startup action. Opening a file or entry first looks for a window that
 * already shows it and asks whether to revert; otherwise the load goes into the startup default
 * window or a new one. That window is handed over with an update already begun on its document,
 * and the loading code adopts and closes that update. The file history, where registered, is told
 * of an opening before the window is created or refilled. A failed load is reported, and its
 * window is still presented.
 */
#include "shell/fractal/FractalOpeners.h"

#include <QWidget>

#include "controls/MessageDialogs.h"
#include "controls/toolwindows/ToolForm.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/UIUtilities.h"
#include "document/InteractiveFractal.h"
#include "engine/ProgressManager.h"
#include "foundation/UpdateBracket.h"
#include "layers/CollectionParReader.h"
#include "platform/AsciiCase.h"
#include "platform/FileIdentity.h"
#include "shell/DocumentOpeners.h"
#include "shell/EditorServices.h"
#include "shell/ExceptionReport.h"
#include "shell/fractal/FractalForm.h"
#include "shell/ShellHooks.h"

namespace zt {
namespace {

constexpr char kAlreadyOpen[] = "This document is already open:";
constexpr char kRevertQuestion[] = "Do you want to revert to the previously saved version?";

bool AskRevert(const std::string& question) {
  return AdvMessageDlg(question, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes;
}

// A minimized window is restored; the window is shown and brought forward.
TFractalForm* Present(TFractalForm* form) {
  // Clears only the minimized bit, so a window that was also maximized comes back maximized.
  if (form->isMinimized()) form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
  form->show();
  form->raise();
  form->activateWindow();
  return form;
}

// Null while there is no configuration manager; callers then fall back to behaviour that needs no
// settings.
const TFractalUIConfiguration* FractalOpenersFractalSettings() {
  return UIConfigManager() != nullptr ? &UIConfigManager()->Fractal() : nullptr;
}

class TFractalWindows final : public IFractalWindowOpener {
 public:
  void Open(const std::string& fileName) override { OpenFractalFile(fileName); }
  // The zt:: qualifier is needed: inside the class the plain name means this method, which would
  // call itself without end.
  void NewFractal() override { zt::NewFractal(); }
};

}  // namespace

std::string AlreadyOpenFileQuestion(const std::string& fileName) {
  return std::string(kAlreadyOpen) + "\r" + fileName + "\r\r" + kRevertQuestion;
}

// Entry A in f.par gives the heading, then 'A' in 'f.par'. on the next line, an empty line and the
// question; the carriage returns are the line breaks.
std::string AlreadyOpenEntryQuestion(const std::string& fileName, const std::string& entry) {
  return std::string(kAlreadyOpen) + "\r'" + entry + "' in '" + fileName + "'.\r\r" + kRevertQuestion;
}

std::string AlreadyOpenFileWarning(const std::string& fileName) {
  return std::string(kAlreadyOpen) + "\r" + fileName + ".";
}

std::string AlreadyOpenEntryWarning(const std::string& fileName, const std::string& entry) {
  return std::string(kAlreadyOpen) + "\r'" + entry + "' in '" + fileName + "'.";
}

// The caller must already have begun an update on the form's document, since the bracket adopts
// one instead of beginning it. The source comes as a function so that it is opened inside the
// bracket and the progress operation, after the reset; if it throws, both are still unwound and
// the window is left with the default fractal.
void LoadParameterSource(TFractalForm& form, const std::function<TParEntrySource()>& source,
                         const char* description, const char* progressTitle, bool animating) {
  TUpdateBracket bracket(form.Fractal(), kAdoptBracket, description);
  TProgressOperation progress(progressTitle);
  form.ResetFractalToDefault();
  std::unique_ptr<TInteractiveParReaderBase> reader = CreateInteractiveParReader(source());
  reader->SetAnimating(animating);
  form.Fractal().LoadFromParEx(*reader, ParameterLoadOptions(), [](TObject* sender, std::int32_t percent) {
    ProgressManager().ReportEvent(sender, percent);
  });
  reader->ShowWarnings();
}

// Without settings everything is loaded. Otherwise the set holds just the options switched on:
// with only size and gamma enabled, it is flLoadImageSize and flLoadGamma.
TFractalLoadOptions ParameterLoadOptions() {
  TFractalLoadOptions options;
  const TFractalUIConfiguration* settings = FractalOpenersFractalSettings();
  if (settings == nullptr) return kFullLoadOptions;
  const std::pair<bool, TFractalLoadOption> table[] = {
      {settings->UseParameterSize(), TFractalLoadOption::flLoadImageSize},
      {settings->UseParameterResolution(), TFractalLoadOption::flLoadResolution},
      {settings->UseParameterGamma(), TFractalLoadOption::flLoadGamma},
      {settings->UseParameterAspect(), TFractalLoadOption::flUseAspectRatio},
      {settings->UseParameterAntiAliasing(), TFractalLoadOption::flLoadAntiAliasing},
  };
  for (const auto& [on, option] : table)
    if (on) options.Include(option);
  return options;
}

std::vector<TFractalForm*> FractalForms() {
  std::vector<TFractalForm*> forms;
  for (QWidget* form : FormsFrontToBack())
    if (auto* fractalForm = dynamic_cast<TFractalForm*>(form)) forms.push_back(fractalForm);
  // Windows the order has not seen yet (never shown) follow, newest first.
  const std::vector<TDocumentForm*>& documents = DocumentList();
  for (auto it = documents.rbegin(); it != documents.rend(); ++it)
    if (auto* fractalForm = dynamic_cast<TFractalForm*>(*it);
        fractalForm != nullptr && std::find(forms.begin(), forms.end(), fractalForm) == forms.end())
      forms.push_back(fractalForm);
  return forms;
}

// Returns the first match in front-to-back order, so when several windows show the same file the
// frontmost one wins.
TFractalForm* FindFractalFileWindow(const std::string& fileName) {
  for (TFractalForm* form : FractalForms())
    if (platform::SameFile(form->FileName(), fileName)) return form;
  return nullptr;
}

TFractalForm* FindFractalWindow(const std::string& fileName, const std::string& entry) {
  for (TFractalForm* form : FractalForms())
    if (SameTextAscii(form->ParameterEntry(), entry) && platform::SameFile(form->ParameterFileName(), fileName))
      return form;
  return nullptr;
}

// Hands back a window whose document has an update begun; the caller must end it, normally through
// a bracket made with kAdoptBracket. A reused window is also attached to the current history item
// and has its own history reset posted, while a new one needs neither step here.
TFractalForm* GetStartupFractalForm() {
  for (TFractalForm* form : FractalForms()) {
    if (!form->IsStartupDefaultFractal()) continue;
    form->Fractal().BeginUpdate();
    if (IFileHistory* history = Registered<IFileHistory>()) history->SetForm(*form);
    form->PostHistoryReset();
    return form;
  }
  TFractalForm* form = CreateDocumentForm<TFractalForm>();
  form->Fractal().BeginUpdate();
  return form;
}

// Returns nullptr when the formula dialog is not registered or the user cancels it; nothing has
// been created or reported to the history by then.
TFractalForm* NewFractal() {
  const TFractalUIConfiguration* settings = FractalOpenersFractalSettings();
  if (settings != nullptr && settings->NewAction() == TFractalNewAction::fnLoadParameters)
    return OpenDefaultParameters();
  std::string fileName;
  std::string entry;
  IBrowseDialogs* dialogs = Registered<IBrowseDialogs>();
  if (dialogs == nullptr || !dialogs->BrowseForEntry(TFileTypeId::fiFormula, fileName, entry)) return nullptr;
  if (IFileHistory* history = Registered<IFileHistory>()) history->NotifyOpenNew();
  return Present(CreateDocumentForm<TFractalForm>(fileName, entry));
}

TFractalForm* OpenFractalFile(const std::string& fileName) {
  TFractalForm* form = FindFractalFileWindow(fileName);
  if (form != nullptr) {
    if (AskRevert(AlreadyOpenFileQuestion(fileName))) {
      try {
        // Reverting loads straight into the open window with no update begun here, unlike the path
        // below, which inherits one from GetStartupFractalForm.
        form->Fractal().LoadFromFile(fileName);
      } catch (...) {
        HandleCurrentException();
      }
    }
    return Present(form);
  }
  if (IFileHistory* history = Registered<IFileHistory>()) history->NotifyOpen(fileName, std::string());
  form = GetStartupFractalForm();
  try {
    {
      // The inner block ends the adopted update before the file name is set. When the load throws,
      // the name is not set, so the window does not pass for one showing this file.
      TUpdateBracket bracket(form->Fractal(), kAdoptBracket, TPersistentFractal::kOpenFractalText);
      form->Fractal().LoadFromFile(fileName);
    }
    form->SetFileName(fileName);
  } catch (...) {
    HandleCurrentException();
  }
  return Present(form);
}

TFractalForm* OpenParameterEntry(const std::string& fileName, const std::string& entry, bool asDefault) {
  TFractalForm* form = FindFractalWindow(fileName, entry);
  if (form != nullptr && !AskRevert(AlreadyOpenEntryQuestion(fileName, entry))) return Present(form);
  IFileHistory* history = Registered<IFileHistory>();
  if (history != nullptr) {
    // Reverting counts as closing the old document and opening it again, so the close is reported
    // before the open, and SetForm then ties the new history item to the same window.
    if (form != nullptr) history->NotifyClose(*form);
    history->NotifyOpen(fileName, entry);
  }
  if (form != nullptr) {
    // Matches the update GetStartupFractalForm begins in the other branch, so LoadParameterSource
    // finds exactly one to adopt either way.
    form->Fractal().BeginUpdate();
    if (history != nullptr) history->SetForm(*form);
  } else {
    form = GetStartupFractalForm();
  }
  try {
    LoadParameterSource(
        *form, [&] { return TParEntrySource::CreateFromFile(fileName, entry); }, kOpenParametersUndo,
        kOpeningParametersProgress);
    // The caption is known only after the load, so the history title follows it. A default load
    // gets a unique caption and does not record file and entry, so it does not by itself make the
    // window a match for FindFractalWindow.
    if (history != nullptr) history->SetTitle(form->Fractal().Caption());
    if (asDefault)
      form->Fractal().SetCaption(UniqueFormCaption("Fractal"));
    else
      form->SetParameterEntry(fileName, entry);
  } catch (...) {
    HandleCurrentException();
  }
  return Present(form);
}

TFractalForm* OpenParameters(const std::string& fileName, const std::string& entry) {
  return OpenParameterEntry(fileName, entry, false);
}

TFractalForm* OpenDefaultParameters() {
  const TFractalUIConfiguration* settings = FractalOpenersFractalSettings();
  if (settings == nullptr || settings->DefaultFile().empty()) {
    // No default parameter set is configured: a new window shows the built-in default fractal.
    if (IFileHistory* history = Registered<IFileHistory>()) history->NotifyOpenNew();
    return Present(CreateDocumentForm<TFractalForm>());
  }
  return OpenParameterEntry(settings->DefaultFile(), settings->DefaultEntry(), true);
}

// Returns the window opened, or nullptr. Whatever leaves no window, be it a cancelled dialog,
// saNothing or missing settings, ends in showing the browser if an editor is registered.
TFractalForm* RunStartupAction() {
  TFractalForm* form = nullptr;
  const TStartupAction action =
      UIConfigManager() != nullptr ? UIConfigManager()->General().StartupAction() : TStartupAction::saNothing;
  switch (action) {
    case TStartupAction::saSelectFormula:
      form = NewFractal();
      break;
    case TStartupAction::saSelectParameters: {
      std::string fileName;
      std::string entry;
      IBrowseDialogs* dialogs = Registered<IBrowseDialogs>();
      if (dialogs != nullptr && dialogs->BrowseForEntry(TFileTypeId::fiParameters, fileName, entry))
        form = OpenParameters(fileName, entry);
      break;
    }
    case TStartupAction::saLoadParameters:
      form = OpenDefaultParameters();
      // The mark lets GetStartupFractalForm reuse this window for the next document instead of
      // opening another beside it.
      if (form != nullptr) form->SetIsStartupDefaultFractal(true);
      break;
    case TStartupAction::saNothing:
    case TStartupAction::saOpenBrowser:
    case TStartupAction::saAutoSetup:
      break;
  }
  IEditorWindows* editor = Registered<IEditorWindows>();
  if (form == nullptr && editor != nullptr) editor->ShowBrowser();
  return form;
}

void InstallFractalOpeners() {
  // Static, because the registered pointer must stay valid after this function returns.
  static TFractalWindows fractalWindows;
  SetFractalWindowOpener(&fractalWindows);
}

}  // namespace zt
