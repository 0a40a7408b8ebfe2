#pragma once
// Fuzz target over the calculation server's side of a connection: the input is the byte stream a client sends,
// fed through a local socket pair to a server connection that runs its receive loop until the stream ends. The
// first byte chooses the settings (bit 0: a password is required). Whatever arrives, the connection answers or
// ends, its strips are stopped with it, and nothing leaks or crashes.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzServerConnection(const std::uint8_t* data, std::size_t size);

}  // namespace zt
