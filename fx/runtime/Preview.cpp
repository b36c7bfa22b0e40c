/*
 * Carries messages between one tool connection and a preview manager, split over two threads. The
 * network thread (RunNetwork, ServeClient) moves bytes between the socket and the shared buffers
 * under m_lock. On the main thread, Update drains the receive buffer through ProcessReceived,
 * which passes a message on to BeginPayload, TakePayload and HandleMessage. The handlers load
 * banks, replace or steer the instance, and queue replies in the send buffer. Start has to succeed
 * before Update does anything, and Stop joins the thread before it frees what both threads use.
 */
#include "fx/runtime/Preview.h"

#include "fx/runtime/Allocator.h"
#include "fx/runtime/Bank.h"
#include "fx/runtime/BankFormat.h"
#include "fx/runtime/Errors.h"
#include "fx/runtime/Manager.h"
#include "fx/runtime/PreviewNames.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

namespace Lumora {

namespace {

// Starting capacity in bytes; ProcessReceived replaces the buffer with a larger one when a message
// needs it.
constexpr std::uint32_t ReceiveBufferSize = 4096;
constexpr std::uint32_t SendBufferSize = 256;
constexpr float StatusInterval = 0.1f;
// The largest finite float, meaning that the range has no end: playback time does not reach it, so
// the end test in Update stays false.
constexpr float NoPlayEnd = 3.4028235e38f;

// Contexts of socket failures, as numbered in the exit code.
namespace SocketContext {
// The values double as indices into SocketContextNames, so 3 must stay the position of
// "BindListenSocket" there.
constexpr std::int32_t BindListenSocket = 3;
constexpr std::int32_t Accept = 6;
constexpr std::int32_t ShutdownConnection = 11;
constexpr std::int32_t CloseConnection = 13;
constexpr std::int32_t CloseListen = 14;
} // namespace SocketContext

// Indexed directly by the context number, without a range check, so entries may not be reordered
// or removed even where no constant above uses them.
constexpr const char* SocketContextNames[] = {
    "Startup",         "ListenAddress",      "CreateListenSocket", "BindListenSocket", "StartListen",
    "SetNonBlockListener", "Accept",         "ReadBytes",          "SendBytes",        "ShutdownConnect",
    "EchoIncomingPackets", "ShutdownConnection", "RecvOnShutdown", "CloseConnection",  "CloseListen",
    "SocketGuardClose",
};

struct SocketErrorText {
    std::int32_t number;
    const char* text;
};

// Must stay sorted by ascending number, because GetSocketErrorText does a binary search.
constexpr SocketErrorText SocketErrorTexts[] = {
    {0, "No error"},
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open sockets"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Net connection reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references, can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network system is unavailable"},
    {10092, "Winsock version out of range"},
    {10093, "WSAStartup not yet called"},
    {10101, "Graceful shutdown in progress"},
    {11001, "Host not found"},
    {11004, "No host data of that type was found"},
};

// Used for the message header. Bytes 4C 46 58 50 give 0x4C465850. The widening casts come before
// the shifts because a byte would otherwise be promoted to signed int and could overflow at 24
// bits.
std::uint32_t ReadBigEndian(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

void StoreBigEndian(std::uint8_t* bytes, std::uint32_t value)
{
    bytes[0] = static_cast<std::uint8_t>(value >> 24);
    bytes[1] = static_cast<std::uint8_t>(value >> 16);
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    bytes[3] = static_cast<std::uint8_t>(value);
}

// Used for payload fields, which have the opposite byte order to the header: E8 03 00 00 gives
// 1000.
std::uint32_t ReadLittleEndian(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

std::uint16_t ReadLittleEndian16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// The payload bytes a message of the type must carry at least, and where they go.
std::uint32_t GetMinimumPayload(std::uint32_t type)
{
    // A type not listed, including one this service does not know, may come with an empty payload.
    // The minimum for Bank also keeps the image size subtraction in BeginPayload from wrapping
    // below zero.
    switch (type) {
    case PreviewMessage::Handshake:
        return 4;
    case PreviewMessage::Bank:
        return PreviewBankHeaderSize;
    case PreviewMessage::Pause:
        return 1;
    case PreviewMessage::PlayRange:
        return 12;
    case PreviewMessage::Seek:
        return 4;
    default:
        return 0;
    }
}

// Paces both polling loops of the network thread; it also bounds how long they sleep before
// looking at the quit flag again.
void SleepTenMilliseconds()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

// A received bank image in a block of its own: the image's bytes follow the block's head, on a boundary
// aligned for every record kind a bank holds.
struct Preview::ImageBlock {
    ImageBlock* next = nullptr;
    std::uint32_t size = 0;

    // Rounds the head up to a multiple of 16: with 8-byte pointers, (8 + 4 + 15) / 16 * 16 = 16.
    // Head and image share one allocation, so freeing the block frees both.
    static constexpr std::uint32_t ImageOffset = (sizeof(ImageBlock*) + sizeof(std::uint32_t) + 15) / 16 * 16;
    // Adds in 64 bits so that a large image size cannot wrap the sum.
    static std::uint64_t BlockSize(std::uint32_t imageSize) { return ImageOffset + std::uint64_t(imageSize); }
    std::uint8_t* Image()
    {
        // The rounding above adds up the fields without padding, so this checks that the real head
        // does not reach into the image bytes.
        static_assert(sizeof(ImageBlock) <= ImageOffset);
        return reinterpret_cast<std::uint8_t*>(this) + ImageOffset;
    }
    const std::uint8_t* Image() const { return reinterpret_cast<const std::uint8_t*>(this) + ImageOffset; }
};

const char* GetSocketErrorText(std::int32_t errorNumber)
{
    // The search stops at the first row not below the number, which need not be a match: 10012
    // lands on the row for 10013 and therefore yields "unknown error".
    const auto* end = std::end(SocketErrorTexts);
    const auto* found = std::lower_bound(std::begin(SocketErrorTexts), end, errorNumber,
                                         [](const SocketErrorText& row, std::int32_t number) { return row.number < number; });
    return found != end && found->number == errorNumber ? found->text : "unknown error";
}

Preview::Preview(PreviewNetwork& network) : m_network(network) {}

Preview::~Preview()
{
    // A std::thread destroyed while joinable terminates the program, so the join must happen here
    // at the latest. Derived parts are already gone at this point, so this runs Preview's own
    // Stop, not an override.
    Stop();
}

void Preview::RaisePreviewError(std::int32_t code, std::int32_t number1, std::int32_t number2)
{
    ErrorInfo error;
    error.category = ErrorCategory::Preview;
    error.code = code;
    // Null when the error comes before the manager exists, as with the buffer allocations in
    // Start.
    error.manager = m_manager;
    error.number1 = number1;
    error.number2 = number2;
    RaiseError(error);
}

void Preview::RaiseOutOfMemory(std::uint32_t size)
{
    RaisePreviewError(ErrorCode::OutOfMemory, static_cast<std::int32_t>(size));
}

bool Preview::Start(std::uint16_t port)
{
    if (m_threadRunning)
        return true;
    if (!m_enabled)
        return false;
    // The network thread may have ended by itself after a failed Listen and still be joinable;
    // assigning a new thread to m_thread would then terminate the program.
    Stop();
    m_port = port;
    // Also clears the first socket error, which Stop deliberately carries over from the last run.
    m_shared = Shared();
    m_shared.receive = static_cast<std::uint8_t*>(AllocateMemory(ReceiveBufferSize, AllocationTag::Preview));
    m_shared.send = static_cast<std::uint8_t*>(AllocateMemory(SendBufferSize, AllocationTag::Preview));
    // Both allocations are tried before the check, so one of them may have succeeded; Stop
    // releases it. If both failed, the receive buffer's size is the one reported.
    if (m_shared.receive == nullptr || m_shared.send == nullptr) {
        RaiseOutOfMemory(m_shared.receive == nullptr ? ReceiveBufferSize : SendBufferSize);
        Stop();
        return false;
    }
    m_shared.receiveCapacity = ReceiveBufferSize;
    m_shared.sendCapacity = SendBufferSize;
    m_manager = CreateManager(AllocationTag::Preview);
    if (m_manager == nullptr) {
        Stop();
        return false;
    }
    // Set before the thread starts. Set afterwards, it could overwrite the false that RunNetwork
    // stores when listening fails at once, and the service would look alive with no thread behind
    // it.
    m_threadRunning = true;
    m_thread = std::thread([this] { RunNetwork(); });
    return true;
}

void Preview::Stop()
{
    if (m_thread.joinable()) {
        {
            // The lock covers only the flag and is released before the join: the network thread
            // needs it to read quit, so joining while holding it would deadlock.
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            m_shared.quit = true;
        }
        m_thread.join();
    }
    m_threadRunning = false;
    // From here the order matters: the instance goes before its manager, and the images go after
    // the manager, whose loaded banks still use their memory.
    m_instance.Reset();
    DestroyManager(m_manager);
    m_manager = nullptr;
    ResetParser();
    FreeAllImages();
    m_currentImage = nullptr;
    m_handshakeDone = false;
    m_parsedConnection = 0;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    FreeMemory(m_shared.receive, AllocationTag::Preview);
    FreeMemory(m_shared.send, AllocationTag::Preview);
    // The first error outlives the reset, so that a host can still read it after the service has
    // stopped; the next Start clears it.
    const std::uint32_t firstError = m_shared.firstError;
    m_shared = Shared();
    m_shared.firstError = firstError;
}

bool Preview::IsConnected() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_shared.connected;
}

std::uint16_t Preview::GetListeningPort() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_shared.listeningPort;
}

std::uint32_t Preview::GetFirstSocketError() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_shared.firstError;
}

