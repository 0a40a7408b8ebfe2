#include "foundation/streams/ZlibStream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>
#include <future>

#include "foundation/ScopeExit.h"
#include "foundation/threads/WorkerPool.h"

namespace zt {

namespace {

static_assert(sizeof(uLong) == 8, "zlib's byte counters must hold 64-bit positions");

constexpr char kErrorText[] = "error";
constexpr char kInvalidOperation[] = "Invalid stream operation";
constexpr char kTruncated[] = "Unexpected end of compressed data";
constexpr int kWindowBits = 15;      // zlib format: header and checksum
constexpr int kRawWindowBits = -15;  // raw deflate data
constexpr int kMemLevel = 8;
constexpr std::int64_t kSkipBlock = 8192;           // seeking forward reads and discards blocks of this size
constexpr std::int64_t kMaxZlibChunk = 1 << 30;     // zlib counts a single call's bytes in 32 bits
constexpr std::int64_t kCompressGrowStep = 256;
// Deflate codes at most 258 bytes in a little over 2 bits, so a stream inflates to at most about 1032 times
// its size.
constexpr std::int64_t kMaxDeflateRatio = 1032;
constexpr std::int64_t kCompressBufLevel = 9;

int ZlibLevel(TCompressionLevel level) {
  switch (level) {
    case TCompressionLevel::clNone: return Z_NO_COMPRESSION;
    case TCompressionLevel::clFastest: return Z_BEST_SPEED;
    case TCompressionLevel::clDefault: return Z_DEFAULT_COMPRESSION;
    case TCompressionLevel::clMax: return Z_BEST_COMPRESSION;
  }
  return Z_DEFAULT_COMPRESSION;
}

// zlib's allocations come from the ordinary heap; a size that overflows is refused like a failed allocation.
voidpf ZAlloc(voidpf, uInt items, uInt size) {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<std::size_t>(items), static_cast<std::size_t>(size), &bytes)) return nullptr;
  return std::malloc(bytes);
}

void ZFree(voidpf, voidpf address) { std::free(address); }

void InitRecord(z_stream& z) {
  z = z_stream{};
  z.zalloc = ZAlloc;
  z.zfree = ZFree;
}

// Raises E for zlib's negative result codes, and for a needed preset dictionary, which none of our formats uses
// (inflate would otherwise stop making progress).
template <class E>
int Check(int code, const z_stream& z) {
  if (code < 0 || code == Z_NEED_DICT) throw E(kErrorText, z.msg != nullptr ? z.msg : zError(code));
  return code;
}

uInt ChunkOf(std::int64_t count) { return static_cast<uInt>(std::min(count, kMaxZlibChunk)); }

std::int64_t RoundUp(std::int64_t value, std::int64_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

}  // namespace

// ---- TCustomZlibStream ----

TCustomZlibStream::TCustomZlibStream(TStream& stream)
    : FStrm(stream), FStrmPos(stream.Position()), FZRec(std::make_unique<z_stream>()) {
  InitRecord(*FZRec);
}

TCustomZlibStream::~TCustomZlibStream() = default;

void TCustomZlibStream::Progress() {
  if (OnProgress) OnProgress(*this);
}

// ---- TCompressionStream ----

TCompressionStream::TCompressionStream(TCompressionLevel level, TStream& dest) : TCustomZlibStream(dest) {
  z_stream& z = *FZRec;
  z.next_out = FBuffer.data();
  z.avail_out = static_cast<uInt>(kBufferSize);
  Check<ECompressionError>(deflateInit2_(&z, ZlibLevel(level), Z_DEFLATED, kWindowBits, kMemLevel,
                                         Z_DEFAULT_STRATEGY, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))),
                           z);
}

TCompressionStream::~TCompressionStream() {
  // During unwinding the written data is broken anyway: only release zlib.
  if (!FFinished && std::uncaught_exceptions() == 0) {
    try {
      Finish();
    } catch (const std::exception&) {
      // Nothing can be reported from a destructor; callers that must know call Finish.
    }
  }
  if (!FFinished) deflateEnd(FZRec.get());
}

std::int64_t TCompressionStream::Read(void*, std::int64_t) { throw ECompressionError(kInvalidOperation); }

void TCompressionStream::ReturnDestToPosition() {
  if (FStrm.Position() != FStrmPos) FStrm.SetPosition(FStrmPos);
}

