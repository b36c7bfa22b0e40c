#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorOverlord.h"
#include "game/characters/DamageInfo.h"
#include "game/robots/StationaryRobot.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/world/AnimationTestSupport.h"
#include "world/animation/AnimationComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The overlord's network as far as the behaviour reads it: the emerge switch and two poses.
const char* const OverlordTestBundle = "kbundle 1\n"
                                       "asset 1 700\n"
                                       "bone Root -1 1 0 0 0 0 0 0\nbone Body 0 1 0 0 0 0 0 60\n"
                                       "end\n"
                                       "asset 9 701\nfile 0 Walk\nend\n"
                                       "asset 0 702\n"
                                       "rig 700\nanimationset 0 0\n"
                                       "controlparameter 1 ControlParameters|Emerge 0\n"
                                       "controlparameter 2 ControlParameters|BossPoseLeft 0\n"
                                       "controlparameter 3 ControlParameters|BossPoseRight 0\n"
                                       "animation 10 Walk 0 loop\nroot 10\n"
                                       "end\n";

// The boss bar as the HUD is told of it.
class OverlordRecordingHUD : public QuietPlayerHUD {
public:
    void SetBossBarVisible(const bool visible) override
    {
        barVisible = visible;
        ++visibilityCalls;
    }
    void SetBossHealth(const float fraction) override
    {
        health = fraction;
        ++healthCalls;
    }

    bool barVisible = false;
    std::uint32_t visibilityCalls = 0;
    float health = -1.0f;
    std::uint32_t healthCalls = 0;
};

// An overlord on a stationary robot of 100 health whose network knows "Emerge" and two poses, offline, with a HUD
// that records the boss bar.
class OverlordTest : public AnimationTest::AnimationFixture {
protected:
    static constexpr float OverlordStep = 1.0f / 32.0f;

    void SetUp() override
    {
        AnimationFixture::SetUp();
        Write("OverlordTest.mor", OverlordTestBundle);
        m_ownHandles = HandleTable::Create();
        ASSERT_TRUE(GameEventManager::Create());
        SetOnlineServices(&onlineServices);
        view.hud = &hud;
        services.view = &view;
        GameServices::Set(&services);
        settings.SetName(String("Overlord"));
        settings.useGravity = false;
    }
    void TearDown() override
    {
        objects.clear();
        GameServices::Set(nullptr);
        SetOnlineServices(nullptr);
        GameEventManager::Destroy();
        if (m_ownHandles)
            HandleTable::Destroy();
        AnimationFixture::TearDown();
    }

    RobotBehaviorOverlord& AddOverlord()
    {
        objects.push_back(std::make_unique<Object>(true));
        Object& object = *objects.back();
        PrepareRobotObject(object, "OverlordUnderTest", Vector3D(), 1500);
        auto* const animation = new AnimationComponent();
        object.SetAnimationComponent(animation);
        object.SetRelevant(true);
        EXPECT_TRUE(animation->SetNetwork(BundlePath("OverlordTest"), true));
        robot = new (MemoryBudgets::Game) StationaryRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&settings);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        auto* const behavior = new (MemoryBudgets::Game) RobotBehaviorOverlord(*robot);
        robot->SetBehavior(behavior);
        behavior->ReadSettings();
        robot->RegisterReplicatedVariables();
        behavior->InitializeAnimationControlParameters();
        return *behavior;
    }
    void Update(const int steps = 1)
    {
        for (int step = 0; step < steps; ++step)
            robot->UpdateState(OverlordStep);
    }
    bool Parameter(const char* name) const
    {
        auto* const animation = static_cast<AnimationComponent*>(robot->GetOwner()->GetAnimationComponent());
        return animation->GetControlParameterBool(animation->GetNodeIDByName(name));
    }
    static DamageInfo Blow(const float amount)
    {
        DamageInfo blow;
        blow.Type = DamageType_Projectile;
        blow.Amount = amount;
        return blow;
    }

    bool m_ownHandles = false;
    RecordingOnlineServices onlineServices;
    OverlordRecordingHUD hud;
    HUDOnlyView view;
    GameServices services;
    RobotSettings settings;
    std::vector<std::unique_ptr<Object>> objects;
    StationaryRobot* robot = nullptr;
};

