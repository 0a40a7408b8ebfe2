/*
 * Turns protocol calls into framed messages and back: a four-byte tag, the little-endian total
 * size, fixed fields, then an optional payload. The senders lay out their fields with
 * TMessageBuilder and pass through SendMessage, which fills in the size and writes under the lock.
 * Incoming bytes pass through ReceiveMessage, which bounds the size before it reads the rest. A
 * "CALL" may arrive between a request and its reply, so NextReply counts it in FCallbacks, and
 * ReceiveCallback or SendStopAndReceiveResult takes it off again.
 */
#include "network/NetworkConnection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/ProgramVersion.h"
#include "network/LittleEndian.h"
#include "network/NetworkStack.h"

namespace zt {
namespace {

constexpr const char* kTimedOutText = "Timed out waiting for message";
// A message's bytes are read in pieces of at most this many, so that a Size nobody sends costs no memory.
constexpr std::size_t kReceiveChunk = 1024 * 1024;
constexpr std::int32_t kRequestStatusAndData = -1;
constexpr std::int32_t kFinishedFlag = -1;

// The bytes of a message without payload: the tag, room for the size, then the fixed part's fields in order.
class TMessageBuilder {
 public:
  // The size must cover the header and every field added later, since Int32 and Bytes do not check
  // for room: the ten integers of SendParameters need 40 bytes after the header. The size field
  // stays zero until SendMessage fills it.
  TMessageBuilder(TNetworkMessageKind kind, std::int32_t size) : FBytes(static_cast<std::size_t>(size), 0) {
    std::memcpy(FBytes.data(), NetworkMessageTag(kind).data(), 4);
  }
  TMessageBuilder& Int32(std::int32_t value) {
    WriteLittleEndian32(FBytes.data() + FPosition, value);
    FPosition += 4;
    return *this;
  }
  TMessageBuilder& Bytes(const void* data, std::size_t count) {
    std::memcpy(FBytes.data() + FPosition, data, count);
    FPosition += count;
    return *this;
  }
  // A view into the builder's own buffer, so the builder must live until the send returns;
  // SendMessage writes the size through it.
  std::span<std::uint8_t> Message() { return FBytes; }

 private:
  std::vector<std::uint8_t> FBytes;
  std::size_t FPosition = kNetworkHeaderSize;
};

// Truncated toward zero, kept inside the signed 32-bit range (NaN gives 0).
std::int32_t TruncateToInt32(double value) {
  // Only NaN differs from itself. It has to go first, because clamping does not remove it and
  // converting it to an integer is undefined.
  if (!(value == value)) return 0;
  const double truncated = std::trunc(value);
  // Converting a double outside the integer's range is undefined, so the clamp comes before the
  // cast: 3e9 becomes 2147483647.
  return static_cast<std::int32_t>(std::clamp(truncated, double{std::numeric_limits<std::int32_t>::min()},
                                              double{std::numeric_limits<std::int32_t>::max()}));
}

}  // namespace

TNetworkConnection::TNetworkConnection(platform::TSocketConnection& connection) : FConnection(connection) {
  InstallNetworkStack();
}

void TNetworkConnection::RecordTime() {
  // The 32-bit count wraps about every 49.7 days, so elapsed time has to be an unsigned difference
  // of two values, not a comparison of them. Relaxed order is enough because no other data is
  // published through it.
  FLastCommunicationTime.store(
      static_cast<std::uint32_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count()),
      std::memory_order_relaxed);
}

// ---- sending ----

void TNetworkConnection::SendMessage(std::span<std::uint8_t> message, const void* data, std::int32_t dataSize) {
  if (data == nullptr || dataSize < 0) dataSize = 0;
  // Added in 64 bits so that a large payload cannot overflow before the limit is tested. The test
  // precedes both writes, so a refused message leaves the stream untouched.
  const std::int64_t size = static_cast<std::int64_t>(message.size()) + dataSize;
  if (size > kMaxNetworkMessageSize) throw platform::ESocketError(platform::kSocketErrorMessageTooLong);
  WriteLittleEndian32(message.data() + 4, static_cast<std::int32_t>(size));
  // Held across both writes, otherwise another sender's message could land between the fixed part
  // and its payload.
  const TLockGuard<TNetworkConnection> guard(*this);
  FConnection.Write(message.data(), message.size());
  if (dataSize > 0) FConnection.Write(data, static_cast<std::size_t>(dataSize));
  RecordTime();
}

