/*
 * Drives replicated variable sets through their public calls and compares both the raw message
 * bits and the values that land on the receiving side. The receiving tests build messages by hand
 * and pass them straight to a set, without a network. The Replication fixture runs a host and a
 * client manager over loopback in one process: a test changes a host variable, ticks hostSet,
 * calls Settle to pump both managers, then looks at g_received, the client's variable and the
 * names its owner was told. g_now and g_received are globals that the fixture's SetUp resets, and
 * the fake clock moves only when a test moves it. The last test puts sets in raw storage so that
 * it can destroy them in the middle of a receive.
 */
#include "core/events/GameEventManager.h"
#include "online/NetworkManager.h"
#include "online/NetworkValues.h"
#include "online/ReplicatedVariableSet.h"
#include "platform/net/NetworkIDMember.h"
#include "tests/core/threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test {
namespace {

using TestSupport::WaitUntil;

// Seconds. Tests of minimum periods step this by hand, so their outcome does not depend on how
// long the message pumping really takes.
double g_now = 100.0;
double FakeNow() { return g_now; }

// What the client's replication event saw: the set id and the message's bits after it.
struct Received {
    std::uint16_t set = 0;
    std::vector<bool> bits;
};
std::vector<Received> g_received;

// Reads single bits until the stream refuses, so whatever follows the last value in the message is
// recorded as well. A test that compares exact bits first cuts the record to the length it
// expects.
void OnReceived(std::uint16_t set, Net::BitStream* stream)
{
    Received received{set, {}};
    bool bit = false;
    while (stream->Read(bit))
        received.bits.push_back(bit);
    g_received.push_back(received);
}

// Spells out fields of the given widths with the highest bit first: {1, 8} becomes seven zeros and
// a one.
std::vector<bool> Bits(std::initializer_list<std::pair<std::uint64_t, int>> fields)
{
    std::vector<bool> bits;
    for (const auto& [value, width] : fields) {
        for (int i = width - 1; i >= 0; --i)
            bits.push_back(((value >> i) & 1) != 0);
    }
    return bits;
}

// Lets the stream itself encode the float and reads the bits back, so the expectation follows the
// stream's own byte and bit order and assumes none here.
std::vector<bool> FloatBits(float value)
{
    Net::BitStream stream;
    stream.Write(value);
    std::vector<bool> bits;
    bool bit = false;
    while (stream.Read(bit))
        bits.push_back(bit);
    return bits;
}

// An owner that records the names it is told about.
struct Owner {
    // NotifyOwner<Owner> calls this with the name under which the variable was registered. The
    // order of names is therefore the order in which values were applied.
    void HandleEvent(HString name) { names.push_back(name.CStr()); }
    std::vector<std::string> names;
};

TEST(ReplicatedVariableSetIds, FixedIdsAreReservedAndLaterIdsWait)
{
    ClearNetworkObjectIds();
    {
        ReplicatedVariableSet later(ReplicatedVariableSet::TickedByOwner, ReplicatedVariableSet::AssignLaterId,
                                    nullptr);
        // A set told to take its id later reads as 0xFFFF and reserves nothing until an id is
        // assigned.
        EXPECT_EQ(later.GetId(), 0xFFFF);
        EXPECT_FALSE(IsNetworkObjectIdUsed(2069));
        ReplicatedVariableSet fixed(ReplicatedVariableSet::TickedByOwner, 18, nullptr);
        EXPECT_EQ(fixed.GetId(), 18);
        EXPECT_TRUE(IsNetworkObjectIdUsed(18));
        // Changing the id must give the old one back as well as reserve the new one, otherwise 18
        // would stay blocked for other sets.
        fixed.SetId(21);
        EXPECT_FALSE(IsNetworkObjectIdUsed(18));
        EXPECT_TRUE(IsNetworkObjectIdUsed(21));
        // Forced, the next run-time id is taken even with no network manager to ask.
        SetNextReplicatedSetID(3000);
        later.AssignRuntimeId(true);
        EXPECT_EQ(later.GetId(), 3000);
        EXPECT_TRUE(IsNetworkObjectIdUsed(3000));
        // Not forced and with no network manager to say that this machine hands out ids, the call
        // leaves 3000 in place.
        later.AssignRuntimeId(false);
        EXPECT_EQ(later.GetId(), 3000) << "without an authority nothing changes";
    }
    // Both sets have gone out of scope, and their destructors released the ids they held last.
    EXPECT_FALSE(IsNetworkObjectIdUsed(21));
    EXPECT_FALSE(IsNetworkObjectIdUsed(3000));
}

// Receiving, without a network: the message's bits after the set id go straight to OnReceive.
class ReceivingSet : public testing::Test {
protected:
    // The last argument picks the group: false for the reliable one, true for the sequenced one.
    // First and Second share a kind and a group, so they share one section of a message, in the
    // order they are added here. Sequenced is of the same kind but belongs to the other group's
    // messages.
    void SetUp() override
    {
        set.AddBool(&flag, &owner, HString("Flag"), -1.0f, 0.0f, false);
        set.AddKind1(&first, &owner, HString("First"), -1.0f, 0.0f, false);
        set.AddKind1(&second, nullptr, HString("Second"), -1.0f, 0.0f, false);
        set.AddKind8(&text, &owner, HString("Text"), -1.0f, 0.0f, false);
        set.AddKind1(&sequenced, &owner, HString("Sequenced"), -1.0f, 0.0f, true);
    }

