#include "game/app/spine/CorvaneGameApp.h"

#include "core/content/ContentLoadManager.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "engine/gui/GUIManager.h"
#include "engine/input/InputManager.h"
#include "engine/sound/SoundCamera.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxManager.h"
#include "core/threads/GameTimer.h"
#include "game/app/platform/CorvanePC.h"
#include "game/characters/CharacterUpdateQueue.h"
#include "game/hud/HUD.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/level/CorvaneCamera.h"
#include "game/level/SpawnManager.h"
#include "game/modes/GameMode.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/settings/LevelSettings.h"
#include "game/ui/GUIFrontEnd.h"
#include "game/ui/GUIHoldingScreens.h"
#include "game/ui/GUILobbyEvents.h"
#include "game/ui/GUIPauseMenu.h"
#include "game/ui/GUIScreen_TutorialCoOpPlayerJoin.h"
#include "game/ui/ShowFlows.h"
#include "online/NetworkManager.h"
#include "render/debug/DebugRenderer.h"
#include "render/device/RenderDevice.h"
#include "render/draw/Camera.h"
#include "render/draw/Renderer.h"
#include "render/draw/RenderSurface.h"
#include "render/particles/ParticleRenderer.h"
#include "render/particles/PrecipitationRenderer.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXManager.h"
#include "game/app/spine/InputScript.h"
#include "game/app/online/QuickMatch.h"
#include "world/scene/kdTreeSceneManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