// The overlord leaves Spawned for Idle by itself and stays there: it emerges only when its part says so, and is hurt
// only while out. The second Emerge changes nothing (the "Emerge" parameter is written once), ReturnToIdle puts it
// away again, and each change is logged.
TEST_F(OverlordTest, ItEmergesOnlyWhenCommandedAndIsHurtOnlyWhileOut)
{
    RobotBehaviorOverlord& overlord = AddOverlord();
    ASSERT_NE(overlord.GetEmergeParameterId(), AnimationComponent::InvalidId);
    testing::internal::CaptureStderr();
    Update(100);
    EXPECT_EQ(overlord.GetMovementState(), RobotBehaviorOverlord::Movement_Idle);
    EXPECT_FALSE(Parameter("ControlParameters|Emerge"));
    robot->TakeDamage(Blow(30.0f));
    EXPECT_EQ(robot->GetHealth(), 100.0f) << "retracted: refused";

    overlord.Emerge();
    EXPECT_EQ(overlord.GetMovementState(), RobotBehaviorOverlord::Movement_Emerge);
    EXPECT_TRUE(Parameter("ControlParameters|Emerge"));
    EXPECT_EQ(overlord.GetEmergeParameterWriteCount(), 1u);
    overlord.Emerge();
    EXPECT_EQ(overlord.GetEmergeParameterWriteCount(), 1u) << "the second Emerge changes nothing";
    Update(10);
    EXPECT_EQ(overlord.GetMovementState(), RobotBehaviorOverlord::Movement_Emerge) << "it stays out";
    robot->TakeDamage(Blow(30.0f));
    EXPECT_EQ(robot->GetHealth(), 70.0f) << "out: it lands";

    overlord.ReturnToIdle();
    EXPECT_EQ(overlord.GetMovementState(), RobotBehaviorOverlord::Movement_Idle);
    EXPECT_FALSE(Parameter("ControlParameters|Emerge"));
    EXPECT_EQ(overlord.GetEmergeParameterWriteCount(), 2u);
    EXPECT_EQ(overlord.GetDebugStateText(), String("Movement State: Idle Attack State: Idle"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("\"OverlordUnderTest\" overlord \"Spawned\" -> \"Idle\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"OverlordUnderTest\" overlord \"Idle\" -> \"Emerge\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"OverlordUnderTest\" overlord \"Emerge\" -> \"Idle\""), std::string::npos) << log;
}

// A campfire moment holds the overlord in Idle on every host update, even when told to emerge; after it the overlord
// stays in Idle until its part commands it again.
TEST_F(OverlordTest, ACampfireMomentHoldsItIdle)
{
    RobotBehaviorOverlord& overlord = AddOverlord();
    Update();
    overlord.Emerge();
    overlord.SetFlags(RobotBehavior::CampfireControlled);
    Update();
    EXPECT_EQ(overlord.GetMovementState(), RobotBehaviorOverlord::Movement_Idle);
    EXPECT_FALSE(Parameter("ControlParameters|Emerge"));
    overlord.Emerge();
    Update();
    EXPECT_EQ(overlord.GetMovementState(), RobotBehaviorOverlord::Movement_Idle) << "each host update";
    overlord.SetFlags(0);
    Update(10);
    EXPECT_EQ(overlord.GetMovementState(), RobotBehaviorOverlord::Movement_Idle) << "until commanded";
    overlord.Emerge();
    EXPECT_EQ(overlord.GetMovementState(), RobotBehaviorOverlord::Movement_Emerge);
}

// Damage by invincibility, movement state and life: an invincible overlord refuses every blow.
TEST_F(OverlordTest, DamageIsTakenOnlyWhileEmergedAndNeverWhenInvincible)
{
    struct Case {
        bool invincible;
        bool emerged;
        bool dead;
        bool takes;
    };
    const Case cases[] = {
        {false, false, false, false}, {false, true, false, true}, {false, false, true, true},
        {true, false, false, false},  {true, true, false, false}, {true, false, true, false},
    };
    for (const Case& c : cases) {
        settings.overlord.invincible = c.invincible;
        RobotBehaviorOverlord& overlord = AddOverlord();
        Update();
        if (c.emerged)
            overlord.Emerge();
        if (c.dead)
            robot->SetHealth(0.0f);
        EXPECT_EQ(overlord.CanTakeDamage(Blow(10.0f)), c.takes)
            << "invincible " << c.invincible << " emerged " << c.emerged << " dead " << c.dead;
    }
}

// "SelectAnimationParameter" switches exactly the named registered parameter on; a name the network lacks is never
// registered, so selecting it, like any other unknown name, switches every one off.
TEST_F(OverlordTest, SelectingAParameterSwitchesExactlyThatOne)
{
    RobotBehaviorOverlord& overlord = AddOverlord();
    for (const char* const name : {"BossPoseLeft", "BossPoseRight", "NoSuchPose", "BossPoseLeft"})
        overlord.RegisterAnimationParameter(HString(name));
    EXPECT_EQ(overlord.GetAnimationParameterCount(), 2u);
    EXPECT_FALSE(overlord.HasAnimationParameter(HString("NoSuchPose")));
    struct Case {
        const char* selected;
        bool left;
        bool right;
    };
    const Case cases[] = {{"BossPoseLeft", true, false}, {"BossPoseRight", false, true}, {"NoSuchPose", false, false},
                          {"BossPoseLeft", true, false}};
    for (const Case& c : cases) {
        overlord.SelectAnimationParameter(HString(c.selected));
        EXPECT_EQ(Parameter("ControlParameters|BossPoseLeft"), c.left) << c.selected;
        EXPECT_EQ(Parameter("ControlParameters|BossPoseRight"), c.right) << c.selected;
    }
    overlord.ClearAnimationParameters();
    EXPECT_FALSE(Parameter("ControlParameters|BossPoseLeft"));
    EXPECT_FALSE(Parameter("ControlParameters|BossPoseRight"));
}

// The boss bar shows while the overlord is out and hides while it idles and after its death, which raises
// "global.Const_OverlordKilled" once; with "OverlordShowHealthBar" false the bar never shows, but the health
// fraction still goes to the HUD on every update.
TEST_F(OverlordTest, TheBossBarFollowsTheEmergeAndTheDeathRaisesTheKillEvent)
{
    static int kills = 0;
    kills = 0;
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t killed = events.RegisterEvent(String("global.Const_OverlordKilled"));
    ASSERT_GE(killed, 0);
    ASSERT_TRUE(events.AddFunctionCallback(killed, +[] { ++kills; }));
    for (const bool show : {true, false}) {
        settings.overlord.showHealthBar = show;
        hud = OverlordRecordingHUD();
        kills = 0;
        RobotBehaviorOverlord& overlord = AddOverlord();
        Update();
        EXPECT_FALSE(hud.barVisible) << show;
        overlord.Emerge();
        Update();
        EXPECT_EQ(hud.barVisible, show) << show;
        EXPECT_EQ(overlord.IsBossBarShown(), show) << show;
        robot->TakeDamage(Blow(25.0f));
        Update();
        EXPECT_FLOAT_EQ(hud.health, 0.75f) << show;
        EXPECT_EQ(hud.healthCalls, 3u) << show << ": every update";
        robot->TakeDamage(Blow(100.0f));
        ASSERT_TRUE(robot->IsDead()) << show;
        EXPECT_EQ(kills, 1) << show;
        EXPECT_FALSE(hud.barVisible) << show;
        EXPECT_EQ(overlord.GetMovementState(), RobotBehaviorOverlord::Movement_Idle) << show;
        if (!show) {
            EXPECT_EQ(hud.visibilityCalls, 1u) << "only the death's hide";
        }
    }
}

// Without the kill event registered a death raises nothing and does not fail.
TEST_F(OverlordTest, ADeathWithoutTheKillEventRaisesNothing)
{
    RobotBehaviorOverlord& overlord = AddOverlord();
    Update();
    overlord.Emerge();
    robot->TakeDamage(Blow(200.0f));
    EXPECT_TRUE(robot->IsDead());
    EXPECT_LT(GameEventManager::GetInstance()->FindEvent(String("global.Const_OverlordKilled")), 0);
    EXPECT_EQ(overlord.GetMovementState(), RobotBehaviorOverlord::Movement_Idle);
}

// The overlord's step never divides by a step that is not positive and finite.
TEST_F(OverlordTest, ComputeVelocityIgnoresABadStep)
{
    RobotBehaviorOverlord& overlord = AddOverlord();
    for (const float dt : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           OverlordStep}) {
        Vector3D acceleration;
        overlord.ComputeVelocity(acceleration, dt);
        EXPECT_TRUE(acceleration.IsFinite()) << dt;
    }
}

