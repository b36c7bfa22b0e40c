// Reading entries of a ".sar" package against reading the same files loose with fopen/fread/fclose,
// from 1, 4 and 8 threads, for many small files and for a few large ones. A package shares one open
// file, read with positional reads; loose files open one stream each.
// Each line printed at the end is the package's entries per second divided by the loose files' (above 1:
// the package is faster).
#include "bench/RatioReporter.h"
#include "core/containers/ScopedPtr.h"
#include "core/files/FilePath.h"
#include "core/files/PackageFileSystem.h"
#include "tools/sar/PackageWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace Kestrum;

constexpr std::uint32_t SmallFileCount = 4000;
constexpr std::uint32_t LargeFileCount = 8;
constexpr std::uint32_t LargeFileSize = 4u << 20;
// A large file takes 4 MiB / 256 KiB = 16 full reads, while a small one, at most 4096 bytes, fits
// in a single read.
constexpr std::uint32_t ChunkSize = 256u << 10;
constexpr int ThreadCounts[] = {1, 4, 8};

// The two lists run in parallel: one index names the same file, once as a package entry and once
// as a path on disk.
struct FileSet {
    std::vector<FilePath> entries;
    std::vector<std::string> loosePaths;
};

struct Fixture {
    std::filesystem::path folder;
    ScopedPtr<PackageFileSystem> package;
    FileSet small;
    FileSet large;
};

// Points at the fixture on main's stack, set before the benchmarks are registered and cleared once
// the package is closed.
Fixture* s_fixture = nullptr;

