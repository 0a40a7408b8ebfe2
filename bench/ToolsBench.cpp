// The tool windows' drawing: the seven curves of a Gradient window 1920 pixels wide, as its layout sizes them in a
// client area 600 pixels high with every bar rolled out, painted in full once an iteration (offscreen).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tools/gradient/GradientControls.h"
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

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
