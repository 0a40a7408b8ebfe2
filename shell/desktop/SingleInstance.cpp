#include "shell/desktop/SingleInstance.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "foundation/ProgramVersion.h"
#include "platform/PeerCredentials.h"
#include "shell/MainForm.h"

namespace zt {
namespace {

using std::chrono::milliseconds;
using TClock = std::chrono::steady_clock;

constexpr int kLengthSize = 4;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;
constexpr char kAnswer[] = "ok";
// How long a start waits between its tries while the first instance is starting or ending.
constexpr milliseconds kRetryPause{50};
// Longest a single connection attempt may take; the socket is local, so it answers at once or not at all.
constexpr milliseconds kConnectWait{1000};
// How often a hand-over that came before the main form looks again.
constexpr int kMainFormRetry = 100;

milliseconds Remaining(TClock::time_point deadline) {
  return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline - TClock::now()));
}

int ToWait(milliseconds wait) { return static_cast<int>(std::min<milliseconds::rep>(wait.count(), 1 << 30)); }

QByteArray ToBytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }
std::string FromBytes(const QByteArray& bytes) { return std::string(bytes.constData(), bytes.size()); }

std::string CurrentFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

// A folder of the user's own with a short path, made when missing; empty when it cannot be made or is not, beyond
// doubt, the user's alone (another user may have planted it in the shared /tmp).
std::string ShortPrivateFolder() {
  const std::string folder = "/tmp/zentrovarium-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
      (status.st_mode & 077) != 0)
    return {};
  return folder;
}

// 64-bit FNV-1a: the same in every build, so that every start finds the socket under the same name.
std::string HashName(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001b3u;
  char name[24];
  std::snprintf(name, sizeof name, "zt-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

void DeliverToMainForm(TCommandLineHandOver handOver) {
  if (TMainForm* form = TMainForm::Instance()) {
    form->ReceiveCommandLine(std::move(handOver.WorkingFolder), std::move(handOver.Arguments));
    return;
  }
  // Came during the start-up (a dialog of it runs its own loop): the main form takes it once it exists.
  QTimer::singleShot(kMainFormRetry, QCoreApplication::instance(),
                     [handOver = std::move(handOver)] { DeliverToMainForm(handOver); });
}

// One connection of a later start, until it has been answered or refused.
class THandOverConnection : public QObject {
 public:
  THandOverConnection(TSingleInstance& owner, QLocalSocket* socket) : QObject(&owner), FOwner(owner), FSocket(socket) {
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, this, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this] { Read(); });
    // A peer that connects and says nothing is not waited for longer than a sender waits for us.
    QTimer::singleShot(kHandOverTimeout, this, [this] { Refuse(); });
    if (!platform::IsPeerSameUser(static_cast<int>(socket->socketDescriptor())))
      Refuse();
    else
      Read();
  }

 private:
  void Refuse() {
    FDone = true;
    FSocket->abort();
    deleteLater();
  }
  void Read() {
    if (FDone) return;
    FData += FSocket->readAll();
    if (FData.size() < kLengthSize) return;
    const quint32 length = qFromBigEndian<quint32>(FData.constData());
    if (length > static_cast<quint32>(kMaxHandOverSize)) return Refuse();
    if (FData.size() < kLengthSize + static_cast<qsizetype>(length)) return;
    std::optional<TCommandLineHandOver> handOver = DecodeHandOver(FData.mid(kLengthSize));
    if (!handOver) return Refuse();
    FDone = true;
    FSocket->write(kAnswer);
    FSocket->flush();
    FSocket->disconnectFromServer();
    // From the event loop: opening the documents may show dialogs, which should not run inside a socket signal.
    QMetaObject::invokeMethod(
        &FOwner,
        [owner = &FOwner, handOver = std::move(*handOver)] {
          if (owner->OnHandOver) owner->OnHandOver(handOver);
        },
        Qt::QueuedConnection);
    if (FSocket->state() == QLocalSocket::UnconnectedState) deleteLater();
  }

  TSingleInstance& FOwner;
  QLocalSocket* FSocket;  // child
  QByteArray FData;
  bool FDone = false;
};

}  // namespace

