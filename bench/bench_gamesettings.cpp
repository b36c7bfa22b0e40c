// Gameplay settings: loading every record of the sample configuration (LevelSettings::LoadAll over a copy
// of data/packages/Config) against reading the same files' bytes; ParseTable of a ten-key inline table
// against a std::string_view splitter into std::unordered_map; and the typed number reads (FromString of
// an integer, a float and a vector) against bare std::from_chars. The lines printed at the end give each
// engine/baseline ratio (above 1: the engine is slower).
#include "bench/RatioReporter.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/math/Vector3D.h"
#include "core/settings/IniSection.h"
#include "core/text/FromString.h"
#include "core/text/StringUtils.h"
#include "game/settings/LevelSettings.h"

#include <benchmark/benchmark.h>

#include <charconv>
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
class SampleConfiguration {
public:
    SampleConfiguration()
    {
        m_root = std::filesystem::temp_directory_path() / ("kestrum_bench_gamesettings_" + std::to_string(::getpid()));
        const std::filesystem::path config = m_root / "game" / "Data" / "Config";
        std::filesystem::create_directories(config);
        std::filesystem::copy(KESTRUM_SAMPLE_CONFIG_DIR, config, std::filesystem::copy_options::recursive);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(config)) {
            if (entry.is_regular_file())
                m_files.push_back(entry.path().string());
        }
        FileManager::Create(nullptr);
        GamePaths::CreateWithBaseDir(String((m_root / "game").c_str()) + "/");
    }
    ~SampleConfiguration()
    {
        GamePaths::Destroy();
        FileManager::Destroy();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    const std::vector<std::string>& GetFiles() const { return m_files; }

private:
    std::filesystem::path m_root;
    std::vector<std::string> m_files;
};

SampleConfiguration& GetSample()
{
    static SampleConfiguration sample;
    return sample;
}

void LoadSettings_Engine(benchmark::State& state)
{
    GetSample();
    std::uint32_t records = 0;
    for (auto _ : state) {
        LevelSettings settings;
        records = settings.LoadAll().GetRecordCount();
        benchmark::DoNotOptimize(records);
    }
    state.counters["records"] = records;
}

// Every file of the configuration read whole, as the load must at least do.
void LoadSettings_ReadBytes(benchmark::State& state)
{
    std::uint64_t total = 0;
    std::string bytes;
    for (auto _ : state) {
        total = 0;
        for (const std::string& file : GetSample().GetFiles()) {
            std::ifstream stream(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
            total += bytes.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["bytes"] = static_cast<double>(total);
}

const char* const TableText =
    "(EffectBank=Fx\\Corvane.fxb, EffectName=Sparks.Fountain, EffectBone=Hand, PositionOffset=0 0 10, "
    "RotationOffset=0 90 0, SoundProject=Audio\\Corvane.fev, SoundName=World/Travel, SoundBone=Hand, "
    "TraceLength=20, Scale=1.5)";

void ParseTable_Engine(benchmark::State& state)
{
    const String text(TableText);
    for (auto _ : state) {
        IniSection table(String("Table"));
        benchmark::DoNotOptimize(table.ParseInlineTable(text));
        benchmark::DoNotOptimize(table.GetKeyCount());
    }
}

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
        rest = rest.substr(rest.find('(') + 1);
        if (!rest.empty() && rest.back() == ')')
            rest.remove_suffix(1);
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view pair = rest.substr(0, comma);
            const std::size_t equals = pair.find('=');
            table.emplace(std::string(Trim(pair.substr(0, equals))),
                          std::string(equals == std::string_view::npos ? std::string_view() : Trim(pair.substr(equals + 1))));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        benchmark::DoNotOptimize(table.size());
    }
}

const char* const NumberTexts[] = {"12", "-7", "1500", "3.25", "-0.5", "1e3", "0 0 -666", "160 160 160"};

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
                while (cursor < end && *cursor == ' ')
                    ++cursor;
                cursor = std::from_chars(cursor, end, component).ptr;
            }
        }
        benchmark::DoNotOptimize(integer);
        benchmark::DoNotOptimize(number);
        benchmark::DoNotOptimize(components);
    }
}

} // namespace

BENCHMARK(LoadSettings_Engine);
BENCHMARK(LoadSettings_ReadBytes);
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
    reporter.PrintRatio("sample configuration: every record loaded vs its bytes read", "LoadSettings_Engine",
                        "LoadSettings_ReadBytes");
    reporter.PrintRatio("ten-key inline table: ParseTable vs string_view into unordered_map", "ParseTable_Engine",
                        "ParseTable_StringView");
    reporter.PrintRatio("typed number reads vs bare std::from_chars", "Numbers_Engine", "Numbers_FromChars");
    benchmark::Shutdown();
    return 0;
}