    void Receive(std::uint16_t id, Net::BitStream& stream)
    {
        // Rewinds the stream, because a test may deliver the same one twice, first to a wrong id
        // and then to the right one.
        stream.SetReadOffset(0);
        set.OnReceive(id, &stream);
    }

    // The set works on the addresses of the members below, which SetUp registers once all of them
    // have been constructed.
    ReplicatedVariableSet set{ReplicatedVariableSet::TickedByOwner, 4000,
                              &ReplicatedVariableSet::NotifyOwner<Owner>};
    Owner owner;
    bool flag = false;
    float first = 1.0f;
    float second = 2.0f;
    String text;
    float sequenced = 3.0f;
};

// A message is a group bit followed by sections, each a kind byte and then one presence bit per
// variable of that kind and group, with the value after a set bit. Here kind 1 carries 10 and 20
// for First and Second, and kind 0 carries true for Flag.
TEST_F(ReceivingSet, ValuesAreWrittenAndOwnersTold)
{
    Net::BitStream stream;
    stream.Write(true);             // reliable group
    stream.Write(std::uint8_t(9));  // an unknown kind: skipped
    stream.Write(std::uint8_t(1));
    stream.Write(true);
    stream.Write(10.0f);
    stream.Write(true);
    stream.Write(20.0f);
    stream.Write(std::uint8_t(0));
    stream.Write(true);
    stream.Write(true);
    // Delivered under id 4001, the message must leave a set of id 4000 untouched.
    Receive(4001, stream);
    EXPECT_EQ(first, 1.0f) << "another set's message";
    Receive(4000, stream);
    EXPECT_EQ(first, 10.0f);
    EXPECT_EQ(second, 20.0f) << "applied without an owner to tell";
    EXPECT_TRUE(flag);
    // Names come in message order, not registration order: Flag was added first but its section
    // comes second. Second is missing because it has no owner.
    EXPECT_EQ(owner.names, (std::vector<std::string>{"First", "Flag"}));
    EXPECT_EQ(sequenced, 3.0f);

    Net::BitStream sequencedGroup;
    // A false group bit selects the sequenced group, where Sequenced is the one variable of kind
    // 1, so a single presence bit is enough.
    sequencedGroup.Write(false);
    sequencedGroup.Write(std::uint8_t(1));
    sequencedGroup.Write(true);
    sequencedGroup.Write(30.0f);
    Receive(4000, sequencedGroup);
    EXPECT_EQ(sequenced, 30.0f);
}

// Runs one table of bad messages through the same set. Values read whole before the damage stay
// applied and their owners are told; a value that is refused or cut leaves its variable as it was,
// and its owner hears nothing.
TEST_F(ReceivingSet, MalformedMessagesApplyWhatCameWholeAndNoMore)
{
    struct Case {
        const char* name;
        std::function<void(Net::BitStream&)> write;
        // This and the next two fields are the state expected after the receive, starting from 1,
        // 2 and no names.
        float first;
        float second;
        std::vector<std::string> told;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"a non-finite value keeps the variable, the next still applies",
         [&](Net::BitStream& s) {
             s.Write(true);
             s.Write(std::uint8_t(1));
             s.Write(true);
             // The not-a-number still takes its full 32 bits, so reading stays in step and the 5
             // after it lands in Second. No name is expected, since First was refused and Second
             // has no owner.
             s.Write(nan);
             s.Write(true);
             s.Write(5.0f);
         },
         1.0f, 5.0f, {}},
        {"cut inside a value",
         [&](Net::BitStream& s) {
             s.Write(true);
             s.Write(std::uint8_t(1));
             s.Write(true);
             // Gives 16 of the 32 bits a float needs, so there is no whole value to apply.
             s.Write(std::uint16_t(0));
         },
         1.0f, 2.0f, {}},
        {"cut after the first value",
         [&](Net::BitStream& s) {
             s.Write(true);
             s.Write(std::uint8_t(1));
             s.Write(true);
             // The message stops where the presence bit for Second would be; First has been
             // applied by then and keeps its 7.
             s.Write(7.0f);
         },
         7.0f, 2.0f, {"First"}},
        {"a text past the cap ends the message",
         [&](Net::BitStream& s) {
             s.Write(true);
             s.Write(std::uint8_t(8));
             s.Write(true);
             // One byte over the cap. The kind 1 section behind it is well formed, yet its 9 must
             // not arrive, because the refused text ends the whole message.
             s.WriteString(std::string(MaxNetworkTextBytes + 1, 'z'));
             s.Write(std::uint8_t(1));
             s.Write(true);
             s.Write(9.0f);
         },
         1.0f, 2.0f, {}},
        {"only unknown kinds", [&](Net::BitStream& s) {
             s.Write(true);
             // A kind byte that is not known is passed over by itself, with no presence bits read
             // for it.
             for (std::uint8_t kind = 9; kind < 20; ++kind)
                 s.Write(kind);
         },
         1.0f, 2.0f, {}},
        {"empty", [&](Net::BitStream&) {}, 1.0f, 2.0f, {}},
    };
    for (const Case& c : cases) {
        // All cases share the fixture's set, so the values and the recorded names go back to their
        // starting state before each one.
        first = 1.0f;
        second = 2.0f;
        owner.names.clear();
        Net::BitStream stream;
        c.write(stream);
        Receive(4000, stream);
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(second, c.second) << c.name;
        EXPECT_EQ(owner.names, c.told) << c.name;
        EXPECT_TRUE(text.IsEmpty()) << c.name;
    }
}

