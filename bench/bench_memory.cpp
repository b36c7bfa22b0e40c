// Small-block allocation: the memory manager against glibc malloc and mimalloc, in the same run.
#include "bench/RatioReporter.h"
#include "core/memory/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Allocator {
    const char* name;
    void* (*allocate)(std::size_t size);
    void (*free)(void* block);
};

// Each allocator is reached the same way: one wrapper, then one call of its public entry.
void* ManagerAllocate(std::size_t size) { return Kestrum::MemoryManager::Allocate(size, Kestrum::MemoryBudgets::Game); }
void ManagerFree(void* block) { Kestrum::MemoryManager::Deallocate(block); }
void* GlibcAllocate(std::size_t size) { return std::malloc(size); }
void GlibcFree(void* block) { std::free(block); }

void* (*g_mimallocMalloc)(std::size_t) = nullptr;
void (*g_mimallocFree)(void*) = nullptr;
void* MimallocAllocate(std::size_t size) { return g_mimallocMalloc(size); }
void MimallocFree(void* block) { g_mimallocFree(block); }

const Allocator Manager{"manager", &ManagerAllocate, &ManagerFree};
const Allocator Glibc{"glibc", &GlibcAllocate, &GlibcFree};
const Allocator Mimalloc{"mimalloc", &MimallocAllocate, &MimallocFree};

// Loaded privately: linked normally, the library would replace malloc for the whole process,
// glibc baseline included.
bool LoadMimalloc()
{
    void* const library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    g_mimallocMalloc = reinterpret_cast<void* (*)(std::size_t)>(dlsym(library, "mi_malloc"));
    g_mimallocFree = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
    return g_mimallocMalloc && g_mimallocFree;
}

// Sizes 16 to 1,024 from a fixed sequence, so every allocator sees the same requests.
std::vector<std::size_t> MakeMixedSizes(std::size_t count)
{
    std::vector<std::size_t> sizes(count);
    std::uint32_t state = 12345;
    for (std::size_t& size : sizes) {
        state = state * 214013u + 2531011u;
        size = 16 + ((state >> 16) & 0x7FFF) % 1009;
    }
    return sizes;
}

void PairOfOneSize(benchmark::State& state, const Allocator* allocator)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* const block = allocator->allocate(size);
        benchmark::DoNotOptimize(block);
        allocator->free(block);
    }
    state.SetItemsProcessed(state.iterations());
}

// Keeps a batch alive before freeing it, the way a frame's temporaries come and go.
void BatchOfOneSize(benchmark::State& state, const Allocator* allocator)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t Batch = 32;
    void* blocks[Batch];
    for (auto _ : state) {
        for (void*& block : blocks) {
            block = allocator->allocate(size);
            benchmark::DoNotOptimize(block);
        }
        for (void* block : blocks)
            allocator->free(block);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}

