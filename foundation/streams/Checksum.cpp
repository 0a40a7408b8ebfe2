/*
 * Computes CRC-32 and Adler-32 over a block, continuing from the value of an earlier block. Each
 * entry point settles null data and empty counts first, lets a vector routine take the large
 * leading part when the processor supports it, and passes the rest to a scalar routine. The
 * running state moves between the two unchanged in form, so the split point never affects the
 * result. The shared data is constant: lookup tables built at compile time and two processor flags
 * set at start-up.
 */
#include "foundation/streams/Checksum.h"

#include <array>
#include <cstddef>
#include <cstring>

#include <immintrin.h>

namespace zt {

namespace {

// ---- CRC-32 ----
// Three paths: carry-less multiplication folds 64 bytes per step where the processor has PCLMULQDQ; slicing by
// eight tables handles the rest and processors without it; the byte loop finishes the tail.

constexpr std::uint32_t kCrcPolynomial = 0xEDB88320u;
constexpr int kCrcSlices = 8;
constexpr std::int64_t kFoldBlock = 64;  // bytes the carry-less path consumes per step
constexpr std::int64_t kFoldLane = 16;

using TCrcTables = std::array<std::array<std::uint32_t, 256>, kCrcSlices>;

// t[0][i] is the CRC step for byte i alone; t[k][i] is the same byte followed by k zero bytes,
// obtained by pushing t[k - 1][i] through one more zero byte.
constexpr TCrcTables MakeCrcTables() {
  TCrcTables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ kCrcPolynomial : c >> 1;
    t[0][i] = c;
  }
  for (int k = 1; k < kCrcSlices; ++k)
    for (std::uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr TCrcTables kCrcTables = MakeCrcTables();

// memcpy allows p to have any alignment. The callers rely on little-endian order: the first byte
// in memory lands in the low 8 bits.
std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// c is the inverted running state.
std::uint32_t CrcSliced(std::uint32_t c, const std::uint8_t* p, std::int64_t n) {
  const auto& t = kCrcTables;
  for (; n >= kCrcSlices; n -= kCrcSlices, p += kCrcSlices) {
    const std::uint32_t lo = c ^ Load32(p);
    const std::uint32_t hi = Load32(p + 4);
    // The table number is how many bytes of this step follow the byte: the first of the eight has
    // seven after it and uses t[7], the last uses t[0]. The old state only overlaps the first four
    // bytes, so it is mixed into lo alone.
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
        t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
  for (; n > 0; --n, ++p) c = (c >> 8) ^ t[0][(c ^ *p) & 0xFF];
  return c;
}

// Folding constants for the reflected polynomial: x^(4*128+32), x^(4*128-32), x^(128+32), x^(128-32), x^64 mod P,
// and for the Barrett reduction P' and P (all bit-reflected).
alignas(16) constexpr std::uint64_t kK1K2[2] = {0x0154442bd4, 0x01c6e41596};
alignas(16) constexpr std::uint64_t kK3K4[2] = {0x01751997d0, 0x00ccaa009e};
alignas(16) constexpr std::uint64_t kK5K0[2] = {0x0163cd6124, 0x0000000000};
alignas(16) constexpr std::uint64_t kPoly[2] = {0x01db710641, 0x01f7011641};

// Moves x forward in the data by the distance built into k and adds the 16 bytes found there. Low
// half goes with low constant, high half with high constant; kK1K2 spans 64 bytes, kK3K4 spans 16.
__attribute__((target("pclmul,sse4.1"))) __m128i Fold(__m128i x, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Folds n bytes (n >= 64, a multiple of 16) into the inverted state c.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t CrcFolded(std::uint32_t c, const std::uint8_t* p,
                                                                    std::int64_t n) {
  auto load = [](const std::uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
  // The incoming state enters by XOR with the first four bytes, exactly as in the sliced path.
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = load(p + 16);
  __m128i x3 = load(p + 32);
  __m128i x4 = load(p + 48);
  p += kFoldBlock;
  n -= kFoldBlock;
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kK1K2));
  // Each lane jumps 64 bytes to its own next position, so the four never depend on each other
  // inside the loop.
  for (; n >= kFoldBlock; n -= kFoldBlock, p += kFoldBlock) {
    x1 = Fold(x1, k, load(p));
    x2 = Fold(x2, k, load(p + 16));
    x3 = Fold(x3, k, load(p + 32));
    x4 = Fold(x4, k, load(p + 48));
  }
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kK3K4));
  // The lanes are merged in data order, x1 being the earliest; each fold moves it 16 bytes on,
  // onto the next lane.
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  for (; n >= kFoldLane; n -= kFoldLane, p += kFoldLane) x1 = Fold(x1, k, load(p));

  // 128 bits down to 64, then the Barrett reduction to 32.
  const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
  // This still needs the kK3K4 pair in k: 0x10 multiplies the low half of x1 by the high constant.
  __m128i x2r = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2r);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kK5K0));
  x2r = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x00), x2r);
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kPoly));
  x2r = _mm_and_si128(x1, mask32);
  x2r = _mm_clmulepi64_si128(x2r, k, 0x10);
  x2r = _mm_and_si128(x2r, mask32);
  x2r = _mm_clmulepi64_si128(x2r, k, 0x00);
  x1 = _mm_xor_si128(x1, x2r);
  // The reduced value sits in the second 32-bit lane. It is still the inverted state, ready for
  // CrcSliced.
  return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

