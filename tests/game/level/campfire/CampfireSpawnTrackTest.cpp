/*
 * Checks how the robot and level-data tracks of a campfire effect choose what to spawn, spawn it,
 * count it and let it go. Bank texts become effects, a moment on a level object serves as the
 * effect's user data, and the tests step time past a track's start to make it spawn. The first
 * fixture works with moments that load their own effect; the network fixture adds two such
 * moments, one for either end of a loopback connection, whose first tracks share a network id. The
 * last fixture runs in the sample game, where real robots and crates appear. Refusals are read
 * from captured stderr and from the tracks' counters, so capture has to start before the step that
 * logs.
 */
#include "core/objects/Object.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/settings/NamedIniRegistry.h"
#include "core/objects/ComponentRoles.h"
#include "world/level/LevelDataFormat.h"
#include "engine/Engine.h"
#include "fx/engine/FxFactory.h"
#include "fx/engine/FxManager.h"
#include "fx/runtime/FxInstance.h"
#include "fx/runtime/Manager.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/level/SpawnManager.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/level/campfire/CampfireSpawnTracks.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDMember.h"
#include "platform/net/RPC3.h"
#include "tests/fx/runtime/FxTestSupport.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/level/campfire/CampfireTestSupport.h"
#include "world/components/LifetimeComponent.h"
#include "world/components/RPCName.h"
#include "world/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::CampfireTest {
namespace {

using Test::LoopbackClient;
using Test::UpdateBothUntil;

// Robot tracks by subtype (13, 25) and one that names its robot and a subtype; every window opens at 0.5 s.
constexpr const char* SpawnTrackBank = R"(
    bank SpawnTracks
    type SpawnRobot { property Name String default ""
                      property "Actor Slot" Integer default 0
                      property "Spawn Target" Integer default 0
                      property "Robot Subtype" Integer default 0
                      property "Spawn Facing Left" Integer default 0
                      property "Relevant 3 Players" Integer default 1 }
    type SpawnQuenFile { property Filename String default ""
                         property "Collision Group" Integer default 0
                         property "Spawn Target" Integer default 0
                         property "Destroy Mode" Integer default 2 }
    fx Subtypes id 1 duration 2 {
        component SpawnRobot start 0.5 end 1 { override "Robot Subtype" 13 }
        component SpawnRobot start 0.5 end 1 { override "Robot Subtype" 25 override "Actor Slot" 1 }
        component SpawnRobot start 0.5 end 1 { override "Relevant 3 Players" 0 override "Actor Slot" 2 }
    }
    fx Files id 2 duration 2 {
        component SpawnQuenFile start 0.5 end 1 { override Filename "Levels\\Crate.quen" override "Collision Group" 15 }
        component SpawnQuenFile start 0.5 end 1 { override Filename "..\\Config\\Crate.quen" override "Collision Group" 3 }
    }
)";

// The component sets both Robot and a valid subtype, so the name chosen shows which of the two
// wins. Subtype 13 alone would give "PopcornCharger".
constexpr const char* NamedRobotBank = R"(
    bank NamedRobot
    type SpawnRobot { property "Actor Slot" Integer default 0
                      property Robot String default ""
                      property "Robot Subtype" Integer default 0 }
    fx Named id 1 duration 1 { component SpawnRobot start 0 end 1 { override Robot "Chopper" override "Robot Subtype" 13 } }
)";

// Moments here are made by the base fixture's MakeTrackMoment from the banks loaded in SetUp, and
// Tracks<T> then picks the components of one class out of a moment's effect in the order the bank
// declares them. The tests rely on that order when they index tracks.
class CampfireSpawnTrackTest : public CampfireMomentFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below use what it provides: the runtime behind
        // m_fx and the bank loader. Both factories are added before a test makes a moment, so that
        // the effect's components are built as the track classes the tests look up.
        CampfireMomentFixture::SetUp();
        m_fx->AddFactory(new FxFactory<Campfire_FxSpawnRobot>());
        m_fx->AddFactory(new FxFactory<Campfire_FxSpawnQuenFile>());
        LoadTrackBanks({{"SpawnTracks.fxb", SpawnTrackBank, "Subtypes"}, {"NamedRobot.fxb", NamedRobotBank, "Named"}});
    }
};

