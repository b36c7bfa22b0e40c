/*
 * Tests how the game application averages player levels and ratings, finds a character from a
 * network id, and passes career progress and weapon resend requests between client and host. The
 * tests take three forms: the application alone, the application as a client of a bare host, and
 * the application as a host with a bare client. In the networked forms both machines live in one
 * process, so nothing arrives unless a loop updates both network managers. The network manager
 * that GetInstance returns is the application's, which is why the bare machine is constructed
 * first. Session records decide which machine and user a player index belongs to.
 */
#include "core/objects/Object.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/characters/Character.h"
#include "game/settings/PlayerLevelTables.h"
#include "online/CareerStats.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDManager.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/OnlineComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test {
namespace {

using TestSupport::WaitUntil;

// Sets the experience alone, since the tests tell reports apart by it and the expected levels are
// derived from it. The other fields stay as CareerStats constructs them.
CareerStats StatsWithExperience(const std::int32_t experience)
{
    CareerStats stats;
    stats.careerExperience = static_cast<std::uint32_t>(experience);
    return stats;
}

// The machine guid ties a record to its machine: a test that needs a local or a remote player
// passes that network manager's own guid. playerSlot keeps its default here, so a test that
// depends on it sets it afterwards.
GlobalUserData RecordOf(const std::uint64_t machine, const std::int32_t level)
{
    GlobalUserData record;
    record.machineGuid = Net::NetworkGuid{machine};
    record.level = level;
    record.localUser = 0;
    return record;
}

class CorvaneCareerStatsTest : public SampleGameTest {
protected:
    CorvaneCareerStatsTest() : SampleGameTest("game-career-stats") {}

    SessionInterface& GetSession() const { return *m_application->GetEngine().GetSession(); }
    // Overwrites indexes 0 to 15 with default records, which the averages then do not count.
    void ClearSessionPlayers() const
    {
        for (std::int32_t index = 0; index < 16; ++index)
            GetSession().ApplyRecord(index, GlobalUserData());
    }
};

// Nobody to count gives 0, not a division by zero.
TEST_F(CorvaneCareerStatsTest, AveragesAreZeroWithoutPlayersAndCountStoredAndLocalPlayers)
{
    // The zero expectations hold only for an empty session, so whatever start-up put there is
    // cleared first.
    ClearSessionPlayers();
    EXPECT_EQ(m_application->GetAveragePlayerLevel(), 0.0f);
    EXPECT_EQ(GetAverageSessionPlayerRating(), 0);

    // Expected levels go through the same table lookup as the code under test, so changed
    // experience tables do not break the test.
    const auto level = [](const std::int32_t experience) {
        return static_cast<float>(GetPlayerLevelForExperience(static_cast<std::uint32_t>(experience)));
    };
    const std::int32_t low = static_cast<std::int32_t>(GetExperienceForPlayerLevel(1));
    const std::int32_t high = static_cast<std::int32_t>(GetExperienceForPlayerLevel(GetMaxPlayerLevel()));
    // Index 16 is the first one past the sixteen players, and 0xFFFFFFFF would be -1 as a signed
    // number; neither may be stored. What remains is index 3, raised to high by its second report,
    // and index 7 at low, so the average is (high + low) / 2. A stored stray report would shift
    // it.
    m_application->ServerReceivePlayerProgress(3, StatsWithExperience(low));
    m_application->ServerReceivePlayerProgress(7, StatsWithExperience(low));
    m_application->ServerReceivePlayerProgress(16, StatsWithExperience(high));
    m_application->ServerReceivePlayerProgress(0xFFFFFFFFu, StatsWithExperience(high));
    // A later report of an index replaces the earlier one.
    m_application->ServerReceivePlayerProgress(3, StatsWithExperience(high));
    ASSERT_NE(m_application->GetStoredCareerStats(3), nullptr);
    EXPECT_EQ(m_application->GetStoredCareerStats(3)->careerExperience, static_cast<std::uint32_t>(high));
    EXPECT_EQ(m_application->GetStoredCareerStats(16), nullptr);
    EXPECT_FLOAT_EQ(m_application->GetAveragePlayerLevel(), (level(high) + level(low)) / 2.0f);

    // The ratings come from the session's records, not from the stored stats above: (10 + 21) / 2
    // = 15 with the remainder dropped.
    ASSERT_TRUE(GetSession().ApplyRecord(2, RecordOf(0x1234, 10)));
    ASSERT_TRUE(GetSession().ApplyRecord(5, RecordOf(0x5678, 21)));
    EXPECT_EQ(GetAverageSessionPlayerRating(), 15) << "integer division";
}

// The ratings are the machines' own reports: their sum does not overflow, whatever they say.
TEST_F(CorvaneCareerStatsTest, TheAverageRatingOfExtremeReportsDoesNotOverflow)
{
    constexpr std::int32_t Most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t Least = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::vector<std::int32_t> levels;
        std::int32_t average;
    };
    // Each sum but the one of Most and Least leaves the 32-bit range. Three times Most is
    // 6442450941, and a quarter of it, rounded down, is 1610612735, which is Most - Most / 4 - 1.
    // Most + Least is -1, and halving that truncates toward zero, giving 0 and not -1. Most + 1 is
    // 2147483648, whose half is Most / 2 + 1.
    const Case cases[] = {
        {{Most, Most}, Most},
        {{Most, Most, Most, 0}, Most - Most / 4 - 1},
        {{Least, Least}, Least},
        {{Most, Least}, 0},
        {{Most, 1}, Most / 2 + 1},
    };
    for (const Case& test : cases) {
        // The cases differ in size: without this, the third case's two players would be averaged
        // with two left over from the second case's four.
        ClearSessionPlayers();
        for (std::int32_t index = 0; index < static_cast<std::int32_t>(test.levels.size()); ++index)
            ASSERT_TRUE(GetSession().ApplyRecord(index, RecordOf(0x1000 + static_cast<std::uint64_t>(index),
                                                                 test.levels[static_cast<std::size_t>(index)])));
        EXPECT_EQ(GetAverageSessionPlayerRating(), test.average) << test.levels.size() << " players";
    }
    ClearSessionPlayers();
}

