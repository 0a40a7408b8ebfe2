// The single-instance routine: its names, its record, and real processes of the test program that runs it
// (zt_shell_single_instance) side by side, killed, started while the first is still starting, and as another user.

#include "shell/desktop/SingleInstance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QtEndian>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ProgramVersion.h"
#include "platform/InstanceLock.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::WaitFor;

// The digits of the first two numbers run together without a point, so 12 and 3 give "123". A
// fourth number adds "b" and itself; the third leaves no trace, as {6, 0, 2, 2} gives "60b2". Both
// names of an instance end the same way, and the server differs by its prefix.
TEST(SingleInstance, NamesFollowTheKindAndTheVersion) {
  struct Case {
    TProgramVersion Version;
    bool IsServer;
    const char* Mutex;
    const char* Message;
  };
  const Case cases[] = {
      {{6, 0, 0}, false, "Zentrovarium_Private_Mutex_60", "Zentrovarium_Private_Message_60"},
      {{6, 0, 2, 2}, false, "Zentrovarium_Private_Mutex_60b2", "Zentrovarium_Private_Message_60b2"},
      {{6, 1, 0}, false, "Zentrovarium_Private_Mutex_61", "Zentrovarium_Private_Message_61"},
      {{6, 0, 0}, true, "Zentrovarium_Server_Private_Mutex_60", "Zentrovarium_Server_Private_Message_60"},
      {{12, 3, 0, 1}, true, "Zentrovarium_Server_Private_Mutex_123b1", "Zentrovarium_Server_Private_Message_123b1"},
  };
  for (const Case& c : cases) {
    const TInstanceNames names = BuildInstanceNames(c.Version, c.IsServer);
    EXPECT_EQ(names.Mutex, c.Mutex);
    EXPECT_EQ(names.Message, c.Message);
  }
}

// The third argument is added to both names after an underscore; GraphicalSession() derives that
// text from DISPLAY.
TEST(SingleInstance, TheDesktopProgramsNamesEndWithItsDisplay) {
  EXPECT_EQ(BuildInstanceNames({6, 0, 0}, false, "0").Mutex, "Zentrovarium_Private_Mutex_60_0");
  EXPECT_EQ(BuildInstanceNames({6, 0, 0}, false, "0").Message, "Zentrovarium_Private_Message_60_0");
  const char* display = std::getenv("DISPLAY");
  // The value is copied because the setenv calls in the loop may overwrite the memory that getenv
  // points to.
  const std::string saved = display != nullptr ? display : "";
  const struct {
    const char* Display;
    // The screen after the point is dropped, so ":0" and ":0.1" are one session. A host stays in
    // front, joined by an underscore, and slashes and blanks become underscores too, because the
    // names serve as file names in the runtime folder.
    const char* Session;
  } cases[] = {{":0", "0"}, {":0.1", "0"}, {"host.example:10.0", "host.example_10"}, {"/tmp/a b:3", "_tmp_a_b_3"}};
  for (const auto& c : cases) {
    ::setenv("DISPLAY", c.Display, 1);
    EXPECT_EQ(GraphicalSession(), c.Session) << c.Display;
  }
  // An unset DISPLAY has to be unset again; setting it to an empty text would leave later tests a
  // different environment.
  if (display != nullptr)
    ::setenv("DISPLAY", saved.c_str(), 1);
  else
    ::unsetenv("DISPLAY");
}

// A record is a length of four bytes, most significant first, followed by the payload it counts.
// DecodeHandOver takes the payload alone, hence the mid(4) before each decoding.
TEST(SingleInstance, RecordsKeepEveryByteAndMalformedOnesAreRefused) {
  // The arguments hold the awkward cases: a long name, blanks, an empty argument, a quote and
  // bytes that are not valid UTF-8. The last would not survive a conversion to QString and back,
  // so the comparison shows that names travel as plain bytes.
  const TCommandLineHandOver handOver{"/home/u/Müller work",
                                      {std::string(300, 'a') + ".zfr", "with blanks.zpr", "Ünïcode ✓.zfr", "",
                                       std::string("\xff\xfe raw.zfr"), "-x", "quote\"d.zpr"}};
  const QByteArray record = EncodeHandOver(handOver);
  ASSERT_GT(record.size(), 4);
  EXPECT_EQ(qFromBigEndian<quint32>(record.constData()), static_cast<quint32>(record.size() - 4));
  const QByteArray payload = record.mid(4);
  EXPECT_EQ(DecodeHandOver(payload), handOver);
  EXPECT_EQ(DecodeHandOver(EncodeHandOver({}).mid(4)), TCommandLineHandOver{});
  // The payload must be used up exactly: one byte too few and one byte too many are both refused.
  EXPECT_FALSE(DecodeHandOver(payload.left(payload.size() - 1)));
  EXPECT_FALSE(DecodeHandOver(payload + "x"));
  // The size is passed because the text contains a zero byte, at which a plain C string would end.
  EXPECT_FALSE(DecodeHandOver(QByteArray("\xff\xff\xff\x00", 4)));
}

