#include "core/objects/Object.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/characters/Character.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/weapons/Projectile.h"
#include "game/settings/AreaOfEffectDamageSettings.h"
#include "game/settings/LevelSettings.h"
#include "tests/game/GameTestSupport.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Kestrum::Test {
namespace {

// A projectile that counts the area hits it was told of.
class AreaRecordingProjectile : public Projectile {
public:
    AreaRecordingProjectile() : Projectile(nullptr, nullptr, Vector2D(), Vector2D()) {}
    void TakeDamage(const DamageInfo& info) override { hits.push_back(info); }
    std::vector<DamageInfo> hits;
};

// A character that keeps the damage the records it was handed carried (the Van itself costs no health).
class DamageRecordingCharacter : public Character {
public:
    using Character::TakeDamage;
    void TakeDamage(const DamageInfo& info) override
    {
        taken += info.Amount;
        Character::TakeDamage(info);
    }
    float taken = 0.0f;
};

constexpr std::uint16_t AreaTestGroup = 20;
constexpr std::uint32_t AreaTestMask = 1u << AreaTestGroup;
// Far from the sample level's own geometry, which the mask leaves out anyway.
const Vector3D AreaCentre(0.0f, 0.0f, 3000.0f);

// The game on the sample content with objects placed around a centre, each with a small box in its own
// collision group; the area effect runs through the game's application and physics scene.
class CorvaneAreaEffectTest : public SampleGameTest {
protected:
    CorvaneAreaEffectTest() : SampleGameTest("game-area-effect") {}

    // Kinematic unless it is to be pushed.
    Object& Place(const Vector3D& offset, const ObjectType type, const bool dynamic = false)
    {
        Object& object = *GetScene().CreateObject(String("AreaTarget"));
        object.SetObjectType(type);
        object.SetPosition(AreaCentre + offset);
        PhysXShapeDesc desc;
        desc.kind = PhysXShapeDesc::Box;
        desc.position = AreaCentre + offset;
        desc.halfExtents = Vector3D(1.0f, 1.0f, 1.0f);
        desc.density = 1.0f;
        desc.collisionGroup = AreaTestGroup;
        desc.owner = object.GetHandle();
        PhysXActorComponent* const actor = GetPhysicsScene()->CreateActor(desc);
        if (!dynamic)
            actor->MakeKinematic();
        object.SetPhysXActorComponent(actor);
        return object;
    }

    Character& PlaceCharacter(const Vector3D& offset, const ObjectType type = ObjectType_Robot)
    {
        Object& object = Place(offset, type);
        auto* const character = new DamageRecordingCharacter();
        object.SetGameComponent(character);
        character->SetMaxHealth(1000.0f);
        character->SetHealth(1000.0f);
        return *character;
    }

    static AreaOfEffectDamageSettings Settings(const float inner, const float outer)
    {
        AreaOfEffectDamageSettings settings;
        settings.innerRadius = inner;
        settings.outerRadius = outer;
        settings.damageMin = 10.0f;
        settings.damageMax = 50.0f;
        settings.forceMin = 100.0f;
        settings.forceMax = 1000.0f;
        settings.damageMultiplierRobots = 1.0f;
        settings.damageMultiplierPlayers = 1.0f;
        settings.knockbackMultiplierRobots = 1.0f;
        settings.knockbackMultiplierPlayers = 1.0f;
        return settings;
    }

    std::uint32_t Apply(const AreaOfEffectDamageSettings& settings, Object* fullStrength = nullptr)
    {
        return m_application->ApplyAreaEffect(nullptr, nullptr, AreaCentre, settings, AreaTestMask, found, fullStrength, 4,
                                              1.0f);
    }

    static float Damage(const Character& character)
    {
        return static_cast<const DamageRecordingCharacter&>(character).taken;
    }

