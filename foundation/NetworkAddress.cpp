#include "foundation/NetworkAddress.h"

#include <arpa/inet.h>
#include <cstring>

#include "foundation/AnsiCodePage.h"

namespace zt {
namespace {

// What the conversion of the platform the settings come from gives for text it cannot read.
constexpr std::uint32_t kInvalidAddress = 0xFFFFFFFF;

}  // namespace

TNetworkAddress::TNetworkAddress() : FAddress(htonl(INADDR_LOOPBACK)) {}

std::uint8_t TNetworkAddress::GetByte(int index) const {
  std::uint8_t bytes[4];
  std::memcpy(bytes, &FAddress, sizeof bytes);
  return bytes[index & 3];
}

void TNetworkAddress::SetByte(int index, std::uint8_t value) {
  std::uint8_t bytes[4];
  std::memcpy(bytes, &FAddress, sizeof bytes);
  bytes[index & 3] = value;
  std::memcpy(&FAddress, bytes, sizeof bytes);
}

std::string TNetworkAddress::Text() const {
  return std::to_string(GetByte(0)) + "." + std::to_string(GetByte(1)) + "." + std::to_string(GetByte(2)) + "." +
         std::to_string(GetByte(3));
}

void TNetworkAddress::SetText(const std::string& text) {
  const std::string ansi = Utf8ToAnsi(text);
  in_addr address{};
  // A NUL inside would end the text early and let the rest pass unseen.
  if (ansi.find('\0') != std::string::npos || ::inet_aton(ansi.c_str(), &address) == 0 ||
      address.s_addr == kInvalidAddress)
    throw ENetworkError("'" + text + "' is not a valid IP address.");
  FAddress = address.s_addr;
}

}  // namespace zt
