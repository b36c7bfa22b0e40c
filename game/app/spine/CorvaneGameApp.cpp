/*
 * Builds the game around the engine, starts it and takes it down again. The constructor installs
 * the data registry, the hazard-damage queue and the game services. Initialize then registers
 * factories and events, starts effects, camera, saves, renderer and sound, waits for content and
 * starts the mission that the command line or front end calls for. Shutdown undoes this, and the
 * destructor repeats releases that may still be due. File-level globals hold the application and
 * two effect managers so that plain callbacks can reach them. The order inside Initialize matters,
 * since later steps read what earlier ones made.
 */
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/levelflow/CorvaneTallyServices.h"
#include "game/hud/TallyScreen.h"
#include "game/app/spine/CorvaneGameServices.h"

#include "game/app/spine/InputScript.h"
#include "game/characters/CharacterUpdateQueue.h"
#include "game/level/campfire/CampfireTrack.h"
#include "game/level/NutPickup.h"
#include "game/player/CorvaneMovementComponent.h"
#include "world/level/LevelInstance.h"

#include "core/content/ContentGroupTable.h"
#include "core/content/ContentLoadManager.h"
#include "core/events/GameEventManager.h"
#include "core/memory/MemoryManager.h"
#include "core/math/Vector2D.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/settings/NamedIniRegistry.h"
#include "core/text/FromString.h"
#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/input/GamePadDevice.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxControllerVibrationManager.h"
#include "fx/engine/FxManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/engine/FxSpawnData.h"
#include "fx/runtime/Preview.h"
#include "game/app/spine/CorvaneFxScreenShakeManager.h"
#include "game/app/levelflow/GameDataRegistry.h"
#include "game/app/spine/GameHelpers.h"
#include "game/ai/RobotBehaviors.h"
#include "game/ai/RoomBossComponents.h"
#include "game/ai/RoomBossCoordinator.h"
#include "game/hud/DamageNumbers.h"
#include "game/hud/HUD.h"
#include "game/hud/LeaderboardMenu.h"
#include "game/ui/GUIEvents.h"
#include "game/ui/GUIScreen_ButtonDialog.h"
#include "game/ui/GUIScreen_Confirmation.h"
#include "game/ui/GUIMovies.h"
#include "game/characters/AttachedObjects.h"
#include "game/level/CorvaneCamera.h"
#include "game/level/CorvaneKdTreeSceneManager.h"
#include "game/level/HazardComponent.h"
#include "game/level/LevelObjectFactory.h"
#include "game/level/SeatComponent.h"
#include "game/level/SpawnManager.h"
#include "game/level/TouchTriggerComponent.h"
#include "game/player/ComboInfo.h"
#include "game/player/Player.h"
#include "game/progress/AdventureList.h"
#include "game/progress/CorvaneStatsEnumerator.h"
#include "game/modes/ChangeLevelEventComponent.h"
#include "game/modes/GameMode.h"
#include "game/app/spine/CorvaneGameModeHost.h"
#include "game/robots/AerialPatrolRobot.h"
#include "game/robots/BrownTownRobot.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/StationaryRobot.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/GameSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/WorldWeaponComponent.h"
#include "online/NetworkManager.h"
#include "render/device/BaseGraphicsObject.h"
#include "render/device/RenderDevice.h"
#include "render/device/VertexFormat.h"
#include "render/draw/RenderPass.h"
#include "render/draw/Renderer.h"
#include "render/particles/ParticleRenderer.h"
#include "world/components/RPCName.h"
#include "world/physics/PhysXCollection.h"
#include "world/physics/PhysXManager.h"
#include "world/scene/kdTreeSceneManager.h"

#include <cstdio>
#include <limits>