std::string InstanceNameSuffix(const TProgramVersion& version) {
  std::string suffix = std::to_string(version.Major()) + std::to_string(version.Minor());
  if (version.IsBeta()) suffix += "b" + std::to_string(version.Beta());
  return suffix;
}

TInstanceNames BuildInstanceNames(const TProgramVersion& version, bool isServer, const std::string& session) {
  const std::string prefix = isServer ? "Zentrovarium_Server_Private_" : "Zentrovarium_Private_";
  std::string suffix = InstanceNameSuffix(version);
  if (!session.empty()) suffix += "_" + session;
  return {prefix + "Mutex_" + suffix, prefix + "Message_" + suffix};
}

std::string GraphicalSession() {
  std::string session;
  if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0') {
    session = display;
    // "host:0.1" is screen 1 of display "host:0", the same session.
    if (const std::size_t colon = session.rfind(':'); colon != std::string::npos) {
      if (const std::size_t dot = session.find('.', colon); dot != std::string::npos) session.resize(dot);
    }
    if (session.front() == ':') session.erase(0, 1);
  } else if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland != nullptr) {
    session = wayland;
  }
  for (char& c : session)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
  return session;
}

QByteArray EncodeHandOver(const TCommandLineHandOver& handOver) {
  QByteArray payload;
  {
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    QList<QByteArray> arguments;
    for (const std::string& argument : handOver.Arguments) arguments.append(ToBytes(argument));
    stream << ToBytes(handOver.WorkingFolder) << arguments;
  }
  QByteArray record(kLengthSize, '\0');
  qToBigEndian<quint32>(static_cast<quint32>(payload.size()), record.data());
  return record + payload;
}

std::optional<TCommandLineHandOver> DecodeHandOver(const QByteArray& payload) {
  QDataStream stream(payload);
  stream.setVersion(kStreamVersion);
  QByteArray folder;
  QList<QByteArray> arguments;
  stream >> folder >> arguments;
  if (stream.status() != QDataStream::Ok || !stream.atEnd()) return std::nullopt;
  TCommandLineHandOver handOver{FromBytes(folder), {}};
  for (const QByteArray& argument : arguments) handOver.Arguments.push_back(FromBytes(argument));
  return handOver;
}

int SendHandOver(QLocalSocket& socket, const TCommandLineHandOver& handOver, milliseconds timeout,
                 std::string& error) {
  const TClock::time_point deadline = TClock::now() + timeout;
  if (!platform::IsPeerSameUser(static_cast<int>(socket.socketDescriptor()))) {
    error = "Zentrovarium is already running, but what listens at " + socket.fullServerName().toStdString() +
            " runs as another user; the command line was not handed over.";
    return 1;
  }
  const QByteArray record = EncodeHandOver(handOver);
  if (record.size() - kLengthSize > kMaxHandOverSize) {
    error = "The command line (" + std::to_string(record.size() - kLengthSize) +
            " bytes) is too long to hand over to the running Zentrovarium: at most 1 MiB is accepted.";
    return 1;
  }
  socket.write(record);
  while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(ToWait(Remaining(deadline)))) {
  }
  QByteArray answer;
  while (answer.size() < static_cast<qsizetype>(sizeof kAnswer - 1)) {
    answer += socket.readAll();
    if (answer.size() >= static_cast<qsizetype>(sizeof kAnswer - 1) || socket.state() != QLocalSocket::ConnectedState ||
        Remaining(deadline).count() == 0)
      break;
    socket.waitForReadyRead(ToWait(Remaining(deadline)));
  }
  answer += socket.readAll();
  if (answer == kAnswer) return 0;
  error = socket.state() == QLocalSocket::ConnectedState
              ? "Zentrovarium is already running but did not answer; the command line was not handed over."
              : "The running Zentrovarium refused the command line.";
  return 1;
}

