#include "editor/EditorServices.h"

#include <QMenu>

#include "editor/browser/BrowseDialogs.h"
#include "editor/browser/BrowseForm.h"
#include "editor/editor/FormEditor.h"
#include "editor/editor/SyntaxSample.h"
#include "editor/files/FileDialogs.h"
#include "editor/files/FileHistory.h"
#include "editor/files/InteractiveParReader.h"
#include "editor/files/MessagesToolForm.h"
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
  TFormulaPickListener(QMenu& menu, std::function<void(const std::string&, const std::string&)> onPick)
      : QObject(&menu), FOnPick(std::move(onPick)) {}
  void FormulaHistoryClick(const TFormulaHistoryItem& item) override { FOnPick(item.FileName(), item.Entry()); }

 private:
  std::function<void(const std::string&, const std::string&)> FOnPick;
};

// Calls a function at every change of the file history while its owner lives.
class THistoryChangeListener : public QObject {
 public:
  THistoryChangeListener(QObject& owner, std::function<void()> changed)
      : QObject(&owner), FChanged(std::move(changed)) {
    FileHistoryManager().Subscribe(TNotifyEvent::Of<&THistoryChangeListener::HistoryChanged>(this));
  }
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

void InstallEditorServices() {
  TEditorServices& services = EditorServices();
  services.CreateSyntaxSample = [](QWidget* parent, const QString& text) -> std::unique_ptr<ISyntaxSample> {
    return std::make_unique<TSyntaxSample>(parent, text);
  };
  InstallDocumentOpeners();
  services.OpenFileDialog = OpenFileDialog;
  services.ShowBrowser = [] { ShowBrowser(); };
  services.BrowseForEntry = [](TFileTypeId fileType, std::string& fileName, std::string& entry) {
    return BrowseForEntry(FileTypeList().FileTypes(fileType), fileName, entry);
  };
  services.BrowseForRestrictedEntry = [](TFileTypeId fileType, std::string& fileName, std::string& entry,
                                         const std::string& restriction, bool replace,
                                         std::shared_ptr<const IPreviewContext> previewContext) {
    return BrowseForEntry(FileTypeList().FileTypes(fileType), fileName, entry, restriction, replace,
                          std::move(previewContext));
  };
  services.BrowseSaveParameters = BrowseSaveParameters;
  services.BrowseSaveGradient = BrowseSaveGradient;
  services.NewEditorWindow = [](TFileTypeId fileType) -> TDocumentForm* {
    return NewEditorWindow(&FileTypeList().FileTypes(fileType));
  };
  services.OpenInEditor = [](const std::string& fileName) -> TDocumentForm* { return OpenInEditor(fileName); };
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
  // Fractal files read through the program-wide class at once; the shell's openers take the slot when they are
  // installed.
  services.ParReaderClass = CreateParReaderOf<TInteractiveParReader>;
  SetInteractiveParReaderClass(services.ParReaderClass);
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
  history.NotifyFormulaOpen = [](TFileTypeId kind, const std::string& fileName, const std::string& entry,
                                 const std::string& title, const std::string& inheritance) {
    if (TFormulaHistoryList* list = FileHistoryManager().FormulaList(kind))
      list->NotifyOpen(fileName, entry, title, inheritance);
  };
  history.FillFormulaMenu = [](TFileTypeId kind, QMenu& menu, const std::string& inheritance,
                               std::function<void(const std::string&, const std::string&)> onPick) {
    TFormulaHistoryList* list = FileHistoryManager().FormulaList(kind);
    if (list == nullptr) return;
    qDeleteAll(menu.findChildren<TFormulaPickListener*>(Qt::FindDirectChildrenOnly));
    list->UpdateMenu(menu, new TFormulaPickListener(menu, std::move(onPick)), inheritance);
  };
  history.UpdateMenu = [](QMenu& menu) { FileHistoryManager().UpdateMenu(menu); };
  history.SubscribeChanges = [](QObject& owner, std::function<void()> changed) {
    new THistoryChangeListener(owner, std::move(changed));
  };
  services.OpenImageDialog = [] { return OpenImageDialog(); };
}

}  // namespace zt

#include "EditorServices.moc"
