// Network jobs of the client threads against calculation servers run as processes of their own on loopback: a
// layer calculated with one local thread and the servers' help equals the layer calculated here alone, byte for
// byte; a server that dies leaves its strips to this computer; the engine cancelling jobs while they load data
// ends in the same picture. The suite that storms the jobs ends in "Threads": it runs under ThreadSanitizer too.

#include "network/CalculateNetworkJob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/calculation/CalculateNetworkManager.h"
#include "network/CalculateNetworkThread.h"
#include "network/tests/ClientThreadSupport.h"
#include "network/tests/NetworkDocument.h"
#include "network/tests/ServerProcess.h"

namespace zt {
namespace {

using test::kRenderCases;
using test::TOneThreadDocument;
using test::TRecordingThreadOwner;
using test::TRenderCase;
using test::TServerProcess;
using test::TView;
using enum TNetworkConnectionStatus;

constexpr std::int32_t kMaxServers = 4;
// Polls often, so that strips come back within the tests' time.
constexpr TNetworkJobPolling kQuickPolling{10, 3, 6};

using TClients = std::vector<std::unique_ptr<TRecordingThreadOwner>>;

class NetworkJobTest : public ::testing::Test {
 protected:
  static std::vector<std::uint8_t> LocalRender(const TRenderCase& renderCase, const TView& view) {
    TOneThreadDocument local(TCalculateConcurrency::ccMultiThreaded);
    EXPECT_TRUE(local.Render(renderCase, view)) << "the local render did not finish";
    return local.Bytes();
  }

  // A client thread for every server, logged in and lent to the engine.
  static TClients Connect(const std::vector<TServerProcess*>& servers, TNetworkJobPolling polling = kQuickPolling) {
    TNetworkClientTimings timings = test::QuickTimings();
    timings.Polling = polling;
    TClients clients;
    for (TServerProcess* server : servers) {
      clients.push_back(std::make_unique<TRecordingThreadOwner>());
      clients.back()->Start("127.0.0.1", server->Port(), "", timings);
      EXPECT_TRUE(clients.back()->WaitForStatus(nsConnected)) << "no login on port " << server->Port();
    }
    return clients;
  }

  static void Disconnect(const TClients& clients) {
    for (const auto& client : clients) client->Stop();
  }

  test::TJobFormulaFolder FFolder;
};

class NetworkRender : public NetworkJobTest {
 protected:
  static void SetUpTestSuite() {
    for (std::int32_t i = 0; i < kMaxServers; ++i) FServers.push_back(std::make_unique<TServerProcess>());
  }
  static void TearDownTestSuite() { FServers.clear(); }

  void SetUp() override {
    for (const auto& server : FServers) ASSERT_NE(server->Port(), 0) << "a server did not start";
  }

  static std::vector<TServerProcess*> Servers(std::int32_t count) {
    std::vector<TServerProcess*> servers;
    for (std::int32_t i = 0; i < count; ++i) servers.push_back(FServers[i].get());
    return servers;
  }

