/*
 * Steps a fan robot by hand, without a scene, and checks its movement, timing, damage, light and
 * client behaviour against exact numbers. The fixture creates the global tables first, then builds
 * each robot, lamp and player on its own object, and the tests advance time through Update, which
 * runs UpdatePostState in fixed steps. Tests usually put the robot straight into the state under
 * test, step it, and compare state and position with hand-worked values. Table tests clear the
 * object list after each case, and from then on the fixture's raw pointers are stale. The derived
 * client fixture swaps in services that deny being the server.
 */
#include "core/events/GameEventManager.h"
#include "core/math/Quaternion.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/robots/BrownTownRobot.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "world/components/DependencyComponent.h"
#include "world/components/LightComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/level/LevelDataFormat.h"

#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace Kestrum::Test {
namespace {

using Fan = BrownTownRobot;

// A player that keeps the last hit it took.
class HitPlayer : public StandInPlayer {
public:
    using StandInPlayer::TakeDamage;
    // Overriding one overload hides the base class's others, so the using declaration above keeps
    // them callable on this type.
    void TakeDamage(const DamageInfo& info) override
    {
        // Recorded before the player's own rules run, so the hit is kept as it was dealt whatever
        // those rules make of it. The base call still has to follow, because the contact test also
        // checks the lost health and the pending push.
        last = info;
        StandInPlayer::TakeDamage(info);
    }
    std::optional<DamageInfo> last;
};

// A character that answers to the hazards' type name and keeps the last hit it took.
class HitHazard : public Character {
public:
    // The contact test gives this character to an object of type DamageableGeometry and expects
    // the 100 damage of a hazard to arrive here.
    HString GetTypeName() const override { return HString("HazardComponent"); }
    using Character::TakeDamage;
    // Nothing is passed on to Character, so a hit on the hazard leaves a record and changes no
    // health.
    void TakeDamage(const DamageInfo& info) override { last = info; }
    std::optional<DamageInfo> last;
};

// The fan robot, a player and the robot's light on objects of their own outside any scene; offline, so this
// machine is the host. The times add up exactly in steps of 1/32 s, and the moves in multiples of 1/32 units.
class BrownTownRobotTest : public testing::Test {
protected:
    // A power of two is exact in binary floating point, so 48 steps make 1.5 s without rounding.
    // That lets a test tell the last update at a time limit from the first one past it.
    static constexpr float Step = 1.0f / 32.0f;

