// TInstaller::CreateUninstaller: the uninstaller is this program's file without its bundle, followed by the
// uninstall data and a trailer in uninstaller mode, registered under the machine's Uninstall key.

#include "installer/Installer.h"
#include "installer/TargetFolder.h"
#include "installer/UninstallData.h"
#include "installer/Uninstaller.h"

namespace zt {

void TInstaller::CreateUninstaller(const std::string& fileName, const std::string& registryKey,
                                   const std::string& description, const std::string& extraData) {
  const std::string entryKey = kUninstallKey + registryKey;
  AddLog(lkMachineKey, entryKey);  // the last line, undone first

  const TExecutableTrailer trailer = ReadExecutableTrailer(FExecutable);
  const std::int64_t programSize = trailer.Offset > 0 ? std::min<std::int64_t>(trailer.Offset, trailer.PayloadEnd())
                                                      : trailer.PayloadEnd();
  TFileStream program(FExecutable, TFileMode::fmOpenRead);
  WriteTargetFile(
      fileName,
      [&](const TTargetFolder::TContentSink& sink) {
        TMemoryStream data;
        std::vector<std::uint8_t> buffer(65536);
        for (std::int64_t remaining = programSize; remaining > 0;) {
          const std::int64_t got = program.Read(buffer.data(), std::min<std::int64_t>(remaining, buffer.size()));
          if (got <= 0) throw EReadError("Stream read error");
          sink(buffer.data(), got);
          remaining -= got;
        }
        WriteUninstallData(data, *FVersion, FLog, extraData);
        WriteExecutableTrailer(data, static_cast<std::int32_t>(programSize), kUninstallerMode);
        sink(data.Memory(), data.Size());
      },
      false, std::nullopt);

  // A stale entry of an earlier installation into the same place goes; registry errors are ignored.
  const TRegistry64 registry({}, TRegistryRootKey::rkLocalMachine);
  for (const std::string& name : registry.GetKeyNames(kUninstallKey))
    if (registry.ReadString(kUninstallKey + name, "UninstallString") == fileName) registry.DeleteKey(kUninstallKey + name);
  registry.WriteString(entryKey, "DisplayName", description);
  registry.WriteString(entryKey, "UninstallString", fileName);
}

}  // namespace zt
