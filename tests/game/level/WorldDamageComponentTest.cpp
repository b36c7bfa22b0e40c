#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/settings/IniFile.h"
#include "game/characters/Character.h"
#include "game/characters/DamageInfo.h"
#include "game/level/LevelObjectFactory.h"
#include "game/level/WorldDamageComponent.h"
#include "game/services/GameServices.h"
#include "game/settings/WorldDamageScaleTable.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/WorldGeometryComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// What a hit handed to the character.
struct TakenHit {
    float amount;
    std::int32_t type;
    bool applyKnockback;
    Vector3D knockback;
    Vector3D direction;
    bool forceStun;
    const Character* source;
    const Object* sourceObject;
    Vector3D hitPosition;
};

// A character of either kind that records the hits it takes and then takes them.
template <class Base>
class HitRecordingCharacter : public Base {
public:
    void TakeDamage(const DamageInfo& info) override
    {
        hits.push_back({info.Amount, info.Type, info.ApplyKnockback, info.Knockback, info.Direction, info.ForceStun,
                        info.Source, info.SourceObject, info.HitPosition});
        Base::TakeDamage(info);
    }
    using Base::TakeDamage;

    std::vector<TakenHit> hits;
};
using RecordingPlayer = HitRecordingCharacter<StandInPlayer>;
using RecordingRobot = HitRecordingCharacter<Character>;

// The level as world damage sees it: its settings' scale table and a difficulty rating a test sets.
class RatedLevel final : public QuietLevel {
public:
    std::uint32_t GetDifficultyRating() const override { return rating; }
    std::uint32_t rating = 0;
};

WorldDamageScaleTable ParseScaleTable(const char* const text)
{
    CSVTable parsed;
    CSVFile reader;
    EXPECT_TRUE(reader.ParseText(parsed, text, static_cast<std::uint32_t>(std::strlen(text)), 1, 0, String("scale")));
    WorldDamageScaleTable table;
    table.Load(parsed);
    return table;
}

// A physics scene, the level factory's rows and a level whose world damage scales (1, 1.5, 2) by rating.
class WorldDamageComponentTest : public PhysicsWorldFixture {
protected:
    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        RegisterLevelObjectTypes(nullptr, {});
        m_level.GetLevelSettings().GetWorldDamageScaleTable() = ParseScaleTable("Rating,DamageScale\n0,1\n1,1.5\n2,2\n");
        m_services.level = &m_level;
        GameServices::Set(&m_services);
    }

    void TearDown() override
    {
        GameServices::Set(nullptr);
        objects.clear();
        PhysicsWorldFixture::TearDown();
    }

    // A hazard of the level with the keys; a static box actor (contacts) unless asVolume, where it has only its
    // bounds of 60 x 100 x 80 around its position. Post-loaded.
    Object& MakeHazard(const std::string& keys, const Vector3D& position, const bool asVolume)
    {
        Object& object = MakeObject();
        object.SetName(String("Spikes"));
        object.SetPosition(position);
        object.SetBounds(AABB(Vector3D(-30.0f, -50.0f, -40.0f), Vector3D(30.0f, 50.0f, 40.0f)));
        if (!asVolume)
            object.SetPhysXActorComponent(
                scene->AddActorComponent(StaticBox(position, Vector3D(30.0f, 50.0f, 40.0f), object.GetHandle())));
        IniFile data;
        EXPECT_TRUE(data.ParseText(String(("[Spikes]\nObjectType = WorldDamage\n" + keys).c_str()), String("Spikes"),
                                   false));
        CreateComponentsFromIni(object, data, false);
        if (WorldDamageComponent* const damage = DamageOf(object))
            damage->SetPhysicsScene(scene);
        object.OnPostLoad();
        return object;
    }

    static WorldDamageComponent* DamageOf(const Object& object)
    {
        return dynamic_cast<WorldDamageComponent*>(object.GetComponentByType(ComponentTypes::WorldDamage));
    }

    // A character of the kind standing at the position, with a kinematic body of 20 x 20 x 40 in its kind's
    // group (players' damage volumes 22, robots' boxes 3).
    template <class Target>
    Target& MakeTarget(const bool robot, const Vector3D& position, const bool withBody = true)
    {
        Object& object = MakeObject();
        object.SetObjectType(robot ? ObjectType_Robot : ObjectType_Player);
        object.SetName(String(robot ? "Grunt" : "Hero"));
        object.SetPosition(position);
        auto* const character = new (MemoryBudgets::Game) Target();
        object.SetGameComponent(character);
        character->SetMaxHealth(100.0f);
        character->SetHealth(100.0f);
        if (withBody) {
            PhysXShapeDesc body = Box(position, Vector3D(10.0f, 10.0f, 20.0f), object.GetHandle());
            body.collisionGroup = robot ? 3 : 22;
            if (Physics::Actor* const actor = scene->CreateShapeActor(body))
                actor->RaiseBodyFlag(Physics::BodyFlags::Kinematic);
        }
        return *character;
    }

    // The contact of the hazard's world geometry with the other object.
    static void Touch(Object& hazard, Object* const other)
    {
        auto* const geometry = dynamic_cast<WorldGeometryComponent*>(hazard.GetGameComponent());
        ASSERT_NE(geometry, nullptr) << "a level object without a game component gets world geometry";
        geometry->OnContact(other, "a", "b", 2u, Vector3D(0.0f, 0.0f, 1.0f), Vector3D(), Vector3D());
    }

    RatedLevel m_level;
    GameServices m_services;
};

} // namespace

