/*
 * Checks that mission loot rolls repeat after a restart at a checkpoint. SpawnMissionDrop leads to
 * the roll function set on the application, here a recorder that calls the game's own roll and
 * notes the result in a static vector, which DropSeveral empties, fills and copies out. The repeat
 * rests on the drop list's seed: activating a checkpoint stores the generator's current index as
 * the seed, and the level load puts the index back to it. The test therefore drops loot before the
 * checkpoint, after it and after the restart, and compares the last two runs.
 */
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/CheckpointComponent.h"
#include "game/level/SpawnManager.h"
#include "game/settings/DropLists.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

struct RecordedMissionDrop {
    std::string name;
    std::uint32_t nutValue = 0;
    // Whether the player had the item or weapon at the moment of the roll; it decides if the nut
    // value is kept.
    bool owned = false;

    bool operator==(const RecordedMissionDrop&) const = default;
};

// The recorder is a plain function with no object behind it, so it shares its results with the
// fixture through this one vector.
std::vector<RecordedMissionDrop>& GetRecordedMissionDrops()
{
    static std::vector<RecordedMissionDrop> drops;
    return drops;
}

// The game's own roll, with what it handed out written down.
bool RecordMissionDropRoll(RPGDropList& list, const Player& player, String& item, std::uint32_t& nutValue)
{
    // A roll that yields nothing is not recorded, so the number of records is the number of rolls
    // that gave loot.
    if (!CorvaneGameApp::RollMissionDrop(list, player, item, nutValue))
        return false;
    const HString name(item);
    GetRecordedMissionDrops().push_back({item.CStr(), nutValue, player.HasRPGItem(name) || player.HasWeapon(name)});
    return true;
}

class MissionDropFrameTest : public SampleGameTest {
protected:
    MissionDropFrameTest() : SampleGameTest("game-mission-drop") {}

    void TearDown() override
    {
        // These resets go through m_application and so come before the base TearDown. The vector
        // outlives the fixture and has to be emptied by hand.
        m_application->SetDropRollFunction(nullptr);
        m_application->SetMissionDropList(HString());
        GetRecordedMissionDrops().clear();
        SampleGameTest::TearDown();
    }

    bool IsPlayingWithOnePlayer() const
    {
        // The count is tested before GetPlayer(0) is used, so polling during a load, when there
        // may be no player, just gives false.
        return m_application->IsPlaying() && Player::GetPlayerCount() == 1 && Player::GetPlayer(0)->GetOwner();
    }

    std::vector<RecordedMissionDrop> DropSeveral(const std::uint32_t count)
    {
        // Clearing first and returning a copy keeps each run separate: an earlier result stays
        // intact when the next run empties the vector.
        GetRecordedMissionDrops().clear();
        const Vector3D at = Player::GetPlayer(0)->GetPosition() + Vector3D(0.0f, 0.0f, 100.0f);
        for (std::uint32_t drop = 0; drop < count; ++drop)
            m_application->SpawnMissionDrop(String("smallammo"), at, Vector3D(0.0f, 0.0f, 300.0f));
        return GetRecordedMissionDrops();
    }
};

} // namespace