namespace Kestrum {

namespace {

// The renderer path goes to the renderer as it stands, while the audio and levels names are turned
// into config file paths first. The levels name is a fallback for global settings that name no
// file.
const char* const RendererConfigPath = "Renderer\\Renderer.ini";
const char* const AudioSettingsPath = "audio.ini";
const char* const DefaultLevelsFile = "levels.ini";

// The application pointer is set by the constructor and cleared by the destructor. The two
// managers exist only between StartEffectManagers and EndEffectManagers and are null outside that
// span, so users must test them.
CorvaneGameApp* g_application = nullptr;
CorvaneFxScreenShakeManager* g_screenShakeManager = nullptr;
FxControllerVibrationManager* g_vibrationManager = nullptr;

// The root of the passes that draw the scene: the application's camera.
IPoseable* CreateSceneCameraRoot(const IniSection&, bool& owned)
{
    // The camera belongs to the application, so the pass is told that it does not own its root.
    // Without an application the root is null.
    owned = false;
    GameApp* const app = GameApp::GetInstance();
    return app ? app->GetCamera() : nullptr;
}

bool IsLevelBeingPlayedHere()
{
    // Handed to the level object factory as a plain function, which is why it goes through the
    // global and answers false when no application exists.
    return g_application && g_application->IsPlaying();
}

} // namespace

CorvaneFxScreenShakeManager* GetScreenShakeManager()
{
    return g_screenShakeManager;
}

FxControllerVibrationManager* GetVibrationManager()
{
    return g_vibrationManager;
}

// Told by the device, with its graphics objects, once it has been reset (at a new size after a window resize
// or a switch to or from full screen).
class CameraAspectOnReset : public BaseGraphicsObject {
public:
    // Holds the application by reference, so it must be gone before the application is. Both
    // Shutdown and the destructor reset it ahead of the effects and the game mode.
    explicit CameraAspectOnReset(CorvaneGameApp& application) : m_application(application) {}
    void OnResetDevice() override { m_application.UpdateCameraAspect(); }

private:
    CorvaneGameApp& m_application;
};

CorvaneGameApp::CorvaneGameApp(Engine& engine)
    : GameApp(engine)
    , m_levelSettings(std::make_unique<LevelSettings>())
{
    // The destructor takes these three steps back in reverse: the registry is destroyed, then the
    // content type is unregistered, then the hooks are removed.
    if (NamedIniRegistry* const registry = GetEngine().GetNamedIniRegistry())
        GameDataRegistry::InstallHooks(*registry);
    RegisterIniFileContentType();
    GameDataRegistry::Create();
    // The queue is a member, yet the engine and HazardDamageQueue both get its address. The
    // destructor has to clear both pointers before the member goes away.
    GetEngine().SetDeferredQueue(DeferredQueueSlot::HazardDamage, &m_hazardDamageQueue);
    m_hazardDamageQueue.SetApplier(HazardDamageQueue::Applier::FromFunction(&HazardComponent::ApplyQueuedDamage),
                                   HazardDamageQueue::StaleCheck::FromFunction(&HazardComponent::IsQueuedDamageStale));
    HazardDamageQueue::SetActive(&m_hazardDamageQueue);
    g_application = this;
    m_services = std::make_unique<CorvaneGameServices>(*this);
    GameServices::Set(&m_services->GetRegistry());
}

CorvaneGameApp::~CorvaneGameApp()
{
    // The global and the services registry are cleared only if they still belong to this instance,
    // so destroying one application leaves another's registration alone.
    if (g_application == this) {
        g_application = nullptr;
        GameServices::Set(nullptr);
    }
    GameSettings::Destroy();
    EndOnlineGameServices();
    EndPlatformServices();
    // After a normal Shutdown these are already released and the calls find nothing to do:
    // resetting an empty pointer and deleting null have no effect, and EndEffects returns without
    // a manager. They do real work when Shutdown did not run.
    m_cameraAspectOnReset.reset();
    EndEffectManagers();
    EndEffects();
    delete m_gameMode;
    m_gameMode = nullptr;
    // The host is cleared before the object behind it is freed, and only when it is this
    // application's own, so no dangling host stays behind.
    if (m_gameModeHost && GameMode::GetHost() == m_gameModeHost.get())
        GameMode::SetHost(nullptr);
    m_gameModeHost.reset();
    GetEngine().SetDeferredQueue(DeferredQueueSlot::HazardDamage, nullptr);
    if (HazardDamageQueue::GetActive() == &m_hazardDamageQueue)
        HazardDamageQueue::SetActive(nullptr);
    GameDataRegistry::Destroy();
    UnregisterIniFileContentType();
    if (NamedIniRegistry* const registry = GetEngine().GetNamedIniRegistry())
        GameDataRegistry::RemoveHooks(*registry);
}

CorvaneGameApp* CorvaneGameApp::GetInstance()
{
    return g_application;
}

bool CorvaneGameApp::IsAuthority()
{
    return GameServices::IsAuthority();
}

std::uint32_t CorvaneGameApp::GetConnectionCount()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    // No network manager counts as no connections.
    return network ? network->GetConnectionCount() : 0u;
}

void CorvaneGameApp::FailStartUp(const char* const message)
{
    std::fprintf(stderr, "Corvane: %s\n", message);
    // This sets a flag and asks the game to quit, but it does not leave the caller. Start-up code
    // has to return by itself after calling it.
    m_startUpFailed = true;
    Quit();
}

