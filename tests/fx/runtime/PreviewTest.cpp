/*
 * Runs the preview service against a test client over a real loopback socket, from the handshake
 * through pushed banks and playback commands to the statuses sent back. The service has to be
 * enabled, started and listening before a client connects, and the client has to shake hands
 * before any other message. While a client waits it calls the service's Update with a zero step,
 * so messages are handled but playback time moves only when a test passes a step itself. Two plain
 * tests at the end check file names and socket error texts without a connection.
 */
#include "fx/preview/OsPreviewNetwork.h"
#include "fx/runtime/Preview.h"
#include "fx/runtime/PreviewNames.h"
#include "platform/os/OsSocket.h"
#include "tests/fx/runtime/FxTestSupport.h"
#include "tests/fx/runtime/PreviewToolSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum {
namespace {

using FxTest::BankMessage;
using FxTest::Bytes;
using FxTest::Handshake;
using FxTest::Message;
using FxTest::PutLittle;
using FxTest::ReadBig;
using FxTest::ThreadWatch;
using Status = FxTest::PreviewStatus;

// Creates previewed instances straight from the preview's manager, as a host without a scene would.
class TestPreview : public Lumora::Preview {
public:
    using Lumora::Preview::Preview;
    // Assigning to the caller's handle makes a copy, which holds the instance for the preview. The
    // count also rises when the service starts an Fx over, and tests use it to tell a restart from
    // an instance that runs on.
    void CreateInstance(Lumora::FxInstance& instance, Lumora::Manager& manager, const void* bankImage,
                        const char* fxName) override
    {
        ++created;
        instance = manager.CreateFx(bankImage, fxName, nullptr);
    }
    // Four different bytes, so a value sent in the wrong byte order would show in the reply.
    std::uint32_t GetHandshakeValue() const override { return 0x01020304u; }
    bool GetHandshakeFlag() const override { return true; }

    int created = 0;
};

// The authoring tool's end, driving the service's main-thread update while it waits.
class ToolClient : public FxTest::PreviewToolClient {
public:
    // The client calls this while it waits for data. The zero step lets the service handle
    // messages without moving the played instance, which keeps the millisecond checks exact.
    explicit ToolClient(Lumora::Preview& preview)
        : PreviewToolClient([&preview] { preview.Update(0.0f); })
        , m_preview(preview)
    {
    }

