/*
 * Feeds one input to the readers and swallows the errors they are meant to raise, so that any
 * other exception or a crash ends the run as a finding.
 */
#include "installer/fuzz/SetupFuzzTarget.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/streams/Checksum.h"
#include "foundation/streams/ZlibStream.h"
#include "installer/BundleReader.h"
#include "installer/BundleStreams.h"
#include "installer/Installer.h"
#include "installer/UninstallData.h"

namespace zt {
namespace {

// Files larger than this are not inflated: the target looks for faults, not for throughput.
constexpr std::int32_t kMaxInflatedSize = 1 << 20;

void InflateAll(TStream& bundle, const std::vector<TBundleEntry>& entries) {
  for (const TBundleEntry& entry : entries) {
    if (entry.IsFolder) {
      InflateAll(bundle, entry.Children);
    } else if (entry.Size <= kMaxInflatedSize) {
      // Caught per entry, so that one damaged file does not keep the later ones from being
      // inflated.
      try {
        InflateEntry(bundle, entry, [](const void*, std::int64_t) {});
      } catch (const ESetupError&) {
      } catch (const EZlibError&) {
      }
    }
  }
}

}  // namespace

int FuzzSetupData(const std::uint8_t* data, std::size_t size) {
  // A copy, because the input is const and the checksum is patched in place.
  std::vector<std::uint8_t> bytes(data, data + size);
  const bool isBundle = size >= kBundleHeaderSize && std::memcmp(data, kBundleSignature.data(), kSignatureSize) == 0;
  if (isBundle) {
    const std::int64_t checked = GetInt32(bytes.data() + kCheckedLengthOffset);
    // The size test above keeps the upper bound at zero or more, as std::clamp requires. With 10
    // bytes behind the header, a length field of 50 gives 10 and one of -3 gives 0.
    const std::int64_t available = std::clamp<std::int64_t>(checked, 0, std::ssize(bytes) - kBundleHeaderSize);
    PutInt32(bytes.data() + kChecksumOffset,
             static_cast<std::int32_t>(UpdateAdler32(1, bytes.data() + kBundleHeaderSize, available)));
  }
  TReadOnlyMemoryStream stream(bytes.data(), std::ssize(bytes));
  try {
    if (isBundle) {
      const TBundleHeader header = ReadBundleHeader(stream);
      InflateAll(stream, header.Entries);
    } else {
      ReadUninstallData(stream);
    }
  } catch (const ESetupError&) {
  } catch (const EStreamError&) {
  } catch (const EProgramVersionError&) {
  }
  return 0;
}

}  // namespace zt
