/*
 * Tests remote calls from their argument encodings up to two processes talking over loopback. A
 * sender looks up a call's settings, encodes the arguments and addresses an object by network id;
 * the receiver finds the object, checks who may send the call and what class the object has,
 * decodes the arguments and runs the bound handler. Handlers here append to a list or set flags,
 * so tests compare what ran and in what order. Nothing moves unless the managers are updated, so
 * waiting always goes through a loop that updates them.
 */
#include "core/events/GameEventManager.h"
#include "core/settings/IniFile.h"
#include "online/NetworkManager.h"
#include "online/RPCArguments.h"
#include "online/RPCTable.h"
#include "online/ReplicatedVariableSet.h"
#include "platform/net/NetworkIDManager.h"
#include "platform/net/Peer.h"
#include "tests/core/threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test {
namespace {

using TestSupport::WaitUntil;

// A value is multiplied by 127, truncated toward zero and clamped to the signed byte: 0.999 gives
// 126.87 and so 126, 2.0 gives 254 and so 127, -3.0 gives -381 and so -128. NaN becomes 0.
TEST(RemoteCallArguments, AxisValuesPackIntoSignedBytes)
{
    struct Case {
        float value;
        std::int8_t packed;
    };
    const Case cases[] = {{2.0f, 127},  {-3.0f, -128}, {0.999f, 126}, {1.0f, 127}, {-1.0f, -127},
                          {0.5f, 63},   {-0.5f, -63},  {0.0f, 0},     {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        // The first value travels in the low byte, the second in the high byte.
        const std::uint16_t pair = PackAxisPair(c.value, -c.value);
        EXPECT_EQ(static_cast<std::int8_t>(pair & 0xFF), c.packed) << c.value;
        float first = 9.0f;
        float second = 9.0f;
        UnpackAxisPair(PackAxisPair(c.value, 0.25f), first, second);
        // Unpacking divides by 127, so a clamped -3.0 comes back as -128 / 127, slightly beyond
        // -1. The second value is 0.25 * 127 = 31.75, truncated to 31.
        EXPECT_EQ(first, c.packed / 127.0f) << c.value;
        EXPECT_EQ(second, 31 / 127.0f);
    }
    float first = 0.0f;
    float second = 0.0f;
    // Both ends of the normal range survive exactly, which a division by 128 would not give.
    UnpackAxisPair(PackAxisPair(1.0f, -1.0f), first, second);
    EXPECT_EQ(first, 1.0f);
    EXPECT_EQ(second, -1.0f);
}

// The 232 bits are 16 for the sequence, 16 for the flags, 8 for the state, 16 for each of the two
// packed axis pairs, 32 for dt and 64 for each of the two 2D vectors.
TEST(RemoteCallArguments, AMoveTakes232BitsAndReadsBack)
{
    PlayerMove move;
    move.sequence = 513;
    move.actionFlags = 0x482;
    move.movementState = 15;
    move.moveX = 1.0f;
    move.moveY = -0.5f;
    move.aimX = 2.0f;
    move.dt = 0.016f;
    move.position = Vector2D(-12.5f, 300.25f);
    move.previousVelocity = Vector2D(450.0f, -90.0f);
    // Set to something other than zero so that the zero read back proves the field is not sent.
    move.velocity = Vector3D(1.0f, 2.0f, 3.0f);
    Net::BitStream stream;
    WritePlayerMove(stream, move);
    ASSERT_EQ(stream.GetNumberOfBitsUsed(), 232u);
    // Little-endian fields in their order: sequence, flags, state, then the packed move axes.
    const std::uint8_t* const bytes = stream.GetData();
    // 513 is 0x0201, so the low byte 0x01 comes first; the flags 0x482 follow as 0x82, 0x04.
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x02);
    EXPECT_EQ(bytes[2], 0x82);
    EXPECT_EQ(bytes[3], 0x04);
    EXPECT_EQ(bytes[4], 15);
    EXPECT_EQ(bytes[5], 127);
    EXPECT_EQ(static_cast<std::int8_t>(bytes[6]), -63);
    PlayerMove read;
    ASSERT_TRUE(ReadPlayerMove(stream, read));
    EXPECT_EQ(read.sequence, 513);
    EXPECT_EQ(read.actionFlags, 0x482);
    EXPECT_EQ(read.movementState, 15);
    EXPECT_EQ(read.moveX, 1.0f);
    EXPECT_EQ(read.moveY, -63 / 127.0f);
    // The 2.0 was clamped to 127 when packed, so it reads back as 1.0.
    EXPECT_EQ(read.aimX, 1.0f);
    EXPECT_EQ(read.dt, 0.016f);
    EXPECT_EQ(read.position.x, -12.5f);
    EXPECT_EQ(read.position.y, 300.25f);
    EXPECT_EQ(read.previousVelocity.x, 450.0f);
    EXPECT_EQ(read.previousVelocity.y, -90.0f);
    EXPECT_EQ(read.velocity.LengthSquared(), 0.0f) << "the velocity stays on the sender";
}

// A malformed record is refused whole and leaves the record as it was: cut short, a non-finite number in
// any float field, or a movement state past the sixteen.
TEST(RemoteCallArguments, MalformedMovesAreRefusedWhole)
{
    PlayerMove good;
    good.sequence = 9;
    good.dt = 0.02f;
    // Each case spoils a copy of the good move and then keeps just the given number of bits. 20
    // bits end inside the flags, and 231 is one bit short of a whole record.
    struct Case {
        const char* what;
        void (*spoil)(PlayerMove&);
        std::uint32_t bits;
    };
    const Case cases[] = {
        {"cut in the header", [](PlayerMove&) {}, 20},
        {"cut in the last float", [](PlayerMove&) {}, 231},
        {"state 16", [](PlayerMove& m) { m.movementState = 16; }, 232},
        {"state 255", [](PlayerMove& m) { m.movementState = 255; }, 232},
        {"infinite dt", [](PlayerMove& m) { m.dt = std::numeric_limits<float>::infinity(); }, 232},
        {"NaN position", [](PlayerMove& m) { m.position.y = std::nanf(""); }, 232},
        {"infinite velocity",
         [](PlayerMove& m) { m.previousVelocity.x = -std::numeric_limits<float>::infinity(); }, 232},
    };
    for (const Case& test : cases) {
        PlayerMove spoilt = good;
        test.spoil(spoilt);
        Net::BitStream written;
        WritePlayerMove(written, spoilt);
        Net::BitStream exact;
        // Copying the bits into a new stream makes the data end exactly there, with no spare bits
        // left for the reader to run into.
        exact.WriteBits(written.GetData(), test.bits, false);
        PlayerMove untouched;
        // This marker shows a partial store: in the case cut at 231 bits the sequence 9 is already
        // readable, so a reader that filled the record field by field would overwrite 4242.
        untouched.sequence = 4242;
        EXPECT_FALSE(ReadPlayerMove(exact, untouched)) << test.what;
        EXPECT_EQ(untouched.sequence, 4242) << test.what;
    }
    PlayerMove last;
    // The accepted neighbour of the refused state 16, so the limit is tested from both sides.
    good.movementState = 15;
    Net::BitStream stream;
    WritePlayerMove(stream, good);
    EXPECT_TRUE(ReadPlayerMove(stream, last)) << "state 15 is the last one";
}

TEST(RemoteCallArguments, TextsStringsAndStreamsTakeTheirForms)
{
    Net::BitStream stream;
    WriteRPCArgument(stream, static_cast<const char*>(nullptr));
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 1u) << "a null text is one bit";
    stream.Reset();
    WriteRPCArgument(stream, "");
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 24u) << "two bits, 16 zero bits and the alignment";
    stream.Reset();
    WriteRPCArgument(stream, Net::BitStream());
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 8u) << "an empty stream is its compressed length 0";

    Net::BitStream nested;
    // 1 + 16 bits make 17, which is no whole number of bytes, so the nested stream has to carry
    // its length in bits.
    nested.Write(true);
    nested.Write(std::uint16_t(0xBEEF));
    stream.Reset();
    // The single bit in front moves the arguments after it off the byte boundary, which checks
    // that writers and readers align alike.
    WriteRPCArgument(stream, true);
    WriteRPCArgument(stream, nested);
    WriteRPCArgument(stream, "level");
    WriteRPCArgument(stream, String("raknet"));
    bool flag = false;
    Net::BitStream readNested;
    RPCText text;
    String string;
    // The && chain reads from left to right and must repeat the write order, since the arguments
    // carry no tags.
    ASSERT_TRUE(ReadRPCArgument(stream, flag) && ReadRPCArgument(stream, readNested) &&
                ReadRPCArgument(stream, text) && ReadRPCArgument(stream, string));
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    EXPECT_EQ(readNested.GetNumberOfBitsUsed(), 17u);
    bool nestedFlag = false;
    std::uint16_t nestedWord = 0;
    ASSERT_TRUE(readNested.Read(nestedFlag) && readNested.Read(nestedWord));
    EXPECT_EQ(nestedWord, 0xBEEF);
    EXPECT_STREQ(text.Get(), "level");
    EXPECT_STREQ(string.CStr(), "raknet");
}