// Runs the whole start-up on the calling thread. Two failures end it early, the remote-call names
// and the levels file. Both go through FailStartUp and leave m_initialized unset, and Shutdown has
// to cope with members that were not created by then.
void CorvaneGameApp::Initialize()
{
    ReadFrameLimit();
    if (!InitializeRPCNames()) {
        FailStartUp("the remote-call names could not be registered");
        return;
    }
    RegisterContentGroups();
    RegisterOnlineEvents();
    StartPlatformServices();
    RegisterRobotFactories();
    // The robot, movement and level object factories are registered before StartMission below, so
    // they are in place when a level asks for its objects.
    LevelInstance::SetMovementComponentFactory(&CorvaneMovementComponent::Create);
    // The level object factory's rows; the room-boss fight's coordinator and parts network themselves.
    RegisterLevelObjectTypes(&IsLevelBeingPlayedHere,
                             {{String("RoomBoss"), &RoomBossCoordinator::CreateForLevelObject, JoinsAsFurtherComponent},
                              {String("ChangeLevelEvent"), &ChangeLevelEventComponent::CreateForLevelObject,
                               JoinsAsFurtherComponent},
                              {String("RoomBossTurret"), &RoomBossBaseComponent::CreateTurretForLevelObject,
                               ComponentTypes::Game},
                              {String("RoomBossOverlord"), &RoomBossBaseComponent::CreateOverlordForLevelObject,
                               ComponentTypes::Game}});
    // An empty "inputscript" argument is treated like a missing one. The script has to be active
    // before the mission is chosen further down, because that choice reads it.
    String inputScript;
    if (GetEngine().GetCommandLineArgument(String("inputscript"), inputScript) && !inputScript.IsEmpty())
        InputScript::StartActive(inputScript);
    // A missing "show" argument clears the pending flow, so nothing left in the string can start
    // one.
    if (!GetEngine().GetCommandLineArgument(String("show"), m_pendingShowFlow))
        m_pendingShowFlow.Clear();
    // The preview needs the effects manager that StartEffects makes, and it returns quietly
    // without one.
    StartEffects();
    StartEffectPreview();
    StartEffectManagers();
    RegisterScreens();
    m_spawnManager = std::make_unique<SpawnManager>();
    m_spawnManager->SetInitialized();
    m_adventureList = std::make_unique<AdventureList>();
    // Nothing is presented before a scene has been drawn.
    if (RenderDevice* const device = GetEngine().GetRenderDevice()) {
        CreateStandardVertexFormats(*device);
        device->ClearPendingPresent();
    }
    CreateCamera();
    StartPlayerServices();
    LoadGameSettings();
    ChangeLevelEventComponent::LoadSafetyDelay(FilePath::CreateConfigFilePath(String("globals.ini")));
    // The cast relies on CreateCamera above having installed a CorvaneCamera. The projection is
    // applied only now because it uses the camera settings that LoadGameSettings has just read.
    if (auto* const camera = static_cast<CorvaneCamera*>(GetCamera())) {
        const RenderDevice* const device = GetEngine().GetRenderDevice();
        const Viewport* const viewport = device ? &device->GetBackBufferViewport() : nullptr;
        // A zero height would make the width-to-height ratio meaningless, so without a usable
        // viewport the camera gets a 4 by 3 shape instead.
        if (viewport && viewport->height > 0)
            camera->ApplyProjectionSettings(&m_levelSettings->GetCameraSettings(),
                                            static_cast<float>(viewport->width), static_cast<float>(viewport->height));
        else
            camera->ApplyProjectionSettings(&m_levelSettings->GetCameraSettings(), 4.0f, 3.0f);
    }
    // The manager was enabled before the settings were read, so the player's vibration setting can
    // take effect only here, by switching it off again.
    if (g_vibrationManager && !m_levelSettings->IsControllerVibrationEnabled())
        g_vibrationManager->Disable();
    GetEngine().SetSceneManager(new (MemoryBudgets::Game) CorvaneKdTreeSceneManager(&GetEngine()));
    AddPrimaryLocalUser();
    StartUserSaves(GetFirstSignedInUser());
    ConfigureRenderer();
    LoadAudioSettings();
    ShowSplashScreen();
    StartLoadingScreenClock();
    LoadMetaGUIMovies();
    LoadPersistentGUIMovies();
    // Start-up waits here until the content manager is idle. The loading screen is pumped on each
    // round because the normal frame loop is not running yet to do it.
    if (ContentLoadManager* const content = GetEngine().GetContentLoadManager()) {
        while (!content->IsIdle()) {
            content->Pump();
            PumpLoadingScreen();
        }
    }
    PumpLoadingScreen();
    m_spawnManager->SetLiveRobotCap(m_levelSettings->GetGlobalRobotCountHardCap());
    // LoadLevelsFile has already reported the problem and asked to quit; what remains is to stop
    // the loading clock started above.
    if (!LoadLevelsFile()) {
        StopLoadingScreenClock();
        return;
    }
    m_ownHUD = std::make_unique<HUD>();
    // A HUD that was set earlier is kept, and the application's own one is only the fallback.
    // Shutdown makes the same distinction before it frees m_ownHUD.
    if (!m_hud)
        m_hud = m_ownHUD.get();
    CreateDamageNumbers();
    PumpLoadingScreen();
    // The branches below are tried in order and the first match wins: joining, the lobby, a
    // scripted mission, the front end, then a pending mission. With both "Join" and "lobby" given,
    // for example, the game joins. Missions are started only by the side with authority.
    String joinText;
    const bool authority = IsAuthority();
    if (GetEngine().GetCommandLineArgument(String("Join"), joinText)) {
        // The engine's command-line network game joins the host; the host announces the mission.
        EndSplashScreens(false);
    } else if (GetEngine().HasCommandLineArgument(String("lobby")) && authority) {
        // "-lobby" waits in the lobby over the van, whose players come once the lobby starts the game.
        EndSplashScreens(false);
        StartMission(GetVanMissionKey());
    } else if (const InputScript* const script = InputScript::GetActive();
               script && !script->GetMissionAdventure().IsEmpty() && !script->WaitsForOthers() && authority) {
        // A scripted run plays the mission its script was written for; one waiting for other players lets the
        // session bring them there.
        const MissionKey key = MissionKey::FromNetworkText(script->GetMissionAdventure(), script->GetMissionIndex());
        EndSplashScreens(false);
        // A script whose adventure and index give no set key plays the van instead.
        StartMission(key.IsSet() ? key : GetVanMissionKey());
    } else if (!m_adventureList->GetPendingMissionKey().IsSet() && authority) {
        // The van loads behind the title screen, its players held until the menus start the game.
        DecideFrontEndStart();
        // The start is decided first, while the splash is still up. Unlike the other branches,
        // this one does not end the splash screens.
        StartMission(GetVanMissionKey());
    } else if (m_adventureList->GetPendingMissionKey().IsSet()) {
        EndSplashScreens(false);
        // A client with a pending mission ends its splash screens too, but leaves starting the
        // mission to the host.
        if (authority)
            StartMission(m_adventureList->GetPendingMissionKey());
    }
    // Any earlier mode is freed before the new one replaces it. The host object is created after
    // the mode and registered with GameMode as a raw pointer, which Shutdown and the destructor
    // clear before freeing it.
    delete m_gameMode;
    m_gameMode = GameMode::Create(GameMode::Kind::Traversal);
    m_gameMode->LoadTables(nullptr);
    m_gameModeHost = std::make_unique<CorvaneGameModeHost>(*this);
    GameMode::SetHost(m_gameModeHost.get());
    RegisterGameEvents();
    StartOnlineGameServices();
    StopLoadingScreenClock();
    // Reached only when both early returns were passed, so the flag means that start-up ran to its
    // end.
    m_initialized = true;
    // Without a splash movie nothing will say it is done: start-up's end does.
    if (!m_splashDone && !(GetSplashScreen() && GetSplashScreen()->GetMovie()))
        OnSplashScreenDone();
}

