/*
 * Lets the user pick one entry of a file through plain Qt dialogs. BrowseForEntryStandIn settles
 * the file first, copies its identifiers into a vector and shows the list only when there are
 * several. The row picked is the index into that vector, so the list must keep the vector's order.
 * The caller's strings are written last, after every point where the user can cancel.
 */
#include "shell/tests/support/StandInBrowseForEntry.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QListWidget>
#include <QVBoxLayout>

#include "controls/MessageDialogs.h"
#include "controls/settings/UIConfigManager.h"
#include "formula/entries/FileManager.h"
#include "foundation/threads/LockedObject.h"

namespace zt::test {
namespace {

// The file dialog's filter for one kind: "Parameter files (*.zpr *.par)".
QString KindFilter(const TFileType& kind) {
  // The patterns of a Qt name filter are separated by spaces, hence the replacement. It runs over
  // the whole text, so a semicolon in the caption would become a space too.
  return QString::fromStdString(kind.Caption() + " files (" + kind.ExtensionList() + ")").replace(';', ' ');
}

std::string AskForFile(const TFileType& kind) {
  QString start;
  if (UIConfigManager() != nullptr) start = QString::fromStdString(UIConfigManager()->Folder().Folders(kind.DefaultFolder()));
  // A cancelled dialog returns a null QString, which becomes the empty text that
  // BrowseForEntryStandIn takes as a cancel.
  return QFileDialog::getOpenFileName(QApplication::activeWindow(), "Open", start, KindFilter(kind)).toStdString();
}

// The modal list of a file's entries; the first is selected, a double click or Enter takes one.
int AskForEntry(const TFileType& kind, const std::vector<std::string>& entries) {
  QDialog dialog(QApplication::activeWindow());
  const std::string& entryCaption = !kind.EntryCaption().empty() ? kind.EntryCaption() : kind.Caption();
  dialog.setWindowTitle(QString::fromStdString("Select " + entryCaption));
  auto* list = new QListWidget(&dialog);
  for (const std::string& entry : entries) list->addItem(QString::fromStdString(entry));
  list->setCurrentRow(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  list->setFocus();
  // The current row is -1 when nothing is selected, so OK without a selection counts as a cancel
  // as well.
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return -1;
  return list->currentRow();
}

}  // namespace

std::string NoEntriesMessage(const std::string& fileName) { return "'" + fileName + "' holds no entries."; }

std::vector<std::string> EntryIdentifiers(const std::string& fileName) {
  TEntryFile& file = FileManager().OpenEntryFile(fileName, TEntryFileMode::efOpenExisting);
  std::vector<std::string> identifiers;
  try {
    // The guard lives inside the try block, so the lock is given up before Release on both paths:
    // at the block's end, or by unwinding before the handler runs.
    TLockGuard guard(file);
    file.Reload(0);
    for (std::int32_t i = 0; i < file.Count(); ++i) identifiers.push_back(file.GetEntryData(i).Identifier());
  } catch (...) {
    file.Release();
    throw;
  }
  file.Release();
  return identifiers;
}

bool BrowseForEntryStandIn(TFileTypeId fileType, std::string& fileName, std::string& entry) {
  const TFileType& kind = FileTypeList().FileTypes(fileType);
  const std::string chosenFile = fileName.empty() ? AskForFile(kind) : fileName;
  if (chosenFile.empty()) return false;
  const std::vector<std::string> entries = EntryIdentifiers(chosenFile);
  if (entries.empty()) {
    AdvMessageDlg(NoEntriesMessage(chosenFile), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return false;
  }
  const int chosen = entries.size() == 1 ? 0 : AskForEntry(kind, entries);
  if (chosen < 0) return false;
  fileName = chosenFile;
  entry = entries[static_cast<std::size_t>(chosen)];
  return true;
}

}  // namespace zt::test
