// The configured calculation servers: captions, edits and their threads, and the list in the settings.

#include "network/ClientConnection.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "foundation/settings/ConfigManager.h"
#include "network/NetworkManager.h"
#include "network/tests/ClientThreadSupport.h"
#include "network/tests/ScriptedServer.h"
#include "platform/SettingsStore.h"

namespace zt {
namespace {

using test::Eventually;
using test::QuickTimings;
using test::TScriptedServer;
using enum TNetworkConnectionStatus;

// Counts the notifications of a connection or a manager.
struct TChangeCounter {
  // The count is atomic, so that a notification from another thread can be counted while the test
  // reads it.
  void Changed(TObject*) { ++Count; }
  // The event points to this counter, so the counter must not be destroyed while something can
  // still notify it.
  TNotifyEvent Event() { return TNotifyEvent::Of<&TChangeCounter::Changed>(this); }
  std::atomic<int> Count{0};
};

TEST(ClientConnection, TheCaptionFollowsHostAndPortUntilTheUserRenamesIt) {
  // Port 8691 is left out of the caption; another port is added after the host.
  EXPECT_EQ(TClientConnection("render1", 8691, "").Caption(), "render1");
  EXPECT_EQ(TClientConnection("render1", 9000, "").Caption(), "render1 : 9000");

  TClientConnection connection("render1", 8691, "pw");
  TChangeCounter changes;
  connection.OnChange = changes.Event();
  connection.Edit("render2", 9000, "pw");
  EXPECT_EQ(connection.Caption(), "render2 : 9000");
  connection.SetCaption("Big box");
  connection.SetCaption("Big box");
  // The caption was set by hand, so this edit changes the port and leaves the caption alone.
  connection.Edit("render2", 9001, "pw");
  EXPECT_EQ(connection.Caption(), "Big box");
  EXPECT_EQ(connection.Port(), 9001);
  // The first Edit, the first SetCaption and the second Edit make three. Setting the same caption
  // again is no change and notifies nobody.
  EXPECT_EQ(changes.Count, 3);
  connection.Edit("render2", 9001, "pw");  // nothing changes
  EXPECT_EQ(changes.Count, 3);
  EXPECT_EQ(connection.Status(), nsDisconnected);  // not enabled: no thread
}

TEST(ClientConnectionThreads, AnEnabledConnectionRunsOneThreadThatOnlyARealEditReplaces) {
  TScriptedServer server([](TNetworkConnection& connection, TScriptedServer& s) {
    if (s.Login(connection)) s.ServeIdle(connection);
  });
  TClientConnection connection("127.0.0.1", server.Port(), "", QuickTimings());
  TChangeCounter statuses;
  connection.OnStatusChange = statuses.Event();
  connection.SetEnabled(true);
  ASSERT_TRUE(Eventually([&] { return connection.Status() == nsConnected; }));
  const TDateTime started = connection.StartTime();
  EXPECT_GT(started, 0);

  // The same host, port and password: the thread has to stay. The 200 ms give a wrongly started
  // second thread time to connect, which Accepted would show.
  connection.Edit("127.0.0.1", server.Port(), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(server.Accepted(), 1);
  EXPECT_EQ(connection.Status(), nsConnected);

  // Only the password differs, and that is enough to replace the thread.
  connection.Edit("127.0.0.1", server.Port(), "new");
  // Both conditions are needed: the status alone could still be that of the old thread, and the
  // accept alone comes before the login is done.
  ASSERT_TRUE(Eventually([&] { return server.Accepted() == 2 && connection.Status() == nsConnected; }));
  EXPECT_GT(statuses.Count, 0);

  connection.SetEnabled(false);
  // Read without waiting: once SetEnabled returns, nothing of the old thread may show, neither its
  // status nor its error or speed.
  EXPECT_EQ(connection.Status(), nsDisconnected);
  EXPECT_EQ(connection.ErrorMessage(), "");
  EXPECT_EQ(connection.PixelsPerSec(), 0);
}

class NetworkManagerThreads : public ::testing::Test {
 protected:
  // The list lives in the stored settings and outlasts a manager, so it is emptied before the
  // test, against leftovers, and again after it.
  NetworkManagerThreads() { ClearList(); }
  ~NetworkManagerThreads() override { ClearList(); }

  static void ClearList() {
    const TInterfacePtr<IStructuredSerializer> writer = ConfigManager()->AutoWriter(kNetworkSettingsSection);
    // The callback is asked for the number of items and answers 0, so an empty list replaces the
    // stored one.
    writer->GetSerializer().SerializeList(kNetworkConnectionList,
                                          [](TSerializeListAction action, TStructuredSerializer*, std::int32_t,
                                             std::int32_t& count) {
                                            if (action == TSerializeListAction::slGetCount) count = 0;
                                          });
  }

  static std::vector<std::string> Captions(const TNetworkManager& manager) {
    std::vector<std::string> captions;
    for (std::int32_t i = 0; i < manager.Count(); ++i) captions.push_back(manager.GetConnection(i).Caption());
    return captions;
  }
};

TEST_F(NetworkManagerThreads, TheListWithItsOrderCaptionsAndSwitchesSurvivesARestart) {
  // Nothing listens there: the threads keep failing, which is all this test needs of them.
  std::uint16_t closedPort = 0;
  {
    TScriptedServer gone([](TNetworkConnection&, TScriptedServer&) {});
    closedPort = gone.Port();
  }
  {
    TNetworkManager manager(QuickTimings());
    TChangeCounter notified;
    manager.Subscribe(notified.Event());
    EXPECT_EQ(manager.Add("alpha", 8691, "a"), 0);
    EXPECT_EQ(manager.Add("beta", 9000, "b"), 1);
    EXPECT_EQ(manager.Add("127.0.0.1", closedPort, "c"), 2);
    EXPECT_TRUE(manager.GetConnection(2).Enabled());
    manager.GetConnection(1).SetCaption("Second");
    manager.GetConnection(0).SetEnabled(false);
    // The last connection goes to the front and the others move up by one: alpha from 0 to 1, the
    // renamed beta from 1 to 2. The indexes below follow this order.
    manager.Move(2, 0);
    EXPECT_EQ(Captions(manager), (std::vector<std::string>{"127.0.0.1 : " + std::to_string(closedPort), "alpha",
                                                           "Second"}));
    EXPECT_TRUE(Eventually([&] { return manager.GetConnection(0).ErrorMessage() == "Connection refused."; }));
    // Three adds, a caption, a switch and a move make six. The statuses of the threads can add
    // more at any time, so only a lower bound holds.
    EXPECT_GE(notified.Count, 6);
    // The counter is declared after the manager and destroyed before it, so it has to be
    // unsubscribed while both exist.
    manager.Unsubscribe(notified.Event());
  }
  // A second manager stands for the restart: the first is gone, so all it knows comes from the
  // settings.
  TNetworkManager manager(QuickTimings());
  ASSERT_EQ(manager.Count(), 3);
  EXPECT_EQ(Captions(manager), (std::vector<std::string>{"127.0.0.1 : " + std::to_string(closedPort), "alpha",
                                                         "Second"}));
  EXPECT_FALSE(manager.GetConnection(1).Enabled());
  EXPECT_TRUE(manager.GetConnection(2).Enabled());
  EXPECT_EQ(manager.GetConnection(2).Host(), "beta");
  EXPECT_EQ(manager.GetConnection(2).Port(), 9000);
  EXPECT_EQ(manager.GetConnection(2).Password(), "b");
  // Read as enabled: connecting at once.
  EXPECT_TRUE(Eventually([&] { return manager.GetConnection(0).ErrorMessage() == "Connection refused."; }));

  manager.Delete(0);
  // Made while the other manager still exists, so the deletion must have been stored by Delete
  // itself and not when the manager is destroyed.
  TNetworkManager again(QuickTimings());
  EXPECT_EQ(Captions(again), (std::vector<std::string>{"alpha", "Second"}));

  // The passwords are in a file only its owner can read.
  struct stat status {};
  ASSERT_EQ(::stat(platform::TSettingsStore(platform::TSettingsRoot::srCurrentUser).FileName().c_str(), &status), 0);
  // The mask leaves the permission bits without the file type. 0600 is reading and writing for the
  // owner and nothing for the group or others.
  EXPECT_EQ(status.st_mode & 0777, 0600);
}

}  // namespace
}  // namespace zt
