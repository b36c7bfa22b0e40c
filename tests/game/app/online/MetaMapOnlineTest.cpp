#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/player/Player.h"
#include "game/progress/MissionKey.h"
#include "online/NetworkManager.h"
#include "online/RPCArguments.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test::MetaMapOnline {
namespace {

// A client that writes its own calls: a bare network manager with the application's object (id 18) and the
// session's (id 19) to address them to.
struct Peer {
    void Initialize()
    {
        ASSERT_TRUE(network.Initialize());
        for (Net::NetworkIDObject* const target : {&application, &session}) {
            target->SetNetworkIDManager(network.GetNetworkIDManager());
            target->SetParent(this);
        }
        ASSERT_TRUE(application.SetNetworkID(CorvaneGameApp::NetworkId));
        ASSERT_TRUE(session.SetNetworkID(SessionInterface::NetworkId));
    }
    void Start(const std::uint16_t port)
    {
        Initialize();
        network.Connect(String(("127.0.0.1|" + std::to_string(port)).c_str()));
    }

    // As the host: the level switches the clients ask for.
    void OnSwitchToLevel(const String& adventure, const std::uint16_t index)
    {
        asked.push_back(std::string(adventure.CStr()) + ":" + std::to_string(index));
    }
    std::vector<std::string> asked;

    void AskForMission(const char* const adventure, const std::uint16_t index)
    {
        EXPECT_TRUE(network.CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ServerSwitchToLevel), &application,
                                    String(adventure), index, Net::UnassignedNetworkGuid));
    }

    // The record of the machine's first user, with or without the driver mark, as the world map sends it.
    void SendDriverMark(const bool driving)
    {
        GlobalUserData record;
        record.machineGuid = network.GetLocalGUID();
        record.localUser = 0;
        record.flags = driving ? 1u : 0u;
        EXPECT_TRUE(network.CallRPC(GetRPCName(RPCNames::SessionInterface_RPC_InternalGlobalUserDataClientToServer),
                                    &session, record, Net::UnassignedNetworkGuid));
    }

    NetworkManager network;
    Net::NetworkIDObject application;
    Net::NetworkIDObject session;
};

// The sample game hosting in the van with its one local player (a new profile), and two clients joined.
class MetaMapHost : public SampleGameTest {
protected:
    MetaMapHost() : SampleGameTest("game-meta-map-online") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        NetworkManager& host = *NetworkManager::GetInstance();
        host.SetPort(0);
        host.SetMaxClients(3);
        ASSERT_TRUE(host.StartServer());
        first.Start(host.GetListeningPort());
        second.Start(host.GetListeningPort());
        ASSERT_TRUE(Run([&] { return host.GetConnectionCount() == 2; }));
    }

    // Frames of the game and the clients until the condition holds; the bound only ends a wait for something that
    // never comes.
    template <class Condition>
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

    // The host's records of the two clients' first users.
    void SetMarks(const bool firstDrives, const bool secondDrives)
    {
        SessionInterface& session = *m_application->GetEngine().GetSession();
        std::int32_t index = 9;
        for (const auto& [peer, drives] : {std::pair{&first, firstDrives}, std::pair{&second, secondDrives}}) {
            GlobalUserData record;
            record.machineGuid = peer->network.GetLocalGUID();
            record.localUser = 0;
            record.flags = drives ? 1u : 0u;
            ASSERT_TRUE(session.ApplyRecord(index++, record));
        }
    }

    Peer first;
    Peer second;
};