// Network thread: no allocation, no error handler, no runtime call; failures go to the error output.
void Preview::ReportSocketFailure(std::int32_t context, std::int32_t error)
{
    char line[256];
    // Formatted into a stack buffer, which keeps the network thread free of runtime allocations;
    // snprintf cuts a longer line at 255 characters.
    std::snprintf(line, sizeof(line), "%s: %s (%d)", SocketContextNames[context], GetSocketErrorText(error), error);
    std::fprintf(stderr, "%s\n", line);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Later failures are printed but do not replace the first. Accept (6) failing with 10054 gives
    // 6 * 10000 + 54 = 60054.
    if (m_shared.firstError == 0)
        m_shared.firstError = static_cast<std::uint32_t>(context * 10000 + (error - 10000));
}

void Preview::CloseSocket(PreviewNetwork::Socket socket, std::int32_t context)
{
    std::int32_t error = 0;
    if (!m_network.Close(socket, error))
        ReportSocketFailure(context, error);
}

void Preview::RunNetwork()
{
    m_network.NameThread("Lumora::Preview");
    PreviewNetwork::Socket listener = PreviewNetwork::NoSocket;
    std::int32_t error = 0;
    // On failure the thread ends without a listener to close. The next Update sees m_threadRunning
    // false with a joinable thread and calls Stop to clean up on the main thread.
    if (!m_network.Listen(m_port, 1, listener, error)) {
        ReportSocketFailure(SocketContext::BindListenSocket, error);
        m_threadRunning = false;
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Asked back from the socket because m_port may be 0, in which case the system picked the
        // port.
        m_shared.listeningPort = m_network.GetLocalPort(listener);
    }
    for (;;) {
        {
            // Empties both buffers between clients, so that leftover bytes of one tool are not
            // parsed as, or sent to, the next.
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            m_shared.receiveFill = 0;
            m_shared.sendFill = 0;
        }
        PreviewNetwork::Socket client = PreviewNetwork::NoSocket;
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        bool quit = false;
        // Polls for a client, looking at quit before each attempt, so that Stop does not have to
        // wait for a tool to connect. A failed accept is reported and then tried again.
        for (;;) {
            {
                std::lock_guard<std::recursive_mutex> lock(m_lock);
                quit = m_shared.quit;
            }
            if (quit)
                break;
            const PreviewIo accepted = m_network.Accept(listener, client, address, port, error);
            if (accepted == PreviewIo::Done)
                break;
            if (accepted == PreviewIo::Failed)
                ReportSocketFailure(SocketContext::Accept, error);
            SleepTenMilliseconds();
        }
        if (quit)
            break;
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            m_shared.connected = true;
            // The first connection gets number 1 while m_parsedConnection starts at 0, so
            // ProcessReceived notices the first tool as well as a quick reconnect between two
            // frames.
            ++m_shared.connection;
            m_shared.clientAddress = address;
            m_shared.clientPort = port;
        }
        if (!ServeClient(client))
            break;
    }
    CloseSocket(listener, SocketContext::CloseListen);
    m_threadRunning = false;
}

