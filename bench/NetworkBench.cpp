// Network rendering: M-full (1920 x 1080, 1000 iterations, linear method, periodicity off) calculated by one
// local worker thread with the help of N = 0 .. 4 calculation servers on loopback. Each server is Zt6 itself,
// started headless ("/server --headless") as a user of its own, kept to a processor of its own and calculating at
// the local worker's priority (normal; a server's own default is lower, which a busy machine starves); this
// process, with its worker thread and the client threads, keeps to a processor of its own too. The processors
// are the first five of ZT_BENCH_PROCESSORS (a comma-separated list, by default 2,3,4,5,6: the first for this
// process, the others for the servers). The client threads use the program's own timings. "speedup" is the time
// of N = 0 (the purely local run, measured first) over the time of N servers; "of_ideal" is the speedup over
// N + 1, what N servers and the local thread would give without any cost of the network.
//
// Server strips: one calculation server engine (in this process, on the same processor) calculates M-full's
// strips one after the other as a client sends them (64 columns wide, full height; load, calculate, the data of
// the finished strip), each strip on a layer built anew from its job text ("cached:0", what every strip cost
// before the connection's layer cache) or on a layer of the connection's cache ("cached:1"). "strip_ms" is the
// time of one strip, "load_ms" the part of it that loads the job text and prepares the strip.

#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "document/RenderJob.h"
#include "engine/Layer.h"
#include "foundation/AnsiCodePage.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/streams/Stream.h"
#include "formula/tests/support/TestCorpus.h"
#include "layers/CollectionParReader.h"
#include "layers/tests/support/TestEnvironment.h"
#include "network/ClientConnection.h"
#include "network/NetworkJobText.h"
#include "network/ServerCalculateEngine.h"
#include "network/ServerLayerCache.h"
#include "network/tests/ServerProcess.h"

namespace zt {
namespace {

constexpr std::int32_t kWidth = 1920, kHeight = 1080;
constexpr std::int32_t kServerStripWidth = 64;
constexpr std::int32_t kMaxServers = 4;
constexpr auto kLoginTimeout = std::chrono::seconds(30);
constexpr const char* kDefaultProcessors = "2,3,4,5,6";
// The servers' settings: TThreadPriority::tpNormal, no log file.
constexpr const char* kServerSettings = "integer \"Priority\" 3\ninteger \"LogEnabled\" 0\n";

// This process's processor, then one for each server.
const std::vector<int>& Processors() {
  static const std::vector<int> processors = [] {
    const char* text = std::getenv("ZT_BENCH_PROCESSORS");
    std::vector<int> list;
    std::stringstream in(text != nullptr ? text : kDefaultProcessors);
    for (std::string item; std::getline(in, item, ',');) list.push_back(std::stoi(item));
    if (static_cast<std::int32_t>(list.size()) < kMaxServers + 1)
      throw std::runtime_error("ZT_BENCH_PROCESSORS names fewer than 5 processors");
    return list;
  }();
  return processors;
}

// M-full: re -2.5 .. 1 and im -1.25 .. 1.25 seen through a 16:9 window of square pixels (height 2.5).
std::string MandelbrotFull() {
  return "MFull {\r\nfractal:\r\n  title=\"M-full\" width=1920 height=1080 layers=1\r\n"
         "layer:\r\n  caption=\"Set\" method=linear\r\nmapping:\r\n  center=-0.75/0 magn=1.2\r\n"
         "formula:\r\n  maxiter=1000 percheck=off filename=\"" +
         testing::CorpusFolder() + "/Fractals.zfm\" entry=\"Mandelbrot\"\r\noutside:\r\n  transfer=linear\r\n}\r\n";
}

void KeepToProcessor(int processor) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  CPU_SET(processor, &cpus);
  if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) throw std::runtime_error("cannot keep to a processor");
}

// Once, before any worker or client thread exists (they inherit the processor): one local worker thread.
void PrepareOnce() {
  static const bool prepared = [] {
    if (!testing::PrepareLayerTestEnvironment()) return false;
    KeepToProcessor(Processors()[0]);
    ConfigManager()->Fractal().SetMinThreads(1);
    ConfigManager()->Fractal().SetMaxThreads(1);
    return true;
  }();
  if (!prepared) throw std::runtime_error("no settings folder for the benchmark");
}

// The servers, started on first use and kept for the run of the benchmark.
test::TServerProcess& Server(std::int32_t index) {
  static std::vector<std::unique_ptr<test::TServerProcess>> servers;
  while (static_cast<std::int32_t>(servers.size()) <= index) {
    servers.push_back(
        test::TServerProcess::Headless(ZT_ZT6_PROGRAM, kServerSettings, Processors()[servers.size() + 1]));
    if (servers.back()->Port() == 0) throw std::runtime_error("a server did not start");
  }
  return *servers[static_cast<std::size_t>(index)];
}

