// The client thread against servers on loopback: the calculation server itself for logins with passwords and for
// jobs (run as a process of its own), and scripted servers for refusals, quiet connections and servers that go
// away.

#include "network/CalculateNetworkThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/calculation/CalculateEngine.h"
#include "engine/calculation/CalculateNetworkManager.h"
#include "foundation/settings/ServerConfiguration.h"
#include "network/ServerListener.h"
#include "network/tests/ClientThreadSupport.h"
#include "network/tests/NetworkDocument.h"
#include "network/tests/ScriptedServer.h"
#include "network/tests/ServerProcess.h"

namespace zt {
namespace {

using test::Eventually;
using test::QuickTimings;
using test::TRecordingThreadOwner;
using test::TScriptedServer;
using enum TNetworkConnectionStatus;

// The count is of the whole process, and the tests compare it with exactly 0 or 1. A thread left
// registered by one test would therefore break the next, so each owner has to be stopped by the
// end of its test, at the latest in its destructor.
std::int32_t RegisteredConnections() { return CalculateNetworkManager()->ConnectionCount(); }

// The calculation server with a password, on a free loopback port.
class PasswordServer {
 public:
  // Port 0 lets the system choose a free port, which Port() gives once the listener runs. The
  // settings are made before Start, so that no client can log in without the password.
  explicit PasswordServer(const std::string& password) {
    FConfiguration.SetPort(0);
    FConfiguration.SetPasswordRequired(true);
    FConfiguration.SetPassword(password);
    FListener.Start();
  }
  // The listener is stopped while the manager and the configuration it refers to still exist. It
  // is also declared after them, so it is destroyed first.
  ~PasswordServer() { FListener.Stop(); }
  std::int32_t Port() const { return FListener.Port(); }

 private:
  TServerConfiguration FConfiguration;
  TServerManager FManager;
  TServerListener FListener{FManager, FConfiguration};
};

TEST(CalculateNetworkThreadThreads, LogsInWithThePasswordAfterShowingConnectingAndServesTheEngineUntilStopped) {
  // The two escaped bytes are one accented letter in UTF-8, so the login is also tried with a
  // password beyond ASCII. The second escape ends before the "s", which is no hexadecimal digit.
  PasswordServer server("s\xC3\xA9same");
  TRecordingThreadOwner owner;
  TNetworkClientTimings timings;  // the real connecting delay
  owner.Start("127.0.0.1", server.Port(), "s\xC3\xA9same", timings);
  ASSERT_TRUE(owner.WaitForStatus(nsConnected));
  const auto entries = owner.Entries();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0].Status, nsConnecting);
  EXPECT_EQ(entries[1].Status, nsConnected);
  EXPECT_GE(entries[1].Time - entries[0].Time, std::chrono::milliseconds(timings.ConnectingDelay));
  EXPECT_GT(owner.Thread()->GetStartTime(), 0);
  EXPECT_EQ(owner.Thread()->GetErrorMessage(), "");
  EXPECT_EQ(RegisteredConnections(), 1);

  // Stop detaches the owner before it returns and takes the thread from the engine; nothing is reported later.
  EXPECT_TRUE(owner.Stop());
  EXPECT_EQ(RegisteredConnections(), 0);
  // The number of reports is taken after Stop has returned. A thread that still reported within
  // the next 200 ms would make it grow.
  const std::size_t reported = owner.Entries().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(owner.Entries().size(), reported);
}

TEST(CalculateNetworkThreadThreads, AWrongPasswordIsReportedAndTriedAgainAfterTheRetryInterval) {
  PasswordServer server("door");
  TRecordingThreadOwner owner;
  owner.Start("127.0.0.1", server.Port(), "window", QuickTimings());
  // Two failed attempts, each starting with nsConnecting.
  ASSERT_TRUE(Eventually([&] {
    // Entries returns a copy made under the owner's lock, so it can be searched while the thread
    // goes on reporting.
    const auto entries = owner.Entries();
    return std::count_if(entries.begin(), entries.end(), [](const auto& e) {
             return e.Status == nsDisconnected && e.Text == "Invalid password.";
           }) >= 2;
  }));
  // Two failures mean at least four entries: connecting, disconnected, connecting, disconnected.
  // Entry 2 therefore exists, and the pause before the retry lies between entries 1 and 2: at
  // least 100 ms with the quick timings.
  const auto entries = owner.Entries();
  EXPECT_EQ(entries[0].Status, nsConnecting);
  EXPECT_EQ(entries[2].Status, nsConnecting);
  EXPECT_GE(entries[2].Time - entries[1].Time, std::chrono::milliseconds(QuickTimings().RetryInterval));
  EXPECT_EQ(RegisteredConnections(), 0);
}