// False when the service is to end (the client is closed by then).
bool Preview::ServeClient(PreviewNetwork::Socket client)
{
    std::int32_t error = 0;
    bool open = true;
    bool quit = false;
    while (open) {
        {
            // Held across Receive and Send because they work directly on the shared buffers, which
            // the main thread may replace. The calls therefore have to return promptly, with
            // WouldBlock when there is nothing to do.
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            // Leaves the loop with open still true, so the code below makes a last attempt to send
            // what is queued and shuts the connection down.
            if (m_shared.disconnect)
                break;
            // A full buffer waits for the main thread to take the bytes (a zero-byte read would look closed).
            if (m_shared.receiveFill < m_shared.receiveCapacity) {
                std::uint32_t received = 0;
                const PreviewIo result = m_network.Receive(client, m_shared.receive + m_shared.receiveFill,
                                                           m_shared.receiveCapacity - m_shared.receiveFill, received, error);
                // Any result other than Done or WouldBlock ends this client quietly; the service
                // then goes back to accepting.
                if (result == PreviewIo::Done)
                    m_shared.receiveFill += received;
                else if (result != PreviewIo::WouldBlock)
                    open = false;
            }
            quit = m_shared.quit;
            if (!quit && open && m_shared.sendFill > 0) {
                std::uint32_t sent = 0;
                const PreviewIo result = m_network.Send(client, m_shared.send, m_shared.sendFill, sent, error);
                if (result == PreviewIo::Done) {
                    // A send may take only part of the bytes: with 36 queued and 16 sent, the
                    // remaining 20 move to the front. The ranges can overlap, hence memmove.
                    std::memmove(m_shared.send, m_shared.send + sent, m_shared.sendFill - sent);
                    m_shared.sendFill -= sent;
                } else if (result != PreviewIo::WouldBlock) {
                    open = false;
                }
            }
        }
        if (quit)
            break;
        SleepTenMilliseconds();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // One attempt, with its result ignored. It gives a tool refused for its version a chance
        // to get the handshake reply queued just before the disconnect request.
        if (!quit && open && m_shared.sendFill > 0) {
            std::uint32_t sent = 0;
            m_network.Send(client, m_shared.send, m_shared.sendFill, sent, error);
        }
        m_shared.sendFill = 0;
        // Cleared here, once the request has been carried out; left set, it would drop the next
        // client at once.
        m_shared.disconnect = false;
        m_shared.connected = false;
        m_shared.clientAddress = 0;
        m_shared.clientPort = 0;
    }
    // Shutdown is skipped when the connection has already closed or failed.
    if (open && !m_network.Shutdown(client, error))
        ReportSocketFailure(SocketContext::ShutdownConnection, error);
    CloseSocket(client, SocketContext::CloseConnection);
    return !quit;
}

