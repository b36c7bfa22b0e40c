// Robot settings: loading 60 robot files in chains of three ("InheritsFrom" root, middle, leaf) with the robot
// and robot-nut tables at 500 rows (LevelSettings::LoadRobots: both tables, every record through its key
// table, the difficulty rows of every level of every chain) against reading the same files' bytes and
// against splitting them into std::unordered_map sections; and the difficulty-row cell lookups of those
// robots through CSVTableKey against std::unordered_map<std::string, float> with concatenated keys. The lines
// printed at the end give each engine/baseline ratio (above 1: the engine is slower).
#include "bench/BenchConfigFolder.h"
#include "bench/RatioReporter.h"
#include "bench/SettingsBaselines.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/settings/IniFile.h"
#include "game/settings/LevelSettings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

using namespace Kestrum;

// A multiple of three, so the files form 20 complete chains.
constexpr int RobotFiles = 60;
// With three rows to a robot, the rows reach up to Robot166. The 60 robots that have files use the
// first 180 rows; the other 320 are there to give the tables their size.
constexpr int TableRows = 500;
const char* const Difficulties[] = {"Normal", "Hard", "Insane"};

std::string RobotName(const int index)
{
    return "Robot" + std::to_string(index);
}

// A robot type's own keys: a root gives most, each level below overrides some and replaces the lists.
std::string RobotText(const int index)
{
    const std::string name = RobotName(index);
    std::string text = "[" + name + "]\n";
    // Indexes 0, 3, 6 and so on are roots; the others inherit from the index before. Robot5
    // inherits from Robot4, and that from the root Robot3.
    if (index % 3 != 0)
        text += "InheritsFrom=" + RobotName(index - 1) + "\n";
    // Name, parent and MaxSpeed (200 + index) depend on the index; the other keys are the same in
    // each file. The four backslashes in the source put two into the file.
    text += "MaxSpeed=" + std::to_string(200 + index) + "\nTurnAroundDuration=0.5\nMaxKickDegrees=12\nScale=1 1 1\n"
            "Weapon=Blaster, Rocket\nAggroRadius=800\nDeaggroRadius=1200\nAttackDistance=300\nCanMove=true\n"
            "DamageNumberColorCrit=1 0.5 0 1\nPickupDropProbability=0.2\nPickupDropList=CommonDrops\n"
            "ExplosionEffect=(EffectBank=Fx\\\\Corvane.fxb, EffectName=Impact.Heavy)\n"
            "AggroSoundEvent=(SoundProject=Audio\\\\Corvane.fev, SoundName=Robots/Aggro)\n"
            "FiringPatterns=(AimAtPlayer=true, Pattern=((Angle=0, Time=0.5), (Angle=30, Time=0.25)))\n"
            "DeathEffect1=(Duration=1.5, Probability=1)\nDamageStates=(PercentHealth=50, Name=Smoking), (PercentHealth=20)\n"
            "ArmAIPercents_RE_LE=(RHand=1, LHand=1, RSwipe=0.4)\nHordeJumpChance=0.5\nSixPackMaxAimDelta=90, 45\n"
            "TurretFireTime=0.2\nBitLifetime=4\nCorpseLifetime=6\n";
    return text;
}

