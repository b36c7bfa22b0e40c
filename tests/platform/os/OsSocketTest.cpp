/*
 * Checks TcpSocket over real loopback connections inside one process. Connect sets up a listener,
 * a client and the accepted server end, and the tests then send, receive, close and move those
 * sockets. Accept and Receive may answer WouldBlock, so a result that depends on the other end is
 * waited for through Poll. The last test covers the translation of errno values to Windows
 * numbers.
 */
#include "platform/os/OsSocket.h"
#include "platform/os/OsThread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace Kestrum::OS {
namespace {

// Compared as a plain number, with the 127 of the address in the top byte.
constexpr std::uint32_t Loopback = 0x7F000001u;

// Polls a non-blocking operation until it is no longer WouldBlock, for at most about five seconds.
template <typename Operation>
SocketResult Poll(Operation operation)
{
    for (int attempt = 0; attempt < 5000; ++attempt) {
        const SocketResult result = operation();
        if (result != SocketResult::WouldBlock)
            return result;
        SleepMilliseconds(1);
    }
    // Running out of attempts returns WouldBlock, so the caller's comparison fails instead of the
    // test hanging.
    return SocketResult::WouldBlock;
}

struct Pair {
    TcpSocket listener;
    TcpSocket client;
    TcpSocket server;
    std::uint32_t peerAddress = 0;
    std::uint16_t peerPort = 0;
};

// The ASSERT macros need a function that returns void, so the sockets come back through the
// reference.
void Connect(Pair& pair)
{
    ASSERT_TRUE(pair.listener.ListenOnLoopback(0, 1)) << std::strerror(pair.listener.GetLastError());
    // Port 0 let the system choose, so the real port is asked from the listener. The connection
    // waits in the listener's queue until Accept takes it.
    ASSERT_TRUE(pair.client.ConnectToLoopback(pair.listener.GetLocalPort()));
    ASSERT_EQ(Poll([&] { return pair.listener.Accept(pair.server, pair.peerAddress, pair.peerPort); }), SocketResult::Done);
}

TEST(OsSocket, ListenerBindsTheLoopbackAddressOnAPortTheSystemChooses)
{
    TcpSocket listener;
    EXPECT_EQ(listener.GetLocalPort(), 0);
    ASSERT_TRUE(listener.ListenOnLoopback(0, 1));
    EXPECT_NE(listener.GetLocalPort(), 0);
    EXPECT_EQ(listener.GetLocalAddress(), Loopback);
    TcpSocket client;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    EXPECT_EQ(listener.Accept(client, address, port), SocketResult::WouldBlock);
    EXPECT_FALSE(client.IsOpen());

    // The port is taken while the first listener holds it.
    TcpSocket second;
    EXPECT_FALSE(second.ListenOnLoopback(listener.GetLocalPort(), 1));
    // The error stays readable although the failed listen leaves the socket closed.
    EXPECT_EQ(second.GetLastError(), EADDRINUSE);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(ToWinsockError(second.GetLastError()), 10048);
}

TEST(OsSocket, BytesTravelBothWaysAndAClosedPeerIsSeen)
{
    Pair pair;
    Connect(pair);
    EXPECT_EQ(pair.peerAddress, Loopback);
    EXPECT_EQ(pair.peerPort, pair.client.GetLocalPort());

    char buffer[64] = {};
    std::size_t count = 0;
    EXPECT_EQ(pair.server.Receive(buffer, sizeof(buffer), count), SocketResult::WouldBlock);
    EXPECT_EQ(count, 0u);

    ASSERT_EQ(pair.client.Send("hello", 5, count), SocketResult::Done);
    EXPECT_EQ(count, 5u);
    ASSERT_EQ(Poll([&] { return pair.server.Receive(buffer, sizeof(buffer), count); }), SocketResult::Done);
    EXPECT_EQ(std::string(buffer, count), "hello");

    ASSERT_EQ(pair.server.Send("back", 4, count), SocketResult::Done);
    ASSERT_EQ(Poll([&] { return pair.client.Receive(buffer, sizeof(buffer), count); }), SocketResult::Done);
    EXPECT_EQ(std::string(buffer, count), "back");

    EXPECT_TRUE(pair.client.Shutdown());
    EXPECT_TRUE(pair.client.Close());
    EXPECT_FALSE(pair.client.IsOpen());
    // Closing a closed socket counts as success.
    EXPECT_TRUE(pair.client.Close());
    EXPECT_EQ(Poll([&] { return pair.server.Receive(buffer, sizeof(buffer), count); }), SocketResult::Closed);

    // Sending into the closed connection fails (no SIGPIPE ends the test run).
    SocketResult result = SocketResult::Done;
    // The first send may still succeed, because only the peer's answer tells the system that the
    // connection is gone. Hence the repeated tries, and either of two errors at the end.
    for (int i = 0; i < 100 && result == SocketResult::Done; ++i) {
        result = pair.server.Send("x", 1, count);
        SleepMilliseconds(1);
    }
    EXPECT_EQ(result, SocketResult::Failed);
    EXPECT_TRUE(pair.server.GetLastError() == EPIPE || pair.server.GetLastError() == ECONNRESET);
}

TEST(OsSocket, MovingHandsTheConnectionOver)
{
    Pair pair;
    Connect(pair);
    TcpSocket moved(std::move(pair.server));
    EXPECT_FALSE(pair.server.IsOpen());
    std::size_t count = 0;
    // The byte sent by the client must arrive at the moved socket, which shows that the connection
    // itself survived the move.
    ASSERT_EQ(pair.client.Send("m", 1, count), SocketResult::Done);
    char byte = 0;
    ASSERT_EQ(Poll([&] { return moved.Receive(&byte, 1, count); }), SocketResult::Done);
    EXPECT_EQ(byte, 'm');
    // Assigns over a socket that is still open: the client object gives up its own end and takes
    // the accepted one.
    pair.client = std::move(moved);
    EXPECT_FALSE(moved.IsOpen());
    EXPECT_TRUE(pair.client.IsOpen());
}

TEST(OsSocket, ErrorNumbersFollowTheWindowsSocketsNumbering)
{
    // Adding 10000 to errno would not do: on Linux EADDRINUSE is 98, but the result has to be
    // 10048.
    const std::pair<int, std::int32_t> cases[] = {
        {0, 0},                 {EINTR, 10004},         {EWOULDBLOCK, 10035},  {EINPROGRESS, 10036},
        {EADDRINUSE, 10048},    {ECONNRESET, 10054},    {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},
        {EHOSTUNREACH, 10065},  {ENOTCONN, 10057},
    };
    for (const auto& [errorNumber, winsock] : cases)
        EXPECT_EQ(ToWinsockError(errorNumber), winsock) << errorNumber;
}

} // namespace
} // namespace Kestrum::OS
