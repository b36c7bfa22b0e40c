#include "core/events/GameEventManager.h"
#include "core/math/Frustum.h"
#include "core/math/GlobalRandom.h"
#include "core/math/Matrix4D.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/ai/FatboyLimbControls.h"
#include "game/ai/RobotBehaviorFatboy.h"
#include "game/characters/DamageInfo.h"
#include "game/hud/HUD.h"
#include "game/robots/Robot.h"
#include "game/robots/StationaryRobot.h"
#include "game/services/GameCamera.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "world/components/OnlineComponent.h"

#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using Fatboy = RobotBehaviorFatboy;
using Arm = FatboyLimbControls;

// A fatboy on a stationary robot on an object of its own outside any scene; offline, so this machine decides. The
// times add up exactly in steps of 1/32 s.
class FatboyTest : public testing::Test {
protected:
    static constexpr float Step = 1.0f / 32.0f;

    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        SetOnlineServices(&onlineServices);
        GlobalRandom::Seed(GlobalRandom::DefaultSeed);
        settings.SetName(String("Fatboy"));
        settings.useGravity = false;
        FatboyRobotSettings& fatboy = settings.fatboy;
        fatboy.idlePhaseNumSeconds = 1.0f;
        fatboy.stopIdlingDamageThreshold = 50.0f;
        fatboy.firePhaseNumAttacks = 1;
        fatboy.armPhaseNumAttacks = 1;
        fatboy.groundPoundPhaseNumAttacks = 1;
        fatboy.oilWarningSoundLength = 0.25f;
        fatboy.vomitOilAnimDuration = 0.5f;
        fatboy.postVomitOilPauseAnimDuration = 0.25f;
        fatboy.igniteOilAnimDuration = 0.75f;
        fatboy.minPlayerHeadTrackingTime = 1.0f;
        fatboy.maxPlayerHeadTrackingTime = 1.0f;
        fatboy.attackZoneWidth = 900.0f;
        fatboy.minOilVomitHeadAngle = 0.0f;
        fatboy.maxOilVomitHeadAngle = 1.5f;
        fatboy.rightArmCollision.PushBack(String("RightArmVolume"));
        fatboy.leftArmCollision.PushBack(String("LeftArmVolume"));
        fatboy.headCollision.PushBack(String("HeadVolume"));
    }
    void TearDown() override
    {
        objects.clear();
        SetOnlineServices(nullptr);
        GameServices::Set(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    Fatboy& AddFatboy(const Vector3D& position = Vector3D(1600.0f, 0.0f, 0.0f))
    {
        objects.push_back(std::make_unique<Object>(true));
        Object& object = *objects.back();
        PrepareRobotObject(object, "FatboyUnderTest", position, 1500);
        robot = new (MemoryBudgets::Game) StationaryRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&settings);
        robot->SetMaxHealth(1000.0f);
        robot->SetHealth(1000.0f);
        auto* const behavior = new (MemoryBudgets::Game) Fatboy(*robot);
        robot->SetBehavior(behavior);
        behavior->ReadSettings();
        robot->RegisterReplicatedVariables();
        behavior->InitializeAnimationControlParameters();
        return *behavior;
    }
    StandInPlayer& AddPlayer(const Vector3D& position)
    {
        objects.push_back(std::make_unique<Object>(true));
        return MakeStandInPlayer(*objects.back(), position);
    }
    void Update(const int steps = 1)
    {
        for (int step = 0; step < steps; ++step)
            robot->UpdateState(Step);
    }
    // Updates until the condition holds, at most limit; the updates it took.
    template <typename Condition>
    int UpdateUntil(const Condition& condition, const int limit = 2000)
    {
        int steps = 0;
        while (!condition() && steps < limit) {
            Update();
            ++steps;
        }
        return steps;
    }
    static DamageInfo Hit(const float amount, std::initializer_list<const char*> parts)
    {
        DamageInfo damage;
        damage.Amount = amount;
        damage.Type = DamageType_Projectile;
        damage.Stuns = false;
        for (const char* const part : parts)
            damage.HitParts.PushBack(String(part));
        return damage;
    }

    RecordingOnlineServices onlineServices;
    RobotSettings settings;
    std::vector<std::unique_ptr<Object>> objects;
    StationaryRobot* robot = nullptr;
};

