// The real Setup program end to end on a real X server (run under Xvfb started with -ac; skipped elsewhere): a
// copy with the fixture product appended, and the product's own setup program, are run by an unprivileged user with
// a scratch HOME, driven through every page by xdotool's keys, and the uninstaller each leaves is run and answered
// the same way.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <unistd.h>

#include "installer/tests/InstallerTestTools.h"
#include "installer/tests/SetupProgramTestSupport.h"

namespace zt::xcb_setup {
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
  void SetUp() override {
    SetupProgramTest::SetUp();
    // The programs run without this process's environment: the opener records into HOME.
    fs::permissions(FScratch.Write("bin/xdg-open", kRecordingOpener),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec);
    fs::create_directories(Home() + "/runtime");
    fs::permissions(Home() + "/runtime", fs::perms::owner_all);
  }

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
              << "ASAN_OPTIONS=detect_leaks=0";
    // The screen's scaling, as the test runs it.
    if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS"))
      arguments << "QT_SCREEN_SCALE_FACTORS=" + qEnvironmentVariable("QT_SCREEN_SCALE_FACTORS");
    arguments << QString::fromStdString(program);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setWorkingDirectory(QString::fromStdString(Home()));
    process.start(arguments.takeFirst(), arguments);
    ASSERT_TRUE(process.waitForStarted());
  }
  // A setup copy of the real program with the bundle of Tree appended, the recording xdg-open beside it, and
  // HOME given to the unprivileged user.
  std::string MakeCopy(const std::string& tree) {
    const std::string bundle = FScratch.Path("fixture.bundle");
    const std::string setup = FScratch.Path("bin/Setup");
    test::WriteTestBundle(bundle, tree);
    std::string output;
    EXPECT_EQ(test::RunProgram({ZT_BUNDLE_TOOL, "append", ZT_SETUP_PROGRAM, bundle, setup}, &output), 0) << output;
    GiveAway();
    return setup;
  }
  std::string Data() const { return Home() + "/.local/share"; }
  std::string StartMenuLauncher(const std::string& title) const {
    return Data() + "/applications/" + title + ".desktop";
  }
  std::string DesktopLauncher(const std::string& title) const { return Home() + "/Desktop/" + title + ".desktop"; }
  // The folders an installation writes to, as find lists them.
  std::string Listing() const { return test::TreeListing(Data()) + test::TreeListing(Home() + "/Desktop"); }

  // Runs Setup, keys through Welcome, License (Yes), Dest and the launchers (both checked) to Install, and on the
  // Ready page presses ReadyKeys; returns the program folder, below the user's data folder.
  std::string Install(const std::string& setup, const QString& title, const std::string& folder,
                      const QStringList& readyKeys) {
    QProcess installer;
    Start(installer, setup);
    const QString window = WaitForWindow("^" + title + "$");
    EXPECT_FALSE(window.isEmpty());
    PressKeys(window, {"Return", "Return", "Return", "Return", "Return"});
    const std::string prefix = Data() + "/Programs/" + folder;
    EXPECT_TRUE(WaitFor([&] { return fs::exists(prefix + "/Uninstall"); }));
    QTest::qWait(2 * kInputSettleMs);  // the Ready page follows the last status
    PressKeys(window, readyKeys);
    EXPECT_TRUE(installer.waitForFinished(kWindowWaitMs));
    EXPECT_EQ(installer.exitCode(), 0);
    return prefix;
  }
  // Runs the launcher's Exec line as written, by the shell.
  void RunLauncher(QProcess& process, const std::string& launcher) const {
    const std::string text = test::ReadFile(launcher);
    const std::size_t line = text.find("\nExec=") + 6;
    Start(process, "/bin/sh");
    process.write(QByteArray::fromStdString("exec " + text.substr(line, text.find('\n', line) - line) + "\n"));
    process.closeWriteChannel();
  }
  // Runs the uninstaller the installation left in Prefix, and answers Yes and OK.
  void Uninstall(const std::string& prefix) const {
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
  const std::string setup = MakeCopy(kFixture);
  const std::string before = Listing();
  // Welcome, License (Yes), Dest, the launchers (both checked), Install, then Finish with both boxes checked.
  const std::string prefix = Install(setup, "Zentrovarium Test Setup", "Zentrovarium Test 6", {"Return"});
  EXPECT_EQ(test::DiffTrees(std::string(kFixture) + "/Program", prefix),
            "Only in " + prefix + ": Uninstall\n(status 1)");
  for (const std::string& launcher : {StartMenuLauncher("Zentrovarium Test"), DesktopLauncher("Zentrovarium Test")}) {
    std::string output;
    EXPECT_EQ(test::RunProgram({"desktop-file-validate", launcher}, &output), 0) << launcher << output;
  }
  EXPECT_EQ(test::WaitForFile(Home() + "/opened.log"), prefix + "/Readme.txt\n");
  EXPECT_EQ(test::WaitForFile(Home() + "/zt-test-started"), prefix + "\n");

  // The Start Menu launcher's command, run as written, starts the product again.
  QProcess again;
  RunLauncher(again, StartMenuLauncher("Zentrovarium Test"));
  ASSERT_TRUE(again.waitForFinished(kWindowWaitMs));
  EXPECT_EQ(again.exitCode(), 0);
  EXPECT_EQ(test::ReadFile(Home() + "/zt-test-started"), prefix + "\n" + Home() + "\n");
  fs::remove(Home() + "/zt-test-started");
  fs::remove(Home() + "/opened.log");

  Uninstall(prefix);
  EXPECT_EQ(Listing(), before);
}

