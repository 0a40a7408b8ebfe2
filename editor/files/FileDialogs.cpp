/*
 * Asks the user for an image file through Qt's own dialog. The filter is kept in the
 * "description|patterns" form and converted for Qt at each call; the start folder comes from the
 * folder settings, and a chosen file's folder goes back there for the next call. Without a
 * settings manager the dialog still opens, but with no start folder and nothing remembered.
 */
#include "editor/files/FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include <filesystem>

#include "controls/settings/UIConfigManager.h"
#include "foundation/settings/Configuration.h"

namespace zt {

namespace {

constexpr const char* kImageFilter =
    "Image files (*.bmp;*.png;*.jpg;*.jpeg)|*.bmp;*.png;*.jpg;*.jpeg|All files (*.*)|*.*";

}  // namespace

QString QtFileFilter(const std::string& filter) {
  QStringList filters;
  const QStringList parts = QString::fromStdString(filter).split('|');
  // Parts go in pairs; a last description without patterns is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    // Cuts off patterns repeated in the description: "Image files (*.bmp)" gives "Image files".
    // Without " (" indexOf gives -1, and left(-1) keeps the whole text.
    const QString description = parts[i].left(parts[i].indexOf(" (")).trimmed();
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns)
      if (pattern == "*.*") pattern = "*";
    filters << description + " (" + patterns.join(' ') + ")";
  }
  return filters.join(";;");
}

std::string OpenImageDialog(const std::string& title) {
  TFolderConfiguration* folders = UIConfigManager() != nullptr ? &UIConfigManager()->Folder() : nullptr;
  QString start;
  if (folders != nullptr)
    start = QString::fromStdString(!folders->ImageImportFolder().empty() ? folders->ImageImportFolder()
                                                                          : folders->Folders(TFolderType::foImage));
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(title.empty() ? "Open Image" : title),
                     start, QtFileFilter(kImageFilter));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const std::string file = dialog.selectedFiles().front().toStdString();
  if (folders != nullptr) folders->SetImageImportFolder(std::filesystem::path(file).parent_path().string());
  return file;
}

}  // namespace zt
