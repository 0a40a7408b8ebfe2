// The tool windows (offscreen): the seven curves of a Gradient window 1920 pixels wide, as its layout sizes them in
// a client area 600 pixels high with every bar rolled out, painted in full once an iteration; the Fractal
// Properties window docked in a fractal window of a 1000-item document: the Layers tab refreshed, and a screenful
// of its lines with their thumbnails painted; and the formula parameter panel over a formula of 500 parameters: a
// position pass (a scroll) and a full pass (new formulas); the Timeline's tree of a 1000-layer document brought up to
// date after one value changed; the Timeline's view painting 200 rows with 10,000 keys.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ScratchFolder.h"
#include "controls/toolwindows/AdvDockBar.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/UserInterfaceServices.h"
#include "document/InteractiveFractal.h"
#include "document/PersistentFractal.h"
#include "engine/Layer.h"
#include "engine/LayerGroup.h"
#include "foundation/ProgramVersion.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalOpeners.h"
#include "shell/MainForm.h"
#include "shell/MenuImages.h"
#include "shell/ShellApplication.h"
#include "shell/Startup.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/support/ShellTestSupport.h"
#include "tools/adapters/FormulaInterface.h"
#include "tools/animation/TimelineTree.h"
#include "tools/animation/TimelineView.h"
#include "tools/fractal/FractalToolForm.h"
#include "tools/gradient/GradientControls.h"
#include "values/AnimatedOrdinal.h"
#include "values/Animation.h"

