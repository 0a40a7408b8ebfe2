#pragma once
// TLayerEngine: the calculation side of a layer. It owns what a layer computes its image from (mapping with its
// transformations, fractal formula, inside and outside colorings, float configuration, anti-aliasing settings)
// and what it computes into (image, statistics, symmetry, dirty rectangles), owns the calculation engine that
// hands the layer's strips to worker threads, and turns every change of its objects into one update of the item
// protocol: a change that needs a new image stops the layer and starts it again when the update is applied.
//
// Threads: everything runs on the user-interface thread except the engine-owner calls (Finished, Abandoned,
// GetPolicy, GetPriority, CreateCompute, GetImage), which worker threads make. A calculation holds the calculate
// lock from Start until Finished releases it on the worker thread that ends the run; Stop polls for it, so a
// worker inside Finished can complete, and the finishing thread itself (an OnStop handler) never waits for
// itself. Nothing that strips read changes while the lock is held: compiles stop the layer first.
//
// A layer given an OpenGL context is calculated on the graphics card instead (AcceleratedCompute.h): by one
// strip over the whole image, into index pixels, without symmetry.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "compiler/FormulaConstants.h"
#include "engine/calculation/CalculateEngine.h"
#include "engine/calculation/Compute.h"
#include "engine/calculation/FractalSymmetry.h"
#include "engine/LayerImage.h"
#include "engine/LayerItem.h"
#include "engine/calculation/LayerStatistics.h"
#include "engine/display/UpdateRect.h"
#include "formula/language/FloatConfiguration.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/Mapping.h"
#include "values/ValueHolders.h"

namespace zt {

class TOpenGLContext;
class TStream;

// What a layer is calculated for; compiled code reads it as #calculationpurpose.
enum class TCalculationPurpose : std::uint8_t { cpNormal, cpThumbnail, cpRender, cpLivePreview };

enum class TLayerStatus : std::uint8_t { lsIdle, lsComputing, lsResumable };
enum class TLayerRecalculateState : std::uint8_t { lrIdle, lrResuming, lrRecalculating };

enum class TLayerStartFlag : std::uint8_t { lsResuming };
using TLayerStartFlags = TFlagSet<TLayerStartFlag>;
using TLayerStartEvent = std::function<void(TObject* sender, TLayerStartFlags flags)>;
using TLayerStopEvent = std::function<void(TObject* sender)>;

// The layer's resume state cannot be taken.
class ELayerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kUnsupportedResumeState = "Unsupported resume state";

class TLayerEngine : public TLayerItem, public ICalculateEngineOwner {
 public:
  // The version of the resume state written; older states hold only a word and a block of kLegacyStateSize.
  static constexpr std::uint32_t kResumeStateVersion = 256;
  static constexpr std::int32_t kLegacyStateSize = 1964;
  static constexpr std::uint32_t kLegacyRecalculate = 2;
  // Decimal digits up to which the double and the extended precision suffice.
  static constexpr std::int32_t kDoubleDecimals = 16;
  static constexpr std::int32_t kExtendedDecimals = 20;
  static constexpr std::int32_t kExtraDecimalsLimit = 16384;
  // How often Stop looks whether the worker ending the run has released the layer.
  static constexpr std::chrono::milliseconds kStopPollInterval{25};

  // The update bracket of a new item stays open; the creator attaches the layer and ends it.
  TLayerEngine(TAnimationContainer* container, TUpdateRectList* parentUpdateRectList, ICalculatePolicy& policy,
               TCalculationPurpose calculationPurpose);
  ~TLayerEngine() override;

  // ---- calculation ----
  void Start();
  // Ends a running calculation and waits until it is over.
  void Stop();
  // False when every strip was finished already or a worker is ending the run: its report is still to come.
  bool RequestStop();
  // Continues a stopped calculation (through the update protocol); nothing unless resumable.
  void Resume();
  bool IsCalculating() const;
  // Colour images are recoloured by calculating them again, without an undo step.
  void Recalculate();
  void RequestRecalculation(const std::string& description);

  // Version, status, the statistics' and the engine's states. Loading checks that the statistics and every strip
  // fit the calculate rectangle (EResumeStateError otherwise) and leaves the layer to resume.
  void SaveResumeState(TStream& stream);
  void LoadResumeState(TStream& stream);

  // The image crops itself to R, and the layer takes its new size.
  void Crop(const TRect& r);

  // The mapping, the formula and both colorings allow rendering.
  bool GetRenderAllowed() const;
  // The first run-time error of the transformations, the formula, the inside and the outside coloring.
  TRunTimeError GetRunTimeError() const;
  // Precision and decimals from the location, the precision value and the objects' extra decimals.
  void UpdatePrecision();
  // What a start asks of the engine: one thread for a layer calculated on the graphics card and for formulas that
  // may not be rendered elsewhere, local threads for image parameters.
  TCalculateOptions CalculateOptions() const;

  // ---- ICalculateEngineOwner ----
  void Finished() override;
  void Abandoned() override;
  ICalculatePolicy& GetPolicy() override { return *FPolicy; }
  std::int32_t GetPriority() override { return FPriority.load(std::memory_order_relaxed); }
  std::unique_ptr<TCompute> CreateCompute() override;
  TLayerImage& GetImage() override { return *FImage; }

