#pragma once

#include "core/containers/HashTable.h"
#include "core/threads/GameTimer.h"
#include "core/text/String.h"
#include "engine/DeferredWorkQueue.h"
#include "engine/EngineHolder.h"
#include "engine/EngineSubsystem.h"

#include <cstdint>

namespace Kestrum {

class ContentLoadManager;
class Console;
class DebugRenderer;
class EffectManager;
class GameInfo;
class ImplPlatformContent;
class JobManager;
class MaterialLibrary;
class NamedIniRegistry;
class PhysXManager;
struct PlatformContentRecord;
class ProfilesInterface;
class RenderDevice;
class Renderer;
class SceneManager;
class SessionInterface;
class SoundManager;
class TextureManager;

// The engine object: owns the subsystem managers, creates them in one fixed order in two halves
// (before and after the render device exists) and destroys them in the reverse order, keeps the
// command-line table, limits the frame rate and measures the frame time. Exactly one exists; the
// application base owns it.
//
// Managers of the layers below the engine (world, online, rendering) are created and destroyed by the
// concrete engine class through StartSubsystem and StopSubsystem, which the engine calls at their fixed
// places in the order; a subsystem nobody creates leaves its holder empty, and every later step
// tolerates an empty holder.
//
// Main thread only.
class Engine {
public:
    static constexpr std::uint32_t DefaultMaxFPS = 30;
    static constexpr float MaxFrameSeconds = 0.1f;
    // The frame limiter never halves the display rate below this.
    static constexpr float MinimumTargetFrameRate = 24.0f;
    // The display refresh rate assumed while no render device answers; a device never reports less.
    static constexpr float DefaultRefreshRate = 60.0f;
    static constexpr std::uint32_t AllContentGroups = 0xFFFFFFFFu;

    Engine();
    // Deletes the holders still set: the scene manager, then holders 11 down to 0.
    virtual ~Engine();

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The whole start-up; false when a step failed (what did start is stopped by Shutdown).
    virtual bool Initialize() = 0;
    virtual void Shutdown() = 0;
    virtual ProfilesInterface* GetProfiles() = 0;
    virtual RenderDevice* GetRenderDevice() = 0;
    virtual SessionInterface* GetSession() = 0;
    // One engine frame; false when the program must end.
    virtual bool Tick() = 0;
    virtual bool PumpMessages();
    virtual void SetSuspended(bool suspended);
    virtual bool HasFocus() = 0;
    // A copy of the game paths' per-user folder.
    virtual String GetUserDirectory();
    // A new platform-content object for a save game (owned by the caller); null where the engine has
    // no storage.
    virtual ImplPlatformContent* CreatePlatformContent(const PlatformContentRecord&) { return nullptr; }

    float GetFrameDeltaSeconds() const { return m_frameSeconds; }
    double GetTime() const { return m_totalSeconds; }
    std::uint32_t GetFrameCount() const { return m_frameCount; }
    std::uint32_t GetMaxFPS() const { return m_maxFPS; }
    bool IsInitialized() const { return m_initialized; }
    bool IsSuspended() const { return m_suspended; }
    bool IsInLongOperation() const { return m_inLongOperation; }
    float GetLongOperationCredit() const { return m_longOperationCredit; }

    NamedIniRegistry* GetNamedIniRegistry() const { return m_namedIniRegistry.Get(); }
    JobManager* GetJobManager() const { return m_jobManager.Get(); }
    ContentLoadManager* GetContentLoadManager() const { return m_contentLoadManager.Get(); }
    GameInfo* GetGameInfo() const { return m_gameInfo.Get(); }
    PhysXManager* GetPhysicsManager() const { return m_physicsManager.Get(); }
    TextureManager* GetTextureManager() const { return m_textureManager.Get(); }
    EffectManager* GetEffectManager() const { return m_effectManager.Get(); }
    MaterialLibrary* GetMaterialList() const { return m_materialLibrary.Get(); }
    Renderer* GetRenderer() const { return m_renderer.Get(); }
    Console* GetConsole() const { return m_console.Get(); }
    DebugRenderer* GetDebugRenderer() const { return m_debugRenderer.Get(); }
    SoundManager* GetSoundManager() const { return m_soundManager.Get(); }
    SceneManager* GetSceneManager() const { return m_sceneManager.Get(); }

    // Holds a new scene manager (or none); the one held before is cleared and deleted first.
    template <typename Manager>
    void SetSceneManager(Manager* manager);
    void SetSceneManager(decltype(nullptr)) { ReleaseSceneManager(); }

    const String& GetExecutablePath() const { return m_executablePath; }
    void SetExecutablePath(const String& path) { m_executablePath = path; }

    // Stores one argument of the command line (program name excluded). "-Key=value" gives the key in
    // lower case; "-Key" gives an empty value; an argument without the dash names the level. The first
    // occurrence of a key wins.
    void ProcessCommandLineArgument(const String& argument);
    // The key is looked up in lower case.
    bool GetCommandLineArgument(const String& key, String& value) const;
    bool HasCommandLineArgument(const String& key) const;
    std::uint32_t GetCommandLineArgumentCount() const { return m_commandLine.GetSize(); }

    // Time spent between the two is taken off the next frame time.
    void BeginLongOperation();
    void EndLongOperation();

