// The program's launcher progress and keep-awake requests on the session bus: which progress the launcher entry
// shows for several windows, and (on a private session bus with a stand-in screen saver) what a bus monitor sees.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "foundation/desktop/DesktopServices.h"
#include "foundation/desktop/MainThreadServices.h"
#include "shell/desktop/SessionBusDesktop.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

TEST(LauncherProgress, TheEntryShowsTheLowestProgressUntilEveryWindowEnded) {
  TLauncherProgress launcher;
  std::vector<std::pair<double, bool>> shown;
  launcher.OnUpdate = [&shown](double progress, bool visible) { shown.emplace_back(progress, visible); };
  const TWindowHandle first = 1, second = 2;
  launcher.Show(first, kTaskbarProgressMaximum / 2);
  launcher.Show(second, kTaskbarProgressMaximum / 4);
  // The first one moves on: the lower one still shows, and nothing changes.
  launcher.Show(first, kTaskbarProgressMaximum * 3 / 4);
  launcher.Show(second, kTaskbarProgressMaximum / 2);
  launcher.Show(second, -1);
  launcher.Show(first, -1);
  // A window without a report that ends again changes nothing.
  launcher.Show(second, -1);
  const std::vector<std::pair<double, bool>> expected = {
      {0.5, true}, {0.25, true}, {0.5, true}, {0.75, true}, {0.0, false}};
  EXPECT_EQ(shown, expected);
}

// The screen saver's two calls, answered on a connection of its own: Inhibit with increasing cookies.
class TStandInScreenSaver : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() == "Inhibit") return connection.send(message.createReply(QVariant::fromValue(++FCookie)));
    if (message.member() == "UnInhibit") return connection.send(message.createReply());
    return false;
  }

 private:
  quint32 FCookie = 0;
};

// Runs on the private bus of its own CTest entry (under dbus-run-session), never on a desktop's.
TEST(SessionBusDesktop, AMonitorSeesTheLauncherProgressAndTheInhibitCalls) {
  if (std::getenv("ZT_PRIVATE_SESSION_BUS") == nullptr) GTEST_SKIP() << "run on a private session bus by CTest";
  QDBusConnection saverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stand-in screen saver");
  ASSERT_TRUE(saverBus.isConnected());
  TStandInScreenSaver saver;
  ASSERT_TRUE(saverBus.registerVirtualObject("/org/freedesktop/ScreenSaver", &saver));
  ASSERT_TRUE(saverBus.registerService("org.freedesktop.ScreenSaver"));
  QProcess monitor;
  monitor.start("dbus-monitor", {"--session", "interface='com.canonical.Unity.LauncherEntry'",
                                 "interface='org.freedesktop.ScreenSaver'"});
  // The monitor is listening once it reports its own connection.
  ASSERT_TRUE(monitor.waitForReadyRead(10000)) << monitor.errorString().toStdString();
  std::string seen;
  const auto saw = [&](const std::string& text) {
    return test::WaitFor([&] {
      monitor.waitForReadyRead(50);
      seen += monitor.readAllStandardOutput().toStdString();
      return seen.find(text) != std::string::npos;
    });
  };

  IDesktopServices* before = &DesktopServices();
  {
    const TSessionBusDesktop desktop;
    EXPECT_EQ(&DesktopServices(), &desktop);
    BeginKeepAwake();
    // Two windows report; the entry shows the lower progress until both ended.
    SetTaskbarProgress(1, 0.5);
    SetTaskbarProgress(2, 0.25);
    SetTaskbarProgress(2, -1);
    SetTaskbarProgress(1, -1);
    EndKeepAwake();
    // The end waits for the screen saver's cookie.
    EXPECT_TRUE(saw("member=UnInhibit")) << seen;
  }
  EXPECT_EQ(&DesktopServices(), before);
  monitor.terminate();
  monitor.waitForFinished();
  seen += monitor.readAllStandardOutput().toStdString();
  saverBus.unregisterService("org.freedesktop.ScreenSaver");
  saverBus.unregisterObject("/org/freedesktop/ScreenSaver");
  QDBusConnection::disconnectFromBus("stand-in screen saver");
  // In order: the progress values and the hiding (0.5, 0.25, 0.5, hidden), then the end of the inhibition.
  std::size_t at = 0;
  for (const std::string text : {"double 0.5", "double 0.25", "double 0.5", "boolean false", "member=UnInhibit"}) {
    const std::size_t found = seen.find(text, at);
    ASSERT_NE(found, std::string::npos) << text << " after " << at << " in\n" << seen;
    at = found + text.size();
  }
  EXPECT_NE(seen.find("member=Inhibit"), std::string::npos) << seen;
  EXPECT_NE(seen.find(TSessionBusDesktop::LauncherEntry()), std::string::npos) << seen;
}

}  // namespace
}  // namespace zt
