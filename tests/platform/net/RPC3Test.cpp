/*
 * Checks the remote-call plugin by exact bytes when it writes a message and by visible effects
 * when it receives one. The first test compares written messages with literal bytes. The others
 * share a fixture with one plugin, one manager and one object registered as 5000: Call builds a
 * message with a separate writer, Receive wraps the bytes in a packet, and the outcome is read
 * from the target's values, the missing-target record and the plugin's counters. The counters add
 * up during a test, so later checks include the effect of earlier calls.
 */
#include "platform/net/NetworkIDManager.h"
#include "platform/net/Peer.h"
#include "platform/net/RPC3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Kestrum::Net::Test {
namespace {

std::vector<std::uint8_t> Bytes(const BitStream& stream)
{
    return std::vector<std::uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

TEST(RPC3Message, CallsWithAndWithoutTargetTake5And13Bytes)
{
    RPC3 plugin;
    plugin.OnAttach(nullptr);
    const BitStream noArguments;

    BitStream message;
    plugin.WriteHeader(message, 0, true);
    RPC3::WriteTail(message, 42, noArguments);
    // After 78 and the count 0, the two bits 0 (no target) and 1 (call) are padded to 0x40. The
    // length 0 compresses to four 1 bits and the nibble 0000, giving 0xF0.
    EXPECT_EQ(Bytes(message), (std::vector<std::uint8_t>{78, 0, 0x40, 42, 0xF0}));

    // The id goes out lowest byte first, shifted by the hasTarget bit: a 1 followed by the first
    // seven bits of 0x88 gives 0xC4.
    plugin.SetRecipientObject(0x1122334455667788ull);
    message.Reset();
    plugin.WriteHeader(message, 0, true);
    RPC3::WriteTail(message, 42, noArguments);
    // hasTarget 1, the id's 64 bits, isCall 1: 66 bits padded to 9 bytes.
    EXPECT_EQ(Bytes(message), (std::vector<std::uint8_t>{78, 0, 0xC4, 0x3B, 0xB3, 0x2A, 0xA2, 0x19, 0x91, 0x08, 0xC0,
                                                         42, 0xF0}));
    // Two leading bytes, nine for the target bits, the function id and one length byte make 13.
    ASSERT_EQ(message.GetNumberOfBytesUsed(), 13u);

    // Arguments follow the compressed length (12: four 1 bits and 1100) at the next byte boundary.
    BitStream arguments;
    arguments.Write(std::uint8_t(0xAB));
    // WriteBits takes the low four bits, 1100, so the arguments are 12 bits long and their last
    // byte is padded to 0xC0.
    arguments.WriteBits(std::vector<std::uint8_t>{0x0C}.data(), 4);
    // Clearing the recipient brings the flag byte back to 0x40, and the timestamp puts 27 and its
    // four bytes, lowest first, ahead of 78.
    plugin.SetRecipientObject(UnassignedNetworkID);
    plugin.SetTimestamp(0x01020304);
    message.Reset();
    plugin.WriteHeader(message, 2, true);
    RPC3::WriteTail(message, 7, arguments);
    EXPECT_EQ(Bytes(message), (std::vector<std::uint8_t>{27, 4, 3, 2, 1, 78, 2, 0x40, 7, 0xFC, 0xAB, 0xC0}));
}

struct Target {
    std::vector<std::uint16_t> values;
};

bool ReadWord(const void*, BitStream& arguments, void* target)
{
    // The word is stored only after a full read, so a call with too few argument bits leaves the
    // values unchanged, and the false result keeps it out of the handled count.
    std::uint16_t value = 0;
    if (!arguments.Read(value))
        return false;
    // The cast holds because SetUp makes a Target the object's parent, and that is the pointer the
    // handler receives.
    static_cast<Target*>(target)->values.push_back(value);
    return true;
}

bool ReadNothing(const void*, BitStream&, void*)
{
    return true;
}

struct MissingTarget {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::uint8_t functionId = 0;
    int calls = 0;
};

void OnMissingTarget(void* context, std::uint32_t low, std::uint32_t high, std::uint8_t functionId)
{
    auto& missing = *static_cast<MissingTarget*>(context);
    // The braced list is built before the assignment, so the old call count is read before the
    // record is replaced.
    missing = {low, high, functionId, missing.calls + 1};
}

class ReceivingPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        plugin.OnAttach(nullptr);
        plugin.SetNetworkIDManager(&manager);
        object.SetNetworkIDManager(&manager);
        // The object answers to 5000 from here on. A failed ASSERT in SetUp also keeps the test
        // body from running.
        ASSERT_TRUE(object.SetNetworkID(5000));
        object.SetParent(&target);
        ASSERT_TRUE(plugin.Bind(WordCall, true, &ReadWord, nullptr, 0));
        plugin.SetMissingTargetHook(&OnMissingTarget, &missing);
    }