void TNetworkConnection::SendConnect() {
  TMessageBuilder message(TNetworkMessageKind::nmConnect, kNetworkConnectSize);
  message.Bytes(kNetworkClientIdentifier.data(), kNetworkClientIdentifier.size())
      .Int32(ProgramInformation().Version().Major())
      .Int32(kNetworkProtocolVersion);
  SendMessage(message.Message());
}

void TNetworkConnection::SendRequestAuthenticate(const TNetworkDigestData& challenge) {
  TMessageBuilder message(TNetworkMessageKind::nmRequestAuthenticate, kNetworkDigestMessageSize);
  message.Bytes(challenge.data(), challenge.size());
  SendMessage(message.Message());
}

void TNetworkConnection::SendAuthenticate(const TNetworkDigestData& digest) {
  TMessageBuilder message(TNetworkMessageKind::nmAuthenticate, kNetworkDigestMessageSize);
  message.Bytes(digest.data(), digest.size());
  SendMessage(message.Message());
}

void TNetworkConnection::SendParameters(const TNetworkMessageParametersData& data, const void* extraData,
                                        std::int32_t extraSize) {
  TMessageBuilder message(TNetworkMessageKind::nmParameters, kNetworkParametersSize);
  message.Int32(data.FrameIndex)
      .Int32(data.VirtualLeft)
      .Int32(data.VirtualTop)
      .Int32(data.Area.Left)
      .Int32(data.Area.Top)
      .Int32(data.Area.Right)
      .Int32(data.Area.Bottom)
      .Int32(data.Source)
      .Int32(data.ParametersLength)
      .Int32(static_cast<std::int32_t>(data.ParametersChecksum));
  SendMessage(message.Message(), extraData, extraSize);
}

void TNetworkConnection::SendCalculate(const void* data, std::int32_t dataSize) {
  TMessageBuilder message(TNetworkMessageKind::nmCalculate, kNetworkHeaderSize);
  SendMessage(message.Message(), data, dataSize);
}

void TNetworkConnection::SendRequestStatus(TNetworkStatusRequest request) {
  TMessageBuilder message(TNetworkMessageKind::nmRequestStatus, kNetworkRequestStatusSize);
  message.Int32(request == TNetworkStatusRequest::nrStatusAndData ? kRequestStatusAndData : 0);
  SendMessage(message.Message());
}

void TNetworkConnection::SendStatus(double pixelsPerSec, bool finished, const void* data, std::int32_t dataSize) {
  // Normalised here as well as in SendMessage, because the payload length is also a field of the
  // fixed part and must agree with what is sent.
  if (data == nullptr || dataSize < 0) dataSize = 0;
  const std::int32_t whole = TruncateToInt32(pixelsPerSec);
  TMessageBuilder message(TNetworkMessageKind::nmStatus, kNetworkStatusSize);
  // A speed of 2.5 travels as 2 and 500, and ReceiveStatus rebuilds it as 2 + 500 / 1000.0.
  message.Int32(whole)
      .Int32(TruncateToInt32((pixelsPerSec - whole) * 1000))
      .Int32(finished ? kFinishedFlag : 0)
      .Int32(dataSize);
  SendMessage(message.Message(), data, dataSize);
}

void TNetworkConnection::SendOK() {
  TMessageBuilder message(TNetworkMessageKind::nmGood, kNetworkHeaderSize);
  SendMessage(message.Message());
}

void TNetworkConnection::SendError(std::int32_t code) {
  TMessageBuilder message(TNetworkMessageKind::nmFail, kNetworkErrorSize);
  message.Int32(code);
  SendMessage(message.Message());
}

void TNetworkConnection::SendKeepAlive() {
  TMessageBuilder message(TNetworkMessageKind::nmKeepAlive, kNetworkHeaderSize);
  SendMessage(message.Message());
}

void TNetworkConnection::SendCallback() {
  TMessageBuilder message(TNetworkMessageKind::nmCallback, kNetworkHeaderSize);
  SendMessage(message.Message());
}

std::int32_t TNetworkConnection::SendStopAndReceiveResult() {
  TMessageBuilder message(TNetworkMessageKind::nmStop, kNetworkHeaderSize);
  SendMessage(message.Message());
  const std::int32_t result = ReceiveResult();
  // The stopped calculation's "CALL" may have been counted earlier or while waiting for this
  // result. Left in the count, it would make a later ReceiveCallback report the wrong calculation;
  // at zero there is nothing to drop.
  if (FCallbacks > 0) --FCallbacks;
  return result;
}

// ---- receiving ----

