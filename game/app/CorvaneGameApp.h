#pragma once

#include "core/math/Vector4D.h"
#include "engine/GameApp.h"
#include "engine/sound/SoundEvent.h"
#include "game/level/HazardDamageQueue.h"

#include <cstdint>
#include <memory>

namespace Kestrum {

class Object;
class SampleParticles;

// The game's application. So far it only wires the game's services into the engine (the settings
// The game's application. So far it wires the game's services into the engine (the settings registry's
// hooks, the hazards' damage queue, the remote-call names and a scene manager), plays the title's sounds
// and runs frames, ticking the scene in each; with "-frames=N" on the command line it lets the held and
// looping title sounds end half way and quits after N frames.
class CorvaneGameApp : public GameApp {
public:
    // 0: no frame limit.
    static constexpr std::uint32_t NoFrameLimit = 0;
    // Colour, depth and stencil.
    static constexpr std::uint32_t ClearFlags = 7;
    static constexpr Vector4D ClearColor{0.1f, 0.12f, 0.16f, 1.0f};

    explicit CorvaneGameApp(Engine& engine);
    ~CorvaneGameApp() override;

    void OnLostConnectionToHost() override {}
    void Initialize() override;
    // Empties the damage queue, then the base.
    void Shutdown() override;
    void Update(float frameSeconds) override;
    // Recovers the device when needed, presents the previous frame and draws this one through the renderer.
    void Render(float frameSeconds) override;
    void ShowDialogBox(const DialogRequest& request) override;
    void ShowBlockingLoadAnimation() override {}
    void HideBlockingLoadAnimation() override {}
    bool IsInputAllowed() override { return true; }

    HazardDamageQueue& GetHazardDamageQueue() { return m_hazardDamageQueue; }
    std::uint32_t GetFrameLimit() const { return m_frameLimit; }
    std::uint32_t GetUpdateCount() const { return m_updateCount; }
    std::uint32_t GetSceneTickCount() const { return m_sceneTickCount; }

private:
    void ReadFrameLimit();
    void StartRenderer();
    void StartTitleSound();
    void ReleaseTitleSound();
    void ReportTitleMusic();
    // The sample character animated by the scene ("Content\\Animation\\Sentry.mor"), and what it did.
    void StartSampleCharacter();
    void EndSampleCharacter();
    // The sample level's models and lights, and what the light passes drew.
    void StartSampleLevelScene();
    void ReportSampleLights();
    // The one particle system and its sample emitter at the origin until the effects manager owns them; the
    // per-frame simulation, and the debug shapes drawn each frame.
    void StartSampleParticles();
    void UpdateSampleParticles(float frameSeconds);
    // Update, the four tick bands and EndTick of the engine's scene manager.
    void TickScene(float frameSeconds);

    HazardDamageQueue m_hazardDamageQueue;
    SoundEvent m_travelSound;
    SoundEvent m_droneSound;
    bool m_soundsReleased = false;
    bool m_travelSoundHeld = false;
    std::uint32_t m_frameLimit = NoFrameLimit;
    std::uint32_t m_updateCount = 0;
    std::uint32_t m_sceneTickCount = 0;
    Object* m_sampleCharacter = nullptr;
    std::unique_ptr<SampleParticles> m_sampleParticles;
};

} // namespace Kestrum