// Every argument list of the table is written by CallRPC's encoders and read back whole by the handlers'.
template <typename Tuple>
void ExpectListRoundTrips(const char* name)
{
    // The values are value-initialized, so numbers are zero and const char* arguments are null;
    // texts therefore go through their one-bit null form here.
    Tuple values{};
    Net::BitStream stream;
    // The fold over the comma operator writes the arguments from left to right, which fixes their
    // order on the wire.
    std::apply([&](const auto&... value) { (WriteRPCArgument(stream, value), ...); }, values);
    const std::uint32_t written = stream.GetNumberOfBitsUsed();
    // The values serve only for their types here. Each type is mapped to the storage a handler
    // reads into, for example a text into an object that owns its characters, and the && fold
    // stops at the first argument that can't be read.
    const bool read = std::apply(
        [&](const auto&... value) {
            std::tuple<typename RPCArgumentStorage<std::remove_cvref_t<decltype(value)>>::Type...> storage;
            return std::apply([&](auto&... slot) { return (ReadRPCArgument(stream, slot) && ...); }, storage);
        },
        values);
    EXPECT_TRUE(read) << name;
    // Success alone is not enough: a reader that consumed fewer or more bits than were written
    // would shift whatever follows.
    EXPECT_EQ(stream.GetReadOffset(), written) << name;
}

TEST(RemoteCallTable, EveryCallHasItsSettingsAndEncodableArguments)
{
// The macro turns each entry of the settings list into one round trip, with the entry's name as
// the failure text; the settings after the name are ignored.
#define KESTRUM_EXPECT_LIST(Id, ...) ExpectListRoundTrips<RPCSignature<RPCNames::Id>::Arguments>(#Id);
    KESTRUM_RPC_SETTINGS_LIST(KESTRUM_EXPECT_LIST)
#undef KESTRUM_EXPECT_LIST

    std::uint32_t count = 0;
    const RPCCallSettings* const calls = GetRPCCallSettings(count);
    ASSERT_EQ(count, GetRPCNameCount());
    ASSERT_EQ(count, 135u);
    std::set<std::uint8_t> ids;
    for (std::uint32_t i = 0; i < count; ++i) {
        ids.insert(calls[i].id);
        // Comparing addresses shows that the lookup returns the table's own entry, and that no
        // earlier entry shares the id.
        EXPECT_EQ(FindRPCCallSettings(calls[i].id), &calls[i]);
        const std::string name = GetRPCIdName(calls[i].id);
        // Names have the form Class::Method. The prefix tests below look at the start of the
        // method alone, so Player::UseHealthPack matches neither and is not held to the rule.
        const std::string method = name.substr(name.find("::") + 2);
        // The naming rule holds wherever a name says who sends it.
        if (method.rfind("Client", 0) == 0) {
            EXPECT_EQ(calls[i].sender, RPCSender::Host) << name;
        }
        if (method.rfind("Server", 0) == 0) {
            EXPECT_EQ(calls[i].sender, RPCSender::Client) << name;
        }
    }
    EXPECT_EQ(ids.size(), 135u) << "every name once";
    EXPECT_EQ(GetRPCIdName(calls[0].id), std::string("GameInfo::ClientReceiveBuildVersion"));
    // The entries at index 0 and at EngineRPCCount are pinned, so a call inserted before either
    // one, or a wrong engine count, fails here.
    EXPECT_EQ(GetRPCIdName(calls[EngineRPCCount].id), std::string("CampfireMoment::ClientActivate"));
    // With 135 calls in the table, 200 stands for an id that isn't there: the lookup yields null
    // and the name is a fixed text, not null.
    EXPECT_EQ(FindRPCCallSettings(200), nullptr);
    EXPECT_STREQ(GetRPCIdName(200), "unknown");
    const RPCCallSettings& fire = *FindRPCCallSettings(RPCNames::Weapon_ClientFire);
    EXPECT_EQ(fire.options.priority, 2);
    EXPECT_EQ(fire.options.reliability, 2);
    EXPECT_EQ(fire.options.orderingChannel, 5);
    EXPECT_EQ(FindRPCCallSettings(RPCNames::NetworkAnimSyncComponent_ClientReceiveTimeUpdate)->options.reliability,
              Net::UnreliableSequenced);
    EXPECT_EQ(FindRPCCallSettings(RPCNames::CorvaneGameApp_ClientLevelCompleted)->options.priority,
              Net::ImmediatePriority);
    EXPECT_NE(GetRPCTableHash(), 0u);
}

