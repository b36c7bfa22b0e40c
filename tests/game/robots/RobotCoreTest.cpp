#include "core/events/GameEventManager.h"
#include "core/math/StaticRandom.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/ICampfireActor.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/hud/HUD.h"
#include "core/math/Frustum.h"
#include "core/math/Matrix4D.h"
#include "game/robots/RobotMotion.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/services/GameCamera.h"
#include "game/services/GameServices.h"
#include "game/services/ISpawn.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/settings/RobotSettings.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/OnlineComponent.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A behaviour that counts its ticks and keeps the time each was given.
class CountingBehavior : public RobotBehavior {
public:
    explicit CountingBehavior(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Shooter) {}
    void Tick(const float dt) override
    {
        RobotBehavior::Tick(dt);
        ticks.push_back(dt);
    }
    void TickDead(const float dt) override { deadTicks.push_back(dt); }
    std::vector<float> ticks;
    std::vector<float> deadTicks;
};

class RecordingMoment : public ICampfireActorHolder {
public:
    void ReleaseActor(ICampfireActor& actor) override
    {
        ++releases;
        if (auto* const robot = dynamic_cast<Robot*>(&actor)) {
            robot->EndCampfireControl();
            robot->SetCampfireMoment(nullptr);
        }
    }
    void OnActorLeftPrematurely(ICampfireActor& actor) override { ReleaseActor(actor); }
    float GetRotationAngle() const override { return 0.0f; }
    void OnActorDestroyed(ICampfireActor&) override { ++destroyed; }
    int releases = 0;
    int destroyed = 0;
};

// Robots on objects of their own with one settings record, outside any scene and network (this machine
// decides, as offline).
class RobotCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        SetOnlineServices(&onlineServices);
        settings.SetName(String("TestRobot"));
        settings.minSpeed = 100.0f;
        settings.maxSpeed = 300.0f;
    }
    void TearDown() override
    {
        objects.clear();
        SetOnlineServices(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    GroundRobot& AddRobot(const Vector3D& position = Vector3D(), const std::uint16_t setId = 0)
    {
        objects.push_back(std::make_unique<Object>(true));
        Object& object = *objects.back();
        object.SetPosition(position);
        auto* const online = new OnlineComponent();
        object.SetOnlineComponent(online);
        online->SetReplicationId(setId);
        auto* const robot = new (MemoryBudgets::Game) GroundRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&settings);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        return *robot;
    }
    CountingBehavior& GiveCountingBehavior(Robot& robot)
    {
        auto* const behavior = new (MemoryBudgets::Game) CountingBehavior(robot);
        robot.SetBehavior(behavior);
        return *behavior;
    }
    StandInPlayer& AddPlayer(const Vector3D& position)
    {
        objects.push_back(std::make_unique<Object>(true));
        Object& object = *objects.back();
        return MakeStandInPlayer(object, position);
    }

    static RecordingVariables& VariablesOf(const Robot& robot)
    {
        auto* const online = static_cast<OnlineComponent*>(robot.GetOwner()->GetOnlineComponent());
        return *static_cast<RecordingVariables*>(online->GetReplicatedVariables());
    }

    RecordingOnlineServices onlineServices;
    RobotSettings settings;
    std::vector<std::unique_ptr<Object>> objects;
};

// The robot takes the normal difficulty's values for one player (no players are in the game), a death-blow
// threshold below -0.5 from the damage settings, and a damage-state machine that knows its corpse health.
TEST_F(RobotCoreTest, SettingsGiveThePerDifficultyValuesForThePlayerCount)
{
    for (std::uint32_t difficulty = 0; difficulty < RobotSettings::DifficultyCount; ++difficulty) {
        RobotDifficultySettings row;
        const float scale = static_cast<float>(difficulty + 1);
        row.comboPoints = 10 * static_cast<std::int32_t>(difficulty + 1);
        for (std::uint32_t players = 0; players < RobotDifficultySettings::PlayerCounts; ++players) {
            row.health[players] = 100.0f * scale + static_cast<float>(players);
            row.experience[players] = 7u * (players + 1);
            row.corpseHealth[players] = 30.0f + static_cast<float>(players);
        }
        row.projectileDamageMin = 2.0f * scale;
        row.projectileDamageMax = 4.0f * scale;
        row.otherDamageMin = 5.0f;
        row.otherDamageMax = 9.0f;
        row.meleeDamage = 12.0f;
        row.level = 3;
        settings.difficultyRows.PushBack(row);
    }
    settings.damage.deathBlowGibThreshold = 42.0f;
    settings.isElite = true;
    GroundRobot& robot = AddRobot();
    robot.ApplyRobotSettings();
    EXPECT_EQ(robot.GetMaxHealth(), 100.0f);
    EXPECT_EQ(robot.GetHealth(), 100.0f);
    EXPECT_EQ(robot.GetComboPoints(), 10);
    EXPECT_EQ(robot.GetExperienceReward(), 7);
    EXPECT_EQ(robot.GetDamageRange().x, 2.0f);
    EXPECT_EQ(robot.GetDamageRange().y, 4.0f);
    EXPECT_EQ(robot.GetExplosionDamageMax(), 9.0f);
    EXPECT_EQ(robot.GetMeleeDamage(), 12.0f);
    EXPECT_EQ(robot.GetLevel(), 3);
    EXPECT_TRUE(robot.IsElite());
    EXPECT_EQ(robot.GetDeathBlowGibThreshold(), 42.0f) << "the row's -1 falls back to the damage settings";
    ASSERT_NE(robot.GetDamageBehavior(), nullptr);
    EXPECT_EQ(robot.GetDamageBehavior()->GetCorpseHealth(), 30.0f);
    EXPECT_EQ(robot.GetDamageBehavior()->GetDamageState(), RobotDamageBehavior::NotInDamageState);
}