  // ---- properties ----
  TAntiAliasingSettings& AntiAliasing() { return FAntiAliasing; }
  void SetCalculateRect(const TRect& value) { FCalculateRect = value; }
  TCalculationPurpose CalculationPurpose() const { return FCalculationPurpose; }
  bool Clear() const { return FClear; }
  void SetClear(bool value) { FClear = value; }
  ICalculateEngine& Engine() const { return *FEngine; }
  IOrdinalValue& ExtraDecimals() const { return *FExtraDecimals; }
  TFloatConfiguration& FloatConfig() { return FFloatConfig; }
  TFormula& Formula() const { return *FFormula; }
  TLayerImage& Image() const { return *FImage; }
  bool ImageModified() const { return FImageModified; }
  void SetImageModified(bool value) { FImageModified = value; }
  TInsideColoring& Inside() const { return *FInside; }
  TMapping& Mapping() const { return *FMapping; }
  TOrdinalValue& Method() { return FMethod; }
  // The context of calculations on the graphics card, or nil (calculated by the drawing method). The layer owns
  // it; setting it stops the layer and calculates it anew.
  TOpenGLContext* OpenGLContext() const { return FOpenGLContext.get(); }
  void SetOpenGLContext(std::unique_ptr<TOpenGLContext> value);
  TOutsideColoring& Outside() const { return *FOutside; }
  void SetPriority(std::int32_t value) { FPriority.store(value, std::memory_order_relaxed); }
  TLayerRecalculateState RecalculateState() const { return FRecalculateState; }
  void SetRecalculateState(TLayerRecalculateState value) { FRecalculateState = value; }
  TLayerStatistics& Statistics() { return FStatistics; }
  TLayerStatus Status() const { return FStatus.load(); }
  TFractalSymmetry& Symmetry() const { return *FSymmetry; }
  TUpdateRectList& UpdateRectList() { return FUpdateRectList; }

  TLayerStartEvent OnStart;
  // When a calculation ends or is interrupted; may come on a worker thread.
  TLayerStopEvent OnStop;

  void ValueChanged(IInterface* value) override;
  void NotifyControllerChange(TLayerControllerFlags flags) override;

 protected:
  void Resized() override;
  void DoUpdate(TLayerHistoryFlags flags, const std::string& description) override;
  void ApplyUpdate() override;

  virtual void DoStart();
  virtual void DoStop();
  // The end of a run that a worker saw (Finished, Abandoned): moves the status on unless a stop took the run over.
  void EndRun(TLayerStatus status);
  virtual void PrepareFormulas();
  // The mapping or a coloring (Sender) has a new solid colour.
  virtual void SolidColorChanged(TObject* sender);
  virtual void UpdateTransparency() = 0;

  // A pending recalculation wins over a resume.
  void RequestResume();
  // lfIndex on the graphics card; else lfFloatColor when the image has it already, lfColor for a coloring in
  // direct mode, else lfIndex.
  TLayerImageFormat GetRequiredFormat() const;
  void UpdateImageFormat();
  void InitializeFormulas();
  // The formula, a coloring or a transformation reads image parameters, which only this computer has.
  bool HasImageParams() const;

 private:
  void ConnectObject(TCompiler& object);
  void ObjectStartCompile();
  void ObjectEndCompile();
  void ObjectRecalculate(const std::string& description);
  // Whether the symmetry the formula declares can be used for the current location and colorings.
  bool SymmetryAllowed() const;

  TAntiAliasingSettings FAntiAliasing;
  TRect FCalculateRect{};
  std::atomic<std::int32_t> FCalculateLock{0};
  std::atomic<std::thread::id> FCalculateThreadId{};
  TCalculationPurpose FCalculationPurpose;
  bool FClear = true;
  TFloatConfiguration FFloatConfig;
  TInterfacePtr<IOrdinalValue> FExtraDecimals;
  bool FImageModified = false;
  TOrdinalValue FMethod{0, 2, 0};
  TInterfacePtr<ICalculatePolicy> FPolicy;
  std::atomic<std::int32_t> FPriority{0};
  TLayerRecalculateState FRecalculateState = TLayerRecalculateState::lrIdle;
  bool FStarting = false;
  TLayerStatistics FStatistics;
  std::atomic<TLayerStatus> FStatus{TLayerStatus::lsIdle};
  TUpdateRectList FUpdateRectList;
  // Declared after what they refer to, so freed before it; the engine last of the calculation.
  std::unique_ptr<TOpenGLContext> FOpenGLContext;
  std::unique_ptr<TLayerImage> FImage;
  std::unique_ptr<TMapping> FMapping;
  std::unique_ptr<TInsideColoring> FInside;
  std::unique_ptr<TOutsideColoring> FOutside;
  std::unique_ptr<TFormula> FFormula;
  std::unique_ptr<TFractalSymmetry> FSymmetry;
  TInterfacePtr<ICalculateEngine> FEngine;
};

}  // namespace zt
