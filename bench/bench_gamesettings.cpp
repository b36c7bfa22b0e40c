// Gameplay settings: loading every record of the sample configuration scaled up (LevelSettings::LoadAll over
// a copy of data/packages/Config with 80 weapon and 60 robot files added and its CSV tables grown to 500
// rows) against reading the same files' bytes and against splitting them into std::unordered_map sections,
// with the longest stretch between two loading-screen pumps; hazard-table cell lookups by CSVTableKey
// against std::unordered_map<std::string, float> with concatenated keys; ParseTable of a ten-key inline table
// against a std::string_view splitter into std::unordered_map; and the typed number reads (FromString of
// an integer, a float and a vector) against bare std::from_chars. The lines printed at the end give each
// engine/baseline ratio (above 1: the engine is slower).
#include "bench/BenchConfigFolder.h"
#include "bench/RatioReporter.h"
#include "bench/SettingsBaselines.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/math/Vector3D.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/settings/IniSection.h"
#include "core/text/FromString.h"
#include "core/text/StringUtils.h"
#include "game/settings/LevelSettings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using namespace Kestrum;

// The sample configuration copied into <temporary>/game/Data/Config, with game paths and the disk over it.
class SampleConfiguration : public Bench::ConfigFolder {
public:
    // ScaleUp is static and goes to the base as a plain function pointer, so it can run while this
    // object is still being constructed.
    SampleConfiguration() : ConfigFolder("gamesettings", KESTRUM_SAMPLE_CONFIG_DIR, &ScaleUp) {}

private:
    // 80 weapon and 60 robot files; the robot, nut and player-weapon tables and the hazard's table at 500 rows.
    static void ScaleUp(const std::filesystem::path& config)
    {
        // The column names stand on the fourth line, after a title and two empty lines. Two
        // weapons are given here and the loop adds 80 more rows.
        std::string playerWeapons = "Player weapons\n\n\nWeapon,SmallAmmo,LargeAmmo,Tier\npistol,12,30,1\nshotgun,4,10,2\n";
        for (int index = 0; index < 80; ++index) {
            const std::string name = "Weapon" + std::to_string(index);
            // Each file holds two sections, such as [Weapon0] and [Weapon0Model]. Four backslashes
            // in the literal put two into the file.
            Write(config / "Weapons" / (name + ".ini"),
                  "[" + name + "]\nObjectType=Weapon\nPlayerWeapon=true\nProjectileType=Bullet\nClipSize=12\n"
                  "ReloadDuration=1.5\nMuzzleFlashEffect=(EffectBank=Fx\\\\Corvane.fxb, EffectName=Sparks.Fountain)\n"
                  "[" + name + "Model]\nObjectType=Model\nMesh=Weapons\\\\" + name + ".quen\n");
            // The name is in lower case here while the section is "Weapon7", so matching the two
            // must ignore case. The last column cycles from 0 to 5: index 7 gives
            // "weapon7,10,20,1".
            playerWeapons += "weapon" + std::to_string(index) + ",10,20," + std::to_string(index % 6) + "\n";
        }
        for (int index = 0; index < 60; ++index) {
            const std::string name = "Robot" + std::to_string(index);
            // Robot0 stands alone and the other 59 inherit from Turret, a section that none of the
            // generated files defines, so it has to come from the copied sample. The parentheses
            // around the choice are needed because + binds tighter than ?:.
            Write(config / "Robots" / (name + ".ini"),
                  "[" + name + "]\n" + (index > 0 ? "InheritsFrom=Turret\n" : "") +
                  "SixPackMaxAimDelta=90, 45\nBlimpHoldRobotTime=3.0\nSuppressorMovementRangeFromSpawn=2 8\n"
                  "TurretFireTime=0.2\nGorillaMeleeThrowReleaseVelocity=300 0 500\n"
                  "OverlordEngineSound=(SoundProject=Audio\\\\Corvane.fev, SoundName=Robots/Drone)\n");
        }
        std::string robots = "Robot,Difficulty,Health,MaxSpeed,Damage,REWARDS,NOTES\n";
        std::string nuts(15, '\n');
        nuts += "Robot,Difficulty,NutPoints,CorpseNutMultiplier,Notes\n";
        std::string parameters = "#\nParameter,Value\n";
        // Four player counts with five columns each give 20 value columns after Level, which must
        // match the 20 cells written per row below.
        std::string hazard = "Level";
        for (int players = 1; players <= 4; ++players) {
            const std::string p = std::to_string(players) + "P";
            hazard += ",Health_" + p + ",Max_Damage_" + p + ",Min_Damage_" + p + ",Player_Damage_Mult_" + p +
                      ",Robot_Damage_Mult_" + p;
        }
        hazard += "\n";
        for (int row = 0; row < 500; ++row) {
            // Each robot takes three rows, one per difficulty, so no pair occurs twice: row 7 is
            // "Robot2,Difficulty1". The last row, 499, is "Robot166,Difficulty1".
            const std::string robot = "Robot" + std::to_string(row / 3) + ",Difficulty" + std::to_string(row % 3);
            robots += robot + ",400,300,25,50,note\n";
            nuts += robot + ",40,0.5,\n";
            parameters += "Parameter" + std::to_string(row) + "," + std::to_string(row) + "\n";
            // Levels count from 1 while rows count from 0: row 2 is level 3 and its cells run from
            // 102 to 121.
            hazard += std::to_string(row + 1);
            for (int cell = 0; cell < 20; ++cell)
                hazard += "," + std::to_string(100 + row + cell);
            hazard += "\n";
        }
        Write(config / "robots.csv", robots);
        Write(config / "robotnuts.csv", nuts);
        Write(config / "nutparameters.csv", parameters);
        Write(config / "PlayerWeapons.csv", playerWeapons);
        Write(config / "Hazards" / "ExplodingBarrel.csv", hazard);
    }
};