bool SamePoint(const Vector3D& a, const Vector3D& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

void CorvaneGameApp::Update(const float frameSeconds)
{
    // The character queues count their runs per game frame.
    AdvanceCharacterFrame();
    if (IsIdleOrPlaying() && m_requestedMission.IsSet()) {
        if (m_requestedMission != m_currentMission)
            StartMission(m_requestedMission);
        m_requestedMission = MissionKey();
    }
    UpdateStartCountdown(frameSeconds);
    UpdateOnlinePlay();
    HandleReturnToTitle();
    RunPendingShowFlow();
    // Achievements are polled and granted, queued score uploads and page reads move one step, paused or not.
    TickPlatformServices();
    if (InputManager* const input = InputManager::GetInstance()) {
        GUIManager* const gui = GUIManager::GetInstance();
        const bool menu = gui && (gui->FindScreen(String("MainMenu")) || gui->FindScreen(String("TitleScreen")));
        input->Tick(frameSeconds, menu);
    }
    // Confirmations answered last frame reach their callbacks; pads that went or came back show or close the
    // controller dialog (during the input tick above).
    UpdateDialogs();
    // An online game cannot stay paused.
    if (IsPaused() && GetConnectionCount() > 0)
        ClearPaused();
    const SessionInterface* const session = GetEngine().GetSession();
    if (!IsPaused() && (!session || session->CountLocalPlayerUsers() > 0))
        UpdateWorld(frameSeconds);
    else
        UpdateWithoutWorld(frameSeconds);
    if (!IsPaused()) {
        if (auto* const camera = dynamic_cast<CorvaneCamera*>(GetCamera())) {
            camera->Update(frameSeconds);
            m_cameraBase = CameraPose{camera->GetUnshakenPosition(), camera->GetUnshakenAngles()};
            m_cameraShaken = CameraPose{camera->GetCameraPosition(), camera->GetEulerAngles()};
            m_cameraShakeApplied = true;
        }
    }
    UpdatePauseAndCoOpJoin();
    TickPauseInputBlock();
    UpdateHoldingScreens();
    // A connected client in the van without players waits in the lobby.
    UpdateClientLobby();
    RefreshTutorialCoOpPlayerJoin();
    FeedHUD(frameSeconds);
    UpdateTally(frameSeconds);
    UpdateLeaderboardMenu(frameSeconds);
    HandleFlowWord();
    UpdateLevelFlow(frameSeconds);
    if (Corvane* const platform = Corvane::GetInstance())
        platform->Tick(frameSeconds);
    ++m_updateCount;
    if (m_frameLimit != NoFrameLimit && m_updateCount >= m_frameLimit)
        Quit();
}

// Once every client has loaded the level and a player exists, the host counts down before it sends the
// clients every player's state; on a client, or with nobody connected, there is nothing to count.
void CorvaneGameApp::UpdateStartCountdown(const float frameSeconds)
{
    if (m_startCountdown <= 0.0f)
        return;
    if (!IsAuthority() || GetConnectionCount() == 0) {
        m_startCountdown = -1.0f;
        return;
    }
    if (!HaveAllClientsLoaded() || CountPlayers() == 0)
        return;
    m_startCountdown -= frameSeconds;
    if (m_startCountdown <= 0.0f) {
        m_startCountdown = -1.0f;
        SendUpdatedPlayerIDs();
    }
}

// The scene's tick bands with the network, effects, physics and drawing between them.
void CorvaneGameApp::UpdateWorld(const float frameSeconds)
{
    SceneManager* const scene = GetEngine().GetSceneManager();
    PhysXManager* const physics = GetEngine().GetPhysicsManager();
    if (scene) {
        HandCameraToScene();
        scene->Update(false);
        scene->BeginTick(frameSeconds);
        scene->TickUpTo(100);
    }
    UpdateNetwork(frameSeconds);
    if (IsInputScriptClockRunning())
        InputScript::AdvanceActive(frameSeconds);
    if (String flow; InputScript::GetActive() && InputScript::GetActive()->TakeShowFlow(flow)) {
        std::fprintf(stderr, "Corvane: input script shows \"%s\"\n", flow.CStr());
        RunShowFlow(flow);
    }
    float teleport[3] = {};
    if (InputScript* const active = InputScript::GetActive(); active && active->TakeTeleport(teleport)) {
        for (std::uint32_t index = 0; index < Player::GetPlayerCount(); ++index) {
            Player* const player = Player::GetPlayer(index);
            if (!player->IsLocalPlayer())
                continue;
            std::fprintf(stderr, "Corvane: input script teleports player %u to (%.0f, %.0f, %.0f)\n", index,
                         teleport[0], teleport[1], teleport[2]);
            // A joining machine's request to teleport is the host's to grant, which it does only to bring a revived
            // player to its team; a scripted move of this machine's own player is placed here, as the host's
            // teleport of it would be.
            const Vector3D target(teleport[0], teleport[1], teleport[2]);
            if (IsAuthority())
                player->TeleportToPosition(target, true, true);
            else
                player->ClientSetTelportPosition(target, true);
            break;
        }
    }
    for (std::uint32_t index = 0; index < Player::GetPlayerCount(); ++index)
        Player::GetPlayer(index)->UpdateInput(GetCamera());
    Player::UpdateAll(frameSeconds);
    if (scene)
        scene->TickUpTo(200);
    if (physics)
        physics->BeginSimulation(frameSeconds);
    if (m_fxManager)
        m_fxManager->Update(frameSeconds);
    if (scene)
        scene->TickUpTo(300);
    ShakeCamera();
    RunFrame(frameSeconds, false, true, true);
    if (physics)
        physics->EndSimulation(false);
    if (scene) {
        scene->TickUpTo(65535);
        scene->EndTick();
        ++m_sceneTickCount;
    }
    if (m_spawnManager)
        m_spawnManager->StepScriptedSpawners();
    ReturnFallenPlayers();
    UpdateGameMode(frameSeconds);
    TickComboMeter(frameSeconds);
    UpdatePlayerServices(frameSeconds);
    Robot::EndFrameCounters();
    if (m_playTimeCounting)
        m_playTime += frameSeconds;
    if (m_spawnManager) {
        m_spawnManager->ForgetOldNetworkIds(m_playTime);
        m_spawnManager->EnforceHardCap();
    }
}

// The mode watches for a party wipe and reads its leaderboard while the session holds a player; its HUD step
// runs every frame.
void CorvaneGameApp::UpdateGameMode(const float frameSeconds)
{
    if (!m_gameMode)
        return;
    if (!IsPaused() && (GetOccupiedPlayerSlotCount() > 0 || CountPlayers() > 0))
        m_gameMode->Update(frameSeconds);
    // The mode may have asked for the level's end or reload; it stays the same object until the level loads.
    if (m_gameMode && m_ownHUD)
        m_gameMode->UpdateHUD(*m_ownHUD);
}

// A player wholly below the level's lower bound by more than "FallOutOfWorldTolerance" would fall for ever: the
// host (or the game alone) puts it back at its spawn point with its fall stopped, and tells the others.
void CorvaneGameApp::ReturnFallenPlayers()
{
    const SceneManager* const scene = GetEngine().GetSceneManager();
    if (!IsAuthority() || !m_spawnManager || !scene || !scene->GetRootInstance() || !scene->GetWorldBounds().IsValid())
        return;
    const float lowest = scene->GetWorldBounds().min.z - m_levelSettings->GetFallOutOfWorldTolerance();
    for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
        Player& player = **entry;
        const Object* const object = player.GetOwner();
        if (!object)
            continue;
        const auto* const movement = static_cast<const MovementComponent*>(object->GetMovementComponent());
        const float height = movement ? movement->GetExtents().z : player.GetBaseCollisionSize().z;
        if (object->GetPosition().z + height > lowest)
            continue;
        const Object* const spawn = GetPlayerStartObject(GetPlayerSpawnIndex(player));
        Vector3D target = spawn ? spawn->GetPosition() : Vector3D::Zero;
        target.z += player.GetBaseCollisionSize().z;
        std::fprintf(stderr, "Corvane: player %d fell out of the level at z %.0f; back at its spawn point\n",
                     player.GetPlayerID(), static_cast<double>(object->GetPosition().z));
        player.TeleportToPosition(target, true, true);
        player.SetVelocity(Vector3D::Zero);
    }
}


