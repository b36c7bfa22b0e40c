/*
 * Routes the game's service calls to the application and gathers the service pointers in one
 * registry. Most calls pass straight through with their arguments unchanged. The others fetch an
 * object from the application first, such as the spawn manager, the combo settings or the quick
 * match, and work on that; when the object is missing they do nothing or return a fallback. No
 * game state is kept here, so answers reflect the application at the time of the call.
 */
#include "game/app/spine/CorvaneGameServices.h"

#include "game/app/online/QuickMatch.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/characters/Character.h"
#include "game/hud/HUD.h"
#include "game/level/CorvaneCamera.h"
#include "game/level/SpawnManager.h"
#include "game/modes/CaravanGameMode.h"
#include "game/player/ComboInfo.h"
#include "game/weapons/Weapon.h"
#include "online/AchievementManager.h"

namespace Kestrum {

// The registry is filled in the constructor body, after every helper member has been built, so
// each pointer it receives refers to a finished member. The pointers lead into this very object: a
// copy's registry would still refer to the original, so the object must stay in one place while
// the registry is in use.
CorvaneGameServices::CorvaneGameServices(CorvaneGameApp& application)
    : m_application(application), m_menus(application), m_savePrompts(application), m_options(application),
      m_lobby(application), m_frontEnd(application), m_pause(application),
      m_missionSelect(application)
{
    // The seven assignments of this each convert to a different base class, so the stored
    // addresses may differ from one another. A further interface needs both a base in the class
    // and an assignment here.
    m_registry.effects = this;
    m_registry.view = this;
    m_registry.level = this;
    m_registry.state = this;
    m_registry.areaEffects = this;
    m_registry.combo = this;
    m_registry.musicCues = this;
    // From here on the registry points to separate helper objects owned as members, not to this
    // object's own interfaces.
    m_registry.menus = &m_menus;
    m_registry.savePrompts = &m_savePrompts;
    m_registry.options = &m_options;
    m_registry.lobby = &m_lobby;
    m_registry.frontEnd = &m_frontEnd;
    m_registry.pause = &m_pause;
    m_registry.missionSelect = &m_missionSelect;
}

bool CorvaneGameServices::StartEffect(const EffectSettings& settings, FxParticleComponent* const component,
                                      const std::uint32_t player)
{
    return m_application.StartEffect(settings, component, player);
}

bool CorvaneGameServices::StartEffectOnObject(const EffectSettings& settings, Object* const object,
                                              const std::uint32_t owner)
{
    return m_application.StartEffectOnObject(settings, object, owner);
}

Object* CorvaneGameServices::StartEffectAtPosition(const EffectSettings& settings, const Vector3D& position,
                                                   const Quaternion& rotation, const std::uint32_t owner)
{
    return m_application.StartEffectAtPosition(settings, position, rotation, owner);
}

FxManager* CorvaneGameServices::GetFxManager() const
{
    return m_application.GetFxManager();
}

PlayerHUD* CorvaneGameServices::GetGameHUD() const
{
    return m_application.GetGameHUD();
}

Camera* CorvaneGameServices::GetCamera() const
{
    return m_application.GetCamera();
}

GameCamera* CorvaneGameServices::GetGameCamera() const
{
    // The cast is not checked at run time: it relies on the application's camera being a
    // CorvaneCamera whenever there is one. A null camera stays null. GetCamera returns the same
    // object as the plain Camera type.
    return static_cast<CorvaneCamera*>(m_application.GetCamera());
}

Vector3D CorvaneGameServices::GetAveragePlayerPosition(const bool includeDead) const
{
    return m_application.GetAveragePlayerPosition(includeDead);
}

const LevelSettings& CorvaneGameServices::GetLevelSettings() const
{
    return m_application.GetLevelSettings();
}

LevelSettings& CorvaneGameServices::GetLevelSettings()
{
    // This overload hands out a reference that can be written through, so a change made by one
    // caller is seen by later readers of the level settings.
    return m_application.GetLevelSettings();
}

SpawnManager* CorvaneGameServices::GetSpawnManager() const
{
    return m_application.GetSpawnManager();
}

MissingTargets* CorvaneGameServices::GetMissingTargetList() const
{
    // The spawn manager is itself the list of missing targets, so this is the same object as
    // GetSpawnManager returns, seen through another interface. It is null when there is no spawn
    // manager.
    return m_application.GetSpawnManager();
}

AdventureList* CorvaneGameServices::GetAdventureList() const
{
    return m_application.GetAdventureList();
}

const MissionKey& CorvaneGameServices::GetCurrentMissionKey() const
{
    return m_application.GetCurrentMissionKey();
}

RPGDropList* CorvaneGameServices::GetMissionDropList() const
{
    return m_application.GetMissionDropList();
}

std::uint32_t CorvaneGameServices::GetPlayerCountForGameplay() const
{
    return m_application.GetPlayerCountForGameplay();
}

std::uint32_t CorvaneGameServices::GetDifficultyRating() const
{
    return m_application.GetDifficultyRating();
}

float CorvaneGameServices::GetPlayerPlaneY() const
{
    return m_application.GetPlayerPlaneY();
}

Object* CorvaneGameServices::CreateCharacterObject(const FilePath& mesh, const CharacterControllerDesc& controller,
                                                   const Vector3D& position, const std::uint16_t controllerValue)
{
    return m_application.CreateCharacterObject(mesh, controller, position, controllerValue);
}

void CorvaneGameServices::AddSpawnedRobot(Robot& robot)
{
    // Without a spawn manager the robot is simply not listed; the caller gets no sign of it.
    if (SpawnManager* const spawns = m_application.GetSpawnManager())
        spawns->AddLiveRobot(robot);
}

void CorvaneGameServices::RemoveSpawnedRobot(Robot& robot)
{
    // The counterpart of AddSpawnedRobot, with the same test, so a robot may be removed after the
    // spawn manager has gone.
    if (SpawnManager* const spawns = m_application.GetSpawnManager())
        spawns->RemoveLiveRobot(robot);
}

String CorvaneGameServices::GetRobotSwap(const String& robotName) const
{
    SpawnManager* const spawns = m_application.GetSpawnManager();
    // With no spawn manager there are no swaps to look up, and the robot's own name comes back
    // unchanged, so callers can use the result without a test of their own.
    return spawns ? spawns->GetRobotSwap(robotName) : robotName;
}

void CorvaneGameServices::StorePlayerSnapshot(const std::int32_t playerIndex, const PlayerStateSnapshot& snapshot)
{
    // The snapshot is dropped silently when there is no spawn manager; a later GetPlayerSnapshot
    // cannot find it.
    if (SpawnManager* const spawns = m_application.GetSpawnManager())
        spawns->StorePlayerSnapshot(playerIndex, snapshot);
}

bool CorvaneGameServices::GetPlayerSnapshot(const std::int32_t playerIndex, PlayerStateSnapshot& snapshot) const
{
    const SpawnManager* const spawns = m_application.GetSpawnManager();
    // The test for the manager comes first, so without one the result is false and the caller's
    // snapshot is left untouched. Callers must check the result before they read it.
    return spawns && spawns->GetPlayerSnapshot(playerIndex, snapshot);
}

void CorvaneGameServices::SendTriggerEvent(const String& eventName)
{
    m_application.SendTriggerEvent(eventName);
}

Engine& CorvaneGameServices::GetEngine() const
{
    return m_application.GetEngine();
}

std::uint32_t CorvaneGameServices::GetUpdateCount() const
{
    return m_application.GetUpdateCount();
}

bool CorvaneGameServices::IsPaused()
{
    return m_application.IsPaused();
}

bool CorvaneGameServices::IsCombatPaused() const
{
    return m_application.IsCombatPaused();
}

void CorvaneGameServices::SetCombatPaused(const bool paused)
{
    m_application.SetCombatPaused(paused);
}

bool CorvaneGameServices::IsScriptedSequenceActive() const
{
    return m_application.IsScriptedSequenceActive();
}

bool CorvaneGameServices::IsInVan() const
{
    return m_application.IsInVan();
}

bool CorvaneGameServices::IsLevelActive() const
{
    return m_application.IsLevelActive();
}

bool CorvaneGameServices::IsDispatchingLevelStart() const
{
    return m_application.IsDispatchingLevelStart();
}

void CorvaneGameServices::ResetAchievementProgress(const std::uint32_t user)
{
    // The progress belongs to the achievement manager, so without one there is nothing to reset.
    if (AchievementManager* const manager = m_application.GetAchievementManager())
        manager->ResetUserProgress(user);
}

bool CorvaneGameServices::IsHubLevel() const
{
    // This asks the application's IsHubLevel, whereas CorvaneGameModeHost answers its function of
    // the same name from IsInVan.
    return m_application.IsHubLevel();
}

bool CorvaneGameServices::IsQuickMatchActive() const
{
    const QuickMatch* const quickMatch = m_application.GetQuickMatch();
    // The object's existence is not enough: it must also report that a quick match is on.
    return quickMatch && quickMatch->IsQuickmatch();
}

void CorvaneGameServices::OnActiveCheckpointChanged()
{
    m_application.NotifyCheckpointChanged(true);
}

CaravanTracker* CorvaneGameServices::GetCaravanTracker() const
{
    // The caravan game mode doubles as the tracker. The checked cast gives null in any other mode
    // and when no mode is set, so callers must be ready for null.
    return dynamic_cast<CaravanGameMode*>(m_application.GetGameMode());
}

void CorvaneGameServices::SetSurvivalWavesActive(const bool active)
{
    m_application.SetSurvivalWavesActive(active);
}

bool CorvaneGameServices::AreSurvivalWavesActive() const
{
    return m_application.AreSurvivalWavesActive();
}

bool CorvaneGameServices::AnyLocalPlayerWantsTutorials() const
{
    return m_application.AnyLocalPlayerWantsTutorials();
}

std::uint32_t CorvaneGameServices::ApplyAreaEffect(Object* const excluded, Character* const source,
                                                   const Vector3D& centre, const AreaOfEffectDamageSettings& settings,
                                                   const std::uint32_t collisionMask, AreaEffectHits& found,
                                                   Object* const fullStrength, const std::int32_t damageType,
                                                   const float extraScale)
{
    return m_application.ApplyAreaEffect(excluded, source, centre, settings, collisionMask, found, fullStrength,
                                         damageType, extraScale);
}

ComboInfo* CorvaneGameServices::GetComboSettings() const
{
    return m_application.GetComboSettings();
}

void CorvaneGameServices::RewardRobotKill(const std::int32_t comboPoints)
{
    m_application.RewardRobotKill(comboPoints);
}

// The kill handler: for now the killer hears of its kill; the robot's rewards come with its damage.
void CorvaneGameServices::ResetComboMeter()
{
    m_application.ResetComboMeter();
}

void CorvaneGameServices::OnCharacterKilled(Character& victim, Character* const killer)
{
    m_application.OnCharacterKilled(victim, killer);
}

std::uint32_t CorvaneGameServices::GetComboLevel() const
{
    const ComboInfo* const combo = m_application.GetComboSettings();
    // Without combo settings the level reads as 1, not 0.
    return combo ? combo->GetComboLevel() : 1u;
}

void CorvaneGameServices::ResetComboDecayDelay()
{
    // Only the decay delay is touched here; ResetComboMeter goes through the application instead.
    if (ComboInfo* const combo = m_application.GetComboSettings())
        combo->ResetDecayDelay();
}

Object* CorvaneGameServices::CreatePickup(const String& pickupName, const Vector3D& position,
                                          const Vector3D& velocity)
{
    // The application's function has another name, CreateLocalPickup, though the arguments are the
    // same.
    return m_application.CreateLocalPickup(pickupName, position, velocity);
}

Object* CorvaneGameServices::CreateNutPickup(const String& pickupName, const Vector3D& position,
                                             const Vector3D& velocity, const std::uint32_t value,
                                             const float activationDelay)
{
    return m_application.CreateNutPickup(pickupName, position, velocity, value, activationDelay);
}

void CorvaneGameServices::SetWeaponAimAngle(Character& holder, const std::uint32_t weaponIndex, const float radians)
{
    // The weapon is reached through its holder and the application is not involved. An index for
    // which the holder has no weapon is ignored.
    if (Weapon* const weapon = holder.GetWeaponComponent(weaponIndex))
        weapon->SetAimAngle(radians);
}

Object* CorvaneGameServices::CreateOilPool(const Vector3D& position, Object* const previous)
{
    return m_application.CreateOilPool(position, previous);
}

Object* CorvaneGameServices::CreateDrop(const String& dropName, const Vector3D& position, const Vector3D& velocity)
{
    // The service offers only name, position and velocity; the remaining arguments are fixed here,
    // among them an empty second string and NoPickupOwner, so a drop made this way belongs to no
    // player.
    return m_application.CreateDrop(dropName, String(), position, velocity, false, 0,
                                    CorvaneGameApp::NoPickupOwner);
}

void CorvaneGameServices::SpawnMissionDrop(const String& pickupName, const Vector3D& position,
                                           const Vector3D& velocity)
{
    m_application.SpawnMissionDrop(pickupName, position, velocity);
}

GameMusicCue* CorvaneGameServices::FindMusicCue(const HString name) const
{
    return m_application.FindMusicCue(name);
}

GameMusicCue* CorvaneGameServices::AddMusicCue(const HString name, const SoundEventRef& sound)
{
    // The application's cue table owns the cue returned, so callers must not delete it. Null comes
    // back for an empty name, a sound that does not load or a full table; a name already listed
    // gives its existing cue with the new sound.
    return m_application.AddMusicCue(name, sound);
}

bool CorvaneGameServices::RegisterMusicCue(const HString name, GameMusicCue* const cue)
{
    // The table stores only the pointer, so the caller keeps ownership and must unregister the cue
    // before destroying it. False means an empty name, a null cue, a name in use or no free slot.
    return m_application.RegisterMusicCue(name, cue);
}

void CorvaneGameServices::UnregisterMusicCue(const GameMusicCue* const cue)
{
    // A cue that AddMusicCue made is deleted by this call, so its pointer must not be used
    // afterwards; a registered cue is only taken off the list.
    m_application.UnregisterMusicCue(cue);
}

} // namespace Kestrum