TEST_F(XcbSetup, ProductSetupInstallsZt6ThatStartsFromItsLauncher) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
#ifndef ZT_PRODUCT_SETUP
  GTEST_SKIP() << "built without Zt6";
#else
  const std::string setup = FScratch.Path("bin/Setup");
  fs::copy_file(ZT_PRODUCT_SETUP, setup);
  // Zt6 leaves the desktop's file associations alone here: they are not the installation's.
  FScratch.Write("home/.config/zentrovarium/CurrentUser.settings",
                 "format 1\nkey [\"Software\",\"Zentrovarium\",\"6.0\",\"General\"]\n"
                 "integer \"CheckAssocAtStartup\" 0\n");
  GiveAway();
  const std::string before = Listing();
  // Finish with nothing to start: the product is started through its launcher instead.
  const std::string prefix = Install(setup, "Zentrovarium Setup", "Zentrovarium 6", {"alt+r", "alt+s", "Return"});
  EXPECT_TRUE(fs::exists(prefix + "/Zt6"));
  EXPECT_TRUE(fs::exists(prefix + "/help/index.html"));
  EXPECT_EQ(test::ReadFile(prefix + "/FragmentShader.fsh"), test::ReadFile(ZT_FRAGMENT_SHADER));
  EXPECT_EQ(test::ReadFile(Home() + "/opened.log"), "");

  QProcess zt6;
  RunLauncher(zt6, StartMenuLauncher("Zentrovarium 6"));
  // Its first start sets up the document folders and shows the default parameters; then it offers the Welcome
  // dialog. Cancelled, and with the fractal window closed, Zt6 ends.
  const QString welcome = WaitForWindow("^Welcome");
  ASSERT_FALSE(welcome.isEmpty());
  PressKeys(welcome, {"Escape"});
  const QString fractal = WaitForWindow("^Fractal1( |$)");
  ASSERT_FALSE(fractal.isEmpty());
  PressKeys(fractal, {"ctrl+F4"});
  ASSERT_TRUE(zt6.waitForFinished(kWindowWaitMs));
  EXPECT_EQ(zt6.exitCode(), 0);
  const std::string system = Data() + "/Zentrovarium 6";
  EXPECT_TRUE(fs::exists(system + "/Layer Presets.zps"));

  Uninstall(prefix);
  EXPECT_FALSE(fs::exists(prefix));
  // The user's documents stay.
  EXPECT_TRUE(fs::exists(system + "/Layer Presets.zps"));
  fs::remove_all(system);
  EXPECT_EQ(Listing(), before);
#endif
}

}  // namespace
}  // namespace zt::xcb_setup