// A variable is identified by its address within a group. The second call for the same address and
// group is dropped together with its name, while the same address in the other group counts as a
// variable of its own, which makes two.
TEST(ReplicatedVariableSetIds, RegisteringAVariableTwiceKeepsTheFirstAndForceSendFindsNames)
{
    ReplicatedVariableSet set(ReplicatedVariableSet::TickedByOwner, ReplicatedVariableSet::AssignLaterId, nullptr);
    float value = 0.0f;
    set.AddKind1(&value, nullptr, HString("Value"), -1.0f, 0.0f, false);
    set.AddKind1(&value, nullptr, HString("Again"), -1.0f, 0.0f, false);
    set.AddKind1(&value, nullptr, HString("OtherGroup"), -1.0f, 0.0f, true);
    EXPECT_EQ(set.GetVariableCount(), 2u);
    EXPECT_TRUE(set.ForceSend(HString("Value")));
    // ForceSend looks variables up by name and returns false when none matches. "Again" was never
    // stored.
    EXPECT_FALSE(set.ForceSend(HString("Again")));
}

// A host and a client manager in this process, and a set of id 3000 on each side.
class Replication : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GameEventManager::Create());
        // The clock is shared by all sets, so TearDown has to put the default back for the tests
        // that follow.
        ReplicatedVariableSet::SetClock(&FakeNow);
        g_now = 100.0;
        g_received.clear();
        for (NetworkManager* network : {&host, &client}) {
            ASSERT_TRUE(network->Initialize());
            // Port 0 lets the system pick a free port, which keeps parallel runs from colliding.
            // The client must therefore ask the host for the real port when it connects.
            network->SetPort(0);
        }
        GameEventManager& events = *GameEventManager::GetInstance();
        ASSERT_TRUE(events.AddFunctionCallback(events.FindEvent(String(NetworkManager::ReceiveFromServerEventName)),
                                               &OnReceived));
        // Two places, because one test connects a second client.
        host.SetMaxClients(2);
        ASSERT_TRUE(host.StartServer());
        client.Connect(String(("127.0.0.1|" + std::to_string(host.GetListeningPort())).c_str()));
        // Both sides have to count the connection before the sets are attached; a host set with
        // nobody connected would have no one to send to.
        ASSERT_TRUE(UpdateUntil([&] { return host.GetConnectionCount() == 1 && client.GetConnectionCount() == 1; }));
        hostSet.SetNetworkManager(&host);
        clientSet.SetNetworkManager(&client);
    }

    // The managers and sets are members and outlive this function, so both ends are disconnected
    // while the event manager still exists.
    void TearDown() override
    {
        client.Disconnect();
        host.Disconnect();
        ReplicatedVariableSet::SetClock(nullptr);
        GameEventManager::Destroy();
    }

    bool UpdateUntil(const std::function<bool()>& done)
    {
        // Both managers are driven from here in turn, with a short sleep that gives loopback
        // traffic time to move. A false result means WaitUntil gave up before the condition held.
        return WaitUntil([&] {
            host.Update(0.016f);
            client.Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return done();
        });
    }

    // Lets everything sent so far arrive: a marker message behind it on the same channel.
    void Settle()
    {
        // Only entries from here on can be the new marker.
        const std::size_t before = g_received.size();
        Net::BitStream marker;
        marker.Write(Net::MessageId::Replication);
        // No set in these tests has id 9999, so the marker changes no variable and can be told
        // apart in g_received.
        marker.Write(std::uint16_t(9999));
        host.Send(marker, client.GetLocalGUID(), Net::MediumPriority, Net::ReliableOrdered, 1);
        // A failed assertion leaves only this helper, not the calling test, which then runs on
        // with whatever has arrived.
        ASSERT_TRUE(UpdateUntil([&] {
            for (std::size_t i = before; i < g_received.size(); ++i) {
                if (g_received[i].set == 9999)
                    return true;
            }
            return false;
        }));
        // Drops the marker again, so that tests can count messages of real sets without allowing
        // for it.
        std::vector<Received> kept;
        for (const Received& received : g_received) {
            if (received.set != 9999)
                kept.push_back(received);
        }
        g_received = kept;
    }

    // Both sets carry id 3000 in one process; the manager each is attached to decides whose
    // messages it takes. They work on the addresses of variables that are locals of the test
    // bodies, so a set must not be ticked once its test body has ended. TearDown ticks neither.
    NetworkManager host;
    NetworkManager client;
    ReplicatedVariableSet hostSet{ReplicatedVariableSet::TickedByOwner, 3000, nullptr};
    ReplicatedVariableSet clientSet{ReplicatedVariableSet::TickedByOwner, 3000,
                                    &ReplicatedVariableSet::NotifyOwner<Owner>};
};

