// Reading a binary format as many small typed values, and a text file line by line: straight from a
// disk file (the baseline) against a BufferedSyncFile that reads the file once. Also opening a loose
// file by its exact name against a name in other letter case, which is found by a folder search.
// Prints the throughput ratios (above 1: the first named is faster).
#include "bench/RatioReporter.h"
#include "core/files/BinaryIO.h"
#include "core/files/BufferedSyncFile.h"
#include "core/files/DiskSyncFile.h"
#include "core/files/Path.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// At four bytes each, values.bin is 400000 bytes. Both counts also scale the items processed and
// are written out in main's ratio labels, so change them together.
constexpr std::uint32_t ValueCount = 100000;
constexpr std::uint32_t LineCount = 20000;

// The folder stays a standard path for creating and deleting; the others are engine paths made
// once, so that no loop times the conversion.
struct BenchFiles {
    std::filesystem::path folder;
    Kestrum::String valuesPath;
    Kestrum::String linesPath;
    Kestrum::String exactCasePath;
    Kestrum::String otherCasePath;
};

// Benchmark functions receive only their state, so the paths reach them through this one static
// object. It holds empty paths until PrepareFiles has run.
BenchFiles& GetFiles()
{
    static BenchFiles files;
    return files;
}

Kestrum::String ToEnginePath(const std::filesystem::path& path)
{
    return Kestrum::Path::Normalize(Kestrum::String(path.c_str()));
}

void PrepareFiles()
{
    BenchFiles& files = GetFiles();
    files.folder = std::filesystem::temp_directory_path() / ("kestrum_bench_files_" + std::to_string(::getpid()));
    // Creates the missing parents as well, including the folder that values.bin and lines.ini are
    // written to.
    std::filesystem::create_directories(files.folder / "Data" / "Content" / "Levels");
    {
        // The inner block closes all three streams at its end, which flushes them before anything
        // reads the files.
        std::ofstream values(files.folder / "values.bin", std::ios::binary);
        for (std::uint32_t i = 0; i < ValueCount; ++i) {
            // The lowest byte goes first whatever the host's byte order: 258 is written as 2, 1,
            // 0, 0.
            const char bytes[4] = {static_cast<char>(i), static_cast<char>(i >> 8), static_cast<char>(i >> 16),
                                   static_cast<char>(i >> 24)};
            values.write(bytes, 4);
        }
        // Binary mode keeps each line ending exactly as the two characters written below.
        std::ofstream lines(files.folder / "lines.ini", std::ios::binary);
        for (std::uint32_t i = 0; i < LineCount; ++i)
            lines << "Key" << i << " = some value of a setting\r\n";
        // The content hardly matters, since only opening this file is timed.
        std::ofstream level(files.folder / "Data" / "Content" / "Levels" / "Tower.XOL", std::ios::binary);
        level << "level";
    }
    files.valuesPath = ToEnginePath(files.folder / "values.bin");
    files.linesPath = ToEnginePath(files.folder / "lines.ini");
    files.exactCasePath = ToEnginePath(files.folder / "Data" / "Content" / "Levels" / "Tower.XOL");
    // Differs from the name on disk in all three folders and in the file name; the temporary
    // folder before them keeps its exact case.
    files.otherCasePath = ToEnginePath(files.folder / "data" / "content" / "levels" / "tower.xol");
}

void RemoveFiles() { std::filesystem::remove_all(GetFiles().folder); }

// Taking the base class lets the same loop run on the disk file and on the buffered one. It ends
// at the first read that fails, normally the end of the file. The sum is there to give the reads a
// used result, and it wraps: 0 to 99999 add up to 4999950000, which leaves 704982704 in 32 bits.
std::uint32_t ReadValues(Kestrum::SyncFile& file)
{
    std::uint32_t sum = 0;
    std::uint32_t value = 0;
    while (Kestrum::ReadUInt32(file, value))
        sum += value;
    return sum;
}

