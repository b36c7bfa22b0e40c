// Robot damage and deaths on the host.
//
// Hits: 1,000 hits a second on 30 robots at 30 frames a second, dealt by the players of three remote
// machines and the host: one frame's hits through TakeDamage, then each robot's per-peer summaries and
// packed words, against one packed word per hit sent to every peer. Counters: "Game"-budget allocations per
// hit and messages per peer per frame.
//
// Deaths: a frame in which 20 robots die (one of them dropping 10,000 nuts' worth), against a quiet frame in
// which the same robots take one hit each and live.
#include "bench/RatioReporter.h"
#include "core/memory/AllocationCounts.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace Kestrum;

constexpr int RobotCount = 30;
// 1,000 hits a second at 30 frames a second is 33.3 a frame, rounded down to 33. That is more than
// RobotCount, so hits 30, 31 and 32 wrap round and give robots 0, 1 and 2 a second hit in the same
// frame.
constexpr int HitsPerFrame = 33;
constexpr std::uint32_t PeerCount = 3;
const Net::NetworkGuid Peers[PeerCount] = {{11}, {12}, {13}};

// Sessions 0-3: the host's player, then one player on each remote machine.
Net::NetworkGuid MachineOf(const std::uint32_t index)
{
    // Index 1 gives guid 11 and index 3 gives guid 13. Index 0, or anything above PeerCount, gives
    // guid 10, which is not in Peers, so the host player's hits belong to none of the peers.
    return index >= 1 && index <= PeerCount ? Peers[index - 1] : Net::NetworkGuid{10};
}

// The two vectors are filled in step, so entry i of both is the same robot. The unique_ptrs decide
// how long the objects live; robots is a plain-pointer view for the benchmark loops.
struct Robots {
    Robots(const int count, const float health)
    {
        for (int i = 0; i < count; ++i) {
            auto object = std::make_unique<Object>();
            object->SetObjectType(ObjectType_Robot);
            // The robot comes from the budget the hit benchmarks count. They read their starting
            // count after the world is built, which keeps this allocation out of allocs_per_hit.
            auto* const robot = new (MemoryBudgets::Game) GroundRobot();
            object->SetGameComponent(robot);
            robot->SetMaxHealth(health);
            robot->SetHealth(health);
            robot->SetNutPoints(20.0f, 0.5f);
            robots.push_back(robot);
            objects.push_back(std::move(object));
        }
    }
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<GroundRobot*> robots;
};

// The hit depends on n alone, so both hit benchmarks deal the same series. For n from 0 to 32
// there are five slides (0, 7, 14, 21, 28) and seven crits (0, 5, 10 and so on to 30); n = 0 is
// both.
DamageInfo MakeHit(const int n)
{
    DamageInfo hit;
    hit.Amount = 3.0f;
    hit.Type = n % 7 == 0 ? DamageType_Slide : DamageType_Projectile;
    hit.HitPosition = Vector3D(static_cast<float>(n), 0.0f, 40.0f);
    hit.Direction = Vector3D(1.0f, 0.0f, 0.0f);
    hit.CritMultiplier = n % 5 == 0 ? 2.0f : 1.0f;
    hit.IsCrit = n % 5 == 0;
    return hit;
}

void HitsBatched(benchmark::State& state)
{
    // Health is not refilled between frames, so it has to be huge against hits of 3 points for the
    // robots to outlast the run.
    Robots world(RobotCount, 1.0e9f);
    // One vector serves all robots and frames. It draws on the Game budget, so growth inside the
    // loop counts towards allocs_per_hit.
    Vector<Robot::PeerDamageSummaries, MemoryBudgets::Game> summaries;
    std::uint64_t messages = 0;
    std::uint64_t words = 0;
    const std::uint64_t allocationsBefore = MemoryManager::GetThreadAllocationCount(MemoryBudgets::Game);
    for (auto _ : state) {
        for (int n = 0; n < HitsPerFrame; ++n) {
            GroundRobot* const robot = world.robots[static_cast<std::size_t>(n % RobotCount)];
            // TakeDamage has to come first: the next statement sets the dealer on the last pending
            // record, at count - 1, so at least one record must exist. Robot 0 gets hits 0 and 30,
            // dealt by players 0 and 2.
            robot->TakeDamage(MakeHit(n));
            // The records name their dealers: the host's player and the three remote ones in turn.
            const_cast<Robot::PendingDamage*>(robot->GetPendingDamage())[robot->GetPendingDamageCount() - 1].damager =
                static_cast<std::uint32_t>(n % 4);
        }
        for (GroundRobot* const robot : world.robots) {
            if (robot->GetPendingDamageCount() == 0)
                continue;
            Robot::SummarizeDamage(robot->GetPendingDamage(), robot->GetPendingDamageCount(), Peers, PeerCount,
                                   &MachineOf, summaries);
            for (const Robot::PeerDamageSummaries& peer : summaries) {
                for (const Robot::DamageSummary* s : {&peer.own, &peer.others}) {
                    // A summary without hits needs no message. A robot can therefore cost a peer
                    // zero, one or two messages a frame, however many hits it took.
                    if (s->count == 0)
                        continue;
                    // The words are folded together and handed to DoNotOptimize after the loop, so
                    // the compiler cannot drop the packing as unused.
                    words ^= Robot::PackDamage(s->critMultiplier, s->stuns, s->crit, s->playerIndex, s->type,
                                               s->direction, s->total, s->partName, nullptr);
                    ++messages;
                }
            }
            // Without this the records would pile up over the frames, and each summary would count
            // old hits again.
            robot->ClearPendingDamage();
        }
    }
    benchmark::DoNotOptimize(words);
    const double hits = static_cast<double>(state.iterations()) * HitsPerFrame;
    state.counters["allocs_per_hit"] =
        static_cast<double>(MemoryManager::GetThreadAllocationCount(MemoryBudgets::Game) - allocationsBefore) / hits;
    // messages adds up what goes to all peers, so it is divided by PeerCount as well as by the
    // number of frames.
    state.counters["messages_per_peer_frame"] =
        static_cast<double>(messages) / PeerCount / static_cast<double>(state.iterations());
}

