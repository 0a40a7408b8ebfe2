#pragma once
// TNetworkConnection: sends and receives the framed messages of network rendering over one established socket
// connection, for the client threads and for the server's connection handlers alike.
//
// The socket belongs to whoever made it; the connection only uses it and must not outlive it. One thread reads
// (and alone changes the count of pending "CALL" messages) while others may send: every send and every receive
// of one message holds the connection's lock for the whole message, so messages never interleave, and the wait
// for readable data runs outside the lock, so that a waiting reader never blocks a sender.
//
// Failures of the connection surface as the socket layer's exceptions (platform::ESocketException); a peer that
// closed, and a wait that ran out ("Timed out waiting for message"), as platform::EConnectionClosed. A message
// longer than kMaxNetworkMessageSize cannot belong to the protocol: the connection is shut down and "Message too
// long." raised.

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/threads/LockedObject.h"
#include "network/NetworkMessages.h"
#include "platform/Socket.h"

namespace zt {

class TNetworkConnection : public TLockedObject {
 public:
  // ReceiveMessage's time-out that skips the wait for data; its size limit that takes the header's size.
  static constexpr int kNoWait = -2;
  static constexpr std::int32_t kNoSizeLimit = -1;
  // The longest any single read waits for the peer's data.
  static constexpr int kReadTimeout = 60000;

  explicit TNetworkConnection(platform::TSocketConnection& connection);

  // Sets the header's Size to the message's length plus DataSize, then writes Message (header and fixed part)
  // and the payload Data.
  void SendMessage(std::span<std::uint8_t> message, const void* data = nullptr, std::int32_t dataSize = 0);
  // "CONN" with the client identifier, the program's major version and the protocol version.
  void SendConnect();
  void SendRequestAuthenticate(const TNetworkDigestData& challenge);
  void SendAuthenticate(const TNetworkDigestData& digest);
  void SendParameters(const TNetworkMessageParametersData& data, const void* extraData = nullptr,
                      std::int32_t extraSize = 0);
  void SendCalculate(const void* data = nullptr, std::int32_t dataSize = 0);
  void SendRequestStatus(TNetworkStatusRequest request);
  // The whole part and the thousandths of PixelsPerSec, both truncated.
  void SendStatus(double pixelsPerSec, bool finished, const void* data = nullptr, std::int32_t dataSize = 0);
  void SendOK();
  void SendError(std::int32_t code);
  void SendKeepAlive();
  void SendCallback();
  // "STOP", then its result; the "CALL" of the stopped calculation, when one was counted, is dropped.
  std::int32_t SendStopAndReceiveResult();

  // One message. Unless TimeOut is kNoWait, first waits up to TimeOut milliseconds for data. Longer messages
  // than MaxSize are cut to MaxSize bytes (their rest stays in the stream); shorter than a header read as a
  // bare header.
  TNetworkMessage ReceiveMessage(int timeOut, std::int32_t maxSize = kNoSizeLimit);
  // The result of the next reply, counting and dropping "CALL" messages on the way.
  std::int32_t ReceiveResult();
  // The next reply as status: 0 for "STAT" with its fields, the code of "FAIL", 1 for anything else. Data is
  // the payload (empty when there is none).
  std::int32_t ReceiveStatus(double& pixelsPerSec, bool& finished, std::vector<std::uint8_t>& data);
  // True when a "CALL" is pending or arrives within TimeOut milliseconds; any other message is dropped.
  bool ReceiveCallback(int timeOut);
  // "GOOD" 0, "FAIL" its code, anything else (a short "FAIL" too) 1.
  static std::int32_t GetResult(const TNetworkMessage& message);

  std::int32_t Callbacks() const { return FCallbacks; }
  // Milliseconds on the steady clock at the end of the last complete send or receive.
  std::uint32_t LastCommunicationTime() const { return FLastCommunicationTime.load(std::memory_order_relaxed); }
  platform::TSocketConnection& Connection() { return FConnection; }

 private:
  // Reads exactly Count bytes; a read that waits too long counts as a connection that ended.
  void Read(void* buffer, std::size_t count);
  TNetworkMessage NextReply();
  void RecordTime();

  std::int32_t FCallbacks = 0;
  platform::TSocketConnection& FConnection;
  // Written by senders and the reader, read by whoever watches the connection's idle time.
  std::atomic<std::uint32_t> FLastCommunicationTime{0};
};

}  // namespace zt