// Three pure lookups are checked at their edges, with no moment or effect involved: subtype index
// to robot name, authored collision group to engine group, and authored file name to content path.
TEST_F(CampfireSpawnTrackTest, SubtypesCollisionGroupsAndContentPathsMapAsTheirTables)
{
    // Subtypes 0 and 24 are the ends of the named range, and 25 and -1 lie just outside it. An
    // index outside gives an empty string, not null: EXPECT_STREQ would tell the two apart.
    const struct {
        std::int32_t index;
        const char* name;
    } subtypes[] = {{0, "AngryCharger"}, {13, "PopcornCharger"}, {24, "SuperChopper"}, {25, ""}, {-1, ""}};
    for (const auto& each : subtypes)
        EXPECT_STREQ(CampfireRobotSubtypeName(each.index), each.name) << each.index;

    // Pairs of authored group and expected engine group. The mapping is not a fixed offset: 1
    // stays 1, 2 becomes 5 and 12 becomes 18. The last valid group is 14, and -1 marks a group
    // that has no mapping, as for 15 and -1.
    const std::int32_t groups[][2] = {{0, 0}, {1, 1}, {2, 5}, {5, 9}, {12, 18}, {14, 20}, {15, -1}, {-1, -1}};
    for (const auto& each : groups)
        EXPECT_EQ(CampfireCollisionGroup(each[0]), each[1]) << each[0];

    // The reference for the accepted spellings below. It is built from the plain relative name, so
    // that the absolute spellings must reduce to exactly this path.
    const FilePath crates = FilePath::CreateContentFilePath(String("Levels\\Crates.quen"));
    ASSERT_TRUE(crates.IsValid());
    // An absolute name is accepted when it holds a Data\Content folder, whatever the letter case
    // or slash direction, and keeps just the part behind it:
    // "d:/work/data/content/Levels/Crates.quen" becomes "Levels\Crates.quen". Other rooted names
    // are refused, as is a name with ".." that climbs out. "Data\Content\..\Crates.quen" shows
    // that cutting the prefix must not hide a climb, since "..\Crates.quen" is what remains.
    const struct {
        const char* text;
        bool valid;
    } paths[] = {
        {"Levels\\Crates.quen", true},
        {"C:\\Work\\Data\\Content\\Levels\\Crates.quen", true},
        {"d:/work/data/content/Levels/Crates.quen", true},
        {"\\Levels\\Crates.quen", false},
        {"/Levels/Crates.quen", false},
        {"C:\\Levels\\Crates.quen", false},
        {"..\\Config\\Crates.quen", false},
        {"Levels\\..\\..\\Crates.quen", false},
        {"Data\\Content\\..\\Crates.quen", false},
        {"", false},
    };
    for (const auto& each : paths) {
        const FilePath path = MakeContentPath(String(each.text));
        EXPECT_EQ(path.IsValid(), each.valid) << each.text;
        // A refused path has no content to compare, so for those rows validity is the whole
        // expectation.
        if (each.valid) {
            EXPECT_TRUE(path == crates) << each.text;
        }
    }
}

// Without the moment's spawn type "Robot" comes before the subtype; subtype 25 names nothing.
TEST_F(CampfireSpawnTrackTest, TheRobotNameComesFromRobotThenSubtype)
{
    // Neither moment gets a spawn type, since one would override the names under test. The two
    // objects carry different names because both live in the scene at once.
    CampfireMoment* const plain = MakeTrackMoment("SpawnTracks.fxb", "Subtypes", std::string(), "Camp.Plain");
    CampfireMoment* const named = MakeTrackMoment("NamedRobot.fxb", "Named", std::string(), "Camp.Named");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(named, nullptr);
    const auto plainTracks = Tracks<Campfire_FxSpawnRobot>(*plain);
    ASSERT_EQ(plainTracks.size(), 3u);
    // Track 0 has subtype 13 and track 1 has 25, which is past the table and so leaves the name
    // empty. Track 2 overrides no subtype, so the bank's default of 0 applies and gives
    // "AngryCharger".
    EXPECT_EQ(plainTracks[0]->ChooseRobotName(), String("PopcornCharger"));
    EXPECT_EQ(plainTracks[1]->ChooseRobotName(), String(""));
    EXPECT_EQ(plainTracks[2]->ChooseRobotName(), String("AngryCharger"));
    // Robot is set to "Chopper" next to subtype 13, and the name wins over the number.
    EXPECT_EQ(Tracks<Campfire_FxSpawnRobot>(*named).at(0)->ChooseRobotName(), String("Chopper"));
    EXPECT_EQ(plainTracks[0]->GetSpawnTarget(), 0) << "read at construction";
}

// A model slot that gives its object the settings registered under its key.
class SettingsOnlyModel : public Component, public IObjectModelSettings {
public:
    // The key is copied into the component, so the caller's key need not outlive it. It has to
    // equal the key the settings were registered under, or the moment finds no spawn type.
    explicit SettingsOnlyModel(const NamedIniKey& key) : Component(ComponentTypes::Model, String("Settings")), m_key(key)
    {
    }
    NamedIniKey GetMeshSettingsKey() const override { return m_key; }
    // An empty key leaves the mesh settings as the one source, so a value the moment reads can
    // have come from nowhere else in this model.
    NamedIniKey GetContentSettingsKey() const override { return NamedIniKey(); }

private:
    NamedIniKey m_key;
};

