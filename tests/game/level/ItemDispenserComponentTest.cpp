/*
 * Checks how a dispenser built from settings text hands out stock, which players it serves and
 * when it goes out of use. A test adds its players, builds a dispenser with Make, uses it and
 * compares the stock, the players' packs and the state of the interaction component beside it. The
 * dispenser reads the world through GameServices, which points at the fixture's level, so the
 * level's player count has to be set before Make or before the player-count event. Most uses call
 * the dispenser directly; one test goes through the button event instead, and the last one puts
 * this machine on the client side of a connection.
 */
#include "core/events/GameEventManager.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/ComponentRoles.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/ItemDispenserComponent.h"
#include "game/level/PlayerInteractionComponent.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "online/NetworkManager.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/level/ScenePlayerSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "world/components/LevelComponentFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A level whose player count a test sets by hand. It feeds the ValidPlayerCounts check only: the
// stock test leaves it at 1 and still expects three times the per-player quantity, which comes
// from the players that exist.
class DispenserLevel final : public QuietLevel {
public:
    std::uint32_t GetPlayerCountForGameplay() const override { return players; }
    std::uint32_t players = 1;
};

// A model as far as hiding goes.
class DispenserLook final : public Component, public IObjectDrawable {
public:
    DispenserLook() : Component(ComponentTypes::Model, String("Look")) {}
    std::int32_t GetRenderRecordCount() const override { return 1; }
    // False tells the caller that there are no bounds; the box passed in is left unwritten.
    bool GetRenderBounds(AABB&) const override { return false; }
    bool IsHidden() const override { return m_hidden; }
    void SetHidden(const bool hidden) override { m_hidden = hidden; }

private:
    bool m_hidden = false;
};

// Dispensers with their interaction component on objects of a scene of their own, offline (this machine decides),
// players beside them (health 100, three health packs at most).
class ItemDispenserTest : public testing::Test, protected ScenePlayers {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenScene());
        GameEventManager& events = *GameEventManager::GetInstance();
        // The event carries one pointer, the object of the pressing player. The type given here
        // has to match the void* that the press test passes to TriggerEvent.
        events.RegisterEvent(String("PlayerInteractEvent"), 1, EventArgumentCode<void*>);
        m_playerCountEvent = events.RegisterEvent(String("PlayerCountForGameplayInitializationUpdated"));
        // GameServices keeps pointers to members of the fixture, so they are valid only while the
        // test object lives; TearDown clears them.
        m_services.level = &level;
        GameServices::Set(&m_services);
    }
    void TearDown() override
    {
        // The scene goes first, so that anything its components do on the way out still finds the
        // services set.
        CloseScene();
        GameServices::Set(nullptr);
    }

    // Made and loaded as the level factory's rows make them, then post-loaded.
    ItemDispenserComponent& Make(const std::string& keys)
    {
        IniFile file;
        // The keys are pasted between two section headers, so the last key line must end in a
        // newline. Without it "Quantity = 5" would become "Quantity = 5[Use]" and the
        // interaction's section would be lost.
        EXPECT_TRUE(file.ParseText(String(("[Dispenser]\n" + keys + "[Use]\nRange = 100\n").c_str()),
                                   String("test"), false));
        // The counter runs through the whole test, so dispensers made in a loop get names of their
        // own: Dispenser1, Dispenser2 and so on.
        Object& object = *scene.CreateObject(String(("Dispenser" + std::to_string(++m_made)).c_str()));
        auto* const dispenser = static_cast<ItemDispenserComponent*>(
            CreateGameLevelComponent<ItemDispenserComponent>(object));
        dispenser->LoadSettings(*file.GetSection(String("Dispenser")));
        // The interaction must be on the object before OnPostLoad, because the player-count check
        // made there may have to switch it off.
        PlayerInteractionComponent::CreateForLevelObject(object)->LoadSettings(*file.GetSection(String("Use")));
        // Something to hide.
        object.SetModelComponent(new (MemoryBudgets::Game) DispenserLook());
        // Starts out visible, so that an object found hidden after OnPostLoad was hidden by the
        // dispenser's own check.
        object.SetHidden(false);
        object.OnPostLoad();
        return *dispenser;
    }
    Player& AddPlayer(const std::int32_t packs)
    {
        // Ten units along x, well inside the Range of 100 that Make gives the interaction.
        Player& player = AddScenePlayer(scene, playerSettings, Vector3D(10.0f, 0.0f, 0.0f), true);
        player.SetHealthPacks(packs);
        return player;
    }
    static bool UseDispenser(ItemDispenserComponent& dispenser, const Player& player)
    {
        // Skips the interaction component, so a refusal seen through this helper is the
        // dispenser's own and not that of a disabled interaction.
        return dispenser.OnPlayerInteract(player.GetOwner()->GetHandle());
    }
    static bool IsInteractionEnabled(const ItemDispenserComponent& dispenser)
    {
        const PlayerInteractionComponent* const interaction = PlayerInteractionComponent::FindOn(*dispenser.GetOwner());
        // An object without an interaction component counts as not enabled.
        return interaction && interaction->IsEnabled();
    }
    void FirePlayerCountEvent() { GameEventManager::GetInstance()->TriggerEvent(m_playerCountEvent); }

    DispenserLevel level;

