/*
 * Sets up the surroundings in which tests create particle effects and step them by hand.
 * ParticleHost registers itself, its particle system and its cache through global setters and
 * clears them again when destroyed, so only one should live at a time. Creating an Fx through it
 * marks a current spawn, from which MakeEmitterKey numbers the emitters. FrameApp supplies the
 * frame count that limits their steps, and the free functions pick the emitters out of an
 * instance.
 */
#pragma once

#include "fx/engine/FxComponentBase.h"
#include "fx/engine/FxEmitterCache.h"
#include "fx/engine/FxParticleEmitter.h"
#include "fx/engine/FxParticleEmitterFactory.h"
#include "fx/engine/FxParticleServices.h"
#include "fx/runtime/Manager.h"
#include "render/particles/ParticleEmitterInstance.h"
#include "render/particles/ParticleSystem.h"
#include "tests/engine/IdleGameApp.h"
#include "tests/engine/TestEngines.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Kestrum::FxTest {

// What the effects manager provides to particle effects, kept small: a particle system without a device, the
// emitter cache, the runtime with the emitter factory and one loaded bank, and the current-spawn bracket.
class ParticleHost : public IFxParticleHost {
public:
    explicit ParticleHost(const std::string& description, const char* bankPath = "Fx\\Test.fxb")
        : ParticleHost(BuildImage(description), bankPath)
    {
    }
    // A bank image as the build wrote it.
    ParticleHost(std::vector<std::uint8_t> bankImage, const char* bankPath)
        : particles(nullptr), image(std::move(bankImage))
    {
        bank = FilePath::CreateContentFilePath(String(bankPath));
        SetFxParticleServices(&particles, &cache);
        SetFxParticleHost(this);
        runtime = Lumora::CreateManager();
        EXPECT_TRUE(runtime->LoadBank(image.data(), image.size()));
    }
    ~ParticleHost() override
    {
        // The runtime goes first, while the particle system and cache its emitters use are still
        // registered. The cache then gives its states back to the particle system.
        Lumora::DestroyManager(runtime);
        cache.Clear(particles);
        SetFxParticleHost(nullptr);
        SetFxParticleServices(nullptr, nullptr);
    }

    FxReference Reference(const char* fxName) const { return FxReference{bank, HString(fxName)}; }

    FxEmitterKey MakeEmitterKey() override
    {
        FxEmitterKey key;
        // Emitters of one spawn get the indices 0, 1 and so on. Outside a spawn the key stays
        // invalid and the counter does not move.
        if (m_current.IsValid()) {
            key.reference = m_current;
            key.index = m_counter++;
        }
        return key;
    }
    bool IsShuttingDown() const override { return shuttingDown; }
    bool CreateFx(const FxReference& reference, Lumora::FxInstance& instance, FxSpawnData spawnData) override
    {
        // The address is that of the by-value parameter, valid only until this function returns.
        Create(reference, instance, ToFxUserData(&spawnData));
        return instance.IsValid();
    }

    // The first use of an Fx, as the manager precaches it: every component loads its content.
    void Precache(const FxReference& reference)
    {
        Lumora::FxInstance instance;
        Create(reference, instance, nullptr);
        ASSERT_TRUE(instance.IsValid());
        FxComponentBase::PrecacheInstance(instance, false);
        instance.Stop(true);
        runtime->Update(0.0f);
    }

    ParticleSystem particles;
    FxEmitterCache cache;
    FxParticleEmitterFactory factory;
    // Creating an Fx names its bank by this buffer's address, so the vector must not be changed
    // after loading.
    std::vector<std::uint8_t> image;
    FilePath bank;
    Lumora::Manager* runtime = nullptr;
    bool shuttingDown = false;

private:
    void Create(const FxReference& reference, Lumora::FxInstance& instance, void* userData)
    {
        // The counter restarts for each creation, so the same emitter of an Fx gets the same key
        // in every spawn and finds its cached state.
        m_current = reference;
        m_counter = 0;
        instance = runtime->CreateFx(image.data(), reference.name.CStr(), userData);
        m_counter = 0;
        m_current = FxReference();
    }

    FxReference m_current;
    std::uint32_t m_counter = 0;
};

// The running application whose engine counts the frames the emitters step in.
class FrameApp : public Test::IdleGameApp {
public:
    FrameApp() : IdleGameApp(*new Test::ScriptedClockEngine), m_engine(static_cast<Test::ScriptedClockEngine&>(GetEngine()))
    {
    }

    // Ends the engine's frame: the frame count grows by one.
    void NextFrame()
    {
        // The clock is absolute and has to keep growing. It is separate from the seconds a test
        // passes to Update.
        m_milliseconds += 100.0;
        m_engine.SetTickScript({m_milliseconds});
        m_engine.LimitFrameRate();
    }
    std::uint32_t GetFrame() const { return GetEngine().GetFrameCount(); }

private:
    Test::ScriptedClockEngine& m_engine;
    double m_milliseconds = 0.0;
};

inline FxParticleEmitter* FirstEmitter(const Lumora::FxInstance& instance)
{
    for (Lumora::ComponentSlot* slot = instance.GetComponentsBegin(); slot != instance.GetComponentsEnd(); ++slot) {
        if (auto* const emitter = dynamic_cast<FxParticleEmitter*>(slot->component))
            return emitter;
    }
    return nullptr;
}

// Keeps the order of the component slots, so a position can be compared with an emitter's key
// index.
inline std::vector<FxParticleEmitter*> Emitters(const Lumora::FxInstance& instance)
{
    std::vector<FxParticleEmitter*> emitters;
    for (Lumora::ComponentSlot* slot = instance.GetComponentsBegin(); slot != instance.GetComponentsEnd(); ++slot) {
        if (auto* const emitter = dynamic_cast<FxParticleEmitter*>(slot->component))
            emitters.push_back(emitter);
    }
    return emitters;
}

} // namespace Kestrum::FxTest
