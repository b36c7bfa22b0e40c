#pragma once

#include <cstdint>

namespace Lumora {

// What a socket operation of the preview's network came to.
enum class PreviewIo {
    Done,
    // Nothing can be done now; try again later.
    WouldBlock,
    // The peer closed the connection.
    Closed,
    Failed,
};

// The TCP sockets the preview service needs, supplied by the host (the runtime itself uses the standard
// library only). Called from the service's network thread alone. Error numbers follow Windows Sockets
// (10000 and up), as the service's messages and exit code expect.
class PreviewNetwork {
public:
    using Socket = std::int32_t;
    static constexpr Socket NoSocket = -1;

    virtual ~PreviewNetwork() = default;

    // A non-blocking listener bound to the loopback address 127.0.0.1 only (port 0: the system chooses).
    virtual bool Listen(std::uint16_t port, std::uint32_t backlog, Socket& listener, std::int32_t& error) = 0;
    // The port a listener is bound to; 0 when unknown.
    virtual std::uint16_t GetLocalPort(Socket listener) = 0;
    // On Done: the accepted non-blocking connection and the peer's IPv4 address and port (host order).
    virtual PreviewIo Accept(Socket listener, Socket& client, std::uint32_t& address, std::uint16_t& port,
                             std::int32_t& error) = 0;
    virtual PreviewIo Receive(Socket socket, void* buffer, std::uint32_t capacity, std::uint32_t& received,
                              std::int32_t& error) = 0;
    virtual PreviewIo Send(Socket socket, const void* bytes, std::uint32_t size, std::uint32_t& sent,
                           std::int32_t& error) = 0;
    // Both directions.
    virtual bool Shutdown(Socket socket, std::int32_t& error) = 0;
    // Releases the socket whatever the result.
    virtual bool Close(Socket socket, std::int32_t& error) = 0;
    // Names the calling thread for debuggers, where the host can.
    virtual void NameThread(const char* name) = 0;
};

} // namespace Lumora