// Checks the wire format bit by bit: only B changes, so the message is 1 group bit, 8 kind bits,
// absent A, present B, the 32 bits of 2.5 and absent C, 44 bits in all.
TEST_F(Replication, AChangedFloatTravelsAloneAndReachesItsOwner)
{
    float hostValues[3] = {1.0f, 2.0f, 3.0f};
    float clientValues[3] = {1.0f, 2.0f, 3.0f};
    Owner owner;
    const char* names[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        // Host and client add the same variables in the same order. A message holds presence bits
        // by position and no names, so a different order would put values in the wrong variables.
        hostSet.AddKind1(&hostValues[i], nullptr, HString(names[i]), 0.1f, 0.0f, true);
        clientSet.AddKind1(&clientValues[i], &owner, HString(names[i]), 0.1f, 0.0f, true);
    }
    hostSet.Tick(0.0f);
    Settle();
    EXPECT_TRUE(g_received.empty()) << "nothing changed, nothing sent";

    hostValues[1] = 2.5f;
    // Moves past the 0.1 s minimum period, so that B may be sent.
    g_now += 0.2;
    hostSet.Tick(0.0f);
    Settle();
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].set, 3000);
    // The group bit is 0 although the variables were added with true, because the bit marks the
    // reliable group.
    std::vector<bool> expected = Bits({{0, 1}, {1, 8}, {0, 1}, {1, 1}});
    const std::vector<bool> value = FloatBits(2.5f);
    expected.insert(expected.end(), value.begin(), value.end());
    expected.push_back(false);
    std::vector<bool> bits = g_received[0].bits;
    // Cuts off what the receiver read behind the 44 expected bits.
    bits.resize(expected.size());
    EXPECT_EQ(bits, expected) << "group 0, kind 1, one presence bit per float, only the changed one's value";
    EXPECT_EQ(clientValues[1], 2.5f);
    EXPECT_EQ(owner.names, std::vector<std::string>{"B"});

    // A change smaller than the tolerance stays unsent.
    hostValues[1] = 2.55f;
    // A whole second goes by, so it is the size of the change, 0.05, and not the period that holds
    // the value back.
    g_now += 1.0;
    hostSet.Tick(0.0f);
    Settle();
    EXPECT_EQ(g_received.size(), 1u);
}