// The phase loop is Idle, Fire, then Idle, Swipe and Idle, GroundPound for the attacks that have a count.
TEST_F(FatboyTest, ThePhaseSequenceHoldsThePhasesWithAttacks)
{
    using P = Fatboy::Phase;
    struct Case {
        std::uint32_t armAttacks;
        std::uint32_t poundAttacks;
        std::vector<std::uint32_t> sequence;
    };
    const Case cases[] = {
        {0, 0, {P::Phase_Idle, P::Phase_Fire}},
        {2, 0, {P::Phase_Idle, P::Phase_Fire, P::Phase_Idle, P::Phase_Swipe}},
        {0, 3, {P::Phase_Idle, P::Phase_Fire, P::Phase_Idle, P::Phase_GroundPound}},
        {1, 1, {P::Phase_Idle, P::Phase_Fire, P::Phase_Idle, P::Phase_Swipe, P::Phase_Idle, P::Phase_GroundPound}},
    };
    for (const Case& test : cases) {
        settings.fatboy.armPhaseNumAttacks = test.armAttacks;
        settings.fatboy.groundPoundPhaseNumAttacks = test.poundAttacks;
        Fatboy& fatboy = AddFatboy();
        EXPECT_TRUE(fatboy.GetPhaseSequence().IsEmpty()) << "filled by the first update";
        Update();
        const auto& sequence = fatboy.GetPhaseSequence();
        ASSERT_EQ(sequence.GetSize(), test.sequence.size()) << test.armAttacks << " " << test.poundAttacks;
        for (std::uint32_t index = 0; index < sequence.GetSize(); ++index)
            EXPECT_EQ(sequence[index], test.sequence[index]) << index;
        // Advancing wraps round to the start.
        for (std::size_t step = 1; step <= 2 * test.sequence.size(); ++step) {
            fatboy.AdvancePhase();
            EXPECT_EQ(fatboy.GetPhase(), test.sequence[step % test.sequence.size()]) << step;
        }
        objects.clear();
    }
}

// Without arm and pound attacks and with "FirePhase_NumAttacks" 0 the fatboy goes Idle, Fire, Idle, Fire: the first
// Idle lasts 2 seconds (from the first host update), later ones "IdlePhase_NumSeconds", and a Fire phase without
// attacks ends at the next ready check without leaving the Idle AI state.
TEST_F(FatboyTest, AFirePhaseWithoutAttacksEndsAtTheNextReadyCheck)
{
    settings.fatboy.armPhaseNumAttacks = 0;
    settings.fatboy.groundPoundPhaseNumAttacks = 0;
    settings.fatboy.firePhaseNumAttacks = 0;
    Fatboy& fatboy = AddFatboy();
    ASSERT_EQ(fatboy.GetAIState(), Fatboy::Idle) << "\"StartInSpawnedState\" is off";
    std::vector<std::uint32_t> phases = {fatboy.GetPhase()};
    std::vector<int> changedAt;
    for (int step = 1; step <= 32 * 6 && phases.size() < 5; ++step) {
        Update();
        ASSERT_EQ(fatboy.GetAIState(), Fatboy::Idle) << step;
        if (fatboy.GetPhase() != phases.back()) {
            phases.push_back(fatboy.GetPhase());
            changedAt.push_back(step);
        }
    }
    const std::vector<std::uint32_t> expected = {Fatboy::Phase_Idle, Fatboy::Phase_Fire, Fatboy::Phase_Idle,
                                                 Fatboy::Phase_Fire, Fatboy::Phase_Idle};
    EXPECT_EQ(phases, expected);
    ASSERT_EQ(changedAt.size(), 4u);
    EXPECT_EQ(changedAt[0], 64) << "2 s of the first Idle";
    EXPECT_EQ(changedAt[1], 65) << "the Fire phase ends at the next ready check";
    EXPECT_EQ(changedAt[2] - changedAt[1], 32) << "\"IdlePhase_NumSeconds\"";
    EXPECT_EQ(changedAt[3], changedAt[2] + 1);
    EXPECT_EQ(fatboy.GetFireAttacks(), 0u);
}

