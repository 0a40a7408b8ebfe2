#pragma once
// Compression streams over zlib: every compressed byte the program writes or reads passes through here.
// TCompressionStream deflates what is written into it and passes the compressed bytes on to a destination
// stream; TDecompressionStream pulls compressed bytes from a source stream and inflates them. Neither owns the
// stream it works on. CompressBuf and DecompressBuf do the same for whole buffers. Positions are 64-bit.
// A stream object belongs to one thread at a time.

#include "foundation/streams/Stream.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct z_stream_s;

namespace zt {

class EZlibError : public std::runtime_error {
 public:
  // message is the text shown to the user; detail is zlib's own explanation, when it gave one.
  EZlibError(const std::string& message, std::string detail = {})
      : std::runtime_error(message), FDetail(std::move(detail)) {}
  const std::string& Detail() const { return FDetail; }

 private:
  std::string FDetail;
};
class ECompressionError : public EZlibError {
 public:
  using EZlibError::EZlibError;
};
class EDecompressionError : public EZlibError {
 public:
  using EZlibError::EZlibError;
};

// zlib levels 0, 1, zlib's default and 9.
enum class TCompressionLevel { clNone, clFastest, clDefault, clMax };

class TCustomZlibStream : public TStream {
 public:
  static constexpr std::int64_t kBufferSize = 131072;

  ~TCustomZlibStream() override;

  // Fired whenever a block of kBufferSize bytes went to or came from the underlying stream.
  std::function<void(TCustomZlibStream& sender)> OnProgress;

 protected:
  explicit TCustomZlibStream(TStream& stream);
  virtual void Progress();

  TStream& FStrm;           // destination or source, not owned
  std::int64_t FStrmPos;    // where this stream last left FStrm
  std::unique_ptr<z_stream_s> FZRec;
  std::array<std::uint8_t, kBufferSize> FBuffer;
};

class TCompressionStream : public TCustomZlibStream {
 public:
  TCompressionStream(TCompressionLevel level, TStream& dest);
  // Finishes the compressed data when Finish was not called; a failure there cannot be reported from a
  // destructor, so callers that must know call Finish themselves.
  ~TCompressionStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;  // raises "Invalid stream operation"
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // Only Seek(0, soCurrent): the number of uncompressed bytes written so far.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  // Writes the end of the compressed data to the destination and ends deflation; raises on failure.
  // Writing afterwards raises "Invalid stream operation".
  void Finish();
  // 0 when nothing was written, otherwise (1 - compressed / uncompressed) * 100.
  float CompressionRate() const;

  // May change the compressed bytes in place before they are written to the destination.
  std::function<void(TCompressionStream& sender, std::uint8_t* buffer, std::int64_t count)> OnWrite;

 protected:
  virtual void EmitBuffer(std::uint8_t* buffer, std::int64_t count);

 private:
  void ReturnDestToPosition();
  void FlushFullBuffer();

  bool FFinished = false;
};

class TDecompressionStream : public TCustomZlibStream {
 public:
  // rawInflate reads raw deflate data (as inside ZIP archives) instead of the zlib format.
  explicit TDecompressionStream(TStream& source, bool rawInflate = false);
  ~TDecompressionStream() override;

  // Returns fewer bytes than asked only at the end of the compressed data; corrupt data, and a source that runs
  // out before that end, raise EDecompressionError. After the end, the source stands right after the compressed
  // data.
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;  // raises "Invalid stream operation"
  // Returns the number of bytes inflated so far. Seek(0, soBeginning) starts again from where the compressed
  // data began in the source; forward seeks read and discard; anything else raises "Invalid stream operation".
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

 private:
  void SkipForward(std::int64_t count);

  std::int64_t FStartPos;  // where the compressed data begins in the source
  bool FEnded = false;
};

// Deflates inBytes bytes at level 9 into a new buffer of exactly the compressed size.
std::vector<std::uint8_t> CompressBuf(const void* inBuf, std::int64_t inBytes);

// Inflates a whole zlib stream. outEstimate (0: unknown) sizes the first allocation, never beyond what the
// input can inflate to. The result may not grow beyond maxOutBytes: a stream that inflates to more raises
// EDecompressionError, so crafted data cannot exhaust memory; callers that cannot know a limit pass
// kUnlimitedOutput. Truncated or corrupt data, and bytes after the end of the stream, raise EDecompressionError.
constexpr std::int64_t kUnlimitedOutput = INT64_MAX;
std::vector<std::uint8_t> DecompressBuf(const void* inBuf, std::int64_t inBytes, std::int64_t outEstimate,
                                        std::int64_t maxOutBytes);

}  // namespace zt
