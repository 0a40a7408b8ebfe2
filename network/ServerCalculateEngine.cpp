#include "network/ServerCalculateEngine.h"

#include <atomic>

#include "engine/calculation/CalculationTimer.h"
#include "engine/calculation/LayerEvaluator.h"
#include "engine/calculation/LayerStatistics.h"
#include "engine/display/UpdateRect.h"
#include "formula/CompilerMessages.h"
#include "foundation/threads/CommonThread.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/threads/LockedObject.h"
#include "foundation/ScopeExit.h"
#include "foundation/settings/ServerConfiguration.h"
#include "foundation/streams/ZlibStream.h"
#include "network/ServerLayer.h"
#include "network/ServerLayerCache.h"

namespace zt {
namespace {

// The elapsed time and speed of one strip, counted from the engine's statistics.
class TServerTimer : public TCalculationTimer {
 public:
  explicit TServerTimer(TLayerStatistics& statistics) : FStatistics(statistics) {}

 protected:
  void GetCounts(std::int64_t& processed, std::int64_t& total) override {
    FStatistics.Lock();
    processed = FStatistics.Processed();
    total = FStatistics.Total();
    FStatistics.Unlock();
  }

 private:
  TLayerStatistics& FStatistics;
};

// The rectangle lies inside Width x Height (as a half-open area).
bool InsideImage(const TRect& r, std::int32_t width, std::int32_t height) {
  return r.Left >= 0 && r.Top >= 0 && r.Left <= r.Right && r.Top <= r.Bottom && r.Right <= width &&
         r.Bottom <= height;
}

TThreadPriority ServerPriority() {
  TConfigManager* config = ConfigManager();
  if (config == nullptr) return TThreadPriority::tpLower;
  TServerConfiguration& server = config->Server();
  const TLockGuard<TServerConfiguration> lock(server);
  return server.Priority();
}

class TServerCalculateEngine;

class TServerCalculateThread : public TGeneralThread {
 public:
  explicit TServerCalculateThread(TServerCalculateEngine& engine) : TGeneralThread(true), FEngine(engine) {}
  // Ends the strip at its next pixel, leaving it resumable.
  void Terminate() override;

 protected:
  void Execute() override;

 private:
  TServerCalculateEngine& FEngine;
};

class TServerCalculateEngine final : public TInterfacedLockedObject, public IServerCalculateEngine {
 public:
  TServerCalculateEngine(IServerCalculateEngineOwner& owner, TServerLayerCache* layers);
  ~TServerCalculateEngine() override;

  double GetPixelsPerSec() override { return FTimer.PixelsPerSec(); }
  TServerEngineStatus GetStatus() override;
  void LoadCalculateData(TStream& source) override;
  void LoadParameters(std::int32_t frameIndex, std::int32_t virtualLeft, std::int32_t virtualTop,
                      const TRect& area, const std::string& text) override;
  void SaveData(TStream& dest) override;
  void Calculate() override;
  void Stop() override;

  // On the calculation thread.
  void RunStrip();
  TCompute& Strip() const { return *FStrip; }

 private:
  // The layer of Text: the cache's, or Text loaded onto the connection's (or without a cache this engine's)
  // last layer, or built here.
  void TakeLayer(const std::string& text);
  // Back to the cache, unless a strip failed on it (its objects may hold the failure) or there is no cache.
  void ReleaseLayer();
  // Area with the column and row beyond it that the start data of anti-aliasing covers.
  TRect Covered(const TRect& area) const;
  void PrepareStrip(const TRect& area);
  void ThreadFinished();

