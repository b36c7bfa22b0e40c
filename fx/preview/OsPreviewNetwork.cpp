/*
 * Gives the preview integer handles for OS sockets, each handle being an index into a vector.
 * Listen and Accept store a new socket and hand out its index; later calls look the index up with
 * Find, act on the socket and translate the outcome for the runtime. Closing a socket frees its
 * slot for reuse, so a handle must not be used after its Close. No lock guards the vector, so the
 * calls have to stay on one thread.
 */
#include "fx/preview/OsPreviewNetwork.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>

namespace Kestrum {

namespace {

Lumora::PreviewIo ToPreviewIo(OS::SocketResult result)
{
    switch (result) {
    case OS::SocketResult::Done:
        return Lumora::PreviewIo::Done;
    case OS::SocketResult::WouldBlock:
        return Lumora::PreviewIo::WouldBlock;
    case OS::SocketResult::Closed:
        return Lumora::PreviewIo::Closed;
    // Any result not named above counts as a failure.
    default:
        return Lumora::PreviewIo::Failed;
    }
}

} // namespace

OsPreviewNetwork::Socket OsPreviewNetwork::Keep(OS::TcpSocket&& socket)
{
    // The first closed slot is reused, and slots are never erased, so the indexes of open sockets
    // stay valid. With 0, 1 and 2 stored and 1 closed, the next socket gets 1 and the one after it
    // gets 3.
    for (std::size_t i = 0; i < m_sockets.size(); ++i) {
        if (!m_sockets[i].IsOpen()) {
            m_sockets[i] = std::move(socket);
            return static_cast<Socket>(i);
        }
    }
    m_sockets.push_back(std::move(socket));
    return static_cast<Socket>(m_sockets.size() - 1);
}

OS::TcpSocket* OsPreviewNetwork::Find(Socket socket)
{
    // Negative, out-of-range and closed handles all give null, which the socket operations report
    // as EBADF. The returned pointer lasts only until Keep next grows the vector.
    if (socket < 0 || static_cast<std::size_t>(socket) >= m_sockets.size() || !m_sockets[std::size_t(socket)].IsOpen())
        return nullptr;
    return &m_sockets[std::size_t(socket)];
}

const OS::TcpSocket* OsPreviewNetwork::Find(Socket socket) const
{
    // Dropping const only shares the lookup; the other overload changes nothing.
    return const_cast<OsPreviewNetwork*>(this)->Find(socket);
}

bool OsPreviewNetwork::Listen(std::uint16_t port, std::uint32_t backlog, Socket& listener, std::int32_t& error)
{
    OS::TcpSocket socket;
    if (!socket.ListenOnLoopback(port, backlog)) {
        // Errors leave this class in Winsock numbering. On failure the listener argument is left
        // untouched and no slot is taken.
        error = OS::ToWinsockError(socket.GetLastError());
        return false;
    }
    listener = Keep(std::move(socket));
    return true;
}

std::uint16_t OsPreviewNetwork::GetLocalPort(Socket listener)
{
    const OS::TcpSocket* socket = Find(listener);
    return socket != nullptr ? socket->GetLocalPort() : 0;
}

std::uint32_t OsPreviewNetwork::GetLocalAddress(Socket socket) const
{
    const OS::TcpSocket* found = Find(socket);
    return found != nullptr ? found->GetLocalAddress() : 0;
}

Lumora::PreviewIo OsPreviewNetwork::Accept(Socket listener, Socket& client, std::uint32_t& address, std::uint16_t& port,
                                           std::int32_t& error)
{
    OS::TcpSocket* socket = Find(listener);
    if (socket == nullptr) {
        error = OS::ToWinsockError(EBADF);
        return Lumora::PreviewIo::Failed;
    }
    OS::TcpSocket accepted;
    const OS::SocketResult result = socket->Accept(accepted, address, port);
    // The error is written only for a real failure. After WouldBlock or Closed it keeps the
    // caller's old value, so the returned status must be checked first.
    if (result == OS::SocketResult::Failed)
        error = OS::ToWinsockError(socket->GetLastError());
    // Keep may move the vector's elements and leave the listener pointer dangling, so it runs
    // after the last use of that pointer.
    if (result == OS::SocketResult::Done)
        client = Keep(std::move(accepted));
    return ToPreviewIo(result);
}

Lumora::PreviewIo OsPreviewNetwork::Receive(Socket socket, void* buffer, std::uint32_t capacity, std::uint32_t& received,
                                            std::int32_t& error)
{
    // Cleared first, so a bad handle also reports zero bytes.
    received = 0;
    OS::TcpSocket* found = Find(socket);
    if (found == nullptr) {
        error = OS::ToWinsockError(EBADF);
        return Lumora::PreviewIo::Failed;
    }
    std::size_t count = 0;
    const OS::SocketResult result = found->Receive(buffer, capacity, count);
    received = static_cast<std::uint32_t>(count);
    if (result == OS::SocketResult::Failed)
        error = OS::ToWinsockError(found->GetLastError());
    return ToPreviewIo(result);
}

Lumora::PreviewIo OsPreviewNetwork::Send(Socket socket, const void* bytes, std::uint32_t size, std::uint32_t& sent,
                                         std::int32_t& error)
{
    sent = 0;
    OS::TcpSocket* found = Find(socket);
    if (found == nullptr) {
        error = OS::ToWinsockError(EBADF);
        return Lumora::PreviewIo::Failed;
    }
    std::size_t count = 0;
    const OS::SocketResult result = found->Send(bytes, size, count);
    sent = static_cast<std::uint32_t>(count);
    if (result == OS::SocketResult::Failed)
        error = OS::ToWinsockError(found->GetLastError());
    return ToPreviewIo(result);
}

bool OsPreviewNetwork::Shutdown(Socket socket, std::int32_t& error)
{
    OS::TcpSocket* found = Find(socket);
    if (found == nullptr || !found->Shutdown()) {
        // EBADF stands in when there is no socket to ask for its last error.
        error = OS::ToWinsockError(found != nullptr ? found->GetLastError() : EBADF);
        return false;
    }
    return true;
}

bool OsPreviewNetwork::Close(Socket socket, std::int32_t& error)
{
    OS::TcpSocket* found = Find(socket);
    if (found == nullptr || !found->Close()) {
        error = OS::ToWinsockError(found != nullptr ? found->GetLastError() : EBADF);
        return false;
    }
    return true;
}

void OsPreviewNetwork::NameThread(const char* name)
{
    // Linux keeps 15 characters of a thread name.
    char shortName[16] = {};
    // Copies at most 15 characters; the zeroed array supplies the terminator that strncpy omits
    // for longer names. pthread_setname_np refuses a longer name instead of cutting it. The name
    // goes to the calling thread, so the thread to be named must make this call itself.
    std::strncpy(shortName, name, sizeof(shortName) - 1);
    pthread_setname_np(pthread_self(), shortName);
}

} // namespace Kestrum