// A moment whose object sets "CampfireSpawnType" makes every robot track of its effect choose that type.
TEST_F(CampfireSpawnTrackTest, TheMomentsSpawnTypeOverridesEveryTrack)
{
    // Destroys the registry at the end of the test only if Create succeeded here, so a registry
    // that already existed stays. As a destructor it also runs when an ASSERT returns early. Being
    // declared first, it runs after the test's later locals are gone.
    struct RegistryGuard {
        ~RegistryGuard()
        {
            if (own)
                NamedIniRegistry::Destroy();
        }
        bool own = NamedIniRegistry::Create();
    } registry;
    // One key is used for registering the text, for the model and for unregistering at the end;
    // the three must match.
    const NamedIniKey key =
        MakeSettingsKey(FilePath::CreateContentFilePath(String("Levels\\Camp.quen")), String("Typed"));
    ASSERT_EQ(NamedIniRegistry::GetInstance()->Register(
                  key, String("CampfireSpawnType=TestBot\nCampfireSpawnTag=Scripted\n")),
              NamedIniRegistry::Registered);
    Object& object = MakeObject("Camp.Typed");
    // The model is in place before the moment is created and loaded, so the object's settings can
    // be found whichever of the following steps reads them.
    object.SetModelComponent(new SettingsOnlyModel(key));
    auto* const moment = static_cast<CampfireMoment*>(CampfireMoment::CreateForLevelObject(object));
    ASSERT_NE(moment, nullptr);
    IniFile file;
    // The four backslashes in the literal are two in the ini text, which is the escaped form of
    // one path separator.
    ASSERT_TRUE(file.ParseText(String("[Moment]\nCampfireEffectFilename=Fx\\\\SpawnTracks.fxb\nCampfireEffectName=Subtypes\n"),
                               String("test"), false));
    // Settings come first because they name the bank and the effect; the tracks are looked up once
    // OnPostLoad has run.
    moment->LoadSettings(*file.GetSection(String("Moment")));
    moment->OnPostLoad();
    EXPECT_EQ(moment->GetSpawnType(), String("TestBot"));
    const auto tracks = Tracks<Campfire_FxSpawnRobot>(*moment);
    ASSERT_EQ(tracks.size(), 3u);
    // Track 1 is the telling one: its subtype 25 names no robot, yet it too must choose "TestBot".
    // The moment's type therefore replaces the track's choice rather than filling in for a missing
    // one or being looked up last.
    for (const Campfire_FxSpawnRobot* const track : tracks)
        EXPECT_EQ(track->ChooseRobotName(), String("TestBot"));
    // The objects are destroyed and flushed while the key is still registered, so nothing that
    // uses the settings outlives them.
    m_scene->DestroyAllObjects();
    m_scene->Flush(true);
    NamedIniRegistry::GetInstance()->Unregister(key);
}

// Compares two tracks that differ in their setting for three players, across the valid counts 1 to
// 4 and one count beyond at either end.
TEST_F(CampfireSpawnTrackTest, RelevanceFollowsThePlayerCount)
{
    CampfireMoment* const moment = MakeTrackMoment("SpawnTracks.fxb", "Subtypes");
    ASSERT_NE(moment, nullptr);
    const auto tracks = Tracks<Campfire_FxSpawnRobot>(*moment);
    ASSERT_EQ(tracks.size(), 3u);
    // Both arrays are indexed by player count, 0 to 5. Counts 0 and 5 are relevant to no track.
    // The bank declares a property for 3 players alone, so the true entries at 1, 2 and 4 also
    // show that a missing property counts as relevant.
    const bool everyCount[] = {false, true, true, true, true, false};
    const bool notThree[] = {false, true, true, false, true, false};
    for (std::uint32_t count = 0; count <= 5; ++count) {
        EXPECT_EQ(tracks[0]->IsRelevantForPlayerCount(count), everyCount[count]) << count;
        EXPECT_EQ(tracks[2]->IsRelevantForPlayerCount(count), notThree[count]) << count;
    }
}

// Prefetching names the robot the swap list would hand out next without taking it: the spawns that follow, and a
// restart from a checkpoint, see the list as it was.
TEST_F(CampfireSpawnTrackTest, PrefetchPeeksAtTheSwapListWithoutAdvancingIt)
{
    // A local manager becomes the instance that the track finds through GetInstance, which the
    // next line confirms. Without that the prefetch would look at some other list, or none, and
    // the test would prove nothing.
    SpawnManager spawns;
    ASSERT_EQ(SpawnManager::GetInstance(), &spawns);
    // A header row and one row for rating 1 with three robots, so the order in which names are
    // handed out can be seen as A, then B.
    const std::string text = "Rating,Robot_1,Robot_2,Robot_3\n1,A,B,C\n";
    CSVTable table;
    CSVFile reader;
    ASSERT_TRUE(reader.ParseText(table, text.c_str(), static_cast<std::uint32_t>(text.size()), 1, 0, String("swap")));
    // The list is filed under "PopcornCharger" because that is the name track 0 chooses from
    // subtype 13; under another name the prefetch would not touch it.
    ASSERT_TRUE(spawns.AddSwapList(String("PopcornCharger"), table));
    CampfireMoment* const moment = MakeTrackMoment("SpawnTracks.fxb", "Subtypes");
    ASSERT_NE(moment, nullptr);
    Campfire_FxSpawnRobot* const track = Tracks<Campfire_FxSpawnRobot>(*moment).at(0);
    for (int prefetch = 0; prefetch < 3; ++prefetch)
        track->PrecacheContent(false);
    std::uint32_t count = 0;
    // Unlike a prefetch, this call takes the entry: the first returns A and the second B. Getting
    // A first means the prefetches left the position at the start.
    EXPECT_EQ(spawns.GetSwappedRobotName(String("PopcornCharger"), String(), count), String("A"));
    EXPECT_EQ(spawns.GetSwappedRobotName(String("PopcornCharger"), String(), count), String("B"));
}