void CorvaneGameApp::LoadGameSettings()
{
    // The options' defaults come from "GlobalSettings"; the user's settings save follows.
    GameSettings::Create();
    // Fills the LevelSettings object made in the constructor, so pointers to it handed out
    // earlier, such as the screen-shake manager's, see the loaded values.
    const LevelSettings::LoadCounts counts = m_levelSettings->LoadAll();
    // The nut tables must be built before ReleaseNutParameters, which gives up the parameters they
    // are built from.
    NutPickup::LoadNutTables(*m_levelSettings);
    m_levelSettings->ReleaseNutParameters();
    // A cap below 2 asks for no updates at all; the queues hold it to one a frame.
    SetCharacterUpdatesPerFrame(m_levelSettings->GetCharacterUpdatesPerFrame());
    LogRobotHealth(*m_levelSettings);
    std::fprintf(stderr,
                 "Corvane: %u settings records loaded (1 camera, 1 player, %u projectiles, %u robot types with %u "
                 "robot-kind records, %u ammo pickup types), %u player levels\n",
                 counts.GetRecordCount(), counts.projectiles, counts.robotTypes, counts.robotKindRecords,
                 counts.ammoPickupTypes, counts.playerLevels);
    if (m_levelSettings->IsPhysicsLoaded())
        return;
    // The game keeps a physics scene of the default settings until its levels bring their own.
    std::fprintf(stderr, "Corvane: \"globals.ini\" has no physics settings; the defaults apply\n");
    // Marks the defaults as loaded, so later checks of the flag treat them like settings from a
    // file.
    m_levelSettings->GetPhysicsSettings().physicsLoaded = true;
}

bool CorvaneGameApp::LoadLevelsFile()
{
    // The settings read the levels file (its level table); the adventures come from their own tables.
    FilePath path = m_levelSettings->GetLevelsFile();
    if (!path.IsValid()) {
        // Global settings that name no levels file leave it to the default name.
        path = FilePath::CreateConfigFilePath(String(DefaultLevelsFile));
        m_levelSettings->LoadLevels(path);
    }
    // The first fault found is the one reported: a file that could not be read is not also blamed
    // for its missing section. A null result means that the file was read and has the section.
    const char* const problem = !m_levelSettings->WasLevelsFileRead() ? "could not be read"
                                : !m_levelSettings->HasLevelsSection() ? "has no \"Levels\" section"
                                                                       : nullptr;
    if (problem) {
        String message;
        message.Printf("the levels file \"%s\" %s; the game cannot start", path.GetAbsoluteFilename().CStr(), problem);
        FailStartUp(message.CStr());
        return false;
    }
    // The adventure list gets the level files before it loads its own tables. The callback passed
    // to Load pumps the loading screen, so the picture is kept up during a long read.
    m_adventureList->SetLevels(m_levelSettings->GetLevelFiles());
    const bool listed = m_adventureList->Load([this] { PumpLoadingScreen(); });
    std::fprintf(stderr, "Adventures: %u adventures with %u missions, %u quick-match lists%s\n",
                 m_adventureList->GetAdventures().GetSize(), m_adventureList->GetMissionCount(),
                 m_adventureList->GetQuickmatchMissionLists().GetSize(),
                 listed ? "" : " (the \"Adventures\" folder could not be listed)");
    // A folder that could not be listed is only noted in the log. Start-up stops for a bad levels
    // file, not for missing adventures.
    return true;
}

void CorvaneGameApp::OnSessionIsFull()
{
    // Event callbacks are plain functions without an object, so this one finds the application
    // through the global and does nothing once that is cleared.
    if (CorvaneGameApp* const application = GetInstance())
        application->ReturnToTitleScreen(HString("could_not_connect_message"));
}

void CorvaneGameApp::OnKicked()
{
    ShowModalDialogBox(HString("lobby_kick_message"));
}

namespace {

// The game information's "Online.ReceivedLevelName": the host's mission for this client.
void OnHostLevelName(const HString name, const std::int32_t missionIndex)
{
    // The event carries the name as an HString, and the application takes a String.
    if (CorvaneGameApp* const application = CorvaneGameApp::GetInstance())
        application->OnReceivedLevelName(String(name.CStr()), missionIndex);
}

// Shared by registration and removal, so both look for the same event.
constexpr const char* ReceivedLevelNameEventName = "Online.ReceivedLevelName";

} // namespace

// The online events the game answers; the network layer triggers them by name. Each is registered here unless
// the network layer registered it first.
void CorvaneGameApp::RegisterOnlineEvents()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    // The callbacks are added after this loop, when both names are sure to have been offered for
    // registration. A name that is already there is not registered twice.
    for (const char* const name : {NetworkManager::SessionIsFullEventName, "Online.Kicked"}) {
        if (!events->IsEventNameRegistered(String(name)))
            events->RegisterEvent(String(name));
    }
    events->AddCallback(String(NetworkManager::SessionIsFullEventName), &OnSessionIsFull);
    events->AddCallback(String("Online.Kicked"), &OnKicked);
    // A negative number means that the event is not known yet. It is then registered with the
    // argument types HString and int32, which match the parameters of OnHostLevelName.
    std::int32_t levelName = events->FindEvent(String(ReceivedLevelNameEventName));
    if (levelName < 0)
        levelName = events->RegisterTypedEvent<HString, std::int32_t>(String(ReceivedLevelNameEventName));
    events->AddFunctionCallback(levelName, &OnHostLevelName);
}

void CorvaneGameApp::RemoveOnlineEvents()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    // Only the callbacks are taken off; the event names stay registered. An event that is not
    // found gives a negative number and is skipped, so this is harmless after a start-up that
    // failed before RegisterOnlineEvents.
    const std::int32_t full = events->FindEvent(String(NetworkManager::SessionIsFullEventName));
    if (full >= 0)
        events->RemoveFunctionCallback(full, &OnSessionIsFull);
    const std::int32_t kicked = events->FindEvent(String("Online.Kicked"));
    if (kicked >= 0)
        events->RemoveFunctionCallback(kicked, &OnKicked);
    const std::int32_t levelName = events->FindEvent(String(ReceivedLevelNameEventName));
    if (levelName >= 0)
        events->RemoveFunctionCallback(levelName, &OnHostLevelName);
}