// The value changes on every tick but may travel only once per 0.1 s. While it waits, its section
// still goes out with the presence bit cleared.
TEST_F(Replication, MinimumPeriodsHoldValuesBackButKeepTheirSection)
{
    float hostValue = 0.0f;
    float clientValue = 0.0f;
    hostSet.AddKind1(&hostValue, nullptr, HString("V"), 0.1f, 0.0f, false);
    clientSet.AddKind1(&clientValue, nullptr, HString("V"), 0.1f, 0.0f, false);
    int written = 0;
    for (int tick = 0; tick < 10; ++tick) {
        // Ten steps of 0.04 s make 0.4 s. A value due at once goes out on ticks 1, 4, 7 and 10;
        // one first due after a full period goes on ticks 3, 6 and 9. Hence the bounds of four and
        // three.
        g_now += 0.04;
        hostValue += 1.0f;
        g_received.clear();
        hostSet.Tick(0.0f);
        Settle();
        ASSERT_EQ(g_received.size(), 1u) << "the section is written each tick";
        // group 1, kind 1, the presence bit
        ASSERT_GE(g_received[0].bits.size(), 10u);
        // Index 0 is the group bit and 1 to 8 are the kind, which leaves the presence bit at 9.
        if (g_received[0].bits[9])
            ++written;
    }
    EXPECT_GE(written, 3);
    EXPECT_LE(written, 4) << "at most once per 0.1 s over 0.4 s";
}

// Follows one host set through four ways of sending: a plain change, a forced vector, a forced but
// excluded float and a full send. An exclusion list belongs to one variable and holds back changes
// and forced sends, but not a full send.
TEST_F(Replication, ExclusionsForcedVectorsAndFullSends)
{
    ReplicationExclusionList notClient;
    notClient.PushBack(client.GetLocalGUID());
    float excluded = 0.0f;
    float included = 0.0f;
    Vector3D position(1.0f, 2.0f, 3.0f);
    float clientExcluded = 0.0f;
    float clientIncluded = 0.0f;
    Vector3D clientPosition;
    hostSet.AddKind1(&excluded, nullptr, HString("Excluded"), -1.0f, 0.0f, false, &notClient);
    hostSet.AddKind1(&included, nullptr, HString("Included"), -1.0f, 0.0f, false);
    hostSet.AddKind6(&position, nullptr, HString("Position"), -1.0f, 0.0f, true);
    // The client adds Excluded too, so that Included keeps the second position within the section.
    clientSet.AddKind1(&clientExcluded, nullptr, HString("Excluded"), -1.0f, 0.0f, false);
    clientSet.AddKind1(&clientIncluded, nullptr, HString("Included"), -1.0f, 0.0f, false);
    clientSet.AddKind6(&clientPosition, nullptr, HString("Position"), -1.0f, 0.0f, true);

    excluded = 5.0f;
    hostSet.Tick(0.0f);
    Settle();
    EXPECT_TRUE(g_received.empty()) << "the only change is excluded for the client";
    included = 6.0f;
    hostSet.Tick(0.0f);
    Settle();
    EXPECT_EQ(clientIncluded, 6.0f);
    EXPECT_EQ(clientExcluded, 0.0f);

    // Forced, an unchanged vector travels as three exact floats.
    position = Vector3D(1.1f, -2.2f, 3.3f);
    // Makes the current values count as already sent, so that forcing is the only reason left for
    // the vector to travel.
    hostSet.CommitSentValues();
    g_received.clear();
    ASSERT_TRUE(hostSet.ForceSend(HString("Position")));
    hostSet.Tick(0.0f);
    Settle();
    ASSERT_EQ(g_received.size(), 1u);
    // Compared exactly on purpose: the components must arrive as the same floats, with no rounding
    // on the way.
    EXPECT_TRUE(clientPosition.x == 1.1f && clientPosition.y == -2.2f && clientPosition.z == 3.3f);

    // Forcing a variable does not send it to a machine it excludes.
    g_received.clear();
    ASSERT_TRUE(hostSet.ForceSend(HString("Excluded")));
    hostSet.Tick(0.0f);
    Settle();
    EXPECT_EQ(clientExcluded, 0.0f);

    // A full send writes every variable of both groups to every connection at once, so no one is left out.
    g_received.clear();
    hostSet.SendAll();
    Settle();
    // One message for the reliable group and one for the sequenced group.
    EXPECT_EQ(g_received.size(), 2u);
    EXPECT_EQ(clientExcluded, 5.0f);
}

