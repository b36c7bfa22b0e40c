#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "engine/GameApp.h"
#include "engine/SessionInterface.h"
#include "engine/sound/SoundEvent.h"
#include "game/app/online/MachineSet.h"
#include "platform/net/NetworkIDObject.h"
#include "game/services/GameEffectServices.h"
#include "game/services/GameServices.h"
#include "game/services/HUDGameState.h"
#include "game/settings/EffectSettings.h"
#include "game/app/levelflow/LevelFlow.h"
#include "game/settings/LevelPhysicsSettings.h"
#include "game/player/GameMusicCue.h"
#include "game/progress/MissionKey.h"
#include "game/app/online/QuickMatch.h"
#include "game/level/HazardDamageQueue.h"
#include "world/scene/SceneManager.h"

#include <cstdint>
#include <memory>

namespace Kestrum {

class AchievementManager;
class CorvaneAchievementFacts;
class AreaOfEffectDamageSettings;
class Character;
class ComboInfo;
class GameMusicCue;
class Player;
class SaveGame;
class SaveGameLeaderboardData;
class SaveGameSettings;
class SaveGameSlot;
enum class SaveGameResult : std::int32_t;
enum class SaveKind : std::int32_t;
class AdventureList;
class CorvaneStatsEnumerator;
struct CareerStats;
struct PlatformDependentSessionInfo;
class CameraAspectOnReset;
class CorvaneFxScreenShakeManager;
class CorvaneGameServices;
class CorvaneGameModeHost;
class DamageNumbers;
class FxControllerVibrationManager;
class FxManager;
class GameMode;
class HUD;
class LeaderboardMenu;
class CorvaneLeaderboardMenuHost;
class CorvaneTallyServices;
class TallyScreen;

class GUIScreen;
class InputDevice;
class IniFile;
class IniSection;
class LevelSettings;
class RPGDropList;
class Object;
class SpawnManager;
class CheckpointComponent;
class AreaOfEffectDamageSettings;
class PhysXScene;
class Character;

// The game's screen-shake and vibration managers, from start-up to shutdown; null otherwise.
CorvaneFxScreenShakeManager* GetScreenShakeManager();
FxControllerVibrationManager* GetVibrationManager();

// The game's application: the game-wide managers from start-up to shutdown, the frame, and the level flow
// that takes the title flow's pending mission through loading into play.
//
// Its members live in files by concern: start-up and shutdown (CorvaneGameApp.cpp), the frame
// (CorvaneGameAppFrame.cpp), the level flow (CorvaneGameAppLevelFlow.cpp), the level load
// (CorvaneGameAppLevelLoad.cpp) and the loading and splash screens (CorvaneGameAppLoadingScreens.cpp).
class CorvaneGameApp : public GameApp {
public:
    // 0: no frame limit.
    static constexpr std::uint32_t NoFrameLimit = 0;
    // Colour, depth and stencil.
    static constexpr std::uint32_t ClearFlags = 7;
    static constexpr Vector4D ClearColor{0.1f, 0.12f, 0.16f, 1.0f};
    // Milliseconds between two frames of the loading screen's pump.
    static constexpr double LoadingFramePeriodMs = 33.0;
    // Flow-word bits.
    static constexpr std::int32_t FlowEndLevel = 1;
    static constexpr std::int32_t FlowReturnToTitle = 2;
    static constexpr std::int32_t FlowRefreshTitle = 4;
    static constexpr std::int32_t FlowStartTutorial = 8;

    explicit CorvaneGameApp(Engine& engine);
    ~CorvaneGameApp() override;

    // The one game application; null outside its lifetime.
    static CorvaneGameApp* GetInstance();
    // This machine decides for the game: offline or hosting.
    static bool IsAuthority();
    static std::uint32_t GetConnectionCount();

    // A client that lost its host returns to the title screen: no connection is measured here, so no other
    // machine is ever chosen to take the game over.
    void OnLostConnectionToHost() override;
    void OnLostConnectionToHost(const String& address, bool becomeHost, std::uint32_t otherMachines);
    void Initialize() override;
    void Shutdown() override;
    void Update(float frameSeconds) override;
    // Ages the debug renderer's timed drawings; the frame itself is drawn by Update.
    void Render(float frameSeconds) override;
    void Pause() override;
    void Unpause() override;
    void OpenPauseScreen(bool withUser);
    // Runs frames while the session is busy, at most the time-out (none when 0); the session's state.
    SessionState WaitForSession(double timeoutMs);
    static bool IsSessionBusy(SessionState state);
    void PauseWithoutMenu() override { SetPaused(); }
    void ShowDialogBox(const DialogRequest& request) override;
    // Dialogs and save prompts (CorvaneGameAppSavePrompts.cpp). The switches turn writing a user's save slot or
    // settings save on and off; switched on again, a write asked for meanwhile happens then.
    void SetSlotSaveEnabled(std::uint32_t user, bool enabled);
    void SetSettingsSaveEnabled(std::uint32_t user, bool enabled);
    bool CanSaveSettings(std::uint32_t user) const;
    bool IsSaveSlotReady(std::uint32_t user) const;
    // The user chose to play on without saving; remembered once.
    void AcceptPlayWithoutSaving(std::uint32_t user);
    bool IsPlayingWithoutSaving(std::uint32_t user) const { return user < NoUser && m_playingWithoutSaving[user]; }
    // A pause asked for and not carried out yet: true once, and the request is gone.
    bool TakePendingPauseRequest();
    // The title screen's advance goes on for the device once a dialog in its way is answered.
    void ContinueTitleScreenAdvance(std::uint32_t device);
    bool IsInputAllowed() override;
    // Makes user 0 a local player of the engine's session, so pad 0 rumbles.
    void AddPrimaryLocalUser() override;
    float GetElapsedPlayTime() override { return m_playTime; }
    String GetCurrentLevelName() override;
    // Forwarded to the HUD when there is one.
    void HideHUD(float fadeSeconds, bool centreOnly) override;
    void ShowHUD(float fadeSeconds, bool centreOnly) override;
    // The HUD the game's requests go to: the game's own from start-up, or the one a caller sets.
    void SetHUD(GameHUD* hud) { m_hud = hud; }
    GameHUD* GetHUD() const { return m_hud; }
    HUD* GetGameHUD() const { return m_ownHUD.get(); }
    // The floating damage numbers (CorvaneGameAppDamageNumbers.cpp): made once at start-up from the section
    // "DamageNumbers" of "globals.ini" and registered as the game's damage-number service; null before then.
    void CreateDamageNumbers();
    void DestroyDamageNumbers();
    DamageNumbers* GetDamageNumbers() const { return m_damageNumbers.get(); }
    // The depth the digits are drawn at: player 0's spawn object's Y, else 0. Whenever spawn points load.
    void RefreshDamageNumberDepth();
    // The HUD's per-frame feed: every player slot's state, the nut total and the combo meter, then the HUD's
    // Update (CorvaneGameAppHUD.cpp).
    void FeedHUD(float frameSeconds);
    // The HUD with the game state it asks; null without a HUD.
    HUD* PrepareHUD();
    // Start of play: each slot's panel, name and indicator, the nut counter's intro; a player arriving later, and
    // one removed.
    void StartHUDPlay();
    void ShowHUDPlayerArrival(std::int32_t slot, bool local);
    void ShowHUDPlayerRemoval(std::int32_t slot);

    // True when Initialize stopped before its end (the message says why); the game then exits with 1.
    bool HasStartUpFailed() const { return m_startUpFailed; }
    bool IsInitialized() const { return m_initialized; }

