#pragma once
// Writes 8-bit RGB or RGBA PNG files line by line: the signature, IHDR, gAMA, pHYs, the five text chunks
// (Title, Author, Creation Time, Software, Comment, also when empty), the image data in IDAT chunks of at most
// kMaxDataChunkLength bytes, and IEND. Lines are stored unfiltered and compressed at zlib's best level, in pieces
// that helper threads may deflate side by side (TParallelCompressionStream: the file's bytes are the same with
// helpers or without).

#include "foundation/streams/Stream.h"
#include "foundation/TextConversion.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zt {

class TParallelCompressionStream;
class TWorkerPool;

struct TPNGWriteSettings {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  // Texts in UTF-8.
  std::string Author;
  std::string Comments;
  std::string Title;
  std::optional<TDateTime> Created;  // the time of writing when not given
  double Gamma = 2.2;
  double Resolution = 72;         // dots per inch
  bool SaveTransparency = false;  // RGBA instead of RGB
  // Helpers that deflate beside the writing thread (nullptr: it deflates alone); they must outlive the writer.
  TWorkerPool* Workers = nullptr;
};

class TPNGWriter {
 public:
  static constexpr std::int64_t kMaxDataChunkLength = 131072;

  // Writes everything up to the image data; the stream stays the caller's. Raises EImageError for an empty
  // image, a gamma that is not positive or a resolution that does not fit the format.
  TPNGWriter(TStream& stream, const TPNGWriteSettings& settings);
  TPNGWriter(const TPNGWriter&) = delete;
  TPNGWriter& operator=(const TPNGWriter&) = delete;
  // Without Finish the file stays incomplete.
  ~TPNGWriter();

  // Adds one line: Width pixels of 3 bytes (red, green, blue) or, with SaveTransparency, 4 bytes (red, green,
  // blue, alpha). More than Height lines raise EWriteError.
  void WriteLine(const void* data);
  // Ends the image data and writes IEND. Raises EWriteError when fewer than Height lines were written, and
  // what the stream raises.
  void Finish();

 private:
  class TDataChunkStream;

  void WriteHeaderChunks();
  void WriteTextChunk(const std::string& keyword, const std::string& text);

  std::unique_ptr<TDataChunkStream> FChunks;
  std::unique_ptr<TParallelCompressionStream> FCompressor;
  std::vector<std::uint8_t> FLine;  // filter byte and samples of one line
  std::int32_t FLinesWritten = 0;
  TStream& FStream;
  TPNGWriteSettings FSettings;
};

}  // namespace zt
