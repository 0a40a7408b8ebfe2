#include "netui/ServerForm.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QStatusTipEvent>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvStatusBar.h"
#include "controls/widgets/ListControls.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/ServerConfiguration.h"
#include "netui/SystemTray.h"
#include "netui/tests/ServerSupport.h"
#include "network/ServerHost.h"
#include "platform/Socket.h"

namespace zt {
namespace {

using namespace test;

QString Cell(const TAdvListView& list, int row, int column) {
  return list.model()->index(row, column).data().toString();
}

QStringList MemoLines(const TServerForm& form) {
  QStringList lines = form.LogMemo().toPlainText().split('\n');
  if (lines == QStringList{QString()}) lines.clear();
  return lines;
}

std::vector<std::string> PanelTexts(const TAdvStatusBar& bar) {
  std::vector<std::string> texts;
  for (int i = 0; i < bar.PanelCount(); ++i) texts.push_back(bar.Panel(i).Text.toStdString());
  return texts;
}

class ServerWindow : public ::testing::Test {
 protected:
  // The server calculates at the priority it has without settings, whatever an earlier test of the process
  // configured: at idle priority a loaded machine can keep a strip from running long enough to show a speed.
  void SetUp() override {
    if (ConfigManager() != nullptr) ConfigManager()->Server().SetPriority(TThreadPriority::tpLower);
  }

  std::unique_ptr<TServerForm> NewForm() {
    auto form = std::make_unique<TServerForm>();
    form->ShowAtStart();
    return form;
  }

