/*
 * Checks what buff, health and ammo pickups do to players by building both in a physics scene and
 * ticking the pickup by hand. Each pickup is loaded from settings text and given bounds; a Tick
 * then compares these with the players' movement boxes and applies the effect, which the tests
 * read back from the player or from the log. Players live in a process-wide list whose order
 * decides who collects, so tests that run several cases empty it between them. Later tests cover
 * the bounds taken from a physics actor and the creation of the three classes by type name.
 */
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/AmmoPickup.h"
#include "game/level/BuffPickup.h"
#include "game/level/HealthPickup.h"
#include "game/level/LevelObjectFactory.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/settings/PlayerSettings.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Half sizes, measured from the centre: a player centred at z = 20 reaches from z = -10 to z = 50.
const Vector3D PlayerExtents(10.0f, 10.0f, 30.0f);

// Players standing in a physics scene, offline (this process is the host), and pickups made from their data.
class BuffPickupTest : public PhysicsWorldFixture {
protected:
    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        // With 100 health and a ratio of 0.3, one pack restores 30.
        settings.health = 100.0f;
        settings.healthPackRestorationRatio = 0.3f;
        settings.healthPackMaxInventory = 2;
    }
    void TearDown() override
    {
        // The services pointer may refer to a local variable of the test, so it is cleared here.
        // The players go before the base TearDown because their movement components were built on
        // its scene.
        GameServices::Set(nullptr);
        Player::DestroyAll();
        PhysicsWorldFixture::TearDown();
    }

    // A living player whose movement box is centred on the point.
    Player& MakePlayer(const Vector3D& centre)
    {
        // The index is the current player count, so players are numbered from 0 in the order they
        // are made, which is also the order in which a pickup considers them.
        Player* const player = Player::Create(Player::GetPlayerCount(), true);
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Player);
        object.SetGameComponent(player);
        auto* const movement = new CorvaneMovementComponent(*scene, PlayerExtents);
        object.SetMovementComponent(movement);
        movement->SetPosition(centre);
        // Applied once the player has its object and movement component. The tests set a lower
        // health only after this function has returned.
        player->ApplySettings(settings, PlayerSetupContext());
        return *player;
    }

    // The pickup of the data's first section on an object of its own, its bounds those given.
    template <typename PickupClass>
    PickupClass& MakePickup(const std::string& data, const AABB& bounds = AABB(Vector3D(-5.0f, -5.0f, -5.0f),
                                                                              Vector3D(5.0f, 5.0f, 5.0f)))
    {
        IniFile file;
        EXPECT_TRUE(file.ParseText(String(data.c_str()), String("pickup"), false)) << data;
        Object& object = MakeObject();
        auto* const pickup = new PickupClass();
        object.SetGameComponent(pickup);
        // Looks for the section by the name "Pickup". Data without it leaves the component as
        // constructed.
        if (const IniSection* const section = file.GetSection(String("Pickup")))
            pickup->LoadSettings(*section);
        // The default is a box of 10 units a side around the origin, so a player made at the
        // origin stands on the pickup.
        object.SetBounds(bounds);
        return *pickup;
    }

    // The players' buff times, in list order.
    static std::vector<float> BuffTimes(const std::uint32_t type)
    {
        // One entry for each player, so comparing the whole vector also checks the number of
        // players and that nobody else got the buff.
        std::vector<float> times;
        for (std::uint32_t index = 0; index < Player::GetPlayerCount(); ++index)
            times.push_back(Player::GetPlayer(index)->GetBuffTimeLeft(type));
        return times;
    }

    // Used by each MakePlayer call; a test that needs other values changes them before making its
    // players.
    PlayerSettings settings;
};

