#include "core/math/GlobalRandom.h"
#include "core/math/StaticRandom.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "game/settings/DropLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

CSVTable& ParseDropTable(CSVTable& table, const char* const text)
{
    CSVFile reader;
    EXPECT_TRUE(reader.ParseText(table, text, static_cast<std::uint32_t>(std::strlen(text)), 1, 0, String("test")));
    return table;
}

DropCandidateList DropCandidates(std::initializer_list<const char*> names)
{
    DropCandidateList list;
    for (const char* const name : names)
        list.PushBack(HString(name));
    return list;
}

// The index of the shared table whose value is k / 1001.
std::uint32_t IndexOfTableValue(const std::uint32_t k)
{
    for (std::uint32_t index = 0; index < StaticRandom::TableSize; ++index) {
        if (std::lround(StaticRandom::GetTableEntry(index) * 1001.0f) == static_cast<long>(k))
            return index;
    }
    ADD_FAILURE() << "no table entry " << k;
    return 0;
}

// Seeds the list so that its next roll draws the table's value k / 1001.
void SeedForDraw(RPGDropList& list, const std::uint32_t k)
{
    const std::uint32_t index = IndexOfTableValue(k);
    list.SetSeed(index == 0 ? StaticRandom::TableSize - 1 : index - 1);
    list.ResetRandom();
}

const char* const HatAndCache = "Name,DropProbability,NutValue\nnutcache,3,25.5\nhat_a,1,10\n";

} // namespace

// Shares are normalised in candidate order with the nut value rounded; rows failing either test and rows naming
// no candidate give nothing.
TEST(RPGDropListTest, LoadKeepsCandidateOrderNormalisesSharesAndRoundsNutValues)
{
    CSVTable table;
    RPGDropList list;
    list.Load(ParseDropTable(table, "Name,DropProbability,NutValue\nnutcache,3,25.5\nhat_a,1,10\nzero_nuts,2,0\n"
                                    "no_probability,,5\nnegative,-1,5\nstranger,1,1\n"),
              DropCandidates({"hat_a", "zero_nuts", "no_probability", "negative", "nutcache"}));
    ASSERT_EQ(list.GetEntries().GetSize(), 2u);
    EXPECT_EQ(list.GetEntries()[0].name, HString("hat_a"));
    EXPECT_FLOAT_EQ(list.GetEntries()[0].probability, 0.25f);
    EXPECT_EQ(list.GetEntries()[0].nutValue, 10);
    EXPECT_EQ(list.GetEntries()[1].name, HString("nutcache"));
    EXPECT_FLOAT_EQ(list.GetEntries()[1].probability, 0.75f);
    EXPECT_EQ(list.GetEntries()[1].nutValue, 26) << "0.5 rounds up";

    // A second load replaces the entries; a list without entries draws "No Drop" and no nuts.
    CSVTable empty;
    list.Load(ParseDropTable(empty, "Name,DropProbability,NutValue\nhat_a,0,10\n"), DropCandidates({"hat_a"}));
    EXPECT_TRUE(list.GetEntries().IsEmpty());
    const RPGDropList::Drop drop = list.RollDrop();
    EXPECT_EQ(drop.name, GetNoRPGDropName());
    EXPECT_EQ(drop.nutValue, 0);
}

// With shares 0.25 and 0.75 the draw 250/1001 still falls in the first entry, 251/1001 in the second, 0 always
// in the first; each through the generator's own step.
TEST(RPGDropListTest, BoundaryDrawsPickTheFirstEntryWhoseRunningSumReachesTheDraw)
{
    CSVTable table;
    RPGDropList list;
    list.Load(ParseDropTable(table, HatAndCache), DropCandidates({"hat_a", "nutcache"}));
    const struct {
        std::uint32_t k;
        const char* expected;
    } cases[] = {{250, "hat_a"}, {251, "nutcache"}, {0, "hat_a"}, {1000, "nutcache"}};
    for (const auto& c : cases) {
        SeedForDraw(list, c.k);
        EXPECT_EQ(list.RollDrop().name, HString(c.expected)) << c.k << "/1001";
    }
}

// The generator starts at the seed; SaveRandomPosition makes a later ResetRandom repeat the rolls from there, and
// Reseed takes a seed of the game's 15-bit generator.
TEST(RPGDropListTest, RollsRepeatFromTheSavedPosition)
{
    CSVTable table;
    RPGDropList list;
    list.Load(ParseDropTable(table, HatAndCache), DropCandidates({"hat_a", "nutcache"}));
    list.ResetRandom();
    const RPGDropList::Drop first = list.RollDrop();
    EXPECT_EQ(list.GetRandomIndex(), 1u) << "seed 0: the first roll draws entry 1";
    EXPECT_EQ(first.name, StaticRandom::GetTableEntry(1) <= 0.25f ? HString("hat_a") : HString("nutcache"));

    for (int roll = 0; roll < 5; ++roll)
        list.RollDrop();
    list.SaveRandomPosition();
    std::vector<std::uint16_t> before;
    for (int roll = 0; roll < 40; ++roll)
        before.push_back(list.RollDrop().name.GetIndex());
    list.ResetRandom();
    std::vector<std::uint16_t> after;
    for (int roll = 0; roll < 40; ++roll)
        after.push_back(list.RollDrop().name.GetIndex());
    EXPECT_EQ(after, before);
    EXPECT_NE(std::count(before.begin(), before.end(), HString("hat_a").GetIndex()), 0);

    GlobalRandom::Seed(7);
    const std::uint32_t expectedSeed = static_cast<std::uint32_t>(GlobalRandom::Rand());
    GlobalRandom::Seed(7);
    list.Reseed();
    EXPECT_EQ(list.GetSeed(), expectedSeed);
    EXPECT_EQ(list.GetRandomIndex(), expectedSeed % StaticRandom::TableSize);
    GlobalRandom::Seed(GlobalRandom::DefaultSeed);
}