// The network-id manager's index finds the character of a sub-object id, wherever its object is: this one is
// in no scene at all. Ids that name something else find nothing.
TEST_F(CorvaneCareerStatsTest, ResendsFindTheCharacterByItsNetworkIdThroughTheIndex)
{
    Object owner;
    auto* const character = new Character();
    owner.SetGameComponent(character);
    character->SetMaxHealth(10.0f);
    character->SetHealth(10.0f);
    auto* const online = new OnlineComponent();
    owner.SetOnlineComponent(online);
    // Sub-objects 2 and 3 get the same parent, so the parent alone cannot explain a match: the
    // lookup has to tell the two ids apart and accept the first of them only.
    online->SetNetworkObject(2, character);
    online->GetNetworkObject(2)->SetParent(character);
    online->SetNetworkObject(3, character);
    online->GetNetworkObject(3)->SetParent(character);
    const std::uint64_t id = online->GetNetworkObject(2)->GetNetworkID();
    ASSERT_NE(id, Net::UnassignedNetworkID);

    EXPECT_EQ(CorvaneGameApp::FindCharacterByNetworkId(id), character);
    EXPECT_EQ(CorvaneGameApp::FindCharacterByNetworkId(online->GetNetworkObject(3)->GetNetworkID()), nullptr)
        << "only the character's second sub-object names it";
    // This id is in use, but by the application object, so a lookup that took any registered
    // object for a character would fail here.
    EXPECT_EQ(CorvaneGameApp::FindCharacterByNetworkId(CorvaneGameApp::NetworkId), nullptr);
    EXPECT_EQ(CorvaneGameApp::FindCharacterByNetworkId(0xABCDEF), nullptr);

    // Its weapons with online components are sent again; a dead character's are not.
    Object weapon(true);
    // One of the two weapons gets an online component and the other stays bare, so the resend
    // count below is 1 and not 2.
    auto* const weaponOnline = new OnlineComponent();
    weapon.SetOnlineComponent(weaponOnline);
    Object bareWeapon(true);
    ASSERT_TRUE(character->AddWeapon(weapon.GetHandle()));
    ASSERT_TRUE(character->AddWeapon(bareWeapon.GetHandle()));
    m_application->ServerResendWeaponInformation(id);
    EXPECT_EQ(m_application->GetLastWeaponResendCount(), 1u);
    // Zero health makes the character dead. The count describes the latest request, so it drops to
    // 0 and does not keep the earlier 1.
    character->SetHealth(0.0f);
    m_application->ServerResendWeaponInformation(id);
    EXPECT_EQ(m_application->GetLastWeaponResendCount(), 0u);
}

