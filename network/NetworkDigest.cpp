/*
 * Computes the keyed MD5 digest that shows knowledge of a password for a 16-byte challenge. FData
 * is both input and output: Randomize or SetData puts the challenge there, HashPassword replaces
 * it by the digest, and Equals compares the result with the other end's. HashPassword must run
 * once per challenge, since a second call would digest the digest.
 */
#include "network/NetworkDigest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

#include "foundation/AnsiCodePage.h"
#include "foundation/NetworkAddress.h"

namespace zt {
namespace {

constexpr std::size_t kKeySize = 64;
constexpr std::uint8_t kInnerPad = 0x36;
constexpr std::uint8_t kOuterPad = 0x5C;

// The key block: the password's UTF-16LE bytes, at most 64 of them, then zeros.
std::array<std::uint8_t, kKeySize> KeyBlock(const std::string& password) {
  std::array<std::uint8_t, kKeySize> key{};
  std::size_t length = 0;
  auto put = [&](char16_t unit) {
    // A unit goes in whole or not at all. A surrogate pair begun at length 62 keeps its first half
    // and loses its second.
    if (length + 2 > kKeySize) return;
    key[length++] = static_cast<std::uint8_t>(unit & 0xFF);
    key[length++] = static_cast<std::uint8_t>(unit >> 8);
  };
  for (std::size_t pos = 0; pos < password.size() && length < kKeySize;) {
    const char32_t c = NextUtf8CodePoint(password, pos);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, giving the units 0xD83D and 0xDE00 and the
      // key bytes 3D D8 00 DE.
      put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(c));
    }
  }
  return key;
}

// MD5 of the 64-byte padded key followed by 16 bytes.
TNetworkDigestData PaddedDigest(const std::array<std::uint8_t, kKeySize>& key, std::uint8_t pad,
                                const TNetworkDigestData& data) {
  std::array<std::uint8_t, kKeySize + 16> block;
  for (std::size_t i = 0; i < kKeySize; ++i) block[i] = key[i] ^ pad;
  std::copy(data.begin(), data.end(), block.begin() + kKeySize);
  const TNetworkDigestData digest = MD5Digest(block.data(), block.size());
  // The key can be read back from the padded block, so the block is wiped; OPENSSL_cleanse is not
  // optimized away as a plain memset may be.
  OPENSSL_cleanse(block.data(), block.size());
  return digest;
}

}  // namespace

TNetworkDigestData MD5Digest(const void* data, std::size_t size) {
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  TNetworkDigestData digest{};
  unsigned int length = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), data, size) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size())
    throw ENetworkError("The MD5 digest is not available.");
  return digest;
}

void TNetworkDigest::Randomize() {
  if (RAND_bytes(FData.data(), static_cast<int>(FData.size())) != 1) {
    FData.fill(0);
    throw ENetworkError("The system's random source failed: no password challenge can be made.");
  }
}

void TNetworkDigest::HashPassword(const std::string& password) {
  std::array<std::uint8_t, kKeySize> key = KeyBlock(password);
  const TNetworkDigestData inner = PaddedDigest(key, kInnerPad, FData);
  FData = PaddedDigest(key, kOuterPad, inner);
  OPENSSL_cleanse(key.data(), key.size());
}

bool TNetworkDigest::Equals(const TNetworkDigestData& data) const {
  // The comparison takes the same time wherever the first difference lies, so timing does not tell
  // how many leading bytes match.
  return CRYPTO_memcmp(FData.data(), data.data(), FData.size()) == 0;
}

}  // namespace zt
