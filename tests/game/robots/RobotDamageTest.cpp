/*
 * Checks how robots take damage, from the bit-packed words that carry a hit between machines,
 * through the per-peer summaries of waiting hits, to the intake that decides how much health a hit
 * costs. The packing tests drive static Robot functions whose crit scale outlives a single test,
 * so their fixture sets it before and after each one. The summary tests work on hand-made records
 * alone. The intake tests build a robot on a handle table and on weapon globals loaded from a
 * config file they write, then look at its health, pending records and counters.
 */
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/settings/PlayerWeaponTables.h"
#include "tests/core/settings/SettingsTestSupport.h"
#include "world/physics/PhysXDamageCollisionComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <limits>
#include <memory>

namespace Kestrum::Test {
namespace {

// Comparisons with NaN are false, so a simple clamp can let it through, and converting it to an
// integer is undefined in C++. The packing cases feed it in as a crit, a direction and a total.
constexpr float Nan = std::numeric_limits<float>::quiet_NaN();

// The packed fields of a damage word, read straight from its bits.
struct Fields {
    // From the lowest bit up: crit 5 bits, stuns 1, isCrit 1, player 5, type 4, angle 16, amount
    // 24, part 8, which fills all 64.
    std::uint32_t crit, stuns, isCrit, player, type, angle, amount, part;
};

// Decodes apart from Robot::UnpackDamage, so a packer and unpacker that share the same wrong shift
// cannot agree their way past the tests. It checks no ranges: a player of 17 comes back as 17.
Fields Split(const std::uint64_t word)
{
    // The values fill Fields by position and all have the same type, so a swapped pair would still
    // compile. Keep this order equal to the member order.
    return {static_cast<std::uint32_t>(word & 0x1F),         static_cast<std::uint32_t>((word >> 5) & 1),
            static_cast<std::uint32_t>((word >> 6) & 1),     static_cast<std::uint32_t>((word >> 7) & 0x1F),
            static_cast<std::uint32_t>((word >> 12) & 0xF),  static_cast<std::uint32_t>((word >> 16) & 0xFFFF),
            static_cast<std::uint32_t>((word >> 32) & 0xFFFFFF), static_cast<std::uint32_t>(word >> 56)};
}

class RobotPackingTest : public testing::Test {
protected:
    // With adjustment 1 and maximum 5, the 31 crit steps cover 0 to 5, about 0.16 each.
    void SetUp() override { Robot::SetCritScaleSettings(1.0f, 5.0f); }
    // The area word test ends with an adjustment of 2, which would shift the crit steps of
    // whatever runs next.
    void TearDown() override { Robot::SetCritScaleSettings(1.0f, 5.0f); }
};

TEST_F(RobotPackingTest, DamageWordsKeepEveryFieldInItsBitsAndClampTheTotal)
{
    struct Case {
        const char* what;
        // Expected steps are crit / 5 * 31, truncated: 1.0 gives 6.2 and sends 6, 2.5 gives 15.5
        // and sends 15. 100 is held at 31, and NaN sends 0.
        float crit;
        std::uint32_t player;
        // Player 16 stands for no player, so 40 becomes 16. Types run from 0 to 6: 9 falls to 6,
        // the value of DamageType_None, and -3 to 0.
        std::int32_t type;
        // The angle is taken in the x-z plane, with a full turn spread over 65535: +z is a quarter
        // turn (16383), -x a half (32767), -z three quarters (49151). The y part is ignored, so
        // (0, 5, 0) packs as 0.
        Vector3D direction;
        // The amount has 24 bits, so 16777215 is the largest total. 4.0e9 must stop there, or its
        // high bits would run into the part index. Negative and NaN totals send 0.
        float total;
        std::uint32_t wantCrit, wantPlayer, wantType, wantAngle, wantAmount;
    };
    const Case cases[] = {
        {"plain hit", 1.0f, 3, DamageType_Slide, Vector3D(1, 0, 0), 20.0f, 6, 3, 2, 0, 20},
        {"fraction truncated", 1.0f, 16, DamageType_Projectile, Vector3D(0, 0, 1), 9.9f, 6, 16, 0, 16383, 9},
        {"total at the cap", 2.5f, 0, DamageType_World, Vector3D(-1, 0, 0), 16777215.0f, 15, 0, 5, 32767, 16777215},
        {"total past the cap", 100.0f, 15, DamageType_None, Vector3D(0, 5, 0), 4.0e9f, 31, 15, 6, 0, 16777215},
        {"negative and NaN totals", Nan, 1, DamageType_Melee, Vector3D(0, 0, -1), -5.0f, 0, 1, 1, 49151, 0},
        {"NaN total", 0.0f, 2, DamageType_Melee, Vector3D(Nan, 0, 0), Nan, 0, 2, 1, 0, 0},
        {"player index past 16 sends none", 1.0f, 40, 9, Vector3D(1, 0, 0), 1.0f, 6, 16, 6, 0, 1},
        {"negative type becomes Projectile", 1.0f, 0, -3, Vector3D(1, 0, 0), 1.0f, 6, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // Stuns is true and the crit flag false in every row, so swapping the two neighbouring
        // bits would show.
        const std::uint64_t word =
            Robot::PackDamage(c.crit, true, false, c.player, c.type, c.direction, c.total, String("Head"), nullptr);
        const Fields f = Split(word);
        EXPECT_EQ(f.crit, c.wantCrit) << c.what;
        EXPECT_EQ(f.stuns, 1u) << c.what;
        EXPECT_EQ(f.isCrit, 0u) << c.what;
        EXPECT_EQ(f.player, c.wantPlayer) << c.what;
        EXPECT_EQ(f.type, c.wantType) << c.what;
        // The angle comes from floating point trigonometry and can land on either side of a whole
        // step, hence the tolerance of 1.
        EXPECT_NEAR(static_cast<double>(f.angle), static_cast<double>(c.wantAngle), 1.0) << c.what;
        EXPECT_EQ(f.amount, c.wantAmount) << c.what;
        EXPECT_EQ(f.part, Robot::NoPartIndex) << c.what << ": no damage volumes, no part";
    }
}

TEST_F(RobotPackingTest, UnpackingRestoresTheHitAndRefusesWordsNoHostSends)
{
    // Fractions are lost on the way: 42.7 comes back as 42, and a crit of 2.5 as step 15, about
    // 2.42.
    const std::uint64_t word = Robot::PackDamage(2.5f, false, true, 7, DamageType_BodySlam, Vector3D(0, 0, 0), 42.7f,
                                                 String(), nullptr);
    DamageInfo out;
    // 99 does not fit in the 5 player bits, so reading 7 afterwards proves that the call wrote the
    // index.
    std::uint32_t player = 99;
    ASSERT_TRUE(Robot::UnpackDamage(word, nullptr, out, player));
    EXPECT_EQ(player, 7u);
    EXPECT_EQ(out.Type, DamageType_BodySlam);
    EXPECT_FALSE(out.Stuns);
    EXPECT_TRUE(out.IsCrit);
    EXPECT_FLOAT_EQ(out.Amount, 42.0f);
    EXPECT_NEAR(out.CritMultiplier, 15.0f / 31.0f * 5.0f, 1e-5f) << "2.5 within the 5-bit steps";
    EXPECT_NEAR(out.Direction.x, 1.0f, 1e-6f) << "a direction without x and z packs as angle 0";
    EXPECT_NEAR(out.Direction.z, 0.0f, 1e-6f);
    // A hit without a part still gets one entry, an empty name. The size is asserted first because
    // reading entry 0 of an empty list would be out of bounds.
    ASSERT_EQ(out.HitParts.GetSize(), 1u);
    EXPECT_TRUE(out.HitParts[0].IsEmpty());

    // Player indices 17-31 and types 7-15 fit the bits but no host sends them: the record is dropped whole.
    const struct {
        const char* what;
        std::uint64_t word;
    } malformed[] = {
        {"player 17", (17ull << 7)},
        {"player 31", (31ull << 7) | (2ull << 12)},
        {"type 7", (7ull << 12)},
        {"type 15 with a good player", (15ull << 12) | (3ull << 7) | (50ull << 32)},
    };
    for (const auto& m : malformed) {
        DamageInfo untouched;
        // The outputs start at 77 and 5, so a decoder that writes some fields before it refuses
        // the word is caught.
        untouched.Amount = 77.0f;
        std::uint32_t index = 5;
        EXPECT_FALSE(Robot::UnpackDamage(m.word, nullptr, untouched, index)) << m.what;
        EXPECT_EQ(untouched.Amount, 77.0f) << m.what;
        EXPECT_EQ(index, 5u) << m.what;
        // Player and type both sit in the low 16 bits, so the same malformed values must also be
        // refused as an area word.
        EXPECT_FALSE(Robot::UnpackAreaDamage(static_cast<std::uint16_t>(m.word & 0xFFFF), untouched, index)) << m.what;
    }
}

TEST_F(RobotPackingTest, PartIndicesPastTheVolumesNameNoPart)
{
    // Left as constructed, with no volumes added, so even index 0 is past the end.
    PhysXDamageCollisionComponent volumes;
    EXPECT_EQ(Robot::GetDamagePartIndex(&volumes, String("Head")), Robot::NoPartIndex) << "unknown name";
    EXPECT_EQ(Robot::GetDamagePartIndex(&volumes, String()), Robot::NoPartIndex) << "empty name";
    for (const std::uint32_t index : {0u, 1u, 254u, 255u}) {
        EXPECT_TRUE(Robot::GetDamagePartName(&volumes, index).IsEmpty()) << index;
        EXPECT_TRUE(Robot::GetDamagePartName(nullptr, index).IsEmpty()) << index;
    }
    // A word whose part index is past the robot's volumes unpacks with no part, not a stray name.
    DamageInfo out;
    std::uint32_t player = 0;
    // Part 3, amount 5, player 0 and type 0. Unlike a bad player or type, a bad part index costs
    // only the name and the rest of the hit is kept.
    ASSERT_TRUE(Robot::UnpackDamage((3ull << 56) | (5ull << 32), &volumes, out, player));
    ASSERT_EQ(out.HitParts.GetSize(), 1u);
    EXPECT_TRUE(out.HitParts[0].IsEmpty());
    EXPECT_EQ(out.Amount, 5.0f);
}

TEST_F(RobotPackingTest, AreaWordsAndTheCritScale)
{
    struct Case {
        const char* what;
        // The top of the crit range is maximum / adjustment. With 5 and 2 it is 2.5, so a crit of
        // 1.25 gives 15.5, sends 15 and reads back as about 1.21.
        float adjustment, maximum, crit;
        std::uint32_t wantBits;
        float wantCrit;
    };
    const Case cases[] = {
        {"no crit scale sends 0 and reads 1", 0.0f, 5.0f, 2.5f, 0, 1.0f},
        {"maximum at the tolerance", 1.0f, 1.0e-7f, 2.5f, 0, 1.0f},
        {"below one step", 1.0f, 5.0f, 0.1f, 0, 0.0f},
        {"the top", 1.0f, 5.0f, 5.0f, 31, 5.0f},
        {"adjusted scale", 2.0f, 5.0f, 1.25f, 15, 15.0f / 31.0f * 2.5f},
    };
    for (const Case& c : cases) {
        // Must be set before packing and left alone until unpacking: the word holds only a step
        // count, which means nothing without the same scale.
        Robot::SetCritScaleSettings(c.adjustment, c.maximum);
        const std::uint16_t area = Robot::PackAreaDamage(c.crit, true, true, 12, DamageType_Explosive);
        EXPECT_EQ(area & 0x1Fu, c.wantBits) << c.what;
        // With the 5 crit bits shifted out, stuns is bit 0, the crit flag bit 1, the player starts
        // at bit 2 and the type at bit 7: 1 + 2 + 48 + 512 = 563.
        EXPECT_EQ(area >> 5, (1u) | (1u << 1) | (12u << 2) | (4u << 7)) << c.what;
        DamageInfo out;
        std::uint32_t player = 0;
        ASSERT_TRUE(Robot::UnpackAreaDamage(area, out, player)) << c.what;
        // Step 0 reads two ways. With a working scale it is a multiplier of 0, as for 0.1, which
        // is under one step; with no usable scale it reads as the neutral 1.
        EXPECT_NEAR(out.CritMultiplier, c.wantCrit, 1e-5f) << c.what;
        EXPECT_EQ(player, 12u);
        EXPECT_EQ(out.Type, DamageType_Explosive);
        // The damage word carries the same 16 bits.
        const std::uint64_t word = Robot::PackDamage(c.crit, true, true, 12, DamageType_Explosive, Vector3D(), 0.0f,
                                                     String(), nullptr);
        EXPECT_EQ(word & 0xFFFFu, area) << c.what;
    }
}

// Summaries of the pending hits for each peer.

constexpr Net::NetworkGuid HostMachine{100};
constexpr Net::NetworkGuid FirstRemote{200};
constexpr Net::NetworkGuid SecondRemote{300};

// Session 0 plays on the host, 1 and 2 on the first remote machine, 3 on the second.
Net::NetworkGuid MachineOf(const std::uint32_t index)
{
    switch (index) {
    case 0:
        return HostMachine;
    case 1:
    case 2:
        return FirstRemote;
    case 3:
        return SecondRemote;
    // Indices outside the four sessions belong to no machine.
    default:
        return Net::UnassignedNetworkGuid;
    }
}

// Builds a record whose hits differ in position only along x, which keeps the expected means easy
// to work out. The crit flag follows from a multiplier above 1.
Robot::PendingDamage Hit(const std::uint32_t damager, const std::int32_t type, const float amount, const float x,
                         const float crit = 0.0f, const char* const part = nullptr)
{
    Robot::PendingDamage record;
    record.damager = damager;
    record.damage.Type = type;
    record.damage.Amount = amount;
    record.damage.HitPosition = Vector3D(x, 0.0f, 10.0f);
    record.damage.Direction = Vector3D(1.0f, 0.0f, 0.0f);
    record.damage.CritMultiplier = crit;
    record.damage.IsCrit = crit > 1.0f;
    record.damage.Stuns = false;
    // Without a part the list stays empty, so the summary has to skip such records when it looks
    // for a name.
    if (part)
        record.damage.HitParts.PushBack(String(part));
    return record;
}

TEST(RobotDamageSummaryTest, EachPeerHearsItsOwnPlayersHitsApartFromTheRest)
{
    // Three rounds from a remote player, two from the host's player, in one update.
    const Robot::PendingDamage pending[] = {
        Hit(1, DamageType_Projectile, 10.0f, 0.0f), Hit(0, DamageType_Projectile, 4.0f, 100.0f),
        Hit(2, DamageType_Slide, 20.0f, 30.0f, 0.0f, "Leg"), Hit(0, DamageType_Projectile, 6.0f, 200.0f, 2.5f),
        Hit(1, DamageType_Projectile, 30.0f, 60.0f, 0.0f, "Head"),
    };
    const Net::NetworkGuid machines[] = {FirstRemote, SecondRemote};
    Vector<Robot::PeerDamageSummaries, MemoryBudgets::Game> out;
    // Fills one entry per machine, in the order of the machines array. A record goes to a peer's
    // own half when MachineOf maps its damager to that machine, and otherwise to the others half,
    // so the two counts add up to 5 for each peer.
    Robot::SummarizeDamage(pending, 5, machines, 2, &MachineOf, out);
    ASSERT_EQ(out.GetSize(), 2u);

    const Robot::DamageSummary& own = out[0].own;
    // Sessions 1 and 2 share this machine, so the hits of both players merge: 10 + 20 + 30 = 60.
    EXPECT_EQ(own.count, 3u);
    EXPECT_FLOAT_EQ(own.total, 60.0f);
    EXPECT_FLOAT_EQ(own.hitPosition.x, 30.0f) << "the mean of 0, 30 and 60";
    EXPECT_EQ(own.type, DamageType_Slide) << "a slide among projectiles names the batch";
    EXPECT_EQ(own.playerIndex, 1u) << "the damager of the peer's last record";
    EXPECT_EQ(own.partName, String("Leg")) << "the first record with a part";
    // The records carry a multiplier of 0, yet the summary reports the neutral 1.
    EXPECT_FLOAT_EQ(own.critMultiplier, 1.0f);
    EXPECT_FALSE(own.crit);

    const Robot::DamageSummary& hostHits = out[0].others;
    EXPECT_EQ(hostHits.count, 2u);
    EXPECT_FLOAT_EQ(hostHits.total, 10.0f);
    EXPECT_FLOAT_EQ(hostHits.hitPosition.x, 150.0f);
    // This half can mix hits from several players, so it names none.
    EXPECT_EQ(hostHits.playerIndex, Robot::NoDamager);
    // One crit among plain hits is enough to mark the whole batch and give it the multiplier.
    EXPECT_FLOAT_EQ(hostHits.critMultiplier, 2.5f);
    EXPECT_TRUE(hostHits.crit);

    EXPECT_EQ(out[1].own.count, 0u) << "the second peer's player dealt nothing";
    EXPECT_EQ(out[1].others.count, 5u);
    EXPECT_FLOAT_EQ(out[1].others.total, 70.0f);
    EXPECT_EQ(out[1].others.partName, String("Leg"));
}

// None does not claim the batch, so the next real type does. After that an ordinary type stays
// unless a slide or body slam arrives; a slam also replaces a slide, and a later melee hit does
// not displace it.
TEST(RobotDamageSummaryTest, TheBatchTypeFollowsTheFirstHitUnlessASlideOrSlamComes)
{
    const struct {
        std::int32_t types[3];
        // The second case adds only two hits; its third type is filler to complete the array.
        std::uint32_t count;
        std::int32_t want;
    } cases[] = {
        {{DamageType_Projectile, DamageType_Slide, DamageType_Projectile}, 3, DamageType_Slide},
        {{DamageType_Projectile, DamageType_Explosive, DamageType_None}, 2, DamageType_Projectile},
        {{DamageType_None, DamageType_Melee, DamageType_Explosive}, 3, DamageType_Melee},
        {{DamageType_Slide, DamageType_BodySlam, DamageType_Melee}, 3, DamageType_BodySlam},
    };
    for (const auto& c : cases) {
        Robot::DamageSummary summary;
        for (std::uint32_t i = 0; i < c.count; ++i) {
            DamageInfo damage;
            damage.Type = c.types[i];
            summary.Add(damage);
        }
        EXPECT_EQ(summary.type, c.want);
    }
}

// Intake on the host (offline: this machine decides).

class TestPlayer final : public PlayerCharacter {
public:
    // Local to this machine but in no session: the session index is -1 and the machine guid
    // unassigned. Its hits therefore show damage numbers here, while their pending records name no
    // damager.
    explicit TestPlayer(std::uint32_t level) : m_level(level) {}
    std::int32_t GetPlayerID() const override { return 0; }
    std::uint32_t GetSessionSlot() const override { return 0; }
    Net::NetworkGuid GetOwnerMachineGUID() const override { return Net::UnassignedNetworkGuid; }
    Vector3D GetAimCursorPosition() const override { return Vector3D(); }
    float GetAimCursorBlend() const override { return 0.0f; }
    std::int32_t GetSessionPlayerIndex() const override { return -1; }
    std::uint32_t GetPlayerLevel() const override { return m_level; }
    void AddKillTally(std::uint32_t id) override { m_lastTally = id; }
    bool IsLocalPlayer() const override { return true; }
    // Public so that a table of cases can change the level between hits on the same player.
    std::uint32_t m_level;
    // Stays 0 until a kill is tallied, so tests must use tally ids other than 0.
    std::uint32_t m_lastTally = 0;
};

class RobotIntakeTest : public SettingsTest::ConfigFolderTest {
protected:
    // Order matters: the base fixture comes before the config file is written, the file before it
    // is loaded, and the handle table before the first object is made.
    void SetUp() override
    {
        ConfigFolderTest::SetUp();
        ASSERT_TRUE(HandleTable::Create());
        // These numbers set the level scaling: five levels of difference change a hit by half, and
        // smaller gaps by a proportional share.
        WriteConfigFile("PlayerWeaponGlobals.csv", "Name,Value\nmaxdamageleveldiff,5\ndamageleveldiffmultiplier,0.5\n");
        ASSERT_TRUE(LoadWeaponGlobals(FilePath::CreateConfigFilePath(String("PlayerWeaponGlobals.csv"))));
        m_robotObject = MakeObject(ObjectType_Robot);
        m_robot = new (MemoryBudgets::Game) GroundRobot();
        m_robotObject->SetGameComponent(m_robot);
        m_robot->SetMaxHealth(1000.0f);
        m_robot->SetHealth(1000.0f);
    }
    void TearDown() override
    {
        ResetWeaponGlobals();
        // Objects local to a test body are already destroyed by now, so once this one is released
        // the handle table can go.
        m_robotObject.reset();
        HandleTable::Destroy();
        ConfigFolderTest::TearDown();
    }
    static std::unique_ptr<Object> MakeObject(const ObjectType type)
    {
        auto object = std::make_unique<Object>();
        object->SetObjectType(type);
        return object;
    }
    // Returns the health lost, which is the damage after filtering and scaling; 0 means the hit
    // was refused. Taking the difference lets cases run one after another without healing the
    // robot.
    float Deal(Character* source, const float amount, const std::int32_t type = DamageType_Projectile,
               const bool self = false)
    {
        const float before = m_robot->GetHealth();
        DamageInfo damage;
        damage.Source = source;
        damage.Amount = amount;
        damage.Type = type;
        damage.IsSelfDamage = self;
        m_robot->TakeDamage(damage);
        return before - m_robot->GetHealth();
    }

    std::unique_ptr<Object> m_robotObject;
    // Not deleted here; it is reached through m_robotObject and must not be used once that is
    // reset.
    GroundRobot* m_robot = nullptr;
};

TEST_F(RobotIntakeTest, FiltersAndLevelScaling)
{
    auto otherRobotObject = MakeObject(ObjectType_Robot);
    auto* const otherRobot = new (MemoryBudgets::Game) GroundRobot();
    otherRobotObject->SetGameComponent(otherRobot);
    // The tank and the loose hazard are GroundRobots like the other robot. What sets them apart is
    // the object type, and between the two of them only the hazard registration below.
    auto tankObject = MakeObject(ObjectType_DamageableGeometry);
    auto* const tank = new (MemoryBudgets::Game) GroundRobot();
    tankObject->SetGameComponent(tank);
    auto looseHazardObject = MakeObject(ObjectType_DamageableGeometry);
    auto* const looseHazard = new (MemoryBudgets::Game) GroundRobot();
    looseHazardObject->SetGameComponent(looseHazard);
    Robot::SetHazardAttachedToRobot(tankObject->GetHandle(), true);

    auto playerObject = MakeObject(ObjectType_Player);
    auto* const player = new (MemoryBudgets::Game) TestPlayer(3);
    playerObject->SetGameComponent(player);
    m_robot->SetLevel(1);

    struct Case {
        const char* what;
        bool fromRobots;
        Character* source;
        float amount;
        bool self;
        std::uint32_t playerLevel;
        // Player hits scale by 1 + levels above / 5 * 0.5. Level 3 against 1 gives 1.2, so 20
        // becomes 24. Level 1 against 6 gives 0.5, so 1.5 becomes 0.75 and is raised to 1.
        float want;
    };
    const Case cases[] = {
        {"another robot", false, otherRobot, 20.0f, false, 3, 0.0f},
        {"a robot's fuel tank", false, tank, 20.0f, false, 3, 0.0f},
        {"a level hazard", false, looseHazard, 20.0f, false, 3, 20.0f},
        {"its own explosion", false, m_robot, 20.0f, true, 3, 20.0f},
        {"another robot, taken", true, otherRobot, 20.0f, false, 3, 20.0f},
        {"a player two levels above", false, player, 20.0f, false, 3, 24.0f},
        {"a player at the robot's level", false, player, 20.0f, false, 1, 20.0f},
        {"a player far below never deals less than 1", false, player, 1.5f, false, 1, 1.0f},
        {"a zero hit stays zero", false, player, 0.0f, false, 3, 0.0f},
        {"no source", false, nullptr, 7.0f, false, 3, 7.0f},
    };
    for (const Case& c : cases) {
        m_robot->SetTakesDamageFromRobots(c.fromRobots);
        player->m_level = c.playerLevel;
        // The robot's level hangs on the words "far below" in the row's text. Rewording that row
        // would leave the robot at level 1, where the hit would cost 1.5 and not 1.
        m_robot->SetLevel(std::string(c.what).find("far below") != std::string::npos ? 6 : 1);
        EXPECT_NEAR(Deal(c.source, c.amount, DamageType_Projectile, c.self), c.want, 1e-4f) << c.what;
    }
    // The last row left the robot refusing damage from robots, so the full 5 points that follow
    // come from the removed registration alone.
    Robot::SetHazardAttachedToRobot(tankObject->GetHandle(), false);
    EXPECT_NEAR(Deal(tank, 5.0f), 5.0f, 1e-4f) << "a tank no robot carries is a level hazard";
}

TEST_F(RobotIntakeTest, ThrownRobotsTakeOnlyWorldDamageAndRefusedKnockbackStillHurts)
{
    m_robot->SetBeingThrown(true);
    EXPECT_EQ(Deal(nullptr, 10.0f, DamageType_Projectile), 0.0f);
    EXPECT_EQ(Deal(nullptr, 10.0f, DamageType_World), 10.0f);
    m_robot->SetBeingThrown(false);

    m_robot->SetCanBeKnockedBackFromSlide(false);
    DamageInfo slide;
    slide.Type = DamageType_Slide;
    slide.Amount = 15.0f;
    slide.ApplyKnockback = true;
    slide.Knockback = Vector3D(300.0f, 0.0f, 200.0f);
    slide.SlowdownSpeedModifier = 0.5f;
    slide.SlowdownDuration = 2.0f;
    m_robot->TakeDamage(slide);
    // 1000 - 10 from the world hit - 15 from the slide; the refused projectile cost nothing.
    EXPECT_FLOAT_EQ(m_robot->GetHealth(), 975.0f);
    EXPECT_FALSE(m_robot->HasPendingDamageAcceleration()) << "the slide's push is refused";
    // Refusing the push drops only the knockback; the slide's damage and slowdown still apply.
    EXPECT_EQ(m_robot->GetSpeedModifierRequests(), 1u);
    EXPECT_FLOAT_EQ(m_robot->GetLastSpeedModifier(), 0.5f);
    EXPECT_EQ(m_robot->GetPendingDamageCount(), 2u) << "every hit that got through waits for the flush";

    DamageInfo melee = slide;
    // The copy keeps the same knockback, showing that the setting holds back slides and not pushes
    // in general.
    melee.Type = DamageType_Melee;
    melee.SlowdownSpeedModifier = 0.0f;
    m_robot->TakeDamage(melee);
    EXPECT_TRUE(m_robot->HasPendingDamageAcceleration());
    EXPECT_EQ(m_robot->GetSpeedModifierRequests(), 1u) << "no slowdown without a modifier";

    // A burst past what one update keeps goes out early instead of piling up.
    for (int hit = 0; hit < 300; ++hit)
        m_robot->TakeDamage(melee);
    EXPECT_LE(m_robot->GetPendingDamageCount(), 128u);
    EXPECT_GT(m_robot->GetPendingDamageCount(), 0u);

    // Without peers the flush just drops the records.
    m_robot->FlushDamageToClients();
    EXPECT_EQ(m_robot->GetPendingDamageCount(), 0u);
    EXPECT_EQ(m_robot->GetDamageMessagesSent(), 0u);
}

TEST_F(RobotIntakeTest, RecordsForgetTheirAttackerAndAreaHitsAreNotBatched)
{
    auto playerObject = MakeObject(ObjectType_Player);
    auto* const player = new (MemoryBudgets::Game) TestPlayer(1);
    playerObject->SetGameComponent(player);
    DamageInfo hit;
    hit.Source = player;
    hit.SourceObject = playerObject.get();
    hit.Amount = 5.0f;
    hit.Type = DamageType_Projectile;
    m_robot->TakeDamage(hit);
    ASSERT_EQ(m_robot->GetPendingDamageCount(), 1u);
    // A record waits for the flush after TakeDamage has returned, so a pointer kept in it could
    // outlive the attacker.
    EXPECT_EQ(m_robot->GetPendingDamage()[0].damage.Source, nullptr);
    EXPECT_EQ(m_robot->GetPendingDamage()[0].damage.SourceObject, nullptr);
    EXPECT_EQ(m_robot->GetPendingDamage()[0].damager, Robot::NoDamager) << "no session record";
    EXPECT_EQ(m_robot->GetDamageNumberCount(), 1u) << "a hit of this machine's player";

    hit.IsAreaEffect = true;
    m_robot->TakeDamage(hit);
    // The area hit still costs its 5 points, giving 990, but adds no record to the batch.
    EXPECT_EQ(m_robot->GetPendingDamageCount(), 1u);
    EXPECT_FLOAT_EQ(m_robot->GetHealth(), 990.0f);
}

TEST_F(RobotIntakeTest, TheKillingHitTalliesForThePlayerAndSelfDamageCreditsNoKiller)
{
    auto playerObject = MakeObject(ObjectType_Player);
    auto* const player = new (MemoryBudgets::Game) TestPlayer(1);
    playerObject->SetGameComponent(player);
    m_robot->SetHealth(5.0f);
    DamageInfo blow;
    blow.Source = m_robot;
    blow.IsSelfDamage = true;
    blow.Amount = 50.0f;
    // Any id other than 0 would do. The robot is its own source here, so the player's last tally
    // must keep its initial 0.
    blow.KillTallyId = 4;
    m_robot->TakeDamage(blow);
    EXPECT_TRUE(m_robot->IsDead());
    EXPECT_TRUE(m_robot->HasDied());
    EXPECT_EQ(player->m_lastTally, 0u);
    EXPECT_EQ(m_robot->GetPendingDamageCount(), 0u) << "the death flushes the last hits";
}

TEST_F(RobotIntakeTest, CallsThatDoNotComeFromTheHostAreRefused)
{
    struct Call {
        const char* what;
        // Each entry calls a client-side function directly, with no host as the sender.
        std::function<void(Robot&)> call;
    };
    const Call calls[] = {
        {"damage batch", [](Robot& r) { r.ClientTakeDamage_Damager(Vector3D(), 5ull << 32); }},
        {"others' batch", [](Robot& r) { r.ClientTakeDamage_NonDamager(5ull << 32); }},
        {"area hit", [](Robot& r) { r.ClientTakeAreaOfEffectDamage(5.0f, 0); }},
        {"nut drop", [](Robot& r) { r.ClientDropNuts(Robot::PackNutDrop(400, 10)); }},
        {"death", [](Robot& r) { r.ClientDiedDropNuts(0); }},
        {"removal", [](Robot& r) { r.ClientDestroyOwnerNoDeathEffects(); }},
    };
    std::uint32_t refused = 0;
    for (const Call& c : calls) {
        c.call(*m_robot);
        // Expects exactly one more refusal per call, 1 up to 6, so a call that gets through or
        // counts twice fails on its own row.
        EXPECT_EQ(m_robot->GetRefusedCallCount(), ++refused) << c.what;
    }
    // Each of these values would move if a refused call still had its effect: the death, the nut
    // pickups, the damage numbers and the health.
    EXPECT_FALSE(m_robot->HasDied());
    EXPECT_EQ(m_robot->GetNutPickupsMade(), 0u);
    EXPECT_EQ(m_robot->GetDamageNumberCount(), 0u);
    EXPECT_FLOAT_EQ(m_robot->GetHealth(), 1000.0f);
}

} // namespace
} // namespace Kestrum::Test