// A private runtime folder (short: socket names have a length limit) for the processes of one test, which run on
// the display ":7" (the desktop program's names end with it).
class SingleInstanceProcesses : public ::testing::Test {
 protected:
  // These two belong together: the processes derive "7" from ":7" by themselves, while NamesOf
  // passes kSession directly. If only one changes, SocketOf points to a socket nobody listens on.
  static constexpr char kDisplay[] = ":7";
  static constexpr char kSession[] = "7";

  void SetUp() override {
    // This must be a writable array, since mkdtemp puts the real name in place of the X's.
    char pattern[] = "/tmp/zt-si-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    FFolder = pattern;
    FEnvironment = QProcessEnvironment::systemEnvironment();
    FEnvironment.insert("XDG_RUNTIME_DIR", QString::fromStdString(FFolder));
    FEnvironment.insert("DISPLAY", kDisplay);
    // Without this the processes would inherit the Wayland display of the desktop the tests run
    // on, beside the DISPLAY set here.
    FEnvironment.remove("WAYLAND_DISPLAY");
  }
  void TearDown() override {
    // The processes have to be gone before the folder is removed, since their locks and sockets
    // lie in it.
    for (auto& process : FProcesses) {
      process->kill();
      process->waitForFinished(5000);
    }
    FProcesses.clear();
    fs::remove_all(FFolder);
  }

