#include "shell/EditorServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include "foundation/FileTypes.h"
#include "shell/DocumentOpeners.h"

namespace zt {

TEditorServices& EditorServices() {
  static TEditorServices services;
  return services;
}

std::function<void()> UpdatePublicFormulasCommand() {
  if (!EditorServices().UpdatePublicFormulas) return {};
  return [] { EditorServices().UpdatePublicFormulas({}); };
}

void OpenFileDialogStandIn() {
  // The filter "Parameter files (*.zpr; *.par)|*.zpr;*.par|..." becomes Qt's "Parameter files (*.zpr *.par);;...":
  // Qt takes the masks from the parentheses, separated by blanks.
  QStringList filters;
  const QStringList parts = QString::fromStdString(FileTypeList().OpenFilter()).split('|');
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString name = parts[i].left(parts[i].indexOf(" (")).trimmed();
    filters << name + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  }
  const QStringList files =
      QFileDialog::getOpenFileNames(QApplication::activeWindow(), "Open", QString(), filters.join(";;"));
  for (const QString& file : files) OpenFileByType(file.toStdString());
}

}  // namespace zt