void TNetworkConnection::Read(void* buffer, std::size_t count) {
  FConnection.SetReadTimeout(kReadTimeout);
  try {
    FConnection.Read(buffer, count);
  } catch (const platform::EReadTimeout&) {
    // Becomes the same exception as a closed connection, since part of a message may already be
    // consumed and the next read would not start at a header.
    throw platform::EConnectionClosed(kTimedOutText);
  }
}

TNetworkMessage TNetworkConnection::ReceiveMessage(int timeOut, std::int32_t maxSize) {
  // With kNoWait the header read below does the waiting instead, under the lock and bounded by
  // kReadTimeout.
  if (timeOut != kNoWait && !FConnection.WaitReadable(timeOut)) throw platform::EConnectionClosed(kTimedOutText);
  const TLockGuard<TNetworkConnection> guard(*this);
  std::vector<std::uint8_t> bytes(kNetworkHeaderSize);
  Read(bytes.data(), bytes.size());
  std::int32_t size = ReadLittleEndian32(bytes.data() + 4);
  if (size > kMaxNetworkMessageSize) {
    // Its rest cannot be skipped safely: the stream is lost.
    FConnection.Shutdown();
    throw platform::ESocketError(platform::kSocketErrorMessageTooLong);
  }
  if (maxSize == kNoSizeLimit) maxSize = size;
  // A size of 100 with a limit of 40 gives 40; a negative size, or one below the header's, gives
  // the bare header. The size field is then rewritten to match the bytes kept.
  size = std::max(std::min(size, maxSize), kNetworkHeaderSize);
  WriteLittleEndian32(bytes.data() + 4, size);
  // Grows with what arrives, so that a size the peer never sends costs no memory up front.
  while (bytes.size() < static_cast<std::size_t>(size)) {
    const std::size_t start = bytes.size();
    // The last piece takes just the remainder, so no byte of the following message is consumed.
    const std::size_t count = std::min(static_cast<std::size_t>(size) - start, kReceiveChunk);
    bytes.resize(start + count);
    Read(bytes.data() + start, count);
  }
  RecordTime();
  return TNetworkMessage(std::move(bytes));
}

TNetworkMessage TNetworkConnection::NextReply() {
  for (;;) {
    TNetworkMessage message = ReceiveMessage(kNoWait);
    if (!message.Is(TNetworkMessageKind::nmCallback)) return message;
    ++FCallbacks;
  }
}

std::int32_t TNetworkConnection::ReceiveResult() { return GetResult(NextReply()); }

std::int32_t TNetworkConnection::ReceiveStatus(double& pixelsPerSec, bool& finished,
                                               std::vector<std::uint8_t>& data) {
  // Cleared first so that a failed reply leaves no old payload behind; pixelsPerSec and finished
  // keep their values unless a full "STAT" arrives.
  data.clear();
  const TNetworkMessage message = NextReply();
  if (!message.Is(TNetworkMessageKind::nmStatus)) return GetResult(message);
  if (message.Size() < kNetworkStatusSize) return neProtocol;
  pixelsPerSec = message.Int32At(8) + message.Int32At(12) / 1000.0;
  finished = message.Int32At(16) != 0;
  // Bounded by the bytes really received: a declared 100 with 60 present gives 60. A negative
  // length fails the test below and leaves the data empty.
  const std::int32_t dataSize = std::min(message.Int32At(20), message.Size() - kNetworkStatusSize);
  if (dataSize >= 1) data.assign(message.Bytes() + kNetworkStatusSize, message.Bytes() + kNetworkStatusSize + dataSize);
  return neNone;
}

bool TNetworkConnection::ReceiveCallback(int timeOut) {
  // A "CALL" already counted by NextReply is used up first, without reading; waiting for another
  // could run out although the calculation has finished.
  if (FCallbacks >= 1) {
    --FCallbacks;
    return true;
  }
  try {
    return ReceiveMessage(timeOut).Is(TNetworkMessageKind::nmCallback);
  } catch (const platform::EConnectionClosed&) {
    // A wait that ran out and a connection that ended both give false; other socket exceptions
    // pass to the caller.
    return false;
  }
}

std::int32_t TNetworkConnection::GetResult(const TNetworkMessage& message) {
  if (message.Is(TNetworkMessageKind::nmGood)) return neNone;
  // The length is tested before the code is read, so a "FAIL" too short to hold one falls through
  // to neProtocol.
  if (message.Is(TNetworkMessageKind::nmFail) && message.Size() >= kNetworkErrorSize) return message.Int32At(8);
  return neProtocol;
}

}  // namespace zt