    // Registers the queue the frame limiter drains in that slot; null unregisters it.
    void SetDeferredQueue(DeferredQueueSlot slot, DeferredWorkQueue* queue);
    DeferredWorkQueue* GetDeferredQueue(DeferredQueueSlot slot) const;

    // Starting from the refresh rate, halves it while maxFPS + 1 is below it and half of it is at
    // least MinimumTargetFrameRate.
    static float ComputeTargetFrameRate(float refreshRate, std::uint32_t maxFPS);
    float GetTargetFrameRate() const;

    bool IsSubsystemStarted(EngineSubsystem subsystem) const;

protected:
    // The two halves of start-up; each stops at the first step that fails and answers false.
    bool InitializePreRenderDevice(const String& baseFolder);
    bool InitializePostRenderDevice();
    void SetInitialized() { m_initialized = true; }

    // The three steps of shutdown. Each stops only what was started, so a partial start-up shuts
    // down cleanly.
    void BeginShutdown();
    void ShutdownPostRenderDevice();
    void ShutdownPreRenderDevice();

    // The first step of every engine tick: the frame limiter.
    void BeginFrame() { LimitFrameRate(); }
    // The last step of every engine tick.
    void TickSubsystems();

    // Waits out the frame period doing main-thread work, then measures the frame.
    void LimitFrameRate();
    // Takes the frame that ends at currentTicks into the frame count and times.
    void RecordFrameEnd(std::int64_t currentTicks);
    // Adds to the credit taken off the next frame time.
    void AddLongOperationCredit(double seconds);

    // Starts one subsystem at its place in the order; false stops the start-up. The engine starts
    // those of the core library and the engine; the others are left to the concrete engine.
    virtual bool StartSubsystem(EngineSubsystem subsystem);
    // Undoes StartSubsystem, called in the reverse order.
    virtual void StopSubsystem(EngineSubsystem subsystem);

    // The display refresh rate the frame limiter starts from.
    virtual float GetDisplayRefreshRate() const { return DefaultRefreshRate; }
    // The timer ticks the frame limiter measures with.
    virtual std::int64_t ReadFrameTicks() const;
    // Sleeps until ReadFrameTicks reaches ticks.
    virtual void RestUntilFrameTicks(std::int64_t ticks);
    // Per-frame work of lower layers, supplied by the concrete engine.
    virtual void TickAnimationRuntime() {}
    virtual void TickGameInfo() {}
    virtual void DisconnectNetwork() {}

    // Holders, in holder order: 0 to 11, then the scene manager (12).
    EngineHolder<NamedIniRegistry> m_namedIniRegistry;
    EngineHolder<JobManager> m_jobManager;
    EngineHolder<ContentLoadManager> m_contentLoadManager;
    EngineHolder<GameInfo> m_gameInfo;
    EngineHolder<PhysXManager> m_physicsManager;
    EngineHolder<TextureManager> m_textureManager;
    EngineHolder<EffectManager> m_effectManager;
    EngineHolder<MaterialLibrary> m_materialLibrary;
    EngineHolder<Renderer> m_renderer;
    EngineHolder<Console> m_console;
    EngineHolder<DebugRenderer> m_debugRenderer;
    EngineHolder<SoundManager> m_soundManager;
    EngineHolder<SceneManager> m_sceneManager;

private:
    bool StartSubsystems(EngineSubsystem first, EngineSubsystem last);
    void StopSubsystems(EngineSubsystem first, EngineSubsystem last);

    bool StartIniFileCache();
    void StopIniFileCache();
    bool StartNamedIniRegistry();
    bool StartCoreLibrary();
    void StopCoreLibrary();
    bool StartApplicationSettings();
    void StopApplicationSettings();
    bool StartJobManager();
    bool StartContentLoadManager();

    void SeedRandomGenerator();
    void ReadMaxFPS();

    // One pass of the wait's work; true when it found something to do.
    bool RunFrameWaitWork();
    bool DrainDeferredQueues();

    template <typename Manager>
    static void ClearAndDeleteSceneManager(SceneManager* manager);
    void ReleaseSceneManager();

    String m_executablePath;
    HashTable<String, String> m_commandLine;
    Stopwatch m_longOperationStopwatch;
    float m_longOperationCredit = 0.0f;
    std::uint32_t m_frameCount = 0;
    std::uint32_t m_maxFPS = DefaultMaxFPS;
    std::int64_t m_lastFrameTicks = 0;
    float m_frameSeconds = 0.0f;
    double m_totalSeconds = 0.0;
    bool m_initialized = false;
    bool m_suspended = false;
    bool m_inLongOperation = false;
    String m_baseFolder;
    bool m_started[static_cast<std::uint32_t>(EngineSubsystem::Count)] = {};
    DeferredWorkQueue* m_deferredQueues[static_cast<std::uint32_t>(DeferredQueueSlot::Count)] = {};
};

template <typename Manager>
void Engine::SetSceneManager(Manager* manager)
{
    ReleaseSceneManager();
    if (manager)
        m_sceneManager.Reset(manager, &ClearAndDeleteSceneManager<Manager>);
}

template <typename Manager>
void Engine::ClearAndDeleteSceneManager(SceneManager* manager)
{
    Manager* const typed = static_cast<Manager*>(manager);
    typed->ClearScene();
    delete typed;
}

} // namespace Kestrum