// The oil attack's AI states follow one another by their timers, each set on entry from its settings key, and end
// in Idle; the phase loop then moves on.
TEST_F(FatboyTest, TheOilAttackStatesRunOnTheirTimers)
{
    Fatboy& fatboy = AddFatboy();
    ASSERT_LT(UpdateUntil([&] { return fatboy.GetAIState() == Fatboy::PreVomitOilPause; }), 2000);
    EXPECT_EQ(fatboy.GetPhase(), Fatboy::Phase_Fire);
    EXPECT_EQ(fatboy.GetFireAttacks(), 1u);
    // The updates each state lasts after the one that entered it. The warning is entered by the ready check and
    // its timer runs in that same update; the others are entered by the timer step, after it ran.
    struct Case {
        std::int32_t state;
        int updates;
    };
    const Case cases[] = {{Fatboy::PreVomitOilPause, 8 - 1},
                          {Fatboy::VomitOil, 16},
                          {Fatboy::PostVomitOilPause, 8},
                          {Fatboy::IgniteOil, 24}};
    for (const Case& test : cases) {
        ASSERT_EQ(fatboy.GetAIState(), test.state);
        EXPECT_EQ(UpdateUntil([&] { return fatboy.GetAIState() != test.state; }), test.updates)
            << Fatboy::GetAIStateName(test.state);
    }
    EXPECT_EQ(fatboy.GetAIState(), Fatboy::Idle);
    Update();
    EXPECT_EQ(fatboy.GetPhase(), Fatboy::Phase_Idle) << "one attack ends the Fire phase";
    EXPECT_EQ(fatboy.GetFireAttacks(), 0u);
}

// Damage taken during an Idle phase ends it at the next ready check once it reaches "StopIdlingDamageThreshold".
TEST_F(FatboyTest, DamageDuringIdleEndsThePhaseAtTheThreshold)
{
    settings.fatboy.idlePhaseNumSeconds = 100.0f;
    Fatboy& fatboy = AddFatboy();
    Update();
    robot->TakeDamage(Hit(49.0f, {}));
    Update(4);
    EXPECT_EQ(fatboy.GetPhase(), Fatboy::Phase_Idle);
    EXPECT_FLOAT_EQ(fatboy.GetDamageSinceIdle(), 49.0f);
    robot->TakeDamage(Hit(1.0f, {"HeadVolume"}));
    Update();
    EXPECT_EQ(fatboy.GetPhase(), Fatboy::Phase_Fire) << "50 reaches the threshold";
    EXPECT_EQ(fatboy.GetAIState(), Fatboy::PreVomitOilPause);
    // The next Idle phase counts from nothing and lasts "IdlePhase_NumSeconds".
    ASSERT_LT(UpdateUntil([&] { return fatboy.GetPhase() == Fatboy::Phase_Idle; }), 2000);
    EXPECT_EQ(fatboy.GetDamageSinceIdle(), 0.0f);
    EXPECT_EQ(fatboy.GetIdleTimer(), 100.0f);
}

// The body takes a hit only through a head part (or any hit without parts, or every hit with "NoSeparateArmDamage");
// names on no list damage nothing; a Spawned fatboy takes nothing.
TEST_F(FatboyTest, DamageIsSplitByTheHitPart)
{
    struct Case {
        const char* what;
        std::vector<const char*> parts;
        bool noSeparateArmDamage;
        bool spawned;
        bool bodyTakesIt;
    };
    const Case cases[] = {
        {"no parts", {}, false, false, true},
        {"unknown parts", {"Shin", "Elbow"}, false, false, false},
        {"a shot that met no named volume", {""}, false, false, true},
        {"an unnamed part beside an arm", {"", "RightArmVolume"}, false, false, false},
        {"the right arm", {"RightArmVolume"}, false, false, false},
        {"the left arm", {"LeftArmVolume"}, false, false, false},
        {"head and right arm", {"HeadVolume", "RightArmVolume"}, false, false, true},
        {"an unknown part with NoSeparateArmDamage", {"Shin"}, true, false, true},
        {"the head while Spawned", {"HeadVolume"}, false, true, false},
    };
    for (const Case& test : cases) {
        settings.fatboy.noSeparateArmDamage = test.noSeparateArmDamage;
        settings.fatboy.startInSpawnedState = test.spawned;
        settings.fatboy.leaveSpawnStateEventName = String(test.spawned ? "NeverRaised" : "");
        Fatboy& fatboy = AddFatboy();
        ASSERT_EQ(fatboy.GetAIState(), test.spawned ? Fatboy::Spawned : Fatboy::Idle) << test.what;
        DamageInfo damage;
        damage.Amount = 40.0f;
        for (const char* const part : test.parts)
            damage.HitParts.PushBack(String(part));
        EXPECT_EQ(fatboy.CanTakeDamage(damage), test.bodyTakesIt) << test.what;
        const float before = robot->GetHealth();
        robot->TakeDamage(damage);
        EXPECT_EQ(robot->GetHealth() < before, test.bodyTakesIt) << test.what;
        objects.clear();
    }
}

