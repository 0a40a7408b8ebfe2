#pragma once
// A RIFF AVI file with one video stream, written forward into a seekable stream: the headers ('avih', 'strh',
// 'strf'), the frames in 'movi', the legacy 'idx1' index of the first RIFF part, and the OpenDML indexes (a
// standard index 'ix00' closing every 'movi' list, the super index 'indx' over them, 'dmlh' with the frame
// count), so that files beyond 1 GiB continue in 'AVIX' parts. Sizes are patched when the file is finished.
// One writer per file, used by one thread.

#include <cstdint>
#include <vector>

#include "foundation/streams/Stream.h"

namespace zt {

struct TAVIStreamInfo {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint32_t Handler = 0;      // four-character code of the compressor, 0 uncompressed
  std::uint32_t Compression = 0;  // of the frame format ('strf'): 0 for bottom-up RGB
  std::uint32_t Scale = 1;        // frames per second is Rate / Scale
  std::uint32_t Rate = 0;
  std::uint32_t SuggestedBufferSize = 0;  // the largest frame; 0 finds it while writing
  std::uint32_t Quality = 0;              // 0..10000
  std::uint32_t ImageSize = 0;            // of the frame format
  std::uint32_t PixelsPerMetre = 0;
};

class TAVIFileWriter {
 public:
  // A RIFF part ends before it would grow beyond this.
  static constexpr std::int64_t kRiffPartLimit = std::int64_t{1} << 30;
  // Entries reserved in the super index: each stands for one RIFF part.
  static constexpr std::uint32_t kSuperIndexEntries = 256;

  // Writes the headers; the stream stays the caller's and must be seekable.
  TAVIFileWriter(TStream& output, const TAVIStreamInfo& info);
  TAVIFileWriter(const TAVIFileWriter&) = delete;
  TAVIFileWriter& operator=(const TAVIFileWriter&) = delete;

  // Adds one frame; a frame that is not a key frame depends on the ones before it. Raises EStreamError when the
  // stream fails, or when the file would need more parts than the super index holds.
  void AddFrame(const void* data, std::uint32_t size, bool keyFrame);
  // Closes the open part and writes the indexes and the frame counts into the headers.
  void Finish();

 private:
  struct TFrameEntry {
    std::int64_t Offset;  // of the frame's data
    std::uint32_t Size;
    bool KeyFrame;
  };
  struct TPart {
    std::int64_t Start;      // of the part's 'RIFF'
    std::int64_t MoviStart;  // of the 'movi' list's 'LIST'
  };

  void BeginPart(bool first);
  void EndPart();
  void WriteHeaders();
  void WriteChunkHeader(const char* id, std::uint32_t size);
  void PatchSize(std::int64_t chunkStart);

  TStream& FOutput;
  TAVIStreamInfo FInfo;
  const char* FChunkId;
  std::vector<TFrameEntry> FPartFrames;  // of the open part, for its indexes
  std::uint32_t FFirstPartFrameCount = 0;
  TPart FPart{};
  bool FFirstPart = true;
  std::uint32_t FTotalFrames = 0;
  std::uint32_t FMaxFrameSize = 0;
  std::int64_t FAvihFramesPosition = 0;  // avih's total frames (of the first part)
  std::int64_t FAvihBufferPosition = 0;
  std::int64_t FStrhLengthPosition = 0;
  std::int64_t FStrhBufferPosition = 0;
  std::int64_t FSuperIndexPosition = 0;  // of the 'indx' chunk
  std::int64_t FDmlhFramesPosition = 0;
  std::vector<std::int64_t> FIndexChunks;  // position, size and frames of each part's 'ix00'
  std::vector<std::uint32_t> FIndexSizes;
  std::vector<std::uint32_t> FIndexDurations;
};

}  // namespace zt
