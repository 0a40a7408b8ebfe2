#pragma once
// TCompute: one strip of a layer image, calculated on one thread, interruptible from any thread and resumable
// where it stopped. A strip runs one of two passes over its area: the drawing pass of its drawing method
// (DrawingMethods.h), which decides in which order pixels are calculated and which are guessed, or the adaptive
// anti-aliasing pass (AntiAliasing.h) when its anti-aliasing settings are enabled.
//
// What a pixel is, the strip asks its evaluator (TStripEvaluator): for a layer that is the mapping, the per-pixel
// routine and the coloring mappers (LayerEvaluator.h); tests give functions of the position. The strip owns its
// evaluator, statistics, update rectangle and timer; image, update-rectangle list and layer statistics belong to
// the layer and outlive the strip. Only Terminate may be called from another thread.

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/calculation/ComputeResumeState.h"
#include "engine/calculation/LayerStatistics.h"
#include "engine/display/UpdateRect.h"
#include "foundation/Color.h"
#include "foundation/threads/IntervalTimer.h"
#include "compiler/FractalVars.h"  // TMethod

namespace zt {

class TCompute;
class TLayerImage;
class TStream;

enum class TAntiAliasingSubdivisions : std::uint8_t { aa2x2, aa3x3 };

class TAntiAliasingSettings {
 public:
  static constexpr std::int32_t kMinDepth = 1;
  static constexpr std::int32_t kMaxDepth = 4;

  // Subdivision levels, used within kMinDepth .. kMaxDepth.
  std::int32_t Depth() const { return FDepth; }
  void SetDepth(std::int32_t value) { FDepth = value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }
  TAntiAliasingSubdivisions Subdivisions() const { return FSubdivisions; }
  void SetSubdivisions(TAntiAliasingSubdivisions value) { FSubdivisions = value; }
  double Threshold() const { return FThreshold; }
  void SetThreshold(double value) { FThreshold = value; }
  void Assign(const TAntiAliasingSettings& source) { *this = source; }

 private:
  std::int32_t FDepth = 1;
  bool FEnabled = false;
  TAntiAliasingSubdivisions FSubdivisions = TAntiAliasingSubdivisions::aa2x2;
  double FThreshold = 0;
};

// What a strip calculates. Run frames one Compute: it prepares the per-strip data, runs Pass and always cleans
// up; ComputePixel and ComputeSample are called by the pass in between, on the strip's thread.
class TStripEvaluator {
 public:
  virtual ~TStripEvaluator() = default;
  virtual void Run(TCompute& strip, void (*pass)(TCompute& strip)) = 0;
  // Evaluates pixel (X, Y), stores it in the image and counts it (unless the strip was terminated).
  virtual void ComputePixel(std::int32_t x, std::int32_t y) = 0;
  // The colour at (X / DivX, Y / DivY) image pixels; stores and counts nothing.
  virtual TFloatColor ComputeSample(std::int32_t x, std::int32_t y, std::int32_t divX, std::int32_t divY) = 0;
  // From any thread: make a running evaluation end early.
  virtual void Terminate() = 0;
};

class TCompute {
 public:
  virtual ~TCompute();
  TCompute(const TCompute&) = delete;
  TCompute& operator=(const TCompute&) = delete;

  // Calculates the strip, or continues it where it stopped. Raises EResumeStateError before any pixel is
  // written when the area does not lie inside the image (for anti-aliasing inside the image less its last
  // column and row) or a resume position not inside the area.
  void Compute();
  // From any thread: the pass stops after the current pixel and leaves a resume position.
  void Terminate();
  bool Terminated() const { return FTerminated.load(std::memory_order_relaxed); }

  void SaveResumeState(TStream& stream) const;
  // Area, status, pass and resume position; Resumable is left to whoever binds the strip.
  void LoadResumeState(TStream& stream);

  const TRect& Area() const { return FArea; }
  void SetArea(const TRect& value) { FArea = value; }
  TComputeStatus Status() const { return FStatus; }
  void SetStatus(TComputeStatus value) { FStatus = value; }
  std::int32_t LastPass() const { return FLastPass; }
  void SetLastPass(std::int32_t value) { FLastPass = value; }
  TPoint LastPixel() const { return FLastPixel; }
  void SetLastPixel(TPoint value) { FLastPixel = value; }
  bool Resumable() const { return FResumable; }
  void SetResumable(bool value) { FResumable = value; }
  TMethod Method() const { return FMethod; }
  TAntiAliasingSettings& AntiAliasing() { return FAntiAliasing; }
  TColorBlendMode ColorBlendMode() const { return FColorBlendMode; }
  void SetColorBlendMode(TColorBlendMode value) { FColorBlendMode = value; }
  // The passes of the multi-pass methods: 3 for images lower than 300 pixels, 4 otherwise.
  std::int32_t NumPasses() const;
  // Milliseconds of the last Compute until the per-strip preparation had run.
  std::uint32_t GlobalTime() const { return FGlobalTime; }

  TLayerImage& Image() const { return FImage; }
  TComputeStatistics& Statistics() { return FStatistics; }
  TUpdateRect& UpdateRect() { return FUpdateRect; }
  TStripEvaluator& Evaluator() const { return *FEvaluator; }

 protected:
  TCompute(TMethod method, std::unique_ptr<TStripEvaluator> evaluator, TLayerImage& image,
           TUpdateRectList& updateRectList, TLayerStatistics& statistics);

  virtual void AntiAliasingPass() = 0;
  virtual void DrawingPass() = 0;

  void ComputePixel(std::int32_t x, std::int32_t y) { FEvaluator->ComputePixel(x, y); }
  TFloatColor ComputeSample(std::int32_t x, std::int32_t y, std::int32_t divX, std::int32_t divY) {
    return FEvaluator->ComputeSample(x, y, divX, divY);
  }
  // Where a pass starts: the resume position when the strip is resumable (which it clears), else the area's
  // top-left corner.
  TPoint TakeStart();
  // Where a pass may stop, with P the pixel or block it has just worked on: when the strip was terminated, it
  // resumes at P and the pixels counted since the last such point are taken back, as they are calculated
  // again; otherwise they stand.
  bool StopAt(TPoint p);
  void SetUpdateRows(std::int32_t top, std::int32_t bottom);

  TRect FArea{};
  TPoint FLastPixel{};
  std::int32_t FLastPass = -1;
  bool FResumable = false;

 private:
  // The checks of Compute, before anything is written.
  void CheckBinding() const;
  // The pass after the evaluator's preparation.
  static void RunPass(TCompute& strip);

  TAntiAliasingSettings FAntiAliasing;
  TColorBlendMode FColorBlendMode = TColorBlendMode::cbTransparent;
  std::unique_ptr<TStripEvaluator> FEvaluator;
  std::uint32_t FGlobalTime = 0;
  TLayerImage& FImage;
  TMethod FMethod;
  TComputeStatistics FStatistics;
  TComputeStatus FStatus = TComputeStatus::csEmpty;
  std::atomic<bool> FTerminated{false};
  TIntervalTimer FTimer;
  TUpdateRect FUpdateRect;
};

}  // namespace zt
