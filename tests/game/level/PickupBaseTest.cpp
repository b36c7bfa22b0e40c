/*
 * Runs pickups through loading, touching, the interact button and a direct collection call, and
 * checks after each whether the pickup's object is pending deletion, which is how both a collected
 * and an unwanted pickup show. The fixture sets up the handle table, the event manager and the
 * services before any object is made, and takes them down after the last one is gone. Pickups are
 * loaded from a small map of keys, and players sit on objects of their own, so a test passes a
 * player's owner or handle to the pickup.
 */
#include "core/events/GameEventManager.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/level/Pickup.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/settings/PlayerSettings.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A level whose player count is a plain field, so that a test can set it before it loads a pickup.
class CountedPlayersLevel final : public QuietLevel {
public:
    std::uint32_t GetPlayerCountForGameplay() const override { return players; }
    std::uint32_t players = 1;
};

// Plain pickups on objects of their own in an offline game (this machine decides), next to players made
// without a level.
class PickupBaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        HandleTable::Create();
        GameEventManager::Create();
        m_services.level = &m_level;
        GameServices::Set(&m_services);
    }
    void TearDown() override
    {
        // Players and objects go while the event manager and the handle table still exist; the
        // table, created first, goes last.
        Player::DestroyAll();
        m_objects.clear();
        GameServices::Set(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    Object& MakeObject()
    {
        m_objects.push_back(std::make_unique<Object>());
        return *m_objects.back();
    }
    Player& AddPlayer(const std::uint32_t slot)
    {
        Player* const player = Player::Create(slot, true);
        EXPECT_NE(player, nullptr);
        player->ApplySettings(m_settings, PlayerSetupContext());
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Player);
        object.SetGameComponent(player);
        return *player;
    }
    // Only the given keys reach the section, so an empty map leaves every setting at its default.
    // The component is attached to its named object before it loads, and the player count must be
    // set before this call, because the pickup may already be pending deletion on return.
    Pickup& AddPickup(const std::map<std::string, std::string>& keys)
    {
        IniSection section(String("Loot"));
        for (const auto& [key, value] : keys)
            section.SetValue(String(key.c_str()), String(value.c_str()));
        auto* const pickup = new (MemoryBudgets::Game) Pickup();
        Object& object = MakeObject();
        object.SetName(String("HealthPack"));
        object.SetGameComponent(pickup);
        pickup->LoadSettings(section);
        pickup->OnPostLoad();
        return *pickup;
    }
    // A pending object is still held by m_objects, so the pickup can be asked after its
    // collection.
    static bool Gone(const Pickup& pickup) { return pickup.GetOwner()->IsPendingDeletion(); }

    PlayerSettings m_settings;
    CountedPlayersLevel m_level;
    GameServices m_services;
    // Held by pointer, so the references handed out by MakeObject stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<Object>> m_objects;
};

TEST_F(PickupBaseTest, APickupStaysOnlyForItsRelevantPlayerCounts)
{
    // With "3, 4" a game of 2 players drops the pickup and one of 3 keeps it. An absent key and
    // one without a number, "three", both keep it for any count tried here.
    const struct {
        const char* relevant;  // null: no key
        std::uint32_t players;
        bool stays;
    } cases[] = {
        {"3, 4", 1, false}, {"3, 4", 2, false}, {"3, 4", 3, true}, {"3, 4", 4, true},
        {nullptr, 1, true}, {nullptr, 4, true}, {"2", 2, true},    {"three", 1, true},
        // No game yet: nothing to judge by.
        {"3, 4", 0, true},
    };
    for (const auto& c : cases) {
        m_level.players = c.players;
        std::map<std::string, std::string> keys;
        // A null leaves the key out altogether, which is not the same as a key with an empty
        // value.
        if (c.relevant)
            keys["RelevantPlayers"] = c.relevant;
        const Pickup& pickup = AddPickup(keys);
        EXPECT_EQ(!Gone(pickup), c.stays) << (c.relevant ? c.relevant : "(absent)") << " with " << c.players;
        EXPECT_EQ(pickup.GetOwner()->GetObjectType(), ObjectType_Pickup);
    }
}

