#pragma once
// The fixture of the tests of a fractal window's files, clipboard and drops: a main form over fresh settings, a
// documents folder, the file history's saves recorded, and helpers that answer the window's file dialogs.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/settings/UIConfigManager.h"
#include "document/InteractiveFractal.h"
#include "engine/display/UpdateManager.h"
#include "layers/CollectionParReader.h"
#include "formula/parameters/ParWriter.h"
#include "shell/fractal/FractalForm.h"
#include "shell/export/ExportOptionsDialog.h"
#include "shell/tests/FractalWindowFixture.h"
#include "shell/tests/support/CalculationWait.h"

namespace zt::test {

class FractalFilesFixture : public FractalWindowFixture {
 protected:
  void SetUp() override {
    FractalWindowFixture::SetUp();
    FFolder = std::filesystem::path(FFolders.Path()) / "documents";
    std::filesystem::create_directories(FFolder);
    TFractalUIConfiguration& settings = Settings();
    settings.SetDefaultWidth(48);
    settings.SetDefaultHeight(36);
    settings.SetResizeWithWindow(false);
    settings.SetShowAnimationBar(false);
    settings.SetUseParameterSize(true);
    FHooks.FileHistory.OnNotifySave = [this](QWidget&, const std::string& file, const std::string& entry,
                                             const std::string& title) {
      FSaved.push_back(file + "|" + entry + "|" + title);
    };
  }
  void TearDown() override {
    SetInteractiveParReaderClass(nullptr);
    FractalWindowFixture::TearDown();
  }
  static std::string Fixture(const std::string& name) { return std::string(ZT_TEST_DATA) + "/" + name; }

  // Calculated, merged into the display's bitmap and painted.
  static bool Calculated(TFractalForm& form) {
    const bool finished = WaitForCalculation(
        form.Fractal(), [&] { return form.Fractal().Finished() && form.Fractal().UpdateManager().UpdatesFinished(); });
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return finished;
  }
  // The same size and pixels (formats, colour spaces and the like aside).
  static bool SamePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
  }
  // What Copy puts on the clipboard, without an entry around it.
  static std::string ParameterText(TFractalForm& form) {
    TParWriter writer;
    form.Fractal().SaveToParEx(writer, {TFractalSaveOption::fsSaveRelativePaths});
    return writer.GetRawText();
  }
  // A fractal file of a Width x Height document in the documents folder.
  std::string FractalFile(const std::string& name, std::int32_t width, std::int32_t height) {
    auto fractal = CreateFractal<TPersistentFractal>();
    fractal->Resize(width, height);
    const std::string path = (FFolder / name).string();
    fractal->SaveCopyToFile(path);
    return path;
  }

  // Runs Show and answers its file dialog with FileName; the name the dialog proposed, its title and filters are
  // kept. False when no file dialog showed.
  bool AnswerSaveDialog(const std::function<void()>& show, const std::string& fileName, std::string* proposed = nullptr,
                        const QString& filter = {}, QString* selectedFilter = nullptr) {
    FWatcher.CancelFileDialogs = false;
    return AnswerModal<QFileDialog>(show, [&](QFileDialog& dialog) {
      FDialogTitle = dialog.windowTitle();
      FDialogFilters = dialog.nameFilters();
      if (proposed != nullptr) *proposed = dialog.findChild<QLineEdit*>("fileNameEdit")->text().toStdString();
      if (selectedFilter != nullptr) *selectedFilter = dialog.selectedNameFilter();
      if (!filter.isEmpty()) dialog.selectNameFilter(filter);
      // Typed, as a user would: selectFile leaves the name field alone while it has the focus.
      dialog.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(fileName));
      // QFileDialog keeps its accept() protected: through the base, which still reaches its own.
      static_cast<QDialog&>(dialog).accept();
    });
  }
  // Answers the export's file dialog, then its options dialog when one shows (counted in FExportOptionsShown): with
  // Options, or else with OK.
  bool AnswerExportDialog(const std::function<void()>& show, const std::string& fileName, const QString& filter,
                          QString* selectedFilter = nullptr,
                          const std::function<void(TExportForm&)>& options = nullptr) {
    bool answered = false;
    AnswerModal<TExportForm>([&] { answered = AnswerSaveDialog(show, fileName, nullptr, filter, selectedFilter); },
                             [&](TExportForm& dialog) {
                               ++FExportOptionsShown;
                               options ? options(dialog) : dialog.accept();
                             });
    return answered;
  }

  std::filesystem::path FFolder;
  // "file|entry|title" of every save the file history heard of.
  std::vector<std::string> FSaved;
  int FExportOptionsShown = 0;
  QString FDialogTitle;
  QStringList FDialogFilters;
};

}  // namespace zt::test
