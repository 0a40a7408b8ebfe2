// Foundation benchmarks: our checksums against zlib's, and our compression streams against calling zlib directly
// on the same data and level.

#include "foundation/streams/Checksum.h"
#include "foundation/ExtendedText.h"
#include "foundation/streams/ZlibStream.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace zt {
namespace {

// Times pairs of routines doing the same job on the same generated bytes, one side ours and the
// other zlib's, and then the conversion of 80-bit numbers to and from text. Input comes from fixed
// formulas and is built before the timed loop, so both sides of a pair see identical data on every
// run and its making is not measured. Compression and decompression state is set up and torn down
// inside the loop on both sides, so that cost is part of the result. Throughput is counted in
// uncompressed bytes, which keeps the figures of a pair comparable even if the packed sizes
// differ.
constexpr std::size_t kChecksumBytes = 1 << 20;
constexpr std::size_t kStreamBytes = 2 << 20;
constexpr int kDirectChunk = 131072;  // the same block size our streams use

std::vector<std::uint8_t> RandomBytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  // The fixed seed makes the sequence repeatable; the unsigned arithmetic wraps modulo 2^32 by
  // definition.
  std::uint32_t x = 12345;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    // Takes the top eight bits, since the low bits of such a generator repeat after short periods.
    // The first step gives x = 87628868, and shifted right by 24 that is the byte 5.
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return v;
}

// Something like image rows: smooth runs with noise, compressing to about a third.
std::vector<std::uint8_t> ImageLikeBytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::uint32_t x = 7;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    // Each ramp value is held for four bytes and the ramp restarts after 800; the noise adds 0 to
    // 3. Byte 10 is thus 10 / 4 = 2 plus noise, so 2 to 5, and the largest possible value, 199 + 3
    // = 202, still fits a byte.
    v[i] = static_cast<std::uint8_t>((i / 4) % 200 + ((x >> 28) & 3));
  }
  return v;
}