// The table repeats the last row given for the ratings the file leaves out, holds ratings to 0..100 and scales by
// 1.0 while it has no entries or no rows.
TEST(WorldDamageScaleTableTest, SparseRowsRepeatAndRatingsAreHeld)
{
    const WorldDamageScaleTable table = ParseScaleTable("Rating,DamageScale\n0,1.0\n50,2.0\n70,oops\n");
    EXPECT_EQ(table.GetEntryCount(), 101u);
    const std::pair<std::int32_t, float> cases[] = {{0, 1.0f},   {49, 1.0f},  {50, 2.0f},  {70, 2.0f},
                                                    {100, 2.0f}, {-5, 1.0f},  {250, 2.0f}, {-2147483647 - 1, 1.0f}};
    for (const auto& [rating, scale] : cases)
        EXPECT_EQ(table.GetScale(rating), scale) << rating;
    EXPECT_EQ(table.GetScaleForRating(0xFFFFFFFFu), 2.0f) << "a rating past the signed range is the last entry's";

    const WorldDamageScaleTable late = ParseScaleTable("Rating,DamageScale\n10,3\n");
    EXPECT_EQ(late.GetScale(9), 1.0f) << "1.0 before the first row";
    EXPECT_EQ(late.GetScale(10), 3.0f);

    const WorldDamageScaleTable noRows = ParseScaleTable("Rating,DamageScale\n");
    const WorldDamageScaleTable unloaded;
    for (const std::int32_t rating : {-5, 0, 50, 250}) {
        EXPECT_EQ(noRows.GetScale(rating), 1.0f) << rating;
        EXPECT_EQ(unloaded.GetScale(rating), 1.0f) << rating;
    }
    EXPECT_TRUE(unloaded.IsEmpty());
}

// Through the contacts of the hazard's world geometry: the damage scaled by the rating's factor, the multipliers of
// the character's kind, and the record a hit builds ("World", the hazard as its object, no character source).
TEST_F(WorldDamageComponentTest, ContactsHitWithTheDifficultyAndTheKindsMultipliers)
{
    const struct {
        const char* keys;
        std::uint32_t rating;
        bool robot;
        float amount;
        Vector3D knockback;
        bool forceStun;
    } cases[] = {
        {"Damage = 10\n", 2, false, 20.0f, {}, false},
        {"Damage = 10\n", 7, false, 20.0f, {}, false},
        {"Damage = 10\n", 1, true, 15.0f, {}, false},
        {"Damage = 10\nRobotDamageMultiplier = 0\n", 0, true, 0.0f, {}, false},
        {"Damage = 10\nRobotDamageMultiplier = 0\n", 0, false, 10.0f, {}, false},
        {"Damage = 10\nPlayerDamageMultiplier = 0.5\nDirectedKnockback = 100 0 50\nPlayerKnockbackMultiplier = 2\n", 0,
         false, 5.0f, {200.0f, 0.0f, 100.0f}, false},
        {"DirectedKnockback = 100 0 0\nPlayerKnockbackMultiplier = 3\nRobotKnockbackMultiplier = 0\n", 0, true, 0.0f,
         {}, false},
        {"Damage = 4\nForcePlayerStun = true\n", 0, false, 4.0f, {}, true},
    };
    float x = 0.0f;
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.keys) + (each.robot ? "robot" : "player") + " at rating " +
                     std::to_string(each.rating));
        x += 500.0f;
        m_level.rating = each.rating;
        Object& hazard = MakeHazard(each.keys, Vector3D(x, 0.0f, 0.0f), false);
        ASSERT_NE(DamageOf(hazard), nullptr);
        EXPECT_FALSE(DamageOf(hazard)->IsVolumeMode()) << "a static actor reports contacts";
        const std::vector<TakenHit>* hits = nullptr;
        Object* target = nullptr;
        if (each.robot) {
            RecordingRobot& robot = MakeTarget<RecordingRobot>(true, Vector3D(x, 0.0f, 60.0f), false);
            hits = &robot.hits;
            target = robot.GetOwner();
        } else {
            RecordingPlayer& player = MakeTarget<RecordingPlayer>(false, Vector3D(x, 0.0f, 60.0f), false);
            hits = &player.hits;
            target = player.GetOwner();
        }
        Touch(hazard, target);
        ASSERT_EQ(hits->size(), 1u);
        const TakenHit& hit = hits->front();
        EXPECT_FLOAT_EQ(hit.amount, each.amount);
        EXPECT_EQ(hit.type, DamageType_World);
        EXPECT_EQ(hit.applyKnockback, !each.knockback.IsZero(1e-6f));
        EXPECT_TRUE(hit.knockback.Equals(each.knockback, 1e-3f));
        EXPECT_TRUE(hit.direction.Equals(each.knockback.Normalized(), 1e-5f));
        EXPECT_EQ(hit.forceStun, each.forceStun);
        EXPECT_EQ(hit.source, nullptr) << "world geometry is no character";
        EXPECT_EQ(hit.sourceObject, &hazard);
        EXPECT_TRUE(hit.hitPosition.Equals(target->GetPosition(), 1e-3f));
    }
}