// The names of "BuffType" compare exactly; a health pickup ignores its buff settings and an ammo pickup never
// reads them.
TEST_F(BuffPickupTest, SettingsFromData)
{
    struct Case {
        const char* name;
        const char* keys;
        std::uint32_t type;
        float duration;
        float amount;
    };
    // Keys that are left out give 0. A name that does not match makes only the type unknown: the
    // duration beside it is still read, as the 4 in the lower-case row shows.
    const Case cases[] = {
        {"Speed", "BuffType=Speed\nBuffDuration=10\nBuffAmount=0.5\n", BuffSpeed, 10.0f, 0.5f},
        {"each name", "BuffType=MeleeCooldownAndEnergy\n", BuffMeleeCooldownAndEnergy, 0.0f, 0.0f},
        {"lower case", "BuffType=speed\nBuffDuration=4\n", BuffPickup::UnknownBuffType, 4.0f, 0.0f},
        {"no keys", "", BuffPickup::UnknownBuffType, 0.0f, 0.0f},
    };
    for (const Case& row : cases) {
        BuffPickup& pickup = MakePickup<BuffPickup>(std::string("[Pickup]\n") + row.keys);
        EXPECT_EQ(pickup.GetBuffType(), row.type) << row.name;
        EXPECT_FLOAT_EQ(pickup.GetBuffDuration(), row.duration) << row.name;
        EXPECT_FLOAT_EQ(pickup.GetBuffAmount(), row.amount) << row.name;
    }

    // Valid buff keys are given on purpose, so that the unknown type and the zeros below can only
    // mean they were not read.
    AmmoPickup& ammo =
        MakePickup<AmmoPickup>("[Pickup]\nBuffType=Speed\nBuffDuration=10\nBuffAmount=1\nAmmoPickupType=SmallAmmo\n");
    EXPECT_EQ(ammo.GetBuffType(), BuffPickup::UnknownBuffType);
    EXPECT_FLOAT_EQ(ammo.GetBuffDuration(), 0.0f);
    EXPECT_FLOAT_EQ(ammo.GetBuffAmount(), 0.0f);
    EXPECT_STREQ(ammo.GetAmmoPickupType().CStr(), "SmallAmmo");

    // Copies keep their class and every field.
    const std::unique_ptr<GameComponent> copy(ammo.CloneGameComponent());
    // The cast tells the classes apart: a clone made as a plain BuffPickup would give null here,
    // although its buff fields would match.
    auto* const ammoCopy = dynamic_cast<AmmoPickup*>(copy.get());
    ASSERT_NE(ammoCopy, nullptr);
    EXPECT_STREQ(ammoCopy->GetAmmoPickupType().CStr(), "SmallAmmo");
    BuffPickup& speed = MakePickup<BuffPickup>("[Pickup]\nBuffType=Speed\nBuffDuration=3\nBuffAmount=2\n");
    const std::unique_ptr<GameComponent> speedCopy(speed.CloneGameComponent());
    auto* const buffCopy = dynamic_cast<BuffPickup*>(speedCopy.get());
    ASSERT_NE(buffCopy, nullptr);
    EXPECT_EQ(buffCopy->GetBuffType(), BuffSpeed);
    EXPECT_FLOAT_EQ(buffCopy->GetBuffDuration(), 3.0f);
    EXPECT_FLOAT_EQ(buffCopy->GetBuffAmount(), 2.0f);
    // There are no fields to compare for this one, only the class.
    const std::unique_ptr<GameComponent> healthCopy(MakePickup<HealthPickup>("[Pickup]\n").CloneGameComponent());
    EXPECT_NE(dynamic_cast<HealthPickup*>(healthCopy.get()), nullptr);
}

// On the host, the first living player in the list whose movement box meets the pickup takes it, and only that
// one.
TEST_F(BuffPickupTest, TheFirstLivingPlayerOnThePickupTakesIt)
{
    // The entries of players and dead belong together by index and must be equally many, and
    // expectedSpeed needs one entry for each player.
    struct Case {
        const char* name;
        const char* buffType;
        std::vector<Vector3D> players;  // movement box centres, in list order
        std::vector<bool> dead;
        AABB bounds;
        std::vector<float> expectedSpeed;  // each player's speed buff time afterwards
    };
    const AABB atOrigin(Vector3D(-5.0f, -5.0f, -5.0f), Vector3D(5.0f, 5.0f, 5.0f));
    // Not centred on the pickup, but the player's box reaches down to z = -10 and so overlaps the
    // pickup's -5 to 5.
    const Vector3D on(0.0f, 0.0f, 20.0f);
    const Vector3D away(500.0f, 0.0f, 0.0f);
    // A taken pickup shows as 8, the BuffDuration used for each row. In the touching row the
    // player's box starts at 15 - 10 = 5, exactly where the pickup ends, so contact without
    // overlap is enough. The last row puts a second key into the buff type text; the line break
    // makes it a setting of its own.
    const Case cases[] = {
        {"one player on it", "Speed", {on}, {false}, atOrigin, {8.0f}},
        {"box edges touching", "Speed", {Vector3D(15.0f, 0.0f, 0.0f)}, {false}, atOrigin, {8.0f}},
        {"a player elsewhere", "Speed", {away}, {false}, atOrigin, {0.0f}},
        {"two on it: the earlier", "Speed", {on, on}, {false, false}, atOrigin, {8.0f, 0.0f}},
        {"the second on it", "Speed", {away, on}, {false, false}, atOrigin, {0.0f, 8.0f}},
        {"a dead player first", "Speed", {on, on}, {true, false}, atOrigin, {0.0f, 8.0f}},
        {"no bounds", "Speed", {on}, {false}, AABB::Empty, {0.0f}},
        {"lower-case name", "speed", {on}, {false}, atOrigin, {0.0f}},
        {"needs the interact button", "Speed\nRequirePlayerInteractionToPickup=true", {on}, {false}, atOrigin, {0.0f}},
    };
    for (const Case& row : cases) {
        // Without this the players of the row before would stay in the list ahead of the new ones,
        // where they could take the pickup and would lengthen the result of BuffTimes.
        Player::DestroyAll();
        for (std::size_t index = 0; index < row.players.size(); ++index) {
            Player& player = MakePlayer(row.players[index]);
            if (row.dead[index])
                player.SetHealth(0.0f);
        }
        BuffPickup& pickup = MakePickup<BuffPickup>(
            std::string("[Pickup]\nBuffType=") + row.buffType + "\nBuffDuration=8\nBuffAmount=0.5\n", row.bounds);
        // A single tick must do the whole pickup. No player is ticked, so the buff time has not
        // begun to run down and can be compared exactly.
        pickup.Tick(0.016f);
        EXPECT_EQ(BuffTimes(BuffSpeed), row.expectedSpeed) << row.name;
        // The other buffs must stay at 0 for everyone, which catches a pickup that gives the right
        // time to the wrong buff.
        for (const std::uint32_t other : {BuffCrit, BuffMeleeDamage, BuffMeleeCooldownAndEnergy})
            EXPECT_EQ(BuffTimes(other), std::vector<float>(row.players.size(), 0.0f)) << row.name << " buff " << other;
    }
}