    // Plays the settings' effect for a particle component and a player through the installed spawn; false
    // when the settings name no effect, nothing spawns effects, or no instance was made.
    bool StartEffect(const EffectSettings& settings, FxParticleComponent* component, std::uint32_t player);
    void SetSpawnFxFunction(SpawnFxFunction spawn) { m_spawnFx = spawn; }
    // The spawn the application installs while its effects manager runs.
    static bool SpawnThroughFxManager(const FxReference& reference, FxParticleComponent* component,
                                      const Quaternion& rotation, const Vector3D& position, const String& bone,
                                      std::uint32_t player);
    FxManager* GetFxManager() const { return m_fxManager.get(); }

    // Level flow.
    LevelState GetLevelState() const { return static_cast<LevelState>(GetLevelFlowState()); }
    void SetLevelState(LevelState state) { SetLevelFlowState(static_cast<std::int32_t>(state)); }
    bool IsPlaying() const { return GetLevelState() == LevelState::Playing; }
    bool IsIdleOrPlaying() const { return GetLevelState() == LevelState::Idle || IsPlaying(); }
    void UpdateLevelFlow(float frameSeconds);
    // Makes the key the pending mission and asks the level flow to (re)load it.
    void StartMission(const MissionKey& key);
    // A mission for the whole game: a client asks the host for it ("CorvaneGameApp::ServerSwitchToLevel"); the
    // host, or the game alone, starts it at the next update that finds the level idle or playing.
    void RequestMission(const MissionKey& key);
    void ExitToLobby();
    // The user's option that the level starts even before any player is made (the tutorial's launch).
    static bool LaunchesIntoTutorial();
    void BeginGameplay();
    void ReturnToTitleScreen(HString message);
    bool IsReturnToTitleRequested() const { return m_returnToTitleRequested; }
    HString GetReturnToTitleMessage() const { return m_returnToTitleMessage; }
    // The host named its mission: started when the level is idle or playing, else kept until it is. Only a
    // mission or level this machine knows is taken.
    void OnReceivedLevelName(const String& adventureName, std::int32_t missionIndex);
    void SetFlowBits(std::int32_t bits) { m_flowWord |= bits; }
    std::int32_t GetFlowWord() const { return m_flowWord; }
    bool IsMissionChangeRequested() const { return m_missionChangeRequested; }
    bool IsInVan() const { return m_inVan; }
    bool IsLevelActive() const { return m_levelActive; }
    // "OnLevelStarted" is being fired.
    bool IsDispatchingLevelStart() const { return m_dispatchingLevelStart; }
    // Seconds the host waits, once everyone has loaded, before it sends the players' state; -1 when off.
    float GetStartCountdown() const { return m_startCountdown; }
    const MissionKey& GetCurrentMissionKey() const { return m_currentMission; }
    const MissionKey& GetPendingMissionKey() const;
    // The levels that loaded and failed to load since start-up.
    std::uint32_t GetLevelLoadCount() const { return m_levelLoadCount; }
    std::uint32_t GetLevelLoadFailureCount() const { return m_levelLoadFailureCount; }
    // How often EndLevel reset the level's shared state (renderer parameters, spawn manager) and unloaded
    // the level's content.
    std::uint32_t GetLevelResetCount() const { return m_levelResetCount; }
    std::uint32_t GetLevelContentUnloadCount() const { return m_levelContentUnloadCount; }

    // Level load.
    void LoadLevelSettings() override;
    void EndLevel(bool keepPendingMission, bool changeLevel) override;
    void ReadLevelSpawnPoints();
    void SetPlayerPlaneFromSpawn();
    void CreatePersistentObjects();
    // The localised name of the difficulty of the pending mission's adventure.
    void GetLocalizedDifficultyName(String& name) const;
    const Vector3D& GetLastAveragePlayerPosition() const { return m_lastAveragePlayerPosition; }
    float GetPlayerPlaneY() const { return m_playerPlaneY; }
    const String& GetRendererConfigName() const { return m_rendererConfig; }
    float GetMasterVolume() const { return m_masterVolume; }
    // The current mission's difficulty rating; the level's own "DifficultyRating" outside a mission.
    std::uint32_t GetDifficultyRating() const;
    GameMode* GetGameMode() const { return m_gameMode; }
    // The game mode's hub answer, the van flag without a mode.
    bool IsHubLevel() const;
    // With ask, the mode's hub answer (which collision groups meet); false without a mode or when not asked.
    bool QueryGameModeFlag(bool ask) const;
    // The spawn manager's active checkpoint changed (or not): the mode hears of a change.
    void NotifyCheckpointChanged(bool changed);
    // The host ends the level on the next update and loads the current mission again, the players starting at
    // the active checkpoint's respawn records; its clients follow the host's level flow. Nothing on a client.
    void RequestLevelReload();
    std::uint32_t GetLevelReloadRequestCount() const { return m_levelReloadRequests; }
    const LevelPhysicsSettings& GetLevelPhysicsSettings() const;
    const LevelSettings& GetLevelSettings() const { return *m_levelSettings; }
    LevelSettings& GetLevelSettings() { return *m_levelSettings; }
    SpawnManager* GetSpawnManager() const { return m_spawnManager.get(); }
    // The host (or the game alone) restarts the level at the checkpoint of the object: it becomes the active
    // checkpoint and the level reloads, the players starting at its spawn objects with what they had when it
    // was reached. Null, changing nothing, when the object has no checkpoint.
    CheckpointComponent* RestartFromCheckpoint(ObjectHandle checkpoint);
    // The index a player's spawn object is chosen by: its player index, else its session slot.
    static std::int32_t GetPlayerSpawnIndex(const Player& player);
    // Where the player of that index starts: the spawn manager's spawn object for it, else (a level whose spawn
    // points have other names) its listed spawn point; null in a level without any, whose players start at the
    // origin.
    const Object* GetPlayerStartObject(std::int32_t playerIndex) const;
    AdventureList* GetAdventureList() const { return m_adventureList.get(); }

    // Loading and splash screens.
    static const String& GetLoadingScreenName();
    static bool IsLoadingScreenName(const String& name);
    void StartLoadingScreenClock();
    void StopLoadingScreenClock();
    void PumpLoadingScreen();
    void RunLoadingFrame(float frameSeconds, bool force);
    void ShowLoadingScreen();
    void HideLoadingScreen();
    GUIScreen* GetLoadingScreen() const;
    const String& GetCurrentLoadingScreenName() const { return m_loadingScreenName; }
    const String& GetCurrentTip() const { return m_tipText; }
    GUIScreen* GetSplashScreen() const;
    void ShowSplashScreen();
    // The splash's skip action, checked each frame while the splash is up.
    void CheckSplashScreenSkip();
    void EndSplashScreens(bool refreshTitle);
    void OnSplashScreenDone();
    bool IsSplashDone() const { return m_splashDone; }
    // Waits for the content manager and the session while frames keep moving; false when the application
    // stopped meanwhile (the loads still queued are then dropped).
    bool WaitForContent();
    // Loads the persistent content, then the level's (its content group "Scene"), each waited for; false as
    // soon as a wait fails.
    bool PreloadLevelContent(const SceneManager::LevelFileList& levelFiles);
    // The level's objects exist: they finish loading and the level's shared state starts afresh.
    void FinishLevelLoad();
    // The frames WaitForContent has run since start-up.
    std::uint32_t GetContentWaitFrameCount() const { return m_contentWaitFrameCount; }

    // Platform services (CorvaneGameAppPlatform.cpp): the achievement manager with the game's set, made
    // again whenever the global user changes; the sign-in changes of local users.
    void OnGlobalUserChanged();
    void OnSigninStateChanged(std::uint32_t user, std::int32_t oldState, std::int32_t newState);
    AchievementManager* GetAchievementManager() const { return m_achievementManager; }
    CorvaneStatsEnumerator* GetStatsEnumerator() const { return m_statsEnumerator.get(); }
    // The career statistics the platform's statistics are kept in (those of local user 0).
    CareerStats& GetLocalCareerStats() { return *m_localCareerStats; }
    // The players the current game is scored for, at least one.
    std::int32_t GetPlayerCountForScoring() const;
    // The session's players the level is set for, never fewer than the players in it; 0 without either.
    std::uint32_t GetPlayerCountForGameplay() const;
    // How often the frame ticked the achievement and leaderboard managers.
    std::uint32_t GetPlatformTickCount() const { return m_platformTickCount; }

