// The frame's spawn bidding: 500 spawners on objects of their own and 4 players, every spawner's Tick then every
// spawner's PostTick, as the scene's band of priority 150 runs them. A quarter sleep (no player within their
// radius, so each looks at every player each frame), the rest are awake and mostly due, every tenth with two
// queued copies. Against the same due test and bid over a plain std::vector of structs.
//
// Two live robots over a cap of one hold every winner back, so no robot is made and each frame does the same work.
#include "RatioReporter.h"

#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/services/GameServices.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Kestrum;

namespace {

// Also the size of the plain version's player array and the count that Frame_SpawnBidding checks.
constexpr std::uint32_t BidPlayerCount = 4;
constexpr std::uint32_t BidSpawnerCount = 500;
constexpr float BidDt = 1.0f / 30.0f;

// Both benchmarks take sleep and interval from these two functions, which keeps their spawners
// alike. Indices 0, 4, 8 and so on sleep, 125 of the 500.
bool IsAsleep(const std::uint32_t index) { return index % 4 == 0; }
// Intervals run from 0.5 to 6.5 seconds: index 9 gives 0.5 + 2 = 2.5.
float IntervalOf(const std::uint32_t index) { return 0.5f + static_cast<float>(index % 7); }

// The constructor skips a player or spawner it cannot make instead of failing, so a user of this
// world has to check the counts. The plain benchmark builds it too, for the spawn manager's live
// count and cap.
struct BidWorld {
    BidWorld()
    {
        HandleTable::Create();
        services.level = &level;
        GameServices::Set(&services);
        spawns.SetSpawnSwapListDuplicateSpawnDelay(0.25f);
        for (std::uint32_t slot = 0; slot < BidPlayerCount; ++slot) {
            Player* const player = Player::Create(slot, true);
            if (!player)
                continue;
            // The nearest player is 100000 from the first spawner, against a radius of 500, so no
            // sleeper wakes during the run.
            Object& object = AddObject(Vector3D(-100000.0f - 1000.0f * static_cast<float>(slot), 0.0f, 0.0f));
            object.SetObjectType(ObjectType_Player);
            object.SetGameComponent(player);
        }
        for (std::uint32_t index = 0; index < 2; ++index) {
            Object& object = AddObject(Vector3D(0.0f, 0.0f, 0.0f));
            object.SetObjectType(ObjectType_Robot);
            auto* const robot = new GroundRobot();
            object.SetGameComponent(robot);
            robot->SetMaxHealth(100.0f);
            robot->SetHealth(100.0f);
            spawns.AddLiveRobot(*robot);
        }
        // Set to one below the two robots just added: the live count is over the cap, not merely
        // at it, where a long overdue spawn could still pass.
        spawns.SetLiveRobotCap(1);
        for (std::uint32_t index = 0; index < BidSpawnerCount; ++index) {
            const std::string name = "Spawn_Bench" + std::to_string(index);
            // Index 3, for example, gets Interval=3.500000 and, as a multiple of three,
            // MaxAlive=1.
            const std::string text = "[" + name + "]\nType=Robot\nSubType=TestBot\nActivateRadius=500\nInterval=" +
                                     std::to_string(IntervalOf(index)) + (index % 3 == 0 ? "\nMaxAlive=1\n" : "\n");
            IniFile file;
            if (!file.ParseText(String(text.c_str()), String("bench"), false))
                continue;
            Object& object = AddObject(Vector3D(100.0f * static_cast<float>(index), 0.0f, 0.0f));
            object.SetName(String(name.c_str()) + String("_1"));
            auto* const spawner = new (MemoryBudgets::Game) SpawnComponent();
            object.AddComponent(spawner);
            spawner->LoadSettings(*file.GetSection(String(name.c_str())));
            spawner->SetActivated(!IsAsleep(index));
            // These indices end in 1 and are therefore odd, while sleepers are multiples of four,
            // so each spawner with copies is awake.
            if (index % 10 == 1)
                spawner->QueueDuplicates(String("TestBot"), 3);
            spawners.push_back(spawner);
        }
    }
    // The frame's bid is reset while the spawners still exist, and the handle table goes last,
    // after the objects that were made under it.
    ~BidWorld()
    {
        SpawnComponent::ResetFrameBid();
        Player::DestroyAll();
        objects.clear();
        GameServices::Set(nullptr);
        HandleTable::Destroy();
    }
    Object& AddObject(const Vector3D& position)
    {
        objects.push_back(std::make_unique<Object>());
        objects.back()->SetPosition(position);
        return *objects.back();
    }