    // The call message for the target id with the arguments' bytes, as the plugin writes it.
    std::vector<std::uint8_t> Call(NetworkID id, std::uint8_t functionId, const BitStream& arguments)
    {
        // A writer of its own leaves the recipient of the plugin under test untouched.
        RPC3 writer;
        writer.OnAttach(nullptr);
        writer.SetRecipientObject(id);
        BitStream message;
        writer.WriteHeader(message, 1, true);
        RPC3::WriteTail(message, functionId, arguments);
        return Bytes(message);
    }

    // The default sender 9 is odd, so a test that installs RefuseOddSenders has to name an even
    // sender for a call to pass.
    bool Receive(std::vector<std::uint8_t> bytes, NetworkGuid sender = NetworkGuid{9})
    {
        Packet packet;
        packet.guid = sender;
        packet.length = static_cast<std::uint32_t>(bytes.size());
        // Received packets are exactly as long as their bytes: the sanitizer sees any read past them.
        std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
        packet.data = exact.empty() ? nullptr : exact.data();
        return plugin.OnReceive(packet);
    }

    static constexpr std::uint8_t WordCall = 11;
    RPC3 plugin;
    NetworkIDManager manager;
    // Declared after the manager, so it is destroyed first, while the manager it points to still
    // exists.
    NetworkIDObject object;
    Target target;
    MissingTarget missing;
};

TEST_F(ReceivingPlugin, ACallReachesItsTargetOrTheMissingTargetHook)
{
    BitStream word;
    word.Write(std::uint16_t(0x1234));
    EXPECT_TRUE(Receive(Call(5000, WordCall, word)));
    EXPECT_EQ(target.values, std::vector<std::uint16_t>{0x1234});
    EXPECT_EQ(plugin.GetHandledCallCount(), 1u);

    // The low half of the id is 0x1389 (5001), which no object here holds, and the high half is 7;
    // the hook gets the halves separately.
    EXPECT_TRUE(Receive(Call(0x0000000700001389ull, WordCall, word)));
    EXPECT_EQ(missing.calls, 1);
    EXPECT_EQ(missing.low, 0x1389u);
    EXPECT_EQ(missing.high, 7u);
    EXPECT_EQ(missing.functionId, WordCall);
    EXPECT_EQ(plugin.GetErrorCount(RPCError::ObjectDoesNotExist), 1u);
    EXPECT_EQ(target.values.size(), 1u);

    // Other messages pass; a timestamp marker without room for a message is consumed.
    EXPECT_FALSE(Receive({131, 1, 0}));
    EXPECT_TRUE(Receive({27, 1, 2, 3, 4}));
    // The bytes 4, 3, 2, 1 are read lowest first as 0x01020304, and the call behind them is
    // handled as usual.
    std::vector<std::uint8_t> stamped = {27, 4, 3, 2, 1};
    const std::vector<std::uint8_t> call = Call(5000, WordCall, word);
    stamped.insert(stamped.end(), call.begin(), call.end());
    EXPECT_TRUE(Receive(stamped));
    EXPECT_EQ(plugin.GetLastSenderTimestamp(), 0x01020304u);
    EXPECT_EQ(target.values.size(), 2u);
}

