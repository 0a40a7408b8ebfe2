/*
 * Checks zlib compression and decompression streams, the buffer functions and the parallel
 * compressor, with Python's zlib as an independent partner in both directions. Payload makes
 * repeatable data, and Compress, CompressInPieces and Decompress carry it through memory streams.
 * A compressor must be finished, by Finish or its destructor, before its destination is complete.
 * A decompressor starts where its source stands and leaves it right after the compressed data. The
 * rest covers damaged input, output limits, far file positions, events and failing destinations.
 */
#include "foundation/streams/ZlibStream.h"

#include "foundation/streams/Checksum.h"
#include "foundation/threads/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace zt::zlib_stream {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Compressible but not trivial: text-like runs with a slowly changing pattern.
TBytes Payload(std::size_t n, unsigned seed = 1) {
  TBytes v(n);
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < n; ++i) {
    // A fixed pseudo-random sequence: the same size and seed give the same bytes in every run, so
    // results can be compared.
    x = x * 1103515245u + 12345u;
    // Roughly one byte in seven is noise; the others are a letter that moves on every seven
    // positions. With seed 1 the letter is 'b' for indexes 0 to 6 and 'c' for 7 to 13.
    v[i] = static_cast<std::uint8_t>((x >> 16) % 7 == 0 ? (x >> 8) : 'a' + (i / 7 + seed) % 26);
  }
  return v;
}

TBytes Compress(const TBytes& data, TCompressionLevel level) {
  TMemoryStream dest;
  {
    TCompressionStream z(level, dest);
    z.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    z.Finish();
  }
  // Read after the block, when the compressor is finished and gone.
  return dest.Bytes();
}

TBytes ReadAll(TStream& s) {
  TBytes out;
  std::uint8_t block[5000];
  // Reads until Read returns 0. A short count is normal and only that many bytes are taken; errors
  // pass on to the caller.
  for (std::int64_t n; (n = s.Read(block, sizeof block)) > 0;) out.insert(out.end(), block, block + n);
  return out;
}

TBytes Decompress(const TBytes& data, bool raw = false) {
  TMemoryStream source;
  source.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  // Writing left the position at the end, where the decompressor would find nothing.
  source.SetPosition(0);
  TDecompressionStream z(source, raw);
  return ReadAll(z);
}

// Files of one test in the temp folder, removed at the end.
class TempFiles {
 public:
  std::string Name(const std::string& tag) {
    auto path = std::filesystem::temp_directory_path() / ("zt_zlib_" + std::to_string(::getpid()) + "_" + tag);
    // Noted before the file exists. A file that was never created does no harm, since the result
    // of remove is ignored.
    FNames.push_back(path.string());
    return path.string();
  }
  ~TempFiles() {
    for (const auto& n : FNames) std::remove(n.c_str());
  }

 private:
  std::vector<std::string> FNames;
};

void WriteFile(const std::string& name, const TBytes& data) {
  // The temporary stream closes at the end of the statement, so the file is complete before
  // another process opens it.
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                              static_cast<std::streamsize>(data.size()));
}

TBytes ReadFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(f), {});
}

// Runs Debian's Python with the code, which reads sys.argv[1] and writes sys.argv[2]: the independent zlib.
TBytes RunPython(const std::string& code, const TBytes& input) {
  // Destroyed after the return value is built, so the output is read before its file goes.
  TempFiles files;
  const std::string script = files.Name("script.py");
  const std::string in = files.Name("in.bin");
  const std::string out = files.Name("out.bin");
  // The snippet finds the input in "data" and must leave bytes in "result".
  std::ofstream(script) << "import sys, zlib\ndata = open(sys.argv[1], 'rb').read()\n"
                        << code << "\nopen(sys.argv[2], 'wb').write(result)\n";
  WriteFile(in, input);
  const std::string command = "/usr/bin/python3 " + script + " " + in + " " + out;
  // EXPECT rather than ASSERT, as ASSERT cannot be used in a function that returns a value. After
  // a failure the output file may be missing, and the result is then empty.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadFile(out);
}