    void SetUp() override
    {
        // The table and the event manager come before any object, and a failed assertion here ends
        // the set-up at once.
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        SetOnlineServices(&onlineServices);
        settings.SetName(String("FanBot"));
    }
    void TearDown() override
    {
        // Objects are destroyed while the handle table, the event manager and the services still
        // exist. Moving this below those calls would run the destructors and their components'
        // clean-up after the globals are gone.
        objects.clear();
        SetOnlineServices(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
    Object& AddObject(const ObjectType type, const Vector3D& position)
    {
        // The list owns the objects through pointers, so a reference returned earlier stays valid
        // when the vector grows. Clearing the list ends it.
        objects.push_back(std::make_unique<Object>(true));
        Object& object = *objects.back();
        object.SetObjectType(type);
        object.SetPosition(position);
        return object;
    }
    // The robot with its light as its first dependency (unless withLight is false).
    Fan& AddFan(const Vector3D& position, const bool withLight = true)
    {
        // The components made here are handed to the object and never deleted by the fixture; fan
        // is just a borrowed pointer for Update and FanPosition. A second AddFan redirects it to
        // the new robot.
        Object& object = AddObject(ObjectType_Robot, position);
        object.SetName(String("FanUnderTest"));
        auto* const online = new OnlineComponent();
        object.SetOnlineComponent(online);
        online->SetReplicationId(1402);
        fan = new (MemoryBudgets::Game) Fan();
        object.SetGameComponent(fan);
        fan->SetSettings(&settings);
        fan->SetMaxHealth(100.0f);
        fan->SetHealth(100.0f);
        fan->RegisterReplicatedVariables();
        // The lamp is a separate object that the robot reaches through a handle in its
        // DependencyComponent, not through a pointer from the test. Without withLight the
        // fixture's light pointer is left as it was, so such a test must not read it.
        if (withLight) {
            Object& lamp = AddObject(ObjectType_Unknown, position);
            LevelLightRecord record;
            record.name = String("FanLight");
            record.type = 2;
            record.flags = LightComponent::FlagDiffuse;
            // White differs from both state colours, so the dash test can tell an untouched light
            // from a recoloured one.
            record.colour = Vector4D(1.0f, 1.0f, 1.0f, 1.0f);
            light = LightComponent::Create(record);
            lamp.SetLightComponent(light);
            auto* const dependencies = new DependencyComponent();
            object.AddComponent(dependencies);
            dependencies->AddDependency(lamp.GetHandle(), false);
        }
        return *fan;
    }
    HitPlayer& AddPlayer(const Vector3D& position)
    {
        Object& object = AddObject(ObjectType_Player, position);
        player = new (MemoryBudgets::Game) HitPlayer();
        object.SetGameComponent(player);
        player->SetMaxHealth(100.0f);
        player->SetHealth(100.0f);
        return *player;
    }
    // Runs just the post-state update, where the fan's own machine lives. The robot core's
    // UpdateState is not called here; a test that needs it calls it separately.
    void Update(const int steps = 1)
    {
        for (int step = 0; step < steps; ++step)
            fan->UpdatePostState(Step);
    }
    Vector3D FanPosition() const { return fan->GetOwner()->GetPosition(); }

    RecordingOnlineServices onlineServices;
    RobotSettings settings;
    std::vector<std::unique_ptr<Object>> objects;
    // Borrowed pointers into components owned by the objects above. They dangle after
    // objects.clear() until AddFan or AddPlayer sets them again.
    Fan* fan = nullptr;
    HitPlayer* player = nullptr;
    LightComponent* light = nullptr;
};

// The name has to match exactly: a different case, a trailing space, an empty text and even the
// name of a real state such as Dash all leave the robot in MatchHeight.
TEST_F(BrownTownRobotTest, TheSpawnersInitialStateNamesOnlyTheIntroAndTheYPatrol)
{
    struct Case {
        const char* name;
        std::int32_t state;
    };
    const Case cases[] = {{"FanIntro", Fan::State_IntroWait}, {"PatrolY", Fan::State_PatrolY},
                          {"fanintro", Fan::State_MatchHeight}, {"PatrolY ", Fan::State_MatchHeight},
                          {"", Fan::State_MatchHeight}, {"Dash", Fan::State_MatchHeight}};
    for (const Case& test : cases) {
        Fan& robot = AddFan(Vector3D(), false);
        robot.SetInitialState(String(test.name));
        EXPECT_EQ(robot.GetState(), test.state) << test.name;
        // Destroys this case's robot so the next one starts from a newly built one.
        objects.clear();
    }
}

// Each state's moves and the way out of it, from a fresh state with the player still: the robot's moves go through
// the character's move, and a state change happens in the update that decides it, without a move.
TEST_F(BrownTownRobotTest, EachStateMovesAndLeavesAsScripted)
{
    // The robot and player positions are the starting ones, steps is the number of 1/32 s updates,
    // and after and expected are the state and position once they have run.
    struct Case {
        const char* what;
        std::int32_t state;
        Vector3D robot;
        Vector3D player;
        int steps;
        std::int32_t after;
        Vector3D expected;
    };
    // A step is 62.5 units at 2000 and 31.25 at 1000. Match height aims at 120: three steps reach
    // 93.75, still 26.25 short, the fourth gives 125, within 20, and the fifth changes state
    // without moving. Approaching a player at 600, three steps leave 506.25 and the fourth 475, so
    // the fifth starts the dash. In the cases 37 off the plane x stays 0, since the return comes
    // before closing in and stops on the plane without overshooting.
    const Case cases[] = {
        {"the intro waits for a player 100 left", Fan::State_IntroWait, Vector3D(0, 0, 300), Vector3D(-100, 0, 0), 96,
         Fan::State_IntroWait, Vector3D(0, 0, 300)},
        {"the intro waits for a player exactly 800 right", Fan::State_IntroWait, Vector3D(0, 0, 300),
         Vector3D(800, 0, 0), 96, Fan::State_IntroWait, Vector3D(0, 0, 300)},
        {"the intro ends for a player more than 800 right", Fan::State_IntroWait, Vector3D(0, 0, 300),
         Vector3D(801, 0, 0), 1, Fan::State_FlyIn, Vector3D(0, 0, 300)},
        {"the fly-in runs 1.5 s at 2000", Fan::State_FlyIn, Vector3D(0, 0, 300), Vector3D(9000, 0, 0), 48,
         Fan::State_FlyIn, Vector3D(3000, 0, 300)},
        {"the fly-in ends once past 1.5 s, after its move", Fan::State_FlyIn, Vector3D(0, 0, 300),
         Vector3D(9000, 0, 0), 49, Fan::State_MatchHeight, Vector3D(3062.5f, 0, 300)},
        {"match height climbs at 1000 to 120 above", Fan::State_MatchHeight, Vector3D(0, 0, 0), Vector3D(2000, 0, 0),
         4, Fan::State_MatchHeight, Vector3D(0, 0, 125)},
        {"match height settles within 20", Fan::State_MatchHeight, Vector3D(0, 0, 0), Vector3D(2000, 0, 0), 5,
         Fan::State_Approach, Vector3D(0, 0, 125)},
        {"match height descends", Fan::State_MatchHeight, Vector3D(0, 0, 500), Vector3D(2000, 0, 0), 13,
         Fan::State_Approach, Vector3D(0, 0, 125)},
        {"the approach returns from +y to the plane exactly", Fan::State_Approach, Vector3D(0, 37, 300),
         Vector3D(2000, 0, 180), 3, Fan::State_Approach, Vector3D(0, 0, 300)},
        {"the approach returns from -y to the plane exactly", Fan::State_Approach, Vector3D(0, -37, 300),
         Vector3D(2000, 0, 180), 3, Fan::State_Approach, Vector3D(0, 0, 300)},
        {"off the plane by less than 1 it stays there", Fan::State_Approach, Vector3D(0, 0.5f, 300),
         Vector3D(2000, 0, 180), 1, Fan::State_Approach, Vector3D(31.25f, 0.5f, 300)},
        {"the approach closes in at 1000 to the right", Fan::State_Approach, Vector3D(0, 0, 300),
         Vector3D(600, 0, 180), 4, Fan::State_Approach, Vector3D(125, 0, 300)},
        {"the approach dashes within 500", Fan::State_Approach, Vector3D(0, 0, 300), Vector3D(600, 0, 180), 5,
         Fan::State_Dash, Vector3D(125, 0, 300)},
        {"the approach closes in to the left", Fan::State_Approach, Vector3D(0, 0, 300), Vector3D(-600, 0, 180), 5,
         Fan::State_Dash, Vector3D(-125, 0, 300)},
    };
    for (const Case& test : cases) {
        Fan& robot = AddFan(test.robot);
        AddPlayer(test.player);
        // Sets the state directly, bypassing the states that would normally lead to it, so the
        // step count starts at its first update.
        robot.SetState(test.state);
        Update(test.steps);
        EXPECT_EQ(robot.GetState(), test.after) << test.what;
        EXPECT_TRUE(FanPosition().Equals(test.expected, 1e-3f))
            << test.what << ": " << FanPosition().x << ", " << FanPosition().y << ", " << FanPosition().z;
        objects.clear();
    }
}

// After the approach the dash winds up for 0.4 s, sweeps at 2000 along the side the player was on until 1 s has
// passed, then opens the 2 s window, which the light's colour marks; the approach follows with the other colour.
TEST_F(BrownTownRobotTest, TheDashOpensTheVulnerableWindowWhichTheLightMarks)
{
    // Both sides run the same table, with x mirrored by the sign, to show that the direction is
    // fixed when the dash starts.
    for (const float side : {1.0f, -1.0f}) {
        Fan& robot = AddFan(Vector3D(0, 0, 300));
        AddPlayer(Vector3D(side * 400.0f, 0, 180));
        const Vector4D original = light->GetColor();
        robot.SetState(Fan::State_Approach);
        // At 400 units the player is already within the 500 limit, so this one update decides the
        // dash and the robot is still at x 0 when counting begins.
        Update();
        ASSERT_EQ(robot.GetState(), Fan::State_Dash);
        EXPECT_EQ(robot.GetDashDirection(), side);
        struct Checkpoint {
            int dashSteps;
            std::int32_t state;
            float x;
            const Vector4D* color;
        };
        // Step 12 is 0.375 s, still winding up; step 13 is 0.40625 s and makes the first move of
        // 62.5. By step 32, exactly 1 s, 20 moves give 1250, and step 33 moves once more before
        // opening the window. The window is still open 64 steps later, at exactly 2 s, and closes
        // on the 65th. The light keeps its original colour until the first window.
        const Checkpoint checkpoints[] = {
            {12, Fan::State_Dash, 0.0f, &original},
            {13, Fan::State_Dash, 62.5f, &original},
            {32, Fan::State_Dash, 1250.0f, &original},
            {33, Fan::State_Vulnerable, 1312.5f, &Fan::VulnerableColor},
            {33 + 64, Fan::State_Vulnerable, 1312.5f, &Fan::VulnerableColor},
            {33 + 65, Fan::State_Approach, 1312.5f, &Fan::GuardedColor},
        };
        int done = 0;
        for (const Checkpoint& checkpoint : checkpoints) {
            // Checkpoints count from the start of the dash, so just the difference to the previous
            // one is run; they must stay in ascending order.
            Update(checkpoint.dashSteps - done);
            done = checkpoint.dashSteps;
            EXPECT_EQ(robot.GetState(), checkpoint.state) << side << " " << done;
            EXPECT_NEAR(FanPosition().x, side * checkpoint.x, 1e-3f) << side << " " << done;
            const Vector4D color = light->GetColor();
            EXPECT_EQ(color.x, checkpoint.color->x) << side << " " << done;
            EXPECT_EQ(color.y, checkpoint.color->y) << side << " " << done;
            EXPECT_EQ(color.z, checkpoint.color->z) << side << " " << done;
            EXPECT_EQ(color.w, checkpoint.color->w) << side << " " << done;
        }
        objects.clear();
    }
    // The stored colours as they stand.
    EXPECT_EQ(Fan::VulnerableColor.y, 16251.0f);
    // These components lie far outside the usual 0 to 1 range. The test pins them so that nobody
    // normalises them unnoticed.
    EXPECT_EQ(Fan::GuardedColor.x, 16251.0f);
    EXPECT_EQ(Fan::VulnerableColor.w, 0.812576f);
}

// The Y patrol takes its ends on its first update: 1200 units toward -y in 2 s, back in 2 s, a pause of one update
// at 4 s, and again, wherever the player goes.
TEST_F(BrownTownRobotTest, TheYPatrolGoesOutAndBackWhateverThePlayerDoes)
{
    Fan& robot = AddFan(Vector3D(100, 0, 300));
    HitPlayer& target = AddPlayer(Vector3D(-500, 0, 0));
    robot.SetInitialState(String("PatrolY"));
    struct Checkpoint {
        int step;
        float y;
        Vector3D player;
    };
    // 1200 units in 2 s is 18.75 a step. Step 128 is the pause at 4 s, so y stays at -18.75, yet
    // step 160 is at -600 and not -618.75: the position follows from the time along the path, not
    // from adding moves to the last position.
    const Checkpoint checkpoints[] = {
        {1, -18.75f, Vector3D(-500, 0, 0)},   {32, -600.0f, Vector3D(5000, 0, 0)},
        {64, -1200.0f, Vector3D(100, 0, 300)}, {96, -600.0f, Vector3D(100, -1200, 300)},
        {127, -18.75f, Vector3D(-4000, 0, 0)}, {128, -18.75f, Vector3D(-4000, 0, 0)},
        {160, -600.0f, Vector3D(0, 0, 0)},     {192, -1200.0f, Vector3D(0, 0, 0)},
    };
    int done = 0;
    for (const Checkpoint& checkpoint : checkpoints) {
        Update(checkpoint.step - done);
        done = checkpoint.step;
        EXPECT_EQ(robot.GetState(), Fan::State_PatrolY) << done;
        EXPECT_NEAR(FanPosition().y, checkpoint.y, 1e-3f) << done;
        EXPECT_EQ(FanPosition().x, 100.0f) << done;
        EXPECT_EQ(FanPosition().z, 300.0f) << done;
        // Moved after the checks, so the new place applies to the stretch leading to the next
        // checkpoint.
        target.GetOwner()->SetPosition(checkpoint.player);
    }
    // Compared with zero tolerance: the ends come from where the robot stood at its first update
    // and must not drift as the patrol repeats.
    EXPECT_TRUE(robot.GetPatrolStart().Equals(Vector3D(100, 0, 300), 0.0f));
    EXPECT_TRUE(robot.GetPatrolEnd().Equals(Vector3D(100, -1200, 300), 0.0f));
}

// Without a living player the spin and the light go on, the machine waits.
TEST_F(BrownTownRobotTest, WithoutALivingPlayerOnlyTheFanSpins)
{
    Fan& robot = AddFan(Vector3D(0, 0, 300));
    HitPlayer& target = AddPlayer(Vector3D(2000, 0, 0));
    // At 2000 to the right a living player would end the intro wait at once, so zero health is
    // what holds the machine here.
    target.SetHealth(0.0f);
    robot.SetInitialState(String("FanIntro"));
    Update(10);
    EXPECT_EQ(robot.GetState(), Fan::State_IntroWait);
    EXPECT_EQ(robot.GetStateTimer(), 0.0f);
    // Ten steps at the intro's rate of 6 give -1.875; the phase runs downward.
    EXPECT_FLOAT_EQ(robot.GetSpinPhase(), -6.0f * 10.0f * Step);
    EXPECT_TRUE(FanPosition().Equals(Vector3D(0, 0, 300), 0.0f));
}

// Spin rate per state, the object's rotation (a wobble about X times the spin about Z), the light's triangle
// wave, and the immunity and collision group renewed every update.
TEST_F(BrownTownRobotTest, TheFanSpinsByStateAndItsLightFollowsTheSpin)
{
    struct Case {
        std::int32_t state;
        float rate;
    };
    const Case cases[] = {{Fan::State_IntroWait, 6.0f},  {Fan::State_FlyIn, 6.0f},    {Fan::State_PatrolY, 18.0f},
                          {Fan::State_Vulnerable, 4.0f}, {Fan::State_Approach, 10.0f}, {Fan::State_Dash, 18.0f},
                          {Fan::State_MatchHeight, 18.0f}};
    // No player is added, so the machine waits and the state under test lasts through all three
    // updates while the spin goes on.
    for (const Case& test : cases) {
        Fan& robot = AddFan(Vector3D(0, 0, 300));
        robot.SetState(test.state);
        // Cleared first, so that the full timer read after the updates can only come from them.
        robot.SetMeleeImmunityTimer(0.0f);
        EXPECT_FALSE(robot.IsMeleeImmune());
        Update(3);
        const float phase = -3.0f * Step * test.rate;
        EXPECT_FLOAT_EQ(robot.GetSpinPhase(), phase) << test.state;
        // The order of the product matters, as quaternion multiplication does not commute. For the
        // intro state the phase is -0.5625, which makes the wobble about -0.0156 radians.
        const Quaternion expected =
            Quaternion::CreateFromRotationX(std::sin(phase / 12.0f) / 3.0f) * Quaternion::CreateFromRotationZ(phase);
        const Quaternion rotation = robot.GetOwner()->GetRotation();
        EXPECT_NEAR(rotation.w, expected.w, 1e-6f) << test.state;
        EXPECT_NEAR(rotation.x, expected.x, 1e-6f) << test.state;
        EXPECT_NEAR(rotation.y, expected.y, 1e-6f) << test.state;
        EXPECT_NEAR(rotation.z, expected.z, 1e-6f) << test.state;
        EXPECT_FLOAT_EQ(light->GetIntensity(), Fan::GetLightIntensity(phase)) << test.state;
        EXPECT_EQ(robot.GetMeleeImmunityTimer(), Fan::FanMeleeImmunitySeconds);
        EXPECT_TRUE(robot.IsMeleeImmune());
        EXPECT_EQ(robot.GetCollisionGroup(), Fan::FanCollisionGroup);
        objects.clear();
    }

    struct Wave {
        float phase;
        float intensity;
    };
    // The wave has a period of 2 and is the same for positive and negative phases: 0 at even
    // numbers, 1 at odd ones. For -4001.5, taking off 2000 periods leaves 1.5, which is on the way
    // down at 0.5.
    const Wave waves[] = {{0.0f, 0.0f},   {-0.5f, 0.5f},  {-1.0f, 1.0f},    {-1.5f, 0.5f},     {-2.0f, 0.0f},
                          {-2.25f, 0.25f}, {0.25f, 0.25f}, {1.75f, 0.25f}, {-4001.5f, 0.5f}};
    for (const Wave& wave : waves)
        EXPECT_FLOAT_EQ(Fan::GetLightIntensity(wave.phase), wave.intensity) << wave.phase;
    // However long it has spun, the wave takes no longer and stays in range.
    for (const float phase : {-1.0e7f, -3.0e9f, -3.4e38f}) {
        // At the two larger sizes neighbouring floats are far more than 2 apart, so subtracting
        // one period at a time would leave the phase unchanged and never finish. Just the range is
        // checked, since the fraction is long lost.
        const float intensity = Fan::GetLightIntensity(phase);
        EXPECT_GE(intensity, 0.0f) << phase;
        EXPECT_LE(intensity, 1.0f) << phase;
    }
}

// The light is the first dependency's: another object listed first, or none, leaves the robot without one.
TEST_F(BrownTownRobotTest, TheLightIsTheFirstDependencysOnly)
{
    // The first update meets a robot with no DependencyComponent at all, the second one whose sole
    // dependency carries no light. Both must run through and report null.
    Fan& robot = AddFan(Vector3D(0, 0, 300), false);
    AddPlayer(Vector3D(0, 0, 0));
    Update();
    EXPECT_EQ(robot.GetLight(), nullptr);
    Object& plain = AddObject(ObjectType_Unknown, Vector3D());
    auto* const dependencies = new DependencyComponent();
    robot.GetOwner()->AddComponent(dependencies);
    dependencies->AddDependency(plain.GetHandle(), false);
    Update();
    EXPECT_EQ(robot.GetLight(), nullptr);
}

// Damage reaches the robot only in the vulnerable window, whoever deals it.
TEST_F(BrownTownRobotTest, DamageInAnyStateButTheWindowChangesNothing)
{
    // Looping up to StateCount takes in a newly added state as well, which then has to refuse
    // damage unless this expectation is changed.
    for (std::int32_t state = 0; state < Fan::StateCount; ++state) {
        Fan& robot = AddFan(Vector3D(0, 0, 300));
        HitPlayer& dealer = AddPlayer(Vector3D(100, 0, 0));
        // No update runs between setting the state and the hit, so the machine cannot leave the
        // state first.
        robot.SetState(state);
        DamageInfo damage;
        damage.Source = &dealer;
        damage.SourceObject = dealer.GetOwner();
        damage.Amount = 30.0f;
        damage.Type = DamageType_Projectile;
        robot.TakeDamage(damage);
        EXPECT_EQ(robot.GetHealth(), state == Fan::State_Vulnerable ? 70.0f : 100.0f) << Fan::GetStateName(state);
        objects.clear();
    }
}

// Touching a player deals 10 melee damage pushing along +X whichever side the player is on; a hazard takes 100;
// anything else nothing.
TEST_F(BrownTownRobotTest, ContactDamagesPlayersAndHazardsWithAFixedPush)
{
    // An amount of 0 means that no hit at all may arrive, not a hit of zero damage.
    struct Case {
        const char* what;
        ObjectType type;
        bool hazard;
        float side;
        float amount;
    };
    const Case cases[] = {{"a player on the left", ObjectType_Player, false, -1.0f, 10.0f},
                          {"a player on the right", ObjectType_Player, false, 1.0f, 10.0f},
                          {"a hazard", ObjectType_DamageableGeometry, true, 1.0f, 100.0f},
                          {"another robot", ObjectType_Robot, false, 1.0f, 0.0f}};
    for (const Case& test : cases) {
        Fan& robot = AddFan(Vector3D(0, 0, 300));
        Object& other = AddObject(test.type, Vector3D(test.side * 40.0f, 0, 300));
        std::optional<DamageInfo>* last = nullptr;
        HitPlayer* victimPlayer = nullptr;
        if (test.hazard) {
            auto* const hazard = new HitHazard();
            other.SetGameComponent(hazard);
            last = &hazard->last;
        } else {
            // The robot case also carries a HitPlayer, on an object of type Robot. It could record
            // a hit, so the empty record shows that the component alone does not make it a target.
            victimPlayer = new HitPlayer();
            other.SetGameComponent(victimPlayer);
            victimPlayer->SetMaxHealth(100.0f);
            victimPlayer->SetHealth(100.0f);
            last = &victimPlayer->last;
        }
        const Vector3D contact(test.side * 20.0f, 0, 300);
        // The fifth argument has length 5, so (3, 0, 4) must come out as the unit direction (0.6,
        // 0, 0.8). Its sign follows the side, while the knockback stays (100, 0, 0).
        robot.OnContact(&other, "", "", 0, Vector3D(test.side * 3.0f, 0, 4.0f), contact, Vector3D());
        if (test.amount == 0.0f) {
            EXPECT_FALSE(last->has_value()) << test.what;
            // The continue skips the clear at the end of the loop, so this case has to clear for
            // itself.
            objects.clear();
            continue;
        }
        ASSERT_TRUE(last->has_value()) << test.what;
        const DamageInfo& hit = **last;
        EXPECT_EQ(hit.Amount, test.amount) << test.what;
        EXPECT_EQ(hit.Source, &robot) << test.what;
        EXPECT_EQ(hit.SourceObject, robot.GetOwner()) << test.what;
        EXPECT_TRUE(hit.ApplyKnockback) << test.what;
        EXPECT_TRUE(hit.Knockback.Equals(Vector3D(100, 0, 0), 0.0f)) << test.what;
        EXPECT_EQ(hit.Type, DamageType_Melee) << test.what;
        EXPECT_TRUE(hit.HitPosition.Equals(contact, 0.0f)) << test.what;
        EXPECT_TRUE(hit.Direction.Equals(Vector3D(test.side * 0.6f, 0, 0.8f), 1e-6f)) << test.what;
        if (victimPlayer) {
            // Through the player's own rules: the health falls and the push stays along +X.
            EXPECT_EQ(victimPlayer->GetHealth(), 90.0f) << test.what;
            ASSERT_TRUE(victimPlayer->HasPendingDamageAcceleration()) << test.what;
            EXPECT_TRUE(victimPlayer->GetPendingDamageAcceleration().Equals(Vector3D(100, 0, 0), 0.0f)) << test.what;
        }
        objects.clear();
    }
}

// An object on its way out of the level: the robot core's update does not run (no robot counted as updated) and
// the fan's machine stops; while active both run.
TEST_F(BrownTownRobotTest, AnObjectOnItsWayOutRunsNeitherTheCoreUpdateNorTheMachine)
{
    for (const bool leaving : {false, true}) {
        Fan& robot = AddFan(Vector3D(0, 0, 300));
        AddPlayer(Vector3D(2000, 0, 0));
        if (leaving)
            robot.GetOwner()->MarkPendingDeletion();
        // The count is static and the first case leaves it at 1, so it is reset before the robot
        // under test is updated.
        Robot::EndFrameCounters();
        robot.UpdateState(Step);
        Update(4);
        EXPECT_EQ(Robot::GetRobotsUpdatedThisFrame(), leaving ? 0u : 1u) << leaving;
        // Four steps are 0.125 s. The robot comes down from 300 to 175 in them, still 55 above its
        // target height, so no state change has restarted the timer.
        EXPECT_EQ(robot.GetStateTimer(), leaving ? 0.0f : 4.0f * Step) << leaving;
        EXPECT_EQ(robot.GetSpinPhase() == 0.0f, leaving) << leaving;
        EXPECT_EQ(FanPosition().z == 300.0f, leaving) << "match height descends toward 120 above the player";
        objects.clear();
    }
}

// Settings: robots cannot damage it, whatever the settings say; slides and hits do not juggle it.
TEST_F(BrownTownRobotTest, RobotsCannotDamageItAndNothingJugglesIt)
{
    // Set to the opposite of the expected result, so the check fails if applying the settings lets
    // this value through.
    settings.canTakeDamageFromRobots = true;
    Fan& robot = AddFan(Vector3D(0, 0, 300));
    robot.ApplyRobotSettings();
    EXPECT_FALSE(robot.TakesDamageFromRobots());
    robot.BeginJuggle();
    EXPECT_FALSE(robot.IsBeingJuggled());
}

// A client: the fan follows the host's position; it runs no machine, deals no contact damage and keeps its state.
class BrownTownRobotClientTest : public BrownTownRobotTest {
protected:
    // The base set-up installs the host's services, so the client's must be set after it or the
    // robot would act as the host.
    void SetUp() override
    {
        BrownTownRobotTest::SetUp();
        ASSERT_TRUE(loopback.Connect());
        SetOnlineServices(&clientServices);
    }
    void TearDown() override
    {
        // Objects go while the loopback connection is still up. The base tear-down clears the list
        // again, which does nothing to an empty one.
        objects.clear();
        loopback.Disconnect();
        BrownTownRobotTest::TearDown();
    }

    // The robot's online component answers as a client's.
    class ClientServices : public RecordingOnlineServices {
    public:
        bool IsServer() const override { return false; }
    };
    ClientServices clientServices;
    LoopbackClient loopback;
};

TEST_F(BrownTownRobotClientTest, AClientFollowsTheHostsPositionAndDecidesNothing)
{
    // The player starts 40 units away and is then moved to 2000, far enough right to end the intro
    // on a host, so an unchanged state shows that the client did not decide it.
    Fan& robot = AddFan(Vector3D(0, 0, 300));
    HitPlayer& target = AddPlayer(Vector3D(40, 0, 300));
    robot.SetInitialState(String("FanIntro"));
    target.GetOwner()->SetPosition(Vector3D(2000, 0, 0));
    // Taken before the updates, because on a host they would replace it with the fan's own group.
    const std::uint16_t group = robot.GetCollisionGroup();
    auto* const online = static_cast<OnlineComponent*>(robot.GetOwner()->GetOnlineComponent());
    const Vector3D host(250, 0, 180);
    online->SetServerPosition(host);
    // Stops on arrival and gives up after 200 steps, 6.25 s, so a robot that never gets there
    // fails the next check instead of looping forever.
    for (int step = 0; step < 200 && !FanPosition().Equals(host, 1e-3f); ++step)
        Update();
    EXPECT_TRUE(FanPosition().Equals(host, 1e-3f));
    EXPECT_EQ(robot.GetState(), Fan::State_IntroWait);
    EXPECT_EQ(robot.GetStateTimer(), 0.0f);
    EXPECT_EQ(robot.GetSpinPhase(), 0.0f);
    EXPECT_EQ(robot.GetCollisionGroup(), group);
    robot.OnContact(target.GetOwner(), "", "", 0, Vector3D(1, 0, 0), target.GetPosition(), Vector3D());
    EXPECT_FALSE(target.last.has_value());
}

} // namespace
} // namespace Kestrum::Test