  // Starts the test program and returns once it runs, which says nothing yet about who is first;
  // IsFirst waits for that. The reference stays valid when more processes are added, because the
  // vector holds pointers. The environment is taken at the start, so a later change to
  // FEnvironment affects only later processes.
  QProcess& Start(const std::vector<std::string>& arguments, const std::string& workingFolder = "/") {
    auto& process = *FProcesses.emplace_back(std::make_unique<QProcess>());
    process.setProcessEnvironment(FEnvironment);
    process.setWorkingDirectory(QString::fromStdString(workingFolder));
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    process.start(ZT_SINGLE_INSTANCE_PROGRAM, list);
    EXPECT_TRUE(process.waitForStarted(10000));
    return process;
  }
  // The exit code of a start that should end by itself.
  int Run(const std::vector<std::string>& arguments, const std::string& workingFolder = "/") {
    QProcess& process = Start(arguments, workingFolder);
    EXPECT_TRUE(process.waitForFinished(20000));
    FLastError = process.readAllStandardError().toStdString();
    // A crash or a kill gives -1, which cannot be mistaken for the codes 0 and 1 that the tests
    // expect.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  // Lines the process printed so far, waiting until one equals Last.
  static std::vector<std::string> LinesUntil(QProcess& process, const std::string& last, int milliseconds = 15000) {
    // Lines are taken from the process as they are read, so the next call goes on after the last
    // one returned. On a timeout the lines so far come back, and the comparison in the test then
    // fails and shows them.
    std::vector<std::string> lines;
    WaitFor(
        [&] {
          while (process.canReadLine()) {
            // chopped(1) takes off the line feed that readLine keeps.
            lines.push_back(process.readLine().chopped(1).toStdString());
            if (lines.back() == last) return true;
          }
          // This lets QProcess fetch new output without an event loop; the short wait keeps the
          // time limit of WaitFor effective.
          process.waitForReadyRead(10);
          return false;
        },
        milliseconds);
    return lines;
  }
  // "first" must be the very first line. It is used up here, so later calls of LinesUntil see only
  // hand-overs.
  static bool IsFirst(QProcess& process) { return LinesUntil(process, "first") == std::vector<std::string>{"first"}; }
  // The server gets an empty session, as its names do not depend on the display. The version is
  // that of this test, so the result fits processes started without "--version".
  static TInstanceNames NamesOf(bool isServer) {
    return BuildInstanceNames(ProgramInformation().Version(), isServer, isServer ? "" : kSession);
  }
  std::string SocketOf(bool isServer = false) const { return FFolder + "/" + NamesOf(isServer).Message; }

  std::string FFolder;
  QProcessEnvironment FEnvironment;
  std::vector<std::unique_ptr<QProcess>> FProcesses;
  std::string FLastError;
};

TEST_F(SingleInstanceProcesses, ASecondStartHandsItsCommandLineOverAndEnds) {
  QProcess& first = Start({});
  ASSERT_TRUE(IsFirst(first));
  // 5 + 295 + 4 = 304 characters, so a length kept in a single byte would not be enough.
  const std::string longName = "/tmp/" + std::string(295, 'n') + ".zfr";
  const std::vector<std::string> arguments{"relative.zpr", "/abs/with blanks.zpr", "/abs/Müller ✓.zfr", longName,
                                           "-x"};
  // The start runs in FFolder, and the first instance must report that folder. The relative name
  // arrives as it was typed, so the receiver needs the folder to resolve it.
  EXPECT_EQ(Run(arguments, FFolder), 0) << FLastError;
  std::vector<std::string> expected{"folder " + FFolder};
  for (const std::string& argument : arguments) expected.push_back("argument " + argument);
  expected.push_back("end");
  EXPECT_EQ(LinesUntil(first, "end"), expected);
  // The lock and the socket are the user's own.
  EXPECT_EQ(fs::status(SocketOf()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

  // A start without arguments still hands over, with its folder and an empty list.
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(LinesUntil(first, "end"), (std::vector<std::string>{"folder /", "end"}));
}

TEST_F(SingleInstanceProcesses, DesktopServerAndOtherVersionsRunSideBySide) {
  QProcess& desktop = Start({});
  ASSERT_TRUE(IsFirst(desktop));
  // The order matters: with the desktop program at index 0 of FProcesses, the server gets 1,
  // version 6.1 gets 2, the beta 3 and the 6.1 server 4. The checks below use these indices.
  for (const std::vector<std::string>& kind : {std::vector<std::string>{"--server"}, {"--version", "6.1"},
                                                {"--version", "6.0 beta 2"}, {"--server", "--version", "6.1"}}) {
    QProcess& other = Start(kind);
    EXPECT_TRUE(IsFirst(other)) << kind.back();
  }
  // What follows "--" is handed over; what precedes it chooses the names and does not show up in
  // the output.
  EXPECT_EQ(Run({"--version", "6.1", "--", "b.zfr"}), 0);
  EXPECT_EQ(Run({"--server", "--", "s.zfr"}), 0);
  // The hand-overs went to the first of their own kind and version only.
  EXPECT_EQ(LinesUntil(*FProcesses[2], "end"), (std::vector<std::string>{"folder /", "argument b.zfr", "end"}));
  EXPECT_EQ(LinesUntil(*FProcesses[1], "end"), (std::vector<std::string>{"folder /", "argument s.zfr", "end"}));
  EXPECT_FALSE(desktop.canReadLine());
}

TEST_F(SingleInstanceProcesses, AKilledFirstInstanceLeavesNothingThatBlocks) {
  // SIGKILL cannot be caught, so the process has no chance to remove its socket. The next start
  // must become first in spite of the file, and must then be reachable under the same name.
  QProcess& killed = Start({});
  ASSERT_TRUE(IsFirst(killed));
  ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
  ASSERT_TRUE(killed.waitForFinished(5000));
  ASSERT_TRUE(fs::exists(SocketOf()));  // left behind
  QProcess& next = Start({});
  ASSERT_TRUE(IsFirst(next));
  EXPECT_EQ(Run({"c.zfr"}), 0) << FLastError;
  EXPECT_EQ(LinesUntil(next, "end"), (std::vector<std::string>{"folder /", "argument c.zfr", "end"}));
}

TEST_F(SingleInstanceProcesses, AStartWaitsForAFirstInstanceThatIsStillStartingOrEnding) {
  const std::string lockFile = FFolder + "/" + NamesOf(false).Mutex;
  // Still starting: the lock is taken but nobody listens yet.
  auto lock = std::make_unique<platform::TInstanceLock>();
  // The test itself plays the first instance: it holds the lock the processes ask for and opens
  // the socket only later.
  ASSERT_TRUE(lock->TryAcquire(lockFile));
  QProcess& second = Start({"late.zfr"});
  // Still running after 300 ms means that the start waits; it has neither given up nor declared
  // itself first.
  ASSERT_FALSE(second.waitForFinished(300));
  // The names are placeholders, because this object only serves connections; the lock and the
  // server socket are held by the test.
  TSingleInstance listener({"unused", "unused"}, FFolder);
  std::vector<TCommandLineHandOver> received;
  listener.OnHandOver = [&](TCommandLineHandOver handOver) { received.push_back(std::move(handOver)); };
  QLocalServer server;
  QObject::connect(&server, &QLocalServer::newConnection, [&] {
    while (QLocalSocket* socket = server.nextPendingConnection()) listener.Serve(socket);
  });
  ASSERT_TRUE(server.listen(QString::fromStdString(SocketOf())));
  // The server lives in this thread, so its connections are handled while WaitFor runs the
  // messages. Blocking in waitForFinished instead would leave the sender without an answer.
  EXPECT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning && !received.empty(); }, 15000));
  EXPECT_EQ(second.exitCode(), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].Arguments, std::vector<std::string>{"late.zfr"});

  // Ending: the socket is gone but the lock not yet free; once it is, the waiting start becomes the first.
  server.close();
  // This start finds the lock taken and no listener, the same picture as during a slow start, and
  // so it has to keep trying both.
  QProcess& third = Start({});
  ASSERT_FALSE(third.waitForFinished(300));
  lock.reset();
  EXPECT_TRUE(IsFirst(third));
}

