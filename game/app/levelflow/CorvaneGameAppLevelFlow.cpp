/*
 * Moves the game from one mission to the next. StartMission only records the pending key and
 * raises a request. UpdateLevelFlow later packs the current conditions into a LevelFlowInput, lets
 * DecideLevelFlow choose a step and carries it out: announce, load, create players, end the level
 * or begin gameplay. Leaving for the lobby and a level name from the host both go through
 * StartMission, while a checkpoint restart asks for a reload. The request, the van flag and the
 * load-failed flag carry state between these calls.
 */
#include "game/app/spine/CorvaneGameApp.h"

#include "core/content/ContentGroupTable.h"
#include "core/content/ContentLoadManager.h"
#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "engine/gui/GUIManager.h"
#include "game/hud/HUD.h"
#include "game/level/CheckpointComponent.h"
#include "game/level/SpawnManager.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/player/Player.h"
#include "game/player/PlayerCollision.h"
#include "game/progress/AdventureList.h"
#include "game/modes/GameMode.h"
#include "game/settings/RPGStatModifiers.h"
#include "game/settings/GameSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIScreen_Inventory.h"
#include "online/GameInfo.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/MovementComponent.h"
#include "world/level/LevelInstance.h"
#include "world/physics/PhysXScene.h"

#include <cstdio>

