/*
 * Exercises particle emitters inside effects, first alone and then through the component that
 * plays the effects for an object. Each test loads BurstBank into a ParticleHost, creates effects
 * by name and drives them by hand, either with Update on the instance or with Tick and PostTick on
 * the component. An emitter steps at most once per counted engine frame, so a test calls NextFrame
 * between updates whenever particles have to move on. The burst therefore takes two updates in
 * different frames, and many checks start only after it. The second fixture adds an object, its
 * component and an owner that records the object's destruction.
 */
#include "core/jobs/JobManager.h"
#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "fx/engine/FxEffectListener.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/engine/FxParticleEmitter.h"
#include "fx/engine/FxUserData.h"
#include "render/particles/ParticleEmitterState.h"
#include "tests/fx/engine/FxParticleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

namespace Kestrum {
namespace {

using FxTest::FirstEmitter;
using FxTest::FrameApp;
using FxTest::ParticleHost;

// Four particles at once that live ten seconds and never move, in a 10-second window.
constexpr const char* BurstBank = R"(
    bank Particles
    type ParticleEmitter {
        property "Emitter.Behavior.Maximum Particle Count" Integer default 16
        property "Emitter.Behavior.Initial Particle Count" IntegerRange default 4 4
        property "Emitter.Behavior.Lifetime" FloatKeyFrame array 1 default [ linear { 0 10 1 10 } linear { 0 10 1 10 } ]
        property "Emitter.Time Scale" FloatKeyFrame default linear { 0 1 1 1 }
    }
    fx Burst id 1 duration 10 { component ParticleEmitter start 0 end 10 { } }
    fx Pair id 2 duration 10 {
        component ParticleEmitter start 0 end 10 { }
        component ParticleEmitter start 0 end 10 { }
    }
    fx Loop id 3 duration 1 {
        phase Looping 1 repeat -1
        component ParticleEmitter start 0 end 1 { }
    }
    fx Once id 4 duration 1 { component ParticleEmitter start 0 end 1 { } }
    fx Intro id 5 duration 2 {
        phase Opening 1
        phase Holding 1 repeat -1
        component ParticleEmitter start 0 end 2 { }
    })";

// The oldest live particle's age.
float OldestAge(const ParticleEmitterInstance& instance)
{
    float age = 0.0f;
    // Only the first liveCount entries of particles are read, and each leads to its motion through
    // motionIndex, so the two arrays need not share an order. With nothing alive the result stays
    // 0.
    for (std::int32_t i = 0; i < instance.liveCount; ++i)
        age = std::max(age, instance.motions[instance.particles[i].motionIndex].age);
    return age;
}

// The first step starts the emitter, the burst comes with the next frame's step.
void StartBurst(Lumora::FxInstance& handle, FrameApp& app)
{
    handle.Update(0.1f);
    // Without a new frame here the second Update would fall in the frame already stepped, and no
    // particle would appear.
    app.NextFrame();
    handle.Update(0.1f);
}

// The stored pointer is that of the component's IFxEffectHost base, which need not equal the
// component's own address. The component has to stay alive while the spawn data is in use.
FxSpawnData SpawnFor(FxParticleComponent* component)
{
    FxSpawnData data;
    data.userData = static_cast<IFxEffectHost*>(component);
    return data;
}

// Plays an Fx for the component as the effects manager's spawn does: the listener goes to the component.
FxEffectListener* Spawn(ParticleHost& host, FxParticleComponent& component, const char* fxName)
{
    const FxReference reference = host.Reference(fxName);
    Lumora::FxInstance instance;
    // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
    // returns void. A failed creation is reported, but the listener is still made.
    EXPECT_TRUE(host.CreateFx(reference, instance, SpawnFor(&component)));
    auto* const listener = new FxEffectListener(reference, FxSpawnData::NoPlayer, instance, &component);
    // From here on the component keeps the listener. Callers borrow the returned pointer and never
    // delete it.
    component.AddEffectListener(listener);
    return listener;
}

// A fatal assertion in StartBurstEmitter ends only that helper, and its output pointers may then
// still be null. Callers wrap it in ASSERT_NO_FATAL_FAILURE so that the test ends before it uses
// them.
class FxParticleEmitterTest : public testing::Test {
protected:
    // A new "Burst" started and past its burst: its first emitter with the four live particles.
    void StartBurstEmitter(ParticleHost& host, Lumora::FxInstance& handle, FxParticleEmitter*& emitter,
                           ParticleEmitterInstance*& instance)
    {
        m_app.NextFrame();
        // Precaching comes before the spawn so that the emitter's state already stands in the
        // cache under its key.
        host.Precache(host.Reference("Burst"));
        ASSERT_TRUE(host.CreateFx(host.Reference("Burst"), handle, FxSpawnData()));
        StartBurst(handle, m_app);
        emitter = FirstEmitter(handle);
        ASSERT_NE(emitter, nullptr);
        instance = host.particles.GetEmitterInstance(emitter->GetInstanceHandle());
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->liveCount, 4);
    }