  static inline std::vector<std::unique_ptr<TServerProcess>> FServers;
};

TEST_F(NetworkRender, OneThreadAndOneToFourServersDrawTheLocalPictureByteForByte) {
  const TView view{240, 160, 1500};
  // Per number of servers, which of them processed jobs in some render.
  std::vector<std::vector<bool>> calculated(kMaxServers + 1, std::vector<bool>(kMaxServers, false));
  for (const TRenderCase& renderCase : kRenderCases) {
    const std::vector<std::uint8_t> local = LocalRender(renderCase, view);
    for (std::int32_t count = 1; count <= kMaxServers; ++count) {
      SCOPED_TRACE(std::string(renderCase.Name) + ", " + std::to_string(count) + " servers");
      const auto clients = Connect(Servers(count));
      TOneThreadDocument document(TCalculateConcurrency::ccMultiThreadedWithNetwork);
      const bool finished = document.Render(renderCase, view);
      Disconnect(clients);
      ASSERT_TRUE(finished);
      EXPECT_TRUE(document.Bytes() == local) << "the picture differs from the local one";
      for (std::size_t i = 0; i < clients.size(); ++i) {
        if (clients[i]->Reported(nsCalculating)) calculated[count][i] = true;
        EXPECT_EQ(clients[i]->LostWith(), "") << "server " << i;
      }
    }
  }
  // Whether a server's data still counts depends on the speeds: the local thread also takes strips that jobs hold
  // once no free one is left, and the first result in makes the others stale. A server that compiles the job's
  // formula slowly (sanitizer builds) may even still be starting its first job when a short render ends here, so
  // every server must have had jobs in some of the renders.
  for (std::int32_t count = 1; count <= kMaxServers; ++count)
    for (std::int32_t i = 0; i < count; ++i)
      EXPECT_TRUE(calculated[count][i]) << "no strip went to server " << i << " of " << count;
}

TEST_F(NetworkRender, ADocumentThatCalculatesOnlyHereLendsNothingToTheServers) {
  const TView view{96, 64, 300};
  const auto clients = Connect(Servers(1));
  TOneThreadDocument document(TCalculateConcurrency::ccMultiThreaded);
  ASSERT_TRUE(document.Render(kRenderCases[0], view));
  Disconnect(clients);
  EXPECT_FALSE(clients[0]->Reported(nsCalculating));
}

TEST_F(NetworkJobTest, TheStripsOfAKilledServerAreFinishedHereAndTheDataItSentStays) {
  const TView view{320, 200, 6000};
  const std::vector<std::uint8_t> local = LocalRender(kRenderCases[1], view);
  TServerProcess dying;
  TServerProcess staying;
  ASSERT_NE(dying.Port(), 0);
  ASSERT_NE(staying.Port(), 0);
  const auto clients = Connect({&dying, &staying});
  TOneThreadDocument document(TCalculateConcurrency::ccMultiThreadedWithNetwork);
  document.StartFirstPass(kRenderCases[1], view);
  // Once the dying server has had jobs for a while, it goes.
  EXPECT_TRUE(clients[0]->WaitForStatus(nsCalculating, "", std::chrono::seconds(10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  dying.Kill();
  const bool finished = document.WaitIdle();
  Disconnect(clients);
  ASSERT_TRUE(finished);
  EXPECT_TRUE(document.Bytes() == local) << "the picture differs from the local one";
  // "Connection lost." or the text of the socket's error, whichever way the end showed.
  EXPECT_NE(clients[0]->LostWith(), "") << "the client did not notice the server's end";
  EXPECT_EQ(clients[1]->LostWith(), "");
}

class NetworkJobThreads : public NetworkJobTest {};

// A connection that comes and goes: the engine shares the connections out anew each time.
class TPassingConnection : public TInterfacedObject, public ICalculateNetworkConnection {
 public:
  void WakeUp() override {}
};

TEST_F(NetworkJobThreads, CancelStormsWhileJobsLoadDataEndInTheLocalPicture) {
  const TView view{160, 120, 8000};
  for (const TRenderCase& renderCase : {kRenderCases[1], kRenderCases[3]}) {
    SCOPED_TRACE(renderCase.Name);
    const std::vector<std::uint8_t> local = LocalRender(renderCase, view);
    TServerProcess first;
    TServerProcess second;
    ASSERT_NE(first.Port(), 0);
    ASSERT_NE(second.Port(), 0);
    // Data is asked for at every poll, so that cancels meet loads.
    const auto clients = Connect({&first, &second}, {2, 1, 1});
    TOneThreadDocument document(TCalculateConcurrency::ccMultiThreadedWithNetwork);
    std::mt19937 random(11);
    // Every coming and going of a connection cancels the jobs beyond the new share; now and then the layer
    // stops, which cancels every job, and resumes.
    auto storm = [&] {
      const auto passing = MakeInterfaced<TPassingConnection>();
      for (int i = 0; i < 200 && document.Layer().IsCalculating(); ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 10000));
        if (i % 2 == 0)
          CalculateNetworkManager()->AddConnection(*passing);
        else
          CalculateNetworkManager()->RemoveConnection(*passing);
        if (i % 40 == 39) {
          document.Layer().Stop();
          document.Layer().Resume();
        }
      }
      CalculateNetworkManager()->RemoveConnection(*passing);
    };
    document.StartFirstPass(renderCase, view);
    storm();
    bool finished = document.WaitIdle();
    if (finished && renderCase.AntiAliasing) {
      document.StartAntiAliasingPass();
      storm();
      finished = document.WaitIdle();
    }
    Disconnect(clients);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(document.Bytes() == local) << "the picture differs from the local one";
    // How much the servers' data counts depends on how fast each side is (under ThreadSanitizer as well).
    for (const auto& client : clients) {
      EXPECT_EQ(client->LostWith(), "");
      EXPECT_TRUE(client->Reported(nsCalculating));
    }
  }
}

}  // namespace
}  // namespace zt
