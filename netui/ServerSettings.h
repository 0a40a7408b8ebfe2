#pragma once
// What the two editors of the calculation server's "Server" settings share, the options dialog and the command
// line: the checks of what the user entered, which refuse the same input with the same message, the names of
// the thread priorities, and the one change of the settings with their save.
//
// Any thread; the save locks the settings.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zt {

class TNetworkAddressFilter;
class TServerConfiguration;

inline constexpr char kPasswordsDifferMessage[] = "The passwords do not match. Please enter them again.";
inline constexpr char kEnterPasswordMessage[] = "Please enter a password.";

// The priorities a server's calculations may have, in the order of the dialog's list.
inline constexpr int kServerPriorityCount = 4;
// "Idle", "Lowest", "Low", "Normal" for indices 0 to 3.
const char* ServerPriorityName(int index);

// The port a text names; nullopt with the message in Problem otherwise.
std::optional<std::int32_t> CheckServerPort(const std::string& text, std::string& problem);
// Sets Filter's first address (and the second: a copy, unless Range) from the texts. Empty when they are fine;
// else the message and which of the two texts is at fault (0 or 1).
struct TFilterProblem {
  std::string Message;
  int Field = 0;
};
std::optional<TFilterProblem> CheckAddressFilter(const std::string& fromText, const std::string& toText, bool range,
                                                 TNetworkAddressFilter& filter);
// The message for two password fields (both only read when a password is required); empty when they may be kept.
std::string CheckServerPasswords(bool required, const std::string& password, const std::string& confirmation);

// Applies Changes to the "Server" section of the process's configuration manager and writes the section, under
// its lock, as one update of the settings store (the store's other values, another process's among them, stay).
// When the store cannot be written the section gets its earlier values back and platform::ESettingsStoreError is
// raised: what is in use is always what is stored.
void ChangeServerSettings(const std::function<void(TServerConfiguration&)>& changes);

}  // namespace zt
