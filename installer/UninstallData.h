#pragma once
// The uninstall data an uninstaller carries: signature, 20 reserved bytes, the installed version record, the
// lengths of the log text and of the extra data, the log (one line per item, each ended by CR LF) and the
// extra data. The log is kept as UTF-8, as the paths it names are on disk, so that every path survives.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ProgramVersion.h"

namespace zt {

class TStream;

inline constexpr const char* kUninstallDataFile = "Uninstall.dat";
inline constexpr std::int64_t kUninstallHeaderSize = 61;

struct TUninstallData {
  std::unique_ptr<TProgramVersion> Version = std::make_unique<TProgramVersion>();
  std::vector<std::string> Log;
  std::string ExtraData;
};

void WriteUninstallData(TStream& stream, const TProgramVersion& version, const std::vector<std::string>& log,
                        const std::string& extraData);
// Reads the data from position 0 of Data to its end. Raises ESetupError for a wrong signature, and the stream's
// read error for lengths that are negative or reach past the data (before allocating anything).
TUninstallData ReadUninstallData(TStream& data);

}  // namespace zt
