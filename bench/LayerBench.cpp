// A layer as it ships (the built-in Mandelbrot or Julia through an entry that declares its symmetry, the guessing
// method, the default periodicity checking and colorings, every core) calculating M-full and J-full (1920 x 1080,
// 1000 iterations) from a fresh start to its end; and the same views drawn by two other fractal programs with
// their defaults, run as processes: XaoS (rendering one frame, its views keep the pixels square, so they cover the
// span of the shorter side and a little more of the longer one) and fractalnow. The other programs' times include
// their start and the picture file they write.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/ScratchFolder.h"
#include "engine/Layer.h"
#include "engine/tests/support/TestCalculatePolicy.h"
#include "layers/tests/support/GridDriver.h"
#include "values/Animation.h"

extern char** environ;

namespace zt {
namespace {

using testing::kFullHeight;
using testing::kFullMaxIter;
using testing::kFullWidth;

// The two views by the benchmark's argument.
struct TView {
  const char* Name;
  testing::TGridView Grid;
  bool Julia;
};
constexpr TView kViews[] = {{"M-full", testing::kMandelbrotFull, false}, {"J-full", testing::kJuliaFull, true}};

// Runs Argv with its output thrown away; false unless it ends with exit code 0.
bool RunQuietly(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {}) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> variables = environment;
  for (char** e = environ; *e; ++e) variables.emplace_back(*e);
  std::vector<char*> env;
  for (std::string& variable : variables) env.push_back(variable.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  ::posix_spawn_file_actions_init(&quiet);
  ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  const bool ran = ::posix_spawnp(&pid, args[0], &quiet, nullptr, args.data(), env.data()) == 0 &&
                   ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  ::posix_spawn_file_actions_destroy(&quiet);
  return ran;
}

void ReportImageTime(benchmark::State& state) {
  state.counters["time/image"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LayerAsShipped(benchmark::State& state) {
  const TView& view = kViews[state.range(0)];
  state.SetLabel(view.Name);
  testing::TScratchFolder scratch("zt_layer_bench");
  const std::string file = scratch.Path("shipped.zfm");
  std::ofstream(file) << "Mandelbrot(XAXIS_NOPARM) {\nbuiltin:\n  type = 1\n}\n"
                      << "Julia(ORIGIN) {\nbuiltin:\n  type = 2\n}\n";
  auto policy = MakeInterfaced<TTestCalculatePolicy>();
  TAnimationContainer root(DummyAnimationController());
  TUpdateRectList documentRects;
  TLayer layer(&root, &documentRects, *policy, TCalculationPurpose::cpNormal);
  layer.Formula().AssignFormula(nullptr, file, view.Julia ? "Julia" : "Mandelbrot", nullptr,
                                TFormulaAssignContext::facFormulaParameters);
  if (view.Julia)
    static_cast<TComplexParam*>(layer.Formula().GetParamFromId("seed"))->Value().SetValue("-0.8", "0.156");
  const testing::TGridView& grid = view.Grid;
  const long double spanX = grid.ReMax - grid.ReMin, spanY = grid.ImMax - grid.ImMin;
  layer.Mapping().Center().SetValue(std::to_string(static_cast<double>((grid.ReMin + grid.ReMax) / 2)),
                                    std::to_string(static_cast<double>((grid.ImMin + grid.ImMax) / 2)));
  // Wider than 4:3 spans 3 units vertically at magnification 1; the stretch makes the width fit.
  layer.Mapping().Magnification().SetFloat(3 / spanY);
  layer.Mapping().Stretch().SetFloat(spanX * kFullHeight / (spanY * kFullWidth));
  layer.Formula().MaxIter().SetValue(kFullMaxIter);
  layer.Resize(kFullWidth, kFullHeight);
  layer.EndUpdate();
  for (auto _ : state) {
    layer.Recalculate();
    while (layer.IsCalculating()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  state.counters["mirrored"] = layer.Symmetry().Symmetry() != syNone ? 1 : 0;
  ReportImageTime(state);
}
BENCHMARK(BM_LayerAsShipped)->DenseRange(0, 1)->ArgNames({"view"})->Unit(benchmark::kMillisecond)->UseRealTime();

// XaoS renders one frame of a file of commands: its defaults otherwise (solid guessing, its threads).
void BM_XaoS(benchmark::State& state) {
  const TView& view = kViews[state.range(0)];
  state.SetLabel(view.Name);
  testing::TScratchFolder scratch("zt_xaos_bench");
  const testing::TGridView& grid = view.Grid;
  std::ofstream(scratch.Path("view.xaf"))
      << "(initstate)\n(formula 'mandel)\n"
      << (view.Julia ? "(julia #t)\n(juliaseed -0.8 0.156)\n" : "") << "(maxiter " << kFullMaxIter << ")\n"
      << "(view " << static_cast<double>((grid.ReMin + grid.ReMax) / 2) << ' '
      << static_cast<double>((grid.ImMin + grid.ImMax) / 2) << ' ' << static_cast<double>(grid.ReMax - grid.ReMin)
      << ' ' << static_cast<double>(grid.ImMax - grid.ImMin) << ")\n(usleep 1000)\n";
  const std::vector<std::string> argv = {"xaos",      "-render", scratch.Path("view.xaf"), "-size",
                                         std::to_string(kFullWidth) + "x" + std::to_string(kFullHeight),
                                         "-renderframerate", "1", "-basename", scratch.Path("frame")};
  // Without a display: Qt's offscreen platform.
  const std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + scratch.Path()};
  for (auto _ : state) {
    if (!RunQuietly(argv, environment)) {
      state.SkipWithError("xaos did not run (package xaos)");
      break;
    }
  }
  ReportImageTime(state);
}
BENCHMARK(BM_XaoS)->DenseRange(0, 1)->ArgNames({"view"})->Unit(benchmark::kMillisecond)->UseRealTime();

// fractalnow with its defaults (its threads, its interpolation of quadrilaterals, its float type), coloured by
// the plain iteration count.
void BM_FractalNowDefaults(benchmark::State& state) {
  const TView& view = kViews[state.range(0)];
  state.SetLabel(view.Name);
  testing::TScratchFolder scratch("zt_fractalnow_bench");
  const testing::TGridView& grid = view.Grid;
  std::ofstream(scratch.Path("view.txt"))
      << "F075\n"
      << (view.Julia ? "JULIA\n-0.8 0.156\n" : "MANDELBROT\n") << static_cast<double>((grid.ReMin + grid.ReMax) / 2)
      << ' ' << static_cast<double>((grid.ImMin + grid.ImMax) / 2) << ' ' << static_cast<double>(grid.ReMax - grid.ReMin)
      << ' ' << static_cast<double>(grid.ImMax - grid.ImMin) << "\n2 " << kFullMaxIter << '\n';
  std::ofstream(scratch.Path("plain.txt")) << "R075\n1 0x0\nITERATIONCOUNT\nDISCRETE\nIDENTITY\n0.01 0\n0 0x0 1 0xFFFFFF\n";
  const std::vector<std::string> argv = {"fractalnow",
                                         "-f",
                                         scratch.Path("view.txt"),
                                         "-r",
                                         scratch.Path("plain.txt"),
                                         "-x",
                                         std::to_string(kFullWidth),
                                         "-y",
                                         std::to_string(kFullHeight),
                                         "-o",
                                         scratch.Path("view.ppm")};
  for (auto _ : state) {
    if (!RunQuietly(argv)) {
      state.SkipWithError("fractalnow did not run (package fractalnow)");
      break;
    }
  }
  ReportImageTime(state);
}
BENCHMARK(BM_FractalNowDefaults)->DenseRange(0, 1)->ArgNames({"view"})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zt
