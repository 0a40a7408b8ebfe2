/*
 * Maps registry-style key and value calls onto settings store files, one file per root. Every read
 * loads the store afresh and every write goes through UpdateStore, so nothing is kept between
 * calls but the process-wide machine file name, which a mutex guards. StoreFile picks the file for
 * the root; its empty result marks a root without a store, which the readers and UpdateStore turn
 * into an empty result or False.
 */
#include "installer/Registry64.h"

#include <functional>
#include <mutex>
#include <unistd.h>

#include "platform/SettingsStore.h"

namespace zt {
namespace {

constexpr const char* kSystemMachineSettings = "/var/lib/zentrovarium/LocalMachine.settings";

std::mutex gMachineFileLock;
std::string gMachineFile;

}  // namespace

std::string MachineSettingsFile() {
  {
    // The caller's copy is made while the lock is held, since another thread may replace the
    // string through SetMachineSettingsFile. A name set there wins over both defaults below.
    const std::lock_guard lock(gMachineFileLock);
    if (!gMachineFile.empty()) return gMachineFile;
  }
  if (::geteuid() == 0) return kSystemMachineSettings;
  return platform::TSettingsStore(platform::TSettingsRoot::srLocalMachine).FileName();
}

void SetMachineSettingsFile(std::string fileName) {
  const std::lock_guard lock(gMachineFileLock);
  gMachineFile = std::move(fileName);
}

TRegistry64::TRegistry64(TInstallRegistrySection section, TRegistryRootKey root) : FSection(section), FRoot(root) {}

std::string TRegistry64::StoreFile() const {
  switch (FRoot) {
    case TRegistryRootKey::rkCurrentUser:
      return platform::TSettingsStore(platform::TSettingsRoot::srCurrentUser).FileName();
    case TRegistryRootKey::rkLocalMachine:
      return MachineSettingsFile();
    case TRegistryRootKey::rkClassesRoot:
      break;
  }
  return {};
}

bool TRegistry64::KeyExists(std::string_view key) const {
  const std::string file = StoreFile();
  return !file.empty() && platform::TSettingsStore(file).Load().Root.FindPath(key) != nullptr;
}

std::vector<std::string> TRegistry64::GetKeyNames(std::string_view key) const {
  std::vector<std::string> names;
  const std::string file = StoreFile();
  if (file.empty()) return names;
  const auto snapshot = platform::TSettingsStore(file).Load();
  if (const platform::TSettingsKey* found = snapshot.Root.FindPath(key))
    for (const auto& sub : found->Keys()) names.push_back(sub->Name());
  return names;
}

std::optional<platform::TSettingsValue> TRegistry64::ReadValue(std::string_view key, std::string_view name) const {
  const std::string file = StoreFile();
  if (file.empty()) return std::nullopt;
  // FindPath and FindValue return pointers into this snapshot, so it has to outlive both, and the
  // value is copied into the result before it goes.
  const auto snapshot = platform::TSettingsStore(file).Load();
  const platform::TSettingsKey* found = snapshot.Root.FindPath(key);
  const platform::TSettingsValue* value = found != nullptr ? found->FindValue(name) : nullptr;
  return value != nullptr ? std::optional<platform::TSettingsValue>(*value) : std::nullopt;
}

std::optional<std::string> TRegistry64::ReadString(std::string_view key, std::string_view name) const {
  const auto value = ReadValue(key, name);
  // A value of another type counts as missing; nothing is converted, so a stored integer 5 does
  // not read as the text 5.
  if (!value || value->Type != platform::TSettingsValueType::svString) return std::nullopt;
  return value->Text;
}

std::optional<std::int32_t> TRegistry64::ReadInteger(std::string_view key, std::string_view name) const {
  const auto value = ReadValue(key, name);
  if (!value || value->Type != platform::TSettingsValueType::svInteger) return std::nullopt;
  return value->Integer;
}

namespace {

// Turns ESettingsStoreError into False; other exceptions pass through. The changes hold references
// to their caller's arguments and locals, so they must run before this returns.
bool UpdateStore(const std::string& file, const std::function<void(platform::TSettingsKey&)>& changes) {
  if (file.empty()) return false;
  try {
    platform::TSettingsStore(file).Update(changes);
    return true;
  } catch (const platform::ESettingsStoreError&) {
    return false;
  }
}

}  // namespace

bool TRegistry64::CreateKey(std::string_view key) const {
  return UpdateStore(StoreFile(), [&](platform::TSettingsKey& root) { root.CreatePath(key); });
}

bool TRegistry64::WriteString(std::string_view key, std::string_view name, const std::string& value) const {
  return UpdateStore(StoreFile(), [&](platform::TSettingsKey& root) {
    root.CreatePath(key).SetValue(name, platform::TSettingsValue::OfString(value));
  });
}

bool TRegistry64::WriteInteger(std::string_view key, std::string_view name, std::int32_t value) const {
  return UpdateStore(StoreFile(), [&](platform::TSettingsKey& root) {
    root.CreatePath(key).SetValue(name, platform::TSettingsValue::OfInteger(value));
  });
}

bool TRegistry64::DeleteKey(std::string_view key) const {
  // A missing key ends here without an update of the store. The check and the update are separate
  // steps, so deleted still decides if the key vanishes in between.
  if (!KeyExists(key)) return false;
  bool deleted = false;
  return UpdateStore(StoreFile(), [&](platform::TSettingsKey& root) { deleted = root.DeletePath(key); }) && deleted;
}

}  // namespace zt