// A collision group outside 0-14 and a file name that leaves the content folder spawn nothing, with a line each.
TEST_F(CampfireSpawnTrackTest, LevelDataOutsideItsGroupsOrFolderSpawnsNothing)
{
    // Either track of "Files" is wrong in one respect. The first has a good file name but group
    // 15, the second a valid group 3 but a name that climbs out with "..". Each refusal can thus
    // be tied to its own cause.
    CampfireMoment* const moment = MakeTrackMoment("SpawnTracks.fxb", "Files");
    ASSERT_NE(moment, nullptr);
    moment->ClientActivate();
    testing::internal::CaptureStderr();
    // A step of 0.75 s passes the tracks' start at 0.5 s and stays short of their end at 1 s, so
    // both try to spawn within this one frame.
    Frame(*moment, 0.75f);
    const std::string log = testing::internal::GetCapturedStderr();
    for (const Campfire_FxSpawnQuenFile* const track : Tracks<Campfire_FxSpawnQuenFile>(*moment))
        EXPECT_EQ(track->GetSpawnedCount(), 0u);
    // The message quotes the name with single backslashes, although the bank text holds them
    // doubled: the bank's strings are unescaped when it is built.
    EXPECT_NE(log.find("Campfire: level data \"Levels\\Crate.quen\" not spawned: collision group 15 is not 0-14"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Campfire: level data \"..\\Config\\Crate.quen\" names no file of the content folder"),
              std::string::npos)
        << log;
}

// Puts both ends of a connection into one process and one scene. The host's moment and the
// client's moment play the same effect, and their first tracks stand for the same networked track
// on two machines.
class CampfireSpawnNetworkTest : public CampfireSpawnTrackTest {
protected:
    // Given to both tracks: a remote call names its target by network id, so a call made on the
    // host's track lands on the client's track.
    static constexpr Net::NetworkID TrackId = 0x3D10;

    void SetUp() override
    {
        CampfireSpawnTrackTest::SetUp();
        ASSERT_TRUE(peers.Connect());
        onHost = MakeTrackMoment("SpawnTracks.fxb", "Subtypes", std::string(), "Host.Moment");
        onClient = MakeTrackMoment("SpawnTracks.fxb", "Subtypes", std::string(), "Client.Moment");
        ASSERT_NE(onHost, nullptr);
        ASSERT_NE(onClient, nullptr);
        hostTrack = Tracks<Campfire_FxSpawnRobot>(*onHost).at(0);
        clientTrack = Tracks<Campfire_FxSpawnRobot>(*onClient).at(0);
        ASSERT_TRUE(hostTrack->HasNetworkIdentity());
        // The tracks are attached to their managers before they get their ids. Both can take the
        // same id because they belong to different managers; with one shared manager they would be
        // two objects under one id.
        hostTrack->SetNetworkManager(peers.host.get());
        clientTrack->SetNetworkManager(peers.client.get());
        ASSERT_TRUE(hostTrack->GetNetworkIdentity().SetNetworkID(TrackId));
        ASSERT_TRUE(clientTrack->GetNetworkIdentity().SetNetworkID(TrackId));
    }
    void TearDown() override
    {
        // The tracks hold raw pointers to the managers owned by peers, so they must be gone before
        // the peers disconnect. Flush carries out the deletions that DestroyAllObjects may have
        // left pending.
        m_scene->DestroyAllObjects();
        m_scene->Flush(true);
        peers.Disconnect();
        CampfireSpawnTrackTest::TearDown();
    }
    // A remote call arrives only when both ends are updated, so a test sends, then pumps here
    // until its condition holds. False means that it never came true, which callers turn into a
    // failure.
    bool UpdateUntil(const std::function<bool()>& done) { return UpdateBothUntil(*peers.host, *peers.client, done); }

    LoopbackClient peers;
    CampfireMoment* onHost = nullptr;
    CampfireMoment* onClient = nullptr;
    Campfire_FxSpawnRobot* hostTrack = nullptr;
    Campfire_FxSpawnRobot* clientTrack = nullptr;
};