private:
    GameServices m_services;
    std::int32_t m_playerCountEvent = -1;
    int m_made = 0;
};

// The stock through a row of uses: what each use gives, the players' packs afterwards and the stock left; an empty
// dispenser switches its interaction off.
TEST_F(ItemDispenserTest, StockPerPlayerStockAndOneUsePerPlayer)
{
    struct Use {
        // Index into the packs of the case, which is also the order in which the players were
        // added.
        int player;
        bool given;
        std::int32_t packsAfter;
    };
    struct Case {
        const char* name;
        const char* keys;
        std::vector<std::int32_t> packs;  // one player per entry, all of this machine
        // Read right after loading; -1 stands for an unlimited stock, which uses do not lower.
        std::int32_t stockBefore;
        std::vector<Use> uses;
        std::int32_t stockAfter;
    };
    const std::int32_t most = ItemDispenserComponent::MaxQuantity;
    // A plain refill subtracts what it gave: from 0 packs and a stock of 5 it gives 3 and leaves
    // 2. With one use per player the stock also drops to 0 once the last player has had a turn: 10
    // gives 2 to the first and 2 to the second, yet ends at 0 and not at 6. The unknown type shows
    // the same with nothing given. The ammo row takes 1 from the stock while the health packs stay
    // at 3.
    const Case cases[] = {
        {"no stock keys: unlimited", "DispenserType = HealthPack\n", {0}, -1, {{0, true, 3}, {0, false, 3}}, -1},
        {"full refill of three packs", "DispenserType = HealthPack\nQuantity = 5\n", {0}, 5, {{0, true, 3}}, 2},
        {"a stock of 2 stops the refill at 2", "DispenserType = HealthPack\nQuantity = 2\n", {0}, 2,
         {{0, true, 2}, {0, false, 2}}, 0},
        {"one pack a use", "DispenserType = HealthPack\nQuantity = 5\nRefillCompletely = false\n", {0}, 5,
         {{0, true, 1}, {0, true, 2}}, 3},
        {"full packs take nothing", "DispenserType = HealthPack\nQuantity = 5\n", {3}, 5, {{0, false, 3}}, 5},
        {"type in any letter case", "DispenserType = hEaLtHpAcK\nQuantity = 3\n", {2}, 3, {{0, true, 3}}, 2},
        {"per-player stock 2, three players here: 6, two packs a refill",
         "DispenserType = HealthPack\nPerPlayerQuantity = 2\n", {0, 3, 3}, 6, {{0, true, 2}}, 4},
        {"one use per player: the second player's use empties it",
         "DispenserType = HealthPack\nQuantity = 10\nOneUsePerPlayer = true\n", {1, 1}, 10,
         {{0, true, 3}, {0, false, 3}, {1, true, 3}}, 0},
        {"ammo from a depot nobody knows still counts", "DispenserType = AmmoPack\nAmmoPickupType = Nowhere\n"
         "Quantity = 2\n", {3}, 2, {{0, true, 3}}, 1},
        {"an unknown type gives nothing but records its users",
         "DispenserType = Bandages\nQuantity = 4\nOneUsePerPlayer = true\n", {0, 0}, 4,
         {{0, false, 0}, {1, false, 0}}, 0},
        // Numbers out of range: a negative stock is none (-1 alone is unlimited), a huge one is capped rather than
        // wrapped into a negative, unlimited one.
        {"Quantity -1: unlimited", "DispenserType = HealthPack\nQuantity = -1\n", {0}, -1, {{0, true, 3}}, -1},
        {"Quantity -7: empty", "DispenserType = HealthPack\nQuantity = -7\n", {0}, 0, {{0, false, 0}}, 0},
        {"Quantity far below a long long: empty", "DispenserType = HealthPack\nQuantity = -99999999999999999999\n",
         {0}, 0, {{0, false, 0}}, 0},
        {"PerPlayerQuantity -2: empty", "DispenserType = HealthPack\nPerPlayerQuantity = -2\n", {0}, 0,
         {{0, false, 0}}, 0},
        {"PerPlayerQuantity 4294967295: the largest stock", "DispenserType = HealthPack\n"
         "PerPlayerQuantity = 4294967295\n", {0}, most, {{0, true, 3}}, most - 3},
        {"Quantity 4294967295: the largest stock", "DispenserType = HealthPack\nQuantity = 4294967295\n", {0}, most,
         {{0, true, 3}}, most - 3},
        {"Quantity not a number: the default", "DispenserType = HealthPack\nQuantity = 3 packs\n", {0}, -1,
         {{0, true, 3}}, -1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<Player*> players;
        // Players come before the dispenser, since the per-player stock is worked out from those
        // present when it loads: 2 each for three players makes 6.
        for (const std::int32_t packs : test.packs)
            players.push_back(&AddPlayer(packs));
        ItemDispenserComponent& dispenser = Make(test.keys);
        EXPECT_EQ(dispenser.GetQuantity(), test.stockBefore);
        for (const Use& use : test.uses) {
            EXPECT_EQ(UseDispenser(dispenser, *players[use.player]), use.given) << "player " << use.player;
            EXPECT_EQ(players[use.player]->GetHealthPackCount(), use.packsAfter) << "player " << use.player;
        }
        EXPECT_EQ(dispenser.GetQuantity(), test.stockAfter);
        // Compared with 0 and not with "greater than 0", because the unlimited -1 must keep the
        // interaction on.
        EXPECT_EQ(IsInteractionEnabled(dispenser), test.stockAfter != 0);
        // The next case counts players again for its per-player stock and its one use each, so
        // none may be left over from this one.
        Player::DestroyAll();
    }
}

// "RefillHealth" heals on every use, given something or not; without it the health stays.
TEST_F(ItemDispenserTest, RefillHealthHealsWhetherOrNotAPackWasGiven)
{
    for (const bool refill : {true, false}) {
        SCOPED_TRACE(refill ? "RefillHealth" : "no RefillHealth");
        // Three packs are the most a player holds, so the dispenser has nothing to give and a
        // change in health can come from RefillHealth alone.
        Player& player = AddPlayer(3);
        player.SetHealth(40.0f);
        const std::string keys = std::string("DispenserType = HealthPack\nQuantity = 5\nRefillHealth = ") +
                                 (refill ? "true" : "false") + "\n";
        ItemDispenserComponent& dispenser = Make(keys);
        EXPECT_FALSE(UseDispenser(dispenser, player)) << "full packs: nothing given";
        EXPECT_FLOAT_EQ(player.GetHealth(), refill ? player.GetMaxHealth() : 40.0f);
        EXPECT_EQ(dispenser.GetQuantity(), 5);
        Player::DestroyAll();
    }
}

// A press of the interact button reaches the dispenser through the object's interaction component, which counts
// the use only when something was given.
TEST_F(ItemDispenserTest, ThePressReachesTheDispenserThroughTheInteraction)
{
    // One pack held leaves room for two, exactly the stock. A single press therefore fills the
    // player and empties the dispenser.
    Player& player = AddPlayer(1);
    ItemDispenserComponent& dispenser = Make("DispenserType = HealthPack\nQuantity = 2\n");
    PlayerInteractionComponent& interaction = *PlayerInteractionComponent::FindOn(*dispenser.GetOwner());
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t press = events.FindEvent(String("PlayerInteractEvent"));
    events.TriggerEvent(press, static_cast<void*>(player.GetOwner()));
    EXPECT_EQ(player.GetHealthPackCount(), 3);
    EXPECT_EQ(dispenser.GetQuantity(), 0);
    EXPECT_EQ(interaction.GetInteractionCount(), 1u);
    EXPECT_FALSE(interaction.IsEnabled());
    // Makes room for packs again, so that the second press can fail only because of the dispenser
    // and not because the player is full.
    player.SetHealthPacks(0);
    events.TriggerEvent(press, static_cast<void*>(player.GetOwner()));
    EXPECT_EQ(player.GetHealthPackCount(), 0) << "an empty dispenser takes no press";
}

// A dispenser exists only for the player counts it lists (the count brought into 1-4): for another it is hidden,
// empty and cannot be used from post-load on, and a later count it is meant for does not bring it back. The
// player-count event runs the same check.
TEST_F(ItemDispenserTest, ValidPlayerCountsHideTheDispenserForOtherCounts)
{
    struct Case {
        const char* keys;
        std::uint32_t players;
        bool enabled;
    };
    const Case cases[] = {
        {"ValidPlayerCounts = 3, 4\n", 2, false},
        {"ValidPlayerCounts = 3, 4\n", 3, true},
        {"ValidPlayerCounts = 1\n", 0, true},   // no count yet: one player
        {"ValidPlayerCounts = 4\n", 7, true},   // past four: four
        {"ValidPlayerCounts = 2, 9, x\n", 1, false},
        {"", 3, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.keys) + " with " + std::to_string(test.players));
        // Set before Make, whose OnPostLoad already compares the count with the list.
        level.players = test.players;
        Player& player = AddPlayer(0);
        ItemDispenserComponent& dispenser = Make(std::string("DispenserType = HealthPack\nQuantity = 4\n") + test.keys);
        EXPECT_EQ(dispenser.IsEnabled(), test.enabled);
        EXPECT_EQ(dispenser.GetOwner()->IsHidden(), !test.enabled);
        EXPECT_EQ(IsInteractionEnabled(dispenser), test.enabled);
        // A dispenser left out by the count loses its loaded stock of 4, so its quantity reads 0
        // like that of a used-up one.
        EXPECT_EQ(dispenser.GetQuantity(), test.enabled ? 4 : 0);
        EXPECT_EQ(UseDispenser(dispenser, player), test.enabled);
        Player::DestroyAll();
    }

    level.players = 1;
    // No Quantity key, so the stock is unlimited and only the player count can take this dispenser
    // out of use.
    ItemDispenserComponent& dispenser = Make("DispenserType = HealthPack\nValidPlayerCounts = 1, 2\n");
    ASSERT_TRUE(dispenser.IsListeningForPlayerCount());
    EXPECT_TRUE(dispenser.IsEnabled());
    level.players = 3;
    FirePlayerCountEvent();
    EXPECT_FALSE(dispenser.IsEnabled());
    EXPECT_TRUE(dispenser.GetOwner()->IsHidden());
    // The count 2 is on the list, which makes this the step that tells a lasting removal from a
    // check that simply follows the current count.
    level.players = 2;
    FirePlayerCountEvent();
    EXPECT_FALSE(dispenser.IsEnabled()) << "gone for good";
}