// Entering an arm's attack puts the arm in its tracking state; an arm that is Disabled refuses it and the AI state
// stays Idle.
TEST_F(FatboyTest, AnArmAttackNeedsAnArmThatTakesIt)
{
    struct Case {
        std::int32_t state;
        bool right;
        bool disabled;
        std::int32_t expected;
        std::uint32_t armState;
    };
    const Case cases[] = {
        {Fatboy::RightArm_Swipe, true, false, Fatboy::RightArm_Swipe, Arm::Track_Swipe},
        {Fatboy::RightArm_Swipe, true, true, Fatboy::Idle, Arm::Disabled},
        {Fatboy::LeftArm_Swipe, false, true, Fatboy::Idle, Arm::Disabled},
        {Fatboy::RightArm_Pound, true, false, Fatboy::RightArm_Pound, Arm::Track_Pound},
        {Fatboy::LeftArm_Pound, false, true, Fatboy::Idle, Arm::Disabled},
    };
    for (const Case& test : cases) {
        Fatboy& fatboy = AddFatboy();
        Arm& arm = test.right ? fatboy.GetRightArm() : fatboy.GetLeftArm();
        if (test.disabled)
            arm.SetState(Arm::Disabled);
        fatboy.SetAIState(test.state);
        EXPECT_EQ(fatboy.GetAIState(), test.expected) << Fatboy::GetAIStateName(test.state) << " " << test.disabled;
        EXPECT_EQ(arm.GetState(), test.armState);
        objects.clear();
    }
}

// An arm destroyed during its own attack ends the attack: the AI state goes back to Idle at the next host update
// (the arm's own machine does nothing more once it is Disabled). The other arm's attack goes on.
TEST_F(FatboyTest, AnArmDestroyedMidAttackReturnsTheFatboyToIdle)
{
    struct Case {
        std::int32_t state;
        bool destroyRight;
        std::int32_t expected;
    };
    const Case cases[] = {
        {Fatboy::RightArm_Swipe, true, Fatboy::Idle},       {Fatboy::LeftArm_Swipe, false, Fatboy::Idle},
        {Fatboy::RightArm_Pound, true, Fatboy::Idle},       {Fatboy::LeftArm_Pound, false, Fatboy::Idle},
        {Fatboy::BreathFireRight, true, Fatboy::Idle},      {Fatboy::LeftArm_Pound, true, Fatboy::LeftArm_Pound},
        {Fatboy::RightArm_Swipe, false, Fatboy::RightArm_Swipe},
    };
    for (const Case& test : cases) {
        settings.fatboy.idlePhaseNumSeconds = 100.0f;
        settings.fatboy.armTrackingTimer = 100.0f;
        settings.fatboy.breatheFireAnimDuration = 100.0f;
        Fatboy& fatboy = AddFatboy();
        Update();
        fatboy.SetAIState(test.state);
        ASSERT_EQ(fatboy.GetAIState(), test.state);
        (test.destroyRight ? fatboy.GetRightArm() : fatboy.GetLeftArm()).SetState(Arm::Disabled);
        Update();
        EXPECT_EQ(fatboy.GetAIState(), test.expected) << Fatboy::GetAIStateName(test.state) << " " << test.destroyRight;
        objects.clear();
    }
}

// "RightArmSelfDestruct" with a timer of 0 disables the arm at the first host update; with 5 seconds, 5 seconds
// later. Without the flag the timer does nothing.
TEST_F(FatboyTest, ASelfDestructingArmIsDisabledWhenItsTimerRunsOut)
{
    struct Case {
        bool selfDestruct;
        float timer;
        int disabledAfter;
    };
    const Case cases[] = {{true, 0.0f, 1}, {true, 5.0f, 161}, {false, 0.0f, -1}};
    for (const Case& test : cases) {
        settings.fatboy.rightArmSelfDestruct = test.selfDestruct;
        settings.fatboy.rightArmSelfDestructTimer = test.timer;
        settings.fatboy.idlePhaseNumSeconds = 100.0f;
        Fatboy& fatboy = AddFatboy();
        const int steps = UpdateUntil([&] { return fatboy.GetRightArm().GetState() == Arm::Disabled; }, 400);
        if (test.disabledAfter < 0)
            EXPECT_EQ(fatboy.GetRightArm().GetState(), Arm::Idle);
        else
            EXPECT_EQ(steps, test.disabledAfter) << test.timer;
        EXPECT_NE(fatboy.GetLeftArm().GetState(), Arm::Disabled);
        objects.clear();
    }
}