// Speed modifiers count down in frame time; the smallest live one sets the time scale, and once the list
// empties the scale set is 1. A multiplier of 0 stops the robot's own time without stopping the countdown.
TEST_F(RobotCoreTest, SpeedModifiersSetTheTimeScaleAlongTheirTimeline)
{
    struct Modifier {
        float amount;
        float duration;
    };
    struct Step {
        float dt;
        float scale;
    };
    struct Case {
        const char* name;
        std::vector<Modifier> modifiers;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"0.5 for 1 s and 0.8 for 3 s",
         {{0.5f, 1.0f}, {0.2f, 3.0f}},
         {{0.5f, 0.5f}, {0.25f, 0.5f}, {0.5f, 0.8f}, {1.0f, 0.8f}, {0.5f, 0.8f}, {0.25f, 1.0f}, {1.0f, 1.0f}}},
        {"a full stop for 1 s", {{1.0f, 1.0f}}, {{0.5f, 0.0f}, {0.25f, 0.0f}, {0.5f, 1.0f}}},
        {"amounts past 1 hold at a stop", {{3.0f, 0.5f}}, {{0.25f, 0.0f}, {0.5f, 1.0f}}},
        {"no duration or no amount adds nothing", {{0.5f, 0.0f}, {0.0f, 2.0f}, {-0.5f, 2.0f}}, {{0.5f, 1.0f}}},
    };
    for (const Case& test : cases) {
        GroundRobot& robot = AddRobot();
        CountingBehavior& behavior = GiveCountingBehavior(robot);
        for (const Modifier& modifier : test.modifiers)
            robot.AddSpeedModifier(modifier.amount, modifier.duration);
        for (const Step& step : test.steps) {
            robot.UpdateState(step.dt);
            EXPECT_FLOAT_EQ(robot.GetTimeScale(), step.scale) << test.name;
            EXPECT_FLOAT_EQ(robot.GetReplicatedSlowdown(), 10.0f * step.scale) << test.name;
            ASSERT_FALSE(behavior.ticks.empty());
            EXPECT_FLOAT_EQ(behavior.ticks.back(), step.dt * step.scale) << test.name << ": the behaviour's time";
            EXPECT_TRUE(std::isfinite(behavior.ticks.back()));
        }
    }
}

// A behaviour that reaches a speed within each step: its acceleration is divided by the step's time.
class SteppingBehavior : public RobotBehavior {
public:
    explicit SteppingBehavior(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Gorilla) {}
    void ComputeVelocity(Vector3D& acceleration, const float dt) override
    {
        acceleration += Vector3D(100.0f / dt, 0.0f, 0.0f);
    }
};

// A step that a stopped robot's time scale shrinks to nothing asks no acceleration of its behaviour, so no
// infinite or undefined value reaches the movement.
TEST_F(RobotCoreTest, AStepOfNoTimeAddsNoAcceleration)
{
    GroundRobot& robot = AddRobot();
    robot.SetBehavior(new (MemoryBudgets::Game) SteppingBehavior(robot));
    robot.AddSpeedModifier(1.0f, 1.0f);
    robot.UpdateState(0.1f);
    ASSERT_EQ(robot.GetTimeScale(), 0.0f);
    for (const float dt : {0.0f, robot.GetTimeScale() * 0.1f, 1.0e-9f}) {
        Vector3D acceleration(0.0f, 0.0f, -666.0f);
        robot.ApplyPendingAcceleration(acceleration, dt);
        EXPECT_EQ(acceleration.x, 0.0f) << dt;
        EXPECT_EQ(acceleration.z, -666.0f) << dt;
    }
    Vector3D acceleration;
    robot.ApplyPendingAcceleration(acceleration, 0.5f);
    EXPECT_EQ(acceleration.x, 200.0f);
}

TEST_F(RobotCoreTest, ADeadRobotDropsItsSpeedModifiersAndTicksDead)
{
    GroundRobot& robot = AddRobot();
    CountingBehavior& behavior = GiveCountingBehavior(robot);
    robot.AddSpeedModifier(0.5f, 10.0f);
    robot.UpdateState(0.1f);
    EXPECT_FLOAT_EQ(robot.GetTimeScale(), 0.5f);
    robot.SetHealth(0.0f);
    robot.UpdateState(0.1f);
    EXPECT_EQ(robot.GetSpeedModifierCount(), 0u);
    EXPECT_FLOAT_EQ(robot.GetTimeScale(), 1.0f);
    EXPECT_EQ(behavior.ticks.size(), 1u);
    ASSERT_EQ(behavior.deadTicks.size(), 1u);
    EXPECT_FLOAT_EQ(behavior.deadTicks[0], 0.1f);
}

// "SlowDownEffectMultiplier" scales every modifier's amount.
TEST_F(RobotCoreTest, TheSettingsScaleEachSlowDown)
{
    settings.slowDownEffectMultiplier = 0.5f;
    GroundRobot& robot = AddRobot();
    robot.AddSpeedModifier(0.6f, 1.0f);
    robot.UpdateState(0.1f);
    EXPECT_FLOAT_EQ(robot.GetTimeScale(), 0.7f);
    settings.slowDownEffectMultiplier = 0.0f;
    GroundRobot& immune = AddRobot();
    immune.AddSpeedModifier(0.6f, 1.0f);
    EXPECT_EQ(immune.GetSpeedModifierCount(), 0u);
}

// What arrives as "Slowdown" is held to 1 to 10: a client runs its copy at no less than a tenth of its speed, so
// a copy that the host holds still, or that hears a value no host sends, slows down without stopping; an undefined
// value runs at full speed.
TEST_F(RobotCoreTest, AReceivedSlowdownSetsATimeScaleWithinRange)
{
    struct Case {
        float received;
        float scale;
    };
    const Case cases[] = {{5.0f, 0.5f},
                          {10.0f, 1.0f},
                          {1.0f, 0.1f},
                          {0.5f, 0.1f},
                          {0.0f, 0.1f},
                          {-3.0f, 0.1f},
                          {25.0f, 1.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 1.0f},
                          {std::numeric_limits<float>::infinity(), 1.0f},
                          {-std::numeric_limits<float>::infinity(), 0.1f}};
    GroundRobot& robot = AddRobot();
    CountingBehavior& behavior = GiveCountingBehavior(robot);
    robot.RegisterReplicatedVariables();
    float* const received = VariablesOf(robot).Find<float>("Slowdown");
    ASSERT_NE(received, nullptr);
    const HString slowdown("Slowdown");
    for (const Case& test : cases) {
        *received = test.received;
        robot.HandleEvent(slowdown);
        EXPECT_FLOAT_EQ(robot.GetTimeScale(), test.scale) << test.received;
        robot.UpdateState(0.1f);
        EXPECT_TRUE(std::isfinite(robot.GetTimeScale())) << test.received;
        ASSERT_FALSE(behavior.ticks.empty());
        EXPECT_GT(behavior.ticks.back(), 0.0f) << test.received << ": the copy still moves";
    }
}