void TCompressionStream::FlushFullBuffer() {
  z_stream& z = *FZRec;
  EmitBuffer(FBuffer.data(), kBufferSize - z.avail_out);
  z.next_out = FBuffer.data();
  z.avail_out = static_cast<uInt>(kBufferSize);
  FStrmPos = FStrm.Position();
  Progress();
}

std::int64_t TCompressionStream::Write(const void* buffer, std::int64_t count) {
  if (FFinished) throw ECompressionError(kInvalidOperation);
  if (count <= 0) return 0;
  ReturnDestToPosition();
  z_stream& z = *FZRec;
  auto* next = static_cast<Bytef*>(const_cast<void*>(buffer));  // zlib does not write through next_in
  std::int64_t remaining = count;
  while (remaining > 0 || z.avail_in > 0) {
    if (z.avail_in == 0) {
      z.next_in = next;
      z.avail_in = ChunkOf(remaining);
      next += z.avail_in;
      remaining -= z.avail_in;
    }
    Check<ECompressionError>(deflate(&z, Z_NO_FLUSH), z);
    if (z.avail_out == 0) FlushFullBuffer();
  }
  return count;
}

std::int64_t TCompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (offset != 0 || origin != TSeekOrigin::soCurrent) throw ECompressionError(kInvalidOperation);
  return static_cast<std::int64_t>(FZRec->total_in);
}

void TCompressionStream::Finish() {
  if (FFinished) return;
  FFinished = true;
  z_stream& z = *FZRec;
  TScopeExit end([&] { deflateEnd(&z); });
  ReturnDestToPosition();
  z.next_in = nullptr;
  z.avail_in = 0;
  while (Check<ECompressionError>(deflate(&z, Z_FINISH), z) != Z_STREAM_END) FlushFullBuffer();
  if (z.avail_out < kBufferSize) EmitBuffer(FBuffer.data(), kBufferSize - z.avail_out);
  FStrmPos = FStrm.Position();
}

float TCompressionStream::CompressionRate() const {
  if (FZRec->total_in == 0) return 0;
  return static_cast<float>((1.0 - static_cast<double>(FZRec->total_out) / static_cast<double>(FZRec->total_in)) *
                            100.0);
}

void TCompressionStream::EmitBuffer(std::uint8_t* buffer, std::int64_t count) {
  if (OnWrite) OnWrite(*this, buffer, count);
  FStrm.WriteBuffer(buffer, count);
}

// ---- TParallelCompressionStream ----

namespace {

constexpr std::size_t kDictionarySize = 32768;  // deflate's window
// Pieces that may wait for their turn per thread that deflates: enough to keep every helper busy.
constexpr std::size_t kPiecesPerWorker = 2;
// deflateBound counts the end of a stream; a sync flush adds an empty stored block and the last code's bits.
constexpr std::size_t kFlushMargin = 16;
constexpr int kDefaultLevel = 6;  // what Z_DEFAULT_COMPRESSION stands for

// The two header bytes deflate writes at Level: method 8 with a 32 KiB window, the level's class, the check bits.
std::array<std::uint8_t, 2> ZlibHeader(int level) {
  if (level == Z_DEFAULT_COMPRESSION) level = kDefaultLevel;
  const unsigned levelClass = level < 2 ? 0 : level < kDefaultLevel ? 1 : level == kDefaultLevel ? 2 : 3;
  unsigned header = (Z_DEFLATED + ((kWindowBits - 8) << 4)) << 8 | levelClass << 6;
  header += 31 - header % 31;
  return {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header & 0xFF)};
}

}  // namespace

struct TParallelCompressionStream::TPiece {
  // The dictionary (the data just before the piece), then the piece's own data.
  std::vector<std::uint8_t> Input;
  std::size_t DictionaryLength = 0;
  bool Last = false;
  std::vector<std::uint8_t> Output;
  std::uint32_t Adler = 1;
  // Valid while the piece is a helper's.
  std::future<void> Done;

  std::size_t DataLength() const { return Input.size() - DictionaryLength; }

