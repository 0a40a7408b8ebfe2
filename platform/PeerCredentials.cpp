/*
 * Asks the kernel for the credentials of a socket's peer and compares its user id with the
 * effective one; a failed query counts as no match.
 */
#include "platform/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace zt::platform {

std::optional<uid_t> PeerUserId(int socket) {
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
    return std::nullopt;
  return credentials.uid;
}

bool IsPeerSameUser(int socket) {
  const std::optional<uid_t> user = PeerUserId(socket);
  return user.has_value() && *user == ::geteuid();
}

}  // namespace zt::platform
