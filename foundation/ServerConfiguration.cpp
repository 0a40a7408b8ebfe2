/*
 * Reads or writes the server's settings through one table that ties each stored name to a field
 * and its default. The filters follow as a separate step after the table. The object stays locked
 * for the whole pass.
 */
#include "foundation/ServerConfiguration.h"

#include <algorithm>
#include <cstdio>

#include "foundation/Paths.h"
#include "foundation/SettingTable.h"
#include "foundation/SpecialFolders.h"

namespace zt {

void TServerConfiguration::Serialize(TStructuredSerializer& s) {
  const TLockGuard<TServerConfiguration> lock(*this);
  using C = TServerConfiguration;
  // Built once and shared by all instances: it holds member pointers, and the log name's default
  // is computed from the object passed in.
  static const TSetting<C> kSettings[] = {
      BooleanSetting("FilterEnabled", &C::FFilterEnabled, false),
      BooleanSetting("LogEnabled", &C::FLogEnabled, true),
      StringSetting("LogFileName", &C::FLogFileName, [](const C& c) { return c.DefaultLogFileName(); }),
      StringSetting("Password", &C::FPassword),
      BooleanSetting("PasswordRequired", &C::FPasswordRequired, false),
      IntegerSetting("Port", &C::FPort, kDefaultPort),
      EnumSetting<&C::FPriority>("Priority", TThreadPriority::tpLower, TThreadPriority::tpNormal),
  };
  SerializeSettings(s, *this, kSettings);
  FFilters.Serialize(s);
}

std::string TServerConfiguration::DefaultLogFileName() const {
  char folder[32];
  // The name and a space take 13 characters and an int at most 11, so 32 bytes suffice.
  std::snprintf(folder, sizeof folder, "Zentrovarium %d", FProductVersion);
  return JoinPath3(GetApplicationDataFolder(), folder, "Server.log");
}

}  // namespace zt