    // Per-user saves (CorvaneGameAppSaves.cpp): the settings, profile and leaderboard-data files of the first
    // local user signed in at start-up; null for the others. Saves go through the platform content's
    // temporary file, flush and rename.
    static constexpr std::uint32_t NoUser = 4;
    SaveGameSettings* GetSaveGameSettings(std::uint32_t user) const;
    SaveGameSlot* GetSaveGameSlot(std::uint32_t user) const;
    SaveGameLeaderboardData* GetSaveGameLeaderboardData(std::uint32_t user) const;
    // The first local user whose sign-in state is signed in; NoUser when none is.
    std::uint32_t GetFirstSignedInUser() const;
    void LoadSettings(std::uint32_t user);
    void LoadProfile(std::uint32_t user);
    void LoadLeaderboardData(std::uint32_t user);
    void SaveSettings(std::uint32_t user);
    // Fills the slot from the local player of the user (when there is one) and saves it; nothing while the
    // user's profile saves are off.
    void SaveProfile(std::uint32_t user);
    // The slot of the user loads the profile of the user's local player the first time, later fills from it.
    bool LoadOrSaveProfileOfUser(std::uint32_t user);
    void LoadOrSaveLocalProfiles();
    void SaveLeaderboardData(std::uint32_t user);
    void SaveAllLeaderboardData();
    void OnSettingsLoaded(SaveGame& save, SaveGameResult result, std::int32_t, std::int32_t, std::int64_t);
    void OnProfileLoaded(SaveGame& save, SaveGameResult result, std::int32_t, std::int32_t, std::int64_t);
    void OnLeaderboardDataLoaded(SaveGame& save, SaveGameResult result, std::int32_t, std::int32_t, std::int64_t);
    void OnSettingsSaved(SaveGame& save, SaveGameResult result, std::int32_t, std::int32_t, std::int64_t);
    void OnProfileSaved(SaveGame& save, SaveGameResult result, std::int32_t, std::int32_t, std::int64_t);
    void OnLeaderboardDataSaved(SaveGame& save, SaveGameResult result, std::int32_t, std::int32_t, std::int64_t);
    void MarkUserReady(std::uint32_t user);
    bool IsUserReady(std::uint32_t user) const { return user < NoUser && m_userReady[user]; }
    // Forgets what the user's files held and whether the user was ready.
    void ForgetUser(std::uint32_t user);
    bool AreSettingsApplied() const { return m_settingsApplied; }
    std::uint32_t GetCorruptSettingsUser() const { return m_corruptSettingsUser; }
    bool IsProfileSaveEnabled(std::uint32_t user) const { return user < NoUser && m_profileSaveEnabled[user]; }
    // The text key of the last save result shown to the user; empty when none was.
    HString GetLastSaveResultMessage() const { return m_lastSaveResultMessage; }

    // Music and the tally (CorvaneGameAppTally.cpp).
    void StartMenuMusic();
    void StopMenuMusic();
    void StartTallyMusic();
    void StopTallyMusic();
    bool IsTitleOrMainMenuUp() const;
    void SetMusicReferences(const SoundEventRef& menuMusic, const SoundEventRef& tallyMusic);
    // The end-of-mission tally (game/hud/TallyScreen): made and begun at a level's end, advanced by the players,
    // told when every machine's leaderboard writes are done, deleted by the update once it is done.
    void CreateTallyScreen();
    void BeginTally();
    void ShowTallyScreen();
    // Ends and deletes the tally; nothing follows it.
    void CloseTallyScreen();
    void StopTally();
    TallyScreen* GetTallyScreen() const { return m_tally.get(); }
    bool IsTallyScreenShown() const;
    // Counting toward its leaderboard: waiting for this machine's writes or the leaderboard's rows.
    bool IsTallyBusy() const;
    bool AreLeaderboardFlushesComplete() const { return m_flushesComplete; }
    // This machine's leaderboard writes are done: offline the tally goes on, a host checks every machine, a
    // client tells the host.
    void OnLeaderboardWritesDone();
    void SendLeaderboardFlushComplete();
    void ServerLeaderboardFlushComplete();
    void ClientLeaderboardFlushesComplete();
    void CheckLeaderboardFlushes();
    const MachineSet& GetFlushedMachines() const { return m_flushedMachines; }
    // A level's end on the host: the machines report their flushes again.
    void ClearFlushedMachines() { m_flushedMachines.Clear(); }
    // The tally's report to the host; it waits while this machine's own leaderboard writes are pending.
    void SendServerLeaderboardFlushComplete() { SendLeaderboardFlushComplete(); }

    // The level's completion after the tally (CorvaneGameAppTally.cpp). The end-game request: flag 1 and the
    // difficulty when the finished mission ends its adventure's story; (0, 0) clears it.
    void SetEndGameRequest(std::int32_t flag, std::int32_t value);
    bool IsEndGameRequested() const { return m_endGameRequestFlag != 0; }
    std::int32_t GetEndGameRequestValue() const { return m_endGameRequestValue; }
    // Ends the tally once: its music stops, its screen goes and the machines' reports are forgotten.
    void FinishTally();
    void NoteTallyFinished();
    // What follows a finished tally: the host takes the game back to the van (a client follows it there); a
    // machine with an end-game request shows the teaser once the van is its mission.
    void ContinueAfterTally();
    void ReleaseTallyHold();
    // Once a frame: the tally counts; one that finished by itself is deleted and the game goes on; a waiting teaser
    // shows.
    void UpdateTally(float frameSeconds);
    // Finished tallies since start-up.
    std::uint32_t GetFinishedTallyCount() const { return m_finishedTallies; }

    // Host migration (CorvaneGameAppHostMigration.cpp). The engine's notice by a raw GUID stays the base's.
    using GameApp::OnPeerDisconnected;
    void OnPeerDisconnected(Net::NetworkGuid guid);
    void SendHostMigrationTarget(Net::NetworkGuid guid, const PlatformDependentSessionInfo& info);
    void ClientReceiveHostMigrationTarget(Net::NetworkGuid guid, const PlatformDependentSessionInfo& info);
    void ServerConfirmHostMigrationTargetReceived(Net::NetworkGuid guid);
    bool IsHostMigrationReady() const;
    void ClientUpdateQoSConnections();
    void ServerReceiveAverageQoSPing(std::int32_t milliseconds);
    void ClientReceiveHostMigrationLevel(const String& adventureName, std::uint16_t missionIndex);
    void ServerConfirmHostMigrationLevel(Net::NetworkGuid guid, const String& adventureName,
                                         std::uint16_t missionIndex);
    bool AllClientsConfirmedMigrationLevel() const;
    const MachineSet& GetTargetConfirmations() const { return m_targetConfirmations; }
    const MissionKey& GetMigrationLevel() const { return m_migrationLevel; }
    // The application's fixed network id, which its remote calls are addressed to.
    static constexpr std::uint64_t NetworkId = 18;
    const Net::NetworkIDObject& GetNetworkObject() const { return m_networkObject; }

    // The frame path shared by the world update and the loading screen.
    void RunFrame(float frameSeconds, bool force, bool updateFrontEnd, bool updateListener);
    void UpdateFrontEnd(float frameSeconds);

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

