#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class Camera;
class Engine;

// A request to show a dialog box: the localisation key of its message, whether it is modal and one
// further value of the game's.
struct DialogRequest {
    String messageKey;
    bool modal = false;
    std::int32_t value = 0;
};

// An invitation to another player's session, as the platform hands it over.
struct SessionInvitation {
    std::uint32_t words[3] = {0, 0, 0};
};

// The base of the one application object of the process. It owns the engine, starts it before anything
// of the game exists, runs the main loop and shuts the engine down when it is destroyed. The game
// derives its application from it and supplies initialisation, per-frame update, rendering, shutdown
// and the hooks that engine services call through the process-wide pointer.
//
// Main thread only.
class GameApp {
public:
    // The application state word.
    enum State : std::int32_t {
        StateInitializing = 0,
        StateRunning = 1,
        StateFrontEnd = 2,
        StateShuttingDown = 3,
    };

    using CameraRelease = void (*)(Camera* camera);

    // Takes ownership of the engine and runs its whole start-up, then becomes the global application.
    explicit GameApp(Engine& engine);
    // Clears the global pointer, shuts the engine down and deletes it.
    virtual ~GameApp();

    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // The live application; null before the constructor finished and once the destructor began.
    static GameApp* GetInstance();

    virtual void OnLostConnectionToHost() = 0;
    // The game information tells the host of a client whose connection was accepted, and every machine of
    // a connection lost, by the machine's GUID; nothing by default.
    virtual void OnClientConnected(std::uint64_t /*machine*/) {}
    virtual void OnPeerDisconnected(std::uint64_t /*machine*/) {}
    virtual void Initialize() = 0;
    // Deletes the camera; the game's override calls it last.
    virtual void Shutdown();
    virtual void Update(float frameSeconds) = 0;
    virtual void Render(float frameSeconds) = 0;
    // The main loop; returns after Shutdown has run.
    virtual void Run();
    // Asks Run to stop before the next frame.
    virtual void Quit();
    virtual bool IsPaused() { return m_paused; }
    virtual void SetPaused() { m_paused = true; }
    virtual void ClearPaused() { m_paused = false; }
    // The game's pause with and without its menu, and the way back; the base only keeps the pause byte.
    virtual void Pause() { m_paused = true; }
    virtual void Unpause() { m_paused = false; }
    virtual void PauseWithoutMenu() { m_paused = true; }
    virtual void AddPrimaryLocalUser() {}
    virtual bool JoinSessionFromCommandLine(String joinText);
    virtual bool JoinInvitedSession(SessionInvitation invitation);
    // Seconds of play; -1 in the base.
    virtual float GetElapsedPlayTime() { return -1.0f; }
    virtual void HideHUD(float fadeSeconds, bool flag);
    virtual void ShowHUD(float fadeSeconds, bool flag);
    virtual void ShowDialogBox(const DialogRequest& request) = 0;
    virtual void ShowBlockingLoadAnimation() = 0;
    virtual void HideBlockingLoadAnimation() = 0;
    virtual String GetCurrentLevelName();
    virtual bool IsInLobbyFlow() { return false; }
    virtual bool IsInputAllowed() = 0;
    // Tears the running level down; the base has no levels.
    virtual void EndLevel(bool /*keepPendingMission*/, bool /*changeLevel*/) {}
    // Loads the pending level; the base has no levels.
    virtual void LoadLevelSettings() {}

    // Holds the camera without deleting the one held before; Shutdown deletes the camera held then.
    template <typename CameraType>
    void SetCamera(CameraType* camera);
    Camera* GetCamera() const { return m_camera; }

    void SetState(std::int32_t state) { m_state = state; }
    std::int32_t GetState() const { return m_state; }
    void SetLevelFlowState(std::int32_t state) { m_levelFlowState = state; }
    std::int32_t GetLevelFlowState() const { return m_levelFlowState; }

    Engine& GetEngine() const { return *m_engine; }
    // The engine's start-up completed.
    bool IsEngineStarted() const { return m_engineStarted; }
    bool IsRunning() const { return m_running; }

protected:
    // Stores the camera with the function that deletes it.
    virtual void StoreCamera(Camera* camera, CameraRelease release);

private:
    template <typename CameraType>
    static void DeleteCamera(Camera* camera)
    {
        delete static_cast<CameraType*>(camera);
    }

    // One pass of the loop; false when the loop ends.
    bool RunFrame();
    void SetSessionReadyForJoinRequests(bool ready);

    Engine* m_engine;
    bool m_running = false;
    bool m_paused = false;
    std::int32_t m_state = StateInitializing;
    std::int32_t m_levelFlowState = 0;
    Camera* m_camera = nullptr;
    CameraRelease m_cameraRelease = nullptr;
    bool m_engineStarted = false;
};

template <typename CameraType>
void GameApp::SetCamera(CameraType* camera)
{
    StoreCamera(camera, camera ? &DeleteCamera<CameraType> : nullptr);
}

} // namespace Kestrum
