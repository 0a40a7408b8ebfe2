/*
 * Runs a modal save dialog described by a request and tests or completes file names by their
 * extension. RunSaveDialog returns the chosen path with the index of the filter in effect, so a
 * caller can tell which format was picked. The two name helpers look at the text of the name and
 * do not touch the disk.
 */
#include "shell/fractal/FractalFileDialogs.h"

#include <QFileDialog>
#include <filesystem>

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
  // Filters and suffixes are matched by index. An index with no suffix, or the -1 of a filter not
  // found, leaves the suffix set before.
  const auto selectFilter = [&](int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < request.DefaultSuffixes.size())
      dialog.setDefaultSuffix(request.DefaultSuffixes[static_cast<std::size_t>(index)]);
  };
  if (request.FilterIndex >= 0 && request.FilterIndex < request.Filters.size()) {
    dialog.selectNameFilter(request.Filters[request.FilterIndex]);
    selectFilter(request.FilterIndex);
  }
  QObject::connect(&dialog, &QFileDialog::filterSelected,
                   [&](const QString& filter) { selectFilter(static_cast<int>(request.Filters.indexOf(filter))); });
  dialog.selectFile(QString::fromStdString(request.FileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const auto index = static_cast<int>(request.Filters.indexOf(dialog.selectedNameFilter()));
  return TSaveDialogAnswer{dialog.selectedFiles().front().toStdString(), std::max(index, 0)};
}

std::string WithExtension(const std::string& fileName, const std::vector<std::string_view>& extensions) {
  // The extension is appended, not swapped: with ".png" first, "a.PNG" stays as it is and "a.v2"
  // becomes "a.v2.png".
  const std::string extension = std::filesystem::path(fileName).extension().string();
  for (std::string_view candidate : extensions)
    if (!candidate.empty() && SameTextAscii(extension, candidate)) return fileName;
  return extensions.empty() ? fileName : fileName + std::string(extensions.front());
}

bool IsFractalFileName(const std::string& fileName) {
  return SameTextAscii(std::filesystem::path(fileName).extension().string(), kFractalFileExtension);
}

}  // namespace zt