// The damage state and death effect index arrive as plain integers: one outside the machine's states or the
// robot's death effects leaves the last good value.
TEST_F(RobotCoreTest, ReceivedDamageStateFieldsStayInRange)
{
    GroundRobot& robot = AddRobot();
    robot.ApplyRobotSettings();
    RobotDamageBehavior* const damage = robot.GetDamageBehavior();
    ASSERT_NE(damage, nullptr);
    robot.RegisterReplicatedVariables();
    EXPECT_EQ(VariablesOf(robot).Find<std::int32_t>("RobotDamageBehavior::DamageState"),
              damage->GetDamageStateAddress());
    EXPECT_EQ(VariablesOf(robot).Find<std::uint32_t>("RobotDamageBehavior::CurDeathEffectIndex"),
              damage->GetCurDeathEffectIndexAddress());
    EXPECT_EQ(VariablesOf(robot).Find<std::int32_t>("CollisionGroup"), nullptr) << "robots do not replicate it";
    const HString state("RobotDamageBehavior::DamageState");
    const HString effect("RobotDamageBehavior::CurDeathEffectIndex");
    struct Case {
        std::int32_t state;
        std::int32_t expected;
    };
    for (const Case& test : {Case{3, 3}, Case{9, 3}, Case{-1, 3}, Case{8, 8}, Case{1000, 8}, Case{0, 0}}) {
        *damage->GetDamageStateAddress() = test.state;
        robot.HandleEvent(state);
        EXPECT_EQ(damage->GetDamageState(), test.expected) << test.state;
    }
    *damage->GetCurDeathEffectIndexAddress() = 7;
    robot.HandleEvent(effect);
    EXPECT_EQ(damage->GetCurDeathEffectIndex(), 0u) << "the robot has no death effects";
}

// Two peers seed the shared sequence with the robot's replicated-set id and draw the same speed factor,
// whatever else drew from the sequence before.
TEST_F(RobotCoreTest, TwoPeersDrawTheSameSpeedFactorForOneSetId)
{
    GroundRobot& hostCopy = AddRobot(Vector3D(), 1401);
    GroundRobot& clientCopy = AddRobot(Vector3D(), 1401);
    GroundRobot& other = AddRobot(Vector3D(), 1402);
    for (GroundRobot* robot : {&hostCopy, &clientCopy, &other})
        GiveCountingBehavior(*robot);
    hostCopy.RegisterReplicatedVariables();
    other.RegisterReplicatedVariables();
    StaticRandom::GetShared().UniformRandomFloat32();
    clientCopy.RegisterReplicatedVariables();
    const float factor = hostCopy.GetBehavior()->GetSpeedFactor();
    EXPECT_EQ(clientCopy.GetBehavior()->GetSpeedFactor(), factor);
    EXPECT_GE(factor, 100.0f);
    EXPECT_LT(factor, 300.0f);
    EXPECT_NE(other.GetBehavior()->GetSpeedFactor(), factor);
    EXPECT_FLOAT_EQ(factor, 100.0f + 200.0f * StaticRandom::GetTableEntry((1401 + 1) % 1001));
    hostCopy.AddSpeedModifier(0.5f, 1.0f);
    hostCopy.UpdateState(0.1f);
    EXPECT_FLOAT_EQ(hostCopy.GetBehavior()->GetMoveSpeed(), 0.5f * factor);
}

// A kind without a "MinSpeed" (-1) runs at "MaxSpeed", and the kind's shared record is left as it was for
// the next robot of the kind.
TEST_F(RobotCoreTest, ANegativeMinSpeedReadsAsMaxSpeedWithoutChangingTheRecord)
{
    settings.minSpeed = -1.0f;
    settings.maxSpeed = 300.0f;
    for (const std::uint16_t setId : {1500, 1501}) {
        GroundRobot& robot = AddRobot(Vector3D(), setId);
        GiveCountingBehavior(robot);
        EXPECT_EQ(settings.minSpeed, -1.0f) << "made for set " << setId;
        robot.RegisterReplicatedVariables();
        EXPECT_FLOAT_EQ(robot.GetBehavior()->GetSpeedFactor(), 300.0f);
        EXPECT_EQ(settings.minSpeed, -1.0f);
    }
}

// Stages at 0.75 and 0.5 of 100: a hit marks the stage for the next tick; stages never go back.
TEST_F(RobotCoreTest, DamageStagesFollowHealthDownAndNeverBack)
{
    for (const float percent : {0.75f, 0.5f}) {
        RobotDamageStateSettings stage;
        stage.percentHealth = percent;
        settings.damage.damageStates.PushBack(stage);
    }
    GroundRobot& robot = AddRobot();
    CountingBehavior& behavior = GiveCountingBehavior(robot);
    struct Step {
        float health;
        std::int32_t stage;
    };
    for (const Step& step : {Step{80.0f, -1}, Step{75.0f, 0}, Step{60.0f, 0}, Step{90.0f, 0}, Step{40.0f, 1},
                             Step{100.0f, 1}}) {
        robot.SetHealth(step.health);
        behavior.OnDamaged(DamageInfo());
        EXPECT_TRUE(behavior.IsDamageStageUpdatePending());
        robot.UpdateState(0.1f);
        EXPECT_FALSE(behavior.IsDamageStageUpdatePending());
        EXPECT_EQ(behavior.GetDamageStage(), step.stage) << "health " << step.health;
    }
}

