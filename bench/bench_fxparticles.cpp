// Particle effects stepped through their particle components: the emitters of 200 effects, 256 particles each,
// stepped on worker jobs (as the game does) against the same emitters stepped in line on the main thread.

#include "RatioReporter.h"

#include "core/jobs/JobManager.h"
#include "engine/GameApp.h"
#include "fx/engine/FxEffectListener.h"
#include "fx/engine/FxEmitterCache.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/engine/FxParticleEmitter.h"
#include "fx/engine/FxParticleEmitterFactory.h"
#include "fx/engine/FxParticleServices.h"
#include "fx/runtime/Manager.h"
#include "render/particles/ParticleEmitterInstance.h"
#include "render/particles/ParticleSystem.h"
#include "tests/fx/engine/FxParticleTestSupport.h"
#include "tools/fxbank/BankWriter.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Kestrum;

// Steps 200 running particle effects frame by frame, once with the emitters on worker jobs and
// once in line on the calling thread, and prints the ratio of the two. A single Scene holds the
// effects for both benchmarks; its constructor spawns them and plays two frames before anything is
// timed. Each frame goes through Scene::Step, which ticks the components, waits for the emitters'
// jobs and then runs the post-tick. The number of live particles is reported as a counter, so a
// run with too few of them can be recognised.
constexpr std::uint32_t EmitterCount = 200;
// Used for the item count only. The number emitted comes from the 256s in the bank text, so the
// two have to be changed together.
constexpr std::int32_t ParticlesPerEmitter = 256;
constexpr float FrameSeconds = 1.0f / 30.0f;

// 256 particles at once that live for ever, spread by their velocities, in an effect that plays for ever.
constexpr const char* BankDescription = R"(
    bank Bench
    type ParticleEmitter {
        property "Emitter.Behavior.Maximum Particle Count" Integer default 256
        property "Emitter.Behavior.Initial Particle Count" IntegerRange default 256 256
        property "Emitter.Behavior.Lifetime" FloatKeyFrame array 1 default [ linear { 0 100000 } linear { 0 100000 } ]
        property "Emitter.Behavior.Initial Velocity" FloatKeyFrame array 1 default [ linear { 0 10 } linear { 0 50 } ]
        property "Emitter.Behavior.Emit Angle Range" FloatKeyFrame array 1 default [ linear { 0 0 } linear { 0 90 } ]
        property "Emitter.Behavior.Emit Direction" Vector3 default 0 0 1
        property "Particle.Appearance.Acceleration" FloatKeyFrame array 2 default [ linear { 0 0 } linear { 0 0 } linear { 0 -9.8 } ]
        property "Particle.Appearance.Color" IntegerKeyFrame default { 0 0xFFFF8020 1 0x00FF8020 }
        property "Emitter.Time Scale" FloatKeyFrame default linear { 0 1 }
    }
    fx Fountain id 1 duration 100000 { component ParticleEmitter start 0 end 100000 { } })";

// The part of the effects manager the particle effects need, and 200 particle components playing the fountain.
class Scene {
public:
    // Spawns the effects and links each instance to its own component. If the bank image is empty
    // it stops early and the scene has no emitters, so the steps do next to nothing and the
    // particle counter reads 0.
    Scene() : m_jobs(0)
    {
        if (m_host.image.empty()) {
            std::fprintf(stderr, "bench_fxparticles: the bank could not be built\n");
            return;
        }
        m_reference = m_host.Reference("Fountain");
        m_app.NextFrame();
        for (std::uint32_t i = 0; i < EmitterCount; ++i) {
            // Held by pointer, so a component keeps its address when the vector grows; the spawn
            // data and the listener both point to it.
            m_components.push_back(std::make_unique<FxParticleComponent>());
            FxParticleComponent& component = *m_components.back();
            FxSpawnData spawnData;
            // Converted to the interface before it is stored, since a base class can lie at
            // another address than the whole object.
            spawnData.userData = static_cast<IFxEffectHost*>(&component);
            Lumora::FxInstance instance;
            // A failed creation leaves a component without an effect. The run goes on, and the
            // particle counter falls short by that emitter's share.
            if (!m_host.CreateFx(m_reference, instance, spawnData))
                continue;
            // The first emitter precaches the shared state, the others find it.
            for (FxParticleEmitter* const emitter : FxTest::Emitters(instance)) {
                emitter->PrecacheContent(false);
                m_emitters.push_back(emitter);
            }
            component.AddEffectListener(new FxEffectListener(m_reference, FxSpawnData::NoPlayer, instance, &component));
        }
        // Start, then the burst.
        Step(true);
        // Both warm-up frames run in line and inside the constructor, so the burst of new
        // particles is never part of a timed step.
        Step(true);
    }