    bool Connect() { return ConnectToLoopback(m_preview.GetListeningPort()); }

private:
    Lumora::Preview& m_preview;
};

// The type name matches the fixture's factory, so the Fx gets a logging component, active for the
// whole 2 seconds.
constexpr const char* SparkBank = "bank Wire\ntype Spark { }\nfx Flash id 1 duration 2 { component Spark start 0 end 2 }";

class FxPreviewTest : public testing::Test {
protected:
    // Port 0 asks the system for a free one. GetListeningPort stays 0 until the service listens,
    // so this polls up to 2500 times with 2 ms between, about 5 seconds. Enabling has to come
    // first, since Start fails otherwise.
    void StartService()
    {
        m_preview.SetEnabled(true);
        ASSERT_TRUE(m_preview.Start(0));
        for (int attempt = 0; attempt < 2500 && m_preview.GetListeningPort() == 0; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_NE(m_preview.GetListeningPort(), 0);
    }

    // The order matters: members are destroyed from the last to the first, so the preview goes
    // while the network, factory, log and watch it works with still exist.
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
    // The length counts the payload alone: 20 bytes in all, less 8 for the tag and the length
    // word.
    EXPECT_EQ(ReadBig(reply, 4), 12u);
    EXPECT_EQ(ReadBig(reply, 8), 10u);
    EXPECT_EQ(ReadBig(reply, 12), 0x01020304u);
    // The flag fills four bytes with its value in the first.
    EXPECT_EQ(Bytes(reply.begin() + 16, reply.end()), (Bytes{1, 0, 0, 0}));
    EXPECT_TRUE(m_preview.IsConnected());

    // The bank arrives in three pieces, each taken by a separate update.
    const Bytes bank = BankMessage(7, false, FxTest::BuildImage(SparkBank));
    const std::size_t third = bank.size() / 3;
    // Five bytes are fewer than the 8-byte header, so the service cannot even know the length yet.
    // It has to keep them and send no status.
    tool.Send(Bytes(bank.begin(), bank.begin() + 5));
    EXPECT_TRUE(tool.Quiet(5));
    tool.Send(Bytes(bank.begin() + 5, bank.begin() + static_cast<std::ptrdiff_t>(third)));
    EXPECT_TRUE(tool.Quiet(5));
    tool.Send(Bytes(bank.begin() + static_cast<std::ptrdiff_t>(third), bank.end()));
    Status status = tool.NextStatus();
    // The identifier given with the bank comes back in the statuses, which tells the tool which
    // bank they are about.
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
    // Time is offered but the instance is paused, so the next status still says 250.
    m_preview.Update(0.25f);
    EXPECT_EQ(tool.NextStatus().milliseconds, 250u);

    Bytes seek;
    // Numbers inside a payload are little-endian, while the header words read from the handshake
    // reply are big-endian.
    PutLittle(seek, 1500);
    tool.Send(Message(Lumora::PreviewMessage::Seek, seek));
    status = tool.NextStatus();
    // Seeking moves the time and leaves the pause in force.
    EXPECT_EQ(status.state, Lumora::PreviewState::Paused);
    EXPECT_EQ(status.milliseconds, 1500u);

    tool.Send(Message(Lumora::PreviewMessage::Pause, {0}));
    EXPECT_EQ(tool.NextStatus().state, Lumora::PreviewState::Playing);
    tool.Send(Message(Lumora::PreviewMessage::Stop));
    EXPECT_EQ(tool.NextStatus().state, Lumora::PreviewState::NoInstance);

    // A second tool waits until the first one leaves.
    ToolClient second(m_preview);
    // The connection itself succeeds while the first tool is served, but the handshake gets no
    // answer until that tool has closed.
    ASSERT_TRUE(second.Connect());
    second.Send(Handshake(10));
    EXPECT_TRUE(second.Quiet(30));
    tool.Close();
    EXPECT_TRUE(second.Await(20));

    // The service is stopped first, so the counters below are read once it has finished.
    m_preview.Stop();
    EXPECT_FALSE(m_preview.IsRunning());
    EXPECT_EQ(m_watch.foreignCalls, 0);
    EXPECT_GT(m_watch.previewBlocks, 0);
    // The text after << is evaluated only when the check fails, so front is not called on an empty
    // list.
    EXPECT_TRUE(m_watch.messages.empty()) << m_watch.messages.front();
}

TEST_F(FxPreviewTest, FailedHandshakesCloseTheConnection)
{
    StartService();
    struct Case {
        const char* name;
        Bytes message;
        // Bytes expected before the connection closes. A wrong version still gets the full 20-byte
        // reply, from which the tool can read the service's version. The other cases get nothing.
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
        // Waiting for the close first does no harm to the reply: what arrived before it can still
        // be read.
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
    // Changes the lowest byte of the type id, a little-endian word: 'F' is 0x46 and 'X' is 0x58,
    // hence 0x6b427858 in the message against the expected 0x6b427846.
    corrupt[0] = 'X';
    // The Fx's component records said to lie past the end of the image.
    Bytes pastEnd = FxTest::BuildImage(SparkBank);
    // The header word holds the offset of the first Fx, and its first-component field gets the new
    // value. 0xFFFFFF00 is also so close to the 32-bit limit that adding 256 wraps to 0, so a
    // plain sum would not show the overrun.
    FxTest::PutWord(pastEnd, FxTest::WordAt(pastEnd, Lumora::BankLayout::HeaderFirstFxDefinition) + Lumora::BankLayout::FxFirstComponent,
                    0xFFFFFF00u);
    struct Case {
        const char* name;
        Bytes message;
        // A refused size closes the connection. A message of acceptable size with unusable content
        // is answered with a status, and the connection stays open.
        bool closes;
        const char* error;
    };
    // The third argument of Message sets the length word without sending that many bytes. (64 <<
    // 20) - 7 is 67108857, and with the 8-byte header that makes 67108865, one byte over 64 MiB. A
    // play range needs 4 + 4 + 2 + 2 = 12 bytes and a seek 4, so 11 and 3 are each one short. The
    // Tiny phase repeated 2000000000 times lasts 2e-21 seconds in all, so the repeats would all
    // fall within one update.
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
        {"bank whose phase would hold up every update",
         BankMessage(3, false, FxTest::BuildImage("bank T\nfx F id 1 duration 1 { phase Tiny 1e-30 repeat 2000000000 }")),
         false, "Bank failed consistency check."},
        {"play without an instance", Message(Lumora::PreviewMessage::Pause, {0}), false, nullptr},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        m_watch.messages.clear();
        ToolClient tool(m_preview);
        ASSERT_TRUE(tool.Connect());
        // Any other first message would be refused as a bad handshake before the case is reached.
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
            // Looks at the last message only, so a bank may cause further reports before the one
            // named.
            EXPECT_EQ(m_watch.messages.back(), entry.error);
        } else {
            EXPECT_TRUE(m_watch.messages.empty());
        }
        EXPECT_TRUE(m_preview.IsRunning());
        // A refused bank leaves nothing loaded, whichever check turned it down.
        EXPECT_EQ(m_preview.GetManager()->GetBankCount(), 0u);
    }
    // A tool that leaves in the middle of a message: the next one starts afresh.
    {
        ToolClient leaving(m_preview);
        ASSERT_TRUE(leaving.Connect());
        leaving.ShakeHands();
        const Bytes bank = BankMessage(5, false, FxTest::BuildImage(SparkBank));
        // 40 bytes cover the header and the start of the payload, so the service is still waiting
        // for the rest when this client goes out of scope and disconnects.
        leaving.Send(Bytes(bank.begin(), bank.begin() + 40));
        EXPECT_TRUE(leaving.Quiet(5));
    }
    // The service is unharmed: the next tool previews as usual.
    ToolClient tool(m_preview);
    ASSERT_TRUE(tool.Connect());
    // Bytes left over from the broken-off message would be read in front of this handshake and
    // make it fail.
    tool.ShakeHands();
    tool.Send(BankMessage(1, false, FxTest::BuildImage(SparkBank)));
    EXPECT_EQ(tool.NextStatus().state, Lumora::PreviewState::Playing);
    EXPECT_EQ(m_watch.foreignCalls, 0);
}

// The speed is a fixed-point number in two 16-bit halves: 1 and 0x8000 mean 1 + 32768 / 65536 =
// 1.5. The payload comes to the 12 bytes the service asks for.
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
    // Setting a range does not move the running instance: it stays at 0 and is not taken to 500.
    EXPECT_EQ(tool.NextStatus().milliseconds, 0u);
    m_preview.Update(0.4f);
    // 0.4 s at 1.5 times the speed makes 600 ms.
    EXPECT_EQ(tool.NextStatus().milliseconds, 600u);
    // 600 + 800 * 1.5 = 1800 ms passes the end at 1500, so a second instance is created and put at
    // 500. The 300 ms beyond the end are not carried over.
    m_preview.Update(0.8f);
    Status status = tool.NextStatus();
    EXPECT_EQ(status.state, Lumora::PreviewState::Playing);
    EXPECT_EQ(status.milliseconds, 500u);
    EXPECT_EQ(m_preview.created, 2);

