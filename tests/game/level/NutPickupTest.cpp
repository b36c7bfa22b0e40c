/*
 * Checks the nut rules without running a level: how an amount splits into denominations, how the
 * table is loaded, and how a single nut waits, picks a player, flies and pays. The table tests
 * call static functions that read one shared table, so they put the sample values back when they
 * finish. The pickup tests build bare objects, attach players and nuts to them, and drive time by
 * calling Tick with chosen steps. Contacts are made by calling the nut's handler directly, so no
 * physics takes part.
 */
#include "core/events/GameEventManager.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/level/NutPickup.h"
#include "game/player/Player.h"
#include "game/settings/PlayerSettings.h"
#include "tests/game/level/NutTableSupport.h"
#include "world/components/LifetimeComponent.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Turns the table's counts into a vector, the type the expected values have, so that the two can
// be compared and a mismatch printed.
std::vector<std::uint32_t> CountsOf(const NutTable::Counts& counts)
{
    return std::vector<std::uint32_t>(counts.begin(), counts.end());
}

// Builds a full row of counts from the denominations that matter, with 0 for the rest. In the
// sample table {1, 1} and {4, 1} stand for one 2 and one 20, together 22. An index has to be below
// the table's size, as it is not checked.
std::vector<std::uint32_t> Only(std::map<std::uint32_t, std::uint32_t> entries)
{
    std::vector<std::uint32_t> counts(NutTable::DenominationCount, 0u);
    for (const auto& [index, count] : entries)
        counts[index] = count;
    return counts;
}

// The capped row for 27 works out as follows: one each of 1, 2, 5 and 10 makes 18, and 20 no
// longer fits. The remaining 9 is split greedily into 5 + 2 + 2, which gives one 1, three 2s, two
// 5s and one 10.
TEST(NutTableTest, SplitsTakeDenominationsGreedilyAndSkipRefusedOnes)
{
    UseSampleNutTable();
    struct Case {
        const char* what;
        std::uint32_t refused;  // a denomination set to 0 first, or past the table for none
        int split;              // 0 greedy, 1 smallest, 2 capped at 1
        std::uint32_t amount;
        std::vector<std::uint32_t> counts;
    } cases[] = {
        {"27 = 20 + 5 + 2", 99, 0, 27, Only({{1, 1}, {2, 1}, {4, 1}})},
        {"0 makes nothing", 99, 0, 0, Only({})},
        {"the largest takes all it can", 99, 0, 45001, Only({{0, 1}, {11, 1}, {13, 2}})},
        {"smallest: all in ones", 99, 1, 27, Only({{0, 27}})},
        {"capped: one of each from the smallest, the rest greedy", 99, 2, 27, Only({{0, 1}, {1, 3}, {2, 2}, {3, 1}})},
        {"no fives: 27 = 20 + 3 x 2 + 1", 2, 0, 27, Only({{0, 1}, {1, 3}, {4, 1}})},
        {"no ones: smallest in twos, the odd nut dropped", 0, 1, 27, Only({{1, 13}})},
        {"no ones: capped skips them", 0, 2, 3, Only({{1, 1}})},
    };
    for (const Case& c : cases) {
        // The row before may have set a denomination to 0, so each row starts from the full table.
        UseSampleNutTable();
        // Index 99 lies past the table and has to change nothing, because the rows that pass it
        // expect every denomination to be usable.
        NutTable::SetNutPoints(c.refused, 0);
        const NutTable::Counts counts = c.split == 0   ? NutPickup::SplitNuts(c.amount)
                                        : c.split == 1 ? NutPickup::SplitNutsSmallest(c.amount)
                                                       : NutPickup::SplitNutsCapped(c.amount, 1);
        EXPECT_EQ(CountsOf(counts), c.counts) << c.what;
    }
    // With every denomination refused nothing divides by zero and nothing is made.
    NutTable::Reset();
    EXPECT_EQ(CountsOf(NutPickup::SplitNuts(27)), Only({}));
    EXPECT_EQ(CountsOf(NutPickup::SplitNutsSmallest(27)), Only({}));
    EXPECT_EQ(CountsOf(NutPickup::SplitNutsCapped(27, 2)), Only({}));
    // The table outlives this test, and Reset has left it without usable denominations.
    UseSampleNutTable();
}

