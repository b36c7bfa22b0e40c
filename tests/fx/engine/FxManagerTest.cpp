#include "fx/engine/FxSpawnData.h"
#include "fx/runtime/Manager.h"
#include "core/objects/Object.h"
#include "fx/engine/FxControllerVibration.h"
#include "fx/engine/FxControllerVibrationManager.h"
#include "fx/engine/FxLightControlComponent.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/engine/FxParticleEmitter.h"
#include "fx/engine/FxScreenShake.h"
#include "fx/engine/FxScreenShakeManager.h"
#include "render/particles/ParticleEmitterInstance.h"
#include "render/particles/ParticleSystem.h"
#include "tests/fx/engine/FxManagerTestSupport.h"
#include "world/components/LightComponent.h"
#include "world/level/LevelDataFormat.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

using FxTest::FxManagerFixture;

const char* const ProbeBank = R"(
    bank Probes
    type Probe { property Scale Float default 1 }
    fx "Probe.Burst" id 1 duration 0.5 { component Probe start 0 end 0.5 { } }
    fx "Probe.Glow" id 2 duration 2 { component Probe start 0 end 2 { } })";

// The game's path: the first spawn of a bank never loaded starts its load and plays nothing; once the bank
// is in, the spawn plays for its host, which holds the effect until the runtime ends it. Unloading the
// content then frees the bank.
TEST_F(FxManagerFixture, SpawnLoadsTheBankThenPlaysForItsHostUntilDone)
{
    WriteBank("Probes.fxb", ProbeBank);
    FxTest::LoggingFactory& probes = AddFactory("Probe");
    const IFxUserData* spawnedFor = nullptr;
    std::uint32_t spawnedPlayer = 0;
    probes.onCreate = [&](FxTest::LoggingComponent&) {
        if (const auto* data = FxUserDataAs<const FxSpawnData>(probes.lastUserData)) {
            spawnedFor = data->userData;
            spawnedPlayer = data->player;
        }
    };
    const FxReference burst = Reference("Probes.fxb", "Probe.Burst");

    EXPECT_FALSE(m_fx->SpawnFx(burst, &m_host, String(), 2));
    EXPECT_FALSE(m_fx->SpawnFx(burst, &m_host, String(), 2));
    EXPECT_EQ(m_content->GetPendingLoadCount() + m_content->GetLoaderInFlightCount(), 1u);
    m_content->WaitUntilIdle();
    EXPECT_EQ(LoadState(burst), ContentState::Loaded);
    ASSERT_TRUE(m_fx->IsBankInTable(burst.bank));
    // The load precached the Fx: one instance made and stopped at once, one reference on the bank.
    EXPECT_TRUE(m_fx->IsPrecached(burst));
    EXPECT_EQ(m_fx->GetBankReferenceCount(burst.bank), 1u);
    EXPECT_EQ(m_log.created, 1);
    EXPECT_EQ(m_log.destroyed, 1);

    ASSERT_TRUE(m_fx->SpawnFx(burst, &m_host, String(), 2));
    EXPECT_EQ(spawnedFor, &m_host);
    EXPECT_EQ(spawnedPlayer, 2u);
    ASSERT_EQ(m_host.listeners.size(), 1u);
    EXPECT_STREQ(m_host.listeners[0]->GetFxName(), "Probe.Burst");
    EXPECT_EQ(m_host.listeners[0]->GetPlayer(), 2u);
    for (int frame = 0; frame < 20 && !m_host.listeners.empty(); ++frame)
        m_fx->Update(0.1f);
    EXPECT_TRUE(m_host.listeners.empty());
    EXPECT_EQ(m_host.removed, 1);
    EXPECT_EQ(m_log.created, m_log.destroyed);

    m_content->UnloadContent(m_content->GetDefaultGroupMask());
    EXPECT_FALSE(m_fx->IsBankInTable(burst.bank));
    EXPECT_EQ(m_fx->GetRuntime()->GetBankCount(), 0u);
    EXPECT_FALSE(m_fx->SpawnFx(burst, nullptr));
}