// The level's named events, each registered unless another part of the game registered it first.
void CorvaneGameApp::RegisterGameEvents()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    // This event passes one pointer argument, while those in the loop below carry none.
    if (!events->IsEventNameRegistered(String("PlayerInteractEvent")))
        events->RegisterEvent(String("PlayerInteractEvent"), 1, EventArgumentCode<void*>);
    // Each round overwrites m_playerCountEvent, so it ends up with the number of the last name.
    // "PlayerCountForGameplayInitializationUpdated" must therefore stay at the end of the list.
    for (const char* const name : {"OnLevelStarted", "OnLevelCompleted", "OnAllLootCollected", "OnDrillerRetract",
                                   "OnDrillerEmerge", "PlayerCountForGameplayInitializationUpdated"}) {
        if (!events->IsEventNameRegistered(String(name)))
            m_playerCountEvent = events->RegisterEvent(String(name));
        else
            m_playerCountEvent = events->FindEvent(String(name));
    }
}

const LevelPhysicsSettings& CorvaneGameApp::GetLevelPhysicsSettings() const
{
    return m_levelSettings->GetPhysicsSettings();
}

namespace {

// A robot of the class with the behaviour its settings name (none for an empty or unknown name).
template <typename RobotClass, bool WithBehavior = true>
Robot* CreateRobot(const Vector3D& position, const RobotSettings& settings, const String& typeName)
{
    (void)position;
    // The position is part of the factory's signature and is not used here;
    // CreateAerialPatrolRobot makes use of it afterwards. Settings and type name are set before
    // the behaviour is made, because the behaviour is given the robot and may read them.
    Robot* const robot = new (MemoryBudgets::Game) RobotClass();
    robot->SetSettings(&settings);
    robot->SetRobotTypeName(typeName);
    if (WithBehavior && !settings.behavior.IsEmpty())
        robot->SetBehavior(RobotBehaviorFactory::GetInstance().Create(HString(settings.behavior), *robot));
    return robot;
}

// The flyer's patrol behaviour hovers at, and patrols around, where it was made.
Robot* CreateAerialPatrolRobot(const Vector3D& position, const RobotSettings& settings, const String& typeName)
{
    Robot* const robot = CreateRobot<AerialPatrolRobot>(position, settings, typeName);
    RobotBehavior* const behavior = robot->GetBehavior();
    // The settings may name no behaviour, which leaves a null pointer, or a different one. Only
    // the aerial patrol type takes the home position.
    if (behavior && behavior->GetTypeCode() == RobotBehaviorType_AerialPatrol)
        behavior->SetHomePosition(position);
    return robot;
}

template <typename Behavior>
RobotBehavior* CreateBehavior(Robot& robot)
{
    return new (MemoryBudgets::Game) Behavior(robot);
}

} // namespace

// The robot classes and behaviours the level data names.
void CorvaneGameApp::RegisterRobotFactories()
{
    // The strings are the keys that level data and robot settings use, so renaming one breaks the
    // data that names it. They need not match the class: "Patrol" makes a
    // RobotBehaviorAerialPatrol and "Pouncer" a RobotBehaviorPouncerChopper. Shutdown clears both
    // factories again.
    RobotFactory& robots = RobotFactory::GetInstance();
    robots.Register(HString("AerialPatrolRobot"), &CreateAerialPatrolRobot);
    robots.Register(HString("GroundRobot"), &CreateRobot<GroundRobot>);
    robots.Register(HString("StationaryRobot"), &CreateRobot<StationaryRobot>);
    // Made with WithBehavior false, so a behaviour named in this robot's settings is not created.
    robots.Register(HString("BrownTown"), &CreateRobot<BrownTownRobot, false>);
    RegisterRobotBehaviorCreator(HString("Blimp"), &CreateBehavior<RobotBehaviorBlimp>);
    RegisterRobotBehaviorCreator(HString("Charger"), &CreateBehavior<RobotBehaviorCharger>);
    RegisterRobotBehaviorCreator(HString("Patrol"), &CreateBehavior<RobotBehaviorAerialPatrol>);
    RegisterRobotBehaviorCreator(HString("Shooter"), &CreateBehavior<RobotBehaviorShooter>);
    RegisterRobotBehaviorCreator(HString("Suppressor"), &CreateBehavior<RobotBehaviorSuppressor>);
    RegisterRobotBehaviorCreator(HString("Fatboy"), &CreateBehavior<RobotBehaviorFatboy>);
    RegisterRobotBehaviorCreator(HString("SuicideChopper"), &CreateBehavior<RobotBehaviorSuicideChopper>);
    RegisterRobotBehaviorCreator(HString("Pouncer"), &CreateBehavior<RobotBehaviorPouncerChopper>);
    RegisterRobotBehaviorCreator(HString("Gorilla"), &CreateBehavior<RobotBehaviorGorilla>);
    RegisterRobotBehaviorCreator(HString("SixPack"), &CreateBehavior<RobotBehaviorSixPack>);
    RegisterRobotBehaviorCreator(HString("Turret"), &CreateBehavior<RobotBehaviorTurret>);
    RegisterRobotBehaviorCreator(HString("Driller"), &CreateBehavior<RobotBehaviorDriller>);
    RegisterRobotBehaviorCreator(HString("Overlord"), &CreateBehavior<RobotBehaviorOverlord>);
}

Object* CorvaneGameApp::CreateCharacterObject(const FilePath& mesh, const CharacterControllerDesc& controller,
                                              const Vector3D& position, const std::uint16_t controllerValue)
{
    // Gives null when there is no scene, the mesh path is not valid or the spawn fails, so callers
    // have to test the result.
    SceneManager* const scene = GetEngine().GetSceneManager();
    ObjectHandle made;
    if (!scene || !mesh.IsValid() || !scene->SpawnController(made, mesh, position, controller, controllerValue))
        return nullptr;
    return made.GetPtr();
}