    // One engine frame of every component: effects, then emitters; returns when every particle has stepped.
    void Step(bool inLine)
    {
        m_app.NextFrame();
        for (const std::unique_ptr<FxParticleComponent>& component : m_components) {
            // This flag is what selects the mode: true steps the emitter within Tick, false hands
            // it to a worker job. It has to be set before Tick, which acts on it.
            component->SetPreviewOwned(inLine);
            component->Tick(FrameSeconds);
        }
        // Waiting starts only after every component has ticked, so the jobs can overlap; a wait
        // inside the first loop would run them one by one. It must also finish before PostTick,
        // which would otherwise meet emitters still being stepped.
        for (FxParticleEmitter* const emitter : m_emitters)
            emitter->WaitForUpdateJob();
        for (const std::unique_ptr<FxParticleComponent>& component : m_components)
            component->PostTick(FrameSeconds);
    }

    std::uint64_t CountLiveParticles()
    {
        std::uint64_t count = 0;
        for (FxParticleEmitter* const emitter : m_emitters) {
            // An emitter without an instance yields null and adds nothing to the count.
            if (const ParticleEmitterInstance* const instance = m_host.particles.GetEmitterInstance(emitter->GetInstanceHandle()))
                count += static_cast<std::uint64_t>(instance->liveCount);
        }
        return count;
    }

private:
    FxTest::FrameApp m_app;
    JobManager m_jobs;
    FxTest::ParticleHost m_host{BankDescription, "Fx\\Bench.fxb"};
    FxReference m_reference;
    // Members are destroyed from the bottom up, so the components go before the host, the job
    // manager and the app they were used with.
    std::vector<std::unique_ptr<FxParticleComponent>> m_components;
    // Plain pointers to emitters that belong to the effect instances; nothing is deleted through
    // them.
    std::vector<FxParticleEmitter*> m_emitters;
};

Scene& GetScene()
{
    // Both benchmarks step the same scene, so the second one carries on with the particles where
    // the first left them.
    static Scene scene;
    return scene;
}

void StepOnJobs(benchmark::State& benchState)
{
    Scene& scene = GetScene();
    for (auto _ : benchState)
        scene.Step(false);
    // With every effect running this is 200 * 256 = 51200, the same number of items that the next
    // line counts per iteration.
    benchState.counters["particles"] = static_cast<double>(scene.CountLiveParticles());
    benchState.SetItemsProcessed(benchState.iterations() * EmitterCount * ParticlesPerEmitter);
}

void StepInLine(benchmark::State& benchState)
{
    Scene& scene = GetScene();
    for (auto _ : benchState)
        scene.Step(true);
    benchState.counters["particles"] = static_cast<double>(scene.CountLiveParticles());
    benchState.SetItemsProcessed(benchState.iterations() * EmitterCount * ParticlesPerEmitter);
}

} // namespace

int main(int argc, char** argv)
{
    // The main thread spends part of a step waiting for workers, so wall time is what gets
    // compared. The CPU time is taken over the whole process, as the main thread's alone would
    // leave out the workers.
    benchmark::RegisterBenchmark("FxParticles/Step/worker-jobs", &StepOnJobs)->UseRealTime()->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark("FxParticles/Step/in-line", &StepInLine)->UseRealTime()->MeasureProcessCPUTime();
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nEngine time / baseline time, same inputs, same run:\n");
    // A ratio below 1 means that the worker jobs finish a frame sooner than the in-line steps.
    reporter.PrintRatio("200 emitters x 256 particles through their particle components, worker jobs / in line",
                        "FxParticles/Step/worker-jobs", "FxParticles/Step/in-line");
    benchmark::Shutdown();
    return 0;
}