class OverlordClientTest : public OverlordTest {
protected:
    void SetUp() override
    {
        OverlordTest::SetUp();
        ASSERT_TRUE(loopback.Connect());
        SetOnlineServices(&onlineServices);
    }
    void TearDown() override
    {
        objects.clear();
        loopback.Disconnect();
        OverlordTest::TearDown();
    }

    LoopbackClient loopback;
};

// A client follows the host's word: a movement outside its table, an attack other than Idle and bits above 5 keep
// the last good word; the emerge parameter follows the word, the client never decides, and random words never
// leave the tables.
TEST_F(OverlordClientTest, AClientKeepsTheLastGoodWord)
{
    RobotBehaviorOverlord& overlord = AddOverlord();
    auto* const state = RecordedVariablesOf(*robot->GetOwner()).Find<std::int32_t>("RobotBehavior::State");
    ASSERT_NE(state, nullptr);
    Update(5);
    EXPECT_EQ(overlord.GetMovementState(), RobotBehaviorOverlord::Movement_Spawned) << "a client never decides";
    overlord.Emerge();
    EXPECT_EQ(overlord.GetMovementState(), RobotBehaviorOverlord::Movement_Spawned);
    struct Case {
        std::int32_t word;
        std::int32_t movement;
        bool emerge;
    };
    const Case cases[] = {
        {RobotBehaviorOverlord::Movement_Emerge, RobotBehaviorOverlord::Movement_Emerge, true},
        {3, RobotBehaviorOverlord::Movement_Emerge, true},                                   // movement 3
        {RobotBehaviorOverlord::Movement_Idle | (1 << 3), RobotBehaviorOverlord::Movement_Emerge, true}, // attack 1
        {RobotBehaviorOverlord::Movement_Idle | 0x40, RobotBehaviorOverlord::Movement_Emerge, true},     // bit 6
        {-1, RobotBehaviorOverlord::Movement_Emerge, true},
        {RobotBehaviorOverlord::Movement_Idle, RobotBehaviorOverlord::Movement_Idle, false},
    };
    for (const Case& c : cases) {
        *state = c.word;
        robot->HandleEvent(RobotBehavior::GetStateVariableName());
        EXPECT_EQ(overlord.GetMovementState(), c.movement) << c.word;
        EXPECT_EQ(overlord.GetAttackState(), RobotBehaviorOverlord::Attack_Idle) << c.word;
        EXPECT_EQ(Parameter("ControlParameters|Emerge"), c.emerge) << c.word;
    }
    EXPECT_EQ(overlord.GetRefusedValueCount(), 4u);

    std::mt19937 random(52);
    for (int round = 0; round < 20000; ++round) {
        const std::uint32_t word = random();
        *state = static_cast<std::int32_t>(round % 2 == 0 ? word % 64 : word);
        robot->HandleEvent(RobotBehavior::GetStateVariableName());
        Update();
        ASSERT_LT(overlord.GetMovementState(), RobotBehaviorOverlord::MovementStateCount) << round;
        ASSERT_EQ(overlord.GetState() & ~0x7, 0) << round;
        ASSERT_EQ(overlord.GetPreviousState(), overlord.GetState()) << round << ": every change is followed";
        ASSERT_EQ(Parameter("ControlParameters|Emerge"),
                  overlord.GetMovementState() == RobotBehaviorOverlord::Movement_Emerge)
            << round;
    }
}

} // namespace
} // namespace Kestrum::Test
