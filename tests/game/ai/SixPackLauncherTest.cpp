#include "core/math/GlobalRandom.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/ai/RobotBehaviorSixPack.h"
#include "game/ai/SixPackLauncher.h"
#include "game/level/SpawnComponent.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotSpawning.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "tests/game/GameTestSupport.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/OnlineComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using LauncherMachine = SixPackLauncher;

// The game on the packed sample content, on the gunner alley (the player starts at x 0, the alley's own spawners
// wake only for a player within 700 units of them). Six-packs are spawned straight from the sample "SixPack"
// record, left of the player, where no spawner of the alley reaches; the tests drive their launchers by hand
// without running frames, so that every update is one the test made.
class SixPackLauncherTest : public SampleGameTest {
protected:
    SixPackLauncherTest() : SampleGameTest("sixpack-launcher", "mission Adventure3 3\n") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        if (HasFatalFailure())
            return;
        const RobotSettings* const sample = m_application->GetLevelSettings().GetRobotSettings(String("SixPack"));
        ASSERT_NE(sample, nullptr);
        settings = std::make_unique<RobotSettings>(*sample);
        // Nobody is on either side unless a test says so.
        settings->aggroRadius = 0.0f;
        ASSERT_EQ(Player::GetPlayerCount(), 1u);
        player = Player::GetPlayer(0);
    }

    // A six-pack at the point, handed the user properties of the section of that name (none for null).
    RobotBehaviorSixPack* SpawnSixPack(const Vector3D& at, const bool facingRight, const IniFile* properties = nullptr,
                                       const char* name = "")
    {
        Robot* const robot = SpawnRobot(facingRight, at, *settings, String("SixPack"), properties, String(),
                                        Quaternion::Identity, String(name), 1);
        return robot ? dynamic_cast<RobotBehaviorSixPack*>(robot->GetBehavior()) : nullptr;
    }
    // A six-pack without user properties whose launcher gets a spawner of the given keys.
    RobotBehaviorSixPack* SpawnSixPackWithSpawner(const Vector3D& at, const bool facingRight, const std::string& keys)
    {
        RobotBehaviorSixPack* const sixPack = SpawnSixPack(at, facingRight);
        if (!sixPack)
            return nullptr;
        const std::string text = "[TestLauncher]\n" + keys;
        sections.Clear();
        if (!sections.ParseText(String(text.c_str()), String("test"), false) ||
            !sixPack->GetLauncher().CreateSpawner(*sections.GetSection(String("TestLauncher")), nullptr, String()))
            return nullptr;
        return sixPack;
    }

    std::unique_ptr<RobotSettings> settings;
    Player* player = nullptr;
    IniFile sections;
};

const Vector3D LauncherSixPackAt(-300.0f, 0.0f, 0.0f);

// The six-pack's spawner hands it its own section ("Spawn_SixPack"); the launcher finds the section its settings
// name beside it in the spawn settings and makes the spawner on the six-pack's object from it: driven by the
// six-pack, activated, with the six-pack's user properties, its network sub-object 16 under a second id of the
// robot pool, which its remote calls use. Without user properties there is no spawner, and the machine never
// leaves "Spawn None".
TEST_F(SixPackLauncherTest, TheSpawnersSectionMakesTheLaunchersOwnSpawner)
{
    IniFile properties;
    ASSERT_TRUE(properties.ParseText(String("[Spawn_SixPack]\nType=Robot\nSubType=SixPack\n"), String("test"), false));
    RobotBehaviorSixPack* const sixPack = SpawnSixPack(LauncherSixPackAt, true, &properties, "Spawn_SixPack");
    ASSERT_NE(sixPack, nullptr);
    SixPackLauncher& launcher = sixPack->GetLauncher();
    SpawnComponent* const spawner = launcher.GetSpawner();
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(spawner->GetSectionName(), String("SixPackLauncher"));
    EXPECT_EQ(spawner->GetSubType(), String("TestBot"));
    EXPECT_TRUE(spawner->IsDrivenByOwner());
    EXPECT_TRUE(spawner->IsActivated());
    EXPECT_TRUE(spawner->CanSpawn());
    EXPECT_TRUE(spawner->IsSpawnDue()) << "activated: the first robot is due at once";
    EXPECT_EQ(spawner->GetGroupName(), String("Spawn_SixPack"));
    EXPECT_EQ(spawner->GetUserPropertiesName(), String("Spawn_SixPack"));

    const Robot& robot = sixPack->GetRobot();
    const auto* const online = static_cast<const OnlineComponent*>(robot.GetOwner()->GetOnlineComponent());
    ASSERT_NE(online, nullptr);
    Net::NetworkIDObject* const subObject = online->GetNetworkObject(Robot::SpawnerNetworkSubObject);
    ASSERT_NE(subObject, nullptr);
    EXPECT_TRUE(Robot::IsRobotNetworkId(static_cast<std::uint32_t>(subObject->GetNetworkID())));
    EXPECT_NE(subObject->GetNetworkID(), robot.GetNetworkId());
    EXPECT_EQ(launcher.GetSpawnerNetworkId(), subObject->GetNetworkID());
    EXPECT_EQ(spawner->GetRemoteCallTarget(), subObject);
    EXPECT_EQ(subObject->GetParentType(), Net::NetworkTypeTag<SpawnComponent>()) << "remote calls find the spawner";

    launcher.ReadUserProperties(properties.GetSection(String("Spawn_SixPack")), String("Spawn_SixPack"));
    EXPECT_EQ(launcher.GetSpawner(), spawner) << "one spawner per six-pack";

    RobotBehaviorSixPack* const bare = SpawnSixPack(LauncherSixPackAt, true);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetLauncher().GetSpawner(), nullptr);
    for (int update = 0; update < 100; ++update) {
        bare->GetLauncher().Update(0.25f);
        ASSERT_EQ(bare->GetSpawnState(), LauncherMachine::SpawnNone) << update;
    }
}

