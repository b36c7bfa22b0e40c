// The player profile's save file form: a full career (20 adventures of 20 missions, 100 items and 20 weapons in
// every list, every counter and flag) saved into a save file's store and loaded back, against writing the same
// keys and texts into std::unordered_map<std::string, std::string> and reading them back (goal: the round trip
// under 1 ms). The lines printed at the end give the engine/baseline ratio (above 1: the engine is slower).
#include "bench/RatioReporter.h"
#include "core/save/PlatformContentRecord.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "game/progress/AdventureList.h"
#include "game/progress/PlayerProfile.h"
#include "game/settings/GameSaveFile.h"
#include "game/settings/RPGItemManager.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using namespace Kestrum;

constexpr int ProfileAdventureCount = 20;
constexpr int ProfileMissionCount = 20;
constexpr int ProfileItemCount = 100;
constexpr int ProfileWeaponCount = 20;

struct ProfileBenchSetup {
    AdventureList list;
    PlayerProfile profile;
    std::uint32_t failures = 0;

    ProfileBenchSetup()
    {
        AdventureList::LevelFileTable levels;
        // The table is built as CSV text under its header. Mission indices start at 0 but the
        // order column at 1, so the first row is "Level0,1" and the last "Level19,20".
        std::string rows = "Level,Level_Order\n";
        for (int mission = 0; mission < ProfileMissionCount; ++mission) {
            const std::string level = "Level" + std::to_string(mission);
            levels.Insert(HString(level.c_str()), FilePath::CreateContentFilePath(String(("Levels\\" + level + ".ini").c_str())));
            rows += level + "," + std::to_string(mission + 1) + "\n";
        }
        list.SetLevels(levels);
        for (int adventure = 0; adventure < ProfileAdventureCount; ++adventure) {
            const std::string name = "Adventure" + std::to_string(adventure + 1);
            CSVTable table;
            CSVFile reader;
            // All the adventures share the same rows and differ by name. A table that does not
            // parse is left out of the list, while the profile still gets that adventure's
            // missions below.
            if (reader.ParseText(table, rows.c_str(), static_cast<std::uint32_t>(rows.size()), 1, 0, String(name.c_str())))
                list.AddAdventure(HString(name.c_str()), table);
            for (int mission = 0; mission < ProfileMissionCount; ++mission) {
                const MissionKey key(HString(name.c_str()), static_cast<std::uint16_t>(mission));
                profile.MarkMissionPlayed(key);
                // Stars run from 0 to 5 and repeat. Over 20 missions that gives three full rounds
                // of 15 and then 0 and 1, so 46 for an adventure and 920 for all 20.
                profile.MergeMissionStars(key, static_cast<std::uint32_t>(mission % 6));
                profile.MarkMissionCompleted(key);
            }
        }
        for (int item = 0; item < ProfileItemCount; ++item) {
            RPGItem entry;
            entry.name = HString(("benchitem" + std::to_string(item)).c_str());
            // The slots 0 to 3 are used in turn, 25 items in each.
            entry.slot = item % 4;
            // The item is registered in the shared manager before the profile names it, so the
            // names in the profile's lists belong to items that exist.
            RPGItemManager::Get().AddItem(entry);
            profile.AddUnlockedItem(entry.name);
            profile.AddPickedUpItem(entry.name);
        }
        for (int weapon = 0; weapon < ProfileWeaponCount; ++weapon) {
            const HString name(("benchweapon" + std::to_string(weapon)).c_str());
            profile.AddUnlockedWeapon(name);
            profile.AddPickedUpWeapon(name);
        }
        // The nine counters get 1000 to 1008: different values, none of them zero, so no counter
        // is left at a default.
        std::uint32_t value = 1000;
        for (std::uint32_t* const counter :
             {&profile.careerExperience, &profile.careerNuts, &profile.leaderboardNuts, &profile.spendableNuts,
              &profile.careerRobotKills, &profile.levelsCompleted, &profile.levelsCompletedWithoutDamage,
              &profile.deflectedBullets, &profile.revives})
            *counter = value++;
        // Has to follow the loop that merges the mission stars, because the engine benchmark
        // compares this total with the loaded one.
        profile.RecomputeCareerStars();
        for (bool& flag : profile.achievements)
            flag = true;
        profile.SetLastLocalMission(MissionKey(HString("Adventure3"), 4));
    }
};