    // Declared before m_app, so it is constructed first and destroyed last and covers the
    // application's whole life.
    FxTest::RecordingErrorHandler m_errors;
    FrameApp m_app;
};

// Updates repeated within one frame are dropped, not saved up. The burst's age stays the same
// through two more updates of 0.1, and after NextFrame a single update adds 0.1 rather than 0.3.
TEST_F(FxParticleEmitterTest, StepsOncePerEngineFrameHoweverOftenAsked)
{
    ParticleHost host(BurstBank);
    Lumora::FxInstance handle;
    FxParticleEmitter* emitter = nullptr;
    ParticleEmitterInstance* instance = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartBurstEmitter(host, handle, emitter, instance));
    const float age = OldestAge(*instance);

    // The helper's last update already stepped the emitter in this frame, so neither of these two
    // calls may age the particles.
    handle.Update(0.1f);
    handle.Update(0.1f);
    EXPECT_FLOAT_EQ(OldestAge(*instance), age);
    EXPECT_EQ(emitter->GetLastUpdateFrame(), static_cast<std::int32_t>(m_app.GetFrame()));

    m_app.NextFrame();
    handle.Update(0.1f);
    EXPECT_NEAR(OldestAge(*instance), age + 0.1f, 1e-5f);
    // Without a particle component the step always runs in line.
    EXPECT_EQ(emitter->GetUpdateJobState(), JobState::NotStarted);
}

// Whether a step goes to the job depends on the owner and on there being live particles. Each case
// first bursts in line, then asks twice for a step in the next frame and checks both the job's
// state and the age.
TEST_F(FxParticleEmitterTest, BusyEmittersOfAParticleComponentStepOnTheJobOncePerFrame)
{
    // Declared before the host, so it is destroyed after it and is still there while the host
    // takes its runtime and particles down.
    JobManager jobs(2);
    ParticleHost host(BurstBank);
    m_app.NextFrame();
    host.Precache(host.Reference("Burst"));
    struct Case {
        const char* name;
        bool hasComponent;
        bool previewOwned;
        JobState expected;
    };
    // A component the preview plays asks for in-line steps; without a component the step is always in line.
    const Case cases[] = {
        {"particle component", true, false, JobState::Complete},
        {"previewed particle component", true, true, JobState::NotStarted},
        {"no particle component", false, false, JobState::NotStarted},
    };
    for (const Case& test : cases) {
        FxParticleComponent component;
        component.SetPreviewOwned(test.previewOwned);
        Lumora::FxInstance handle;
        ASSERT_TRUE(host.CreateFx(host.Reference("Burst"), handle,
                                  test.hasComponent ? SpawnFor(&component) : FxSpawnData()));
        FxParticleEmitter* const emitter = FirstEmitter(handle);
        StartBurst(handle, m_app); // in line: nothing was alive before these steps
        EXPECT_EQ(emitter->GetUpdateJobState(), JobState::NotStarted) << test.name;
        ParticleEmitterInstance* const instance = host.particles.GetEmitterInstance(emitter->GetInstanceHandle());
        ASSERT_EQ(instance->liveCount, 4) << test.name;
        const float age = OldestAge(*instance);

        m_app.NextFrame();
        handle.Update(0.1f);
        // This second request in the same frame must not bring another step: the age may grow by
        // 0.1, not by 0.2.
        handle.Update(0.1f);
        // The step may still be running on another thread. Reading the state or the ages before
        // this wait would race with it.
        emitter->WaitForUpdateJob();
        EXPECT_EQ(emitter->GetUpdateJobState(), test.expected) << test.name;
        EXPECT_NEAR(OldestAge(*instance), age + 0.1f, 1e-5f) << test.name;
        // Destroyed while the component still exists, since the emitter may hold a pointer to it.
        handle.Destroy();
    }
}

