/*
 * Shows or changes the calculation server's settings from a command line, without a window. All
 * arguments are parsed into a TCommand, and a needed password is read, before the configuration
 * manager is created, so refused input ends the run with the settings untouched. The parsing
 * helpers report bad input by throwing ERefused, which one handler in RunServerSettingsCommand
 * turns into exit code 2. The collected changes then go through ChangeServerSettings in one call
 * of Apply, and Show comes last, so --configure together with --show prints the new values.
 */
#include "netui/ServerSettingsCommand.h"

#include <QCoreApplication>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "controls/settings/UIConfigManager.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/ConfigManagerExit.h"
#include "foundation/NetworkAddressFilterList.h"
#include "foundation/ProgramVersion.h"
#include "foundation/settings/ServerConfiguration.h"
#include "netui/ServerSettings.h"
#include "network/ServerConnection.h"
#include "platform/SettingsStore.h"

namespace zt {
namespace {

// Input the command does not take; the message goes to standard error as it stands.
class ERefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What --configure changes; what is not given stays as stored.
struct TSettingsChanges {
  // An empty optional means that the option was not given, which keeps "--log off" apart from no
  // --log at all.
  std::optional<std::int32_t> Port;
  std::optional<int> Priority;
  std::optional<bool> LogEnabled;
  std::optional<std::string> LogFileName;
  std::optional<bool> FilterEnabled;
  // Only the fact of clearing is kept, not its place among the options: "--filter-add A
  // --filter-clear" still ends with A in the list, because Apply clears first.
  bool ClearFilters = false;
  TNetworkAddressFilterList AddedFilters;
  std::optional<bool> PasswordRequired;
  // Filled after parsing, and only when PasswordRequired holds true; Apply ignores it otherwise.
  std::string Password;
};

struct TCommand {
  bool Show = false;
  bool Configure = false;
  TSettingsChanges Changes;
};

bool Switch(const std::string& option, const std::string& value) {
  if (value == "on") return true;
  if (value == "off") return false;
  throw ERefused("'" + value + "' is no value of " + option + ": use on or off.");
}

// The result is the index in ServerPriorityName, "low" giving 2, and Apply casts it to
// TThreadPriority; the order of the names must therefore match the values of that type. Only lower
// case is accepted.
int Priority(const std::string& value) {
  for (int i = 0; i < kServerPriorityCount; ++i) {
    std::string name = ServerPriorityName(i);
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (value == name) return i;
  }
  throw ERefused("'" + value + "' is no value of --priority: use idle, lowest, low or normal.");
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "A" or "A-B" (blanks around the dash allowed, as the list shows a range).
void AddFilter(const std::string& value, TNetworkAddressFilterList& filters) {
  const std::size_t dash = value.find('-');
  const bool range = dash != std::string::npos;
  TNetworkAddressFilter filter;
  if (const auto problem = CheckAddressFilter(Trimmed(value.substr(0, dash)),
                                              range ? Trimmed(value.substr(dash + 1)) : std::string(), range, filter))
    throw ERefused(problem->Message);
  filters.Add().Assign(filter);
}

// Goes from left to right: a repeated option such as --port keeps its last value, while each
// --filter-add adds another entry.
void ParseCommand(const std::vector<std::string>& arguments, TCommand& command) {
  TSettingsChanges& changes = command.Changes;
  // The first argument is the server's switch.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (option == kShowSettingsOption) {
      command.Show = true;
      continue;
    }
    if (option == kConfigureOption) {
      command.Configure = true;
      continue;
    }
    static const char* const kValueOptions[] = {"--port",   "--priority",   "--log",     "--log-file",
                                                "--filter", "--filter-add", "--password"};
    const bool takesValue = std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                                         [&](const char* o) { return option == o; }) != std::end(kValueOptions);
    // Tested before the value is looked for, so an unknown option at the end is reported as
    // unknown, not as lacking a value.
    if (!takesValue && option != "--filter-clear") throw ERefused("Unknown option '" + option + "'.");
    if (!takesValue) {
      changes.ClearFilters = true;
      continue;
    }
    if (i + 1 >= arguments.size()) throw ERefused("The option " + option + " needs a value.");
    // Advances past the value, which is taken as it stands even if it looks like an option:
    // "--log-file --show" names a file "--show".
    const std::string& value = arguments[++i];
    if (option == "--port") {
      std::string problem;
      if (value == "default")
        changes.Port = TServerConfiguration::kDefaultPort;
      else if (!(changes.Port = CheckServerPort(value, problem)))
        throw ERefused(problem);
    } else if (option == "--priority") {
      changes.Priority = Priority(value);
    } else if (option == "--log") {
      changes.LogEnabled = Switch(option, value);
    } else if (option == "--log-file") {
      if (value.empty()) throw ERefused("Please enter the name of the log file.");
      // A name relative to the terminal's folder means that file, wherever the server runs.
      changes.LogFileName = std::filesystem::absolute(value).lexically_normal().string();
    } else if (option == "--filter") {
      changes.FilterEnabled = Switch(option, value);
    } else if (option == "--filter-add") {
      AddFilter(value, changes.AddedFilters);
    } else {
      // Only --password is left here. Its value is just the switch; the password itself comes from
      // standard input and so stays out of the process's argument list.
      changes.PasswordRequired = Switch(option, value);
    }
  }
  if (!command.Show && !command.Configure) throw ERefused("Use --show or --configure.");
}

