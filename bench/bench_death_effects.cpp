// The death-effect budget's soft-cap walk: a frame's first budget test with 500 live pieces past the soft cap
// multiplies the lifetime speed of every piece, walking the kind's intrusive list; against the same pieces kept in
// a std::list and walked with the same per-piece lifetime update.

#include "core/objects/Object.h"
#include "game/settings/RobotDeathEffectLoadBalancing.h"
#include "world/components/LifetimeComponent.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Kestrum;

constexpr std::uint32_t PieceCount = 500;
constexpr std::uint32_t BitsKind = 0;

// Each piece as the robot makes it: an object with a lifetime and, for the engine's walk, the budget component.
std::vector<std::unique_ptr<Object>> MakePieces(const bool balanced)
{
    std::vector<std::unique_ptr<Object>> pieces;
    for (std::uint32_t index = 0; index < PieceCount; ++index) {
        auto piece = std::make_unique<Object>(true);
        auto* const life = new (MemoryBudgets::Game) LifetimeComponent(5.0f);
        piece->AddComponent(life);
        life->Activate();
        if (balanced)
            piece->AddComponent(new (MemoryBudgets::Game) RobotDeathEffectLoadBalancingComponent(BitsKind));
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

float SpeedOfFirst(const std::vector<std::unique_ptr<Object>>& pieces)
{
    return static_cast<LifetimeComponent*>(pieces.front()->GetComponentByType(ComponentTypes::Lifetime))
        ->GetTimeScale();
}

void SoftCapWalk_Engine(benchmark::State& state)
{
    // A factor of 1 leaves the speeds as they are, so every frame does the same work.
    RobotDeathEffectLoadBalancingComponent::SetLimits(BitsKind, 1000, 10, 1.0f);
    const auto pieces = MakePieces(true);
    std::uint32_t frame = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(RobotDeathEffectLoadBalancingComponent::AllowEffects(BitsKind, 1, ++frame));
    benchmark::DoNotOptimize(SpeedOfFirst(pieces));
    state.counters["live"] = RobotDeathEffectLoadBalancingComponent::GetLiveCount(BitsKind);
}

void SoftCapWalk_StdList(benchmark::State& state)
{
    const auto pieces = MakePieces(false);
    std::list<Object*> live;
    for (const auto& piece : pieces)
        live.push_back(piece.get());
    std::uint32_t softCap = 10;
    float factor = 1.0f;
    // Read as at run time, as the engine's limits are.
    benchmark::DoNotOptimize(softCap);
    benchmark::DoNotOptimize(factor);
    std::uint32_t frame = 0;
    std::uint32_t lastFrame = ~0u;
    for (auto _ : state) {
        ++frame;
        if (frame != lastFrame) {
            lastFrame = frame;
            if (live.size() + 1 >= softCap) {
                for (Object* const piece : live) {
                    auto* const life = static_cast<LifetimeComponent*>(piece->GetComponentByType(ComponentTypes::Lifetime));
                    if (life)
                        life->SetTimeScale(life->GetTimeScale() * factor);
                    benchmark::ClobberMemory();
                }
            }
        }
        benchmark::DoNotOptimize(live.size());
    }
    benchmark::DoNotOptimize(SpeedOfFirst(pieces));
    state.counters["live"] = static_cast<double>(live.size());
}

} // namespace

BENCHMARK(SoftCapWalk_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(SoftCapWalk_StdList)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    Kestrum::Bench::RatioReporter reporter;
    // The engine's walk logs each speed-up.
    if (!Kestrum::Bench::RunBenchmarksQuietly(argc, argv, reporter))
        return 1;
    std::printf("\n");
    reporter.PrintRatio("a soft-cap speed-up of 500 live pieces: intrusive list vs std::list (goal under 20 us)",
                        "SoftCapWalk_Engine", "SoftCapWalk_StdList");
    benchmark::Shutdown();
    return 0;
}