TEST(ZlibStream, PythonReadsWhatWeCompressAtEveryLevel) {
  for (auto level : {TCompressionLevel::clNone, TCompressionLevel::clFastest, TCompressionLevel::clDefault,
                     TCompressionLevel::clMax}) {
    for (std::size_t size : {0u, 1u, 1000u, 400000u}) {
      const TBytes data = Payload(size);
      EXPECT_EQ(RunPython("result = zlib.decompress(data)", Compress(data, level)), data)
          << static_cast<int>(level) << " " << size;
    }
  }
}

TEST(ZlibStream, WeReadWhatPythonCompresses) {
  const TBytes data = Payload(300000, 7);
  for (const char* code : {"result = zlib.compress(data, 0)", "result = zlib.compress(data, 1)",
                           "result = zlib.compress(data, 9)"})
    EXPECT_EQ(Decompress(RunPython(code, data)), data) << code;
  // Negative window bits make Python write bare deflate data without zlib header and checksum,
  // hence the raw flag below.
  const TBytes raw = RunPython("c = zlib.compressobj(6, zlib.DEFLATED, -15)\nresult = c.compress(data) + c.flush()",
                               data);
  EXPECT_EQ(Decompress(raw, true), data);
  EXPECT_EQ(Decompress(RunPython("result = zlib.compress(b'')", {})), TBytes{});
}

// Several streams in one source, each followed by whatever comes next: every reader stops right after its data.
TEST(ZlibStream, ConcatenatedStreamsLeaveTheSourceAfterEachOne) {
  const TBytes first = Payload(200000, 1);
  const TBytes second = Payload(70, 2);
  // 200070 bytes come in, so the first stream holds 200000 of them and the second the last 70.
  TBytes joined = RunPython(
      "half = len(data) - 70\nresult = zlib.compress(data[:half]) + zlib.compress(data[half:]) + b'TAIL'",
      [&] {
        TBytes both = first;
        both.insert(both.end(), second.begin(), second.end());
        return both;
      }());
  TMemoryStream source;
  source.WriteBuffer(joined.data(), static_cast<std::int64_t>(joined.size()));
  source.SetPosition(0);
  {
    TDecompressionStream z(source);
    EXPECT_EQ(ReadAll(z), first);
  }
  {
    // Starts wherever the first reader left the source; a reader that kept bytes it had read ahead
    // would spoil this one.
    TDecompressionStream z(source);
    EXPECT_EQ(ReadAll(z), second);
  }
  char tail[5] = {};
  // Asks for one byte more than is left, which proves that nothing but the tail remains and keeps
  // the fifth byte as terminator.
  EXPECT_EQ(source.Read(tail, 5), 4);
  EXPECT_STREQ(tail, "TAIL");
}

TEST(ZlibStream, EmptyCompressionStreamIsAValidZlibStream) {
  TMemoryStream dest;
  { TCompressionStream z(TCompressionLevel::clDefault, dest); }  // finished by the destructor
  // Even without data, a header and a checksum have to be written.
  EXPECT_GT(dest.Size(), 0);
  EXPECT_EQ(RunPython("result = zlib.decompress(data)", dest.Bytes()), TBytes{});
  EXPECT_EQ(Decompress(dest.Bytes()), TBytes{});
}

TEST(ZlibStream, OneByteAtATimeGivesTheSameBytes) {
  const TBytes data = Payload(20000);
  TMemoryStream dest;
  {
    TCompressionStream z(TCompressionLevel::clDefault, dest);
    for (std::uint8_t b : data) z.WriteBuffer(&b, 1);
  }
  // How the input is split into writes must not show in the output.
  EXPECT_EQ(dest.Bytes(), Compress(data, TCompressionLevel::clDefault));
}