// A machine left out of a set gets nothing of it, neither its changes nor a full send; let in again, it gets every
// variable whole at the next pass, so a vector that changed meanwhile arrives right although its later changes
// travel as the axes that changed.
TEST_F(Replication, AMachineLeftOutGetsNothingUntilLetInAgain)
{
    float value = 1.0f;
    Vector3D position(10.0f, 20.0f, 30.0f);
    float clientValue = 0.0f;
    Vector3D clientPosition;
    hostSet.AddKind1(&value, nullptr, HString("Value"), -1.0f, 0.0f, false);
    hostSet.AddKind6(&position, nullptr, HString("Position"), -1.0f, 0.0f, false);
    clientSet.AddKind1(&clientValue, nullptr, HString("Value"), -1.0f, 0.0f, false);
    clientSet.AddKind6(&clientPosition, nullptr, HString("Position"), -1.0f, 0.0f, false);
    // Gives the client a known start of 1 and (10, 20, 30), so that later differences can be
    // traced to the machine being left out.
    hostSet.SendAll();
    Settle();
    ASSERT_EQ(clientValue, 1.0f);
    ASSERT_TRUE(clientPosition.Equals(position, 0.01f));

    const Net::NetworkGuid machine = client.GetLocalGUID();
    hostSet.SetMachineLeftOut(machine, true);
    EXPECT_TRUE(hostSet.IsMachineLeftOut(machine));
    g_received.clear();
    value = 2.0f;
    position = Vector3D(11.0f, 21.0f, 31.0f);
    // A pass, a full send and a forced pass are tried in turn. Unlike a variable's exclusion list,
    // leaving the machine out has to stop all three.
    hostSet.Tick(0.0f);
    hostSet.SendAll();
    ASSERT_TRUE(hostSet.ForceSend(HString("Value")));
    hostSet.Tick(0.0f);
    Settle();
    EXPECT_TRUE(g_received.empty()) << g_received.size() << " messages reached the machine left out";
    EXPECT_EQ(clientValue, 1.0f);

    // Only x changes while the machine is let in again: a delta of x alone would leave it at y 20, z 30.
    hostSet.SetMachineLeftOut(machine, false);
    EXPECT_FALSE(hostSet.IsMachineLeftOut(machine));
    position.x = 12.0f;
    hostSet.Tick(0.0f);
    Settle();
    ASSERT_FALSE(g_received.empty());
    // Value became 2 while the machine was left out and has not changed since, so it can only have
    // come with the whole set sent on letting the machine in again.
    EXPECT_EQ(clientValue, 2.0f);
    EXPECT_TRUE(clientPosition.Equals(Vector3D(12.0f, 21.0f, 31.0f), 0.01f))
        << clientPosition.x << " " << clientPosition.y << " " << clientPosition.z;

    // Afterwards it follows the changes as before.
    g_received.clear();
    value = 3.0f;
    hostSet.Tick(0.0f);
    Settle();
    EXPECT_EQ(clientValue, 3.0f);
}

// A forced, unchanged value reaches every connection of the round, not only the first one served.
TEST_F(Replication, AForcedValueReachesEveryConnection)
{
    NetworkManager second;
    ASSERT_TRUE(second.Initialize());
    second.SetPort(0);
    second.Connect(String(("127.0.0.1|" + std::to_string(host.GetListeningPort())).c_str()));
    // The fixture's UpdateUntil does not pump the second client, so this loop updates all three
    // managers.
    const auto updateAll = [&](const std::function<bool()>& done) {
        return WaitUntil([&] {
            host.Update(0.016f);
            client.Update(0.016f);
            second.Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return done();
        });
    };
    ASSERT_TRUE(updateAll([&] { return host.GetConnectionCount() == 2 && second.GetConnectionCount() == 1; }))
        << host.GetConnectionCount() << " " << second.GetConnectionCount();
    // Declared after its manager, so it is destroyed before it.
    ReplicatedVariableSet secondSet{ReplicatedVariableSet::TickedByOwner, 3000, nullptr};
    secondSet.SetNetworkManager(&second);

    float hostValue = 7.0f;
    float clientValue = 0.0f;
    float secondValue = 0.0f;
    hostSet.AddKind1(&hostValue, nullptr, HString("V"), -1.0f, 0.0f, false);
    clientSet.AddKind1(&clientValue, nullptr, HString("V"), -1.0f, 0.0f, false);
    secondSet.AddKind1(&secondValue, nullptr, HString("V"), -1.0f, 0.0f, false);
    // Marks 7 as sent. Without a change to report, both clients can get it only through the force,
    // which must last until the whole round of connections has been served.
    hostSet.CommitSentValues();
    ASSERT_TRUE(hostSet.ForceSend(HString("V")));
    hostSet.Tick(0.0f);
    // Settle would not do here, since its marker goes to the first client alone.
    EXPECT_TRUE(updateAll([&] { return clientValue == 7.0f && secondValue == 7.0f; }))
        << "client " << clientValue << ", second " << secondValue;
    // TearDown knows only the fixture's two managers, so this one is disconnected here.
    second.Disconnect();
}