TEST(CalculateNetworkThreadThreads, RefusedLoginsAndUnreachableServersGiveTheirTexts) {
  const struct {
    std::int32_t Code;
    const char* Text;
  } cases[] = {
      {1, "Internal protocol error."},
      {2, "This version of Zentrovarium is not supported by the server."},
      {3, "The IP address of this computer is not accepted by the server."},
      {4, "Invalid password."},
  };
  for (const auto& c : cases) {
    // The server is declared before the owner, so at the end of each round the client thread is
    // stopped first and the server goes after it.
    TScriptedServer server([&](TNetworkConnection& connection, TScriptedServer& s) { s.Login(connection, c.Code); });
    TRecordingThreadOwner owner;
    owner.Start("127.0.0.1", server.Port(), "", QuickTimings());
    EXPECT_TRUE(owner.WaitForStatus(nsDisconnected, c.Text)) << c.Code;
    // Tried again later.
    EXPECT_TRUE(Eventually([&] { return server.Accepted() >= 2; })) << c.Code;
  }

  // A port that was just in use and is closed again at the end of the block: nothing listens on
  // it, so connecting is refused instead of timing out.
  std::uint16_t closedPort = 0;
  {
    TScriptedServer gone([](TNetworkConnection&, TScriptedServer&) {});
    closedPort = gone.Port();
  }
  TRecordingThreadOwner owner;
  owner.Start("127.0.0.1", closedPort, "", QuickTimings());
  EXPECT_TRUE(owner.WaitForStatus(nsDisconnected, "Connection refused."));
  TRecordingThreadOwner badPort;
  // 70000 is beyond 65535, the highest TCP port. The failure has to arrive as a status with a
  // text, like that of any other attempt.
  badPort.Start("127.0.0.1", 70000, "", QuickTimings());
  EXPECT_TRUE(badPort.WaitForStatus(nsDisconnected, "Cannot assign requested address."));
}

TEST(CalculateNetworkThreadThreads, AnIdleConnectionIsKeptAliveOnlyAfterTheQuietInterval) {
  TScriptedServer server([](TNetworkConnection& connection, TScriptedServer& s) {
    if (s.Login(connection)) s.ServeIdle(connection);
  });
  TRecordingThreadOwner owner;
  const TNetworkClientTimings timings = QuickTimings();
  owner.Start("127.0.0.1", server.Port(), "", timings);
  ASSERT_TRUE(owner.WaitForStatus(nsConnected));
  const auto connected = std::chrono::steady_clock::now();
  // Three tags are the login and two keep-alives. The clock starts when the test has seen the
  // login and stops when both are in, and the bound is a single interval, 300 ms.
  ASSERT_TRUE(Eventually([&] { return server.Tags().size() >= 3; }));
  const auto firstKeep = std::chrono::steady_clock::now();
  EXPECT_GE(firstKeep - connected, std::chrono::milliseconds(timings.KeepAliveInterval));
  const auto tags = server.Tags();
  EXPECT_EQ(tags[0], "CONN");
  EXPECT_EQ(tags[1], "KEEP");
  EXPECT_EQ(tags[2], "KEEP");
  // Still the first connection: the keep-alives did not come from a client that had lost its
  // connection and logged in again.
  EXPECT_EQ(server.Accepted(), 1);
  EXPECT_EQ(owner.Thread()->GetStatus(), nsConnected);
}

TEST(CalculateNetworkThreadThreads, AServerThatClosesAnIdleConnectionIsNoticedAndLeavesTheEngine) {
  // The first login succeeds and the server then goes; later ones are refused.
  TScriptedServer server([](TNetworkConnection& connection, TScriptedServer& s) {
    // Accepted already counts the current connection, so it is 1 during the first login. The
    // script returns right after the login, which ends the connection.
    s.Login(connection, s.Accepted() == 1 ? neNone : neAddressRejected);
  });
  TRecordingThreadOwner owner;
  owner.Start("127.0.0.1", server.Port(), "", QuickTimings());
  ASSERT_TRUE(owner.WaitForStatus(nsDisconnected, "Connection lost."));
  // This text can only come from a second attempt, so it shows that the client tries again after a
  // loss. A report made before this call is found too, since the wait looks through the entries
  // from the first one.
  EXPECT_TRUE(owner.WaitForStatus(nsDisconnected, NetworkErrorText(neAddressRejected)));
  EXPECT_EQ(RegisteredConnections(), 0);
}

