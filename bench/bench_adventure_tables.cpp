// Adventure and loot tables: the whole configuration of these tables scaled up (20 adventures of 30 missions,
// 200 RPG items, 50 spawn lists, 50 robot swap lists, 50 drop lists, 50 pickup drop lists and 50 quick-match
// lists, over a copy of data/packages/Config) loaded through LevelSettings::LoadAll and the adventure list,
// against reading the same files' bytes (goal: the load under 200 ms); and RPG item cells looked up by (row,
// column) through CSVTable against std::unordered_map<std::pair<std::string, std::string>, float> built once.
// The lines printed at the end give each engine/baseline ratio (above 1: the engine is slower).
#include "bench/BenchConfigFolder.h"
#include "bench/RatioReporter.h"
#include "bench/SettingsBaselines.h"
#include "core/files/FileManager.h"
#include "core/files/FilePath.h"
#include "core/files/GamePaths.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/settings/IniFile.h"
#include "game/progress/AdventureList.h"
#include "game/settings/LevelSettings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using namespace Kestrum;

// 20 adventures of 30 missions make 600 levels, each with a line in the level table and a row in
// its adventure's CSV.
constexpr int AdventureCount = 20;
constexpr int MissionsPerAdventure = 30;
constexpr int ItemCount = 200;
constexpr int ListsPerKind = 50;

// The order here is the order of the table's last 36 columns: the header and the cells of
// MakeItemTable both walk this array.
const char* const StatModifierNames[] = {
    "MaxHealth", "HealthRegenRate", "HealthRegenDelay", "HealthPackCapacity", "HealthPackRegenRatio",
    "ReviveHealthRecovery", "AmmoCapacity", "Speed", "JumpHeight", "ExplosiveDamage", "ProjectileDamage",
    "DeflectedProjectileDamage", "MeleeDamage", "MeleeKnockback", "MeleeSpeed", "BodySlamDamage",
    "BodySlamKnockback", "FireResistance", "StunDuration", "SlideDuration", "SlideSpeed", "SlideDamage",
    "SlideCooldownDuration", "HangTimeDuration", "BulletPenetrationDepth", "BulletPenetrationDmgFalloff",
    "BulletPenetrationMinDmg", "CritChance", "CritDamageMult", "WeaponSpread", "HangTimeMaxSpeed",
    "HangTimeExtendedMaxCount", "NutSuckRadius", "Gravity", "RobotSlowdownSpeedModifier", "RobotSlowdownDuration",
};
const char* const ItemSlots[] = {"Head", "UpperBody", "LowerBody", "Back", "Hands", "Feet"};
const char* const DifficultyNames[] = {"normal", "hard", "insane"};

// The item table's columns after the name: the integer and flag columns, the abilities, the 36 stat modifiers.
std::vector<std::string> ItemColumnNames()
{
    // These eight names must keep the order in which MakeItemTable writes its first eight cells,
    // since nothing else ties a cell to its column. With the 36 modifiers they make the 44 columns
    // of the report.
    std::vector<std::string> columns = {"Cost", "Tier", "RequiredLevel", "DropOnly", "Buyable", "HangTime", "Slide",
                                        "BodySlam"};
    columns.insert(columns.end(), std::begin(StatModifierNames), std::end(StatModifierNames));
    return columns;
}

// The one source of item names: the item files, the table's rows, the drop lists and the timed
// lookups all use it, so they refer to the same items.
std::string ItemName(const int index)
{
    return "benchitem" + std::to_string(index);
}

// "RPGItems.csv" of ItemCount rows; every cell a number.
std::string MakeItemTable()
{
    // Made from indices alone, so every call gives the same text; the configuration on disk and
    // both lookup benchmarks therefore work on identical cells.
    const std::vector<std::string> columns = ItemColumnNames();
    std::string text = "Item";
    for (const std::string& column : columns)
        text += "," + column;
    text += "\n";
    for (int item = 0; item < ItemCount; ++item) {
        // Item 7, for example, becomes cost 135, tier 1, required level 7, drop only 1, buyable 1,
        // and then 0,1,0: the remainder by 3 gives each item exactly one of the three abilities,
        // here Slide.
        text += ItemName(item) + "," + std::to_string(100 + item * 5) + "," + std::to_string(item % 6) + "," +
                std::to_string(item % 40) + "," + (item % 7 == 0 ? "1" : "0") + ",1," + (item % 3 == 0 ? "1" : "0") +
                "," + (item % 3 == 1 ? "1" : "0") + "," + (item % 3 == 2 ? "1" : "0");
        // Every ninth modifier is set, shifted by the item's number, so each item has four of the
        // 36. Item 7 has those at indices 2, 11, 20 and 29.
        for (std::size_t stat = 0; stat < std::size(StatModifierNames); ++stat)
            text += (stat + static_cast<std::size_t>(item)) % 9 == 0 ? ",0.15" : ",0";
        text += "\n";
    }
    return text;
}