TEST(ZlibStream, CompressionRateAndPosition) {
  TMemoryStream dest;
  TCompressionStream z(TCompressionLevel::clDefault, dest);
  // Nothing has been written, so there is no size to compare with and the rate is defined as 0.
  EXPECT_EQ(z.CompressionRate(), 0.0f);
  const TBytes zeros(1000, 0);
  z.WriteBuffer(zeros.data(), 1000);
  EXPECT_EQ(z.Position(), 1000);
  z.Finish();
  // The rate is the percentage saved: above 95 means that 1000 zeros take fewer than 50 bytes.
  EXPECT_GT(z.CompressionRate(), 95.0f);
}

TEST(ZlibStream, InvalidOperationsRaise) {
  TMemoryStream mem;
  TCompressionStream c(TCompressionLevel::clDefault, mem);
  std::uint8_t b = 0;
  EXPECT_THROW(c.Read(&b, 1), ECompressionError);
  EXPECT_THROW(c.Seek(1, TSeekOrigin::soCurrent), ECompressionError);
  // Raises although the stream already stands at 0, so no seek from the beginning works, not even
  // one that would not move.
  EXPECT_THROW(c.Seek(0, TSeekOrigin::soBeginning), ECompressionError);
  c.Finish();
  EXPECT_THROW(c.Write(&b, 1), ECompressionError);

  TDecompressionStream d(mem);
  EXPECT_THROW(d.Write(&b, 1), EDecompressionError);
  try {
    // Seeking from the end is refused, even with offset 0.
    d.Seek(0, TSeekOrigin::soEnd);
    FAIL();
  } catch (const EDecompressionError& e) {
    EXPECT_STREQ(e.what(), "Invalid stream operation");
  }
}

TEST(ZlibStream, SeekingForwardReadsAndBackwardsRaises) {
  const TBytes data = Payload(300000);
  const TBytes packed = Compress(data, TCompressionLevel::clDefault);
  TMemoryStream source;
  source.WriteBuffer("HEADER", 6);  // the compressed data does not start the source
  source.WriteBuffer(packed.data(), static_cast<std::int64_t>(packed.size()));
  source.SetPosition(6);
  TDecompressionStream z(source);
  // Moves forward by inflating and discarding. Positions count inflated bytes from the start of
  // the compressed data, so the 6 header bytes do not count.
  EXPECT_EQ(z.Seek(100000, TSeekOrigin::soCurrent), 100000);
  std::uint8_t got[16];
  z.ReadBuffer(got, 16);
  EXPECT_TRUE(std::equal(got, got + 16, data.begin() + 100000));
  EXPECT_EQ(z.Seek(200000, TSeekOrigin::soBeginning), 200000);
  EXPECT_THROW(z.Seek(-1, TSeekOrigin::soCurrent), EDecompressionError);
  // The stream already stands at 200000. A target counted from the beginning must lie ahead of the
  // position, so even the current one raises; only 0 is allowed behind it.
  EXPECT_THROW(z.Seek(200000, TSeekOrigin::soBeginning), EDecompressionError);
  EXPECT_THROW(z.Seek(5, TSeekOrigin::soBeginning), EDecompressionError);
  // Back to the start: inflation begins again where the compressed data began, after the header.
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soBeginning), 0);
  EXPECT_EQ(ReadAll(z), data);
  EXPECT_THROW(z.Seek(1, TSeekOrigin::soCurrent), EReadError);  // beyond the end
}

