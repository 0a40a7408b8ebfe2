#include "foundation/ServerConfiguration.h"

#include <algorithm>
#include <cstdio>

#include "foundation/Paths.h"
#include "foundation/SettingSerializer.h"
#include "foundation/SpecialFolders.h"

namespace zt {

void TServerConfiguration::Serialize(TStructuredSerializer& s) {
  const TLockGuard<TServerConfiguration> lock(*this);
  char folder[32];
  std::snprintf(folder, sizeof folder, "Zentrovarium %d", FProductVersion);
  FFilterEnabled = s.SerializeBool("FilterEnabled", FFilterEnabled, false);
  FLogEnabled = s.SerializeBool("LogEnabled", FLogEnabled, true);
  const std::string defaultLogFile = JoinPath3(GetApplicationDataFolder(), folder, "Server.log");
  FLogFileName = s.SerializeString("LogFileName", FLogFileName, defaultLogFile);
  FPassword = s.SerializeString("Password", FPassword, "");
  FPasswordRequired = s.SerializeBool("PasswordRequired", FPasswordRequired, false);
  FPort = s.SerializeInteger("Port", FPort, kDefaultPort);
  FPriority = SerializeEnum(s, "Priority", FPriority, TThreadPriority::tpLower, TThreadPriority::tpNormal);
  FFilters.Serialize(s);
}

}  // namespace zt