void HitsOneCallEach(benchmark::State& state)
{
    Robots world(RobotCount, 1.0e9f);
    std::uint64_t messages = 0;
    std::uint64_t words = 0;
    const std::uint64_t allocationsBefore = MemoryManager::GetThreadAllocationCount(MemoryBudgets::Game);
    for (auto _ : state) {
        for (int n = 0; n < HitsPerFrame; ++n) {
            GroundRobot* const robot = world.robots[static_cast<std::size_t>(n % RobotCount)];
            const DamageInfo hit = MakeHit(n);
            robot->TakeDamage(hit);
            // Clearing after each hit keeps the list from building up a batch. The words below are
            // packed straight from the hit, 33 x 3 = 99 a frame, which makes 33 messages per peer.
            robot->ClearPendingDamage();
            for (std::uint32_t peer = 0; peer < PeerCount; ++peer) {
                words ^= Robot::PackDamage(hit.CritMultiplier, hit.Stuns, hit.IsCrit, static_cast<std::uint32_t>(n % 4),
                                           hit.Type, hit.Direction, hit.Amount, String(), nullptr);
                ++messages;
            }
        }
    }
    benchmark::DoNotOptimize(words);
    const double hits = static_cast<double>(state.iterations()) * HitsPerFrame;
    state.counters["allocs_per_hit"] =
        static_cast<double>(MemoryManager::GetThreadAllocationCount(MemoryBudgets::Game) - allocationsBefore) / hits;
    state.counters["messages_per_peer_frame"] =
        static_cast<double>(messages) / PeerCount / static_cast<double>(state.iterations());
}

void Frame(benchmark::State& state, const bool deaths)
{
    for (auto _ : state) {
        // Deaths use the robots up, so each iteration needs a fresh world; building it is kept out
        // of the measured time. Both variants get the same world, including the robot with the
        // large nut value.
        state.PauseTiming();
        Robots world(20, 10.0f);
        // One of the twenty drops 10,000 nuts of the largest value.
        world.robots[0]->SetNutPoints(1000000.0f, 0.5f);
        state.ResumeTiming();
        for (GroundRobot* const robot : world.robots) {
            DamageInfo hit = MakeHit(1);
            // Each robot has 10 health: a hit of 50 kills it, a hit of 1 does not. The amount is
            // the one difference between the two variants.
            hit.Amount = deaths ? 50.0f : 1.0f;
            robot->TakeDamage(hit);
        }
        state.PauseTiming();
        // Assigning an empty world destroys the twenty objects here, while the clock is stopped,
        // instead of at the end of the scope, where it runs again.
        world = Robots(0, 0.0f);
        state.ResumeTiming();
    }
}

void DeathFrame(benchmark::State& state)
{
    Frame(state, true);
}

void QuietFrame(benchmark::State& state)
{
    Frame(state, false);
}

} // namespace

int main(int argc, char** argv)
{
    // The handle table is created before a benchmark builds its first Object and destroyed after
    // the last run. Each world is local to its benchmark, so none is left by then.
    HandleTable::Create();
    // The host logs each hit and death; the figures go to stdout.
    if (!std::freopen("/dev/null", "w", stderr))
        return 1;
    benchmark::RegisterBenchmark("RobotDamage/Hits/Batched", &HitsBatched);
    benchmark::RegisterBenchmark("RobotDamage/Hits/OneCallEach", &HitsOneCallEach);
    benchmark::RegisterBenchmark("RobotDamage/Frame/Deaths", &DeathFrame);
    benchmark::RegisterBenchmark("RobotDamage/Frame/Quiet", &QuietFrame);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nA frame of 1,000 hits a second on 30 robots, 3 peers: per-peer batches / one call per hit:\n");
    reporter.PrintRatio("Hits per frame", "RobotDamage/Hits/Batched", "RobotDamage/Hits/OneCallEach");
    for (const char* const counter : {"allocs_per_hit", "messages_per_peer_frame"}) {
        // A counter is missing when its benchmark did not run, for example because of a name
        // filter; the line is printed when both sides have a value.
        const auto batched = reporter.CounterOf("RobotDamage/Hits/Batched", counter);
        const auto single = reporter.CounterOf("RobotDamage/Hits/OneCallEach", counter);
        if (batched && single)
            std::printf("  %s: %.4g vs %.4g\n", counter, *batched, *single);
    }
    std::printf("\n20 deaths (one of 10,000 nuts) in a frame / the same robots hit and living:\n");
    reporter.PrintRatio("Frame", "RobotDamage/Frame/Deaths", "RobotDamage/Frame/Quiet");
    benchmark::Shutdown();
    HandleTable::Destroy();
    return 0;
}
