/*
 * Forwards the shell's history, dialog and window interfaces to the editor's own functions and to
 * its one file history manager. The three service classes keep no state; what has to outlast a
 * call lives in the manager or in the listener objects defined here, which belong to a menu or an
 * owner and are deleted with it. InstallEditorServices is what makes the services reachable, so it
 * has to run before the shell uses one of them.
 */
#include "editor/EditorServices.h"

#include <QMenu>

#include "editor/browser/BrowseDialogs.h"
#include "editor/browser/BrowseForm.h"
#include "editor/formulaeditor/FormEditor.h"
#include "editor/formulaeditor/SyntaxSample.h"
#include "editor/files/FileDialogs.h"
#include "editor/files/FileHistory.h"
#include "editor/files/InteractiveParReader.h"
#include "editor/messages/MessagesToolForm.h"
#include "editor/files/OpenFiles.h"
#include "editor/updates/UpdateFormulasForm.h"
#include "shell/EditorServices.h"

namespace zt {
namespace {

// Hands a click on a recent formula of a menu to a function; one per menu, replaced at every fill. Q_OBJECT gives
// it its own meta object, so that finding it among the menu's children never matches the menu's actions.
class TFormulaPickListener : public QObject, public IFormulaHistoryListener {
  Q_OBJECT

 public:
  // The menu is the Qt parent and so the owner: the listener is freed with the menu, or earlier
  // when FillFormulaMenu replaces it.
  TFormulaPickListener(QMenu& menu, std::function<void(const std::string&, const std::string&)> onPick)
      : QObject(&menu), FOnPick(std::move(onPick)) {}
  void FormulaHistoryClick(const TFormulaHistoryItem& item) override { FOnPick(item.FileName(), item.Entry()); }

 private:
  std::function<void(const std::string&, const std::string&)> FOnPick;
};

// Calls a function at every change of the file history while its owner lives.
class THistoryChangeListener : public QObject {
 public:
  // The owner is the Qt parent, so destroying it deletes this object and ends the subscription.
  // What the function captures has to stay valid until then.
  THistoryChangeListener(QObject& owner, std::function<void()> changed)
      : QObject(&owner), FChanged(std::move(changed)) {
    FileHistoryManager().Subscribe(TNotifyEvent::Of<&THistoryChangeListener::HistoryChanged>(this));
  }
  // Has to name the same method and object as the constructor did, otherwise the manager would go
  // on notifying a deleted listener.
  ~THistoryChangeListener() override {
    FileHistoryManager().Unsubscribe(TNotifyEvent::Of<&THistoryChangeListener::HistoryChanged>(this));
  }
  THistoryChangeListener(const THistoryChangeListener&) = delete;
  THistoryChangeListener& operator=(const THistoryChangeListener&) = delete;

 private:
  void HistoryChanged(TObject* /*sender*/) { FChanged(); }