// The wind-up follows the sides of the living players within the aggro radius, seen from the way the six-pack
// faces.
TEST_F(SixPackLauncherTest, TheWindUpTurnsToThePlayersSides)
{
    const struct {
        bool inFront;
        bool behind;
        std::int32_t windUp;
    } rules[] = {{true, false, LauncherMachine::SpawnRampUpLeft},
                 {false, true, LauncherMachine::SpawnRampUpRight},
                 {true, true, LauncherMachine::SpawnRampUpCenter},
                 {false, false, LauncherMachine::SpawnRampUpCenter}};
    for (const auto& rule : rules)
        EXPECT_EQ(LauncherMachine::ChooseWindUpState(rule.inFront, rule.behind), rule.windUp)
            << rule.inFront << " " << rule.behind;

    settings->aggroRadius = 1000.0f;
    const struct {
        const char* where;
        bool facingRight;
        float playerX;
        bool dead;
        std::int32_t windUp;
    } cases[] = {
        {"in front of a six-pack facing right", true, 400.0f, false, LauncherMachine::SpawnRampUpLeft},
        {"behind a six-pack facing right", true, -900.0f, false, LauncherMachine::SpawnRampUpRight},
        {"in front of a six-pack facing left", false, -900.0f, false, LauncherMachine::SpawnRampUpLeft},
        {"behind a six-pack facing left", false, 400.0f, false, LauncherMachine::SpawnRampUpRight},
        {"beyond the aggro radius", true, 900.0f, false, LauncherMachine::SpawnRampUpCenter},
        {"dead in front", true, 400.0f, true, LauncherMachine::SpawnRampUpCenter},
    };
    for (const auto& c : cases) {
        RobotBehaviorSixPack* const sixPack = SpawnSixPack(LauncherSixPackAt, c.facingRight);
        ASSERT_NE(sixPack, nullptr) << c.where;
        player->GetOwner()->SetPosition(Vector3D(c.playerX, 0.0f, 2.0f));
        player->SetHealth(c.dead ? 0.0f : player->GetMaxHealth());
        EXPECT_EQ(sixPack->GetLauncher().ChooseWindUpState(), c.windUp) << c.where;
    }
    player->SetHealth(player->GetMaxHealth());
}