// Only characters are hit. With no damage, no knockback and no robot knockback multiplier the hazard does nothing
// at all; with no damage but the default robot knockback multiplier it still hits (for nothing).
TEST_F(WorldDamageComponentTest, OnlyCharactersAndOnlyAnActiveHazardHit)
{
    Object& inert = MakeHazard("Damage = 0\nRobotKnockbackMultiplier = 0\n", Vector3D(0.0f, 0.0f, 0.0f), false);
    Object& idle = MakeHazard("Damage = 0\n", Vector3D(500.0f, 0.0f, 0.0f), false);
    RecordingRobot& robot = MakeTarget<RecordingRobot>(true, Vector3D(0.0f, 0.0f, 60.0f), false);
    RecordingPlayer& player = MakeTarget<RecordingPlayer>(false, Vector3D(0.0f, 0.0f, 60.0f), false);
    EXPECT_FALSE(DamageOf(inert)->IsActive());
    EXPECT_TRUE(DamageOf(idle)->IsActive());

    Object& crate = MakeObject();
    Object& prop = MakeObject();
    GiveGameComponent(prop);
    for (Object* const other : {robot.GetOwner(), player.GetOwner(), &crate, &prop, static_cast<Object*>(nullptr)})
        Touch(inert, other);
    EXPECT_TRUE(robot.hits.empty());
    EXPECT_TRUE(player.hits.empty());

    for (Object* const other : {robot.GetOwner(), player.GetOwner(), &crate, &prop, static_cast<Object*>(nullptr)})
        Touch(idle, other);
    ASSERT_EQ(robot.hits.size(), 1u);
    ASSERT_EQ(player.hits.size(), 1u);
    EXPECT_EQ(robot.hits[0].amount, 0.0f);
    EXPECT_EQ(player.GetHealth(), 100.0f);
}

// "DirectedKnockback" (0, 0, 500) pushes up; with "TransformKnockbackIntoParentSpace" on a hazard turned upside down
// it pushes down, and its direction turns with it.
TEST_F(WorldDamageComponentTest, KnockbackInParentSpaceTurnsWithTheHazard)
{
    const struct {
        const char* keys;
        float z;
    } cases[] = {
        {"DirectedKnockback = 0 0 500\n", 500.0f},
        {"DirectedKnockback = 0 0 500\nTransformKnockbackIntoParentSpace = true\n", -500.0f},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.keys);
        Object& hazard = MakeHazard(each.keys, Vector3D(), true);
        hazard.SetRotation(Quaternion::CreateFromRotationX(3.14159265f));
        RecordingPlayer& player = MakeTarget<RecordingPlayer>(false, Vector3D(0.0f, 0.0f, -60.0f), false);
        DamageOf(hazard)->OnContact(player.GetOwner(), "a", "b", 2u, Vector3D(), Vector3D(), Vector3D());
        ASSERT_EQ(player.hits.size(), 1u);
        EXPECT_TRUE(player.hits[0].applyKnockback);
        EXPECT_NEAR(player.hits[0].knockback.z, each.z, 1e-2f);
        EXPECT_NEAR(player.hits[0].knockback.x, 0.0f, 1e-2f);
        EXPECT_NEAR(player.hits[0].direction.z, each.z / 500.0f, 1e-4f);
    }
}

