#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/text/HString.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/progress/MissionKey.h"
#include "game/characters/Character.h"
#include "game/player/Player.h"
#include "game/progress/PlayerProfile.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerSettings.h"
#include "game/settings/WeaponSettings.h"
#include "online/GameInfo.h"
#include "online/RPCArguments.h"
#include "online/CareerStats.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test::UntrustedPeers {
namespace {

using TestSupport::WaitUntil;

std::vector<std::string> g_outcomes;
void OnServerFull() { g_outcomes.push_back("ServerFull"); }
void OnConnectionAttemptFailed() { g_outcomes.push_back("ConnectionAttemptFailed"); }
void OnQuickmatchFailed() { g_outcomes.push_back("QuickmatchConnectionAttemptFailed"); }

// A client of the sample game that writes its own messages: a bare network manager with the application's
// object (id 18) to address its calls to, and the weapons the host resends to it, counted by character.
struct ForgingClient {
    void Start(const std::uint16_t port)
    {
        ASSERT_TRUE(network.Initialize());
        object.SetNetworkIDManager(network.GetNetworkIDManager());
        ASSERT_TRUE(object.SetNetworkID(CorvaneGameApp::NetworkId));
        object.SetParent(this);
        ASSERT_TRUE(network.BindRPC<RPCNames::Character_ClientReceiveWeapon>(&ForgingClient::Character::OnWeapon));
        network.Connect(String(("127.0.0.1|" + std::to_string(port)).c_str()));
    }

    // The client's copy of a host character: the object of its network sub-object 2.
    struct Character {
        void OnWeapon(const char*, std::uint16_t, std::uint64_t) { ++weapons; }
        Net::NetworkIDObject object;
        int weapons = 0;
    };
    void Know(Character& character, const std::uint64_t networkId)
    {
        character.object.SetNetworkIDManager(network.GetNetworkIDManager());
        ASSERT_TRUE(character.object.SetNetworkID(networkId));
        character.object.SetParent(&character);
    }

    template <typename... ArgumentsAndRecipient>
    void Call(const RPCNames::Id id, const ArgumentsAndRecipient&... arguments)
    {
        EXPECT_TRUE(network.CallRPC(GetRPCName(id), &object, arguments..., Net::UnassignedNetworkGuid));
    }

    NetworkManager network;
    Net::NetworkIDObject object;
};

// A character of the host with one weapon that has an online component: what a resend sends.
struct HostCharacter {
    HostCharacter()
    {
        character = new Kestrum::Character();
        owner.SetGameComponent(character);
        character->SetMaxHealth(10.0f);
        character->SetHealth(10.0f);
        auto* const online = new OnlineComponent();
        owner.SetOnlineComponent(online);
        online->SetNetworkObject(2, character);
        online->GetNetworkObject(2)->SetParent(character);
        networkId = online->GetNetworkObject(2)->GetNetworkID();
        weapon.SetOnlineComponent(new OnlineComponent());
        character->AddWeapon(weapon.GetHandle());
    }

    Object owner;
    Kestrum::Character* character = nullptr;
    Object weapon{true};
    std::uint64_t networkId = 0;
};

// The sample game hosting, with two forging clients joined. The clients are made before the application, whose
// network manager is then the process's own.
class SampleGameHost : public SampleGameTest {
protected:
    SampleGameHost() : SampleGameTest("game-untrusted-peers") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        g_outcomes.clear();
        GameEventManager& events = *GameEventManager::GetInstance();
        NetworkManager& host = Host();
        ASSERT_TRUE(events.AddFunctionCallback(host.GetServerFullEvent(), &OnServerFull));
        ASSERT_TRUE(events.AddFunctionCallback(host.GetConnectionAttemptFailedEvent(), &OnConnectionAttemptFailed));
        ASSERT_TRUE(events.AddFunctionCallback(host.GetQuickmatchConnectionAttemptFailedEvent(), &OnQuickmatchFailed));
        host.SetPort(0);
        host.SetMaxClients(3);
        ASSERT_TRUE(host.StartServer());
        for (ForgingClient* client : {&first, &second})
            client->Start(host.GetListeningPort());
        ASSERT_TRUE(Run([&] {
            return host.GetConnectionCount() == 2 && first.network.GetConnectionCount() == 1 &&
                   second.network.GetConnectionCount() == 1;
        }));
    }
    void TearDown() override
    {
        GameEventManager& events = *GameEventManager::GetInstance();
        NetworkManager& host = Host();
        events.RemoveFunctionCallback(host.GetServerFullEvent(), &OnServerFull);
        events.RemoveFunctionCallback(host.GetConnectionAttemptFailedEvent(), &OnConnectionAttemptFailed);
        events.RemoveFunctionCallback(host.GetQuickmatchConnectionAttemptFailedEvent(), &OnQuickmatchFailed);
        SampleGameTest::TearDown();
    }

