/*
 * Runs the whole game on a gameplay level and checks which player a pickup pays, when it pays and
 * how much. Each test waits until its players are alive and can move, makes a pickup through the
 * game itself or by killing a robot, then lets frames run and compares the players' counters with
 * the captured log. Standard error has to be captured before the action and released before the
 * assertions that print it. Pickups that may vanish during those frames are followed through
 * object handles, which give null once the object is gone.
 */
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/characters/DamageInfo.h"
#include "game/level/HealthPickup.h"
#include "game/level/NutPickup.h"
#include "game/level/RPGPickup.h"
#include "game/player/Player.h"
#include "game/progress/MissionKey.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotSpawning.h"
#include "game/settings/LevelSettings.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/TwoLocalPlayersSupport.h"
#include "world/components/MovementComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The first player alone on the gameplay test level.
class NutPickupSampleGameTest : public SampleGameTest {
protected:
    NutPickupSampleGameTest() : SampleGameTest("game-nut-pickup") {}

    // Requests the mission and runs up to 600 frames until the player can be used. Waiting for the
    // second level load keeps a level that was up before the request from passing for the
    // requested one. The tests use the player's owner and movement component without checking
    // them, so both belong to the condition.
    void StartOnTheLevel()
    {
        m_application->RequestMission(MissionKey::FromNetworkText(String("Adventure4"), 0));
        ASSERT_TRUE(RunFramesUntil(600, [&] {
            const Player* const player = Player::GetPlayer(0);
            return m_application->GetLevelLoadCount() == 2 && m_application->IsPlaying() && player &&
                   player->GetOwner() && !player->IsDead() && player->GetOwner()->GetMovementComponent();
        }));
    }
};

// The amounts of every line of the log that matches the pattern, whose first group is a whole number.
std::vector<std::uint32_t> NutSampleAmountsOf(const std::string& log, const std::string& pattern)
{
    std::vector<std::uint32_t> amounts;
    const std::regex expression(pattern);
    for (const std::string& line : SplitLines(log)) {
        std::smatch match;
        // The pattern has to cover the whole line, since regex_match accepts no partial match; a
        // line with a prefix or a tail that the pattern leaves out adds nothing.
        if (std::regex_match(line, match, expression))
            amounts.push_back(static_cast<std::uint32_t>(std::stoul(match[1].str())));
    }
    return amounts;
}

} // namespace

// A sample robot killed next to the player drops its nuts through its death; once their activation delay has run,
// the nuts fly to the player, add their worth to its level's nuts and leave the scene.
TEST_F(NutPickupSampleGameTest, ARobotKilledNextToThePlayerPaysItsNutsToThePlayer)
{
    StartOnTheLevel();
    Player& player = *Player::GetPlayer(0);
    const RobotSettings* const kind = m_application->GetLevelSettings().GetRobotSettings(String("TestBot"));
    ASSERT_NE(kind, nullptr);
    ASSERT_GT(kind->nutActivationDelay, 0.0f);
    Robot* const robot = SpawnRobot(true, player.GetPosition() + Vector3D(80.0f, 0.0f, 0.0f), *kind,
                                    String("TestBot"), nullptr, String(), Quaternion::Identity, String(), 1);
    ASSERT_NE(robot, nullptr);
    RunFrames(1);
    ASSERT_FALSE(robot->HasDied());
    // Both starting values are read after the robot is spawned and before it is hit, so the later
    // differences hold just what the kill brought.
    const std::int32_t liveBefore = NutPickup::GetLiveCount();
    const std::uint32_t nutsBefore = player.GetLevelStats().m_uNutsCollected;

    testing::internal::CaptureStderr();
    DamageInfo blow;
    blow.Source = &player;
    blow.SourceObject = player.GetOwner();
    // Ten times the robot's full health, so that a single blow kills it.
    blow.Amount = robot->GetMaxHealth() * 10.0f;
    blow.Type = DamageType_Projectile;
    blow.HitPosition = robot->GetPosition();
    robot->TakeDamage(blow);
    // No frame has run since the blow: the death and its drop have to happen inside TakeDamage
    // itself.
    const bool died = robot->HasDied();
    const std::int32_t dropped = NutPickup::GetLiveCount() - liveBefore;
    // Still dormant: nothing is drawn or paid before the delay.
    RunFrames(static_cast<int>(kind->nutActivationDelay * 30.0f) - 3);
    // The wait is 30 frames for each second of delay, less 3. A delay of 1 s gives 27 frames, so
    // this reads the total shortly before the nuts wake.
    const std::uint32_t nutsWhileDormant = player.GetLevelStats().m_uNutsCollected;
    const bool gone = RunFramesUntil(600, [&] { return NutPickup::GetLiveCount() == liveBefore; });
    const std::string log = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(died) << log;
    // The death's drop, and the corpse's when the killing blow gibs it.
    const std::vector<std::uint32_t> worth =
        NutSampleAmountsOf(log, R"(Robots: ".*TestBot" drops nuts worth ([0-9]+) from seed [0-9]+ \([0-9]+ pickups\))");
    // Both patterns match the same lines and differ only in the number they capture, so entry i
    // here belongs to entry i of the worths.
    const std::vector<std::uint32_t> pickups =
        NutSampleAmountsOf(log, R"(Robots: ".*TestBot" drops nuts worth [0-9]+ from seed [0-9]+ \(([0-9]+) pickups\))");
    ASSERT_FALSE(worth.empty()) << log;
    std::uint32_t totalWorth = 0;
    std::int32_t totalPickups = 0;
    for (std::size_t index = 0; index < worth.size(); ++index) {
        totalWorth += worth[index];
        totalPickups += static_cast<std::int32_t>(pickups[index]);
    }
    EXPECT_GT(dropped, 0) << "the death's nuts are objects in the scene at once";
    // Not an equality: nuts from the corpse can be dropped after the count that followed the blow,
    // and the log includes them.
    EXPECT_GE(totalPickups, dropped);
    EXPECT_EQ(nutsWhileDormant, nutsBefore) << "no nut is collected during its activation delay";
    EXPECT_TRUE(gone) << NutPickup::GetLiveCount() - liveBefore << " of " << totalPickups << " nuts are left\n"
                      << log;
    EXPECT_EQ(player.GetLevelStats().m_uNutsCollected, nutsBefore + totalWorth);

    const std::vector<std::uint32_t> collected = NutSampleAmountsOf(log, R"(Loot: player 0 collected ([0-9]+) nuts)");
    // One line for each pickup, whatever its worth: two drops of 4 and 3 pickups need seven lines.
    // Together with the sum below, this catches a nut that is paid twice or lost.
    EXPECT_EQ(static_cast<std::int32_t>(collected.size()), totalPickups) << log;
    std::uint32_t sum = 0;
    for (const std::uint32_t amount : collected)
        sum += amount;
    EXPECT_EQ(sum, totalWorth) << log;
    // Stricter than the live count returning to its start, because a nut that lay in the level
    // before the kill would fail here too.
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject())
        EXPECT_EQ(dynamic_cast<const NutPickup*>(object->GetGameComponent()), nullptr) << object->GetName().CStr();
}