TEST_F(PickupBaseTest, TouchesCollectOnlyWithStartOrTouchFlagsFromALivingPlayer)
{
    // The bits 2, 8 and 256 each collect on their own, while 4 and 16 do not. In 2 | 4 the extra
    // bit does not cancel the accepted one, and a dead player gets nothing even with an accepted
    // bit.
    const struct {
        std::uint32_t flags;
        bool dead;
        bool collects;
    } cases[] = {
        {2u, false, true},   {256u, false, true}, {8u, false, true},   {2u | 4u, false, true},
        {4u, false, false},  {0u, false, false},  {16u, false, false}, {2u, true, false},
    };
    for (const auto& c : cases) {
        Player& player = AddPlayer(0);
        player.SetDead(c.dead);
        Pickup& pickup = AddPickup({});
        testing::internal::CaptureStderr();
        pickup.OnContact(player.GetOwner(), "", "", c.flags, Vector3D(), Vector3D(), Vector3D());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Gone(pickup), c.collects) << c.flags << (c.dead ? " dead" : "");
        // The log line must appear exactly when the pickup is collected, so a refused touch may
        // not report one.
        EXPECT_EQ(log.find("Loot: player 0 collected \"HealthPack\"") != std::string::npos, c.collects) << log;
        // Each case makes its player in slot 0, so the last one is destroyed before the loop goes
        // on.
        Player::DestroyAll();
    }
    // Nobody, or something that is no player, collects nothing.
    Pickup& pickup = AddPickup({});
    pickup.OnContact(nullptr, "", "", 2u, Vector3D(), Vector3D(), Vector3D());
    Object& rock = MakeObject();
    pickup.OnContact(&rock, "", "", 2u, Vector3D(), Vector3D(), Vector3D());
    EXPECT_FALSE(Gone(pickup));
}

TEST_F(PickupBaseTest, AnInteractionPickupIgnoresTouchesAndIsCollectedByTheInteractButton)
{
    Player& player = AddPlayer(0);
    Pickup& pickup = AddPickup({{"RequirePlayerInteractionToPickup", "true"}});
    EXPECT_TRUE(pickup.RequiresInteraction());
    // The group follows the argument and not the pickup's own setting: this interaction pickup
    // returns either one.
    EXPECT_EQ(pickup.GetCollisionGroup(true), Pickup::InteractionGroup);
    EXPECT_EQ(pickup.GetCollisionGroup(false), Pickup::TouchGroup);
    pickup.OnContact(player.GetOwner(), "", "", 2u, Vector3D(), Vector3D(), Vector3D());
    EXPECT_FALSE(Gone(pickup)) << "touches are ignored";
    // The refused attempts come before the accepted one, since that one marks the object for
    // deletion and would hide their result.
    EXPECT_FALSE(pickup.OnPlayerInteract(ObjectHandle())) << "no player";
    player.SetDead(true);
    EXPECT_FALSE(pickup.OnPlayerInteract(player.GetOwner()->GetHandle())) << "a dead player";
    player.SetDead(false);
    EXPECT_TRUE(pickup.OnPlayerInteract(player.GetOwner()->GetHandle()));
    EXPECT_TRUE(Gone(pickup));

    Pickup& touchOnly = AddPickup({});
    EXPECT_FALSE(touchOnly.OnPlayerInteract(player.GetOwner()->GetHandle())) << "a touch pickup ignores the button";
    EXPECT_FALSE(Gone(touchOnly));
}

TEST_F(PickupBaseTest, ACollectionCallNotFromTheHostChangesNothing)
{
    Player& player = AddPlayer(0);
    Pickup& pickup = AddPickup({});
    testing::internal::CaptureStderr();
    // Called directly, without a message from a host. Slot 0 holds a living player, so that
    // refusal is due to the sender and not to the player; 0xFFFF names a slot with no player made
    // for it.
    pickup.ClientOnPickup(0);
    pickup.ClientOnPickup(0xFFFF);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Gone(pickup));
    EXPECT_NE(log.find("Loot: a collection of \"HealthPack\" not sent by the host is refused"), std::string::npos)
        << log;
    (void)player;
}

} // namespace
} // namespace Kestrum::Test