namespace {

using namespace zt;

// Range(0): 1 for smooth curves.
void BM_GradientCurves(benchmark::State& state) {
  TAnimationContainer root(DummyAnimationController());
  TGradient gradient(&root);
  gradient.BeginUpdate();
  gradient.Color().Clear();
  gradient.Opacity().Clear();
  for (int i = 0; i < 12; ++i) {
    const auto c = static_cast<std::uint8_t>(i * 21);
    gradient.Color().GetItem(gradient.Color().Insert(i * 33)).Color().SetValue({c, static_cast<std::uint8_t>(255 - c), 90, 255});
    gradient.Opacity().GetItem(gradient.Opacity().Insert(i * 33 + 5)).Opacity().SetValue(255 - i * 15);
  }
  gradient.Color().SetSmooth(state.range(0) != 0);
  gradient.Opacity().SetSmooth(state.range(0) != 0);
  gradient.Color().SetActive(true);
  gradient.Color().SelectAll();
  gradient.EndUpdate({});
  std::vector<std::unique_ptr<TGradientCurve>> curves;
  curves.push_back(std::make_unique<TGradientRedCurve>());
  curves.push_back(std::make_unique<TGradientGreenCurve>());
  curves.push_back(std::make_unique<TGradientBlueCurve>());
  curves.push_back(std::make_unique<TGradientHueCurve>());
  curves.push_back(std::make_unique<TGradientSaturationCurve>());
  curves.push_back(std::make_unique<TGradientLuminanceCurve>());
  curves.push_back(std::make_unique<TGradientOpacityCurve>());
  // The heights the window's layout gives them: bars of 206, 201 and 67 pixels.
  const int heights[] = {66, 66, 62, 98, 48, 45, 65};
  for (std::size_t i = 0; i < curves.size(); ++i) {
    curves[i]->resize(1900, heights[i]);
    curves[i]->SetGradient(&gradient);
  }
  for (auto _ : state) {
    for (auto& curve : curves) benchmark::DoNotOptimize(curve->Bitmap().constBits());
  }
  for (auto& curve : curves) curve->SetGradient(nullptr);
}
BENCHMARK(BM_GradientCurves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A main form with the Fractal Properties window and one fractal window, tall enough for a screen of lines, whose
// document holds 50 expanded groups of 19 layers, every fifth layer followed by its mask: 1000 items, every one a
// line. The document has calculated its 48 x 36 image, so the thumbnails show it.
class TLayersWindow {
 public:
  static constexpr int kGroups = 50;
  static constexpr int kLayersPerGroup = 19;

  TLayersWindow() {
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    RegisterFractalToolForm();
    FMain = std::make_unique<TMainForm>(std::vector<std::string>{"-x"});
    FMain->InitializeTools();
    TFractalUIConfiguration& settings = UIConfigManager()->Fractal();
    settings.SetDefaultWidth(48);
    settings.SetDefaultHeight(36);
    settings.SetResizeWithWindow(false);
    settings.SetShowAnimationBar(false);
    FWindow = CreateDocumentForm<TFractalForm>();
    FWindow->setGeometry(0, 0, 900, 1200);
    FWindow->show();
    WriteTree(FWindow->Fractal());
    QElapsedTimer waited;
    waited.start();
    while (!FWindow->Fractal().Finished() && waited.elapsed() < 60000)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
    Form = dynamic_cast<TFractalToolForm*>(
        FWindow->DockBar()->ToolClasses(ToolClassName(TToolKind::tkFractal)).Form());
    if (Form == nullptr) throw std::runtime_error("the Fractal Properties window is not docked");
  }
  ~TLayersWindow() {
    delete FWindow;
    FMain.reset();
  }

  TFractalToolForm* Form = nullptr;

 private:
  static void WriteTree(TInteractiveFractal& fractal) {
    fractal.BeginUpdate();
    const std::int32_t old = fractal.Items().Count();
    int number = 0;
    for (int g = 0; g < kGroups; ++g) {
      std::unique_ptr<TLayerGroup> owned = fractal.NewGroup();
      TLayerGroup& group = *owned;
      group.SetCaption("Group " + std::to_string(g + 1));
      fractal.Items().Add(std::move(owned));
      group.EndUpdate();
      for (int i = 0; i < kLayersPerGroup; ++i) {
        std::unique_ptr<TLayer> layer = fractal.NewLayer();
        TLayer& item = *layer;
        item.SetCaption("Layer " + std::to_string(++number));
        group.Items().Add(std::move(layer));
        if (i % 5 == 1) item.SetMask(TLayerMask::lmMask);
        item.EndUpdate();
      }
    }
    for (std::int32_t i = 0; i < old; ++i) fractal.Items().Delete(0);
    fractal.EndUpdate();
  }

  testing::TScratchFolder FFolder{"zt_bench_many"};
  test::TRecordingHooks FHooks;
  std::unique_ptr<TMainForm> FMain;
  TFractalForm* FWindow = nullptr;
};

// Range(0): 0 refreshes lines that are all there (a change of the document), 1 fills the emptied list anew (the
// first showing of the tab).
void BM_LayersRefresh(benchmark::State& state) {
  TLayersWindow window;
  TFractalToolForm& form = *window.Form;
  for (auto _ : state) {
    if (state.range(0) != 0) {
      state.PauseTiming();
      form.LayerList().clear();
      state.ResumeTiming();
    }
    form.UpdateLayersPage();
  }
  state.counters["lines"] = form.LayerList().Count();
}
BENCHMARK(BM_LayersRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LayerLinesPaint(benchmark::State& state) {
  TLayersWindow window;
  TLayerListBox& list = window.Form->LayerList();
  for (auto _ : state) list.viewport()->repaint();
  state.counters["lines_shown"] = list.viewport()->height() / list.ItemHeight();
}
BENCHMARK(BM_LayerLinesPaint)->Unit(benchmark::kMillisecond);

// A main form and the fractal window of a parameter entry whose formula has 500 float parameters, and a panel 300
// pixels wide and 600 high that shows them.
class TManyParameters {
 public:
  static constexpr int kParameters = 500;

  TManyParameters() {
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    FMain = std::make_unique<TMainForm>(std::vector<std::string>{"-x"});
    FMain->InitializeTools();
    // The entry's embedded formula is installed beside it.
    UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, FFolder.Path());
    UIConfigManager()->Fractal().SetShowAnimationBar(false);
    std::ostringstream text;
    text << "Many {\nfractal:\n  title=\"Many\" width=16 height=12 layers=1\nlayer:\n  method=linear\nmapping:\n"
         << "  center=0/0 magn=1\nformula:\n  maxiter=10 filename=\"zt-bench-many.zfm\" entry=\"Many\"\n}\n\n"
         << "zt-bench-many.zfm:Many {\nloop:\n  z = sqr(z) + #pixel\nbailout:\n  |z| <= 4\ndefault:\n";
    for (int i = 0; i < kParameters; ++i)
      text << "  float param p" << i << "\n    caption = \"P" << i << "\"\n  endparam\n";
    text << "}\n";
    const std::string fileName = FFolder.Path("zt-bench-many.zpr");
    std::ofstream(fileName) << text.str();
    FWindow = OpenParameters(fileName, "Many");
    if (FWindow == nullptr) throw std::runtime_error("the parameter entry did not open");
    Formulas = {&FWindow->Fractal().All().GetLayer(0)->Formula()};
    Panel = std::make_unique<TFormulaInterface>();
    Panel->resize(300, 600);
    Panel->show();
    Panel->Update(&Formulas);
    QApplication::processEvents();
  }
  ~TManyParameters() {
    Panel.reset();
    delete FWindow;
    FMain.reset();
  }

  TFormulaRefList Formulas;
  std::unique_ptr<TFormulaInterface> Panel;

 private:
  testing::TScratchFolder FFolder{"zt_bench_many"};
  test::TRecordingHooks FHooks;
  std::unique_ptr<TMainForm> FMain;
  TFractalForm* FWindow = nullptr;
};

// Range(0): 0 a position pass (the panel scrolled by a wheel step: the rows moved, the two or three that come into
// view made and those that leave it freed), 1 a full pass (the formulas shown anew: every row re-read), 2 the panel
// scrolled by a screen (every row made anew).
void BM_FormulaPanelPass(benchmark::State& state) {
  constexpr int kWheelStep = 60;
  constexpr int kScreen = 600;
  TManyParameters many;
  TAdvControlScrollBar& bar = many.Panel->VertScrollBar();
  int step = 0;
  int delta = kWheelStep;
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        // Down and back up through the first hundred rows.
        if (bar.Position() + delta < 0 || bar.Position() + delta > 100 * 26) delta = -delta;
        bar.SetPosition(bar.Position() + delta);
        break;
      case 1:
        many.Panel->Update(&many.Formulas);
        break;
      default:
        bar.SetPosition((++step % 20) * kScreen);
    }
    QApplication::processEvents();
  }
  state.counters["rows"] = many.Panel->RowCount();
}
BENCHMARK(BM_FormulaPanelPass)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The Timeline's tree of a document of 1000 layers (not calculated), every layer's row made as a tree of collapsed
// layers shows them, brought up to date after the opacity of one layer changed.
void BM_TimelineTreeUpdate(benchmark::State& state) {
  constexpr int kLayers = 1000;
  auto fractal = CreateFractal<TPersistentFractal>();
  fractal->Resize(16, 12);
  fractal->BeginUpdate();
  const std::int32_t old = fractal->Items().Count();
  for (int i = 0; i < kLayers; ++i) {
    std::unique_ptr<TLayer> owned = fractal->NewLayer();
    TLayer& layer = *owned;
    layer.SetCaption("Layer " + std::to_string(i + 1));
    fractal->Items().Add(std::move(owned));
    layer.EndUpdate();
  }
  for (std::int32_t i = 0; i < old; ++i) fractal->Items().Delete(0);
  fractal->EndUpdate();
  TFractalTimelineNode root;
  root.Update(fractal.get());
  for (int i = 0; i < root.Count(); ++i) root.GetNode(i);
  IOrdinalValue& opacity = fractal->Items().GetItem(kLayers / 2).Opacity();
  int value = 50;
  for (auto _ : state) {
    state.PauseTiming();
    value = 150 - value;
    opacity.SetValue(value);
    state.ResumeTiming();
    root.Update(fractal.get());
  }
  state.counters["rows"] = root.Count();
}
BENCHMARK(BM_TimelineTreeUpdate)->Unit(benchmark::kMillisecond);

