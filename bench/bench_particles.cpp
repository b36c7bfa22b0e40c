// Particle simulation and the particle renderer's per-frame gathering, against plain baselines.

#include "RatioReporter.h"

#include "render/draw/Camera.h"
#include "render/particles/ParticleRenderer.h"
#include "render/particles/ParticleSimulation.h"
#include "render/particles/ParticleSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace Kestrum;

// Times particle updates and the renderer's gathering of visible particles, then prints each time
// as a ratio to a plain baseline. One set of emitters is built on first use and shared: the
// engine's simulation runs advance its particles, the gathering runs read its first 40 emitters,
// and the naive loop borrows only its lookup tables while moving records of its own. Later runs
// therefore see whatever state the earlier ones left.
constexpr std::uint32_t EmitterCount = 1200;
constexpr std::int32_t ParticlesPerEmitter = 256;

// 1,200 full emitters of 256 particles that live long enough to stay full while measured.
struct Emitters {
    Emitters()
        : storage(nullptr)
    {
        // All the emitters share this one state; its tables and update function must be set before
        // the first update below calls through it.
        state = storage.AcquireEmitterState({}, stateHandle);
        state->maximumParticleCount = ParticlesPerEmitter;
        state->shape = ParticleEmitterShape::Sphere;
        FillTable(state->sphereRadius, Vector2D(0.5f, 2.0f));
        FillTable(state->emitRate, 400.0f);
        FillTable(state->emitAngleRange, Vector2D(0.0f, 0.6f));
        FillTable(state->initialVelocity, Vector2D(1.0f, 2.0f));
        FillTable(state->lifetime, Vector2D(1000.0f, 1000.0f));
        FillTable(state->acceleration, Vector4D(0.0f, -9.8f, 0.0f, 0.0f));
        ParticleSystem::SetUpdateFunction(*state);
        for (std::uint32_t i = 0; i < EmitterCount; ++i) {
            std::uint16_t handle = ParticleSystem::InvalidHandle;
            ParticleEmitterInstance* const instance = storage.AcquireEmitterInstance(stateHandle, handle);
            instance->Start(*state, Matrix4D::CreateTranslation(static_cast<float>(i % 40), 0.0f,
                                                                static_cast<float>(i / 40)));
            instances.push_back(instance);
            // Updates the emitter until it holds 256 particles, so that measuring starts with a
            // full load. The cap of 40 updates ends the loop even if the emitter does not fill.
            for (int frame = 0; frame < 40 && instance->liveCount < ParticlesPerEmitter; ++frame)
                state->updateFunction(camera, 1.0f / 30.0f, 0.5f, *state, *instance);
        }
    }
    ParticleSystem storage;
    Camera camera;
    std::uint16_t stateHandle = ParticleSystem::InvalidHandle;
    ParticleEmitterState* state = nullptr;
    std::vector<ParticleEmitterInstance*> instances;
};

Emitters& GetEmitters()
{
    // Built on the first call and kept until exit. The benchmarks call this before their timed
    // loop, so filling the emitters is not measured.
    static Emitters emitters;
    return emitters;
}

void UpdateRange(Emitters& emitters, std::size_t first, std::size_t last)
{
    for (std::size_t i = first; i < last; ++i)
        emitters.state->updateFunction(emitters.camera, 1.0f / 120.0f, 0.5f, *emitters.state, *emitters.instances[i]);
}

// Runs one frame over all emitters per iteration. Starting and joining the threads happens inside
// the timed loop and is part of the result.
void SimulateEngine(benchmark::State& benchState, unsigned threads)
{
    Emitters& emitters = GetEmitters();
    for (auto _ : benchState) {
        if (threads <= 1) {
            UpdateRange(emitters, 0, emitters.instances.size());
        } else {
            std::vector<std::thread> workers;
            // Rounds up so that no emitter is left over: 1,200 emitters on 7 threads give 172
            // each, and the seventh takes the last 168. The min calls below clamp both ends, so
            // surplus threads get empty ranges.
            const std::size_t per = (emitters.instances.size() + threads - 1) / threads;
            for (unsigned t = 0; t < threads; ++t) {
                const std::size_t first = std::min(emitters.instances.size(), per * t);
                const std::size_t last = std::min(emitters.instances.size(), first + per);
                // The bounds are captured by value because they may go out of scope before the
                // worker runs. The ranges do not overlap, so each instance is updated by one
                // worker, while the state is shared by all.
                workers.emplace_back([&emitters, first, last] { UpdateRange(emitters, first, last); });
            }
            for (std::thread& worker : workers)
                worker.join();
        }
    }
    benchState.SetItemsProcessed(benchState.iterations() * EmitterCount * ParticlesPerEmitter);
}

void SimulateOneThread(benchmark::State& state) { SimulateEngine(state, 1); }
// hardware_concurrency may return 0 when the count is unknown; max turns that into one thread.
void SimulateAllThreads(benchmark::State& state) { SimulateEngine(state, std::max(1u, std::thread::hardware_concurrency())); }

// The same rules written plainly: per particle age, table lookups, integration, colour, key; then a
// std::stable_sort of the whole array of records.
struct NaiveParticle {
    float position[3];
    float velocity[3];
    float age;
    float lifetime;
    float size[2];
    unsigned color;
    float key;
};

