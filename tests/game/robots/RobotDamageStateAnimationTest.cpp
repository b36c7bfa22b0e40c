/*
 * Drives a robot through an animated death and checks its damage state, animation values and
 * client notices along the way. The fixture writes a small animation bundle, and AddRobot builds a
 * robot from a settings record holding the death effects under test. One blow kills the robot,
 * which starts the chosen effect; three timed updates then carry it past the sound delay and past
 * the effect's end. Settings and objects stay in the fixture until the test is over, because the
 * robots point into them.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/settings/RobotSettings.h"
#include "tests/world/AnimationTestSupport.h"
#include "world/animation/AnimationComponent.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrum::AnimationTest {
namespace {

// A robot's network with the two values of an animated death.
const char* const DeathBundle = "kbundle 1\n"
                                "asset 1 500\n"
                                "bone Root -1 1 0 0 0 0 0 0\nbone Arm 0 1 0 0 0 1 0 0\n"
                                "end\n"
                                "asset 9 501\nfile 0 Walk\nend\n"
                                "asset 0 502\n"
                                "rig 500\nanimationset 0 0\n"
                                "controlparameter 1 ControlParameters|InDeathState 0\n"
                                "controlparameter 2 ControlParameters|DeathAnimChooser 0\n"
                                "animation 10 Walk 0 loop\nroot 10\n"
                                "end\n";

// A short form of one death effect, filled by position in the test table and copied into the
// robot's settings by AddRobot. The weight becomes the effect's probability.
struct Effect {
    float weight;
    float duration;
    bool gibAtEnd;
    float soundDelay;
};

class RobotAnimatedDeathTest : public AnimationFixture {
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        Write("RobotDeath.mor", DeathBundle);
        // Create's result is kept rather than asserted: TearDown destroys the handle table only if
        // this call made it.
        m_ownHandles = HandleTable::Create();
        ASSERT_TRUE(GameEventManager::Create());
    }
    void TearDown() override
    {
        // The objects go while the event manager and the handle table still exist. The settings
        // records are left alone here and so outlive the robots that point to them.
        m_objects.clear();
        GameEventManager::Destroy();
        if (m_ownHandles)
            HandleTable::Destroy();
        AnimationFixture::TearDown();
    }

    // A robot of 100 health, never gibbed by its killing blow, whose network knows the death values.
    GroundRobot& AddRobot(const std::vector<Effect>& effects)
    {
        m_settings.push_back(std::make_unique<RobotSettings>());
        RobotSettings& record = *m_settings.back();
        RobotDifficultySettings row;
        // The values are the same for every player count, and the row is repeated for every
        // difficulty, so the robot has 100 health whichever entry is picked. A threshold of 1000
        // keeps a blow of 100 from gibbing it at once, which would skip the death effect.
        for (std::uint32_t players = 0; players < RobotDifficultySettings::PlayerCounts; ++players) {
            row.health[players] = 100.0f;
            row.deathBlowGibThreshold[players] = 1000.0f;
        }
        for (std::uint32_t difficulty = 0; difficulty < RobotSettings::DifficultyCount; ++difficulty)
            record.difficultyRows.PushBack(row);
        for (const Effect& effect : effects) {
            RobotDeathEffectSettings entry;
            entry.probability = effect.weight;
            entry.duration = effect.duration;
            entry.gibAtEnd = effect.gibAtEnd;
            entry.soundDelay = effect.soundDelay;
            entry.addedVelocity = Vector3D(0.0f, 0.0f, 200.0f);
            record.damage.deathEffects.PushBack(entry);
        }
        m_objects.push_back(std::make_unique<Object>(true));
        Object& object = *m_objects.back();
        auto* const animation = new AnimationComponent();
        object.SetAnimationComponent(animation);
        object.SetRelevant(true);
        // The network comes before InitializeAnimationControlParameters below, since the death
        // parameters are nodes of that network. In the same way SetSettings must precede
        // ApplyRobotSettings, which takes its values from the record.
        EXPECT_TRUE(animation->SetNetwork(BundlePath("RobotDeath"), true));
        auto* const robot = new (MemoryBudgets::Game) GroundRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&record);
        robot->ApplyRobotSettings();
        robot->InitializeAnimationControlParameters();
        return *robot;
    }
    // Reads a value back from the robot's network by its full node name, prefix included, as
    // written in the bundle. The cast relies on AddRobot having attached an AnimationComponent.
    static float Parameter(const Robot& robot, const char* name)
    {
        auto* const animation = static_cast<AnimationComponent*>(robot.GetOwner()->GetAnimationComponent());
        return animation->GetControlParameterFloat(animation->GetNodeIDByName(name));
    }

    bool m_ownHandles = false;
    // Held by pointer so that a record keeps its address when the vector grows for the next case;
    // the earlier robot still refers to it.
    std::vector<std::unique_ptr<RobotSettings>> m_settings;
    std::vector<std::unique_ptr<Object>> m_objects;
};

// With "DeathAnimChooser" in its network the dead robot plays the chosen effect for its duration: the chooser is
// (index + 1) / count, "InDeathState" is set, the effect's push and its delayed sound go to the clients, and at
// its end the robot is gibbed or left to decay. Zero weights make the choice certain.
TEST_F(RobotAnimatedDeathTest, TheChosenDeathEffectPlaysForItsDuration)
{
    struct Case {
        const char* what;
        std::vector<Effect> effects;
        std::uint32_t index;
        float chooser;
        std::int32_t after;
    };
    // The effects with zero weight differ from the expected one in duration and in gibAtEnd. A
    // wrong pick would still be playing after the 0.55 seconds the test runs, and would end in the
    // other state.
    const Case cases[] = {
        {"the first of three, gibbed at its end", {{1.0f, 0.5f, true, 0.2f}, {0.0f, 1.0f, false, 0.0f},
                                                   {0.0f, 1.0f, false, 0.0f}},
         0, 1.0f / 3.0f, RobotDamageBehavior::Gibb},
        {"the last of three, left to decay", {{0.0f, 1.0f, true, 0.0f}, {0.0f, 1.0f, true, 0.0f},
                                              {1.0f, 0.5f, false, 0.2f}},
         2, 1.0f, RobotDamageBehavior::CorpseDecay},
    };
    for (const Case& test : cases) {
        GroundRobot& robot = AddRobot(test.effects);
        RobotDamageBehavior& damage = *robot.GetDamageBehavior();
        EXPECT_FLOAT_EQ(Parameter(robot, "ControlParameters|InDeathState"), 0.0f) << test.what;
        DamageInfo blow;
        blow.Type = DamageType_Projectile;
        // Exactly the robot's health, so one blow kills it, yet far below the gib threshold of
        // 1000.
        blow.Amount = 100.0f;
        robot.TakeDamage(blow);
        ASSERT_TRUE(robot.IsDead()) << test.what;
        EXPECT_EQ(damage.GetDamageState(), RobotDamageBehavior::DeathEffect) << test.what;
        EXPECT_EQ(damage.GetCurDeathEffectIndex(), test.index) << test.what;
        // With three effects, index 0 gives 1/3 and index 2 gives 3/3 = 1.
        EXPECT_FLOAT_EQ(Parameter(robot, "ControlParameters|DeathAnimChooser"), test.chooser) << test.what;
        EXPECT_FLOAT_EQ(Parameter(robot, "ControlParameters|InDeathState"), 1.0f) << test.what;
        EXPECT_TRUE(robot.HasPendingDamageAcceleration()) << test.what << ": the effect's added velocity";
        // Time adds up over the three updates: 0.1 is short of the 0.2 sound delay, 0.25 is past
        // it but within the 0.5 duration, and 0.55 is past the end. Changing one step moves the
        // later checks as well.
        robot.UpdateState(0.1f);
        EXPECT_EQ(robot.GetNetEffectFlags() & 2u, 0u) << test.what << ": the sound waits 0.2 s";
        robot.UpdateState(0.15f);
        // Only the bit with value 2 is compared, so other effect flags may be set without failing
        // the test.
        EXPECT_EQ(robot.GetNetEffectFlags() & 2u, 2u) << test.what << ": the clients hear of the sound";
        EXPECT_EQ(damage.GetDamageState(), RobotDamageBehavior::DeathEffect) << test.what;
        robot.UpdateState(0.3f);
        EXPECT_EQ(damage.GetDamageState(), test.after) << test.what;
    }
}

} // namespace
} // namespace Kestrum::AnimationTest
