#pragma once
// The file dialogs of a fractal window's Save and Export Image commands. Every dialog is Qt's own (not the
// desktop's), modal, owned by the window that asks, and asks before it overwrites a file.
//
// Main thread only.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace zt {

inline constexpr char kSaveFractalTitle[] = "Save Fractal";
inline constexpr char kExportImageTitle[] = "Export Image";
inline constexpr std::string_view kFractalFileExtension = ".zfr";

// What a save dialog asks: its filters (Qt's form, "PNG image (*.png)"), the one selected first, the folder and
// the proposed name, and per filter the extension Qt adds to a name typed without one (empty: none).
struct TSaveDialogRequest {
  QString Title;
  QStringList Filters;
  int FilterIndex = 0;
  std::string Folder;
  std::string FileName;
  std::vector<QString> DefaultSuffixes;
  // Off where the file is added to, not replaced.
  bool ConfirmOverwrite = true;
};

struct TSaveDialogAnswer {
  std::string FileName;
  int FilterIndex = 0;
};

// The chosen file and filter; nothing when the user cancels.
std::optional<TSaveDialogAnswer> RunSaveDialog(QWidget* owner, const TSaveDialogRequest& request);

// FileName when its extension is one of Extensions (ASCII case ignored), else FileName with the first appended.
std::string WithExtension(const std::string& fileName, const std::vector<std::string_view>& extensions);

// The name ends in kFractalFileExtension (ASCII case ignored).
bool IsFractalFileName(const std::string& fileName);

}  // namespace zt
