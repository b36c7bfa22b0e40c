// Campfire moments: the fast-forward at a moment's end (a 60 s effect of ten tracks, 600 steps of a tenth) against
// 600 ordinary updates of the same instance; and a frame of a moment with 14 actors whose 20 tracks reach them
// through the moment, against the same effect with no moment bound (its tracks find none and idle).
#include "bench/BenchFxBank.h"
#include "bench/RatioReporter.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/CoreStartup.h"
#include "core/files/FilePath.h"
#include "core/files/Path.h"
#include "core/jobs/JobManager.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/threads/Thread.h"
#include "fx/engine/FxManager.h"
#include "fx/engine/FxSpawnData.h"
#include "fx/engine/FxUserData.h"
#include "fx/runtime/Component.h"
#include "fx/runtime/ComponentFactory.h"
#include "fx/runtime/FxInstance.h"
#include "game/characters/ICampfireActor.h"
#include "game/level/campfire/CampfireMoment.h"
#include "tools/fxbank/BankWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Kestrum;

// Runs two pairs of benchmarks over effects made of small tracks that do nothing but ask a moment
// for an actor's target. One static setting holds the effects manager, the bank generated as text
// and references to its two effects. Moments are built from INI text and passed to the tracks as
// user data, while the baselines create the same effects directly with default spawn data. This
// count must agree with the 60 second effect and the 0.1 second step: 60 / 0.1 = 600.
constexpr int FastForwardSteps = 600;
constexpr float FrameSeconds = 1.0f / 60.0f;

// A track that, every update, asks the moment for the actor of its slot and where that actor is headed.
class ReachTrack : public Lumora::Component {
public:
    // The base is constructed first, so the creation record's properties can be read here. Without
    // user data the moment stays null, and the slot is read once, so later updates do no property
    // lookup.
    ReachTrack(const Lumora::ComponentCreationRecord& creation, void* userData)
        : Lumora::Component(creation), m_moment(userData ? FxUserDataAs<CampfireMoment>(userData) : nullptr),
          m_slot(GetInt("Actor Slot", 0))
    {
    }
    // The elapsed time is ignored, so the cost of an update is the lookup and one virtual call. A
    // slot with no actor is skipped, and DoNotOptimize keeps the otherwise unused position from
    // being dropped.
    void Update(float) override
    {
        if (!m_moment)
            return;
        if (ICampfireActor* const actor = m_moment->GetActor(m_slot))
            benchmark::DoNotOptimize(actor->GetCampfireTargetPosition());
    }

private:
    CampfireMoment* m_moment;
    std::int32_t m_slot;
};

class ReachFactory : public Lumora::ComponentFactory {
public:
    // Has to equal the type name in the bank text, which is how the components there are matched
    // to this factory.
    const char* GetTypeName() const override { return "Reach"; }
    Lumora::Component* Create(const Lumora::ComponentCreationRecord& creation, void* userData) override
    {
        return new ReachTrack(creation, userData);
    }
    void Destroy(Lumora::Component* component) override { delete component; }
};

class BenchActor : public ICampfireActor {
public:
    bool BeginCampfireControl() override { return true; }
    void EndCampfireControl() override {}
    bool BeginMovementControl() override { return true; }
    Vector3D GetCampfireTargetPosition() const override { return m_target; }
    void SetCampfireTargetPosition(const Vector3D& position) override { m_target = position; }
    void EndMovementControl() override {}
    bool BeginAnimationControl() override { return true; }
    AnimationComponent* GetAnimationComponent() const override { return nullptr; }
    void EndAnimationControl() override {}
    void DestroyCampfireActor() override {}
    Object* GetObject() const override { return nullptr; }
    ICampfireActorHolder* GetCampfireMoment() const override { return m_moment; }
    void SetCampfireMoment(ICampfireActorHolder* moment) override { m_moment = moment; }
    bool GetActorStateBool(std::int32_t) const override { return true; }
    void SetActorStateBool(std::int32_t, bool) override {}
    float GetActorStateFloat(std::int32_t) const override { return 0.0f; }
    void SetActorStateFloat(std::int32_t, float) override {}
    void OnCampfireActorEvent(std::int32_t) override {}

private:
    Vector3D m_target;
    ICampfireActorHolder* m_moment = nullptr;
};

std::string CampfireBenchBank()
{
    std::string text = "bank CampfireBench\ntype Reach { property \"Actor Slot\" Integer default 0 }\n";
    text += "fx Sixty id 1 duration 60 {\n";
    for (int track = 0; track < 10; ++track)
        text += "component Reach start 0 end 60 { override \"Actor Slot\" " + std::to_string(track) + " }\n";
    text += "}\nfx Scene id 2 duration 1000000 {\n";
    // Twenty tracks share fourteen slots: tracks 0 to 13 take slots 0 to 13, then tracks 14 to 19
    // wrap round to slots 0 to 5, so those six actors are each asked twice a frame.
    for (int track = 0; track < 20; ++track)
        text += "component Reach start 0 end 1000000 { override \"Actor Slot\" " + std::to_string(track % 14) + " }\n";
    return text + "}\n";
}