// One line of standard input without its line end; nullopt at its end.
std::optional<std::string> ReadInputLine() {
  // Read byte by byte without a buffer, so that nothing after the line end is consumed and the
  // next call finds the following line intact.
  std::string line;
  char c;
  ssize_t count;
  while ((count = ::read(STDIN_FILENO, &c, 1)) == 1 && c != '\n') line += c;
  // A last line without a line end still counts: "abc" at the end of input gives "abc". An empty
  // line gives an empty string, not nullopt.
  if (count != 1 && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A line typed on the terminal without echo, after Prompt on standard error.
std::string ReadHidden(const char* prompt) {
  termios saved{};
  const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    // Only the echo is switched off, so editing the line still works. TCSAFLUSH discards what was
    // typed but not yet read before the switch.
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  const std::optional<std::string> line = ReadInputLine();
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  // The Enter key was not echoed either, so the line break is written here; standard error keeps
  // it out of the output of Show.
  std::fputs("\n", stderr);
  return line.value_or(std::string());
}

std::string ReadPassword() {
  std::string password, confirmation;
  if (::isatty(STDIN_FILENO)) {
    password = ReadHidden("Password: ");
    confirmation = ReadHidden("Confirm: ");
  } else {
    // One line serves as both entries, so the comparison always succeeds and only an empty
    // password, or no input at all, is refused.
    password = confirmation = ReadInputLine().value_or(std::string());
  }
  if (const std::string problem = CheckServerPasswords(true, password, confirmation); !problem.empty())
    throw ERefused(problem);
  return password;
}

// Runs as the callback of ChangeServerSettings, under the section's lock. The values were checked
// during parsing, so nothing is refused here.
void Apply(const TSettingsChanges& changes, TServerConfiguration& configuration) {
  if (changes.Port) configuration.SetPort(*changes.Port);
  if (changes.Priority) configuration.SetPriority(static_cast<TThreadPriority>(*changes.Priority));
  if (changes.LogEnabled) configuration.SetLogEnabled(*changes.LogEnabled);
  if (changes.LogFileName) configuration.SetLogFileName(*changes.LogFileName);
  if (changes.FilterEnabled) configuration.SetFilterEnabled(*changes.FilterEnabled);
  if (changes.ClearFilters) configuration.Filters().Clear();
  for (int i = 0; i < changes.AddedFilters.Count(); ++i)
    configuration.Filters().Add().Assign(changes.AddedFilters.GetFilter(i));
  if (changes.PasswordRequired) {
    configuration.SetPasswordRequired(*changes.PasswordRequired);
    // Off keeps the stored password, so that on brings it back.
    if (*changes.PasswordRequired) configuration.SetPassword(changes.Password);
  }
}

void Show(TServerConfiguration& configuration) {
  const bool others = ServerServesOtherComputers(configuration);
  const TLockGuard<TServerConfiguration> lock(configuration);
  const auto onOff = [](bool value) { return value ? "on" : "off"; };
  std::printf("Port: %d\n", configuration.Port());
  std::printf("Thread priority: %s\n", ServerPriorityName(static_cast<int>(configuration.Priority())));
  std::printf("Log file: %s, %s\n", onOff(configuration.LogEnabled()), configuration.LogFileName().c_str());
  std::printf("Address filtering: %s\n", onOff(configuration.FilterEnabled()));
  for (int i = 0; i < configuration.Filters().Count(); ++i)
    std::printf("Filter: %s\n", configuration.Filters().GetFilter(i).Text().c_str());
  // Tells only whether a password is stored, not what it is.
  if (!configuration.PasswordRequired())
    std::printf("Password: not required\n");
  else
    std::printf("Password: required, %s\n", configuration.Password().empty() ? "not set" : "set");
  std::printf("Listens on: %s\n", others ? "all interfaces" : "this computer only");
}

}  // namespace

bool IsServerSettingsCommand(const std::vector<std::string>& arguments) {
  return IsServerCommandLine(arguments) &&
         std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
           return argument == kShowSettingsOption || argument == kConfigureOption;
         });
}

int RunServerSettingsCommand(int& argc, char** argv, const std::vector<std::string>& arguments) {
  const QCoreApplication application(argc, argv);
  // Must follow the creation of the application object, because on Unix Qt sets the locale from
  // the environment there, which could bring in another decimal separator.
  std::setlocale(LC_NUMERIC, "C");
  QCoreApplication::setApplicationName("Zentrovarium");
  TCommand command;
  try {
    ParseCommand(arguments, command);
    // Asked for only when it will be stored: --configure with "--password on". Show alone does not
    // prompt.
    if (command.Configure && command.Changes.PasswordRequired.value_or(false))
      command.Changes.Password = ReadPassword();
  } catch (const ERefused& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  const TProgramInformation information(arguments);
  InitializeConfigManager(MakeConfigManager<TUIConfigManager>(information));
  KeepConfigManagerUnsaved();
  TServerConfiguration& configuration = ConfigManager()->Server();
  if (command.Configure) {
    try {
      ChangeServerSettings([&command](TServerConfiguration& server) { Apply(command.Changes, server); });
    } catch (const platform::ESettingsStoreError& e) {
      std::fprintf(stderr, "Cannot save the settings: %s\n", e.what());
      return 1;
    }
  }
  // Not reached after a failed save, which has already returned 1.
  if (command.Show) Show(configuration);
  return 0;
}

}  // namespace zt