// Each update of a launch state throws one robot out of the state's flank bone: placed at the bone, facing as the
// flank says, with the configured velocity mirrored so that left launches go along -x and right ones along +x,
// whichever way the six-pack faces. Without a bone only the six-pack's facing mirrors it.
TEST_F(SixPackLauncherTest, LaunchesLeaveTheFlankBonesWithTheirVelocities)
{
    const Vector3D configured = settings->sixPack.spawnedRobotInitialVelocity;
    ASSERT_GT(configured.x, 0.0f) << "the sample's launch velocity";
    const struct {
        bool facingRight;
        std::int32_t state;
        LauncherMachine::Side side;
        float velocityX;
        std::int32_t facing;
    } cases[] = {
        {true, LauncherMachine::SpawnRobotLeft, LauncherMachine::Left, -configured.x, 1},
        {true, LauncherMachine::SpawnRobotRight, LauncherMachine::Right, configured.x, 0},
        {false, LauncherMachine::SpawnRobotLeft, LauncherMachine::Left, -configured.x, 0},
        {false, LauncherMachine::SpawnRobotRight, LauncherMachine::Right, configured.x, 1},
    };
    for (const auto& c : cases) {
        const std::string row = std::string(c.facingRight ? "facing right, " : "facing left, ") +
                                (c.side == LauncherMachine::Left ? "left" : "right");
        RobotBehaviorSixPack* const sixPack = SpawnSixPackWithSpawner(LauncherSixPackAt, c.facingRight, "Type=Robot\nSubType=TestBot\nInterval=0\n");
        ASSERT_NE(sixPack, nullptr) << row;
        SixPackLauncher& launcher = sixPack->GetLauncher();
        const std::int32_t bone = c.side == LauncherMachine::Left ? launcher.GetLeftSpawnBone() : launcher.GetRightSpawnBone();
        ASSERT_GE(bone, 0) << row << ": the sample's flank bones are in its network";
        sixPack->SetSpawnState(c.state);
        launcher.Update(0.25f);
        ASSERT_EQ(launcher.GetLaunchCount(), 1u) << row;
        EXPECT_EQ(launcher.GetLastLaunchSide(), c.side) << row;
        ASSERT_EQ(launcher.GetSpawner()->GetSpawnedObjectCount(), 1u) << row;
        Object* const object = launcher.GetSpawner()->GetSpawnedObject(0);
        ASSERT_NE(object, nullptr) << row;
        const auto* const launched = dynamic_cast<Robot*>(object->GetGameComponent());
        ASSERT_NE(launched, nullptr) << row;
        auto* const animation = static_cast<AnimationComponent*>(sixPack->GetRobot().GetOwner()->GetAnimationComponent());
        const Vector3D at = animation->GetBoneWorldPosition(bone);
        EXPECT_NEAR(object->GetPosition().x, at.x, 0.01f) << row;
        EXPECT_NEAR(object->GetPosition().z, at.z, 0.01f) << row;
        EXPECT_EQ(launched->GetFacing(), c.facing) << row;
        ASSERT_TRUE(launched->HasPendingDamageAcceleration()) << row;
        EXPECT_EQ(launched->GetPendingDamageAcceleration().x, c.velocityX) << row;
        EXPECT_EQ(launched->GetPendingDamageAcceleration().z, configured.z) << row;
        EXPECT_EQ(launcher.GetPresentationCount(c.side), 1u) << row;
        EXPECT_EQ(sixPack->GetSpawnState(), c.state) << row << ": the spawner may give again";
    }
    for (const bool facingRight : {true, false})
        for (const LauncherMachine::Side side : {LauncherMachine::Left, LauncherMachine::Right})
            EXPECT_EQ(LauncherMachine::GetLaunchVelocity(configured, facingRight, side, false).x,
                      facingRight ? configured.x : -configured.x);
}

// The machine's timing, update by update (a quarter second each; the sample's lead-in 0.5 s, wind-up 1 s, launch
// time 2 s and cooldown 4 s): a spawner that keeps giving launches once an update, one used up or at its alive
// limit ends the launch only when the launch time is over, one that yields nothing ends it at once.
TEST_F(SixPackLauncherTest, TheMachineLeadsInWindsUpLaunchesAndCoolsDown)
{
    ASSERT_EQ(settings->sixPack.spawnProcessBeginDuration, 0.5f);
    ASSERT_EQ(settings->sixPack.spawnRampUpTime, 1.0f);
    ASSERT_EQ(settings->sixPack.spawnTime, 2.0f);
    ASSERT_EQ(settings->sixPack.spawnCoolDownTime, 4.0f);
    const struct {
        const char* name;
        const char* keys;
        // "update:state" at each change and "update:+n" where robots were launched.
        const char* trace;
    } cases[] = {
        {"three in all, one an update", "Type=Robot\nSubType=TestBot\nInterval=0\nMax=3\n",
         "1:8 3:3 7:6 8:+1 9:+1 10:+1 15:7 31:0"},
        {"one alive at a time", "Type=Robot\nSubType=TestBot\nInterval=0\nMaxAlive=1\n", "1:8 3:3 7:6 8:+1 15:7 31:0"},
        {"a type that makes no robot", "Type=Robot\nSubType=NoSuchBot\nInterval=0\n", "1:8 3:3 7:6 8:7 24:0 25:8 27:3 31:6 32:7"},
        {"not due for a second", "Type=Robot\nSubType=TestBot\nInterval=1\n", "1:8 3:3 7:6 8:+1 15:7 31:0"},
    };
    for (const auto& c : cases) {
        RobotBehaviorSixPack* const sixPack = SpawnSixPackWithSpawner(LauncherSixPackAt, true, c.keys);
        ASSERT_NE(sixPack, nullptr) << c.name;
        SixPackLauncher& launcher = sixPack->GetLauncher();
        std::ostringstream trace;
        std::int32_t state = sixPack->GetSpawnState();
        std::uint32_t launches = 0;
        for (int update = 1; update <= 32; ++update) {
            launcher.Update(0.25f);
            if (sixPack->GetSpawnState() != state) {
                state = sixPack->GetSpawnState();
                trace << (trace.tellp() > 0 ? " " : "") << update << ":" << state;
            }
            if (launcher.GetLaunchCount() != launches) {
                trace << (trace.tellp() > 0 ? " " : "") << update << ":+" << launcher.GetLaunchCount() - launches;
                launches = launcher.GetLaunchCount();
            }
            ASSERT_EQ(launcher.GetLastGoodState(), state) << c.name;
        }
        EXPECT_EQ(trace.str(), c.trace) << c.name;
    }
}

