/*
 * Holds one descriptor per TcpSocket and turns the outcome of each system call into a bool or a
 * SocketResult. Listening and connecting share OpenLoopbackSocket, which differs only in the step
 * it is given; Accept fills a second TcpSocket with the new connection. A descriptor of -1 means
 * closed. Failures of these operations leave their errno in m_lastError, and a later success does
 * not clear it, so GetLastError is meaningful only right after a failure.
 */
#include "platform/os/OsSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace Kestrum::OS {

namespace {

bool IsWouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

bool MakeNonBlocking(int descriptor)
{
    // The present flags are read first so that adding O_NONBLOCK keeps the others.
    const int flags = fcntl(descriptor, F_GETFL, 0);
    return flags >= 0 && fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

sockaddr_in LoopbackAddress(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The call again while a signal interrupts it.
template <typename Call>
auto RetryOnInterrupt(Call call)
{
    auto result = call();
    while (result < 0 && errno == EINTR)
        result = call();
    return result;
}

// What a receive or send that returned an error means: WouldBlock while the buffer is empty or full, else
// Failed with errno kept as the socket's last error.
SocketResult TransferError(int& lastError)
{
    // errno must still be that of the failed transfer, so nothing may run between the call and
    // this test.
    if (IsWouldBlock(errno))
        return SocketResult::WouldBlock;
    lastError = errno;
    return SocketResult::Failed;
}

// A non-blocking stream socket on 127.0.0.1 that the step (bind and listen, or connect) made ready; -1 with
// the errno in error when any part fails, and nothing left open.
template <typename Step>
int OpenLoopbackSocket(std::uint16_t port, int& error, Step step)
{
    const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        error = errno;
        return -1;
    }
    const sockaddr_in address = LoopbackAddress(port);
    // The step runs while the descriptor still blocks, so connect waits for its outcome instead of
    // failing with EINPROGRESS. Non-blocking mode comes after it.
    if (!step(descriptor, reinterpret_cast<const sockaddr*>(&address)) || !MakeNonBlocking(descriptor)) {
        // Saved before close, which may overwrite errno.
        error = errno;
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// The socket's own IPv4 address; false when it has none.
bool GetLocalName(int descriptor, sockaddr_in& address)
{
    socklen_t length = sizeof(address);
    return descriptor >= 0 && getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

} // namespace

// The source is left at -1, so its destructor has nothing to close and the descriptor keeps a
// single owner.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_lastError(other.m_lastError)
{
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept
{
    // Without this test a self-move would close the socket's own descriptor.
    if (this != &other) {
        Close();
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_lastError = other.m_lastError;
    }
    return *this;
}

TcpSocket::~TcpSocket()
{
    Close();
}

bool TcpSocket::Fail()
{
    // Call it directly after the failing system call, before anything else can change errno.
    m_lastError = errno;
    return false;
}

bool TcpSocket::ListenOnLoopback(std::uint16_t port, std::uint32_t backlog)
{
    Close();
    m_descriptor = OpenLoopbackSocket(port, m_lastError, [backlog](int descriptor, const sockaddr* address) {
        // Lets a restarted listener bind its port again while connections of the earlier one
        // linger in TIME_WAIT.
        const int reuse = 1;
        setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        return bind(descriptor, address, sizeof(sockaddr_in)) == 0 &&
               listen(descriptor, static_cast<int>(backlog)) == 0;
    });
    return m_descriptor >= 0;
}

bool TcpSocket::ConnectToLoopback(std::uint16_t port)
{
    Close();
    m_descriptor = OpenLoopbackSocket(port, m_lastError, [](int descriptor, const sockaddr* address) {
        return RetryOnInterrupt([&] { return connect(descriptor, address, sizeof(sockaddr_in)); }) == 0;
    });
    return m_descriptor >= 0;
}

SocketResult TcpSocket::Accept(TcpSocket& client, std::uint32_t& address, std::uint16_t& port)
{
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    // On Linux an accepted socket does not inherit O_NONBLOCK from its listener, so both flags are
    // requested here, in the same call that creates the descriptor.
    const int descriptor = accept4(m_descriptor, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (descriptor < 0) {
        // An interrupted call, or a peer that gave up before being accepted, spoils only this
        // attempt. The listener still works, so the caller is told to try again.
        if (IsWouldBlock(errno) || errno == EINTR || errno == ECONNABORTED)
            return SocketResult::WouldBlock;
        Fail();
        return SocketResult::Failed;
    }
    // The client's former connection is closed only once a new one exists; on WouldBlock or
    // Failed, client, address and port stay as they were.
    client.Close();
    client.m_descriptor = descriptor;
    address = ntohl(peer.sin_addr.s_addr);
    port = ntohs(peer.sin_port);
    return SocketResult::Done;
}

SocketResult TcpSocket::Receive(void* buffer, std::size_t capacity, std::size_t& received)
{
    received = 0;
    const ssize_t count = RetryOnInterrupt([&] { return recv(m_descriptor, buffer, capacity, 0); });
    if (count < 0)
        return TransferError(m_lastError);
    // Zero bytes signal the peer's close only if there was room for data; with a capacity of 0 the
    // result is Done with nothing received.
    if (count == 0 && capacity > 0)
        return SocketResult::Closed;
    received = static_cast<std::size_t>(count);
    return SocketResult::Done;
}

SocketResult TcpSocket::Send(const void* bytes, std::size_t size, std::size_t& sent)
{
    sent = 0;
    const ssize_t count = RetryOnInterrupt([&] { return send(m_descriptor, bytes, size, MSG_NOSIGNAL); });
    if (count < 0)
        return TransferError(m_lastError);
    // May be less than size when the send buffer has little room: if 600 of 1000 bytes are taken,
    // the caller must send the other 400 itself.
    sent = static_cast<std::size_t>(count);
    return SocketResult::Done;
}

bool TcpSocket::Shutdown()
{
    if (shutdown(m_descriptor, SHUT_RDWR) != 0)
        return Fail();
    return true;
}

bool TcpSocket::Close()
{
    if (m_descriptor < 0)
        return true;
    // The member is cleared before close, so even a failed close is not repeated; by then the
    // number could belong to a descriptor opened by another thread.
    const int descriptor = std::exchange(m_descriptor, -1);
    if (close(descriptor) != 0)
        return Fail();
    return true;
}

std::uint16_t TcpSocket::GetLocalPort() const
{
    sockaddr_in address{};
    return GetLocalName(m_descriptor, address) ? ntohs(address.sin_port) : 0;
}

std::uint32_t TcpSocket::GetLocalAddress() const
{
    sockaddr_in address{};
    return GetLocalName(m_descriptor, address) ? ntohl(address.sin_addr.s_addr) : 0;
}

std::int32_t ToWinsockError(int errorNumber)
{
    // Linux errno values against the BSD numbering that the Windows codes are 10000 above.
    static const struct {
        int errorNumber;
        std::int32_t winsock;
    } table[] = {
        {EINTR, 10004}, {EBADF, 10009}, {EACCES, 10013}, {EFAULT, 10014}, {EINVAL, 10022},
        {EMFILE, 10024}, {EWOULDBLOCK, 10035}, {EINPROGRESS, 10036}, {EALREADY, 10037}, {ENOTSOCK, 10038},
        {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040}, {EPROTOTYPE, 10041}, {ENOPROTOOPT, 10042},
        {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045}, {EPFNOSUPPORT, 10046},
        {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048}, {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},
        {ENETUNREACH, 10051}, {ENETRESET, 10052}, {ECONNABORTED, 10053}, {ECONNRESET, 10054},
        {ENOBUFS, 10055}, {EISCONN, 10056}, {ENOTCONN, 10057}, {ESHUTDOWN, 10058}, {ETOOMANYREFS, 10059},
        {ETIMEDOUT, 10060}, {ECONNREFUSED, 10061}, {ELOOP, 10062}, {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064},
        {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066}, {EUSERS, 10068}, {EDQUOT, 10069}, {ESTALE, 10070},
        {EREMOTE, 10071},
    };
    if (errorNumber == 0)
        return 0;
    // For example, ECONNREFUSED is found in the table and gives 10061, whereas EPIPE (32) has no
    // row and falls through to 10032. EAGAIN needs no row of its own, as it equals EWOULDBLOCK on
    // Linux.
    for (const auto& row : table) {
        if (row.errorNumber == errorNumber)
            return row.winsock;
    }
    return 10000 + errorNumber;
}

} // namespace Kestrum::OS