// A host dropping its effects ends them; a spawn at a place without a host is kept by the runtime alone.
TEST_F(FxManagerFixture, EffectsEndWithTheirListenersOrOnTheirOwn)
{
    WriteBank("Probes.fxb", ProbeBank);
    AddFactory("Probe");
    const FxReference glow = Reference("Probes.fxb", "Probe.Glow");
    ASSERT_TRUE(m_content->LoadSync(HString(FxManager::ContentType), ContentId(glow.bank, glow.name)));
    const int precached = m_log.created;

    ASSERT_TRUE(m_fx->SpawnFx(glow, &m_host));
    m_fx->Update(0.1f);
    m_host.DropEffects();
    EXPECT_EQ(m_log.destroyed, m_log.created);
    EXPECT_EQ(m_host.removed, 0);

    ASSERT_TRUE(m_fx->SpawnFx(glow, nullptr, Quaternion::Identity, Vector3D(100.0f, 0.0f, 0.0f), String()));
    EXPECT_EQ(m_log.created, precached + 2);
    EXPECT_EQ(m_log.destroyed, precached + 1);
    for (int frame = 0; frame < 30; ++frame)
        m_fx->Update(0.1f);
    EXPECT_EQ(m_log.destroyed, m_log.created);

    ASSERT_TRUE(m_fx->SpawnFx(glow, &m_host));
    m_fx->DestroyAllFx();
    EXPECT_TRUE(m_host.listeners.empty());
    EXPECT_EQ(m_log.destroyed, m_log.created);

    // A listener outliving its effect answers no name, and deleting it leaves the runtime alone.
    Lumora::FxInstance instance;
    ASSERT_TRUE(m_fx->CreateFx(glow, instance, FxSpawnData()));
    auto* const orphan = new FxEffectListener(glow, FxSpawnData::NoPlayer, instance, nullptr);
    EXPECT_STREQ(orphan->GetFxName(), "Probe.Glow");
    instance.Destroy();
    EXPECT_STREQ(orphan->GetFxName(), "");
    const int destroyed = m_log.destroyed;
    delete orphan;
    EXPECT_EQ(m_log.destroyed, destroyed);
    EXPECT_EQ(m_log.destroyed, m_log.created);
}

// Two keys of one bank share its single load; each precached key holds a reference, so the bank survives
// the unload of one key and goes with the other.
TEST_F(FxManagerFixture, KeysOfOneBankShareItsLoadAndEachHoldsAReference)
{
    WriteBank("Probes.fxb", ProbeBank);
    AddFactory("Probe");
    const FxReference burst = Reference("Probes.fxb", "Probe.Burst");
    const FxReference glow = Reference("Probes.fxb", "Probe.Glow");
    const std::uint32_t metaGui = GetContentGroupMask(HString("MetaGui"));
    const std::uint32_t scene = GetContentGroupMask(HString("Scene"));
    m_content->Load(HString(FxManager::ContentType), ContentId(burst.bank, burst.name), metaGui, false);
    m_content->Load(HString(FxManager::ContentType), ContentId(glow.bank, glow.name), scene, false);
    m_content->Tick();
    EXPECT_TRUE(m_fx->IsLoading(burst.bank));
    m_content->WaitUntilIdle();
    EXPECT_FALSE(m_fx->IsLoading(burst.bank));
    EXPECT_EQ(LoadState(burst), ContentState::Loaded);
    EXPECT_EQ(LoadState(glow), ContentState::Loaded);
    EXPECT_EQ(m_fx->GetBankCount(), 1u);
    EXPECT_EQ(m_fx->GetBankReferenceCount(burst.bank), 2u);
    EXPECT_EQ(m_fx->GetRuntime()->GetBankCount(), 1u);

    m_content->UnloadContent(metaGui);
    EXPECT_EQ(m_fx->GetBankReferenceCount(burst.bank), 1u);
    EXPECT_FALSE(m_fx->IsPrecached(burst));
    ASSERT_TRUE(m_fx->IsBankInTable(burst.bank));
    EXPECT_TRUE(m_fx->SpawnFx(glow, nullptr));

    m_content->UnloadContent(scene);
    EXPECT_FALSE(m_fx->IsBankInTable(burst.bank));
    EXPECT_EQ(m_fx->GetRuntime()->GetBankCount(), 0u);
    EXPECT_EQ(m_log.destroyed, m_log.created);
}