// Every truncation and a damaged byte at many places: a clear error, never a short read, a hang or a crash.
TEST(ZlibStream, TruncatedAndCorruptInputFailsCleanly) {
  const TBytes data = Payload(50000);
  const TBytes packed = Compress(data, TCompressionLevel::clDefault);
  std::vector<std::size_t> cuts;
  // The steps grow with the position: 0, 1, 2, 3, 5, 7, 10, 14 and so on. That tries the header
  // closely and the long middle sparsely.
  for (std::size_t cut = 0; cut < packed.size(); cut += 1 + cut / 3) cuts.push_back(cut);
  // Cut inside the checksum: every byte of the data is there, but nothing vouches for it.
  for (std::size_t missing = 1; missing <= 5; ++missing) cuts.push_back(packed.size() - missing);
  for (std::size_t cut : cuts) {
    const TBytes truncated(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
    try {
      Decompress(truncated);
      ADD_FAILURE() << "cut at " << cut << " not noticed";
    } catch (const EDecompressionError& e) {
      EXPECT_EQ(e.Detail(), "Unexpected end of compressed data") << cut;
    }
    // The buffer function must notice the same cuts; the first one is 0, so empty input raises
    // too.
    EXPECT_THROW(DecompressBuf(truncated.data(), static_cast<std::int64_t>(cut), 0, kUnlimitedOutput),
                 EDecompressionError)
        << cut;
  }
  for (std::size_t at = 0; at < packed.size(); at += 97) {
    TBytes damaged = packed;
    // The exclusive or flips four bits, so the byte is sure to change whatever its value was.
    damaged[at] ^= 0x55;
    // A damaged byte is found by the format checks or at the latest by the checksum at the end.
    EXPECT_THROW(DecompressBuf(damaged.data(), static_cast<std::int64_t>(damaged.size()), 0, kUnlimitedOutput),
                 EDecompressionError)
        << at;
    try {
      Decompress(damaged);
      ADD_FAILURE() << "damage at " << at << " not noticed";
    } catch (const EDecompressionError& e) {
      // The message itself is only "error"; the cause is found in Detail.
      EXPECT_STREQ(e.what(), "error");
      EXPECT_FALSE(e.Detail().empty());
    }
  }
}

TEST(ZlibStream, BufferFunctionsRoundTripAndKeepToTheLimit) {
  for (std::size_t size : {0u, 1u, 255u, 256u, 100000u}) {
    const TBytes data = Payload(size);
    const TBytes packed = CompressBuf(data.data(), static_cast<std::int64_t>(size));
    EXPECT_EQ(RunPython("result = zlib.decompress(data)", packed), data);
    // An estimate far beyond what the input can inflate to is only a hint, not an allocation.
    for (std::int64_t estimate :
         {std::int64_t{0}, std::int64_t{1}, static_cast<std::int64_t>(size), std::int64_t{1} << 45}) {
      EXPECT_EQ(DecompressBuf(packed.data(), static_cast<std::int64_t>(packed.size()), estimate, kUnlimitedOutput),
                data);
      // The limit equals the size of the data, so output that exactly fills it still passes, with
      // a limit of 0 for the empty data as well.
      EXPECT_EQ(DecompressBuf(packed.data(), static_cast<std::int64_t>(packed.size()), estimate,
                              static_cast<std::int64_t>(size)),
                data);
    }
  }
  // Damaged data with a huge estimate, and bytes after the end of the stream, raise the decompression error.
  const TBytes data = Payload(1000);
  TBytes packed = CompressBuf(data.data(), static_cast<std::int64_t>(data.size()));
  TBytes damaged = packed;
  // Hits the middle of the stream and leaves the header intact, so decompression gets under way
  // with the huge estimate.
  damaged[packed.size() / 2] ^= 0x55;
  EXPECT_THROW(DecompressBuf(damaged.data(), static_cast<std::int64_t>(damaged.size()), std::int64_t{1} << 45,
                             kUnlimitedOutput),
               EDecompressionError);
  packed.push_back(0);
  // With the limit of 1000 the output just fits, and the extra byte behind the stream must still
  // be noticed.
  for (const std::int64_t limit : {kUnlimitedOutput, std::int64_t{1000}})
    EXPECT_THROW(DecompressBuf(packed.data(), static_cast<std::int64_t>(packed.size()), 0, limit), EDecompressionError);
  // A small input that inflates to a lot is stopped at the caller's limit.
  const TBytes bomb = RunPython("result = zlib.compress(bytes(50000000), 9)", {});
  // Makes sure that the input really is small: it inflates to at least 500 times its size.
  EXPECT_LT(bomb.size(), 100000u);
  EXPECT_THROW(DecompressBuf(bomb.data(), static_cast<std::int64_t>(bomb.size()), 0, 1000000), EDecompressionError);
}

// The destination already lies beyond 4 GiB (a sparse file): positions must not wrap.
TEST(ZlibStream, PositionsBeyondFourGigabytes) {
  TempFiles files;
  const std::string name = files.Name("far.bin");
  // More than 32 bits can hold: cut to 32 bits it would be 2^30 + 3, a wrong but plausible
  // position.
  constexpr std::int64_t kFar = (std::int64_t{5} << 30) + 3;
  const TBytes data = Payload(300000);
  {
    TFileStream f(name, TFileMode::fmCreate);
    f.Seek(kFar, TSeekOrigin::soBeginning);
    TCompressionStream z(TCompressionLevel::clFastest, f);
    z.WriteBuffer(data.data(), 150000);
    f.Seek(0, TSeekOrigin::soBeginning);  // somebody else moves the file: the stream returns to its place
    z.WriteBuffer(data.data() + 150000, 150000);
    z.Finish();
    // Finish leaves the file right behind the compressed data, so this follows without a gap. The
    // destructor of z runs afterwards and must not write again.
    f.WriteBuffer("END", 3);
  }
  TFileStream f(name, TFileMode::fmOpenRead);
  f.Seek(kFar, TSeekOrigin::soBeginning);
  {
    TDecompressionStream z(f);
    // The first half would be followed by wrong bytes if the second had gone to where the file was
    // moved in between.
    EXPECT_EQ(ReadAll(z), data);
  }
  char end[3];
  f.ReadBuffer(end, 3);
  EXPECT_EQ(std::string(end, 3), "END");
}

TEST(ZlibStream, ProgressAndWriteEventsSeeEveryBlock) {
  const TBytes data = Payload(1000000);
  TMemoryStream dest;
  int progress = 0;
  std::uint32_t crc = 0;
  {
    TCompressionStream z(TCompressionLevel::clNone, dest);  // stored: more than one full block
    z.OnProgress = [&](TCustomZlibStream&) { ++progress; };
    z.OnWrite = [&](TCompressionStream&, std::uint8_t* buffer, std::int64_t count) {
      // Each block continues the checksum of the blocks before it, so their order counts.
      crc = UpdateCRC32(crc, buffer, count);
    };
    z.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  }
  EXPECT_GE(progress, 7);
  // The two agree only if OnWrite saw the bytes of the destination once and in order, including
  // those written by the destructor.
  EXPECT_EQ(crc, UpdateCRC32(0, dest.Memory(), dest.Size()));
}

// Data written into a parallel compression stream in writes of Step bytes (0: one write) with Helpers helpers.
TBytes CompressInPieces(const TBytes& data, TCompressionLevel level, std::int32_t helpers, std::size_t step = 0) {
  // Declared before the compressor, so it is destroyed after it and outlives the pieces that run
  // on it.
  TWorkerPool workers(helpers);
  TMemoryStream dest;
  // With 0 helpers the stream gets no pool at all, which gives the plain result the other runs are
  // compared with.
  TParallelCompressionStream z(level, dest, helpers > 0 ? &workers : nullptr);
  if (step == 0) step = std::max<std::size_t>(data.size(), 1);
  for (std::size_t done = 0; done < data.size(); done += step)
    z.WriteBuffer(data.data() + done, static_cast<std::int64_t>(std::min(step, data.size() - done)));
  // The position counts the bytes written in, not the compressed ones.
  EXPECT_EQ(z.Position(), static_cast<std::int64_t>(data.size()));
  z.Finish();
  return dest.Bytes();
}

TEST(ParallelCompressionThreads, OneZlibStreamWhoseBytesNeitherHelpersNorWritesChange) {
  constexpr std::size_t kPiece = TParallelCompressionStream::kPieceSize;
  for (auto level : {TCompressionLevel::clNone, TCompressionLevel::clFastest, TCompressionLevel::clDefault,
                     TCompressionLevel::clMax}) {
    // Covers empty data, both sides of the piece border and several pieces with a partial one at
    // the end.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 12345}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(level)) + ", " + std::to_string(size) + " bytes");
      const TBytes data = Payload(size, 3);
      const TBytes alone = CompressInPieces(data, level, 0);
      EXPECT_EQ(RunPython("result = zlib.decompress(data)", alone), data);
      EXPECT_EQ(Decompress(alone), data);
      // zlib's own header for the level.
      const TBytes serial = Compress({}, level);
      EXPECT_EQ(TBytes(alone.begin(), alone.begin() + 2), TBytes(serial.begin(), serial.begin() + 2));
      EXPECT_EQ(CompressInPieces(data, level, 3), alone);
      EXPECT_EQ(CompressInPieces(data, level, 1, 1000), alone);
      // Writes of this size do not line up with the pieces, so some of them cross a border and
      // have to be split.
      EXPECT_EQ(CompressInPieces(data, level, 5, kPiece / 2 + 7), alone);
    }
  }
}

