// Lookup speed of the engine's HashTable against std::unordered_map holding the same keys.
// The engine table keeps its 53 buckets however full it gets, so its chains lengthen with the size;
// the standard map rehashes to keep them short. Each line printed at the end is the engine table's
// time per lookup divided by the standard map's (above 1: the engine table is slower).
#include "bench/RatioReporter.h"
#include "core/text/HString.h"
#include "core/containers/HashTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace Kestrum;

// Registration and printing both walk this list. With 53 buckets the engine table's chains average
// below one entry at 10 keys, about 19 at 1000 and about 189 at 10000.
constexpr std::int64_t Sizes[] = {10, 100, 1000, 10000};

// Distinct, scattered keys from a fixed linear congruential sequence.
std::vector<std::uint32_t> MakeKeys(std::int64_t count)
{
    std::vector<std::uint32_t> keys;
    std::uint32_t state = 12345;
    std::unordered_map<std::uint32_t, bool> seen;
    while (std::int64_t(keys.size()) < count) {
        // Unsigned arithmetic wraps modulo 2^32, which is intended. From 12345 the first key is
        // 12345 * 214013 + 2531011 = 2644521496.
        state = state * 214013u + 2531011u;
        // A value already seen is skipped and the loop runs on, so the result holds exactly count
        // different keys.
        if (seen.emplace(state, true).second)
            keys.push_back(state);
    }
    return keys;
}

// The texts depend only on the index, so both name benchmarks of one size look up the same names
// in the same order.
std::vector<HString> MakeNames(std::int64_t count)
{
    std::vector<HString> names;
    for (std::int64_t index = 0; index < count; ++index)
        names.emplace_back(("Bench.Name." + std::to_string(index)).c_str());
    return names;
}

// Filling happens before the timed loop. Every lookup is a hit, with the keys visited in the order
// they were inserted.
void EngineTableIntegerFind(benchmark::State& state)
{
    const std::vector<std::uint32_t> keys = MakeKeys(state.range(0));
    HashTable<std::uint32_t, std::uint32_t> table;
    for (const std::uint32_t key : keys)
        table.Insert(key, key);
    std::size_t next = 0;
    for (auto _ : state) {
        // The node pointer is handed to DoNotOptimize so that the compiler can't drop a lookup
        // whose result is otherwise unused.
        benchmark::DoNotOptimize(table.Find(keys[next]).GetNode());
        // Wraps by comparison, since a modulo would add a division to each timed lookup. With 10
        // keys the cursor goes from 9 back to 0.
        next = next + 1 == keys.size() ? 0 : next + 1;
    }
}

void StandardMapIntegerFind(benchmark::State& state)
{
    const std::vector<std::uint32_t> keys = MakeKeys(state.range(0));
    std::unordered_map<std::uint32_t, std::uint32_t> table;
    for (const std::uint32_t key : keys)
        table.emplace(key, key);
    std::size_t next = 0;
    for (auto _ : state) {
        // Dereferencing without a test against end() is valid only because each key looked up was
        // inserted above. Taking the address yields a pointer, like GetNode in the engine's
        // version.
        benchmark::DoNotOptimize(&*table.find(keys[next]));
        next = next + 1 == keys.size() ? 0 : next + 1;
    }
}

void EngineTableNameFind(benchmark::State& state)
{
    const std::vector<HString> names = MakeNames(state.range(0));
    HashTable<HString, std::uint32_t> table;
    for (const HString name : names)
        table.Insert(name, name.GetIndex());
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Find(names[next]).GetNode());
        next = next + 1 == names.size() ? 0 : next + 1;
    }
}

// The map is keyed by the name's index, so neither the setup nor the lookup hashes any text here.
// GetIndex is called inside the timed loop and counts towards the lookup.
void StandardMapNameIndexFind(benchmark::State& state)
{
    const std::vector<HString> names = MakeNames(state.range(0));
    std::unordered_map<std::uint16_t, std::uint32_t> table;
    for (const HString name : names)
        table.emplace(name.GetIndex(), name.GetIndex());
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&*table.find(names[next].GetIndex()));
        next = next + 1 == names.size() ? 0 : next + 1;
    }
}

// Arg appends the size to the name, giving for example "HashTable/uint32/1000", the form
// PrintRatios puts together again. Registering engine and baseline in turn places the two runs of
// a size next to each other.
void RegisterPair(const char* kind, void (*engine)(benchmark::State&), void (*standard)(benchmark::State&))
{
    for (const std::int64_t size : Sizes) {
        benchmark::RegisterBenchmark((std::string("HashTable/") + kind).c_str(), engine)->Arg(size);
        benchmark::RegisterBenchmark((std::string("unordered_map/") + kind).c_str(), standard)->Arg(size);
    }
}

void PrintRatios(const Kestrum::Bench::RatioReporter& reporter)
{
    std::printf("\nHashTable find time / std::unordered_map find time, same keys, same run\n"
                "(HString: the standard map is keyed by the name's 16-bit index):\n");
    for (const char* kind : {"uint32", "HString"}) {
        for (const std::int64_t size : Sizes) {
            const std::string suffix = std::string("/") + kind + "/" + std::to_string(size);
            const std::optional<double> engine = reporter.TimeOf("HashTable" + suffix);
            const std::optional<double> standard = reporter.TimeOf("unordered_map" + suffix);
            const std::optional<double> ratio = reporter.Ratio("HashTable" + suffix, "unordered_map" + suffix);
            // A benchmark left out by a command-line filter gives no ratio, and its line is
            // skipped. The dereferences below rely on a ratio existing only when both times do.
            if (!ratio)
                continue;
            std::printf("  %-8s %6lld entries: wall %8.2f ns vs %6.2f ns, ratio %.2f; %s\n", kind,
                        static_cast<long long>(size), *engine, *standard, *ratio,
                        reporter.DescribeCpuRatio("HashTable" + suffix, "unordered_map" + suffix).c_str());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The kind strings must equal those in PrintRatios, or the results are not found.
    RegisterPair("uint32", &EngineTableIntegerFind, &StandardMapIntegerFind);
    RegisterPair("HString", &EngineTableNameFind, &StandardMapNameIndexFind);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