// Forged spawn calls: ids outside the pool, a network id that is not the robot's, an overlong or unknown type, and a
// call that did not come from the host are each dropped and counted; none spawns a robot.
TEST_F(CampfireSpawnNetworkTest, ForgedSpawnCallsAreRefusedAndCounted)
{
    // Far above the 64 bytes allowed for a type name, so the length is refused before the name's
    // meaning matters.
    const std::string overlong(300, 'x');
    // Every row spoils one thing and keeps the rest acceptable, so the reason logged has to be the
    // one listed. Id 5 is outside the robot pool while 1400 is inside it; 99999 does not match
    // replication id 1400; the last three rows have good ids and a bad name.
    const struct {
        std::uint16_t replicationId;
        std::uint64_t networkId;
        std::string name;
        const char* why;
    } calls[] = {
        {5, 5, "TestBot", "replication id outside the robot pool or in use"},
        {1400, 99999, "TestBot", "the network id is not the robot's or belongs to another object"},
        {1400, 1400, overlong, "no robot type name of 1 to 64 bytes"},
        {1400, 1400, "", "no robot type name of 1 to 64 bytes"},
        {1400, 1400, "NoSuchRobot", "no known robot type"},
    };
    // The track's counter is never reset, so the expected value grows by one per row: 1 after the
    // first call, 5 after the last. Waiting for the exact value also catches a call counted twice.
    std::uint32_t expected = 0;
    for (const auto& call : calls) {
        SCOPED_TRACE(call.why);
        ASSERT_TRUE(peers.host->CallRPC(GetRPCName(RPCNames::Campfire_FxSpawnRobot_ClientActivate),
                                        &hostTrack->GetNetworkIdentity(), call.replicationId, call.networkId,
                                        call.name.c_str(), Net::UnassignedNetworkGuid));
        ++expected;
        testing::internal::CaptureStderr();
        const bool refused = UpdateUntil([&] { return clientTrack->GetRefusedCallCount() == expected; });
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(refused);
        EXPECT_NE(log.find(std::string("Campfire: \"Campfire_FxSpawnRobot::ClientActivate\" from ")),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(call.why), std::string::npos) << log;
        EXPECT_EQ(clientTrack->GetSpawnedRobotCount(), 0u);
    }

    // From the client to the host: the host's manager drops it by its sender rule, and the handler run outside a
    // host's call refuses as well.
    const std::uint32_t refusedBefore = peers.host->GetRPCPlugin()->GetRefusedCallCount();
    // One capture spans both refusals, the one in the host's manager and the one in the handler
    // called directly.
    testing::internal::CaptureStderr();
    // The same values that lie within the limits above, but sent the wrong way. The recipient is
    // the client's first connection, which is the host.
    ASSERT_TRUE(peers.client->CallRPC(GetRPCName(RPCNames::Campfire_FxSpawnRobot_ClientActivate),
                                      &clientTrack->GetNetworkIdentity(), std::uint16_t{1400}, std::uint64_t{1400},
                                      "TestBot", peers.client->GetConnections()[0]));
    const bool dropped =
        UpdateUntil([&] { return peers.host->GetRPCPlugin()->GetRefusedCallCount() > refusedBefore; });
    // Called as a plain method, with no remote call being handled, so there is no host to name as
    // the sender and the handler has to refuse by itself.
    hostTrack->ClientActivate(1400, 1400, "TestBot");
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(dropped);
    // Exactly 1, from the direct call. The client's call is counted by the host's RPC plugin and
    // never reaches the track; had it done so, this would be 2.
    EXPECT_EQ(hostTrack->GetRefusedCallCount(), 1u);
    EXPECT_EQ(hostTrack->GetSpawnedRobotCount(), 0u);
}

} // namespace
} // namespace Kestrum::CampfireTest

namespace Kestrum::Test {
namespace {

// Robot and level-data tracks in the sample game: the tracks of a bank built here, played by an instance whose user
// data is a moment made on an object of the game's level.
constexpr const char* GameSpawnBank = R"bank(
    bank GameSpawn
    type SpawnRobot { property "Actor Slot" Integer default 1
                      property "Spawn Target" Integer default 0
                      property Robot String default "Swapped"
                      property "Spawn Facing Left" Integer default 1
                      property "Tag (optional)" String default "GateGuard"
                      property "Spawned Robot Behavior Options.Damage Should Enable AI" Integer default 1 }
    type SpawnQuenFile { property Filename String default "C:\\Work\\Data\\Content\\Levels\\Sample\\Crate.quen"
                         property "Collision Group" Integer default 12
                         property "Spawn Target" Integer default 0
                         property "Destroy Mode" Integer default 0
                         property Lifetime Float default 3 }
    fx Robot id 1 duration 1 { component SpawnRobot start 0.1 end 0.5 }
    fx Unnamed id 3 duration 1 { component SpawnRobot start 0.1 end 0.5 { override Robot "" } }
    fx Crates id 2 duration 1 {
        component SpawnQuenFile start 0.1 end 0.5
        component SpawnQuenFile start 0.1 end 0.5 { override "Destroy Mode" 1 }
        component SpawnQuenFile start 0.1 end 0.5 { override "Destroy Mode" 1 override Lifetime nan }
    }
)bank";

// Here the effect instance is created by the test and not by the moment, which merely serves as
// its user data: it supplies the anchor position and the actor slots. A test calls Play, fetches
// the tracks and steps m_instance by hand.
class CampfireSpawnGameTest : public SampleGameTest {
protected:
    CampfireSpawnGameTest() : SampleGameTest("campfire-spawn-tracks") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the code below would go on with a game that did not start.
        if (HasFatalFailure())
            return;
        FxManager* const fx = m_application->GetFxManager();
        ASSERT_NE(fx, nullptr);
        fx->AddFactory(new FxFactory<Campfire_FxSpawnRobot>());
        fx->AddFactory(new FxFactory<Campfire_FxSpawnQuenFile>());
        // The image stays in a member because the runtime identifies the bank by its address:
        // LoadBank, CreateFx and UnloadBank are all given m_bank.data(). The vector must not be
        // resized or replaced while the bank is loaded.
        m_bank = FxTest::BuildImage(GameSpawnBank);
        ASSERT_TRUE(fx->GetRuntime()->LoadBank(m_bank.data(), m_bank.size()));
        SceneManager* const scene = m_application->GetEngine().GetSceneManager();
        ASSERT_NE(scene, nullptr);
        Object* const object = scene->CreateObject(String("SpawnTrackMoment"));
        ASSERT_NE(object, nullptr);
        // An x away from the origin, so that a robot found at 120 must have been placed at the
        // moment's anchor and not at a default position.
        object->SetPosition(Vector3D(120.0f, 0.0f, 0.0f));
        m_moment = static_cast<CampfireMoment*>(CampfireMoment::CreateForLevelObject(*object));
        ASSERT_NE(m_moment, nullptr);
        // An empty section names no effect, spawn type or tag, so what a track does follows from
        // the bank built here.
        IniFile file;
        ASSERT_TRUE(file.ParseText(String("[Moment]\n"), String("test"), false));
        m_moment->LoadSettings(*file.GetSection(String("Moment")));
    }
    void TearDown() override
    {
        // The order is instance, bank, game: an effect must not outlive the bank it plays from,
        // and both need the runtime that the game owns. The checks cover a SetUp that stopped
        // early, when there may be no instance or bank.
        if (m_instance.IsValid())
            m_application->GetFxManager()->GetRuntime()->DestroyFx(m_instance);
        if (!m_bank.empty())
            m_application->GetFxManager()->GetRuntime()->UnloadBank(m_bank.data());
        SampleGameTest::TearDown();
    }

