#pragma once

#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/objects/ObjectHandle.h"
#include "engine/GameApp.h"
#include "engine/sound/SoundEvent.h"
#include "game/app/GameEffectServices.h"
#include "game/app/LevelPhysicsSettings.h"
#include "game/level/HazardDamageQueue.h"

#include <cstdint>
#include <memory>

namespace Kestrum {

class CameraAspectOnReset;
class CorvaneFxScreenShakeManager;
class FxControllerVibrationManager;
class FxManager;
class LevelSettings;
class Object;
class SampleEffects;
class SampleParticles;

// The game's screen-shake and vibration managers, from start-up to shutdown; null otherwise.
CorvaneFxScreenShakeManager* GetScreenShakeManager();
FxControllerVibrationManager* GetVibrationManager();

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
    // Makes user 0 a local player of the engine's session, so pad 0 rumbles.
    void AddPrimaryLocalUser() override;
    // Forwarded to the HUD when there is one.
    void HideHUD(float fadeSeconds, bool centreOnly) override;
    void ShowHUD(float fadeSeconds, bool centreOnly) override;
    void SetHUD(GameHUD* hud) { m_hud = hud; }

    // Plays the settings' effect for a particle component and a player through the installed spawn; false
    // when the settings name no effect, nothing spawns effects, or no instance was made.
    bool StartEffect(const EffectSettings& settings, FxParticleComponent* component, std::uint32_t player);
    void SetSpawnFxFunction(SpawnFxFunction spawn) { m_spawnFx = spawn; }
    // The spawn the application installs while its effects manager runs.
    static bool SpawnThroughFxManager(const FxReference& reference, FxParticleComponent* component,
                                      const Quaternion& rotation, const Vector3D& position, const String& bone,
                                      std::uint32_t player);

    // The level's physics: replaces the physics scene with one made from the level settings, then loads the
    // level's data, with static network ids on while it is built (which restarts their count), and puts
    // every actor to sleep. False when the scene could not be made.
    bool LoadLevelSettings();
    const LevelPhysicsSettings& GetLevelPhysicsSettings() const;
    // The gameplay settings, loaded at start-up.
    const LevelSettings& GetLevelSettings() const { return *m_levelSettings; }

    HazardDamageQueue& GetHazardDamageQueue() { return m_hazardDamageQueue; }
    std::uint32_t GetFrameLimit() const { return m_frameLimit; }
    std::uint32_t GetUpdateCount() const { return m_updateCount; }
    std::uint32_t GetSceneTickCount() const { return m_sceneTickCount; }
    // The camera's pose before this frame's shake: where it returns once no shake runs.
    const Vector3D& GetCameraBasePosition() const { return m_cameraBase.position; }
    const Vector3D& GetCameraBaseAngles() const { return m_cameraBase.angles; }
    // Gives the camera the back buffer's aspect (4:3 without a device), keeping its field of view and planes;
    // called again whenever the device has been reset, which may change the back buffer's size.
    void UpdateCameraAspect();
    // The sample map's object that plays the sparks, and its particle component (null without them).
    Object* GetSampleSparksObject() const;
    FxParticleComponent* GetSampleSparks() const;

private:
    void ReadFrameLimit();
    // Every gameplay settings record of the config folder, with the count logged; the levels' physics come
    // from "globals.ini", or the defaults when it has none.
    void LoadGameSettings();
    // The screen-shake and vibration managers, created and enabled, and the pads' local-player query.
    void StartEffectManagers();
    void EndEffectManagers();
    void StartRenderer();
    void StartTitleSound();
    void ReleaseTitleSound();
    void ReportTitleMusic();
    // Computes the world bounds of the sample map, makes the physics scene for them and loads the map.
    void ReportSampleMap() const;
    // The sample character animated by the scene ("Content\\Animation\\Sentry.mor"), and what it did.
    void StartSampleCharacter();
    void EndSampleCharacter();
    // The sample level's models and lights, and what the light passes drew.
    void ReportSampleLights();
    // The one particle system and its sample emitter at the origin until the effects manager owns them; the
    // per-frame simulation, and the debug shapes drawn each frame.
    void StartSampleParticles();
    void UpdateSampleParticles(float frameSeconds);
    // The one effects manager (the global one while the game runs), which owns the particle system; ended
    // after everything that draws through it.
    void StartEffects();
    void EndEffects();
    // The effects authoring tool's live preview, off unless the command line has "-fxpreview" (port 63500)
    // or "-fxpreview=<port>" (0: the system chooses); it listens on 127.0.0.1 only.
    void StartEffectPreview();
    // The sample bank's effects, played once at start-up, and what became of them.
    void StartSampleEffects();
    void StartSampleSparks(const FxReference& reference);
    void EndSampleEffects();
    // Update, the four tick bands and EndTick of the engine's scene manager; the effects advance between the
    // second and third band.
    void TickScene(float frameSeconds);
    // The scene's next tick queries cull against the frustum of the camera the frame is drawn with, until the
    // game's camera hands it over itself.
    void HandCameraToScene();
    // Puts the camera back at its base pose and adds this frame's screen shake; a pose set by someone else
    // since the last frame becomes the new base.
    void ShakeCamera();

    HazardDamageQueue m_hazardDamageQueue;
    SoundEvent m_travelSound;
    SoundEvent m_droneSound;
    bool m_soundsReleased = false;
    bool m_travelSoundHeld = false;
    std::uint32_t m_frameLimit = NoFrameLimit;
    std::uint32_t m_updateCount = 0;
    std::uint32_t m_sceneTickCount = 0;
    Object* m_sampleCharacter = nullptr;
    std::unique_ptr<FxManager> m_fxManager;
    std::unique_ptr<SampleEffects> m_sampleEffects;
    std::unique_ptr<SampleParticles> m_sampleParticles;
    std::unique_ptr<CameraAspectOnReset> m_cameraAspectOnReset;
    std::unique_ptr<LevelSettings> m_levelSettings;
    GameHUD* m_hud = nullptr;
    SpawnFxFunction m_spawnFx = nullptr;
    ObjectHandle m_sampleSparksObject;
    std::uint32_t m_sampleSparksStarted = 0;

    struct CameraPose {
        Vector3D position;
        Vector3D angles;
    };
    CameraPose m_cameraBase;
    CameraPose m_cameraShaken;
    bool m_cameraShakeApplied = false;
};

} // namespace Kestrum
