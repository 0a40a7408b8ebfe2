// The Network tool window with the servers at work: a server that calculates a document's strips shows as
// calculating with its speed, and windows opened and closed while servers come and go get no call after they are
// gone (run under AddressSanitizer too).

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "controls/widgets/SmallControls.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/ProgramVersion.h"
#include "netui/NetworkToolForm.h"
#include "network/NetworkManager.h"
#include "network/tests/NetworkDocument.h"
#include "network/tests/ServerProcess.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

using test::WaitFor;

class NetworkToolFormServers : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    TNetworkClientTimings timings;
    timings.ConnectingDelay = 20;
    timings.RetryInterval = 200;
    timings.Polling = {10, 3, 6};
    FNetwork = std::make_unique<TNetworkManager>(timings);
    FTool = std::make_unique<TToolConfig>(FToolManager, TToolFormClass{"TNetworkToolForm", {}});
  }
  void TearDown() override {
    FForm.reset();
    FNetwork.reset();
  }
  void OpenWindow() {
    FForm = std::make_unique<TNetworkToolForm>(*FTool, nullptr, *FNetwork);
    FForm->AfterConstruction();
    FForm->show();
  }
  QString Value(const char* name) { return FForm->findChild<TAdvLabel*>(name)->Caption(); }
  int Image(int row) {
    int image = -1;
    bool enabled = false;
    FForm->List().OnButtonGet(FForm->List(), row, 0, image, enabled);
    return image;
  }

  test::TXdgFolders FFolders;
  TToolManager FToolManager;
  std::unique_ptr<TNetworkManager> FNetwork;
  std::unique_ptr<TToolConfig> FTool;
  std::unique_ptr<TNetworkToolForm> FForm;
};

TEST_F(NetworkToolFormServers, AServerCalculatingADocumentsStripsShowsCalculatingWithItsSpeed) {
  // The document's formula lies in the network library's test data.
  const std::string folders = ConfigManager()->Folder().SearchPaths();
  ConfigManager()->Folder().SetSearchPaths(ZT_SOURCE_DIR "/network/tests/data");
  test::TServerProcess server({}, ZT_NETWORK_SERVER_PROGRAM);
  ASSERT_NE(server.Port(), 0);
  OpenWindow();
  FNetwork->Add("127.0.0.1", server.Port(), "");
  ASSERT_TRUE(WaitFor([&] { return Image(0) == kImageConnectionConnected && Value("StatusValue") == "Connected"; },
                      15000));
  {
    test::TOneThreadDocument document(TCalculateConcurrency::ccMultiThreadedWithNetwork);
    document.StartFirstPass(test::kRenderCases[1], {640, 480, 20000});
    EXPECT_TRUE(WaitFor([&] { return Image(0) == kImageConnectionCalculating && Value("StatusValue") == "Calculating"; },
                        15000));
    // The speed comes with the server's status replies and shows at the timer's next tick.
    EXPECT_TRUE(WaitFor([&] { return Value("PixelsValue").toDouble() > 0; }, 15000))
        << Value("PixelsValue").toStdString();
    FForm.reset();
    FNetwork.reset();  // the strips go back to the document
    document.Layer().Stop();
    EXPECT_FALSE(document.Layer().IsCalculating());
  }
  ConfigManager()->Folder().SetSearchPaths(folders);
}

TEST_F(NetworkToolFormServers, WindowsOpenedAndClosedWhileServersComeAndGoGetNoCallOnceClosed) {
  constexpr int kServers = 4;
  std::vector<std::unique_ptr<test::TServerProcess>> servers;
  for (int i = 0; i < kServers; ++i) {
    servers.push_back(std::make_unique<test::TServerProcess>(std::vector<std::string>{}, ZT_NETWORK_SERVER_PROGRAM));
    FNetwork->Add("127.0.0.1", servers.back()->Port(), "");
  }
  for (int round = 0; round < 20; ++round) {
    OpenWindow();
    // One server goes down, one comes back on a new port: the threads report, reconnect and fail all the while.
    const int index = round % kServers;
    servers[index]->Kill();
    QTest::qWait(30);
    servers[index] = std::make_unique<test::TServerProcess>(std::vector<std::string>{}, ZT_NETWORK_SERVER_PROGRAM);
    FNetwork->GetConnection(index).Edit("127.0.0.1", servers[index]->Port(), "");
    QTest::qWait(30);
    FForm->hide();
    QTest::qWait(10);
    FForm.reset();
    // Whatever the threads queued for the closed window is dropped with it.
    QApplication::processEvents();
  }
  OpenWindow();
  EXPECT_EQ(FForm->List().Count(), kServers);
  EXPECT_TRUE(WaitFor([&] {
    for (int i = 0; i < kServers; ++i)
      if (Image(i) != kImageConnectionConnected) return false;
    return true;
  }, 15000));
}

}  // namespace
}  // namespace zt