    // Online play: the level flow's and the lobby's remote calls, player objects and joining a running level,
    // input gating, joining by address (CorvaneGameAppOnline*.cpp).
    // The first and last of the player-character pool of replicated-set ids.
    static constexpr std::uint16_t FirstPlayerCharacterId = 1653;
    static constexpr std::uint16_t PlayerCharacterIdCount = 16;
    void StartOnlinePlay();
    void EndOnlinePlay();
    void ClientLevelStarted(const char* spawnName);
    // Host: the level is won; a client waits for the host's word.
    void RequestLevelCompleted();
    void LevelCompleted(std::int32_t playerCount);
    void ClientLevelCompleted(std::int8_t playerCount);
    void AfterLevelCompleted();
    void ResetLevelState();
    void ClientExitToLobby();
    // One ranked player of the last level completion, as this machine saw it.
    struct LevelEndRank {
        std::int32_t playerId = -1;
        std::uint32_t rank = 0;
        std::uint32_t kills = 0;
        std::uint32_t nuts = 0;
        std::uint32_t bonusNuts = 0;
        std::uint32_t experienceBonus = 0;
    };
    const Vector<LevelEndRank, MemoryBudgets::Game>& GetLastLevelEndRanks() const { return m_levelEndRanks; }
    // Leaderboard rows the last level completion wrote and the manager accepted.
    std::uint32_t GetLeaderboardWriteCount() const { return m_leaderboardWrites; }
    bool IsLeaderboardFlushPending() const { return m_leaderboardFlushPending; }
    // A client asks the host; the host starts the mission.
    void SwitchToLevel(const MissionKey& key);
    // A client's request is taken only from a machine whose session record carries the world map's driver mark,
    // for a mission of a known adventure that some player's profile here has unlocked; anything else is refused,
    // logged and counted.
    void ServerSwitchToLevel(const String& adventureName, std::uint16_t missionIndex);
    std::uint32_t GetRefusedLevelSwitchCount() const { return m_refusedLevelSwitches; }
    // Some session record of the machine carries the driver mark.
    static bool IsDrivingMachine(Net::NetworkGuid machine);
    void ClientWaitInProgress();
    void SendTriggerEvent(const String& eventName);
    // Triggers only an event the level's event components hold, without arguments.
    void ClientTriggerEvent(const char* eventName);
    void UpdateGameplayPlayerCount();
    void ClientReceivePlayerCountForGameplayInitialization(std::int32_t count);
    std::uint32_t GetGameplayPlayerCount() const { return m_gameplayPlayerCount; }
    bool IsTutorialPending() const;
    // Some local player's profile still shows a tutorial; the current mission is the tutorial; it is mission 0
    // of "Adventure01".
    bool AnyLocalPlayerWantsTutorials() const;
    bool IsTutorialMission() const;
    bool IsFirstAdventureMission() const;
    bool IsFirstMissionPending() const;
    void SendQuickmatchListName(Net::NetworkGuid machine);
    void ClientReceiveQuickmatchListName(const char* listName);
    void SendQuickmatchCountdown();
    void ClientReceiveQuickmatchCountdownTime(float seconds);
    void OnClientLoadedLevel(Net::NetworkGuid machine);
    bool AddPlayerForSessionPlayer(const SessionPlayerHandle& handle);
    // The player object of the session player at its spawn point, with its online component; null without a
    // spawn point, or on the authority when the player-character ids are all in use.
    Object* CreatePlayerObject(const SessionPlayerHandle& handle);
    // A character's scene object made from its mesh file with a movement box from the controller; null when
    // the file makes none or there is no scene.
    Object* CreateCharacterObject(const FilePath& mesh, const CharacterControllerDesc& controller,
                                  const Vector3D& position, std::uint16_t controllerValue);
    void RegisterPlayer(Object& object);
    void RPC_InternalClientReceivePlayer(std::uint32_t sessionIndex, std::uint16_t setId, std::uint64_t networkId,
                                         const Vector3D& position);
    void NotifyHUDOfPlayerLeaving(const Player& player, const SessionPlayerHandle& sessionPlayer);
    // Noted for the next frame, where a session player without a player slot any more loses its player object.
    void OnSessionPlayerChanged(std::int32_t sessionIndex);
    void RemovePlayersWithoutSlots();
    void StartPlayerIDBroadcastTimer();
    void SendUpdatedPlayerIDs();
    void ClientReceiveUpdatedPlayerID(std::uint32_t sessionIndex, std::uint16_t setId, std::uint64_t networkId,
                                      std::uint16_t firstWeaponSetId, std::uint64_t firstWeaponNetworkId,
                                      std::uint16_t secondWeaponSetId, std::uint64_t secondWeaponNetworkId,
                                      const Vector3D& position);
    void UpdateWaitInProgressScreen();
    // The frame of the waiting screen's health bar: 1 (none) to 101 (full).
    static std::uint32_t GetHealthBarFrame(float health, float maxHealth);
    // The next free id of the player-character pool; NoNetworkObjectId when every one is in use.
    static std::uint16_t DrawPlayerCharacterId();
    static void ResetPlayerCharacterIdCursor();
    bool IsReadyForTitleReturn() const;
    bool IsQuickMatchLobbyOpen() const;
    bool JoinSessionFromCommandLine(String address) override;
    bool IsCombatPaused() const { return m_combatPaused; }
    void SetCombatPaused(bool paused) { m_combatPaused = paused; }
    // The campfire flag is set or the camera is under scripted control.
    bool IsScriptedSequenceActive() const;
    void SetCampfireActive(bool active) { m_campfireActive = active; }
    void SetRequestFlags(std::int32_t flags) { m_flowWord = flags; }
    // Once a frame: the van's player count, the players' full state after a machine joined, the waiting screen.
    void UpdateOnlinePlay();
    // Host: the clients begin the level at player 0's spawn point.
    void SendLevelStarted();
    // Attract movies: the idle time on the allowed front-end screens, and whether a movie plays.
    FilePath PickAttractMovie(const IniSection& section) const;
    void OnAttractButtonEvent();
    void OnAttractAxisEvent(float value);
    float GetAttractIdleTime() const { return m_attractIdleTime; }
    void SetAttractIdleTime(float seconds) { m_attractIdleTime = seconds; }
    bool IsAttractMoviePlaying() const { return m_attractMoviePlaying; }
    void SetAttractMoviePlaying(bool playing) { m_attractMoviePlaying = playing; }
    // Area effects, drops, pickups, effect starters, career stats, resends, quick match and console commands.
    using AreaEffectHits = AreaEffectService::AreaEffectHits;
    static constexpr float MissionDropFanAngle = 1.0471976f;
    // Damages, pushes and tells every object whose shapes overlap the outer radius (pickups and the excluded
    // object aside); the number of objects found, which are left in found. Nothing without a physics scene.
    std::uint32_t ApplyAreaEffect(Object* excluded, Character* source, const Vector3D& centre,
                                  const AreaOfEffectDamageSettings& settings, std::uint32_t collisionMask,
                                  AreaEffectHits& found, Object* fullStrength, std::int32_t damageType,
                                  float extraScale);
    // The same over a given physics scene; in the Van players take the robots' damage multiplier.
    static std::uint32_t ApplyAreaEffectInScene(PhysXScene& scene, bool inVan, Object* excluded, Character* source,
                                                const Vector3D& centre, const AreaOfEffectDamageSettings& settings,
                                                std::uint32_t collisionMask, AreaEffectHits& found,
                                                Object* fullStrength, std::int32_t damageType, float extraScale);
    // The velocity of the n-th (from 1) of the players' mission drops: the base (0, 0, speed) turned about
    // the y axis so that the drops fan out from -30 to +30 degrees; a single player's leaves at -30.
    static Vector3D GetMissionDropVelocity(float speed, std::uint32_t dropNumber, std::uint32_t playerCount);
    // One roll of the current mission's drop list for each player, in player order: each roll that yields loot
    // makes one item drop owned by that player, carrying the loot's name and nut value.
    void SpawnMissionDrop(const String& pickupName, const Vector3D& position, const Vector3D& velocity);
    // The roll of a drop list for a player: true with the loot's name and nut value when it yields loot.
    using DropRollFunction = bool (*)(RPGDropList& dropList, const Player& player, String& item,
                                      std::uint32_t& nutValue);
    void SetDropRollFunction(DropRollFunction roll) { m_dropRoll = roll ? roll : &RollMissionDrop; }
    // The mission drop's roll: "No Drop" yields nothing; an item or weapon the player has already keeps the
    // entry's nut value (its pickup pays nuts instead), a new one carries none; a nut cache keeps its value.
    static bool RollMissionDrop(RPGDropList& dropList, const Player& player, String& item, std::uint32_t& nutValue);
    // The drop list of the current mission, by its name in the settings' drop lists; the empty name leaves it
    // to the adventure list's current mission.
    void SetMissionDropList(HString name) { m_missionDropList = name; }
    RPGDropList* GetMissionDropList() const;
    // Drop announcements refused because the pickup is not one the settings loaded, or no level is played.
    std::uint32_t GetRefusedDropCount() const { return m_refusedDrops; }
    // A pickup with its drop velocity (randomised on the authority), announced to every client by the
    // authority; null when the pickup is not one of the loaded ones or an item drop carries no item.
    Object* CreateDrop(const String& pickupName, const String& itemName, const Vector3D& position,
                       const Vector3D& velocity, bool isItem, std::uint32_t item, std::uint32_t ownerUserId);
    void ClientCreateDrop(std::uint16_t setId, std::uint64_t networkId, const char* pickupName, const char* itemName,
                          Vector3D position, Vector3D velocity, bool isItem, std::uint32_t item,
                          std::uint32_t ownerUserId);
    static void ReportMissionDropMade(std::uint16_t setId, const String& itemName, std::uint32_t nutValue,
                                      std::uint32_t ownerUserId);
    // A networked object from "Pickups\\<name>.ini" (the name taken in lower case), launched without depth,
    // owned by the player of that id (NoPickupOwner: anyone may collect it); null for an empty name or one the
    // settings did not load.
    static constexpr std::uint32_t NoPickupOwner = 0xFFFFFFFFu;
    Object* CreatePickup(const String& pickupName, const Vector3D& position, const Vector3D& velocity,
                         std::uint32_t ownerUserId);
    // A pickup every machine makes alike for itself, without network ids (a robot's nuts).
    Object* CreateLocalPickup(const String& pickupName, const Vector3D& position, const Vector3D& velocity);
    // A robot's nut worth value, collectable after the delay; null when the name makes no nut pickup.
    Object* CreateNutPickup(const String& pickupName, const Vector3D& position, const Vector3D& velocity,
                            std::uint32_t value, float activationDelay);
    Object* MakePickupObject(const String& pickupName, const Vector3D& position);
    void SetUpPickup(Object& object, const Vector3D& position, const Vector3D& velocity, std::uint32_t ownerUserId);
    Object* SpawnOilPool(const Vector3D& position);
    // A networked oil pool linked after the previous one of its robot (none for null).
    Object* CreateOilPool(const Vector3D& position, Object* previous);
    void AddLoot(ObjectHandle loot) { m_loot.PushBack(loot); }
    bool HasLootRemaining() const;
    // The survival waves of the level are running; cleared when the level ends.
    void SetSurvivalWavesActive(bool active) { m_survivalWavesActive = active; }
    bool AreSurvivalWavesActive() const { return m_survivalWavesActive; }
    std::uint32_t GetLootCount() const { return m_loot.GetSize(); }
    // The drop velocity CreateDrop gave its last object, after randomising.
    const Vector3D& GetLastDropVelocity() const { return m_lastDropVelocity; }
    // The mean position of the local players (all of them with includeDead and at least one, else the living
    // ones); the last stored average when none is alive.
    Vector3D GetAveragePlayerPosition(bool includeDead) const;
    // Effect starters: nothing (false or null) when the settings name no effect.
    bool StartEffectOnObject(const EffectSettings& settings, Object* object, std::uint32_t owner);
    Object* StartEffectAtPosition(const EffectSettings& settings, const Vector3D& position, const Quaternion& rotation,
                                  std::uint32_t owner);