// A fatboy that starts Spawned waits for its qualified leave-spawn event: one the level never holds keeps it
// Spawned for good (no attacks, no damage); one that is raised ends the Spawned state on the host.
TEST_F(FatboyTest, AFatboyWaitingForAnEventStaysSpawnedUntilItIsRaised)
{
    settings.fatboy.startInSpawnedState = true;
    settings.fatboy.leaveSpawnStateEventName = String("FatboyWakes");
    {
        testing::internal::CaptureStderr();
        Fatboy& fatboy = AddFatboy();
        Update(32 * 10);
        EXPECT_EQ(fatboy.GetAIState(), Fatboy::Spawned);
        EXPECT_FALSE(fatboy.IsWaitingForLeaveSpawnEvent());
        robot->TakeDamage(Hit(100.0f, {"HeadVolume"}));
        EXPECT_EQ(robot->GetHealth(), 1000.0f);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("waits for the event \"FatboyWakes\""), std::string::npos) << log;
        EXPECT_EQ(log.find("fatboy AI"), std::string::npos) << log;
        objects.clear();
    }
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t id = events.RegisterEvent(String("FatboyWakes"));
    ASSERT_GE(id, 0);
    Fatboy& fatboy = AddFatboy();
    EXPECT_TRUE(fatboy.IsWaitingForLeaveSpawnEvent());
    Update(32 * 3);
    EXPECT_EQ(fatboy.GetAIState(), Fatboy::Spawned);
    events.TriggerEvent(id);
    EXPECT_EQ(fatboy.GetAIState(), Fatboy::Idle);
    EXPECT_FALSE(fatboy.IsWaitingForLeaveSpawnEvent()) << "the callback is removed";
    // It stayed Spawned longer than the first Idle's 2 seconds: it leaves that Idle at its first ready check.
    Update();
    EXPECT_EQ(fatboy.GetPhase(), Fatboy::Phase_Fire);
}

// A head-angle maximum not above its minimum is reported once, at the first update; a range with width is not.
TEST_F(FatboyTest, AHeadAngleRangeWithoutWidthIsReportedOnce)
{
    struct Case {
        float minimum;
        float maximum;
        bool reported;
    };
    for (const Case& test : {Case{0.0f, 1.5f, false}, Case{0.5f, 0.5f, true}, Case{1.0f, 0.25f, true}}) {
        settings.fatboy.minOilVomitHeadAngle = test.minimum;
        settings.fatboy.maxOilVomitHeadAngle = test.maximum;
        testing::internal::CaptureStderr();
        AddFatboy();
        Update(40);
        const std::string log = testing::internal::GetCapturedStderr();
        const std::string line = "\"MaxOilVomitHeadAngle\"";
        const std::size_t first = log.find(line);
        EXPECT_EQ(first != std::string::npos, test.reported) << test.minimum << " " << test.maximum << log;
        if (first != std::string::npos) {
            EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "once";
            EXPECT_NE(log.find("the head holds its minimum angle"), std::string::npos);
        }
        objects.clear();
    }
}

// The head looks at the tracked slot's player: its offset along the level over "AttackZoneWidth", held to [-1, 1];
// a slot without a player gives 0.
TEST_F(FatboyTest, TheHeadFollowsTheTrackedPlayerAlongTheLevel)
{
    Fatboy& fatboy = AddFatboy(Vector3D(1600.0f, 0.0f, 0.0f));
    Update();
    EXPECT_EQ(fatboy.GetHeadAttention(), 0.0f) << "no player";
    StandInPlayer& player = AddPlayer(Vector3D(1150.0f, 0.0f, 0.0f));
    struct Case {
        float x;
        float attention;
    };
    for (const Case& test : {Case{1150.0f, -0.5f}, Case{2050.0f, 0.5f}, Case{-2000.0f, -1.0f}, Case{9000.0f, 1.0f}}) {
        player.GetOwner()->SetPosition(Vector3D(test.x, 0.0f, 0.0f));
        Update();
        EXPECT_FLOAT_EQ(fatboy.GetHeadAttention(), test.attention) << test.x;
    }
    fatboy.TrackNextPlayer();
    EXPECT_EQ(fatboy.GetTrackedPlayerSlot(), 0) << "the only player's slot, found again after a full round";
}