TEST_F(ReceivingPlugin, ErrorsDropTheCallWithTheirCode)
{
    RPC3 cFunctions;
    cFunctions.OnAttach(nullptr);
    ASSERT_TRUE(plugin.Bind(12, false, &ReadNothing, nullptr, 0));
    ASSERT_FALSE(plugin.Bind(12, true, &ReadNothing, nullptr, 0)) << "the first binding stands";
    ASSERT_TRUE(plugin.Bind(13, true, &ReadNothing, nullptr, 0));
    plugin.ClearHandler(13);
    const BitStream none;
    // Four calls meet four different refusals: 200 has no binding, WordCall is bound with true but
    // gets no target, 12 is bound with false but gets one, and 13 has lost its handler.
    Receive(Call(5000, 200, none));
    Receive(Call(UnassignedNetworkID, WordCall, none));
    Receive(Call(5000, 12, none));
    Receive(Call(5000, 13, none));
    EXPECT_EQ(plugin.GetErrorCount(RPCError::FunctionNotRegistered), 1u);
    EXPECT_EQ(plugin.GetErrorCount(RPCError::CallingCppAsC), 1u);
    EXPECT_EQ(plugin.GetErrorCount(RPCError::CallingCAsCpp), 1u);
    EXPECT_EQ(plugin.GetErrorCount(RPCError::FunctionNoLongerRegistered), 1u);

    // Without a manager the id 5000 cannot be looked up, so even a bound function is not reached.
    plugin.SetNetworkIDManager(nullptr);
    Receive(Call(5000, WordCall, none));
    EXPECT_EQ(plugin.GetErrorCount(RPCError::NetworkIdManagerUnavailable), 1u);
    EXPECT_TRUE(target.values.empty());
    EXPECT_STREQ(GetRPCErrorName(3), "RPC_ERROR_FUNCTION_NOT_REGISTERED");
    EXPECT_EQ(GetRPCErrorName(7), nullptr);
}

bool RefuseOddSenders(void*, std::uint8_t, NetworkGuid sender)
{
    return sender.g % 2 == 0;
}

TEST_F(ReceivingPlugin, TheSenderRuleIsCheckedBeforeTheHandler)
{
    plugin.SetSenderCheck(&RefuseOddSenders, nullptr);
    BitStream word;
    word.Write(std::uint16_t(1));
    // 3 % 2 is 1, so the rule returns false and the handler never sees the call; sender 4 below
    // passes.
    Receive(Call(5000, WordCall, word), NetworkGuid{3});
    EXPECT_TRUE(target.values.empty());
    EXPECT_EQ(plugin.GetRefusedCallCount(), 1u);
    Receive(Call(5000, WordCall, word), NetworkGuid{4});
    EXPECT_EQ(target.values.size(), 1u);
    EXPECT_EQ(plugin.GetLastSenderGuid(), NetworkGuid{4});
}

TEST_F(ReceivingPlugin, MalformedMessagesAreDroppedWithoutHarm)
{
    BitStream word;
    word.Write(std::uint16_t(0x4321));
    const std::vector<std::uint8_t> whole = Call(5000, WordCall, word);
    // Leading byte, count, nine target bytes, function id, two length bytes and two argument bytes
    // make 16. The length 16 does not fit in a nibble, so it takes 12 bits: 111, then 0, then a
    // whole byte.
    ASSERT_EQ(whole.size(), 16u);
    // Cut at every field: after the id, the count, inside the target id, before the function id, before the
    // length, inside the arguments.
    for (std::size_t size = 1; size < whole.size(); ++size)
        EXPECT_TRUE(Receive(std::vector<std::uint8_t>(whole.begin(), whole.begin() + size))) << size;
    EXPECT_TRUE(target.values.empty());

    // A length past the message's end: claims 300 bits where 16 follow.
    BitStream header;
    RPC3 writer;
    writer.OnAttach(nullptr);
    writer.SetRecipientObject(5000);
    writer.WriteHeader(header, 1, true);
    header.Write(WordCall);
    header.WriteCompressed(300);
    header.AlignWriteToByteBoundary();
    header.Write(std::uint16_t(1));
    Receive(Bytes(header));
    // Arguments shorter than the handler reads: 8 bits for a 16-bit value.
    BitStream shortArguments;
    shortArguments.Write(std::uint8_t(1));
    Receive(Call(5000, WordCall, shortArguments));
    EXPECT_TRUE(target.values.empty());
    EXPECT_EQ(plugin.GetHandledCallCount(), 0u);
    // Fifteen cuts and two crafted messages went in; at least 16 - 1 - 2 = 13 of them must show in
    // this counter.
    EXPECT_GE(plugin.GetMalformedCallCount(), whole.size() - 1 - 2);

    Receive(whole);
    EXPECT_EQ(target.values, std::vector<std::uint16_t>{0x4321}) << "the plugin still works";
}

} // namespace
} // namespace Kestrum::Net::Test
