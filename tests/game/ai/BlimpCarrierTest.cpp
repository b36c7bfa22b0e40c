#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "game/ai/BlimpCarrier.h"
#include "game/ai/RobotBehaviorBlimp.h"
#include "game/ai/RobotBehaviorSixPack.h"
#include "game/level/SpawnComponent.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotSpawning.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/PlayerNetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using Carrier = BlimpCarrier;
using Blimp = RobotBehaviorBlimp;

// Reaches the state word a client's replication writes.
struct BlimpReplicatedWord : RobotBehavior {
    using RobotBehavior::GetStateAddress;
};

// The game on the packed sample content, on the flyer range (the player starts at the origin). Blimps are spawned
// straight from the sample "Blimp" record, handed a payload spawner of the test's keys; the tests drive the carrier
// by hand without running frames, so that every update is one the test made.
class BlimpCarrierTest : public SampleGameTest {
protected:
    BlimpCarrierTest() : SampleGameTest("blimp-carrier", "mission Adventure3 4\n") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        if (HasFatalFailure())
            return;
        const RobotSettings* const sample = m_application->GetLevelSettings().GetRobotSettings(String("Blimp"));
        ASSERT_NE(sample, nullptr);
        settings = std::make_unique<RobotSettings>(*sample);
        settings->blimp.spawnUserPropSectionName = String("TestPayload");
        ASSERT_GE(Player::GetPlayerCount(), 1u);
        player = Player::GetPlayer(0);
        // Out of every blow's reach unless a test says so.
        player->GetOwner()->SetPosition(Vector3D(-3000.0f, 0.0f, 2.0f));
    }

    // A blimp at the point whose carrier gets a spawner of the keys (none for an empty text).
    Blimp* SpawnBlimp(const Vector3D& at, const std::string& payloadKeys = "Type=Robot\nSubType=SixPack\nMaxAlive=1\n"
                                                                          "Interval=0\n")
    {
        auto properties = std::make_unique<IniFile>();
        const std::string text = "[TestPayload]\n" + payloadKeys;
        if (!payloadKeys.empty() && !properties->ParseText(String(text.c_str()), String("test"), false))
            return nullptr;
        const IniFile* const handed = payloadKeys.empty() ? nullptr : properties.get();
        Robot* const robot = SpawnRobot(true, at, *settings, String("Blimp"), handed, String(), Quaternion::Identity,
                                        String("TestPayload"), 1);
        propertyFiles.push_back(std::move(properties));
        return robot ? dynamic_cast<Blimp*>(robot->GetBehavior()) : nullptr;
    }
    // Updates of both machines, as the blimp's tick makes them.
    static void Update(Blimp& blimp, const int count = 1, const float dt = 0.25f)
    {
        for (int update = 0; update < count; ++update) {
            blimp.GetCarrier().UpdateMelee(dt);
            blimp.GetCarrier().UpdateSpawn(dt);
        }
    }
    static Robot* CarriedRobot(const Blimp& blimp)
    {
        Object* const object = blimp.GetCarrier().GetCarriedRobot().GetPtr();
        return object ? dynamic_cast<Robot*>(object->GetGameComponent()) : nullptr;
    }
    static RobotBehaviorSixPack* SixPackOf(Robot* robot)
    {
        return robot ? dynamic_cast<RobotBehaviorSixPack*>(robot->GetBehavior()) : nullptr;
    }
    // A blimp holding a six-pack of its spawner, its move target far away so that only the hold time ends the hold.
    Blimp* BlimpHoldingASixPack(const Vector3D& at)
    {
        Blimp* const blimp = SpawnBlimp(at);
        if (!blimp)
            return nullptr;
        blimp->SetAnchorPoint(at + Vector3D(2000.0f, 0.0f, 0.0f));
        blimp->SetSpawnState(Carrier::SpawnRobot);
        Update(*blimp);
        return blimp->GetSpawnState() == Carrier::SpawnHoldRobot && CarriedRobot(*blimp) ? blimp : nullptr;
    }

    std::unique_ptr<RobotSettings> settings;
    Player* player = nullptr;
    std::vector<std::unique_ptr<IniFile>> propertyFiles;
};

