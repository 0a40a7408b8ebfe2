#pragma once
// The installer's registry: the roots it names, mapped onto the program's settings store. There is one view
// here, so the 32-bit and 64-bit sections address the same keys. HKEY_CURRENT_USER is the user's store;
// HKEY_LOCAL_MACHINE is the user's machine store for a per-user installation and, for an installation by root, a
// file below /var/lib/zentrovarium (never in a home folder: sudo may keep HOME, and a root-owned store there would
// lock the user out); HKEY_CLASSES_ROOT has no counterpart: it holds nothing and takes nothing. Registry errors
// are reported as False or empty results, never raised, as the installer ignores them line by line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt {
namespace platform {
struct TSettingsValue;
}

enum class TRegistryRootKey { rkClassesRoot, rkCurrentUser, rkLocalMachine };
enum class TInstallRegistrySection { ir32BitRegistry, ir64BitRegistry };

// The machine store's file; SetMachineSettingsFile replaces it for the process (empty: back to the default).
std::string MachineSettingsFile();
void SetMachineSettingsFile(std::string fileName);

class TRegistry64 {
 public:
  explicit TRegistry64(TInstallRegistrySection section = TInstallRegistrySection::ir32BitRegistry,
                       TRegistryRootKey root = TRegistryRootKey::rkCurrentUser);

  TInstallRegistrySection Section() const { return FSection; }

  // Key paths are backslash-separated and compared without regard to case; a leading backslash changes nothing.
  bool KeyExists(std::string_view key) const;
  std::vector<std::string> GetKeyNames(std::string_view key) const;
  std::optional<std::string> ReadString(std::string_view key, std::string_view name) const;
  std::optional<std::int32_t> ReadInteger(std::string_view key, std::string_view name) const;
  // Opens Key for writing, creating it when missing; False when the store cannot be written.
  bool CreateKey(std::string_view key) const;
  // Create the key when missing; False when the store cannot be written.
  bool WriteString(std::string_view key, std::string_view name, const std::string& value) const;
  bool WriteInteger(std::string_view key, std::string_view name, std::int32_t value) const;
  // Deletes the key with everything below it; False when it is missing or cannot be deleted.
  bool DeleteKey(std::string_view key) const;

 private:
  std::string StoreFile() const;  // empty for a root without store
  std::optional<platform::TSettingsValue> ReadValue(std::string_view key, std::string_view name) const;

  TInstallRegistrySection FSection;
  TRegistryRootKey FRoot;
};

}  // namespace zt
