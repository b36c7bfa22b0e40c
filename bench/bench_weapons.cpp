// Weapons: the hitscan collector keeping the nearest distinct objects of 1, 5 and 15 reported hits (each object
// reported twice, in shuffled order) against collecting every report into a std::vector, std::sort by
// distance and removing later reports of the same object; and loading 80 weapon files that inherit through
// three levels of files with a 500-row "PlayerWeapons.csv" (LevelSettings::LoadWeapons, with the settings file
// cache the game runs with, emptied before each load) against reading the same files' bytes. The lines printed at the end give each engine/baseline ratio (above 1: the engine is
// slower) and the reallocations of the collector's list during the queries (0 expected).
#include "bench/BenchConfigFolder.h"
#include "bench/RatioReporter.h"
#include "bench/SettingsBaselines.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/SettingsFileCache.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerWeaponTables.h"
#include "game/weapons/HitscanHitCollector.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Kestrum;

struct Report {
    ObjectHandle object;
    Vector3D point;
    float distance;
};

// Robots along a ray and the hits a query reports on them: each object twice (the second report farther),
// shuffled.
class HitReports {
public:
    HitReports()
    {
        HandleTable::Create();
        for (int index = 0; index < 15; ++index) {
            m_objects.push_back(std::make_unique<Object>());
            m_objects.back()->SetObjectType(ObjectType_Robot);
        }
        std::mt19937 random(7);
        for (const int count : {1, 5, 15}) {
            std::vector<Report>& reports = m_reports[count];
            for (int index = 0; index < count; ++index) {
                const float distance = 100.0f * static_cast<float>(index + 1);
                const ObjectHandle handle = m_objects[index]->GetHandle();
                reports.push_back({handle, Vector3D(distance, 0, 0), distance});
                reports.push_back({handle, Vector3D(distance + 5.0f, 0, 0), distance + 5.0f});
            }
            std::shuffle(reports.begin(), reports.end(), random);
        }
    }
    const std::vector<Report>& Get(int count) { return m_reports[count]; }

private:
    std::vector<std::unique_ptr<Object>> m_objects;
    std::vector<Report> m_reports[16];
};

HitReports& GetReports()
{
    static HitReports reports;
    return reports;
}

std::uint64_t g_reallocations = 0;

void Collect_Collector(benchmark::State& state)
{
    const std::vector<Report>& reports = GetReports().Get(static_cast<int>(state.range(0)));
    HitscanHitList hits;
    hits.Reserve(15);
    const HitscanHit* const buffer = hits.begin();
    for (auto _ : state) {
        HitscanHitCollector collector(15, Vector3D(), hits, ObjectHandle());
        for (const Report& report : reports)
            collector.OnRaycastHit(report.object, "", report.point, report.distance);
        collector.Finish();
        if (hits.begin() != buffer)
            ++g_reallocations;
        benchmark::DoNotOptimize(hits.GetSize());
    }
}

void Collect_VectorSortUnique(benchmark::State& state)
{
    const std::vector<Report>& reports = GetReports().Get(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<Report> all;
        for (const Report& report : reports)
            all.push_back(report);
        std::sort(all.begin(), all.end(), [](const Report& a, const Report& b) { return a.distance < b.distance; });
        std::vector<Report> kept;
        for (const Report& report : all) {
            const bool seen = std::any_of(kept.begin(), kept.end(), [&](const Report& k) { return k.object == report.object; });
            if (!seen && kept.size() < 15)
                kept.push_back(report);
        }
        benchmark::DoNotOptimize(kept.size());
    }
}