// A health pickup heals its collector as a pack from the ground, whatever buff its data names, and a dead
// player standing on it gets nothing.
TEST_F(BuffPickupTest, AHealthPickupHealsAndGivesNoBuff)
{
    // Stands on the pickup and comes first in the list, so only being dead keeps this player from
    // collecting.
    Player& dead = MakePlayer(Vector3D());
    dead.SetHealth(0.0f);
    Player& hurt = MakePlayer(Vector3D(500.0f, 0.0f, 0.0f));
    hurt.SetHealth(40.0f);
    // Read beforehand, so the later check does not depend on how many packs a new player carries.
    const std::int32_t packs = hurt.GetHealthPackCount();
    HealthPickup& pickup = MakePickup<HealthPickup>("[Pickup]\nBuffType=Crit\nBuffDuration=10\nBuffAmount=1\n");

    // Nobody can collect in this tick. It must not use the pickup up, since the second tick below
    // relies on it still being there.
    pickup.Tick(0.016f);
    EXPECT_FLOAT_EQ(dead.GetHealth(), 0.0f);
    EXPECT_FLOAT_EQ(hurt.GetHealth(), 40.0f) << "it stands elsewhere";

    static_cast<MovementComponent*>(hurt.GetOwner()->GetMovementComponent())->SetPosition(Vector3D());
    pickup.Tick(0.016f);
    // 40 + 0.3 * 100 = 70.
    EXPECT_FLOAT_EQ(hurt.GetHealth(), 70.0f) << "30% of the maximum";
    EXPECT_EQ(hurt.GetHealthPackCount(), packs) << "the player's own stock is not touched";
    EXPECT_EQ(hurt.GetHealthPacksUsed(), 0u);
    // The data asks for a Crit buff of 10 seconds and amount 1, so a value other than 0 here would
    // mean the buff settings had been applied.
    EXPECT_FLOAT_EQ(hurt.GetBuffTimeLeft(BuffCrit), 0.0f);
    EXPECT_FLOAT_EQ(hurt.GetBuffAmount(BuffCrit), 0.0f);
    EXPECT_FALSE(hurt.HasCritBuff());
}

// An ammo pickup whose type names no depot is still taken and gives nothing; the line says why.
TEST_F(BuffPickupTest, AnAmmoPickupWithoutADepotGivesNothing)
{
    QuietLevel level;
    GameServices services;
    services.level = &level;
    // Two ways of having no depot: a level service that does not provide this one, and no services
    // at all. Both must end in the same log line.
    for (const bool withLevel : {true, false}) {
        GameServices::Set(withLevel ? &services : nullptr);
        // Starts the numbering again, so the new player is 0 in both rounds, as the expected text
        // says.
        Player::DestroyAll();
        Player& player = MakePlayer(Vector3D());
        AmmoPickup& pickup = MakePickup<AmmoPickup>("[Pickup]\nAmmoPickupType=NoSuchDepot\nBuffType=Speed\n");
        // Capturing starts after the setup, so the log holds only what the tick writes. It has to
        // be ended in each round, because gtest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        pickup.Tick(0.016f);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Loot: the ammo pickup type \"NoSuchDepot\" has no depot; player 0 gets no ammunition"),
                  std::string::npos)
            << log;
        // These words belong to the line written when ammunition is given, so they must not
        // appear.
        EXPECT_EQ(log.find("ammunition from"), std::string::npos) << log;
        EXPECT_FLOAT_EQ(player.GetBuffTimeLeft(BuffSpeed), 0.0f);
    }
}