// A killbox member outside its killbox for exactly "OutsideKillboxSuicideSeconds" lives; the next update that
// adds time ends it. A robot that is no member never counts.
TEST_F(RobotCoreTest, AKillboxMemberOutsideTooLongDies)
{
    settings.outsideKillboxSuicideSeconds = 1.0f;
    GroundRobot& member = AddRobot();
    GroundRobot& free = AddRobot();
    member.SetKillboxMember(true);
    GiveCountingBehavior(member);
    CountingBehavior& freeBehavior = GiveCountingBehavior(free);
    for (int step = 0; step < 4; ++step) {
        member.UpdateState(0.25f);
        free.UpdateState(0.25f);
    }
    EXPECT_FLOAT_EQ(member.GetBehavior()->GetOutsideKillboxTime(), 1.0f);
    EXPECT_FALSE(member.IsDead());
    member.UpdateState(0.25f);
    EXPECT_TRUE(member.IsDead());
    free.UpdateState(0.25f);
    EXPECT_FALSE(free.IsDead());
    EXPECT_EQ(freeBehavior.GetOutsideKillboxTime(), 0.0f);
    // Back in view, the time starts again.
    GroundRobot& seen = AddRobot();
    seen.SetKillboxMember(true);
    GiveCountingBehavior(seen);
    seen.UpdateState(0.75f);
    seen.GetOwner()->SetRelevant(true);
    seen.UpdateState(0.25f);
    EXPECT_EQ(seen.GetBehavior()->GetOutsideKillboxTime(), 0.0f);
}

TEST_F(RobotCoreTest, BehaviourTypeCodesAndNames)
{
    EXPECT_EQ(RobotBehaviorTypeToString(RobotBehaviorType_AerialPatrol), HString("AerialPatrol"));
    EXPECT_EQ(RobotBehaviorTypeToString(RobotBehaviorType_Chopper), HString("Chopper"));
    EXPECT_EQ(RobotBehaviorTypeToString(RobotBehaviorType_Turret), HString("Turret"));
    for (const std::int32_t code : {-1, 11, 1000})
        EXPECT_EQ(RobotBehaviorTypeToString(code), HString("Invalid Robot Behvaior Type")) << code;
    // The first maker registered under a name stays.
    GroundRobot& robot = AddRobot();
    const HString name("RobotCoreTestKind");
    RegisterRobotBehaviorCreator(name, [](Robot& owner) -> RobotBehavior* {
        return new (MemoryBudgets::Game) RobotBehavior(owner, RobotBehaviorType_Gorilla);
    });
    RegisterRobotBehaviorCreator(name, [](Robot& owner) -> RobotBehavior* {
        return new (MemoryBudgets::Game) RobotBehavior(owner, RobotBehaviorType_Blimp);
    });
    const std::unique_ptr<RobotBehavior> made(CreateRobotBehavior(name, robot));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetTypeCode(), RobotBehaviorType_Gorilla);
    EXPECT_EQ(CreateRobotBehavior(HString("Unknown"), robot), nullptr);
}

// The aggro target: the nearest living player within "AggroRadius" (the later in the list on a tie); a target
// farther than "DeaggroRadius" or dead gives way to the nearest within that radius, or none.
TEST_F(RobotCoreTest, AggroTargetsTheNearestLivingPlayerWithinItsRadii)
{
    settings.aggroRadius = 500.0f;
    settings.deaggroRadius = 800.0f;
    GroundRobot& robot = AddRobot(Vector3D(0.0f, 0.0f, 0.0f));
    GiveCountingBehavior(robot);
    StandInPlayer& far = AddPlayer(Vector3D(600.0f, 0.0f, 0.0f));
    robot.UpdateAggroTarget();
    EXPECT_EQ(robot.GetAggroTargetPlayer(), nullptr) << "600 is beyond the aggro radius";

    StandInPlayer& left = AddPlayer(Vector3D(-300.0f, 0.0f, 0.0f));
    StandInPlayer& right = AddPlayer(Vector3D(300.0f, 0.0f, 0.0f));
    robot.UpdateAggroTarget();
    EXPECT_EQ(robot.GetAggroTargetPlayer(), &right) << "equal distances: the later player";
    EXPECT_EQ(robot.GetAggroTargetOffset().x, 300.0f);

    // Within the de-aggro radius the target is kept even past the aggro radius.
    right.GetOwner()->SetPosition(Vector3D(700.0f, 0.0f, 0.0f));
    robot.UpdateAggroTarget();
    EXPECT_EQ(robot.GetAggroTargetPlayer(), &right);
    EXPECT_EQ(robot.GetAggroTargetOffset().x, 700.0f);
    right.GetOwner()->SetPosition(Vector3D(900.0f, 0.0f, 0.0f));
    robot.UpdateAggroTarget();
    EXPECT_EQ(robot.GetAggroTargetPlayer(), &left) << "the nearest within the de-aggro radius";
    left.SetHealth(0.0f);
    robot.UpdateAggroTarget();
    EXPECT_EQ(robot.GetAggroTargetPlayer(), &far) << "a dead target gives way";
    far.SetHealth(0.0f);
    robot.UpdateAggroTarget();
    EXPECT_EQ(robot.GetAggroTargetPlayer(), nullptr);
    right.GetOwner()->SetPosition(Vector3D(100.0f, 0.0f, 0.0f));
    robot.UpdateAggroTarget();
    EXPECT_EQ(robot.GetAggroTargetPlayer(), &right);
    robot.SetHealth(0.0f);
    robot.UpdateAggroTarget();
    EXPECT_FALSE(robot.GetAggroTarget().IsValid()) << "a dead robot has no target";
}

// A scripted sequence with the game camera's view: what a robot's aggro asks of the application.
class ScriptedView : public GameStateService, public ViewService, public GameCamera {
public:
    ScriptedView()
        : m_frustum(Frustum::CreateFromViewProjection(
              Matrix4D::CreateOrthographicOffCenter(-500.0f, 500.0f, -1000.0f, 1000.0f, -1000.0f, 1000.0f),
              Matrix4D::Identity))
    {
    }
    Engine& GetEngine() const override { std::abort(); }
    std::uint32_t GetUpdateCount() const override { return 0; }
    bool IsPaused() override { return false; }
    bool IsCombatPaused() const override { return false; }
    bool IsInVan() const override { return false; }
    bool IsLevelActive() const override { return true; }
    bool IsScriptedSequenceActive() const override { return scripted; }
    PlayerHUD* GetGameHUD() const override { return nullptr; }
    Camera* GetCamera() const override { return nullptr; }
    GameCamera* GetGameCamera() const override { return const_cast<ScriptedView*>(this); }
    Vector3D GetAveragePlayerPosition(bool) const override { return Vector3D(); }
    bool IsFullyZoomedOut() const override { return false; }
    const Frustum& GetViewFrustum() const override { return m_frustum; }
    void ResetToPosition(const Vector3D&) override {}