ProfileBenchSetup& GetProfileSetup()
{
    // Built on the first call and then shared. Both benchmarks call this before their timed loop,
    // so the building is not timed, and the failure count lasts until main prints it.
    static ProfileBenchSetup setup;
    return setup;
}

void ProfileSave_Engine(benchmark::State& state)
{
    ProfileBenchSetup& setup = GetProfileSetup();
    GameSaveFile data{PlatformContentRecord(), 1};
    std::size_t keys = 0;
    for (auto _ : state) {
        // The save file is reused, so the values of the last round are dropped first; otherwise a
        // save that wrote too little could still load the old ones.
        data.ClearValues();
        // A new profile each round, so what is compared below can only come from the load. Its
        // construction is part of the measured time.
        PlayerProfile loaded;
        // The tests stop at the first failure: a save that fails is not loaded. Of the loaded
        // content just the star total is compared, a cheap check that adds little to the time.
        if (!setup.profile.Save(data) || !loaded.Load(data) || loaded.careerStars != setup.profile.careerStars)
            ++setup.failures;
        keys = data.GetStore().GetSize();
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["keys"] = static_cast<double>(keys);
}

// The same keys and value texts as the engine's store holds, written into a map and read back.
void ProfileSave_UnorderedMap(benchmark::State& state)
{
    ProfileBenchSetup& setup = GetProfileSetup();
    GameSaveFile data{PlatformContentRecord(), 1};
    setup.profile.Save(data);
    std::vector<std::pair<std::string, std::string>> entries;
    // The texts are copied into std::string before timing starts, so the baseline does not pay for
    // the conversion.
    for (auto entry = data.GetStore().Begin(); entry != data.GetStore().End(); ++entry)
        entries.emplace_back(entry.GetKey().CStr(), entry.GetValue().GetText().CStr());
    std::size_t total = 0;
    for (auto _ : state) {
        // The map is created and destroyed in each round, so its node allocations and rehashing
        // count, as the engine side pays for filling its store again.
        std::unordered_map<std::string, std::string> map;
        for (const auto& [key, text] : entries)
            map.emplace(key, text);
        // Every key was put in just above, so find cannot return end() and its result can be used
        // directly. The summed lengths keep the lookups from being optimised away.
        for (const auto& entry : entries)
            total += map.find(entry.first)->second.size();
        benchmark::DoNotOptimize(map);
    }
    benchmark::DoNotOptimize(total);
    state.counters["keys"] = static_cast<double>(entries.size());
}

} // namespace

// The unit changes just the printed table; the reporter's own times are in nanoseconds, as the
// division in main shows.
BENCHMARK(ProfileSave_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProfileSave_UnorderedMap)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    reporter.PrintRatio("profile with a full career: saved and loaded vs the same keys through unordered_map",
                        "ProfileSave_Engine", "ProfileSave_UnorderedMap");
    // Skipped when the reporter has no time for this benchmark, for example when a filter left it
    // out. A time of 850,000 prints as 0.850 ms and "met"; exactly 1 ms counts as not met.
    if (const auto roundTrip = reporter.TimeOf("ProfileSave_Engine"))
        std::printf("profile save and load round trip: %.3f ms (goal under 1 ms): %s\n", *roundTrip / 1.0e6,
                    *roundTrip < 1.0e6 ? "met" : "NOT met");
    // Failed round trips are reported but do not change the exit code.
    if (GetProfileSetup().failures > 0)
        std::printf("profile round trips that failed: %u\n", GetProfileSetup().failures);
    benchmark::Shutdown();
    return 0;
}