// A linear congruential generator, so a size and seed always give the same bytes. The unsigned
// state wraps by design, and each byte comes from bits 16 to 23: seed 0 steps to 2531011, whose
// first byte is 38.
std::string MakeBytes(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed;
    for (char& byte : bytes) {
        state = state * 214013u + 2531011u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

void AddFile(Fixture& fixture, FileSet& set, const std::string& relative, std::size_t size, std::uint32_t seed)
{
    const std::filesystem::path path = fixture.folder / "loose" / relative;
    std::filesystem::create_directories(path.parent_path());
    const std::string bytes = MakeBytes(size, seed);
    // The stream is a temporary that closes at the end of the statement, so the file is fully
    // written before the package is made from it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    set.loosePaths.push_back(path.string());
    // The name relative to the loose folder serves as the content path, because the package is
    // built from that same folder.
    set.entries.push_back(FilePath::CreateContentFilePath(relative.c_str()));
}

// Loose files in <folder>/loose, and the package made from them with the project's writer.
bool BuildFixture(Fixture& fixture)
{
    // The process id keeps two runs at the same time out of each other's folder; what an earlier
    // run with the same id left is removed first.
    fixture.folder = std::filesystem::temp_directory_path() / ("kestrum_bench_packages_" + std::to_string(::getpid()));
    std::filesystem::remove_all(fixture.folder);
    for (std::uint32_t i = 0; i < SmallFileCount; ++i) {
        const std::string name = "small/folder" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".ini";
        // Sizes run from 256 to 4096 bytes and vary from file to file: file 1 gets 256 + 977 =
        // 1233, file 4 gets 256 + 3908 % 3841 = 323.
        AddFile(fixture, fixture.small, name, 256 + (i * 977) % 3841, i);
    }
    for (std::uint32_t i = 0; i < LargeFileCount; ++i)
        AddFile(fixture, fixture.large, "large/file" + std::to_string(i) + ".fsb", LargeFileSize, 1000 + i);

    PackageWriter writer(PackageWriter::ContentCode, false);
    String error;
    const std::string packagePath = (fixture.folder / "bench.sar").string();
    // The package is written only if the folder was added; either failure leaves its message in
    // error.
    if (!writer.AddFolder((fixture.folder / "loose").c_str(), error) || !writer.Write(packagePath.c_str(), error)) {
        std::fprintf(stderr, "bench_packages: cannot build the package: %s\n", error.CStr());
        return false;
    }
    fixture.package.Reset(new (MemoryBudgets::TBD) PackageFileSystem(packagePath.c_str()));
    // The constructor cannot return a failure, so the load is checked here, before a benchmark
    // uses the package.
    if (!fixture.package->IsLoaded()) {
        std::fprintf(stderr, "bench_packages: %s\n", fixture.package->GetLoadError().CStr());
        return false;
    }
    return true;
}

// The loop both kinds of read share; readOne reads one whole file and returns its size in bytes.
// Each thread starts at its own number and steps by the thread count: of four threads, thread 1
// reads files 1, 5, 9 and so on. As 4000 and 8 both divide by 4 and 8, the threads never read the
// same file; with eight threads on the large set each keeps to one file.
template <typename ReadOne>
void ReadFiles(benchmark::State& state, std::size_t fileCount, ReadOne readOne)
{
    // Each thread has its own buffer, allocated once before the timed loop.
    std::vector<char> buffer(ChunkSize);
    std::size_t index = static_cast<std::size_t>(state.thread_index());
    const std::size_t stride = static_cast<std::size_t>(state.threads());
    std::int64_t bytes = 0;
    for (auto _ : state) {
        bytes += readOne(index, buffer.data());
        index = (index + stride) % fileCount;
    }
    // One iteration is one file, so items per second are files per second, added up over the
    // threads.
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}

void ReadPackageEntries(benchmark::State& state, const FileSet* set)
{
    // All threads go through this one package object, while each read opens a file object of its
    // own that is released when the lambda returns.
    PackageFileSystem& package = *s_fixture->package;
    ReadFiles(state, set->entries.size(), [&](std::size_t index, char* buffer) {
        ScopedPtr<SyncFile> file;
        std::int64_t read = 0;
        // A failed open marks the benchmark as failed and counts 0 bytes for the entry.
        if (!package.Open(set->entries[index], OpenMode::Read, file)) {
            state.SkipWithError("an entry did not open");
            return read;
        }
        // Reads until a call returns 0, so a large entry takes 16 full reads and one more that
        // finds the end.
        while (const std::uint32_t got = file->ReadRawData(buffer, ChunkSize))
            read += got;
        return read;
    });
}

void ReadLooseFiles(benchmark::State& state, const FileSet* set)
{
    ReadFiles(state, set->loosePaths.size(), [&](std::size_t index, char* buffer) {
        std::int64_t read = 0;
        std::FILE* const stream = std::fopen(set->loosePaths[index].c_str(), "rb");
        if (!stream) {
            state.SkipWithError("a loose file did not open");
            return read;
        }
        // The same chunk size and end condition as for the package, so the two ways differ in how
        // they open and read, not in how they loop.
        while (const std::size_t got = std::fread(buffer, 1, ChunkSize, stream))
            read += static_cast<std::int64_t>(got);
        std::fclose(stream);
        return read;
    });
}

void RegisterReads(const char* kind, const FileSet* set)
{
    const std::string suffix = std::string("/") + kind;
    for (const int threads : ThreadCounts) {
        // Only the pointer to the set is kept with the benchmark, so the fixture has to live until
        // the run is over. Wall time is used because CPU time adds up over the threads and would
        // hide what running them side by side gains.
        benchmark::RegisterBenchmark(("Package" + suffix).c_str(), ReadPackageEntries, set)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Loose" + suffix).c_str(), ReadLooseFiles, set)->Threads(threads)->UseRealTime();
    }
}

void PrintRatios(const Bench::RatioReporter& reporter)
{
    std::printf("\nPackage entry reads / loose fopen+fread+fclose reads of the same files, same run "
                "(entries per second; above 1: the package is faster):\n");
    for (const char* kind : {"small", "large"}) {
        for (const int threads : ThreadCounts) {
            const std::string suffix = std::string("/") + kind + "/threads:" + std::to_string(threads);
            const std::string package = "Package" + suffix;
            const std::string loose = "Loose" + suffix;
            // Empty when the run has no result to compare, for instance if a filter left one side
            // out; that line is then skipped. The dereferences below rely on this check.
            const std::optional<double> ratio = reporter.RateRatio(package, loose);
            if (!ratio)
                continue;
            const Bench::RatioReporter::Clock wall = Bench::RatioReporter::Clock::Wall;
            std::printf("  %-5s %d thread(s): wall %10.0f vs %10.0f entries/s, %8.1f vs %8.1f MB/s, ratio %.2f; %s\n",
                        kind, threads, *reporter.RateOf(package, "items_per_second", wall),
                        *reporter.RateOf(loose, "items_per_second", wall),
                        reporter.RateOf(package, "bytes_per_second", wall).value_or(0.0) / 1e6,
                        reporter.RateOf(loose, "bytes_per_second", wall).value_or(0.0) / 1e6, *ratio,
                        reporter.DescribeCpuRateRatio(package, loose).c_str());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the fixture, so a bad command line ends the program without writing thousands
    // of files.
    if (!Kestrum::Bench::InitializeBenchmarks(argc, argv))
        return 1;
    Fixture fixture;
    s_fixture = &fixture;
    // Stays 1 unless the run completes, so a failed build still passes through the clean-up below
    // and then reports failure.
    int result = 1;
    if (BuildFixture(fixture)) {
        RegisterReads("small", &fixture.small);
        RegisterReads("large", &fixture.large);
        Bench::RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        PrintRatios(reporter);
        result = 0;
    }
    benchmark::Shutdown();
    // Closes the package before the folder that holds it is removed.
    fixture.package.Reset();
    s_fixture = nullptr;
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // change the program's result.
    std::filesystem::remove_all(fixture.folder, ignored);
    return result;
}
