// The calculation server on loopback, driven by clients written in Python from the wire format alone
// (tests/data/server_client.py): the protocol's conversation, hostile and slow clients, crowds, passwords and
// the addresses the server accepts; and a connection's layers, kept from strip to strip, driven by this
// program's own client messages.

#include "network/ServerListener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/NetworkAddress.h"
#include "foundation/ProgramVersion.h"
#include "foundation/settings/ServerConfiguration.h"
#include "foundation/tests/TestEnvironment.h"
#include "network/NetworkJobText.h"
#include "network/ServerConnection.h"
#include "network/tests/CompressedBytes.h"
#include "network/tests/ServerFixture.h"
#include "network/tests/ServerProcess.h"

// POSIX leaves the declaration of environ to the program. RunClient hands it to the client process
// so that Python starts with this program's environment.
extern char** environ;

namespace zt {
namespace {

// A local IPv4 address outside the loopback range, empty when the computer has none.
std::string ForeignAddress() {
  ifaddrs* list = nullptr;
  // A failed query gives the same empty text as a computer without such an address, so the caller
  // skips its test in both cases.
  if (::getifaddrs(&list) != 0) return {};
  std::string found;
  for (const ifaddrs* item = list; item != nullptr && found.empty(); item = item->ifa_next) {
    // An interface may have no address at all, so the null check has to come before the family is
    // read.
    if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET) continue;
    const std::uint32_t address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr;
    if (TNetworkAddress(address).GetByte(0) != 127) found = TNetworkAddress(address).Text();
  }
  ::freeifaddrs(list);
  return found;
}

// The constructor writes two jobs to the scratch folder and sets the port and the log handler but
// starts nothing. A test first changes the settings it needs, then starts FListener, runs
// scenarios with RunClient and searches the collected log with Logged.
class ServerProtocolThreads : public test::TServerJobTest {
 protected:
  // The password test passes this to the throttle and tells the script the same value as "delay":
  // 0.5 seconds; the two have to change together.
  static constexpr std::chrono::milliseconds kTestDelay{500};

  ServerProtocolThreads() {
    Prepare();
    // The right edge is exclusive: columns 16 to 39, 24 of them, over the full height.
    const TRect small{16, 0, 40, kHeight};
    auto strip = LocalStrip(fmGuessing, small);
    // The text is taken before the strip is calculated, the data further down once it is finished,
    // so the two files hold the task and this program's own result for it.
    const std::string smallText = JobText(*strip);
    strip->Compute();
    strip->SetStatus(TComputeStatus::csFinished);
    WriteJob("small", smallText, small, StripData(*strip));
    // A strip that runs for long: a view inside the set, iterated far, with no periodicity check. Only the
    // size of its data matters.
    FFormula.MaxIter().SetValue(100000000);
    FFormula.PerCheck().SetValue(pcNone);
    FMapping.Center().SetValue("-1.1", "0");  // -0.1 behind the transformation
    FMapping.Magnification().SetValue("40");
    Prepare();
    const TRect all{0, 0, kWidth, kHeight};
    auto longStrip = LocalStrip(fmLinear, all);
    // This strip is never calculated here, which would take too long; its data are those of an
    // untouched strip over the whole image.
    WriteJob("long", JobText(*longStrip), all, StripData(*longStrip));

    // Port 0 lets the system choose a free port, so the tests do not depend on a fixed one. The
    // number is known after Start, and RunClient asks the listener for it on each run.
    FConfiguration.SetPort(0);
    // The server logs from its own threads while the test reads the lines, so both sides take
    // FLogSection.
    FManager.OnLog = [this](TObject*, const std::string& line) {
      const std::lock_guard lock(FLogSection);
      FLog.push_back(line);
    };
  }

  // FLog and FLogSection are declared after FListener and so are destroyed before it. Stopping
  // here ends the logging while both still exist. It also runs for tests that never started the
  // listener or have already stopped it.
  ~ServerProtocolThreads() override { FListener.Stop(); }

