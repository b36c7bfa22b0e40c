// Effects manager: bursts of 1,000 SpawnFx calls, each for its own host (the effect-playing component of an
// object, which keeps a listener per effect), against the same number of the runtime's CreateFx calls alone.
#include "bench/BenchFxBank.h"
#include "bench/RatioReporter.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/CoreStartup.h"
#include "core/files/FilePath.h"
#include "core/files/Path.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "fx/engine/FxEffectHost.h"
#include "fx/engine/FxEffectListener.h"
#include "fx/engine/FxManager.h"
#include "fx/runtime/Component.h"
#include "fx/runtime/ComponentFactory.h"
#include "fx/runtime/FxInstance.h"
#include "fx/runtime/Manager.h"
#include "tools/fxbank/BankWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace Kestrum;

// Times bursts of effect spawns through the engine's manager and bursts of bare creations in the
// runtime beneath it, so the ratio shows what the engine's layer costs. Both benchmarks use one
// shared Setting, which loads a bank with a single Fx and works out the reference the manager
// needs and the bank address the runtime needs. Only creation is timed. Teardown runs while the
// timer is paused, so each burst starts with empty hosts or handles.
constexpr int BurstSize = 1000;
const char* const FxName = "Bench.Burst";

// Adds no behaviour to the base class, which keeps the component's own work out of the creation
// times.
class IdleComponent : public Lumora::Component {
public:
    using Lumora::Component::Component;
};

class IdleFactory : public Lumora::ComponentFactory {
public:
    // Must equal the type name in the bank text that Setting passes on.
    const char* GetTypeName() const override { return "Idle"; }
    Lumora::Component* Create(const Lumora::ComponentCreationRecord& creation, void*) override
    {
        return new IdleComponent(creation);
    }
    void Destroy(Lumora::Component* component) override { delete component; }
};

// Keeps its effect's listener, as an object's particle component does.
class Host : public IFxEffectHost {
public:
    // The host owns its listener; deleting null is harmless when none was added or it has been
    // dropped.
    ~Host() override { delete m_listener; }
    // There is room for one listener and the old pointer is simply overwritten, so the host must
    // be empty before each spawn. SpawnBurst sees to that by calling Drop after every burst.
    void AddEffectListener(FxEffectListener* listener) override { m_listener = listener; }
    // Returns false and changes nothing for a listener the host does not hold. After true the
    // listener is deleted and the caller must not touch it again.
    bool RemoveEffectListener(FxEffectListener* listener) override
    {
        if (listener != m_listener)
            return false;
        delete m_listener;
        m_listener = nullptr;
        return true;
    }
    void Drop()
    {
        delete m_listener;
        // Cleared so that neither the destructor nor a later Drop deletes it a second time.
        m_listener = nullptr;
    }

private:
    FxEffectListener* m_listener = nullptr;
};

// One bank of one Fx with three components, loaded by the effects manager.
class Setting : public Bench::FxBankSetting {
public:
    Setting()
        : FxBankSetting("Bench",
                        "bank Bench\ntype Idle { }\nfx \"Bench.Burst\" id 1 duration 10 {\n"
                        "component Idle start 0 end 10\ncomponent Idle start 0 end 10\n"
                        "component Idle start 0 end 10\n}\n",
                        new IdleFactory()),
          reference(Load(FxName)), bankImage(FindImage())
    {
    }

    // Must stay declared above bankImage: members are initialised in declaration order, and
    // FindImage reads the reference.
    FxReference reference;
    const void* bankImage = nullptr;

private:
    // The runtime's address of the bank, as the manager hands it over.
    const void* FindImage()
    {
        // Creates one instance through the manager only to ask it which bank image it came from,
        // then destroys it so that it does not run on beside the bursts.
        Lumora::FxInstance probe;
        if (!GetFx().CreateFx(reference, probe, FxSpawnData()))
            std::abort();
        const void* const found = probe.GetBankImage();
        probe.Destroy();
        return found;
    }
};

Setting& GetSetting()
{
    // Built by whichever benchmark runs first, ahead of its timed loop, and shared by both.
    static Setting setting;
    return setting;
}

void SpawnBurst(benchmark::State& state)
{
    Setting& setting = GetSetting();
    FxManager& fx = setting.GetFx();
    // Constructed in place and never resized, so no Host is copied; two copies would delete the
    // same listener.
    std::vector<Host> hosts(BurstSize);
    for (auto _ : state) {
        for (Host& host : hosts)
            benchmark::DoNotOptimize(fx.SpawnFx(setting.reference, &host));
        state.PauseTiming();
        for (Host& host : hosts)
            host.Drop();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BurstSize);
}

void RuntimeCreateBurst(benchmark::State& state)
{
    Setting& setting = GetSetting();
    // The very runtime that the effects manager works on, so both benchmarks create instances of
    // the same loaded bank.
    Lumora::Manager& runtime = *setting.GetFx().GetRuntime();
    std::vector<Lumora::FxInstance> handles(BurstSize);
    FxSpawnData spawnData;
    for (auto _ : state) {
        for (Lumora::FxInstance& handle : handles)
            handle = runtime.CreateFx(setting.bankImage, FxName, &spawnData);
        state.PauseTiming();
        for (Lumora::FxInstance& handle : handles) {
            // Destroy acts on the instance through the handle, so it has to come before Reset,
            // which empties the handle.
            handle.Destroy();
            handle.Reset();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BurstSize);
}

} // namespace

int main(int argc, char** argv)
{
    // No argument is given, so the names carry no suffix and PrintRatio can use them as they
    // stand.
    benchmark::RegisterBenchmark("Burst/SpawnFx", &SpawnBurst)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Burst/runtime_CreateFx", &RuntimeCreateBurst)->Unit(benchmark::kMicrosecond);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nEffects manager time / runtime time, same run:\n");
    reporter.PrintRatio("1,000 SpawnFx on hosts / 1,000 runtime CreateFx", "Burst/SpawnFx", "Burst/runtime_CreateFx");
    benchmark::Shutdown();
    return 0;
}
