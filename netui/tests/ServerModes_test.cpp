// Zt6 as calculation server, run as a process: headless (no display, or "--headless"), its signals, its second
// start and its log.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "foundation/ProgramVersion.h"
#include "netui/tests/ServerSupport.h"
#include "platform/Socket.h"
#include "shell/SingleInstance.h"

namespace zt {
namespace {

using namespace test;

// A port nobody listens on just now.
int FreePort() {
  const platform::TSocketListener probe(htonl(INADDR_LOOPBACK), 0);
  return probe.Port();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A user of his own for each test: settings, runtime folder (the single-instance lock) and log.
class HeadlessServer : public ::testing::Test {
 protected:
  HeadlessServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zt_netui_server_XXXXXX").string();
    FFolder = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(FFolder + "/run");
    ::chmod((FFolder + "/run").c_str(), 0700);
    FLogFile = FFolder + "/data/logs/Server.log";
    FPort = FreePort();
    WriteSettings({});
  }
  ~HeadlessServer() override { std::filesystem::remove_all(FFolder); }

  // The "Server" section as the program stores it, with Extra lines added.
  void WriteSettings(const std::string& extra) {
    std::filesystem::create_directories(FFolder + "/config/zentrovarium");
    std::ofstream out(FFolder + "/config/zentrovarium/CurrentUser.settings", std::ios::binary);
    out << "format 1\nkey [\"Software\",\"Zentrovarium\",\"" << ProgramInformation().Version().Major()
        << ".0\",\"Server\"]\ninteger \"Port\" " << FPort << "\nstring \"LogFileName\" \"" << FLogFile << "\"\n"
        << extra;
  }

  std::unique_ptr<TProcess> Start(std::vector<std::string> options = {},
                                  std::map<std::string, std::string> environment = {}) {
    std::vector<std::string> arguments{ZT_ZT6_PROGRAM, "/server"};
    arguments.insert(arguments.end(), options.begin(), options.end());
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
    auto process = std::make_unique<TProcess>(std::move(arguments), variables);
    // Its input is empty, as a service's.
    process->CloseInput();
    return process;
  }

  static bool WaitForError(TProcess& process, const std::string& text, std::chrono::milliseconds timeout = 30s) {
    return WaitFor([&] { return process.ErrorText().find(text) != std::string::npos; }, timeout);
  }

  std::string FFolder;
  std::string FLogFile;
  int FPort;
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
  server->Signal(SIGHUP);
  ASSERT_TRUE(WaitForError(*server, "Settings reloaded")) << server->ErrorText();
  client.WriteLine("conn");
  EXPECT_EQ(client.ReadLine(), "RQAU");

  // A second start hands over and ends.
  auto second = Start();
  EXPECT_EQ(second->Wait(10s), 0) << second->ErrorText();
  EXPECT_NE(second->ErrorText().find(kServerRunningMessage), std::string::npos) << second->ErrorText();

  client.CloseInput();
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(5s), 0);
  // Standard error and the log file hold the same lines; the last says the server stopped.
  const std::vector<std::string> file = ReadLogLines(FLogFile);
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
  auto server = Start({"--headless"}, {{"DISPLAY", ":97"}});
  ASSERT_TRUE(WaitForError(*server, "Listening on port")) << server->ErrorText();
  std::vector<std::unique_ptr<TServerClient>> clients;
  for (int i = 0; i < 8; ++i) {
    clients.push_back(std::make_unique<TServerClient>(FPort));
    ASSERT_NE(clients.back()->LocalPort(), 0);
    clients.back()->WriteLine("calc");
  }
  for (auto& client : clients) ASSERT_EQ(client->ReadLine(), "calculating");
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(5s), 0) << server->ErrorText();
}

TEST_F(HeadlessServer, PortInUseEndsWithExitCodeOne) {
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
  std::ofstream(FFolder + "/data/logs") << "not a folder";
  auto server = Start();
  ASSERT_TRUE(WaitForError(*server, "Listening on port")) << server->ErrorText();
  TServerClient client(FPort);
  ASSERT_NE(client.LocalPort(), 0);
  client.WriteLine("conn");
  EXPECT_EQ(client.ReadLine(), "GOOD");
  client.CloseInput();
  server->Signal(SIGINT);
  EXPECT_EQ(server->Wait(5s), 0);
  const std::string error = server->ErrorText();
  const std::string said = "Cannot write the log file " + FLogFile + ": ";
  ASSERT_NE(error.find(said), std::string::npos) << error;
  EXPECT_EQ(error.find(said, error.find(said) + 1), std::string::npos);
}

}  // namespace
}  // namespace zt