// A level switch is taken only from the machine that drives the world map, for a mission the adventure list
// holds and the host's players have unlocked (a new profile has the first mission of each adventure). Every
// other request changes nothing and is counted.
TEST_F(MetaMapHost, TheHostSwitchesOnlyForTheDriversMachineAndAnUnlockedMission)
{
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    const MissionKey before = m_application->GetPendingMissionKey();
    struct Case {
        const char* what;
        bool firstDrives;
        bool secondDrives;
        const char* adventure;
        std::uint16_t index;
    };
    const Case refused[] = {
        {"nobody drives", false, false, "Adventure1", 0},
        {"another machine drives", false, true, "Adventure1", 0},
        {"index beyond the adventure's missions", true, false, "Adventure1", 7},
        {"no index", true, false, "Adventure1", MissionKey::NoIndex},
        {"a mission whose previous one nobody completed", true, false, "Adventure3", 2},
        {"an adventure the list does not hold", true, false, "Adventure9", 0},
        {"a path", true, false, "..\\..\\Levels\\Sample\\Crate", 0},
        {"the van", true, false, "Van", 0},
    };
    for (const Case& c : refused) {
        SetMarks(c.firstDrives, c.secondDrives);
        const std::uint32_t count = m_application->GetRefusedLevelSwitchCount();
        first.AskForMission(c.adventure, c.index);
        ASSERT_TRUE(Run([&] { return m_application->GetRefusedLevelSwitchCount() == count + 1; })) << c.what;
        EXPECT_EQ(m_application->GetPendingMissionKey(), before) << c.what;
    }

    SetMarks(true, false);
    const std::uint32_t count = m_application->GetRefusedLevelSwitchCount();
    first.AskForMission("Adventure1", 0);
    const MissionKey wanted(HString("Adventure1"), 0);
    ASSERT_TRUE(Run([&] { return m_application->GetPendingMissionKey() == wanted; }));
    EXPECT_EQ(m_application->GetRefusedLevelSwitchCount(), count);
}

// The driver's map sends its request and then, closing, clears the mark, all within one frame: the host reads them
// in that order and takes the request; the mark is gone afterwards.
TEST_F(MetaMapHost, ADriversRequestSentBeforeTheMarkIsClearedIsTaken)
{
    first.SendDriverMark(true);
    const MissionKey wanted(HString("Adventure2"), 0);
    first.AskForMission("Adventure2", 0);
    first.SendDriverMark(false);
    ASSERT_TRUE(Run([&] { return m_application->GetPendingMissionKey() == wanted; }));
    EXPECT_EQ(m_application->GetRefusedLevelSwitchCount(), 0u);
    ASSERT_TRUE(Run([&] { return !CorvaneGameApp::IsDrivingMachine(first.network.GetLocalGUID()); }));
}

// The sample game in the van as the client of a bare host that records the level switches asked of it.
class MetaMapClient : public SampleGameTest {
protected:
    MetaMapClient() : SampleGameTest("game-meta-map-client") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        host.Initialize();
        ASSERT_TRUE(host.network.BindRPC<RPCNames::CorvaneGameApp_ServerSwitchToLevel>(&Peer::OnSwitchToLevel));
        host.network.SetPort(0);
        ASSERT_TRUE(host.network.StartServer());
        NetworkManager& client = *NetworkManager::GetInstance();
        client.Connect(String(("127.0.0.1|" + std::to_string(host.network.GetListeningPort())).c_str()));
        ASSERT_TRUE(Run([&] { return client.GetConnectionCount() == 1 && host.network.GetConnectionCount() == 1; }));
    }

    template <class Condition>
    bool Run(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (;;) {
            m_application->Update(1.0f / 30.0f);
            host.network.Update(1.0f / 30.0f);
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Peer host;
};

// A client's confirmed mission is the host's to start: the request goes out as the remote call, and the client's
// own level stays the van until the host names the mission.
TEST_F(MetaMapClient, AClientsMissionRequestGoesToTheHost)
{
    const MissionKey van = m_application->GetCurrentMissionKey();
    m_application->RequestMission(MissionKey(HString("Adventure1"), 0));
    ASSERT_TRUE(Run([&] { return !host.asked.empty(); }));
    EXPECT_EQ(host.asked, std::vector<std::string>{"Adventure1:0"});
    for (int frame = 0; frame < 10; ++frame)
        m_application->Update(1.0f / 30.0f);
    EXPECT_EQ(m_application->GetCurrentMissionKey(), van);
    EXPECT_FALSE(m_application->GetPendingMissionKey() == MissionKey(HString("Adventure1"), 0));
}

} // namespace
} // namespace Kestrum::Test::MetaMapOnline