// Sending the changes at once, between passes and whatever the interval: each change travels in its own message,
// in order, and the next pass has nothing left to send.
TEST_F(Replication, ChangesSentAtOnceArriveOneByOneBetweenPasses)
{
    std::int32_t hostState = 0;
    std::int32_t clientState = 0;
    Owner owner;
    hostSet.AddKind7(&hostState, nullptr, HString("State"), -1.0f, 0.0f, false);
    clientSet.AddKind7(&clientState, &owner, HString("State"), -1.0f, 0.0f, false);
    hostSet.SendChanges();
    Settle();
    EXPECT_TRUE(g_received.empty()) << "nothing changed, nothing sent";
    // No manager is updated between these sends. Were changes merged until the next update, the
    // client would see just the final 5 and one notice.
    for (const std::int32_t state : {1, 4, 5}) {
        hostState = state;
        hostSet.SendChanges();
    }
    Settle();
    EXPECT_EQ(g_received.size(), 3u);
    EXPECT_EQ(owner.names, (std::vector<std::string>{"State", "State", "State"}));
    EXPECT_EQ(clientState, 5);
    // SendChanges has recorded 5 as sent, so an ordinary pass finds no difference and the count
    // stays at three.
    hostSet.Tick(0.0f);
    Settle();
    EXPECT_EQ(g_received.size(), 3u);
}

// Ticks a set on a congested host and follows its send interval up to the cap, then checks that it
// begins to shrink once the congestion is over.
TEST_F(Replication, CongestionStretchesTheIntervalUpTo300)
{
    float value = 0.0f;
    hostSet.AddKind1(&value, nullptr, HString("V"), -1.0f, 0.0f, false);
    // The long simulated delay keeps the bulk message below outstanding, which is what makes the
    // host report congestion.
    host.SetSimulatedPing(2000, 2000);
    std::vector<std::uint8_t> bulk(5000, 7);
    Net::BitStream large;
    large.WriteBytes(bulk.data(), bulk.size());
    host.Send(large, client.GetLocalGUID(), Net::LowPriority, Net::ReliableOrdered, 0);
    host.Update(0.016f);
    ASSERT_TRUE(host.IsCongested());
    // The steps follow interval + interval / 3 + 1 in whole numbers: 10 gives 10 + 3 + 1 = 14, and
    // 205 gives 205 + 68 + 1 = 274. The next would be 366, so the cap of 300 applies and then
    // holds.
    const std::int32_t expected[] = {2,  3,  5,   7,   10,  14,  19,  26,  35,
                                     47, 63, 85, 114, 153, 205, 274, 300, 300};
    for (const std::int32_t interval : expected) {
        hostSet.Tick(0.0f);
        EXPECT_EQ(hostSet.GetSendInterval(), interval);
    }
    host.SetSimulatedPing(0, 0);
    ASSERT_TRUE(UpdateUntil([&] { return !host.IsCongested(); }));
    hostSet.Tick(0.0f);
    // Recovery is gradual: the first uncongested tick takes off just one.
    EXPECT_EQ(hostSet.GetSendInterval(), 299);
}