  IServerCalculateEngineOwner& FOwner;
  TServerLayerCache* const FLayers;
  // The layer of the last job text loaded, on which the strip calculates; the strip goes before it.
  std::unique_ptr<TServerLayer> FLayer;
  std::uint64_t FLayerJob = 0;  // the cache's number of the layer's text
  bool FLayerFailed = false;
  TUpdateRectList FUpdateRectList;
  TLayerStatistics FStatistics;
  TServerTimer FTimer{FStatistics};
  // Replaced under the engine's lock, which GetStatus takes.
  std::unique_ptr<TCompute> FStrip;
  TThreadPtr<TServerCalculateThread> FThread;
  bool FResumeTimer = false;
  // Set while SaveData stops the thread: its end is then not reported, unless the strip had finished, which
  // SaveData reports itself afterwards.
  std::atomic<bool> FInterrupting{false};
  std::atomic<bool> FEndUnreported{false};
};

void TServerCalculateThread::Terminate() {
  TGeneralThread::Terminate();
  FEngine.Strip().Terminate();
}

void TServerCalculateThread::Execute() { FEngine.RunStrip(); }

TServerCalculateEngine::TServerCalculateEngine(IServerCalculateEngineOwner& owner, TServerLayerCache* layers)
    : FOwner(owner), FLayers(layers) {}

TServerCalculateEngine::~TServerCalculateEngine() {
  Stop();
  FStrip.reset();
  ReleaseLayer();
}

TServerEngineStatus TServerCalculateEngine::GetStatus() {
  const TLockGuard<TServerCalculateEngine> lock(*this);
  if (!FStrip) return TServerEngineStatus::esNoStrip;
  switch (FStrip->Status()) {
    case TComputeStatus::csComputing: return TServerEngineStatus::esCalculating;
    case TComputeStatus::csFinished: return TServerEngineStatus::esFinished;
    default: return TServerEngineStatus::esReady;
  }
}

// ---- loading ----

void TServerCalculateEngine::LoadParameters(std::int32_t frameIndex, std::int32_t virtualLeft,
                                            std::int32_t virtualTop, const TRect& area, const std::string& text) {
  if (FThread) throw EServerEngineError("Cannot load parameters");
  {
    const TLockGuard<TServerCalculateEngine> lock(*this);
    FStrip.reset();
  }
  TakeLayer(text);
  if (virtualLeft < -kMaxServerVirtualSide || virtualLeft > kMaxServerVirtualSide ||
      virtualTop < -kMaxServerVirtualSide || virtualTop > kMaxServerVirtualSide)
    throw EServerEngineError("The strip does not lie inside the virtual image");
  const TLayerImage& image = FLayer->Image();
  if (area.Right == INT32_MAX || area.Bottom == INT32_MAX || !InsideImage(Covered(area), image.Width(), image.Height()))
    throw EServerEngineError("The strip does not lie inside the image");
  // Every strip prepares the layer anew, also one taken from the cache: a strip of the same text may lie elsewhere
  // in the virtual image or the animation, and nothing of the previous strip's calculation stays behind.
  TScopeExit failed([this] { FLayerFailed = true; });
  FLayer->Prepare(frameIndex, virtualLeft, virtualTop);
  failed.Release();
  PrepareStrip(area);
}

void TServerCalculateEngine::TakeLayer(const std::string& text) {
  // The old layer goes first, so that the image of another text is never held twice. A text without a layer of
  // its own is loaded onto the last layer no strip uses: what the text leaves out stays as the last job had it.
  std::unique_ptr<TServerLayer> previous = FLayers || FLayerFailed ? nullptr : std::move(FLayer);
  ReleaseLayer();
  std::uint64_t job = 0;
  std::unique_ptr<TServerLayer> layer = FLayers ? FLayers->Take(text, job) : nullptr;
  if (!layer) {
    if (FLayers) previous = FLayers->TakePrevious();
    layer = previous ? std::move(previous) : std::make_unique<TServerLayer>();
    layer->Load(text);
  }
  FLayer = std::move(layer);
  FLayerJob = job;
}

void TServerCalculateEngine::ReleaseLayer() {
  if (FLayers && FLayer && !FLayerFailed) FLayers->Give(FLayerJob, std::move(FLayer));
  FLayer.reset();
  FLayerFailed = false;
}

TRect TServerCalculateEngine::Covered(const TRect& area) const {
  return FLayer->AntiAliasing().Enabled() ? TRect{area.Left, area.Top, area.Right + 1, area.Bottom + 1} : area;
}

void TServerCalculateEngine::PrepareStrip(const TRect& area) {
  TServerLayer& layer = *FLayer;
  std::unique_ptr<TCompute> strip = CreateCompute(layer.Method(), layer.Mapping(), layer.Formula(), layer.Inside(),
                                                  layer.Outside(), layer.Image(), FUpdateRectList, FStatistics);
  strip->SetArea(area);
  strip->SetColorBlendMode(layer.ColorBlendMode());
  strip->AntiAliasing().Assign(layer.AntiAliasing());
  // Only the covered pixels are calculated, read and sent; the rest of the image is no concern of this strip.
  layer.Image().ClearRect(Covered(area));
  FStatistics.Start(static_cast<std::int32_t>((area.Right - area.Left) * std::int64_t{area.Bottom - area.Top}),
                    layer.Formula().MaxIter().Value());
  FStatistics.SetAntiAliasing(layer.AntiAliasing().Enabled());
  FResumeTimer = false;
  const TLockGuard<TServerCalculateEngine> lock(*this);
  FStrip = std::move(strip);
}

void TServerCalculateEngine::LoadCalculateData(TStream& source) {
  if (!FStrip) throw EServerEngineError("Cannot load calculate data");
  if (FThread) throw EServerEngineError("Calculation already started");
  const TRect area = FStrip->Area();
  TLayerImage& image = FLayer->Image();
  TDecompressionStream data(source);
  if (FLayer->AntiAliasing().Enabled()) {
    if (image.Format() != TLayerImageFormat::lfFloatColor) throw EServerEngineError("Invalid image format");
    image.CreatePostProcessingBuffer();
    image.LoadImageBufferFromStream(data, {area.Left, area.Top, area.Right + 1, area.Bottom + 1});
  }
  if (!FLayer->Resumable()) return;
  FStrip->Statistics().LoadResumeState(data);
  FStrip->LoadResumeState(data);
  // The record comes from the wire: it must describe this very strip, whose rows are read and written below.
  const TRect loaded = FStrip->Area();
  if (loaded.Left != area.Left || loaded.Top != area.Top || loaded.Right != area.Right ||
      loaded.Bottom != area.Bottom) {
    FStrip->SetArea(area);
    FStrip->SetStatus(TComputeStatus::csEmpty);
    throw EServerEngineError("The start data does not belong to the strip");
  }
  if (FLayer->AntiAliasing().Enabled())
    image.LoadPostProcessingBufferFromStream(data, area);
  else
    image.LoadImageBufferFromStream(data, area);
}

// ---- calculating ----

void TServerCalculateEngine::Calculate() {
  if (!FStrip) throw EServerEngineError("Cannot start calculation");
  if (FThread) throw EServerEngineError("Calculation already started");
  {
    const TLockGuard<TServerCalculateEngine> lock(*this);
    FStrip->SetResumable(FStrip->Status() == TComputeStatus::csInterrupted);
    FStrip->SetStatus(TComputeStatus::csComputing);
  }
  if (FResumeTimer)
    FTimer.Resume();
  else
    FTimer.Start();
  FThread = CreateThread<TServerCalculateThread>(*this);
  FThread->SetPriority(ServerPriority());
  FThread->Resume();
}

void TServerCalculateEngine::RunStrip() {
  try {
    FStrip->Compute();
    // Run-time errors of the formula end the strip and are reported by the formula objects; a server has no
    // one to see them but its log.
    const TRunTimeError error =
        LayerRunTimeError(FLayer->Mapping(), FLayer->Formula(), FLayer->Inside(), FLayer->Outside());
    if (error != TRunTimeError::reNone) {
      FLayerFailed = true;
      FStrip->SetResumable(false);
      FOwner.Log(std::string(RunTimeErrorText(error)));
    }
  } catch (const std::exception& e) {
    FLayerFailed = true;
    FStrip->SetResumable(false);
    FOwner.Log(e.what());
  }
  ThreadFinished();
}

void TServerCalculateEngine::ThreadFinished() {
  FLayer->Formula().RefPoints().Clear();
  FTimer.Stop();
  bool finished = false;
  {
    const TLockGuard<TServerCalculateEngine> lock(*this);
    FResumeTimer = FStrip->Resumable();
    FStrip->SetStatus(FResumeTimer ? TComputeStatus::csInterrupted : TComputeStatus::csFinished);
    finished = !FResumeTimer;
  }
  if (!FInterrupting.load()) {
    FOwner.EngineFinished();
  } else if (finished) {
    FEndUnreported.store(true);
  }
}

void TServerCalculateEngine::Stop() {
  if (!FThread) return;
  FThread->Terminate();
  FThread->WaitFor();
  FThread.reset();
}

void TServerCalculateEngine::SaveData(TStream& dest) {
  if (!FStrip) return;
  const bool started = FThread != nullptr;
  FInterrupting.store(true);
  {
    TScopeExit resume([this] { FInterrupting.store(false); });
    Stop();
  }
  {
    TCompressionStream data(TCompressionLevel::clDefault, dest);
    FStrip->Statistics().SaveResumeState(data);
    FStrip->SaveResumeState(data);
    TLayerImage& image = FLayer->Image();
    if (FLayer->AntiAliasing().Enabled() && image.PostProcessing())
      image.SavePostProcessingBufferToStream(data, FStrip->Area());
    else
      image.SaveImageBufferToStream(data, FStrip->Area());
  }
  if (started && FStrip->Status() == TComputeStatus::csInterrupted) Calculate();
  // The strip finished just as it was stopped for the data: its end is told now.
  if (FEndUnreported.exchange(false)) FOwner.EngineFinished();
}

}  // namespace

TInterfacePtr<IServerCalculateEngine> CreateServerEngine(IServerCalculateEngineOwner& owner,
                                                         TServerLayerCache* layers) {
  return TInterfacePtr<IServerCalculateEngine>(MakeInterfaced<TServerCalculateEngine>(owner, layers));
}

}  // namespace zt