// A speed buff that asks for the interact button stays under a player standing on it, and goes to the player who
// interacts with it.
TEST_F(NutPickupSampleGameTest, AnInteractionOnlyBuffIsNotTakenByStandingOnIt)
{
    StartOnTheLevel();
    Player& player = *Player::GetPlayer(0);
    const auto* const movement = static_cast<const MovementComponent*>(player.GetOwner()->GetMovementComponent());
    testing::internal::CaptureStderr();
    // Made at the movement component's position, so the player stands on the buff from the start,
    // and with no owner, so ownership cannot be what keeps it in place.
    Object* const object = m_application->CreatePickup(String("SpeedBuff"), movement->GetPosition(), Vector3D(),
                                                       CorvaneGameApp::NoPickupOwner);
    auto* const pickup = object ? dynamic_cast<Pickup*>(object->GetGameComponent()) : nullptr;
    if (!pickup) {
        // Ends the capture before FAIL leaves the test, so that the next capture can start.
        testing::internal::GetCapturedStderr();
        FAIL() << "no speed buff pickup was made";
    }
    // Set before the first frame runs, while standing on the buff has had no chance to take it.
    pickup->SetRequiresInteraction(true);
    const ObjectHandle handle = object->GetHandle();
    RunFrames(60);
    const bool leftAlone = handle.GetPtr() && !handle.GetPtr()->IsPendingDeletion();
    const std::string standing = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(leftAlone) << standing;
    EXPECT_EQ(standing.find("Loot: player 0"), std::string::npos) << standing;
    // The raw pickup pointer is used again below, which is valid only while its object exists.
    ASSERT_NE(handle.GetPtr(), nullptr);

    testing::internal::CaptureStderr();
    // Calls the interaction directly with the player's object in place of a button press. The call
    // has to report success, and the object then has 30 frames to disappear.
    const bool taken = pickup->OnPlayerInteract(player.GetOwner()->GetHandle());
    const bool gone = RunFramesUntil(30, [&] { return !handle.GetPtr(); });
    const std::string interacting = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(taken) << interacting;
    EXPECT_TRUE(gone);
    EXPECT_GE(FindLine(SplitLines(interacting), "Loot: player 0 took buff [0-9]+ for 10.0 s"), 0) << interacting;
}

namespace {

class OwnedPickupSampleGameTest : public TwoLocalPlayersOnGameplayTest {
protected:
    OwnedPickupSampleGameTest() : TwoLocalPlayersOnGameplayTest("game-owned-pickup") {}

    // Gives the point at which a pickup lies under the player, falling back on the player's own
    // position without a movement component. The player must have an owner object.
    static Vector3D MovementPosition(const Player& player)
    {
        const auto* const movement = static_cast<const MovementComponent*>(player.GetOwner()->GetMovementComponent());
        return movement ? movement->GetPosition() : player.GetPosition();
    }
};

} // namespace