// A robot's sub-object names it as a robot (the owner class its spawn gives it): a client that heard of a robot's
// weapon before the robot itself asks again, and the host finds the robot by that id.
TEST_F(CorvaneCareerStatsTest, ResendsFindARobotByItsNetworkId)
{
    Object owner;
    auto* const robot = new GroundRobot();
    owner.SetGameComponent(robot);
    robot->SetMaxHealth(10.0f);
    robot->SetHealth(10.0f);
    auto* const online = new OnlineComponent();
    owner.SetOnlineComponent(online);
    online->SetNetworkObject(Robot::RobotNetworkSubObject, robot);
    // The parent is passed as a Robot pointer, not as the GroundRobot that was created, so its
    // static type is the class whose sub-object number is used.
    online->GetNetworkObject(Robot::RobotNetworkSubObject)->SetParent(static_cast<Robot*>(robot));
    const std::uint64_t id = online->GetNetworkObject(Robot::RobotNetworkSubObject)->GetNetworkID();
    ASSERT_NE(id, Net::UnassignedNetworkID);
    EXPECT_EQ(CorvaneGameApp::FindCharacterByNetworkId(id), robot);
}

// A bare host on 127.0.0.1: its network manager and the application object (id 18) the client's calls reach.
struct CareerStatsHostMachine {
    // The order matters: the network is initialized before its id manager is handed out, an object
    // gets that manager before its id, and both handlers are bound before the server starts, so no
    // client call can arrive ahead of them. Port 0 lets the system choose a free port, which the
    // client reads back through GetListeningPort.
    void Start()
    {
        ASSERT_TRUE(network.Initialize());
        network.SetPort(0);
        object.SetNetworkIDManager(network.GetNetworkIDManager());
        ASSERT_TRUE(object.SetNetworkID(CorvaneGameApp::NetworkId));
        object.SetParent(this);
        ASSERT_TRUE(network.BindRPC<RPCNames::CorvaneGameApp_ServerResendWeaponInformation>(
            &CareerStatsHostMachine::OnResendRequest));
        ASSERT_TRUE(network.BindRPC<RPCNames::CorvaneGameApp_ServerReceivePlayerProgress>(
            &CareerStatsHostMachine::OnProgress));
        // Gives the host an object to address weapon calls to. The client has nothing registered
        // under 5000, which is what makes the character unknown there.
        unknownCharacter.SetNetworkIDManager(network.GetNetworkIDManager());
        ASSERT_TRUE(unknownCharacter.SetNetworkID(5000));
        ASSERT_TRUE(network.StartServer());
    }
    void OnResendRequest(std::uint64_t id) { resendRequests.push_back(id); }
    // Keeps the index and drops the stats: the tests on this host check who reported and how
    // often, not what was reported.
    void OnProgress(std::uint32_t index, CareerStats) { progress.push_back(index); }

    // Declared ahead of the two objects, so it is destroyed after them and its id manager outlives
    // the objects that were given it.
    NetworkManager network;
    Net::NetworkIDObject object;
    Net::NetworkIDObject unknownCharacter;
    std::vector<std::uint64_t> resendRequests;
    std::vector<std::uint32_t> progress;
};

