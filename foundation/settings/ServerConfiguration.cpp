/*
 * Passes the server's settings through a serializer from one table, and works out the two values
 * that depend on the machine: the memory budget in bytes and the default log path.
 */
#include "foundation/settings/ServerConfiguration.h"

#include <algorithm>
#include <cstdio>

#include "foundation/files/Paths.h"
#include "foundation/ProcessorFeatures.h"
#include "foundation/settings/SettingTable.h"
#include "foundation/desktop/SpecialFolders.h"

namespace zt {

void TServerConfiguration::Serialize(TStructuredSerializer& s) {
  const TLockGuard<TServerConfiguration> lock(*this);
  using C = TServerConfiguration;
  // The table is static and shared by every instance, so the log file default receives the object
  // as an argument. A negative MemoryBudget is clamped to 0, which selects the share of physical
  // memory.
  static const TSetting<C> kSettings[] = {
      BooleanSetting("FilterEnabled", &C::FFilterEnabled, false),
      BooleanSetting("LogEnabled", &C::FLogEnabled, true),
      StringSetting("LogFileName", &C::FLogFileName, [](const C& c) { return c.DefaultLogFileName(); }),
      IntegerSetting("MemoryBudget", &C::FMemoryBudget, 0, 0),
      StringSetting("Password", &C::FPassword),
      BooleanSetting("PasswordRequired", &C::FPasswordRequired, false),
      IntegerSetting("Port", &C::FPort, kDefaultPort),
      EnumSetting<&C::FPriority>("Priority", TThreadPriority::tpLower, TThreadPriority::tpNormal),
  };
  SerializeSettings(s, *this, kSettings);
  FFilters.Serialize(s);
}

std::int64_t TServerConfiguration::MemoryBudgetBytes() const {
  constexpr std::int64_t kMebibyte = 1024 * 1024;
  // The 64-bit factor widens the product: 4096 MiB gives 4294967296 bytes.
  if (FMemoryBudget > 0) return FMemoryBudget * kMebibyte;
  return GetTotalPhysicalMemory() / 100 * kDefaultMemoryBudgetPercent;
}

std::string TServerConfiguration::DefaultLogFileName() const {
  char folder[32];
  // The text takes at most 13 characters plus 11 for the number and the end zero, 25 of the 32.
  std::snprintf(folder, sizeof folder, "Zentrovarium %d", FProductVersion);
  return JoinPath3(GetApplicationDataFolder(), folder, "Server.log");
}

}  // namespace zt