// The rows cover a fraction (1.9), a negative value at index 5 and a gap at index 7; the other
// denominations are ten times their index. Both bad entries have to be logged and end up as 0,
// which the splits then skip.
TEST(NutTableTest, LoadReadsEachRowOnceAndRefusesMissingOrNonPositiveDenominations)
{
    std::map<std::string, float> rows = {{"NumPlayers_2", 1.5f}, {"Combo_5", 3.0f}, {"MinCorpseNuts", 2.5f},
                                         {"NutPoints_0", 1.9f},  {"NutPoints_5", -3.0f}};
    for (int index = 1; index < 14; ++index) {
        if (index != 5 && index != 7)
            rows["NutPoints_" + std::to_string(index)] = static_cast<float>(index * 10);
    }
    testing::internal::CaptureStderr();
    // Stands in for the settings source: it returns false for an unknown row and leaves the value
    // untouched, which is how a missing row reaches the loader.
    NutTable::Load([&rows](const String& row, float& value) {
        const auto found = rows.find(row.CStr());
        if (found == rows.end())
            return false;
        value = found->second;
        return true;
    });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Loot: nut denomination \"NutPoints_5\" is not above 0"), std::string::npos) << log;
    EXPECT_NE(log.find("Loot: nut denomination \"NutPoints_7\" is missing"), std::string::npos) << log;
    EXPECT_EQ(NutPickup::GetNutPoints(0), 1) << "truncated toward zero";
    EXPECT_EQ(NutPickup::GetNutPoints(5), 0);
    EXPECT_EQ(NutPickup::GetNutPoints(7), 0);
    EXPECT_EQ(NutPickup::GetNutPoints(13), 130);
    EXPECT_EQ(NutPickup::GetNutPoints(14), 0) << "past the table";
    EXPECT_EQ(NutPickup::GetMinCorpseNuts(), 3) << "rounded half up";
    EXPECT_FLOAT_EQ(NutPickup::GetPlayerCountMultiplier(2), 1.5f);
    EXPECT_FLOAT_EQ(NutPickup::GetPlayerCountMultiplier(1), 1.0f) << "a missing row keeps its default";
    EXPECT_FLOAT_EQ(NutPickup::GetComboMultiplier(5), 3.0f);
    EXPECT_FLOAT_EQ(NutPickup::GetComboMultiplier(6), 1.0f);
    // No row names an object, yet index 3 still has a name, and even 0.99 selects its entry 0.
    EXPECT_EQ(NutPickup::GetNutObjectName(3, 0), HString("Nut3"));
    EXPECT_EQ(NutPickup::GetNutObjectIndex(3, 0.99f), 0u);
    // 27 without fives or two-hundreds: 20 + 7 x 1.
    EXPECT_EQ(CountsOf(NutPickup::SplitNuts(27)), Only({{0, 7}, {2, 1}}));
    UseSampleNutTable();
}

