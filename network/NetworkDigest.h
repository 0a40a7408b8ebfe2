#pragma once
// TNetworkDigest: the password check of network rendering. The server sends a random 16-byte challenge; both
// ends compute the digest of the password over it, the client sends its digest and the server compares. The
// digest is HMAC-MD5 of the challenge keyed with the password's UTF-16LE bytes, except that a key longer than 64
// bytes (32 code units) is cut to 64 bytes instead of being hashed: peers compute it so, and so must we.
//
// The password never leaves this class in any form but the digest, and no message names it. A value object;
// one thread at a time.

#include <cstddef>
#include <string>

#include "network/NetworkMessages.h"

namespace zt {

class TNetworkDigest {
 public:
  // Holds a challenge, and after HashPassword the digest computed from it.
  const TNetworkDigestData& Data() const { return FData; }
  void SetData(const TNetworkDigestData& data) { FData = data; }

  // Sixteen bytes from the system's cryptographic random source. When the source fails there is no challenge:
  // ENetworkError, and the data is cleared.
  void Randomize();
  // Replaces the challenge by the digest of Password (UTF-8) over it.
  void HashPassword(const std::string& password);
  bool Equals(const TNetworkDigestData& data) const;

 private:
  TNetworkDigestData FData{};
};

// The MD5 digest of Size bytes.
TNetworkDigestData MD5Digest(const void* data, std::size_t size);

}  // namespace zt
