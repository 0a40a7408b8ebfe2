/*
 * Routes documents to the window that shows them and runs the File > Open dialog.
 * InstallDocumentOpeners registers a browser opener each for parameter and gradient files and the
 * formula editor for the rest. OpenFileDialog passes each chosen file to OpenFileByType.
 */
#include "editor/files/OpenFiles.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include <filesystem>

#include "controls/settings/UIConfigManager.h"
#include "editor/browser/BrowseForm.h"
#include "editor/formulaeditor/FormEditor.h"
#include "editor/files/FileDialogs.h"
#include "foundation/settings/Configuration.h"
#include "foundation/files/FileTypes.h"

namespace zt {

void TBrowserOpener::Open(const std::string& fileName) {
  BrowseFile(&FileTypeList().FileTypes(FKind), fileName, std::string());
}

void TEditorOpener::Open(const std::string& fileName) { OpenInEditorWithRevert(fileName); }

void InstallDocumentOpeners() {
  // Static, since only addresses are registered and the openers must outlive this call.
  static TBrowserOpener parameters(TFileTypeId::fiParameters);
  static TBrowserOpener gradients(TFileTypeId::fiGradient);
  static TEditorOpener editor;
  SetDocumentOpener(TFileTypeId::fiParameters, &parameters);
  SetDocumentOpener(TFileTypeId::fiGradient, &gradients);
  SetOtherDocumentOpener(&editor);
}

void OpenFileDialog() {
  TUIConfigManager* settings = UIConfigManager();
  QFileDialog dialog(QApplication::activeWindow(), "Open");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // No default extension: Qt would add it to every name typed without a dot, and such files could not be opened.
  dialog.setNameFilter(QtFileFilter(FileTypeList().OpenFilter()));
  const QStringList filters = dialog.nameFilters();
  if (settings != nullptr) {
    dialog.setDirectory(QString::fromStdString(settings->Folder().Folders(TFolderType::foOpen)));
    // The stored index counts the filters from 1; anything outside them means the first.
    const int index = settings->General().OpenFormat();
    // A stored 2 selects filters[1]; a 0 selects nothing and leaves the dialog on its first
    // filter.
    if (index >= 1 && index <= filters.size()) dialog.selectNameFilter(filters[index - 1]);
  }
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return;
  if (settings != nullptr) {
    // indexOf gives -1 for a filter that is not in the list, which is stored as 0 and so reads
    // back as the first filter.
    settings->General().SetOpenFormat(static_cast<std::int32_t>(filters.indexOf(dialog.selectedNameFilter())) + 1);
    // Filter and folder are stored before any file is opened, so they are kept whatever the
    // opening does.
    if (settings->Folder().RememberOpenFolder())
      settings->Folder().SetFolders(TFolderType::foOpen,
                                    std::filesystem::path(files.front().toStdString()).parent_path().string());
  }
  for (const QString& file : files) OpenFileByType(file.toStdString());
}

}  // namespace zt