  void WriteJob(const std::string& name, const std::string& text, const TRect& area,
                const std::vector<std::uint8_t>& data) {
    // Adds one member of a JSON object, such as "small": {"text": path, "area": [16, 0, 40,
    // height], "data": path}, and leaves a comma behind it. RunClient puts the braces around the
    // members.
    FJobs += "\"" + name + "\": {\"text\": \"" + FFolder.Write(name + ".zpr", text) + "\", \"area\": [" +
             std::to_string(area.Left) + ", " + std::to_string(area.Top) + ", " + std::to_string(area.Right) +
             ", " + std::to_string(area.Bottom) + "], \"data\": \"" +
             FFolder.Write(name + ".data", std::string(data.begin(), data.end())) + "\"}, ";
  }

  // Runs a scenario of the Python clients against the listening server; its exit code.
  int RunClient(const std::string& scenario, const std::string& extra = {}) {
    // FClientPort is set by the test that starts a server process of its own; otherwise the
    // clients go to the listener in this program.
    const int port = FClientPort != 0 ? FClientPort : FListener.Port();
    // FJobs ends in a comma and the port follows without one before it, so a nonempty extra has to
    // be complete JSON members with a trailing comma, as in "silence": 1.5, with the comma
    // included.
    const std::string setup = "{" + FJobs + extra + "\"port\": " + std::to_string(port) +
                              ", \"major\": " + std::to_string(ProgramInformation().Version().Major()) +
                              ", \"width\": " + std::to_string(kWidth) + ", \"height\": " + std::to_string(kHeight) +
                              "}";
    const std::string setupFile = FFolder.Write(scenario + ".json", setup);
    const std::string script = std::string(ZT_TEST_DATA) + "/server_client.py";
    // posix_spawn wants pointers to non-const characters but does not change the text, hence the
    // casts. The strings live until the function returns, and the null pointer ends the list.
    std::vector<char*> argv{const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                            const_cast<char*>(scenario.c_str()), const_cast<char*>(setupFile.c_str()), nullptr};
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno. The result -1 lies outside the
    // exit codes 0 to 255, so a client that could not be started is not taken for one that failed
    // a check.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A client killed by a signal has no exit code; it counts as -1 and not as a success.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  // Looks for the text anywhere in a line and does not wait: only what was logged up to this call
  // is found.
  bool Logged(const std::string& text) {
    const std::lock_guard lock(FLogSection);
    for (const std::string& line : FLog)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  test::TScratchFolder FFolder;
  std::string FJobs;
  int FClientPort = 0;  // the clients' server when it is not the listener here
  // The configuration and the manager come before the listener, which is built from them and keeps
  // using them, so they outlive it.
  TServerConfiguration FConfiguration;
  TServerManager FManager;
  TServerListener FListener{FManager, FConfiguration};
  std::mutex FLogSection;
  std::vector<std::string> FLog;
};

TEST_F(ServerProtocolThreads, TheConversationOfAClient) {
  FListener.Start();
  // Neither a password nor a filter is set here, and with such open settings the listener stays on
  // the loopback address.
  EXPECT_TRUE(FListener.LoopbackOnly());
  EXPECT_EQ(RunClient("protocol"), 0);
  EXPECT_TRUE(Logged(": Listening on port " + std::to_string(FListener.Port()) + "."));
  EXPECT_TRUE(Logged(": Serving this computer only"));
  EXPECT_TRUE(Logged(": Client version not supported."));
  EXPECT_TRUE(Logged(": Connected."));
}

TEST_F(ServerProtocolThreads, ControlCharactersAClientSentReachTheLogEscaped) {
  FListener.Start();
  EXPECT_EQ(RunClient("control"), 0);
  EXPECT_TRUE(Logged(": Error loading parameters: ")) << "the job text was not refused";
  // The log has to hold the escapes as readable text: a backslash, x1b and x07 in place of the
  // bytes themselves.
  EXPECT_TRUE(Logged("Man\\x1b[31mdel\\x07"));
  // The server still runs, so the lock is held over the whole walk: a line added meanwhile could
  // move the vector's elements.
  const std::lock_guard lock(FLogSection);
  for (const std::string& line : FLog)
    EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) {
      // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as below 0x20;
      // the cast makes it 195.
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    })) << line;
}

// The largest resident size the process reached, in bytes (0 when unknown).
std::int64_t PeakResidentBytes(pid_t pid) {
  // Linux gives the peak on the VmHWM line in units of 1024 bytes. For "VmHWM: 5120 kB" the text
  // after the first six characters is read as 5120, stoll skipping the blanks before it and
  // stopping at the unit, and the result is 5242880.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
  return 0;
}

