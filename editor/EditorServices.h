#pragma once
// The editor library's implementations of the shell's extension points for the formula editor and browser
// (shell/EditorServices.h): the file history, the browse and save dialogs, and the editor and browser windows.
// InstallEditorServices registers one of each, the openers of documents (shell/DocumentOpeners.h) and the Compiler
// Messages tool window class (shell/ToolWindowServices.h); the program's entry calls it once, before the main form
// exists. Main thread only.

#include <memory>
#include <string>

#include "shell/EditorServices.h"

namespace zt {

// The recent documents and formulas of the editor's file history manager (editor/files/FileHistory.h).
class TEditorFileHistory final : public IFileHistory {
 public:
  void NotifyOpen(const std::string& fileName, const std::string& entry) override;
  void NotifyOpenNew() override;
  void NotifySave(QWidget& form, const std::string& fileName, const std::string& entry,
                  const std::string& title) override;
  void NotifyClose(QWidget& form) override;
  void SetForm(QWidget& form) override;
  void SetTitle(const std::string& title) override;
  void Start() override;
  void Save() override;
  void NotifyFormulaOpen(TFileTypeId kind, const std::string& fileName, const std::string& entry,
                         const std::string& title, const std::string& inheritance) override;
  void FillFormulaMenu(TFileTypeId kind, QMenu& menu, const std::string& inheritance,
                       std::function<void(const std::string& fileName, const std::string& entry)> onPick) override;
  void UpdateMenu(QMenu& menu) override;
  void SubscribeChanges(QObject& owner, std::function<void()> changed) override;
};

// File > Open (editor/files/OpenFiles.h), the browser's modal pickers and save dialogs (editor/browser/BrowseDialogs.h)
// and the Open Image dialog (editor/files/FileDialogs.h).
class TEditorBrowseDialogs final : public IBrowseDialogs {
 public:
  void OpenFiles() override;
  bool BrowseForEntry(TFileTypeId fileType, std::string& fileName, std::string& entry) override;
  bool BrowseForRestrictedEntry(TFileTypeId fileType, std::string& fileName, std::string& entry,
                                const std::string& restriction, bool replace,
                                std::shared_ptr<const IPreviewContext> previewContext) override;
  bool BrowseSaveParameters(std::string& fileName, std::string& entry, std::string& title,
                            bool& saveFormulas) override;
  bool BrowseSaveGradient(std::string& fileName, std::string& entry, std::string& title, bool& saveColor,
                          bool& saveOpacity) override;
  std::string OpenImage() override;
};

// The browser windows (editor/browser/BrowseForm.h), the formula editor windows
// (editor/formulaeditor/FormEditor.h), the Update Public Formulas dialog and the syntax sample of the preferences.
class TEditorWindows final : public IEditorWindows {
 public:
  void ShowBrowser() override;
  TDocumentForm* NewEditorWindow(TFileTypeId fileType) override;
  TDocumentForm* OpenInEditor(const std::string& fileName) override;
  TDocumentForm* FindEditorWindow(const std::string& fileName) override;
  bool Seek(TDocumentForm& editor, const std::string& entry) override;
  void SetCodePosition(TDocumentForm& editor, TCodePosition position) override;
  void UpdatePublicFormulas(const std::string& singleFileName) override;
  std::unique_ptr<ISyntaxSample> CreateSyntaxSample(QWidget* parent, const QString& text) override;
};

void InstallEditorServices();

}  // namespace zt