// Runs the application as a client of the bare host. The host is a member and so exists before
// SetUp creates the application, which leaves GetInstance returning the application's network
// manager.
class CorvaneClientRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteEmptyLevelsFile(content);
        application = std::make_unique<CorvaneGameApp>(MakeEngine(content, {"game", "-van"}));
        ASSERT_TRUE(application->IsEngineStarted());
        application->Initialize();
        host.Start();
        NetworkManager& client = *NetworkManager::GetInstance();
        client.Connect(String(("127.0.0.1|" + std::to_string(host.network.GetListeningPort())).c_str()));
        // Waits for both ends, as one side can count the connection some frames before the other.
        ASSERT_TRUE(RunUntil([&] { return client.GetConnectionCount() == 1 && host.network.GetConnectionCount() == 1; }));
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when there may be no application yet. Otherwise
        // it is shut down and destroyed here, while the host and the content folder still exist.
        if (application)
            application->Shutdown();
        application.reset();
    }

    // Each pass updates the client, then the host, and only then tests the condition, so at least
    // one pass runs even when the condition already holds. With frameSeconds 0 messages still
    // travel but no game time passes, which keeps timed sends from firing during a wait.
    template <class Condition>
    bool RunUntil(Condition condition, const float frameSeconds = 0.016f)
    {
        return WaitUntil([&] {
            application->Update(frameSeconds);
            host.network.Update(frameSeconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return condition();
        });
    }

    EngineContentFolder content;
    CareerStatsHostMachine host;
    std::unique_ptr<CorvaneGameApp> application;
};

// A weapon call for a character the client does not know yet turns into one resend request per id, sent once
// 0.2 s of frames have passed.
TEST_F(CorvaneClientRequestsTest, WeaponCallsForUnknownCharactersAreAskedForAgainInOneBatch)
{
    const RPCName& weapon = GetRPCName(RPCNames::Character_ClientReceiveWeapon);
    for (int call = 0; call < 2; ++call)
        ASSERT_TRUE(host.network.CallRPC(weapon, &host.unknownCharacter, "Blaster", std::uint16_t{40},
                                         std::uint64_t{41}, Net::UnassignedNetworkGuid));
    ASSERT_TRUE(RunUntil([&] { return application->GetPendingWeaponRequestCount() == 1; }, 0.0f));
    // 6000 is new while 5000 is already pending from the host's calls, so the count rises from 1
    // to 2 and not to 3.
    application->QueueWeaponInformationRequest(6000);
    application->QueueWeaponInformationRequest(5000);
    EXPECT_EQ(application->GetPendingWeaponRequestCount(), 2u);

    // Two steps of 0.1 s: the first leaves both ids waiting, the second reaches 0.2 s and empties
    // the queue.
    application->SendWeaponInformationRequests(0.1f);
    EXPECT_EQ(application->GetPendingWeaponRequestCount(), 2u) << "not before 0.2 s";
    application->SendWeaponInformationRequests(0.1f);
    EXPECT_EQ(application->GetPendingWeaponRequestCount(), 0u);
    ASSERT_TRUE(RunUntil([&] { return host.resendRequests.size() == 2; }, 0.0f));
    EXPECT_EQ(host.resendRequests, (std::vector<std::uint64_t>{5000, 6000}));
}

// A record at index 4 makes local user 0 a playing user. Two sends in a row must reach the host as
// one report, carrying the session index 4 and not the user number 0. Clearing the sent flags, as
// for a new level, lets the same user report again.
TEST_F(CorvaneClientRequestsTest, EachPlayingUserReportsItsProgressOncePerLevel)
{
    NetworkManager& client = *NetworkManager::GetInstance();
    GlobalUserData record = RecordOf(client.GetLocalGUID().g, 3);
    record.playerSlot = 0;
    ASSERT_TRUE(application->GetEngine().GetSession()->ApplyRecord(4, record));
    ASSERT_TRUE(application->GetEngine().GetSession()->IsLocalUserPlaying(0));
    application->SendPlayerProgressToHost();
    application->SendPlayerProgressToHost();
    ASSERT_TRUE(RunUntil([&] { return !host.progress.empty(); }, 0.0f));
    // Ten more passes give a wrongly sent second report time to arrive before the list is
    // compared.
    for (int frame = 0; frame < 10; ++frame)
        RunUntil([] { return true; }, 0.0f);
    EXPECT_EQ(host.progress, (std::vector<std::uint32_t>{4}));
    EXPECT_TRUE(application->IsProgressSent(0));
    application->ResetProgressSentFlags();
    application->SendPlayerProgressToHost();
    ASSERT_TRUE(RunUntil([&] { return host.progress.size() == 2; }, 0.0f));
}

