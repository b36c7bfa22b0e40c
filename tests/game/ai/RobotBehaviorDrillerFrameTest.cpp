/*
 * Runs the real game frame by frame and follows one driller through a patrol, an emergence and a
 * retract, then kills it in its next emergence. PrepareDriller has to come first, since it fills
 * the pointers to player, robot and behavior that the test body reads. Time then passes through
 * Step, which also keeps other robots out of the scene. Waits are loops with a frame limit
 * followed by a check, so a state that never comes fails the test instead of hanging it. The
 * phases build on one another: the log and the event counts gathered during the first emergence
 * are judged only after it ends.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "fx/engine/FxEffectListener.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/runtime/FxInstance.h"
#include "game/ai/RobotBehaviorDriller.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/weapons/Weapon.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

using Driller = RobotBehaviorDriller;

// The event manager is handed plain function addresses, which carry no fixture pointer, so the
// counts live at namespace scope. The test zeroes them itself before it relies on them.
int g_drillerEmerges = 0;
int g_drillerRetracts = 0;
void CountDrillerEmerge() { ++g_drillerEmerges; }
void CountDrillerRetract() { ++g_drillerRetracts; }

// The game on the packed sample content, on the gunner alley (mission 3 of the robot adventure). The player is put
// on the driller's stretch of floor, which wakes its spawner; the alley's other robots are taken away as they come.
class DrillerFrameTest : public SampleGameTest {
protected:
    DrillerFrameTest() : SampleGameTest("driller-frame", "mission Adventure3 3\n") {}

    // Walks the global object list and returns the first living robot of that type, or null.
    // Objects whose game component is missing or is no robot fail the cast and are passed over.
    static Robot* FindDriller()
    {
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (robot && robot->GetRobotTypeName() == String("Driller") && !robot->IsDead())
                return robot;
        }
        return nullptr;
    }
    void RemoveOtherRobots()
    {
        // The lookup has to come before the sweep. While it still gives null no living driller
        // exists, so the loop below can remove every living robot; once it is set, the pointer
        // comparison spares that one robot.
        if (!driller)
            driller = FindDriller();
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (robot && robot != driller && !robot->IsDead())
                robot->DestroyWithoutDeathEffects();
        }
    }
    // One frame; the other kinds' robots do not outlive it.
    void Step()
    {
        RunFrames(1);
        // Sweeping after the frame catches robots that came up during it, and it is also what
        // fills the driller pointer for PrepareDriller's loop.
        RemoveOtherRobots();
    }
    // The ASSERT macros return from this helper only, so the caller must test HasFatalFailure
    // before it touches driller or behavior.
    void PrepareDriller(const float playerX)
    {
        player = Player::GetPlayer(0);
        ASSERT_NE(player, nullptr);
        player->TeleportToPosition(Vector3D(playerX, 0.0f, 10.0f), true, false);
        for (int frame = 0; frame < 300 && !driller; ++frame)
            Step();
        ASSERT_NE(driller, nullptr) << "the driller's spawner wakes with the player 500 units away";
        behavior = dynamic_cast<Driller*>(driller->GetBehavior());
        ASSERT_NE(behavior, nullptr) << "the sample driller's \"Behavior\"";
    }

    // An effect of that name plays on the driller's object and has not finished.
    static bool IsPlaying(const ObjectHandle owner, const char* const name)
    {
        // Taking a handle instead of a pointer lets the question be asked after the driller has
        // died: an object that is gone gives null, and the answer is false.
        const Object* const object = owner.GetPtr();
        const auto* const particles = object ? dynamic_cast<const FxParticleComponent*>(object->GetParticleComponent()) : nullptr;
        for (std::uint32_t index = 0; particles && index < particles->GetEffectCount(); ++index) {
            const FxEffectListener* const effect = particles->GetEffect(index);
            if (std::string(effect->GetFxName()) == name && !effect->GetInstance().IsFinished())
                return true;
        }
        return false;
    }
    // The sample emerge-stay effect ("Driller.EmergeStay") on the driller: -1 while none plays, else 1 when paused.
    int EmergeStayPaused() const
    {
        const auto* const particles = dynamic_cast<const FxParticleComponent*>(driller->GetOwner()->GetParticleComponent());
        for (std::uint32_t index = 0; particles && index < particles->GetEffectCount(); ++index) {
            const FxEffectListener* const effect = particles->GetEffect(index);
            // The first effect of that name decides, finished or not. Callers compare with exactly
            // 0 or 1, so a missing effect (-1) fails both checks.
            if (std::string(effect->GetFxName()) == "Driller.EmergeStay")
                return effect->GetInstance().IsPaused() ? 1 : 0;
        }
        return -1;
    }

    // Found once and kept: after the first hit FindDriller is not called again, so these pointers
    // stay on the same robot for the whole test.
    Robot* driller = nullptr;
    Driller* behavior = nullptr;
    Player* player = nullptr;
};

// Through the game's frame: the sample driller patrols its stretch underground, where it takes no damage, drives
// to the player, emerges on his side, fires its three bursts of the sample gun, retracts and patrols again. The
// sample network has its twelve flags, its on-fire node and its barrel bone.
TEST_F(DrillerFrameTest, TheDrillerPatrolsEmergesOnThePlayersSideFiresAndRetracts)
{
    PrepareDriller(2500.0f);
    if (HasFatalFailure())
        return;
    for (std::uint32_t parameter = 0; parameter < Driller::ControlParameterCount; ++parameter)
        EXPECT_NE(behavior->GetControlParameterId(static_cast<Driller::ControlParameter>(parameter)),
                  Character::InvalidAnimationId)
            << Driller::GetControlParameterName(static_cast<Driller::ControlParameter>(parameter));
    EXPECT_NE(behavior->GetOnFireRequestId(), Character::InvalidAnimationId);
    EXPECT_EQ(behavior->GetOnFireNodeCount(), 1u);
    EXPECT_GE(behavior->GetAimBone(), 0);
    // Read before the test steps any further frames, because the current position stands in for
    // the spawn point that the bounds are measured from.
    const float spawnX = driller->GetOwner()->GetPosition().x;
    EXPECT_FLOAT_EQ(behavior->GetMovementBounds().x, spawnX - 500.0f);
    EXPECT_FLOAT_EQ(behavior->GetMovementBounds().y, spawnX + 500.0f);

    GameEventManager* const events = GameEventManager::GetInstance();
    ASSERT_NE(events, nullptr);
    const std::int32_t emergeEvent = events->FindEvent(String("OnDrillerEmerge"));
    const std::int32_t retractEvent = events->FindEvent(String("OnDrillerRetract"));
    ASSERT_TRUE(events->AddFunctionCallback(emergeEvent, &CountDrillerEmerge));
    ASSERT_TRUE(events->AddFunctionCallback(retractEvent, &CountDrillerRetract));
    // Zeroed after the callbacks are registered and before the next frame runs, so the counts
    // cover just the emergence followed below.
    g_drillerEmerges = 0;
    g_drillerRetracts = 0;

    // Capture stays open until the log is fetched after the retract. The assertions in between
    // fetch it in their failure message, which is evaluated only when they fail, so a passing run
    // still has the whole log at the end.
    testing::internal::CaptureStderr();
    // Underground: patrolling, not to be hurt, passed through by players.
    for (int frame = 0; frame < 300 && behavior->GetMovementState() != Driller::Movement_Patrolling; ++frame)
        Step();
    ASSERT_EQ(behavior->GetMovementState(), Driller::Movement_Patrolling) << testing::internal::GetCapturedStderr();
    Step();
    ASSERT_NE(driller->GetCurrentWeaponComponent(), nullptr) << "the sample driller's \"DrillerGun\"";
    EXPECT_TRUE(behavior->IsPlayerCollisionDisabled());
    EXPECT_TRUE(driller->GetControlParameterFloat(behavior->GetControlParameterId(Driller::Param_Patrolling)) > 0.5f);
    const float health = driller->GetHealth();
    DamageInfo shot;
    shot.Amount = 10.0f;
    shot.Type = DamageType_Projectile;
    shot.HitPosition = driller->GetPosition();
    driller->TakeDamage(shot);
    EXPECT_FLOAT_EQ(driller->GetHealth(), health) << "underground the driller takes no damage";

    // It emerges by the player: he stands left of the stretch, so the approach point is its left end.
    for (int frame = 0; frame < 900 && behavior->GetMovementState() != Driller::Movement_Attacking; ++frame)
        Step();
    ASSERT_EQ(behavior->GetMovementState(), Driller::Movement_Attacking) << testing::internal::GetCapturedStderr();
    EXPECT_NEAR(driller->GetOwner()->GetPosition().x, spawnX - 500.0f, 12.0f);
    // Left and Right are told from the driller's facing, not from world X. With the player 30
    // units to the left and the driller facing left, -30 x -1 = 30, so he is ahead and the emerge
    // is Left; facing right gives -30, behind, and Right. A difference of zero counts as ahead.
    const bool playerAhead = (player->GetPosition().x - driller->GetPosition().x) * (driller->IsFacingRight() ? 1 : -1) >= 0;
    const std::int32_t emerge = playerAhead ? Driller::Attack_EmergeLeft : Driller::Attack_EmergeRight;
    EXPECT_EQ(behavior->GetAttackState(), emerge);
    // Taken as the emerge starts, before the first burst, so the later comparison sees the rounds
    // of this emergence.
    const std::uint32_t roundsBefore = driller->GetCurrentWeaponComponent()->GetRoundsFired();

    // Three bursts on the player's side, then back underground.
    std::uint32_t bursts = 0;
    // Starting from the emerge state makes the first firing state count as a change.
    std::int32_t last = behavior->GetAttackState();
    for (int frame = 0; frame < 900 && behavior->GetMovementState() != Driller::Movement_Patrolling; ++frame) {
        Step();
        const std::int32_t attack = behavior->GetAttackState();
        // Counts entries into a firing state, not frames spent in it. Emerge, pause, firing,
        // firing, pause, firing gives 2, because the pause between two bursts resets the
        // comparison.
        if (attack != last && (attack == Driller::Attack_FiringLeft || attack == Driller::Attack_FiringRight)) {
            ++bursts;
            EXPECT_EQ(attack, playerAhead ? Driller::Attack_FiringLeft : Driller::Attack_FiringRight);
        }
        // Also done on entry only, so the driller is shot once however many frames the pause
        // lasts.
        if (attack == Driller::Attack_PostEmergePause && last != attack) {
            EXPECT_EQ(EmergeStayPaused(), 1) << "the rubble holds still from 0.6 s into the emerge";
            const float before = driller->GetHealth();
            driller->TakeDamage(shot);
            EXPECT_LT(driller->GetHealth(), before) << "above ground the driller can be hurt";
        }
        last = attack;
    }
    // Closes the capture before the assertions that follow, which all share this one copy of the
    // log.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(behavior->GetMovementState(), Driller::Movement_Patrolling) << log;
    // Exactly 0 asks for two things: the effect is still on the driller, and it is no longer
    // paused.
    EXPECT_EQ(EmergeStayPaused(), 0) << "0.2 s into the retract the rubble plays out";
    EXPECT_EQ(bursts, 3u) << log;
    EXPECT_EQ(g_drillerEmerges, 1) << "\"OnDrillerEmerge\"";
    EXPECT_EQ(g_drillerRetracts, 1) << "\"OnDrillerRetract\"";
    // Removed once the counts are checked, so the second emergence further down calls neither
    // function.
    events->RemoveFunctionCallback(emergeEvent, &CountDrillerEmerge);
    events->RemoveFunctionCallback(retractEvent, &CountDrillerRetract);
    EXPECT_GT(driller->GetCurrentWeaponComponent()->GetRoundsFired(), roundsBefore) << log;
    EXPECT_FALSE(behavior->IsContinuousFireRunning());
    Step();
    EXPECT_TRUE(behavior->IsPlayerCollisionDisabled()) << "back underground players pass through it again";

    const std::string name = "Robots: \"" + std::string(driller->GetOwner()->GetName().CStr()) + "\" driller movement ";
    const std::string side = playerAhead ? "Left" : "Right";
    // Each fragment is searched for on its own, so this proves that the lines were logged but not
    // their order. Only the first also pins the melee state.
    for (const std::string& line :
         {name + "\"Patrolling\" attack \"Patrol\" melee \"Melee None\"",
          name + "\"Move to Attacking Position\" attack \"Patrol\"",
          name + "\"Attacking\" attack \"Emerge " + side + "\"", name + "\"Attacking\" attack \"Firing_" + side + "\"",
          name + "\"Attacking\" attack \"Pre Retract Pause\"", name + "\"Attacking\" attack \"Retract\""})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // Underground the dirt of its burrowing plays; a driller that dies above ground throws up none.
    const ObjectHandle owner = driller->GetOwner()->GetHandle();
    EXPECT_TRUE(IsPlaying(owner, "Driller.Burrow"));
    // Waits for the pause after the emerge rather than for its start, which gives the burrowing
    // effect the length of the emerge to finish.
    for (int frame = 0; frame < 900 && behavior->GetAttackState() != Driller::Attack_PostEmergePause; ++frame)
        Step();
    ASSERT_EQ(behavior->GetAttackState(), Driller::Attack_PostEmergePause) << "it comes up again";
    EXPECT_FALSE(IsPlaying(owner, "Driller.Burrow"));
    driller->Died();
    for (int frame = 0; frame < 60 && IsPlaying(owner, "Driller.Burrow"); ++frame)
        Step();
    EXPECT_FALSE(IsPlaying(owner, "Driller.Burrow"));
}

} // namespace
} // namespace Kestrum::Test
