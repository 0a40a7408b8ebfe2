// TRenderJob's storage of blocks and its image output: the layers' resume data of an interrupted block, the merged
// and layer rows of a finished block reduced to bytes by the ordered dither (rows side by side on helper threads),
// and the export of a frame (or the movie) from the stored blocks, the job being the writers' row provider. The
// images of the blocks just stored are kept, so the export reads back only those that did not fit.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "document/RenderDither.h"
#include "document/RenderJob.h"
#include "engine/calculation/CalculateManager.h"
#include "engine/merge/FloatMergeOperations.h"
#include "engine/Layer.h"
#include "engine/merge/MergeEngine.h"
#include "foundation/AbortException.h"
#include "foundation/files/Paths.h"
#include "foundation/ProcessorFeatures.h"
#include "foundation/ScopeExit.h"
#include "foundation/threads/WorkerPool.h"

namespace zt {

namespace {

inline constexpr const char* kExportStopped = "the job was stopped";

// The helpers of the work between calculations: as many threads as the calculation may use on this computer, the
// job's own thread among them.
std::int32_t RenderHelperThreads() {
  // The calling thread takes a share of the work too, so one is subtracted: a limit of 8 on 4
  // processors gives 3 helpers. With a single thread allowed the result is 0, never negative.
  return std::max(std::min(ConfiguredThreadLimits().Max, GetProcessorCount()) - 1, 0);
}

}  // namespace

// ---- blocks ----

struct TRenderJob::TRowScratch {
  // Working buffers of one worker. They are reused from row to row, so whatever a row does not
  // overwrite completely must be cleared first.
  TRenderMergeEngine Merge;
  std::vector<TFloatColor> Line, Mask;
  std::vector<std::uint8_t> Bytes;
};

// Stores the block in one of two forms. A resumable block gets the raw data of every layer, which
// LoadBlockState reads back; any other is reduced to its finished images, which the export reads
// through CachedBlockRow.
void TRenderJob::SaveBlock(std::int32_t block) {
  TRenderBlockRecord record{0, FLayerIndex, TRenderBlockState::bsFinished, Elapsed()};
  const TLayerRefList& all = FFractal->All();
  if (FResumeStatus == TRenderResumeStatus::rrResumable) {
    // From here on an export finds nothing in memory and reads each block from its file.
    ForgetBlockImages();
    TLayer* current = FLayerIndex < all.Count() ? all.GetLayer(FLayerIndex) : nullptr;
    // Tells LoadBlockState whether the layer at the record's index needs its post-processing
    // buffer before its data can be read.
    record.State = current && current->Image().PostProcessing() ? TRenderBlockState::bsAntiAliasingPass
                                                                 : TRenderBlockState::bsFirstPass;
    FFiles->SaveBlock(block, FFrameIndex, record, [&](TStream& stream) {
      // The stream holds no marker for an item without a layer, so LoadBlockState has to walk the
      // items in this same order and skip the same ones.
      for (std::int32_t i = 0; i < all.Count(); ++i)
        if (TLayer* layer = all.GetLayer(i)) layer->SaveDataToStream(stream);
    });
    return;
  }
  // What was kept of the block is stale once its file is written anew.
  if (FKeptFrame == FFrameIndex) ForgetBlockImage(block);
  // Kept only after the file is written: if writing throws, the block has neither a stale nor an
  // unsaved image in memory.
  std::unique_ptr<TBlockImages> images = FinishedBlockImages(block, Workers());
  FFiles->SaveBlock(block, FFrameIndex, record, [&](TStream& stream) {
    TRenderJobFiles::WriteFinishedImage(stream, *images, &Workers());
  });
  KeepBlockImages(block, std::move(images));
}

// Reduces the block's float rows to bytes, spreading the rows of all its images over the workers.
// Each piece writes a row of its own in buffers sized beforehand, so the pieces need no lock among
// themselves.
std::unique_ptr<TBlockImages> TRenderJob::FinishedBlockImages(std::int32_t block, TWorkerPool& workers) const {
  const std::int32_t width = FHeader.WindowWidth;
  const std::int32_t rows = FHeader.BlockRows(block);
  // The dither is given the row within the whole window, not within the block, so its pattern does
  // not depend on where the blocks are cut. With blocks of 64 rows, row 5 of block 2 is dithered
  // as row 133.
  const std::int32_t top = block * FHeader.BlockHeight;
  const bool transparency = FHeader.Settings.SaveTransparency();
  // CachedBlockRow steps through the merged image with the pixel size GetImageLine derives from
  // the same setting, so the two must agree.
  const std::size_t mergedPixel = transparency ? 4 : 3;
  const std::size_t rowPixels = static_cast<std::size_t>(width);
  const TLayerRefList& all = FFractal->All();
  const std::int32_t layers = FHeader.Settings.SaveLayers() ? all.GetNormalItemCount() : 0;
  auto images = std::make_unique<TBlockImages>();
  images->Merged.resize(mergedPixel * rowPixels * static_cast<std::size_t>(rows));
  images->Layers.assign(static_cast<std::size_t>(layers),
                        std::vector<std::uint8_t>(4 * rowPixels * static_cast<std::size_t>(rows)));
  // One slot for each worker, filled when that worker takes its first piece. Indexing by worker
  // replaces a lock, which relies on no two threads running under the same worker number at once.
  std::vector<std::unique_ptr<TRowScratch>> scratch(static_cast<std::size_t>(workers.Workers()));
  // One piece a row of one image: the merged image first, then each layer's.
  workers.ForEach(rows * (layers + 1), [&](std::int32_t index, std::int32_t worker) {
    std::unique_ptr<TRowScratch>& own = scratch[static_cast<std::size_t>(worker)];
    if (!own) {
      own = std::make_unique<TRowScratch>();
      own->Merge.Resize(width, rows);
      own->Bytes.resize(4 * rowPixels);
    }
    // With 64 rows and two layers there are 192 pieces; piece 130 is image 2, row 2, which is the
    // third row of the second normal layer.
    const std::int32_t image = index / rows;
    const std::int32_t row = index % rows;
    const auto offset = static_cast<std::size_t>(row) * rowPixels;
    if (image > 0) {
      MaskedLayerRow(*own, all.GetNormalItem(image - 1), row, top + row,
                     images->Layers[static_cast<std::size_t>(image - 1)].data() + 4 * offset);
      return;
    }
    const TFloatColor* merged = own->Merge.MergeLine(
        FFractal->Items(), 0, row, width,
        transparency ? TMergeBackgroundMode::mbTransparent : TMergeBackgroundMode::mbWhite, {});
    std::uint8_t* line = images->Merged.data() + mergedPixel * offset;
    if (transparency) {
      DitherLine(merged, line, width, top + row);
    } else {
      // The dither writes four bytes a pixel, so a row of three-byte pixels cannot be its target:
      // it would run over into the next row, which another worker may be writing. The scratch row
      // takes it and the fourth byte is dropped.
      DitherLine(merged, own->Bytes.data(), width, top + row);
      for (std::size_t x = 0; x < rowPixels; ++x) std::copy_n(&own->Bytes[4 * x], 3, line + 3 * x);
    }
  });
  return images;
}

// Produces one row of a normal layer as four-byte pixels, its alpha multiplied by that of the
// masks belonging to it. An item without a layer yields a row of default colours.
void TRenderJob::MaskedLayerRow(TRowScratch& scratch, std::int32_t item, std::int32_t row, std::int32_t y,
                                std::uint8_t* line) const {
  const std::int32_t width = FHeader.WindowWidth;
  const TLayerRefList& all = FFractal->All();
  // Assigned anew instead of resized, because the buffer still holds the previous row and a
  // missing layer would otherwise repeat it.
  scratch.Line.assign(static_cast<std::size_t>(width), TFloatColor{});
  if (TLayer* layer = all.GetLayer(item)) {
    layer->Image().ReadFloatColors(0, row, width, scratch.Line.data());
    // A layer that is not transparent counts as opaque whatever alpha its image holds; its masks
    // can still reduce it afterwards.
    if (!layer->Transparent()) floatmerge::FillAlpha(scratch.Line.data(), width, 255);
    // A layer's masks are the items following it up to the next normal one. In the order normal,
    // mask, mask, normal, the first item is multiplied by items 1 and 2, and the loop ends at 3.
    for (std::int32_t i = item + 1; i < all.Count() && all.GetItem(i).Mask() != TLayerMask::lmNormal; ++i) {
      TLayer* mask = all.GetLayer(i);
      if (!mask || !mask->Transparent()) continue;
      scratch.Mask.resize(static_cast<std::size_t>(width));
      mask->Image().ReadFloatColors(0, row, width, scratch.Mask.data());
      floatmerge::MultiplyAlpha(scratch.Line.data(), scratch.Mask.data(), width);
    }
  }
  DitherLine(scratch.Line.data(), line, width, y);
}

// Takes ownership of the images, which all belong to a single frame; a block of another frame
// empties the store first. What does not fit is freed on return and read from its file later.
void TRenderJob::KeepBlockImages(std::int32_t block, std::unique_ptr<const TBlockImages> images) {
  if (FKeptFrame != FFrameIndex) ForgetBlockImages();
  FKeptFrame = FFrameIndex;
  // The block's old images leave the byte count before the limit is tested, or a replaced block
  // would be counted twice.
  ForgetBlockImage(block);
  // With a limit of 100 MB and 90 MB kept, a block of 12 MB is let go, while a later one of 8 MB
  // still fits. Gaps between kept blocks are therefore normal.
  if (FKeptBytes + images->Size() > FMemoryBudget / kKeptImagesShare) return;
  if (static_cast<std::size_t>(block) >= FKeptImages.size()) FKeptImages.resize(static_cast<std::size_t>(block) + 1);
  FKeptBytes += images->Size();
  FKeptImages[static_cast<std::size_t>(block)] = std::move(images);
}

// Layer -1 asks for the merged image, 0 and up for a normal layer. Null means the image has to
// come from the file; a pointer holds only until the block is forgotten or replaced.
const std::vector<std::uint8_t>* TRenderJob::KeptBlockImage(std::int32_t block, std::int32_t frame,
                                                            std::int32_t layer) const {
  if (frame != FKeptFrame || block < 0 || static_cast<std::size_t>(block) >= FKeptImages.size()) return nullptr;
  const TBlockImages* images = FKeptImages[static_cast<std::size_t>(block)].get();
  if (!images) return nullptr;
  if (layer < 0) return &images->Merged;
  return static_cast<std::size_t>(layer) < images->Layers.size() ? &images->Layers[static_cast<std::size_t>(layer)]
                                                                  : nullptr;
}

// Empties the slot but leaves it in place, since the block number is the index. The byte count
// drops together with the images so that the limit in KeepBlockImages stays right.
void TRenderJob::ForgetBlockImage(std::int32_t block) {
  if (block < 0 || static_cast<std::size_t>(block) >= FKeptImages.size()) return;
  std::unique_ptr<const TBlockImages>& images = FKeptImages[static_cast<std::size_t>(block)];
  if (images) FKeptBytes -= images->Size();
  images.reset();
}

void TRenderJob::ForgetBlockImages() {
  FKeptImages.clear();
  FKeptBytes = 0;
}

// Reads back what SaveBlock wrote for an interrupted block. The job's layer index and pass flag
// change only on success, but layers read before a failure keep what they were given.
bool TRenderJob::LoadBlockState() {
  TRenderBlockRecord record;
  std::unique_ptr<TFileStream> file = FFiles->OpenBlockState(FBlockIndex, FFrameIndex, record);
  const TLayerRefList& all = FFractal->All();
  if (!file || record.ItemIndex < 0 || record.ItemIndex >= all.Count()) return false;
  const bool pass = record.State == TRenderBlockState::bsAntiAliasingPass;
  // One column and one row larger than the block: a window 800 wide with 64 rows in the block
  // needs a layer image of 801 by 65. The size check after the read compares against this.
  const TRect blockRect{0, 0, FHeader.WindowWidth + 1, FHeader.BlockRows(FBlockIndex) + 1};
  try {
    for (std::int32_t i = 0; i < all.Count(); ++i) {
      TLayer* layer = all.GetLayer(i);
      if (!layer) continue;
      const bool inPass = pass && i == record.ItemIndex;
      if (inPass) {
        // The pass's strips and the anti-aliased pixels so far are stored with the layer.
        layer->AntiAliasing().Assign(FHeader.AntiAliasing);
        layer->AntiAliasing().SetEnabled(true);
        // SaveBlock recorded this state because the layer's image was in post-processing, so the
        // buffer must exist again before the layer's data is read.
        layer->Image().CreatePostProcessingBuffer();
        layer->SetCalculateRect({0, 0, FHeader.WindowWidth, FHeader.BlockRows(FBlockIndex)});
        layer->SetClear(false);
      } else {
        layer->AntiAliasing().SetEnabled(false);
      }
      // A layer calculated whole in the post-processing phase keeps the counts and strips of its last calculation
      // over the window, and is checked against that.
      const bool whole = !FLayerRenderAllowed[static_cast<std::size_t>(i)];
      if (whole) layer->SetCalculateRect({0, 0, FHeader.WindowWidth, FHeader.WindowHeight});
      layer->LoadDataFromStream(*file);
      // The window-wide rectangle serves only the read; afterwards the layer covers this block
      // like the others.
      if (whole) layer->SetCalculateRect(blockRect);
      // What was stored must be this block's layer: its image, and the strips and counts its resume state checks
      // against the calculate rectangle.
      const TLayerImage& image = layer->Image();
      if (image.Width() != blockRect.Right || image.Height() != blockRect.Bottom)
        throw ERenderError(kInvalidBlockImage);
    }
  } catch (const std::exception&) {
    // A size mismatch thrown above and a failed read both end here, so the caller sees an unusable
    // file as false and not as an exception.
    return false;
  }
  FLayerIndex = record.ItemIndex;
  FAntiAliasingPass = pass;
  return true;
}

// ---- export ----

void TRenderJob::SaveImage() {
  // Exports the current frame, or the movie's range of frames, by letting a writer pull its rows
  // from this job. The writer calls BeginFile for each step to a next frame and then GetImageLine
  // or GetLayerLine.
  FOpenFileName.clear();
  std::string file = FHeader.Destination;
  if (std::filesystem::is_directory(FHeader.Destination)) {
    std::string name = FFractal->Caption();
    std::replace(name.begin(), name.end(), '"', ' ');
    name = ReplaceInvalidFileNameChars(name);
    if (name.empty()) {
      char number[16];
      // The number is padded to three digits, so parameter index 7 gives Image007 when the caption
      // leaves no usable name.
      std::snprintf(number, sizeof number, "Image%.3d", FHeader.ParameterIndex);
      name = number;
    }
    file = JoinPath(FHeader.Destination, name + ExportFormatExtensions[Ordinal(FHeader.Format)][0]);
  }
  // CachedBlockRow sets this when a stop interrupts a row. It is tested after the writer returns,
  // since Start can come back normally from an aborted file.
  FExportAborted = false;
  FExportImage = CreateExportImage(*this, file, FHeader.Format);
  TExportImage& image = *FExportImage;
  image.SetWorkers(&Workers());
  image.SetWidth(FHeader.WindowWidth);
  image.SetHeight(FHeader.WindowHeight);
  image.SetLayerCount(FFractal->All().GetNormalItemCount());
  const bool movie = FHeader.Format == TExportFormat::efMovie;
  image.SetBeginFrame(movie ? FHeader.BeginFrame : FFrameIndex);
  image.SetEndFrame(movie ? FHeader.EndFrame : FFrameIndex);
  image.SetFramesPerSecond(FFractal->AnimationController().FramesPerSecond());
  image.SetResolution(FHeader.Resolution);
  image.SetGamma(static_cast<double>(FFractal->Gamma().Float()));
  image.SetTitle(FFractal->Caption());
  if (FFractal->CreditCount() > 0) {
    image.SetAuthor(FFractal->GetCredit(0).Author());
    image.SetCreated(FFractal->GetCredit(0).Date());
  }
  image.SetComments(FFractal->Comments());
  image.Settings().Assign(FHeader.Settings);
  image.SetIsAnimation(FHeader.Options.Contains(TRenderOption::roIsAnimation));
  // BeginFile counts up before the first row is asked for, so the count starts one short: for a
  // first frame of 5 it is 4 here.
  FExportFrame = image.BeginFrame() - 1;
  {
    // Also runs when the writer throws. The image is destroyed here, so the reference to it must
    // not be used beyond this scope.
    TScopeExit release([&] {
      FreeCache();
      FExportImage.reset();
    });
    image.Start();
  }
  // The writers drop a file a stop aborted and go on; the frame is not exported.
  if (FExportAborted) throw EExportError(kExportStopped);
  // The file is opened only if one was named and the job is still saving with no stop under way; a
  // stop may arrive after the last row was delivered.
  if (FHeader.Mode == TRenderMode::rmParameters && FHeader.Options.Contains(TRenderOption::roOpenFinished) &&
      !FOpenFileName.empty() && FStatus == TRenderStatus::rsSaving && !FIsStopping && OnOpenFile)
    OnOpenFile(FOpenFileName);
}

// Created at first use without a lock, so the first call must not come from two threads at once.
TWorkerPool& TRenderJob::Workers() {
  if (!FWorkers) FWorkers = std::make_unique<TWorkerPool>(RenderHelperThreads());
  return *FWorkers;
}

void TRenderJob::FreeCache() {
  // Clearing alone would keep the capacity, which can be a whole block of four-byte pixels.
  FCacheData.clear();
  FCacheData.shrink_to_fit();
  FCacheBlock = -1;
  FCacheFrame = -1;
  // Layer -1 stands for the merged image, so the empty cache needs a different value.
  FCacheLayer = -2;
}

// Returns one row of a stored image, from the kept blocks or from a cache of a single block image.
// The pointer is good until a later call loads another block, layer or frame, so callers copy the
// row at once.
const std::uint8_t* TRenderJob::CachedBlockRow(std::int32_t row, std::int32_t layer, std::int32_t bytesPerPixel) {
  if (FIsStopping) {
    FExportAborted = true;
    throw EAbortException(kExportStopped);
  }
  const std::int32_t block = row / FHeader.BlockHeight;
  // The block as it was stored, when it was kept; else read back from its file.
  const std::vector<std::uint8_t>* kept = KeptBlockImage(block, FExportFrame, layer);
  if (!kept && (block != FCacheBlock || FExportFrame != FCacheFrame || layer != FCacheLayer)) {
    // Marked empty before the read: if that throws, the old key would otherwise vouch for a buffer
    // already partly overwritten.
    FCacheBlock = -1;
    // Sized for a full block at four bytes a pixel, which also holds three-byte images and a
    // shorter last block.
    FCacheData.resize(4 * static_cast<std::size_t>(FHeader.WindowWidth) * static_cast<std::size_t>(FHeader.BlockHeight));
    FFiles->ReadFinishedImage(block, FExportFrame, layer, bytesPerPixel, FCacheData.data());
    FCacheBlock = block;
    FCacheFrame = FExportFrame;
    FCacheLayer = layer;
  }
  if (FExportImage) FSaveProgress = static_cast<std::int32_t>(std::nearbyint(FExportImage->Progress() * 100));
  // With blocks of 64 rows, row 130 lies in block 2 at row 2; at 800 pixels of three bytes that is
  // an offset of 4800 bytes.
  return (kept ? kept->data() : FCacheData.data()) + static_cast<std::size_t>(bytesPerPixel) * FHeader.WindowWidth *
                                                         static_cast<std::size_t>(row % FHeader.BlockHeight);
}

// Converts between the pixel size stored and the one the writer wants. The caller's buffer must
// hold four bytes a pixel when transparency is asked for, else three.
void TRenderJob::GetImageLine(std::int32_t row, void* line, bool transparency) {
  const bool stored = FHeader.Settings.SaveTransparency();
  const std::uint8_t* data = CachedBlockRow(row, -1, stored ? 4 : 3);
  auto* out = static_cast<std::uint8_t*>(line);
  if (stored == transparency) {
    std::memcpy(out, data, static_cast<std::size_t>(stored ? 4 : 3) * FHeader.WindowWidth);
  } else if (stored) {
    // The alpha is simply left out; the colours are passed on as stored, not blended with a
    // background.
    for (std::int32_t x = 0; x < FHeader.WindowWidth; ++x) std::copy_n(data + 4 * x, 3, out + 3 * x);
  } else {
    // Stored without alpha: every pixel is opaque.
    for (std::int32_t x = 0; x < FHeader.WindowWidth; ++x) {
      std::copy_n(data + 3 * x, 3, out + 4 * x);
      out[4 * x + 3] = 255;
    }
  }
}

// The index counts normal items only. With the items normal, mask, normal, index 1 is item 2.
// Layer rows are numbered the same way.
TLayerItem& TRenderJob::GetLayer(std::int32_t index) {
  return FFractal->All().GetItem(FFractal->All().GetNormalItem(index));
}

void TRenderJob::GetLayerLine(std::int32_t index, std::int32_t row, void* line) {
  // Layer images are stored with four bytes a pixel whatever the transparency setting, which
  // governs the merged image alone.
  std::memcpy(line, CachedBlockRow(row, index, 4), 4 * static_cast<std::size_t>(FHeader.WindowWidth));
}

void TRenderJob::BeginFile(const std::string& fileName) {
  // Counted even when no file name is given, because the rows that follow are looked up by this
  // frame number.
  ++FExportFrame;
  if (fileName.empty()) return;
  FLog.Log("Saving to " + fileName + ".");
  // Only the first file of an export is remembered for opening when the job is done.
  if (FOpenFileName.empty()) FOpenFileName = fileName;
}

}  // namespace zt