// Replication runs from host to client only. A client's own change stays local, and a host set
// without an id stays silent.
TEST_F(Replication, NothingIsSentFromAClientOrWithoutConnections)
{
    float value = 0.0f;
    float clientValue = 0.0f;
    hostSet.AddKind1(&value, nullptr, HString("V"), -1.0f, 0.0f, false);
    clientSet.AddKind1(&clientValue, nullptr, HString("V"), -1.0f, 0.0f, false);
    clientValue = 4.0f;
    clientSet.Tick(0.0f);
    clientSet.SendAll();
    Settle();
    EXPECT_EQ(value, 0.0f);
    // A message from the client could also have been sent and then turned down, which would leave
    // value at 0 as well. The zero count rules that out.
    EXPECT_EQ(client.GetRefusedReplicationCount() + host.GetRefusedReplicationCount(), 0u) << "nothing was sent";

    // A host set still without an id has no receiver: it sends nothing.
    ReplicatedVariableSet unnamed(ReplicatedVariableSet::TickedByOwner, ReplicatedVariableSet::AssignLaterId, nullptr);
    unnamed.SetNetworkManager(&host);
    float unnamedValue = 0.0f;
    unnamed.AddKind1(&unnamedValue, nullptr, HString("V"), -1.0f, 0.0f, false);
    unnamedValue = 5.0f;
    // The id is still 0xFFFF here, and both the pass and the full send have to notice it.
    unnamed.Tick(0.0f);
    unnamed.SendAll();
    Settle();
    EXPECT_TRUE(g_received.empty());
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

// A set in storage of the test's own: once destroyed, its bytes are cleared, so that a receive that still read
// it would find no manager and no next set instead of the old ones.
class SetSlot {
public:
    SetSlot() = default;
    // The set's address lies inside the slot, so a copy of the slot would hold bytes that are not
    // a real set.
    SetSlot(const SetSlot&) = delete;
    SetSlot& operator=(const SetSlot&) = delete;
    ~SetSlot() { Destroy(); }

    // Builds the set in place with the slot as owner type. Call it on an empty slot: it does not
    // destroy a set that is already there.
    ReplicatedVariableSet& Make(const std::uint16_t id)
    {
        m_set = new (m_bytes) ReplicatedVariableSet(ReplicatedVariableSet::TickedByOwner, id,
                                                    &ReplicatedVariableSet::NotifyOwner<SetSlot>);
        return *m_set;
    }
    // Placement new needs this explicit destructor call. It may be called again on an empty slot,
    // which lets a test destroy a set early and the slot's destructor run later without harm.
    void Destroy()
    {
        if (!m_set)
            return;
        m_set->~ReplicatedVariableSet();
        m_set = nullptr;
        std::memset(m_bytes, 0, sizeof(m_bytes));
    }
    bool IsAlive() const { return m_set != nullptr; }

    // The owner of the set's variables: it counts the values it is told of and, at the first, runs what the
    // case asks.
    void HandleEvent(HString)
    {
        // The count goes up before the callback runs, so the callback fires at most once. It may
        // destroy the very set that is calling, which works because the slot and its std::function
        // live outside the cleared bytes.
        if (++notices == 1 && onFirstNotice)
            onFirstNotice();
    }

    // Kept outside the set's storage, so the test can still read the values after the set is gone.
    std::uint32_t values[2] = {};
    int notices = 0;
    std::function<void()> onFirstNotice;

private:
    // Raw bytes carry no alignment of their own, and placement new needs that of the set.
    alignas(ReplicatedVariableSet) unsigned char m_bytes[sizeof(ReplicatedVariableSet)] = {};
    ReplicatedVariableSet* m_set = nullptr;
};

// Sets of one id are read newest first. An owner told of a value may destroy the set it belongs to, the next one
// or both: the receive goes on with the sets that are left and reads nothing of one that is gone.
TEST(ReplicatedVariableSetReceive, AnOwnerThatDestroysSetsWhileToldOfAValue)
{
    struct Case {
        const char* what;
        bool destroyCurrent;
        bool destroyNext;
    };
    const Case cases[] = {
        {"the next set", false, true},
        {"its own set", true, false},
        {"both", true, true},
    };
    constexpr std::uint16_t Id = 3100;
    for (const Case& test : cases) {
        // Declared before the slots, so at the end of a round the sets go first and their manager
        // last.
        NetworkManager receiver;
        SetSlot slots[3];
        for (SetSlot& slot : slots) {
            ReplicatedVariableSet& set = slot.Make(Id);
            set.SetNetworkManager(&receiver);
            set.AddKind2(&slot.values[0], &slot, HString("First"), -1.0f, 0.0f, false);
            set.AddKind2(&slot.values[1], &slot, HString("Second"), -1.0f, 0.0f, false);
        }
        // The newest set is read first; its owner destroys at the first value.
        SetSlot& first = slots[2];
        SetSlot& next = slots[1];
        SetSlot& last = slots[0];
        // Destroys the next set before the current one, so in the third case the receive loses
        // both the set it is in and the one it would go to.
        first.onFirstNotice = [&] {
            if (test.destroyNext)
                next.Destroy();
            if (test.destroyCurrent)
                first.Destroy();
        };

        // The set id is passed to DispatchReceived separately, so the stream begins at the group
        // bit. Kind 2 then carries 7 and 8, each behind its presence bit.
        Net::BitStream stream;
        stream.Write(true);
        stream.Write(std::uint8_t(2));
        for (const std::uint32_t value : {7u, 8u}) {
            stream.Write(true);
            stream.Write(value);
        }
        EXPECT_TRUE(ReplicatedVariableSet::DispatchReceived(receiver, Id, stream)) << test.what;

        // The first value is written and announced before the set goes, so a destroyed set has one
        // notice and a 7; a surviving one is told of both values.
        EXPECT_EQ(first.notices, test.destroyCurrent ? 1 : 2) << test.what << ": nothing read after it went";
        EXPECT_EQ(first.values[0], 7u) << test.what;
        EXPECT_EQ(next.IsAlive(), !test.destroyNext);
        if (!test.destroyNext) {
            EXPECT_EQ(next.notices, 2) << test.what;
            EXPECT_EQ(next.values[1], 8u) << test.what;
        }
        EXPECT_EQ(last.notices, 2) << test.what << ": the receive reaches the set after the destroyed one";
        EXPECT_EQ(last.values[0], 7u) << test.what;
        EXPECT_EQ(last.values[1], 8u) << test.what;
    }
}

} // namespace
} // namespace Kestrum::Test