// The game's content groups, each a bit of the content manager's group mask.
void CorvaneGameApp::RegisterContentGroups()
{
    ContentGroupTable& groups = GetContentGroupTable();
    for (const char* const name : {"PersistentGameContent", "Tutorial", "EndGameGui", "Splasher", "LoadingScreen_farm",
                                   "LoadingScreen_cliffs", "LoadingScreen_oilfields", "LoadingScreen_workercity",
                                   "LoadingScreen_factory"}) {
        // A mask of 0 means that the name has no bit yet. Checking first keeps a group that is
        // already registered on its present bit.
        if (groups.GetContentGroupMask(HString(name)) == 0)
            groups.RegisterContentGroup(HString(name));
    }
}

// The application's own screen types, then the menus' and their GUI events. The loading screens stay plain
// screens while the level's first frame of play runs under them: a modal one would silence that frame's input.
void CorvaneGameApp::RegisterScreens()
{
    // Only the application's own types depend on the GUI manager being there; the menus'
    // registration after this block is called in either case.
    if (GUIManager* const gui = GUIManager::GetInstance()) {
        gui->RegisterScreen(String("Confirmation"), &CreateConfirmationScreen);
        gui->RegisterScreen(String("ButtonDialog"), &CreateButtonDialogScreen);
        gui->RegisterScreen(String("HUD"), &CreatePlainGUIScreen);
        for (const char* const name : {"LoadingScreen", "LoadingScreen_farm", "LoadingScreen_cliffs",
                                       "LoadingScreen_oilfields", "LoadingScreen_workercity", "LoadingScreen_factory"})
            gui->RegisterScreen(String(name), &CreatePlainGUIScreen);
        gui->RegisterScreen(String("FxGUIScreenNonModal"), &CreatePlainGUIScreen);
        gui->RegisterScreen(String("FxGUIScreenModal"), &CreatePlainModalScreen);
    }
    RegisterGUIScreensAndEvents(GetSplashScreenName());
}

void CorvaneGameApp::CreateCamera()
{
    auto* const camera = new (MemoryBudgets::Game) CorvaneCamera();
    // The camera has to be installed before UpdateCameraAspect, which fetches it through
    // GetCamera.
    SetCamera(camera);
    camera->AttachNetwork(NetworkManager::GetInstance());
    UpdateCameraAspect();
    // Made once, so a second call to CreateCamera does not add another listener for device resets.
    if (!m_cameraAspectOnReset)
        m_cameraAspectOnReset = std::make_unique<CameraAspectOnReset>(*this);
}

void CorvaneGameApp::UpdateCameraAspect()
{
    // A device reset can arrive while no camera is set, and a camera without perspective has no
    // aspect to correct. In both cases nothing changes.
    Camera* const camera = GetCamera();
    if (!camera || !camera->IsPerspective())
        return;
    const RenderDevice* const device = GetEngine().GetRenderDevice();
    const Viewport* const viewport = device ? &device->GetBackBufferViewport() : nullptr;
    // A back buffer of 1280 by 720 gives about 1.78. Without a device, or with a height of 0, the
    // ratio is 4/3, which avoids dividing by zero. Field of view and clip planes are passed back
    // unchanged.
    const float aspect = viewport && viewport->height > 0
                             ? static_cast<float>(viewport->width) / static_cast<float>(viewport->height)
                             : 4.0f / 3.0f;
    camera->SetPerspective(camera->GetFieldOfView(), aspect, camera->GetNearPlane(), camera->GetFarPlane());
}

// The scene camera's pass root and the start-up render configuration: "DefaultConfig", or the one the
// command line names with "-renderer_config=".
void CorvaneGameApp::ConfigureRenderer()
{
    // The root type is registered before the configuration is read, so passes that name
    // "SceneCamera" can find it.
    Renderer::RegisterPassRootType(HString("SceneCamera"), &CreateSceneCameraRoot);
    String section("DefaultConfig");
    String argument;
    if (GetEngine().GetCommandLineArgument(String("renderer_config"), argument) && !argument.IsEmpty())
        section = argument;
    ConfigureRenderer(section);
}

void CorvaneGameApp::ConfigureRenderer(const String& section)
{
    Renderer* const renderer = GetEngine().GetRenderer();
    if (!renderer)
        return;
    renderer->Configure(String(RendererConfigPath), section);
    // The name is recorded even when the configuration gives no passes, so it tells what was asked
    // for and not what loaded.
    m_rendererConfig = section;
    if (renderer->GetPassCount() == 0)
        std::fprintf(stderr, "Corvane: the render configuration \"%s\" did not load\n", section.CStr());
    // An invalid pass is reported but left in place, and the others still draw. With no passes at
    // all the loop is skipped, and the message above is the only one.
    for (std::uint32_t index = 0; index < renderer->GetPassCount(); ++index) {
        if (!renderer->GetPass(index)->IsValid())
            std::fprintf(stderr, "Corvane: render pass %u of \"%s\" is invalid and draws nothing\n", index, section.CStr());
    }
}

