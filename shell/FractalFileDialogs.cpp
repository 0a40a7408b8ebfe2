/*
 * Asks the user where to save and under which title. RunSaveDialog turns a request into one modal
 * file dialog and returns the chosen path with the index of the chosen filter. AskFileThenTitle
 * builds such a request for a file type, then asks for a title and derives the entry identifier
 * from it. The caller's strings are written only after both dialogs are accepted, so a cancel
 * leaves them as they were.
 */
#include "shell/FractalFileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <filesystem>

#include "controls/UIConfigManager.h"
#include "formula/EntryNames.h"
#include "foundation/FileTypes.h"
#include "platform/AsciiCase.h"

namespace zt {

std::optional<TSaveDialogAnswer> RunSaveDialog(QWidget* owner, const TSaveDialogRequest& request) {
  QFileDialog dialog(owner, request.Title, QString::fromStdString(request.Folder));
  // Qt's own dialog on every desktop: the same behaviour everywhere, and one the program can drive.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.ConfirmOverwrite);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(request.Filters);
  // Filters and suffixes are matched by index. An index without a suffix, or the -1 that indexOf
  // gives for an unknown filter, leaves the previous default suffix in force.
  const auto selectFilter = [&](int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < request.DefaultSuffixes.size())
      dialog.setDefaultSuffix(request.DefaultSuffixes[static_cast<std::size_t>(index)]);
  };
  if (request.FilterIndex >= 0 && request.FilterIndex < request.Filters.size()) {
    dialog.selectNameFilter(request.Filters[request.FilterIndex]);
    // The signal is connected only further down, so the initial filter's suffix is set by hand.
    selectFilter(request.FilterIndex);
  }
  QObject::connect(&dialog, &QFileDialog::filterSelected,
                   [&](const QString& filter) { selectFilter(static_cast<int>(request.Filters.indexOf(filter))); });
  dialog.selectFile(QString::fromStdString(request.FileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // A selected filter that is not in the request gives -1, which the answer turns into 0.
  const auto index = static_cast<int>(request.Filters.indexOf(dialog.selectedNameFilter()));
  return TSaveDialogAnswer{dialog.selectedFiles().front().toStdString(), std::max(index, 0)};
}

// Appends and never replaces: with {".abc"}, "a.ABC" stays as it is, "a" becomes "a.abc" and
// "a.txt" becomes "a.txt.abc". An empty list leaves the name alone.
std::string WithExtension(const std::string& fileName, const std::vector<std::string_view>& extensions) {
  const std::string extension = std::filesystem::path(fileName).extension().string();
  for (std::string_view candidate : extensions)
    if (!candidate.empty() && SameTextAscii(extension, candidate)) return fileName;
  return extensions.empty() ? fileName : fileName + std::string(extensions.front());
}

bool IsFractalFileName(const std::string& fileName) {
  return SameTextAscii(std::filesystem::path(fileName).extension().string(), kFractalFileExtension);
}

bool AskFileThenTitle(TFileTypeId kind, const char* caption, std::string& fileName, std::string& entry,
                      std::string& title) {
  const TFileType& type = FileTypeList().FileTypes(kind);
  const std::string& extension = type.Extension().Text();
  TSaveDialogRequest request;
  request.Title = caption;
  request.Filters = {QString::fromStdString(type.Caption() + " files (" + type.Extension().Mask() + ")")};
  // The suffix is passed without its dot. The extension text must not be empty, because substr(1)
  // throws std::out_of_range on an empty string.
  request.DefaultSuffixes = {QString::fromStdString(extension.substr(1))};
  // The file is added to, not replaced.
  request.ConfirmOverwrite = false;
  // Only a request without a name starts in the folder configured for the file type.
  if (fileName.empty() && UIConfigManager() != nullptr)
    request.Folder = UIConfigManager()->Folder().Folders(type.DefaultFolder());
  request.FileName = fileName;
  // Taken once, before the first dialog opens, so that both dialogs get the same owner.
  QWidget* owner = QApplication::activeWindow();
  const std::optional<TSaveDialogAnswer> file = RunSaveDialog(owner, request);
  if (!file) return false;
  bool ok = false;
  const QString text = QInputDialog::getText(owner, caption, kParameterTitleLabel, QLineEdit::Normal,
                                             QString::fromStdString(title), &ok);
  // A title of nothing but blanks counts as a cancel.
  if (!ok || text.trimmed().isEmpty()) return false;
  fileName = WithExtension(file->FileName, {extension});
  title = text.trimmed().toStdString();
  entry = MakeEntryIdentifier(title);
  return true;
}

bool BrowseSaveParametersStandIn(std::string& fileName, std::string& entry, std::string& title, bool& saveFormulas) {
  if (!AskFileThenTitle(TFileTypeId::fiParameters, kSaveParametersTitle, fileName, entry, title)) return false;
  saveFormulas = false;
  return true;
}

}  // namespace zt