  // Raw deflate of the data, ended on a byte boundary (or as the last block of the stream).
  void Deflate(int level) {
    z_stream z;
    InitRecord(z);
    Check<ECompressionError>(deflateInit2_(&z, level, Z_DEFLATED, kRawWindowBits, kMemLevel, Z_DEFAULT_STRATEGY,
                                           ZLIB_VERSION, static_cast<int>(sizeof(z_stream))),
                             z);
    TScopeExit end([&] { deflateEnd(&z); });
    if (DictionaryLength > 0)
      Check<ECompressionError>(deflateSetDictionary(&z, Input.data(), static_cast<uInt>(DictionaryLength)), z);
    const auto length = static_cast<uInt>(DataLength());
    z.next_in = Input.data() + DictionaryLength;
    z.avail_in = length;
    Output.resize(deflateBound(&z, length) + kFlushMargin);
    std::size_t produced = 0;
    for (;;) {
      z.next_out = Output.data() + produced;
      z.avail_out = static_cast<uInt>(Output.size() - produced);
      const int code = Check<ECompressionError>(deflate(&z, Last ? Z_FINISH : Z_SYNC_FLUSH), z);
      produced = Output.size() - z.avail_out;
      if (Last ? code == Z_STREAM_END : z.avail_out > 0) break;
      Output.resize(2 * Output.size());
    }
    Output.resize(produced);
    Adler = static_cast<std::uint32_t>(adler32(1, Input.data() + DictionaryLength, length));
  }
};

TParallelCompressionStream::TParallelCompressionStream(TCompressionLevel level, TStream& dest, TWorkerPool* workers)
    : FLevel(ZlibLevel(level)), FDest(dest), FWorkers(workers), FFilling(std::make_unique<TPiece>()) {
  FFilling->Input.reserve(kDictionarySize + kPieceSize);
  FBuffer.reserve(kBufferSize);
  const std::array<std::uint8_t, 2> header = ZlibHeader(FLevel);
  FBuffer.assign(header.begin(), header.end());
}

TParallelCompressionStream::~TParallelCompressionStream() {
  // The helpers work on pieces this stream owns.
  for (const std::unique_ptr<TPiece>& piece : FPending)
    if (piece->Done.valid()) piece->Done.wait();
}

std::int64_t TParallelCompressionStream::Read(void*, std::int64_t) { throw ECompressionError(kInvalidOperation); }

std::int64_t TParallelCompressionStream::Write(const void* buffer, std::int64_t count) {
  if (FFinished) throw ECompressionError(kInvalidOperation);
  const auto* data = static_cast<const std::uint8_t*>(buffer);
  for (std::int64_t left = count; left > 0;) {
    const auto room = static_cast<std::int64_t>(kPieceSize - FFilling->DataLength());
    const std::int64_t part = std::min(left, room);
    FFilling->Input.insert(FFilling->Input.end(), data, data + part);
    data += part;
    left -= part;
    FTotalIn += part;
    if (part == room) SubmitPiece(false);
  }
  return std::max<std::int64_t>(count, 0);
}

std::int64_t TParallelCompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (offset != 0 || origin != TSeekOrigin::soCurrent) throw ECompressionError(kInvalidOperation);
  return FTotalIn;
}

void TParallelCompressionStream::SubmitPiece(bool last) {
  std::unique_ptr<TPiece> piece = std::move(FFilling);
  piece->Last = last;
  if (!last) {
    FFilling = std::make_unique<TPiece>();
    FFilling->Input.reserve(kDictionarySize + kPieceSize);
    const std::size_t keep = std::min(kDictionarySize, piece->Input.size());
    FFilling->Input.assign(piece->Input.end() - static_cast<std::ptrdiff_t>(keep), piece->Input.end());
    FFilling->DictionaryLength = keep;
  }
  const std::int32_t helpers = FWorkers ? FWorkers->Helpers() : 0;
  TPiece& submitted = *piece;
  FPending.push_back(std::move(piece));
  // Every (helpers + 1)-th piece is deflated here, the others by the helpers.
  if (helpers > 0 && FSubmitted % (helpers + 1) != helpers) {
    const int level = FLevel;
    submitted.Done = FWorkers->Post([&submitted, level] { submitted.Deflate(level); });
  } else {
    submitted.Deflate(FLevel);
  }
  ++FSubmitted;
  const std::size_t limit = kPiecesPerWorker * static_cast<std::size_t>(helpers + 1);
  while (!FPending.empty()) {
    std::future<void>& done = FPending.front()->Done;
    const bool ready = !done.valid() || done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (!ready && FPending.size() <= limit) break;
    WriteOldestPiece();
  }
}

void TParallelCompressionStream::WriteOldestPiece() {
  std::unique_ptr<TPiece> piece = std::move(FPending.front());
  FPending.pop_front();
  // Raises what the helper raised.
  if (piece->Done.valid()) piece->Done.get();
  Emit(piece->Output.data(), static_cast<std::int64_t>(piece->Output.size()));
  FAdler = static_cast<std::uint32_t>(
      adler32_combine(FAdler, piece->Adler, static_cast<z_off_t>(piece->DataLength())));
}

