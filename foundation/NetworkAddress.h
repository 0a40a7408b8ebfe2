#pragma once
// TNetworkAddress: an IPv4 address with its dotted text, shared by the calculation server's address filters and
// both ends of network rendering. The address is kept in network byte order, so that octet 0 is the first number
// of the text. A value object; one thread at a time.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zt {

// Failures of network rendering that are not the socket's; the message is the one shown to the user.
class ENetworkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TNetworkAddress {
 public:
  // 127.0.0.1.
  TNetworkAddress();
  // Address in network byte order.
  explicit TNetworkAddress(std::uint32_t address) : FAddress(address) {}

  void Assign(const TNetworkAddress& source) { FAddress = source.FAddress; }
  std::uint32_t Address() const { return FAddress; }
  // Octet Index (0 to 3, 0 the first of the text).
  std::uint8_t GetByte(int index) const;
  void SetByte(int index, std::uint8_t value);
  // Four decimal numbers separated by points.
  std::string Text() const;
  // Any dotted form the system's IPv4 conversion accepts ("10.1", "0x7f.1" too). ENetworkError "'%s' is not a
  // valid IP address." for anything else and for 255.255.255.255; the address keeps its value then.
  void SetText(const std::string& text);

 private:
  std::uint32_t FAddress;
};

}  // namespace zt