const Vector3D CarrierBlimpAt(-1500.0f, 0.0f, 300.0f);

// Within a hundredth of a unit on each axis.
testing::AssertionResult CarrierPointsMatch(const Vector3D& actual, const Vector3D& expected)
{
    if (std::fabs(actual.x - expected.x) <= 0.01f && std::fabs(actual.y - expected.y) <= 0.01f &&
        std::fabs(actual.z - expected.z) <= 0.01f)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// The payload section the settings name makes the blimp's own spawner on its object, driven by the blimp; without
// that section there is none, and the spawn machine never leaves "Spawn None".
TEST_F(BlimpCarrierTest, ThePayloadSectionMakesTheBlimpsOwnSpawner)
{
    Blimp* const blimp = SpawnBlimp(CarrierBlimpAt);
    ASSERT_NE(blimp, nullptr);
    SpawnComponent* const spawner = blimp->GetCarrier().GetSpawner();
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(spawner->GetSubType(), String("SixPack"));
    EXPECT_TRUE(spawner->IsDrivenByOwner());
    EXPECT_TRUE(spawner->IsActivated());
    blimp->GetCarrier().ReadUserProperties(propertyFiles.back()->GetSection(String("TestPayload")),
                                           String("TestPayload"));
    EXPECT_EQ(blimp->GetCarrier().GetSpawner(), spawner) << "one spawner per blimp";

    Blimp* const bare = SpawnBlimp(CarrierBlimpAt, "");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetCarrier().GetSpawner(), nullptr);
    EXPECT_FALSE(bare->GetCarrier().CanSpawnRobot());
    for (int update = 0; update < 40; ++update) {
        Update(*bare);
        ASSERT_EQ(bare->GetSpawnState(), Carrier::SpawnNone) << update;
    }
}

// A player within the blow's outer radius starts the charge; the blow lands on the update after the charge is
// over, and a player who stays close takes the next one a little over charge time plus cooldown time later.
// Disabled or dead, the machine does nothing.
TEST_F(BlimpCarrierTest, TheBlowLandsAfterTheChargeAndAgainAfterChargePlusCooldown)
{
    settings->blimp.meleeChargeTime = 1.0f;
    settings->blimp.meleeCooldownTime = 2.0f;
    const float dt = 0.05f;
    const struct {
        const char* name;
        bool enabled;
        bool dead;
        bool near;
    } cases[] = {{"a close player", true, false, true},
                 {"nobody close", true, false, false},
                 {"melee disabled", false, false, true},
                 {"the blimp dead", true, true, true}};
    for (const auto& c : cases) {
        settings->blimp.meleeEnabled = c.enabled;
        Blimp* const blimp = SpawnBlimp(CarrierBlimpAt, "");
        ASSERT_NE(blimp, nullptr) << c.name;
        const Carrier& carrier = blimp->GetCarrier();
        if (c.dead)
            blimp->GetRobot().SetHealth(0.0f);
        const Vector3D at = blimp->GetRobot().GetPosition();
        player->GetOwner()->SetPosition(c.near ? at + Vector3D(60.0f, 0.0f, 0.0f) : Vector3D(-3000.0f, 0.0f, 2.0f));
        player->SetHealth(player->GetMaxHealth());
        std::vector<int> blows;
        int attackEntered = -1;
        for (int update = 0; update < 200; ++update) {
            const std::uint32_t before = carrier.GetBlowCount();
            blimp->GetCarrier().UpdateMelee(dt);
            if (attackEntered < 0 && blimp->GetMeleeState() == Carrier::MeleeAttack)
                attackEntered = update;
            if (carrier.GetBlowCount() != before)
                blows.push_back(update);
        }
        player->GetOwner()->SetPosition(Vector3D(-3000.0f, 0.0f, 2.0f));
        if (!c.enabled || c.dead || !c.near) {
            EXPECT_TRUE(blows.empty()) << c.name;
            EXPECT_EQ(blimp->GetMeleeState(), Carrier::MeleeNone) << c.name;
            continue;
        }
        ASSERT_GE(blows.size(), 2u) << c.name;
        EXPECT_EQ(blows[0], attackEntered + 1) << "one update after the charge";
        // The charge began on update 0 and lasts 1 s.
        EXPECT_GE(static_cast<float>(attackEntered) * dt, 1.0f - dt);
        EXPECT_LE(static_cast<float>(attackEntered) * dt, 1.0f + dt);
        const float between = static_cast<float>(blows[1] - blows[0]) * dt;
        EXPECT_GT(between, 3.0f);
        EXPECT_LT(between, 3.0f + 5.0f * dt) << "charge and cooldown plus the few updates the changes take";
    }
}

