/*
 * Runs a render job as a chain of steps: load a parameter set, lay out blocks, calculate layer by
 * layer and pass by pass, store each block, export each frame, then take the next set. A layer's
 * stop callback puts the next step on a one-shot thread, so no step waits through a calculation.
 * FFrameIndex, FBlockIndex, FLayerIndex and FAntiAliasingPass say where the chain stands, and
 * FResumeStatus whether the next step begins afresh or takes up stored work. Stop raises
 * FIsStopping; the steps look at it at their boundaries, keep what they have and fall idle through
 * SetIdle.
 */
#include "document/RenderJob.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "engine/Layer.h"
#include "foundation/threads/CommonThread.h"
#include "foundation/desktop/MainThreadServices.h"
#include "foundation/ProcessorFeatures.h"
#include "foundation/threads/WorkerPool.h"
#include "formula/entries/EntryFiles.h"
#include "layers/CollectionParReader.h"

namespace zt {

namespace {

// h:mm:ss of a time in days.
std::string ElapsedText(TDateTime days) {
  // Rounds to whole seconds first so that the three fields agree. Hours do not wrap at a day: 0.5
  // days gives 12:00:00 and 1.25 days gives 30:00:00.
  const auto seconds = static_cast<std::int64_t>(std::llround(days * 86400));
  char text[64];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

// Counting, loading and IsDone must all use this one test, or they would disagree on how many sets
// are left.
bool IsParameterSet(TEntryCollection& entries, std::int32_t index) {
  return entries.GetEntryData(index).Identifier().find(':') == std::string::npos;
}

}  // namespace

// ---- the job's document ----

TRenderFractal::TRenderFractal() : TCustomFractal(TCalculationPurpose::cpRender) {
  SetConcurrency(TCalculateConcurrency::ccMultiThreadedWithNetwork);
}

// Runs while this class's LayerStopped override and OnLayerStop still exist; once the base
// destructor runs, both are gone.
TRenderFractal::~TRenderFractal() { BeginDestroy(); }

// A size with a side of 0 or less is ignored. Until a first valid size arrives both fields are 0,
// which LoadParameterSet rejects.
void TRenderFractal::ResizeLayers(std::int32_t newWidth, std::int32_t newHeight) {
  if (newWidth > 0 && newHeight > 0) {
    FOriginalWidth = newWidth;
    FOriginalHeight = newHeight;
  }
}

void TRenderFractal::LayerStopped(TObject* sender) {
  TCustomFractal::LayerStopped(sender);
  if (OnLayerStop) OnLayerStop(sender);
}

// ---- the job ----

TRenderJob::TRenderJob(const std::string& folder)
    : FFolder(folder), FTimer(std::make_unique<TRenderTimer>(*this)), FFractal(CreateFractal<TRenderFractal>()) {
  // Made with id 0 for now; SaveToDisk and LoadFromDisk make the object again under the job's own
  // id.
  FFiles = std::make_unique<TRenderJobFiles>(FFolder, FId, FHeader);
  FLog.SetIncludeTime(TLogFileTime::lfTimeAndDate);
  FLog.SetEnabled(false);
  FFractal->OnLayerStop = [this](TObject* sender) { LayerStopped(sender); };
  // 512 MiB of physical memory gives a budget of 64 MiB; from 1 GiB on the cap of 128 MiB holds.
  FMemoryBudget = std::min(GetTotalPhysicalMemory() / 8, kMaxMemoryBudget);
}

// The document is destroyed after this body. With the hook cleared, a layer that stops during that
// time no longer calls into a job that is being taken apart.
TRenderJob::~TRenderJob() {
  std::lock_guard lock(FSection);
  FFractal->OnLayerStop = nullptr;
}

void TRenderJob::SaveToDisk(std::int32_t id) {
  FId = id;
  FFiles = std::make_unique<TRenderJobFiles>(FFolder, FId, FHeader);
  FFiles->SaveHeader();
}

void TRenderJob::LoadFromDisk(std::int32_t id) {
  FId = id;
  FFiles = std::make_unique<TRenderJobFiles>(FFolder, FId, FHeader);
  // The files object has to exist first, as it supplies the name of the header file.
  TRenderJobFiles::LoadHeader(FFiles->JobFileName(TRenderJobFiles::kHeaderFileNumber), FHeader);
  const TRenderResumePoint point = FFiles->ScanResumePoint();
  FBlockIndex = point.BlockIndex;
  FFrameIndex = point.FrameIndex;
  FTimer->SetElapsed(point.Elapsed);
  FExportPending = point.ExportPending;
  FIsPostProcessing = point.PostProcessing;
  FLayerIndex = point.ItemIndex;
  // A block count of 0 means that the current set has no layout yet, so it starts afresh. With an
  // end frame of 10, a resume point at frame 10 still has work to calculate; at frame 11 only the
  // export is left, and the index goes back to 10 for it.
  if (FHeader.BlockCount == 0)
    FResumeStatus = TRenderResumeStatus::rrNew;
  else if (FFrameIndex <= FHeader.EndFrame || FIsPostProcessing)
    FResumeStatus = TRenderResumeStatus::rrResumable;
  else {
    // Every frame is calculated: the last one (or the movie) is exported.
    FResumeStatus = TRenderResumeStatus::rrCalculated;
    FFrameIndex = FHeader.EndFrame;
  }
}

void TRenderJob::Cancel() { FFiles->DeleteJobFiles(); }

TRenderStatus TRenderJob::Status() const {
  // FSection is recursive, so a step that already holds it may call these getters.
  std::lock_guard lock(FSection);
  return FStatus;
}

TRenderResumeStatus TRenderJob::ResumeStatus() const {
  std::lock_guard lock(FSection);
  return FResumeStatus;
}

std::string TRenderJob::LastError() const {
  std::lock_guard lock(FSection);
  return FLastError;
}

bool TRenderJob::Paused() const {
  // Start clears the last error, so an old error no longer counts as a pause once the job has been
  // started again.
  return Status() == TRenderStatus::rsIdle && (FPaused || !LastError().empty());
}

std::int32_t TRenderJob::ParameterCount() {
  // -1 means not counted yet, so a count of 0 is kept too. If the reader throws, the field is
  // still -1 and the next call tries again. Parameters changed after the first count are not
  // noticed.
  if (FParameterCount < 0) {
    auto entries = TEntryReader::CreateFromString(FHeader.Parameters, 0);
    FParameterCount = 0;
    for (std::int32_t i = 0; i < entries->Count(); ++i) FParameterCount += IsParameterSet(*entries, i);
  }
  return FParameterCount;
}

std::string TRenderJob::LogFileName() const {
  std::filesystem::path name;
  // For a parameter file the destination is a folder: source in/set.par with destination out gives
  // out/set.log. Otherwise the destination is the output file, and out/pic.png gives out/pic.log.
  if (FHeader.Mode == TRenderMode::rmParameterFile)
    name = std::filesystem::path(FHeader.Destination) /
           std::filesystem::path(FHeader.Source).filename().replace_extension(".log");
  else
    name = std::filesystem::path(FHeader.Destination).replace_extension(".log");
  return name.string();
}

void TRenderJob::LogStart() {
  FLog.Log(Format("Starting job %s.", FHeader.Caption.c_str()));
  const TAntiAliasingSettings& aa = FHeader.AntiAliasing;
  if (aa.Depth() <= 0)
    FLog.Log("Anti-aliasing off.");
  else
    FLog.Log(Format("Anti-aliasing on. Threshold: %.2f. Depth: %d. Subdivisions: %s.", aa.Threshold(), aa.Depth(),
                    aa.Subdivisions() == TAntiAliasingSubdivisions::aa2x2 ? "2x2" : "3x3"));
  // The amount is stored as a fraction: 0.25 is logged as 25.0%.
  if (FHeader.MotionBlur > 0)
    FLog.Log(Format("Motion blur on. Amount: %.1f%%.", FHeader.MotionBlur * 100));
  else
    FLog.Log("Motion blur off.");
  std::string format = Format("Rendering in %s format.", ExportFormatNames[Ordinal(FHeader.Format)]);
  if (ExportFormatOptions[Ordinal(FHeader.Format)].Contains(TExportOption::eoQuality))
    format = Format("%s Quality: %d%%.", format.c_str(), FHeader.Settings.Quality());
  FLog.Log(format);
}

void TRenderJob::Start() {
  std::lock_guard lock(FSection);
  // The status leaves rsIdle under the same lock, so a second call finds the job running and does
  // nothing. A finished job cannot be started again either.
  if (FStatus != TRenderStatus::rsIdle) return;
  FLog.SetFileName(LogFileName());
  FLog.SetEnabled(FHeader.Options.Contains(TRenderOption::roGenerateLog));
  // A job taken up after its first parameter sets goes on with the set its header names.
  if (FResumeStatus != TRenderResumeStatus::rrNew || FHeader.ParameterIndex > 0) {
    FLog.Start();
    FLog.Log(Format("Resuming job %s.", FHeader.Caption.c_str()));
  } else {
    FLog.Clear();
    LogStart();
  }
  FLastError.clear();
  FLoadProgress = 0;
  FSaveProgress = 0;
  FStatus = TRenderStatus::rsLoading;
  // Paired with the EndKeepAwake in SetIdle or JobFinished; FKeepAwake keeps the two calls
  // balanced.
  BeginKeepAwake();
  FKeepAwake = true;
  TCallIndirectThread::Start([this] { LoadNextParameters(); });
}

void TRenderJob::Stop() {
  {
    std::lock_guard lock(FSection);
    if (FStatus == TRenderStatus::rsIdle || FStatus == TRenderStatus::rsFinished || FIsStopping) return;
    FIsStopping = true;
    // Only a calculation has a layer to interrupt. While the job loads or saves, raising the flag
    // has to be enough, and the steps see it at their next check.
    if (FStatus == TRenderStatus::rsCalculating && FLayerIndex < FFractal->All().Count())
      if (TLayer* layer = FFractal->All().GetLayer(FLayerIndex)) layer->RequestStop();
  }
  // The lock must be released before this wait, because the steps need FSection to reach SetIdle,
  // which sets the event.
  FStoppedEvent.WaitFor();
  FLog.Log("Job interrupted.");
  FIsStopping = false;
}

// ---- loading ----

void TRenderJob::LoadNextParameters() {
  ForgetBlockImages();
  std::unique_ptr<TEntryReader> entries;
  try {
    entries = TEntryReader::CreateFromString(FHeader.Parameters, elLoadContents);
  } catch (const std::exception& e) {
    FLog.Log(Format("Error loading %s: %s.", FHeader.Source.c_str(), e.what()));
    JobFinished();
    return;
  }
  const bool resuming = FResumeStatus != TRenderResumeStatus::rrNew;
  // Moves the header's own ParameterIndex, so the position is stored whenever the header is.
  // Entries that are no parameter sets are passed over, and so are sets that LoadParameterSet
  // turns down; the job finishes when none is left.
  for (;;) {
    while (FHeader.ParameterIndex < entries->Count() && !IsParameterSet(*entries, FHeader.ParameterIndex))
      ++FHeader.ParameterIndex;
    if (FHeader.ParameterIndex >= entries->Count()) {
      JobFinished();
      return;
    }
    if (LoadParameterSet(*entries)) break;
    ++FHeader.ParameterIndex;
  }
  FLoadProgress = 100;
  // A resumed set goes on with the layout its stored header names; a set that starts afresh finds no files of
  // another set (or of a job that had the id before) to take for its own: they go before the header names the
  // new layout.
  const bool keepsFiles = resuming && FHeader.BlockCount > 0;
  PrepareJob(resuming);
  if (!keepsFiles) {
    try {
      FFiles->DeleteWorkFiles();
      FFiles->SaveHeader();
    } catch (const std::exception& e) {
      Fail("Error saving header file", e.what());
      return;
    }
  }
  BeginCalculation();
}

// False means that this set is skipped, not that the job failed. Errors and warnings the reader
// collects are only logged; an exception, an unusable size or the stills and animations filter
// turns the set down.
bool TRenderJob::LoadParameterSet(TEntryCollection& entries) {
  const std::int32_t index = FHeader.ParameterIndex;
  FFractalSource = FHeader.Mode == TRenderMode::rmParameterFile
                       ? entries.GetEntryData(index).Identifier() + " in " + FHeader.Source
                       : FHeader.Source;
  TRenderFractal& fractal = *FFractal;
  fractal.BeginUpdate();
  try {
    TReportingParReader reader(TParEntrySource::Create(entries, index));
    fractal.LoadFromParEx(reader, {TFractalLoadOption::flLoadImageSize, TFractalLoadOption::flLoadGamma}, nullptr);
    for (const std::string& line : reader.Errors()) FLog.Log("Warning: " + line);
    for (const std::string& line : reader.Warnings()) FLog.Log("Warning: " + line);
  } catch (const std::exception& e) {
    // The update begun above must be ended on this path too, since the same document loads the
    // next set.
    fractal.EndUpdate();
    FLog.Log(Format("Error loading %s: %s.", FFractalSource.c_str(), e.what()));
    return false;
  }
  for (std::int32_t i = 0; i < fractal.All().Count(); ++i)
    if (TLayer* layer = fractal.All().GetLayer(i)) {
      // Layers calculate only when the job starts them.
      layer->BeginUpdate();
      // Only a stand-by size: LayoutLayer gives the layer its real one for each block.
      layer->Resize(1, 1);
      // PrepareJob works out the block height from 16 bytes a pixel, which is the size of this
      // format.
      layer->Image().SetFormat(TLayerImageFormat::lfFloatColor);
      if (FHeader.Options.Contains(TRenderOption::roForceLinear)) layer->Method().SetValue(fmLinear);
    }
  fractal.EndUpdate();
  const TRect& w = FHeader.Window;
  // PrepareJob divides by the heights, by the aspect ratio and by the window's width, so each of
  // them must be above 0 from here on.
  if (fractal.OriginalWidth() < 1 || fractal.OriginalHeight() < 1 || FHeader.Width < 1 || FHeader.Height < 1 ||
      w.Left >= w.Right || w.Top >= w.Bottom) {
    FLog.Log(Format("Error loading %s.", FFractalSource.c_str()));
    return false;
  }
  const bool animated = fractal.IsAnimated();
  // A set left out by these options gets no line in the log.
  if ((FHeader.Options.Contains(TRenderOption::roOnlyStills) && animated) ||
      (FHeader.Options.Contains(TRenderOption::roOnlyAnimations) && !animated))
    return false;
  return true;
}

void TRenderJob::PrepareJob(bool resuming) {
  FImageWidth = FHeader.Width;
  FImageHeight = FHeader.Height;
  FImageWindow = FHeader.Window;
  if (FHeader.Options.Contains(TRenderOption::roOriginalAspectRatio)) {
    const double ratio = static_cast<double>(FFractal->OriginalWidth()) / FFractal->OriginalHeight();
    // Example: 1000 x 500 asked for and a 400 x 300 document. The ratio asked for, 2, is above
    // 1.33, so the width becomes 667 and the window's right edge moves left by 333. A window from
    // 100 to 300 would end at -33, so it is held at 101, one column wide. The other branch does
    // the same with the height.
    if (static_cast<double>(FHeader.Width) / FHeader.Height > ratio) {
      FImageWidth = static_cast<std::int32_t>(std::nearbyint(FHeader.Height * ratio));
      FImageWindow.Right = std::max(FImageWindow.Left + 1, FImageWindow.Right + FImageWidth - FHeader.Width);
    } else {
      FImageHeight = static_cast<std::int32_t>(std::nearbyint(FHeader.Width / ratio));
      FImageWindow.Bottom = std::max(FImageWindow.Top + 1, FImageWindow.Bottom + FImageHeight - FHeader.Height);
    }
  }
  // Must come before the early return below: FLayerRenderAllowed is filled nowhere else in these
  // steps, and StartLayer indexes it for a resumed job as well.
  PreparePostProcessing();
  // A resumed job keeps the layout its stored blocks were made with.
  if (resuming && FHeader.BlockCount > 0) return;
  TAnimationController& controller = FFractal->AnimationController();
  const bool animated = FFractal->IsAnimated();
  if (animated) FHeader.Options.Include(TRenderOption::roIsAnimation);
  // Frames count from 1. The entire animation wins over the single frame when both options are
  // set, and the requested range counts only when neither is.
  if (FHeader.Options.Contains(TRenderOption::roEntireAnimation)) {
    FHeader.BeginFrame = 1;
    FHeader.EndFrame = animated ? std::max(controller.FrameCount(), 1) : 1;
  } else if (FHeader.Options.Contains(TRenderOption::roSingleFrame)) {
    FHeader.BeginFrame = FHeader.EndFrame = std::max(controller.FrameIndex(), 1);
  } else {
    FHeader.BeginFrame = FHeader.RequestedBeginFrame;
    FHeader.EndFrame = FHeader.RequestedEndFrame;
  }
  FHeader.WindowWidth = FImageWindow.Right - FImageWindow.Left;
  FHeader.WindowHeight = FImageWindow.Bottom - FImageWindow.Top;
  // Example: 3 layers and a window of 1000 x 5000 need 4 x 16 x 1000 = 64000 bytes a row. A budget
  // of 134217728 bytes then allows 2097 rows, which makes 3 blocks and leaves 806 rows for the
  // last. A budget below one row still gives blocks of one row, and one larger than the window
  // gives a single block.
  const std::int64_t perRow = (FFractal->GetNumLayers() + 1) * kBytesPerLayerPixel * FHeader.WindowWidth;
  FHeader.BlockHeight = static_cast<std::int32_t>(std::clamp<std::int64_t>(FMemoryBudget / perRow, 1,
                                                                            FHeader.WindowHeight));
  FHeader.BlockCount = (FHeader.WindowHeight + FHeader.BlockHeight - 1) / FHeader.BlockHeight;
}

bool TRenderJob::HasMotionBlur() const { return FHeader.MotionBlur > 0 && FFractal->IsAnimated(); }

void TRenderJob::PreparePostProcessing() {
  const TLayerRefList& all = FFractal->All();
  FLayerRenderAllowed.assign(static_cast<std::size_t>(all.Count()), true);
  std::int32_t whole = 0, layers = 0;
  for (std::int32_t i = 0; i < all.Count(); ++i)
    if (TLayer* layer = all.GetLayer(i)) {
      ++layers;
      if (!layer->GetRenderAllowed()) {
        FLayerRenderAllowed[static_cast<std::size_t>(i)] = false;
        ++whole;
      }
    }
  // With 1 of 4 items calculated whole, the share is 0.25. Motion blur takes its own fixed share,
  // and the layers' share is scaled into what remains.
  double total = all.Count() > 0 ? static_cast<double>(whole) / all.Count() : 0;
  if (HasMotionBlur()) total = total * (1 - kRenderMotionBlurShare) + kRenderMotionBlurShare;
  FHeader.PostProcessTotal = total;
  // Items without a layer count in the share above but not here. The test for layers > 0 keeps a
  // document without layers from passing as ppOnly, since 0 == 0 would hold.
  FHeader.PostProcessKind = layers > 0 && whole == layers ? TRenderPostProcessKind::ppOnly
                            : whole > 0 || HasMotionBlur() ? TRenderPostProcessKind::ppNeeded
                                                           : TRenderPostProcessKind::ppNone;
}

// ---- calculating ----

void TRenderJob::BeginCalculation() {
  // Every frame is already stored, so neither the timer nor a layer is started; this thread goes
  // straight to the export.
  if (FResumeStatus == TRenderResumeStatus::rrCalculated) {
    {
      std::lock_guard lock(FSection);
      FStatus = TRenderStatus::rsSaving;
    }
    SaveLastFrame();
    return;
  }
  std::unique_lock lock(FSection);
  FStatus = TRenderStatus::rsCalculating;
  if (FResumeStatus == TRenderResumeStatus::rrNew) {
    FFrameIndex = FHeader.BeginFrame;
    FBlockIndex = 0;
    FIsPostProcessing = false;
    FTimer->Start();
  } else {
    FTimer->Resume();
  }
  FLog.Log(Format("Calculating %s.", FFractalSource.c_str()));
  if (FExportPending) {
    // Every block holds the frame before the resume point: its export may not have ended.
    FExportPending = false;
    // With the resume point at frame 5, frame 4 is exported now, and FrameFinished then counts up
    // to 5 again and starts it.
    --FFrameIndex;
    // The mutex is recursive, so keeping it would not block this thread, but Status and Stop would
    // have to wait for the whole export.
    lock.unlock();
    FrameFinished();
    return;
  }
  if (FIsPostProcessing)
    BeginPostProcessing();
  else
    StartFrame();
}

void TRenderJob::StartFrame() {
  MoveToFrame(FFrameIndex);
  // On a resume FBlockIndex already names the block where the work stopped. StartLayer sets the
  // status back to rrNew, so the frames after it begin at block 0.
  if (FResumeStatus == TRenderResumeStatus::rrNew) FBlockIndex = 0;
  if (FHeader.Options.Contains(TRenderOption::roIsAnimation)) FLog.Log(Format("Calculating frame %d.", FFrameIndex));
  if (UsesOnlyPostProcessing())
    StartPostProcessing();
  else
    StartBlock();
}

void TRenderJob::LayoutLayer(TLayer& layer, std::int32_t rows) {
  // A block of r rows is calculated as r + 1 rows of pixel corners. Every block calculates its first row itself
  // rather than taking the last row of the block before, so that a block taken up from its files, after a stop or
  // a crash, gives the same bytes as one calculated through.
  layer.Resize(FHeader.WindowWidth + 1, rows + 1);
  // A window 800 wide and a block of 100 rows give 801 x 101 corners.
  layer.SetCalculateRect({0, 0, FHeader.WindowWidth + 1, rows + 1});
  TMapping& mapping = layer.Mapping();
  mapping.SetVirtualWidth(FImageWidth);
  mapping.SetVirtualHeight(FImageHeight);
  mapping.SetVirtualLeft(FHeader.Window.Left);
  // The virtual size is that of the whole image, so each block is a view into the same picture.
  // With a block height of 100 and a window top of 50, block 2 starts at row 250. The requested
  // window serves here because PrepareJob moves only its right and bottom edges.
  mapping.SetVirtualTop(FBlockIndex * FHeader.BlockHeight + FHeader.Window.Top);
  layer.AntiAliasing().Assign(FHeader.AntiAliasing);
}

void TRenderJob::StartBlock() {
  // Read before StartLayer resets the status, so only the first block after a resume looks for
  // stored state.
  const bool resuming = FResumeStatus == TRenderResumeStatus::rrResumable;
  const std::int32_t rows = FHeader.BlockRows(FBlockIndex);
  const TLayerRefList& all = FFractal->All();
  for (std::int32_t i = 0; i < all.Count(); ++i)
    if (TLayer* layer = all.GetLayer(i)) LayoutLayer(*layer, rows);
  FLayerIndex = 0;
  FAntiAliasingPass = false;
  if (resuming && !LoadBlockState()) {
    // Nothing usable stored: the layers start the block afresh (a new size drops what a failed load left, and an
    // anti-aliasing buffer must go first: a resize keeps one, which would mark the first pass as the second).
    for (std::int32_t i = 0; i < all.Count(); ++i)
      if (TLayer* layer = all.GetLayer(i)) {
        layer->Image().ReleasePostProcessingBuffer();
        layer->Resize(1, 1);
        LayoutLayer(*layer, rows);
      }
    FLayerIndex = 0;
    FAntiAliasingPass = false;
  }
  StartLayer();
}

bool TRenderJob::IsCalculatedLayer(std::int32_t item) const {
  TLayer* layer = FFractal->All().GetLayer(item);
  // An item without a layer has nothing to calculate; StartLayer then passes on to the next one.
  if (!layer) return false;
  return layer->Mask() != TLayerMask::lmNormal ? layer->Transparent()
                                               : layer->Visible() && layer->OpacityValue() > 0;
}

void TRenderJob::StartLayer() {
  // A stop that came while the parameters were loading is noticed here, before a layer runs.
  if (FIsStopping) {
    Suspend();
    return;
  }
  FResumeStatus = TRenderResumeStatus::rrNew;
  // Layers that cannot be calculated in blocks wait for the post-processing phase; an unchanged layer takes its
  // image of the frame before. A layer taken up in the middle of its calculation goes on with it: it was not
  // unchanged, and looking at other frames would disturb what it loaded.
  TLayer* current = FFractal->All().GetLayer(FLayerIndex);
  const bool resumes = current && current->Status() == TLayerStatus::lsResumable;
  if (!FLayerRenderAllowed[static_cast<std::size_t>(FLayerIndex)] || !IsCalculatedLayer(FLayerIndex) ||
      (!resumes && FFrameIndex > FHeader.BeginFrame && IsLayerUnchanged(FLayerIndex) && TryLoadLayerBlock())) {
    // Nothing to calculate, and no second pass either.
    FAntiAliasingPass = true;
    // A direct call would nest LayerEnded and StartLayer one level deeper for each skipped layer.
    // On its own thread LayerEnded also waits for FSection until the caller has released it.
    TCallIndirectThread::Start([this] { LayerEnded(); });
    return;
  }
  TLayer& layer = *FFractal->All().GetLayer(FLayerIndex);
  layer.AntiAliasing().SetEnabled(FAntiAliasingPass);
  // The second pass covers only the window's pixels, 800 x 100 where the first had 801 x 101
  // corners. A layer that already has the buffer was taken up within its second pass and goes on
  // with what it has.
  if (FAntiAliasingPass && !layer.Image().PostProcessing()) {
    layer.Image().CreatePostProcessingBuffer();
    layer.SetCalculateRect({0, 0, FHeader.WindowWidth, FHeader.BlockRows(FBlockIndex)});
    layer.SetClear(false);
  }
  FFractal->SetConcurrency(TCalculateConcurrency::ccMultiThreadedWithNetwork);
  // Must be set before the layer starts. The layer may end at once on another thread, and
  // LayerStopped ignores a layer that is not noted here, so the chain would never go on.
  FRunningLayer = &layer;
  layer.Start();
}

void TRenderJob::LayerStopped(TObject* sender) {
  // Only the run this job started goes on; the worker that ended it must not wait for itself.
  TObject* expected = sender;
  // The exchange lets one stop through for each start. A repeated stop, or one from a layer the
  // job did not start, finds null or another layer and is dropped.
  if (!FRunningLayer.compare_exchange_strong(expected, nullptr)) return;
  auto* layer = static_cast<TLayer*>(sender);
  TCallIndirectThread::Start([this, layer] {
    while (layer->IsCalculating()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    LayerEnded();
  });
}

void TRenderJob::LayerEnded() {
  TLayer* layer = FFractal->All().GetLayer(FLayerIndex);
  // Checked ahead of everything else, even a stop: a run-time error ends the job and removes its
  // files instead of pausing it.
  if (layer && layer->GetRunTimeError() != TRunTimeError::reNone) {
    Fail("Error while calculating", std::string(RunTimeErrorText(layer->GetRunTimeError())));
    return;
  }
  if (FIsPostProcessing) {
    PostProcessLayer();
    return;
  }
  // Held through the choice of the next step and its start, so Stop never sees the indices half
  // changed.
  std::unique_lock lock(FSection);
  if (FIsStopping) {
    FResumeStatus = TRenderResumeStatus::rrResumable;
    try {
      // FLayerIndex and FAntiAliasingPass still name the interrupted layer and pass while the
      // block is stored.
      SaveBlock(FBlockIndex);
    } catch (const std::exception& e) {
      PauseOnError(Format("Error saving block %d of %d", FBlockIndex, FHeader.BlockCount), e.what());
      return;
    }
    Suspend();
    return;
  }
  // A resize keeps this buffer. Left in place, it would make StartLayer skip the setup of the
  // second pass in the next block.
  if (FAntiAliasingPass && layer && layer->Image().PostProcessing()) layer->Image().ReleasePostProcessingBuffer();
  // With anti-aliasing and two layers the order is: layer 0 first pass, layer 0 second pass, layer
  // 1 first pass, layer 1 second pass, then the block is stored. With a depth of 0 each layer has
  // a single pass.
  const bool passDone = FHeader.AntiAliasing.Depth() <= 0 || FAntiAliasingPass;
  const bool lastItem = FLayerIndex == FFractal->All().Count() - 1;
  if (lastItem && passDone) {
    try {
      // The layers first: a block whose record is stored has its layers stored too.
      SaveLayerBlocks();
      SaveBlock(FBlockIndex);
    } catch (const std::exception& e) {
      PauseOnError(Format("Error saving block %d of %d", FBlockIndex, FHeader.BlockCount), e.what());
      return;
    }
  }
  if (!passDone) {
    FAntiAliasingPass = true;
    StartLayer();
    return;
  }
  FAntiAliasingPass = false;
  if (!lastItem) {
    ++FLayerIndex;
    StartLayer();
  } else if (FBlockIndex + 1 < FHeader.BlockCount) {
    ++FBlockIndex;
    StartBlock();
  } else if (NeedsPostProcessing()) {
    StartPostProcessing();
  } else {
    lock.unlock();
    FrameFinished();
  }
}

void TRenderJob::FrameFinished() {
  // Image formats export each frame and drop its blocks before the next one begins. A movie is
  // written from the whole range at the end, so its blocks stay until then. The last frame of
  // either kind is left to SaveLastFrame.
  if (FFrameIndex < FHeader.EndFrame && FHeader.Format != TExportFormat::efMovie) {
    FIsSavingFrame = true;
    const bool exported = CallLogged([this] { SaveImage(); }, "Error saving image (%s).");
    if (!exported && FIsStopping) {
      // The frame stays in its blocks and is exported when the job goes on.
      FIsSavingFrame = false;
      std::lock_guard lock(FSection);
      ++FFrameIndex;
      FBlockIndex = 0;
      Suspend();
      return;
    }
    CallLogged([this] { FFiles->DeleteFrameBlocks(FFrameIndex); }, "Error deleting block data for current frame (%s).");
    ForgetBlockImages();
    FIsSavingFrame = false;
  }
  std::lock_guard lock(FSection);
  if (FFrameIndex < FHeader.EndFrame) {
    ++FFrameIndex;
    FResumeStatus = TRenderResumeStatus::rrNew;
    if (FIsStopping) {
      FBlockIndex = 0;
      Suspend();
      return;
    }
    StartFrame();
    return;
  }
  // Stopped before the final export, so the logged time leaves that export out.
  FTimer->Stop();
  FLog.Log(Format("Finished calculation. Time: %s.", ElapsedText(Elapsed()).c_str()));
  FStatus = TRenderStatus::rsSaving;
  // On a thread of its own, the export runs without the FSection that is held here.
  TCallIndirectThread::Start([this] { SaveLastFrame(); });
}

void TRenderJob::SaveLastFrame() {
  CallLogged([this] { SaveImage(); }, "Error saving image (%s).");
  ForgetBlockImages();
  {
    std::lock_guard lock(FSection);
    // The blocks and the header are untouched so far, so the next start goes straight to the
    // export and writes it again.
    if (FIsStopping) {
      FResumeStatus = TRenderResumeStatus::rrCalculated;
      SetIdle();
      return;
    }
    if (!FinishParameterSet()) return;
    FStatus = TRenderStatus::rsLoading;
    FResumeStatus = TRenderResumeStatus::rrNew;
  }
  // Called after the lock is released, as loading may take long. The job thus works through its
  // sets without returning to Start.
  LoadNextParameters();
}

bool TRenderJob::FinishParameterSet() {
  // The set is done once the header names the next set, with no layout yet: a stop or a crash from then on
  // never calculates or exports it again. Only then do its files go.
  const std::int32_t blockCount = FHeader.BlockCount;
  ++FHeader.ParameterIndex;
  // A block count of 0 with an index above 0 is also what IsDone looks for.
  FHeader.BlockCount = 0;
  try {
    FFiles->SaveHeader();
  } catch (const std::exception& e) {
    // The header still says that the set waits for its export, which a resume does again.
    --FHeader.ParameterIndex;
    FHeader.BlockCount = blockCount;
    const std::string text = Format("Error saving header file (%s).", e.what());
    FLog.Log(text);
    FLastError = text;
    FResumeStatus = TRenderResumeStatus::rrCalculated;
    SetIdle();
    return false;
  }
  FFiles->DeleteWorkFiles();
  return true;
}

bool TRenderJob::IsDone() {
  // A layout means that a set is still in work, and index 0 that none has been completed. Only
  // past these checks are the parameters read: with three plain sets, index 3 means done and index
  // 2 does not.
  if (FHeader.BlockCount > 0 || FHeader.ParameterIndex == 0) return false;
  try {
    auto entries = TEntryReader::CreateFromString(FHeader.Parameters, 0);
    for (std::int32_t i = FHeader.ParameterIndex; i < entries->Count(); ++i)
      if (IsParameterSet(*entries, i)) return false;
  } catch (const std::exception&) {
    // Parameters that cannot be read end the job when it starts, which then logs why.
    return false;
  }
  return true;
}

void TRenderJob::JobFinished() {
  std::function<void(TRenderJob*)> finished;
  {
    std::lock_guard lock(FSection);
    // Stop raises the flag under this same lock. Either it is seen here, or Stop comes later,
    // finds rsFinished and returns, so no caller is left waiting.
    if (FIsStopping) {
      SetIdle();
      return;
    }
    FFiles->DeleteJobFiles();
    FWorkers.reset();
    FStatus = TRenderStatus::rsFinished;
    FResumeStatus = TRenderResumeStatus::rrNew;
    FLog.Log("Job finished.");
    if (FKeepAwake) EndKeepAwake();
    FKeepAwake = false;
    // Copied under the lock but called after its release, so a handler that calls back into the
    // job does not find FSection held by this step.
    finished = OnFinished;
  }
  if (finished) TCallIndirectThread::Start([this, finished] { finished(this); });
}

// Ends the job for good: its files go and nothing can be resumed. The error text is set before
// JobFinished so that the OnFinished handler can read it. PauseOnError is the counterpart that
// keeps the files.
void TRenderJob::Fail(const std::string& message, const std::string& detail) {
  FFiles->DeleteJobFiles();
  ForgetBlockImages();
  const std::string text = Format("%s (%s).", message.c_str(), detail.c_str());
  FLog.Log(text);
  {
    std::lock_guard lock(FSection);
    FLastError = text;
  }
  JobFinished();
}

void TRenderJob::PauseOnError(const std::string& message, const std::string& detail) {
  const std::string text = Format("%s (%s).", message.c_str(), detail.c_str());
  FLog.Log(text);
  std::lock_guard lock(FSection);
  FLastError = text;
  // Callers may already hold FSection; the recursive mutex allows it to be taken again here.
  Suspend();
}

// The callers hold FSection. The event comes last, when the state is already idle, because it lets
// Stop return.
void TRenderJob::SetIdle() {
  FWorkers.reset();
  FStatus = TRenderStatus::rsIdle;
  if (FKeepAwake) EndKeepAwake();
  FKeepAwake = false;
  FStoppedEvent.SetEvent();
}

// For work that stops short of the last frame's end. The steps after it call SetIdle directly,
// since their status must be rrCalculated and the timer is not running.
void TRenderJob::Suspend() {
  FResumeStatus = TRenderResumeStatus::rrResumable;
  FTimer->Stop();
  SetIdle();
}

// The format must hold exactly one %s, for the exception's text. The lock is taken only to store
// the error, not while the method runs, so a long export does not block the getters.
bool TRenderJob::CallLogged(const std::function<void()>& method, const char* errorFormat) {
  try {
    method();
    return true;
  } catch (const std::exception& e) {
    const std::string text = Format(errorFormat, e.what());
    FLog.Log(text);
    std::lock_guard lock(FSection);
    FLastError = text;
    return false;
  }
}

}  // namespace zt