// "audio.ini"'s section "Audio" over the defaults, the command line's "MasterSoundVolume" over that; a
// missing or unreadable value takes its default.
void CorvaneGameApp::LoadAudioSettings()
{
    float masterVolume = 1.0f;
    float doppler = 1.0f;
    float rollOff = 1.0f;
    // The widest range a float can hold, so the listener distance is in effect unlimited unless
    // the file narrows it.
    Vector2D listenerRange(-std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    IniFile audio;
    if (audio.Load(FilePath::CreateConfigFilePath(String(AudioSettingsPath)), false, true)) {
        if (const IniSection* const section = audio.GetSection(String("Audio"))) {
            // The value is set again after a failed read, so a partly written result cannot remain
            // in use.
            if (!section->GetValue(String("MasterSoundVolume"), masterVolume))
                masterVolume = 1.0f;
            if (!section->GetValue(String("DopplerShiftScale"), doppler))
                doppler = 1.0f;
            if (!section->GetValue(String("RolloffScale"), rollOff))
                rollOff = 1.0f;
            section->GetValue(String("MinMaxListenerDistances"), listenerRange);
            GetValue(*section, String("MenuMusicSoundEvent"), m_menuMusicRef);
            GetValue(*section, String("TallyScreenMusic"), m_tallyMusicRef);
        }
    } else {
        std::fprintf(stderr, "Corvane: \"%s\" could not be read; the sound keeps its defaults\n", AudioSettingsPath);
    }
    String argument;
    // A command-line volume that cannot be parsed gives 1.0, not the file's value: with 0.5 in the
    // file and "loud" as the argument, the volume is 1.0.
    if (GetEngine().GetCommandLineArgument(String("MasterSoundVolume"), argument) && !FromString(argument, masterVolume))
        masterVolume = 1.0f;
    // Kept before the sound manager is tested, so the chosen volume is known even when there is no
    // sound.
    m_masterVolume = masterVolume;
    SoundManager* const sound = GetEngine().GetSoundManager();
    if (!sound)
        return;
    sound->SetMasterVolume(masterVolume);
    sound->Set3DSettings(doppler, 100.0f, rollOff);
    sound->SetListenerDistanceLimits(listenerRange.x, listenerRange.y);
}

void CorvaneGameApp::StartEffectManagers()
{
    // The manager keeps a raw pointer to the level settings, so it must be deleted before they
    // are. They are not loaded yet at this point, which does no harm because the shake distance is
    // read at each shake. The null test lets a repeated call keep the present manager.
    if (!g_screenShakeManager) {
        g_screenShakeManager = new (MemoryBudgets::Input) CorvaneFxScreenShakeManager(m_levelSettings.get());
        g_screenShakeManager->Enable();
    }
    if (!g_vibrationManager) {
        g_vibrationManager = new (MemoryBudgets::Input) FxControllerVibrationManager();
        g_vibrationManager->Enable();
    }
    XInputDevice::SetLocalPlayerQuery(&FxControllerVibrationManager::IsLocalPlayer);
}

void CorvaneGameApp::EndEffectManagers()
{
    // The input device's query is taken away first, so it cannot call into the vibration code
    // during the teardown.
    XInputDevice::SetLocalPlayerQuery(nullptr);
    // Setting the pointer to null after the delete makes GetVibrationManager answer null and lets
    // the second call, from the destructor, pass over it.
    if (g_vibrationManager) {
        g_vibrationManager->Disable();
        delete g_vibrationManager;
        g_vibrationManager = nullptr;
    }
    if (g_screenShakeManager) {
        g_screenShakeManager->Disable();
        delete g_screenShakeManager;
        g_screenShakeManager = nullptr;
    }
}

void CorvaneGameApp::StartEffects()
{
    m_fxManager = std::make_unique<FxManager>(GetEngine().GetRenderDevice());
    m_fxManager->Initialize();
    RegisterCampfireFxFactories(*m_fxManager);
    // Effects requested through StartEffect reach the manager by way of this function; until it is
    // set, StartEffect answers false.
    SetSpawnFxFunction(&SpawnThroughFxManager);
    // Attached-light records make their lights from level data in the owner's scene and play their effect.
    AttachedLightSettings::SetObjectFunctions(&CreateAttachedObjects, &DestroyAttachedObject);
    // The manager is looked up at each call and not captured, so a light that asks when none
    // exists gets false instead of a dangling pointer.
    AttachedLightSettings::SetSpawnFxOnObjectFunction([](const FxReference& reference, Object& object) {
        FxManager* const manager = FxManager::GetInstance();
        return manager && manager->SpawnFxOnObject(reference, &object);
    });
    Renderer* const renderer = GetEngine().GetRenderer();
    // A missing renderer or a particle renderer of another type gives null, and the particles are
    // then not connected. EndEffects has to undo this link, since it points into the effects
    // manager.
    if (auto* const particles = renderer ? dynamic_cast<ParticleRenderer*>(renderer->GetParticleRenderer()) : nullptr)
        particles->SetParticleSystem(&m_fxManager->GetParticleSystem());
}

void CorvaneGameApp::StartEffectPreview()
{
    String argument;
    if (!m_fxManager || !GetEngine().GetCommandLineArgument(String("fxpreview"), argument))
        return;
    // An argument without a value keeps this default port.
    std::uint32_t port = Lumora::DefaultPreviewPort;
    // The upper bound matters because the port is cast to 16 bits below: 70000 would turn into
    // 4464. Port 0 is allowed and lets the system choose, which the log message then says.
    if (!argument.IsEmpty() && (!FromString(argument, port) || port > 0xFFFFu)) {
        std::fprintf(stderr, "Corvane: effects preview not started: \"%s\" is no port\n", argument.CStr());
        return;
    }
    if (!m_fxManager->StartPreview(GetEngine().GetSceneManager(), static_cast<std::uint16_t>(port)))
        std::fprintf(stderr, "Corvane: effects preview did not start\n");
    else if (port == 0)
        std::fprintf(stderr, "Corvane: effects preview started on 127.0.0.1, on a port the system chooses\n");
    else
        std::fprintf(stderr, "Corvane: effects preview started on 127.0.0.1 port %u\n", port);
}

bool CorvaneGameApp::SpawnThroughFxManager(const FxReference& reference, FxParticleComponent* const component,
                                           const Quaternion& rotation, const Vector3D& position, const String& bone,
                                           const std::uint32_t player)
{
    return SpawnEffectThroughFxManager(reference, component, rotation, position, bone, player);
}

void CorvaneGameApp::EndEffects()
{
    // Makes a second call harmless, as when the destructor follows Shutdown.
    if (!m_fxManager)
        return;
    AttachedLightSettings::SetObjectFunctions(nullptr, nullptr);
    AttachedLightSettings::SetSpawnFxOnObjectFunction(nullptr);
    // The light hooks above and this particle link lead to the effects manager, so they are undone
    // before it is shut down and freed.
    if (Renderer* const renderer = Renderer::GetCurrent()) {
        if (auto* const particles = dynamic_cast<ParticleRenderer*>(renderer->GetParticleRenderer()))
            particles->SetParticleSystem(nullptr);
    }
    // From here on StartEffect answers false instead of calling into a manager that is going away.
    m_spawnFx = nullptr;
    m_fxManager->Shutdown();
    m_fxManager.reset();
}

bool CorvaneGameApp::StartEffect(const EffectSettings& settings, FxParticleComponent* const component,
                                 const std::uint32_t player)
{
    // False covers both a settings record without a valid effect and a time when the effects are
    // not running.
    if (!settings.effect.IsValid() || !m_spawnFx)
        return false;
    return m_spawnFx(settings.effect, component, settings.rotationOffset, settings.positionOffset, settings.bone,
                     player);
}

void CorvaneGameApp::AddPrimaryLocalUser()
{
    // User 0 asks for a player slot; the session retries each tick until its record exists and the host
    // answers. The flag keeps user 0 a player while no session is active (offline).
    if (SessionInterface* const session = GetEngine().GetSession()) {
        session->SetLocalPlayerUser(0, true);
        session->JoinGame(0);
    }
}

void CorvaneGameApp::HideHUD(const float fadeSeconds, const bool centreOnly)
{
    // Without a HUD the request is dropped and not remembered, so one set later does not start out
    // hidden because of it.
    if (m_hud)
        m_hud->SetHidden(true, fadeSeconds, centreOnly);
}

void CorvaneGameApp::ShowHUD(const float fadeSeconds, const bool centreOnly)
{
    if (m_hud)
        m_hud->SetHidden(false, fadeSeconds, centreOnly);
}

void CorvaneGameApp::ReadFrameLimit()
{
    // The limit starts as none, and is set to none again after a failed parse, so an unreadable
    // "frames" argument cannot leave a stray number behind.
    m_frameLimit = NoFrameLimit;
    String frames;
    if (GetEngine().GetCommandLineArgument(String("frames"), frames) && !FromString(frames, m_frameLimit))
        m_frameLimit = NoFrameLimit;
}

// In the reverse order of start-up: the level and its content, the game mode, the managers, the effects.
void CorvaneGameApp::Shutdown()
{
    // Also has to work after a start-up that ended early, which is why the members made late in
    // Initialize are tested for null before they are used.
    InputScript::StopActive();
    ShutDownHoldingScreens();
    EndOnlineGameServices();
    m_cameraAspectOnReset.reset();
    if (m_sceneTickCount > 0)
        std::fprintf(stderr, "Corvane: scene ticked in %u frames\n", m_sceneTickCount);
    // Three tests, because a level may be active, have a mission set without being active yet, or
    // be somewhere between states. Any of these needs EndLevel while the managers it may use still
    // exist.
    if (IsLevelActive() || m_currentMission.IsSet() || GetLevelState() != LevelState::Idle)
        EndLevel(false, false);
    if (m_fxManager)
        m_fxManager->StopPreview();
    // Queued damage is thrown away before the scene is cleared, so no entry waits for an object
    // that is about to go.
    m_hazardDamageQueue.Clear();
    if (SceneManager* const scene = GetEngine().GetSceneManager())
        scene->ClearScene();
    // The physics scene is destroyed only after the world's objects have been cleared out of the
    // scene above it.
    if (PhysXManager* const physics = GetEngine().GetPhysicsManager())
        physics->DestroyScene();
    Player::DestroyAll();
    RemoveOnlineEvents();
    UnregisterGUIEvents();
    CloseTallyScreen();
    CloseLeaderboardMenu();
    EndPlatformServices();
    RobotBehaviorFactory::GetInstance().Clear();
    RobotFactory::GetInstance().Clear();
    // m_hud may point at the HUD that is freed next, so it is cleared first; a HUD from elsewhere
    // keeps its pointer.
    if (m_hud == m_ownHUD.get())
        m_hud = nullptr;
    m_ownHUD.reset();
    DestroyDamageNumbers();
    delete m_gameMode;
    m_gameMode = nullptr;
    // As in the destructor, the host pointer is cleared before its object is freed. If neither
    // exists, both sides are null and setting null again changes nothing.
    if (GameMode::GetHost() == m_gameModeHost.get())
        GameMode::SetHost(nullptr);
    m_gameModeHost.reset();
    if (m_adventureList)
        m_adventureList->Clear();
    m_adventureList.reset();
    if (m_spawnManager)
        m_spawnManager->Shutdown();
    m_spawnManager.reset();
    // Unlike the adventure list and spawn manager, these two handle a missing manager themselves,
    // so they can be called without a test here and once more from the destructor.
    EndEffectManagers();
    EndEffects();
    EndPlayerServices();
    // The base class goes last, after the game's own parts that were built on it.
    GameApp::Shutdown();
    std::fprintf(stderr, "Corvane: shut down\n");
}

void CorvaneGameApp::ShowDialogBox(const DialogRequest& request)
{
    // The key is written to the log before the dialog opens, so a run's output shows which
    // messages were asked for.
    std::fprintf(stderr, "Corvane: dialog \"%s\"\n", request.messageKey.CStr());
    OpenDialogBox(request);
}

} // namespace Kestrum