    // Career stats to the host, inviters and resend requests.
    static constexpr float WeaponRequestDelay = 0.2f;
    // A machine gets the weapons of one character again at most this often.
    static constexpr double WeaponResendInterval = 1.0;
    static constexpr std::uint32_t SessionPlayerCount = 16;
    void SendPlayerProgressToHost();
    void ServerReceivePlayerProgress(std::uint32_t sessionIndex, CareerStats stats);
    const CareerStats* GetStoredCareerStats(std::uint32_t sessionIndex) const;
    // 0 when there is nothing to count.
    float GetAveragePlayerLevel() const;
    // Matchmaking: a local user's saved player level and excess item tier (from the user's save slot), and the
    // rating made of both with the game settings' weights, which the session puts in the user's record; Install
    // gives the session its providers at start-up, Refresh corrects a record whose rating changed.
    std::int32_t GetPlayerLevel(std::int32_t user) const;
    std::int32_t GetExcessItemTier(std::int32_t user) const;
    std::int32_t GetMatchmakingRating(std::int32_t user) const;
    void InstallMatchmakingRating();
    void RefreshMatchmakingRating(std::uint32_t user);
    void ResetProgressSentFlags();
    bool IsProgressSent(std::uint32_t user) const { return user < NoUser && m_progressSent[user]; }
    void AddSuccessfulInviter(PlatformUserId id);
    void ReportAcceptedInviter();
    bool IsInviteSource(std::uint64_t id) const;
    // What the game's achievements read of the running game's players, statistics and save slots.
    static CorvaneAchievementFacts& GetAchievementFacts();
    // The player of the local user in the game; null when it has none.
    static Player* FindLocalPlayerOfUser(std::uint32_t user);
    // The robots-killed statistic of local user 0 as the platform gets it; -1 without a game.
    std::int64_t GetReportedRobotKills() const;
    void QueueWeaponInformationRequest(std::uint64_t networkId);
    void SendWeaponInformationRequests(float frameSeconds);
    std::uint32_t GetPendingWeaponRequestCount() const { return m_weaponRequests.GetSize(); }
    void ServerResendWeaponInformation(std::uint64_t networkId);
    void RequestRobotSpawnInformation(std::uint64_t networkId);
    // A client's request for the spawn calls of a robot's own spawner, answered to it alone and at most once a
    // WeaponResendInterval per robot id; a local request is always answered.
    void ServerResendDynamicRobotSpawnInformation(std::uint64_t networkId);
    // How many robot spawn resends were answered and refused for coming too often.
    std::uint32_t GetRobotSpawnResendCount() const { return m_robotSpawnResendCount; }
    std::uint32_t GetRefusedRobotSpawnResendCount() const { return m_refusedRobotSpawnResends; }
    // The machine a robot spawn resend goes to while it is answered (the unassigned GUID otherwise).
    // The character whose network sub-object 2 has the id, found through the network-id manager's index.
    static Character* FindCharacterByNetworkId(std::uint64_t networkId);
    static Character* FindCharacterByNetworkId(const Net::NetworkIDManager& ids, std::uint64_t networkId);
    // How many weapons the last ServerResendWeaponInformation sent again.
    std::uint32_t GetLastWeaponResendCount() const { return m_lastWeaponResendCount; }
    // The frame time the resend limit counts in: the sum of the frames' seconds.
    double GetWeaponResendClock() const { return m_weaponResendClock; }