// The sample mission's drop list hands each player loot from its rows: a new item or weapon carries no nuts, one
// the player has keeps its nut value, the nut cache always does. After a restart at the checkpoint the drops come
// again, one for one, as they came after the checkpoint was reached.
TEST_F(MissionDropFrameTest, TheMissionsLootRepeatsAfterARestartAtTheCheckpoint)
{
    CorvaneGameApp& application = *m_application;
    application.SetDropRollFunction(&RecordMissionDropRoll);
    // The gameplay test mission names the sample drop list.
    const MissionKey mission(HString("Adventure4"), 0);
    application.StartMission(mission);
    ASSERT_TRUE(RunFramesUntil(300, [&] { return application.GetCurrentMissionKey() == mission && IsPlayingWithOnePlayer(); }));
    RPGDropList* const list = application.GetMissionDropList();
    ASSERT_NE(list, nullptr) << "the sample drop list is loaded";
    ASSERT_FALSE(list->GetEntries().IsEmpty());
    EXPECT_EQ(list->GetRandomIndex(), list->GetSeed() % StaticRandom::TableSize) << "the level's load resets it";
    // Earlier games may have reseeded the list: the drops below start from a known place.
    list->SetSeed(0);
    // The reset comes after SetSeed so that the index starts from the new seed and not from the
    // old one.
    list->ResetRandom();

    // Nut values depend on what the player has, so the list needs owned items to roll, and the
    // same two are picked up again after the restart to make the runs comparable.
    Player::GetPlayer(0)->PickupRPGItem(String("platedvest"));
    Player::GetPlayer(0)->PickupRPGItem(String("runnersboots"));
    const std::uint32_t loot = application.GetLootCount();
    // These rolls move the generator away from its start. A restart that went back to seed 0 would
    // replay these drops and not the ones after the checkpoint.
    const std::vector<RecordedMissionDrop> early = DropSeveral(3);
    ASSERT_EQ(early.size(), 3u) << "every roll of the sample list yields loot";
    EXPECT_EQ(application.GetLootCount(), loot + 3) << "one drop per roll for the one player";

    SpawnManager& spawns = *application.GetSpawnManager();
    const Object* const target = spawns.FindPlayerSpawnObjectByName(String("Spawn_Player02"));
    ASSERT_NE(target, nullptr);
    Object* const object = GetScene().CreateObject(target->GetPath() + String(".LootCheckpoint"));
    auto* const checkpoint = static_cast<CheckpointComponent*>(CheckpointComponent::CreateForLevelObject(*object));
    IniFile file;
    ASSERT_TRUE(file.ParseText(String("[Checkpoint]\nSpawns=Spawn_Player02\n"), String("checkpoint"), false));
    // The section is dereferenced unchecked, so its name must match the header in the text above.
    checkpoint->LoadSettings(*file.GetSection(String("Checkpoint")));
    spawns.SetActiveCheckpoint(checkpoint);
    // If the early rolls left the index at 9, the seed is now 9, and the twelve drops below move
    // only the index on from there.
    EXPECT_EQ(list->GetSeed(), list->GetRandomIndex()) << "the checkpoint keeps the generator's place";
    const std::vector<RecordedMissionDrop> first = DropSeveral(12);
    ASSERT_EQ(first.size(), 12u);

    // The mission stays the same across the restart and the old level may still count as playing,
    // so only a higher load count shows that the new load has happened.
    const std::uint32_t loads = application.GetLevelLoadCount();
    ASSERT_EQ(application.RestartFromCheckpoint(object->GetHandle()), checkpoint);
    ASSERT_TRUE(RunFramesUntil(300, [&] { return application.GetLevelLoadCount() == loads + 1 && IsPlayingWithOnePlayer(); }));
    // The same list object must survive the load, as it carries the saved seed and is read again
    // through this pointer below.
    ASSERT_EQ(application.GetMissionDropList(), list);
    Player::GetPlayer(0)->PickupRPGItem(String("platedvest"));
    Player::GetPlayer(0)->PickupRPGItem(String("runnersboots"));
    std::vector<RecordedMissionDrop> again = DropSeveral(12);
    EXPECT_EQ(again.size(), first.size());
    // The size check above doesn't stop the test, so the shorter run limits the loop.
    for (std::size_t index = 0; index < std::min(again.size(), first.size()); ++index) {
        EXPECT_EQ(again[index].name, first[index].name) << "drop " << index;
        EXPECT_EQ(again[index].nutValue, first[index].nutValue) << "drop " << index;
    }

    bool sawNew = false;
    bool sawOwned = false;
    for (const RecordedMissionDrop& drop : first) {
        const RPGDropEntry* entry = nullptr;
        for (const RPGDropEntry& candidate : list->GetEntries()) {
            if (drop.name == candidate.name.CStr())
                entry = &candidate;
        }
        ASSERT_NE(entry, nullptr) << drop.name << " is no row of the list";
        const bool keepsNuts = drop.name == "nutcache" || drop.owned;
        // For a row worth 50 nuts, an owned item must carry 50 and a new one 0, while the nut
        // cache carries its row's value either way.
        EXPECT_EQ(drop.nutValue, keepsNuts ? static_cast<std::uint32_t>(entry->nutValue) : 0u) << drop.name;
        sawNew = sawNew || (drop.name != "nutcache" && !drop.owned);
        sawOwned = sawOwned || (drop.name != "nutcache" && drop.owned);
    }
    // Without one drop of each kind the loop would have tested only one side of the nut rule; the
    // nut cache counts for neither.
    EXPECT_TRUE(sawNew && sawOwned) << "the twelve drops hold a new and an owned item";
}

} // namespace Kestrum::Test