// A six-pack firing at long range does not start the machine, one in stationary aim does; campfire control sends
// the machine back to "Spawn None".
TEST_F(SixPackLauncherTest, FiringBlocksTheStartAndCampfireControlStopsTheMachine)
{
    RobotBehaviorSixPack* const sixPack = SpawnSixPackWithSpawner(LauncherSixPackAt, true, "Type=Robot\nSubType=TestBot\nInterval=0\n");
    ASSERT_NE(sixPack, nullptr);
    SixPackLauncher& launcher = sixPack->GetLauncher();
    sixPack->SetAttackState(RobotBehaviorSixPack::LongRange);
    launcher.Update(0.25f);
    EXPECT_EQ(sixPack->GetSpawnState(), LauncherMachine::SpawnNone);
    sixPack->SetAttackState(RobotBehaviorSixPack::LongRangeStationaryAim);
    launcher.Update(0.25f);
    EXPECT_EQ(sixPack->GetSpawnState(), LauncherMachine::SpawnBeginProcess);
    EXPECT_TRUE(launcher.IsSpawnProcessBeginSet());

    sixPack->SetFlags(RobotBehavior::CampfireControlled);
    launcher.Update(0.25f);
    EXPECT_EQ(sixPack->GetSpawnState(), LauncherMachine::SpawnNone);
    EXPECT_FALSE(launcher.IsSpawnProcessBeginSet());
    sixPack->SetFlags(0);
}

// A centre launch picks each robot's side with a draw of the host's random generator: about half go left. A
// client draws nothing and launches nothing; it follows the host's launches through the effect flags, of which
// only bits 0 (left) and 1 (right) mean anything.
TEST_F(SixPackLauncherTest, CentreLaunchesDrawTheirSideOnTheHostOnly)
{
    RobotBehaviorSixPack* const sixPack = SpawnSixPackWithSpawner(LauncherSixPackAt, true, "Type=Robot\nSubType=TestBot\nInterval=0\n");
    ASSERT_NE(sixPack, nullptr);
    SixPackLauncher& launcher = sixPack->GetLauncher();
    sixPack->SetSpawnState(LauncherMachine::SpawnRobotCenter);
    GlobalRandom::Seed(50);
    std::uint32_t left = 0;
    const std::uint32_t launches = 80;
    for (std::uint32_t update = 0; update < launches; ++update) {
        launcher.Update(0.25f);
        ASSERT_EQ(launcher.GetLaunchCount(), update + 1) << "one launch an update";
        left += launcher.GetLastLaunchSide() == LauncherMachine::Left ? 1u : 0u;
    }
    EXPECT_GT(left, launches / 4);
    EXPECT_LT(left, launches * 3 / 4);
    EXPECT_EQ(launcher.GetPresentationCount(LauncherMachine::Left), left);
    EXPECT_EQ(launcher.GetPresentationCount(LauncherMachine::Right), launches - left);

    const struct {
        std::uint32_t flags;
        std::uint32_t left;
        std::uint32_t right;
    } effects[] = {{0x0, 0, 0}, {0x1, 1, 0}, {0x2, 0, 1}, {0x3, 1, 1}, {0x4, 0, 0},
                   {0x5, 1, 0}, {0xFFFFFFFC, 0, 0}, {0xFFFFFFFE, 0, 1}, {0xFFFFFFFF, 1, 1}};
    for (const auto& effect : effects) {
        const std::uint32_t leftBefore = launcher.GetPresentationCount(LauncherMachine::Left);
        const std::uint32_t rightBefore = launcher.GetPresentationCount(LauncherMachine::Right);
        launcher.PlayEffect(effect.flags);
        EXPECT_EQ(launcher.GetPresentationCount(LauncherMachine::Left) - leftBefore, effect.left) << effect.flags;
        EXPECT_EQ(launcher.GetPresentationCount(LauncherMachine::Right) - rightBefore, effect.right) << effect.flags;
    }

    NetworkManager& network = *NetworkManager::GetInstance();
    network.SetPort(0);
    ASSERT_TRUE(network.StartClient());
    ASSERT_FALSE(RobotBehavior::IsHost());
    GlobalRandom::Seed(50);
    const std::int32_t first = GlobalRandom::Rand();
    GlobalRandom::Seed(50);
    for (int update = 0; update < 10; ++update)
        launcher.Update(0.25f);
    EXPECT_EQ(launcher.GetLaunchCount(), launches) << "clients launch nothing";
    EXPECT_EQ(GlobalRandom::Rand(), first) << "and draw nothing";
    network.Disconnect();
}