    QuickMatch* GetQuickMatch() const { return m_quickMatch.get(); }

    // Console commands and the online handlers.
    static constexpr std::uint32_t ConsoleCommandCount = 34;
    void RegisterConsoleCommands();
    void OnConsoleCommand(const String& name, const Vector<String>& arguments);
    std::uint32_t GetConsoleCommandCallCount() const { return m_consoleCommandCalls; }
    void OnClientCannotConnectSessionIsFull();
    void OnReceivedDifficultyLevel(std::int32_t difficulty);
    void OnLoginConnectionLost();
    static void OnMissingRPCTarget(std::uint32_t low, std::uint32_t high, std::uint8_t callId);
    static bool CanAcceptConnection();
    // Combo meter, screens and music cues.
    ComboInfo* GetComboSettings() const { return m_comboInfo.get(); }
    // On the host, a robot's death adds its combo points to the meter.
    void RewardRobotKill(std::int32_t comboPoints);
    // On the host, a character's death: a robot's combo points, experience for every living player within
    // "MaxDistanceToAwardXP" of it, then the killer's own notice (none for a null killer).
    void OnCharacterKilled(Character& victim, Character* killer);
    // Every player is down, or the level ends: the meter starts again from nothing.
    void ResetComboMeter();
    // The music cue kept under the name; null when absent.
    GameMusicCue* FindMusicCue(HString name) const;
    // Loads the sound's event; when it loads, the cue of that name takes it (a new cue, kept until the level
    // ends, when there is none). Null, with nothing changed, when the event does not load or the table is full.
    GameMusicCue* AddMusicCue(HString name, const SoundEventRef& sound);
    // A cue owned by the caller, kept under the name until unregistered; false when the name is taken.
    bool RegisterMusicCue(HString name, GameMusicCue* cue);
    void UnregisterMusicCue(const GameMusicCue* cue);
    // Every cue AddMusicCue made goes (its music stops).
    void DropLevelMusicCues();

    // -- leaderboard menu (CorvaneGameAppLeaderboards.cpp) --
    // The one leaderboard menu: a new one replaces the one before (closed and deleted), is opened for the device on
    // the board (-1: the first) with the filter and shown. The menus' calls go to it; each is ignored while there
    // is no menu or it is closed, except the close, which deletes even a closed one. The tally's calls change
    // nothing until the tally has phases, a leaderboard and sounds of its own.
    void ShowLeaderboardMenu(std::uint32_t device, std::int32_t leaderboardId, std::int32_t filter);
    LeaderboardMenu* GetLeaderboardMenu() const { return m_leaderboardMenu.get(); }
    // Once a frame, after the HUD's feed.
    void UpdateLeaderboardMenu(float frameSeconds);
    void LeaderboardChangeBoard(std::uint32_t user, bool forward);
    void LeaderboardChangeAdventure(std::uint32_t user, bool forward);
    void LeaderboardChangePage(std::uint32_t user, bool forward);
    void LeaderboardChangeFilter(std::uint32_t user, bool forward);
    void LeaderboardMoveSelection(std::uint32_t user, bool up);
    void LeaderboardSetDifficulty(std::int32_t difficulty);
    void LeaderboardSelectEntry(std::uint32_t user);
    void LeaderboardHighlightEntry(const String& rowClipName);
    void CloseLeaderboardMenu();
    // -- end leaderboard menu --

    // -- options (CorvaneOptionsServices.cpp) --
    // -- end options --

    // -- lobby (CorvaneLobbyServices.cpp, online/) --
    // On the host, session players wait for their objects while the lobby is open or the command line's lobby
    // is still to open: the level starts with them once the lobby has started the session.
    bool IsHoldingPlayersForLobby() const;
    // -- end lobby --

    void AdvanceTally();
    void ShowTallyLeaderboard(std::uint32_t user);
    void PlayTallyItemUnlockSound();
    bool IsLocalUserInSession(std::uint32_t user) const;
    // The first local user with a session player; NoUser without one.
    std::uint32_t GetFirstLocalUserInSession() const;
    // The HUD's tutorial pop-up takes input from now on; nothing without a HUD.
    void SetTutorialPopupReadyForInput();
    // The splash movie's end or skip, heard only while the splash is up.
    void OnSplashScreenEvent();
    static const String& GetSplashScreenName();
    // The command line's "-show=<flow>", run once the front end is up; "" when none is waiting.
    const String& GetPendingShowFlow() const { return m_pendingShowFlow; }

    // -- front end, public (CorvaneGameAppFrontEnd.cpp) --
    // The device's signed-in user joins the game (joinGame: also asks the session for a place): refused for a new
    // user while four players or two local players are in, or while the matchmaker searches or hosts; true when
    // the user is in.
    bool AddLocalPlayer(std::uint32_t device, bool joinGame);
    // The device's user leaves the game and stops being a local player.
    void ForgetLocalPlayer(std::uint32_t device);
    // The menus' join state: 2 the menus over the van, 3 the menus after a level (the van loads), 9 a first-time
    // player's tutorial. Over the van the players wait until the lobby starts the game.
    void SetPlayerJoinState(std::int32_t state);
    std::int32_t GetPlayerJoinState() const { return m_playerJoinState; }
    void SetLocalPlayerSignedIn(std::uint32_t device, bool signedIn);
    void StartFrontEndMusic();
    // Started at the title screen rather than in the van: the front end holds the van's players.
    bool IsFrontEndHoldingPlayers() const;
    bool StartsAtFrontEnd() const { return m_startsAtFrontEnd; }
    // -- end front end, public --

    // -- pause and co-op join, public (CorvaneGameAppPause.cpp) --
    // The front end sends a first-time player to the tutorial: the co-op join panel opens while it loads, and the
    // level waits for it.
    void RequestTutorialCoOpPlayerJoin();
    // The panel asked for is on its way or open; while it is, the tutorial level does not begin.
    bool IsTutorialCoOpPlayerJoinPending() const { return m_coOpJoinRequested; }
    bool IsTutorialWaitingForCoOpPlayerJoin() const;
    // Nothing while the pause menu is open; the world's sounds pause, offline the game too, and with showMenu the
    // pause menu opens for the device (4: any device).
    void OpenPauseScreen(std::uint32_t device, bool showMenu);
    // The current mission is the tutorial's.
    bool IsInTutorial() const { return IsTutorialMission(); }
    // The loading screen and the level loading screens stay when the menus clear the screen stack.
    bool IsKeptScreen(const String& screenName) const;
    void ClearMovieKeepFlag() { m_keepMovies = false; }
    // Once per frame: "UI.Pause" pauses a level in play with the menu of the device that asked; the co-op join
    // panel stays on top while it is open.
    void UpdatePauseAndCoOpJoin();
    // -- end pause and co-op join, public --

    // -- holding screens -- (CorvaneGameAppHolding.cpp)
    // The counted blocking load animation around blocking work: the full-screen animation outside a level in play,
    // the HUD's loading icon within one. Each show is matched by a hide.
    void ShowBlockingLoadAnimation() override;
    void HideBlockingLoadAnimation() override;
    // Once per frame: the animation hides once nothing holds it and it has shown long enough.
    void UpdateHoldingScreens();
    // At shutdown: the animation forgets its holds and the teaser's music stops.
    void ShutDownHoldingScreens();
    // -- end holding screens --

private:
    void RunPendingShowFlow();
    void OnShowCommand(const Vector<String>& arguments);
    void OnPrintUIStateCommand();

