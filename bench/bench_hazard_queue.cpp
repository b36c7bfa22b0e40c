// A chain explosion leaves 1,000 hits queued on 100 barrels (10 each, from the barrel beside them). The game's
// deferred queue drains them between frames with the engine's pump rule, pending / 3 + 1 entries a pump, so the
// hits are spread over several frames; each pump here stands for one frame's wait. Every entry is checked for
// stale handles and handed to its barrel, which takes the damage and searches its levels.
//
// The baseline queues the same entries in a std::deque and hands every one to its barrel in one go.
#include "bench/RatioReporter.h"
#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/level/HazardComponent.h"
#include "game/level/HazardDamageQueue.h"
#include "game/settings/HazardSettings.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

namespace {

using namespace Kestrum;

constexpr int ChainBarrels = 100;
constexpr int HitsPerBarrel = 10;
constexpr int ChainHits = ChainBarrels * HitsPerBarrel;
// Far more health than the hits take, so that every pass does the same work and no barrel changes level.
constexpr float ChainBarrelHealth = 1.0e9f;

HazardDamageState ChainLevel(const char* name, const float percent)
{
    HazardDamageState level;
    level.name = String(name);
    level.healthPercent = percent;
    return level;
}

class BarrelChain {
public:
    BarrelChain()
    {
        HandleTable::Create();
        GameEventManager::Create();
        m_settings.maxHealth.Clear();
        m_settings.maxHealth.PushBack(ChainBarrelHealth);
        m_settings.damagedByHazardObjects = true;
        m_settings.damageStates.PushBack(ChainLevel("Intact", 100.0f));
        m_settings.damageStates.PushBack(ChainLevel("Dented", 50.0f));
        m_settings.damageStates.PushBack(ChainLevel("Exploded", 0.0f));
        for (int index = 0; index < ChainBarrels; ++index) {
            m_objects.push_back(std::make_unique<Object>(true));
            Object& object = *m_objects.back();
            object.SetPosition(Vector3D(static_cast<float>(index) * 60.0f, 0.0f, 0.0f));
            auto* const barrel = static_cast<HazardComponent*>(HazardComponent::CreateForLevelObject(object));
            barrel->SetHazardSettings(&m_settings);
            m_barrels.push_back(barrel);
        }
        m_queue.SetApplier(HazardDamageQueue::Applier::FromFunction(&HazardComponent::ApplyQueuedDamage),
                           HazardDamageQueue::StaleCheck::FromFunction(&HazardComponent::IsQueuedDamageStale));
        HazardDamageQueue::SetActive(&m_queue);
    }

    ~BarrelChain()
    {
        HazardDamageQueue::SetActive(nullptr);
        m_barrels.clear();
        m_objects.clear();
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    // The blast of barrel i - 1 hits barrel i, ten times over.
    DamageInfo Blast(const int barrel) const
    {
        HazardComponent* const source = m_barrels[static_cast<std::size_t>((barrel + ChainBarrels - 1) % ChainBarrels)];
        DamageInfo hit;
        hit.Source = source;
        hit.SourceObject = source->GetOwner();
        hit.Amount = 1.0f;
        hit.Type = DamageType_Explosive;
        hit.IsAreaEffect = true;
        hit.HitPosition = m_barrels[static_cast<std::size_t>(barrel)]->GetPosition();
        return hit;
    }

    // The chain's hits as the barrels take them: into the game's queue.
    void TakeChainHits()
    {
        for (int round = 0; round < HitsPerBarrel; ++round) {
            for (int barrel = 0; barrel < ChainBarrels; ++barrel)
                m_barrels[static_cast<std::size_t>(barrel)]->TakeDamage(Blast(barrel));
        }
    }

    // The same entries as TakeDamage makes them.
    HazardDamageEntry Entry(const int barrel) const
    {
        const DamageInfo hit = Blast(barrel);
        HazardDamageEntry entry;
        entry.hazardHandle = static_cast<std::int32_t>(m_barrels[static_cast<std::size_t>(barrel)]->GetOwner()->GetHandle().GetValue());
        entry.sourceHandle = static_cast<std::int32_t>(hit.SourceObject->GetHandle().GetValue());
        entry.secondHandle = entry.sourceHandle;
        entry.damage = hit;
        return entry;
    }

    // One frame's wait of the engine's pump.
    void Pump()
    {
        const std::uint32_t pending = m_queue.GetPendingCount();
        for (std::uint32_t turn = 0; turn < pending / 3 + 1; ++turn)
            m_queue.ProcessOne();
    }

    std::uint32_t GetPending() const { return m_queue.GetPendingCount(); }
    float GetHealth(const int barrel) const { return m_barrels[static_cast<std::size_t>(barrel)]->GetHealth(); }

private:
    HazardComponentSettings m_settings;
    HazardDamageQueue m_queue;
    std::vector<std::unique_ptr<Object>> m_objects;
    std::vector<HazardComponent*> m_barrels;
};

BarrelChain& GetBarrelChain()
{
    static BarrelChain chain;
    return chain;
}

void HazardQueue_PumpedDrain(benchmark::State& state)
{
    BarrelChain& chain = GetBarrelChain();
    std::int64_t frames = 0;
    for (auto _ : state) {
        chain.TakeChainHits();
        frames = 0;
        while (chain.GetPending() > 0) {
            chain.Pump();
            ++frames;
        }
        benchmark::DoNotOptimize(chain.GetHealth(0));
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.SetItemsProcessed(state.iterations() * ChainHits);
}

void HazardQueue_DequeInOneGo(benchmark::State& state)
{
    BarrelChain& chain = GetBarrelChain();
    std::deque<HazardDamageEntry> entries;
    for (auto _ : state) {
        for (int round = 0; round < HitsPerBarrel; ++round) {
            for (int barrel = 0; barrel < ChainBarrels; ++barrel)
                entries.push_back(chain.Entry(barrel));
        }
        while (!entries.empty()) {
            HazardComponent::ApplyQueuedDamage(entries.front());
            entries.pop_front();
        }
        benchmark::DoNotOptimize(chain.GetHealth(0));
    }
    state.counters["frames"] = 1.0;
    state.SetItemsProcessed(state.iterations() * ChainHits);
}

} // namespace

BENCHMARK(HazardQueue_PumpedDrain)->Unit(benchmark::kMicrosecond);
BENCHMARK(HazardQueue_DequeInOneGo)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    reporter.PrintRatio("1,000 chain-explosion hits on 100 barrels: the pumped hazard queue vs a std::deque in one go",
                        "HazardQueue_PumpedDrain", "HazardQueue_DequeInOneGo");
    for (const char* name : {"HazardQueue_PumpedDrain", "HazardQueue_DequeInOneGo"}) {
        const std::optional<double> time = reporter.TimeOf(name);
        const std::optional<double> frames = reporter.CounterOf(name, "frames");
        if (time && frames)
            std::printf("  %s: %.0f frames until empty, %.1f ns per entry\n", name, *frames, *time / ChainHits);
    }
    benchmark::Shutdown();
    return 0;
}
