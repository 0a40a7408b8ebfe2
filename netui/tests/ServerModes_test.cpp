// Zt6 as calculation server, run as a process: headless (no display, or "--headless"), its signals, its second
// start and its log.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "foundation/ProgramVersion.h"
#include "netui/tests/ServerSupport.h"
#include "platform/Socket.h"
#include "shell/desktop/SingleInstance.h"

namespace zt {
namespace {

using namespace test;

// A port nobody listens on just now.
int FreePort() {
  // Port 0 leaves the choice of an unused port to the system. The listener ends with this
  // function, so the number is free for the server to bind later, but nothing reserves it until
  // then.
  const platform::TSocketListener probe(htonl(INADDR_LOOPBACK), 0);
  return probe.Port();
}

// Splits at line feeds only. A final line feed adds no empty line: "a\nb\n" gives two lines, an
// empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A user of his own for each test: settings, runtime folder (the single-instance lock) and log.
class HeadlessServer : public ::testing::Test {
 protected:
  // The order matters: WriteSettings puts the folder, the log file's path and the port into the
  // file, so all three must be set before it runs.
  HeadlessServer() {
    // mkdtemp writes the folder's real name over the six X's, so it needs a string it may change.
    std::string pattern = (std::filesystem::temp_directory_path() / "zt_netui_server_XXXXXX").string();
    FFolder = ::mkdtemp(pattern.data());
    // The mode is set on its own because create_directories is subject to the umask, and a runtime
    // folder has to belong to its user alone.
    std::filesystem::create_directories(FFolder + "/run");
    ::chmod((FFolder + "/run").c_str(), 0700);
    // The logs folder is not made here, so the server starts without one.
    // UnwritableLogFileIsSaidOnceAndClientsAreServed relies on that to put a regular file in its
    // place.
    FLogFile = FFolder + "/data/logs/Server.log";
    FPort = FreePort();
    WriteSettings({});
  }
  // Processes a test holds in local variables are destroyed before this runs. FCommand, a member,
  // is destroyed only after the folder is gone.
  ~HeadlessServer() override { std::filesystem::remove_all(FFolder); }

  // The "Server" section as the program stores it, with Extra lines added.
  void WriteSettings(const std::string& extra) {
    // Each call replaces the whole file, so Extra lines of an earlier call are lost unless they
    // are passed again. The stream closes on return, so a server signalled afterwards finds the
    // complete text.
    std::filesystem::create_directories(FFolder + "/config/zentrovarium");
    std::ofstream out(FFolder + "/config/zentrovarium/CurrentUser.settings", std::ios::binary);
    // The key follows the major version of the program under test. Port, path and Extra go out
    // without any escaping, and Extra has to bring its own line ends.
    out << "format 1\nkey [\"Software\",\"Zentrovarium\",\"" << ProgramInformation().Version().Major()
        << ".0\",\"Server\"]\ninteger \"Port\" " << FPort << "\nstring \"LogFileName\" \"" << FLogFile << "\"\n"
        << extra;
  }