// The Timeline's view, 1920 pixels wide, showing 200 value rows of 50 keys each over 1000 frames, every fourth row
// with all its keys selected and one row focused: one paint of the whole client area (into the back buffer and from
// there into the window) an iteration.
void BM_TimelineViewPaint(benchmark::State& state) {
  constexpr int kRows = 200;
  constexpr int kKeysPerRow = 50;
  constexpr int kFrames = 1000;
  constexpr int kRowHeight = 18;
  TAnimationContainer root(DummyAnimationController());
  std::vector<TInterfacePtr<TAnimatedOrdinal>> values;
  std::vector<std::unique_ptr<TObjectTimelineNode>> rows;
  for (int row = 0; row < kRows; ++row) {
    values.push_back(TAnimatedOrdinal::Create(&root, 0, -100, 100));
    for (int k = 0; k < kKeysPerRow; ++k) values.back()->InsertKey(1 + (k * kFrames + row) / kKeysPerRow);
    rows.push_back(std::make_unique<TObjectTimelineNode>("Value"));
    rows.back()->Update(*values.back());
    if (row % 4 == 0)
      for (int k = 0; k < kKeysPerRow; ++k) rows.back()->SetKeySelected(k, true);
  }
  QWidget window;
  auto* view = new TTimelineView(&window);
  view->setFrameStyle(QFrame::NoFrame);
  view->setGeometry(0, 0, 1920, kRows * kRowHeight + 40);
  view->SetItemHeight(kRowHeight);
  view->SetFrameCount(kFrames);
  view->SetCount(kRows);
  for (int row = 0; row < kRows; ++row) view->SetItem(row, rows[static_cast<std::size_t>(row)].get());
  window.resize(view->size());
  window.show();
  QApplication::processEvents();
  view->ResetView();
  view->SetItemIndex(7);
  view->SetKeyIndex(3);
  if (view->viewport()->height() < kRows * kRowHeight) throw std::runtime_error("the rows do not all show");
  for (auto _ : state) view->viewport()->repaint();
  state.counters["rows"] = kRows;
  state.counters["keys"] = kRows * kKeysPerRow;
  view->SetCount(0);
}
BENCHMARK(BM_TimelineViewPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 0);
  // Settings and whatever the program writes at exit go to a temporary folder.
  if (!zt::test::UsePrivateXdgFolders("zt-bench-tools")) return 1;
  zt::InitializeShellResources();
  zt::TShellApplication application(argc, argv);
  zt::TShellApplication::setStyle("Fusion");
  zt::PrepareApplication();
  const zt::TUserInterfaceServices services;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