// A script is written for its mission: on a joining machine, or one waiting for other players, its clock runs
// once that mission is in play with them. One that names no mission but waits for players runs once they play
// any mission but the van's. A clock that ran goes on through the tally.
bool CorvaneGameApp::IsInputScriptClockRunning() const
{
    const InputScript* const script = InputScript::GetActive();
    // The tally at a mission's end is walked through while the van loads behind it.
    if (script && script->GetTime() > 0.0f && IsTallyScreenShown())
        return true;
    const bool namesMission = script && !script->GetMissionAdventure().IsEmpty();
    // A script waiting for other machines runs its clock only while that many are connected and have the level.
    const bool peersHere = !script || script->GetPeersAwaited() == 0 ||
                           (GetConnectionCount() >= script->GetPeersAwaited() && HaveAllClientsLoaded());
    return peersHere &&
           (!script || (!namesMission && script->GetPlayersAwaited() == 0) ||
            (IsAuthority() && namesMission && !script->WaitsForOthers()) ||
            (IsPlaying() && Player::GetPlayerCount() >= script->GetPlayersAwaited() &&
             (namesMission ? m_currentMission ==
                                 MissionKey::FromNetworkText(script->GetMissionAdventure(), script->GetMissionIndex())
                           : m_currentMission != GetVanMissionKey())));
}

void CorvaneGameApp::UpdateWithoutWorld(const float frameSeconds)
{
    UpdateNetwork(frameSeconds);
    // A question that pauses the game is answered by the script, so its clock runs on while paused; so do the menus
    // in front of the van, which the script walks through.
    if ((IsPaused() || IsFrontEndHoldingPlayers()) && IsInputScriptClockRunning())
        InputScript::AdvanceActive(frameSeconds);
    RunFrame(frameSeconds, false, true, true);
}

void CorvaneGameApp::UpdateNetwork(const float frameSeconds)
{
    if (NetworkManager* const network = NetworkManager::GetInstance())
        network->Update(frameSeconds);
    SendWeaponInformationRequests(frameSeconds);
    if (m_quickMatch)
        m_quickMatch->Update(frameSeconds);
}

void CorvaneGameApp::HandleFlowWord()
{
    if (m_flowWord == 0)
        return;
    std::int32_t kept = 0;
    if (m_flowWord & FlowEndLevel)
        EndLevel(false, true);
    if ((m_flowWord & FlowStartTutorial) && IsAuthority())
        StartMission(GetTutorialMissionKey());
    if (m_flowWord & FlowReturnToTitle) {
        if (IsIdleOrPlaying()) {
            if (IsAuthority())
                StartMission(GetVanMissionKey());
        } else {
            kept = FlowReturnToTitle;
        }
    }
    m_flowWord = kept;
}