// The server runs as a process of its own, so that its peak memory can be measured apart from what
// this test program and its fixture use.
TEST_F(ServerProtocolThreads, StripsBeyondTheMemoryBudgetAreRefusedAndTheNextClientIsServed) {
  constexpr std::int64_t kBudgetMiB = 256;
  test::TServerProcess server({"--memory-budget", std::to_string(kBudgetMiB)});
  ASSERT_NE(server.Port(), 0);
  FClientPort = server.Port();
  EXPECT_EQ(RunClient("oversized"), 0);
  // Has to be read while the server process exists, since its /proc entry goes with it. The limit
  // is 256 << 20 = 268435456 bytes, far below the 1024 MiB the refused strip asks for: the refusal
  // has to come before the image is allocated.
  EXPECT_LT(PeakResidentBytes(server.Pid()), kBudgetMiB << 20);
  const std::vector<std::string> log = server.LogLines();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.find(": Error loading parameters: The strip's image needs 1024 MiB, more than the memory budget of "
                     "256 MiB leaves") != std::string::npos;
  }));
}

// A connection of the server's, served on a thread of its own, and the client's end of it, logged in.
class ServerLayersThreads : public test::TServerJobTest {
 protected:
  // A connected socket pair stands in for the network, so no listener is needed. The connection
  // must be served on its thread before the login, because the login waits for an answer. FWire is
  // optional as it can be built only once FClient holds its socket.
  ServerLayersThreads() {
    auto [client, server] = platform::TSocketConnection::CreatePair();
    FClient = std::move(client);
    FConnection = std::make_unique<TServerConnection>(std::move(server), "client", FContext);
    FServing = std::thread([this] { FConnection->Execute(); });
    FWire.emplace(*FClient);
    FWire->SendConnect();
    EXPECT_EQ(FWire->ReceiveResult(), neNone);
  }
  // Shutting down the client's end lets Execute come to its end, which the join then waits for.
  // The thread has to be joined before the members it uses are destroyed.
  ~ServerLayersThreads() override {
    FClient->Shutdown();
    FServing.join();
  }

  TServerLayerCache& Layers() { return FConnection->Layers(); }
  // The engine gives its layer back just after its STOP is answered.
  bool Kept(std::size_t count) {
    // Polls every 5 ms and returns as soon as the count is right; the minute is only the limit for
    // a failing test. The steady clock keeps changes of the system time out of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (Layers().IdleCount() != count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return Layers().IdleCount() == count;
  }
  // Loads Text for the strip over Area and starts it; true when both were accepted.
  bool Start(const std::string& text, const TRect& area) {
    // The braces set the remaining fields to zero.
    TNetworkMessageParametersData data{};
    data.FrameIndex = 1;
    data.Area = area;
    if (SendParameterText(*FWire, text, data) != neNone) return false;
    FWire->SendCalculate(nullptr, 0);
    return FWire->ReceiveResult() == neNone;
  }
  // Waits for the started strip's end and returns what it calculated (inflated), then stops it.
  std::vector<std::uint8_t> Finish() {
    // The order matters: the callback tells that the strip has ended, the data are fetched next,
    // and STOP comes last, since the engine gives the layer back after it. A caller that needs the
    // layer in the cache then waits with Kept.
    EXPECT_TRUE(FWire->ReceiveCallback(60000));
    double pixelsPerSec = 0;
    bool finished = false;
    std::vector<std::uint8_t> data;
    FWire->SendRequestStatus(TNetworkStatusRequest::nrStatusAndData);
    EXPECT_EQ(FWire->ReceiveStatus(pixelsPerSec, finished, data), neNone);
    EXPECT_TRUE(finished);
    EXPECT_EQ(FWire->SendStopAndReceiveResult(), neNone);
    return test::Decompress(data);
  }

  TServerConfiguration FConfiguration;
  TServerContext FContext{FConfiguration};
  std::unique_ptr<platform::TSocketConnection> FClient;
  std::unique_ptr<TServerConnection> FConnection;
  std::thread FServing;
  std::optional<TNetworkConnection> FWire;
};