    static NetworkManager& Host() { return *NetworkManager::GetInstance(); }

    // The game's frames at 30 a second and the clients' updates, until the condition holds.
    template <class Condition>
    // Frames of the game until the condition holds. A loaded machine can take many seconds for the game second
    // some waits need, so the bound is wide: it only ends a wait for something that never comes.
    bool Run(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (;;) {
            m_application->Update(1.0f / 30.0f);
            first.network.Update(1.0f / 30.0f);
            second.network.Update(1.0f / 30.0f);
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ForgingClient first;
    ForgingClient second;
};

// A client writes the peer's own ids into its messages (the host's "client lost", "new client", "server full",
// a LAN search reply, a receipt...) and asks for thousands of made-up missions: the host keeps the client, its
// session record and its mode, raises no connection outcome, and adds none of the names to its name table. The
// client's real request for a mission of the sample game still reaches the host.
TEST_F(SampleGameHost, ForgedLayerIdsAndAFloodOfMissionNamesLeaveTheHostAsItWas)
{
    NetworkManager& host = Host();
    SessionInterface& session = *m_application->GetEngine().GetSession();
    constexpr std::int32_t SessionIndex = 9;
    GlobalUserData record;
    record.machineGuid = first.network.GetLocalGUID();
    record.localUser = 0;
    // The client's user drives the world map: its level switches reach the host's checks of the mission.
    record.flags = 1;
    ASSERT_TRUE(session.ApplyRecord(SessionIndex, record));
    const MissionKey pendingBefore = m_application->GetPendingMissionKey();
    for (int frame = 0; frame < 10; ++frame)
        m_application->Update(1.0f / 30.0f);
    const std::uint32_t names = HString::GetNameCount();

    std::vector<Net::BitStream> forged(12);
    std::size_t count = 0;
    for (const std::uint8_t id : {Net::MessageId::ConnectionAttemptFailed, Net::MessageId::NewIncomingConnection,
                                  Net::MessageId::NoFreeIncomingConnections, Net::MessageId::DisconnectionNotification,
                                  Net::MessageId::ConnectionLost, Net::MessageId::ServerFull,
                                  Net::MessageId::QuickmatchRefused, Net::MessageId::SendReceiptAcked}) {
        forged[count].Write(id);
        forged[count++].Write(std::uint32_t(1));
    }
    forged[count].Write(Net::MessageId::Timestamp);
    forged[count].Write(std::uint32_t(5));
    forged[count++].Write(Net::MessageId::ConnectionLost);
    Net::BitStream& reply = forged[count++];
    reply.Write(Net::MessageId::UnconnectedPong);
    for (const std::uint32_t value : {0u, 0u, 1u, NetworkManager::BuildNumber, 1u, 13u, 0u})
        reply.Write(value);
    reply.WriteString(std::string("Forged"));
    forged.resize(count);
    for (const Net::BitStream& message : forged)
        ASSERT_NE(first.network.Send(message, host.GetLocalGUID(), Net::HighPriority, Net::ReliableOrdered, 2), 0u);

    constexpr int Names = 1000;
    for (int index = 0; index < Names; ++index) {
        const String name(("AdventureFromAPeer" + std::to_string(index)).c_str());
        first.Call(RPCNames::CorvaneGameApp_ServerSwitchToLevel, name, static_cast<std::uint16_t>(index % 3));
        first.Call(RPCNames::CorvaneGameApp_ServerSwitchToLevel, name, std::uint16_t{0xFFFF});
    }
    // Behind them on the same channel: the client's progress, stored once the host has read everything before it.
    CareerStats stats;
    stats.careerExperience = 321;
    first.Call(RPCNames::CorvaneGameApp_ServerReceivePlayerProgress, static_cast<std::uint32_t>(SessionIndex), stats);
    ASSERT_TRUE(Run([&] { return m_application->GetStoredCareerStats(SessionIndex) != nullptr; }));

    EXPECT_EQ(HString::GetNameCount(), names);
    EXPECT_TRUE(HString::Find("AdventureFromAPeer0").IsEmpty());
    EXPECT_TRUE(HString::Find("Forged").IsEmpty());
    EXPECT_EQ(host.GetDroppedReservedMessageCount(), forged.size());
    EXPECT_EQ(host.GetNetworkMode(), NetworkMode::Host);
    EXPECT_EQ(host.GetConnectionCount(), 2u);
    EXPECT_TRUE(host.GetConnections().Contains(first.network.GetLocalGUID()));
    EXPECT_EQ(session.GetPlayerRecord(SessionIndex).machineGuid, first.network.GetLocalGUID())
        << "the client's session records stay";
    EXPECT_EQ(g_outcomes, std::vector<std::string>());
    EXPECT_EQ(m_application->GetPendingMissionKey(), pendingBefore);

    // The client's player asks for the sample adventure's mission: the host takes it up.
    first.Call(RPCNames::CorvaneGameApp_ServerSwitchToLevel, String("Adventure1"), std::uint16_t{0});
    const MissionKey wanted(HString("Adventure1"), 0);
    ASSERT_TRUE(Run([&] { return m_application->GetPendingMissionKey() == wanted; }));
}

// A client that asks again and again for a character's weapons gets them once a second, and only it does: the
// other client, asking once, gets its own copy, and neither sees the other's answers. Time is the game's
// frames.
TEST_F(SampleGameHost, WeaponResendsGoToTheAskingClientAtMostOnceASecondPerCharacter)
{
    HostCharacter asked;
    HostCharacter marker;
    ASSERT_EQ(CorvaneGameApp::FindCharacterByNetworkId(asked.networkId), asked.character);
    ASSERT_EQ(CorvaneGameApp::FindCharacterByNetworkId(marker.networkId), marker.character);
    ForgingClient::Character firstAsked, firstMarker, secondAsked, secondMarker;
    first.Know(firstAsked, asked.networkId);
    first.Know(firstMarker, marker.networkId);
    second.Know(secondAsked, asked.networkId);
    second.Know(secondMarker, marker.networkId);

    // The answers travel in order: a client that has the marker character's weapon has every answer before it.
    for (int request = 0; request < 5; ++request)
        first.Call(RPCNames::CorvaneGameApp_ServerResendWeaponInformation, asked.networkId);
    first.Call(RPCNames::CorvaneGameApp_ServerResendWeaponInformation, marker.networkId);
    second.Call(RPCNames::CorvaneGameApp_ServerResendWeaponInformation, asked.networkId);
    second.Call(RPCNames::CorvaneGameApp_ServerResendWeaponInformation, marker.networkId);
    ASSERT_TRUE(Run([&] { return firstMarker.weapons >= 1 && secondMarker.weapons >= 1; }));
    const double answered = m_application->GetWeaponResendClock();
    EXPECT_EQ(firstAsked.weapons, 1);
    EXPECT_EQ(secondAsked.weapons, 1);
    EXPECT_EQ(firstMarker.weapons, 1);
    EXPECT_EQ(secondMarker.weapons, 1);

    // A second later by the game's clock the client is answered again.
    ASSERT_TRUE(Run([&] { return m_application->GetWeaponResendClock() >= answered + CorvaneGameApp::WeaponResendInterval; }));
    first.Call(RPCNames::CorvaneGameApp_ServerResendWeaponInformation, asked.networkId);
    first.Call(RPCNames::CorvaneGameApp_ServerResendWeaponInformation, marker.networkId);
    ASSERT_TRUE(Run([&] { return firstMarker.weapons >= 2; }));
    EXPECT_EQ(firstAsked.weapons, 2);
    EXPECT_EQ(secondAsked.weapons, 1);
    EXPECT_EQ(secondMarker.weapons, 1);
}


// Every handler that takes a text from another machine matches it against the names this one has before
// anything else: a text it does not know adds nothing to the name table and names nothing. Known names still
// work.
TEST_F(SampleGameHost, TextsFromOtherMachinesAreMatchedNeverInterned)
{
    GameInfo& gameInfo = *m_application->GetEngine().GetGameInfo();
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player& player = *Player::GetPlayer(0);
    const auto readProgress = [](const char* text) {
        Net::BitStream stream;
        stream.Write(std::uint32_t(1));
        stream.Write(static_cast<std::uint32_t>(std::strlen(text) + 1));
        for (const char* byte = text; *byte; ++byte)
            stream.Write(static_cast<std::uint8_t>(*byte));
        stream.Write(std::uint8_t{0});
        PlayerProfile::Names names;
        return PlayerProfile::ReadNameList(names, stream);
    };
    struct Row {
        const char* what;
        std::function<void(const char*)> receive;
    };
    const Row rows[] = {
        {"the host's level", [&](const char* text) { gameInfo.ClientReceiveLevelNameAndMissionIndex(text, 0); }},
        {"the host's previous level",
         [&](const char* text) { gameInfo.ClientReceivePreviousLevelNameAndMissionIndex(text, 0); }},
        {"a quick-match list", [&](const char* text) { m_application->ClientReceiveQuickmatchListName(text); }},
        {"a drop's pickup",
         [&](const char* text) {
             m_application->ClientCreateDrop(3000, 3000, text, "", Vector3D(), Vector3D(), false, 0, 0);
         }},
        {"a weapon to equip", [&](const char* text) { player.ServerEquipWeapon(text); }},
        {"an item to wear", [&](const char* text) { player.RemoteEquipRPGItem(text); }},
        {"a progress name", [&](const char* text) { EXPECT_FALSE(readProgress(text)); }},
    };
    int row = 0;
    for (const Row& test : rows) {
        const std::string text = "fromapeer.row" + std::to_string(row++);
        const std::uint32_t names = HString::GetNameCount();
        test.receive(text.c_str());
        EXPECT_EQ(HString::GetNameCount(), names) << test.what;
        EXPECT_TRUE(HString::Find(text.c_str()).IsEmpty()) << test.what;
    }

    gameInfo.ClientReceivePreviousLevelNameAndMissionIndex("Van", 0);
    EXPECT_EQ(gameInfo.GetPreviousLevelName(), HString("Van"));
    const WeaponSettings* const weapon = m_application->GetLevelSettings().GetWeaponSettings(
        player.GetSettings() && !player.GetSettings()->weapons.IsEmpty() ? player.GetSettings()->weapons[0] : HString());
    ASSERT_NE(weapon, nullptr);
    EXPECT_TRUE(readProgress(String(weapon->name.CStr()).ToUpperASCII().CStr())) << "matched as lower case";
}

// On a client, a weapon the host announces by a name this machine does not know is neither made nor added to
// the name table.
TEST(UntrustedHost, AnUnknownWeaponNameFromTheHostIsNotInterned)
{
    EngineContentFolder content;
    WriteEmptyLevelsFile(content);
    ForgingClient host;
    CorvaneGameApp application(MakeEngine(content, {"game", "-van"}));
    ASSERT_TRUE(application.IsEngineStarted());
    application.Initialize();
    ASSERT_TRUE(host.network.Initialize());
    host.network.SetPort(0);
    ASSERT_TRUE(host.network.StartServer());
    NetworkManager& client = *NetworkManager::GetInstance();
    client.Connect(String(("127.0.0.1|" + std::to_string(host.network.GetListeningPort())).c_str()));
    ASSERT_TRUE(WaitUntil([&] {
        application.Update(1.0f / 30.0f);
        host.network.Update(1.0f / 30.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return client.GetConnectionCount() == 1 && host.network.GetConnectionCount() == 1;
    }));
    ASSERT_FALSE(client.IsServer());

    HostCharacter character;
    const std::uint32_t names = HString::GetNameCount();
    character.character->ClientReceiveWeapon("WeaponFromAPeer", 40, 41);
    EXPECT_EQ(HString::GetNameCount(), names);
    EXPECT_TRUE(HString::Find("weaponfromapeer").IsEmpty());
    EXPECT_EQ(character.character->GetWeaponCount(), 1u) << "only the weapon it had";
    application.Shutdown();
}

} // namespace
} // namespace Kestrum::Test::UntrustedPeers
