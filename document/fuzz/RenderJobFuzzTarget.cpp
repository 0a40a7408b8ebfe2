/*
 * Cuts the input into six parts, writes them as the files of one job and reads them back through
 * TRenderJobFiles. The header comes first because the block and layer readers take their sizes
 * from it; without a readable header the input ends there. The block files are read before and
 * after a frame is dropped from them, and the job files are deleted at both ends of a run.
 */
#include "document/fuzz/RenderJobFuzzTarget.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/RenderJobFiles.h"
#include "engine/LayerImage.h"
#include "foundation/streams/Stream.h"
#include "foundation/fuzz/FuzzCheck.h"
#include "foundation/fuzz/FuzzScratchFolder.h"

namespace zt {
namespace {

constexpr std::int32_t kJobId = 7;
// 16 MiB, the most memory one image may take here; a 2048 x 2048 window at 4 bytes a pixel reaches
// it exactly and is still read.
constexpr std::int64_t kMaxImageBytes = std::int64_t{1} << 24;

const std::string& Folder() {
  static const TFuzzScratchFolder scratch("zt_render_fuzz");
  static const std::string folder = scratch.Path().string() + "/";
  return folder;
}

// The next part of the input: a 16-bit length and that many bytes, or (Last) everything left.
std::string Part(const std::uint8_t*& data, std::size_t& size, bool last) {
  // The bytes 2C 01 ask for 0x012C = 300 bytes; if only 10 follow, the part is those 10. A single
  // leftover byte is no length: it gives an empty part and stays in place for the last part to
  // take.
  std::size_t length = size;
  if (!last) {
    if (size < 2) return {};
    length = std::min<std::size_t>(size - 2, data[0] | data[1] << 8);
    data += 2;
    size -= 2;
  }
  std::string part(reinterpret_cast<const char*>(data), length);
  data += length;
  size -= length;
  return part;
}

std::vector<std::uint8_t> Saved(const TRenderJobHeader& header) {
  TMemoryStream stream;
  header.SaveToStream(stream);
  return stream.Bytes();
}

void ReadBlocks(const TRenderJobFiles& files, const TRenderJobHeader& header) {
  const TRenderResumePoint point = files.ScanResumePoint();
  FuzzCheck(point.BlockIndex >= 0 && (header.BlockCount == 0 || point.BlockIndex < header.BlockCount));
  // EndFrame + 1 is allowed: it is the index just past the last frame.
  FuzzCheck(point.FrameIndex >= header.BeginFrame && point.FrameIndex <= header.EndFrame + 1);
  for (std::int32_t block = 0; block < std::min(header.BlockCount, 2); ++block) {
    TRenderBlockRecord record;
    if (auto state = files.OpenBlockState(block, header.BeginFrame, record))
      FuzzCheck(record.Size >= TRenderBlockRecord::kSize && record.State != TRenderBlockState::bsFinished);
    // The 64-bit factor comes first so that the whole product is computed in 64 bits, whatever
    // sizes the header claims.
    const std::int64_t bytes = std::int64_t{4} * header.WindowWidth * header.BlockRows(block);
    if (bytes > kMaxImageBytes) continue;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(bytes));
    // Layer -1 is read with 3 and layer 0 with 4; the buffer has 4 bytes a pixel and serves both.
    // Each layer has its own try, so a failure in one still lets the other be read.
    for (std::int32_t layer : {-1, 0}) try {
        files.ReadFinishedImage(block, header.BeginFrame, layer, layer < 0 ? 3 : 4, image.data());
      } catch (const std::exception&) {
        // ERenderError, or what the stream or the inflation raised
      }
  }
}

// The single-layer files of block 0 and item 0, read into an image of a block as the job reads them.
void ReadLayers(const TRenderJobFiles& files, const TRenderJobHeader& header) {
  TDateTime elapsed = 0;
  const std::int32_t item = files.ScanPostProcessItem(elapsed);
  FuzzCheck(item >= 0 && item <= TRenderJobFiles::kMaxItems);
  // Without blocks there is no block 0 whose rows could be asked for below.
  if (header.BlockCount == 0) return;
  const TRect rows{0, 0, header.WindowWidth, header.BlockRows(0)};
  const TRect window{0, 0, header.WindowWidth, header.WindowHeight};
  // Counts 16 bytes a pixel for an image one pixel larger than the window each way, so a 1023 x
  // 1023 window just fits the limit.
  if (std::int64_t{16} * (header.WindowWidth + 1) * (header.WindowHeight + 1) > kMaxImageBytes) return;
  TLayerImage image;
  image.SetFormat(TLayerImageFormat::lfFloatColor);
  image.Resize(header.WindowWidth + 1, header.WindowHeight + 1);
  // The rectangle is captured by value because the returned loader runs after the parameter r is
  // gone; the image is shared by reference.
  auto into = [&image](const TRect& r) { return [&image, r](TStream& stream) { image.LoadImageBufferFromStream(stream, r); }; };
  // Tries item 0 of 1, then items 0 and 1 of 2, so the same files are read under differing item
  // counts.
  for (std::int32_t items : {1, 2})
    for (std::int32_t i = 0; i < items; ++i) {
      try {
        files.LoadLayerBlock(0, i, items, into(rows));
      } catch (const std::exception&) {
      }
      try {
        files.LoadPostProcessBlock(0, i, items, into(rows));
      } catch (const std::exception&) {
      }
    }
  try {
    files.LoadPostProcessLayer(0, into(window));
  } catch (const std::exception&) {
  }
}

}  // namespace

int FuzzRenderJobFiles(const std::uint8_t* data, std::size_t size) {
  TRenderJobHeader header;
  TRenderJobFiles files(Folder(), kJobId, header);
  // Files of an earlier input must go first, since an empty part among the last three writes no
  // file and would leave the old one standing.
  files.DeleteJobFiles();
  // The header, blocks 0 and 1, block 0's post-processing and layer-block files, item 0's post-processing file.
  const std::uint32_t numbers[6] = {TRenderJobFiles::kHeaderFileNumber, 0, 1, TRenderJobFiles::kPostProcessBlockFileBase,
                                    TRenderJobFiles::kLayerBlockFileBase, TRenderJobFiles::kPostProcessLayerFileBase};
  for (int i = 0; i < 6; ++i) {
    const std::string part = Part(data, size, i == 5);
    // The stream is a temporary, so the file is closed at the end of this statement and complete
    // before it is read.
    if (i < 3 || !part.empty()) std::ofstream(files.JobFileName(numbers[i]), std::ios::binary) << part;
  }
  try {
    TRenderJobFiles::LoadHeader(files.JobFileName(TRenderJobFiles::kHeaderFileNumber), header);
  } catch (const std::exception&) {
    files.DeleteJobFiles();
    return 0;
  }
  // What was read is written again exactly so.
  const std::vector<std::uint8_t> bytes = Saved(header);
  TMemoryStream again;
  again.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Writing left the position at the end; loading has to start from the first byte.
  again.SetPosition(0);
  TRenderJobHeader copy;
  copy.LoadFromStream(again);
  FuzzCheck(Saved(copy) == bytes);

  ReadBlocks(files, header);
  try {
    // A drop that fails is accepted too, and the blocks are then read again in whatever state it
    // left them.
    files.DeleteFrameBlocks(header.BeginFrame);
  } catch (const std::exception&) {
    // a block file that is not one
  }
  ReadBlocks(files, header);
  ReadLayers(files, header);
  files.DeleteJobFiles();
  return 0;
}

}  // namespace zt