void SimulateNaive(benchmark::State& benchState)
{
    Emitters& emitters = GetEmitters();
    const ParticleEmitterState& rules = *emitters.state;
    // Rebuilt on each call, so no particles carry over between calls. They live 1,000 s and age
    // 1/120 s per iteration, so expiry starts only after about 120,000 iterations in one call.
    std::vector<std::vector<NaiveParticle>> all(EmitterCount, std::vector<NaiveParticle>(ParticlesPerEmitter));
    for (std::uint32_t e = 0; e < EmitterCount; ++e)
        for (std::int32_t i = 0; i < ParticlesPerEmitter; ++i)
            all[e][i] = NaiveParticle{{float(i), 0, float(e)}, {0, 1, 0}, 0.0f, 1000.0f, {1, 1}, 0xFFFFFFFFu, 0.0f};
    const float dt = 1.0f / 120.0f;
    for (auto _ : benchState) {
        for (auto& particles : all) {
            for (std::size_t i = 0; i < particles.size();) {
                NaiveParticle& p = particles[i];
                p.age += dt;
                if (p.age > p.lifetime) {
                    // Swaps the expired particle with the last one and drops it. The index stays
                    // put, because the slot now holds a particle that has not been updated this
                    // frame.
                    std::swap(p, particles.back());
                    particles.pop_back();
                    continue;
                }
                const float t = p.age / p.lifetime;
                const Vector4D a = SampleTable(rules.acceleration, t);
                const float speed = std::sqrt(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] +
                                              p.velocity[2] * p.velocity[2]);
                // Divides by speed so that w acts along the direction of travel: velocity (0, 3,
                // 4) has speed 5, and w = 10 gives a factor of 2 and an added acceleration of (0,
                // 6, 8), whose length is 10. A particle at rest has no direction, so the term is
                // 0.
                const float inverse = speed > 0.0f ? a.w / speed : 0.0f;
                for (int k = 0; k < 3; ++k) {
                    p.velocity[k] += ((&a.x)[k] + p.velocity[k] * inverse) * dt;
                    p.position[k] += p.velocity[k] * dt;
                }
                const Vector2D size = SampleTable(rules.size, t);
                p.size[0] = size.x;
                p.size[1] = size.y;
                p.color = SampleColorTable(rules.color, t);
                // The negated squared distance from the origin puts the farthest particle first in
                // an ascending sort: (3, 0, 4) gets -25 and comes before (1, 0, 0) with -1.
                p.key = -(p.position[0] * p.position[0] + p.position[1] * p.position[1] + p.position[2] * p.position[2]);
                ++i;
            }
            std::stable_sort(particles.begin(), particles.end(),
                             [](const NaiveParticle& x, const NaiveParticle& y) { return x.key < y.key; });
        }
    }
    benchState.SetItemsProcessed(benchState.iterations() * EmitterCount * ParticlesPerEmitter);
}

// The renderer's gather, copy and chunk sort of 10,000 particles (40 emitters of 250) against a
// std::stable_sort of the same records.
void GatherEngine(benchmark::State& benchState)
{
    Emitters& emitters = GetEmitters();
    ParticleRenderer renderer;
    for (auto _ : benchState) {
        for (std::uint32_t i = 0; i < 40; ++i) {
            emitters.instances[i]->visibleCount = 250;
            renderer.AddVisibleEmitter(*emitters.state, *emitters.instances[i]);
        }
        float depth = 0.0f;
        benchmark::DoNotOptimize(renderer.GatherGroup(*renderer.GetFirstGroup(), depth));
        ParticleRenderGroup* const group = renderer.GetFirstGroup();
        // Unlinks the group by hand, so that the next iteration adds the same 40 instances to an
        // empty group and not on top of this one's.
        group->firstInstance = group->lastInstance = nullptr;
        group->next = group->previous = nullptr;
    }
    benchState.SetItemsProcessed(benchState.iterations() * 10000);
}

void GatherStableSort(benchmark::State& benchState)
{
    Emitters& emitters = GetEmitters();
    std::vector<Particle> records;
    // Reserved once outside the timed loop; clear keeps the capacity, so the copying below does
    // not reallocate.
    records.reserve(10000);
    for (auto _ : benchState) {
        records.clear();
        for (std::uint32_t i = 0; i < 40; ++i)
            records.insert(records.end(), emitters.instances[i]->particles, emitters.instances[i]->particles + 250);
        std::stable_sort(records.begin(), records.end(),
                         [](const Particle& a, const Particle& b) { return a.sortKey < b.sortKey; });
        benchmark::DoNotOptimize(records.data());
    }
    benchState.SetItemsProcessed(benchState.iterations() * 10000);
}

} // namespace

int main(int argc, char** argv)
{
    // The work may run on worker threads, whose CPU time the main thread's clock would miss. The
    // simulations are therefore timed by wall clock, with CPU time taken for the whole process.
    benchmark::RegisterBenchmark("Particles/Simulate/engine-1-thread", &SimulateOneThread)->UseRealTime()->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark("Particles/Simulate/engine-all-threads", &SimulateAllThreads)->UseRealTime()->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark("Particles/Simulate/naive-scalar", &SimulateNaive)->UseRealTime()->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark("Particles/Gather/engine", &GatherEngine);
    benchmark::RegisterBenchmark("Particles/Gather/stable-sort", &GatherStableSort);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nEngine time / baseline time, same inputs, same run:\n");
    // The engine's benchmark is named first and its baseline second, so a value below 1 means the
    // engine is faster.
    reporter.PrintRatio("1,200 emitters x 256 particles, one frame, 1 thread / naive scalar loop",
                        "Particles/Simulate/engine-1-thread", "Particles/Simulate/naive-scalar");
    reporter.PrintRatio("1,200 emitters x 256 particles, one frame, all threads / naive scalar loop",
                        "Particles/Simulate/engine-all-threads", "Particles/Simulate/naive-scalar");
    reporter.PrintRatio("Gather, copy and chunk sort of 10,000 particles / std::stable_sort of the records",
                        "Particles/Gather/engine", "Particles/Gather/stable-sort");
    benchmark::Shutdown();
    return 0;
}
