// The matchmaking list: 1,000 search replies from 50 machines, each answering 20 times as repeated searches make
// them, through the matchmaking screen into its data store (de-duplicated by address, one row per machine), against
// inserting the same "host|port" addresses into a std::unordered_set<std::string>.
#include "RatioReporter.h"

#include "engine/PCSessionNetwork.h"
#include "engine/gui/MatchmakingDataStore.h"
#include "game/ui/GUIScreen_Matchmaking.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace Kestrum;

constexpr std::uint32_t ReplyCount = 1000;
constexpr std::uint32_t MachineCount = 50;

const std::vector<NetworkSearchResult>& GetReplies()
{
    // Built once, on the first call, and then shared. Both benchmarks fetch it before their loops,
    // so building it is not timed and both get the same replies in the same order.
    static const std::vector<NetworkSearchResult> replies = [] {
        std::vector<NetworkSearchResult> made;
        for (std::uint32_t i = 0; i < ReplyCount; ++i) {
            // 7 and 50 have no common factor, so any 50 replies in a row name each machine once:
            // 0, 7, 14 up to 49, then 6, 13 and so on. Repeats of one machine are thus 50 replies
            // apart.
            const std::uint32_t machine = (i * 7u) % MachineCount;
            NetworkSearchResult reply;
            char text[48];
            // With 50 machines the third number stays 0 and the last runs from 10 to 59. The port
            // is the same for all, so the host alone tells machines apart.
            std::snprintf(text, sizeof(text), "192.168.%u.%u", machine / 200u, 10u + machine % 200u);
            reply.host = String(text);
            reply.port = 60001;
            std::snprintf(text, sizeof(text), "Player %u's game", machine);
            reply.name = String(text);
            reply.values[0] = 1 + machine % 4;
            reply.values[1] = 13;
            reply.values[2] = 1;
            made.push_back(reply);
        }
        return made;
    }();
    return replies;
}

void StoreRows(benchmark::State& state)
{
    const std::vector<NetworkSearchResult>& replies = GetReplies();
    std::uint32_t rows = 0;
    for (auto _ : state) {
        // The screen without a GUI manager has its data store but no movie to reset.
        GUIScreen_Matchmaking screen;
        // Each pass has a new screen, so the rows start from nothing and the cost of making and
        // destroying the screen is included.
        screen.Initialize();
        for (const NetworkSearchResult& reply : replies)
            screen.OnGameSearchResult(reply);
        rows = screen.GetDataStore()->GetRowCount();
        benchmark::DoNotOptimize(rows);
    }
    // Should read 50, the same as the set's counter. A difference would mean the two sides do not
    // merge the same replies.
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * ReplyCount);
}

void UnorderedSetAddresses(benchmark::State& state)
{
    const std::vector<NetworkSearchResult>& replies = GetReplies();
    std::size_t rows = 0;
    for (auto _ : state) {
        std::unordered_set<std::string> addresses;
        for (const NetworkSearchResult& reply : replies) {
            // Making the address text and copying it into a std::string are timed as well, for
            // repeated addresses too.
            const String address = reply.ToConnectText();
            addresses.insert(std::string(address.CStr(), address.GetSize()));
        }
        rows = addresses.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(state.iterations() * ReplyCount);
}

} // namespace

BENCHMARK(StoreRows);
BENCHMARK(UnorderedSetAddresses);

int main(int argc, char** argv)
{
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n1,000 search replies from 50 machines into the matchmaking list vs their addresses into a "
                "std::unordered_set:\n");
    reporter.PrintRatio("  list rows / unordered_set", "StoreRows", "UnorderedSetAddresses");
    benchmark::Shutdown();
    return 0;
}