// The configuration folder under <temporary>/game/Data/Config, with game paths and the disk over it.
class RobotConfiguration : public Bench::ConfigFolder {
public:
    RobotConfiguration() : ConfigFolder("robotsettings", nullptr, &Fill) {}

private:
    // Static, because it is passed to the base class constructor and runs without a
    // RobotConfiguration object.
    static void Fill(const std::filesystem::path& config)
    {
        for (int index = 0; index < RobotFiles; ++index)
            Write(config / "Robots" / (RobotName(index) + ".ini"), RobotText(index));
        // The header and the rows below must keep the same order: two key columns, Combo_Points, 4
        // x 4 per-player columns and seven more ending in NOTES, 26 in total. Adding a column
        // means changing both, and RowColumns if it is to be looked up.
        std::string robots = "Robot,Difficulty,Combo_Points";
        for (const char* column : {"Experience", "Health", "CorpseHealth", "DeathBlowGibbThresh"})
            for (int players = 1; players <= 4; ++players)
                robots += std::string(",") + column + "_" + std::to_string(players) + "P";
        robots += ",Melee_Damage,Projectile_Damage_Min,Projectile_Damage_Max,Other_Damage_Min,Other_Damage_Max,Level,NOTES\n";
        std::string nuts(15, '\n');
        nuts += "Robot,Difficulty,NutPoints,CorpseNutMultiplier,Notes\n";
        for (int row = 0; row < TableRows; ++row) {
            // Three rows in a row belong to one robot, one for each difficulty: row 7 gives
            // "Robot2,Hard" (7 / 3 = 2, 7 % 3 = 1).
            const std::string key = RobotName(row / 3) + "," + Difficulties[row % 3];
            robots += key + "," + std::to_string(row % 10 + 0.5);
            // The cells follow the header's order, Experience 1P to 4P first, then Health. Row
            // 177, Robot59 on Normal, gets 100 + 177 + 4 = 281 as its Health_1P.
            for (int cell = 0; cell < 16; ++cell)
                robots += "," + std::to_string(100 + row + cell);
            robots += ",10,4,8,2,5,3,note\n";
            nuts += key + ",40,0.5,\n";
        }
        Write(config / "robots.csv", robots);
        Write(config / "robotnuts.csv", nuts);
    }
};

// The folder is written on the first call and then shared, so the loading benchmarks all work on
// the same files.
RobotConfiguration& GetConfiguration()
{
    static RobotConfiguration configuration;
    return configuration;
}

void LoadRobots_Engine(benchmark::State& state)
{
    // Called for its side effect: the files are written before the measured loop starts.
    GetConfiguration();
    IniFile globals;
    globals.ParseText(String("[Level]\n"), String("globals"), false);
    float health = 0.0f;
    for (auto _ : state) {
        // A new LevelSettings in each iteration means nothing loaded earlier can shorten the work.
        LevelSettings settings;
        settings.Load(globals);
        settings.LoadRobots();
        // Robot59 is the last leaf of the last chain. Its settings are dereferenced without a
        // test, so the load must have produced it; reading a value also keeps the result in use.
        health = settings.GetRobotSettings(String("Robot59"))->GetDifficultySettings(1).GetHealth(2);
        benchmark::DoNotOptimize(health);
    }
    state.counters["robots"] = RobotFiles;
}

void LoadRobots_ReadBytes(benchmark::State& state)
{
    std::uint64_t total = 0;
    std::string bytes;
    for (auto _ : state) {
        // The string is declared outside the loop, so its buffer can be reused from one iteration
        // to the next. This is the cost of file access without any parsing.
        total = Bench::ReadWholeFiles(GetConfiguration().GetFiles(), bytes);
        benchmark::DoNotOptimize(total);
    }
    state.counters["bytes"] = static_cast<double>(total);
}

// Every file split into std::unordered_map sections: ini lines into their section's key table, CSV lines into
// one table keyed by the row's two key cells and the column name.
void LoadRobots_UnorderedMap(benchmark::State& state)
{
    std::size_t cells = 0;
    std::string bytes;
    for (auto _ : state) {
        // The 2 matches the two key cells, robot and difficulty, at the start of each CSV row.
        cells = Bench::ParseIntoUnorderedMaps(GetConfiguration().GetFiles(), 2, bytes);
        benchmark::DoNotOptimize(cells);
    }
    state.counters["cells"] = static_cast<double>(cells);
}

// The cells one robot type's three rows read: per-player columns and the single ones.
std::vector<std::string> RowColumns()
{
    // Seven single columns and 4 x 4 per-player ones give 23 names, spelled as in the header of
    // robots.csv. NOTES is left out because it holds text, and the look-ups read floats.
    std::vector<std::string> columns = {"Combo_Points", "Melee_Damage", "Projectile_Damage_Min", "Projectile_Damage_Max",
                                        "Other_Damage_Min", "Other_Damage_Max", "Level"};
    for (const char* column : {"Experience", "Health", "CorpseHealth", "DeathBlowGibbThresh"})
        for (int players = 1; players <= 4; ++players)
            columns.push_back(std::string(column) + "_" + std::to_string(players) + "P");
    return columns;
}