void Preview::Render(std::int32_t context)
{
    if (m_manager != nullptr)
        m_manager->Render(context);
}

void Preview::Update(float dt)
{
    // The thread ended by itself, so the rest of the service is torn down here, on the main
    // thread.
    if (!m_threadRunning) {
        if (m_thread.joinable())
            Stop();
        return;
    }
    ProcessReceived();
    if (m_manager == nullptr)
        return;
    const float step = dt * m_speed;
    const float before = m_instance.GetTime(false);
    bool endReached = false;
    // Shortens the frame that would cross the end of the range. With the end at 2.0, time 1.95 and
    // a step of 0.1, the manager advances by 0.05.
    if (m_playEnd >= before && m_playEnd <= before + step) {
        m_manager->Update(std::min(step, m_playEnd - before));
        // Checked again after the update, because the instance's time may not have moved as far as
        // the step.
        endReached = m_instance.GetTime(false) >= m_playEnd;
    } else {
        m_manager->Update(step);
    }
    const float after = m_instance.GetTime(false);
    // The time has jumped back to before the range's start, so the gap is skipped in a second
    // update: with the start at 1.0 and a time of 0.05 afterwards, it advances by another 0.95.
    if (m_playStart <= before && m_playStart > after)
        m_manager->Update(m_playStart - after);
    if (!m_instance.IsValid())
        return;
    // Plays the range again by creating a new instance, which moves to the start position by
    // itself.
    if (m_instance.IsFinished() || endReached) {
        CreatePreviewInstance();
        SendStatus();
    } else if (m_statusCountdown > 0.0f) {
        // Counts plain dt, not the scaled step, so the play speed does not change how often the
        // status goes out. It stays idle at zero until a SendStatus after the handshake starts it.
        m_statusCountdown -= dt;
        if (m_statusCountdown <= 0.0f)
            SendStatus();
    }
}

void Preview::RequestDisconnect()
{
    // Only raises the flag; the socket belongs to the network thread, which closes it on its next
    // pass. Callers hold m_lock, since they run inside ProcessReceived.
    m_shared.disconnect = true;
}

