#include "core/math/Quaternion.h"
#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/level/SpawnComponent.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotSpawning.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RPGItemManager.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/GameTestSupport.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/MovementComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace Kestrum::Test {
namespace {

// A walking behaviour at its least: it falls with its body's gravity and stands still on the ground.
class StandingWalkerBehavior : public RobotBehavior {
public:
    explicit StandingWalkerBehavior(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Shooter) {}
    void ComputeVelocity(Vector3D& acceleration, const float dt) override
    {
        auto& body = static_cast<GroundRobot&>(GetRobot());
        acceleration += body.GetGravity();
        if (body.IsOnGround() && !body.IsInJugglePhysicsMode())
            acceleration.x -= body.GetVelocity().x / dt;
    }
};

// A behaviour that walks its robot toward +X at 200 units a second.
class PushingWalkerBehavior : public RobotBehavior {
public:
    explicit PushingWalkerBehavior(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Shooter) {}
    void ComputeVelocity(Vector3D& acceleration, const float dt) override
    {
        auto& body = static_cast<GroundRobot&>(GetRobot());
        acceleration += body.GetGravity();
        if (body.IsOnGround())
            acceleration.x += (200.0f - body.GetVelocity().x) / dt;
    }
};

// The robot fight level (mission 1 of "Adventure3") with the player wearing the slide pads; the script slides
// twice, at 1.5 s and at 6 s.
class GroundRobotFrameTest : public SampleGameTest {
protected:
    GroundRobotFrameTest()
        : SampleGameTest("ground-robot-frame", "mission Adventure3 1\n"
                                               "1.50 key LeftShift 1\n1.55 key LeftShift 0\n"
                                               "6.00 key LeftShift 1\n6.05 key LeftShift 0\n")
    {
    }

    GroundRobot* SpawnWalker(const Vector3D& position)
    {
        const LevelService* const level = GameServices::Level();
        const RobotSettings* const settings = level ? level->GetLevelSettings().GetRobotSettings(String("Walker")) : nullptr;
        if (!settings)
            return nullptr;
        Robot* const robot = SpawnRobot(false, position, *settings, String("Walker"), nullptr, String(),
                                        Quaternion::Identity, String(), 0);
        return dynamic_cast<GroundRobot*>(robot);
    }

    // The level's spawners each make their one robot as the level starts, and those fight the player. These
    // tests want the floor to themselves: once every spawner has made its robot (a kind whose class this build
    // does not register is never made), the robots and the chopper's fuel tank leave without a death.
    void ClearSpawnedRobots()
    {
        const auto allSpawned = [] {
            const LevelService* const level = GameServices::Level();
            for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
                const auto* const spawner =
                    dynamic_cast<const SpawnComponent*>(object->GetComponentByType(ComponentTypes::Spawn));
                if (!spawner || spawner->GetType() != SpawnComponent::SpawnType::Robot ||
                    spawner->GetSpawnedCount() >= spawner->GetMax())
                    continue;
                const RobotSettings* const settings =
                    level ? level->GetLevelSettings().GetRobotSettings(spawner->GetSubType()) : nullptr;
                if (settings && RobotFactory::GetInstance().IsRegistered(HString(settings->robotClass)))
                    return false;
            }
            return true;
        };
        ASSERT_TRUE(RunUntil(allSpawned));
        std::vector<Object*> leaving;
        for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (!robot || !robot->GetSpawner())
                continue;
            if (Object* const tank = robot->GetFuelTank().GetPtr())
                leaving.push_back(tank);
            robot->DestroyWithoutDeathEffects();
        }
        for (Object* tank : leaving) {
            if (IObjectOwner* const scene = tank->GetOwner())
                scene->DestroyObject(tank);
        }
        RunFrames(1);
        for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
            const auto* const robot = dynamic_cast<const Robot*>(object->GetGameComponent());
            ASSERT_FALSE(robot && robot->GetSpawner()) << object->GetName().CStr();
        }
    }
};

} // namespace

