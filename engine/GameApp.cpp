/*
 * Drives the application from the engine's start-up to its shutdown. Run calls the game's
 * Initialize, repeats RunFrame until Quit or the engine's Tick ends the loop, then calls Shutdown.
 */
#include "engine/GameApp.h"

#include "core/containers/SafeDelete.h"
#include "engine/Engine.h"
#include "engine/SessionInterface.h"

namespace Kestrum {

namespace {

GameApp* g_gameApp = nullptr;

} // namespace

GameApp::GameApp(Engine& engine)
    : m_engine(&engine)
{
    // Runs before the global pointer is set, so GetInstance answers null during engine start-up. A
    // failure is only recorded.
    m_engineStarted = m_engine->Initialize();
    g_gameApp = this;
}

GameApp::~GameApp()
{
    g_gameApp = nullptr;
    m_engine->Shutdown();
    SafeDelete(m_engine);
}

GameApp* GameApp::GetInstance()
{
    return g_gameApp;
}

void GameApp::Shutdown()
{
    Camera* const camera = m_camera;
    const CameraRelease release = m_cameraRelease;
    // Cleared before the release, so a repeated call finds nothing to delete.
    m_camera = nullptr;
    m_cameraRelease = nullptr;
    if (camera && release)
        release(camera);
}

void GameApp::StoreCamera(Camera* const camera, const CameraRelease release)
{
    m_camera = camera;
    m_cameraRelease = release;
}

void GameApp::Run()
{
    // Set before Initialize, so a Quit from there holds and no frame runs.
    m_running = true;
    m_engine->BeginLongOperation();
    m_state = StateInitializing;
    Initialize();
    m_engine->EndLongOperation();
    m_state = StateRunning;
    while (RunFrame()) {
    }
    m_state = StateShuttingDown;
    Shutdown();
}

bool GameApp::RunFrame()
{
    // Join requests are welcome only during the engine's tick, and only while input is allowed.
    SetSessionReadyForJoinRequests(IsInputAllowed());
    // After Quit the engine is not ticked again.
    const bool goOn = m_running && m_engine->Tick();
    SetSessionReadyForJoinRequests(false);
    if (!goOn)
        return false;
    const float frameSeconds = m_engine->GetFrameDeltaSeconds();
    Update(frameSeconds);
    Render(frameSeconds);
    return true;
}

void GameApp::SetSessionReadyForJoinRequests(const bool ready)
{
    if (SessionInterface* const session = m_engine->GetSession())
        session->SetReadyForJoinRequests(ready);
}

void GameApp::Quit()
{
    m_running = false;
}

bool GameApp::JoinSessionFromCommandLine(String)
{
    return false;
}

bool GameApp::JoinInvitedSession(SessionInvitation)
{
    return false;
}

void GameApp::HideHUD(float, bool) {}

void GameApp::ShowHUD(float, bool) {}

String GameApp::GetCurrentLevelName()
{
    return String("Unknown Map Name");
}

} // namespace Kestrum