TEST(ParallelCompressionThreads, PiecesSeeTheDataBeforeThemAsOneDeflateDoes) {
  // A block of noise repeated: only matches into the data before a piece compress the piece's start.
  const TBytes noise = Payload(12000, 5);
  // The block of 12000 bytes repeats well within the 32 KiB that deflate can look back, so an
  // earlier copy is in reach from any later one.
  TBytes data;
  while (data.size() < 5 * TParallelCompressionStream::kPieceSize) data.insert(data.end(), noise.begin(), noise.end());
  const TBytes pieces = CompressInPieces(data, TCompressionLevel::clDefault, 2);
  EXPECT_EQ(Decompress(pieces), data);
  // Joining pieces may cost a few bytes each. If pieces started without the data before them, each
  // would have to store the noise anew and exceed the allowance.
  EXPECT_LE(pieces.size(), Compress(data, TCompressionLevel::clDefault).size() + 100);
}

// A destination that takes Limit bytes, then fails.
class TFailingStream : public TMemoryStream {
 public:
  explicit TFailingStream(std::int64_t limit) : FLimit(limit) {}
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    // Refuses the whole write and stores none of it, unlike a short count.
    if (Size() + count > FLimit) throw EWriteError("disk full");
    return TMemoryStream::Write(buffer, count);
  }

 private:
  std::int64_t FLimit;
};