TEST_F(SingleInstanceProcesses, OverlongRecordsAreRefusedAndTheSenderSaysSo) {
  QProcess& first = Start({});
  ASSERT_TRUE(IsFirst(first));
  // Over 1 MiB of arguments: the sender refuses to send them.
  const std::vector<std::string> arguments(9, std::string(120000, 'x'));
  // 9 times 120000 is 1080000 bytes, above the 1048576 of 1 MiB. The text is split because Linux
  // limits a single argument to 128 KiB.
  EXPECT_EQ(Run(arguments), 1);
  EXPECT_NE(FLastError.find("too long"), std::string::npos) << FLastError;
  // A record that claims more is closed by the first instance without an answer.
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(SocketOf()));
  ASSERT_TRUE(socket.waitForConnected(5000));
  QByteArray header(4, '\0');
  // One byte over the limit is the smallest length to be refused. No payload follows, so the first
  // instance has to decide by the header alone.
  qToBigEndian<quint32>(kMaxHandOverSize + 1, header.data());
  socket.write(header);
  socket.flush();
  EXPECT_TRUE(WaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
  EXPECT_TRUE(socket.readAll().isEmpty());
  // And the first instance goes on serving.
  EXPECT_EQ(Run({"after.zfr"}), 0);
  EXPECT_EQ(LinesUntil(first, "end"), (std::vector<std::string>{"folder /", "argument after.zfr", "end"}));
}

TEST_F(SingleInstanceProcesses, EveryDisplayHasAnInstanceOfItsOwn) {
  QProcess& first = Start({});
  ASSERT_TRUE(IsFirst(first));
  // The same runtime folder (as Qt's fallback folder is for every session of a user), another display.
  FEnvironment.insert("DISPLAY", ":8");
  // The first instance keeps ":7", since its environment was copied when it started; this process
  // and the next Run get ":8".
  QProcess& other = Start({});
  EXPECT_TRUE(IsFirst(other));
  EXPECT_EQ(Run({"eight.zfr"}), 0) << FLastError;
  EXPECT_EQ(LinesUntil(other, "end"), (std::vector<std::string>{"folder /", "argument eight.zfr", "end"}));
  // Another screen of the first display is the first's session.
  FEnvironment.insert("DISPLAY", ":7.1");
  // ":7.1" gives the session "7", so this start finds the names of the first instance.
  EXPECT_EQ(Run({"seven.zfr"}), 0) << FLastError;
  EXPECT_EQ(LinesUntil(first, "end"), (std::vector<std::string>{"folder /", "argument seven.zfr", "end"}));
  // The server is one per user, whatever display started it.
  QProcess& server = Start({"--server"});
  ASSERT_TRUE(IsFirst(server));
  FEnvironment.insert("DISPLAY", ":9");
  EXPECT_EQ(Run({"--server", "--", "s.zfr"}), 0) << FLastError;
  EXPECT_EQ(LinesUntil(server, "end"), (std::vector<std::string>{"folder /", "argument s.zfr", "end"}));
}

