#pragma once
// A render job renders a fractal to disk in the background: one parameter set, or every set of a parameter file.
// It holds a document of its own (TRenderFractal), calculates the window in horizontal blocks, layer by layer
// (with a second, anti-aliasing pass per layer when asked), stores every finished or interrupted block in its job
// files (RenderJobFiles.h) so that a pause or a restart of the program loses nothing, and exports every frame from
// the stored, dithered blocks as an image file (or the whole frame range as a movie). It logs what happens. The
// work between calculations (merging, dithering, compressing) runs on as many threads as the calculation; the
// images of the blocks just stored stay in memory, up to a share of the job's memory budget, so that the export
// of a frame need not read them back.
//
// Layers that cannot be calculated in parts, and motion blur, need the whole window: after the blocks of a frame a
// post-processing phase brings each layer in turn to the window's size (calculated whole, or assembled from its
// stored blocks), blurs it, and cuts it into blocks again, which are then merged anew (RenderPostProcess.cpp).
// Layers that do not change from one frame to the next are not calculated again: their stored images are reused.
//
// Threads: Start, Stop and the progress getters come from the user-interface thread (the queue); the steps run on
// one-shot threads and the document's worker threads. FSection guards the state; a stop waits for the job to fall
// idle. Ownership: the job owns its document, settings, log and files; the queue owns the jobs and frees only idle
// or finished ones.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "document/ExportImage.h"
#include "document/Fractal.h"
#include "document/RenderJobFiles.h"
#include "document/RenderProgress.h"
#include "engine/calculation/CalculationTimer.h"
#include "foundation/threads/CommonEvent.h"
#include "foundation/files/LogFile.h"

namespace zt {

class TEntryCollection;
class TLayer;
class TWorkerPool;

enum class TRenderStatus : std::uint8_t { rsIdle, rsLoading, rsCalculating, rsSaving, rsFinished };
enum class TRenderResumeStatus : std::uint8_t { rrNew, rrResumable, rrCalculated };

// The job's own document: it never sizes its layers itself (the job does) and is never the active window.
class TRenderFractal : public TCustomFractal {
 public:
  TRenderFractal();
  ~TRenderFractal() override;

  // The size the last loaded parameter set asked for.
  std::int32_t OriginalWidth() const { return FOriginalWidth; }
  std::int32_t OriginalHeight() const { return FOriginalHeight; }
  bool GetActive() override { return false; }

  // A layer ended its calculation; called on the thread that ended it.
  std::function<void(TObject* sender)> OnLayerStop;

 protected:
  // Only the size is kept: the job sizes its layers itself, so no image depends on the document's size.
  void ResizeLayers(std::int32_t newWidth, std::int32_t newHeight) override;
  double ImageBytes(std::int32_t, std::int32_t, std::int32_t) const override { return 0; }
  void LayerStopped(TObject* sender) override;

 private:
  std::int32_t FOriginalWidth = 0;
  std::int32_t FOriginalHeight = 0;
};

class TRenderJob;

// The job's elapsed and remaining time, percent and speed, over the pixels of the whole job.
class TRenderTimer : public TCalculationTimer {
 public:
  explicit TRenderTimer(TRenderJob& job, TCalculationClock clock = SteadyClockDays);

 protected:
  void GetCounts(std::int64_t& processed, std::int64_t& total) override;

 private:
  TRenderJob& FJob;
};

// The queue reads a job only through its virtual operations, so tests can hold a job in any state
// (THeldRenderJob).
class TRenderJob : public IExportImageProvider {
 public:
  // The memory a job's layers may use at most: an eighth of the computer's memory, never more than this.
  static constexpr std::int64_t kMaxMemoryBudget = 134217728;
  // Bytes a pixel of a float colour layer.
  static constexpr std::int64_t kBytesPerLayerPixel = 16;
  // The finished images kept for the export take at most this part of the memory budget: as much as the window's
  // 8-bit images (a quarter of a float layer's bytes) where the budget holds the window in one block.
  static constexpr std::int64_t kKeptImagesShare = 4;