// On a client the spawning field of the host's word may hold anything: a value outside the table changes nothing,
// and the next good one leaves the last good state (here the cooldown, whose end drops the wind-up flags). A
// launch state reached without its wind-up shows the wind-up flags of its side.
TEST_F(SixPackLauncherTest, AClientKeepsTheLastGoodSpawningState)
{
    RobotBehaviorSixPack* const sixPack = SpawnSixPack(LauncherSixPackAt, true);
    ASSERT_NE(sixPack, nullptr);
    SixPackLauncher& launcher = sixPack->GetLauncher();
    launcher.OnStateChanged(LauncherMachine::SpawnRampUpCenter, LauncherMachine::SpawnNone);
    EXPECT_TRUE(launcher.IsSpawnLeftSet());
    EXPECT_TRUE(launcher.IsSpawnRightSet());
    launcher.OnStateChanged(LauncherMachine::SpawnRobotCenter, LauncherMachine::SpawnRampUpCenter);
    launcher.OnStateChanged(LauncherMachine::SpawnCooldown, LauncherMachine::SpawnRobotCenter);
    launcher.OnStateChanged(12, LauncherMachine::SpawnCooldown);
    EXPECT_EQ(launcher.GetLastGoodState(), LauncherMachine::SpawnCooldown);
    EXPECT_TRUE(launcher.IsSpawnLeftSet());
    launcher.OnStateChanged(LauncherMachine::SpawnNone, 12);
    EXPECT_EQ(launcher.GetLastGoodState(), LauncherMachine::SpawnNone);
    EXPECT_FALSE(launcher.IsSpawnLeftSet()) << "the cooldown's end ran although the word said 12";
    EXPECT_FALSE(launcher.IsSpawnRightSet());

    // A client that joins during a launch has seen no wind-up: the launch's side sets its flags.
    launcher.OnStateChanged(LauncherMachine::SpawnRobotRight, LauncherMachine::SpawnNone);
    EXPECT_FALSE(launcher.IsSpawnLeftSet());
    EXPECT_TRUE(launcher.IsSpawnRightSet());

    std::mt19937 random(117);
    for (int step = 0; step < 3000; ++step) {
        const auto next = static_cast<std::int32_t>(random() % 16);
        const auto previous = static_cast<std::int32_t>(random());
        launcher.OnStateChanged(next, previous);
        if (step % 5 == 0)
            launcher.PlayEffect(static_cast<std::uint32_t>(random()));
        ASSERT_GE(launcher.GetLastGoodState(), 0) << step;
        ASSERT_LT(launcher.GetLastGoodState(), LauncherMachine::StateCount) << step;
        if (next < LauncherMachine::StateCount) {
            ASSERT_EQ(launcher.GetLastGoodState(), next) << step;
        }
        ASSERT_TRUE(std::isfinite(launcher.GetLaunchTimer()) && std::isfinite(launcher.GetCooldownTimer()));
        ASSERT_FALSE(sixPack->GetDebugStateText().IsEmpty());
    }
}

} // namespace
} // namespace Kestrum::Test