// On a client: nothing is dispensed; the host's stock is taken when it is 0 or more (0 switches the interaction
// off), and a negative one from the wire is refused.
TEST_F(ItemDispenserTest, AClientTakesOnlyTheHostsStockOfZeroOrMore)
{
    LoopbackClient peers;
    // Connected before the dispenser is made and used, so that this machine already counts as a
    // client and leaves the dispensing to the host.
    ASSERT_TRUE(peers.Connect());
    Player& player = AddPlayer(0);
    ItemDispenserComponent& dispenser = Make("DispenserType = HealthPack\nQuantity = 5\n");
    EXPECT_FALSE(UseDispenser(dispenser, player));
    EXPECT_EQ(player.GetHealthPackCount(), 0);

    struct Step {
        std::int32_t received;
        std::int32_t stock;
        bool interaction;
        std::uint32_t refused;
    };
    // The steps run on one dispenser, so the refusals add up and a refused value leaves the stock
    // of the step before: after 3, both negative values still read 3. The lowest 32-bit value is
    // written as a subtraction because 2147483648 does not fit an int.
    const Step steps[] = {{3, 3, true, 0}, {-1, 3, true, 1}, {-2147483647 - 1, 3, true, 2}, {0, 0, false, 2}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.received);
        dispenser.ReceiveQuantity(step.received);
        EXPECT_EQ(dispenser.GetQuantity(), step.stock);
        EXPECT_EQ(IsInteractionEnabled(dispenser), step.interaction);
        EXPECT_EQ(dispenser.GetRefusedQuantityCount(), step.refused);
    }
    // Players and objects go before the connection. The peers are local to this test and would
    // otherwise be gone by the time TearDown closes the scene.
    Player::DestroyAll();
    scene.DestroyAllObjects();
    scene.Flush(true);
    peers.Disconnect();
}

} // namespace
} // namespace Kestrum::Test
