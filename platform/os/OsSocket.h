#pragma once

#include <cstddef>
#include <cstdint>

namespace Kestrum::OS {

// What a non-blocking socket operation came to.
enum class SocketResult {
    Done,
    // Nothing can be done now; try again later.
    WouldBlock,
    // The peer closed the connection (a receive of zero bytes).
    Closed,
    // See GetLastError.
    Failed,
};

// A TCP socket over IPv4, non-blocking once listening or connected. Listeners bind to the loopback address
// 127.0.0.1 only: nothing on another machine can reach them. Closed when destroyed; movable, not copyable.
class TcpSocket {
public:
    TcpSocket() = default;
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    ~TcpSocket();

    // Binds to 127.0.0.1 on the port (0: the system chooses one, see GetLocalPort) and listens.
    bool ListenOnLoopback(std::uint16_t port, std::uint32_t backlog);
    // A client connected to 127.0.0.1 on the port; blocks until the connection is made or refused.
    bool ConnectToLoopback(std::uint16_t port);
    // On Done, client holds the accepted connection and address/port the peer's (host order).
    SocketResult Accept(TcpSocket& client, std::uint32_t& address, std::uint16_t& port);
    SocketResult Receive(void* buffer, std::size_t capacity, std::size_t& received);
    // Never raises SIGPIPE: a send to a closed peer fails.
    SocketResult Send(const void* bytes, std::size_t size, std::size_t& sent);
    // Both directions.
    bool Shutdown();
    // False when closing failed (the descriptor is released all the same). Closing a closed socket is true.
    bool Close();

    bool IsOpen() const { return m_descriptor >= 0; }
    // The bound port (host order), 0 when not bound.
    std::uint16_t GetLocalPort() const;
    // The bound IPv4 address (host order), 0 when not bound.
    std::uint32_t GetLocalAddress() const;
    // The errno of the last failure.
    int GetLastError() const { return m_lastError; }

private:
    bool Fail();

    int m_descriptor = -1;
    int m_lastError = 0;
};

// The Windows Sockets number of an errno value (10000 + the BSD number the Windows codes follow), so that
// messages and codes read as the effects tools expect; 0 stays 0, unknown values give 10000 + errno.
std::int32_t ToWinsockError(int errorNumber);

} // namespace Kestrum::OS