TEST(DropListNamesTest, TheNoDropNamesDifferInLetterCase)
{
    EXPECT_TRUE(IsNutCache(HString("nutcache")));
    EXPECT_FALSE(IsNutCache(HString("NutCache")));
    EXPECT_FALSE(IsRPGDrop(HString("No Drop")));
    EXPECT_TRUE(IsRPGDrop(HString("no drop")));
    EXPECT_FALSE(IsPickupDrop(HString("no drop")));
    EXPECT_TRUE(IsPickupDrop(HString("No Drop")));
}

// Rows need all five cells as numbers; negatives count 0; a column is normalised on its own.
TEST(PickupDropListTest, LoadKeepsCompleteRowsAndNormalisesEachColumn)
{
    CSVTable table;
    PickupDropList list;
    list.Load(ParseDropTable(table, "Name,DropProbability_ComboLevel1,DropProbability_ComboLevel2,"
                                    "DropProbability_ComboLevel3,DropProbability_ComboLevel4,"
                                    "DropProbability_ComboLevel5,Extra\n"
                                    "ammo,1,0,0,0,-4,\nfour,1,1,1,1\ntext,1,1,x,1,1,\nnothing,0,-1,0,0,0,\n"
                                    "no drop,3,1,0,0,0,\nhealth,0,0,0,0,0,9\n"),
              DropCandidates({"ammo", "four", "text", "nothing", "health", "no drop"}));
    ASSERT_EQ(list.GetEntries().GetSize(), 2u);
    const PickupDropEntry& ammo = list.GetEntries()[0];
    EXPECT_EQ(ammo.name, HString("ammo"));
    const float expectedAmmo[] = {0.25f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (std::uint32_t column = 0; column < PickupDropEntry::ComboLevels; ++column)
        EXPECT_FLOAT_EQ(ammo.probabilities[column], expectedAmmo[column]) << column;
    EXPECT_FLOAT_EQ(list.GetEntries()[1].probabilities[0], 0.75f);
    EXPECT_FLOAT_EQ(list.GetEntries()[1].probabilities[1], 1.0f);
}

// The combo level is held to 1..5; an entry weighing nothing in the column is never chosen even where the running
// sum already reaches the draw.
TEST(PickupDropListTest, RollPickupClampsTheComboLevelAndSkipsZeroWeights)
{
    CSVTable table;
    PickupDropList list;
    list.Load(ParseDropTable(table, "Name,DropProbability_ComboLevel1,DropProbability_ComboLevel2,"
                                    "DropProbability_ComboLevel3,DropProbability_ComboLevel4,"
                                    "DropProbability_ComboLevel5\n"
                                    "small,1,1,1,1,0\nlarge,0,0,0,0,1\nno drop,1,1,1,1,1\n"),
              DropCandidates({"small", "large", "no drop"}));
    const struct {
        std::uint32_t combo;
        float r;
        const char* expected;
    } cases[] = {
        {0, 0.0f, "small"},  {1, 0.5f, "small"},   {1, 0.6f, "no drop"}, {3, 0.49f, "small"},
        {9, 0.0f, "large"},  {5, 0.5f, "large"},   {5, 0.7f, "no drop"}, {4, 0.999f, "no drop"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.RollPickup(c.combo, c.r), HString(c.expected)) << "combo " << c.combo << ", r " << c.r;

    // The running sum reaches r = 0 at "large" in column 1 (weight 0); the walk moves on to the next positive one.
    CSVTable skipTable;
    PickupDropList skip;
    skip.Load(ParseDropTable(skipTable, "Name,DropProbability_ComboLevel1,DropProbability_ComboLevel2,"
                                        "DropProbability_ComboLevel3,DropProbability_ComboLevel4,"
                                        "DropProbability_ComboLevel5\n"
                                        "large,0,1,1,1,1\nsmall,1,1,1,1,1\n"),
              DropCandidates({"large", "small"}));
    EXPECT_EQ(skip.RollPickup(1, 0.0f), HString("small"));
    EXPECT_EQ(PickupDropList().RollPickup(1, 0.5f), GetNoPickupDropName()) << "an empty list";
}

} // namespace Kestrum::Test
