/*
 * Checks the challenge and password digests of the network login against known values and against
 * Python. A TNetworkDigest holds one block of 16 bytes that is first the challenge and then, after
 * HashPassword, the answer to it, so both sides must have the same challenge before either hashes.
 * The last test swaps OpenSSL's process-wide random source for one that fails and puts it back
 * before it goes on.
 */
#include "network/NetworkDigest.h"

#include <gtest/gtest.h>

// Replacing the random source is the only way to see the system's source fail.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rand.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/NetworkAddress.h"

namespace zt {
namespace {

// Two lower-case digits per byte, the high half first: 0xA5 becomes "a5". The Python script's
// output is compared with this form as text.
std::string Hex(const void* data, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<const std::uint8_t*>(data)[i];
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::string Hex(const std::string& text) { return Hex(text.data(), text.size()); }
std::string Hex(const TNetworkDigestData& data) { return Hex(data.data(), data.size()); }

// HashPassword works on the data already set and replaces it with the digest, so SetData has to
// come first.
std::string Digest(const TNetworkDigestData& challenge, const std::string& password) {
  TNetworkDigest digest;
  digest.SetData(challenge);
  digest.HashPassword(password);
  return Hex(digest.Data());
}

TEST(NetworkDigest, MD5OfTheReferenceVectors) {
  const std::pair<std::string, const char*> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, expected] : vectors) EXPECT_EQ(Hex(MD5Digest(text.data(), text.size())), expected) << text;
}

TEST(NetworkDigest, EqualsPythonsHmacAndItsModelOfTheCutKey) {
  TNetworkDigestData challenge;
  // The cast keeps the low byte: i = 1 gives 0xA5 ^ 0x25 = 0x80, and i = 7 gives 0xA5 ^ 0x103 =
  // 0x1A6, stored as 0xA6.
  for (std::size_t i = 0; i < challenge.size(); ++i) challenge[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 37));
  const std::string base32 = "abcdefghijklmnopqrstuvwxyz012345";
  const std::vector<std::string> passwords{
      "",
      "secret",
      "Secret",
      "p\xC3\xA4ssw\xC3\xB6rd \xE2\x82\xAC",  // non-ASCII characters
      "\xF0\x9F\x94\x91key",                  // a character beyond the 16-bit plane: two code units
      base32.substr(0, 31),
      base32,                                 // 32 code units: 64 key bytes, the longest standard key
      base32 + "6789abcd",                    // 40 code units, cut to the first 32
      std::string(200, 'x'),
  };
  std::string command = "/usr/bin/python3 " + std::string(ZT_TEST_DATA) + "/digest_reference.py " +
                        Hex(challenge.data(), challenge.size());
  // Passwords travel as hex digits, so the shell has nothing to interpret, and in quotes, so the
  // empty password still counts as an argument.
  for (const std::string& password : passwords) command += " '" + Hex(password) + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::pair<std::string, std::string>> references;
  // The width 63 in the format leaves room for the terminating zero.
  char standard[64], truncated[64];
  while (std::fscanf(pipe, "%63s %63s", standard, truncated) == 2) references.emplace_back(standard, truncated);
  // A script that fails must not pass as one with fewer results, so both its exit status and the
  // number of pairs are checked before the references are used.
  ASSERT_EQ(::pclose(pipe), 0);
  ASSERT_EQ(references.size(), passwords.size());

  for (std::size_t i = 0; i < passwords.size(); ++i) {
    const std::string digest = Digest(challenge, passwords[i]);
    EXPECT_EQ(digest, references[i].second) << i;
    // Entries 0 to 6 are the passwords of at most 32 code units. Standard HMAC hashes a key that
    // is longer than its 64-byte block, while here it is cut, so the two differ from entry 7 on.
    if (i < 7) {
      EXPECT_EQ(digest, references[i].first) << i;  // up to 32 code units: the standard HMAC
    }
  }
  EXPECT_NE(references[7].first, references[7].second);
  // 40 code units sharing the first 32 with the 32-unit password give its digest.
  EXPECT_EQ(Digest(challenge, passwords[7]), Digest(challenge, passwords[6]));
  EXPECT_NE(Digest(challenge, "secret"), Digest(challenge, "Secret"));
}

TEST(NetworkDigest, ClientAndServerAgreeOnAFreshChallenge) {
  TNetworkDigest server;
  server.Randomize();
  TNetworkDigest again;
  again.Randomize();
  EXPECT_NE(Hex(server.Data()), Hex(again.Data()));

  TNetworkDigest client;
  // The client must take the challenge before the server hashes, because hashing overwrites it.
  client.SetData(server.Data());
  client.HashPassword("open sesame");
  server.HashPassword("open sesame");
  EXPECT_TRUE(server.Equals(client.Data()));
  TNetworkDigestData other = client.Data();
  // One flipped bit in the last byte must be enough to fail, which shows that the comparison
  // reaches the end of the digest.
  other[15] ^= 1;
  EXPECT_FALSE(server.Equals(other));
}

// OpenSSL's random functions report success with 1, so 0 is a failure.
int FailingBytes(unsigned char*, int) { return 0; }
int FailingStatus() { return 0; }

TEST(NetworkDigest, AFailingRandomSourceGivesNoChallenge) {
  RAND_METHOD failing{};
  failing.bytes = &FailingBytes;
  failing.status = &FailingStatus;
  const RAND_METHOD* previous = RAND_get_rand_method();
  ASSERT_EQ(RAND_set_rand_method(&failing), 1);
  TNetworkDigest digest;
  TNetworkDigestData challenge;
  // A recognisable content, so that the zeros checked below can only come from the failed
  // Randomize.
  challenge.fill(7);
  digest.SetData(challenge);
  EXPECT_THROW(digest.Randomize(), ENetworkError);
  // The source applies to the whole process and is restored before anything else is checked.
  // EXPECT_THROW, unlike ASSERT_THROW, lets the test reach this line even when it fails.
  RAND_set_rand_method(previous);
  EXPECT_EQ(Hex(digest.Data()), std::string(32, '0'));
  digest.Randomize();  // the system's source again
}

}  // namespace
}  // namespace zt