namespace Kestrum {

const MissionKey& CorvaneGameApp::GetPendingMissionKey() const
{
    // An empty key that outlives the call, so a reference can be returned even without an
    // adventure list.
    static const MissionKey none;
    return m_adventureList ? m_adventureList->GetPendingMissionKey() : none;
}

bool CorvaneGameApp::HaveAllClientsLoaded() const
{
    if (const GameInfo* const gameInfo = GetEngine().GetGameInfo())
        return gameInfo->HaveAllClientsLoadedLevel();
    const NetworkManager* const network = NetworkManager::GetInstance();
    // Without game info, a machine that is offline or has no connections has nobody to wait for.
    return !network || network->GetConnectionCount() == 0;
}

std::uint32_t CorvaneGameApp::CountPlayers() const
{
    return Player::GetPlayerCount();
}

std::uint32_t CorvaneGameApp::CountPlayersToCreate() const
{
    const SessionInterface* const session = GetEngine().GetSession();
    std::uint32_t waiting = 0;
    // Without a session the loop never starts and the count is 0.
    for (std::uint32_t slot = 0; session && slot < Player::MaxPlayers; ++slot)
        waiting += session->IsLocalPlayerUser(slot) && !Player::FindBySlot(slot) ? 1u : 0u;
    return waiting;
}

// A player for each local user of the session who has none yet.
std::uint32_t CorvaneGameApp::CreateLocalPlayers()
{
    // In a session the host makes every session player's object and tells the machines.
    if (HasSessionPlayers()) {
        // The number made is the difference of two counts: 1 player before and 3 after gives 2.
        const std::uint32_t before = CountPlayers();
        CreateSessionPlayers();
        return CountPlayers() - before;
    }
    const SessionInterface* const session = GetEngine().GetSession();
    std::uint32_t created = 0;
    for (std::uint32_t slot = 0; session && slot < Player::MaxPlayers; ++slot) {
        if (session->IsLocalPlayerUser(slot) && CreatePlayer(slot, true))
            ++created;
    }
    return created;
}

// Builds a player in two parts. The settings are applied in any case; the scene object, movement
// and animation follow only when there is a physics scene. The result is null when Player::Create
// gives no player.
Player* CorvaneGameApp::CreatePlayer(const std::uint32_t slot, const bool local)
{
    // The movement box of a player until the character files give one.
    static constexpr Vector3D PlayerCollisionSize(25.0f, 25.0f, 90.0f);

    Player* const player = Player::Create(slot, local);
    if (!player)
        return nullptr;
    SceneManager* const scene = GetEngine().GetSceneManager();
    PhysXScene* const physics = scene ? scene->GetPhysicsScene() : nullptr;
    PlayerSetupContext context;
    context.sound = GetEngine().GetSoundManager();
    context.content = GetEngine().GetContentLoadManager();
    context.session = GetEngine().GetSession();
    // Without a physics scene the context keeps its own default gravity.
    if (physics)
        context.sceneGravityZ = physics->GetGravity().z;
    player->ApplySettings(GetLevelSettings().GetPlayerSettings(), context);

    if (scene && physics) {
        String name;
        name.Printf("Player_%u", slot);
        Object* const object = scene->CreateObject(name);
        const Object* const spawn = GetPlayerStartObject(GetPlayerSpawnIndex(*player));
        Vector3D position = spawn ? spawn->GetPosition() : Vector3D();
        object->SetGameComponent(player);
        MovementComponent* const movement = CorvaneMovementComponent::Create(*physics, position, PlayerCollisionSize);
        object->SetMovementComponent(movement);
        if (movement)
            SetUpPlayerCollision(*object, *physics, *movement);
        movement->SetStepHeight(GetLevelSettings().GetPlayerSettings().maxStepHeight);
        player->SetBaseCollisionSize(movement ? movement->GetExtents() : PlayerCollisionSize);
        // The spawn point is taken as floor level, so the player goes up by the Z of its collision
        // size: a spawn at 10 with a size of 90 gives 100. The movement component was created at
        // the lower position, which is why it is moved along with the object.
        position.z += player->GetBaseCollisionSize().z;
        object->SetPosition(position);
        if (movement)
            movement->SetPosition(position);
        const FilePath& animation = GetLevelSettings().GetPlayerSettings().animation;
        if (animation.IsValid() && !object->CreateAnimationComponent(animation))
            std::fprintf(stderr, "Corvane: the player's animation %s did not load\n", animation.GetName().CStr());
        // The player is animated wherever it is: its walk's foot events make its footsteps.
        if (auto* const body = static_cast<AnimationComponent*>(object->GetAnimationComponent()))
            body->SetAlwaysUpdate(true);
        player->InitializeAnimationControlParameters();
        player->RefreshAppearance();
        // Counted for the log line only; a low number shows that the animation file lacks names
        // the player looks for.
        std::uint32_t resolved = 0;
        for (std::uint32_t id = 0; id < PlayerAnimationCount; ++id)
            resolved += player->GetAnimationId(static_cast<PlayerAnimation>(id)) != Character::InvalidAnimationId ? 1u : 0u;
        std::fprintf(stderr, "Corvane: player of user %u: %u of %u animation ids resolved\n", slot, resolved,
                     static_cast<unsigned>(PlayerAnimationCount));
    }
    const EquippedItems& items = player->GetEquippedItems();
    std::fprintf(stderr,
                 "Corvane: player of user %u: index %d, %u of %u sounds bound, stats MaxHealth %.2f Speed %.2f "
                 "HealthPackCapacity %.0f, ability flags 0x%x\n",
                 slot, player->GetPlayerID(), player->CountBoundSounds(), static_cast<unsigned>(PlayerSoundCount),
                 items.GetStat(StatMaxHealth), items.GetStat(StatSpeed), items.GetStat(StatHealthPackCapacity),
                 player->GetAbilityFlags());
    return player;
}

void CorvaneGameApp::UpdateLevelFlow(float)
{
    const std::int32_t state = GetLevelFlowState();
    // States outside the range from 0 to Playing are left alone here.
    if (state > static_cast<std::int32_t>(LevelState::Playing) || state < 0)
        return;
    // A copy, not the reference: if a step below changes the list's pending key, this pass still
    // works with the one it decided on.
    const MissionKey pending = GetPendingMissionKey();
    LevelFlowInput input;
    input.state = state;
    input.authority = IsAuthority();
    // The tutorial waits for its co-op join panel to close.
    input.clientsLoaded = HaveAllClientsLoaded() && !IsTutorialWaitingForCoOpPlayerJoin();
    // A name-only key is enough if a level file was found for it.
    input.pendingMissionValid = pending.IsSet() && (pending.IsValid() || pending.HasLevelFile());
    input.pendingDiffersFromCurrent = pending != m_currentMission;
    input.missionChangeRequested = m_missionChangeRequested;
    input.inVan = m_inVan;
    // While players are held for the lobby the decision sees none to create, even if local users
    // are waiting.
    input.playersToCreate = CountPlayersToCreate() > 0 && !IsHoldingPlayersForLobby();
    input.playersExist = CountPlayers() > 0;
    input.launchIntoTutorial = LaunchesIntoTutorial();
    const LevelFlowStep step = DecideLevelFlow(input);

    if (state == static_cast<std::int32_t>(LevelState::Idle) && step.next != state) {
        // The request is used up only when the flow leaves Idle. Until then it stays raised and
        // goes into the decision again at the next update.
        m_missionChangeRequested = false;
        if (!m_splashDone) {
            // Either splash screen counts as already open, so repeated passes do not stack a
            // second one. Until the splash is done, this block shows no loading screen.
            GUIManager* const gui = GUIManager::GetInstance();
            if (gui && !gui->FindScreen(String("Splasher")) && !gui->FindScreen(String("SplasherForeign")))
                ShowSplashScreen();
        } else if (step.showLoadingScreen && !GetLoadingScreen()) {
            ShowLoadingScreen();
        }
    }
    // The host tells its clients the level by the key's own name, which a name-only key also has.
    if (step.announceMission) {
        if (GameInfo* const gameInfo = GetEngine().GetGameInfo())
            gameInfo->SetLevel(pending.GetName(), static_cast<std::int16_t>(pending.GetMissionIndex()));
    }
    if (step.loadLevel) {
        // Set before the load, so that code asking for the state meanwhile finds Loading.
        SetLevelState(LevelState::Loading);
        LoadLevelSettings();
    }
    // Comes after the load, because CreatePlayer reads the level's player settings and its spawn
    // points.
    if (step.createPlayers)
        CreateLocalPlayers();
    if (step.endLevel) {
        EndLevel(true, step.endLevelChanged);
        if (step.showLoadingScreen && !GetLoadingScreen())
            ShowLoadingScreen();
    }
    // Noted before the block below clears m_levelLoadFailed, or a failed van load would be
    // recorded as a good one.
    if (step.loadLevel && pending == GetVanMissionKey())
        m_vanLoadFailed = m_levelLoadFailed;
    // A level that did not load leaves the flow idle; the title takes over.
    if (step.loadLevel && m_levelLoadFailed) {
        m_levelLoadFailed = false;
        SetLevelState(LevelState::Idle);
        // Returning here skips BeginGameplay and keeps step.next from replacing Idle.
        return;
    }
    if (step.beginGameplay)
        BeginGameplay();
    SetLevelFlowState(step.next);
}

// Records the mission and resets what belonged to the last one. Nothing is loaded here:
// UpdateLevelFlow acts on the raised request in a later pass.
void CorvaneGameApp::StartMission(const MissionKey& key)
{
    // Nothing asked or shopped for in the last mission carries over: its questions go and the store closes (saving
    // what changed).
    CloseAllConfirmations();
    CloseInventoryScreen();
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequestByName(String("Credits"));
    // Without a list there is nowhere to store the key, but the dialogs and the store have been
    // closed by now.
    if (!m_adventureList)
        return;
    // Compared before the new key is stored; afterwards the two would always be equal.
    const bool changed = key != m_adventureList->GetPendingMissionKey();
    m_adventureList->SetPendingMissionKey(key);
    m_inVan = key == GetVanMissionKey();
    // The van loads behind a tally; another mission ends it.
    if (!m_inVan)
        StopTally();
    if (m_inVan && m_ownHUD)
        m_ownHUD->ResetHitDamageEffect();
    // An end-of-level mark left from the last mission must not reach the new one.
    m_flowWord &= ~FlowEndLevel;
    m_missionChangeRequested = true;
    m_playTimeCounting = false;
    // Starting the same mission again keeps its active checkpoint, and only a different mission
    // drops it.
    if (changed && m_spawnManager)
        m_spawnManager->SetActiveCheckpoint(nullptr);
    // The van keeps the tutorial's content for now, since the game may launch into the tutorial
    // from there; BeginGameplay decides then.
    if (!m_inVan && !IsTutorialMissionKey(key))
        UnloadTutorialContent();
    // Back to -1 until BeginGameplay sets 3 on the host.
    m_startCountdown = -1.0f;
}

void CorvaneGameApp::UnloadTutorialContent()
{
    if (ContentLoadManager* const content = GetEngine().GetContentLoadManager())
        content->UnloadContent(GetContentGroupMask(HString("Tutorial")));
}

void CorvaneGameApp::OnReceivedLevelName(const String& adventureName, const std::int32_t missionIndex)
{
    const MissionKey key = MissionKey::FromNetworkText(adventureName, missionIndex);
    if (!key.IsSet()) {
        std::fprintf(stderr, "Corvane: the host's mission \"%s\" %d is not known here\n", adventureName.CStr(),
                     missionIndex);
        return;
    }
    // In the middle of a level change the key is only remembered. A later name replaces it, so the
    // newest one counts.
    if (IsIdleOrPlaying())
        StartMission(key);
    else
        m_requestedMission = key;
}

void CorvaneGameApp::ExitToLobby()
{
    if (IsAuthority()) {
        // The clients are told before the host resets its own level state, and only if there are
        // connections.
        if (NetworkManager* const network = NetworkManager::GetInstance(); network && GetConnectionCount() > 0)
            network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientExitToLobby), &m_networkObject,
                             Net::UnassignedNetworkGuid);
        ResetLevelState();
    }
    // A client gets here without the block above and goes to the van on its own.
    StartMission(GetVanMissionKey());
}