void Preview::ResetParser()
{
    // Frees an image that is only partly received or was not taken over; HandleBank clears the
    // pointer when it takes ownership.
    if (m_parser.image != nullptr)
        FreeMemory(m_parser.image, AllocationTag::Preview);
    m_parser = Parser();
}

void Preview::ProcessReceived()
{
    // Held for the whole parse, handlers included, so the network thread cannot touch the buffers
    // meanwhile.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A new tool starts with a handshake and a fresh parser, even when the previous one left mid-message.
    if (!m_shared.connected || m_shared.connection != m_parsedConnection) {
        m_handshakeDone = false;
        ResetParser();
        m_parsedConnection = m_shared.connection;
    }
    // Nothing more is read from a tool that is being disconnected.
    if (!m_shared.connected || m_shared.disconnect) {
        m_shared.receiveFill = 0;
        return;
    }
    std::uint32_t position = 0;
    // TCP keeps no message boundaries: a message may be spread over many frames, and one buffer
    // may hold several. The parser therefore keeps its progress in m_parser between calls.
    while (position < m_shared.receiveFill && !m_shared.disconnect) {
        if (m_parser.headerBytes < PreviewHeaderSize) {
            const std::uint32_t count = std::min(PreviewHeaderSize - m_parser.headerBytes, m_shared.receiveFill - position);
            std::memcpy(m_parser.header + m_parser.headerBytes, m_shared.receive + position, count);
            m_parser.headerBytes += count;
            position += count;
            if (m_parser.headerBytes < PreviewHeaderSize)
                break;
            if (!BeginPayload())
                break;
        } else {
            const std::uint32_t count = std::min(m_parser.length - m_parser.received, m_shared.receiveFill - position);
            TakePayload(m_shared.receive + position, count);
            position += count;
        }
        // Tested after the header step too, because a message with an empty payload, such as Stop,
        // is complete as soon as its header is.
        if (m_parser.received == m_parser.length) {
            HandleMessage();
            ResetParser();
        }
    }
    // The loop has consumed or given up the bytes, so nothing is carried over. This also lets the
    // buffer be swapped below without copying its contents.
    m_shared.receiveFill = 0;
    if (m_shared.disconnect) {
        ResetParser();
        return;
    }
    // A message larger than the buffer is taken in one piece next time.
    if (m_parser.headerBytes == PreviewHeaderSize) {
        const std::uint32_t whole = PreviewHeaderSize + m_parser.length;
        if (whole > m_shared.receiveCapacity) {
            // Adds a tenth as headroom: a payload of 100000 bytes makes 100008 with its header and
            // a buffer of 110008.
            const std::uint32_t size = whole + whole / 10;
            auto* larger = static_cast<std::uint8_t*>(AllocateMemory(size, AllocationTag::Preview));
            // Not fatal: the old buffer stays in use and the message keeps arriving in smaller
            // pieces.
            if (larger == nullptr) {
                RaiseOutOfMemory(size);
            } else {
                FreeMemory(m_shared.receive, AllocationTag::Preview);
                m_shared.receive = larger;
                m_shared.receiveCapacity = size;
            }
        }
    }
}

// The header is complete: checks the message's size and chooses where its payload goes. False when the
// connection is to close.
bool Preview::BeginPayload()
{
    m_parser.type = ReadBigEndian(m_parser.header);
    m_parser.length = ReadBigEndian(m_parser.header + 4);
    if (!m_handshakeDone && m_parser.type != PreviewMessage::Handshake) {
        RequestDisconnect();
        RaisePreviewError(ErrorCode::BadHandshake);
        return false;
    }
    // The header size is subtracted from the limit instead of added to the length, since a length
    // near the 32-bit maximum would wrap and pass.
    if (m_parser.length > MaxPreviewMessageSize - PreviewHeaderSize || m_parser.length < GetMinimumPayload(m_parser.type)) {
        RequestDisconnect();
        RaisePreviewError(ErrorCode::BadMessage, static_cast<std::int32_t>(m_parser.type),
                          static_cast<std::int32_t>(m_parser.length));
        return false;
    }
    switch (m_parser.type) {
    case PreviewMessage::Handshake:
        m_parser.destination = m_clientVersion;
        m_parser.destinationSize = sizeof(m_clientVersion);
        break;
    case PreviewMessage::Bank: {
        m_parser.destination = m_receivedBankHeader;
        m_parser.destinationSize = PreviewBankHeaderSize;
        const std::uint32_t imageSize = m_parser.length - PreviewBankHeaderSize;
        // The narrowing loses nothing, because the length check above keeps the image below 64
        // MiB.
        const auto blockSize = static_cast<std::uint32_t>(ImageBlock::BlockSize(imageSize));
        void* block = AllocateMemory(blockSize, AllocationTag::Preview);
        // The connection stays open. TakePayload still counts the image bytes while dropping them,
        // so the stream remains in step, and HandleBank then finds no image.
        if (block == nullptr) {
            RaiseOutOfMemory(blockSize);
        } else {
            m_parser.image = new (block) ImageBlock();
            m_parser.image->size = imageSize;
        }
        break;
    }
    case PreviewMessage::Pause:
        m_parser.destination = &m_pauseByte;
        m_parser.destinationSize = 1;
        break;
    case PreviewMessage::PlayRange:
        m_parser.destination = m_playRange;
        m_parser.destinationSize = sizeof(m_playRange);
        break;
    case PreviewMessage::Seek:
        m_parser.destination = m_seek;
        m_parser.destinationSize = sizeof(m_seek);
        break;
    // Messages without a destination, unknown types included, have their payload counted and
    // dropped.
    default:
        break;
    }
    return true;
}