    bool scripted = true;

private:
    Frustum m_frustum;
};

// During a scripted sequence the radii reach every distance, but only players in the camera's view count.
TEST_F(RobotCoreTest, AScriptedSequenceAggroesOnPlayersInViewAtAnyDistance)
{
    settings.aggroRadius = 50.0f;
    settings.deaggroRadius = 60.0f;
    ScriptedView view;
    GameServices registry;
    registry.state = &view;
    registry.view = &view;
    GameServices::Set(&registry);
    GroundRobot& robot = AddRobot(Vector3D(490.0f, 0.0f, 0.0f));
    GiveCountingBehavior(robot);
    StandInPlayer& inView = AddPlayer(Vector3D(0.0f, 0.0f, 0.0f));
    StandInPlayer& outOfView = AddPlayer(Vector3D(600.0f, 0.0f, 0.0f));
    EXPECT_EQ(robot.GetAggroRadius(), 9999999.0f);
    EXPECT_EQ(robot.GetDeaggroRadius(), 9999999.0f);
    robot.UpdateAggroTarget();
    EXPECT_EQ(robot.GetAggroTargetPlayer(), &inView) << "the nearer player is out of view";
    view.scripted = false;
    EXPECT_EQ(robot.GetAggroRadius(), 50.0f);
    robot.UpdateAggroTarget();
    EXPECT_EQ(robot.GetAggroTargetPlayer(), nullptr) << "490 is past the de-aggro radius";
    (void)outOfView;
    GameServices::Set(nullptr);
}

// Projectiles meet robots in group 29 when they take damage, 10 when they meet every surface, else 9.
TEST_F(RobotCoreTest, ProjectileCollisionGroups)
{
    GroundRobot& robot = AddRobot();
    struct Case {
        bool allSurfaces;
        bool takeDamage;
        std::int32_t group;
    };
    for (const Case& test : {Case{false, false, 9}, Case{true, false, 10}, Case{false, true, 29}, Case{true, true, 29}})
        EXPECT_EQ(robot.GetProjectileCollisionGroup(test.allSurfaces, test.takeDamage), test.group)
            << test.allSurfaces << " " << test.takeDamage;
}

// Under campfire control with player collision off the robot does not meet players; after the control ends it
// does again. Beginning control leaves only its own bit.
TEST_F(RobotCoreTest, CampfireControlTurnsPlayerCollisionOffAndOn)
{
    GroundRobot& robot = AddRobot();
    // Standing: a walking robot in the air passes players anyway.
    robot.SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(robot.BeginCampfireControl()) << "no behaviour";
    CountingBehavior& behavior = GiveCountingBehavior(robot);
    EXPECT_NE(robot.GetMovementCollisionMask() & 0x20u, 0u);
    behavior.SetFlags(RobotBehavior::CampfireAnimationControl | RobotBehavior::CampfireMovementControl);
    ASSERT_TRUE(robot.BeginCampfireControl());
    EXPECT_EQ(behavior.GetFlags(), RobotBehavior::CampfireControlled);
    robot.SetActorStateBool(3, false);
    EXPECT_TRUE(behavior.IsCampfireCollisionDisabled());
    EXPECT_EQ(robot.GetMovementCollisionMask() & 0x20u, 0u);
    robot.EndCampfireControl();
    EXPECT_NE(robot.GetMovementCollisionMask() & 0x20u, 0u);
    // Dead robots meet neither players nor robots.
    robot.SetHealth(0.0f);
    EXPECT_EQ(robot.GetMovementCollisionMask() & (0x20u | 0x40u | 0x800u), 0u);
}

// Every body hands its movement to a campfire sequence only when the behaviour holds all three campfire flags; a
// body without an animation driving its root moves by itself.
TEST_F(RobotCoreTest, OnlyFullCampfireControlMovesTheBodyAndNoRootMotionLeavesItToTheBody)
{
    GroundRobot& robot = AddRobot(Vector3D(10.0f, 0.0f, 20.0f));
    EXPECT_FALSE(RobotMotion::IsMovedByCampfire(robot)) << "no behaviour";
    CountingBehavior& behavior = GiveCountingBehavior(robot);
    struct Case {
        std::uint32_t flags;
        bool moved;
    };
    const Case cases[] = {
        {0u, false},
        {RobotBehavior::CampfireControlled, false},
        {RobotBehavior::CampfireControlled | RobotBehavior::CampfireMovementControl, false},
        {RobotBehavior::CampfireAnimationControl | RobotBehavior::CampfireMovementControl, false},
        {RobotBehavior::CampfireControlled | RobotBehavior::CampfireAnimationControl |
             RobotBehavior::CampfireMovementControl,
         true},
        {RobotBehavior::CampfireControlled | RobotBehavior::CampfireAnimationControl |
             RobotBehavior::CampfireMovementControl | RobotBehavior::CampfireLeaveWhenDamaged,
         true},
    };
    for (const Case& c : cases) {
        behavior.SetFlags(c.flags);
        EXPECT_EQ(RobotMotion::IsMovedByCampfire(robot), c.moved) << c.flags;
        EXPECT_EQ(robot.IsCampfireMovementControlled(), c.moved) << c.flags;
    }
    ASSERT_NE(robot.GetOwner(), nullptr);
    EXPECT_FALSE(RobotMotion::ApplyRootMotion(robot, *robot.GetOwner(), nullptr, 0.1f));
    EXPECT_EQ(robot.GetOwner()->GetPosition().x, 10.0f);
    EXPECT_EQ(robot.GetOwner()->GetPosition().z, 20.0f);
}

