#include "editor/EditorServices.h"

#include "editor/editor/SyntaxSample.h"
#include "editor/files/FileHistory.h"
#include "editor/updates/UpdateFormulasForm.h"
#include "shell/EditorServices.h"

namespace zt {

void InstallEditorServices() {
  TEditorServices& services = EditorServices();
  services.CreateSyntaxSample = [](QWidget* parent, const QString& text) -> std::unique_ptr<ISyntaxSample> {
    return std::make_unique<TSyntaxSample>(parent, text);
  };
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