// CreateFx reports success only with a valid handle.
TEST_F(FxManagerFixture, CreateFxAnswersWhetherTheHandleIsValid)
{
    WriteBank("Probes.fxb", ProbeBank);
    AddFactory("Probe");
    const FxReference burst = Reference("Probes.fxb", "Probe.Burst");
    ASSERT_TRUE(m_content->LoadSync(HString(FxManager::ContentType), ContentId(burst.bank, burst.name)));

    struct Case {
        const char* label;
        FxReference reference;
        bool created;
    };
    const Case cases[] = {
        {"known Fx", burst, true},
        {"unknown Fx in a loaded bank", Reference("Probes.fxb", "Probe.Missing"), false},
        {"bank never loaded", Reference("Other.fxb", "Probe.Burst"), false},
        {"empty name", Reference("Probes.fxb", ""), false},
    };
    for (const Case& test : cases) {
        Lumora::FxInstance instance;
        EXPECT_EQ(m_fx->CreateFx(test.reference, instance, FxSpawnData()), test.created) << test.label;
        EXPECT_EQ(instance.IsValid(), test.created) << test.label;
        instance.Destroy();
    }
    // Creating never loads.
    EXPECT_EQ(m_content->GetPendingLoadCount(), 0u);
}

// A bank the file layer cannot deliver in full, or the runtime refuses, fails its load and stays out.
TEST_F(FxManagerFixture, FailedBankLoadsLeaveNoBank)
{
    std::vector<std::uint8_t> garbage(64, 0xAB);
    WriteBytes("Garbage.fxb", garbage);
    WriteBytes("Empty.fxb", {});
    for (const char* file : {"Garbage.fxb", "Empty.fxb", "Missing.fxb"}) {
        const FxReference reference = Reference(file, "Probe.Burst");
        EXPECT_FALSE(m_content->LoadSync(HString(FxManager::ContentType), ContentId(reference.bank, reference.name)))
            << file;
        EXPECT_EQ(LoadState(reference), ContentState::Failed) << file;
        EXPECT_FALSE(m_fx->IsBankInTable(reference.bank)) << file;
        EXPECT_FALSE(m_fx->IsLoading(reference.bank)) << file;
    }
}

// Shutting down unloads everything, deletes the factories and puts the runtime's own hooks back.
TEST_F(FxManagerFixture, ShutdownRestoresTheRuntimeHooks)
{
    WriteBank("Probes.fxb", ProbeBank);
    AddFactory("Probe");
    EXPECT_NE(Lumora::GetAllocator(), m_allocatorBefore);
    EXPECT_NE(Lumora::GetErrorHandler(), m_errorHandlerBefore);
    const FxReference burst = Reference("Probes.fxb", "Probe.Burst");
    ASSERT_TRUE(m_content->LoadSync(HString(FxManager::ContentType), ContentId(burst.bank, burst.name)));
    ASSERT_TRUE(m_fx->SpawnFx(burst, nullptr));

    m_fx->Shutdown();
    EXPECT_EQ(Lumora::GetAllocator(), m_allocatorBefore);
    EXPECT_EQ(Lumora::GetErrorHandler(), m_errorHandlerBefore);
    EXPECT_EQ(m_fx->GetRuntime(), nullptr);
    EXPECT_EQ(m_fx->GetFactoryCount(), 0u);
    EXPECT_EQ(m_fx->GetBankCount(), 0u);
    EXPECT_EQ(Lumora::ComponentFactory::Find("Probe"), nullptr);
    EXPECT_EQ(m_log.destroyed, m_log.created);
    EXPECT_FALSE(m_fx->SpawnFx(burst, nullptr));
}

} // namespace
} // namespace Kestrum