TEST(CalculateNetworkThreadThreads, StopDuringALoginThatHangsReturnsAtOnce) {
  // The server takes "CONN" and never answers.
  TScriptedServer server([](TNetworkConnection& connection, TScriptedServer& s) {
    s.Next(connection);
    while (!s.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  TRecordingThreadOwner owner;
  owner.Start("127.0.0.1", server.Port(), "", QuickTimings());
  // Once the server has read a tag, the client has sent its login and waits for the answer, which
  // is the moment Stop has to interrupt.
  ASSERT_TRUE(Eventually([&] { return server.Tags().size() == 1; }));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(owner.Stop());
  // One second is well below the ConnectTimeout of 5000 ms, so a Stop that waited for the timeout
  // would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
}

// The cast is to a reference, so an engine of another type throws std::bad_cast and fails the test
// instead of giving a null pointer.
std::int32_t NetworkBindings(test::TOneThreadDocument& document) {
  return dynamic_cast<TCalculateEngine&>(document.Layer().Engine()).NetworkBindingCount();
}

TEST(CalculateNetworkThreadThreads, ANewCalculationWakesAnIdleThreadAtOnceAndStopDuringAJobGivesItsStripBack) {
  const test::TJobFormulaFolder folder;
  const test::TRenderCase& renderCase = test::kRenderCases[1];
  const test::TView view{320, 200, 6000};
  // The picture to compare with is calculated without the network, before any server or client
  // thread exists.
  std::vector<std::uint8_t> local;
  {
    test::TOneThreadDocument document(TCalculateConcurrency::ccMultiThreaded);
    ASSERT_TRUE(document.Render(renderCase, view));
    local = document.Bytes();
  }
  test::TServerProcess server;
  ASSERT_NE(server.Port(), 0);
  TRecordingThreadOwner owner;
  // An idle thread on its own would look for work only after this long.
  TNetworkClientTimings timings = QuickTimings();
  // With 60 seconds between looks for work and 120 between keep-alives, a job that starts within
  // the 10 seconds allowed below can only come from the engine's wake-up.
  timings.RetryInterval = 60000;
  timings.KeepAliveInterval = 120000;
  timings.Polling = {10, 3, 6};
  owner.Start("127.0.0.1", server.Port(), "", timings);
  ASSERT_TRUE(owner.WaitForStatus(nsConnected));

  test::TOneThreadDocument document(TCalculateConcurrency::ccMultiThreadedWithNetwork);
  document.StartFirstPass(renderCase, view);
  EXPECT_TRUE(owner.WaitForStatus(nsCalculating, "", std::chrono::seconds(10)));
  // The server's speed comes with its status replies.
  EXPECT_TRUE(Eventually([&] { return owner.Thread()->GetPixelsPerSec() > 0; }));
  // The wait also ends when the picture is finished, so a fast computer does not sit out the
  // timeout. The next line then tells the two outcomes apart: without a job in progress there is
  // nothing to stop.
  ASSERT_TRUE(Eventually([&] { return NetworkBindings(document) > 0 || !document.Layer().IsCalculating(); }));
  ASSERT_TRUE(document.Layer().IsCalculating()) << "the picture was finished before the test could stop a job";

  EXPECT_TRUE(owner.Stop());
  EXPECT_EQ(RegisteredConnections(), 0);
  // No binding left means that the engine has the strip back. The local thread can then finish it,
  // and the picture must still equal the local one.
  EXPECT_TRUE(Eventually([&] { return NetworkBindings(document) == 0; }, std::chrono::seconds(5)));
  ASSERT_TRUE(document.WaitIdle());
  EXPECT_TRUE(document.Bytes() == local) << "the picture differs from the local one";
}

TEST(NetworkExceptionText, AConnectionThatEndedIsLostOtherFailuresKeepTheirText) {
  // The type of the exception decides, not its text: the timeout message of a closed connection is
  // replaced, while the text of another exception is passed on as it is.
  EXPECT_EQ(NetworkExceptionText(platform::EConnectionClosed("Timed out waiting for message")), "Connection lost.");
  EXPECT_EQ(NetworkExceptionText(std::runtime_error("Invalid resume state")), "Invalid resume state");
}

}  // namespace
}  // namespace zt