// Payload bytes beyond their destination are dropped.
void Preview::TakePayload(const std::uint8_t* bytes, std::uint32_t count)
{
    // Position within the payload, kept from before the count is added. A first piece of 50 bytes
    // of a bank message puts 20 in the bank header and 30 at image offset 0; the next piece starts
    // at 50, which is image offset 30.
    std::uint32_t offset = m_parser.received;
    m_parser.received += count;
    if (offset < m_parser.destinationSize && m_parser.destination != nullptr) {
        const std::uint32_t taken = std::min(count, m_parser.destinationSize - offset);
        std::memcpy(m_parser.destination + offset, bytes, taken);
        bytes += taken;
        count -= taken;
        offset += taken;
    }
    if (m_parser.image != nullptr && count > 0 && offset >= PreviewBankHeaderSize)
        std::memcpy(m_parser.image->Image() + (offset - PreviewBankHeaderSize), bytes, count);
}

void Preview::HandleMessage()
{
    switch (m_parser.type) {
    case PreviewMessage::Handshake: {
        // Queued before the version is checked, so that a tool with another version can still
        // learn this one's.
        SendHandshakeReply();
        const std::uint32_t version = ReadLittleEndian(m_clientVersion);
        if (version == PreviewProtocolVersion) {
            m_handshakeDone = true;
        } else {
            RequestDisconnect();
            RaisePreviewError(ErrorCode::WrongVersion, static_cast<std::int32_t>(version),
                              static_cast<std::int32_t>(PreviewProtocolVersion));
        }
        // Returns instead of breaking, so a handshake is not followed by the status message that
        // the other types get.
        return;
    }
    case PreviewMessage::Bank:
        HandleBank();
        break;
    case PreviewMessage::Stop:
        if (m_instance.IsValid()) {
            // Reverses the setting made in CreatePreviewInstance, then runs the manager with a
            // zero step so that the stop is processed without time passing.
            m_instance.SetAutoDestroy(true);
            m_instance.Stop(true);
            m_manager->Update(0.0f);
        }
        break;
    case PreviewMessage::Pause:
        // Remembered even without an instance, because CreatePreviewInstance applies it to the
        // next one.
        m_paused = m_pauseByte != 0;
        if (!m_instance.IsValid())
            break;
        if (m_paused)
            m_instance.Pause();
        else
            m_instance.Play();
        break;
    case PreviewMessage::LeavePhase:
        m_instance.LeavePhase(false);
        break;
    case PreviewMessage::PlayRange: {
        m_speed = FixedToFloat(ReadLittleEndian16(m_playRange + 8), ReadLittleEndian16(m_playRange + 10));
        const float oldEnd = m_playEnd;
        SetPlayRange(ReadLittleEndian(m_playRange), ReadLittleEndian(m_playRange + 4));
        const float time = m_instance.GetTime(false);
        // Update restarts only when a step meets the end, so an instance that the new range leaves
        // behind its end must be restarted here. With no end before, a new end of 2.0 and a time
        // of 3.0, it starts over.
        if (m_instance.IsValid() && time > m_playEnd && time < oldEnd)
            CreatePreviewInstance();
        break;
    }
    case PreviewMessage::Seek:
        if (m_instance.IsValid() && !m_instance.IsFinished()) {
            // The instance is set playing for the seek, which works by advancing it, and paused
            // again afterwards if it was paused.
            const bool paused = m_instance.IsPaused();
            m_instance.Play();
            Seek(m_instance, static_cast<float>(ReadLittleEndian(m_seek)) * 0.001f);
            if (paused)
                m_instance.Pause();
        }
        break;
    default:
        break;
    }
    SendStatus();
}