// "Spawn Robot" asks the spawner on each update until it gives a robot; at its alive limit it is never asked, and
// the machine returns to "Spawn None" when the spawn time is over. Below the limit the first update spawns.
TEST_F(BlimpCarrierTest, SpawnRobotAtTheAliveLimitWaitsOutTheSpawnTimeWithoutSpawning)
{
    settings->blimp.spawnTime = 2.0f;
    for (const bool atLimit : {true, false}) {
        Blimp* const blimp = SpawnBlimp(CarrierBlimpAt);
        ASSERT_NE(blimp, nullptr);
        blimp->SetAnchorPoint(CarrierBlimpAt + Vector3D(2000.0f, 0.0f, 0.0f));
        SpawnComponent* const spawner = blimp->GetCarrier().GetSpawner();
        ASSERT_NE(spawner, nullptr);
        if (atLimit) {
            ASSERT_NE(spawner->SpawnRobot(), nullptr);
        }
        ASSERT_EQ(spawner->IsAtMaxAlive(), atLimit);
        const std::int32_t spawned = spawner->GetSpawnedCount();
        blimp->SetSpawnState(Carrier::SpawnRobot);
        if (!atLimit) {
            Update(*blimp);
            EXPECT_EQ(spawner->GetSpawnedCount(), spawned + 1);
            EXPECT_EQ(blimp->GetSpawnState(), Carrier::SpawnHoldRobot);
            continue;
        }
        Update(*blimp, 7);
        EXPECT_EQ(blimp->GetSpawnState(), Carrier::SpawnRobot) << "1.75 s of 2";
        EXPECT_FLOAT_EQ(blimp->GetCarrier().GetSpawnTimer(), 1.75f);
        Update(*blimp);
        EXPECT_EQ(blimp->GetSpawnState(), Carrier::SpawnNone);
        EXPECT_EQ(spawner->GetSpawnedCount(), spawned) << "SpawnRobot was never called";
        EXPECT_FALSE(blimp->GetCarrier().HasCarriedRobot());
    }
}

