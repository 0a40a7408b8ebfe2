#pragma once
// TNetworkServerCache: the calculation server's cache of the parameter texts that clients sent, so that a client
// sends a layer's text once and then only its checksum and length with every further strip. Entries are kept
// from the most recently used to the least; at most 32 of them and 4 MiB of text in all, except that a single
// larger text is still kept while it is the only entry. Entries are keyed by checksum and length; equal keys may
// occur twice (a text added again is not looked for first).
//
// One cache per process, shared by all connections: Add and Find run under the cache's lock, and Find returns a
// copy of the text.

#include <cstdint>
#include <list>
#include <string>

#include "foundation/threads/LockedObject.h"

namespace zt {

class TNetworkServerCacheEntry {
 public:
  TNetworkServerCacheEntry(std::uint32_t checksum, std::string parameters)
      : FChecksum(checksum), FParameters(std::move(parameters)) {}

  // The CRC-32 the client sent with the text; never recomputed here.
  std::uint32_t Checksum() const { return FChecksum; }
  // The text as received, in the ANSI code page.
  const std::string& Parameters() const { return FParameters; }

 private:
  std::uint32_t FChecksum;
  std::string FParameters;
};

class TNetworkServerCache : public TLockedObject {
 public:
  static constexpr int kMaxEntries = 32;
  static constexpr std::int64_t kMaxSize = 4 * 1024 * 1024;

  // Makes room, then puts the text in front.
  void Add(std::uint32_t checksum, std::string parameters);
  // The text of the first entry with this checksum and byte length, which moves to the front; empty when none.
  std::string Find(std::uint32_t checksum, std::int64_t parametersLength);

  int Count();
  // The bytes of text held: the sum over the entries.
  std::int64_t Size();

 private:
  std::list<TNetworkServerCacheEntry> FEntries;
  std::int64_t FSize = 0;
};

// The process's cache, made on first use.
TNetworkServerCache& NetworkServerCache();

}  // namespace zt