  // Folder: where the job files live (the system folder).
  explicit TRenderJob(const std::string& folder);
  virtual ~TRenderJob();
  TRenderJob(const TRenderJob&) = delete;
  TRenderJob& operator=(const TRenderJob&) = delete;

  // ---- settings (set before the job is queued; stored in the header) ----
  TRenderJobHeader& Settings() { return FHeader; }
  const TRenderJobHeader& Settings() const { return FHeader; }
  // The memory the layers of a block may take; the block height follows from it (tests choose block heights).
  void SetMemoryBudget(std::int64_t bytes) { FMemoryBudget = bytes; }

  // Stores the header under Id: the queue accepted the job.
  void SaveToDisk(std::int32_t id);
  // Reads the header stored under Id (raises when it is missing or bad) and finds where the job stopped.
  void LoadFromDisk(std::int32_t id);
  // Every file of the job.
  void Cancel();
  // The header names no parameter set left: the job finished, only its files were left to remove.
  bool IsDone();
  std::int32_t Id() const { return FId; }

  // Starts or resumes the job; returns at once.
  virtual void Start();
  // Asks a running job to stop and waits until it is idle; at once for an idle or finished job.
  virtual void Stop();

  virtual TRenderStatus Status() const;
  TRenderResumeStatus ResumeStatus() const;
  // The number of parameter sets (entries without ":" in their identifiers), counted on first use.
  virtual std::int32_t ParameterCount();
  // Why the job last paused or failed; empty when nothing went wrong.
  virtual std::string LastError() const;
  // A paused job stays idle until the user starts it: the queue starts by itself only jobs that wait. The queue
  // pauses the jobs the user paused, restored from backups or took up after failed start-ups; a job that stopped
  // after an error (LastError) is paused by that. Set and read under the queue's lock.
  bool Paused() const;
  void SetPaused(bool value) { FPaused = value; }
  TLogFile& Log() { return FLog; }

  // ---- progress (RenderProgress.cpp) ----
  // Calculating, or paused with a calculation to go on with.
  virtual bool HasCalculationProgress() const;
  // Percent: of loading the parameters, of writing the output, else of the whole job.
  virtual std::int32_t Progress();
  // "Frame 2/10 (45.0%)" (or "(Saving)") for an animation with calculation progress; empty otherwise.
  virtual std::string FrameProgressText();
  TRenderTimer& Timer() { return *FTimer; }
  // The pixels of the whole job done so far, and all of them (the timer's counts).
  virtual void PixelCounts(std::int64_t& processed, std::int64_t& total);
  TRenderFractal& Fractal() { return *FFractal; }

  // Called once the job has finished, on a thread of its own.
  std::function<void(TRenderJob* sender)> OnFinished;
  // The user interface opens a finished image or movie with the desktop's default action (roOpenFinished).
  std::function<void(const std::string& fileName)> OnOpenFile;

  // ---- IExportImageProvider: the rows of the stored blocks ----
  void GetImageLine(std::int32_t row, void* line, bool transparency) override;
  TLayerItem& GetLayer(std::int32_t index) override;
  void GetLayerLine(std::int32_t index, std::int32_t row, void* line) override;
  void BeginFile(const std::string& fileName) override;

 private:
  // The log's and errors' texts: printf formats of the job's messages.
  template <typename... TArgs>
  static std::string Format(const char* format, TArgs... args) {
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    return text;
  }

