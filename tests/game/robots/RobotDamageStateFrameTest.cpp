#include "core/math/GlobalRandom.h"
#include "game/characters/DamageInfo.h"
#include "game/hud/HUD.h"
#include "game/level/SpawnComponent.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/robots/RobotSpawning.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/GameTestSupport.h"
#include "world/animation/AnimationComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The robot fight level, with walking robots of the sample kind "Walker" (Config/Robots/Walker.ini) spawned on
// its floor ahead of the player and hit through the game's frame.
class RobotDamageStateFrameTest : public SampleGameTest {
protected:
    RobotDamageStateFrameTest() : SampleGameTest("robot-damage-state-frames", "mission Adventure3 1\n") {}

    Robot* SpawnWalker(const float x, const char* const kind = "Walker")
    {
        const RobotSettings* const walker = m_application->GetLevelSettings().GetRobotSettings(String(kind));
        if (!walker)
            return nullptr;
        Robot* const robot = SpawnRobot(true, Vector3D(x, 0.0f, 0.0f), *walker, String(kind), nullptr, String(),
                                        Quaternion::Identity, String(), 1);
        RunFrames(2);
        return robot;
    }
    // The level's own spawners stop and its robots go without death effects, so that only the walkers the test
    // spawns die and leave bodies (the death-effect caps count every body).
    void QuietTheLevel()
    {
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            if (auto* const spawner = dynamic_cast<SpawnComponent*>(object->GetGameComponent()))
                spawner->DisablePermanently();
            else if (auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent()); robot && !robot->IsDead())
                robot->DestroyWithoutDeathEffects();
        }
        RunFrames(1);
    }
    // A round of the player's from the robot's left, stunning and pushing.
    static DamageInfo Round(const Robot& robot, const float amount)
    {
        DamageInfo hit;
        hit.Source = Player::GetPlayer(0);
        hit.Type = DamageType_Projectile;
        hit.Amount = amount;
        hit.Direction = Vector3D(1.0f, 0.0f, 0.0f);
        hit.HitPosition = robot.GetPosition() + Vector3D(-20.0f, 0.0f, 30.0f);
        hit.HitParts.PushBack(String("TestBot"));
        hit.ApplyKnockback = true;
        hit.Knockback = Vector3D(300.0f, 0.0f, 0.0f);
        return hit;
    }
    // The damage states the robot passes through, frame by frame, until it is in the state (at most 150 frames);
    // "Gone" ends the list when the robot's object went meanwhile.
    std::vector<std::string> StatesUntil(Robot& robot, const std::int32_t last)
    {
        const ObjectHandle body = robot.GetOwner()->GetHandle();
        std::vector<std::string> seen{RobotDamageBehavior::GetDamageStateName(robot.GetDamageBehavior()->GetDamageState())};
        for (int frame = 0; frame < 150 && robot.GetDamageBehavior()->GetDamageState() != last; ++frame) {
            RunFrames(1);
            if (!body.GetPtr()) {
                seen.push_back("Gone");
                break;
            }
            const std::string state = RobotDamageBehavior::GetDamageStateName(robot.GetDamageBehavior()->GetDamageState());
            if (state != seen.back())
                seen.push_back(state);
        }
        return seen;
    }
    // Frames until the object is gone (at most 300); whether it went.
    bool RunUntilGone(const ObjectHandle body)
    {
        for (int frame = 0; frame < 300 && body.GetPtr(); ++frame)
            RunFrames(1);
        return !body.GetPtr();
    }
};

// A stunning round knocks the walker back; it then passes through its ground impact, stun and recovery (0.2 s,
// 0.6 - 0.4 s and 0.4 s) back to no damage state. The hit shows the walker's health bar once.
TEST_F(RobotDamageStateFrameTest, AStunningRoundRunsTheWalkersStunChain)
{
    Robot* const robot = SpawnWalker(300.0f);
    ASSERT_NE(robot, nullptr);
    ASSERT_NE(robot->GetDamageBehavior(), nullptr);
    ASSERT_FLOAT_EQ(robot->GetHealth(), 50.0f);
    HUD* const hud = m_application->GetGameHUD();
    ASSERT_NE(hud, nullptr);
    const std::uint32_t bars = hud->GetRobotHealthBarCount();
    robot->TakeDamage(Round(*robot, 5.0f));
    robot->TakeDamage(Round(*robot, 1.0f));
    EXPECT_EQ(hud->GetRobotHealthBarCount(), bars + 1);
    bool barCalled = false;
    for (const String& call : hud->GetRecordedCalls())
        barCalled = barCalled || (call.Find(String("AddRobotHealthBar")) == 0 &&
                                  call.EndsWith(String(" 0.0 0.0 70.0 1.00 1.00")));
    EXPECT_TRUE(barCalled) << "with the walker's offset from its head";
    EXPECT_TRUE(robot->HasPendingDamageAcceleration()) << "the round pushes the walker";
    EXPECT_EQ(robot->GetDamageBehavior()->GetLastHitEffect(), RobotDamageBehavior::HeavyHitEffect);
    const std::vector<std::string> states = StatesUntil(*robot, RobotDamageBehavior::NotInDamageState);
    const std::vector<std::string> expected = {"Knockback", "Ground Impact", "Stunned", "Stun Recovery",
                                               "Not In Damage State"};
    EXPECT_EQ(states, expected);
    EXPECT_FALSE(robot->IsDead());
}