  // Returns as soon as the process is created. A test that wants to connect must first wait for
  // "Listening on port" with WaitForError.
  std::unique_ptr<TProcess> Start(std::vector<std::string> options = {},
                                  std::map<std::string, std::string> environment = {}) {
    std::vector<std::string> arguments{ZT_ZT6_PROGRAM, "/server"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    auto process = std::make_unique<TProcess>(std::move(arguments), Environment(environment));
    // Its input is empty, as a service's.
    process->CloseInput();
    return process;
  }

  // Zt6 /server with the settings options, Input on its standard input; the exit code.
  int Configure(std::vector<std::string> options, const std::string& input = {}) {
    // The process stays in FCommand so that the test can read its output and error text
    // afterwards. The next call replaces it, so whatever is needed has to be read before.
    std::vector<std::string> arguments{ZT_ZT6_PROGRAM, "/server"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    FCommand = std::make_unique<TProcess>(std::move(arguments), Environment({}));
    // With an empty Input nothing is written, not even a line end, so the command meets the end of
    // its input at once.
    if (!input.empty()) FCommand->WriteLine(input);
    FCommand->CloseInput();
    // -2 means that no exit code came within 20 seconds. It differs from the codes the tests
    // expect, which are 0, 1 and 2.
    return FCommand->Wait(20s).value_or(-2);
  }

  // A file that cannot be opened gives an empty text, not an error.
  std::string SettingsText() const {
    std::ifstream settings(FFolder + "/config/zentrovarium/CurrentUser.settings", std::ios::binary);
    std::stringstream text;
    text << settings.rdbuf();
    return text.str();
  }

  // Entries of the argument win over the defaults below. The XDG folders all lie in FFolder, which
  // keeps the run away from the real user's settings, log and instance lock. Leak detection is off
  // so that a sanitizer's report changes neither the exit code nor the error text.
  std::map<std::string, std::string> Environment(const std::map<std::string, std::string>& environment) const {
    std::map<std::string, std::string> variables{
        {"DISPLAY", ""},
        {"WAYLAND_DISPLAY", ""},
        // Left as a desktop session would have it: the headless server has no platform to load.
        {"QT_QPA_PLATFORM", "xcb"},
        {"XDG_CONFIG_HOME", FFolder + "/config"},
        {"XDG_DATA_HOME", FFolder + "/data"},
        {"XDG_STATE_HOME", FFolder + "/state"},
        {"XDG_CACHE_HOME", FFolder + "/cache"},
        {"XDG_RUNTIME_DIR", FFolder + "/run"},
        {"ASAN_OPTIONS", "detect_leaks=0"},
    };
    for (const auto& [name, value] : environment) variables[name] = value;
    return variables;
  }

  // Searches everything the process has written since its start, so a text that appeared earlier
  // matches at once. To wait for a repeated message, search behind a known position, as
  // RunningServerTakesAPasswordOnHangUpAndOpensToOthers does.
  static bool WaitForError(TProcess& process, const std::string& text, std::chrono::milliseconds timeout = 30s) {
    return RunEventsUntil([&] { return process.ErrorText().find(text) != std::string::npos; }, timeout);
  }

  std::string FFolder;
  std::string FLogFile;
  // Only what WriteSettings stored reaches the server: after changing this, write the settings
  // again before Start.
  int FPort;
  std::unique_ptr<TProcess> FCommand;  // the last Configure's
};

TEST_F(HeadlessServer, ServesReloadsOnHangUpAndStopsOnTerminate) {
  auto server = Start();
  ASSERT_TRUE(WaitForError(*server, "Listening on port " + std::to_string(FPort))) << server->ErrorText();
  TServerClient client(FPort);
  ASSERT_NE(client.LocalPort(), 0) << client.ErrorText();
  client.WriteLine("conn");
  EXPECT_EQ(client.ReadLine(), "GOOD");

  // A password written into the settings file counts from the next login once the server re-read them.
  WriteSettings("integer \"PasswordRequired\" 1\nstring \"Password\" \"secret word\"\n");
  // The client stays connected across the reload, so the same request on the same connection shows
  // the change from GOOD to RQAU.
  server->Signal(SIGHUP);
  ASSERT_TRUE(WaitForError(*server, "Settings reloaded")) << server->ErrorText();
  client.WriteLine("conn");
  EXPECT_EQ(client.ReadLine(), "RQAU");

  // A second start hands over and ends.
  auto second = Start();
  // Both processes share XDG_RUNTIME_DIR, which is how the second finds the first. If it does not
  // end in time, Wait has no value, and that is unequal to 0 too.
  EXPECT_EQ(second->Wait(10s), 0) << second->ErrorText();
  EXPECT_NE(second->ErrorText().find(kServerRunningMessage), std::string::npos) << second->ErrorText();

  client.CloseInput();
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(5s), 0);
  // Standard error and the log file hold the same lines; the last says the server stopped.
  const std::vector<std::string> file = ReadLogLines(FLogFile);
  // The comparison works because the folder is new, so the file holds this run alone. It also
  // shows that the second start added no line to the log.
  EXPECT_EQ(Lines(server->ErrorText()), file);
  ASSERT_FALSE(file.empty());
  EXPECT_NE(file.back().find("Server stopped."), std::string::npos) << file.back();
  // The run wrote no settings of its own: the file is the test's.
  std::ifstream settings(FFolder + "/config/zentrovarium/CurrentUser.settings");
  std::stringstream text;
  text << settings.rdbuf();
  EXPECT_NE(text.str().find("\"secret word\""), std::string::npos);
}

TEST_F(HeadlessServer, StopsWithinFiveSecondsWhileEightClientsCalculate) {
  // DISPLAY names a display here, so "--headless" alone has to keep the server from using it.
  auto server = Start({"--headless"}, {{"DISPLAY", ":97"}});
  ASSERT_TRUE(WaitForError(*server, "Listening on port")) << server->ErrorText();
  std::vector<std::unique_ptr<TServerClient>> clients;
  for (int i = 0; i < 8; ++i) {
    clients.push_back(std::make_unique<TServerClient>(FPort));
    ASSERT_NE(clients.back()->LocalPort(), 0);
    clients.back()->WriteLine("calc");
  }
  // Waiting for every answer makes sure that all eight calculations have begun before the signal
  // is sent.
  for (auto& client : clients) ASSERT_EQ(client->ReadLine(), "calculating");
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(5s), 0) << server->ErrorText();
}

TEST_F(HeadlessServer, PortInUseEndsWithExitCodeOne) {
  // Must live to the end of the test, because it is what keeps the port taken. The constructor
  // stored another port, hence the second WriteSettings.
  const platform::TSocketListener other(htonl(INADDR_LOOPBACK), 0);
  FPort = other.Port();
  WriteSettings({});
  auto server = Start();
  EXPECT_EQ(server->Wait(10s), 1);
  EXPECT_NE(server->ErrorText().find("Cannot listen on port " + std::to_string(FPort) + ": "), std::string::npos)
      << server->ErrorText();
}

TEST_F(HeadlessServer, UnwritableLogFileIsSaidOnceAndClientsAreServed) {
  // A regular file where the log's folder should be.
  std::filesystem::create_directories(FFolder + "/data");
  // The log's path needs "logs" to be a folder, so neither making the folder nor opening the file
  // can succeed.
  std::ofstream(FFolder + "/data/logs") << "not a folder";
  auto server = Start();
  ASSERT_TRUE(WaitForError(*server, "Listening on port")) << server->ErrorText();
  TServerClient client(FPort);
  ASSERT_NE(client.LocalPort(), 0);
  client.WriteLine("conn");
  EXPECT_EQ(client.ReadLine(), "GOOD");
  client.CloseInput();
  // SIGINT has to end the server in the same orderly way as the SIGTERM of the other tests, with
  // exit code 0.
  server->Signal(SIGINT);
  EXPECT_EQ(server->Wait(5s), 0);
  const std::string error = server->ErrorText();
  const std::string said = "Cannot write the log file " + FLogFile + ": ";
  ASSERT_NE(error.find(said), std::string::npos) << error;
  // The second search starts one character behind the first hit, so it finds nothing only if the
  // message was written once, however many lines the run logged.
  EXPECT_EQ(error.find(said, error.find(said) + 1), std::string::npos);
}

using ServerSettingsCommand = HeadlessServer;

// The cases run in order on one settings file and build on each other: "--password off" finds
// "open sesame" stored only because the case before it wrote it.
TEST_F(ServerSettingsCommand, ConfigureWritesEachSettingAndShowShowsIt) {
  struct TCase {
    std::vector<std::string> Options;
    std::string Input;
    std::vector<std::string> Stored;  // lines of the settings file
    std::string Shown;                // a line of --show
  } const cases[] = {
      {{"--port", "9000"}, "", {"integer \"Port\" 9000"}, "Port: 9000"},
      {{"--port", "default"}, "", {"integer \"Port\" 8691"}, "Port: 8691"},
      {{"--priority", "normal"}, "", {"integer \"Priority\" 3"}, "Thread priority: Normal"},
      {{"--priority", "idle"}, "", {"integer \"Priority\" 0"}, "Thread priority: Idle"},
      {{"--log", "off", "--log-file", "/var/tmp/zt.log"},
       "",
       {"integer \"LogEnabled\" 0", "string \"LogFileName\" \"/var/tmp/zt.log\""},
       "Log file: off, /var/tmp/zt.log"},
      {{"--filter", "on", "--filter-add", "10.0.0.0-10.255.255.255", "--filter-add", "192.168.1.7"},
       "",
       {"integer \"FilterEnabled\" 1", "string \"AddressFrom\" \"10.0.0.0\"",
        "string \"AddressTo\" \"10.255.255.255\"", "string \"AddressFrom\" \"192.168.1.7\""},
       "Filter: 10.0.0.0 - 10.255.255.255"},
      {{"--password", "on"},
       "open sesame",
       {"integer \"PasswordRequired\" 1", "string \"Password\" \"open sesame\""},
       "Password: required, set"},
      // Off keeps the stored password, as the dialog does.
      {{"--password", "off"},
       "",
       {"integer \"PasswordRequired\" 0", "string \"Password\" \"open sesame\""},
       "Password: not required"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> options{"--configure"};
    options.insert(options.end(), c.Options.begin(), c.Options.end());
    ASSERT_EQ(Configure(options, c.Input), 0) << c.Options[0] << ": " << FCommand->ErrorText();
    const std::string text = SettingsText();
    // The line feeds on both sides demand a whole line, so a stored port 90001 would not pass for
    // 9000.
    for (const std::string& line : c.Stored) EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line;
    ASSERT_EQ(Configure({"--show"}), 0);
    // ReadLine has no value once the output has ended or a second has passed without a line, which
    // ends the loop.
    std::vector<std::string> shown;
    while (const std::optional<std::string> line = FCommand->ReadLine(1s)) shown.push_back(*line);
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.Shown), shown.end()) << c.Shown;
    // The password itself is never shown.
    for (const std::string& line : shown) EXPECT_EQ(line.find("sesame"), std::string::npos) << line;
  }
  // Clearing the filters keeps the switch; a new addition follows the clearing.
  ASSERT_EQ(Configure({"--configure", "--filter-add", "10.1.1.1", "--filter-clear"}), 0);
  // The addition stands before "--filter-clear" on the command line and still survives it.
  ASSERT_EQ(Configure({"--show"}), 0);
  std::vector<std::string> shown;
  while (const std::optional<std::string> line = FCommand->ReadLine(1s)) shown.push_back(*line);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Filter: 10.1.1.1"), shown.end());
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& l) { return l.rfind("Filter:", 0) == 0; }),
            1);
  // At this point no password is required, but the filter is still on from the earlier case.
  EXPECT_EQ(shown.back(), "Listens on: all interfaces");
}