// Nut pickups on objects of their own, next to players made without a level.
class NutPickupTest : public testing::Test {
protected:
    // The handle table and the event manager have to exist before any player or object is made. A
    // base range of 250 without a combo bonus fixes who is in reach: the tests put nuts 100 to 200
    // from the players meant to draw them, and one player 2000 away.
    void SetUp() override
    {
        HandleTable::Create();
        GameEventManager::Create();
        UseSampleNutTable();
        m_settings.nutGravityBaseRange = 250.0f;
        m_settings.nutGravityComboBonusRange = 0.0f;
        m_settings.nutGravityVelocity = 1500.0f;
    }
    // Undoes the set-up in reverse, with the players and then the objects removed while the event
    // manager and the handle table still exist.
    void TearDown() override
    {
        Player::DestroyAll();
        m_objects.clear();
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    // The fixture owns the object until TearDown. The returned reference stays valid when the
    // vector grows, since only the pointers move.
    Object& MakeObject(const Vector3D& position)
    {
        m_objects.push_back(std::make_unique<Object>());
        m_objects.back()->SetPosition(position);
        return *m_objects.back();
    }
    Player& AddPlayer(const std::uint32_t slot, const Vector3D& position)
    {
        Player* const player = Player::Create(slot, true);
        // ASSERT_NE would not compile here, because it returns without a value and this method
        // returns a reference.
        EXPECT_NE(player, nullptr);
        player->ApplySettings(m_settings, PlayerSetupContext());
        Object& object = MakeObject(position);
        object.SetObjectType(ObjectType_Player);
        object.SetGameComponent(player);
        return *player;
    }
    // Delay and value are set before the nut is attached to its object. The delay is in seconds,
    // and 0 lets the first Tick draw the nut.
    NutPickup& AddNut(const Vector3D& position, const float delay, const std::int32_t value = 5)
    {
        auto* const nut = new (MemoryBudgets::Game) NutPickup();
        nut->SetActivationDelay(delay);
        nut->SetValue(value);
        MakeObject(position).SetGameComponent(nut);
        return *nut;
    }
    static std::uint32_t Nuts(const Player& player) { return player.GetLevelStats().m_uNutsCollected; }
    // Reports a contact with the player's object straight to the nut, with empty names and zero
    // vectors.
    static void Touch(NutPickup& nut, Player& player)
    {
        nut.OnContact(player.GetOwner(), "", "", 2u, Vector3D(), Vector3D(), Vector3D());
    }

    // Copied to a player's setup through AddPlayer, so a test that wants other values has to
    // change them before adding the player.
    PlayerSettings m_settings;
    std::vector<std::unique_ptr<Object>> m_objects;
};

TEST_F(NutPickupTest, ADormantNutIsNeitherDrawnNorCollectedUntilItsDelayHasPassed)
{
    Player& player = AddPlayer(0, Vector3D());
    NutPickup& nut = AddNut(Vector3D(100.0f, 0.0f, 0.0f), 0.5f);
    EXPECT_EQ(nut.GetOwner()->GetObjectType(), ObjectType_Pickup);
    EXPECT_EQ(nut.GetCollisionGroup(true), NutPickup::NutGroup);

    nut.Tick(0.4f);
    EXPECT_FALSE(nut.GetTargetPlayer().GetPtr()) << "not drawn at 0.4 s";
    Touch(nut, player);
    EXPECT_EQ(Nuts(player), 0u) << "a touch at 0.4 s does nothing";
    EXPECT_FALSE(nut.GetOwner()->IsPendingDeletion());

    nut.Tick(0.2f);
    EXPECT_EQ(nut.GetTargetPlayer().GetPtr(), player.GetOwner()) << "drawn at 0.6 s";
    testing::internal::CaptureStderr();
    Touch(nut, player);
    Touch(nut, player);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Nuts(player), 5u) << "collected once";
    EXPECT_TRUE(nut.GetOwner()->IsPendingDeletion());
    EXPECT_NE(log.find("Loot: player 0 collected 5 nuts"), std::string::npos) << log;
}