    // Overwrites m_instance, so a test that plays twice destroys the first instance beforehand or
    // loses its handle to it. A failed ASSERT leaves this function but not the calling test.
    void Play(const char* effect)
    {
        // The moment is cast to its IFxUserData base first, so the user data is a pointer to that
        // base and not to the whole CampfireMoment.
        m_instance = m_application->GetFxManager()->GetRuntime()->CreateFx(
            m_bank.data(), effect, ToFxUserData(static_cast<IFxUserData*>(m_moment)));
        ASSERT_TRUE(m_instance.IsValid());
    }

    // Returns the current instance's tracks of class T in bank order. The pointers belong to the
    // instance and are dead once it is destroyed.
    template <typename T>
    std::vector<T*> Tracks()
    {
        return CampfireTest::CampfireTracksOf<T>(&m_instance);
    }

    std::vector<std::uint8_t> m_bank;
    Lumora::FxInstance m_instance;
    CampfireMoment* m_moment = nullptr;
};

// The host swaps the track's type, spawns it at the anchor into the slot under campfire control with its tag,
// counts it and hears of its death.
TEST_F(CampfireSpawnGameTest, ARobotIsSpawnedIntoItsSlotCountedAndForgottenAtItsDeath)
{
    // The bank's default Robot is "Swapped", which the swap turns into "Charger". It has to be set
    // before the update, since the name is chosen as the track spawns.
    m_application->GetSpawnManager()->SetRobotSwap(String("Swapped"), String("Charger"));
    Play("Robot");
    const auto tracks = Tracks<Campfire_FxSpawnRobot>();
    ASSERT_EQ(tracks.size(), 1u);
    Campfire_FxSpawnRobot& track = *tracks[0];
    testing::internal::CaptureStderr();
    // Moves to 0.2 s, between the track's start at 0.1 s and its end at 0.5 s, so the robot spawns
    // and Stop has not yet come.
    m_instance.Update(0.2f);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(track.GetLiveCount(), 1) << log;
    ASSERT_EQ(track.GetSpawnedRobotCount(), 1u);
    Object* const object = track.GetSpawnedRobot(0).GetPtr();
    ASSERT_NE(object, nullptr);
    auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
    ASSERT_NE(robot, nullptr);
    EXPECT_EQ(robot->GetRobotTypeName(), String("Charger"));
    EXPECT_NEAR(object->GetPosition().x, 120.0f, 0.01f);
    EXPECT_FALSE(robot->IsFacingRight());
    EXPECT_TRUE(robot->HasTag(HString("GateGuard")));
    EXPECT_EQ(robot->GetSpawnComponent(), &track);
    // The slot must hold the robot's ICampfireActor base, so the robot is cast to that before the
    // pointers are compared.
    EXPECT_EQ(m_moment->GetActor(1), static_cast<ICampfireActor*>(robot));
    ASSERT_NE(robot->GetBehavior(), nullptr);
    EXPECT_TRUE(robot->GetBehavior()->IsCampfireControlled());
    // Follows from the bank's "Damage Should Enable AI" being 1.
    EXPECT_TRUE(robot->GetBehavior()->LeavesCampfireWhenDamaged());
    EXPECT_FALSE(robot->GetActorStateBool(3));
    EXPECT_NE(log.find("Campfire: robot \"Charger\" spawned into Actor1 with network id "), std::string::npos) << log;

    // 0.2 s plus 0.5 s is 0.7 s, past the end at 0.5 s but within the effect's duration of 1 s.
    m_instance.Update(0.5f);
    EXPECT_EQ(track.GetLiveCount(), 1) << "Stop leaves the robot";

    // The track hears of the death within this call: both counts are read with no update in
    // between.
    robot->Died();
    EXPECT_EQ(track.GetLiveCount(), 0);
    EXPECT_EQ(track.GetSpawnedRobotCount(), 0u);

    // A track that goes before its robot leaves it in the level, no longer reporting to it.
    m_application->GetFxManager()->GetRuntime()->DestroyFx(m_instance);
    Play("Robot");
    Campfire_FxSpawnRobot* const again = Tracks<Campfire_FxSpawnRobot>().at(0);
    testing::internal::CaptureStderr();
    m_instance.Update(0.2f);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(again->GetSpawnedRobotCount(), 1u);
    Robot* const second = dynamic_cast<Robot*>(again->GetSpawnedRobot(0).GetPtr()->GetGameComponent());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetSpawnComponent(), again);
    // From here on the track pointer is dead and must not be used, while the robot lives on. Its
    // link back to the track has to be cleared, or its later death would be reported to freed
    // memory.
    m_application->GetFxManager()->GetRuntime()->DestroyFx(m_instance);
    EXPECT_EQ(second->GetSpawnComponent(), nullptr);
    EXPECT_FALSE(second->IsDead());
}