  // ---- steps (RenderJob.cpp) ----
  void LoadNextParameters();
  bool LoadParameterSet(TEntryCollection& entries);
  void PrepareJob(bool resuming);
  void BeginCalculation();
  void StartFrame();
  void StartBlock();
  // Sizes a layer for the current block and places its view there.
  void LayoutLayer(TLayer& layer, std::int32_t rows);
  void StartLayer();
  void LayerStopped(TObject* sender);
  void LayerEnded();
  void FrameFinished();
  void SaveLastFrame();
  // After a set's final export: the header moves on to the next set, then the set's files go. False (the job
  // idle, the set waiting for its export again) when the header cannot be written.
  bool FinishParameterSet();
  void JobFinished();
  void Fail(const std::string& message, const std::string& detail);
  // A job that cannot store its work pauses, resumable, instead of losing what it has.
  void PauseOnError(const std::string& message, const std::string& detail);
  void SetIdle();
  void Suspend();
  std::string LogFileName() const;
  void LogStart();
  // Method, with an exception logged as Format(ErrorFormat, message); false when it raised.
  bool CallLogged(const std::function<void()>& method, const char* errorFormat);
  // A layer that takes part in the picture: a transparent mask, or a visible layer with some opacity.
  bool IsCalculatedLayer(std::int32_t item) const;
  // Whether a frame needs the post-processing phase, and whether it is all there is of a frame.
  bool NeedsPostProcessing() const { return FHeader.PostProcessKind != TRenderPostProcessKind::ppNone; }
  bool UsesOnlyPostProcessing() const { return FHeader.PostProcessKind == TRenderPostProcessKind::ppOnly; }
  // Motion blur is asked for and the document is animated.
  bool HasMotionBlur() const;
  // Which items can be calculated in blocks, and what follows for the phase (PrepareJob).
  void PreparePostProcessing();

  // ---- post-processing and layer reuse (RenderPostProcess.cpp) ----
  void StartPostProcessing();
  void BeginPostProcessing();
  void StartPostProcessLayer();
  void PostProcessLayer();
  // A layer's stored image of Block cannot be read for the phase: the frame's blocks from Block on are calculated
  // again, then the phase runs anew.
  void CalculateBlocksAgain(std::int32_t block, const std::string& reason);
  void ApplyMotionBlur(TLayer& layer);
  void ConvertPostProcessedBlocks();
  // The layer (a group always) has the same content as at the frame before, at an opacity of at least 1.
  bool IsLayerUnchanged(std::int32_t item);
  // Keep: the items that the next frame reuses. True when one of them has new content now that must be stored.
  bool CheckLayerReuse(std::vector<bool>& keep);
  // Sets the controller to Frame, clamped to the animation, telling every animated value.
  void MoveToFrame(std::int32_t frame);
  // The current item's image of the current block from its layer-block file; false when it is not stored whole.
  bool TryLoadLayerBlock();

  // ---- layer images kept in the job files (RenderPostProcess.cpp) ----
  void DeletePostProcessBlocks();
  void LoadLayerBlock(std::int32_t block, std::int32_t item, std::int32_t row);
  void LoadPostProcessBlock(std::int32_t block, std::int32_t item);
  bool LoadPostProcessLayer();
  void SaveLayerBlocks();
  void SavePostProcessBlock(std::int32_t block, std::int32_t item, std::int32_t row);
  void SavePostProcessLayer();
  TLayer& ItemLayer(std::int32_t item) const;
  // The job's calculation time so far, in days.
  TDateTime Elapsed() const { return FTimer->Elapsed(); }
  bool CalculationProgressLocked() const;
  // The state the progress figures are made of; under FSection.
  TRenderProgressState ProgressState() const;

  // ---- storage and output (RenderJobOutput.cpp) ----
  // What one thread needs to turn the layers' rows into stored bytes.
  struct TRowScratch;