void CorvaneGameApp::HandleReturnToTitle()
{
    if (!m_returnToTitleRequested)
        return;
    const ContentLoadManager* const content = GetEngine().GetContentLoadManager();
    if (!m_splashDone || (content && !content->IsIdle()))
        return;
    const GUIManager* const gui = GUIManager::GetInstance();
    if (!gui || !gui->FindScreen(String("TitleScreen"))) {
        ReturnToFrontEnd();
        if (!m_returnToTitleMessage.IsEmpty()) {
            DialogRequest request;
            request.messageKey = String(m_returnToTitleMessage);
            request.modal = true;
            ShowDialogBox(request);
        }
    }
    m_returnToTitleMessage = HString();
    m_returnToTitleRequested = false;
}

// The front end is the title screen over the van, played offline (with "-van" the van alone, its first local user
// playing at once): the level ends with every player in it, the screens of the online game close, the network and
// the session's records go, and the van loads.
void CorvaneGameApp::ReturnToFrontEnd()
{
    // Without a van that loads there is no front end to go to: the game stays as it is.
    if (m_vanLoadFailed) {
        std::fprintf(stderr, "Corvane: the van does not load; no front end to go back to\n");
        return;
    }
    if (GUIManager* const gui = GUIManager::GetInstance()) {
        CloseWaitInProgress();
        for (const char* const screen : {"InviteAccepted", "Pause"}) {
            if (gui->FindScreen(String(screen)))
                gui->QueueScreenRequestByName(String(screen));
        }
    }
    if (QuickMatch* const quickMatch = GetQuickMatch())
        quickMatch->Reset(false);
    EndLevel(false, true);
    if (NetworkManager* const network = NetworkManager::GetInstance())
        network->Disconnect();
    if (SessionInterface* const session = GetEngine().GetSession())
        session->DeleteSession(SessionCallback());
    m_commandLineMission.Clear();
    if (GetEngine().HasCommandLineArgument(String("van"))) {
        AddPrimaryLocalUser();
        StartMission(GetVanMissionKey());
        std::fprintf(stderr, "Corvane: back to the front end: the van, offline\n");
        return;
    }
    m_startsAtFrontEnd = true;
    m_frontEndHolding = true;
    StartMission(GetVanMissionKey());
    ShowTitleScreen();
    std::fprintf(stderr, "Corvane: back to the front end: the title screen over the van, offline\n");
}

void CorvaneGameApp::ReturnToTitleScreen(const HString message)
{
    m_returnToTitleRequested = true;
    if (!message.IsEmpty() || m_returnToTitleMessage.IsEmpty())
        m_returnToTitleMessage = message;
}

void CorvaneGameApp::Render(const float frameSeconds)
{
    if (DebugRenderer* const debug = GetEngine().GetDebugRenderer())
        debug->Age(frameSeconds);
}

// Draws the frame: recover the device, present the previous frame, record and execute the passes, then the
// debug and GUI layers over the back buffer.
void CorvaneGameApp::RunFrame(const float frameSeconds, const bool force, const bool updateFrontEnd,
                              const bool updateListener)
{
    UpdateAttractMovies(*this, frameSeconds);
    RenderDevice* const device = GetEngine().GetRenderDevice();
    if (device && !device->RecoverIfNeeded())
        return;
    if (device && !device->Present() && !force)
        return;
    if (updateFrontEnd)
        UpdateFrontEnd(frameSeconds);
    Renderer* const renderer = GetEngine().GetRenderer();
    if (renderer && device) {
        // The particle and precipitation roots draw for the game camera.
        if (auto* const particles = dynamic_cast<ParticleRenderer*>(renderer->GetParticleRenderer())) {
            particles->SetCamera(GetCamera());
            particles->SetFrameNumber(GetEngine().GetFrameCount());
        }
        if (auto* const precipitation = dynamic_cast<PrecipitationRenderer*>(renderer->GetPrecipitationRenderer()))
            precipitation->SetCamera(GetCamera());
        renderer->Tick(frameSeconds);
        renderer->PreparePasses(frameSeconds);
    }
    if (updateListener) {
        if (SoundManager* const sound = GetEngine().GetSoundManager()) {
            if (const Camera* const camera = GetCamera())
                sound->UpdateListener(frameSeconds, *camera);
            else
                sound->UpdateListener(frameSeconds, FixedSoundCamera());
        }
    }
    if (!device)
        return;
    device->BeginScene();
    if (renderer)
        renderer->ExecutePasses();
    else
        device->Clear(ClearFlags, ClearColor, 1.0f, 0);
    if (DebugRenderer* const debug = GetEngine().GetDebugRenderer()) {
        if (const Camera* const camera = GetCamera())
            debug->Render(*camera);
    }
    device->BeginEvent(String("Scaleform"));
    device->ResetRenderTargets();
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->Render(frameSeconds);
    device->ResetRenderTargets();
    device->EndEvent();
    RenderSurface::SelectBackBuffer();
    device->EndScene();
}