void BatchOfMixedSizes(benchmark::State& state, const Allocator* allocator)
{
    constexpr std::size_t Batch = 64;
    const std::vector<std::size_t> sizes = MakeMixedSizes(Batch * 16);
    void* blocks[Batch];
    std::size_t next = 0;
    for (auto _ : state) {
        for (void*& block : blocks) {
            block = allocator->allocate(sizes[next]);
            benchmark::DoNotOptimize(block);
            next = (next + 1) % sizes.size();
        }
        for (void* block : blocks)
            allocator->free(block);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}

// Keeps the calling thread on one processor while it lives, then lets it go anywhere it could before.
// Where a thread pair lands (one core or two, near or far) otherwise changes the cross-thread figures
// several times over from run to run.
class ScopedProcessorPin {
public:
    explicit ScopedProcessorPin(int processor)
    {
        m_isPinned = pthread_getaffinity_np(pthread_self(), sizeof(m_previous), &m_previous) == 0;
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(processor, &only);
        m_isPinned = m_isPinned && pthread_setaffinity_np(pthread_self(), sizeof(only), &only) == 0;
    }
    ~ScopedProcessorPin()
    {
        if (m_isPinned)
            pthread_setaffinity_np(pthread_self(), sizeof(m_previous), &m_previous);
    }
    ScopedProcessorPin(const ScopedProcessorPin&) = delete;
    ScopedProcessorPin& operator=(const ScopedProcessorPin&) = delete;

private:
    cpu_set_t m_previous;
    bool m_isPinned = false;
};

// The two processors the cross-thread pair runs on: the first two the process may use.
std::pair<int, int> GetPairProcessors()
{
    cpu_set_t allowed;
    std::vector<int> found;
    if (pthread_getaffinity_np(pthread_self(), sizeof(allowed), &allowed) == 0) {
        for (int processor = 0; processor < CPU_SETSIZE && found.size() < 2; ++processor) {
            if (CPU_ISSET(processor, &allowed))
                found.push_back(processor);
        }
    }
    if (found.size() < 2)
        return {-1, -1};
    return {found[0], found[1]};
}

// One thread allocates, another frees what it is handed through a single-producer queue; each on a
// processor of its own, the same two for every allocator.
void AcrossThreads(benchmark::State& state, const Allocator* allocator)
{
    const std::pair<int, int> processors = GetPairProcessors();
    std::optional<ScopedProcessorPin> producerPin;
    if (processors.first >= 0)
        producerPin.emplace(processors.first);
    const auto size = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t Capacity = 1024;
    constexpr std::size_t PerIteration = 256;
    std::vector<std::atomic<void*>> ring(Capacity);
    std::atomic<std::size_t> head{0};
    std::atomic<std::size_t> tail{0};
    std::atomic<bool> done{false};

    std::thread consumer([&] {
        std::optional<ScopedProcessorPin> consumerPin;
        if (processors.second >= 0)
            consumerPin.emplace(processors.second);
        std::size_t position = tail.load(std::memory_order_relaxed);
        for (;;) {
            if (position == head.load(std::memory_order_acquire)) {
                if (done.load(std::memory_order_acquire) && position == head.load(std::memory_order_acquire))
                    return;
                continue;
            }
            allocator->free(ring[position % Capacity].load(std::memory_order_relaxed));
            tail.store(++position, std::memory_order_release);
        }
    });

    std::size_t position = 0;
    for (auto _ : state) {
        for (std::size_t index = 0; index < PerIteration; ++index) {
            void* const block = allocator->allocate(size);
            while (position - tail.load(std::memory_order_acquire) >= Capacity) {
            }
            ring[position % Capacity].store(block, std::memory_order_relaxed);
            head.store(++position, std::memory_order_release);
        }
    }
    done.store(true, std::memory_order_release);
    consumer.join();
    state.SetItemsProcessed(state.iterations() * PerIteration);
}

// After the usual table: how much faster the manager was than each baseline (above 1: faster).
void PrintSpeeds(const Kestrum::Bench::RatioReporter& reporter)
{
    std::printf("\nSpeed of the memory manager relative to each baseline (baseline time / manager time):\n");
    for (const std::string& name : reporter.GetNames()) {
        const std::size_t slot = name.find("/manager");
        if (slot == std::string::npos)
            continue;
        std::printf("  %-28s", name.c_str());
        for (const char* baseline : {"glibc", "mimalloc"}) {
            const std::string other = name.substr(0, slot) + "/" + baseline + name.substr(slot + 8);
            if (const std::optional<double> ratio = reporter.Ratio(other, name))
                std::printf("  vs %s wall %5.2f, cpu %5.2f", baseline, *ratio, reporter.CpuRatio(other, name).value_or(0.0));
        }
        const std::string glibc = name.substr(0, slot) + "/glibc" + name.substr(slot + 8);
        std::printf("; %s\n", reporter.DescribeSpread(name, glibc).c_str());
    }
}

// The glibc baseline means nothing when another allocator has replaced malloc for the process.
bool IsMallocTheCLibrarys()
{
    Dl_info info = {};
    void* const address = dlsym(RTLD_DEFAULT, "malloc");
    return address && dladdr(address, &info) && info.dli_fname && std::strstr(info.dli_fname, "/libc.so");
}

// The allocators of one case are registered side by side, so that they run close together in time.
void RegisterCases(const std::vector<const Allocator*>& allocators)
{
    for (std::int64_t size = 16; size <= 16384; size *= 4) {
        for (const Allocator* allocator : allocators)
            benchmark::RegisterBenchmark((std::string("Pair/") + allocator->name).c_str(), &PairOfOneSize, allocator)
                ->Arg(size);
    }
    for (std::int64_t size = 16; size <= 16384; size *= 4) {
        for (const Allocator* allocator : allocators)
            benchmark::RegisterBenchmark((std::string("Batch32/") + allocator->name).c_str(), &BatchOfOneSize,
                                         allocator)
                ->Arg(size);
    }
    for (const Allocator* allocator : allocators)
        benchmark::RegisterBenchmark((std::string("MixedBatch64/") + allocator->name).c_str(), &BatchOfMixedSizes,
                                     allocator);
    for (const std::int64_t size : {64, 1024}) {
        for (const Allocator* allocator : allocators)
            benchmark::RegisterBenchmark((std::string("AcrossThreads/") + allocator->name).c_str(), &AcrossThreads,
                                         allocator)
                ->Arg(size)
                ->UseRealTime();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // By default glibc hands the top of its heap back to the system whenever more than 128 KB are free
    // there, and batches of 16 KB blocks then turn into system calls on every round, for the glibc
    // baseline and the manager's system layer alike. Keeping the memory measures the allocators instead.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);

    if (!IsMallocTheCLibrarys()) {
        std::printf("malloc is not the C library's in this process: no glibc baseline can be measured\n");
        return 1;
    }
    std::vector<const Allocator*> allocators = {&Manager, &Glibc};
    if (LoadMimalloc())
        allocators.push_back(&Mimalloc);
    else
        std::printf("libmimalloc.so.2 could not be loaded: the mimalloc cases are skipped\n");
    RegisterCases(allocators);

    // Medians of a few interleaved repetitions unless asked otherwise: single runs of such short operations
    // are noisy, and a machine's speed drifts between benchmarks run far apart.
    std::vector<char*> arguments(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    const bool repetitionsGiven = std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
        return std::strncmp(argument, "--benchmark_repetitions", 23) == 0;
    });
    if (!repetitionsGiven) {
        arguments.insert(arguments.begin() + 1, {repetitions, aggregatesOnly, interleaving});
    }
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();

    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    PrintSpeeds(reporter);
    benchmark::Shutdown();
    return 0;
}