// A camera view and the real HUD: what the fatboy shows of itself.
class FatboyView : public ViewService, public GameCamera {
public:
    FatboyView()
        : frustum(Frustum::CreateFromViewProjection(
              Matrix4D::CreateOrthographicOffCenter(-500.0f, 500.0f, -1000.0f, 1000.0f, -1000.0f, 1000.0f),
              Matrix4D::Identity))
    {
    }
    PlayerHUD* GetGameHUD() const override { return hud.get(); }
    Camera* GetCamera() const override { return nullptr; }
    GameCamera* GetGameCamera() const override { return const_cast<FatboyView*>(this); }
    Vector3D GetAveragePlayerPosition(bool) const override { return Vector3D(); }
    bool IsFullyZoomedOut() const override { return false; }
    const Frustum& GetViewFrustum() const override { return frustum; }
    void ResetToPosition(const Vector3D&) override {}

    Frustum frustum;
    std::unique_ptr<HUD> hud = std::make_unique<HUD>();
};

// The boss bar shows while the sphere of "HealthBarVisibilityRadius" (above 0) or else the robot's bounds touch the
// view (x from -500 to 500 here), with the robot's health; death hides it for good.
TEST_F(FatboyTest, TheBossBarShowsWhileTheFatboyIsInView)
{
    FatboyView view;
    GameServices registry;
    registry.view = &view;
    GameServices::Set(&registry);
    struct Case {
        float radius;
        float x;
        bool visible;
    };
    const Case cases[] = {{0.0f, 0.0f, true},      {0.0f, 499.0f, true},   {0.0f, 600.0f, false},
                          {-1.0f, 600.0f, false},  {200.0f, 600.0f, true}, {200.0f, 800.0f, false},
                          {200.0f, -650.0f, true}, {0.0f, -501.0f, false}};
    for (const Case& test : cases) {
        settings.fatboy.healthBarVisibilityRadius = test.radius;
        Fatboy& fatboy = AddFatboy(Vector3D(test.x, 0.0f, 0.0f));
        robot->SetHealth(250.0f);
        Update();
        EXPECT_EQ(fatboy.IsBossBarVisible(), test.visible) << test.radius << " " << test.x;
        EXPECT_EQ(view.hud->IsBossBarVisible(), test.visible) << test.radius << " " << test.x;
        EXPECT_FLOAT_EQ(view.hud->GetBossHealth(), 0.25f);
        objects.clear();
    }
    AddFatboy(Vector3D());
    Update();
    ASSERT_TRUE(view.hud->IsBossBarVisible());
    robot->TakeDamage(Hit(5000.0f, {"HeadVolume"}));
    ASSERT_TRUE(robot->IsDead());
    Update(8);
    EXPECT_FALSE(view.hud->IsBossBarVisible());
}

// A host and a client on loopback; the client's manager is the process's own, so the robots made here follow the
// host as a client's do.
class FatboyClientTest : public FatboyTest {
protected:
    void SetUp() override
    {
        FatboyTest::SetUp();
        ASSERT_TRUE(loopback.Connect());
        SetOnlineServices(&onlineServices);
    }
    void TearDown() override
    {
        objects.clear();
        loopback.Disconnect();
        FatboyTest::TearDown();
    }
    RecordingVariables& Variables() const { return RecordedVariablesOf(*robot->GetOwner()); }

    LoopbackClient loopback;
};

