#pragma once
// Who is at the other end of a local (Unix domain) socket, as the kernel recorded it when the connection or the
// listening socket was made (SO_PEERCRED). The single-instance hand-over uses it on both ends so that no other
// user's program can hand documents to ours or receive them from it.

#include <sys/types.h>

#include <optional>

namespace zt::platform {

// The user id of the peer of a connected local socket; empty when the socket cannot tell (not a local socket).
std::optional<uid_t> PeerUserId(int socket);

// True when the peer runs as this process's effective user.
bool IsPeerSameUser(int socket);

}  // namespace zt::platform