// The whole delivery on the host: a due spawner starts the ramp-up (both spawn sides raised), the spawn gives a
// six-pack that faces the blimp's way and hangs under it (its behaviour carried by a blimp), the hold lasts its
// time while the blimp has not arrived, and leaving the hold sets the six-pack down below the move target at the
// height it hung, lowers the sides and the payload flag.
TEST_F(BlimpCarrierTest, TheBlimpCarriesASixPackAndSetsItDownBelowItsMoveTarget)
{
    settings->blimp.spawnRampUpTime = 1.0f;
    settings->blimp.holdRobotTime = 3.0f;
    Blimp* const blimp = SpawnBlimp(CarrierBlimpAt);
    ASSERT_NE(blimp, nullptr);
    Carrier& carrier = blimp->GetCarrier();
    const Vector3D target(-700.0f, 0.0f, 350.0f);
    blimp->SetAnchorPoint(target);
    ASSERT_TRUE(carrier.CanSpawnRobot());
    blimp->SetAttackState(Blimp::LongRange);
    EXPECT_FALSE(carrier.CanSpawnRobot()) << "never during a volley";
    Update(*blimp);
    EXPECT_EQ(blimp->GetSpawnState(), Carrier::SpawnNone);
    blimp->SetAttackState(Blimp::Aim);

    Update(*blimp);
    ASSERT_EQ(blimp->GetSpawnState(), Carrier::SpawnRampUp);
    EXPECT_TRUE(carrier.IsSpawnLeftSet() && carrier.IsSpawnRightSet());
    Update(*blimp, 3);
    EXPECT_EQ(blimp->GetSpawnState(), Carrier::SpawnRampUp);
    Update(*blimp);
    ASSERT_EQ(blimp->GetSpawnState(), Carrier::SpawnRobot);
    Update(*blimp);
    ASSERT_EQ(blimp->GetSpawnState(), Carrier::SpawnHoldRobot);
    Robot* const carried = CarriedRobot(*blimp);
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->GetRobotTypeName(), String("SixPack"));
    EXPECT_EQ(carried->GetFacing(), blimp->GetRobot().GetFacing());
    EXPECT_EQ(carrier.GetSpawnPresentationCount(), 1u);
    EXPECT_TRUE(carrier.IsCarryingPayload());
    RobotBehaviorSixPack* const sixPack = SixPackOf(carried);
    ASSERT_NE(sixPack, nullptr);
    EXPECT_EQ(sixPack->GetMovementState(), RobotBehaviorSixPack::Carried);

    Update(*blimp, 11);
    EXPECT_EQ(blimp->GetSpawnState(), Carrier::SpawnHoldRobot) << "2.75 s of 3";
    const float hangsBy = carried->GetOwner()->GetPosition().z - blimp->GetRobot().GetOwner()->GetPosition().z;
    Update(*blimp);
    EXPECT_EQ(blimp->GetSpawnState(), Carrier::SpawnNone);
    EXPECT_FALSE(carrier.HasCarriedRobot());
    EXPECT_FALSE(carrier.IsCarryingPayload());
    EXPECT_FALSE(carrier.IsSpawnLeftSet() || carrier.IsSpawnRightSet());
    EXPECT_EQ(sixPack->GetMovementState(), RobotBehaviorSixPack::Spawned);
    const Vector3D expected(target.x, target.y, target.z + hangsBy);
    EXPECT_TRUE(CarrierPointsMatch(carrier.GetLastDropPoint(), expected));
    const Vector3D at = carried->GetOwner()->GetPosition();
    EXPECT_FLOAT_EQ(at.x, expected.x);
    EXPECT_FLOAT_EQ(at.z, expected.z);
}

// The drop point: a living blimp's move target raised by how far the robot hangs from the blimp; a dead blimp's
// robot stays where it is. A real blimp sets its six-pack down below the target by the height it hangs.
TEST_F(BlimpCarrierTest, TheDropPointIsTheMoveTargetAtTheHeightTheRobotHangs)
{
    const struct {
        bool alive;
        Vector3D target;
        float blimpZ;
        Vector3D carried;
        Vector3D drop;
    } cases[] = {{true, {100.0f, 0.0f, 50.0f}, 60.0f, {30.0f, 0.0f, 55.0f}, {100.0f, 0.0f, 45.0f}},
                 {true, {-20.0f, 0.0f, 400.0f}, 500.0f, {0.0f, 0.0f, 350.0f}, {-20.0f, 0.0f, 250.0f}},
                 {false, {100.0f, 0.0f, 50.0f}, 60.0f, {30.0f, 0.0f, 55.0f}, {30.0f, 0.0f, 55.0f}}};
    for (const auto& c : cases)
        EXPECT_TRUE(CarrierPointsMatch(Carrier::GetDropPoint(c.alive, c.target, c.blimpZ, c.carried), c.drop))
            << c.alive;

    Blimp* const blimp = BlimpHoldingASixPack(Vector3D(-1500.0f, 0.0f, 60.0f));
    ASSERT_NE(blimp, nullptr);
    Robot* const carried = CarriedRobot(*blimp);
    const float hangsBy = carried->GetOwner()->GetPosition().z - blimp->GetRobot().GetOwner()->GetPosition().z;
    EXPECT_FLOAT_EQ(hangsBy, -150.0f) << "the sample six-pack hangs 150 units under a blimp";
    blimp->SetAnchorPoint(Vector3D(100.0f, 0.0f, 50.0f));
    blimp->GetCarrier().ReleaseCarriedRobot();
    EXPECT_TRUE(CarrierPointsMatch(carried->GetOwner()->GetPosition(), Vector3D(100.0f, 0.0f, 50.0f + hangsBy)));
    EXPECT_FALSE(blimp->GetCarrier().IsCarryingPayload());
}

