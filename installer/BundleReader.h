#pragma once
// Reading and checking a setup bundle's header and its whole listing. The listing is walked once, right after
// the checksum, and every entry is checked before anything is extracted: names, sizes, nesting and where each
// listing ends. What passes is a tree of entries whose content positions all lie inside the checked bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ProgramVersion.h"
#include "installer/SetupData.h"

namespace zt {

struct TBundleEntry {
  std::string Name;                   // Windows-1252 bytes
  bool IsFolder = false;
  std::int64_t ContentPosition = 0;   // in the bundle, just after the entry's header
  std::int32_t ContentSize = 0;
  std::int32_t Size = 0;              // uncompressed size of a file
  std::vector<TBundleEntry> Children; // a folder's entries
};

struct TBundleHeader {
  TDateTime Date = 0;
  std::unique_ptr<TProgramVersion> Version = std::make_unique<TProgramVersion>();
  std::vector<TBundleEntry> Entries;  // the top-level listing
};

// Reads the bundle that starts at position 0 of Bundle and ends at its size. Raises ESetupError with
// kInvalidSignatureMessage or kCorruptedMessage, the version error for a bad version record, or the stream's
// read error.
TBundleHeader ReadBundleHeader(TStream& bundle);

// The top-level entry named Name (ASCII letters compared without regard to case) that is a folder or a file as
// asked; nullptr when there is none.
const TBundleEntry* FindTopLevelEntry(const std::vector<TBundleEntry>& entries, std::string_view name,
                                      bool folder);

// The sum of the sizes of all files below the entries.
std::int64_t SumFileSizes(const std::vector<TBundleEntry>& entries);

}  // namespace zt
