/*
 * Runs a TNetworkConnection against a Python peer process over a loopback socket, first in the
 * client's role and then in the server's. Both halves share one socket and follow a fixed script,
 * so a message sent, skipped or read out of turn shifts everything after it. The peer does its own
 * checks and reports them through its exit code, which the test reads once the socket is closed.
 * The shorter tests after it cover the error texts and the size and range limits, the latter two
 * over a connected socket pair without a second process.
 */
#include "network/NetworkConnection.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "foundation/streams/Checksum.h"
#include "foundation/ProgramVersion.h"
#include "foundation/streams/Stream.h"
#include "network/NetworkStack.h"
#include "network/tests/CompressedBytes.h"

extern char** environ;

namespace zt {
namespace {

using platform::TSocketConnection;
using test::Compress;
using test::Decompress;

std::string Repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

// The texts the peer script knows as well.
const std::string kParameterText = Repeat("parameters {\r\nnetwork:\r\n  width=640\r\n}\r\n", 20);
const std::string kStatusData = "0123456789";

// The bytes count from 0 to 255 four times over, since the cast keeps the low eight bits: index
// 256 gives 0 again.
std::vector<std::uint8_t> StartData() {
  std::vector<std::uint8_t> data;
  for (int i = 0; i < 1024; ++i) data.push_back(static_cast<std::uint8_t>(i));
  return data;
}

// Consecutive bytes from first on: Sequence(16) is 16, 17 and so on up to 31, so a shifted or
// truncated digest shows at once.
TNetworkDigestData Sequence(int first) {
  TNetworkDigestData data;
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(first + static_cast<int>(i));
  return data;
}

// The digest follows the four-byte tag and the four-byte size, hence offset 8. The copy does not
// look at the message's size, so the message must have at least 24 bytes.
TNetworkDigestData DigestAt(const TNetworkMessage& message) {
  TNetworkDigestData data;
  std::copy_n(message.Bytes() + 8, data.size(), data.begin());
  return data;
}

// Starts the peer script against Port; returns its process id.
pid_t StartPeer(std::uint16_t port) {
  // The strings are named locals because argv only points into them, and they must live until the
  // spawn call has returned. The list has to end with a null pointer.
  const std::string script = std::string(ZT_TEST_DATA) + "/network_peer.py";
  const std::string portText = std::to_string(port);
  const std::string majorText = std::to_string(ProgramInformation().Version().Major());
  std::vector<char*> argv{const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                          const_cast<char*>(portText.c_str()), const_cast<char*>(majorText.c_str()), nullptr};
  pid_t pid = -1;
  // posix_spawn returns an error number instead of setting a process id; each failure becomes -1,
  // which WaitForPeer accepts and passes on as a failure.
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Blocks until the peer ends. The result is its exit code, or -1 when it was never started, could
// not be waited for or was ended by a signal, so 0 can only mean a normal, successful exit.
int WaitForPeer(pid_t pid) {
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The program's side of the client messages (the peer answers as a server).
void ExchangeClientMessages(TNetworkConnection& connection) {
  // The order of the calls from here on is the peer's script. A failed ASSERT leaves only this
  // function; the caller still goes on to the server messages.
  connection.SendConnect();
  const TNetworkMessage challenge = connection.ReceiveMessage(5000);
  ASSERT_TRUE(challenge.Is(TNetworkMessageKind::nmRequestAuthenticate));
  ASSERT_EQ(challenge.Size(), 24);
  EXPECT_EQ(DigestAt(challenge), Sequence(0));

  connection.SendAuthenticate(Sequence(16));
  EXPECT_EQ(connection.ReceiveResult(), 0);
  EXPECT_EQ(connection.Callbacks(), 1);  // the "CALL" before the reply

  TNetworkMessageParametersData data;
  data.FrameIndex = 3;
  data.VirtualLeft = -16;
  data.VirtualTop = 32;
  data.Area = {0, 0, 64, 480};
  data.Source = TNetworkMessageParametersData::kSourceCache;
  // Length and checksum describe the plain text, also when the compressed text is sent along
  // below.
  data.ParametersLength = static_cast<std::int32_t>(kParameterText.size());
  data.ParametersChecksum = UpdateCRC32(0, kParameterText.data(), data.ParametersLength);
  // The first attempt sends the description alone and names the cache as the source. The peer
  // answers that it does not have the text, and the same description then goes out again with the
  // payload.
  connection.SendParameters(data);
  EXPECT_EQ(connection.ReceiveResult(), neParametersNotCached);
  data.Source = TNetworkMessageParametersData::kSourcePayload;
  const std::vector<std::uint8_t> text = Compress(kParameterText.data(), kParameterText.size());
  connection.SendParameters(data, text.data(), static_cast<std::int32_t>(text.size()));
  EXPECT_EQ(connection.ReceiveResult(), 0);

  connection.SendCalculate();
  EXPECT_EQ(connection.ReceiveResult(), 0);
  const std::vector<std::uint8_t> start = StartData();
  const std::vector<std::uint8_t> compressed = Compress(start.data(), start.size());
  connection.SendCalculate(compressed.data(), static_cast<std::int32_t>(compressed.size()));
  EXPECT_EQ(connection.ReceiveResult(), neStartCalculation);

  double pixelsPerSec = 0;
  // The variables start with the opposite of what is expected, so the checks below prove that
  // ReceiveStatus sets the flag and empties the vector.
  bool finished = true;
  std::vector<std::uint8_t> status{1};
  connection.SendRequestStatus(TNetworkStatusRequest::nrStatusOnly);
  EXPECT_EQ(connection.ReceiveStatus(pixelsPerSec, finished, status), 0);
  EXPECT_DOUBLE_EQ(pixelsPerSec, 193.217);
  EXPECT_FALSE(finished);
  EXPECT_TRUE(status.empty());
  // One callback was counted at the authentication and another has come in since. ReceiveCallback
  // then takes one off the count, from 2 to 1, and so succeeds even with a timeout of 0.
  EXPECT_EQ(connection.Callbacks(), 2);
  EXPECT_TRUE(connection.ReceiveCallback(0));  // counted: no read
  EXPECT_EQ(connection.Callbacks(), 1);

  connection.SendRequestStatus(TNetworkStatusRequest::nrStatusAndData);
  EXPECT_EQ(connection.ReceiveStatus(pixelsPerSec, finished, status), 0);
  EXPECT_DOUBLE_EQ(pixelsPerSec, 7.005);
  EXPECT_TRUE(finished);
  EXPECT_EQ(std::string(status.begin(), status.end()), kStatusData);  // the bytes present, not the 100 claimed

  connection.SendKeepAlive();
  EXPECT_EQ(connection.ReceiveResult(), neProtocol);  // "STAT" is no reply to it
  EXPECT_EQ(connection.SendStopAndReceiveResult(), 0);
  EXPECT_EQ(connection.Callbacks(), 0);  // the stopped calculation's "CALL" is dropped

  // The second argument limits the message to 24 bytes: 8 of header and 16 of payload. The size
  // field at offset 4 reads 24 as well, so the shortened message is consistent in itself.
  const TNetworkMessage cut = connection.ReceiveMessage(5000, 24);
  EXPECT_EQ(cut.Tag(), "XXXX");
  EXPECT_EQ(cut.Size(), 24);
  EXPECT_EQ(cut.Int32At(4), 24);
  std::uint8_t rest[24];
  // The part that was cut off is still in the socket, its bytes continuing at 16 and ending at 39.
  // It has to be read here, or the next ReceiveMessage would take it for a header.
  connection.Connection().Read(rest, sizeof rest);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(rest[i], 16 + i);

  // From here the peer sends messages of tag and size alone. That is enough for a plain success,
  // but a message that lacks the fields its kind needs is reported as a protocol error.
  const TNetworkMessage bare = connection.ReceiveMessage(5000);
  EXPECT_EQ(bare.Size(), 8);
  EXPECT_EQ(TNetworkConnection::GetResult(bare), 0);
  EXPECT_EQ(connection.ReceiveResult(), neProtocol);  // "FAIL" without its code
  EXPECT_EQ(connection.ReceiveStatus(pixelsPerSec, finished, status), neProtocol);  // "STAT" without its fields

  // With nothing more to come, waiting for a callback just returns false, whereas waiting for a
  // message throws.
  EXPECT_FALSE(connection.ReceiveCallback(10));
  try {
    connection.ReceiveMessage(10);
    ADD_FAILURE() << "received";
  } catch (const platform::EConnectionClosed& e) {
    EXPECT_STREQ(e.what(), "Timed out waiting for message");
  }
}

// The program's side of the server messages, then the client messages the peer sends.
void ExchangeServerMessages(TNetworkConnection& connection) {
  // All six messages go out in a row without waiting for an answer; the peer's own messages are
  // read afterwards.
  connection.SendRequestAuthenticate(Sequence(100));
  connection.SendStatus(193.2179, true, kStatusData.data(), static_cast<std::int32_t>(kStatusData.size()));
  connection.SendStatus(0.5, false);
  connection.SendOK();
  connection.SendError(neInvalidPassword);
  connection.SendCallback();

  const TNetworkMessage connect = connection.ReceiveMessage(5000);
  ASSERT_TRUE(connect.Is(TNetworkMessageKind::nmConnect));
  EXPECT_EQ(connect.Size(), 24);
  // The 24 bytes are the header of 8, this text of 8 and two 32-bit numbers at offsets 16 and 20.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(connect.Bytes()) + 8, 8), "ZTCLIENT");
  EXPECT_EQ(connect.Int32At(16), 5);
  EXPECT_EQ(connect.Int32At(20), 8);

  const TNetworkMessage authenticate = connection.ReceiveMessage(5000);
  ASSERT_TRUE(authenticate.Is(TNetworkMessageKind::nmAuthenticate));
  EXPECT_EQ(DigestAt(authenticate), Sequence(200));

  const TNetworkMessage parameters = connection.ReceiveMessage(5000);
  ASSERT_TRUE(parameters.Is(TNetworkMessageKind::nmParameters));
  const TNetworkMessageParametersData data = parameters.ParametersData();
  EXPECT_EQ(data.FrameIndex, 2);
  EXPECT_EQ(data.VirtualLeft, 10);
  EXPECT_EQ(data.VirtualTop, 20);
  EXPECT_EQ(data.Area.Left, 1);
  EXPECT_EQ(data.Area.Top, 2);
  EXPECT_EQ(data.Area.Right, 3);
  EXPECT_EQ(data.Area.Bottom, 4);
  EXPECT_EQ(data.Source, TNetworkMessageParametersData::kSourcePayload);
  EXPECT_EQ(data.ParametersLength, static_cast<std::int32_t>(kParameterText.size()));
  EXPECT_EQ(data.ParametersChecksum, UpdateCRC32(0, kParameterText.data(), data.ParametersLength));
  // The compressed text takes up whatever follows the fixed part, so its length is the message
  // size less kNetworkParametersSize.
  const std::vector<std::uint8_t> text =
      Decompress(parameters.Bytes() + kNetworkParametersSize, parameters.Size() - kNetworkParametersSize);
  EXPECT_EQ(std::string(text.begin(), text.end()), kParameterText);

  const TNetworkMessage calculate = connection.ReceiveMessage(5000);
  ASSERT_TRUE(calculate.Is(TNetworkMessageKind::nmCalculate));
  EXPECT_EQ(Decompress(calculate.Bytes() + 8, calculate.Size() - 8), StartData());

  const TNetworkMessage request = connection.ReceiveMessage(5000);
  ASSERT_TRUE(request.Is(TNetworkMessageKind::nmRequestStatus));
  EXPECT_EQ(request.Int32At(8), -1);
  EXPECT_TRUE(connection.ReceiveMessage(5000).Is(TNetworkMessageKind::nmStop));
  EXPECT_TRUE(connection.ReceiveMessage(5000).Is(TNetworkMessageKind::nmKeepAlive));

  // This has to be the last exchange, because the refused message's content is not read from the
  // socket here.
  try {
    connection.ReceiveMessage(5000);
    ADD_FAILURE() << "an oversized message was received";
  } catch (const platform::ESocketError& e) {
    EXPECT_EQ(e.Code(), 10040);
    EXPECT_STREQ(e.what(), "Message too long.");
  }
}

TEST(NetworkConnection, EveryMessageBothWaysWithAPeerWrittenFromTheWireFormat) {
  // Port 0 lets the system choose a free port. The listener exists before the peer is started, so
  // the peer cannot come too early.
  platform::TSocketListener listener(htonl(INADDR_LOOPBACK), 0);
  const pid_t peer = StartPeer(listener.Port());
  ASSERT_GT(peer, 0);
  std::unique_ptr<TSocketConnection> socket = listener.Accept(30000);
  // A plain if instead of an ASSERT: even when no connection comes about, the test must reach
  // WaitForPeer and collect the process.
  if (socket) {
    TNetworkConnection connection(*socket);
    ExchangeClientMessages(connection);
    ExchangeServerMessages(connection);
  }
  // The socket is closed before the wait, since a peer still reading from it would otherwise never
  // see the end and the wait could last forever. The connection object, which refers to the
  // socket, is already gone with its block.
  socket.reset();
  EXPECT_EQ(WaitForPeer(peer), 0);
}

TEST(NetworkConnection, ErrorCodesAndTheirTexts) {
  // Codes without a text of their own, the negative one included, share the text of code 5.
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "No error."},
      {1, "Internal protocol error."},
      {2, "This version of Zentrovarium is not supported by the server."},
      {3, "The IP address of this computer is not accepted by the server."},
      {4, "Invalid password."},
      {5, "Unknown error."},
      {7, "Unknown error."},
      {-1, "Unknown error."},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(NetworkErrorText(code), text) << code;
}

TEST(NetworkConnection, SocketErrorsHaveTheStackTexts) {
  InstallNetworkStack();
  std::uint16_t port = 0;
  {
    platform::TSocketListener listener(htonl(INADDR_LOOPBACK), 0);
    // The port outlives its listener, which closes with the block. The number was valid a moment
    // ago and nobody listens on it now, so the connection is refused.
    port = listener.Port();
  }
  try {
    TSocketConnection::Connect("127.0.0.1", port, 5000);
    FAIL() << "connected to a closed port";
  } catch (const platform::ESocketError& e) {
    EXPECT_STREQ(e.what(), "Connection refused.");
  }
  // An unknown number still gives a readable text that contains the number itself.
  EXPECT_EQ(platform::SocketErrorText(12345), "Socket error 12345.");
  EXPECT_EQ(platform::SocketErrorText(11001), "Host not found.");
  EXPECT_EQ(platform::SocketErrorText(10066), "Directory not empty");
}

TEST(NetworkConnection, SendingMoreThanThePeerAcceptsIsRefusedBeforeAnyByteGoesOut) {
  auto [a, b] = TSocketConnection::CreatePair();
  TNetworkConnection connection(*a);
  // A single byte stands in for a payload of the maximum size. That works only because the refusal
  // comes first; reading the payload would run past the variable. With its header the message
  // would exceed the limit.
  const std::uint8_t byte = 0;
  // The size is checked before the payload is touched.
  EXPECT_THROW(connection.SendCalculate(&byte, kMaxNetworkMessageSize), platform::ESocketError);
  EXPECT_FALSE(b->WaitReadable(0));
}

TEST(NetworkConnection, NegativeDataSizesAndWideSpeedsStayInRange) {
  auto [a, b] = TSocketConnection::CreatePair();
  TNetworkConnection sender(*a);
  TNetworkConnection receiver(*b);
  sender.SendStatus(-2.5, false);
  sender.SendStatus(1e12, false);
  double pixelsPerSec = 0;
  bool finished = true;
  std::vector<std::uint8_t> data;
  EXPECT_EQ(receiver.ReceiveStatus(pixelsPerSec, finished, data), 0);
  EXPECT_DOUBLE_EQ(pixelsPerSec, -2.5);
  EXPECT_EQ(receiver.ReceiveStatus(pixelsPerSec, finished, data), 0);
  // The check asks for more than 2e9 and not for exactly 1e12: a speed beyond the 32-bit range may
  // lose its value but must not wrap to a small or negative one.
  EXPECT_GT(pixelsPerSec, 2e9);
  // A negative data size field gives no data.
  std::uint8_t status[24] = {'S', 'T', 'A', 'T', 24, 0, 0, 0};
  for (int i = 20; i < 24; ++i) status[i] = 0xFF;
  a->Write(status, sizeof status);
  EXPECT_EQ(receiver.ReceiveStatus(pixelsPerSec, finished, data), 0);
  EXPECT_TRUE(data.empty());
}

}  // namespace
}  // namespace zt