SampleConfiguration& GetSample()
{
    // Copying and scaling up the folder happens once, on the first call, and all the loading
    // benchmarks work on the same files.
    static SampleConfiguration sample;
    return sample;
}

// The longest time between two pumps of the loading screen: the longest single file the load reads.
struct PumpTimer {
    // Has no starting value; it must be set just before each load, or the first gap would be
    // measured from a meaningless time.
    std::chrono::steady_clock::time_point last;
    // Only ever grows, so after several loads it holds the worst gap of them all.
    std::chrono::nanoseconds longest{0};

    // A static function with a context pointer, the form in which LoadAll takes its callback. With
    // last at 0 and pumps at 40 and 100 us the gaps are 40 and 60, so longest becomes 60. Time
    // after the last pump is not counted.
    static void Pump(void* context)
    {
        auto& timer = *static_cast<PumpTimer*>(context);
        const auto now = std::chrono::steady_clock::now();
        timer.longest = std::max(timer.longest, std::chrono::duration_cast<std::chrono::nanoseconds>(now - timer.last));
        timer.last = now;
    }
};

// Kept outside the benchmark so that main can print it after the run. It stays 0 when
// LoadSettings_Engine was not selected, and a repeated run overwrites it.
double g_longestPumpGapMicroseconds = 0.0;

void LoadSettings_Engine(benchmark::State& state)
{
    // Called for its effect alone: the configuration and the game paths must be in place before
    // LoadAll, and building them must not be timed.
    GetSample();
    std::uint32_t records = 0;
    PumpTimer timer;
    for (auto _ : state) {
        // A new object per iteration, so each load starts empty; its construction and destruction
        // are part of the time.
        LevelSettings settings;
        // Restarts the clock for this load, otherwise the first gap would include the teardown of
        // the previous settings.
        timer.last = std::chrono::steady_clock::now();
        records = settings.LoadAll({&PumpTimer::Pump, &timer}).GetRecordCount();
        benchmark::DoNotOptimize(records);
    }
    g_longestPumpGapMicroseconds = static_cast<double>(timer.longest.count()) / 1000.0;
    state.counters["records"] = records;
    state.counters["longest_file_us"] = g_longestPumpGapMicroseconds;
}