// Both near players are 150 away, so distance cannot decide between them, and the third is out of
// range. At 1500 per second the first step of 0.01 s moves the nut 15 and the next of 0.05 s
// another 75, to 90. The remaining 60 is less than one more step, so the nut has to stop at the
// player.
TEST_F(NutPickupTest, TheLastPlayerInRangeWinsAndTheNutFliesToItUntilCollected)
{
    Player& first = AddPlayer(0, Vector3D(-150.0f, 0.0f, 0.0f));
    Player& second = AddPlayer(1, Vector3D(150.0f, 0.0f, 0.0f));
    AddPlayer(2, Vector3D(2000.0f, 0.0f, 0.0f));
    NutPickup& nut = AddNut(Vector3D(), 0.0f, 20);
    Object& lifetimeHolder = *nut.GetOwner();
    // Starts at 12 s so that the change to the attracted lifetime shows once the nut has a target.
    auto* const lifetime = new (MemoryBudgets::Game) LifetimeComponent(12.0f);
    lifetimeHolder.AddComponent(lifetime);
    nut.Tick(0.01f);
    ASSERT_EQ(nut.GetTargetPlayer().GetPtr(), second.GetOwner());
    EXPECT_FLOAT_EQ(lifetime->GetLifetime(), NutPickup::AttractedLifetime);
    EXPECT_TRUE(lifetime->IsActive());

    // Without a body the nut moves itself at "NutGravityVelocity" from the frame it is drawn, never past the
    // player.
    EXPECT_NEAR(lifetimeHolder.GetPosition().x, 15.0f, 0.01f);
    nut.Tick(0.05f);
    EXPECT_NEAR(lifetimeHolder.GetPosition().x, 90.0f, 0.01f);
    for (int frame = 0; frame < 10 && !lifetimeHolder.IsPendingDeletion(); ++frame)
        nut.Tick(0.05f);
    EXPECT_TRUE(lifetimeHolder.IsPendingDeletion());
    EXPECT_EQ(Nuts(second), 20u);
    EXPECT_EQ(Nuts(first), 0u);
}

// After the first step the nut has covered at most 15 of the 200 to the player, so it is still in
// flight when the target is lost.
TEST_F(NutPickupTest, ANutWhoseTargetDiesOrLeavesVanishesWithoutPaying)
{
    for (const bool dies : {true, false}) {
        Player& player = AddPlayer(0, Vector3D());
        NutPickup& nut = AddNut(Vector3D(200.0f, 0.0f, 0.0f), 0.0f);
        nut.Tick(0.01f);
        ASSERT_EQ(nut.GetTargetPlayer().GetPtr(), player.GetOwner());
        if (dies)
            player.SetDead(true);
        else
            Player::Destroy(&player);
        nut.Tick(0.01f);
        EXPECT_TRUE(nut.GetOwner()->IsPendingDeletion()) << dies;
        // The player's nuts can be read only in the round where it died; in the other round
        // Destroy has ended the object behind the reference.
        if (dies) {
            EXPECT_EQ(Nuts(player), 0u);
        }
        // Frees slot 0 for the player of the next round.
        Player::DestroyAll();
    }
}

// The live count follows the owner: a nut counts while it has none and stops counting once it is
// attached to a prototype. The clone has no owner either, so it brings the count up by one again.
TEST_F(NutPickupTest, PrototypesAreNotLiveNutsAndClonesCarryValueAgeAndTarget)
{
    const std::int32_t before = NutPickup::GetLiveCount();
    {
        Object prototype(true);
        auto* const nut = new (MemoryBudgets::Game) NutPickup();
        EXPECT_EQ(NutPickup::GetLiveCount(), before + 1) << "a new nut has no owner yet";
        prototype.SetGameComponent(nut);
        EXPECT_EQ(NutPickup::GetLiveCount(), before) << "a prototype's nut is not live";
        nut->SetValue(50);
        nut->SetAge(1.5f);
        nut->SetActivationDelay(0.25f);
        // The caller owns the clone, so the smart pointer ends it with the scope, and the count
        // after the scope shows that both nuts are gone.
        std::unique_ptr<GameComponent> copy(nut->CloneGameComponent());
        auto* const clone = dynamic_cast<NutPickup*>(copy.get());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(NutPickup::GetLiveCount(), before + 1);
        EXPECT_EQ(clone->GetValue(), 50);
        EXPECT_FLOAT_EQ(clone->GetAge(), 1.5f);
        EXPECT_FLOAT_EQ(clone->GetActivationDelay(), 0.25f);
    }
    EXPECT_EQ(NutPickup::GetLiveCount(), before);
}

} // namespace
} // namespace Kestrum::Test