// A hazard riding a kinematic platform gets no contacts: it tests its box, which moves with it, on every tick and
// hits each character whose body is inside, never itself (a character owner is the hits' source). A hazard
// without bounds hits no one.
TEST_F(WorldDamageComponentTest, AKinematicHazardHitsWhatItsBoxHoldsOnEveryTick)
{
    Object& owner = MakeObject();
    owner.SetName(String("SawBot"));
    owner.SetObjectType(ObjectType_Robot);
    auto* const sawBot = new (MemoryBudgets::Game) RecordingRobot();
    owner.SetGameComponent(sawBot);
    sawBot->SetMaxHealth(100.0f);
    sawBot->SetHealth(100.0f);
    PhysXShapeDesc platformBody = Box(Vector3D(0.0f, 0.0f, 0.0f), Vector3D(30.0f, 50.0f, 40.0f), owner.GetHandle());
    platformBody.collisionGroup = 3;
    PhysXActorComponent* const platform = scene->CreateActor(platformBody);
    ASSERT_NE(platform, nullptr);
    platform->MakeKinematic();
    owner.SetPhysXActorComponent(platform);
    owner.SetBounds(AABB(Vector3D(-30.0f, -50.0f, -40.0f), Vector3D(30.0f, 50.0f, 40.0f)));
    IniFile data;
    ASSERT_TRUE(data.ParseText(String("[Saw]\nObjectType = WorldDamage\nDamage = 1\n"), String("SawBot"), false));
    CreateComponentsFromIni(owner, data, false);
    WorldDamageComponent* const damage = DamageOf(owner);
    ASSERT_NE(damage, nullptr);
    damage->SetPhysicsScene(scene);
    owner.OnPostLoad();
    ASSERT_TRUE(damage->IsVolumeMode());
    EXPECT_TRUE(damage->NeedsTick());

    RecordingPlayer& inside = MakeTarget<RecordingPlayer>(false, Vector3D(10.0f, 0.0f, 0.0f));
    RecordingRobot& ahead = MakeTarget<RecordingRobot>(true, Vector3D(300.0f, 0.0f, 0.0f));
    RecordingPlayer& bodiless = MakeTarget<RecordingPlayer>(false, Vector3D(0.0f, 0.0f, 0.0f), false);
    for (int tick = 0; tick < 3; ++tick)
        damage->Tick(1.0f / 60.0f);
    EXPECT_EQ(inside.hits.size(), 3u);
    EXPECT_TRUE(ahead.hits.empty());
    EXPECT_TRUE(bodiless.hits.empty()) << "only bodies in the characters' groups are found";
    EXPECT_TRUE(sawBot->hits.empty()) << "not its own owner";
    ASSERT_FALSE(inside.hits.empty());
    EXPECT_EQ(inside.hits[0].source, sawBot);
    EXPECT_EQ(inside.GetHealth(), 97.0f);

    // The platform carries the hazard on to the robot ahead.
    platform->SetPosition(Vector3D(300.0f, 0.0f, 0.0f));
    damage->Tick(1.0f / 60.0f);
    EXPECT_EQ(inside.hits.size(), 3u);
    EXPECT_EQ(ahead.hits.size(), 1u);

    Object& unbounded = MakeObject();
    IniFile same;
    ASSERT_TRUE(same.ParseText(String("[Saw]\nObjectType = WorldDamage\nDamage = 1\n"), String("Unbounded"), false));
    CreateComponentsFromIni(unbounded, same, false);
    DamageOf(unbounded)->SetPhysicsScene(scene);
    unbounded.OnPostLoad();
    EXPECT_TRUE(DamageOf(unbounded)->IsVolumeMode());
    EXPECT_FALSE(DamageOf(unbounded)->GetBox().IsValid());
    DamageOf(unbounded)->Tick(1.0f / 60.0f);
    EXPECT_EQ(inside.hits.size(), 3u);
}

// Values that are not numbers are refused at load and the defaults stay; a copy of a post-loaded hazard scales
// its own damage once.
TEST_F(WorldDamageComponentTest, UnreadableValuesAreRefusedAndCopiesScaleOnce)
{
    m_level.rating = 2;
    testing::internal::CaptureStderr();
    Object& hazard = MakeHazard("Damage = nan\nDirectedKnockback = 0 inf 0\nPlayerDamageMultiplier = inf\n",
                                Vector3D(), true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("\"Damage\" is not a number"), std::string::npos) << log;
    EXPECT_NE(log.find("\"DirectedKnockback\" is not a number"), std::string::npos) << log;
    EXPECT_EQ(DamageOf(hazard)->GetDamage(), 0.0f);
    EXPECT_TRUE(DamageOf(hazard)->GetKnockback().IsZero(1e-6f));

    Object& original = MakeHazard("Damage = 10\n", Vector3D(), true);
    EXPECT_FLOAT_EQ(DamageOf(original)->GetDamage(), 20.0f);
    Object& copy = MakeObject();
    copy.CloneComponentsFrom(original);
    copy.OnPostLoad();
    ASSERT_NE(DamageOf(copy), nullptr);
    EXPECT_FLOAT_EQ(DamageOf(copy)->GetDamage(), 20.0f);
}

} // namespace Kestrum::Test