TSingleInstance::TSingleInstance(TInstanceNames names, std::string folder, QObject* parent)
    : QObject(parent), FNames(std::move(names)), FFolder(std::move(folder)) {}

TSingleInstance::~TSingleInstance() {
  // The socket goes before the lock, so that a start that takes the lock next never finds ours listening.
  delete FServer;
  FServer = nullptr;
  FLock.Release();
}

std::string TSingleInstance::LockFileName() const { return (std::filesystem::path(FFolder) / FNames.Mutex).string(); }
std::string TSingleInstance::SocketName() const {
  const std::string name = (std::filesystem::path(FFolder) / FNames.Message).string();
  if (name.size() <= kMaxSocketPath) return name;
  const std::string folder = ShortPrivateFolder();
  return folder.empty() ? name : folder + "/" + HashName(name);
}

std::optional<int> TSingleInstance::Check(const TCommandLineHandOver& handOver, milliseconds timeout) {
  const TClock::time_point deadline = TClock::now() + timeout;
  for (;;) {
    try {
      if (FLock.TryAcquire(LockFileName())) {
        if (!Listen())
          std::fprintf(stderr, "Zentrovarium cannot listen at %s; later starts cannot hand their documents over.\n",
                       SocketName().c_str());
        return std::nullopt;
      }
    } catch (const std::system_error& failure) {
      // Without the lock the program still runs, only without the single-instance protection.
      std::fprintf(stderr, "%s\n", failure.what());
      return std::nullopt;
    }
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(SocketName()));
    if (socket.waitForConnected(ToWait(std::min(kConnectWait, Remaining(deadline))))) {
      std::string error;
      const int exitCode = SendHandOver(socket, handOver, Remaining(deadline), error);
      if (exitCode != 0) std::fprintf(stderr, "%s\n", error.c_str());
      return exitCode;
    }
    if (Remaining(deadline).count() == 0) {
      std::fprintf(stderr, "Zentrovarium is already running but did not answer; the command line was not handed over.\n");
      return 1;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

bool TSingleInstance::Listen() {
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = QString::fromStdString(SocketName());
  // We hold the lock, so a socket file there is the leftover of an instance that was killed.
  QLocalServer::removeServer(name);
  if (!FServer->listen(name)) return false;
  connect(FServer, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) Serve(socket);
  });
  return true;
}

void TSingleInstance::Serve(QLocalSocket* socket) { new THandOverConnection(*this, socket); }

std::unique_ptr<TSingleInstance> MakeSingleInstance(const TProgramVersion& version, bool isServer) {
  // Qt makes sure the folder is the user's own and not open to others; without one there is no protection.
  const std::string folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
  if (folder.empty()) return nullptr;
  // The calculation server serves one port, whichever session started it.
  return std::make_unique<TSingleInstance>(BuildInstanceNames(version, isServer, isServer ? "" : GraphicalSession()),
                                           folder);
}

std::optional<int> CheckSingleInstance(const std::vector<std::string>& arguments) {
  const TProgramInformation information(arguments);
  std::unique_ptr<TSingleInstance> instance = MakeSingleInstance(information.Version(), information.IsServer());
  if (!instance) return std::nullopt;
  if (const std::optional<int> exitCode = instance->Check({CurrentFolder(), arguments})) {
    if (information.IsServer() && *exitCode == 0) std::fprintf(stderr, "%s\n", kServerRunningMessage);
    return exitCode;
  }
  // A server ignores what a second server start names (its window, when it has one, comes forward); that start
  // still ends.
  if (!information.IsServer()) instance->OnHandOver = DeliverToMainForm;
  // Lives with the application: its lock until the program ends.
  instance.release()->setParent(QCoreApplication::instance());
  return std::nullopt;
}

}  // namespace zt
