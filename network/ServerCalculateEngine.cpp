#include "network/ServerCalculateEngine.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "compiler/FormulaConstants.h"
#include "engine/CalculationTimer.h"
#include "engine/LayerEvaluator.h"
#include "engine/LayerImage.h"
#include "engine/LayerStatistics.h"
#include "engine/UpdateRect.h"
#include "formula/CompilerMessages.h"
#include "formula/FloatConfiguration.h"
#include "foundation/CommonThread.h"
#include "foundation/ConfigManager.h"
#include "foundation/LockedObject.h"
#include "foundation/ServerConfiguration.h"
#include "foundation/ZlibStream.h"
#include "layers/Coloring.h"
#include "layers/ConvertTable.h"
#include "layers/Formula.h"
#include "layers/Gradient.h"
#include "layers/Mapping.h"
#include "network/ServerParReader.h"
#include "values/Animation.h"
#include "values/AnimationController.h"

namespace zt {
namespace {

constexpr std::string_view kNetworkSection = "network";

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

// What the images of all engines of the process hold, within the "Server" settings' memory budget.
std::atomic<std::int64_t> gImageBytes{0};

std::int64_t MemoryBudget() {
  TConfigManager* config = ConfigManager();
  if (config == nullptr) return TServerConfiguration().MemoryBudgetBytes();
  TServerConfiguration& server = config->Server();
  const TLockGuard<TServerConfiguration> lock(server);
  return server.MemoryBudgetBytes();
}

std::string Mebibytes(std::int64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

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
  explicit TServerCalculateEngine(IServerCalculateEngineOwner& owner);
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
  // The "network" section into the engine's settings, then the layer's sections.
  void ReadNetworkSection(TParReader& reader);
  void ApplyNetworkSetting(TParReader& reader, const std::string& name, std::int32_t& width,
                           std::int32_t& height);
  // What a client sends of its own settings; a client that sends none gets the server's.
  struct TClientSettings {
    std::optional<bool> Perturbation, SeriesApproximation;
  };
  void PrepareStrip(const TRect& area);
  void ThreadFinished();
  // Takes the bytes an image of Width x Height in the format read (with the anti-aliasing output when it has
  // one) needs from the memory budget, or refuses the strip; ReleaseImage frees the image and gives them back.
  void ReserveImage(std::int32_t width, std::int32_t height);
  void ReleaseImage();

  IServerCalculateEngineOwner& FOwner;
  TFloatConfiguration FFloatConfig;
  TAntiAliasingSettings FAntiAliasing;
  TUpdateRectList FUpdateRectList;
  TLayerStatistics FStatistics;
  TServerTimer FTimer{FStatistics};
  TAnimationController FController;
  TAnimationContainer FContainer{&FController};
  TLayerImage FImage;
  TMapping FMapping{&FContainer};
  TInsideColoring FInside{&FContainer};
  TOutsideColoring FOutside{&FContainer};
  TFormula FFormula{&FContainer, FInside, FOutside};
  TGradient FGradient{&FContainer};
  // Replaced under the engine's lock, which GetStatus takes.
  std::unique_ptr<TCompute> FStrip;
  TThreadPtr<TServerCalculateThread> FThread;
  TMethod FMethod = fmGuessing;
  TColorBlendMode FColorBlendMode = TColorBlendMode::cbTransparent;
  TClientSettings FClientSettings;
  std::int64_t FImageBytes = 0;  // taken from the memory budget
  bool FResumable = false;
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

TServerCalculateEngine::TServerCalculateEngine(IServerCalculateEngineOwner& owner) : FOwner(owner) {
  FInside.OnAssemble = [this](TObject*) { FFormula.Assemble(); };
  FOutside.OnAssemble = [this](TObject*) { FFormula.Assemble(); };
  FImage.SetTable(&FGradient.Table());
}

TServerCalculateEngine::~TServerCalculateEngine() {
  Stop();
  FStrip.reset();
  gImageBytes -= FImageBytes;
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
  {
    TLentJobText job(text);
    const std::unique_ptr<TServerParReader> reader = job.CreateReader();
    ReadNetworkSection(*reader);
  }
  // Pictures are files of the client's computer, which a server does not have.
  if (LayerHasImageParams(FMapping, FFormula, FInside, FOutside))
    throw EServerEngineError("Image parameters cannot be calculated on a server");
  if (virtualLeft < -kMaxServerVirtualSide || virtualLeft > kMaxServerVirtualSide ||
      virtualTop < -kMaxServerVirtualSide || virtualTop > kMaxServerVirtualSide)
    throw EServerEngineError("The strip does not lie inside the virtual image");
  FController.SetFrameIndex(frameIndex);
  FMapping.SetVirtualLeft(virtualLeft);
  FMapping.SetVirtualTop(virtualTop);
  PrepareStrip(area);
}

void TServerCalculateEngine::ReadNetworkSection(TParReader& reader) {
  // The last job's image goes before anything is read, so that a format change never holds two.
  ReleaseImage();
  FMethod = fmGuessing;
  FImage.SetFormat(TLayerImageFormat::lfIndex);
  FAntiAliasing = TAntiAliasingSettings();
  FAntiAliasing.SetDepth(0);
  FFloatConfig.SetPrecision(fpDouble);
  FFloatConfig.SetDecimals(0);
  FFloatConfig.SetCode(fcSetting);
  FClientSettings = {};
  FResumable = false;
  FColorBlendMode = TColorBlendMode::cbTransparent;

  std::string name = reader.ReadSetting();
  if (name.empty()) {
    if (reader.ReadLabel() != kNetworkSection) reader.InvalidEntry();
    name = reader.ReadSetting();
  }
  std::int32_t width = FImage.Width(), height = FImage.Height();
  for (; !name.empty(); name = reader.ReadSetting()) ApplyNetworkSetting(reader, name, width, height);
  if (static_cast<std::int64_t>(width) * height > kMaxServerImagePixels)
    throw EServerEngineError("The image is too large");
  ReserveImage(width, height);
  FImage.Resize(width, height);
  FFormula.SetDeepZoomSwitches(FClientSettings.Perturbation, FClientSettings.SeriesApproximation);

  for (std::string label = reader.ReadLabel();; label = reader.ReadLabel()) {
    if (label == "mapping") {
      FMapping.LoadFromPar(reader);
    } else if (label == "formula") {
      FFormula.LoadFromPar(reader);
    } else if (label == "inside") {
      FInside.LoadFromPar(reader);
    } else if (label == "outside") {
      FOutside.LoadFromPar(reader);
    } else if (label == "gradient") {
      FGradient.LoadFromParEx(reader, {TGradientLoadOption::glLoadingFromFractal});
    } else {
      break;
    }
  }
}

void TServerCalculateEngine::ApplyNetworkSetting(TParReader& reader, const std::string& name, std::int32_t& width,
                                                 std::int32_t& height) {
  // An integer within Min .. Max; anything else is an invalid entry.
  const auto readInt = [&](std::int32_t min, std::int32_t max) {
    const std::int32_t value = reader.ReadInt();
    if (value < min || value > max) reader.InvalidEntry();
    return value;
  };
  if (name == "virtualwidth") {
    FMapping.SetVirtualWidth(readInt(1, kMaxServerVirtualSide));
  } else if (name == "virtualheight") {
    FMapping.SetVirtualHeight(readInt(1, kMaxServerVirtualSide));
  } else if (name == "frames") {
    FController.SetFrameCount(readInt(1, kMaxServerFrames));
  } else if (name == "rate") {
    FController.SetFrameRate(readInt(1, INT32_MAX));
  } else if (name == "width") {
    width = readInt(0, kMaxServerImageSide);
  } else if (name == "height") {
    height = readInt(0, kMaxServerImageSide);
  } else if (name == "method") {
    const std::string value = reader.ReadIdentifier();
    FMethod = value == "multipass" ? fmMultiPass : value == "linear" ? fmLinear : fmGuessing;
  } else if (name == "format") {
    const std::string value = reader.ReadIdentifier();
    FImage.SetFormat(value == "color"        ? TLayerImageFormat::lfColor
                     : value == "floatcolor" ? TLayerImageFormat::lfFloatColor
                                             : TLayerImageFormat::lfIndex);
  } else if (name == "aa_enabled") {
    FAntiAliasing.SetEnabled(reader.ReadBool());
  } else if (name == "aa_depth") {
    FAntiAliasing.SetDepth(readInt(0, TAntiAliasingSettings::kMaxDepth));
  } else if (name == "aa_subdivisions") {
    FAntiAliasing.SetSubdivisions(reader.ReadIdentifier() == "3x3" ? TAntiAliasingSubdivisions::aa3x3
                                                                   : TAntiAliasingSubdivisions::aa2x2);
  } else if (name == "aa_threshold") {
    FAntiAliasing.SetThreshold(reader.ReadFloat());
  } else if (name == "precision") {
    const std::string value = reader.ReadIdentifier();
    FFloatConfig.SetPrecision(value == "extended" ? fpExtended : value == "arbitrary" ? fpHuge : fpDouble);
  } else if (name == "decimals") {
    FFloatConfig.SetDecimals(readInt(0, kMaxServerDecimals));
  } else if (name == "resumable") {
    FResumable = reader.ReadBool();
  } else if (name == "opaque") {
    if (reader.ReadBool()) FColorBlendMode = TColorBlendMode::cbOpaque;
  } else if (name == "sse2") {
    FFloatConfig.SetCode(reader.ReadBool() ? fcSSE2 : fcX87);
  } else if (name == "perturbation") {
    FClientSettings.Perturbation = reader.ReadBool();
  } else if (name == "seriesapproximation") {
    FClientSettings.SeriesApproximation = reader.ReadBool();
  }
}

void TServerCalculateEngine::ReserveImage(std::int32_t width, std::int32_t height) {
  const std::int64_t pixels = std::int64_t{width} * height;
  std::int64_t bytes = pixels * kLayerImagePixelSizes.at(static_cast<std::size_t>(FImage.Format()));
  if (FAntiAliasing.Enabled() && FImage.Format() == TLayerImageFormat::lfFloatColor)
    bytes += std::int64_t{std::max(width - 1, 0)} * std::max(height - 1, 0) *
             kLayerImagePixelSizes[static_cast<std::size_t>(TLayerImageFormat::lfFloatColor)];
  const std::int64_t budget = MemoryBudget();
  std::int64_t held = gImageBytes.load();
  do {
    if (held + bytes > budget)
      throw EServerEngineError("The strip's image needs " + Mebibytes(bytes) + ", more than the memory budget of " +
                               Mebibytes(budget) + " leaves with " + Mebibytes(held) + " in use");
  } while (!gImageBytes.compare_exchange_weak(held, held + bytes));
  FImageBytes = bytes;
}

void TServerCalculateEngine::ReleaseImage() {
  FImage.Resize(0, 0);
  gImageBytes -= FImageBytes;
  FImageBytes = 0;
}

void TServerCalculateEngine::PrepareStrip(const TRect& area) {
  // With anti-aliasing the start data also covers the column right of the area and the row below it.
  const TRect covered =
      FAntiAliasing.Enabled() ? TRect{area.Left, area.Top, area.Right + 1, area.Bottom + 1} : area;
  if (area.Right == INT32_MAX || area.Bottom == INT32_MAX || !InsideImage(covered, FImage.Width(), FImage.Height()))
    throw EServerEngineError("The strip does not lie inside the image");

  {
    TFormulaConstants constants;
    FMapping.InitializeFormulaConstants(constants);
    constants.SetMaxIter(FFormula.MaxIter().Value());
    FMapping.PrepareCalculation(FFloatConfig, constants);
    FFormula.PrepareCalculation(FFloatConfig, constants);
    FInside.PrepareCalculation(FFormula.PerturbFloatConfig(), constants);
    FOutside.PrepareCalculation(FFormula.PerturbFloatConfig(), constants);
  }
  std::unique_ptr<TCompute> strip =
      CreateCompute(FMethod, FMapping, FFormula, FInside, FOutside, FImage, FUpdateRectList, FStatistics);
  strip->SetArea(area);
  strip->SetColorBlendMode(FColorBlendMode);

  // Only the covered pixels are calculated, read and sent; the rest of the image stays as Resize left it.
  FImage.ClearRect(covered);
  TConvertTable& table = FGradient.Table();
  table[kInsideSolidIndex] = FInside.SolidColor().Value();
  table[kOutsideSolidIndex] = FOutside.SolidColor().Value();
  const TTransformList& transforms = FMapping.Transforms();
  for (int i = 0; i < transforms.Count() && kTransformSolidIndex + i < kConvertTableSize; ++i)
    table[static_cast<std::size_t>(kTransformSolidIndex + i)] = transforms.GetTransform(i).SolidColor().Value();
  strip->AntiAliasing().Assign(FAntiAliasing);
  FImage.Interpolator().Initialize(FGradient);
  // The anti-aliasing pass writes its own buffer; start data fills it where a strip resumes.
  if (FAntiAliasing.Enabled() && FImage.Format() == TLayerImageFormat::lfFloatColor)
    FImage.CreatePostProcessingBuffer();

  FStatistics.Start(static_cast<std::int32_t>((area.Right - area.Left) * std::int64_t{area.Bottom - area.Top}),
                    FFormula.MaxIter().Value());
  FStatistics.SetAntiAliasing(FAntiAliasing.Enabled());
  FResumeTimer = false;
  const TLockGuard<TServerCalculateEngine> lock(*this);
  FStrip = std::move(strip);
}

void TServerCalculateEngine::LoadCalculateData(TStream& source) {
  if (!FStrip) throw EServerEngineError("Cannot load calculate data");
  if (FThread) throw EServerEngineError("Calculation already started");
  const TRect area = FStrip->Area();
  TDecompressionStream data(source);
  if (FAntiAliasing.Enabled()) {
    if (FImage.Format() != TLayerImageFormat::lfFloatColor) throw EServerEngineError("Invalid image format");
    FImage.CreatePostProcessingBuffer();
    FImage.LoadImageBufferFromStream(data, {area.Left, area.Top, area.Right + 1, area.Bottom + 1});
  }
  if (!FResumable) return;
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
  if (FAntiAliasing.Enabled())
    FImage.LoadPostProcessingBufferFromStream(data, area);
  else
    FImage.LoadImageBufferFromStream(data, area);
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
    const TRunTimeError error = LayerRunTimeError(FMapping, FFormula, FInside, FOutside);
    if (error != TRunTimeError::reNone) {
      FStrip->SetResumable(false);
      FOwner.Log(std::string(RunTimeErrorText(error)));
    }
  } catch (const std::exception& e) {
    FStrip->SetResumable(false);
    FOwner.Log(e.what());
  }
  ThreadFinished();
}

void TServerCalculateEngine::ThreadFinished() {
  FFormula.RefPoints().Clear();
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
  try {
    Stop();
  } catch (...) {
    FInterrupting.store(false);
    throw;
  }
  FInterrupting.store(false);
  {
    TCompressionStream data(TCompressionLevel::clDefault, dest);
    FStrip->Statistics().SaveResumeState(data);
    FStrip->SaveResumeState(data);
    if (FAntiAliasing.Enabled() && FImage.PostProcessing())
      FImage.SavePostProcessingBufferToStream(data, FStrip->Area());
    else
      FImage.SaveImageBufferToStream(data, FStrip->Area());
  }
  if (started && FStrip->Status() == TComputeStatus::csInterrupted) Calculate();
  // The strip finished just as it was stopped for the data: its end is told now.
  if (FEndUnreported.exchange(false)) FOwner.EngineFinished();
}

}  // namespace

TInterfacePtr<IServerCalculateEngine> CreateServerEngine(IServerCalculateEngineOwner& owner) {
  return TInterfacePtr<IServerCalculateEngine>(MakeInterfaced<TServerCalculateEngine>(owner));
}

}  // namespace zt