TEST_F(ServerLayersThreads, AStripsLayerWaitsForTheNextStripOfItsTextUntilTheClientGoesQuiet) {
  Prepare();
  const TRect area{0, 0, 16, kHeight};
  const std::string text = JobText(*LocalStrip(fmLinear, area));
  // In the first round the cache is empty anyway. In the second and third, a count of 0 after the
  // text shows that the waiting layer was taken, and a count of 1 after STOP shows that the same
  // layer came back instead of a further one piling up.
  for (int strip = 0; strip < 3; ++strip) {
    SCOPED_TRACE(strip);
    TNetworkMessageParametersData data{};
    data.FrameIndex = 1;
    data.Area = area;
    EXPECT_EQ(SendParameterText(*FWire, text, data), neNone);
    // The layer of the strip before is this one's.
    EXPECT_EQ(Layers().IdleCount(), 0u);
    FWire->SendCalculate(nullptr, 0);
    EXPECT_EQ(FWire->ReceiveResult(), neNone);
    EXPECT_TRUE(FWire->ReceiveCallback(60000));
    EXPECT_EQ(FWire->SendStopAndReceiveResult(), neNone);
    EXPECT_TRUE(Kept(1));
  }
  // A client keeps a connection alive only after a minute without strips.
  FWire->SendKeepAlive();
  EXPECT_EQ(FWire->ReceiveResult(), neNone);
  // Read once without waiting, unlike Kept: by the time the keep-alive is answered the layers must
  // already be gone.
  EXPECT_EQ(Layers().IdleCount(), 0u);
}

TEST_F(ServerLayersThreads, ASecondTextKeepsTheVirtualImageTheFirstSetOnTheConnection) {
  Prepare();
  const TRect area{0, 0, kWidth, kHeight};
  const std::string first = JobText(*LocalStrip(fmLinear, area));
  // Another iteration limit makes the second text differ from the first, and the expected strip is
  // calculated here with that same limit.
  FFormula.MaxIter().SetValue(151);
  const auto strip = LocalStrip(fmLinear, area);
  const std::string second = JobText(*strip);
  strip->Compute();
  strip->SetStatus(TComputeStatus::csFinished);
  // The second text leaves the virtual image out.
  std::string partial = second;
  // The loop variable is a std::string and not a character pointer, so that its size is at hand
  // for the erase.
  for (const std::string setting : {"virtualwidth=64", "virtualheight=48"}) {
    const std::size_t at = partial.find(setting);
    // Should JobText stop writing a setting in this form, the test ends here instead of passing
    // with nothing removed.
    ASSERT_NE(at, std::string::npos);
    partial.erase(at, setting.size());
  }

  ASSERT_TRUE(Start(first, area));
  // The first strip's data are not needed, but it has to be finished and stopped so that the
  // connection is free for the second text.
  Finish();
  ASSERT_TRUE(Kept(1));
  ASSERT_TRUE(Start(partial, area));
  // The expected strip comes from the complete second text, so the bytes agree only if the
  // connection supplied the size that the partial text lacks.
  EXPECT_EQ(Finish(), StripData(*strip));
}