// Made with physics, the pickup's actor joins group 28 and its bounds are the actor's.
TEST_F(BuffPickupTest, PhysicsGroupAndBounds)
{
    // The object's bounds are left empty, which alone would let nobody collect; whatever works
    // below must come from the actor.
    BuffPickup& pickup = MakePickup<BuffPickup>("[Pickup]\nBuffType=Crit\nBuffDuration=5\nBuffAmount=1\n", AABB::Empty);
    Object& object = *pickup.GetOwner();
    PhysXActorComponent* const actor = scene->CreateActor(Box(Vector3D(200.0f, 0.0f, 0.0f), Vector3D(4.0f, 4.0f, 4.0f)));
    ASSERT_NE(actor, nullptr);
    // Attached before InitializePhysics, which is the step expected to give the actor its group.
    object.SetPhysXActorComponent(actor);
    pickup.InitializePhysics(Vector3D(), Vector3D(200.0f, 0.0f, 0.0f));
    EXPECT_EQ(actor->GetCollisionGroup(), BuffPickup::BuffGroup);
    const AABB bounds = pickup.GetPickupBounds();
    // The actor's box has its centre at x = 200 and a half size of 4, so it spans 196 to 204. The
    // tolerance allows for small differences in the bounds that physics reports.
    EXPECT_NEAR(bounds.min.x, 196.0f, 0.1f);
    EXPECT_NEAR(bounds.max.x, 204.0f, 0.1f);

    // The object's own (empty) bounds are not what the host tests while there is an actor.
    Player& player = MakePlayer(Vector3D(200.0f, 0.0f, 0.0f));
    pickup.Tick(0.016f);
    EXPECT_FLOAT_EQ(player.GetBuffTimeLeft(BuffCrit), 5.0f);
}

// The three rows make their own classes as the object's game component, networked in the game component's place
// under a class that the pickup base's remote calls accept.
TEST_F(BuffPickupTest, FactoryRows)
{
    // Must come before the lookups: the type names are checked and created from this registration.
    RegisterLevelObjectTypes(nullptr, {});
    for (const char* const type : {"BuffPickup", "HealthPickup", "AmmoPickup"}) {
        ASSERT_TRUE(IsLevelComponentTypeRegistered(String(type))) << type;
        Object& object = MakeObject();
        Component* const component = CreateComponent(String(type), object);
        ASSERT_NE(component, nullptr) << type;
        EXPECT_EQ(object.GetGameComponent(), component) << type;
        // Comparing two truth values tests both directions: the health class has to appear for its
        // own name and must not appear for the other two. With the next line this leaves
        // "BuffPickup" as neither subclass.
        EXPECT_EQ(std::string(type) == "HealthPickup", dynamic_cast<HealthPickup*>(component) != nullptr) << type;
        EXPECT_EQ(std::string(type) == "AmmoPickup", dynamic_cast<AmmoPickup*>(component) != nullptr) << type;
        EXPECT_NE(dynamic_cast<BuffPickup*>(component), nullptr) << type;
        auto* const online = dynamic_cast<OnlineComponent*>(object.GetOnlineComponent());
        ASSERT_NE(online, nullptr) << type;
        const Net::NetworkIDObject* const place = online->GetNetworkObject(ComponentTypes::Game);
        ASSERT_NE(place, nullptr) << type;
        // An address comparison: the network object must point at this very component and not at
        // its object or at another instance.
        EXPECT_EQ(place->GetParent(), static_cast<void*>(component)) << type;
        EXPECT_TRUE(Net::IsNetworkTypeOrDerived(place->GetParentType(), Net::NetworkTypeTag<Pickup>())) << type;
        // The counterpart to the check above: a type test that accepted everything would pass that
        // one but fail here.
        EXPECT_FALSE(Net::IsNetworkTypeOrDerived(place->GetParentType(), Net::NetworkTypeTag<Player>())) << type;
    }
}

} // namespace
} // namespace Kestrum::Test