  TServerSettings FSettings;
};

// A client in the list from its login to its end, with its calculation in between; the memo shows what the log
// file holds.
TEST_F(ServerWindow, ListsClientsWithStateTimeAndSpeed) {
  // The file exists already: this run's lines come after a blank line.
  std::filesystem::create_directories(std::filesystem::path(FSettings.LogFile()).parent_path());
  std::ofstream(FSettings.LogFile(), std::ios::binary) << "earlier run.\r\n";
  auto form = NewForm();
  ASSERT_TRUE(form->Host().Listening());
  EXPECT_FALSE(form->Timer().isActive());
  EXPECT_EQ(PanelTexts(form->StatusBar())[0], " 0 connection(s)");
  EXPECT_EQ(PanelTexts(form->StatusBar())[1], ServerHostText(LocalHostName(), LocalIPAddress(), true));
  EXPECT_NE(PanelTexts(form->StatusBar())[1].find(", this computer only)"), std::string::npos);

  TServerClient client(form->Host().Port());
  ASSERT_NE(client.LocalPort(), 0) << client.ErrorText();
  TAdvListView& list = form->List();
  ASSERT_TRUE(RunEventsUntil([&] { return list.ItemCount() == 1 && Cell(list, 0, 1) == "Connected"; }));
  EXPECT_TRUE(Cell(list, 0, 0).endsWith(QString(" (127.0.0.1:%1)").arg(client.LocalPort())))
      << Cell(list, 0, 0).toStdString();
  EXPECT_EQ(Cell(list, 0, 2), "0:00");
  EXPECT_TRUE(form->Timer().isActive());
  EXPECT_EQ(form->Timer().interval(), 2500);
  EXPECT_EQ(PanelTexts(form->StatusBar())[0], " 1 connection(s)");

  client.WriteLine("calc");
  ASSERT_EQ(client.ReadLine(), "calculating");
  ASSERT_TRUE(RunEventsUntil([&] { return Cell(list, 0, 1) == "Calculating"; }));
  // The speed comes with the timer's refreshes while the strip runs, once the strip got a processor for a while:
  // a minute, for a machine whose every core is busy.
  ASSERT_TRUE(RunEventsUntil([&] { return Cell(list, 0, 3) != "0.00"; }, std::chrono::seconds(60)));
  client.WriteLine("stop");
  ASSERT_EQ(client.ReadLine(), "stopped");
  ASSERT_TRUE(RunEventsUntil([&] { return Cell(list, 0, 1) == "Connected"; }));

  client.CloseInput();
  ASSERT_TRUE(RunEventsUntil([&] { return list.ItemCount() == 0; }));
  EXPECT_FALSE(form->Timer().isActive());
  EXPECT_EQ(PanelTexts(form->StatusBar())[0], " 0 connection(s)");

  // Every line the memo shows is in the file, after the earlier run and a blank line.
  ASSERT_TRUE(RunEventsUntil([&] { return MemoLines(*form).size() >= 5; }));
  const std::vector<std::string> file = ReadLogLines(FSettings.LogFile());
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(file[0], "earlier run.");
  EXPECT_EQ(file[1], "");
  std::vector<std::string> memo;
  for (const QString& line : MemoLines(*form)) memo.push_back(line.toStdString());
  EXPECT_EQ(std::vector<std::string>(file.begin() + 2, file.end()), memo);
  EXPECT_NE(memo.front().find("Server started"), std::string::npos);

  form->ClearLogItem().trigger();
  EXPECT_TRUE(MemoLines(*form).empty());
  EXPECT_EQ(ReadLogLines(FSettings.LogFile()), file);
}

// A port another program holds: the window opens all the same and says why it serves nobody.
TEST_F(ServerWindow, PortInUseIsSaidInTheLogAndTheStatusBar) {
  const platform::TSocketListener other(htonl(INADDR_LOOPBACK), 0);
  FSettings.SetPort(other.Port());
  auto form = NewForm();
  EXPECT_FALSE(form->Host().Listening());
  const std::string expected = "Cannot listen on port " + std::to_string(other.Port()) + ": ";
  ASSERT_TRUE(RunEventsUntil([&] { return !MemoLines(*form).isEmpty(); }));
  EXPECT_NE(MemoLines(*form).front().toStdString().find(expected), std::string::npos);
  EXPECT_EQ(PanelTexts(form->StatusBar())[1].find(" " + expected), 0u) << PanelTexts(form->StatusBar())[1];
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->ClearLogItem().isEnabled());
  // The log's folder was made for the user alone, and the file holds the message too.
  EXPECT_EQ(std::filesystem::status(std::filesystem::path(FSettings.LogFile()).parent_path()).permissions(),
            std::filesystem::perms::owner_all);
  ASSERT_FALSE(ReadLogLines(FSettings.LogFile()).empty());
  EXPECT_NE(ReadLogLines(FSettings.LogFile()).front().find(expected), std::string::npos);
}

TEST(ServerWindowTexts, TimesAndSpeeds) {
  const TDateTime start = 46000.25;
  const struct {
    double Seconds;
    const char* Text;
  } times[] = {{0, "0:00"}, {59 * 60 + 59, "0:59"}, {25 * 3600 + 3 * 60, "25:03"}, {-90, "0:00"}};
  for (const auto& time : times)
    EXPECT_EQ(ServerConnectionTimeText(start, start + time.Seconds / 86400.0), time.Text) << time.Seconds;
  EXPECT_EQ(ServerSpeedText(193.2179), "193.22");
  EXPECT_EQ(ServerSpeedText(0), "0.00");
}

TEST_F(ServerWindow, LogKeepsItsLast1024Lines) {
  auto form = NewForm();
  form->ClearLogItemClick();
  for (int i = 1; i <= 1025; ++i) form->AppendLogLine(QString("line %1").arg(i));
  const QStringList lines = MemoLines(*form);
  ASSERT_EQ(lines.size(), 1024);
  EXPECT_EQ(lines.front(), "line 2");
  EXPECT_EQ(lines.back(), "line 1025");
}

TEST_F(ServerWindow, StatusBarCountsConnectionsAndGivesWayToHints) {
  auto form = NewForm();
  TServerClient first(form->Host().Port()), second(form->Host().Port());
  ASSERT_TRUE(first.LocalPort() != 0 && second.LocalPort() != 0);
  ASSERT_TRUE(RunEventsUntil([&] { return form->List().ItemCount() == 2; }));
  TAdvStatusBar& bar = form->StatusBar();
  ASSERT_EQ(bar.PanelCount(), 3);
  EXPECT_EQ(bar.Panel(0).Text, " 2 connection(s)");
  EXPECT_EQ(bar.Panel(0).Width, 200);
  EXPECT_EQ(bar.Panel(1).Width, 200);

  // A menu item's hint, as Qt hands it to the window.
  QStatusTipEvent hint(form->HideItem().statusTip());
  QApplication::sendEvent(form.get(), &hint);
  EXPECT_EQ(form->StatusBarMode(), TServerStatusBarMode::sbHint);
  ASSERT_EQ(bar.PanelCount(), 2);
  EXPECT_EQ(bar.Panel(0).Text, " Minimizes to an icon in the system tray.");
  EXPECT_EQ(bar.Panel(0).Width, 500);
  QStatusTipEvent none{QString()};
  QApplication::sendEvent(form.get(), &none);
  EXPECT_EQ(form->StatusBarMode(), TServerStatusBarMode::sbNormal);
  ASSERT_EQ(bar.PanelCount(), 3);
  EXPECT_EQ(bar.Panel(0).Text, " 2 connection(s)");
  EXPECT_EQ(bar.Panel(1).Text.toStdString(), ServerHostText(LocalHostName(), LocalIPAddress(), true));
}

TEST(ServerWindowTray, TipIsCutAndDefaultsToTheTitle) {
  const QString title = QApplication::applicationDisplayName();
  QApplication::setApplicationDisplayName("Zentrovarium Server");
  TSystemTray tray(nullptr);
  tray.SetText(QString(200, 'x'));
  EXPECT_EQ(tray.TipText(), QString(127, 'x'));
  tray.SetText(QString());
  EXPECT_EQ(tray.TipText(), "Zentrovarium Server");
  QApplication::setApplicationDisplayName(title);
}

TEST_F(ServerWindow, MenusAndCommands) {
  auto form = NewForm();
  EXPECT_EQ(form->windowTitle(), "Zentrovarium Server");
  EXPECT_EQ(form->HideItem().shortcut(), QKeySequence("Ctrl+H"));
  EXPECT_EQ(form->ExitItem().shortcut(), QKeySequence("Alt+F4"));
  EXPECT_EQ(form->HelpItem().shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_TRUE(form->OptionsItem().isEnabled());
  EXPECT_EQ(form->ClearLogItem().statusTip(), "Clears the server log.");
  // The tool bar under the menu shows its two buttons.
  for (const char* name : {"OptionsButton", "HelpButton"}) {
    const QWidget* button = form->findChild<QWidget*>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_TRUE(button->isVisible()) << name;
    const QRect shown(button->mapTo(form.get(), QPoint(0, 0)), button->size());
    EXPECT_TRUE(form->rect().contains(shown)) << name;
    EXPECT_GT(button->width(), 0) << name;
    EXPECT_GT(button->parentWidget()->height(), 0) << name;
  }
}

// Without a tray (as offscreen) Hide only minimizes, and a start with "Taskbar" saved starts minimized.
TEST_F(ServerWindow, SettingsComeBackAndHidingWithoutATrayMinimizes) {
  ASSERT_FALSE(TSystemTray::TrayAvailable());
  {
    auto form = NewForm();
    form->List().SetColumnWidth(0, 180);
    form->List().SetColumnWidth(2, 70);
    form->LogMemo().resize(form->LogMemo().width(), 150);
    form->HideItemClick();
    EXPECT_TRUE(form->Taskbar());
    EXPECT_TRUE(RunEventsUntil([&] { return form->isMinimized(); }));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->SystemTray().Visible());
  }
  auto form = NewForm();
  EXPECT_EQ(form->List().ColumnWidth(0), 180);
  EXPECT_EQ(form->List().ColumnWidth(2), 70);
  EXPECT_EQ(form->LogMemo().height(), 150);
  EXPECT_TRUE(form->Taskbar());
  EXPECT_TRUE(RunEventsUntil([&] { return form->isMinimized(); }));
  EXPECT_TRUE(form->isVisible());
  // The hand-over of a second start brings it back.
  form->BringToFront();
  EXPECT_TRUE(RunEventsUntil([&] { return !form->isMinimized(); }));
  EXPECT_FALSE(form->Taskbar());
}

// Clients come and go on 64 threads while the window goes: their lines and refreshes are dropped, nothing is
// touched after it went.
TEST_F(ServerWindow, ClosesWhileManyClientsLog) {
  auto form = NewForm();
  const std::uint16_t port = form->Host().Port();
  std::atomic<bool> stop{false};
  std::atomic<int> connections{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 64; ++i)
    threads.emplace_back([&] {
      while (!stop.load()) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) ++connections;
        ::close(fd);
      }
    });
  ASSERT_TRUE(RunEventsUntil([&] { return connections.load() > 200; }));
  form.reset();
  stop.store(true);
  for (std::thread& thread : threads) thread.join();
  QCoreApplication::processEvents();
  const std::vector<std::string> file = ReadLogLines(FSettings.LogFile());
  ASSERT_FALSE(file.empty());
  EXPECT_NE(file.back().find("Server stopped"), std::string::npos) << file.back();
}

}  // namespace
}  // namespace zt