// The four words the fatboy registers after the base's, and what a client keeps of them: a value outside its range
// keeps the last good one; the client follows the host's AI state and logs it.
TEST_F(FatboyClientTest, AClientKeepsTheLastGoodValueOfEachWord)
{
    Fatboy& fatboy = AddFatboy();
    RecordingVariables& variables = Variables();
    auto* const state = variables.Find<std::int32_t>("RobotBehavior::State");
    auto* const pattern = variables.Find<std::int32_t>("CurrentOilAttackPatternIdx");
    auto* const right = variables.Find<std::uint32_t>("RightArm.m_uState");
    auto* const left = variables.Find<std::uint32_t>("LeftArm.m_uState");
    auto* const tracked = variables.Find<std::int32_t>("TrackedPlayerGlobalActiveUserIndex_Head");
    ASSERT_TRUE(state && pattern && right && left && tracked);
    EXPECT_EQ(fatboy.GetAIState(), Fatboy::Spawned) << "a client does not leave Spawned by itself";
    testing::internal::CaptureStderr();
    struct Case {
        const char* name;
        void* word;
        std::uint32_t good;
        std::uint32_t bad;
        std::function<std::uint32_t()> read;
    };
    const Case cases[] = {
        {"RobotBehavior::State", state, Fatboy::VomitOil, 13, [&] { return std::uint32_t(fatboy.GetAIState()); }},
        {"CurrentOilAttackPatternIdx", pattern, 2, 3, [&] { return std::uint32_t(fatboy.GetOilAttackPatternIndex()); }},
        {"RightArm.m_uState", right, Arm::Swipe, 8, [&] { return fatboy.GetRightArm().GetState(); }},
        {"LeftArm.m_uState", left, Arm::Hold, 0xFFFFFFFFu, [&] { return fatboy.GetLeftArm().GetState(); }},
        {"TrackedPlayerGlobalActiveUserIndex_Head", tracked, 3, 4, [&] { return std::uint32_t(fatboy.GetTrackedPlayerSlot()); }},
    };
    for (const Case& test : cases) {
        *static_cast<std::uint32_t*>(test.word) = test.good;
        robot->HandleEvent(HString(test.name));
        EXPECT_EQ(test.read(), test.good) << test.name;
        for (const std::uint32_t bad : {test.bad, 0x80000000u}) {
            *static_cast<std::uint32_t*>(test.word) = bad;
            robot->HandleEvent(HString(test.name));
            EXPECT_EQ(test.read(), test.good) << test.name << " " << bad;
        }
    }
    Update();
    EXPECT_EQ(fatboy.GetPreviousState(), Fatboy::VomitOil) << "the presentation followed";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("fatboy AI \"Spawned\" -> \"VomitOil\" follows the host"), std::string::npos)
        << log;
    EXPECT_EQ(fatboy.GetRefusedValueCount(), 10u);
}

// Arbitrary 32-bit words through the client's path: no word leaves its range, the head's attention stays finite,
// and the client never decides.
TEST_F(FatboyClientTest, ArbitraryWordsOnAClientNeverCrashOrGiveNaN)
{
    Fatboy& fatboy = AddFatboy();
    AddPlayer(Vector3D(1200.0f, 0.0f, 0.0f));
    RecordingVariables& variables = Variables();
    const char* const names[] = {"RobotBehavior::State", "CurrentOilAttackPatternIdx", "RightArm.m_uState",
                                 "LeftArm.m_uState", "TrackedPlayerGlobalActiveUserIndex_Head"};
    std::uint32_t* words[5];
    for (std::uint32_t index = 0; index < 5; ++index) {
        words[index] = variables.Find<std::uint32_t>(names[index]);
        ASSERT_NE(words[index], nullptr) << names[index];
    }
    std::mt19937 random(52);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 20000; ++round) {
        const std::uint32_t index = random() % 5;
        const std::uint32_t word = random();
        *words[index] = round % 2 == 0 ? word % 16 : word;
        robot->HandleEvent(HString(names[index]));
        Update();
        ASSERT_GE(fatboy.GetAIState(), 0) << round;
        ASSERT_LT(fatboy.GetAIState(), Fatboy::AIStateCount) << round;
        ASSERT_EQ(fatboy.GetPreviousState(), fatboy.GetAIState()) << round << ": every change is followed";
        ASSERT_LT(fatboy.GetRightArm().GetState(), Arm::StateCount) << round;
        ASSERT_LT(fatboy.GetLeftArm().GetState(), Arm::StateCount) << round;
        ASSERT_GE(fatboy.GetTrackedPlayerSlot(), 0) << round;
        ASSERT_LT(fatboy.GetTrackedPlayerSlot(), 4) << round;
        ASSERT_GE(fatboy.GetOilAttackPatternIndex(), -1) << round;
        ASSERT_LT(fatboy.GetOilAttackPatternIndex(), 3) << round;
        ASSERT_TRUE(std::isfinite(fatboy.GetHeadAttention())) << round;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("follows the host"), std::string::npos);
    EXPECT_EQ(log.find("fatboy phase"), std::string::npos) << "a client never moves the phase";
    EXPECT_GT(fatboy.GetRefusedValueCount(), 0u);
}

} // namespace
} // namespace Kestrum::Test