// On a client Start spawns nothing; the host's call brings the robot, of the host's type choice, under the host's
// ids, into the slot.
TEST_F(CampfireSpawnGameTest, AClientSpawnsTheHostsRobotUnderTheHostsIds)
{
    CampfireTest::LoopbackClient peers;
    ASSERT_TRUE(peers.Connect());
    // Two instances of one effect share the moment: m_instance plays the client's part and
    // hostInstance the host's. The host's instance is never updated, so it spawns nothing and the
    // call is sent by hand.
    Play("Robot");
    Lumora::FxInstance hostInstance = m_application->GetFxManager()->GetRuntime()->CreateFx(
        m_bank.data(), "Robot", ToFxUserData(static_cast<IFxUserData*>(m_moment)));
    ASSERT_TRUE(hostInstance.IsValid());
    Campfire_FxSpawnRobot* const clientTrack = Tracks<Campfire_FxSpawnRobot>().at(0);
    const std::vector<Campfire_FxSpawnRobot*> hostTracks =
        CampfireTest::CampfireTracksOf<Campfire_FxSpawnRobot>(&hostInstance);
    ASSERT_FALSE(hostTracks.empty());
    Campfire_FxSpawnRobot* const hostTrack = hostTracks.front();
    // The managers decide the roles. They are set before the update, so that the client's track
    // knows at its start that it has to wait.
    hostTrack->SetNetworkManager(peers.host.get());
    clientTrack->SetNetworkManager(peers.client.get());
    ASSERT_TRUE(hostTrack->GetNetworkIdentity().SetNetworkID(0x3D20));
    ASSERT_TRUE(clientTrack->GetNetworkIdentity().SetNetworkID(0x3D20));

    testing::internal::CaptureStderr();
    m_instance.Update(0.2f);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(clientTrack->GetSpawnedRobotCount(), 0u) << "a client's Start waits for the host";

    // Looks for a free id from the top of the robot pool downwards, as robots already in the game
    // may hold some. The search stops at the first id of the pool, and the cast-free arithmetic
    // never leaves the range.
    std::uint16_t id = Robot::FirstNetworkId + Robot::NetworkIdCount - 1;
    while (id > Robot::FirstNetworkId && IsNetworkObjectIdUsed(id))
        --id;
    // The one id goes out twice, as replication id and as network id, because the handler refuses
    // a call whose two ids differ.
    ASSERT_TRUE(peers.host->CallRPC(GetRPCName(RPCNames::Campfire_FxSpawnRobot_ClientActivate),
                                    &hostTrack->GetNetworkIdentity(), id, static_cast<std::uint64_t>(id), "TestBot",
                                    Net::UnassignedNetworkGuid));
    testing::internal::CaptureStderr();
    const bool arrived = UpdateBothUntil(*peers.host, *peers.client,
                                         [&] { return clientTrack->GetSpawnedRobotCount() > 0; });
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(arrived) << log;
    EXPECT_EQ(clientTrack->GetRefusedCallCount(), 0u) << log;
    auto* const robot = dynamic_cast<Robot*>(clientTrack->GetSpawnedRobot(0).GetPtr()->GetGameComponent());
    ASSERT_NE(robot, nullptr);
    // The track would have chosen "Swapped" from its bank; the name in the call takes precedence.
    EXPECT_EQ(robot->GetRobotTypeName(), String("TestBot")) << "the host's name, not the track's own";
    EXPECT_EQ(robot->GetNetworkId(), id);
    EXPECT_EQ(Robot::FindRobotByNetworkId(id), robot);
    EXPECT_EQ(m_moment->GetActor(1), static_cast<ICampfireActor*>(robot));
    EXPECT_EQ(clientTrack->GetLiveCount(), 1);

    // The same ids again: taken now, so refused.
    ASSERT_TRUE(peers.host->CallRPC(GetRPCName(RPCNames::Campfire_FxSpawnRobot_ClientActivate),
                                    &hostTrack->GetNetworkIdentity(), id, static_cast<std::uint64_t>(id), "TestBot",
                                    Net::UnassignedNetworkGuid));
    testing::internal::CaptureStderr();
    // The counter was 0 after the first call, so 1 means that this call alone was refused.
    const bool refused = UpdateBothUntil(*peers.host, *peers.client,
                                         [&] { return clientTrack->GetRefusedCallCount() == 1; });
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(refused);
    EXPECT_EQ(clientTrack->GetSpawnedRobotCount(), 1u);

    // A robot brought by the host's call reports its death to the track just as a locally spawned
    // one does.
    robot->Died();
    EXPECT_EQ(clientTrack->GetLiveCount(), 0);
    // TearDown knows m_instance alone, so this second instance has to be destroyed here, before
    // the bank is unloaded.
    m_application->GetFxManager()->GetRuntime()->DestroyFx(hostInstance);
    peers.Disconnect();
}

