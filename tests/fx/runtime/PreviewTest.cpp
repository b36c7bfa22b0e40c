#include "fx/preview/OsPreviewNetwork.h"
#include "fx/runtime/Preview.h"
#include "fx/runtime/PreviewNames.h"
#include "platform/os/OsSocket.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum {
namespace {

using Bytes = std::vector<std::uint8_t>;

void PutBig(Bytes& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutLittle(Bytes& bytes, std::uint32_t value, int size = 4)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t ReadBig(const Bytes& bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

Bytes Message(std::uint32_t type, const Bytes& payload, std::uint32_t length)
{
    Bytes message;
    PutBig(message, type);
    PutBig(message, length);
    message.insert(message.end(), payload.begin(), payload.end());
    return message;
}

Bytes Message(std::uint32_t type, const Bytes& payload = {})
{
    return Message(type, payload, static_cast<std::uint32_t>(payload.size()));
}

Bytes BankMessage(std::uint8_t identifier, bool keepPrevious, const Bytes& image)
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

Bytes Handshake(std::uint32_t version)
{
    Bytes payload;
    PutLittle(payload, version);
    return Message(Lumora::PreviewMessage::Handshake, payload);
}

struct Status {
    std::uint8_t identifier = 0;
    std::uint8_t state = 0;
    std::uint32_t milliseconds = 0;
};

// Creates previewed instances straight from the preview's manager, as a host without a scene would.
class TestPreview : public Lumora::Preview {
public:
    using Lumora::Preview::Preview;
    void CreateInstance(Lumora::FxInstance& instance, Lumora::Manager& manager, const void* bankImage,
                        const char* fxName) override
    {
        ++created;
        instance = manager.CreateFx(bankImage, fxName, nullptr);
    }
    std::uint32_t GetHandshakeValue() const override { return 0x01020304u; }
    bool GetHandshakeFlag() const override { return true; }

    int created = 0;
};

// The authoring tool's end: a client on 127.0.0.1 that drives the service's main-thread update while it
// waits, for at most a few seconds.
class ToolClient {
public:
    explicit ToolClient(Lumora::Preview& preview) : m_preview(preview) {}

    bool Connect() { return m_socket.ConnectToLoopback(m_preview.GetListeningPort()); }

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
    Status NextStatus()
    {
        Status status;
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

    void ShakeHands()
    {
        Send(Handshake(Lumora::PreviewProtocolVersion));
        ASSERT_TRUE(Await(20));
        Take(20);
    }

    void Close() { m_socket.Close(); }
    bool IsClosed() const { return m_closed; }

private:
    void Pump()
    {
        m_preview.Update(0.0f);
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

    Lumora::Preview& m_preview;
    OS::TcpSocket m_socket;
    Bytes m_received;
    bool m_closed = false;
};

// Counts every allocation, free and error that does not come from the thread that made it.
class ThreadWatch : public Lumora::Allocator, public Lumora::ErrorHandler {
public:
    ThreadWatch() : m_previousAllocator(Lumora::GetAllocator()), m_previousHandler(Lumora::GetErrorHandler())
    {
        Lumora::SetAllocator(this);
        Lumora::SetErrorHandler(this);
    }
    ~ThreadWatch() override
    {
        Lumora::SetAllocator(m_previousAllocator);
        Lumora::SetErrorHandler(m_previousHandler);
    }

    void* Allocate(std::uint32_t size, std::int32_t tag) override
    {
        Check();
        if (tag == Lumora::AllocationTag::Preview)
            ++previewBlocks;
        return m_system.Allocate(size, tag);
    }
    void Free(void* block, std::int32_t tag) override
    {
        Check();
        m_system.Free(block, tag);
    }
    bool HandleError(const Lumora::ErrorInfo& error) override
    {
        Check();
        char buffer[512];
        error.GetMessage(buffer, sizeof(buffer));
        messages.emplace_back(buffer);
        return true;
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
    Lumora::DefaultAllocator m_system;
    Lumora::Allocator* m_previousAllocator;
    Lumora::ErrorHandler* m_previousHandler;
};

constexpr const char* SparkBank = "bank Wire\ntype Spark { }\nfx Flash id 1 duration 2 { component Spark start 0 end 2 }";

class FxPreviewTest : public testing::Test {
protected:
    void StartService()
    {
        m_preview.SetEnabled(true);
        ASSERT_TRUE(m_preview.Start(0));
        for (int attempt = 0; attempt < 2500 && m_preview.GetListeningPort() == 0; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_NE(m_preview.GetListeningPort(), 0);
    }

    ThreadWatch m_watch;
    FxTest::CallLog m_log;
    FxTest::LoggingFactory m_spark{"Spark", m_log};
    OsPreviewNetwork m_network;
    TestPreview m_preview{m_network};
};

TEST_F(FxPreviewTest, ATestClientPushesABankAndSeesTheEffectPlay)
{
    StartService();
    ToolClient tool(m_preview);
    ASSERT_TRUE(tool.Connect());
    tool.Send(Handshake(10));
    ASSERT_TRUE(tool.Await(20));
    const Bytes reply = tool.Take(20);
    EXPECT_EQ(ReadBig(reply, 0), Lumora::PreviewMessage::Handshake);
    EXPECT_EQ(ReadBig(reply, 4), 12u);
    EXPECT_EQ(ReadBig(reply, 8), 10u);
    EXPECT_EQ(ReadBig(reply, 12), 0x01020304u);
    EXPECT_EQ(Bytes(reply.begin() + 16, reply.end()), (Bytes{1, 0, 0, 0}));
    EXPECT_TRUE(m_preview.IsConnected());

    // The bank arrives in three pieces, each taken by a separate update.
    const Bytes bank = BankMessage(7, false, FxTest::BuildImage(SparkBank));
    const std::size_t third = bank.size() / 3;
    tool.Send(Bytes(bank.begin(), bank.begin() + 5));
    EXPECT_TRUE(tool.Quiet(5));
    tool.Send(Bytes(bank.begin() + 5, bank.begin() + static_cast<std::ptrdiff_t>(third)));
    EXPECT_TRUE(tool.Quiet(5));
    tool.Send(Bytes(bank.begin() + static_cast<std::ptrdiff_t>(third), bank.end()));
    Status status = tool.NextStatus();
    EXPECT_EQ(status.identifier, 7);
    EXPECT_EQ(status.state, Lumora::PreviewState::Playing);
    EXPECT_EQ(status.milliseconds, 0u);
    EXPECT_EQ(m_preview.created, 1);
    ASSERT_TRUE(m_preview.GetInstance().IsValid());
    EXPECT_STREQ(m_preview.GetInstance().GetName(), "Flash");

    // The instance plays through the runtime: its component starts and runs; a status follows each tenth.
    m_preview.Update(0.25f);
    status = tool.NextStatus();
    EXPECT_EQ(status.state, Lumora::PreviewState::Playing);
    EXPECT_EQ(status.milliseconds, 250u);
    ASSERT_EQ(m_log.starts.size(), 1u);
    EXPECT_FALSE(m_log.updates.empty());

    // A pause byte sent with three more bytes than it needs: the byte counts, the rest is dropped.
    tool.Send(Message(Lumora::PreviewMessage::Pause, {1, 9, 9, 9}));
    status = tool.NextStatus();
    EXPECT_EQ(status.state, Lumora::PreviewState::Paused);
    m_preview.Update(0.25f);
    EXPECT_EQ(tool.NextStatus().milliseconds, 250u);

    Bytes seek;
    PutLittle(seek, 1500);
    tool.Send(Message(Lumora::PreviewMessage::Seek, seek));
    status = tool.NextStatus();
    EXPECT_EQ(status.state, Lumora::PreviewState::Paused);
    EXPECT_EQ(status.milliseconds, 1500u);

    tool.Send(Message(Lumora::PreviewMessage::Pause, {0}));
    EXPECT_EQ(tool.NextStatus().state, Lumora::PreviewState::Playing);
    tool.Send(Message(Lumora::PreviewMessage::Stop));
    EXPECT_EQ(tool.NextStatus().state, Lumora::PreviewState::NoInstance);

    // A second tool waits until the first one leaves.
    ToolClient second(m_preview);
    ASSERT_TRUE(second.Connect());
    second.Send(Handshake(10));
    EXPECT_TRUE(second.Quiet(30));
    tool.Close();
    EXPECT_TRUE(second.Await(20));

    m_preview.Stop();
    EXPECT_FALSE(m_preview.IsRunning());
    EXPECT_EQ(m_watch.foreignCalls, 0);
    EXPECT_GT(m_watch.previewBlocks, 0);
    EXPECT_TRUE(m_watch.messages.empty()) << m_watch.messages.front();
}

TEST_F(FxPreviewTest, FailedHandshakesCloseTheConnection)
{
    StartService();
    struct Case {
        const char* name;
        Bytes message;
        std::size_t reply;
        const char* error;
    };
    const Case cases[] = {
        {"another tag", Message(0x12345678u, {10, 0, 0, 0}), 0, "Unrecognizable handshake when connecting to Preview system."},
        {"a command first", Message(Lumora::PreviewMessage::Stop), 0, "Unrecognizable handshake when connecting to Preview system."},
        {"version 9", Handshake(9), 20, "Attempted connection to Preview system using version 9.  System is currently at version 10."},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        m_watch.messages.clear();
        ToolClient tool(m_preview);
        ASSERT_TRUE(tool.Connect());
        tool.Send(entry.message);
        EXPECT_TRUE(tool.AwaitClosed());
        if (entry.reply > 0) {
            EXPECT_TRUE(tool.Await(entry.reply));
        }
        ASSERT_EQ(m_watch.messages.size(), 1u);
        EXPECT_EQ(m_watch.messages[0], entry.error);
    }
}

TEST_F(FxPreviewTest, MalformedMessagesCloseTheConnectionWithoutHarm)
{
    StartService();
    Bytes corrupt = FxTest::BuildImage(SparkBank);
    corrupt[0] = 'X';
    // The Fx's component records said to lie past the end of the image.
    Bytes pastEnd = FxTest::BuildImage(SparkBank);
    FxTest::PutWord(pastEnd, FxTest::WordAt(pastEnd, Lumora::BankLayout::HeaderFirstFxDefinition) + Lumora::BankLayout::FxFirstComponent,
                    0xFFFFFF00u);
    struct Case {
        const char* name;
        Bytes message;
        bool closes;
        const char* error;
    };
    const Case cases[] = {
        {"longer than 64 MiB", Message(Lumora::PreviewMessage::Bank, {}, (64u << 20) - 7), true,
         "Preview message of type 0xFF00FF00 with 67108857 payload bytes refused; the connection is closed."},
        {"longest length word", Message(0x00000001u, {}, 0xFFFFFFFFu), true,
         "Preview message of type 0x00000001 with 4294967295 payload bytes refused; the connection is closed."},
        {"bank shorter than its header", Message(Lumora::PreviewMessage::Bank, Bytes(19, 0)), true,
         "Preview message of type 0xFF00FF00 with 19 payload bytes refused; the connection is closed."},
        {"pause without its byte", Message(Lumora::PreviewMessage::Pause), true,
         "Preview message of type 0xFF00FF02 with 0 payload bytes refused; the connection is closed."},
        {"short play range", Message(Lumora::PreviewMessage::PlayRange, Bytes(11, 0)), true,
         "Preview message of type 0xFF00FF04 with 11 payload bytes refused; the connection is closed."},
        {"short seek", Message(Lumora::PreviewMessage::Seek, Bytes(3, 0)), true,
         "Preview message of type 0xFF00FF05 with 3 payload bytes refused; the connection is closed."},
        {"unknown type", Message(0x00ABCDEFu, Bytes(5, 1)), false, nullptr},
        {"bank that fails validation", BankMessage(3, false, corrupt), false,
         "Attempted to load Bank with a type id of 0x6b427858, expected 0x6b427846."},
        {"bank pointing past its end", BankMessage(3, false, pastEnd), false,
         "Attempted to read past end of file when loading a Bank."},
        {"play without an instance", Message(Lumora::PreviewMessage::Pause, {0}), false, nullptr},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        m_watch.messages.clear();
        ToolClient tool(m_preview);
        ASSERT_TRUE(tool.Connect());
        tool.ShakeHands();
        tool.Send(entry.message);
        if (entry.closes) {
            EXPECT_TRUE(tool.AwaitClosed());
        } else {
            const Status status = tool.NextStatus();
            EXPECT_EQ(status.state, Lumora::PreviewState::NoInstance);
            EXPECT_FALSE(tool.IsClosed());
        }
        if (entry.error != nullptr) {
            ASSERT_FALSE(m_watch.messages.empty());
            EXPECT_EQ(m_watch.messages.back(), entry.error);
        } else {
            EXPECT_TRUE(m_watch.messages.empty());
        }
        EXPECT_TRUE(m_preview.IsRunning());
        EXPECT_EQ(m_preview.GetManager()->GetBankCount(), 0u);
    }
    // A tool that leaves in the middle of a message: the next one starts afresh.
    {
        ToolClient leaving(m_preview);
        ASSERT_TRUE(leaving.Connect());
        leaving.ShakeHands();
        const Bytes bank = BankMessage(5, false, FxTest::BuildImage(SparkBank));
        leaving.Send(Bytes(bank.begin(), bank.begin() + 40));
        EXPECT_TRUE(leaving.Quiet(5));
    }
    // The service is unharmed: the next tool previews as usual.
    ToolClient tool(m_preview);
    ASSERT_TRUE(tool.Connect());
    tool.ShakeHands();
    tool.Send(BankMessage(1, false, FxTest::BuildImage(SparkBank)));
    EXPECT_EQ(tool.NextStatus().state, Lumora::PreviewState::Playing);
    EXPECT_EQ(m_watch.foreignCalls, 0);
}

Bytes PlayRange(std::uint32_t startMs, std::uint32_t endMs, std::uint16_t speed, std::uint16_t fraction)
{
    Bytes payload;
    PutLittle(payload, startMs);
    PutLittle(payload, endMs);
    PutLittle(payload, speed, 2);
    PutLittle(payload, fraction, 2);
    return Message(Lumora::PreviewMessage::PlayRange, payload);
}

TEST_F(FxPreviewTest, PlayRangeAndSpeedDriveTheInstanceAndAFullSendBufferDropsStatuses)
{
    StartService();
    ToolClient tool(m_preview);
    ASSERT_TRUE(tool.Connect());
    tool.ShakeHands();
    tool.Send(BankMessage(1, false, FxTest::BuildImage(SparkBank)));
    tool.NextStatus();

    // From 0.5 s to 1.5 s at 1.5 times the speed: reaching the end starts the Fx again at the range's start.
    tool.Send(PlayRange(500, 1500, 1, 0x8000));
    EXPECT_EQ(tool.NextStatus().milliseconds, 0u);
    m_preview.Update(0.4f);
    EXPECT_EQ(tool.NextStatus().milliseconds, 600u);
    m_preview.Update(0.8f);
    Status status = tool.NextStatus();
    EXPECT_EQ(status.state, Lumora::PreviewState::Playing);
    EXPECT_EQ(status.milliseconds, 500u);
    EXPECT_EQ(m_preview.created, 2);

    // A range whose start is not below its end plays the whole Fx, which starts over once finished.
    tool.Send(PlayRange(1500, 1500, 1, 0));
    tool.NextStatus();
    m_preview.Update(1.25f);
    EXPECT_EQ(tool.NextStatus().milliseconds, 1750u);
    m_preview.Update(0.5f);
    status = tool.NextStatus();
    EXPECT_EQ(status.milliseconds, 0u);
    EXPECT_EQ(m_preview.created, 3);

    // Twenty commands in one piece: sixteen statuses fill the 256-byte send buffer, the rest are dropped.
    Bytes burst;
    for (int i = 0; i < 20; ++i) {
        const Bytes leave = Message(Lumora::PreviewMessage::LeavePhase);
        burst.insert(burst.end(), leave.begin(), leave.end());
    }
    tool.Send(burst);
    ASSERT_TRUE(tool.Await(256));
    tool.Take(256);
    EXPECT_TRUE(tool.Quiet(20));
    m_preview.Update(0.1f);
    tool.NextStatus();
    EXPECT_EQ(m_watch.foreignCalls, 0);
}

TEST_F(FxPreviewTest, ABankLargerThanTheReceiveBufferArrivesWhileTheGameIsBusy)
{
    StartService();
    ToolClient tool(m_preview);
    ASSERT_TRUE(tool.Connect());
    tool.ShakeHands();
    std::string description = "bank Big\ntype Spark { }\n";
    for (int i = 0; i < 200; ++i)
        description += "fx Flash" + std::to_string(1000 + i) + " id " + std::to_string(i + 1) +
                       " duration 2 { component Spark start 0 end 2 }\n";
    const Bytes bank = BankMessage(9, false, FxTest::BuildImage(description));
    ASSERT_GT(bank.size(), 3u * 4096u);
    // Sent whole while the game does not update: the service's buffer fills and waits for the game.
    tool.Send(bank);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Status status = tool.NextStatus();
    EXPECT_EQ(status.identifier, 9);
    EXPECT_EQ(status.state, Lumora::PreviewState::Playing);
    EXPECT_STREQ(m_preview.GetInstance().GetName(), "Flash1000");
    EXPECT_EQ(m_preview.GetManager()->GetFxCount("Big"), 200u);
    EXPECT_TRUE(m_watch.messages.empty()) << m_watch.messages.front();
}

TEST_F(FxPreviewTest, NamesOutsideTheGameFoldersAreRefused)
{
    StartService();
    ToolClient tool(m_preview);
    ASSERT_TRUE(tool.Connect());
    tool.ShakeHands();
    const Bytes image = FxTest::BuildImage(R"(
        bank Sneaky
        type Spark { property Texture String default "Effects\\Spark.dds" }
        fx Flash id 1 duration 2 { component Spark start 0 end 2 { override Texture "..\\..\\..\\home\\secrets.txt" } }
    )");
    tool.Send(BankMessage(2, false, image));
    EXPECT_EQ(tool.NextStatus().state, Lumora::PreviewState::NoInstance);
    ASSERT_EQ(m_watch.messages.size(), 1u);
    EXPECT_EQ(m_watch.messages[0],
              "Preview bank \"Sneaky\" refused: \"..\\..\\..\\home\\secrets.txt\" names a file outside the game folders.");
    EXPECT_EQ(m_preview.GetManager()->GetBankCount(), 0u);
}

TEST_F(FxPreviewTest, KeptBanksStayReadableAndAReloadReplacesTheImage)
{
    StartService();
    ToolClient tool(m_preview);
    ASSERT_TRUE(tool.Connect());
    tool.ShakeHands();
    const auto bank = [](const char* name, const char* duration) {
        return FxTest::BuildImage(std::string("bank ") + name + "\ntype Spark { }\nfx Flash id 1 duration " + duration +
                                  " { component Spark start 0 end 2 }");
    };
    tool.Send(BankMessage(1, false, bank("First", "2")));
    EXPECT_EQ(tool.NextStatus().state, Lumora::PreviewState::Playing);
    tool.Send(BankMessage(2, true, bank("Second", "2")));
    EXPECT_EQ(tool.NextStatus().identifier, 2);
    // The first bank's instance runs on and is reloaded in place with a longer duration.
    m_preview.Update(0.5f);
    tool.NextStatus();
    tool.Send(BankMessage(3, true, bank("First", "4")));
    tool.NextStatus();
    Lumora::Manager& manager = *m_preview.GetManager();
    EXPECT_EQ(manager.GetBankCount(), 2u);
    ASSERT_TRUE(m_preview.GetInstance().IsValid());
    EXPECT_STREQ(m_preview.GetInstance().GetBankName(), "First");
    EXPECT_FLOAT_EQ(m_preview.GetInstance().GetDuration(), 4.0f);
    EXPECT_FLOAT_EQ(m_preview.GetInstance().GetTime(), 1.0f);
    EXPECT_EQ(m_preview.created, 1);
    // Both banks still read their images (the sanitizer build would see a freed one).
    for (const char* name : {"First", "Second"}) {
        Lumora::FxInstance instance = manager.CreateFx(name, "Flash", nullptr);
        EXPECT_TRUE(instance.IsValid()) << name;
        instance.Destroy();
    }
    // Without keeping, the previous bank goes before the new one is loaded.
    tool.Send(BankMessage(4, false, bank("Third", "2")));
    EXPECT_EQ(tool.NextStatus().identifier, 4);
    EXPECT_EQ(manager.GetBankCount(), 2u);
    EXPECT_FALSE(manager.IsBankLoaded("First"));
    EXPECT_TRUE(m_watch.messages.empty()) << m_watch.messages.front();
}

TEST_F(FxPreviewTest, TheServiceIsOffUntilEnabledAndListensOnTheLoopbackAddressOnly)
{
    EXPECT_FALSE(m_preview.IsEnabled());
    EXPECT_FALSE(m_preview.Start(0));
    EXPECT_FALSE(m_preview.IsRunning());
    EXPECT_EQ(m_preview.GetManager(), nullptr);
    m_preview.Update(0.1f);
    EXPECT_EQ(m_preview.GetListeningPort(), 0);

    OsPreviewNetwork network;
    Lumora::PreviewNetwork::Socket listener = Lumora::PreviewNetwork::NoSocket;
    std::int32_t error = 0;
    ASSERT_TRUE(network.Listen(0, 1, listener, error));
    EXPECT_EQ(network.GetLocalAddress(listener), 0x7F000001u);

    // A port already taken ends the service with the bind context in its exit code.
    m_preview.SetEnabled(true);
    ASSERT_TRUE(m_preview.Start(network.GetLocalPort(listener)));
    for (int attempt = 0; attempt < 2500 && m_preview.IsRunning(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(m_preview.IsRunning());
    m_preview.Update(0.0f);
    EXPECT_EQ(m_preview.GetManager(), nullptr);
    EXPECT_EQ(m_preview.GetFirstSocketError(), 30048u);
    EXPECT_EQ(m_watch.foreignCalls, 0);
    network.Close(listener, error);
}

TEST(FxPreviewNames, OnlyNamesInsideTheGameFoldersPass)
{
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"Effects\\Spark.dds", true},
        {"Effects/Sub/../Spark.dds", true},
        {".\\Spark.dds", true},
        {"just a caption", true},
        {"..\\Spark.dds", false},
        {"Effects\\..\\..\\Spark.dds", false},
        {"\\etc\\passwd", false},
        {"/etc/passwd", false},
        {"C:\\Windows\\win.ini", false},
        {"C:\\Project\\Data\\Content\\UI\\Menu.gfx", true},
        {"D:/work/data/CONTENT/ui/menu.gfx", true},
        {"C:\\Project\\Data\\Content\\..\\..\\x", false},
        {"MyData\\Content\\..\\..\\x", true},
        {"MyData\\Content\\..\\..\\..\\x", false},
    };
    for (const auto& [name, inside] : cases)
        EXPECT_EQ(Lumora::IsNameInsideGameFolders(name), inside) << name;
}

TEST(FxPreviewSocketErrors, TextsAreFoundByNumber)
{
    EXPECT_STREQ(Lumora::GetSocketErrorText(0), "No error");
    EXPECT_STREQ(Lumora::GetSocketErrorText(10048), "Address already in use");
    EXPECT_STREQ(Lumora::GetSocketErrorText(11004), "No host data of that type was found");
    EXPECT_STREQ(Lumora::GetSocketErrorText(10003), "unknown error");
    EXPECT_STREQ(Lumora::GetSocketErrorText(-1), "unknown error");
}

} // namespace
} // namespace Kestrum