// "Pair" has two emitters, so precaching fills two cache entries, with indices 0 and 1. Three
// spawns then use those same two states but take 3 x 2 = 6 separate instances, and the cache does
// not grow.
TEST_F(FxParticleEmitterTest, StatesAreSharedPerEffectEmitterSoSpawnsAllocateOnlyInstances)
{
    ParticleHost host(BurstBank);
    m_app.NextFrame();
    host.Precache(host.Reference("Pair"));
    ASSERT_EQ(host.cache.GetSize(), 2u);
    // 0xFFFF is the handle an emitter reports while it has no state or no instance.
    std::uint16_t first = 0xFFFF;
    std::uint16_t second = 0xFFFF;
    ASSERT_TRUE(host.cache.Find(FxEmitterKey{host.Reference("Pair"), 0}, first));
    ASSERT_TRUE(host.cache.Find(FxEmitterKey{host.Reference("Pair"), 1}, second));
    EXPECT_NE(first, second);

    std::vector<Lumora::FxInstance> handles(3);
    // A set drops duplicates, so a size of 6 at the end proves that no two emitters share an
    // instance.
    std::set<std::uint16_t> instances;
    for (Lumora::FxInstance& handle : handles) {
        ASSERT_TRUE(host.CreateFx(host.Reference("Pair"), handle, FxSpawnData()));
        // The instance handles are read only after this first update, which starts the emitters.
        handle.Update(0.1f);
        const std::vector<FxParticleEmitter*> emitters = FxTest::Emitters(handle);
        ASSERT_EQ(emitters.size(), 2u);
        EXPECT_EQ(emitters[0]->GetStateHandle(), first);
        EXPECT_EQ(emitters[1]->GetStateHandle(), second);
        EXPECT_EQ(emitters[1]->GetEmitterKey().index, 1u);
        instances.insert(emitters[0]->GetInstanceHandle());
        instances.insert(emitters[1]->GetInstanceHandle());
    }
    EXPECT_EQ(instances.size(), 6u);
    EXPECT_EQ(host.cache.GetSize(), 2u);
    for (Lumora::FxInstance& handle : handles)
        handle.Destroy();
    for (const std::uint16_t instance : instances)
        EXPECT_EQ(host.particles.GetEmitterInstance(instance), nullptr);
    // The cached states outlive the emitters.
    EXPECT_NE(host.particles.GetEmitterState(first), nullptr);
    EXPECT_NE(host.particles.GetEmitterState(second), nullptr);

    // Created outside a spawn: no key, a state of its own once precached, released with the emitter.
    Lumora::FxInstance loose = host.runtime->CreateFx(host.image.data(), "Burst", nullptr);
    // The runtime was called directly, so the host had no current spawn and its MakeEmitterKey
    // gave out an invalid key. Without a key the emitter cannot look up a shared state.
    FxParticleEmitter* const emitter = FirstEmitter(loose);
    EXPECT_FALSE(emitter->GetEmitterKey().IsValid());
    EXPECT_EQ(emitter->GetStateHandle(), 0xFFFF);
    emitter->PrecacheContent(false);
    const std::uint16_t own = emitter->GetStateHandle();
    ASSERT_NE(host.particles.GetEmitterState(own), nullptr);
    EXPECT_NE(own, first);
    // The emitter's own state never entered the cache, which still holds just the two entries of
    // "Pair". That is why destroying the emitter below also frees the state.
    EXPECT_EQ(host.cache.GetSize(), 2u);
    loose.Destroy();
    EXPECT_EQ(host.particles.GetEmitterState(own), nullptr);
}

