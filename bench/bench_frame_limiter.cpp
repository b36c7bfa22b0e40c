// The frame limiter's CPU use while it waits out an early frame, against the wait it replaced, same run.
// Each iteration is one frame at 30 frames a second (60 Hz display, MaxFPS 30) in which the game did nothing, so
// the whole period is waited out:
// - the engine's LimitFrameRate with nothing to do: it sleeps to the end of the period on the precise timer;
// - the same after a little work at the start of the wait (two deferred entries a frame): it then sleeps in
//   slices of a millisecond, the last one ending at the end of the period;
// - the baseline: the former wait, which slept a millisecond at a time while more than two remained and spun on
//   the clock for the rest.
// Wall time per frame is the period for both; the ratio that counts is CPU time per frame (below 1: the
// engine's wait costs less).
#include "bench/RatioReporter.h"
#include "core/threads/GameTimer.h"
#include "core/threads/Thread.h"
#include "engine/DeferredWorkQueue.h"
#include "engine/Engine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

namespace {

using namespace Kestrum;

constexpr int FramesPerRun = 30;

// An engine that starts nothing: its frame wait has no work to run, only the clock to wait for.
class WaitingEngine final : public Engine {
public:
    bool Initialize() override { return true; }
    void Shutdown() override {}
    ProfilesInterface* GetProfiles() override { return nullptr; }
    RenderDevice* GetRenderDevice() override { return nullptr; }
    SessionInterface* GetSession() override { return nullptr; }
    bool Tick() override
    {
        BeginFrame();
        return true;
    }
    bool HasFocus() override { return true; }
};

// Two entries queued for every frame's wait.
class TwoEntriesAFrame final : public DeferredWorkQueue {
public:
    std::uint32_t GetPendingCount() const override { return m_pending; }
    void ProcessOne() override
    {
        if (m_pending > 0)
            --m_pending;
    }
    void Refill() { m_pending = 2; }

private:
    std::uint32_t m_pending = 0;
};

void EngineFrameWait(benchmark::State& state)
{
    WaitingEngine engine;
    engine.Tick();
    for (auto _ : state)
        engine.Tick();
}

void EngineFrameWaitAfterWork(benchmark::State& state)
{
    WaitingEngine engine;
    TwoEntriesAFrame queue;
    engine.SetDeferredQueue(DeferredQueueSlot::HazardDamage, &queue);
    engine.Tick();
    for (auto _ : state) {
        queue.Refill();
        engine.Tick();
    }
    engine.SetDeferredQueue(DeferredQueueSlot::HazardDamage, nullptr);
}

// The former wait: one-millisecond sleeps while more than two milliseconds remain, then the clock read until the
// period has passed.
void BusyWaitBaseline(benchmark::State& state)
{
    const GameTimer& timer = GameTimer::GetInstance();
    const std::int64_t periodTicks =
        timer.MillisecondsToTicks(1000.0 / Engine::ComputeTargetFrameRate(Engine::DefaultRefreshRate, Engine::DefaultMaxFPS));
    const std::int64_t restThresholdTicks = timer.MillisecondsToTicks(2.0);
    std::int64_t lastFrameTicks = timer.GetTicksSinceStart();
    for (auto _ : state) {
        std::int64_t currentTicks = 0;
        for (;;) {
            currentTicks = timer.GetTicksSinceStart();
            const std::int64_t remainingTicks = periodTicks - (currentTicks - lastFrameTicks);
            if (remainingTicks <= 0)
                break;
            if (remainingTicks > restThresholdTicks)
                Thread::Sleep(1);
        }
        lastFrameTicks = currentTicks;
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("FrameLimiter/EarlyFrame/engine", &EngineFrameWait)
        ->Iterations(FramesPerRun)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FrameLimiter/EarlyFrame/engine-after-work", &EngineFrameWaitAfterWork)
        ->Iterations(FramesPerRun)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FrameLimiter/EarlyFrame/busy-wait-baseline", &BusyWaitBaseline)
        ->Iterations(FramesPerRun)
        ->Unit(benchmark::kMillisecond);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nAn early frame's wait at 30 frames a second, engine / former busy wait (CPU ratio below 1: cheaper):\n");
    reporter.PrintRatio("waiting out a whole frame", "FrameLimiter/EarlyFrame/engine",
                        "FrameLimiter/EarlyFrame/busy-wait-baseline");
    reporter.PrintRatio("waiting out a frame after a little work", "FrameLimiter/EarlyFrame/engine-after-work",
                        "FrameLimiter/EarlyFrame/busy-wait-baseline");
    benchmark::Shutdown();
    return 0;
}