void TParallelCompressionStream::Emit(const std::uint8_t* data, std::int64_t count) {
  while (count > 0) {
    const std::int64_t part = std::min(count, kBufferSize - static_cast<std::int64_t>(FBuffer.size()));
    FBuffer.insert(FBuffer.end(), data, data + part);
    data += part;
    count -= part;
    if (static_cast<std::int64_t>(FBuffer.size()) == kBufferSize) EmitBuffer();
  }
}

void TParallelCompressionStream::EmitBuffer() {
  FDest.WriteBuffer(FBuffer.data(), static_cast<std::int64_t>(FBuffer.size()));
  FBuffer.clear();
}

void TParallelCompressionStream::Finish() {
  if (FFinished) return;
  FFinished = true;
  SubmitPiece(true);
  while (!FPending.empty()) WriteOldestPiece();
  const std::uint8_t check[4] = {static_cast<std::uint8_t>(FAdler >> 24), static_cast<std::uint8_t>(FAdler >> 16),
                                 static_cast<std::uint8_t>(FAdler >> 8), static_cast<std::uint8_t>(FAdler)};
  Emit(check, sizeof check);
  if (!FBuffer.empty()) EmitBuffer();
}

// ---- TDecompressionStream ----

TDecompressionStream::TDecompressionStream(TStream& source, bool rawInflate)
    : TCustomZlibStream(source), FStartPos(FStrmPos) {
  z_stream& z = *FZRec;
  z.next_in = FBuffer.data();
  z.avail_in = 0;
  Check<EDecompressionError>(inflateInit2_(&z, rawInflate ? kRawWindowBits : kWindowBits, ZLIB_VERSION,
                                           static_cast<int>(sizeof(z_stream))),
                             z);
}

TDecompressionStream::~TDecompressionStream() { inflateEnd(FZRec.get()); }

std::int64_t TDecompressionStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0 || FEnded) return 0;
  if (FStrm.Position() != FStrmPos) FStrm.SetPosition(FStrmPos);
  z_stream& z = *FZRec;
  auto* next = static_cast<Bytef*>(buffer);
  std::int64_t wanted = count;
  z.avail_out = 0;
  while ((wanted > 0 || z.avail_out > 0) && !FEnded) {
    if (z.avail_out == 0) {
      z.next_out = next;
      z.avail_out = ChunkOf(wanted);
      next += z.avail_out;
      wanted -= z.avail_out;
    }
    if (z.avail_in == 0) {
      const std::int64_t got = FStrm.Read(FBuffer.data(), kBufferSize);
      if (got > 0) {
        z.next_in = FBuffer.data();
        z.avail_in = static_cast<uInt>(got);
        FStrmPos = FStrm.Position();
        Progress();
      }
    }
    // With room for output, only a want of input stops inflate: the source ran out before the end of the
    // compressed data, so no checksum vouches for what came before.
    const int code = inflate(&z, Z_NO_FLUSH);
    if (code == Z_BUF_ERROR) throw EDecompressionError(kErrorText, kTruncated);
    FEnded = Check<EDecompressionError>(code, z) == Z_STREAM_END;
  }
  if (FEnded && z.avail_in > 0) {
    // Hand back what follows the compressed data, so the next reader of the source finds it.
    FStrmPos = FStrm.Seek(-static_cast<std::int64_t>(z.avail_in), TSeekOrigin::soCurrent);
    z.avail_in = 0;
  }
  return count - wanted - z.avail_out;
}

std::int64_t TDecompressionStream::Write(const void*, std::int64_t) {
  throw EDecompressionError(kInvalidOperation);
}

void TDecompressionStream::SkipForward(std::int64_t count) {
  std::array<std::uint8_t, kSkipBlock> discard;
  for (; count > 0; count -= kSkipBlock) ReadBuffer(discard.data(), std::min(count, kSkipBlock));
}

std::int64_t TDecompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  z_stream& z = *FZRec;
  const auto inflated = static_cast<std::int64_t>(z.total_out);
  if (offset == 0 && origin == TSeekOrigin::soBeginning) {
    Check<EDecompressionError>(inflateReset(&z), z);
    z.next_in = FBuffer.data();
    z.avail_in = 0;
    FEnded = false;
    FStrm.SetPosition(FStartPos);
    FStrmPos = FStartPos;
  } else if (offset >= 0 && origin == TSeekOrigin::soCurrent) {
    SkipForward(offset);
  } else if (origin == TSeekOrigin::soBeginning && offset > inflated) {
    SkipForward(offset - inflated);
  } else {
    throw EDecompressionError(kInvalidOperation);
  }
  return static_cast<std::int64_t>(z.total_out);
}

