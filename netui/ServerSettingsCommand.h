#pragma once
// The "Server" settings from a terminal or a script, for servers without a display: "Zt6 /server --show" prints
// them, "Zt6 /server --configure" with options changes them in one update of the settings store:
//   --port N|default  --priority idle|lowest|low|normal  --log on|off  --log-file PATH  --filter on|off
//   --filter-add A[-B] (repeatable)  --filter-clear (before the additions)  --password on|off
// "--password on" reads the password from standard input (one line; on a terminal twice without echo); "off"
// keeps the stored one, as the options dialog does. Input the options dialog would refuse is refused with its
// message on standard error and exit code 2, and nothing is written. A running server takes the new settings
// when it re-reads them (SIGHUP).
//
// Runs from the program's entry, before any single-instance check, and ends the program.

#include <string>
#include <vector>

namespace zt {

inline constexpr char kShowSettingsOption[] = "--show";
inline constexpr char kConfigureOption[] = "--configure";

// A server command line (arguments without the program's name) with --show or --configure.
bool IsServerSettingsCommand(const std::vector<std::string>& arguments);

// Returns the exit code: 0 done, 1 the settings could not be written, 2 refused.
int RunServerSettingsCommand(int& argc, char** argv, const std::vector<std::string>& arguments);

}  // namespace zt