constexpr int LookedUpRobots = RobotFiles;

void DifficultyCells_CSVTableKey(benchmark::State& state)
{
    GetConfiguration();
    CSVTable table;
    CSVFile reader;
    // Parsing and the conversion of the names to String happen before the loop, so what is
    // measured is building keys and finding cells.
    reader.Parse(table, FilePath::CreateConfigFilePath(String("robots.csv")), 2, 0);
    std::vector<String> robots;
    for (int index = 0; index < LookedUpRobots; ++index)
        robots.emplace_back(RobotName(index).c_str());
    std::vector<String> columns;
    for (const std::string& column : RowColumns())
        columns.emplace_back(column.c_str());
    for (auto _ : state) {
        float sum = 0.0f;
        for (const String& robot : robots) {
            for (const char* difficulty : Difficulties) {
                const String difficultyName(difficulty);
                for (const String& column : columns) {
                    // The key is built anew for each cell, just as the baseline builds its string.
                    // The parts go in as robot, difficulty, column, the order of the key cells in
                    // the file.
                    CSVTableKey key;
                    key.Add(robot);
                    key.Add(difficultyName);
                    key.Add(column);
                    // Starts from zero for each cell, so the sum cannot pick up the value of the
                    // cell before if a look-up leaves it untouched.
                    float value = 0.0f;
                    table.GetFloat(key, value);
                    sum += value;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    // 60 robots x 3 difficulties x 23 columns make 4,140 look-ups in an iteration. The baseline
    // reports the same number, so the items per second can be compared.
    state.SetItemsProcessed(state.iterations() * LookedUpRobots * 3 * static_cast<std::int64_t>(columns.size()));
}

void DifficultyCells_UnorderedMap(benchmark::State& state)
{
    const std::vector<std::string> columns = RowColumns();
    std::unordered_map<std::string, float> table;
    // Fills 500 x 23 = 11,500 cells with made-up numbers in place of those in the CSV file, since
    // the look-up cost does not depend on them. Row 7 stores "Robot2|Hard|Level" as 7 + 6 = 13.
    for (int row = 0; row < TableRows; ++row)
        for (std::size_t column = 0; column < columns.size(); ++column)
            table[RobotName(row / 3) + "|" + Difficulties[row % 3] + "|" + columns[column]] = static_cast<float>(row + column);
    std::vector<std::string> robots;
    for (int index = 0; index < LookedUpRobots; ++index)
        robots.push_back(RobotName(index));
    for (auto _ : state) {
        float sum = 0.0f;
        for (const std::string& robot : robots) {
            for (const char* difficulty : Difficulties) {
                for (const std::string& column : columns) {
                    // Joining the strings inside the loop is intended: it is the baseline's
                    // counterpart to filling a CSVTableKey. The separators and the order must
                    // match the keys stored above, or each look-up would miss and add 0.
                    const auto found = table.find(robot + "|" + difficulty + "|" + column);
                    sum += found == table.end() ? 0.0f : found->second;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * LookedUpRobots * 3 * static_cast<std::int64_t>(columns.size()));
}

} // namespace

BENCHMARK(LoadRobots_Engine);
BENCHMARK(LoadRobots_ReadBytes);
BENCHMARK(LoadRobots_UnorderedMap);
BENCHMARK(DifficultyCells_CSVTableKey);
BENCHMARK(DifficultyCells_UnorderedMap);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    // The engine's load is set against two baselines: reading the bytes, which no loader can
    // avoid, and a plain split into maps, which parses but resolves no inheritance.
    reporter.PrintRatio("60 robot files in chains of three, 500-row tables: loaded vs their bytes read", "LoadRobots_Engine",
                        "LoadRobots_ReadBytes");
    reporter.PrintRatio("60 robot files in chains of three, 500-row tables: loaded vs split into unordered_map sections",
                        "LoadRobots_Engine", "LoadRobots_UnorderedMap");
    reporter.PrintRatio("difficulty-row cells: CSVTableKey lookups vs unordered_map of concatenated keys",
                        "DifficultyCells_CSVTableKey", "DifficultyCells_UnorderedMap");
    benchmark::Shutdown();
    return 0;
}