TEST_F(SingleInstanceProcesses, ARuntimeFolderTooLongForASocketPathStillHandsOver) {
  const std::string folder = FFolder + "/" + std::string(100, 'r');
  ASSERT_TRUE(fs::create_directory(folder));
  // create_directory leaves the rights to the umask; a runtime folder belongs to its user alone.
  fs::permissions(folder, fs::perms::owner_all);
  // The folder alone has 17 + 1 + 100 = 118 characters, already more than the 108 bytes Linux has
  // for a socket address.
  ASSERT_GT(folder.size() + 1 + NamesOf(false).Message.size(), kMaxSocketPath);
  FEnvironment.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder));
  QProcess& first = Start({});
  ASSERT_TRUE(IsFirst(first));
  EXPECT_EQ(Run({"long.zfr"}, folder), 0) << FLastError;
  EXPECT_EQ(LinesUntil(first, "end"), (std::vector<std::string>{"folder " + folder, "argument long.zfr", "end"}));
  // Moving to the other folder is no error and must not print a message.
  EXPECT_EQ(first.readAllStandardError().toStdString(), "");
  // The socket went to the user's private folder with a short path.
  struct stat status {};
  const std::string shortFolder = "/tmp/zentrovarium-" + std::to_string(::getuid());
  // lstat does not follow links, so a symbolic link under this name would fail the directory check
  // below.
  ASSERT_EQ(::lstat(shortFolder.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// A folder every user may enter, with a socket in it: the runtime folder keeps other users out, this one lets
// them in so that both ends' own checks are what refuses them.
class SingleInstancePeers : public SingleInstanceProcesses {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "changing the user needs root";
    // The skip comes first, so that nothing is created without root. The base class makes the
    // folder with mode 0700 through mkdtemp, and the chmod after it opens it to all users.
    SingleInstanceProcesses::SetUp();
    ::chmod(FFolder.c_str(), 0777);
    FSocket = FFolder + "/shared";
  }
  std::string FSocket;
};

TEST_F(SingleInstancePeers, TheSenderRefusesAListenerOfAnotherUser) {
  QProcess& listener = Start({"--listen-as-nobody", FSocket});
  ASSERT_EQ(LinesUntil(listener, "ready"), std::vector<std::string>{"ready"});
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(FSocket));
  // The connection itself succeeds, so the refusal checked next comes from SendHandOver and not
  // from the file rights.
  ASSERT_TRUE(socket.waitForConnected(5000));
  std::string error;
  EXPECT_EQ(SendHandOver(socket, {"/", {"secret.zfr"}}, std::chrono::seconds(5), error), 1);
  EXPECT_NE(error.find("another user"), std::string::npos) << error;
  socket.disconnectFromServer();
  // The listener counts 0, so the sender looked at its peer before it handed anything over.
  EXPECT_EQ(LinesUntil(listener, "received 0"), std::vector<std::string>{"received 0"});
}

TEST_F(SingleInstancePeers, TheListenerRefusesASenderOfAnotherUser) {
  TSingleInstance instance({"unused", "unused"}, FFolder);
  int received = 0;
  instance.OnHandOver = [&](const TCommandLineHandOver&) { ++received; };
  QLocalServer server;
  // This lets the other user connect at all, and it has to be set before listen, which creates the
  // socket with these rights.
  server.setSocketOptions(QLocalServer::WorldAccessOption);
  QObject::connect(&server, &QLocalServer::newConnection, [&] {
    while (QLocalSocket* socket = server.nextPendingConnection()) instance.Serve(socket);
  });
  ASSERT_TRUE(server.listen(QString::fromStdString(FSocket)));
  QProcess& sender = Start({"--post-as-nobody", FSocket, "planted.zfr"});
  EXPECT_TRUE(WaitFor([&] { return sender.state() == QProcess::NotRunning; }, 15000));
  EXPECT_EQ(sender.exitCode(), 1);
  // A hand-over still waiting in the queue is delivered before the count is checked; otherwise it
  // would go unnoticed.
  QCoreApplication::processEvents();
  EXPECT_EQ(received, 0);
}

}  // namespace
}  // namespace zt