// A carried robot that dies stays held until the hold ends (by its time), and is then let go where it is asked
// to be; a blimp that dies sets its robot down where the robot is.
TEST_F(BlimpCarrierTest, ACarriedRobotThatDiesStaysHeldUntilTheHoldEnds)
{
    settings->blimp.holdRobotTime = 2.0f;
    Blimp* const blimp = BlimpHoldingASixPack(CarrierBlimpAt);
    ASSERT_NE(blimp, nullptr);
    Robot* const carried = CarriedRobot(*blimp);
    carried->SetHealth(0.0f);
    ASSERT_TRUE(carried->IsDead());
    for (int update = 0; update < 7; ++update) {
        Update(*blimp);
        ASSERT_EQ(blimp->GetSpawnState(), Carrier::SpawnHoldRobot) << update;
        ASSERT_EQ(CarriedRobot(*blimp), carried) << update;
    }
    Update(*blimp);
    EXPECT_EQ(blimp->GetSpawnState(), Carrier::SpawnNone);
    EXPECT_FALSE(blimp->GetCarrier().HasCarriedRobot());

    Blimp* const dying = BlimpHoldingASixPack(CarrierBlimpAt);
    ASSERT_NE(dying, nullptr);
    Robot* const held = CarriedRobot(*dying);
    const Vector3D where = held->GetOwner()->GetPosition();
    dying->GetRobot().SetHealth(0.0f);
    dying->GetCarrier().OnBlimpDied();
    EXPECT_FALSE(dying->GetCarrier().HasCarriedRobot());
    EXPECT_TRUE(CarrierPointsMatch(dying->GetCarrier().GetLastDropPoint(), where));
    EXPECT_EQ(SixPackOf(held)->GetMovementState(), RobotBehaviorSixPack::Spawned);
    Update(*dying, 20);
    EXPECT_EQ(dying->GetSpawnState(), Carrier::SpawnHoldRobot) << "a dead blimp's machine no longer runs";
}

// Campfire control ends a delivery at once: the spawn machine goes to "Spawn None" and the held robot is set down;
// the melee machine pauses where it is, and both go on when the control ends.
TEST_F(BlimpCarrierTest, CampfireControlSetsTheHeldRobotDownAndPausesTheBlow)
{
    Blimp* const blimp = BlimpHoldingASixPack(CarrierBlimpAt);
    ASSERT_NE(blimp, nullptr);
    Robot* const carried = CarriedRobot(*blimp);
    player->GetOwner()->SetPosition(blimp->GetRobot().GetPosition() + Vector3D(60.0f, 0.0f, 0.0f));
    blimp->GetCarrier().UpdateMelee(0.25f);
    ASSERT_EQ(blimp->GetMeleeState(), Carrier::MeleeCharge);
    const float charged = blimp->GetCarrier().GetMelee().chargeTimer;

    blimp->SetFlags(RobotBehavior::CampfireControlled);
    Update(*blimp, 20);
    EXPECT_EQ(blimp->GetSpawnState(), Carrier::SpawnNone);
    EXPECT_FALSE(blimp->GetCarrier().HasCarriedRobot());
    EXPECT_EQ(SixPackOf(carried)->GetMovementState(), RobotBehaviorSixPack::Spawned);
    EXPECT_EQ(blimp->GetMeleeState(), Carrier::MeleeCharge);
    EXPECT_EQ(blimp->GetCarrier().GetMelee().chargeTimer, charged) << "the charge pauses where it is";

    blimp->SetFlags(0);
    Update(*blimp, 20);
    EXPECT_GT(blimp->GetCarrier().GetBlowCount(), 0u);
    player->GetOwner()->SetPosition(Vector3D(-3000.0f, 0.0f, 2.0f));
}