TEST_F(ServerSettingsCommand, RefusedInputWritesNothing) {
  // Lets the program save the file once itself, so that the text compared below is in its own form
  // and not the fixture's.
  ASSERT_EQ(Configure({"--configure", "--priority", "low"}), 0);
  const std::string before = SettingsText();
  struct TCase {
    std::vector<std::string> Options;
    std::string Input;
    std::string Message;
  } const cases[] = {
      {{"--port", "0"}, "", "Please enter a port number from 1 to 65535."},
      {{"--port", "65536"}, "", "Please enter a port number from 1 to 65535."},
      {{"--port", "x"}, "", "Please enter a port number from 1 to 65535."},
      {{"--port", "9000", "--filter-add", "10.0.0.300"}, "", "'10.0.0.300' is not a valid IP address."},
      {{"--filter-add", "192.168.1.10 - 192.168.2.5"},
       "",
       "'192.168.1.10 - 192.168.2.5' accepts no address: each number of the second address must be at least the "
       "same number of the first."},
      {{"--password", "on"}, "", "Please enter a password."},
      {{"--log", "maybe"}, "", "'maybe' is no value of --log: use on or off."},
      {{"--port"}, "", "The option --port needs a value."},
      {{"--colour", "red"}, "", "Unknown option '--colour'."},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> options{"--configure"};
    options.insert(options.end(), c.Options.begin(), c.Options.end());
    EXPECT_EQ(Configure(options, c.Input), 2) << c.Message;
    EXPECT_EQ(FCommand->ErrorText(), c.Message + "\n");
    // Covers the mixed case as well: port 9000 is valid, but the bad filter address beside it
    // keeps it from being stored.
    EXPECT_EQ(SettingsText(), before) << c.Message;
  }
  // A store that cannot be written is said, with exit code 1.
  const std::string file = FFolder + "/config/zentrovarium/CurrentUser.settings";
  // A folder under the file's name makes saving fail although the option itself is valid, which
  // separates exit code 1 from the 2 of refused input.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_EQ(Configure({"--configure", "--port", "9000"}), 1);
  EXPECT_EQ(FCommand->ErrorText().rfind("Cannot save the settings: ", 0), 0u) << FCommand->ErrorText();
}