// 80 weapon files: each inherits one of ten middle files, which inherit one base; 500 table rows.
class WeaponConfiguration : public Bench::ConfigFolder {
public:
    WeaponConfiguration() : ConfigFolder("weapons", nullptr, &Fill)
    {
        // As in the game: settings files read once keep their lines.
        SettingsFileCache::Create();
    }
    ~WeaponConfiguration() { SettingsFileCache::Destroy(); }

private:
    static void Fill(const std::filesystem::path& config)
    {
        Write(config / "Weapons" / "Base" / "Base.ini",
              "[Base]\nObjectType=Weapon\nPlayerWeapon=true\nProjectileType=Hitscan\nClass=Gun\n"
              "ShootSoundEvent=(SoundProject=Audio\\\\Corvane.fev, SoundName=Weapons/Fire)\nDisplayStats=a, b, c\n");
        for (int middle = 0; middle < 10; ++middle)
            Write(config / "Weapons" / "Base" / ("Mid" + std::to_string(middle) + ".ini"),
                  "[Mid]\nObjectType=Weapon\nInheritsFrom=Weapons\\\\Base\\\\Base.ini\nClipSize=" +
                      std::to_string(middle + 4) + "\nReloadDuration=1.5\nSlot=PrimaryWeapon\n");
        for (int weapon = 0; weapon < 80; ++weapon)
            Write(config / "Weapons" / ("Weapon" + std::to_string(weapon) + ".ini"),
                  "[Weapon" + std::to_string(weapon) + "]\nObjectType=Weapon\nInheritsFrom=Weapons\\\\Base\\\\Mid" +
                      std::to_string(weapon % 10) + ".ini\nDisplayName=weapon_" + std::to_string(weapon) +
                      "\nProjectileSpeed=3000\nFireEventType=ButtonRepeat\n");
        std::string table = "Player weapons\nnotes\n\nWeapon,Cost,Tier,AmmoCount,MaxAmmoCount,BurstCount,RefireDelay,"
                            "MinSpread,MaxSpread,CritChance,Projectile_Damage_Max,Default_Base_Dmg,"
                            "WeaponDmgFormula_Scratch0,WeaponDmgFormula_Scratch1,WeaponDmgFormula_Scratch2\n";
        for (int row = 0; row < 500; ++row)
            table += "weapon" + std::to_string(row) + ",100,2,60,120,3,0.2,1,5,0.1,25,20,15,20,25\n";
        Write(config / "PlayerWeapons.csv", table);
        Write(config / "projectiles.ini", "[Hitscan]\nHitscan=true\nMaxTravelDistance=3000\n");
    }
};

WeaponConfiguration& GetConfiguration()
{
    static WeaponConfiguration configuration;
    return configuration;
}

void LoadWeapons_Engine(benchmark::State& state)
{
    GetConfiguration();
    std::uint32_t weapons = 0;
    for (auto _ : state) {
        ClearWeaponBaseDamageCurves();
        // Each load starts cold: only the parents read earlier in the same load come from the cache.
        SettingsFileCache::GetInstance()->Clear();
        LevelSettings settings;
        settings.LoadProjectiles(FilePath::CreateConfigFilePath(String("projectiles.ini")));
        settings.LoadWeapons();
        weapons = settings.GetRPGItemTable().GetSize();
        benchmark::DoNotOptimize(weapons);
    }
    state.counters["weapons"] = weapons;
}

// Every file read whole, parents once per weapon that inherits them, as the load must at least do.
void LoadWeapons_ReadBytes(benchmark::State& state)
{
    std::uint64_t total = 0;
    std::string bytes;
    const auto read = [&](const std::string& file) { total += Bench::ReadWholeFile(file, bytes); };
    for (auto _ : state) {
        total = 0;
        for (const std::string& file : GetConfiguration().GetFiles()) {
            read(file);
            if (file.find("Weapon") != std::string::npos && file.find("Base") == std::string::npos) {
                const std::filesystem::path base = std::filesystem::path(file).parent_path() / "Base";
                read((base / "Mid0.ini").string());
                read((base / "Base.ini").string());
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["files"] = static_cast<double>(GetConfiguration().GetFiles().size());
}

} // namespace

BENCHMARK(Collect_Collector)->Arg(1)->Arg(5)->Arg(15);
BENCHMARK(Collect_VectorSortUnique)->Arg(1)->Arg(5)->Arg(15);
BENCHMARK(LoadWeapons_Engine);
BENCHMARK(LoadWeapons_ReadBytes);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    for (const char* hits : {"1", "5", "15"})
        reporter.PrintRatio(std::string("hitscan collector, ") + hits + " objects reported twice: collector vs vector, sort and unique",
                            std::string("Collect_Collector/") + hits, std::string("Collect_VectorSortUnique/") + hits);
    std::printf("reallocations of the collector's list during the queries: %llu\n",
                static_cast<unsigned long long>(g_reallocations));
    reporter.PrintRatio("80 weapon files through three levels of inheritance and a 500-row table vs their bytes read",
                        "LoadWeapons_Engine", "LoadWeapons_ReadBytes");
    benchmark::Shutdown();
    return 0;
}