// The late client's link names the held robot: the same robot again changes nothing; another one sets the first
// down and takes the second, which hangs from the blimp while the hold lasts. A null robot changes nothing.
TEST_F(BlimpCarrierTest, FixHeldRobotTakesTheNamedRobotOnce)
{
    Blimp* const blimp = BlimpHoldingASixPack(CarrierBlimpAt);
    ASSERT_NE(blimp, nullptr);
    Carrier& carrier = blimp->GetCarrier();
    Robot* const first = CarriedRobot(*blimp);
    const Vector3D dropBefore = carrier.GetLastDropPoint();

    carrier.FixHeldRobotAndSpawner(first);
    EXPECT_EQ(CarriedRobot(*blimp), first);
    EXPECT_TRUE(CarrierPointsMatch(carrier.GetLastDropPoint(), dropBefore)) << "the same robot is not set down";
    EXPECT_EQ(SixPackOf(first)->GetMovementState(), RobotBehaviorSixPack::Carried);

    Robot* const second = SpawnRobot(true, CarrierBlimpAt + Vector3D(0.0f, 0.0f, -200.0f),
                                     *m_application->GetLevelSettings().GetRobotSettings(String("SixPack")),
                                     String("SixPack"), nullptr, String(), Quaternion::Identity, String(), 1);
    ASSERT_NE(second, nullptr);
    carrier.FixHeldRobotAndSpawner(second);
    EXPECT_EQ(CarriedRobot(*blimp), second);
    EXPECT_EQ(SixPackOf(first)->GetMovementState(), RobotBehaviorSixPack::Spawned) << "the first is set down";
    EXPECT_EQ(SixPackOf(second)->GetMovementState(), RobotBehaviorSixPack::Carried) << "held: it hangs";
    EXPECT_TRUE(carrier.IsCarryingPayload());

    carrier.FixHeldRobotAndSpawner(nullptr);
    EXPECT_EQ(CarriedRobot(*blimp), second);

    // Outside the hold the link only remembers the robot.
    Blimp* const idle = SpawnBlimp(CarrierBlimpAt);
    ASSERT_NE(idle, nullptr);
    Robot* const third = SpawnRobot(true, CarrierBlimpAt,
                                    *m_application->GetLevelSettings().GetRobotSettings(String("SixPack")),
                                    String("SixPack"), nullptr, String(), Quaternion::Identity, String(), 1);
    ASSERT_NE(third, nullptr);
    idle->GetCarrier().FixHeldRobotAndSpawner(third);
    EXPECT_EQ(CarriedRobot(*idle), third);
    EXPECT_NE(SixPackOf(third)->GetMovementState(), RobotBehaviorSixPack::Carried);
    EXPECT_FALSE(idle->GetCarrier().IsCarryingPayload());
}

// "Robot::ClientBehaviorPlayEffect" lands in PlayEffect: bit 0 plays the robot-spawn presentation once, whatever
// else is set; bits the blimp does not define play nothing.
TEST_F(BlimpCarrierTest, OnlyBitZeroOfThePlayEffectCallPlaysTheSpawnPresentation)
{
    Blimp* const blimp = SpawnBlimp(CarrierBlimpAt, "");
    ASSERT_NE(blimp, nullptr);
    const struct {
        std::uint32_t flags;
        std::uint32_t played;
    } cases[] = {{0x0u, 0u},         {0x1u, 1u},         {0x2u, 0u}, {0x80000000u, 0u},
                 {0xFFFFFFFEu, 0u}, {0xFFFFFFFFu, 1u}, {0x3u, 1u}};
    for (const auto& c : cases) {
        const std::uint32_t before = blimp->GetCarrier().GetSpawnPresentationCount();
        blimp->PlayEffect(c.flags);
        EXPECT_EQ(blimp->GetCarrier().GetSpawnPresentationCount() - before, c.played) << std::hex << c.flags;
    }
}

// A host and a client on loopback; the client's manager is the process's own, so the blimp made before the
// connection follows the host as a client's does.
class BlimpCarrierClientTest : public BlimpCarrierTest {
protected:
    void TearDown() override
    {
        loopback.Disconnect();
        BlimpCarrierTest::TearDown();
    }
    LoopbackClient loopback;
};

