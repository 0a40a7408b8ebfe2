#pragma once
// Fuzz target over the readers of network messages: the input is the byte stream a peer sends, read through a
// local socket pair until it ends. The first byte chooses, two bits a message, which reader takes each message:
// ReceiveMessage (with no limit or with the 24 bytes a server allows before login), ReceiveResult or
// ReceiveStatus. Every stream ends with the connection closed or a protocol error, never with a crash.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzReceiveMessages(const std::uint8_t* data, std::size_t size);

}  // namespace zt