// The sample configuration copied into <temporary>/game/Data/Config and grown to the sizes above, with game
// paths and the disk over it.
class AdventureTablesConfiguration : public Bench::ConfigFolder {
public:
    // ScaleUp is static, so it can be handed to the base constructor while this object is not
    // built yet.
    AdventureTablesConfiguration() : ConfigFolder("adventures", KESTRUM_SAMPLE_CONFIG_DIR, &ScaleUp) {}

private:
    // Gives the lower-case file names without extension. A directory is listed in no fixed order,
    // so the sort is what makes the generated lists come out the same for the same sample.
    static std::vector<std::string> StemsOf(const std::filesystem::path& folder)
    {
        std::vector<std::string> stems;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string stem = entry.path().stem().string();
            // The parameter is unsigned char because tolower is undefined for negative values,
            // which a plain char may hold.
            std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::tolower(c); });
            stems.push_back(stem);
        }
        std::sort(stems.begin(), stems.end());
        return stems;
    }

    // Adventures count from 1 and missions from 0, so the first level is BenchLevel1_0. The level
    // table, the adventure CSVs and the quick-match lists must agree on this name.
    static std::string LevelName(const int adventure, const int mission)
    {
        return "BenchLevel" + std::to_string(adventure) + "_" + std::to_string(mission);
    }

    static void ScaleUp(const std::filesystem::path& config)
    {
        // The lists written below name robots and pickups that the sample really has. At least one
        // robot is needed, because the swap lists take remainders by the number of robots.
        const std::vector<std::string> robots = StemsOf(config / "Robots");
        const std::vector<std::string> pickups = StemsOf(config / "Pickups");

        // The levels: every mission's level in the level table, and one CSV per adventure.
        std::string levels;
        {
            // The inner block closes the stream before the same file is written again further
            // down. Binary mode keeps the sample's bytes as they are.
            std::ifstream sample(config / "levels.ini", std::ios::binary);
            levels.assign(std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>());
        }
        std::string levelNames;
        for (int adventure = 1; adventure <= AdventureCount; ++adventure) {
            std::string csv = "Level,Level_Order,Difficulty_Level,Difficulty_Rating,Minimum_Player_Level,"
                              "Level_End_Nut_Bonus,Level_End_Experience_Bonus,Drop_List,ShowEndGame";
            // Twenty star columns, by player count and then by star. The loops that fill the rows
            // below nest the same way, which keeps each value under its heading.
            for (int players = 1; players <= 4; ++players) {
                for (int star = 1; star <= 5; ++star)
                    csv += ",StarReq_" + std::to_string(players) + "P_" + std::to_string(star) + "Star";
            }
            csv += ",Disabled\n";
            for (int mission = 0; mission < MissionsPerAdventure; ++mission) {
                const std::string level = LevelName(adventure, mission);
                // The four backslashes in the literal put two into the file.
                levelNames += level + "=Levels\\\\Bench\\\\" + level + ".ini\n";
                // For adventure 3 and mission 29 this gives order 30, insane, rating (15 + 29) %
                // 101 = 44, minimum level 29, the list benchdrops29 and, as the adventure's last
                // mission, a 1 for ShowEndGame.
                csv += level + "," + std::to_string(mission + 1) + "," + DifficultyNames[mission % 3] + "," +
                       std::to_string((adventure * 5 + mission) % 101) + "," + std::to_string(mission) + ",500,250," +
                       "benchdrops" + std::to_string(mission % ListsPerKind) + "," +
                       (mission == MissionsPerAdventure - 1 ? "1" : "0");
                for (int players = 1; players <= 4; ++players) {
                    for (int star = 1; star <= 5; ++star)
                        csv += "," + std::to_string(star * 1000 + players * 250);
                }
                csv += ",0\n";
            }
            // The files are Adventure101 to Adventure120. The quick-match lists add the same 100
            // to name them.
            Write(config / "Adventures" / ("Adventure" + std::to_string(adventure + 100) + ".csv"), csv);
        }
        // The sample's own level table stays; the bench levels join it.
        const std::string levelTable = "[LevelNames]\n";
        // The new entries go directly under the heading, so they belong to that section whatever
        // follows it. When the heading is not found, a section is appended, and its leading
        // newline ends a last line that had none.
        const std::size_t table = levels.find(levelTable);
        if (table == std::string::npos)
            levels += "\n" + levelTable + levelNames;
        else
            levels.insert(table + levelTable.size(), levelNames);
        Write(config / "levels.ini", levels);

        // 200 items: ten item files of twenty, and their table.
        for (int file = 0; file < ItemCount / 20; ++file) {
            std::string text;
            for (int item = file * 20; item < file * 20 + 20; ++item) {
                text += "[" + ItemName(item) + "]\nObjectType=RPGItem\nSlot=" + ItemSlots[item % 6] +
                        "\nDisplayName=item_" + std::to_string(item) + "\nDescription=item_" + std::to_string(item) +
                        "_desc\nStatModifiers=(MaxHealth=0.1, Speed=0.05)\n\n";
            }
            Write(config / "RPGItems" / ("BenchItems" + std::to_string(file) + ".ini"), text);
        }
        Write(config / "RPGItems.csv", MakeItemTable());

        // Each pass writes one file of each of the five list kinds; the pass number goes into the
        // file names and shifts the contents, so the lists of one kind differ.
        for (int list = 0; list < ListsPerKind; ++list) {
            const std::string number = std::to_string(list);
            std::string spawn = "Robot,Weight_NormalDifficulty,Weight_HardDifficulty,Weight_InsaneDifficulty,"
                                "Cost_NormalDifficulty,Cost_HardDifficulty,Cost_InsaneDifficulty\n";
            for (std::size_t robot = 0; robot < robots.size(); ++robot) {
                // Only the normal weight and cost vary: robot 2 in list 3 gets weight 1 + 5 % 4 =
                // 2 and cost 1 + 2 % 5 = 3.
                spawn += robots[robot] + "," + std::to_string(1 + (robot + list) % 4) + ",2,3," +
                         std::to_string(1 + robot % 5) + ",2,3\n";
            }
            Write(config / "SpawnLists" / ("BenchSpawn" + number + ".csv"), spawn);

            std::string swap = "Level";
            for (int index = 1; index <= 5; ++index)
                swap += ",Robot_" + std::to_string(index) + ",SpawnCount_" + std::to_string(index);
            swap += "\n";
            for (int level = 1; level <= 100; ++level) {
                swap += std::to_string(level);
                // Each level takes five neighbours from the sorted robots, starting one further on
                // than the level before and wrapping round at the end. The spawn counts are 1, 2,
                // 3, 1, 2.
                for (int index = 0; index < 5; ++index)
                    swap += "," + robots[(static_cast<std::size_t>(level + index + list)) % robots.size()] + "," +
                            std::to_string(1 + index % 3);
                swap += "\n";
            }
            // The robots are used in turn, so one robot can have several lists; the number keeps
            // their file names apart.
            Write(config / "RobotSpawnSwapLists" / (robots[static_cast<std::size_t>(list) % robots.size()] + "_bench" +
                                                    number + ".csv"),
                  swap);

            std::string drops = "Candidate,DropProbability,NutValue\n";
            // Each list takes every fourth item, 50 in all, and the list's remainder by 4 picks
            // which: list 5 has items 1, 5 and so on up to 197. The highest possible is 196 + 3 =
            // 199, still a valid item.
            for (int item = 0; item < ItemCount; item += 4)
                drops += ItemName(item + list % 4) + "," + std::to_string(1 + item % 7) + "," + std::to_string(50 + item) + "\n";
            drops += "nutcache,10,250\n";
            Write(config / "DropLists" / ("BenchDrops" + number + ".csv"), drops);

            std::string pickupDrops = "Pickup";
            for (int combo = 1; combo <= 5; ++combo)
                pickupDrops += ",DropProbability_ComboLevel" + std::to_string(combo);
            pickupDrops += "\n";
            for (std::size_t pickup = 0; pickup < pickups.size(); ++pickup) {
                pickupDrops += pickups[pickup];
                for (int combo = 1; combo <= 5; ++combo)
                    pickupDrops += "," + std::to_string(static_cast<int>(pickup) + combo);
                pickupDrops += "\n";
            }
            // The weight of dropping nothing falls from 20 to 1 as the combo level rises, while
            // each pickup's own weight grows by one a level.
            pickupDrops += "no drop,20,15,10,5,1\n";
            Write(config / "PickupDropLists" / ("BenchPickups" + number + ".csv"), pickupDrops);

            std::string quick = "Entry,AdventureName,MissionName\n";
            for (int entry = 1; entry <= 10; ++entry) {
                // The remainders keep both numbers in range, so an entry names a mission its
                // adventure really has. List 0, entry 1 gives Adventure102 and BenchLevel2_3.
                const int adventure = 1 + (list + entry) % AdventureCount;
                quick += std::to_string(entry) + ",Adventure" + std::to_string(adventure + 100) + "," +
                         LevelName(adventure, (entry * 3 + list) % MissionsPerAdventure) + "\n";
            }
            Write(config / "QuickmatchMissionLists" / ("BenchQuick" + number + ".csv"), quick);
        }
    }
};