// User data of another kind must not be mistaken for a component. The emitter joins the
// component's list when it is created and leaves it when its effect is destroyed, so the count
// goes from 1 back to 0 in the last case and stays 0 in the others.
TEST_F(FxParticleEmitterTest, OnlyAParticleComponentInTheSpawnDataBecomesTheOwner)
{
    ParticleHost host(BurstBank);
    FxParticleComponent component;
    FxObjHandleData objectData;
    FxSpawnData withObject;
    withObject.userData = &objectData;
    const FxSpawnData empty;
    const FxSpawnData forComponent = SpawnFor(&component);
    struct Case {
        const char* name;
        const FxSpawnData* data;
        FxParticleComponent* expected;
    };
    const Case cases[] = {
        {"no user data", nullptr, nullptr},
        {"spawn data without user data", &empty, nullptr},
        {"an object's handle", &withObject, nullptr},
        {"a particle component", &forComponent, &component},
    };
    for (const Case& test : cases) {
        // The runtime is called directly because the host's CreateFx takes its spawn data by value
        // and could not pass on the null pointer of the first case.
        Lumora::FxInstance handle =
            host.runtime->CreateFx(host.image.data(), "Burst", ToFxUserData(const_cast<FxSpawnData*>(test.data)));
        FxParticleEmitter* const emitter = FirstEmitter(handle);
        ASSERT_NE(emitter, nullptr) << test.name;
        EXPECT_EQ(emitter->GetParticleComponent(), test.expected) << test.name;
        EXPECT_EQ(component.GetEmitterCount(), test.expected ? 1u : 0u) << test.name;
        // Without a particle component the emitter starts at the identity.
        EXPECT_TRUE(emitter->ComputeWorldTransform().Equals(Matrix4D::Identity, 1e-6f)) << test.name;
        handle.Destroy();
        EXPECT_EQ(component.GetEmitterCount(), 0u) << test.name;
    }
}

// UpdateAfterStop returns true as long as the stopped emitter still has something to drain. It
// turns false when the host shuts down, when no particle is alive or when there is no instance.
TEST_F(FxParticleEmitterTest, AfterStopTheLiveParticlesDrainWithoutEmission)
{
    ParticleHost host(BurstBank);
    Lumora::FxInstance handle;
    FxParticleEmitter* emitter = nullptr;
    ParticleEmitterInstance* instance = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartBurstEmitter(host, handle, emitter, instance));

    emitter->Stop();
    EXPECT_TRUE(emitter->IsPoseable());
    m_app.NextFrame();
    EXPECT_TRUE(emitter->UpdateAfterStop(0.1f));
    // A rate scale of 0 keeps new particles from being emitted while the four old ones go on
    // ageing.
    EXPECT_FLOAT_EQ(instance->rateScale, 0.0f);
    EXPECT_TRUE(emitter->UpdateAfterStop(0.1f)); // stepped this frame already: particles remain
    // Shutting down ends the draining at once, although four particles are still alive. The flag
    // is put back so that the next check depends on the particle count alone.
    host.shuttingDown = true;
    EXPECT_FALSE(emitter->UpdateAfterStop(0.1f));
    host.shuttingDown = false;

    // The count is cleared by hand in place of running the ten seconds the particles would live.
    instance->liveCount = 0;
    m_app.NextFrame();
    EXPECT_FALSE(emitter->UpdateAfterStop(0.1f));

    // Reset gives the instance back; without one nothing is left to drain.
    emitter->Reset();
    EXPECT_EQ(emitter->GetInstanceHandle(), 0xFFFF);
    EXPECT_FALSE(emitter->IsStopped());
    m_app.NextFrame();
    EXPECT_FALSE(emitter->UpdateAfterStop(0.1f));
}

// The component takes its bounds from its emitters. With nothing drawn each axis runs from -100 to
// 100, both before the burst and after it.
TEST_F(FxParticleEmitterTest, WithoutDrawnParticlesTheBoundsAreTheDefaultBoxAroundTheOrigin)
{
    ParticleHost host(BurstBank);
    FxParticleComponent component;
    m_app.NextFrame();
    host.Precache(host.Reference("Burst"));
    Lumora::FxInstance handle;
    ASSERT_TRUE(host.CreateFx(host.Reference("Burst"), handle, SpawnFor(&component)));
    handle.Update(0.1f);
    FxParticleEmitter* const emitter = FirstEmitter(handle);
    AABB bounds;
    ASSERT_TRUE(component.GetLocalBounds(bounds));
    EXPECT_TRUE(bounds.min.Equals(Vector3D(-100.0f, -100.0f, -100.0f), 1e-6f));
    EXPECT_TRUE(bounds.max.Equals(Vector3D(100.0f, 100.0f, 100.0f), 1e-6f));
    // The burst's particles are white by default but the authored colour table is 0: nothing is drawn.
    ParticleEmitterInstance* const instance = host.particles.GetEmitterInstance(emitter->GetInstanceHandle());
    EXPECT_EQ(instance->visibleCount, 0);
    // A new frame lets the second update bring the four particles. They are alive but not drawn,
    // so the box must not shrink to fit them.
    m_app.NextFrame();
    handle.Update(0.1f);
    ASSERT_TRUE(component.GetLocalBounds(bounds));
    EXPECT_TRUE(bounds.max.Equals(Vector3D(100.0f, 100.0f, 100.0f), 1e-6f));
}