// A pickup made for the second player (user 1) is left alone by the first player standing on it, however long,
// and goes to the second as soon as it steps onto it: a health pack by touch, and mission loot (a nut cache)
// by overlap.
TEST_F(OwnedPickupSampleGameTest, OnlyTheOwningPlayerCollectsAPickupMadeForIt)
{
    StartBothOnTheLevel();
    // Both slots have to hold a living player with a movement component in the same frame; up to
    // 300 frames are allowed for it.
    ASSERT_TRUE(RunFramesUntil(300, [] {
        for (std::uint32_t slot = 0; slot < 2; ++slot) {
            const Player* const player = Player::FindBySlot(slot);
            if (!player || player->IsDead() || !player->GetOwner()->GetMovementComponent())
                return false;
        }
        return true;
    }));
    Player& first = *Player::FindBySlot(0);
    Player& second = *Player::FindBySlot(1);
    // The owner passed to CreatePickup and the log lines name players by ID, while the lookup
    // above goes by slot, so the two have to agree.
    ASSERT_EQ(first.GetPlayerID(), 0);
    ASSERT_EQ(second.GetPlayerID(), 1);

    struct Case {
        const char* name;
        std::int32_t nutCache;  // 0: none
        const char* secondCollects;
    } cases[] = {
        {"healthpack", 0, "Loot: player 1 healed by a health pickup"},
        {"rpgpickup", 75, "Loot: player 1 nut cache 75"},
    };
    // The rows share one level and the same two players, so each pass sets positions and health
    // again and reads fresh starting totals.
    for (const Case& row : cases) {
        // The second player waits well away from the first.
        second.TeleportToPosition(first.GetPosition() + Vector3D(700.0f, 0.0f, 0.0f), true, false);
        RunFrames(10);
        // At a fifth of full health both players have something to heal, so the first leaving the
        // health pack alone cannot come from being at full health.
        for (Player* const player : {&first, &second})
            player->SetHealth(player->GetMaxHealth() * 0.2f);
        const std::uint32_t firstBonus = first.GetBonusNuts();
        const std::uint32_t secondBonus = second.GetBonusNuts();

        testing::internal::CaptureStderr();
        Object* const object = m_application->CreatePickup(String(row.name), MovementPosition(first), Vector3D(), 1);
        if (!object) {
            testing::internal::GetCapturedStderr();
            ADD_FAILURE() << row.name << " was not made";
            continue;
        }
        const ObjectHandle handle = object->GetHandle();
        auto* const pickup = dynamic_cast<Pickup*>(object->GetGameComponent());
        ASSERT_NE(pickup, nullptr) << row.name;
        EXPECT_TRUE(pickup->IsOwnedBy(second)) << row.name;
        EXPECT_FALSE(pickup->IsOwnedBy(first)) << row.name;
        EXPECT_EQ(pickup->FindOwnerPlayer(), &second) << row.name;
        if (row.nutCache != 0) {
            auto* const loot = dynamic_cast<RPGPickup*>(pickup);
            ASSERT_NE(loot, nullptr) << row.name;
            // The cache is filled before any frame runs, so nobody can collect the loot while it
            // is still without its 75 nuts.
            loot->SetNutCache(row.nutCache);
        } else {
            EXPECT_NE(dynamic_cast<HealthPickup*>(pickup), nullptr) << row.name;
        }
        // Two seconds on the first player, who moves onto it again halfway.
        RunFrames(30);
        // The handle is asked first because the pickup is gone if the first player wrongly took
        // it; the checks after the capture then report that.
        if (Object* const still = handle.GetPtr())
            first.TeleportToPosition(still->GetPosition(), true, false);
        RunFrames(30);
        const bool leftAlone = handle.GetPtr() && !handle.GetPtr()->IsPendingDeletion();
        // Kept while the pickup still exists, as the second player needs the place to step to. If
        // it is already gone this is the origin, and the check that it was left alone fails.
        const Vector3D where = handle.GetPtr() ? handle.GetPtr()->GetPosition() : Vector3D();
        const std::uint32_t firstBonusAfter = first.GetBonusNuts();

        second.TeleportToPosition(where, true, false);
        const bool collected = RunFramesUntil(300, [&] { return !handle.GetPtr(); });
        const std::string log = testing::internal::GetCapturedStderr();

        EXPECT_TRUE(leftAlone) << row.name << "\n" << log;
        EXPECT_EQ(firstBonusAfter, firstBonus) << row.name;
        EXPECT_EQ(log.find("Loot: player 0"), std::string::npos) << row.name << "\n" << log;
        EXPECT_TRUE(collected) << row.name << "\n" << log;
        EXPECT_NE(log.find(row.secondCollects), std::string::npos) << row.name << "\n" << log;
        EXPECT_NE(log.find("Loot: player 1 collected \""), std::string::npos) << row.name << "\n" << log;
        // The health pack's row has a cache of 0, so its bonus must stay unchanged, while the loot
        // has to add exactly 75.
        EXPECT_EQ(second.GetBonusNuts(), secondBonus + static_cast<std::uint32_t>(row.nutCache)) << row.name;
    }
}

} // namespace Kestrum::Test