// Every file of the configuration read whole, as the load must at least do.
void LoadSettings_ReadBytes(benchmark::State& state)
{
    std::uint64_t total = 0;
    // Lives outside the loop and is passed in again each time, so the buffer's allocation can be
    // reused and the time is mostly reading.
    std::string bytes;
    for (auto _ : state) {
        total = Bench::ReadWholeFiles(GetSample().GetFiles(), bytes);
        benchmark::DoNotOptimize(total);
    }
    state.counters["bytes"] = static_cast<double>(total);
}

// Every file split into std::unordered_map sections: ini lines into their section's key table, CSV lines into
// one table of cells keyed by the row's first cell and the column name.
void LoadSettings_UnorderedMap(benchmark::State& state)
{
    // The number of cells is handed to DoNotOptimize and reported, so the parsing has a visible
    // result that the compiler cannot discard.
    std::size_t cells = 0;
    std::string bytes;
    for (auto _ : state) {
        cells = Bench::ParseIntoUnorderedMaps(GetSample().GetFiles(), 1, bytes);
        benchmark::DoNotOptimize(cells);
    }
    state.counters["cells"] = static_cast<double>(cells);
}

// The hazard table of the sample scaled up: 100 difficulty rows of 20 columns.
constexpr int HazardRows = 100;
// Name stems; a player count and "P" are appended, so "Health_" becomes "Health_1P" to
// "Health_4P".
const char* const HazardColumns[] = {"Health_", "Max_Damage_", "Min_Damage_", "Player_Damage_Mult_", "Robot_Damage_Mult_"};

// Writes the value row * 20 + cell into each cell, so row 3, cell 4 holds 64.
// HazardCells_UnorderedMap fills its table by the same formula, so both benchmarks add up the same
// numbers.
std::string MakeHazardText()
{
    std::string text = "Level";
    for (int players = 1; players <= 4; ++players) {
        for (const char* column : HazardColumns)
            text += std::string(",") + column + std::to_string(players) + "P";
    }
    text += "\n";
    for (int row = 1; row <= HazardRows; ++row) {
        text += std::to_string(row);
        for (int cell = 0; cell < 20; ++cell)
            text += "," + std::to_string(row * 20 + cell);
        text += "\n";
    }
    return text;
}

// Must list the names in the order of MakeHazardText's header, players outside and stems inside,
// because the map baseline pairs them with values by position. Cell 7 is "Min_Damage_2P": the
// third stem of the second player count.
std::vector<std::string> HazardColumnNames()
{
    std::vector<std::string> names;
    for (int players = 1; players <= 4; ++players) {
        for (const char* column : HazardColumns)
            names.push_back(std::string(column) + std::to_string(players) + "P");
    }
    return names;
}