  void SaveBlock(std::int32_t block);
  bool LoadBlockState();
  void SaveImage();
  // The finished images of Block, its rows merged and dithered side by side on Workers.
  std::unique_ptr<TBlockImages> FinishedBlockImages(std::int32_t block, TWorkerPool& workers) const;
  // Row Row of item Item alone, its masks applied, dithered as window row Y: 4 bytes a pixel.
  void MaskedLayerRow(TRowScratch& scratch, std::int32_t item, std::int32_t row, std::int32_t y,
                      std::uint8_t* line) const;
  // Images of the current frame's Block as they were stored, kept while they fit into their share of the budget.
  void KeepBlockImages(std::int32_t block, std::unique_ptr<const TBlockImages> images);
  // The kept image Layer (-1: the merged one) of Block of Frame, or nullptr.
  const std::vector<std::uint8_t>* KeptBlockImage(std::int32_t block, std::int32_t frame, std::int32_t layer) const;
  void ForgetBlockImage(std::int32_t block);
  void ForgetBlockImages();
  const std::uint8_t* CachedBlockRow(std::int32_t row, std::int32_t layer, std::int32_t bytesPerPixel);
  void FreeCache();
  // The helper threads of the work between calculations, made when first needed; they go when the job falls idle
  // or finishes.
  TWorkerPool& Workers();

  TRenderJobHeader FHeader;
  std::unique_ptr<TRenderJobFiles> FFiles;
  std::string FFolder;
  std::int32_t FId = 0;
  std::int64_t FMemoryBudget = 0;

  mutable std::recursive_mutex FSection;
  TCommonEvent FStoppedEvent{TCommonEventType::etAutoReset};
  TRenderStatus FStatus = TRenderStatus::rsIdle;
  TRenderResumeStatus FResumeStatus = TRenderResumeStatus::rrNew;
  bool FPaused = false;
  std::atomic<bool> FIsStopping{false};
  std::atomic<bool> FIsSavingFrame{false};  // set by the job thread, read by progress texts under FSection
  bool FKeepAwake = false;
  bool FExportPending = false;
  std::string FLastError;
  std::int32_t FParameterCount = -1;
  std::string FFractalSource;
  std::int32_t FImageWidth = 0, FImageHeight = 0;
  TRect FImageWindow;
  std::int32_t FBlockIndex = 0, FFrameIndex = 1, FLayerIndex = 0;
  bool FAntiAliasingPass = false;
  // One entry per item of the document's flat list: false for a layer that cannot be calculated in blocks.
  std::vector<bool> FLayerRenderAllowed;
  bool FIsPostProcessing = false;
  // The frame whose blocks were calculated again because their stored layers could not be read.
  std::int32_t FBlocksRecalculatedFrame = 0;
  TRenderPostProcessAction FPostProcessAction = TRenderPostProcessAction::rppCalculating;
  // 0..10000.
  std::atomic<std::int32_t> FPostProcessConvertProgress{0};
  std::atomic<std::int32_t> FMotionBlurProgress{0};
  std::unique_ptr<TRenderTimer> FTimer;
  std::int64_t FLastProcessedPixels = 0, FLastTotalPixels = 0;
  std::atomic<std::int32_t> FLoadProgress{0};
  // The layer whose run the job started and waits for.
  std::atomic<TObject*> FRunningLayer{nullptr};

  TLogFile FLog{{}};
  std::unique_ptr<TRenderFractal> FFractal;

  // The finished images of frame FKeptFrame's blocks as they were stored, by block (null: not kept).
  std::int32_t FKeptFrame = 0;
  std::vector<std::unique_ptr<const TBlockImages>> FKeptImages;
  std::int64_t FKeptBytes = 0;
  std::unique_ptr<TWorkerPool> FWorkers;

  // The export in progress: the frame its rows come from and one cached block.
  std::int32_t FExportFrame = 0;
  std::string FOpenFileName;
  bool FExportAborted = false;
  std::atomic<std::int32_t> FSaveProgress{0};
  std::unique_ptr<TExportImage> FExportImage;
  std::vector<std::uint8_t> FCacheData;
  std::int32_t FCacheBlock = -1, FCacheFrame = -1, FCacheLayer = -2;
};

}  // namespace zt