TEST(RemoteCallArguments, NonFiniteAndOversizedValuesAreRefused)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(Net::BitStream&)> write;
        std::function<bool(Net::BitStream&)> read;
    };
    // The readers capture these by reference and each read is refused, so they must still hold
    // their starting values after the loop.
    float number = 1.0f;
    Vector2D pair(1.0f, 1.0f);
    Vector3D vector(1.0f, 2.0f, 3.0f);
    const Case cases[] = {
        {"float", [&](Net::BitStream& s) { WriteRPCArgument(s, nan); },
         [&](Net::BitStream& s) { return ReadRPCArgument(s, number); }},
        {"Vector2D", [&](Net::BitStream& s) { WriteRPCArgument(s, Vector2D(1.0f, infinity)); },
         [&](Net::BitStream& s) { return ReadRPCArgument(s, pair); }},
        {"Vector3D NaN", [&](Net::BitStream& s) { WriteRPCArgument(s, Vector3D(nan, 0.0f, 0.0f)); },
         [&](Net::BitStream& s) { return ReadRPCArgument(s, vector); }},
        {"Vector3D infinite", [&](Net::BitStream& s) { WriteRPCArgument(s, Vector3D(infinity, 1.0f, 0.0f)); },
         [&](Net::BitStream& s) { return ReadRPCArgument(s, vector); }},
    };
    for (const Case& c : cases) {
        Net::BitStream stream;
        c.write(stream);
        EXPECT_FALSE(c.read(stream)) << c.name;
    }
    EXPECT_EQ(number, 1.0f);
    EXPECT_EQ(pair.y, 1.0f);
    EXPECT_TRUE(vector.x == 1.0f && vector.y == 2.0f && vector.z == 3.0f);

    // Texts: the sender cuts at 1,024 bytes; a longer one on the wire is refused before it is copied.
    const std::string longText(RPCText::MaxBytes + 10, 'x');
    Net::BitStream cutText;
    WriteRPCArgument(cutText, longText.c_str());
    // The 1,034 characters arrive as 1,024: the sender shortens the text, and it then passes the
    // reader's limit.
    RPCText text;
    ASSERT_TRUE(ReadRPCArgument(cutText, text));
    EXPECT_EQ(std::string(text.Get()).size(), RPCText::MaxBytes);
    Net::BitStream oversized;
    // The two leading bits of a text say whether it is null and whether it is in the array form;
    // false, false announces a plain text. Writing them by hand gets around the sender's cut.
    oversized.Write(false);
    oversized.Write(false);
    oversized.WriteString(longText);
    EXPECT_FALSE(ReadRPCArgument(oversized, text));
    // Skipping the two text bits leaves the plain string form, so the same data shows that String
    // arguments have the limit too.
    oversized.SetReadOffset(2);
    String string;
    EXPECT_FALSE(ReadRPCArgument(oversized, string));
    Net::BitStream arrayForm;
    arrayForm.Write(false);
    arrayForm.Write(true);
    arrayForm.WriteString(std::string("abc"));
    EXPECT_FALSE(ReadRPCArgument(arrayForm, text)) << "no call sends the array form";
    // A nested stream whose length runs past the end.
    Net::BitStream nested;
    // The length claims 5,000 bits but only 32 follow.
    nested.WriteCompressed(5000);
    nested.Write(std::uint32_t(1));
    Net::BitStream out;
    EXPECT_FALSE(ReadRPCArgument(nested, out));
    // Button events outside the three kinds.
    Net::BitStream button;
    button.Write(std::int32_t(7));
    ButtonEventType type = ButtonPressed;
    EXPECT_FALSE(ReadRPCArgument(button, type));
}

// The object a test's calls are for, reached by its network id.
class CallTarget {
public:
    // Registers the object with the manager under the given id and names this as its parent, which
    // is the instance a handler runs on. The object keeps that address, so a target must stay
    // where it was constructed.
    CallTarget(NetworkManager& network, Net::NetworkID id)
    {
        object.SetNetworkIDManager(network.GetNetworkIDManager());
        EXPECT_TRUE(object.SetNetworkID(id));
        object.SetParent(this);
    }

    void Kicked() { calls.push_back("Kicked"); }
    void ReceiveBuildVersion(std::uint32_t a, std::uint32_t b, std::uint32_t c)
    {
        calls.push_back("Build " + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c));
    }
    // The level is null when the sender passed null, so it is checked before it becomes a
    // std::string.
    void ReceiveLevel(const char* level, std::uint16_t mission)
    {
        calls.push_back(std::string("Level ") + (level ? level : "(null)") + " " + std::to_string(mission));
    }
    void FinishedLoading(const char* level, std::uint16_t)
    {
        calls.push_back(std::string("Finished ") + (level ? level : "(null)"));
    }
    // The bit count is logged because a nested stream need not end on a byte boundary.
    void ReceiveProgress(const CareerStats& stats, Net::BitStream& stream)
    {
        calls.push_back("Progress " + std::to_string(stats.careerExperience) + " " +
                        std::to_string(stream.GetNumberOfBitsUsed()));
    }
    void Stun(float seconds, bool) { calls.push_back("Stun " + std::to_string(seconds)); }
    void UseHealthPack(bool used) { calls.push_back(used ? "HealthPack" : "NoHealthPack"); }
    void ServerMove(const PlayerMove& move) { calls.push_back("Move " + std::to_string(move.sequence)); }

    Net::NetworkIDObject object;
    std::vector<std::string> calls;
};