  std::function<void()> FChanged;
};

}  // namespace

void TEditorFileHistory::NotifyOpen(const std::string& fileName, const std::string& entry) {
  FileHistoryManager().NotifyOpen(fileName, entry);
}

void TEditorFileHistory::NotifyOpenNew() { FileHistoryManager().NotifyOpenNew(); }

void TEditorFileHistory::NotifySave(QWidget& form, const std::string& fileName, const std::string& entry,
                                    const std::string& title) {
  FileHistoryManager().NotifySave(form, fileName, entry, title);
}

void TEditorFileHistory::NotifyClose(QWidget& form) { FileHistoryManager().NotifyClose(form); }

void TEditorFileHistory::SetForm(QWidget& form) { FileHistoryManager().SetForm(form); }

void TEditorFileHistory::SetTitle(const std::string& title) { FileHistoryManager().SetTitle(title); }

void TEditorFileHistory::Start() { FileHistoryManager().Start(); }

void TEditorFileHistory::Save() { FileHistoryManager().Save(); }

void TEditorFileHistory::NotifyFormulaOpen(TFileTypeId kind, const std::string& fileName, const std::string& entry,
                                           const std::string& title, const std::string& inheritance) {
  // A kind without a formula history has no list, and opening such a formula is simply not
  // recorded.
  if (TFormulaHistoryList* list = FileHistoryManager().FormulaList(kind))
    list->NotifyOpen(fileName, entry, title, inheritance);
}

void TEditorFileHistory::FillFormulaMenu(TFileTypeId kind, QMenu& menu, const std::string& inheritance,
                                         std::function<void(const std::string&, const std::string&)> onPick) {
  TFormulaHistoryList* list = FileHistoryManager().FormulaList(kind);
  if (list == nullptr) return;
  // The listener of the previous fill goes first, otherwise every fill would leave one more child
  // on the menu until the menu dies. Only direct children are searched, so listeners of submenus
  // are kept. For a kind without a list the method has already returned, and the menu keeps its
  // old listener.
  qDeleteAll(menu.findChildren<TFormulaPickListener*>(Qt::FindDirectChildrenOnly));
  list->UpdateMenu(menu, new TFormulaPickListener(menu, std::move(onPick)), inheritance);
}

void TEditorFileHistory::UpdateMenu(QMenu& menu) { FileHistoryManager().UpdateMenu(menu); }

// The new object is not stored here: its constructor subscribes it and hands it to the owner,
// which deletes it. Each call adds a listener, so an owner that subscribes two functions gets both
// called at every change.
void TEditorFileHistory::SubscribeChanges(QObject& owner, std::function<void()> changed) {
  new THistoryChangeListener(owner, std::move(changed));
}

void TEditorBrowseDialogs::OpenFiles() { OpenFileDialog(); }

bool TEditorBrowseDialogs::BrowseForEntry(TFileTypeId fileType, std::string& fileName, std::string& entry) {
  // The zt:: is needed: without it the name lookup would stop at this method and not reach the
  // free function of the same name.
  return zt::BrowseForEntry(FileTypeList().FileTypes(fileType), fileName, entry);
}

bool TEditorBrowseDialogs::BrowseForRestrictedEntry(TFileTypeId fileType, std::string& fileName, std::string& entry,
                                                    const std::string& restriction, bool replace,
                                                    std::shared_ptr<const IPreviewContext> previewContext) {
  return zt::BrowseForEntry(FileTypeList().FileTypes(fileType), fileName, entry, restriction, replace,
                            std::move(previewContext));
}

bool TEditorBrowseDialogs::BrowseSaveParameters(std::string& fileName, std::string& entry, std::string& title,
                                                bool& saveFormulas) {
  return zt::BrowseSaveParameters(fileName, entry, title, saveFormulas);
}

bool TEditorBrowseDialogs::BrowseSaveGradient(std::string& fileName, std::string& entry, std::string& title,
                                              bool& saveColor, bool& saveOpacity) {
  return zt::BrowseSaveGradient(fileName, entry, title, saveColor, saveOpacity);
}

std::string TEditorBrowseDialogs::OpenImage() { return OpenImageDialog(); }

void TEditorWindows::ShowBrowser() { zt::ShowBrowser(); }

TDocumentForm* TEditorWindows::NewEditorWindow(TFileTypeId fileType) {
  return zt::NewEditorWindow(&FileTypeList().FileTypes(fileType));
}

TDocumentForm* TEditorWindows::OpenInEditor(const std::string& fileName) { return zt::OpenInEditor(fileName); }

TDocumentForm* TEditorWindows::FindEditorWindow(const std::string& fileName) {
  return zt::FindEditorWindow(fileName);
}

// Works only on a TEditForm. For another document form the cast gives null, and the answer is
// false without a search.
bool TEditorWindows::Seek(TDocumentForm& editor, const std::string& entry) {
  auto* form = dynamic_cast<TEditForm*>(&editor);
  return form != nullptr && form->Seek(entry);
}

// A form that is not a TEditForm is left alone, without a report to the caller.
void TEditorWindows::SetCodePosition(TDocumentForm& editor, TCodePosition position) {
  if (auto* form = dynamic_cast<TEditForm*>(&editor)) form->SetCodePosition(position);
}

void TEditorWindows::UpdatePublicFormulas(const std::string& singleFileName) {
  ShowUpdateFormulasForm(singleFileName);
}

std::unique_ptr<ISyntaxSample> TEditorWindows::CreateSyntaxSample(QWidget* parent, const QString& text) {
  return std::make_unique<TSyntaxSample>(parent, text);
}

// The services are registered by address, so the objects are static: they are built at the first
// call and outlive it until the program ends.
void InstallEditorServices() {
  static TEditorFileHistory fileHistory;
  static TEditorBrowseDialogs browseDialogs;
  static TEditorWindows editorWindows;
  Register<IFileHistory>(&fileHistory);
  Register<IBrowseDialogs>(&browseDialogs);
  Register<IEditorWindows>(&editorWindows);
  InstallDocumentOpeners();
  InstallMessagesToolWindow();
  // Every load of parameter text in the user interface asks the user about what is missing.
  SetInteractiveParReaderClass(CreateParReaderOf<TInteractiveParReader>);
}

}  // namespace zt

#include "EditorServices.moc"