// The folder is generated on the first call and shared by every later one.
AdventureTablesConfiguration& GetAdventureTables()
{
    static AdventureTablesConfiguration configuration;
    return configuration;
}

// The adventure list's start-up load as the game application makes it after the settings.
std::uint32_t LoadAdventureList(const LevelSettings& settings)
{
    // The list is local, so freeing it is part of the measured load. The level files have to be
    // set before Load, and a failed load returns 0, which then shows in the printed count.
    AdventureList adventures;
    adventures.SetLevels(settings.GetLevelFiles());
    if (!adventures.Load())
        return 0;
    std::uint32_t missions = 0;
    for (const Adventure& adventure : adventures.GetAdventures())
        missions += adventure.missions.GetSize();
    return missions + adventures.GetQuickmatchMissionLists().GetSize();
}

// Hold the counts of the latest load, so that main can print them after the benchmarks are done.
// They stay 0 when the engine benchmark was filtered out.
std::uint32_t g_loadedRecords = 0;
std::uint32_t g_loadedMissions = 0;

void AdventureTables_Engine(benchmark::State& state)
{
    // Called ahead of the loop so that generating the files is not timed.
    GetAdventureTables();
    for (auto _ : state) {
        // New settings for each iteration, so each load starts from nothing; their destruction is
        // timed as well.
        LevelSettings settings;
        const LevelSettings::LoadCounts counts = settings.LoadAll();
        g_loadedRecords = counts.rpgItems + counts.spawnLists + counts.dropLists + counts.levels;
        g_loadedMissions = LoadAdventureList(settings);
        benchmark::DoNotOptimize(g_loadedRecords);
        benchmark::DoNotOptimize(g_loadedMissions);
    }
    state.counters["records"] = g_loadedRecords;
    state.counters["missions_and_lists"] = g_loadedMissions;
}