// Every cell looked up by its row's level text and column name, as the hazard reader asks for them.
void HazardCells_CSVTableKey(benchmark::State& state)
{
    const std::string text = MakeHazardText();
    CSVTable table;
    CSVFile reader;
    reader.ParseText(table, text.data(), static_cast<std::uint32_t>(text.size()), 1, 0);
    // Row and column texts are converted to String ahead of the loop, so the timed part is
    // building keys and looking them up.
    std::vector<String> levels;
    for (int row = 1; row <= HazardRows; ++row)
        levels.emplace_back(std::to_string(row).c_str());
    std::vector<String> columns;
    for (const std::string& name : HazardColumnNames())
        columns.emplace_back(name.c_str());
    for (auto _ : state) {
        float sum = 0.0f;
        for (const String& level : levels) {
            for (const String& column : columns) {
                // A fresh key per cell, with the row's text added before the column's, as a key
                // names a cell by its parts in order.
                CSVTableKey key;
                key.Add(level);
                key.Add(column);
                // Set to zero for each cell, so a failed lookup cannot add the previous cell's
                // number again.
                float value = 0.0f;
                table.GetFloat(key, value);
                sum += value;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    // 100 rows of 20 columns are 2000 lookups per iteration, in both hazard benchmarks.
    state.SetItemsProcessed(state.iterations() * HazardRows * 20);
}

void HazardCells_UnorderedMap(benchmark::State& state)
{
    const std::vector<std::string> columns = HazardColumnNames();
    std::unordered_map<std::string, float> table;
    for (int row = 1; row <= HazardRows; ++row) {
        // Row 2 with column "Health_1P" is stored under "2|Health_1P" with the value 40. The
        // lookup has to join its key in exactly this form.
        for (int cell = 0; cell < 20; ++cell)
            table[std::to_string(row) + "|" + columns[static_cast<std::size_t>(cell)]] = static_cast<float>(row * 20 + cell);
    }
    std::vector<std::string> levels;
    for (int row = 1; row <= HazardRows; ++row)
        levels.push_back(std::to_string(row));
    for (auto _ : state) {
        float sum = 0.0f;
        for (const std::string& level : levels) {
            for (const std::string& column : columns) {
                // Joining the key inside the timed loop is intended: building a new string per
                // lookup is the cost that CSVTableKey is compared with.
                const auto found = table.find(level + "|" + column);
                sum += found == table.end() ? 0.0f : found->second;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * HazardRows * 20);
}

// Ten key and value pairs. The values contain spaces but no commas, equals signs or nested
// parentheses, which is what lets the plain splitter below read the same text.
const char* const TableText =
    "(EffectBank=Fx\\Corvane.fxb, EffectName=Sparks.Fountain, EffectBone=Hand, PositionOffset=0 0 10, "
    "RotationOffset=0 90 0, SoundProject=Audio\\Corvane.fev, SoundName=World/Travel, SoundBone=Hand, "
    "TraceLength=20, Scale=1.5)";

void ParseTable_Engine(benchmark::State& state)
{
    const String text(TableText);
    for (auto _ : state) {
        // A new section each time, so that parsing never finds keys left from the iteration
        // before.
        IniSection table(String("Table"));
        benchmark::DoNotOptimize(table.ParseInlineTable(text));
        benchmark::DoNotOptimize(table.GetKeyCount());
    }
}

// Narrows the view from both ends without copying. Text made up of blanks only comes back empty;
// line breaks are not removed.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The plain splitter: the text inside the parentheses cut at "," and "=" (no quotes, no nesting).
void ParseTable_StringView(benchmark::State& state)
{
    const std::string text(TableText);
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> table;
        std::string_view rest(text);
        // When there is no "(" find returns npos, and npos + 1 wraps to 0, so the whole text is
        // kept.
        rest = rest.substr(rest.find('(') + 1);
        if (!rest.empty() && rest.back() == ')')
            rest.remove_suffix(1);
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            // For the last pair comma is npos, and substr then takes everything that is left.
            const std::string_view pair = rest.substr(0, comma);
            const std::size_t equals = pair.find('=');
            // A piece without "=" becomes a key with an empty value. The second piece, "
            // EffectName=Sparks.Fountain", is trimmed to the key "EffectName". emplace keeps the
            // first value if a key occurs twice.
            table.emplace(std::string(Trim(pair.substr(0, equals))),
                          std::string(equals == std::string_view::npos ? std::string_view() : Trim(pair.substr(equals + 1))));
            // Steps past the comma, or empties the view after the last pair, which ends the loop.
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        benchmark::DoNotOptimize(table.size());
    }
}

// The order matters: both benchmarks read entries 0 to 2 as integers, 3 to 5 as floats and 6 to 7
// as vectors. A new text has to go into its group, and the index ranges in both must be moved with
// it.
const char* const NumberTexts[] = {"12", "-7", "1500", "3.25", "-0.5", "1e3", "0 0 -666", "160 160 160"};

// Reads each group into one variable, so only the group's last value remains; the texts are
// converted to String before the timing starts.
void Numbers_Engine(benchmark::State& state)
{
    std::vector<String> texts;
    for (const char* text : NumberTexts)
        texts.emplace_back(text);
    for (auto _ : state) {
        std::int32_t integer = 0;
        float number = 0.0f;
        Vector3D vector;
        for (std::uint32_t index = 0; index < 3; ++index)
            FromString(texts[index], integer);
        for (std::uint32_t index = 3; index < 6; ++index)
            FromString(texts[index], number);
        for (std::uint32_t index = 6; index < 8; ++index)
            FromString(texts[index], vector);
        benchmark::DoNotOptimize(integer);
        benchmark::DoNotOptimize(number);
        benchmark::DoNotOptimize(vector);
    }
}

// The least that such reads can cost: std::from_chars uses no locale and allocates nothing, and
// the error codes are not looked at.
void Numbers_FromChars(benchmark::State& state)
{
    std::vector<std::string> texts(std::begin(NumberTexts), std::end(NumberTexts));
    for (auto _ : state) {
        std::int32_t integer = 0;
        float number = 0.0f;
        float components[3] = {};
        for (std::uint32_t index = 0; index < 3; ++index)
            std::from_chars(texts[index].data(), texts[index].data() + texts[index].size(), integer);
        for (std::uint32_t index = 3; index < 6; ++index)
            std::from_chars(texts[index].data(), texts[index].data() + texts[index].size(), number);
        for (std::uint32_t index = 6; index < 8; ++index) {
            const char* cursor = texts[index].data();
            const char* const end = cursor + texts[index].size();
            for (float& component : components) {
                // std::from_chars does not skip leading blanks, so the spaces between the
                // components are stepped over here.
                while (cursor < end && *cursor == ' ')
                    ++cursor;
                // The returned pointer stands just behind the number read. In "0 0 -666" the
                // cursor moves to offsets 1, 3 and 8, which is the end.
                cursor = std::from_chars(cursor, end, component).ptr;
            }
        }
        benchmark::DoNotOptimize(integer);
        benchmark::DoNotOptimize(number);
        benchmark::DoNotOptimize(components);
    }
}

} // namespace

// The macro registers the function under its own name, and main asks for the ratios by those names
// as text, so renaming a function means changing the strings below too.
BENCHMARK(LoadSettings_Engine);
BENCHMARK(LoadSettings_ReadBytes);
BENCHMARK(LoadSettings_UnorderedMap);
BENCHMARK(HazardCells_CSVTableKey);
BENCHMARK(HazardCells_UnorderedMap);
BENCHMARK(ParseTable_Engine);
BENCHMARK(ParseTable_StringView);
BENCHMARK(Numbers_Engine);
BENCHMARK(Numbers_FromChars);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    reporter.PrintRatio("scaled-up configuration: every record loaded vs its bytes read", "LoadSettings_Engine",
                        "LoadSettings_ReadBytes");
    reporter.PrintRatio("scaled-up configuration: every record loaded vs split into unordered_map sections",
                        "LoadSettings_Engine", "LoadSettings_UnorderedMap");
    // Printed as a plain time because it has no baseline; it is the worst gap of the last run of
    // LoadSettings_Engine.
    std::printf("longest stretch between two loading-screen pumps: %.1f us\n", g_longestPumpGapMicroseconds);
    reporter.PrintRatio("hazard table, 2000 cells: CSVTableKey lookups vs unordered_map of concatenated keys",
                        "HazardCells_CSVTableKey", "HazardCells_UnorderedMap");
    reporter.PrintRatio("ten-key inline table: ParseTable vs string_view into unordered_map", "ParseTable_Engine",
                        "ParseTable_StringView");
    reporter.PrintRatio("typed number reads vs bare std::from_chars", "Numbers_Engine", "Numbers_FromChars");
    benchmark::Shutdown();
    return 0;
}