// A killing blow at or above the walker's death-blow threshold (40) gibs it; below it the walker ragdolls or leaves a
// corpse that can be hit, sheds its nuts as its health falls, and is gibbed once destroyed. Either way the body
// leaves the scene.
TEST_F(RobotDamageStateFrameTest, AWalkerDiesByGibRagdollOrCorpse)
{
    QuietTheLevel();
    GlobalRandom::Seed(20261215);
    Robot* const gibbed = SpawnWalker(300.0f);
    ASSERT_NE(gibbed, nullptr);
    const ObjectHandle gibbedBody = gibbed->GetOwner()->GetHandle();
    gibbed->TakeDamage(Round(*gibbed, 50.0f));
    EXPECT_EQ(gibbed->GetDamageBehavior()->GetDamageState(), RobotDamageBehavior::Gibb);
    EXPECT_TRUE(gibbed->HasExploded());
    // Its pieces are corpses that the players walk through.
    EXPECT_GT(gibbed->GetDebrisPieceCount(), 0u);
    std::uint32_t pieces = 0;
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        const auto* const actor = static_cast<const PhysXActorComponent*>(object->GetPhysXActorComponent());
        if (object->GetObjectType() != ObjectType_RobotCorpse || !actor)
            continue;
        ++pieces;
        EXPECT_EQ(actor->GetCollisionGroup(), 17u);
        EXPECT_EQ(Player::GetPlayer(0)->GetMovementCollisionMask() & (1u << actor->GetCollisionGroup()), 0u);
    }
    EXPECT_GT(pieces, 0u);
    EXPECT_TRUE(RunUntilGone(gibbedBody));

    bool corpseSeen = false;
    for (int attempt = 0; attempt < 16 && !corpseSeen; ++attempt) {
        Robot* const robot = SpawnWalker(300.0f + 60.0f * static_cast<float>(attempt));
        ASSERT_NE(robot, nullptr);
        const ObjectHandle body = robot->GetOwner()->GetHandle();
        // A blow beyond the health would also hit the corpse, and one of 30 would destroy it.
        robot->TakeDamage(Round(*robot, 30.0f));
        robot->TakeDamage(Round(*robot, 20.0f));
        ASSERT_TRUE(robot->IsDead());
        RobotDamageBehavior& damage = *robot->GetDamageBehavior();
        if (damage.GetDamageState() == RobotDamageBehavior::Ragdoll) {
            EXPECT_EQ(robot->GetRagdollCount(), 1u);
            EXPECT_TRUE(RunUntilGone(body));
            continue;
        }
        // The walker's death effects: the first gibs at its end, the second leaves the corpse.
        ASSERT_EQ(damage.GetDamageState(), RobotDamageBehavior::DeathEffect);
        if (damage.GetCurDeathEffectIndex() == 0) {
            // Gibbed at the end of its death effect; it may leave the scene in that same frame.
            if (StatesUntil(*robot, RobotDamageBehavior::Gibb).back() != "Gone") {
                EXPECT_TRUE(robot->HasExploded());
            }
            EXPECT_TRUE(RunUntilGone(body));
            continue;
        }
        const std::vector<std::string> states = StatesUntil(*robot, RobotDamageBehavior::CorpseDecay);
        std::string passed;
        for (const std::string& state : states)
            passed += state + "; ";
        ASSERT_NE(states.back(), "Gone") << "the corpse stays: " << passed;
        corpseSeen = true;
        ASSERT_EQ(damage.GetDamageState(), RobotDamageBehavior::CorpseDecay);
        EXPECT_EQ(robot->GetCollisionGroup(), 17u);
        // Corpse health 20 for 10 nuts' worth (20 nut points, corpse multiplier 0.5): 2 health a nut.
        EXPECT_EQ(damage.GetRemainingCorpseNuts(), 10);
        RunFrames(3);
        EXPECT_EQ(damage.GetDamageState(), RobotDamageBehavior::CorpseDecay);
        EXPECT_TRUE(body.GetPtr()) << "the corpse stays for its lifetime";
        const std::uint32_t made = robot->GetNutPickupsMade();
        robot->TakeDamage(Round(*robot, 5.0f));
        EXPECT_EQ(damage.GetRemainingCorpseNuts(), 8);
        EXPECT_GT(robot->GetNutPickupsMade(), made);
        robot->TakeDamage(Round(*robot, 20.0f));
        EXPECT_TRUE(damage.IsCorpseDestroyed());
        EXPECT_EQ(damage.GetDamageState(), RobotDamageBehavior::Gibb);
        EXPECT_EQ(damage.GetRemainingCorpseNuts(), 0);
        EXPECT_TRUE(robot->HasExploded());
        EXPECT_TRUE(RunUntilGone(body));
    }
    EXPECT_TRUE(corpseSeen) << "sixteen walkers in a row ragdolled or gibbed";
}

