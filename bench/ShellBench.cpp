// The fractal window's display (offscreen): a full repaint of a 1920 x 1080 display from the document's bitmap,
// and the delay from the display update thread's invalidation of the whole picture to the display's paint (the
// "flush_to_paint_ms" counter).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvScrollControls.h"
#include "document/Fractal.h"
#include "shell/fractal/FractalDisplay.h"
#include "shell/ShellApplication.h"

namespace {

using namespace zt;
using TClock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A window with the scroll box and the display of a 1920 x 1080 document whose bitmap holds a pattern.
struct TDisplayWindow {
  TDisplayWindow() {
    auto* layout = new QVBoxLayout(&Window);
    layout->setContentsMargins(0, 0, 0, 0);
    ScrollBox = new TAdvScrollDisplay(&Window);
    ScrollBox->SetAutoScroll(true);
    layout->addWidget(ScrollBox);
    Panel = new TAdvPanel(ScrollBox->viewport());
    Panel->setFrameStyle(QFrame::NoFrame);
    Panel->SetPaintInterior(false);
    Display = std::make_unique<TFractalDisplay>(Window, *ScrollBox);
    Display->SetDisplay(Panel);
    Fractal = CreateFractal<TFractal>(TCalculationPurpose::cpNormal);
    Fractal->Resize(kWidth, kHeight);
    Fractal->Stop();
    TDirectBitmap& bitmap = Fractal->Bitmap();
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x)
        bitmap.ScanLine(y)[x] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                 static_cast<std::uint8_t>(x ^ y), 255};
    Display->SetFractal(Fractal.get());
    Display->FitWindowToFractal();
    Window.resize(kWidth + 40, kHeight + 40);
    Window.show();
    QApplication::processEvents();
  }
  ~TDisplayWindow() { Display->SetFractal(nullptr); }

  QWidget Window;
  TAdvScrollDisplay* ScrollBox;
  TAdvPanel* Panel;
  std::unique_ptr<TFractal> Fractal;
  std::unique_ptr<TFractalDisplay> Display;
};

void BM_DisplayFullRepaint(benchmark::State& state) {
  TDisplayWindow window;
  for (auto _ : state) window.Panel->repaint();
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_DisplayFullRepaint)->Unit(benchmark::kMillisecond);

// The update thread's invalidation comes from another thread; the time until the display has painted it.
void BM_DisplayFlushToPaint(benchmark::State& state) {
  TDisplayWindow window;
  std::atomic<int> paints{0};
  const auto paint = window.Panel->OnPaint;
  window.Panel->OnPaint = [&](QPainter* painter) {
    paint(painter);
    ++paints;
  };
  double total = 0;
  for (auto _ : state) {
    const int before = paints.load();
    const TClock::time_point start = TClock::now();
    std::thread([&] { window.Fractal->UpdateManager().OnInvalidate(nullptr, {0, 0, kWidth, kHeight}); }).join();
    while (paints.load() == before) QApplication::processEvents(QEventLoop::AllEvents, 1);
    total += std::chrono::duration<double, std::milli>(TClock::now() - start).count();
  }
  state.counters["flush_to_paint_ms"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DisplayFlushToPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TShellApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