TEST_F(ServerSettingsCommand, PasswordTypedTwiceOnATerminalWithoutEcho) {
  // The script gets the two entries before "--" and the command to run after it. The exit code is
  // the script's, so the tests below rely on it passing on the command's.
  const auto type = [this](const std::string& first, const std::string& second) {
    FCommand = std::make_unique<TProcess>(
        std::vector<std::string>{"/usr/bin/python3", ZT_TEST_DATA "/settings_on_terminal.py", first, second, "--",
                                 ZT_ZT6_PROGRAM, "/server", "--configure", "--password", "on"},
        Environment({}));
    FCommand->CloseInput();
    return FCommand->Wait(20s).value_or(-2);
  };
  const std::string before = SettingsText();
  EXPECT_EQ(type("sesame one", "sesame two"), 2);
  // Has to be collected before the next call of type, which replaces FCommand.
  std::string output;
  while (const std::optional<std::string> line = FCommand->ReadLine(1s)) output += *line + "\n";
  EXPECT_NE(output.find("The passwords do not match. Please enter them again."), std::string::npos) << output;
  EXPECT_EQ(output.find("echo was on"), std::string::npos) << output;
  // Both entries contain "sesame", so this one search covers the first and the second.
  EXPECT_EQ(output.find("sesame"), std::string::npos) << output;
  EXPECT_EQ(SettingsText(), before);
  EXPECT_EQ(type("sesame one", "sesame one"), 0);
  EXPECT_NE(SettingsText().find("string \"Password\" \"sesame one\""), std::string::npos);
}