void CorvaneGameApp::UpdateFrontEnd(const float frameSeconds)
{
    m_tipClock += frameSeconds;
    if (!m_loadingScreenName.IsEmpty() && m_tipClock > m_tipRefreshTime)
        PickTip();
    CheckSplashScreenSkip();
    const ContentLoadManager* const content = GetEngine().GetContentLoadManager();
    if (m_splashWaiting && m_initialized && (!content || content->IsIdle())) {
        EndSplashScreens(true);
        m_splashWaiting = false;
    }
    UpdateFrontEndHold();
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->Advance(frameSeconds);
}

// Frames keep moving while the session is busy, up to the time-out (none when 0); the session's state.
bool CorvaneGameApp::IsSessionBusy(const SessionState state)
{
    return state == SessionState::Creating || state == SessionState::Starting || state == SessionState::Ending ||
           state == SessionState::Deleting;
}

SessionState CorvaneGameApp::WaitForSession(const double timeoutMs)
{
    Engine& engine = GetEngine();
    SessionInterface* const session = engine.GetSession();
    if (!session)
        return SessionState::None;
    const bool longOperation = !engine.IsInLongOperation();
    if (longOperation)
        engine.BeginLongOperation();
    const RenderDevice* const device = engine.GetRenderDevice();
    const double refresh = device ? static_cast<double>(device->GetRefreshRate()) : 60.0;
    const double period = 1000.0 / (refresh > 0.0 ? refresh : 60.0);
    const double start = GameTimer::GetInstance().GetMillisecondsSinceStart();
    double last = start;
    while (IsSessionBusy(session->GetState())) {
        const double now = GameTimer::GetInstance().GetMillisecondsSinceStart();
        if (timeoutMs > 2.220446e-16 && now - start >= timeoutMs)
            break;
        if (now - last >= period) {
            RunFrame(static_cast<float>((now - last) / 1000.0), false, false, true);
            last = now;
        }
        if (NetworkManager* const network = NetworkManager::GetInstance())
            network->Update(0.0f);
    }
    if (longOperation)
        engine.EndLongOperation();
    return session->GetState();
}

bool CorvaneGameApp::IsScriptedSequenceActive() const
{
    if (m_campfireActive || CampfireMoment::IsAnyRunning())
        return true;
    const auto* const camera = dynamic_cast<const CorvaneCamera*>(GetCamera());
    return camera && camera->IsUnderScriptedControl();
}

void CorvaneGameApp::HandCameraToScene()
{
    auto* const tree = dynamic_cast<kdTreeSceneManager*>(GetEngine().GetSceneManager());
    const Camera* const camera = GetCamera();
    if (tree && camera)
        tree->SetCameraFrustum(camera->GetFrustum());
}

// Puts the camera back at its base pose and adds this frame's screen shake; a pose set by someone else since
// the last frame becomes the new base.
void CorvaneGameApp::ShakeCamera()
{
    Camera* const camera = GetCamera();
    if (!camera)
        return;
    const CameraPose current{camera->GetCameraPosition(), camera->GetEulerAngles()};
    // The game camera keeps its own pose before the shake (its update shakes it too, from the same pose); any
    // other camera's pose that someone else set becomes the base.
    if (const auto* const gameCamera = dynamic_cast<const CorvaneCamera*>(camera))
        m_cameraBase = CameraPose{gameCamera->GetUnshakenPosition(), gameCamera->GetUnshakenAngles()};
    else if (!m_cameraShakeApplied || !SamePoint(current.position, m_cameraShaken.position) ||
             !SamePoint(current.angles, m_cameraShaken.angles))
        m_cameraBase = current;
    camera->SetPosition(m_cameraBase.position);
    camera->SetEulerAngles(m_cameraBase.angles.x, m_cameraBase.angles.y, m_cameraBase.angles.z);
    camera->ApplyScreenShake();
    m_cameraShaken = CameraPose{camera->GetCameraPosition(), camera->GetEulerAngles()};
    m_cameraShakeApplied = true;
}

} // namespace Kestrum