    // A range whose start is not below its end plays the whole Fx, which starts over once finished.
    tool.Send(PlayRange(1500, 1500, 1, 0));
    tool.NextStatus();
    // The time is still 500 from the restart, and the speed is back to 1: 500 + 1250 = 1750.
    m_preview.Update(1.25f);
    EXPECT_EQ(tool.NextStatus().milliseconds, 1750u);
    // 1750 + 500 = 2250 ms is past the 2000 ms duration. A third instance starts, at 0 because
    // there is no range start to return to.
    m_preview.Update(0.5f);
    status = tool.NextStatus();
    EXPECT_EQ(status.milliseconds, 0u);
    EXPECT_EQ(m_preview.created, 3);

    // Twenty commands in one piece: sixteen statuses fill the 256-byte send buffer, the rest are dropped.
    Bytes burst;
    // Each command is answered with a 16-byte status, so 16 of them make 256 bytes. The commands
    // are joined and sent at once so that no status can leave between them.
    for (int i = 0; i < 20; ++i) {
        const Bytes leave = Message(Lumora::PreviewMessage::LeavePhase);
        burst.insert(burst.end(), leave.begin(), leave.end());
    }
    tool.Send(burst);
    ASSERT_TRUE(tool.Await(256));
    tool.Take(256);
    // Silence after the buffer was emptied shows that the other four statuses were dropped and not
    // merely delayed.
    EXPECT_TRUE(tool.Quiet(20));
    m_preview.Update(0.1f);
    // A new status arrives, so dropping some did not block the connection.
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
    // Builds 200 Fx with the ids 1 to 200, named "Flash1000" to "Flash1199".
    for (int i = 0; i < 200; ++i)
        description += "fx Flash" + std::to_string(1000 + i) + " id " + std::to_string(i + 1) +
                       " duration 2 { component Spark start 0 end 2 }\n";
    const Bytes bank = BankMessage(9, false, FxTest::BuildImage(description));
    // Guards the test itself: a bank of 12288 bytes or fewer would not show what happens with a
    // long transfer.
    ASSERT_GT(bank.size(), 3u * 4096u);
    // Sent whole while the game does not update: the service's buffer fills and waits for the game.
    tool.Send(bank);
    // No update runs during the sleep, as the client drives the service only while it waits for a
    // reply. NextStatus then lets the rest of the bank through.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Status status = tool.NextStatus();
    EXPECT_EQ(status.identifier, 9);
    EXPECT_EQ(status.state, Lumora::PreviewState::Playing);
    // The service plays the first Fx of the bank.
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
    // In the raw string each double backslash reaches the bank parser as written and is read there
    // as one, which is why the message below shows single ones. The property's default lies inside
    // the folders and only the override leaves them, so overrides have to be checked as well.
    const Bytes image = FxTest::BuildImage(R"(
        bank Sneaky
        type Spark { property Texture String default "Effects\\Spark.dds" }
        fx Flash id 1 duration 2 { component Spark start 0 end 2 { override Texture "..\\..\\..\\home\\secrets.txt" } }
    )");
    tool.Send(BankMessage(2, false, image));
    // The tool is still answered with a status, so it learns that nothing is playing.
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
    // The banks differ only in name and duration, so their layout is the same and a reload can
    // keep the running instance.
    const auto bank = [](const char* name, const char* duration) {
        return FxTest::BuildImage(std::string("bank ") + name + "\ntype Spark { }\nfx Flash id 1 duration " + duration +
                                  " { component Spark start 0 end 2 }");
    };
    tool.Send(BankMessage(1, false, bank("First", "2")));
    EXPECT_EQ(tool.NextStatus().state, Lumora::PreviewState::Playing);
    // The second argument asks the service to keep the banks it already has.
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
    // The reload keeps the share of the duration already played: 0.5 of 2 seconds is a quarter,
    // and a quarter of 4 seconds is 1.
    EXPECT_FLOAT_EQ(m_preview.GetInstance().GetTime(), 1.0f);
    // Still the instance made for the first bank: neither the kept bank nor the reload created
    // another.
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
    // "First" was the bank sent last, so it is the one that goes. "Second" stays and "Third" joins
    // it, which makes two again.
    EXPECT_EQ(manager.GetBankCount(), 2u);
    EXPECT_FALSE(manager.IsBankLoaded("First"));
    EXPECT_TRUE(m_watch.messages.empty()) << m_watch.messages.front();
}

