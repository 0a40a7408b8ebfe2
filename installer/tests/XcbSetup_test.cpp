// The real Setup program end to end on a real X server (run under Xvfb started with -ac; skipped elsewhere): a
// copy with the fixture product appended is run by an unprivileged user with a scratch HOME, driven through every
// page by xdotool's keys, and the uninstaller it leaves is run and answered the same way.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <unistd.h>

#include "installer/tests/InstallerTestTools.h"
#include "installer/tests/SetupProgramTestSupport.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUnprivilegedUser = 65534;
constexpr int kWindowWaitMs = 20000;
constexpr int kPollMs = 100;
// Pause between keys so that each reaches the window it is meant for.
constexpr int kInputSettleMs = 300;
constexpr const char* kFixture = ZT_SOURCE_DIR "/installer/tests/data/setup";
constexpr const char* kRecordingOpener = "#!/bin/sh\necho \"$@\" >> \"$HOME/opened.log\"\n";

bool OnXcb() { return QGuiApplication::platformName() == "xcb"; }

QString Tool(const QStringList& arguments) {
  QProcess process;
  process.start("xdotool", arguments);
  process.waitForFinished(10000);
  return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The first window whose name matches Pattern, once it is there; empty when it never comes.
QString WaitForWindow(const QString& pattern) {
  for (int waited = 0; waited < kWindowWaitMs; waited += kPollMs) {
    const QString found = Tool({"search", "--onlyvisible", "--name", pattern}).section('\n', 0, 0);
    if (!found.isEmpty()) return found;
    QTest::qWait(kPollMs);
  }
  return {};
}

bool WaitFor(const std::function<bool()>& condition) {
  for (int waited = 0; waited < kWindowWaitMs; waited += kPollMs) {
    if (condition()) return true;
    QTest::qWait(kPollMs);
  }
  return condition();
}

void PressKeys(const QString& window, const QStringList& keys) {
  Tool({"windowfocus", "--sync", window});
  for (const QString& key : keys) {
    QTest::qWait(kInputSettleMs);
    Tool({"key", key});
  }
}

class XcbSetup : public test::SetupProgramTest {
 protected:
  // Runs Program as the unprivileged user (when this is root) in the scratch HOME.
  void Start(QProcess& process, const std::string& program) const {
    QStringList arguments;
    if (::geteuid() == 0)
      arguments << "setpriv" << "--reuid=" + QString::number(kUnprivilegedUser)
                << "--regid=" + QString::number(kUnprivilegedUser) << "--clear-groups";
    const QString home = QString::fromStdString(Home());
    arguments << "env" << "-i" << "DISPLAY=" + qEnvironmentVariable("DISPLAY") << "HOME=" + home
              << "XDG_CONFIG_HOME=" + home + "/.config" << "XDG_DATA_HOME=" + home + "/.local/share"
              << "XDG_RUNTIME_DIR=" + home + "/runtime"
              << "PATH=" + QString::fromStdString(FScratch.Path("bin")) + ":/usr/bin:/bin" << "QT_QPA_PLATFORM=xcb"
              << "ASAN_OPTIONS=detect_leaks=0" << QString::fromStdString(program);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setWorkingDirectory(QString::fromStdString(Home()));
    process.start(arguments.takeFirst(), arguments);
    ASSERT_TRUE(process.waitForStarted());
  }
  // Hands HOME to the unprivileged user; the rest of the scratch folder stays readable to everyone.
  void GiveAway() const {
    if (::geteuid() != 0) return;
    ASSERT_EQ(::lchown(Home().c_str(), kUnprivilegedUser, kUnprivilegedUser), 0);
    for (const auto& entry : fs::recursive_directory_iterator(Home()))
      ASSERT_EQ(::lchown(entry.path().c_str(), kUnprivilegedUser, kUnprivilegedUser), 0);
  }
};

TEST_F(XcbSetup, InstallsThroughEveryPageAndUninstallsAgain) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  const std::string bundle = FScratch.Path("fixture.bundle");
  const std::string setup = FScratch.Path("bin/Setup");
  test::WriteTestBundle(bundle, kFixture);
  std::string output;
  ASSERT_EQ(test::RunProgram({ZT_BUNDLE_TOOL, "append", ZT_SETUP_PROGRAM, bundle, setup}, &output), 0) << output;
  fs::permissions(FScratch.Write("bin/xdg-open", kRecordingOpener), fs::perms::owner_all | fs::perms::group_read |
                                                                        fs::perms::group_exec | fs::perms::others_read |
                                                                        fs::perms::others_exec);
  fs::create_directories(Home() + "/runtime");
  fs::permissions(Home() + "/runtime", fs::perms::owner_all);
  GiveAway();
  const std::string data = Home() + "/.local/share";
  const std::string before = test::TreeListing(data) + test::TreeListing(Home() + "/Desktop");

  QProcess installer;
  Start(installer, setup);
  const QString window = WaitForWindow("^Zentrovarium Test Setup$");
  ASSERT_FALSE(window.isEmpty());
  // Welcome, License (Yes), Dest, the launchers (both checked), Install.
  PressKeys(window, {"Return", "Return", "Return", "Return", "Return"});
  const std::string prefix = data + "/Programs/Zentrovarium Test 6";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(prefix + "/Uninstall"); }));
  QTest::qWait(2 * kInputSettleMs);  // the Ready page follows the last status
  PressKeys(window, {"Return"});  // Finish, with the readme and the product checked
  ASSERT_TRUE(installer.waitForFinished(kWindowWaitMs));
  EXPECT_EQ(installer.exitCode(), 0);

  EXPECT_EQ(test::DiffTrees(std::string(kFixture) + "/Program", prefix),
            "Only in " + prefix + ": Uninstall\n(status 1)");
  for (const std::string& launcher :
       {data + "/applications/Zentrovarium Test.desktop", Home() + "/Desktop/Zentrovarium Test.desktop"})
    EXPECT_EQ(test::RunProgram({"desktop-file-validate", launcher}, &output), 0) << launcher << output;
  EXPECT_EQ(test::WaitForFile(Home() + "/opened.log"), prefix + "/Readme.txt\n");
  EXPECT_EQ(test::WaitForFile(Home() + "/zt-test-started"), prefix + "\n");

  // The Start Menu launcher's command, run as written, starts the product again.
  const std::string exec = test::ReadFile(data + "/applications/Zentrovarium Test.desktop");
  const std::size_t line = exec.find("\nExec=") + 6;
  QProcess again;
  Start(again, "/bin/sh");
  again.write(QByteArray::fromStdString(exec.substr(line, exec.find('\n', line) - line) + "\n"));
  again.closeWriteChannel();
  ASSERT_TRUE(again.waitForFinished(kWindowWaitMs));
  EXPECT_EQ(again.exitCode(), 0);
  EXPECT_EQ(test::ReadFile(Home() + "/zt-test-started"), prefix + "\n" + Home() + "\n");
  fs::remove(Home() + "/zt-test-started");
  fs::remove(Home() + "/opened.log");

  QProcess uninstaller;
  Start(uninstaller, prefix + "/Uninstall");
  const QString question = WaitForWindow("^Confirmation");
  ASSERT_FALSE(question.isEmpty());
  PressKeys(question, {"Return"});  // Yes
  const QString done = WaitForWindow("^Information");
  ASSERT_FALSE(done.isEmpty());
  PressKeys(done, {"Return"});
  ASSERT_TRUE(uninstaller.waitForFinished(kWindowWaitMs));
  EXPECT_EQ(uninstaller.exitCode(), 0);
  fs::remove_all(Home() + "/runtime");
  EXPECT_EQ(test::TreeListing(data) + test::TreeListing(Home() + "/Desktop"), before);
}

}  // namespace
}  // namespace zt
