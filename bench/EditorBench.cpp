// The formula editor's syntax colouring: the line scanner over a 1 MB entry file, loading and colouring that file
// in the edit control (offscreen, shown at a usual size), and one keystroke in a 500,000-line file with its
// re-colouring. The browser's item list: filling and sorting the list of a folder of 10,000 files and of a
// parameter file of 5,000 entries (in settings of their own).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "controls/settings/UIConfigManager.h"
#include "document/PreviewCache.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseViews.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "editor/formulaeditor/FormulaScanner.h"
#include "editor/formulaeditor/SynZentrovariumSyn.h"
#include "foundation/ProgramVersion.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace {

using namespace zt;

// Entries of formula text, each of 12 lines, until the text holds at least Bytes characters or Lines lines.
QString EntryFile(std::size_t bytes, int lines) {
  static const char* const kBody[] = {
      "  ; Iterates z with a rotating seed.",
      "init:",
      "  complex z = #pixel * @scale",
      "  float r = 1.5e-3 + |z| ; the radius",
      "loop:",
      "  z = sqr (z) + (0.25, -0.5) * exp(#z)",
      "  if (r > 4.0 && real(z) < 2)",
      "    title = \"a continued \\",
      "bailout:",
      "  |z| <= @bailout",
  };
  QString text = "Spiral formulas, written for the benchmarks.\n";
  int line = 1;
  for (int entry = 0; static_cast<std::size_t>(text.size()) < bytes && line < lines; ++entry) {
    text += QString("Spiral%1(XAXIS) {\n").arg(entry);
    for (const char* body : kBody) text += QLatin1String(body) + '\n';
    text += "}\n";
    line += 12;
  }
  return text;
}

constexpr std::size_t kMegabyte = 1 << 20;

void BM_ScanEntryFile(benchmark::State& state) {
  const QString text = EntryFile(kMegabyte, 1 << 30);
  const QStringList lines = text.split('\n');
  TFormulaScanner scanner;
  std::size_t tokens = 0;
  for (auto _ : state) {
    TRangeState range = TRangeState::rsOutside;
    for (const QString& line : lines) {
      scanner.SetLine({reinterpret_cast<const char16_t*>(line.utf16()), static_cast<std::size_t>(line.size())},
                      range);
      while (scanner.Next().Kind != TTokenKind::tkNull) ++tokens;
      range = scanner.Range();
    }
  }
  benchmark::DoNotOptimize(tokens);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_ScanEntryFile)->Unit(benchmark::kMillisecond);

// An edit control with its highlighter, shown as an editor window would show it.
struct TColouredEdit {
  TFormulaEdit edit;
  TSynZentrovariumSyn highlighter{edit.document(), edit.palette()};
  TColouredEdit() {
    edit.resize(900, 700);
    edit.show();
    QApplication::processEvents();
  }
};

// The file set into the control, coloured and laid out, and the first page drawn.
void BM_LoadAndColour(benchmark::State& state) {
  const QString text = EntryFile(kMegabyte, 1 << 30);
  for (auto _ : state) {
    TColouredEdit coloured;
    const auto start = std::chrono::steady_clock::now();
    coloured.edit.setPlainText(text);
    coloured.edit.viewport()->repaint();
    QApplication::processEvents();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_LoadAndColour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same without a highlighter: what the control's own layout costs.
void BM_LoadPlain(benchmark::State& state) {
  const QString text = EntryFile(kMegabyte, 1 << 30);
  for (auto _ : state) {
    TFormulaEdit edit;
    edit.resize(900, 700);
    edit.show();
    QApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    edit.setPlainText(text);
    edit.viewport()->repaint();
    QApplication::processEvents();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_LoadPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A character typed into an entry body in the middle of a 500,000-line file and taken back by Backspace, each a
// keystroke through the control's key handling with the re-colouring it causes and the repaint of the page.
void BM_KeystrokeIn500000Lines(benchmark::State& state) {
  TColouredEdit coloured;
  coloured.edit.setPlainText(EntryFile(std::size_t(1) << 40, 500000));
  const int middle = coloured.edit.document()->blockCount() / 2;
  QTextBlock block = coloured.edit.document()->findBlockByNumber(middle);
  while (!block.text().startsWith("  z = sqr")) block = block.next();
  coloured.edit.SetCodePosition({block.blockNumber(), 5});
  coloured.edit.centerCursor();
  QApplication::processEvents();
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  bool type = true;
  for (auto _ : state) {
    QApplication::sendEvent(&coloured.edit, type ? &typed : &backspace);
    coloured.edit.viewport()->repaint();
    type = !type;
  }
  state.counters["lines"] = coloured.edit.document()->blockCount();
}
BENCHMARK(BM_KeystrokeIn500000Lines)->Unit(benchmark::kMicrosecond);

// A browser on the entries of a folder: Fill writes them, Location names the folder or file whose list is timed.
void FillBrowserList(benchmark::State& state, const std::function<std::string(const std::string& folder)>& fill) {
  const QTemporaryDir folder;
  const std::string root = folder.path().toStdString();
  const std::string location = fill(root);
  UIConfigManager()->Folder().SetFolders(TFolderType::foParameters, root);
  TBrowseForm* form = ShowBrowser();
  form->SetVisibleFiles(&FileTypeList().FileTypes(TFileTypeId::fiParameters));
  form->SetLibraryOnly(true);
  form->SetLocation(location);
  QApplication::processEvents();
  for (auto _ : state) form->FillList(form->Tree().currentItem());
  state.counters["rows"] = form->ListItems().Count();
  delete form;
}

void BM_BrowserFolderOf10000Files(benchmark::State& state) {
  FillBrowserList(state, [](const std::string& root) {
    for (int i = 0; i < 10000; ++i) std::ofstream(root + "/Set " + std::to_string((i * 7919) % 10000) + ".zpr") << i;
    return root;
  });
}
BENCHMARK(BM_BrowserFolderOf10000Files)->Unit(benchmark::kMillisecond);

void BM_BrowserParameterFileOf5000Entries(benchmark::State& state) {
  FillBrowserList(state, [](const std::string& root) {
    std::ofstream file(root + "/many.zpr", std::ios::binary);
    for (int i = 0; i < 5000; ++i)
      file << "Set" << (i * 7919) % 5000 << " {\r\n; The set's comment,\r\n;   two lines.\r\nfractal:\r\n"
           << "  title=\"Set " << i << "\" author=\"Ann\" created=\"March 5, 2004\"\r\n  width=640 height=480\r\n"
           << "formula:\r\n  filename=\"a.zfm\" entry=\"A\"\r\n}\r\n";
    return root + "/many.zpr";
  });
}
BENCHMARK(BM_BrowserParameterFileOf5000Entries)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  const zt::test::TXdgFolders settings;
  zt::InitializeConfigManager(zt::MakeConfigManager<zt::TUIConfigManager>(zt::TProgramInformation({})));
  // The browser's preview threads use the program's caches.
  zt::InitializePreviewManager();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zt::FreePreviewManager();
  return 0;
}