// A client keeps the last good melee and spawn states: a field outside its table changes nothing (no transition
// action) and is counted; the next good one acts from the last good one.
TEST_F(BlimpCarrierClientTest, AClientKeepsTheLastGoodMeleeAndSpawnStates)
{
    Blimp* const blimp = SpawnBlimp(CarrierBlimpAt, "");
    ASSERT_NE(blimp, nullptr);
    ASSERT_TRUE(loopback.Connect());
    ASSERT_FALSE(RobotBehavior::IsHost());
    Carrier& carrier = blimp->GetCarrier();
    const struct {
        std::int32_t spawn;
        std::int32_t lastGood;
        bool sides;
        bool payload;
    } spawnSteps[] = {{Carrier::SpawnRampUp, Carrier::SpawnRampUp, true, false},
                      {5, Carrier::SpawnRampUp, true, false},
                      {-1, Carrier::SpawnRampUp, true, false},
                      {Carrier::SpawnHoldRobot, Carrier::SpawnHoldRobot, true, true},
                      {7, Carrier::SpawnHoldRobot, true, true},
                      {Carrier::SpawnNone, Carrier::SpawnNone, false, false}};
    std::uint32_t refused = carrier.GetRefusedStates();
    for (const auto& step : spawnSteps) {
        const bool bad = step.spawn < 0 || step.spawn >= Carrier::SpawnStateCount;
        carrier.OnSpawnStateChanged(step.spawn, carrier.GetLastGoodSpawnState());
        EXPECT_EQ(carrier.GetLastGoodSpawnState(), step.lastGood) << step.spawn;
        EXPECT_EQ(carrier.IsSpawnLeftSet(), step.sides) << step.spawn;
        EXPECT_EQ(carrier.IsCarryingPayload(), step.payload) << step.spawn;
        EXPECT_EQ(carrier.GetRefusedStates(), refused + (bad ? 1u : 0u)) << step.spawn;
        refused = carrier.GetRefusedStates();
    }
    carrier.GetMelee().cooldownTime = 2.0f;
    const struct {
        std::int32_t melee;
        std::int32_t lastGood;
        float cooldownTimer;
    } meleeSteps[] = {{Carrier::MeleeCooldown, Carrier::MeleeCooldown, 2.0f},
                      {4, Carrier::MeleeCooldown, 2.0f},
                      {6, Carrier::MeleeCooldown, 2.0f},
                      {Carrier::MeleeNone, Carrier::MeleeNone, 0.0f}};
    for (const auto& step : meleeSteps) {
        carrier.OnMeleeStateChanged(step.melee, carrier.GetLastGoodMeleeState());
        EXPECT_EQ(carrier.GetLastGoodMeleeState(), step.lastGood) << step.melee;
        EXPECT_EQ(carrier.GetMelee().cooldownTimer, step.cooldownTimer) << step.melee;
    }
    // A client never runs the machines itself.
    Update(*blimp, 10);
    EXPECT_EQ(carrier.GetBlowCount(), 0u);
}

// Arbitrary 32-bit words through the client's path (the replicated word, then the blimp's follow-up): the carrier
// always holds states of its tables and never crashes.
TEST_F(BlimpCarrierClientTest, ArbitraryWordsOnAClientKeepTheCarrierInItsTables)
{
    Blimp* const blimp = SpawnBlimp(CarrierBlimpAt, "");
    ASSERT_NE(blimp, nullptr);
    ASSERT_TRUE(loopback.Connect());
    std::int32_t* const word = (blimp->*(&BlimpReplicatedWord::GetStateAddress))();
    std::mt19937 random(51);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 5000; ++round) {
        const std::uint32_t value = random();
        *word = static_cast<std::int32_t>(round % 2 == 0 ? value & 0xFFFu : value);
        blimp->GetRobot().HandleEvent(RobotBehavior::GetStateVariableName());
        Update(*blimp);
        const Carrier& carrier = blimp->GetCarrier();
        ASSERT_GE(carrier.GetLastGoodMeleeState(), 0) << round;
        ASSERT_LT(carrier.GetLastGoodMeleeState(), Carrier::MeleeStateCount) << round;
        ASSERT_GE(carrier.GetLastGoodSpawnState(), 0) << round;
        ASSERT_LT(carrier.GetLastGoodSpawnState(), Carrier::SpawnStateCount) << round;
        ASSERT_EQ(carrier.IsCarryingPayload(), carrier.GetLastGoodSpawnState() == Carrier::SpawnHoldRobot) << round;
    }
    testing::internal::GetCapturedStderr();
}

} // namespace
} // namespace Kestrum::Test