std::uint32_t ReadLines(Kestrum::SyncFile& file)
{
    std::uint32_t count = 0;
    Kestrum::String line;
    while (file.ReadLine(line))
        ++count;
    return count;
}

// Opening the file and setting up the buffer happen inside the loop, so the buffered side pays for
// them too. The disk file is declared first because the buffered file is built on it and must be
// destroyed before it.
void BM_TypedReadsBuffered(benchmark::State& state)
{
    for (auto _ : state) {
        Kestrum::DiskSyncFile disk(GetFiles().valuesPath, Kestrum::OpenMode::Read);
        Kestrum::BufferedSyncFile buffered(disk);
        benchmark::DoNotOptimize(ReadValues(buffered));
    }
    // Turns passes into values: 10 passes count as 1000000 items, the rate that main compares.
    state.SetItemsProcessed(state.iterations() * ValueCount);
}

// The same work without the buffer: every four-byte value is a separate read on the disk file.
void BM_TypedReadsFromDisk(benchmark::State& state)
{
    for (auto _ : state) {
        Kestrum::DiskSyncFile disk(GetFiles().valuesPath, Kestrum::OpenMode::Read);
        benchmark::DoNotOptimize(ReadValues(disk));
    }
    state.SetItemsProcessed(state.iterations() * ValueCount);
}

void BM_LinesBuffered(benchmark::State& state)
{
    for (auto _ : state) {
        Kestrum::DiskSyncFile disk(GetFiles().linesPath, Kestrum::OpenMode::Read);
        Kestrum::BufferedSyncFile buffered(disk);
        benchmark::DoNotOptimize(ReadLines(buffered));
    }
    state.SetItemsProcessed(state.iterations() * LineCount);
}

// Here the disk file has to find each line's end itself, with no buffer in front of it.
void BM_LinesFromDisk(benchmark::State& state)
{
    for (auto _ : state) {
        Kestrum::DiskSyncFile disk(GetFiles().linesPath, Kestrum::OpenMode::Read);
        benchmark::DoNotOptimize(ReadLines(disk));
    }
    state.SetItemsProcessed(state.iterations() * LineCount);
}

void BM_OpenExactCase(benchmark::State& state)
{
    for (auto _ : state) {
        Kestrum::DiskSyncFile file(GetFiles().exactCasePath, Kestrum::OpenMode::Read);
        benchmark::DoNotOptimize(file.IsOpen());
    }
    state.SetItemsProcessed(state.iterations());
}

// The same file as in the exact-case benchmark, so the difference between the two is the cost of
// finding the name.
void BM_OpenOtherCase(benchmark::State& state)
{
    for (auto _ : state) {
        Kestrum::DiskSyncFile file(GetFiles().otherCasePath, Kestrum::OpenMode::Read);
        benchmark::DoNotOptimize(file.IsOpen());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TypedReadsBuffered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedReadsFromDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesBuffered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesFromDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenExactCase);
BENCHMARK(BM_OpenOtherCase);

} // namespace

int main(int argc, char** argv)
{
    // Initialising is kept apart from running so that the files can be made in between; a rejected
    // command line returns before anything is written to disk.
    if (!Kestrum::Bench::InitializeBenchmarks(argc, argv))
        return 1;
    PrepareFiles();
    Kestrum::Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nFile reading, items per second (above 1: the first named is faster)\n");
    // Compares rates, not times, so larger is better for the first name: 50 million items a second
    // against 10 million gives 5.
    reporter.PrintRateRatio("100000 UInt32 reads, buffered / from disk", "BM_TypedReadsBuffered",
                            "BM_TypedReadsFromDisk");
    reporter.PrintRateRatio("20000 ini lines, buffered / from disk", "BM_LinesBuffered", "BM_LinesFromDisk");
    reporter.PrintRateRatio("open of a loose file, exact case / other case", "BM_OpenExactCase",
                            "BM_OpenOtherCase");
    // Has to wait until the benchmarks have run, as every pass opens its file anew.
    RemoveFiles();
    benchmark::Shutdown();
    return 0;
}