// On the host a hit on a robot whose flags say so ends its campfire scene: the moment lets it go.
TEST_F(RobotCoreTest, AHitLeavesTheCampfireMomentWhenTheFlagsAskForIt)
{
    GroundRobot& robot = AddRobot();
    CountingBehavior& behavior = GiveCountingBehavior(robot);
    RecordingMoment moment;
    robot.SetCampfireMoment(&moment);
    ASSERT_TRUE(robot.BeginCampfireControl());
    behavior.OnDamaged(DamageInfo());
    EXPECT_EQ(moment.releases, 0) << "without the leave-when-damaged flag";
    behavior.SetFlags(RobotBehavior::CampfireControlled | RobotBehavior::CampfireLeaveWhenDamaged);
    behavior.OnDamaged(DamageInfo());
    EXPECT_EQ(moment.releases, 1);
    EXPECT_EQ(robot.GetCampfireMoment(), nullptr);
    EXPECT_EQ(behavior.GetFlags(), 0u);
    // Destruction tells a moment that still holds the robot.
    GroundRobot& held = AddRobot();
    held.SetCampfireMoment(&moment);
    objects.erase(objects.end() - 1);
    EXPECT_EQ(moment.destroyed, 1);
}

// On the host a live robot pushes a touching player away from itself along X with
// "PlayerCollidedKnockbackVelocity"; a dead robot or a zero push does not.
TEST_F(RobotCoreTest, TouchingPlayersArePushedAwayAlongX)
{
    settings.playerCollidedKnockbackVelocity = Vector3D(400.0f, 0.0f, 200.0f);
    GroundRobot& robot = AddRobot(Vector3D(0.0f, 0.0f, 0.0f));
    GiveCountingBehavior(robot);
    struct Case {
        float playerX;
        float pushX;
    };
    for (const Case& test : {Case{50.0f, 400.0f}, Case{-50.0f, -400.0f}}) {
        StandInPlayer& player = AddPlayer(Vector3D(test.playerX, 0.0f, 0.0f));
        robot.OnContact(player.GetOwner(), "", "", 0, Vector3D(), Vector3D(), Vector3D());
        ASSERT_TRUE(player.HasPendingDamageAcceleration()) << test.playerX;
        EXPECT_EQ(player.GetPendingDamageAcceleration().x, test.pushX);
        EXPECT_EQ(player.GetPendingDamageAcceleration().z, 200.0f);
    }
    StandInPlayer& late = AddPlayer(Vector3D(50.0f, 0.0f, 0.0f));
    robot.SetHealth(0.0f);
    robot.OnContact(late.GetOwner(), "", "", 0, Vector3D(), Vector3D(), Vector3D());
    EXPECT_FALSE(late.HasPendingDamageAcceleration()) << "a dead robot pushes nobody";
    settings.playerCollidedKnockbackVelocity = Vector3D();
    GroundRobot& still = AddRobot();
    GiveCountingBehavior(still);
    still.OnContact(late.GetOwner(), "", "", 0, Vector3D(), Vector3D(), Vector3D());
    EXPECT_FALSE(late.HasPendingDamageAcceleration()) << "a zero push is skipped";
}