void Preview::HandleBank()
{
    ImageBlock* block = m_parser.image;
    // Takes ownership away from the parser; otherwise the ResetParser that follows HandleMessage
    // would free an image that a bank is using.
    m_parser.image = nullptr;
    if (block == nullptr || m_manager == nullptr)
        return;
    const std::uint8_t* previous = m_currentImage;
    // Bank header bytes used here: 0 is echoed in the status, 1 keeps the previous bank loaded, 4
    // is the start time, 8 and 12 are the play range, all in milliseconds, and 16 to 19 hold the
    // play speed.
    const bool keepPrevious = m_receivedBankHeader[1] != 0;
    // The same checks as a bank read from disk, then the names the engine may open as files.
    bool loaded = false;
    // Must come before the name search, which gets no size and so relies on the image's structure
    // having been checked.
    if (Bank::ValidateImage(m_manager, block->Image(), block->size)) {
        if (const char* name = FindNameOutsideGameFolders(block->Image())) {
            ErrorInfo error;
            error.category = ErrorCategory::Preview;
            error.code = ErrorCode::NameOutsideGameFolders;
            error.manager = m_manager;
            error.text1 = Bank::GetNameFromImage(block->Image(), block->size);
            error.text2 = name;
            RaiseError(error);
        } else {
            if (!keepPrevious && previous != nullptr)
                m_manager->UnloadBank(static_cast<const void*>(previous));
            loaded = m_manager->LoadBank(block->Image(), block->size);
        }
    }
    // Reached when the image was invalid, named a file outside the game folders or failed to load;
    // no bank uses the block, so it is freed at once.
    if (!loaded) {
        FreeMemory(block, AllocationTag::Preview);
        return;
    }
    block->next = m_images;
    m_images = block;
    m_currentImage = block->Image();
    // Copied only after a successful load, so a refused bank does not overwrite the values
    // belonging to the current image.
    std::memcpy(m_currentBankHeader, m_receivedBankHeader, PreviewBankHeaderSize);
    // An image reloaded in place or unloaded is read no more; one of a bank still loaded stays.
    FreeUnloadedImages();
    // An instance that is still valid plays on with its present speed; the header's speed counts
    // only when a new one has to be created.
    if (!m_instance.IsValid()) {
        m_speed = FixedToFloat(ReadLittleEndian16(m_currentBankHeader + 16), ReadLittleEndian16(m_currentBankHeader + 18));
        CreatePreviewInstance();
    }
}

void Preview::FreeUnloadedImages()
{
    // Walks by the address of the link rather than the block, so removing the first block needs no
    // special case.
    ImageBlock** link = &m_images;
    while (ImageBlock* block = *link) {
        const void* const image = block->Image();
        if (image == m_currentImage || (m_manager != nullptr && m_manager->IsBankLoaded(image))) {
            link = &block->next;
            continue;
        }
        *link = block->next;
        FreeMemory(block, AllocationTag::Preview);
    }
}

void Preview::FreeAllImages()
{
    while (ImageBlock* block = m_images) {
        // The next pointer lives inside the block, so it has to be read before the block is freed.
        m_images = block->next;
        FreeMemory(block, AllocationTag::Preview);
    }
}

void Preview::SetPlayRange(std::uint32_t startMs, std::uint32_t endMs)
{
    const float start = static_cast<float>(startMs) * 0.001f;
    const float end = static_cast<float>(endMs) * 0.001f;
    // A range that is empty or reversed means the whole Fx: 500 and 2000 give 0.5 to 2.0 seconds,
    // while 0 and 0 give no limit.
    if (start < end) {
        m_playStart = start;
        m_playEnd = end;
    } else {
        m_playStart = 0.0f;
        m_playEnd = NoPlayEnd;
    }
}