TEST_F(FxPreviewTest, TheServiceIsOffUntilEnabledAndListensOnTheLoopbackAddressOnly)
{
    EXPECT_FALSE(m_preview.IsEnabled());
    // Start is refused while the service is disabled, and no manager is made.
    EXPECT_FALSE(m_preview.Start(0));
    EXPECT_FALSE(m_preview.IsRunning());
    EXPECT_EQ(m_preview.GetManager(), nullptr);
    // Update may be called on a service that is not running, so a host need not check first.
    m_preview.Update(0.1f);
    EXPECT_EQ(m_preview.GetListeningPort(), 0);

    // A second network object takes the port, so that the preview's own one meets it as already in
    // use.
    OsPreviewNetwork network;
    Lumora::PreviewNetwork::Socket listener = Lumora::PreviewNetwork::NoSocket;
    std::int32_t error = 0;
    ASSERT_TRUE(network.Listen(0, 1, listener, error));
    // The IPv4 loopback address as a number, with its first byte highest.
    EXPECT_EQ(network.GetLocalAddress(listener), 0x7F000001u);

    // A port already taken ends the service with the bind context in its exit code.
    m_preview.SetEnabled(true);
    // Start still returns true, because the port is bound later. The failure shows when IsRunning
    // turns false, hence the wait below.
    ASSERT_TRUE(m_preview.Start(network.GetLocalPort(listener)));
    for (int attempt = 0; attempt < 2500 && m_preview.IsRunning(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(m_preview.IsRunning());
    // The first update after the service has ended lets go of the manager.
    m_preview.Update(0.0f);
    EXPECT_EQ(m_preview.GetManager(), nullptr);
    // 30048 is 20000 for the bind step plus 10048, the error number for an address already in use.
    EXPECT_EQ(m_preview.GetFirstSocketError(), 30048u);
    EXPECT_EQ(m_watch.foreignCalls, 0);
    // Closed only now, since the port has to stay taken for as long as the service tries to bind
    // it.
    network.Close(listener, error);
}

TEST(FxPreviewNames, OnlyNamesInsideTheGameFoldersPass)
{
    // A relative name passes while its ".." parts never climb above its start:
    // "MyData\Content\..\.." goes down two and up two, and one more ".." fails. A rooted name
    // passes only below a Data\Content folder, with either slash and in any case, and only if it
    // does not climb out again. "MyData" is not "Data", so those names are judged as plain
    // relative ones.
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
    // A number without an entry gives a fixed text and not null, and so does a negative one.
    EXPECT_STREQ(Lumora::GetSocketErrorText(10003), "unknown error");
    EXPECT_STREQ(Lumora::GetSocketErrorText(-1), "unknown error");
}

} // namespace
} // namespace Kestrum
