#pragma once
// Blocking IPv4 stream sockets: a connection that reads and writes exact byte counts, with a wait for readable
// data and a per-read time-out, and a listener that accepts connections. Network rendering builds its message
// protocol on them.
//
// Errors are numbered as the Windows Sockets codes (10061 for a refused connection, 11001 for an unknown host),
// since users see the texts that go with those numbers; the socket stack words them. A peer that closes the
// connection, and a wait that runs out, raise exceptions of their own, so that callers can tell a connection that
// ended from a failure. Writes never raise SIGPIPE.
//
// A connection may be read by one thread while another writes to it; everything else belongs to one thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace zt::platform {

// The codes that the layer itself raises.
inline constexpr int kSocketErrorMessageTooLong = 10040;
inline constexpr int kSocketErrorTimedOut = 10060;
inline constexpr int kSocketErrorHostNotFound = 11001;

// The socket error code of an errno value (an errno without a socket meaning keeps its own number).
int SocketErrorFromErrno(int error);
// The socket error code of a resolver (getaddrinfo) error.
int SocketErrorFromResolver(int error, int savedErrno);

// Words socket errors. The default says "Socket error %d."; a program installs a stack with its own texts.
class TSocketStack {
 public:
  virtual ~TSocketStack() = default;
  virtual std::string TranslateSocketErrorMsg(int code) const;
};

// Makes Stack the process's socket stack (nullptr: the default one). Call at start-up, before sockets are used.
void SetSocketStack(std::unique_ptr<TSocketStack> stack);
// The text of a socket error code, from the installed stack.
std::string SocketErrorText(int code);

// Base of everything the socket layer raises.
class ESocketException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failed system call: Code is the socket error code, the message its text.
class ESocketError : public ESocketException {
 public:
  explicit ESocketError(int code);
  int Code() const { return FCode; }

 private:
  int FCode;
};

// The connection is gone: the peer closed it, or a wait for it ran out (the message says which).
class EConnectionClosed : public ESocketException {
 public:
  using ESocketException::ESocketException;
};

// No data arrived within the read time-out.
class EReadTimeout : public ESocketException {
 public:
  EReadTimeout();
};

// One established stream connection; owns its socket.
class TSocketConnection {
 public:
  // A read time-out that waits for ever.
  static constexpr int kInfinite = -1;

  // Takes over Handle, a connected stream socket.
  explicit TSocketConnection(int handle);
  ~TSocketConnection();
  TSocketConnection(const TSocketConnection&) = delete;
  TSocketConnection& operator=(const TSocketConnection&) = delete;

  // Resolves Host (a dotted IPv4 address or a host name, IPv4 only) and connects within TimeoutMs.
  static std::unique_ptr<TSocketConnection> Connect(const std::string& host, std::uint16_t port, int timeoutMs);
  // Two connected local stream sockets, for tests and for fuzzing the readers.
  static std::pair<std::unique_ptr<TSocketConnection>, std::unique_ptr<TSocketConnection>> CreatePair();

  // True when data (or the end of the stream) can be read within TimeoutMs (kInfinite: no limit).
  bool WaitReadable(int timeoutMs);
  // The longest each read waits for data.
  void SetReadTimeout(int timeoutMs) { FReadTimeout = timeoutMs; }
  // Reads exactly Count bytes. EReadTimeout when no data comes within the read time-out; EConnectionClosed when
  // the stream ends first.
  void Read(void* buffer, std::size_t count);
  // Writes all Count bytes. With a write time-out, a peer that takes no data for that long fails the write.
  void Write(const void* buffer, std::size_t count);
  void SetWriteTimeout(int timeoutMs);
  // Ends both directions; later reads see the end of the stream. The socket stays open until destruction.
  void Shutdown();
  // Without waiting: EConnectionClosed when the peer has closed the connection (or a socket error when it has
  // reset it). Data waiting to be read stays unread.
  void CheckForDisconnect();

  // The peer's IPv4 address in network byte order, 0 when it has none (a local pair).
  std::uint32_t PeerAddress() const;
  std::uint16_t PeerPort() const;
  // The peer's host name from a reverse lookup (which may take a while); its numeric address when it has none.
  std::string PeerHostName() const;
  int Handle() const { return FHandle; }

 private:
  int FHandle;
  int FReadTimeout = kInfinite;
};

// A listening IPv4 socket.
class TSocketListener {
 public:
  // Binds Address (network byte order; 0 for every interface) and Port (0: any free port) and listens.
  TSocketListener(std::uint32_t address, std::uint16_t port);
  ~TSocketListener();
  TSocketListener(const TSocketListener&) = delete;
  TSocketListener& operator=(const TSocketListener&) = delete;

  std::uint16_t Port() const;
  // The next connection, or nullptr when none arrives within TimeoutMs.
  std::unique_ptr<TSocketConnection> Accept(int timeoutMs);

 private:
  int FHandle;
};

}  // namespace zt::platform