// The flag decides only which path runs, not the result. SSE4.1 is needed for _mm_extract_epi32.
const bool kHasClmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");

// ---- Adler-32 ----

constexpr std::uint32_t kAdlerBase = 65521;
// Largest n with 255 n (n + 1) / 2 + (n + 1) (BASE - 1) < 2^32: bytes summed before the sums must be reduced.
constexpr std::int64_t kAdlerMaxRun = 5552;
constexpr std::int64_t kAdlerBlock = 32;  // bytes per step of the vector path

void AdlerScalar(std::uint32_t& s1, std::uint32_t& s2, const std::uint8_t* p, std::int64_t n) {
  while (n > 0) {
    std::int64_t run = n < kAdlerMaxRun ? n : kAdlerMaxRun;
    n -= run;
    for (; run > 0; --run) {
      s1 += *p++;
      s2 += s1;
    }
    // Reducing once per run instead of once per byte is enough because kAdlerMaxRun keeps both
    // sums within 32 bits.
    s1 %= kAdlerBase;
    s2 %= kAdlerBase;
  }
}

// Adds neighbouring lanes, then the two halves, which leaves the total of all four lanes in lane
// 0.
__attribute__((target("ssse3"))) std::uint32_t HorizontalSum(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
}

// Sums whole 32-byte blocks: s1 grows by the byte sum, s2 by the position-weighted sums, reduced once per run.
__attribute__((target("ssse3"))) void AdlerVector(std::uint32_t& s1, std::uint32_t& s2, const std::uint8_t* p,
                                                  std::int64_t blocks) {
  // A byte is counted in s2 once for itself and once for each later byte of its block, so the
  // first of 32 weighs 32 and the last weighs 1.
  const __m128i tap1 = _mm_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17);
  const __m128i tap2 = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(1);
  while (blocks > 0) {
    // At most 5552 / 32 = 173 blocks, or 5536 bytes, go between reductions.
    std::int64_t run = blocks < kAdlerMaxRun / kAdlerBlock ? blocks : kAdlerMaxRun / kAdlerBlock;
    blocks -= run;
    // Every block adds 32 times the s1 it starts with to s2. The s1 from before the run counts in
    // each block, so it goes in once, times run; the factor 32 is applied after the loop.
    __m128i vPrefix = _mm_set_epi32(0, 0, 0, static_cast<int>(s1 * static_cast<std::uint32_t>(run)));
    __m128i vS2 = _mm_set_epi32(0, 0, 0, static_cast<int>(s2));
    __m128i vS1 = zero;
    for (; run > 0; --run, p += kAdlerBlock) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      // Must precede the update of vS1: a block's prefix holds only the bytes of earlier blocks.
      vPrefix = _mm_add_epi32(vPrefix, vS1);
      // The largest pair sum is 255 * (32 + 31) = 16065, which fits a signed 16-bit lane; the
      // multiplication by ones then widens pairs to 32 bits.
      vS2 = _mm_add_epi32(vS2, _mm_madd_epi16(_mm_maddubs_epi16(a, tap1), ones));
      vS2 = _mm_add_epi32(vS2, _mm_madd_epi16(_mm_maddubs_epi16(b, tap2), ones));
      vS1 = _mm_add_epi32(vS1, _mm_add_epi32(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)));
    }
    // The shift by 5 is the factor 32. With s1 = 1 and two blocks of zeros the prefix is 2 and
    // adds 64, one for each byte.
    vS2 = _mm_add_epi32(vS2, _mm_slli_epi32(vPrefix, 5));
    s1 = (s1 + HorizontalSum(vS1)) % kAdlerBase;
    s2 = HorizontalSum(vS2) % kAdlerBase;
  }
}

const bool kHasSsse3 = __builtin_cpu_supports("ssse3");

}  // namespace

std::uint32_t UpdateCRC32(std::uint32_t crc, const void* data, std::int64_t count) {
  if (data == nullptr) return 0;
  if (count <= 0) return crc;
  const auto* p = static_cast<const std::uint8_t*>(data);
  // A finished CRC is stored inverted. Undoing that here and redoing it on return lets pieces
  // chain; a start value of 0 becomes all ones.
  std::uint32_t c = ~crc;
  if (kHasClmul && count >= kFoldBlock) {
    // Rounds down to whole 16-byte lanes. For count 100, 96 bytes are folded (64 loaded at first,
    // then two lanes) and 4 are left for the byte loop.
    const std::int64_t folded = count & ~(kFoldLane - 1);
    c = CrcFolded(c, p, folded);
    p += folded;
    count -= folded;
  }
  return ~CrcSliced(c, p, count);
}

std::uint32_t UpdateAdler32(std::uint32_t adler, const void* data, std::int64_t count) {
  if (data == nullptr) return 1;
  if (count <= 0) return adler;
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint32_t s1 = adler & 0xFFFF;
  std::uint32_t s2 = adler >> 16;
  if (kHasSsse3) {
    // May be 0 for short data; AdlerVector then leaves both sums alone and AdlerScalar does
    // everything.
    const std::int64_t blocks = count / kAdlerBlock;
    AdlerVector(s1, s2, p, blocks);
    p += blocks * kAdlerBlock;
    count -= blocks * kAdlerBlock;
  }
  AdlerScalar(s1, s2, p, count);
  // s1 is the low half and s2 the high half. From the start value 1, the single byte 0x61 gives s1
  // = s2 = 98, hence 0x00620062.
  return s1 | (s2 << 16);
}

}  // namespace zt