// A thrown robot stays thrown while it stops with a push still to come; once it has stopped with none, the
// throw ends 50 above its start when it fell below that, and the robot is melee-immune only while thrown.
TEST_F(RobotCoreTest, AThrowEndsOnceTheRobotStopsWithNoPushPending)
{
    GroundRobot& robot = AddRobot(Vector3D(0.0f, 0.0f, 10.0f));
    GiveCountingBehavior(robot);
    robot.BeginThrow(Vector3D(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(robot.IsBeingThrown());
    EXPECT_TRUE(robot.IsMeleeImmune());
    robot.ApplyDamageAcceleration(Vector3D(100.0f, 0.0f, 300.0f));
    robot.SetVelocity(Vector3D());
    robot.UpdatePostState(0.1f);
    EXPECT_TRUE(robot.IsBeingThrown()) << "the push has not been applied yet";
    robot.ClearPendingDamageAcceleration();
    robot.SetVelocity(Vector3D(0.0f, 0.0f, 100.0f));
    robot.UpdatePostState(0.1f);
    EXPECT_TRUE(robot.IsBeingThrown()) << "still rising";
    robot.SetVelocity(Vector3D());
    robot.UpdatePostState(0.1f);
    EXPECT_FALSE(robot.IsBeingThrown());
    EXPECT_FALSE(robot.IsMeleeImmune());
    EXPECT_EQ(robot.GetPosition().z, 50.0f);
}

// An object handed to the behaviour rides on the robot's object; an empty handle lets it go again.
TEST_F(RobotCoreTest, AnAttachedObjectRidesOnTheRobotUntilReleased)
{
    GroundRobot& robot = AddRobot(Vector3D(100.0f, 0.0f, 0.0f));
    CountingBehavior& behavior = GiveCountingBehavior(robot);
    objects.push_back(std::make_unique<Object>(true));
    Object& shield = *objects.back();
    behavior.SetAttachedObject(shield.GetHandle());
    const auto* const attachment = dynamic_cast<const AttachmentComponent*>(shield.GetAttachmentComponent());
    ASSERT_NE(attachment, nullptr);
    EXPECT_TRUE(attachment->IsAttached());
    EXPECT_EQ(attachment->GetParentHandle(), robot.GetOwner()->GetHandle());
    behavior.SetAttachedObject(ObjectHandle());
    EXPECT_FALSE(attachment->IsAttached());
}

TEST_F(RobotCoreTest, FrameCountersMoveOnOncePerFrame)
{
    Robot::EndFrameCounters();
    Robot::EndFrameCounters();
    GroundRobot& seen = AddRobot();
    GroundRobot& unseen = AddRobot();
    seen.GetOwner()->SetInView(true);
    for (GroundRobot* robot : {&seen, &unseen}) {
        robot->UpdateState(0.1f);
        robot->OnTickEnd();
    }
    EXPECT_EQ(Robot::GetRobotsUpdatedThisFrame(), 2u);
    EXPECT_EQ(Robot::GetRobotsInViewThisFrame(), 1u);
    EXPECT_EQ(Robot::GetRobotsInViewLastFrame(), 0u);
    Robot::EndFrameCounters();
    EXPECT_EQ(Robot::GetRobotsUpdatedThisFrame(), 0u);
    EXPECT_EQ(Robot::GetRobotsInViewThisFrame(), 0u);
    EXPECT_EQ(Robot::GetRobotsInViewLastFrame(), 1u);
}

// The HUD keeps one health bar per robot; the boss bar's fill stays within [0, 1].
TEST_F(RobotCoreTest, TheHudQueuesOneHealthBarPerRobot)
{
    HUD hud;
    GroundRobot& robot = AddRobot();
    GroundRobot& other = AddRobot();
    hud.AddRobotHealthBar(robot.GetOwner()->GetHandle(), Vector3D(0.0f, 0.0f, 10.0f), Vector2D(1.0f, 1.0f));
    hud.AddRobotHealthBar(robot.GetOwner()->GetHandle(), Vector3D(), Vector2D(2.0f, 2.0f));
    hud.AddRobotHealthBar(other.GetOwner()->GetHandle(), Vector3D(), Vector2D(1.0f, 1.0f));
    hud.AddRobotHealthBar(ObjectHandle(), Vector3D(), Vector2D(1.0f, 1.0f));
    EXPECT_EQ(hud.GetRobotHealthBarCount(), 2u);
    for (const auto& [given, shown] : {std::pair{0.25f, 0.25f}, std::pair{-1.0f, 0.0f}, std::pair{3.0f, 1.0f},
                                       std::pair{std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        hud.SetBossHealth(given);
        EXPECT_EQ(hud.GetBossHealth(), shown) << given;
    }
    hud.SetBossBarVisible(true);
    EXPECT_TRUE(hud.IsBossBarVisible());
}

// A behaviour and a damage behaviour that say what reached them, in one shared list.
class ScriptedBehavior : public RobotBehavior {
public:
    ScriptedBehavior(Robot& robot, std::vector<std::string>& calls)
        : RobotBehavior(robot, RobotBehaviorType_Shooter), m_calls(calls)
    {
    }
    bool CanTakeDamage(const DamageInfo&) const override { return takes; }
    bool AbsorbsDamage(const DamageInfo&) const override { return absorbs; }
    void OnDamaged(const DamageInfo& damage) override
    {
        RobotBehavior::OnDamaged(damage);
        m_calls.push_back("behaviour hit " + std::to_string(static_cast<int>(damage.Amount)));
    }
    void OnRobotDied() override
    {
        RobotBehavior::OnRobotDied();
        m_calls.push_back("behaviour died");
    }
    bool takes = true;
    bool absorbs = false;

private:
    std::vector<std::string>& m_calls;
};

class RecordingDamageBehavior : public RobotDamageBehavior {
public:
    RecordingDamageBehavior(Robot& robot, std::vector<std::string>& calls) : RobotDamageBehavior(robot), m_calls(calls)
    {
    }
    void OnTakeDamage(const DamageInfo& damage) override
    {
        m_calls.push_back("damage behaviour hit " + std::to_string(static_cast<int>(damage.Amount)));
    }
    void OnRobotDied() override { m_calls.push_back("damage behaviour died"); }

private:
    std::vector<std::string>& m_calls;
};

class LocalStandInPlayer : public StandInPlayer {
public:
    bool IsLocalPlayer() const override { return true; }
};

class RecordingSpawner : public Component, public ISpawn {
public:
    RecordingSpawner() : Component(ComponentTypes::Spawn, String("RecordingSpawner")) {}
    void OnSpawnedRobotRemoved(Robot& robot) override { removed.push_back(&robot); }
    Robot* ClientSpawnRobotWithId(const String&, std::uint16_t) override { return nullptr; }
    std::vector<Robot*> removed;
};

struct KilledListener {
    void OnKilled(Robot* robot) { killed.push_back(robot); }
    std::vector<Robot*> killed;
};

class RobotWiringTest : public RobotCoreTest {
protected:
    GroundRobot& AddWiredRobot()
    {
        GroundRobot& robot = AddRobot();
        robot.SetLevel(1);
        behavior = new (MemoryBudgets::Game) ScriptedBehavior(robot, calls);
        robot.SetBehavior(behavior);
        robot.SetDamageBehavior(new (MemoryBudgets::Game) RecordingDamageBehavior(robot, calls));
        return robot;
    }
    Object& AddSpawnerObject(RecordingSpawner*& spawner)
    {
        objects.push_back(std::make_unique<Object>(true));
        spawner = new RecordingSpawner();
        objects.back()->AddComponent(spawner);
        return *objects.back();
    }
    void DestroyObjectOf(const Robot& robot)
    {
        for (auto object = objects.begin(); object != objects.end(); ++object) {
            if (object->get() == robot.GetOwner()) {
                (*object)->BeginShutdown();
                objects.erase(object);
                return;
            }
        }
    }

    std::vector<std::string> calls;
    ScriptedBehavior* behavior = nullptr;
};

// A hit asks the behaviour whether it is taken and absorbed, tells it, then the damage behaviour; the local
// player's hit shows a damage number of the settings' scale and the hit flashes the robot.
TEST_F(RobotWiringTest, AHitAsksTheBehaviourFirstThenTheDamageBehaviourAndShowsItsNumber)
{
    settings.hitEffectDuration = 0.4f;
    settings.damageNumberScale = 1.5f;
    objects.push_back(std::make_unique<Object>(true));
    objects.back()->SetObjectType(ObjectType_Player);
    auto* const player = new (MemoryBudgets::Game) LocalStandInPlayer();
    objects.back()->SetGameComponent(player);
    struct Case {
        const char* what;
        bool takes;
        bool absorbs;
        float lost;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"a plain hit", true, false, 20.0f, {"behaviour hit 20", "damage behaviour hit 20"}},
        {"an absorbed hit", true, true, 0.0f, {"behaviour hit 0", "damage behaviour hit 0"}},
        {"a refused hit", false, false, 0.0f, {}},
        {"a refused hit the behaviour would absorb", false, true, 0.0f, {}},
    };
    for (const Case& test : cases) {
        GroundRobot& robot = AddWiredRobot();
        behavior->takes = test.takes;
        behavior->absorbs = test.absorbs;
        calls.clear();
        DamageInfo hit;
        hit.Source = player;
        hit.Amount = 20.0f;
        hit.Type = DamageType_Projectile;
        robot.TakeDamage(hit);
        EXPECT_FLOAT_EQ(100.0f - robot.GetHealth(), test.lost) << test.what;
        EXPECT_EQ(calls, test.calls) << test.what;
        const bool through = !test.calls.empty();
        EXPECT_EQ(robot.GetPendingDamageCount(), through ? 1u : 0u) << test.what;
        EXPECT_FLOAT_EQ(robot.GetHitFlashRemaining(), through ? 0.4f : 0.0f) << test.what;
        const auto& numbers = robot.GetPendingDamageNumbers();
        ASSERT_EQ(numbers.GetSize(), through ? 1u : 0u) << test.what;
        if (through) {
            EXPECT_EQ(numbers[0].amount, static_cast<std::int32_t>(test.lost)) << test.what;
            EXPECT_FLOAT_EQ(numbers[0].scale, 1.5f) << test.what;
            EXPECT_TRUE(numbers[0].flag) << "a robot's hits show even when they are 0";
        }
    }
}

// The death tells the behaviour, then the damage behaviour; the robot leaves its tags, its spawner hears of it
// once, "RobotKilled" is raised with it and the last hits are gone. Its object's end tells no one again, while a
// live robot's object going tells its spawner.
TEST_F(RobotWiringTest, ADeathTellsBothBehavioursInOrderAndTakesTheRobotOutOfPlay)
{
    RecordingSpawner* spawner = nullptr;
    Object& spawnerObject = AddSpawnerObject(spawner);
    GroundRobot& robot = AddWiredRobot();
    robot.SetSpawner(&spawnerObject);
    const HString wave("Wave1");
    robot.AddTag(wave);
    KilledListener listener;
    ASSERT_GE(Robot::GetRobotKilledEventId(), 0);
    ASSERT_TRUE(GameEventManager::GetInstance()->RegisterCallback(Robot::GetRobotKilledEventId(), &listener,
                                                                   &KilledListener::OnKilled));
    robot.SetHealth(10.0f);
    DamageInfo blow;
    blow.Amount = 50.0f;
    robot.TakeDamage(blow);
    ASSERT_TRUE(robot.HasDied());
    const std::vector<std::string> expected = {"behaviour hit 50", "damage behaviour hit 50", "behaviour died",
                                               "damage behaviour died"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(spawner->removed, std::vector<Robot*>{&robot});
    EXPECT_EQ(robot.GetSpawner(), nullptr);
    EXPECT_EQ(listener.killed, std::vector<Robot*>{&robot});
    Vector<Robot*, MemoryBudgets::Game> tagged;
    EXPECT_FALSE(Robot::GetRobotsWithTag(wave, tagged));
    EXPECT_FALSE(robot.HasTag(wave));
    EXPECT_EQ(robot.GetPendingDamageCount(), 0u);

    robot.Died();
    DestroyObjectOf(robot);
    EXPECT_EQ(spawner->removed.size(), 1u);
    EXPECT_EQ(listener.killed.size(), 1u);

    GroundRobot& live = AddWiredRobot();
    live.SetSpawner(&spawnerObject);
    live.AddTag(wave);
    DestroyObjectOf(live);
    EXPECT_EQ(spawner->removed.size(), 2u);
    EXPECT_FALSE(Robot::GetRobotsWithTag(wave, tagged));
    EXPECT_EQ(listener.killed.size(), 1u) << "a robot that goes without dying is not killed";
}

// The killbox rule runs the robot's whole death, and a campfire moment's event 0 explodes the robot even
// without a moment.
TEST_F(RobotWiringTest, TheKillboxAndTheCampfireExplosionRunTheDeath)
{
    settings.outsideKillboxSuicideSeconds = 0.5f;
    GroundRobot& member = AddWiredRobot();
    member.SetKillboxMember(true);
    member.UpdateState(1.0f);
    EXPECT_TRUE(member.HasDied());
    EXPECT_EQ(calls, (std::vector<std::string>{"behaviour died", "damage behaviour died"}));

    GroundRobot& actor = AddWiredRobot();
    actor.OnCampfireActorEvent(1);
    EXPECT_FALSE(actor.HasExploded());
    actor.OnCampfireActorEvent(0);
    EXPECT_TRUE(actor.HasExploded());
}

// Each update on the host sends the hits the robot took since the last one, with or without a behaviour, and
// also a corpse's.
TEST_F(RobotWiringTest, EveryUpdateOnTheHostSendsOnTheHitsOfItsRobot)
{
    struct Case {
        const char* what;
        bool behaviour;
        bool dead;
    };
    for (const Case& test : {Case{"no behaviour", false, false}, Case{"a behaviour", true, false},
                             Case{"a corpse", true, true}}) {
        GroundRobot& robot = test.behaviour ? AddWiredRobot() : AddRobot();
        if (test.dead)
            robot.SetHealth(0.0f);
        DamageInfo hit;
        hit.Amount = 5.0f;
        robot.TakeDamage(hit);
        ASSERT_EQ(robot.GetPendingDamageCount(), 1u) << test.what;
        robot.UpdateState(0.1f);
        EXPECT_EQ(robot.GetPendingDamageCount(), 0u) << test.what;
    }
}

// A health that arrives is held to its range and becomes the previous health as well.
TEST_F(RobotWiringTest, AReceivedHealthIsAlsoThePreviousHealth)
{
    GroundRobot& robot = AddRobot();
    robot.RegisterReplicatedVariables();
    float* const health = VariablesOf(robot).Find<float>("Health");
    ASSERT_NE(health, nullptr);
    const HString name("Health");
    for (const auto& [received, held] : {std::pair{40.0f, 40.0f}, std::pair{250.0f, 100.0f}, std::pair{-3.0f, 0.0f}}) {
        *health = received;
        robot.HandleEvent(name);
        EXPECT_FLOAT_EQ(robot.GetHealth(), held) << received;
        EXPECT_FLOAT_EQ(robot.GetPreviousHealth(), held) << received;
    }
}

} // namespace
} // namespace Kestrum::Test