// A walking kind killed below its gib threshold and not ragdolled plays one of its two death effects (Walker.ini)
// in the sample network's death machine, the one "DeathAnimChooser" names, for the effect's duration (1 s, 0.5 s);
// then the first gibs and the second leaves a corpse.
TEST_F(RobotDamageStateFrameTest, AWalkingKindPlaysItsChosenDeathEffectBeforeItsEnd)
{
    GlobalRandom::Seed(20261216);
    struct Ending {
        const char* node;
        int frames;
        bool gibs;
    };
    const Ending endings[] = {
        {"GroundRobotStateMachine|Death|DeathEffect1", 30, true},
        {"GroundRobotStateMachine|Death|DeathEffect2", 15, false},
    };
    // The debris pieces in the scene, to tell new ones from those of earlier deaths.
    const auto debris = [] {
        std::vector<std::uint32_t> pieces;
        for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
            if (object->GetObjectType() == ObjectType_RobotCorpse)
                pieces.push_back(object->GetHandle().GetValue());
        }
        return pieces;
    };
    const auto newPieces = [&debris](const std::vector<std::uint32_t>& before) {
        std::uint32_t count = 0;
        for (const std::uint32_t piece : debris())
            count += std::find(before.begin(), before.end(), piece) == before.end() ? 1u : 0u;
        return count;
    };
    // The level's own robots go first, so that no charge or fuel tank cuts a death short.
    const auto levelRobots = [] {
        std::vector<Robot*> robots;
        for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
            if (auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent()))
                robots.push_back(robot);
        }
        return robots;
    };
    RunFrames(5);
    for (int round = 0; round < 5 && !levelRobots().empty(); ++round) {
        for (Robot* const robot : levelRobots()) {
            if (!robot->IsDead())
                robot->TakeDamage(Round(*robot, 1000.0f));
        }
        RunFrames(60);
    }
    ASSERT_TRUE(levelRobots().empty());
    for (const char* const kind : {"Walker", "Charger"}) {
        bool seen[2] = {false, false};
        for (int attempt = 0; attempt < 24 && !(seen[0] && seen[1]); ++attempt) {
            Robot* const robot = SpawnWalker(300.0f + 40.0f * static_cast<float>(attempt % 8), kind);
            ASSERT_NE(robot, nullptr) << kind;
            const ObjectHandle body = robot->GetOwner()->GetHandle();
            // Blows under the gib threshold, none beyond the health (which would hit the corpse).
            for (int blow = 0; blow < 10 && !robot->IsDead(); ++blow)
                robot->TakeDamage(Round(*robot, std::min(30.0f, robot->GetHealth())));
            ASSERT_TRUE(robot->IsDead()) << kind;
            RobotDamageBehavior& damage = *robot->GetDamageBehavior();
            if (damage.GetDamageState() == RobotDamageBehavior::Ragdoll) {
                EXPECT_TRUE(RunUntilGone(body)) << kind;
                continue;
            }
            ASSERT_EQ(damage.GetDamageState(), RobotDamageBehavior::DeathEffect) << kind;
            const std::uint32_t index = damage.GetCurDeathEffectIndex();
            ASSERT_LT(index, 2u) << kind;
            const Ending& ending = endings[index];
            seen[index] = true;
            auto* const animation = static_cast<AnimationComponent*>(robot->GetOwner()->GetAnimationComponent());
            ASSERT_NE(animation, nullptr) << kind;
            const std::vector<std::uint32_t> debrisBefore = debris();
            int frames = 0;
            for (; frames < 150 && body.GetPtr() && damage.GetDamageState() == RobotDamageBehavior::DeathEffect;
                 ++frames) {
                RunFrames(1);
                if (frames == 1 && body.GetPtr()) {
                    EXPECT_EQ(animation->GetActiveState(animation->GetNodeIDByName("GroundRobotStateMachine")),
                              animation->GetNodeIDByName("GroundRobotStateMachine|Death"))
                        << kind;
                    EXPECT_EQ(animation->GetActiveState(animation->GetNodeIDByName("GroundRobotStateMachine|Death")),
                              animation->GetNodeIDByName(ending.node))
                        << kind << " effect " << index;
                }
            }
            EXPECT_NEAR(frames, ending.frames, 2) << kind << " effect " << index;
            if (ending.gibs) {
                EXPECT_GT(newPieces(debrisBefore), 0u) << kind << ": the first effect gibs at its end";
            } else {
                ASSERT_TRUE(body.GetPtr()) << kind;
                EXPECT_EQ(damage.GetDamageState(), RobotDamageBehavior::CorpseDecay) << kind;
                EXPECT_EQ(newPieces(debrisBefore), 0u) << kind;
                for (int blow = 0; blow < 4 && damage.GetDamageState() == RobotDamageBehavior::CorpseDecay; ++blow)
                    robot->TakeDamage(Round(*robot, 30.0f));
            }
            EXPECT_TRUE(RunUntilGone(body)) << kind;
        }
        EXPECT_TRUE(seen[0] && seen[1]) << kind << " played both death effects";
    }
}