TEST_F(ServerSettingsCommand, RunningServerTakesAPasswordOnHangUpAndOpensToOthers) {
  auto server = Start();
  ASSERT_TRUE(WaitForError(*server, "Listening on port " + std::to_string(FPort))) << server->ErrorText();
  TServerClient client(FPort);
  ASSERT_NE(client.LocalPort(), 0) << client.ErrorText();
  client.WriteLine("conn 127.0.0.2");
  EXPECT_EQ(client.ReadLine(), "refused");

  // This changes only the file. The running server keeps its old settings until the hang-up
  // signal.
  ASSERT_EQ(Configure({"--configure", "--password", "on"}, "secret word"), 0) << FCommand->ErrorText();
  server->Signal(SIGHUP);
  // The port opens again for every interface.
  ASSERT_TRUE(RunEventsUntil([&] {
    const std::string& text = server->ErrorText();
    // "Listening on port" is in the text since the start, so only one that follows the reload
    // message proves that the port was opened again.
    const std::size_t reloaded = text.find("Settings reloaded");
    return reloaded != std::string::npos && text.find("Listening on port", reloaded) != std::string::npos;
  })) << server->ErrorText();
  client.WriteLine("conn");
  EXPECT_EQ(client.ReadLine(), "RQAU");
  client.WriteLine("conn 127.0.0.2");
  EXPECT_EQ(client.ReadLine(), "RQAU");
  client.CloseInput();
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(5s), 0);
}

}  // namespace
}  // namespace zt