    // Declared before services, which points to it, so it is destroyed after them.
    Test::QuietLevel level;
    GameServices services;
    SpawnManager spawns;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<SpawnComponent*> spawners;
};

void Frame_SpawnBidding(benchmark::State& state)
{
    BidWorld world;
    // Catches whatever the constructor skipped; a smaller world would give a time that looks
    // better than it is.
    if (world.spawners.size() != BidSpawnerCount || Player::GetPlayerCount() != BidPlayerCount) {
        state.SkipWithError("the world was not built");
        return;
    }
    for (auto _ : state) {
        // Two separate loops, because in a single one the first PostTick would run before the
        // later spawners had ticked.
        for (SpawnComponent* const spawner : world.spawners)
            spawner->Tick(BidDt);
        for (SpawnComponent* const spawner : world.spawners)
            spawner->PostTick(BidDt);
    }
    // A spawn would have changed the live robots and made frames unequal, so the result is
    // rejected if even one got through.
    std::int32_t spawned = 0;
    for (const SpawnComponent* const spawner : world.spawners)
        spawned += spawner->GetSpawnedCount();
    if (spawned != 0)
        state.SkipWithError("the cap let a spawn through");
}

// The same spawners as plain structs: activation against every player, the timer, the due test and the bid over
// the copies and the regular spawn, then the winner's cap test and the reset.
struct PlainSpawner {
    Vector3D position;
    float radius = 500.0f;
    float timer = 0.0f;
    float interval = 0.0f;
    // Negative means no limit, here and in maxAlive. Nothing raises spawned or alive in this
    // benchmark, so neither limit ever holds a spawner back.
    std::int32_t max = -1;
    std::int32_t spawned = 0;
    std::int32_t maxAlive = -1;
    std::uint32_t alive = 0;
    bool activated = false;
    bool requiresTrigger = false;
    bool drivenByOwner = false;
    bool disabled = false;
    // Seconds left for each queued copy; a value at or below zero is due, by its size.
    std::vector<float> copies;
};

void Frame_PlainVector(benchmark::State& state)
{
    BidWorld world;
    std::vector<PlainSpawner> spawners(BidSpawnerCount);
    for (std::uint32_t index = 0; index < BidSpawnerCount; ++index) {
        PlainSpawner& spawner = spawners[index];
        spawner.position = Vector3D(100.0f * static_cast<float>(index), 0.0f, 0.0f);
        spawner.interval = IntervalOf(index);
        // Starting at the full interval makes each awake spawner due from the first frame, by 1/30
        // of a second. Timers are never reset, so the lateness grows by one step a frame.
        spawner.timer = spawner.interval;
        spawner.maxAlive = index % 3 == 0 ? 1 : -1;
        spawner.activated = !IsAsleep(index);
        if (index % 10 == 1)
            spawner.copies = {0.25f, 0.5f};
    }
    Vector3D players[BidPlayerCount];
    for (std::uint32_t index = 0; index < BidPlayerCount; ++index)
        players[index] = Vector3D(-100000.0f - 1000.0f * static_cast<float>(index), 0.0f, 0.0f);
    const SpawnManager& spawns = world.spawns;
    std::uint32_t refused = 0;
    for (auto _ : state) {
        // Below any possible bid, so the first due spawner takes the lead even with a lateness of
        // zero.
        float best = -std::numeric_limits<float>::max();
        const PlainSpawner* winner = nullptr;
        for (PlainSpawner& spawner : spawners) {
            if (spawner.disabled)
                continue;
            // Awake spawners skip this search. Sleepers compare squared distances with all four
            // players, since none is near enough to end the loop early.
            if (!spawner.requiresTrigger && !spawner.activated) {
                for (const Vector3D& player : players) {
                    if ((player - spawner.position).LengthSquared() <= spawner.radius * spawner.radius) {
                        spawner.activated = true;
                        break;
                    }
                }
            }
            // Advanced before the activation test, so a sleeper's timer runs on as well.
            spawner.timer += BidDt;
            const bool work = !spawner.copies.empty() || spawner.max < 0 || spawner.spawned < spawner.max;
            if (!spawner.activated || !work || spawner.drivenByOwner)
                continue;
            // A copy bids with its lateness: one queued at 0.25 is first due on the eighth frame,
            // at about 0.017. The strict comparison leaves a tie with the earlier bidder.
            for (float& left : spawner.copies) {
                left -= BidDt;
                if (left <= 0.0f && -left >= 0.0f && -left > best) {
                    best = -left;
                    winner = &spawner;
                }
            }
            // The test for at least 1 comes first, so the -1 that means no limit is never cast to
            // a huge unsigned number.
            const bool atMaxAlive = spawner.maxAlive >= 1 && spawner.alive >= static_cast<std::uint32_t>(spawner.maxAlive);
            const float overdue = spawner.timer - spawner.interval;
            if (!atMaxAlive && overdue >= 0.0f && overdue > best) {
                best = overdue;
                winner = &spawner;
            }
        }
        if (winner) {
            // Allowed with nothing counted for the hard cap, with room under it, or exactly at it
            // when the winner is later than its own interval: 0.6 late on an interval of 0.5 would
            // pass. With two live and a cap of one, neither of the last two applies.
            const std::uint32_t live = spawns.GetLiveRobotCount();
            const std::uint32_t cap = spawns.GetLiveRobotCap();
            const bool allowed = spawns.CountHardCapRobots() == 0 || live < cap || (live == cap && best > winner->interval);
            refused += allowed ? 0u : 1u;
        }
        // Keeps the compiler from dropping the search, whose result is otherwise little used.
        benchmark::DoNotOptimize(winner);
    }
    benchmark::DoNotOptimize(refused);
}

} // namespace

// The function names become the benchmark names that main looks up, so renaming one means changing
// the strings there.
BENCHMARK(Frame_SpawnBidding)->Unit(benchmark::kMicrosecond);
BENCHMARK(Frame_PlainVector)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    reporter.PrintRatio("spawn bidding, 500 spawners and 4 players, per frame: SpawnComponent vs std::vector of structs",
                        "Frame_SpawnBidding", "Frame_PlainVector");
    // Dividing by 1000 turns nanoseconds into microseconds. The goal is only printed: missing it
    // does not change the exit code.
    if (const auto time = reporter.TimeOf("Frame_SpawnBidding"))
        std::printf("  Frame_SpawnBidding: %.2f us per frame (goal: under 50 us)\n", *time / 1000.0);
    benchmark::Shutdown();
    return 0;
}
