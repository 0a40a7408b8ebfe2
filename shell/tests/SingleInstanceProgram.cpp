// The single-instance routine of Zt6 in a small program without windows, for the tests that start it as real
// processes side by side (other versions, the server's names, a killed first instance) and as another user.
//
//   zt_shell_single_instance [--version TEXT] [--server] [--] ARGUMENTS...
//     The program's check (in the runtime folder, for the display) for the version (default the program's) and kind. The
//     first instance prints "first", then every hand-over it receives as "folder <folder>", one "argument <text>"
//     a line, "end", and runs until it is ended; a later one ends with the exit code of its hand-over.
//   zt_shell_single_instance --listen-as-nobody SOCKET
//     As the user "nobody", listens at SOCKET (open to every user) without any check, prints "ready", and for
//     every connection "received <bytes>" once the peer closed it; answers "ok" to whatever arrives.
//   zt_shell_single_instance --post-as-nobody SOCKET ARGUMENTS...
//     As the user "nobody", sends a hand-over record to SOCKET without checking the listener, and ends with 0 when
//     the answer is "ok", else 1.

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

#include "foundation/ProgramVersion.h"
#include "shell/desktop/SingleInstance.h"

namespace {

constexpr uid_t kNobody = 65534;

void Print(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Keeps the process readable to itself after the change (the sanitizers read its own /proc files).
bool BecomeNobody() {
  return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && ::prctl(PR_SET_DUMPABLE, 1) == 0;
}

int ListenAsNobody(const QString& name) {
  if (!BecomeNobody()) return 2;
  QLocalServer server;
  server.setSocketOptions(QLocalServer::WorldAccessOption);
  QLocalServer::removeServer(name);
  if (!server.listen(name)) return 3;
  QObject::connect(&server, &QLocalServer::newConnection, [&server] {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
      auto* received = new qsizetype(0);
      QObject::connect(socket, &QLocalSocket::readyRead, [socket, received] {
        *received += socket->readAll().size();
        socket->write("ok");
      });
      QObject::connect(socket, &QLocalSocket::disconnected, [socket, received] {
        Print("received " + std::to_string(*received));
        delete received;
        socket->deleteLater();
      });
    }
  });
  Print("ready");
  return QCoreApplication::exec();
}

int PostAsNobody(const QString& name, std::vector<std::string> arguments) {
  if (!BecomeNobody()) return 2;
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(5000)) return 3;
  socket.write(zt::EncodeHandOver({"/tmp", std::move(arguments)}));
  socket.waitForBytesWritten(5000);
  QByteArray answer;
  while (socket.state() == QLocalSocket::ConnectedState && answer.size() < 2 && socket.waitForReadyRead(5000))
    answer += socket.readAll();
  return answer == "ok" ? 0 : 1;
}

int RunCheck(const zt::TProgramVersion& version, bool isServer, std::vector<std::string> arguments) {
  const std::unique_ptr<zt::TSingleInstance> instance = zt::MakeSingleInstance(version, isServer);
  if (!instance) return 2;
  if (const std::optional<int> exitCode =
          instance->Check({std::filesystem::current_path().string(), std::move(arguments)}))
    return *exitCode;
  instance->OnHandOver = [](const zt::TCommandLineHandOver& handOver) {
    Print("folder " + handOver.WorkingFolder);
    for (const std::string& argument : handOver.Arguments) Print("argument " + argument);
    Print("end");
  };
  Print("first");
  return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() >= 2 && arguments[0] == "--listen-as-nobody")
    return ListenAsNobody(QString::fromStdString(arguments[1]));
  if (arguments.size() >= 2 && arguments[0] == "--post-as-nobody")
    return PostAsNobody(QString::fromStdString(arguments[1]), {arguments.begin() + 2, arguments.end()});
  zt::TProgramVersion version;
  version.SetText(zt::ProgramInformation().Version().Text());
  bool isServer = false;
  std::size_t first = 0;
  for (; first < arguments.size(); ++first) {
    if (arguments[first] == "--version" && first + 1 < arguments.size()) {
      version.SetText(arguments[++first]);
    } else if (arguments[first] == "--server") {
      isServer = true;
    } else {
      if (arguments[first] == "--") ++first;
      break;
    }
  }
  return RunCheck(version, isServer, {arguments.begin() + static_cast<std::ptrdiff_t>(first), arguments.end()});
}
