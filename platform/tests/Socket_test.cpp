/*
 * Tests how system and resolver errors become numeric socket codes, and how connections and
 * listeners behave over loopback and over ready-made pairs. Listeners ask for port 0, which lets
 * the system pick a free one, and the tests read it back with Port. Failed reads, writes and
 * connects surface as exceptions, while WaitReadable and Accept report a timeout through their
 * result.
 */
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <thread>

namespace zt::platform {
namespace {

// Kept in network byte order, the form the listener takes and PeerAddress returns.
const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

TEST(Socket, ErrnoAndResolverErrorsBecomeSocketCodes) {
  EXPECT_EQ(SocketErrorFromErrno(ECONNREFUSED), 10061);
  EXPECT_EQ(SocketErrorFromErrno(ETIMEDOUT), 10060);
  EXPECT_EQ(SocketErrorFromErrno(ECONNRESET), 10054);
  EXPECT_EQ(SocketErrorFromErrno(EPIPE), 10054);
  EXPECT_EQ(SocketErrorFromErrno(EHOSTUNREACH), 10065);
  EXPECT_EQ(SocketErrorFromErrno(EADDRINUSE), 10048);
  EXPECT_EQ(SocketErrorFromErrno(ENOTEMPTY), 10066);
  EXPECT_EQ(SocketErrorFromErrno(EIO), EIO);  // no socket meaning: its own number
  EXPECT_EQ(SocketErrorFromResolver(EAI_NONAME, 0), 11001);
  EXPECT_EQ(SocketErrorFromResolver(EAI_AGAIN, 0), 11002);
  // With EAI_SYSTEM the real cause is the errno value in the second argument, so the result is the
  // code for ECONNREFUSED.
  EXPECT_EQ(SocketErrorFromResolver(EAI_SYSTEM, ECONNREFUSED), 10061);
  EXPECT_EQ(SocketErrorFromResolver(EAI_FAIL, 0), 11003);
}

TEST(Socket, InstalledStackWordsTheErrors) {
  EXPECT_STREQ(ESocketError(10061).what(), "Socket error 10061.");
  struct TStack : TSocketStack {
    std::string TranslateSocketErrorMsg(int code) const override { return "text " + std::to_string(code); }
  };
  SetSocketStack(std::make_unique<TStack>());
  // The text is fixed when the error is built: the stack is removed before what() is read, yet its
  // wording remains. Removing it also gives later tests the default wording.
  const ESocketError error(10061);
  SetSocketStack(nullptr);
  EXPECT_STREQ(error.what(), "text 10061");
  EXPECT_EQ(error.Code(), 10061);
  EXPECT_EQ(SocketErrorText(5), "Socket error 5.");
}

TEST(Socket, ConnectingToAClosedPortIsRefused) {
  std::uint16_t port = 0;
  {
    // The inner block closes the listener, leaving a port number on which nothing listens any
    // more.
    TSocketListener listener(kLoopback, 0);
    port = listener.Port();
  }
  try {
    TSocketConnection::Connect("127.0.0.1", port, 5000);
    FAIL() << "connected";
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Code(), 10061);
  }
}

TEST(Socket, ExactReadsAcrossPiecesAndTheEndOfTheStream) {
  TSocketListener listener(kLoopback, 0);
  auto client = TSocketConnection::Connect("127.0.0.1", listener.Port(), 5000);
  auto server = listener.Accept(5000);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->PeerAddress(), kLoopback);

  // The seven bytes arrive as "abc" and, 20 ms later, "defg". One receive could return just the
  // first piece, so Read has to go on until the buffer is full.
  std::thread writer([&] {
    client->Write("abc", 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    client->Write("defg", 4);
    client->Shutdown();
  });
  char buffer[7];
  server->Read(buffer, sizeof buffer);
  // Joined first, so that Shutdown has run before the end of the stream is tested.
  writer.join();
  EXPECT_EQ(std::string(buffer, 7), "abcdefg");
  EXPECT_TRUE(server->WaitReadable(0));  // the end of the stream is readable
  EXPECT_THROW(server->Read(buffer, 1), EConnectionClosed);
}

TEST(Socket, WaitsAndReadsTimeOut) {
  auto [a, b] = TSocketConnection::CreatePair();
  EXPECT_FALSE(b->WaitReadable(10));
  b->SetReadTimeout(10);
  char c;
  EXPECT_THROW(b->Read(&c, 1), EReadTimeout);
  a->Write("x", 1);
  EXPECT_TRUE(b->WaitReadable(TSocketConnection::kInfinite));
  b->Read(&c, 1);
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(b->PeerAddress(), 0u);
}

TEST(Socket, TheDisconnectCheckLeavesDataAndFindsAClosedPeer) {
  auto [a, b] = TSocketConnection::CreatePair();
  b->CheckForDisconnect();  // nothing arrived: still connected
  a->Write("x", 1);
  b->CheckForDisconnect();
  a.reset();
  char c;
  b->Read(&c, 1);  // the pending byte was not taken
  EXPECT_EQ(c, 'x');
  // The check sees the end of the stream only once the pending byte has been read.
  EXPECT_THROW(b->CheckForDisconnect(), EConnectionClosed);
}

TEST(Socket, WritingToAClosedPeerRaisesInsteadOfSignalling) {
  auto [a, b] = TSocketConnection::CreatePair();
  b.reset();
  // Early writes may still be taken by a buffer, so up to 4 MiB is offered. An unsuppressed
  // SIGPIPE would end the whole test process.
  const std::string block(65536, 'x');
  EXPECT_THROW(
      {
        for (int i = 0; i < 64; ++i) a->Write(block.data(), block.size());
      },
      ESocketError);
}

TEST(Socket, ListenerAcceptTimesOutWithoutAClient) {
  TSocketListener listener(kLoopback, 0);
  EXPECT_EQ(listener.Accept(10), nullptr);
  // The first listener is still alive, so its port is taken.
  EXPECT_THROW(TSocketListener(kLoopback, listener.Port()), ESocketError);  // address in use
}

}  // namespace
}  // namespace zt::platform
