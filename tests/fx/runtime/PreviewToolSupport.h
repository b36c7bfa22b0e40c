#pragma once

// What the preview tests of the runtime and the engine share: the authoring tool's messages as bytes, a
// tool client on 127.0.0.1, and a watch over the calls the runtime makes from other threads.

#include "fx/runtime/Allocator.h"
#include "fx/runtime/Errors.h"
#include "fx/runtime/Preview.h"
#include "platform/os/OsSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Kestrum::FxTest {

using Bytes = std::vector<std::uint8_t>;

inline void PutBig(Bytes& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void PutLittle(Bytes& bytes, std::uint32_t value, int size = 4)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline std::uint32_t ReadBig(const Bytes& bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

// A message whose length word may differ from its payload's size.
inline Bytes Message(std::uint32_t type, const Bytes& payload, std::uint32_t length)
{
    Bytes message;
    PutBig(message, type);
    PutBig(message, length);
    message.insert(message.end(), payload.begin(), payload.end());
    return message;
}

inline Bytes Message(std::uint32_t type, const Bytes& payload = {})
{
    return Message(type, payload, static_cast<std::uint32_t>(payload.size()));
}

// The bank image to play from its start, the whole Fx at speed 1.0.
inline Bytes BankMessage(std::uint8_t identifier, bool keepPrevious, const Bytes& image)
{
    Bytes payload = {identifier, keepPrevious ? std::uint8_t(1) : std::uint8_t(0), 0, 0};
    PutLittle(payload, 0); // start time
    PutLittle(payload, 0); // play range: the whole Fx
    PutLittle(payload, 0);
    PutLittle(payload, 1, 2); // speed 1.0
    PutLittle(payload, 0, 2);
    payload.insert(payload.end(), image.begin(), image.end());
    return Message(Lumora::PreviewMessage::Bank, payload);
}

inline Bytes Handshake(std::uint32_t version)
{
    Bytes payload;
    PutLittle(payload, version);
    return Message(Lumora::PreviewMessage::Handshake, payload);
}

struct PreviewStatus {
    std::uint8_t identifier = 0;
    std::uint8_t state = 0;
    std::uint32_t milliseconds = 0;
};

// The authoring tool's end: a client on 127.0.0.1 that runs the service's main-thread update while it
// waits, for at most a few seconds.
class PreviewToolClient {
public:
    explicit PreviewToolClient(std::function<void()> update) : m_update(std::move(update)) {}

    bool ConnectToLoopback(std::uint16_t port) { return m_socket.ConnectToLoopback(port); }

    void Send(const Bytes& bytes)
    {
        std::size_t done = 0;
        for (int attempt = 0; done < bytes.size() && attempt < 10000; ++attempt) {
            std::size_t sent = 0;
            const OS::SocketResult result = m_socket.Send(bytes.data() + done, bytes.size() - done, sent);
            if (result == OS::SocketResult::Failed)
                return;
            done += sent;
            if (done < bytes.size())
                Pump();
        }
    }

    // Pumps until n bytes are in, or the connection closed, or time ran out; false unless n bytes are in.
    bool Await(std::size_t n)
    {
        for (int attempt = 0; attempt < 2500 && m_received.size() < n && !m_closed; ++attempt) {
            Pump();
            Drain();
        }
        return m_received.size() >= n;
    }

    bool AwaitClosed()
    {
        for (int attempt = 0; attempt < 2500 && !m_closed; ++attempt) {
            Pump();
            Drain();
        }
        return m_closed;
    }

    // Lets the service run a while and reports whether anything arrived.
    bool Quiet(int rounds = 20)
    {
        for (int i = 0; i < rounds; ++i) {
            Pump();
            Drain();
        }
        return m_received.empty();
    }

    Bytes Take(std::size_t n)
    {
        Bytes taken(m_received.begin(), m_received.begin() + static_cast<std::ptrdiff_t>(n));
        m_received.erase(m_received.begin(), m_received.begin() + static_cast<std::ptrdiff_t>(n));
        return taken;
    }

    // The next status message.
    PreviewStatus NextStatus()
    {
        PreviewStatus status;
        EXPECT_TRUE(Await(16));
        if (m_received.size() < 16)
            return status;
        const Bytes message = Take(16);
        EXPECT_EQ(ReadBig(message, 0), Lumora::PreviewMessage::Status);
        EXPECT_EQ(ReadBig(message, 4), 8u);
        status.identifier = message[8];
        status.state = message[9];
        status.milliseconds = ReadBig(message, 12);
        return status;
    }

    // The handshake at the current version; the reply carries it back.
    void ShakeHands()
    {
        Send(Handshake(Lumora::PreviewProtocolVersion));
        ASSERT_TRUE(Await(20));
        EXPECT_EQ(ReadBig(Take(20), 8), Lumora::PreviewProtocolVersion);
    }

    void Close() { m_socket.Close(); }
    bool IsClosed() const { return m_closed; }

private:
    void Pump()
    {
        m_update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    void Drain()
    {
        std::uint8_t buffer[4096];
        std::size_t count = 0;
        for (;;) {
            const OS::SocketResult result = m_socket.Receive(buffer, sizeof(buffer), count);
            if (result == OS::SocketResult::Done) {
                m_received.insert(m_received.end(), buffer, buffer + count);
                continue;
            }
            if (result != OS::SocketResult::WouldBlock)
                m_closed = true;
            return;
        }
    }

    std::function<void()> m_update;
    OS::TcpSocket m_socket;
    Bytes m_received;
    bool m_closed = false;
};

// Sits in front of the runtime's allocator and error handler for its lifetime, passing every call on and
// counting the calls that come from another thread than the one that made it.
class ThreadWatch : public Lumora::Allocator, public Lumora::ErrorHandler {
public:
    ThreadWatch() : m_allocator(Lumora::GetAllocator()), m_handler(Lumora::GetErrorHandler())
    {
        Lumora::SetAllocator(this);
        Lumora::SetErrorHandler(this);
    }
    ~ThreadWatch() override
    {
        Lumora::SetAllocator(m_allocator);
        Lumora::SetErrorHandler(m_handler);
    }
    ThreadWatch(const ThreadWatch&) = delete;
    ThreadWatch& operator=(const ThreadWatch&) = delete;

    void* Allocate(std::uint32_t size, std::int32_t tag) override
    {
        Check();
        if (tag == Lumora::AllocationTag::Preview)
            ++previewBlocks;
        return m_allocator->Allocate(size, tag);
    }
    void Free(void* block, std::int32_t tag) override
    {
        Check();
        m_allocator->Free(block, tag);
    }
    bool HandleError(const Lumora::ErrorInfo& error) override
    {
        Check();
        char buffer[512];
        error.GetMessage(buffer, sizeof(buffer));
        messages.emplace_back(buffer);
        return m_handler->HandleError(error);
    }

    std::atomic<int> foreignCalls{0};
    int previewBlocks = 0;
    std::vector<std::string> messages;

private:
    void Check()
    {
        if (std::this_thread::get_id() != m_owner)
            ++foreignCalls;
    }

    std::thread::id m_owner = std::this_thread::get_id();
    Lumora::Allocator* m_allocator;
    Lumora::ErrorHandler* m_handler;
};

} // namespace Kestrum::FxTest