bool CorvaneGameApp::LaunchesIntoTutorial()
{
    const GameSettings* const options = GameSettings::GetInstance();
    return options && options->launchIntoTutorial;
}

void CorvaneGameApp::BeginGameplay()
{
    // Comes before the check for players, so a level that waits for them is visible. The return
    // below leaves play time, the HUD and the start count-down untouched.
    HideLoadingScreen();
    // Nobody to play: the level waits, drawn, until players join, unless the game launches into the tutorial.
    if (CountPlayers() == 0 && !LaunchesIntoTutorial())
        return;
    if (m_gameMode)
        m_gameMode->OnLevelStarted();
    // The tutorial's content stays loaded while the van waits to launch into it.
    if (!(m_inVan && LaunchesIntoTutorial()))
        UnloadTutorialContent();
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        const std::int32_t started = events->FindEvent(String("OnLevelStarted"));
        // The event is triggered only if it exists and is registered; a negative index means that
        // it was not found.
        if (started >= 0 && events->IsEventRegistered(started)) {
            // Raised just around the trigger, so code that runs inside it can tell that the level
            // start is being sent out.
            m_dispatchingLevelStart = true;
            events->TriggerEvent(started);
            m_dispatchingLevelStart = false;
        }
    }
    m_playTimeCounting = true;
    m_levelActive = true;
    StartHUDPlay();
    LoadOrSaveLocalProfiles();
    for (std::uint32_t index = 0; index < Player::GetPlayerCount(); ++index) {
        Player& player = *Player::GetPlayer(index);
        // Runs before the snapshot is restored, so the state from the checkpoint has the last word
        // over the fresh one.
        player.BeginLevel();
        // After a restart at a checkpoint the player has again what it had when the checkpoint was reached.
        PlayerStateSnapshot snapshot;
        if (m_spawnManager && m_spawnManager->GetRespawnSnapshot(player.GetPlayerID(), snapshot)) {
            player.RestoreStateSnapshot(snapshot);
            std::fprintf(stderr, "Corvane: player %d starts with its state at the last checkpoint (%u nuts)\n",
                         player.GetPlayerID(), snapshot.levelStats.m_uNutsCollected);
        }
    }
    // Only the host starts the count-down and sends out the start.
    if (IsAuthority()) {
        m_startCountdown = 3.0f;
        SendLevelStarted();
    }
}

