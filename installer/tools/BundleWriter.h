#pragma once
// The packager: writes a setup bundle of a folder tree. Names go in byte order and are stored in Windows-1252;
// files are deflated at zlib level 9; with the same tree, version and date two runs give the same bytes.
// Whatever the bundle cannot hold, or a reader could not tell apart, is refused with the path named.

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/ProgramVersion.h"
#include "foundation/TextConversion.h"

namespace zt {

class EBundleWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TBundleContents {
  std::vector<std::string> Paths;  // every file and folder packed, the tree itself first
  std::int32_t FileCount = 0;
};

// Writes the bundle of the folder Tree to Out (replacing it only when complete).
TBundleContents WriteBundle(const std::string& out, const std::string& tree, const TProgramVersion& version,
                            TDateTime date);

// Writes Program followed by Bundle and the trailer that points at the bundle to Out (mode 0755).
void AppendBundle(const std::string& program, const std::string& bundle, const std::string& out);

}  // namespace zt