// A target of a class derived from the handlers' class.
class DerivedCallTarget : public CallTarget {
public:
    // The base constructor has already set the parent as a CallTarget. Setting it again with the
    // derived pointer makes the object's owner a DerivedCallTarget, the case that the
    // derived-class test needs.
    DerivedCallTarget(NetworkManager& network, Net::NetworkID id) : CallTarget(network, id) { object.SetParent(this); }
};

} // namespace
} // namespace Kestrum::Test

// Links DerivedCallTarget to its base for the class check on incoming calls, so handlers bound for
// CallTarget accept it. The specialization stands outside the test namespaces because the language
// wants it in a scope that encloses the original template.
template <>
struct Kestrum::Net::NetworkBaseClass<Kestrum::Test::DerivedCallTarget> {
    using Type = Kestrum::Test::CallTarget;
};

namespace Kestrum::Test {
namespace {

// Global because the hook is a plain function pointer and can't carry a test's state. It survives
// from test to test, so SetUp clears it.
std::vector<std::pair<std::uint64_t, std::uint8_t>> g_missingTargets;

void OnMissingTarget(std::uint64_t id, std::uint8_t functionId)
{
    g_missingTargets.emplace_back(id, functionId);
}

// Both managers get the same bindings, host calls and client calls alike. A call that does not run
// is therefore stopped by the sender rule and not by a missing handler.
void BindCalls(NetworkManager& network)
{
    EXPECT_TRUE(network.BindRPC<RPCNames::GameInfo_ClientKicked>(&CallTarget::Kicked));
    EXPECT_TRUE(network.BindRPC<RPCNames::GameInfo_ClientReceiveBuildVersion>(&CallTarget::ReceiveBuildVersion));
    EXPECT_TRUE(
        network.BindRPC<RPCNames::GameInfo_ClientReceiveLevelNameAndMissionIndex>(&CallTarget::ReceiveLevel));
    EXPECT_TRUE(network.BindRPC<RPCNames::GameInfo_ServerFinishedLoadingLevel>(&CallTarget::FinishedLoading));
    EXPECT_TRUE(network.BindRPC<RPCNames::Player_ClientReceivePlayerProgress>(&CallTarget::ReceiveProgress));
    EXPECT_TRUE(network.BindRPC<RPCNames::Player_Stun>(&CallTarget::Stun));
    EXPECT_TRUE(network.BindRPC<RPCNames::Player_ServerMove>(&CallTarget::ServerMove));
    EXPECT_TRUE(network.BindRPC<RPCNames::Player_UseHealthPack>(&CallTarget::UseHealthPack));
    EXPECT_FALSE(network.BindRPC<RPCNames::Player_Stun>(&CallTarget::Stun)) << "bound already";
}

// A host and a client manager in this process, on 127.0.0.1 and a system-chosen port, with a call target of
// id 5000 on each.
class RemoteCalls : public testing::Test {
protected:
    // The order matters: the event manager comes before Initialize, the targets after it because
    // they register with the manager's id table, and the listening port can be asked for only
    // after the server has started on port 0.
    void SetUp() override
    {
        ASSERT_TRUE(GameEventManager::Create());
        g_missingTargets.clear();
        for (NetworkManager* network : {&host, &client}) {
            ASSERT_TRUE(network->Initialize());
            network->SetPort(0);
            BindCalls(*network);
            network->SetMissingTargetHandler(&OnMissingTarget);
        }
        hostTarget.emplace(host, 5000);
        clientTarget.emplace(client, 5000);
        ASSERT_TRUE(host.StartServer());
        client.Connect(String(("127.0.0.1|" + std::to_string(host.GetListeningPort())).c_str()));
        // Both sides must count the connection, since either may learn of it first.
        ASSERT_TRUE(UpdateUntil([&] { return host.GetConnectionCount() == 1 && client.GetConnectionCount() == 1; }));
    }

    // The targets go first, while the managers they registered with are still running, and the
    // event manager goes last.
    void TearDown() override
    {
        hostTarget.reset();
        clientTarget.reset();
        client.Disconnect();
        host.Disconnect();
        GameEventManager::Destroy();
    }

    // Updates both managers in each round and then asks the condition. The short sleep gives the
    // sockets time to deliver; without updates on both sides no call would leave or arrive.
    bool UpdateUntil(const std::function<bool()>& done)
    {
        return WaitUntil([&] {
            host.Update(0.016f);
            client.Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return done();
        });
    }