void BM_Crc32_Ours(benchmark::State& state) {
  const auto data = RandomBytes(kChecksumBytes);
  // A CRC-32 starts from 0 and an Adler-32 from 1, the standard start values. Both sides of a pair
  // must use the same one to do the same work.
  for (auto _ : state) benchmark::DoNotOptimize(UpdateCRC32(0, data.data(), static_cast<std::int64_t>(data.size())));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
void BM_Crc32_Zlib(benchmark::State& state) {
  const auto data = RandomBytes(kChecksumBytes);
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
void BM_Adler32_Ours(benchmark::State& state) {
  const auto data = RandomBytes(kChecksumBytes);
  for (auto _ : state)
    benchmark::DoNotOptimize(UpdateAdler32(1, data.data(), static_cast<std::int64_t>(data.size())));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
void BM_Adler32_Zlib(benchmark::State& state) {
  const auto data = RandomBytes(kChecksumBytes);
  for (auto _ : state) benchmark::DoNotOptimize(adler32(1, data.data(), static_cast<uInt>(data.size())));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Crc32_Ours);
BENCHMARK(BM_Crc32_Zlib);
BENCHMARK(BM_Adler32_Ours);
BENCHMARK(BM_Adler32_Zlib);

// Maps zlib's numeric level to the stream's own; a number other than 1 or 9 gives the default, so
// the benchmark argument 6 becomes clDefault.
TCompressionLevel LevelOf(int zlibLevel) {
  return zlibLevel == 1 ? TCompressionLevel::clFastest
                        : zlibLevel == 9 ? TCompressionLevel::clMax : TCompressionLevel::clDefault;
}

// Compresses the data with our stream into a memory stream.
void BM_Deflate_Stream(benchmark::State& state) {
  const auto data = ImageLikeBytes(kStreamBytes);
  const int level = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Declared before the compressor built on it, so it is destroyed after it.
    TMemoryStream dest;
    TCompressionStream z(LevelOf(level), dest);
    z.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    z.Finish();
    benchmark::DoNotOptimize(dest.Memory());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// The same work with zlib called directly: the same level, window and block size, output appended to a vector.
void BM_Deflate_Direct(benchmark::State& state) {
  const auto data = ImageLikeBytes(kStreamBytes);
  const int level = static_cast<int>(state.range(0));
  std::vector<std::uint8_t> block(kDirectChunk);
  for (auto _ : state) {
    std::vector<std::uint8_t> out;
    // Zeroed fields tell zlib to use its default allocators.
    z_stream z{};
    // Z_DEFAULT_COMPRESSION stands for level 6 in zlib, so this matches what LevelOf chooses for
    // the same argument.
    deflateInit(&z, level == 6 ? Z_DEFAULT_COMPRESSION : level);
    // The cast only satisfies zlib's non-const pointer type; deflate does not write to its input.
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    int code = Z_OK;
    while (code != Z_STREAM_END) {
      z.next_out = block.data();
      z.avail_out = kDirectChunk;
      // All input is handed over at once, so Z_FINISH is right from the first call. As long as the
      // output block fills up, deflate returns without Z_STREAM_END and must be called again with
      // fresh space.
      code = deflate(&z, Z_FINISH);
      // Only the bytes written are appended: with 131000 of the 131072 still free, that is 72.
      out.insert(out.end(), block.data(), block.data() + (kDirectChunk - z.avail_out));
    }
    deflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Deflate_Stream)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deflate_Direct)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

// Inflates with our stream, reading in blocks of 64 KiB; bytes counted are the inflated ones.
void BM_Inflate_Stream(benchmark::State& state) {
  const auto data = ImageLikeBytes(kStreamBytes);
  // Packed once outside the timed loop; the direct variant makes its source by the same call, so
  // both inflate the same bytes.
  const auto packed = CompressBuf(data.data(), static_cast<std::int64_t>(data.size()));
  std::vector<std::uint8_t> block(65536);
  for (auto _ : state) {
    TMemoryStream source;
    source.WriteBuffer(packed.data(), static_cast<std::int64_t>(packed.size()));
    // Writing leaves the position at the end, so without this the decompressor would find nothing
    // to read.
    source.SetPosition(0);
    TDecompressionStream z(source);
    while (z.Read(block.data(), static_cast<std::int64_t>(block.size())) > 0) benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_Inflate_Direct(benchmark::State& state) {
  const auto data = ImageLikeBytes(kStreamBytes);
  const auto packed = CompressBuf(data.data(), static_cast<std::int64_t>(data.size()));
  std::vector<std::uint8_t> block(65536);
  for (auto _ : state) {
    std::vector<std::uint8_t> source(packed);  // the stream variant copies its source too
    // inflateInit looks at next_in, avail_in and the allocator fields, so they have to be set
    // beforehand; zero means no input yet and default allocators.
    z_stream z{};
    inflateInit(&z);
    z.next_in = source.data();
    z.avail_in = static_cast<uInt>(source.size());
    int code = Z_OK;
    while (code != Z_STREAM_END) {
      z.next_out = block.data();
      z.avail_out = static_cast<uInt>(block.size());
      // The output block is reused, so 2 MiB of data take at least 32 rounds of 64 KiB.
      code = inflate(&z, Z_NO_FLUSH);
      if (code < 0) state.SkipWithError("inflate failed");
      // Negative codes are errors, including Z_BUF_ERROR when no progress is possible. Leaving the
      // inner loop here keeps it from spinning forever and still reaches inflateEnd, which frees
      // the state.
      if (code < 0) break;
      benchmark::DoNotOptimize(block.data());
    }
    inflateEnd(&z);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Inflate_Stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate_Direct)->Unit(benchmark::kMillisecond);

// The 80-bit number texts, for ordinary values and for values near the ends of the exponent range, as deep
// zooms write them. Each round converts the same 16 values.
std::vector<long double> ExtendedValues(int decimalExponent) {
  std::vector<long double> values;
  // The exponent varies by i % 4: for a base of 0, i = 1 gives 1.2345678901234567E1 and i = 4
  // gives 4.2345678901234567E0. For 4900 the largest is about 1.5E4904, still below the 80-bit
  // limit near 1.19E4932.
  for (int i = 1; i <= 16; ++i) values.push_back(TextToExtended(std::to_string(i) + ".2345678901234567E" +
                                                                std::to_string(decimalExponent + i % 4)));
  return values;
}
void ExtendedToTextRound(benchmark::State& state, int decimalExponent) {
  const std::vector<long double> values = ExtendedValues(decimalExponent);
  for (auto _ : state)
    for (const long double value : values) benchmark::DoNotOptimize(ExtendedToText(value));
  // One item is one conversion, 16 per iteration.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
void TextToExtendedRound(benchmark::State& state, int decimalExponent) {
  std::vector<std::string> texts;
  // The texts are the output of ExtendedToText, so parsing is timed on the form our own writer
  // produces, not on the shorter literals in ExtendedValues.
  for (const long double value : ExtendedValues(decimalExponent)) texts.push_back(ExtendedToText(value));
  for (auto _ : state)
    for (const std::string& text : texts) benchmark::DoNotOptimize(TextToExtended(text));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}
void BM_ExtendedToText_Ordinary(benchmark::State& state) { ExtendedToTextRound(state, 0); }
void BM_ExtendedToText_DeepZoom(benchmark::State& state) { ExtendedToTextRound(state, -4000); }
void BM_ExtendedToText_Huge(benchmark::State& state) { ExtendedToTextRound(state, 4900); }
void BM_TextToExtended_Ordinary(benchmark::State& state) { TextToExtendedRound(state, 0); }
void BM_TextToExtended_DeepZoom(benchmark::State& state) { TextToExtendedRound(state, -4000); }
BENCHMARK(BM_ExtendedToText_Ordinary);
BENCHMARK(BM_ExtendedToText_DeepZoom);
BENCHMARK(BM_ExtendedToText_Huge);
BENCHMARK(BM_TextToExtended_Ordinary);
BENCHMARK(BM_TextToExtended_DeepZoom);

}  // namespace
}  // namespace zt