TEST(ParallelCompressionThreads, ADestinationThatFailsRaisesWhilePiecesAreInWork) {
  const TBytes data = Payload(40 * TParallelCompressionStream::kPieceSize, 9);
  // With 0 the first byte of output already fails; with 200000 some output gets through before the
  // error.
  for (std::int64_t limit : {std::int64_t{0}, std::int64_t{200000}}) {
    // Pool and destination live outside the block that throws. The compressor is destroyed during
    // unwinding while pieces may still be running, so both have to be there until it is gone.
    TWorkerPool workers(3);
    TFailingStream dest(limit);
    EXPECT_THROW(
        {
          TParallelCompressionStream z(TCompressionLevel::clFastest, dest, &workers);
          z.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
          z.Finish();
        },
        EWriteError);
  }
  TMemoryStream dest;
  // The pool is optional, so this stream works without one.
  TParallelCompressionStream z(TCompressionLevel::clFastest, dest);
  z.Finish();
  // Finished is final, even though no data was ever written.
  EXPECT_THROW(z.WriteBuffer(data.data(), 1), ECompressionError);
  EXPECT_THROW(z.Seek(0, TSeekOrigin::soBeginning), ECompressionError);
  std::uint8_t byte;
  EXPECT_THROW(z.Read(&byte, 1), ECompressionError);
}

}  // namespace
}  // namespace zt::zlib_stream