// The bench's bank, loaded by an effects manager with the reaching tracks' factory.
class CampfireSetting : public Bench::FxBankSetting {
public:
    // The base class is built before the members, so the bank and its factory are in place when
    // Load is called for the first effect.
    CampfireSetting()
        : FxBankSetting("CampfireBench", CampfireBenchBank(), new ReachFactory()), sixty(Load("Sixty"))
    {
        // Both effects live in one bank, so the second reference reuses the loaded bank and
        // differs only in its name.
        scene.bank = sixty.bank;
        scene.name = HString("Scene");
    }

    // A moment of the effect, loaded, with its dormant instance; no owner object.
    std::unique_ptr<CampfireMoment> MakeMoment(const char* effect)
    {
        IniFile file;
        // The four backslashes in the literal reach the INI parser as two. The section name here
        // must match the one asked for below, because the result of GetSection is dereferenced
        // without a test.
        const std::string text =
            std::string("[Moment]\nCampfireEffectFilename=Fx\\\\CampfireBench.fxb\nCampfireEffectName=") + effect + "\n";
        if (!file.ParseText(String(text.c_str()), String("bench"), false))
            std::abort();
        auto moment = std::make_unique<CampfireMoment>();
        moment->LoadSettings(*file.GetSection(String("Moment")));
        if (!moment->StartEffect())
            std::abort();
        return moment;
    }

    FxReference sixty;
    FxReference scene;
};

CampfireSetting& GetCampfireSetting()
{
    static CampfireSetting setting;
    return setting;
}

void FastForwardAtEnd(benchmark::State& state)
{
    CampfireSetting& setting = GetCampfireSetting();
    std::unique_ptr<CampfireMoment> moment = setting.MakeMoment("Sixty");
    for (auto _ : state) {
        // Activation is timed together with the fast-forward, so this side of the ratio carries
        // slightly more than the 600 steps.
        moment->ClientActivate();
        moment->FastForwardEffect(60.0f);
        state.PauseTiming();
        // The fast-forward has used up the effect's 60 seconds, so each iteration needs a reset
        // and a newly started effect. Both happen with the timer paused.
        moment->Reset(true);
        if (!moment->StartEffect())
            std::abort();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * FastForwardSteps);
}

void OrdinaryUpdates(benchmark::State& state)
{
    CampfireSetting& setting = GetCampfireSetting();
    FxManager& fx = setting.GetFx();
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration gets its own instance, because 600 steps of 0.1 use up the whole 60
        // second duration. Creating and destroying it stay outside the timed part.
        Lumora::FxInstance handle;
        if (!fx.CreateFx(setting.sixty, handle, FxSpawnData()))
            std::abort();
        handle.SetAutoUpdate(false);
        state.ResumeTiming();
        for (int step = 0; step < FastForwardSteps; ++step)
            handle.Update(0.1f);
        state.PauseTiming();
        handle.Destroy();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * FastForwardSteps);
}

void MomentFrame(benchmark::State& state)
{
    CampfireSetting& setting = GetCampfireSetting();
    std::unique_ptr<CampfireMoment> moment = setting.MakeMoment("Scene");
    // Sized once and never grown, since the moment is given raw pointers to the elements and a
    // reallocation would leave them dangling.
    std::vector<BenchActor> actors(CampfireMoment::ActorSlotCount);
    for (std::int32_t slot = 0; slot < CampfireMoment::ActorSlotCount; ++slot)
        moment->SetActor(slot, &actors[static_cast<std::size_t>(slot)]);
    // Activated after the slots are filled, so the actors are already there from the first tick.
    moment->ClientActivate();
    for (auto _ : state)
        moment->Tick(FrameSeconds);
    // Locals are destroyed in reverse order, which would take the actors away before the moment
    // that points to them. Releasing the moment by hand lets it go while they still exist.
    moment.reset();
}

// With default spawn data the tracks hold no moment and return at their first test, so this is the
// bare cost of updating twenty components.
void UnboundFrame(benchmark::State& state)
{
    CampfireSetting& setting = GetCampfireSetting();
    Lumora::FxInstance handle;
    if (!setting.GetFx().CreateFx(setting.scene, handle, FxSpawnData()))
        std::abort();
    handle.SetAutoUpdate(false);
    for (auto _ : state)
        handle.Update(FrameSeconds);
    handle.Destroy();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("FastForward/moment_60s", &FastForwardAtEnd)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FastForward/600_updates", &OrdinaryUpdates)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Frame/moment_14_actors_20_tracks", &MomentFrame);
    benchmark::RegisterBenchmark("Frame/unbound_20_tracks", &UnboundFrame);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarksQuietly(argc, argv, reporter))
        return 1;
    std::printf("\nCampfire moment time / baseline time, same run:\n");
    // Each ratio pairs two registered names, so renaming a benchmark above means changing it here
    // as well.
    reporter.PrintRatio("fast-forward of a 60 s effect, ten tracks / 600 updates of it", "FastForward/moment_60s",
                        "FastForward/600_updates");
    reporter.PrintRatio("frame, 14 actors and 20 tracks / same effect with no moment", "Frame/moment_14_actors_20_tracks",
                        "Frame/unbound_20_tracks");
    benchmark::Shutdown();
    return 0;
}