double gLocalSeconds = 0;

// M-full, loaded for the size of its image.
std::unique_ptr<TRenderFractal> LoadMandelbrotFull() {
  auto fractal = CreateFractal<TRenderFractal>();
  auto entries = TEntryReader::CreateFromString(MandelbrotFull(), elLoadContents);
  TReportingParReader reader(TParEntrySource::Create(*entries, 0));
  fractal->LoadFromParEx(reader, {TFractalLoadOption::flLoadImageSize}, nullptr);
  return fractal;
}

// Tells when a server engine's strip has ended.
class TStripEnds : public IServerCalculateEngineOwner {
 public:
  void EngineFinished() override {
    const std::lock_guard lock(FSection);
    ++FEnded;
    FChanged.notify_all();
  }
  void Log(const std::string&) override {}
  void WaitFor(int ended) {
    std::unique_lock lock(FSection);
    FChanged.wait(lock, [&] { return FEnded >= ended; });
  }

 private:
  std::mutex FSection;
  std::condition_variable FChanged;
  int FEnded = 0;
};

void BM_ServerStrips(benchmark::State& state) {
  PrepareOnce();
  const bool cached = state.range(0) != 0;
  const auto fractal = LoadMandelbrotFull();
  TLayer& layer = *fractal->All().GetLayer(0);
  layer.Resize(kWidth, kHeight);
  // The job texts as the client writes them.
  std::vector<std::pair<TRect, std::string>> strips;
  for (std::int32_t left = 0; left < kWidth; left += kServerStripWidth) {
    const std::unique_ptr<TCompute> strip = layer.CreateCompute();
    strip->SetArea({left, 0, std::min(left + kServerStripWidth, kWidth), kHeight});
    strips.emplace_back(strip->Area(), Utf8ToAnsi(BuildEntryText(NetworkJobLayer(layer), *strip)));
  }
  TStripEnds ends;
  int ended = 0;
  double loadSeconds = 0, totalSeconds = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    TServerLayerCache layers;
    for (const auto& [area, text] : strips) {
      const TInterfacePtr<IServerCalculateEngine> engine = CreateServerEngine(ends, cached ? &layers : nullptr);
      const auto start = std::chrono::steady_clock::now();
      engine->LoadParameters(1, 0, 0, area, text);
      loadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      engine->Calculate();
      ends.WaitFor(++ended);
      engine->Stop();
      TMemoryStream data;
      engine->SaveData(data);
    }
    totalSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  const auto count = static_cast<double>(state.iterations()) * static_cast<double>(strips.size());
  state.counters["strip_ms"] = totalSeconds * 1000 / count;
  state.counters["load_ms"] = loadSeconds * 1000 / count;
}
BENCHMARK(BM_ServerStrips)->DenseRange(0, 1)->ArgNames({"cached"})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NetworkMFull(benchmark::State& state) {
  PrepareOnce();
  const auto count = static_cast<std::int32_t>(state.range(0));
  std::vector<std::unique_ptr<TClientConnection>> connections;
  for (std::int32_t i = 0; i < count; ++i) {
    connections.push_back(std::make_unique<TClientConnection>("127.0.0.1", Server(i).Port(), ""));
    connections.back()->SetEnabled(true);
  }
  const auto deadline = std::chrono::steady_clock::now() + kLoginTimeout;
  for (const auto& connection : connections) {
    while (connection->Status() != TNetworkConnectionStatus::nsConnected) {
      if (std::chrono::steady_clock::now() > deadline) return state.SkipWithError("a server did not take the login");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  const auto fractal = LoadMandelbrotFull();
  fractal->SetConcurrency(TCalculateConcurrency::ccMultiThreadedWithNetwork);
  TLayer& layer = *fractal->All().GetLayer(0);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    layer.Resize(1, 1);
    layer.Resize(kWidth, kHeight);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    layer.Start();
    while (layer.IsCalculating()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (layer.Status() != TLayerStatus::lsIdle) return state.SkipWithError("the layer did not finish");
  }
  seconds /= static_cast<double>(state.iterations());
  if (count == 0) gLocalSeconds = seconds;
  if (gLocalSeconds > 0) {
    state.counters["speedup"] = gLocalSeconds / seconds;
    state.counters["of_ideal"] = gLocalSeconds / seconds / (count + 1);
  }
  state.counters["servers"] = count;
}
BENCHMARK(BM_NetworkMFull)
    ->DenseRange(0, kMaxServers)
    ->ArgNames({"servers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace zt