// The exit wound's point: a ray through the hit damage volume from beyond the robot finds where a round leaves
// it; a part the robot lacks finds nothing.
TEST_F(RobotDamageStateFrameTest, RaycastPartFindsWhereARoundLeavesThePart)
{
    Robot* const robot = SpawnWalker(300.0f);
    ASSERT_NE(robot, nullptr);
    const Vector3D base = robot->GetPosition();
    struct Case {
        const char* part;
        Vector3D origin;
        Vector3D direction;
        bool hits;
        float exitX;
    };
    const Case cases[] = {
        {"TestBot", Vector3D(-20.0f, 0.0f, 30.0f), Vector3D(1.0f, 0.0f, 0.0f), true, 20.0f},
        {"", Vector3D(-20.0f, 0.0f, 30.0f), Vector3D(2.0f, 0.0f, 0.0f), true, 20.0f},
        {"TestBot", Vector3D(20.0f, 0.0f, 40.0f), Vector3D(-1.0f, 0.0f, 0.0f), true, -20.0f},
        {"Arm", Vector3D(-20.0f, 0.0f, 30.0f), Vector3D(1.0f, 0.0f, 0.0f), false, 0.0f},
        {"TestBot", Vector3D(-20.0f, 0.0f, 30.0f), Vector3D(), false, 0.0f},
    };
    for (const Case& test : cases) {
        Vector3D exit(-1.0f, -1.0f, -1.0f);
        EXPECT_EQ(robot->RaycastPart(base + test.origin, test.direction, String(test.part), exit), test.hits)
            << test.part << " " << test.direction.x;
        if (test.hits) {
            EXPECT_NEAR(exit.x, base.x + test.exitX, 0.5f) << test.part;
            EXPECT_NEAR(exit.z, base.z + test.origin.z, 0.5f) << test.part;
        }
    }
}