// ---- Whole buffers ----

namespace {

// Runs one deflate or inflate over a whole input, growing the output through grow() whenever it fills, until
// step() reports the stream end. Ends the zlib stream in every case through end().
template <class E, class Step, class Grow, class End>
std::vector<std::uint8_t> RunWholeBuffer(z_stream& z, const void* inBuf, std::int64_t inBytes,
                                         std::int64_t firstSize, Step step, Grow grow, End end) {
  std::vector<std::uint8_t> out;
  {
    TScopeExit endOnFailure([&] { end(); });
    out.resize(static_cast<std::size_t>(firstSize));
    auto* next = static_cast<Bytef*>(const_cast<void*>(inBuf));
    std::int64_t remaining = inBytes;
    std::int64_t produced = 0;
    for (;;) {
      if (z.avail_in == 0 && remaining > 0) {
        z.next_in = next;
        z.avail_in = ChunkOf(remaining);
        next += z.avail_in;
        remaining -= z.avail_in;
      }
      if (produced == static_cast<std::int64_t>(out.size())) out.resize(static_cast<std::size_t>(grow(produced)));
      z.next_out = out.data() + produced;
      z.avail_out = ChunkOf(static_cast<std::int64_t>(out.size()) - produced);
      const uInt before = z.avail_out;
      const int code = Check<E>(step(remaining == 0), z);
      produced += before - z.avail_out;
      if (code == Z_STREAM_END) break;
    }
    out.resize(static_cast<std::size_t>(produced));
    out.shrink_to_fit();
    endOnFailure.Release();
  }
  Check<E>(end(), z);
  return out;
}

}  // namespace

std::vector<std::uint8_t> CompressBuf(const void* inBuf, std::int64_t inBytes) {
  z_stream z;
  InitRecord(z);
  Check<ECompressionError>(deflateInit2_(&z, kCompressBufLevel, Z_DEFLATED, kWindowBits, kMemLevel,
                                         Z_DEFAULT_STRATEGY, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))),
                           z);
  const std::int64_t first = RoundUp(inBytes + inBytes / 10 + 12, kCompressGrowStep);
  return RunWholeBuffer<ECompressionError>(
      z, inBuf, inBytes, first, [&](bool lastInput) { return deflate(&z, lastInput ? Z_FINISH : Z_NO_FLUSH); },
      [](std::int64_t size) { return size + kCompressGrowStep; }, [&] { return deflateEnd(&z); });
}

std::vector<std::uint8_t> DecompressBuf(const void* inBuf, std::int64_t inBytes, std::int64_t outEstimate,
                                        std::int64_t maxOutBytes) {
  z_stream z;
  InitRecord(z);
  Check<EDecompressionError>(inflateInit2_(&z, kWindowBits, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))), z);
  const std::int64_t step = std::max<std::int64_t>(RoundUp(inBytes, kCompressGrowStep), kCompressGrowStep);
  // One byte beyond the limit is room enough to notice that the data inflates to more.
  maxOutBytes = std::max<std::int64_t>(maxOutBytes, 0);
  const std::int64_t capacity = maxOutBytes == kUnlimitedOutput ? kUnlimitedOutput : maxOutBytes + 1;
  // The estimate is a hint from outside: never allocate more at first than the input can inflate to.
  const std::int64_t mostInflated = std::min(inBytes, kUnlimitedOutput / kMaxDeflateRatio) * kMaxDeflateRatio + step;
  const std::int64_t first = std::min({outEstimate > 0 ? outEstimate : step, capacity, mostInflated});
  auto grow = [&](std::int64_t size) {
    if (size >= capacity) throw EDecompressionError("Decompressed data exceeds the expected size");
    // Grow geometrically: growing by a fixed step makes large outputs quadratic.
    return std::min(size + std::max(step, size), capacity);
  };
  auto out = RunWholeBuffer<EDecompressionError>(
      z, inBuf, inBytes, first, [&](bool) { return inflate(&z, Z_NO_FLUSH); }, grow, [&] { return inflateEnd(&z); });
  if (static_cast<std::int64_t>(out.size()) > maxOutBytes)
    throw EDecompressionError("Decompressed data exceeds the expected size");
  if (static_cast<std::int64_t>(z.total_in) != inBytes)
    throw EDecompressionError("Data follows the end of the compressed stream");
  return out;
}

}  // namespace zt
