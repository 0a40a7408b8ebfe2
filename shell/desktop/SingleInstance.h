#pragma once
// One desktop program of each version per user and graphical session, and one calculation server of each version
// per user. The first start takes a lock file in the user's runtime folder and listens on a local socket beside it;
// a later start of the same kind and version finds the lock taken, connects, hands over its working folder and
// arguments, waits for the answer and ends. A desktop program and a server ("/server") have names of their own, and
// so has every version (6.0 gives the suffix "60", 6.0 beta 2 "60b2"), so they run side by side. The desktop
// program's names end with its display: without a runtime folder of its own the session shares Qt's fallback
// folder with the user's other sessions, whose programs must not take its documents.
//
// A local socket's path has at most 106 bytes. When the runtime folder makes it longer, the socket lives in a
// private folder of the user with a short path (/tmp/zentrovarium-<uid>, mode 0700), named after a hash of the
// path it would have had; the program runs without a socket (later starts then cannot hand over) only when even
// that fails.
//
// The runtime folder is the user's own (0700) and both ends check with the kernel that the other runs as the same
// user, so no other user's program can hand documents to ours. A killed first instance leaves its socket file
// but not its lock: the next start takes the lock, removes the stale socket and listens.
//
// The hand-over is a length-prefixed record: a 32-bit big-endian length, then a QDataStream (Qt 6.0 format) of
// the folder and the list of arguments as bytes. The first instance answers "ok" once it has read a whole,
// well-formed record from a user it trusts; anything else it refuses by closing the connection.
//
// Main thread only.

#include <QByteArray>
#include <QObject>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/InstanceLock.h"

class QLocalServer;
class QLocalSocket;

namespace zt {

class TProgramVersion;

struct TInstanceNames {
  std::string Mutex;    // the lock file
  std::string Message;  // the socket
};

// "60" for 6.0, "60b2" for 6.0 beta 2.
std::string InstanceNameSuffix(const TProgramVersion& version);
// Session, when not empty, ends both names after an underscore.
TInstanceNames BuildInstanceNames(const TProgramVersion& version, bool isServer, const std::string& session = {});

// The graphical session this process runs in, for the names: the X display without its screen number (DISPLAY),
// else the Wayland display, each character other than a letter, digit, '.' or '-' made '_' (":0.1" gives "0",
// "host:10.0" "host_10");
// empty without either.
std::string GraphicalSession();

// The longest path a local socket can be given.
inline constexpr std::size_t kMaxSocketPath = 106;

struct TCommandLineHandOver {
  std::string WorkingFolder;
  // The parameters after the program's name, exactly as the second start got them.
  std::vector<std::string> Arguments;
  bool operator==(const TCommandLineHandOver&) const = default;
};

// The largest record a first instance reads.
inline constexpr int kMaxHandOverSize = 1 << 20;
inline constexpr std::chrono::milliseconds kHandOverTimeout{10000};

QByteArray EncodeHandOver(const TCommandLineHandOver& handOver);
// The record's payload (after the length); empty when it is not a well-formed hand-over.
std::optional<TCommandLineHandOver> DecodeHandOver(const QByteArray& payload);

// The second start's side on a connected socket: checks that the listener runs as this user, sends the record and
// waits for "ok". Returns the exit code of the second start (0 handed over, 1 not) and, for 1, why in Error.
int SendHandOver(QLocalSocket& socket, const TCommandLineHandOver& handOver, std::chrono::milliseconds timeout,
                 std::string& error);

class TSingleInstance : public QObject {
 public:
  // Folder: where the lock file and the socket live (the user's runtime folder).
  TSingleInstance(TInstanceNames names, std::string folder, QObject* parent = nullptr);
  ~TSingleInstance() override;

  // Takes the lock and listens (empty result: this is the first instance), or hands HandOver to the first
  // instance and returns the exit code with which this start ends; what went wrong is written to standard error.
  // While a first instance is still starting (no socket yet), or just ending (lock not yet free), it tries again
  // until Timeout.
  std::optional<int> Check(const TCommandLineHandOver& handOver,
                           std::chrono::milliseconds timeout = kHandOverTimeout);

  // Serves one connection accepted by a listener: refuses another user's, reads the record, answers and passes the
  // hand-over to OnHandOver from the event loop. Takes the socket over.
  void Serve(QLocalSocket* socket);

  std::string LockFileName() const;
  // Folder/Message, or the socket in the private short folder when that path is too long for a socket.
  std::string SocketName() const;

  // Called on the main thread from the event loop for every hand-over received.
  std::function<void(TCommandLineHandOver handOver)> OnHandOver;

 private:
  bool Listen();

  TInstanceNames FNames;
  std::string FFolder;
  platform::TInstanceLock FLock;
  QLocalServer* FServer = nullptr;  // child
};

// What a second start of the server prints once the first has its hand-over.
inline constexpr char kServerRunningMessage[] = "Zentrovarium Server is already running.";

// The single-instance routine of this program of Version (a desktop program or a server) in the user's runtime
// folder; none when there is no such folder.
std::unique_ptr<TSingleInstance> MakeSingleInstance(const TProgramVersion& version, bool isServer);

// The single-instance check of the program started with Arguments (the parameters after its name): empty for the
// first instance, whose routine then lives with the application (the first desktop instance passes later starts'
// documents to the main form, the first server ignores them); otherwise the exit code this start ends with, once
// the first instance was given its command line (or could not be given it).
std::optional<int> CheckSingleInstance(const std::vector<std::string>& arguments);

}  // namespace zt