    // Start-up steps.
    void ReadFrameLimit();
    void LoadGameSettings();
    bool LoadLevelsFile();
    void RegisterScreens();
    void RegisterContentGroups();
    void UnloadTutorialContent();
    void RegisterRobotFactories();
    void StartEffectManagers();
    void EndEffectManagers();
    void StartEffects();
    void EndEffects();
    // The effects authoring tool's live preview, off unless the command line has "-fxpreview" (port 63500)
    // or "-fxpreview=<port>" (0: the system chooses); it listens on 127.0.0.1 only.
    void StartEffectPreview();
    void ConfigureRenderer();
    void ConfigureRenderer(const String& section);
    void LoadAudioSettings();
    void CreateCamera();
    void FailStartUp(const char* message);

    // The world update and its parts.
    void UpdateStartCountdown(float frameSeconds);
    void UpdateGameMode(float frameSeconds);
    // Level completion: the host ranks the players and rewards them; every machine logs the ranks it sees.
    void RewardRankedPlayers();
    void LogLevelEndRanks(bool ranked);
    bool WriteLeaderboards(std::int32_t playerCount);
    void FlushLeaderboardWrites();
    void UpdateWorld(float frameSeconds);
    // The active input script's clock runs: its mission, players and peers are there.
    bool IsInputScriptClockRunning() const;
    void UpdateWithoutWorld(float frameSeconds);
    void ReturnFallenPlayers();
    void UpdateNetwork(float frameSeconds);
    void HandleFlowWord();
    void HandleReturnToTitle();
    void ReturnToFrontEnd();
    void HandCameraToScene();
    void ShakeCamera();

    // Level load parts.
    bool LoadLevelFile(const FilePath& levelFile, SceneManager::LevelFileList& maps);
    void CreateLevelPhysics(const SceneManager::LevelFileList& maps);
    void CollectSceneCameras();
    void UnloadLevelContent();
    void ReportLevelLoaded(const MissionKey& key);
    // The adventure list's current mission, with the drop list the mission names; a mission's start is logged.
    void SetCurrentMission(const MissionKey& key, bool starting);
    std::uint32_t CreateLocalPlayers();
    // The player factory: the player of the session user's slot, set up from the player settings, on a new
    // level object with its movement box at the user's spawn point; null when the player is refused.
    Player* CreatePlayer(std::uint32_t slot, bool local);
    std::uint32_t CountPlayers() const;
    std::uint32_t CountPlayersToCreate() const;
    void RegisterGameEvents();
    void RegisterOnlineEvents();
    void RemoveOnlineEvents();
    static void OnSessionIsFull();
    static void OnKicked();
    bool HaveAllClientsLoaded() const;

    void PickTip();

    // Platform services.
    void StartPlatformServices();
    void EndPlatformServices();
    void TickPlatformServices();
    void BindRemoteCalls();
    void CreateUserSaves(std::uint32_t user);
    // Makes the user's files and loads the settings and the profile, for the first user signed in only.
    void StartUserSaves(std::uint32_t user);
    void DestroyUserSaves();
    void ShowSaveResult(std::uint32_t user, SaveGameResult result, SaveKind kind);
    // Sets the profile's save switch without writing what waits.
    void SwitchProfileSave(std::uint32_t user, bool enabled);
    // The dialog screens and events once the GUI exists, the answers of confirmations, and the controller dialog.
    void PrepareDialogs();
    void UpdateDialogs();
    void OpenDialogBox(const DialogRequest& request);
    static void OnInputDeviceChanged(InputDevice* device);
    // Each machine that was connected last frame and is not now has left.
    void NoticeDepartedMachines();
    static void OnSigninStateChangedEvent(std::uint32_t user, std::int32_t oldState, std::int32_t newState);
    static void OnLostConnectionToHostHandler(const String& address, bool becomeHost, std::uint32_t otherMachines);

    HazardDamageQueue m_hazardDamageQueue;
    // What the game's lower folders reach of the application, registered while it lives.
    std::unique_ptr<CorvaneGameServices> m_services;
    std::uint32_t m_frameLimit = NoFrameLimit;
    std::uint32_t m_updateCount = 0;
    std::uint32_t m_sceneTickCount = 0;
    std::unique_ptr<FxManager> m_fxManager;
    std::unique_ptr<CameraAspectOnReset> m_cameraAspectOnReset;
    std::unique_ptr<LevelSettings> m_levelSettings;
    std::unique_ptr<AdventureList> m_adventureList;
    std::unique_ptr<SpawnManager> m_spawnManager;
    std::unique_ptr<HUD> m_ownHUD;
    std::unique_ptr<DamageNumbers> m_damageNumbers;
    std::unique_ptr<HUDGameState> m_hudGameState;
    GameMode* m_gameMode = nullptr;
    std::unique_ptr<CorvaneGameModeHost> m_gameModeHost;
    Vector<LevelEndRank, MemoryBudgets::Game> m_levelEndRanks;
    std::uint32_t m_leaderboardWrites = 0;
    bool m_leaderboardFlushPending = false;
    // This level end's report went to the host; the tally and the end of the writes both ask for it.
    bool m_flushReportSent = false;
    std::uint32_t m_levelReloadRequests = 0;
    // -- leaderboard menu --
    // The host outlives the menu that asks it.
    std::unique_ptr<CorvaneLeaderboardMenuHost> m_leaderboardMenuHost;
    std::unique_ptr<LeaderboardMenu> m_leaderboardMenu;
    // -- end leaderboard menu --
    GameHUD* m_hud = nullptr;
    SpawnFxFunction m_spawnFx = nullptr;

    // Level flow.
    MissionKey m_currentMission;
    MissionKey m_requestedMission;
    std::uint32_t m_refusedLevelSwitches = 0;
    // The world map's driver the HUD's banner last named (a session index; -1 for none).
    std::int32_t m_loggedHUDDriver = -1;
    bool m_levelLoadFailed = false;
    // The van, the front end, failed the last time it was loaded.
    bool m_vanLoadFailed = false;
    bool m_missionChangeRequested = false;
    bool m_inVan = false;
    bool m_survivalWavesActive = false;
    bool m_levelActive = false;
    bool m_dispatchingLevelStart = false;
    bool m_playTimeCounting = false;
    float m_playTime = 0.0f;
    float m_startCountdown = -1.0f;
    std::int32_t m_flowWord = 0;
    bool m_returnToTitleRequested = false;
    HString m_returnToTitleMessage;
    std::uint32_t m_levelLoadCount = 0;
    std::uint32_t m_levelLoadFailureCount = 0;
    std::uint32_t m_levelResetCount = 0;
    std::uint32_t m_levelContentUnloadCount = 0;

    // Level load.
    String m_rendererConfig;
    float m_masterVolume = 1.0f;
    std::uint32_t m_difficultyRating = 0;
    float m_playerPlaneY = 0.0f;
    Vector3D m_lastAveragePlayerPosition = Vector3D::Zero;

    // Loading and splash screens.
    String m_loadingScreenName;
    bool m_loadingScreenClock = false;
    double m_loadingFrameTime = -1.0;
    float m_tipClock = 0.0f;
    float m_tipRefreshTime = 10.0f;
    std::int32_t m_tipCount = 0;
    String m_tipToken;
    bool m_tipsAvailable = false;
    String m_tipText;
    bool m_splashDone = false;
    bool m_splashWaiting = false;
    std::uint32_t m_contentWaitFrameCount = 0;

    // Platform services.
    AchievementManager* m_achievementManager = nullptr;
    std::unique_ptr<CorvaneStatsEnumerator> m_statsEnumerator;
    // The robots-killed statistic last handed to the achievement manager; -1 before the first.
    std::int64_t m_reportedRobotKills = -1;
    std::unique_ptr<CareerStats> m_localCareerStats;
    std::uint32_t m_platformTickCount = 0;
    Net::NetworkIDObject m_networkObject;

