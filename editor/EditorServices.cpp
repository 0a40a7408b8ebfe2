#include "editor/EditorServices.h"

#include "editor/browser/BrowseForm.h"
#include "editor/editor/FormEditor.h"
#include "editor/editor/SyntaxSample.h"
#include "editor/files/FileHistory.h"
#include "editor/files/MessagesToolForm.h"
#include "editor/updates/UpdateFormulasForm.h"
#include "shell/EditorServices.h"

namespace zt {

void InstallEditorServices() {
  TEditorServices& services = EditorServices();
  services.CreateSyntaxSample = [](QWidget* parent, const QString& text) -> std::unique_ptr<ISyntaxSample> {
    return std::make_unique<TSyntaxSample>(parent, text);
  };
  services.ShowBrowser = [] { ShowBrowser(); };
  services.NewEditorWindow = [](TFileTypeId fileType) -> TDocumentForm* {
    return NewEditorWindow(&FileTypeList().FileTypes(fileType));
  };
  services.OpenInEditor = [](const std::string& fileName) -> TDocumentForm* { return OpenInEditor(fileName); };
  services.OpenInEditorWithRevert = [](const std::string& fileName) { OpenInEditorWithRevert(fileName); };
  services.FindEditorWindow = [](const std::string& fileName) -> TDocumentForm* { return FindEditorWindow(fileName); };
  services.Seek = [](TDocumentForm& editor, const std::string& entry) {
    auto* form = dynamic_cast<TEditForm*>(&editor);
    return form != nullptr && form->Seek(entry);
  };
  services.SetCodePosition = [](TDocumentForm& editor, TCodePosition position) {
    if (auto* form = dynamic_cast<TEditForm*>(&editor)) form->SetCodePosition(position);
  };
  InstallMessagesToolWindow();
  services.UpdatePublicFormulas = [](const std::string& singleFileName) { ShowUpdateFormulasForm(singleFileName); };
  TFileHistoryServices& history = services.FileHistory;
  history.NotifyOpen = [](const std::string& fileName, const std::string& entry) {
    FileHistoryManager().NotifyOpen(fileName, entry);
  };
  history.NotifyOpenNew = [] { FileHistoryManager().NotifyOpenNew(); };
  history.NotifySave = [](QWidget& form, const std::string& fileName, const std::string& entry,
                          const std::string& title) { FileHistoryManager().NotifySave(form, fileName, entry, title); };
  history.NotifyClose = [](QWidget& form) { FileHistoryManager().NotifyClose(form); };
  history.SetForm = [](QWidget& form) { FileHistoryManager().SetForm(form); };
  history.SetTitle = [](const std::string& title) { FileHistoryManager().SetTitle(title); };
  history.StartFileHistory = [] { FileHistoryManager().Start(); };
  history.Save = [] { FileHistoryManager().Save(); };
}

}  // namespace zt