void AdventureTables_ReadBytes(benchmark::State& state)
{
    std::uint64_t total = 0;
    // Kept outside the loop so that its storage can serve again and the baseline is mostly the
    // reading itself.
    std::string bytes;
    for (auto _ : state) {
        total = Bench::ReadWholeFiles(GetAdventureTables().GetFiles(), bytes);
        benchmark::DoNotOptimize(total);
    }
    state.counters["bytes"] = static_cast<double>(total);
}

// The standard library has no hash for a pair, so the map needs this one.
struct ItemCellKeyHash {
    std::size_t operator()(const std::pair<std::string, std::string>& key) const
    {
        const std::size_t first = std::hash<std::string>()(key.first);
        // Mixing shifted bits of the first hash into the second makes the order count. A plain
        // exclusive or would give (a, b) and (b, a) the same hash, and 0 for any pair of equal
        // strings.
        return first ^ (std::hash<std::string>()(key.second) + 0x9E3779B97F4A7C15ull + (first << 6) + (first >> 2));
    }
};

// Every cell of the item table by its item's name and column name, as the item database reads an item.
void ItemCells_CSVTable(benchmark::State& state)
{
    const std::string text = MakeItemTable();
    CSVTable table;
    CSVFile reader;
    reader.ParseText(table, text.data(), static_cast<std::uint32_t>(text.size()), 1, 0);
    // The names are converted to engine strings ahead of the loop, so the timed part is building a
    // key and looking it up.
    std::vector<String> items;
    for (int item = 0; item < ItemCount; ++item)
        items.emplace_back(ItemName(item).c_str());
    std::vector<String> columns;
    for (const std::string& column : ItemColumnNames())
        columns.emplace_back(column.c_str());
    std::uint64_t found = 0;
    for (auto _ : state) {
        float sum = 0.0f;
        for (const String& item : items) {
            for (const String& column : columns) {
                // The parts go in as row and then column; swapped, they would look for a row named
                // after a column.
                CSVTableKey key;
                key.Add(item);
                key.Add(column);
                float value = 0.0f;
                found += table.GetFloat(key, value) ? 1 : 0;
                sum += value;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    // The count runs over all iterations, so it is divided back to one pass: 200 x 44 = 8800 when
    // every cell is found. The maximum avoids dividing by zero iterations.
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(items.size() * columns.size()));
}

// The baseline fills its map from the same text before timing starts, so parsing is in neither
// result.
void ItemCells_UnorderedMap(benchmark::State& state)
{
    const std::vector<std::string> columns = ItemColumnNames();
    std::unordered_map<std::pair<std::string, std::string>, float, ItemCellKeyHash> table;
    {
        const std::string text = MakeItemTable();
        std::string_view rest(text);
        // Drops the header line; the column names come from ItemColumnNames, whose order matches
        // the cells.
        rest.remove_prefix(rest.find('\n') + 1);
        while (!rest.empty()) {
            const std::string_view line = rest.substr(0, rest.find('\n'));
            // The minimum covers a last line without a newline, where stepping over one would go
            // past the end.
            rest.remove_prefix(std::min(line.size() + 1, rest.size()));
            std::size_t start = line.find(',');
            const std::string item(line.substr(0, start));
            for (const std::string& column : columns) {
                // No comma follows the last cell, so the search gives npos and the minimum turns
                // that into the end of the line. In "benchitem7,135,1" the first cell has start 10
                // and end 14, which cuts out the three characters of 135.
                const std::size_t end = std::min(line.find(',', start + 1), line.size());
                table[{item, column}] = std::stof(std::string(line.substr(start + 1, end - start - 1)));
                start = end;
            }
        }
    }
    std::vector<std::string> items;
    for (int item = 0; item < ItemCount; ++item)
        items.push_back(ItemName(item));
    for (auto _ : state) {
        float sum = 0.0f;
        for (const std::string& item : items) {
            for (const std::string& column : columns) {
                // The braces build a pair that copies both strings for each lookup, so the
                // baseline's time includes making the key, as the engine's does.
                const auto found = table.find({item, column});
                sum += found == table.end() ? 0.0f : found->second;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(items.size() * columns.size()));
}

} // namespace

// The function names become the benchmark names, and main looks the results up by them; renaming a
// function means changing the strings there.
BENCHMARK(AdventureTables_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(AdventureTables_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(ItemCells_CSVTable);
BENCHMARK(ItemCells_UnorderedMap);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    reporter.PrintRatio("adventure and loot tables scaled up: loaded vs their bytes read", "AdventureTables_Engine",
                        "AdventureTables_ReadBytes");
    // The time is in nanoseconds, so dividing by 1.0e6 gives milliseconds and 200.0e6 is the goal
    // of 200 ms. Nothing is printed when that benchmark has no result.
    if (const auto load = reporter.TimeOf("AdventureTables_Engine"))
        std::printf("adventure and loot tables scaled up: load %.1f ms (goal under 200 ms): %s\n", *load / 1.0e6,
                    *load < 200.0e6 ? "met" : "NOT met");
    std::printf("loaded: %u settings records, %u missions and quick-match lists\n", g_loadedRecords, g_loadedMissions);
    reporter.PrintRatio("item table, 200 items x 44 columns: CSVTable (row, column) lookups vs unordered_map of pairs",
                        "ItemCells_CSVTable", "ItemCells_UnorderedMap");
    benchmark::Shutdown();
    return 0;
}