// Every walking kind's body gets the sample network: the 32 ids resolve, the turn times come from it (a run turn
// against the motion, a walk turn otherwise), and a slide knocks the walker up; it flies, lands, leaves the juggle,
// and the next slide meets it again.
TEST_F(GroundRobotFrameTest, AWalkerHasTheNetworkTurnsByItAndIsJuggledBySlidesAgainAfterLanding)
{
    ASSERT_NO_FATAL_FAILURE(ClearSpawnedRobots());
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player* const player = Player::GetPlayer(0);
    const RPGItem& pads = RPGItemManager::Get().FindItem(HString("slidepads"));
    ASSERT_TRUE(pads.HasValidSlot());
    EXPECT_TRUE(player->GetEquippedItems().Equip(pads));
    player->UpdateAbilityFlags();

    GroundRobot* const turner = SpawnWalker(Vector3D(700.0f, 0.0f, 0.0f));
    ASSERT_NE(turner, nullptr);
    auto* const animation = static_cast<AnimationComponent*>(turner->GetOwner()->GetAnimationComponent());
    ASSERT_NE(animation, nullptr);
    EXPECT_TRUE(animation->HasNetwork());
    for (std::uint32_t id = 0; id < GroundRobot::AnimationIdCount; ++id)
        EXPECT_NE(turner->GetAnimationId(static_cast<GroundRobot::AnimationId>(id)), Character::InvalidAnimationId)
            << "id " << id;
    EXPECT_NE(turner->GetAnimationId(GroundRobot::Anim_AimAngle),
              turner->GetControlParameterId(String("FiringDirection")));
    EXPECT_FLOAT_EQ(turner->GetControlParameterFloat(turner->GetAnimationId(GroundRobot::Anim_InverseAttackRecoveryTime)),
                    2.0f)
        << "the walker's \"AttackRecoveryTime\" of 0.5 s";
    // A hit that does not kill puts the network in the hit reaction at its next update.
    DamageInfo hit;
    hit.Amount = 1.0f;
    turner->TakeDamage(hit);
    ASSERT_FALSE(turner->IsDead());
    m_application->Update(1.0f / 30.0f);
    EXPECT_EQ(animation->GetActiveState(turner->GetAnimationId(GroundRobot::Anim_ParentStateMachine)),
              turner->GetAnimationId(GroundRobot::Anim_HitReactionState));

    const struct {
        float speedX;
        float duration;
    } turns[] = {{5.0f, 0.6f}, {0.5f, 0.4f}};
    turner->SetAllowsGradualTurn(true);
    for (const auto& turn : turns) {
        turner->SetFacingDirection(1, 0.0f);
        turner->UpdateState(1.0f / 30.0f);
        turner->SetVelocity(Vector3D(turn.speedX, 0.0f, 0.0f));
        turner->SetFacingDirection(0, 0.05f);
        turner->UpdateState(1.0f / 30.0f);
        EXPECT_EQ(turner->GetTurnTimer(), 0.0f) << turn.speedX;
        EXPECT_NEAR(turner->GetTurnDuration(), turn.duration, 1e-5f) << turn.speedX;
        turner->UpdateState(1.0f / 30.0f);
        EXPECT_NEAR(turner->GetTurnTimer(), 1.0f / 30.0f, 1e-5f) << turn.speedX;
    }
    turner->SetAllowsGradualTurn(false);

    GroundRobot* const walker = SpawnWalker(player->GetPosition() + Vector3D(150.0f, 0.0f, 0.0f));
    ASSERT_NE(walker, nullptr);
    walker->SetBehavior(new (MemoryBudgets::Game) StandingWalkerBehavior(*walker));
    RunUntil([walker] { return walker->IsOnGround(); });
    ASSERT_TRUE(walker->IsOnGround());
    const float standingZ = walker->GetPosition().z;
    const float health = walker->GetHealth();

    int frame = 0;
    while (!walker->IsBeingJuggled() && frame++ < 120)
        m_application->Update(1.0f / 30.0f);
    ASSERT_TRUE(walker->IsBeingJuggled()) << "the first slide";
    EXPECT_LT(walker->GetHealth(), health);
    float top = standingZ;
    frame = 0;
    while (walker->IsBeingJuggled() && frame++ < 300) {
        m_application->Update(1.0f / 30.0f);
        top = std::max(top, walker->GetPosition().z);
    }
    EXPECT_GT(top, standingZ + 100.0f) << "it flew";
    ASSERT_FALSE(walker->IsBeingJuggled()) << "it landed";
    EXPECT_TRUE(walker->IsOnGround());
    EXPECT_FALSE(walker->IsInJugglePhysicsMode());
    EXPECT_LT(player->GetPosition().x + 20.0f, walker->GetPosition().x);

    // Back in front of the player for the second slide.
    auto* const movement = static_cast<MovementComponent*>(walker->GetOwner()->GetMovementComponent());
    ASSERT_NE(movement, nullptr);
    movement->SetPosition(Vector3D(player->GetPosition().x + 150.0f, movement->GetPosition().y, standingZ));
    const float healthBefore = walker->GetHealth();
    frame = 0;
    while (!walker->IsBeingJuggled() && frame++ < 240)
        m_application->Update(1.0f / 30.0f);
    EXPECT_TRUE(walker->IsBeingJuggled()) << "the second slide meets it again";
    EXPECT_LT(walker->GetHealth(), healthBefore);

    // While its animation drives the root the walker goes where the animation takes it (the sample network's
    // animations stay in place), whatever its behaviour asks; without, it walks.
    turner->SetBehavior(new (MemoryBudgets::Game) PushingWalkerBehavior(*turner));
    animation->SetRootMotionEnabled(true);
    const float rootX = turner->GetPosition().x;
    for (frame = 0; frame < 10; ++frame)
        m_application->Update(1.0f / 30.0f);
    EXPECT_NEAR(turner->GetPosition().x, rootX, 0.5f);
    animation->SetRootMotionEnabled(false);
    for (frame = 0; frame < 10; ++frame)
        m_application->Update(1.0f / 30.0f);
    EXPECT_GT(turner->GetPosition().x, rootX + 30.0f);
}

} // namespace Kestrum::Test