    NetworkManager host;
    NetworkManager client;
    // Optional, because a target can be built only after its manager is initialized and has to go
    // before the manager disconnects.
    std::optional<CallTarget> hostTarget;
    std::optional<CallTarget> clientTarget;
};

TEST_F(RemoteCalls, ACallReachesItsObjectByNetworkId)
{
    const RPCName& level = GetRPCName(RPCNames::GameInfo_ClientReceiveLevelNameAndMissionIndex);
    // The last argument picks the receiver: the guid of one machine, or the unassigned guid for
    // every connected one.
    EXPECT_TRUE(host.CallRPC(GetRPCName(RPCNames::GameInfo_ClientReceiveBuildVersion), &hostTarget->object, 0u, 1u,
                             90538u, client.GetLocalGUID()));
    EXPECT_TRUE(host.CallRPC(level, &hostTarget->object, "Forest_01", std::uint16_t(3), Net::UnassignedNetworkGuid));
    // Null and an empty text are different arguments, and 0xFFFF must come back as 65535, not as
    // -1.
    EXPECT_TRUE(host.CallRPC(level, &hostTarget->object, static_cast<const char*>(nullptr), std::uint16_t(0xFFFF),
                             Net::UnassignedNetworkGuid));
    CareerStats stats;
    stats.careerExperience = 42;
    Net::BitStream progress;
    // Nine bits: all of 0xFF and the top bit of 0x80. The handler must see a length of 9, not 16.
    progress.WriteBits(std::vector<std::uint8_t>{0xFF, 0x80}.data(), 9, false);
    EXPECT_TRUE(host.CallRPC(GetRPCName(RPCNames::Player_ClientReceivePlayerProgress), &hostTarget->object, stats,
                             progress, Net::UnassignedNetworkGuid));
    EXPECT_TRUE(host.CallRPC(GetRPCName(RPCNames::GameInfo_ClientKicked), &hostTarget->object,
                             Net::UnassignedNetworkGuid));
    ASSERT_TRUE(UpdateUntil([&] { return clientTarget->calls.size() == 5; }));
    EXPECT_EQ(clientTarget->calls, (std::vector<std::string>{"Build 0.1.90538", "Level Forest_01 3",
                                                             "Level (null) 65535", "Progress 42 9", "Kicked"}));
    // A broadcast does not run on the machine that sends it.
    EXPECT_TRUE(hostTarget->calls.empty());

    PlayerMove move;
    move.sequence = 77;
    // For a client the unassigned guid reaches the host, its one connection.
    EXPECT_TRUE(client.CallRPC(GetRPCName(RPCNames::Player_ServerMove), &clientTarget->object, move,
                               Net::UnassignedNetworkGuid));
    EXPECT_TRUE(client.CallRPC(GetRPCName(RPCNames::GameInfo_ServerFinishedLoadingLevel), &clientTarget->object,
                               "Forest_01", std::uint16_t(3), host.GetLocalGUID()));
    ASSERT_TRUE(UpdateUntil([&] { return hostTarget->calls.size() == 2; }));
    EXPECT_EQ(hostTarget->calls, (std::vector<std::string>{"Move 77", "Finished Forest_01"}));
    EXPECT_EQ(host.GetRPCSender(), client.GetLocalGUID()) << "the sender of the last call";
}

// The sender's side does not apply the rule: CallRPC returns true for calls that the receiver then
// refuses. The host ends with two refusals, the kick and the stun, and the client with one.
TEST_F(RemoteCalls, SenderRulesAreCheckedBeforeTheHandler)
{
    // "Client..." calls run only on a client from the host; "Server..." only on the host.
    EXPECT_TRUE(client.CallRPC(GetRPCName(RPCNames::GameInfo_ClientKicked), &clientTarget->object,
                               host.GetLocalGUID()));
    EXPECT_TRUE(host.CallRPC(GetRPCName(RPCNames::GameInfo_ServerFinishedLoadingLevel), &hostTarget->object, "x",
                             std::uint16_t(1), client.GetLocalGUID()));
    // The host's calls without the prefix keep their rule: a stun comes from the host only.
    EXPECT_TRUE(client.CallRPC(GetRPCName(RPCNames::Player_Stun), &clientTarget->object, 2.0f, true,
                               host.GetLocalGUID()));
    // A call that goes both ways runs either way.
    EXPECT_TRUE(client.CallRPC(GetRPCName(RPCNames::Player_UseHealthPack), &clientTarget->object, true,
                               host.GetLocalGUID()));
    EXPECT_TRUE(host.CallRPC(GetRPCName(RPCNames::Player_UseHealthPack), &hostTarget->object, false,
                             client.GetLocalGUID()));
    // Waiting for the refusal counters as well as the handled calls means all five messages have
    // been judged before the lists are compared.
    ASSERT_TRUE(UpdateUntil([&] {
        return host.GetRPCPlugin()->GetRefusedCallCount() == 2 && client.GetRPCPlugin()->GetRefusedCallCount() == 1 &&
               hostTarget->calls.size() == 1 && clientTarget->calls.size() == 1;
    }));
    EXPECT_EQ(hostTarget->calls, std::vector<std::string>{"HealthPack"});
    EXPECT_EQ(clientTarget->calls, std::vector<std::string>{"NoHealthPack"});
}

// A handler runs only on an object of its own class: naming another class's object by its id is refused, and
// nothing runs on that object.
TEST_F(RemoteCalls, ACallNamingAnObjectOfAnotherClassIsRefused)
{
    // The words stand where a CallTarget has its list of calls, right after the network object. A
    // kick that ran on this struct by mistake would treat them as a vector and change them.
    struct Other {
        Net::NetworkIDObject object;
        std::uint32_t words[4] = {1, 2, 3, 4};
    } other;
    other.object.SetNetworkIDManager(client.GetNetworkIDManager());
    ASSERT_TRUE(other.object.SetNetworkID(6000));
    other.object.SetParent(&other);
    // The sender's object needs no manager and no parent, since its id is all that travels.
    Net::NetworkIDObject senderSide;
    senderSide.SetNetworkID(6000);
    EXPECT_TRUE(host.CallRPC(GetRPCName(RPCNames::GameInfo_ClientKicked), &senderSide, client.GetLocalGUID()));
    // A valid call after the refused one shows that the refusal does not stop later calls.
    EXPECT_TRUE(host.CallRPC(GetRPCName(RPCNames::GameInfo_ClientKicked), &hostTarget->object, client.GetLocalGUID()));
    ASSERT_TRUE(UpdateUntil([&] { return client.GetRPCPlugin()->GetRefusedCallCount() == 1 && !clientTarget->calls.empty(); }));
    EXPECT_EQ(clientTarget->calls, std::vector<std::string>{"Kicked"});
    EXPECT_EQ(other.words[0], 1u);
}

// A handler of a class runs on an owner of a class derived from it (a character's call on a player), and
// still not on an owner of an unrelated class.
TEST_F(RemoteCalls, ACallRunsOnAnObjectOfADerivedClass)
{
    // Owned by a derived class while the kick is bound to the base class's method; the call must
    // arrive as if the owner were a plain CallTarget.
    DerivedCallTarget derived(client, 6001);
    Net::NetworkIDObject senderSide;
    senderSide.SetNetworkID(6001);
    EXPECT_TRUE(host.CallRPC(GetRPCName(RPCNames::GameInfo_ClientKicked), &senderSide, client.GetLocalGUID()));
    ASSERT_TRUE(UpdateUntil([&] { return !derived.calls.empty(); }));
    EXPECT_EQ(derived.calls, std::vector<std::string>{"Kicked"});
    // Zero refusals shows that the class check accepted the owner.
    EXPECT_EQ(client.GetRPCPlugin()->GetRefusedCallCount(), 0u);
}

TEST_F(RemoteCalls, ACallForAMissingObjectReachesTheHook)
{
    Net::NetworkIDObject elsewhere;
    // An id with bits above the low 32, so an id cut to 32 bits would reach the hook as 0x10 and
    // fail the comparison.
    elsewhere.SetNetworkID(0x0000000200000010ull);
    EXPECT_TRUE(host.CallRPC(GetRPCName(RPCNames::GameInfo_ClientKicked), &elsewhere, Net::UnassignedNetworkGuid));
    ASSERT_TRUE(UpdateUntil([&] { return !g_missingTargets.empty(); }));
    EXPECT_EQ(g_missingTargets[0].first, 0x0000000200000010ull);
    EXPECT_EQ(g_missingTargets[0].second, RPCNames::GameInfo_ClientKicked);
    EXPECT_TRUE(clientTarget->calls.empty());
}

TEST_F(RemoteCalls, CallsThatCannotGoAreNotSent)
{
    const RPCName& kicked = GetRPCName(RPCNames::GameInfo_ClientKicked);
    RPCSendOptions options;
    EXPECT_FALSE(host.FindRPCSettings(kicked, nullptr, options)) << "no target";
    EXPECT_FALSE(host.CallRPC(kicked, nullptr, Net::UnassignedNetworkGuid));
    // A guid without a connection makes the call fail at once, in contrast to a broadcast with
    // nobody connected, which succeeds.
    EXPECT_FALSE(host.CallRPC(kicked, &hostTarget->object, Net::NetworkGuid{12345})) << "an unknown machine";

    // A second registration keeps the first settings.
    host.RegisterRPC(GetRPCName(RPCNames::Weapon_ClientFire), RPCSendOptions{0, 0, 1}, RPCSender::Any);
    // The three values are those of the call table, so the 0, 0, 1 passed just above had no
    // effect.
    ASSERT_TRUE(host.FindRPCSettings(GetRPCName(RPCNames::Weapon_ClientFire), &hostTarget->object, options));
    EXPECT_EQ(options.priority, 2);
    EXPECT_EQ(options.reliability, 2);
    EXPECT_EQ(options.orderingChannel, 5);

    // Unreliable calls are held back under congestion, the others go.
    client.SetSimulatedPing(2000, 2000);
    // A large reliable message on a link with a simulated ping of two seconds leaves the client
    // congested after one update, which the assertion confirms before the cases rely on it.
    std::vector<std::uint8_t> bulk(5000, 7);
    Net::BitStream large;
    large.WriteBytes(bulk.data(), bulk.size());
    client.Send(large, host.GetLocalGUID(), Net::LowPriority, Net::ReliableOrdered, 0);
    client.Update(0.016f);
    ASSERT_TRUE(client.IsCongested());
    // The expected answer of FindRPCSettings on the idle host and on the congested client. The
    // last row is an unreliable sequenced call and still goes, so holding back applies to the
    // plain unreliable ones.
    struct Case {
        RPCNames::Id id;
        bool idle;
        bool congested;
    };
    const Case cases[] = {
        {RPCNames::Player_PlayTakeDamageEffects, true, false},
        {RPCNames::Player_ServerMove, true, false},
        {RPCNames::Player_Stun, true, true},
        {RPCNames::Weapon_ClientFire, true, true},
        {RPCNames::NetworkAnimSyncComponent_ClientReceiveTimeUpdate, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client.FindRPCSettings(GetRPCName(c.id), &clientTarget->object, options), c.congested)
            << GetRPCIdName(c.id);
        EXPECT_EQ(host.FindRPCSettings(GetRPCName(c.id), &hostTarget->object, options), c.idle) << GetRPCIdName(c.id);
    }
}

TEST_F(RemoteCalls, MalformedCallMessagesAreDroppedWithoutHarm)
{
    // Each message names the client's target 5000 and a call bound there; each is cut or lies.
    const auto header = [](std::uint8_t functionId) {
        // Rebuilds the start of a call message by hand: the message id, a byte, a bit announcing
        // the target id, the id itself, another bit, and padding up to the function id.
        Net::BitStream stream;
        stream.Write(std::uint8_t(78));
        stream.Write(std::uint8_t(2));
        stream.Write(true);
        stream.Write(std::uint64_t(5000));
        stream.Write(true);
        stream.AlignWriteToByteBoundary();
        stream.Write(functionId);
        return stream;
    };
    // States the true length of the arguments, so the envelope is well formed and the damage lies
    // in the arguments alone.
    const auto withArguments = [&](std::uint8_t functionId, const Net::BitStream& arguments) {
        Net::BitStream stream = header(functionId);
        stream.WriteCompressed(arguments.GetNumberOfBitsUsed());
        stream.AlignWriteToByteBoundary();
        stream.WriteBits(arguments.GetData(), arguments.GetNumberOfBitsUsed(), false);
        return stream;
    };
    std::vector<Net::BitStream> messages;
    const std::uint8_t level = RPCNames::GameInfo_ClientReceiveLevelNameAndMissionIndex;
    Net::BitStream levelArguments;
    WriteRPCArgument(levelArguments, "Forest");
    WriteRPCArgument(levelArguments, std::uint16_t(2));
    // The complete message is only a source for cuts. The loop stops one byte short of it, because
    // sent whole it would run the level handler.
    const Net::BitStream whole = withArguments(level, levelArguments);
    // Cut at every byte.
    for (std::uint32_t size = 1; size < whole.GetNumberOfBytesUsed(); ++size)
        messages.emplace_back(whole.GetData(), size, true);
    // Arguments cut: the text without the mission.
    Net::BitStream textOnly;
    WriteRPCArgument(textOnly, "Forest");
    messages.push_back(withArguments(level, textOnly));
    // A length past the end.
    Net::BitStream lying = header(level);
    // Claims 100,000 bits of arguments and carries 32.
    lying.WriteCompressed(100000);
    lying.AlignWriteToByteBoundary();
    lying.Write(std::uint32_t(0));
    messages.push_back(lying);
    // A text longer than the cap, and a text whose count runs past the end.
    Net::BitStream oversized;
    oversized.Write(false);
    oversized.Write(false);
    oversized.WriteString(std::string(3000, 'y'));
    oversized.Write(std::uint16_t(2));
    messages.push_back(withArguments(level, oversized));
    // The text announces 900 characters and ends there.
    Net::BitStream countPastEnd;
    countPastEnd.Write(false);
    countPastEnd.Write(false);
    countPastEnd.Write(std::uint16_t(900));
    messages.push_back(withArguments(level, countPastEnd));
    // A nested stream whose length runs past the end.
    Net::BitStream progress;
    // The statistics are complete, so the reader gets as far as the nested stream and has to
    // reject its length of 70,000 bits.
    WriteRPCArgument(progress, CareerStats());
    progress.WriteCompressed(70000);
    messages.push_back(withArguments(RPCNames::Player_ClientReceivePlayerProgress, progress));

    for (const Net::BitStream& message : messages)
        host.Send(message, client.GetLocalGUID(), Net::HighPriority, Net::ReliableOrdered, 2);
    // One good call follows the bad ones. Its arrival shows that the client still reads and runs
    // calls, and gives the test something to wait for.
    ASSERT_TRUE(host.CallRPC(GetRPCName(RPCNames::GameInfo_ClientKicked), &hostTarget->object,
                             client.GetLocalGUID()));
    ASSERT_TRUE(UpdateUntil([&] { return !clientTarget->calls.empty(); }));
    EXPECT_EQ(clientTarget->calls, std::vector<std::string>{"Kicked"}) << "no malformed call reached a handler";
    EXPECT_EQ(client.GetRPCPlugin()->GetHandledCallCount(), 1u);
    // A lower bound and not one count per message, so the test does not depend on how the shortest
    // cuts are counted.
    EXPECT_GE(client.GetRPCPlugin()->GetMalformedCallCount(), 10u);
}

// The event manager for one test, destroyed however the test ends.
struct ScopedEvents {
    ScopedEvents() { GameEventManager::Create(); }
    ~ScopedEvents() { GameEventManager::Destroy(); }
};

TEST(RemoteCallWire, ACallWithoutArgumentsArrivesAsFiveBytesAndBroadcastsSkipTheExcluded)
{
    // Declared outside the inner scope so that the host is destroyed before the event manager.
    const ScopedEvents events;
    {
        NetworkManager host;
        ASSERT_TRUE(host.Initialize());
        IniFile settings;
        settings.ParseText(String("[Online]\nMaxClients=3\n"), String("online.ini"), false);
        host.LoadSettings(settings);
        host.SetPort(0);
        ASSERT_TRUE(host.StartServer());
        // Plain peers instead of managers, so the test sees the raw bytes before a call handler
        // takes them.
        Net::Peer peers[2];
        for (Net::Peer& peer : peers) {
            ASSERT_EQ(peer.Startup(1, 0), Net::StartupResult::Started);
            peer.SetBuildVersion(host.GetPeer()->GetBuildVersion());
            ASSERT_EQ(peer.Connect("127.0.0.1", host.GetListeningPort(), 3, 500, 1, false),
                      Net::ConnectResult::AttemptStarted);
        }
        std::vector<std::vector<std::uint8_t>> received[2];
        // Updates the host and empties both peers' queues. Only remote call messages are kept, and
        // their bytes are copied because the packet is freed right after.
        const auto pump = [&] {
            host.Update(0.016f);
            for (int i = 0; i < 2; ++i) {
                while (Net::Packet* packet = peers[i].Receive()) {
                    if (packet->length > 0 && packet->data[0] == Net::MessageId::RemoteCall)
                        received[i].emplace_back(packet->data, packet->data + packet->length);
                    peers[i].DeallocatePacket(packet);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        ASSERT_TRUE(WaitUntil([&] {
            pump();
            return host.GetConnectionCount() == 2;
        }));
        // Without a network id the message has no target id in it, which is what makes the
        // five-byte form possible.
        Net::NetworkIDObject noTarget;
        const RPCName& kicked = GetRPCName(RPCNames::GameInfo_ClientKicked);
        ASSERT_TRUE(host.CallRPC(kicked, &noTarget, peers[0].GetMyGUID()));
        ASSERT_TRUE(WaitUntil([&] {
            pump();
            return !received[0].empty();
        }));
        // The third byte 0x40 is two bits and padding: 0 for no target id, then 1. The last byte
        // 0xF0 is the compressed argument length 0, as the bits 11110000.
        EXPECT_EQ(received[0][0], (std::vector<std::uint8_t>{78, 0, 0x40, kicked.GetId(), 0xF0}));

        // A broadcast that leaves one machine out: only the other receives it.
        host.GetRPCPlugin()->SetSendParams(1, 3, 2);
        // The true turns the address into the one to leave out, so the call goes to the other
        // peer.
        host.GetRPCPlugin()->SetRecipientAddress(host.GetRecipientAddress(peers[0].GetMyGUID()), true);
        host.GetRPCPlugin()->SetRecipientObject(Net::UnassignedNetworkID);
        ASSERT_TRUE(host.GetRPCPlugin()->SendCallOrSignal(kicked.GetId(), 0, Net::BitStream(), true));
        ASSERT_TRUE(WaitUntil([&] {
            pump();
            return received[1].size() == 1;
        }));
        // Twenty more rounds give a wrong copy for the first peer time to show up before its count
        // is checked.
        for (int i = 0; i < 20; ++i)
            pump();
        EXPECT_EQ(received[0].size(), 1u);
        for (Net::Peer& peer : peers)
            peer.Shutdown(0);
    }
}

TEST(RemoteCallWire, ABroadcastWithoutConnectionsSendsNothingAndSucceeds)
{
    const ScopedEvents events;
    {
        NetworkManager host;
        ASSERT_TRUE(host.Initialize());
        host.SetPort(0);
        ASSERT_TRUE(host.StartServer());
        Net::NetworkIDObject target;
        // An empty audience is no error: the result is true although nothing leaves.
        EXPECT_TRUE(host.CallRPC(GetRPCName(RPCNames::GameInfo_ClientKicked), &target, Net::UnassignedNetworkGuid));
    }
}

TEST(RemoteCallErrors, AReportNamesTheErrorAndTheCall)
{
    // The bytes stay the same and only the packet's length shrinks. With three bytes the report
    // has the error and the call, with two the error alone, with one nothing. A report that
    // ignored the length would still name the call.
    std::uint8_t bytes[3] = {0, 1, RPCNames::Player_Stun};
    Net::Packet packet;
    packet.data = bytes;
    packet.length = 3;
    EXPECT_STREQ(NetworkManager::ReportRPCError(packet).CStr(), "RPC_ERROR_OBJECT_DOES_NOT_EXIST: Player::Stun");
    packet.length = 2;
    EXPECT_STREQ(NetworkManager::ReportRPCError(packet).CStr(), "RPC_ERROR_OBJECT_DOES_NOT_EXIST");
    packet.length = 1;
    EXPECT_TRUE(NetworkManager::ReportRPCError(packet).IsEmpty());
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

// What the client process saw, as one exit code: bit 0 the host's call, bit 1 the replicated value, bit 2
// its owner told, bit 3 a call for an object it does not have at the missing-target hook.
struct ClientProcessTarget {
    // Uses the id 5000 that the host's object has too, so the host's call finds this target in the
    // other process.
    explicit ClientProcessTarget(NetworkManager& network)
    {
        object.SetNetworkIDManager(network.GetNetworkIDManager());
        object.SetNetworkID(5000);
        object.SetParent(this);
    }
    void ReceiveBuildVersion(std::uint32_t, std::uint32_t, std::uint32_t build) { called = build == 90538; }
    // Stays true once set, so the polling loop can't miss it.
    void HandleEvent(HString name) { told = told || std::string(name.CStr()) == "Health"; }

    Net::NetworkIDObject object;
    bool called = false;
    bool told = false;
};

// A global because the hook is a plain function pointer that can't capture; the plus sign below
// turns the lambda into one.
bool g_clientMissedTarget = false;

// Runs in the forked child and returns what it saw as a bit mask: 1 + 2 + 4 + 8 = 15 means
// everything arrived. On a timeout the mask is partial, so the parent's failure shows which part
// is missing.
int RunClientProcess(const std::string& address)
{
    // The fork copied the parent's event manager into this process, so the child replaces it with
    // a fresh one before it builds its own network manager.
    GameEventManager::Destroy();
    GameEventManager::Create();
    int seen = 0;
    {
        NetworkManager client;
        client.Initialize();
        client.SetMissingTargetHandler(+[](std::uint64_t id, std::uint8_t functionId) {
            g_clientMissedTarget = g_clientMissedTarget ||
                                   (id == 6000 && functionId == RPCNames::GameInfo_ClientReceiveDifficultyLevel);
        });
        ClientProcessTarget target(client);
        client.BindRPC<RPCNames::GameInfo_ClientReceiveBuildVersion>(&ClientProcessTarget::ReceiveBuildVersion);
        float health = 100.0f;
        // The set id 3000 must match the host's set, since that is how a received value finds it.
        // The callback passes the variable's name on to the target's HandleEvent.
        ReplicatedVariableSet set(ReplicatedVariableSet::TickedByOwner, 3000,
                                  &ReplicatedVariableSet::NotifyOwner<ClientProcessTarget>);
        set.AddKind1(&health, &target, HString("Health"), -1.0f, 0.0f, false);
        client.Connect(String(address.c_str()));
        bool askedHost = false;
        const auto deadline = std::chrono::steady_clock::now() + TestSupport::BoundedWait;
        while (std::chrono::steady_clock::now() < deadline && seen != 15) {
            client.Update(0.016f);
            // Asked once: the flag is set only when CallRPC accepts the call, so a failed attempt
            // is repeated in the next round.
            if (!askedHost && client.GetConnectionCount() == 1) {
                // A call only the host may send: the host refuses it.
                askedHost = client.CallRPC(GetRPCName(RPCNames::GameInfo_ClientKicked), &target.object,
                                           Net::UnassignedNetworkGuid);
            }
            // Built anew in each round from the flags and the current value, so the four events
            // may come in any order.
            seen = (target.called ? 1 : 0) | (health == 42.0f ? 2 : 0) | (target.told ? 4 : 0) |
                   (g_clientMissedTarget ? 8 : 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Let the last messages leave before the goodbye.
        for (int i = 0; i < 20; ++i) {
            client.Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        client.Disconnect();
    }
    return seen;
}

class HostTarget {
public:
    // Must never run here. It is bound on the host so that the client's kick meets the sender rule
    // and not a missing handler.
    void Kicked() { ++kicked; }
    int kicked = 0;
};

TEST(TwoProcessRemoteCalls, CallsAndReplicatedValuesCrossAndHostOnlyCallsFromAClientAreRefused)
{
    const ScopedEvents events;
    NetworkManager host;
    ASSERT_TRUE(host.Initialize());
    host.SetPort(0);
    ASSERT_TRUE(host.StartServer());
    const std::string address = "127.0.0.1|" + std::to_string(host.GetListeningPort());
    // Flushed before the fork, or the child would start with a copy of the text still in the
    // buffer.
    std::fflush(stdout);
    // The fork comes after the server has started because the child needs the chosen port, which
    // it receives as part of the address.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running destructors or exit handlers, so its copies of the host
    // and the test framework are left alone.
    if (child == 0)
        _exit(RunClientProcess(address));

    HostTarget hostTarget;
    Net::NetworkIDObject hostObject;
    hostObject.SetNetworkIDManager(host.GetNetworkIDManager());
    hostObject.SetNetworkID(5000);
    hostObject.SetParent(&hostTarget);
    ASSERT_TRUE(host.BindRPC<RPCNames::GameInfo_ClientKicked>(&HostTarget::Kicked));
    float health = 100.0f;
    ReplicatedVariableSet set(ReplicatedVariableSet::TickedByOwner, 3000, nullptr);
    set.SetNetworkManager(&host);
    set.AddKind1(&health, nullptr, HString("Health"), -1.0f, 0.0f, false);

    bool sent = false;
    int status = 0;
    bool exited = false;
    const bool done = WaitUntil([&] {
        host.Update(0.016f);
        if (!sent && host.GetConnectionCount() == 1) {
            // Changed only after the client is connected, so the tick has a new value to send and
            // someone to send it to. The set is ticked by its owner, hence the explicit call.
            health = 42.0f;
            set.Tick(0.0f);
            sent = host.CallRPC(GetRPCName(RPCNames::GameInfo_ClientReceiveBuildVersion), &hostObject, 0u, 1u,
                                90538u, Net::UnassignedNetworkGuid);
            // No object with id 6000 exists in the client, so this call ends at its missing-target
            // hook and sets bit 3. The local object may go out of scope at once because only its
            // id is sent.
            Net::NetworkIDObject elsewhere;
            elsewhere.SetNetworkID(6000);
            sent = sent && host.CallRPC(GetRPCName(RPCNames::GameInfo_ClientReceiveDifficultyLevel), &elsewhere, 2u,
                                        Net::UnassignedNetworkGuid);
        }
        // WNOHANG returns 0 while the child runs, so the host keeps updating and can still receive
        // and refuse the client's call.
        exited = waitpid(child, &status, WNOHANG) == child;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return exited;
    });
    // A child that did not finish in time is killed and then waited for, so it does not outlive
    // the test. This comes before the assertion, which would leave the function.
    if (!done) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(done);
    // The exit code has meaning only if the child ended normally and not through a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 15)
        << "bit 0 the call, bit 1 the value, bit 2 its owner told, bit 3 the missing-target hook";
    EXPECT_TRUE(sent);
    // Zero runs together with one refusal shows that the kick arrived and was stopped before the
    // handler.
    EXPECT_EQ(hostTarget.kicked, 0);
    EXPECT_EQ(host.GetRPCPlugin()->GetRefusedCallCount(), 1u) << "the client's host-only call";
}

} // namespace
} // namespace Kestrum::Test