// A bare client on 127.0.0.1 with the application object (id 18) it addresses its calls to.
struct CareerStatsClientMachine {
    // The id manager exists for the object only after Initialize, and the object needs the
    // application's id so that calls sent through it reach the application object on the host.
    void Start(const std::uint16_t port)
    {
        ASSERT_TRUE(network.Initialize());
        object.SetNetworkIDManager(network.GetNetworkIDManager());
        ASSERT_TRUE(object.SetNetworkID(CorvaneGameApp::NetworkId));
        object.SetParent(this);
        network.Connect(String(("127.0.0.1|" + std::to_string(port)).c_str()));
    }
    void SendProgress(const std::uint32_t index, const std::int32_t experience)
    {
        EXPECT_TRUE(network.CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ServerReceivePlayerProgress), &object, index,
                                    StatsWithExperience(experience), Net::UnassignedNetworkGuid));
    }

    NetworkManager network;
    Net::NetworkIDObject object;
};

// A client's report is stored only under an index whose session player is on that client.
TEST(CorvaneHostCareerStatsTest, AClientStoresOnlyTheStatsOfItsOwnPlayers)
{
    EngineContentFolder content;
    WriteEmptyLevelsFile(content);
    // Made before the application, whose network manager is then the process's own.
    CareerStatsClientMachine client;
    CorvaneGameApp application(MakeEngine(content, {"game", "-van"}));
    ASSERT_TRUE(application.IsEngineStarted());
    application.Initialize();
    NetworkManager& host = *NetworkManager::GetInstance();
    host.SetPort(0);
    ASSERT_TRUE(host.StartServer());
    client.Start(host.GetListeningPort());
    // Both ends share this thread, so each wait has to update the application and the client in
    // turn.
    const auto frame = [&] {
        application.Update(0.016f);
        client.network.Update(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    ASSERT_TRUE(WaitUntil([&] {
        frame();
        return host.GetConnectionCount() == 1 && client.network.GetConnectionCount() == 1;
    }));
    SessionInterface& session = *application.GetEngine().GetSession();
    // Index 9 belongs to the client's machine and index 10 to the host's. Index 11 gets no record,
    // and 40 lies beyond the sixteen players.
    ASSERT_TRUE(session.ApplyRecord(9, RecordOf(client.network.GetLocalGUID().g, 1)));
    ASSERT_TRUE(session.ApplyRecord(10, RecordOf(host.GetLocalGUID().g, 1)));

    // The one acceptable report goes last. Once 444 is stored under index 9, the three sent before
    // it have had their turn, so the null checks below do not pass merely because those reports
    // were still on their way. This relies on calls being handled in the order they were sent.
    client.SendProgress(10, 111);
    client.SendProgress(11, 222);
    client.SendProgress(40, 333);
    client.SendProgress(9, 444);
    ASSERT_TRUE(WaitUntil([&] {
        frame();
        return application.GetStoredCareerStats(9) != nullptr;
    }));
    EXPECT_EQ(application.GetStoredCareerStats(9)->careerExperience, 444u);
    EXPECT_EQ(application.GetStoredCareerStats(10), nullptr) << "the host's own player";
    EXPECT_EQ(application.GetStoredCareerStats(11), nullptr) << "nobody's";
    application.Shutdown();
}

} // namespace
} // namespace Kestrum::Test
