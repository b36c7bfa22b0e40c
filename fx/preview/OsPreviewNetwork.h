#pragma once

#include "fx/runtime/PreviewNetwork.h"
#include "platform/os/OsSocket.h"

#include <cstdint>
#include <vector>

namespace Kestrum {

// The effects runtime's preview sockets over the OS layer's loopback TCP sockets. Used from the preview's
// network thread only.
class OsPreviewNetwork final : public Lumora::PreviewNetwork {
public:
    bool Listen(std::uint16_t port, std::uint32_t backlog, Socket& listener, std::int32_t& error) override;
    std::uint16_t GetLocalPort(Socket listener) override;
    Lumora::PreviewIo Accept(Socket listener, Socket& client, std::uint32_t& address, std::uint16_t& port,
                             std::int32_t& error) override;
    Lumora::PreviewIo Receive(Socket socket, void* buffer, std::uint32_t capacity, std::uint32_t& received,
                              std::int32_t& error) override;
    Lumora::PreviewIo Send(Socket socket, const void* bytes, std::uint32_t size, std::uint32_t& sent,
                           std::int32_t& error) override;
    bool Shutdown(Socket socket, std::int32_t& error) override;
    bool Close(Socket socket, std::int32_t& error) override;
    void NameThread(const char* name) override;

    // The IPv4 address (host order) a socket is bound to; 0 when unknown.
    std::uint32_t GetLocalAddress(Socket socket) const;

private:
    Socket Keep(OS::TcpSocket&& socket);
    OS::TcpSocket* Find(Socket socket);
    const OS::TcpSocket* Find(Socket socket) const;

    std::vector<OS::TcpSocket> m_sockets;
};

} // namespace Kestrum