// Without a robot to spawn the slot is emptied: the actor it held goes back, and nothing is counted.
TEST_F(CampfireSpawnGameTest, AFailedSpawnEmptiesTheSlot)
{
    std::vector<std::string> calls;
    CampfireTest::RecordingCampfireActor held("held", calls);
    // Slot 1 is the bank's default "Actor Slot", so the failing track aims at the slot that is
    // already taken.
    m_moment->SetActor(1, &held);
    Play("Unnamed");
    const auto tracks = Tracks<Campfire_FxSpawnRobot>();
    ASSERT_EQ(tracks.size(), 1u);
    testing::internal::CaptureStderr();
    m_instance.Update(0.2f);
    const std::string log = testing::internal::GetCapturedStderr();
    // Both directions are cut: the slot forgets the actor, and the actor forgets the moment. A
    // one-sided release would leave a pointer to the local actor that outlives this test.
    EXPECT_EQ(m_moment->GetActor(1), nullptr);
    EXPECT_EQ(held.GetCampfireMoment(), nullptr);
    EXPECT_EQ(tracks[0]->GetLiveCount(), 0);
    EXPECT_EQ(tracks[0]->GetSpawnedRobotCount(), 0u);
    EXPECT_NE(log.find("Campfire: robot \"\" not spawned: no robot type"), std::string::npos) << log;
}

// The crates of the level-data file at the anchor: with destroy mode 0 they go at Stop; with mode 1 each carries its
// lifetime of 3 s and Stop leaves them alone. The rooted authoring path keeps what follows "Data\Content\".
TEST_F(CampfireSpawnGameTest, LevelDataGoesAtStopOrAfterItsLifetime)
{
    // The effect holds three tracks of the same file: destroy mode 0, mode 1 with the default
    // lifetime of 3 s, and mode 1 with a lifetime that is not a number.
    Play("Crates");
    const auto tracks = Tracks<Campfire_FxSpawnQuenFile>();
    ASSERT_EQ(tracks.size(), 3u);
    testing::internal::CaptureStderr();
    m_instance.Update(0.2f);
    const std::string log = testing::internal::GetCapturedStderr();
    // Requires at least one object, since with none the loops below would pass without checking
    // anything.
    ASSERT_GT(tracks[0]->GetSpawnedCount(), 0u) << log;
    ASSERT_EQ(tracks[1]->GetSpawnedCount(), tracks[0]->GetSpawnedCount());
    EXPECT_TRUE(tracks[0]->IsDestroyingAtStop());
    EXPECT_FALSE(tracks[1]->IsDestroyingAtStop());
    // Handles are kept instead of pointers because objects may be gone after Stop; a handle can
    // then still be asked and gives null.
    std::vector<ObjectHandle> atStop;
    std::vector<ObjectHandle> timed;
    // The handles are copied while the tracks still list them, before the update that brings Stop.
    for (std::uint32_t index = 0; index < tracks[0]->GetSpawnedCount(); ++index) {
        atStop.push_back(tracks[0]->GetSpawned(index));
        timed.push_back(tracks[1]->GetSpawned(index));
        const Object* const object = tracks[1]->GetSpawned(index).GetPtr();
        ASSERT_NE(object, nullptr);
        const auto* const lifetime =
            dynamic_cast<const LifetimeComponent*>(object->GetComponentByType(ComponentTypes::Lifetime));
        ASSERT_NE(lifetime, nullptr);
        EXPECT_FLOAT_EQ(lifetime->GetLifetime(), 3.0f);
        EXPECT_TRUE(lifetime->IsActive());
        // Track 0 has the same lifetime of 3 s in the bank, but in mode 0 it is ignored and no
        // component is added.
        EXPECT_EQ(tracks[0]->GetSpawned(index).GetPtr()->GetComponentByType(ComponentTypes::Lifetime), nullptr);
    }
    EXPECT_NE(log.find("Campfire: level data \"C:\\Work\\Data\\Content\\Levels\\Sample\\Crate.quen\" spawned "),
              std::string::npos)
        << log;
    // A lifetime that is no time leaves the objects for good rather than timing them by it.
    ASSERT_EQ(tracks[2]->GetSpawnedCount(), tracks[0]->GetSpawnedCount());
    for (std::uint32_t index = 0; index < tracks[2]->GetSpawnedCount(); ++index)
        EXPECT_EQ(tracks[2]->GetSpawned(index).GetPtr()->GetComponentByType(ComponentTypes::Lifetime), nullptr);
    EXPECT_NE(log.find("is no time; the objects stay"), std::string::npos) << log;

    // Reaches 0.7 s, past the end at 0.5 s, so the tracks are stopped.
    m_instance.Update(0.5f);
    for (const ObjectHandle handle : atStop) {
        const Object* const object = handle.GetPtr();
        // Deletion may be deferred, so an object that is merely marked counts as gone, as does a
        // handle that no longer finds one.
        EXPECT_TRUE(!object || object->IsPendingDeletion());
    }
    for (const ObjectHandle handle : timed) {
        const Object* const object = handle.GetPtr();
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(object->IsPendingDeletion());
    }
}

} // namespace
} // namespace Kestrum::Test
