/*
 * Reads the fields of a received message by byte offset and maps message kinds and error codes to
 * text. A short message yields an empty tag or zeros, so a caller must check Size() to tell a
 * missing field from a zero one.
 */
#include "network/NetworkMessages.h"

#include "network/LittleEndian.h"

namespace zt {

std::string_view NetworkMessageTag(TNetworkMessageKind kind) {
  return kNetworkIdentifiers[static_cast<std::size_t>(kind)];
}

std::string NetworkErrorText(std::int32_t code) {
  switch (code) {
    case neNone: return "No error.";
    case neProtocol: return "Internal protocol error.";
    case neVersion: return "This version of Zentrovarium is not supported by the server.";
    case neAddressRejected: return "The IP address of this computer is not accepted by the server.";
    case neInvalidPassword: return "Invalid password.";
    default: return "Unknown error.";
  }
}

std::string_view TNetworkMessage::Tag() const {
  if (FBytes.size() < 4) return {};
  // The view points into FBytes and is valid only as long as the message is.
  return {reinterpret_cast<const char*>(FBytes.data()), 4};
}

std::int32_t TNetworkMessage::Int32At(std::int32_t offset) const {
  // In a 48-byte message offset 44 is the last that can be read; 45 already gives 0.
  if (offset < 0 || static_cast<std::size_t>(offset) + 4 > FBytes.size()) return 0;
  return ReadLittleEndian32(FBytes.data() + offset);
}

TNetworkMessageParametersData TNetworkMessage::ParametersData() const {
  TNetworkMessageParametersData data;
  data.FrameIndex = Int32At(8);
  data.VirtualLeft = Int32At(12);
  data.VirtualTop = Int32At(16);
  data.Area = {Int32At(20), Int32At(24), Int32At(28), Int32At(32)};
  data.Source = Int32At(36);
  data.ParametersLength = Int32At(40);
  data.ParametersChecksum = static_cast<std::uint32_t>(Int32At(44));
  return data;
}

}  // namespace zt
