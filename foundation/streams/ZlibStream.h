#pragma once
// Compression streams over zlib: every compressed byte the program writes or reads passes through here.
// TCompressionStream deflates what is written into it and passes the compressed bytes on to a destination
// stream; TDecompressionStream pulls compressed bytes from a source stream and inflates them;
// TParallelCompressionStream deflates on helper threads. None owns the stream it works on. CompressBuf and
// DecompressBuf do the same for whole buffers. Positions are 64-bit. A stream object belongs to one thread at a
// time.

#include "foundation/streams/Stream.h"

#include <array>
#include <cstdint>
#include <deque>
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

class TWorkerPool;

// A compression stream whose data helper threads deflate side by side. The data is cut into pieces of kPieceSize
// bytes; each piece is deflated with the 32 KiB before it as its dictionary and ends on a byte boundary, and the
// pieces follow one another under one zlib header and one Adler-32 checksum: one ordinary zlib stream, which any
// inflater reads whole. Its bytes depend only on the data and the level, never on the number of helpers or on how
// the data was cut into writes; since matches reach back 32 KiB across the pieces' starts too, the data compresses
// nearly as well as through TCompressionStream (whose bytes differ).
//
// The compressed bytes go to the destination in order, in blocks of kBufferSize, from the writing thread; at most
// a few pieces per helper wait for their turn.
class TParallelCompressionStream : public TStream {
 public:
  static constexpr std::int64_t kPieceSize = 131072;
  static constexpr std::int64_t kBufferSize = TCustomZlibStream::kBufferSize;

  // Workers: the helpers that deflate pieces beside the writing thread, which deflates its share itself (nullptr:
  // the writing thread deflates every piece). They must outlive the stream.
  TParallelCompressionStream(TCompressionLevel level, TStream& dest, TWorkerPool* workers = nullptr);
  // Waits for the pieces being deflated. Without Finish the compressed data stays incomplete.
  ~TParallelCompressionStream() override;
  TParallelCompressionStream(const TParallelCompressionStream&) = delete;
  TParallelCompressionStream& operator=(const TParallelCompressionStream&) = delete;

  std::int64_t Read(void* buffer, std::int64_t count) override;  // raises "Invalid stream operation"
  // A helper's failure to deflate raises here or in Finish.
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // Only Seek(0, soCurrent): the number of uncompressed bytes written so far.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  // Deflates what is left, writes the end of the compressed data to the destination; raises on failure.
  // Writing afterwards raises "Invalid stream operation".
  void Finish();

 private:
  struct TPiece;

  // Hands the piece being filled to a helper (or deflates it here), and writes out the pieces done in order.
  void SubmitPiece(bool last);
  void WriteOldestPiece();
  void Emit(const std::uint8_t* data, std::int64_t count);
  void EmitBuffer();

  int FLevel;
  TStream& FDest;
  TWorkerPool* FWorkers;
  std::unique_ptr<TPiece> FFilling;
  std::deque<std::unique_ptr<TPiece>> FPending;
  std::int64_t FSubmitted = 0;  // pieces handed on so far
  std::int64_t FTotalIn = 0;
  std::uint32_t FAdler = 1;
  std::vector<std::uint8_t> FBuffer;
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