    CorvaneGameApp::AreaEffectHits found;
};

TEST_F(CorvaneAreaEffectTest, DamageFallsOffBetweenTheRadiiAndStopsPastTheOuterOne)
{
    struct Case {
        float inner;
        float outer;
        float distance;
        float damage; // < 0: not reached
    };
    const Case cases[] = {
        {100.0f, 300.0f, 0.0f, 50.0f},   // inside the inner radius: full
        {100.0f, 300.0f, 50.0f, 50.0f},
        {100.0f, 300.0f, 100.0f, 50.0f}, // at the inner radius: full
        {100.0f, 300.0f, 200.0f, 30.0f}, // half way
        {100.0f, 300.0f, 300.0f, 10.0f}, // at the outer radius: the minimum
        {100.0f, 300.0f, 400.0f, -1.0f}, // past it
        {200.0f, 200.0f, 0.0f, 50.0f},   // equal radii: the maximum everywhere in range
        {200.0f, 200.0f, 150.0f, 50.0f},
        {200.0f, 200.0f, 200.0f, 50.0f},
    };
    for (const Case& test : cases) {
        Character& character = PlaceCharacter(Vector3D(test.distance, 0.0f, 0.0f));
        const std::uint32_t count = Apply(Settings(test.inner, test.outer));
        const float expected = test.damage < 0.0f ? 0.0f : test.damage;
        EXPECT_NEAR(Damage(character), expected, 0.01f) << test.inner << "/" << test.outer << " at " << test.distance;
        EXPECT_EQ(count, test.damage < 0.0f ? 0u : 1u) << test.distance;
        Object* object = character.GetOwner();
        GetScene().DestroyObject(object);
        GetScene().Flush(false);
    }
}

TEST_F(CorvaneAreaEffectTest, PickupsAreSkippedProjectilesToldCratesPushedAndTheFullStrengthObjectTakesTheMaximum)
{
    Character& robot = PlaceCharacter(Vector3D(250.0f, 0.0f, 0.0f));
    Character& carrier = PlaceCharacter(Vector3D(-250.0f, 0.0f, 0.0f));
    Character& pickup = PlaceCharacter(Vector3D(0.0f, 0.0f, 10.0f), ObjectType_Pickup);
    Object& shell = Place(Vector3D(0.0f, 0.0f, -150.0f), ObjectType_Projectile);
    auto* const projectile = new AreaRecordingProjectile();
    shell.SetGameComponent(projectile);
    Object& crate = Place(Vector3D(150.0f, 0.0f, 0.0f), ObjectType_DynamicWorldGeometry, true);

    EXPECT_EQ(Apply(Settings(100.0f, 300.0f), carrier.GetOwner()), 5u);
    EXPECT_NEAR(Damage(robot), 20.0f, 0.01f);
    EXPECT_NEAR(Damage(carrier), 50.0f, 0.01f) << "full strength whatever the distance";
    EXPECT_EQ(Damage(pickup), 0.0f);
    ASSERT_EQ(projectile->hits.size(), 1u);
    EXPECT_NEAR(projectile->hits[0].Amount, 40.0f, 0.01f);
    EXPECT_TRUE(projectile->hits[0].IsAreaEffect);
    EXPECT_EQ(projectile->hits[0].Type, 4);
    EXPECT_NEAR(projectile->hits[0].Direction.z, -1.0f, 1e-5f);
    EXPECT_NEAR(projectile->hits[0].Knockback.z, -775.0f, 0.1f);

    // The crate is pushed away from the centre along +x by the frame's physics step.
    m_application->Update(1.0f / 60.0f);
    const auto* const actor = dynamic_cast<PhysXActorComponent*>(crate.GetPhysXActorComponent());
    ASSERT_NE(actor, nullptr);
    EXPECT_GT(actor->GetLinearVelocity().x, 100.0f);
}

// An object at the very centre has no direction from it: its knockback points straight up instead of being
// made of a division by zero.
TEST_F(CorvaneAreaEffectTest, ARobotsExplosionDealsTheRobotsOwnRange)
{
    auto* const exploding = new GroundRobot();
    Object& robotObject = *GetScene().CreateObject(String("Exploding"));
    robotObject.SetGameComponent(exploding);
    const struct {
        float minimum, maximum;
        bool robotSetsRange;
        float want;
    } cases[] = {
        {100.0f, 200.0f, true, 150.0f}, // half way between the radii
        {0.0f, 0.0f, true, 30.0f},      // no range of its own: the settings' range
        // A caller that filled the record's range itself (the fatboy's pound from its melee damage) keeps it.
        {100.0f, 200.0f, false, 30.0f},
    };
    for (const auto& c : cases) {
        exploding->SetExplosionDamageRange(c.minimum, c.maximum);
        Character& victim = PlaceCharacter(Vector3D(200.0f, 0.0f, 0.0f), ObjectType_Player);
        AreaOfEffectDamageSettings settings = Settings(100.0f, 300.0f);
        settings.robotSetsDamageRange = c.robotSetsRange;
        m_application->ApplyAreaEffect(&robotObject, exploding, AreaCentre, settings, AreaTestMask, found, nullptr, 4,
                                       1.0f);
        EXPECT_NEAR(Damage(victim), c.want, 0.01f) << c.maximum;
        Object* object = victim.GetOwner();
        GetScene().DestroyObject(object);
        GetScene().Flush(false);
    }
}

TEST_F(CorvaneAreaEffectTest, KnockbackAtTheCentrePointsStraightUp)
{
    Object& shell = Place(Vector3D::Zero, ObjectType_Projectile);
    auto* const projectile = new AreaRecordingProjectile();
    shell.SetGameComponent(projectile);
    Object& crate = Place(Vector3D::Zero, ObjectType_DynamicWorldGeometry, true);
    AreaOfEffectDamageSettings settings = Settings(100.0f, 300.0f);
    settings.knockBackAddedZDirection = 0.5f;
    EXPECT_EQ(Apply(settings), 2u);
    ASSERT_EQ(projectile->hits.size(), 1u);
    const DamageInfo& hit = projectile->hits[0];
    EXPECT_TRUE(std::isfinite(hit.Knockback.x) && std::isfinite(hit.Knockback.z));
    EXPECT_NEAR(hit.Knockback.x, 0.0f, 1e-4f);
    EXPECT_NEAR(hit.Knockback.z, 1000.0f, 0.01f);
    EXPECT_TRUE(hit.ApplyKnockback);
    EXPECT_NEAR(hit.Direction.z, 1.0f, 1e-6f);

    m_application->Update(1.0f / 60.0f);
    const Vector3D velocity = dynamic_cast<PhysXActorComponent*>(crate.GetPhysXActorComponent())->GetLinearVelocity();
    EXPECT_TRUE(std::isfinite(velocity.x) && std::isfinite(velocity.z));
    EXPECT_NEAR(velocity.x, 0.0f, 1e-3f);
    EXPECT_GT(velocity.z, 500.0f);
}

// In the Van, players take damage as robots do.
TEST_F(CorvaneAreaEffectTest, PlayersInTheVanTakeTheRobotsMultiplier)
{
    ASSERT_TRUE(m_application->IsInVan());
    Character& player = PlaceCharacter(Vector3D(10.0f, 0.0f, 0.0f), ObjectType_Player);
    AreaOfEffectDamageSettings settings = Settings(100.0f, 300.0f);
    settings.damageMultiplierPlayers = 0.5f;
    settings.damageMultiplierRobots = 2.0f;
    Apply(settings);
    EXPECT_NEAR(Damage(player), 100.0f, 0.01f);
}

// The sample's one local player: its own position while alive; dead, it counts only when asked to, and
// otherwise the last stored average stands.
TEST_F(CorvaneAreaEffectTest, TheAveragePlayerPositionCountsTheLivingUnlessAskedOtherwise)
{
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player& player = *Player::GetPlayer(0);
    ASSERT_TRUE(player.IsLocalPlayer());
    player.GetOwner()->SetPosition(Vector3D(123.0f, 0.0f, 45.0f));
    EXPECT_NEAR(m_application->GetAveragePlayerPosition(false).x, 123.0f, 1e-3f);
    player.SetHealth(0.0f);
    EXPECT_NEAR(m_application->GetAveragePlayerPosition(true).x, 123.0f, 1e-3f);
    const Vector3D stored = m_application->GetLastAveragePlayerPosition();
    EXPECT_NEAR(m_application->GetAveragePlayerPosition(false).x, stored.x, 1e-3f);
    EXPECT_NEAR(m_application->GetAveragePlayerPosition(false).z, stored.z, 1e-3f);
}

TEST(CorvaneMissionDropTest, DropsFanOutFromMinusToPlusThirtyDegrees)
{
    struct Case {
        std::uint32_t players;
        std::vector<float> degrees;
    };
    const Case cases[] = {
        {1, {-30.0f}},
        {2, {-30.0f, 30.0f}},
        {3, {-30.0f, 0.0f, 30.0f}},
    };
    constexpr float Speed = 400.0f;
    for (const Case& test : cases) {
        for (std::uint32_t drop = 1; drop <= test.degrees.size(); ++drop) {
            const Vector3D velocity = CorvaneGameApp::GetMissionDropVelocity(Speed, drop, test.players);
            const float radians = test.degrees[drop - 1] * 3.14159265f / 180.0f;
            EXPECT_NEAR(velocity.x, Speed * std::sin(radians), 0.01f) << test.players << " players, drop " << drop;
            EXPECT_NEAR(velocity.z, Speed * std::cos(radians), 0.01f) << test.players << " players, drop " << drop;
            EXPECT_EQ(velocity.y, 0.0f);
        }
    }
}

// The drop call's pickup name becomes a file path on the client: only the pickups the settings loaded are made.
TEST_F(CorvaneAreaEffectTest, ADropNamesOnlyAPickupOfTheLoadedList)
{
    const LevelSettings::NameList& pickups = m_application->GetLevelSettings().GetPickupTypeNames();
    ASSERT_FALSE(pickups.IsEmpty());
    const char* const loaded = pickups[0].CStr();
    const Vector3D velocity(100.0f, 0.0f, 300.0f);

    for (const char* const forged : {"..\\..\\globals", "NoSuchPickup", ""}) {
        m_application->ClientCreateDrop(3000, 3000, forged, "", AreaCentre, velocity, false, 0, 0);
        EXPECT_EQ(m_application->CreatePickup(String(forged), AreaCentre, velocity, 0), nullptr) << forged;
    }
    EXPECT_EQ(m_application->GetRefusedDropCount(), 3u);

    const std::uint32_t live = Object::GetLiveObjectCount();
    m_application->ClientCreateDrop(3000, 3000, loaded, "", AreaCentre, velocity, false, 0, 0);
    EXPECT_EQ(m_application->GetRefusedDropCount(), 3u);
    EXPECT_EQ(Object::GetLiveObjectCount(), live + 1);
    Object* const drop = m_application->CreateDrop(String(loaded), String("Sword"), AreaCentre, velocity, true, 0, 0);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->GetObjectType(), ObjectType_Pickup);
    EXPECT_NEAR(drop->GetPosition().z, AreaCentre.z, 1e-3f);
    // The authority randomises the drop within the given velocity's span and keeps the item drop as loot.
    EXPECT_LE(std::fabs(m_application->GetLastDropVelocity().x), 100.0f);
    EXPECT_GE(m_application->GetLastDropVelocity().z, 0.0f);
    EXPECT_LT(m_application->GetLastDropVelocity().z, 300.0f);
    EXPECT_TRUE(m_application->HasLootRemaining());
    // An item drop without an item is not made.
    EXPECT_EQ(m_application->CreateDrop(String(loaded), String(), AreaCentre, velocity, true, 0, 0), nullptr);
}

} // namespace
} // namespace Kestrum::Test