TEST(EscapeControlCharacters, WritesBytesBelowBlankAndDeleteAsHex) {
  struct TCase {
    std::string Text, Escaped;
  };
  // The text with a zero byte needs its length, 3, because the literal alone would end at the
  // zero. The literal after \x9f is split because the following e is a hexadecimal digit and would
  // join the escape. A backslash already in the text is left as it is.
  const TCase cases[] = {
      {"plain text, 100%", "plain text, 100%"},
      {"\x1b[31mred\x07", "\\x1b[31mred\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"line\r\nnext\ttab\x7f", "line\\x0d\\x0anext\\x09tab\\x7f"},
      {"Gr\xc3\xbc\xc3\x9f" "e \\x41", "Gr\xc3\xbc\xc3\x9f" "e \\x41"},  // other bytes stay as they are
  };
  for (const TCase& c : cases) EXPECT_EQ(EscapeControlCharacters(c.Text), c.Escaped) << c.Escaped;
}

TEST_F(ServerProtocolThreads, HostileClientsGetFailOrAreClosedAndOthersGoOn) {
  FListener.Start();
  EXPECT_EQ(RunClient("hostile"), 0);
  EXPECT_TRUE(Logged(": Error loading parameters: The parameter text does not match its checksum."));
  EXPECT_TRUE(Logged(": Error starting calculation: "));
  // The slow clients and the crowd meet the same running server, so they also show that it
  // outlived the hostile ones.
  EXPECT_EQ(RunClient("slow"), 0);
  EXPECT_EQ(RunClient("crowd"), 0);
}

TEST_F(ServerProtocolThreads, SixtyFourClientsCalculateAtOnce) {
  FListener.Start();
  EXPECT_EQ(RunClient("many"), 0);
}

TEST_F(ServerProtocolThreads, ASilentClientIsDisconnected) {
  // In milliseconds, and the same time as the 1.5 seconds given to the script.
  FListener.Context().SilenceTimeout = 1500;
  FListener.Start();
  EXPECT_EQ(RunClient("silence", "\"silence\": 1.5, "), 0);
}

TEST_F(ServerProtocolThreads, WrongPasswordsSlowDownTheNextLogins) {
  FConfiguration.SetPasswordRequired(true);
  FConfiguration.SetPassword("s\xC3\xA9same");
  FListener.Context().Throttle.SetDelays(kTestDelay, kTestDelay * 4);
  FListener.Start();
  EXPECT_FALSE(FListener.LoopbackOnly());
  EXPECT_EQ(RunClient("passwords", "\"password\": \"s\\u00e9same\", \"delay\": 0.5, "), 0);
  EXPECT_TRUE(Logged(": Invalid password."));
  // The configured password must not turn up in the log, not even beside a failed login.
  EXPECT_FALSE(Logged("s\xC3\xA9same"));
}

TEST_F(ServerProtocolThreads, TheFilterRejectsAddressesItDoesNotAdmit) {
  FConfiguration.SetFilterEnabled(true);
  TNetworkAddressFilter& filter = FConfiguration.Filters().Add();
  // The range reaches beyond loopback, so the port opens to other computers, yet the test's own
  // loopback client lies outside it and is turned away.
  filter.AddressFrom().SetText("10.0.0.1");
  filter.AddressTo().SetText("10.0.0.9");
  FListener.Start();
  EXPECT_FALSE(FListener.LoopbackOnly());
  EXPECT_EQ(RunClient("rejected"), 0);
  EXPECT_TRUE(Logged(": IP address rejected."));
}

TEST_F(ServerProtocolThreads, OtherComputersAreServedOnlyWhenThePasswordOrTheFilterSaysWho) {
  const std::string foreign = ForeignAddress();
  if (foreign.empty()) GTEST_SKIP() << "no address outside the loopback range";
  // Both ends use this computer's outside address, so the server sees a client that is not on
  // loopback without a second computer being needed.
  const std::string host = "\"host\": \"" + foreign + "\", \"source\": \"" + foreign + "\", ";
  // Open settings: nobody but this computer reaches the port.
  FListener.Start();
  EXPECT_EQ(RunClient("refused", host), 0);
  FListener.Stop();

  // A password opens the port; a client from elsewhere logs in.
  FConfiguration.SetPasswordRequired(true);
  FConfiguration.SetPassword("door");
  FListener.Context().Throttle.SetDelays(kTestDelay, kTestDelay * 4);
  FListener.Start();
  // The password is cleared while the server runs: a required but empty password protects nothing.
  {
    // The server's threads read the settings while it runs, so a change of several values is made
    // under the configuration's lock.
    const TLockGuard<TServerConfiguration> lock(FConfiguration);
    FConfiguration.SetPassword("");
  }
  EXPECT_EQ(RunClient("rejected", host), 0);
  // A filter that admits this computer's own address only lets it in again (without a password).
  {
    const TLockGuard<TServerConfiguration> lock(FConfiguration);
    FConfiguration.SetPasswordRequired(false);
    FConfiguration.SetFilterEnabled(true);
    TNetworkAddressFilter& filter = FConfiguration.Filters().Add();
    // Equal ends make a range of exactly one address.
    filter.AddressFrom().SetText(foreign);
    filter.AddressTo().SetText(foreign);
  }
  EXPECT_EQ(RunClient("many", host), 0);
}

TEST(ServerServesOtherComputers, OnlyWithAPasswordOrAFilterBeyondLoopback) {
  struct TCase {
    bool PasswordRequired;
    const char* Password;
    bool FilterEnabled;
    const char* From;
    const char* To;
    bool Others;
  };
  const TCase cases[] = {
      {false, "", false, nullptr, nullptr, false},        {true, "", false, nullptr, nullptr, false},
      {false, "pw", false, nullptr, nullptr, false},      {true, "pw", false, nullptr, nullptr, true},
      {false, "", true, nullptr, nullptr, false},         {false, "", true, "127.0.0.1", "127.255.255.255", false},
      {false, "", true, "127.0.0.1", "128.0.0.1", true},  {false, "", true, "192.168.0.1", "192.168.0.255", true},
      {false, "", true, "10.0.0.9", "10.0.0.1", false},   {false, "", false, "10.0.0.1", "10.0.0.9", false},
  };
  for (const TCase& c : cases) {
    TServerConfiguration configuration;
    configuration.SetPasswordRequired(c.PasswordRequired);
    configuration.SetPassword(c.Password);
    configuration.SetFilterEnabled(c.FilterEnabled);
    // A null From means that no range is added, which tests an enabled filter with an empty list.
    if (c.From != nullptr) {
      TNetworkAddressFilter& filter = configuration.Filters().Add();
      filter.AddressFrom().SetText(c.From);
      filter.AddressTo().SetText(c.To);
    }
    EXPECT_EQ(ServerServesOtherComputers(configuration), c.Others)
        << c.PasswordRequired << " '" << c.Password << "' " << c.FilterEnabled << " " << (c.From ? c.From : "");
  }
}

TEST(ServerListener, APortInUseEndsWithAClearMessage) {
  TServerConfiguration configuration;
  configuration.SetPort(0);
  TServerManager manager;
  TServerListener first(manager, configuration);
  first.Start();
  // The first listener has its port already; the shared configuration now sends the second one to
  // the same number.
  configuration.SetPort(first.Port());
  TServerListener second(manager, configuration);
  try {
    second.Start();
    ADD_FAILURE() << "two servers on one port";
  } catch (const ENetworkError& e) {
    EXPECT_EQ(std::string(e.what()), "Port " + std::to_string(first.Port()) +
                                         " is in use: another program, or another server, listens on it.");
  }
}

// After a change of the settings the listener moves between this computer only and every interface on its port;
// when the new address cannot be had it keeps the old one and says why.
TEST(ServerListener, ANewScopeThatCannotBeOpenedKeepsTheOldOne) {
  TServerConfiguration configuration;
  configuration.SetPort(0);
  TServerManager manager;
  std::mutex section;
  std::vector<std::string> log;
  // The handler runs on the server's threads too. The log and its mutex are declared before the
  // listener, so they outlive it.
  manager.OnLog = [&](TObject*, const std::string& line) {
    const std::lock_guard lock(section);
    log.push_back(line);
  };
  const auto logged = [&](const std::string& text) {
    const std::lock_guard lock(section);
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  // Only tests that a TCP connection to the loopback address succeeds; it sends nothing and does
  // not log in.
  const auto accepts = [](std::uint16_t port) {
    const int handle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(handle);
    return connected;
  };
  TServerListener listener(manager, configuration);
  listener.Start();
  const std::uint16_t port = listener.Port();
  ASSERT_TRUE(listener.LoopbackOnly());
  // Another program listens on the port at another loopback address: every interface cannot be had.
  {
    const platform::TSocketListener other(inet_addr("127.0.0.2"), port);
    configuration.SetPasswordRequired(true);
    configuration.SetPassword("secret");
    listener.UpdateScope();
    EXPECT_TRUE(listener.LoopbackOnly());
    EXPECT_EQ(listener.Port(), port);
    EXPECT_TRUE(logged("Cannot listen on port " + std::to_string(port) + ": "));
    EXPECT_TRUE(accepts(port));
  }
  // The settings are the same as in the failed attempt; asking again is enough once the port is
  // free.
  listener.UpdateScope();
  EXPECT_FALSE(listener.LoopbackOnly());
  // The configuration still says port 0, yet the move must keep the number the listener was first
  // given, or clients would lose it.
  EXPECT_EQ(listener.Port(), port);
  EXPECT_TRUE(accepts(port));
}

}  // namespace
}  // namespace zt