std::int32_t CorvaneGameApp::GetPlayerSpawnIndex(const Player& player)
{
    // The session slot stands in while the player has no ID: ID -1 in slot 2 uses spawn index 2.
    return player.GetPlayerID() >= 0 ? player.GetPlayerID() : static_cast<std::int32_t>(player.GetSessionSlot());
}

const Object* CorvaneGameApp::GetPlayerStartObject(const std::int32_t playerIndex) const
{
    if (!m_spawnManager)
        return nullptr;
    // The spawn manager's own choice for the index comes first, and its listed spawn object is the
    // fallback. The result can be null, and CreatePlayer then uses a default position.
    if (const Object* const spawn = m_spawnManager->GetPlayerSpawnObject(playerIndex))
        return spawn;
    return m_spawnManager->GetListedPlayerSpawnObject(playerIndex);
}

// Makes the checkpoint active and asks for a reload, on the host only. The result is that
// checkpoint, or null when no restart was asked for.
CheckpointComponent* CorvaneGameApp::RestartFromCheckpoint(const ObjectHandle checkpoint)
{
    const Object* const object = checkpoint.GetPtr();
    auto* const component = object ? dynamic_cast<CheckpointComponent*>(object->GetGameComponent()) : nullptr;
    if (!component || !m_spawnManager) {
        std::fprintf(stderr, "Corvane: no restart: \"%s\" is no checkpoint\n", object ? object->GetName().CStr() : "");
        return nullptr;
    }
    // The host's reload takes its clients along; a client alone would leave the game it is in.
    if (!IsAuthority()) {
        // The object cannot be null here, because the component was found through it.
        std::fprintf(stderr, "Corvane: no restart at \"%s\": the host restarts the level\n", object->GetName().CStr());
        return nullptr;
    }
    // Set before the reload is asked for, so the restarted level finds its checkpoint and
    // BeginGameplay can ask for the players' snapshots.
    m_spawnManager->SetActiveCheckpoint(component);
    std::fprintf(stderr, "Corvane: the level restarts at checkpoint \"%s\"\n", object->GetName().CStr());
    RequestLevelReload();
    return component;
}

String CorvaneGameApp::GetCurrentLevelName()
{
    const MissionKey& pending = GetPendingMissionKey();
    // The display name needs a key whose index the list knows. Any other key, such as the van's,
    // falls back to its plain level name.
    if (pending.IsValid() && m_adventureList && m_adventureList->IsMissionIndexValid(pending))
        return m_adventureList->GetMissionDisplayName(pending);
    return String(pending.GetLevelName());
}

} // namespace Kestrum