void Preview::CreatePreviewInstance()
{
    if (m_manager == nullptr || m_currentImage == nullptr)
        return;
    // Previews the first Fx of the bank; an empty name leaves the present instance as it is.
    const char* fxName = m_manager->GetFxNameAt(static_cast<const void*>(m_currentImage), 0);
    if (fxName[0] == '\0')
        return;
    // Worked out before m_instance is replaced, since it compares the old instance with the one
    // about to be created.
    const bool sameFx = m_instance.IsValid() && m_instance.GetBankImage() == m_currentImage &&
                        std::strcmp(m_instance.GetName(), fxName) == 0;
    FxInstance created;
    CreateInstance(created, *m_manager, m_currentImage, fxName);
    m_instance = created;
    if (!m_instance.IsValid())
        return;
    // Keeps a finished instance around, so that Update can see that it finished and start it
    // again.
    m_instance.SetAutoDestroy(false);
    // A repeat of the same Fx keeps the range the tool has set and begins at its start. Another Fx
    // or bank takes its range and start time from the bank header instead.
    if (sameFx) {
        if (m_playStart > 0.0f)
            Seek(m_instance, m_playStart);
    } else {
        SetPlayRange(ReadLittleEndian(m_currentBankHeader + 8), ReadLittleEndian(m_currentBankHeader + 12));
        const std::uint32_t startMs = ReadLittleEndian(m_currentBankHeader + 4);
        if (startMs > 0)
            Seek(m_instance, static_cast<float>(startMs) * 0.001f);
    }
    if (m_paused)
        m_instance.Pause();
}

void Preview::Seek(FxInstance instance, float time)
{
    // An update can only move time forward, so an earlier target needs a restart. Going from 1.2
    // to 3.0 advances by 1.8; going from 1.2 to 0.5 restarts first and then advances to 0.5.
    if (instance.GetTime(true) > time) {
        instance.Stop(true);
        instance.Play();
    }
    // Saved and put back, so a seek leaves the instance's own repeat setting unchanged.
    const bool repeatsDisabled = instance.GetRepeatsDisabled();
    instance.SetRepeatsDisabled(true);
    instance.Update(time - instance.GetTime(true));
    instance.SetRepeatsDisabled(repeatsDisabled);
}

// Under the lock. Dropped when the send buffer has no room for it.
void Preview::SendMessage(const std::uint8_t* bytes, std::uint32_t size)
{
    // A message is queued whole or not at all, as a partial one would put the tool's parsing out
    // of step. The fill does not exceed the capacity, so the subtraction cannot wrap.
    if (m_shared.send == nullptr || m_shared.sendCapacity - m_shared.sendFill < size)
        return;
    std::memcpy(m_shared.send + m_shared.sendFill, bytes, size);
    m_shared.sendFill += size;
}

void Preview::SendHandshakeReply()
{
    std::uint8_t reply[20] = {};
    StoreBigEndian(reply, PreviewMessage::Handshake);
    // Counts the payload only: 20 bytes less the 8 of the header. The last three bytes stay zero.
    StoreBigEndian(reply + 4, 12);
    StoreBigEndian(reply + 8, PreviewProtocolVersion);
    StoreBigEndian(reply + 12, GetHandshakeValue());
    reply[16] = GetHandshakeFlag() ? 1 : 0;
    SendMessage(reply, sizeof(reply));
}

void Preview::SendStatus()
{
    if (!m_handshakeDone)
        return;
    std::uint8_t status[16] = {};
    StoreBigEndian(status, PreviewMessage::Status);
    StoreBigEndian(status + 4, 8);
    // The first byte of the current bank's header goes back to the tool, or 0 when no bank has
    // been loaded.
    status[8] = m_currentImage != nullptr ? m_currentBankHeader[0] : 0;
    std::uint8_t state = PreviewState::NoInstance;
    float time = 0.0f;
    if (m_instance.IsValid()) {
        state = m_instance.IsFinished() ? PreviewState::Finished
                : m_instance.IsPaused() ? PreviewState::Paused
                                        : PreviewState::Playing;
        time = m_instance.GetTime(false);
    }
    status[9] = state;
    const float milliseconds = time * 1000.0f;
    // Converting a float outside the target's range is undefined, so the value is clamped first.
    // 4294967040 is the largest float below 2^32 and equals 0xFFFFFF00; negative times and NaN
    // give 0.
    const std::uint32_t ms = milliseconds > 0.0f ? (milliseconds < 4294967040.0f ? static_cast<std::uint32_t>(milliseconds) : 0xFFFFFF00u) : 0;
    StoreBigEndian(status + 12, ms);
    {
        // Needed because Update calls this without the lock; when a message handler calls it, the
        // recursive mutex is simply taken a second time.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        SendMessage(status, sizeof(status));
    }
    // Restarts the interval after any status, including one sent in answer to a message or dropped
    // for lack of room.
    m_statusCountdown = StatusInterval;
}

} // namespace Lumora