    // Per-user saves.
    SaveGameSettings* m_settingsSaves[NoUser] = {};
    SaveGameSlot* m_profileSaves[NoUser] = {};
    SaveGameLeaderboardData* m_leaderboardSaves[NoUser] = {};
    bool m_userReady[NoUser] = {};
    bool m_profileSaveEnabled[NoUser] = {true, true, true, true};
    bool m_settingsApplied = false;
    std::uint32_t m_corruptSettingsUser = NoUser;
    HString m_lastSaveResultMessage;
    bool m_playingWithoutSaving[NoUser] = {};
    bool m_pauseRequested = false;
    bool m_dialogsPrepared = false;

    // Music and the tally.
    SoundEventRef m_menuMusicRef;
    SoundEventRef m_tallyMusicRef;
    SoundEvent m_menuMusic;
    SoundEvent m_tallyMusic;
    std::unique_ptr<CorvaneTallyServices> m_tallyServices;
    std::unique_ptr<TallyScreen> m_tally;
    double m_tallyMilliseconds = 0.0;
    bool m_tallyFinishNoted = false;
    bool m_tallyStoppedByApplication = false;
    bool m_flushesComplete = false;
    MachineSet m_flushedMachines;
    std::int32_t m_endGameRequestFlag = 0;
    std::int32_t m_endGameRequestValue = 0;
    std::uint32_t m_finishedTallies = 0;
    // The level loads this machine had when it began to wait for the mission in progress.
    std::uint32_t m_waitInProgressLevelLoads = 0;
    // The connections of the last frame: one missing now has left.
    MachineSet m_knownConnections;

    // Host migration.
    MachineSet m_targetConfirmations;
    MachineSet m_levelConfirmations;
    MissionKey m_migrationLevel;
    bool m_migrationCommitted = false;

    std::int32_t m_playerCountEvent = -1;
    bool m_initialized = false;
    bool m_startUpFailed = false;

    struct CameraPose {
        Vector3D position;
        Vector3D angles;
    };
    CameraPose m_cameraBase;
    CameraPose m_cameraShaken;
    bool m_cameraShakeApplied = false;

    // Online play.
    void CreateSessionPlayers();
    bool HasSessionPlayers() const;
    void SendPlayerTo(const Player& player, Net::NetworkGuid machine);
    // Until the level select exists: "-Mission=<adventure>[:<index>]" switches the van to that mission once
    // another machine's player has joined it.
    void StartCommandLineMission();
    void LogClientWait();
    String m_commandLineMission;
    // Session players whose records changed since the last frame, one bit each: the event comes before the
    // record changes, so the next frame looks at the new one.
    std::uint32_t m_changedSessionPlayers = 0;
    bool m_waitingForClientsLogged = false;
    std::uint32_t m_gameplayPlayerCount = 0;
    bool m_componentRefresh = false;
    bool m_combatPaused = false;
    bool m_campfireActive = false;
    float m_attractIdleTime = 0.0f;
    bool m_attractMoviePlaying = false;
    // Area effects, drops, career stats, resends, quick match and console commands.
    void BindOnlineGameCalls();
    void StartOnlineGameServices();
    void EndOnlineGameServices();
    void SendWeaponResend(Character& character, Net::NetworkGuid recipient);
    // A machine joining a running level learns a player's progress, weapons and worn items.
    void SendPlayerBelongingsTo(Player& player, Net::NetworkGuid machine);
    bool MayResendWeaponsTo(Net::NetworkGuid machine, std::uint64_t networkId);
    bool MayResendRobotSpawnTo(Net::NetworkGuid machine, std::uint64_t networkId);
    static void OnMissingTarget(std::uint64_t networkId, std::uint8_t callId);
    static void OnReceivedDifficultyLevelEvent(std::int32_t difficulty);
    static void OnLoginConnectionLostEvent();
    Vector<ObjectHandle, MemoryBudgets::Game> m_loot;
    Vector3D m_lastDropVelocity;
    DropRollFunction m_dropRoll = &RollMissionDrop;
    HString m_missionDropList;
    std::uint32_t m_refusedDrops = 0;
    CareerStats* m_storedCareerStats[SessionPlayerCount] = {};
    bool m_progressSent[NoUser] = {};
    Vector<std::uint64_t, MemoryBudgets::Game> m_successfulInviters;
    Vector<std::uint64_t, MemoryBudgets::Game> m_weaponRequests;
    float m_weaponRequestTime = 0.0f;
    std::uint32_t m_lastWeaponResendCount = 0;
    struct WeaponResend {
        Net::NetworkGuid machine;
        std::uint64_t networkId = 0;
        double time = 0.0;
    };
    // The answers of the last WeaponResendInterval, by machine and character.
    Vector<WeaponResend, MemoryBudgets::Game> m_weaponResends;
    // The robot spawn resends of the last WeaponResendInterval, by machine and robot id.
    Vector<WeaponResend, MemoryBudgets::Game> m_robotSpawnResends;
    std::uint32_t m_robotSpawnResendCount = 0;
    std::uint32_t m_refusedRobotSpawnResends = 0;
    double m_weaponResendClock = 0.0;
    std::unique_ptr<QuickMatch> m_quickMatch;
    std::uint32_t m_consoleCommandCalls = 0;
    String m_pendingShowFlow;
    // Combo meter, screens and music cues. Start-up makes the meter, binds the players' calls and registers the
    // tutorial events; shutdown undoes it.
    void StartPlayerServices();
    void EndPlayerServices();
    void TickComboMeter(float frameSeconds);
    void LoadComboSounds();
    // Each player's buffs, teleport marker and stun, tutorial prompts and presentation, until the player's own
    // update runs them.
    void UpdatePlayerServices(float frameSeconds);
    static constexpr std::uint32_t MaxMusicCues = 8;
    std::unique_ptr<ComboInfo> m_comboInfo;
    HString m_musicCueNames[MaxMusicCues];
    GameMusicCue* m_musicCues[MaxMusicCues] = {};
    std::unique_ptr<GameMusicCue> m_ownedMusicCues[MaxMusicCues];

    // -- lobby online (CorvaneGameAppOnline.cpp) --
    // "-Host -lobby": the lobby opens over the van once the hosted session exists; its players wait for it.
    enum class CommandLineLobby : std::uint8_t { None, Pending, Shown, Open };
    void UpdateLobbyOnline();
    void StartLobbyServices();
    void EndLobbyServices();
    CommandLineLobby m_commandLineLobby = CommandLineLobby::None;
    std::uint32_t m_lobbyConnectionCount = 0;
    // -- end lobby online --

    // -- front end (CorvaneGameAppFrontEnd.cpp) --
    // Decided at start-up from the command line: the title screen, or the van at once.
    bool DecideFrontEndStart();
    void UpdateFrontEndHold();
    // An invitation's join leaves the menus: they close, the players are no longer held, and the first signed-in
    // user plays when the menus had forgotten every local player.
    void LeaveFrontEndForJoin();
    bool m_startsAtFrontEnd = false;
    bool m_frontEndHolding = false;
    bool m_frontEndMusic = false;
    std::int32_t m_playerJoinState = 0;
    // -- end front end --

    // -- pause and co-op join (CorvaneGameAppPause.cpp) --
    void CheckPauseBinding();
    void KeepTutorialCoOpPlayerJoinOnTop();
    bool m_keepMovies = false;
    bool m_coOpJoinRequested = false;
    // -- end pause and co-op join --
};

// The text key of the tip with the given number: the token with its "%d" (only that) replaced by the number;
// any other "%" stays as it is.
String FormatTipKey(const String& token, std::int32_t number);

// Once a frame, first: after the configured idle time on an allowed front-end screen, an attract movie plays.
void UpdateAttractMovies(CorvaneGameApp& application, float frameSeconds);
// The mean matchmaking rating of the session's players (integer division); 0 without any. The session's
// average-level provider.
std::int32_t GetAverageSessionPlayerRating();

} // namespace Kestrum
