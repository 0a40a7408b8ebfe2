// Pictures calculated with the help of calculation servers (Zt6 /server --headless, run as processes on loopback)
// equal, byte for byte, the pictures this program calculates alone: with the linear and the multi-pass method and
// an anti-aliasing pass, with 1, 2 and 3 servers, and with SSE2 code on and off here, whatever the servers' own
// settings say.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/settings/UIConfigManager.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/ProgramVersion.h"
#include "network/NetworkManager.h"
#include "network/tests/NetworkDocument.h"
#include "network/tests/ServerProcess.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

using test::WaitFor;

constexpr int kMaxServers = 3;
constexpr int kWaitMilliseconds = 120000;
// Large enough that the servers get strips while this program's one thread works too.
constexpr test::TView kView{320, 240, 6000};
constexpr test::TRenderCase kCases[] = {test::kRenderCases[0], test::kRenderCases[1], test::kRenderCases[3]};

// The servers calculate at the priority of this program's worker; the second one is set to x87 code, the others
// keep the default (SSE2 code), so either choice here differs from one server's own.
std::string ServerSettings(int index) {
  std::string settings = "integer \"Priority\" 3\ninteger \"LogEnabled\" 0\n";
  if (index == 1) {
    settings += "key [\"Software\",\"Zentrovarium\",\"" + std::to_string(ProgramInformation().Version().Major()) +
                ".0\",\"General\"]\ninteger \"GenerateSSE2Code\" 0\n";
  }
  return settings;
}

class ServerPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (int i = 0; i < kMaxServers; ++i) gServers.push_back(test::TServerProcess::Headless(ZT_ZT6_PROGRAM, ServerSettings(i)));
  }
  static void TearDownTestSuite() { gServers.clear(); }

  void SetUp() override {
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    // The document's formula lies in the network library's test data.
    ConfigManager()->Folder().SetSearchPaths(ZT_SOURCE_DIR "/network/tests/data");
    for (const auto& server : gServers) ASSERT_NE(server->Port(), 0) << "a server did not start";
  }

  // A network manager with the first Count servers, connected.
  static std::unique_ptr<TNetworkManager> Connect(int count) {
    TNetworkClientTimings timings;
    timings.ConnectingDelay = 20;
    timings.RetryInterval = 200;
    timings.Polling = {10, 3, 6};
    auto network = std::make_unique<TNetworkManager>(timings);
    for (int i = 0; i < count; ++i) network->Add("127.0.0.1", gServers[static_cast<std::size_t>(i)]->Port(), "");
    const bool connected = WaitFor([&] {
      for (int i = 0; i < count; ++i)
        if (network->GetConnection(i).Status() != TNetworkConnectionStatus::nsConnected) return false;
      return true;
    }, kWaitMilliseconds);
    return connected ? std::move(network) : nullptr;
  }

  // Waits for the pass that runs; Helped is set when a server was seen calculating meanwhile.
  static bool WaitWatching(test::TOneThreadDocument& document, TNetworkManager& network, bool& helped) {
    WaitFor([&] {
      for (int i = 0; i < network.Count(); ++i)
        helped = helped || network.GetConnection(i).Status() == TNetworkConnectionStatus::nsCalculating;
      return !document.Layer().IsCalculating();
    }, kWaitMilliseconds);
    return document.WaitIdle();
  }

  test::TXdgFolders FFolders;
  static std::vector<std::unique_ptr<test::TServerProcess>> gServers;
};

std::vector<std::unique_ptr<test::TServerProcess>> ServerPictures::gServers;

TEST_F(ServerPictures, EqualThePicturesCalculatedAloneByteForByte) {
  std::vector<std::uint8_t> local[2][std::size(kCases)];
  for (const bool sse2 : {true, false}) {
    ConfigManager()->General().SetGenerateSSE2Code(sse2);
    for (std::size_t c = 0; c < std::size(kCases); ++c) {
      test::TOneThreadDocument document(TCalculateConcurrency::ccMultiThreaded);
      ASSERT_TRUE(document.Render(kCases[c], kView)) << kCases[c].Name;
      local[sse2][c] = document.Bytes();
    }
  }
  // Else the test could not tell the servers' code from this program's.
  ASSERT_NE(local[true][0], local[false][0]) << "SSE2 and x87 code give the same picture";

  for (int count = 1; count <= kMaxServers; ++count) {
    const std::unique_ptr<TNetworkManager> network = Connect(count);
    ASSERT_NE(network, nullptr) << count << " servers did not connect";
    for (const bool sse2 : {true, false}) {
      ConfigManager()->General().SetGenerateSSE2Code(sse2);
      for (std::size_t c = 0; c < std::size(kCases); ++c) {
        SCOPED_TRACE(std::to_string(count) + " servers, " + (sse2 ? "SSE2" : "x87") + " code, " + kCases[c].Name);
        test::TOneThreadDocument document(TCalculateConcurrency::ccMultiThreadedWithNetwork);
        bool helped = false;
        document.StartFirstPass(kCases[c], kView);
        ASSERT_TRUE(WaitWatching(document, *network, helped));
        if (kCases[c].AntiAliasing) {
          document.StartAntiAliasingPass();
          ASSERT_TRUE(WaitWatching(document, *network, helped));
        }
        EXPECT_TRUE(helped) << "no server calculated a strip";
        EXPECT_TRUE(document.Bytes() == local[sse2][c]) << "the picture differs from the one calculated alone";
      }
    }
  }
}

}  // namespace
}  // namespace zt