// A walker that always shows exit wounds: the wound's particle starts where the round leaves the hit volume, on
// the far side of the walker from the hit.
TEST_F(RobotDamageStateFrameTest, AnExitWoundShowsWhereTheRoundLeavesUntilTheScreenIsBusy)
{
    const RobotSettings* const walker = m_application->GetLevelSettings().GetRobotSettings(String("Walker"));
    ASSERT_NE(walker, nullptr);
    RobotSettings wounded = *walker;
    wounded.damage.exitWoundProbability = 1.0f;
    ASSERT_TRUE(wounded.damage.exitWoundParticleEffect.IsValid());
    Robot* const robot = SpawnRobot(true, Vector3D(300.0f, 0.0f, 0.0f), wounded, String("Walker"), nullptr, String(),
                                    Quaternion::Identity, String(), 1);
    ASSERT_NE(robot, nullptr);
    RunFrames(2);
    const Vector3D base = robot->GetPosition();
    const auto effectsNear = [](const Vector3D& point) {
        std::uint32_t count = 0;
        for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
            if (object->GetParticleComponent() && (object->GetPosition() - point).Length() < 0.5f)
                ++count;
        }
        return count;
    };
    const Vector3D exit = base + Vector3D(20.0f, 0.0f, 30.0f);
    const std::uint32_t before = effectsNear(exit);
    robot->TakeDamage(Round(*robot, 1.0f));
    EXPECT_EQ(robot->GetDamageBehavior()->GetHitEffectCount(RobotDamageBehavior::ExitWoundEffect), 1u);
    EXPECT_EQ(effectsNear(exit), before + 1) << "the wound's particle at the far side of the walker";

    // A busy screen (more than 8 robots in view last frame): no more exit wound particles, and a hit particle for
    // every second hit only; the sounds all play.
    std::vector<Robot*> crowd;
    for (int index = 0; index < 9; ++index)
        crowd.push_back(SpawnWalker(340.0f + 30.0f * static_cast<float>(index)));
    RunFrames(2);
    ASSERT_GT(Robot::GetRobotsInViewLastFrame(), RobotDamageBehavior::BusyScreenRobotCount);
    const Vector3D hitPoint = base + Vector3D(-20.0f, 0.0f, 30.0f);
    const std::uint32_t woundsBefore = effectsNear(exit);
    const std::uint32_t hitsBefore = effectsNear(hitPoint);
    for (int hit = 0; hit < 4; ++hit)
        robot->TakeDamage(Round(*robot, 1.0f));
    EXPECT_EQ(robot->GetDamageBehavior()->GetHitEffectCount(RobotDamageBehavior::ExitWoundEffect), 5u);
    EXPECT_EQ(effectsNear(exit), woundsBefore);
    EXPECT_EQ(effectsNear(hitPoint), hitsBefore + 2);
}

// The sample robots' damage stages name shares of the maximum health: the walking kinds (GroundBot and the grunts
// that inherit its stages) smoke from half their health down and burn from a fifth down.
TEST_F(RobotDamageStateFrameTest, TheSampleDamageStagesAreSharesOfMaximumHealth)
{
    const LevelSettings& level = m_application->GetLevelSettings();
    ASSERT_GT(level.GetRobots().GetSize(), 0u);
    const auto expectShares = [](const RobotDamageStateList& stages, const RobotSettings& robot) {
        for (const RobotDamageStateSettings& stage : stages) {
            EXPECT_GT(stage.percentHealth, 0.0f) << robot.GetName().CStr() << " " << stage.name.CStr();
            EXPECT_LE(stage.percentHealth, 1.0f) << robot.GetName().CStr() << " " << stage.name.CStr();
        }
    };
    for (auto entry = level.GetRobots().Begin(); entry != level.GetRobots().End(); ++entry) {
        expectShares(entry->value->damage.damageStates, *entry->value);
        expectShares(entry->value->fatboy.rightArmDamageStates, *entry->value);
        expectShares(entry->value->fatboy.leftArmDamageStates, *entry->value);
    }
    struct Case {
        float share;
        const char* stage; // null: none
    };
    const Case cases[] = {{1.0f, nullptr}, {0.6f, nullptr}, {0.5f, "Smoking"}, {0.4f, "Smoking"},
                          {0.2f, "Burning"}, {0.05f, "Burning"}};
    for (const char* const kind : {"GroundBot", "Grunt", "EliteGrunt"}) {
        const RobotSettings* const robot = level.GetRobotSettings(String(kind));
        ASSERT_NE(robot, nullptr) << kind;
        const RobotDamageStateList& stages = robot->damage.damageStates;
        ASSERT_EQ(stages.GetSize(), 2u) << kind;
        constexpr float maxHealth = 300.0f;
        for (const Case& c : cases) {
            const std::int32_t index = FindRobotDamageState(stages, c.share * maxHealth, maxHealth);
            const std::string name = index < 0 ? std::string("none") : stages[static_cast<std::uint32_t>(index)].name.CStr();
            EXPECT_EQ(name, c.stage ? c.stage : "none") << kind << " at " << c.share;
        }
    }
}

} // namespace
} // namespace Kestrum::Test
