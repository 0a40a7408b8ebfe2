/*
 * Turns POSIX stream sockets into blocking connections whose failures surface as exceptions.
 * Connect or Accept yields a TSocketConnection that owns the descriptor; reads and readiness
 * checks pass through WaitFor, which polls against one deadline, while Write relies on the
 * kernel's send time-out. A failed call's errno is mapped to a Windows Sockets number, and
 * ESocketError asks the installed stack for its text while it is being built. That stack is
 * process-wide state behind gStackLock, so threads may raise errors at the same time.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zt::platform {
namespace {

// Connections the system completes before the server accepts them; a crowd arriving at once waits in it.
constexpr int kListenBacklog = SOMAXCONN;

struct TErrnoCode {
  int Errno;
  int Code;
};

// The Windows Sockets numbering of the errno values that sockets report.
constexpr TErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},           {EBADF, 10009},           {EACCES, 10013},          {EPERM, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},          {EMFILE, 10024},          {ENFILE, 10024},
    {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},     {EALREADY, 10037},        {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},      {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},     {ENETRESET, 10052},       {ECONNABORTED, 10053},    {ECONNRESET, 10054},
    {EPIPE, 10054},           {ENOBUFS, 10055},         {ENOMEM, 10055},          {EISCONN, 10056},
    {ENOTCONN, 10057},        {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},    {ELOOP, 10062},           {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},
};

// Guards the installed stack pointer, and is also held while the stack words an error, so that a
// replacement can't destroy the stack in use.
std::mutex gStackLock;
// Never destroyed: a connection thread that is still ending when the process exits may word its error then.
std::unique_ptr<TSocketStack>& InstalledStack() {
  // The reference gives direct access to the shared pointer, so callers take gStackLock first.
  static auto* stack = new std::unique_ptr<TSocketStack>(std::make_unique<TSocketStack>());
  return *stack;
}

// Call it directly after the failed system call, since any other call in between may overwrite
// errno.
[[noreturn]] void RaiseLastError() { throw ESocketError(SocketErrorFromErrno(errno)); }

// Milliseconds left of a wait that started at Start; kInfinite stays so.
int Remaining(int timeoutMs, std::chrono::steady_clock::time_point start) {
  if (timeoutMs < 0) return TSocketConnection::kInfinite;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // With 500 ms allowed and 120 gone this gives 380; from 500 on it gives 0, which makes poll
  // check once without waiting. The cast can't overflow, as elapsed is below timeoutMs there.
  return elapsed >= timeoutMs ? 0 : timeoutMs - static_cast<int>(elapsed);
}

// Waits for Events on Handle; false when the time ran out. Interrupted waits go on with the time left.
bool WaitFor(int handle, short events, int timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    pollfd item{handle, events, 0};
    const int result = ::poll(&item, 1, Remaining(timeoutMs, start));
    // poll also reports errors and hang-ups that weren't asked for, so true means only that the
    // next call on the socket won't find it idle; that call brings out the actual error.
    if (result > 0) return true;
    if (result == 0) return false;
    if (errno != EINTR) RaiseLastError();
  }
}

// Write takes EAGAIN as an expired write time-out, so a socket left non-blocking would fail with
// 10060 as soon as its send buffer filled up.
void SetBlocking(int handle) {
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) < 0) RaiseLastError();
}

// The socket of one resolved address, connected within TimeoutMs, or -1 with the error in Code.
int ConnectTo(const sockaddr* address, socklen_t length, int timeoutMs, int& code) {
  // Non-blocking from the start, so that connect returns EINPROGRESS and the wait can be limited
  // by timeoutMs instead of the system's own limit.
  const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (handle < 0) {
    code = SocketErrorFromErrno(errno);
    return -1;
  }
  int error = 0;
  if (::connect(handle, address, length) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      error = 0;
      if (!WaitFor(handle, POLLOUT, timeoutMs)) {
        error = ETIMEDOUT;
      } else {
        socklen_t size = sizeof error;
        // Writability only says that the attempt has ended. SO_ERROR tells how: 0 for success, or
        // for example ECONNREFUSED, which becomes 10061.
        if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      }
    }
  }
  if (error != 0) {
    ::close(handle);
    code = SocketErrorFromErrno(error);
    return -1;
  }
  SetBlocking(handle);
  // A request and its reply are small messages: send them at once instead of waiting for more to fill a packet.
  const int on = 1;
  ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return handle;
}

}  // namespace

// A linear search in which several errno values may share a code: EPIPE and ECONNRESET both give
// 10054.
int SocketErrorFromErrno(int error) {
  for (const TErrnoCode& item : kErrnoCodes) {
    if (item.Errno == error) return item.Code;
  }
  return error;
}

// savedErrno counts only for EAI_SYSTEM, where the resolver leaves the real cause in errno; a
// resolver error without a case of its own gives 11003.
int SocketErrorFromResolver(int error, int savedErrno) {
  switch (error) {
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY: return kSocketErrorHostNotFound;
    case EAI_AGAIN: return 11002;
    case EAI_MEMORY: return 10055;
    case EAI_SYSTEM: return SocketErrorFromErrno(savedErrno);
    default: return 11003;
  }
}

std::string TSocketStack::TranslateSocketErrorMsg(int code) const {
  return "Socket error " + std::to_string(code) + ".";
}

void SetSocketStack(std::unique_ptr<TSocketStack> stack) {
  const std::lock_guard<std::mutex> lock(gStackLock);
  InstalledStack() = stack ? std::move(stack) : std::make_unique<TSocketStack>();
}

// The lock is not recursive, so a stack's TranslateSocketErrorMsg must not call SocketErrorText or
// SetSocketStack, nor construct an ESocketError: it would block on itself.
std::string SocketErrorText(int code) {
  const std::lock_guard<std::mutex> lock(gStackLock);
  return InstalledStack()->TranslateSocketErrorMsg(code);
}

ESocketError::ESocketError(int code) : ESocketException(SocketErrorText(code)), FCode(code) {}

EReadTimeout::EReadTimeout() : ESocketException("Read timed out.") {}

// ---- connection ----

TSocketConnection::TSocketConnection(int handle) : FHandle(handle) {}

TSocketConnection::~TSocketConnection() {
  if (FHandle >= 0) ::close(FHandle);
}

std::unique_ptr<TSocketConnection> TSocketConnection::Connect(const std::string& host, std::uint16_t port,
                                                              int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  const int resolved = ::getaddrinfo(host.c_str(), nullptr, &hints, &addresses);
  if (resolved != 0) throw ESocketError(SocketErrorFromResolver(resolved, errno));
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(addresses, &::freeaddrinfo);
  // Stays in force when the list holds no IPv4 address; otherwise each failed attempt overwrites
  // it, so the error raised is that of the last address tried.
  int code = kSocketErrorHostNotFound;
  for (const addrinfo* item = addresses; item != nullptr; item = item->ai_next) {
    if (item->ai_family != AF_INET) continue;
    // The lookup was made without a service, so the port is filled in here, on a copy that leaves
    // the resolver's list untouched.
    sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(item->ai_addr);
    address.sin_port = htons(port);
    const int handle = ConnectTo(reinterpret_cast<const sockaddr*>(&address), sizeof address, timeoutMs, code);
    if (handle >= 0) return std::make_unique<TSocketConnection>(handle);
  }
  throw ESocketError(code);
}

std::pair<std::unique_ptr<TSocketConnection>, std::unique_ptr<TSocketConnection>> TSocketConnection::CreatePair() {
  int handles[2];
  // These are AF_UNIX sockets, so PeerAddress and PeerPort return 0 for both ends.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, handles) != 0) RaiseLastError();
  return {std::make_unique<TSocketConnection>(handles[0]), std::make_unique<TSocketConnection>(handles[1])};
}

bool TSocketConnection::WaitReadable(int timeoutMs) { return WaitFor(FHandle, POLLIN, timeoutMs); }

// Collects pieces until count is reached: for 10 bytes, a first recv of 4 leaves 6 to fetch, and
// the read time-out starts afresh for them. When it throws midway, the bytes already taken are
// gone from the stream, so the caller can't simply repeat the read. A count of 0 returns without
// touching the socket.
void TSocketConnection::Read(void* buffer, std::size_t count) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    if (!WaitFor(FHandle, POLLIN, FReadTimeout)) throw EReadTimeout();
    const ssize_t received = ::recv(FHandle, bytes, count, 0);
    if (received == 0) throw EConnectionClosed("Connection closed gracefully.");
    if (received < 0) {
      // poll may announce data that recv then doesn't find; waiting again is right in that case.
      if (errno == EINTR || errno == EAGAIN) continue;
      RaiseLastError();
    }
    bytes += received;
    count -= static_cast<std::size_t>(received);
  }
}

void TSocketConnection::Write(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  while (count > 0) {
    // send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed peer into EPIPE, raised as 10054, instead of a signal that would end the process.
    const ssize_t sent = ::send(FHandle, bytes, count, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      // The write time-out ran out.
      if (errno == EAGAIN) throw ESocketError(kSocketErrorTimedOut);
      RaiseLastError();
    }
    bytes += sent;
    count -= static_cast<std::size_t>(sent);
  }
}

void TSocketConnection::SetWriteTimeout(int timeoutMs) {
  timeval time{};
  // 1500 ms becomes 1 s and 500000 µs. Zero or a negative value leaves the structure zero, which
  // the system takes as no limit, unlike a read time-out of 0, which doesn't wait at all.
  if (timeoutMs > 0) {
    time.tv_sec = timeoutMs / 1000;
    time.tv_usec = (timeoutMs % 1000) * 1000;
  }
  if (::setsockopt(FHandle, SOL_SOCKET, SO_SNDTIMEO, &time, sizeof time) != 0) RaiseLastError();
}

// Closing is left to the destructor, so the descriptor number can't be reused while another thread
// is still reading from it.
void TSocketConnection::Shutdown() { ::shutdown(FHandle, SHUT_RDWR); }

void TSocketConnection::CheckForDisconnect() {
  while (WaitFor(FHandle, POLLIN, 0)) {
    std::uint8_t byte = 0;
    // MSG_PEEK leaves the byte for the next Read, and MSG_DONTWAIT keeps the check from blocking.
    // Unread data ends the check, so a close behind it shows only after that data has been read.
    const ssize_t received = ::recv(FHandle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (received > 0) return;
    if (received == 0) throw EConnectionClosed("Connection closed gracefully.");
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    if (errno != EINTR) RaiseLastError();
  }
}

std::uint32_t TSocketConnection::PeerAddress() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getpeername(FHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET)
    return 0;
  return address.sin_addr.s_addr;
}

std::uint16_t TSocketConnection::PeerPort() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getpeername(FHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET)
    return 0;
  return ntohs(address.sin_port);
}

std::string TSocketConnection::PeerHostName() const {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = PeerAddress();
  char host[NI_MAXHOST] = {};
  const auto* name = reinterpret_cast<const sockaddr*>(&address);
  // NI_NAMEREQD makes a missing name an error, which leads to the numeric form below; if that
  // fails too, the result is empty.
  if (::getnameinfo(name, sizeof address, host, sizeof host, nullptr, 0, NI_NAMEREQD) == 0) return host;
  if (::getnameinfo(name, sizeof address, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0) return host;
  return {};
}

// ---- listener ----

TSocketListener::TSocketListener(std::uint32_t address, std::uint16_t port)
    : FHandle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (FHandle < 0) RaiseLastError();
  const int on = 1;
  ::setsockopt(FHandle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = address;
  if (::bind(FHandle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(FHandle, kListenBacklog) != 0) {
    // Saved first because close may change errno. The socket must be closed here, as the
    // destructor doesn't run when a constructor throws.
    const int error = errno;
    ::close(FHandle);
    throw ESocketError(SocketErrorFromErrno(error));
  }
}

TSocketListener::~TSocketListener() { ::close(FHandle); }

std::uint16_t TSocketListener::Port() const {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  // Asks the system instead of remembering the constructor's argument, so a listener created with
  // port 0 reports the port it was actually given.
  if (::getsockname(FHandle, reinterpret_cast<sockaddr*>(&local), &length) != 0) RaiseLastError();
  return ntohs(local.sin_port);
}

std::unique_ptr<TSocketConnection> TSocketListener::Accept(int timeoutMs) {
  if (!WaitFor(FHandle, POLLIN, timeoutMs)) return nullptr;
  // Close-on-exec isn't inherited from the listening socket and has to be requested for each
  // accepted one.
  const int handle = ::accept4(FHandle, nullptr, nullptr, SOCK_CLOEXEC);
  if (handle < 0) RaiseLastError();
  const int on = 1;
  ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return std::make_unique<TSocketConnection>(handle);
}

}  // namespace zt::platform
