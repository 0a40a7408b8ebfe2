// A render job against the calculation it runs: the Mandelbrot set of the test corpus over M-full (1920 x 1080,
// 1000 iterations, linear method, periodicity off, no anti-aliasing) rendered by a job to a PNG file on every
// core, with its block storage, dither and export, and the same layer calculated alone as the job calculates it
// (float colours, the window plus one row and column of pixel corners) with nothing stored. The argument is the
// block height (0: the height the job's memory budget gives, here the whole window).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/ScratchFolder.h"
#include "document/RenderJob.h"
#include "engine/Layer.h"
#include "formula/tests/support/TestCorpus.h"
#include "layers/CollectionParReader.h"
#include "layers/tests/support/TestEnvironment.h"

namespace zt {
namespace {

constexpr std::int32_t kWidth = 1920, kHeight = 1080;

// M-full: re -2.5 .. 1 and im -1.25 .. 1.25 seen through a 16:9 window of square pixels (height 2.5).
std::string MandelbrotFull() {
  return "MFull {\r\nfractal:\r\n  title=\"M-full\" width=1920 height=1080 layers=1\r\n"
         "layer:\r\n  caption=\"Set\" method=linear\r\nmapping:\r\n  center=-0.75/0 magn=1.2\r\n"
         "formula:\r\n  maxiter=1000 percheck=off filename=\"" +
         testing::CorpusFolder() + "/Fractals.zfm\" entry=\"Mandelbrot\"\r\noutside:\r\n  transfer=linear\r\n}\r\n";
}

void PrepareOnce() {
  static const bool prepared = testing::PrepareLayerTestEnvironment();
  if (!prepared) throw std::runtime_error("no settings folder for the benchmark");
}

void BM_RenderJobMFullToPNG(benchmark::State& state) {
  PrepareOnce();
  const testing::TScratchFolder scratch("zt_bench_render");
  std::filesystem::create_directories(scratch.Path("system"));
  const std::int32_t blockHeight = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    TRenderJob job(scratch.Path("system"));
    TRenderJobHeader& h = job.Settings();
    h.Caption = "M-full";
    h.Source = "Bench.zpr";
    h.Destination = scratch.Path("mfull.png");
    h.Parameters = MandelbrotFull();
    h.Format = TExportFormat::efPNG;
    h.Width = kWidth;
    h.Height = kHeight;
    h.Window = {0, 0, kWidth, kHeight};
    h.Options = {TRenderOption::roForceLinear};
    if (blockHeight > 0) job.SetMemoryBudget(std::int64_t{blockHeight} * 2 * TRenderJob::kBytesPerLayerPixel * kWidth);
    job.SaveToDisk(1);
    job.Start();
    while (job.Status() != TRenderStatus::rsFinished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!job.LastError().empty()) state.SkipWithError(job.LastError().c_str());
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(scratch.Path("mfull.png")));
}

void BM_CalculateMFull(benchmark::State& state) {
  PrepareOnce();
  auto fractal = CreateFractal<TRenderFractal>();
  auto entries = TEntryReader::CreateFromString(MandelbrotFull(), elLoadContents);
  TReportingParReader reader(TParEntrySource::Create(*entries, 0));
  fractal->LoadFromParEx(reader, {TFractalLoadOption::flLoadImageSize}, nullptr);
  TLayer& layer = *fractal->All().GetLayer(0);
  for (auto _ : state) {
    state.PauseTiming();
    layer.Resize(1, 1);
    layer.Image().SetFormat(TLayerImageFormat::lfFloatColor);
    layer.Resize(kWidth + 1, kHeight + 1);
    layer.SetCalculateRect({0, 0, kWidth + 1, kHeight + 1});
    layer.Mapping().SetVirtualWidth(kWidth);
    layer.Mapping().SetVirtualHeight(kHeight);
    fractal->SetConcurrency(TCalculateConcurrency::ccMultiThreadedWithNetwork);
    state.ResumeTiming();
    layer.Start();
    while (layer.IsCalculating()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

BENCHMARK(BM_RenderJobMFullToPNG)->Arg(0)->Arg(68)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CalculateMFull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace zt