namespace Kestrum {
namespace {

// A reference written as text reads back as itself; a text missing a key or not parsing leaves it reset.
TEST_F(FxManagerFixture, ReferencesReadBackFromTheirText)
{
    const FxReference burst = Reference("Probes.fxb", "Probe.Burst");
    const String text = burst.ToString();
    const String bankFile = burst.bank.GetAbsoluteFilename();
    EXPECT_STREQ(text.CStr(), ("(EffectBank=" + bankFile + ", EffectName=Probe.Burst)").CStr());
    FxReference read;
    ASSERT_TRUE(read.Parse(text));
    EXPECT_TRUE(read == burst);

    const char* const faulty[] = {"(EffectBank=Fx\\Probes.fxb)", "(EffectName=Probe.Burst)", "(EffectBank=\"Fx, EffectName=x)"};
    for (const char* const entry : faulty) {
        FxReference reference = burst;
        EXPECT_FALSE(reference.Parse(String(entry))) << entry;
        EXPECT_FALSE(reference.IsValid()) << entry;
    }
    FxReference relative;
    ASSERT_TRUE(relative.Parse(String("(EffectBank = Fx\\Probes.fxb, EffectName = Probe.Burst)")));
    EXPECT_TRUE(relative == burst);
}

// The manager registers the light control itself: an effect spawned on a lit object gets the object a control
// list and drives its light (red to blue, intensity 2 to 4 over two seconds).
TEST_F(FxManagerFixture, AnEffectOnAnObjectDrivesItsLightThroughTheBuiltInLightControl)
{
    WriteBank("Lights.fxb", R"(
        bank Lights
        type LightControl { property Color IntegerKeyFrame default { 0 0xFFFF0000 1 0xFF0000FF }
                            property IntensityMultiplier FloatKeyFrame default linear { 0 2 1 4 } }
        fx Fade id 1 duration 2 { component LightControl start 0 end 2 })");
    Object lamp;
    LevelLightRecord record;
    record.name = String("Lamp");
    record.type = 2;
    record.flags = 2;
    lamp.SetLightComponent(LightComponent::Create(record));
    ASSERT_NE(lamp.GetLightComponent(), nullptr);

    ASSERT_TRUE(m_fx->SpawnFxOnObject(Reference("Lights.fxb", "Fade"), &lamp));
    ASSERT_EQ(lamp.GetAttachmentCount(), 1u);
    auto* const controls = dynamic_cast<FxLightControlComponent*>(lamp.GetAttachment(0));
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->GetControlCount(), 1u);
    m_fx->Update(1.0f);
    const auto& light = *static_cast<const LightComponent*>(lamp.GetLightComponent());
    EXPECT_FLOAT_EQ(light.GetIntensity(), 3.0f);
    EXPECT_FLOAT_EQ(light.GetColor().x, 128.0f / 255.0f);
    // A second effect on the same object shares its control list.
    ASSERT_TRUE(m_fx->SpawnFxOnObject(Reference("Lights.fxb", "Fade"), &lamp));
    EXPECT_EQ(lamp.GetAttachmentCount(), 1u);
    EXPECT_EQ(controls->GetControlCount(), 2u);
}

// An effect of a shake, a vibration and an emitter, spawned on a lit object (whose user data names the object)
// and for an object's particle component (whose user data is the spawn's): each component reads only the
// user data of its own kind and takes any other as none.
TEST_F(FxManagerFixture, EachComponentReadsOnlyTheUserDataOfItsKind)
{
    WriteBank("Mixed.fxb", R"(
        bank Mixed
        type ScreenShake {
            property "Max Delta Position" FloatKeyFrame array 2 default [ linear { 0 1 } linear { 0 1 } linear { 0 1 } ]
            property "Max Delta Roll Pitch Yaw" FloatKeyFrame array 2 default [ linear { 0 0 } linear { 0 0 } linear { 0 0 } ]
            property "Rate" FloatKeyFrame default linear { 0 0 }
            property "Intensity" FloatKeyFrame default linear { 0 1 }
        }
        type ControllerVibration {
            property "Vibration" FloatKeyFrame array 1 default [ linear { 0 50 } linear { 0 50 } ]
            property "Affected Players" Integer default 0
        }
        type ParticleEmitter {
            property "Emitter.Behavior.Maximum Particle Count" Integer default 8
            property "Emitter.Behavior.Initial Particle Count" IntegerRange default 2 2
        }
        fx All id 1 duration 4 {
            component ScreenShake start 0 end 4 { }
            component ControllerVibration start 0 end 4 { }
            component ParticleEmitter start 0 end 4 { }
        })");
    FxScreenShakeManager shakes;
    FxControllerVibrationManager vibrations;
    shakes.Enable();
    vibrations.Enable();
    struct Parts {
        FxScreenShake* shake = nullptr;
        FxControllerVibration* vibration = nullptr;
        FxParticleEmitter* emitter = nullptr;
    };
    const auto partsOf = [](Lumora::FxInstance& instance) {
        Parts parts;
        for (Lumora::ComponentSlot* slot = instance.GetComponentsBegin(); slot != instance.GetComponentsEnd(); ++slot) {
            if (auto* const shake = dynamic_cast<FxScreenShake*>(slot->component))
                parts.shake = shake;
            if (auto* const vibration = dynamic_cast<FxControllerVibration*>(slot->component))
                parts.vibration = vibration;
            if (auto* const emitter = dynamic_cast<FxParticleEmitter*>(slot->component))
                parts.emitter = emitter;
        }
        return parts;
    };
    struct Collect : Lumora::InstanceVisitor {
        void Visit(Lumora::FxInstance& instance) override { instances.push_back(&instance); }
        std::vector<Lumora::FxInstance*> instances;
    };
    const FxReference all = Reference("Mixed.fxb", "All");
    {
        Object lamp;
        LevelLightRecord record;
        record.name = String("Lamp");
        record.type = 2;
        lamp.SetLightComponent(LightComponent::Create(record));
        ASSERT_TRUE(m_fx->SpawnFxOnObject(all, &lamp));
        Collect onObject;
        m_fx->GetRuntime()->VisitInstances(onObject);
        ASSERT_FALSE(onObject.instances.empty());
        for (Lumora::FxInstance* const instance : onObject.instances) {
            const Parts parts = partsOf(*instance);
            ASSERT_NE(parts.shake, nullptr);
            ASSERT_NE(parts.vibration, nullptr);
            ASSERT_NE(parts.emitter, nullptr);
            EXPECT_FALSE(parts.shake->GetSource().IsValid());
            EXPECT_EQ(parts.vibration->GetPlayer(), FxSpawnData::NoPlayer);
            EXPECT_EQ(parts.emitter->GetParticleComponent(), nullptr);
        }
        m_fx->GetRuntime()->DestroyAllFx();
        m_fx->Update(0.0f);
    }
    {
        Object owner;
        auto* const component = new FxParticleComponent();
        owner.AddComponent(component);
        ASSERT_TRUE(m_fx->SpawnFx(all, component, String(), 1));
        ASSERT_EQ(component->GetEffectCount(), 1u);
        const Parts parts = partsOf(component->GetEffect(0)->GetInstance());
        ASSERT_NE(parts.shake, nullptr);
        ASSERT_NE(parts.vibration, nullptr);
        ASSERT_NE(parts.emitter, nullptr);
        EXPECT_EQ(parts.shake->GetSource(), owner.GetHandle());
        EXPECT_EQ(parts.vibration->GetPlayer(), 1u);
        EXPECT_EQ(parts.emitter->GetParticleComponent(), component);
        m_fx->GetRuntime()->DestroyAllFx();
        m_fx->Update(0.0f);
    }
    vibrations.Disable();
    shakes.Disable();
}

// Unloading an Fx drops the cache's use of its emitter states, but an emitter still playing holds its own: a
// state acquired afterwards gets another handle, and the old emitter steps and reloads its own state only.
TEST_F(FxManagerFixture, AnUnloadedFxsLiveEmitterKeepsItsStateToItself)
{
    WriteBank("Spray.fxb", R"(
        bank Spray
        type ParticleEmitter {
            property "Emitter.Behavior.Maximum Particle Count" Integer default 16
            property "Emitter.Behavior.Initial Particle Count" IntegerRange default 4 4
            property "Emitter.Behavior.Lifetime" FloatKeyFrame array 1 default [ linear { 0 10 1 10 } linear { 0 10 1 10 } ]
            property "Emitter.Time Scale" FloatKeyFrame default linear { 0 1 1 1 }
        }
        fx Spray id 1 duration 10 { component ParticleEmitter start 0 end 10 { } })");
    const FxReference spray = Reference("Spray.fxb", "Spray");
    EXPECT_FALSE(m_fx->SpawnFx(spray, &m_host));
    m_content->WaitUntilIdle();
    ASSERT_TRUE(m_fx->SpawnFx(spray, &m_host));
    ASSERT_EQ(m_host.listeners.size(), 1u);
    Lumora::FxInstance& instance = m_host.listeners[0]->GetInstance();
    FxParticleEmitter* emitter = nullptr;
    for (Lumora::ComponentSlot* slot = instance.GetComponentsBegin(); slot != instance.GetComponentsEnd(); ++slot)
        emitter = emitter ? emitter : dynamic_cast<FxParticleEmitter*>(slot->component);
    ASSERT_NE(emitter, nullptr);
    m_fx->Update(0.1f);
    // The first step only starts the emitter; the next emits its initial particles.
    emitter->StepParticles(0.1f);
    ParticleSystem& particles = m_fx->GetParticleSystem();
    const std::uint16_t held = emitter->GetStateHandle();
    ParticleEmitterState* const own = particles.GetEmitterState(held);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(particles.GetEmitterInstance(emitter->GetInstanceHandle()), nullptr);
    EXPECT_EQ(own->maximumParticleCount, 16);
    EXPECT_EQ(particles.GetEmitterStateUseCount(held), 2u);

    m_fx->GetEmitterCache().ReleaseFor(spray, particles);
    EXPECT_EQ(m_fx->GetEmitterCache().GetSize(), 0u);
    EXPECT_EQ(particles.GetEmitterStateUseCount(held), 1u);
    std::uint16_t newer = ParticleSystem::InvalidHandle;
    ParticleEmitterState* const other = particles.AcquireEmitterState({}, newer);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(newer, held);
    other->maximumParticleCount = 99;

    EXPECT_TRUE(emitter->StepParticles(0.1f));
    emitter->PrecacheContent(true);
    EXPECT_EQ(emitter->GetStateHandle(), held);
    EXPECT_EQ(particles.GetEmitterState(held), own);
    EXPECT_EQ(own->maximumParticleCount, 16);
    EXPECT_EQ(other->maximumParticleCount, 99);
    EXPECT_EQ(particles.GetEmitterInstance(emitter->GetInstanceHandle())->stateHandle, held);

    // The reload put the state back in the cache; the last of its holders frees it.
    m_host.DropEffects();
    EXPECT_EQ(particles.GetEmitterStateUseCount(held), 1u);
    m_fx->GetEmitterCache().ReleaseFor(spray, particles);
    EXPECT_EQ(particles.GetEmitterState(held), nullptr);
    EXPECT_EQ(particles.GetEmitterState(newer), other);
    particles.ReleaseEmitterState(newer);
}

} // namespace
} // namespace Kestrum
