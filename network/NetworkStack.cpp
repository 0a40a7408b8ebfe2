/*
 * Gives socket errors of the whole process their wording: a numeric code is looked up in a fixed
 * table, and a code without an entry is passed on to the base class. A static initializer installs
 * the stack, and a once flag makes that call and later explicit ones share a single installation.
 */
#include "network/NetworkStack.h"

#include <memory>
#include <mutex>

namespace zt {
namespace {

struct TSocketErrorText {
  int Code;
  const char* Text;
};

// The codes are Winsock error numbers. The lookup compares each one, so neither gaps such as 10066
// to 11001 nor the order of the rows matter.
constexpr TSocketErrorText kSocketErrorTexts[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Buffer fault."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty"},
    {11001, "Host not found."},
};

// The library's own initialization: every socket error of the process is worded by this stack.
[[maybe_unused]] const bool gInstalled = (InstallNetworkStack(), true);

}  // namespace

// Scans the table from the top and returns the first match: 10061 gives "Connection refused.",
// while 10070 has no row and reaches the base class.
std::string TNetworkStack::TranslateSocketErrorMsg(int code) const {
  for (const TSocketErrorText& item : kSocketErrorTexts) {
    if (item.Code == code) return item.Text;
  }
  return platform::TSocketStack::TranslateSocketErrorMsg(code);
}

void InstallNetworkStack() {
  static std::once_flag once;
  // Concurrent callers wait here until the first has finished, so each returns with the stack
  // installed. If the installation throws, the flag stays unset and the next call tries again.
  std::call_once(once, [] { platform::SetSocketStack(std::make_unique<TNetworkStack>()); });
}

}  // namespace zt
