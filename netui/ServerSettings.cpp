/*
 * Checks what was entered for the calculation server and carries out accepted changes. The checks
 * hand a problem back as a value, so a dialog and a command line can each show it in their own
 * way, and they need no lock. ChangeServerSettings takes a snapshot of the section, lets its
 * caller change it and writes it, all under one lock; when the write fails, the snapshot goes back
 * before the exception reaches the caller.
 */
#include "netui/ServerSettings.h"

#include "foundation/settings/ConfigManager.h"
#include "foundation/NetworkAddressFilterList.h"
#include "foundation/settings/RegistrySerializer.h"
#include "foundation/settings/ServerConfiguration.h"
#include "netui/ConnectionForm.h"

namespace zt {
namespace {

// The values of a "Server" section, kept to be put back.
class TServerSnapshot {
 public:
  explicit TServerSnapshot(TServerConfiguration& configuration)
      : FFilterEnabled(configuration.FilterEnabled()),
        FLogEnabled(configuration.LogEnabled()),
        FLogFileName(configuration.LogFileName()),
        FPassword(configuration.Password()),
        FPasswordRequired(configuration.PasswordRequired()),
        FPort(configuration.Port()),
        FPriority(configuration.Priority()) {
    FFilters.Assign(configuration.Filters());
  }

  // A setting added to the section belongs here and in the constructor as well, or a failed save
  // would leave its new value in use.
  void Restore(TServerConfiguration& configuration) const {
    configuration.SetFilterEnabled(FFilterEnabled);
    configuration.Filters().Assign(FFilters);
    configuration.SetLogEnabled(FLogEnabled);
    configuration.SetLogFileName(FLogFileName);
    configuration.SetPassword(FPassword);
    configuration.SetPasswordRequired(FPasswordRequired);
    configuration.SetPort(FPort);
    configuration.SetPriority(FPriority);
  }

 private:
  bool FFilterEnabled;
  TNetworkAddressFilterList FFilters;
  bool FLogEnabled;
  std::string FLogFileName;
  std::string FPassword;
  bool FPasswordRequired;
  std::int32_t FPort;
  TThreadPriority FPriority;
};

}  // namespace

const char* ServerPriorityName(int index) {
  static const char* const kNames[kServerPriorityCount] = {"Idle", "Lowest", "Low", "Normal"};
  // An index outside the table gives an empty text, so a priority with no name here can still be
  // printed.
  return index >= 0 && index < kServerPriorityCount ? kNames[index] : "";
}

std::optional<std::int32_t> CheckServerPort(const std::string& text, std::string& problem) {
  const std::optional<std::int32_t> port = ParsePortText(text);
  if (!port) problem = kEnterPortMessage;
  return port;
}

std::optional<TFilterProblem> CheckAddressFilter(const std::string& fromText, const std::string& toText, bool range,
                                                 TNetworkAddressFilter& filter) {
  TNetworkAddressFilter entered;
  try {
    entered.AddressFrom().SetText(fromText);
  } catch (const ENetworkError& e) {
    return TFilterProblem{e.what(), 0};
  }
  if (!range) {
    // A single address is kept as a range whose two ends are equal.
    entered.AddressTo().Assign(entered.AddressFrom());
    filter.Assign(entered);
    return std::nullopt;
  }
  try {
    entered.AddressTo().SetText(toText);
  } catch (const ENetworkError& e) {
    return TFilterProblem{e.what(), 1};
  }
  // A filter tests every number on its own, so one number of the second address below the first's empties it.
  for (int octet = 0; octet < 4; ++octet)
    if (entered.AddressTo().GetByte(octet) < entered.AddressFrom().GetByte(octet))
      return TFilterProblem{"'" + entered.AddressFrom().Text() + " - " + entered.AddressTo().Text() +
                                "' accepts no address: each number of the second address must be at least the "
                                "same number of the first.",
                            1};
  filter.Assign(entered);
  return std::nullopt;
}

// The comparison comes first: "a" and "" are reported as different, and only two empty fields ask
// for a password.
std::string CheckServerPasswords(bool required, const std::string& password, const std::string& confirmation) {
  if (!required) return {};
  if (password != confirmation) return kPasswordsDifferMessage;
  // The server counts an empty password as none.
  if (password.empty()) return kEnterPasswordMessage;
  return {};
}

void ChangeServerSettings(const std::function<void(TServerConfiguration&)>& changes) {
  TConfigManager& manager = *ConfigManager();
  TServerConfiguration& configuration = manager.Server();
  // Held until the function returns, so the changes, the write and a possible restore are one step
  // for other threads that take this lock.
  const TLockGuard<TServerConfiguration> lock(configuration);
  // The values in use before, to go back to.
  const TServerSnapshot snapshot(configuration);
  changes(configuration);
  try {
    TRegistryWriter writer(manager.RegistryKey(), TRegistryRoot::srCurrentUser);
    writer.SerializeObject("Server", [&configuration](TStructuredSerializer& item) { configuration.Serialize(item); });
    // Belongs inside the try block, so that a store error raised here also leads to the restore.
    writer.Flush();
  } catch (const platform::ESettingsStoreError&) {
    snapshot.Restore(configuration);
    throw;
  }
}

}  // namespace zt