// The particle component's own behaviour around its effects.
class FxParticleComponentTest : public FxParticleEmitterTest {
protected:
    class RecordingOwner : public IObjectOwner {
    public:
        void OnObjectFlagsChanged(Object&, std::int32_t, std::int32_t) override {}
        void OnObjectComponentMaskChanged(Object&, std::uint32_t, std::uint32_t) override {}
        // Deletes at once, so a component must not be used after it has been passed here.
        void DestroyComponentLater(Component* component) override { delete component; }
        // Only records the object and clears the caller's pointer. The object is a member of the
        // fixture, so deleting it here would destroy it twice.
        void DestroyObject(Object*& object) override
        {
            destroyed = object;
            object = nullptr;
        }
        Object* destroyed = nullptr;
    };

    FxParticleComponentTest()
    {
        m_object.SetOwner(&m_owner);
        m_component = new FxParticleComponent();
        m_object.SetParticleComponent(m_component);
        m_app.NextFrame();
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // object goes while the host's runtime and particle system and the owner still exist.
    RecordingOwner m_owner;
    ParticleHost m_host{BurstBank};
    Object m_object{true};
    // Borrowed: the object receives the component in the constructor, and the fixture never
    // deletes it.
    FxParticleComponent* m_component = nullptr;
};

// Stop only marks the component. The object is handed to its owner in PostTick, and then only
// because no effect is left to wait for.
TEST_F(FxParticleComponentTest, StoppingWithoutEffectsEndsTheObjectAtTheNextUpdate)
{
    EXPECT_EQ(m_component->GetName(), "Unknown FxParticleComponent");
    EXPECT_EQ(m_component->GetTag(), 0xFFFFFFFFu);
    m_component->Stop(false);
    EXPECT_TRUE(m_component->IsStopping());
    EXPECT_EQ(m_owner.destroyed, nullptr);
    m_component->PostTick(0.1f);
    EXPECT_EQ(m_owner.destroyed, &m_object);
}

TEST_F(FxParticleComponentTest, StoppingWaitsForEveryEffectToFinish)
{
    m_host.Precache(m_host.Reference("Burst"));
    FxEffectListener* const burst = Spawn(m_host, *m_component, "Burst");
    // The component advances its effects from its own Tick. Were automatic updating left on, the
    // runtime could advance the same instance as well.
    EXPECT_FALSE(burst->GetInstance().GetAutoUpdate());
    EXPECT_FALSE(burst->GetInstance().IsRenderEnabled());
    m_object.SetInView(true);
    m_component->Tick(0.1f);
    m_app.NextFrame();
    m_component->Tick(0.1f); // the burst: particles now live for ten seconds
    m_component->Stop(false);
    // The effect still has live particles, so this PostTick must keep both the effect and the
    // object.
    m_component->PostTick(0.1f);
    EXPECT_EQ(m_owner.destroyed, nullptr);
    EXPECT_EQ(m_component->GetEffectCount(), 1u);
    // Ten seconds of life take about 100 ticks of 0.1. The limit of 400 only keeps the test from
    // running without end if the effect never finishes.
    for (int frame = 0; frame < 400 && !burst->GetInstance().IsFinished(); ++frame) {
        m_app.NextFrame();
        m_component->Tick(0.1f);
    }
    // The listener is last used here, because the PostTick that follows removes the finished
    // effect from the component.
    ASSERT_TRUE(burst->GetInstance().IsFinished());
    m_component->PostTick(0.1f);
    EXPECT_EQ(m_component->GetEffectCount(), 0u);
    EXPECT_EQ(m_component->GetEmitterCount(), 0u);
    EXPECT_EQ(m_owner.destroyed, &m_object);
}

// Pausing, resuming and targeting find effects by Fx name whatever the case of its letters:
// "bURST" reaches "Burst" and "ONCE" reaches "Once", while the other effect keeps its state.
TEST_F(FxParticleComponentTest, ByNameOperationsIgnoreCaseAndLeaveOtherEffects)
{
    FxEffectListener* const burst = Spawn(m_host, *m_component, "Burst");
    FxEffectListener* const once = Spawn(m_host, *m_component, "Once");
    m_component->PauseFx(m_host.Reference("bURST"));
    EXPECT_TRUE(burst->GetInstance().IsPaused());
    EXPECT_FALSE(once->GetInstance().IsPaused());
    m_component->ResumeFx(m_host.Reference("burst"));
    EXPECT_FALSE(burst->GetInstance().IsPaused());

    m_component->SetEmitterTarget(m_host.Reference("ONCE"), true, Vector3D(1.0f, 2.0f, 3.0f));
    // One emitter for each of the two effects, so FirstEmitter below returns the only one in each.
    ASSERT_EQ(m_component->GetEmitterCount(), 2u);
    const FxParticleEmitter* const burstEmitter = FirstEmitter(burst->GetInstance());
    const FxParticleEmitter* const onceEmitter = FirstEmitter(once->GetInstance());
    EXPECT_TRUE(onceEmitter->GetTargetFlag());
    EXPECT_TRUE(onceEmitter->GetTarget().Equals(Vector3D(1.0f, 2.0f, 3.0f), 1e-6f));
    EXPECT_FALSE(burstEmitter->GetTargetFlag());
}

TEST_F(FxParticleComponentTest, WithRemoveWhenEmptyTheLastEffectEndingStopsTheComponent)
{
    m_component->SetRemoveWhenEmpty(true);
    FxEffectListener* const first = Spawn(m_host, *m_component, "Burst");
    FxEffectListener* const second = Spawn(m_host, *m_component, "Once");
    // The instance is destroyed directly, not through the component. The count still drops without
    // a tick, so the component learns of the end from the effect itself.
    first->GetInstance().Destroy();
    EXPECT_EQ(m_component->GetEffectCount(), 1u);
    EXPECT_FALSE(m_component->IsStopping());
    second->GetInstance().Destroy();
    EXPECT_EQ(m_component->GetEffectCount(), 0u);
    EXPECT_TRUE(m_component->IsStopping());
    // A listener that has already left the component is reported as not found.
    EXPECT_FALSE(m_component->RemoveEffectListener(first));
}

// A view of either kind keeps an endless effect running. The loop's time goes 0, 0.25, 0.5 and
// 0.75, one quarter for each tick that counts, and stays below its one-second duration, so looping
// never disturbs the comparison.
TEST_F(FxParticleComponentTest, OutOfViewEndlessEffectsAreNotUpdated)
{
    FxEffectListener* const loop = Spawn(m_host, *m_component, "Loop");
    EXPECT_STREQ(m_component->FindEndlessFx(), "Loop");
    // The object has not been put in view yet, so this tick passes without moving the effect.
    m_component->Tick(0.25f);
    EXPECT_FLOAT_EQ(loop->GetInstance().GetTime(), 0.0f);
    m_object.SetInView(true);
    m_component->Tick(0.25f);
    EXPECT_FLOAT_EQ(loop->GetInstance().GetTime(), 0.25f);
    m_object.SetInView(false);
    m_object.SetInSecondaryView(true);
    m_component->Tick(0.25f);
    EXPECT_FLOAT_EQ(loop->GetInstance().GetTime(), 0.5f);

    // Out of view again, one effect that ends makes the whole component update.
    m_object.SetInSecondaryView(false);
    // "Once" comes to an end by itself, so the component may no longer skip its updates. The tick
    // then moves the loop along too, from 0.5 to 0.75.
    FxEffectListener* const once = Spawn(m_host, *m_component, "Once");
    m_component->Tick(0.25f);
    EXPECT_FLOAT_EQ(loop->GetInstance().GetTime(), 0.75f);
    EXPECT_FLOAT_EQ(once->GetInstance().GetTime(), 0.25f);
}

// An effect counts as endless while an endless phase lies ahead of it; stopped, it only lets its particles fade and
// is no longer reported, though it stays until they are gone.
TEST_F(FxParticleComponentTest, AStoppedLoopIsNotEndlessWhileItsParticlesFade)
{
    m_host.Precache(m_host.Reference("Loop"));
    FxEffectListener* const intro = Spawn(m_host, *m_component, "Intro");
    EXPECT_STREQ(m_component->FindEndlessFx(), "Intro") << "its endless phase comes after the opening";
    // Removed so that the later searches can only find the loop.
    intro->GetInstance().Destroy();
    FxEffectListener* const loop = Spawn(m_host, *m_component, "Loop");
    m_object.SetInView(true);
    m_component->Tick(0.1f);
    m_app.NextFrame();
    m_component->Tick(0.1f); // the burst: particles now live for ten seconds
    EXPECT_STREQ(m_component->FindEndlessFx(), "Loop");

    m_component->StopFx(m_host.Reference("loop"));
    m_app.NextFrame();
    m_component->Tick(0.1f);
    // Stopped effects are passed over in the search, so nothing is found although the component
    // still counts one effect.
    EXPECT_EQ(m_component->FindEndlessFx(), nullptr);
    ASSERT_EQ(m_component->GetEffectCount(), 1u);
    EXPECT_FALSE(loop->GetInstance().IsFinished()) << "its particles still fade out";
}

// The world transform is the local one followed by the object's. With no rotation set the
// translations simply add up: (10, 20, 0) and (0, 0, 5) give (10, 20, 5).
TEST_F(FxParticleComponentTest, EmittersFollowTheObjectThenTheirLocalTransform)
{
    m_host.Precache(m_host.Reference("Burst"));
    m_object.SetPosition(Vector3D(10.0f, 20.0f, 0.0f));
    FxEffectListener* const burst = Spawn(m_host, *m_component, "Burst");
    FxParticleEmitter* const emitter = FirstEmitter(burst->GetInstance());
    EXPECT_TRUE(emitter->ComputeWorldTransform().GetTranslation().Equals(Vector3D(10.0f, 20.0f, 0.0f), 1e-5f));
    emitter->SetLocalTransform(Matrix4D::CreateTranslation(Vector3D(0.0f, 0.0f, 5.0f)));
    EXPECT_TRUE(emitter->ComputeWorldTransform().GetTranslation().Equals(Vector3D(10.0f, 20.0f, 5.0f), 1e-5f));
    // Without an animation the bone name changes nothing.
    emitter->SetAttachBone(String("Hand"));
    EXPECT_EQ(emitter->GetBoneIndex(), -1);

    m_object.SetInView(true);
    // The tick hands the transform to the particle instance, together with its inverse. For a pure
    // translation the inverse is the negated offset, here (-10, -20, -5).
    m_component->Tick(0.1f);
    const ParticleEmitterInstance* const instance = m_host.particles.GetEmitterInstance(emitter->GetInstanceHandle());
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->world.GetTranslation().Equals(Vector3D(10.0f, 20.0f, 5.0f), 1e-5f));
    EXPECT_TRUE(instance->inverseWorld.GetTranslation().Equals(Vector3D(-10.0f, -20.0f, -5.0f), 1e-5f));
}

// The clone takes over the tag, the removal setting and the effects by name, but plays instances
// of its own. Each component counts two emitters, not four between them, and deleting the clone
// leaves the original's two in place.
TEST_F(FxParticleComponentTest, AClonePlaysTheSameEffectsForItself)
{
    m_component->SetTag(7);
    m_component->SetRemoveWhenEmpty(true);
    Spawn(m_host, *m_component, "Pair");
    ParticleComponent* const copy = m_component->CloneComponent();
    auto* const clone = dynamic_cast<FxParticleComponent*>(copy);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetTag(), 7u);
    EXPECT_TRUE(clone->IsRemoveWhenEmpty());
    ASSERT_EQ(clone->GetEffectCount(), 1u);
    EXPECT_STREQ(clone->GetEffect(0)->GetFxName(), "Pair");
    EXPECT_EQ(clone->GetEmitterCount(), 2u);
    EXPECT_EQ(m_component->GetEmitterCount(), 2u);
    // The clone was never given to an object, so the test owns it and has to delete it.
    delete clone;
    EXPECT_EQ(m_component->GetEmitterCount(), 2u);
}

} // namespace
} // namespace Kestrum
