#pragma once
// The wire format of network rendering: the message tags, the fixed parts, the error codes with their texts,
// and one received message. A message is an 8-byte header (four tag letters, then the whole message's length as
// a signed 32-bit number) followed by its fixed part and an optional zlib payload. Every integer is
// little-endian.
//
//   tag     sent by  fixed part after the header                                   payload
//   "CONN"  client   "ZTCLIENT", product version, protocol version                 -
//   "RQAU"  server   16-byte challenge                                             -
//   "AUTH"  client   16-byte digest                                                -
//   "PARM"  client   TNetworkMessageParametersData (40 bytes)                      the text, when Source is 0
//   "CALC"  client   -                                                             the strip's start data
//   "RQST"  client   request: 0 status only, -1 status and data                    -
//   "STAT"  server   pixels per second (whole, thousandths), finished, data size   the status data
//   "GOOD", "FAIL" (error code), "STOP", "KEEP", "CALL"                            -

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/images/BackingBitmap.h"

namespace zt {

inline constexpr std::uint16_t kNetworkDefaultPort = 8691;
inline constexpr std::int32_t kNetworkProtocolVersion = 8;

// The longest message either side accepts: far above a strip's rows in float colour (16 bytes a pixel) with
// their resume records, compressed. A longer one ends the connection.
inline constexpr std::int32_t kMaxNetworkMessageSize = 1024 * 1024 * 1024;

enum class TNetworkMessageKind : std::uint8_t {
  nmGood, nmFail, nmConnect, nmRequestAuthenticate, nmAuthenticate, nmParameters, nmCalculate, nmRequestStatus,
  nmStatus, nmStop, nmKeepAlive, nmCallback
};

// The tags of the message kinds, in their order, then the client identifier.
inline constexpr std::array<std::string_view, 13> kNetworkIdentifiers{
    "GOOD", "FAIL", "CONN", "RQAU", "AUTH", "PARM", "CALC", "RQST", "STAT", "STOP", "KEEP", "CALL", "ZTCLIENT"};
inline constexpr std::string_view kNetworkClientIdentifier = kNetworkIdentifiers[12];

std::string_view NetworkMessageTag(TNetworkMessageKind kind);

// Sizes of the messages without payload.
inline constexpr std::int32_t kNetworkHeaderSize = 8;
inline constexpr std::int32_t kNetworkConnectSize = 24;
inline constexpr std::int32_t kNetworkDigestMessageSize = 24;
inline constexpr std::int32_t kNetworkParametersSize = 48;
inline constexpr std::int32_t kNetworkRequestStatusSize = 12;
inline constexpr std::int32_t kNetworkStatusSize = 24;
inline constexpr std::int32_t kNetworkErrorSize = 12;

// The error codes of "FAIL" and of the readers' results.
enum TNetworkError : std::int32_t {
  neNone = 0,
  neProtocol = 1,
  neVersion = 2,
  neAddressRejected = 3,
  neInvalidPassword = 4,
  neLoadParameters = 5,
  neStartCalculation = 6,
  neParametersNotCached = 7,
};

// "No error." .. "Invalid password." for codes 0 to 4, "Unknown error." for every other.
std::string NetworkErrorText(std::int32_t code);

// The challenge of "RQAU" and the password digest of "AUTH".
using TNetworkDigestData = std::array<std::uint8_t, 16>;

enum class TNetworkStatusRequest : std::uint8_t { nrStatusOnly, nrStatusAndData };

// The fixed part of "PARM".
struct TNetworkMessageParametersData {
  // Where the server takes the text from.
  static constexpr std::int32_t kSourcePayload = 0;
  static constexpr std::int32_t kSourceCache = 1;

  std::int32_t FrameIndex = 1;
  std::int32_t VirtualLeft = 0;
  std::int32_t VirtualTop = 0;
  TRect Area{};
  std::int32_t Source = kSourceCache;
  std::int32_t ParametersLength = 0;
  std::uint32_t ParametersChecksum = 0;
};

// One message as received: header, fixed part and payload, Size() bytes in all.
class TNetworkMessage {
 public:
  TNetworkMessage() = default;
  explicit TNetworkMessage(std::vector<std::uint8_t> bytes) : FBytes(std::move(bytes)) {}

  // The four tag letters.
  std::string_view Tag() const;
  bool Is(TNetworkMessageKind kind) const { return Tag() == NetworkMessageTag(kind); }
  // The message's length: the header's Size field, which equals the bytes held.
  std::int32_t Size() const { return static_cast<std::int32_t>(FBytes.size()); }
  // The signed 32-bit field at Offset; 0 where the message is too short to hold it.
  std::int32_t Int32At(std::int32_t offset) const;
  // The fields of a "PARM"; only meaningful when Size() >= kNetworkParametersSize.
  TNetworkMessageParametersData ParametersData() const;
  const std::uint8_t* Bytes() const { return FBytes.data(); }

 private:
  std::vector<std::uint8_t> FBytes;
};

}  // namespace zt
