#pragma once

#include "core/containers/Vector.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class AdventureList;
class AreaOfEffectDamageSettings;
class Camera;
class Character;
struct CharacterControllerDesc;
class ComboInfo;
class DamageNumberService;
class EffectSettings;
class FilePath;
class Engine;
class FxManager;
class FxParticleComponent;
class GameCamera;
class LevelSettings;
class MissingTargets;
class MissionKey;
class MenuService;
class LobbyService;
class FrontEndService;
class PauseService;
class MissionSelectService;
class OptionsService;
class SavePromptService;
class GameMusicCue;
class Object;
class PlayerHUD;
struct PlayerStateSnapshot;
class Robot;
class RPGDropList;
class SpawnManager;
class String;
struct SoundEventRef;

// The effects the application's effects manager plays. Each starter does nothing (false or null) when the
// settings name no effect.
class EffectService {
public:
    virtual ~EffectService() = default;
    virtual bool StartEffect(const EffectSettings& settings, FxParticleComponent* component, std::uint32_t player) = 0;
    virtual bool StartEffectOnObject(const EffectSettings& settings, Object* object, std::uint32_t owner) = 0;
    virtual Object* StartEffectAtPosition(const EffectSettings& settings, const Vector3D& position,
                                          const Quaternion& rotation, std::uint32_t owner) = 0;
    virtual FxManager* GetFxManager() const = 0;
};

// What the players see: the game's HUD (null when there is none), the camera and where the players are.
class ViewService {
public:
    virtual ~ViewService() = default;
    virtual PlayerHUD* GetGameHUD() const = 0;
    virtual Camera* GetCamera() const = 0;
    // The application's camera as the game camera; null without a camera.
    virtual GameCamera* GetGameCamera() const = 0;
    // The mean position of the local players; see CorvaneGameApp::GetAveragePlayerPosition.
    virtual Vector3D GetAveragePlayerPosition(bool includeDead) const = 0;
};

// The level being played: its settings, spawn manager, adventure list, mission, difficulty and player plane.
// The caravan game mode as the level's caravan reaches it: the caravan registers its object (null forgets it),
// gives the mode its time limit and, on the host, reports its progress along the path (0 to 1).
class CaravanTracker {
public:
    virtual ~CaravanTracker() = default;
    virtual void SetCaravan(Object* caravan) = 0;
    virtual void SetTimeLimit(float seconds) = 0;
    virtual void SetProgress(float progress) = 0;
};

class LevelService {
public:
    virtual ~LevelService() = default;
    virtual const LevelSettings& GetLevelSettings() const = 0;
    virtual LevelSettings& GetLevelSettings() = 0;
    virtual SpawnManager* GetSpawnManager() const = 0;
    // The spawn manager's ids of objects a client heard end before they started.
    virtual MissingTargets* GetMissingTargetList() const = 0;
    virtual AdventureList* GetAdventureList() const = 0;
    virtual const MissionKey& GetCurrentMissionKey() const = 0;
    virtual std::uint32_t GetDifficultyRating() const = 0;
    // The number of players the level's spawning is set for (1-4); 0 when the application has none yet.
    virtual std::uint32_t GetPlayerCountForGameplay() const { return 0; }
    // A quick match is on: the host picks the missions, so nobody chooses a level.
    virtual bool IsQuickMatchActive() const { return false; }
    // The current mission's drop list, which every mission drop rolls; null when the mission names none.
    virtual RPGDropList* GetMissionDropList() const { return nullptr; }
    virtual float GetPlayerPlaneY() const = 0;
    // A pickup of a loaded pickup type at the point, moving with the velocity; null for an unknown type.
    virtual Object* CreatePickup(const String& pickupName, const Vector3D& position, const Vector3D& velocity)
    {
        (void)pickupName;
        (void)position;
        (void)velocity;
        return nullptr;
    }
    // A robot's nut: a pickup of that name every machine makes for itself, worth value nuts and collectable
    // after the delay (seconds); null when none was made.
    virtual Object* CreateNutPickup(const String& pickupName, const Vector3D& position, const Vector3D& velocity,
                                    std::uint32_t value, float activationDelay)
    {
        (void)pickupName;
        (void)position;
        (void)velocity;
        (void)value;
        (void)activationDelay;
        return nullptr;
    }
    // An oil pool at the point, following the previous one of the same robot (none for null); null when none was
    // made.
    virtual Object* CreateOilPool(const Vector3D& position, Object* previous)
    {
        (void)position;
        (void)previous;
        return nullptr;
    }
    // The host's loot drop of that name, told to the clients; null when none was made.
    virtual Object* CreateDrop(const String& dropName, const Vector3D& position, const Vector3D& velocity)
    {
        (void)dropName;
        (void)position;
        (void)velocity;
        return nullptr;
    }
    // The current mission's loot at the point: one drop of the pickup type for each player, rolled from the
    // mission's drop list, told to the clients.
    virtual void SpawnMissionDrop(const String& pickupName, const Vector3D& position, const Vector3D& velocity)
    {
        (void)pickupName;
        (void)position;
        (void)velocity;
    }
    // Robot spawning: the scene object of a character made from its mesh file with a movement box (null when
    // the file makes none); the spawn manager's count of live robots; its substitute for a robot type name.
    virtual Object* CreateCharacterObject(const FilePath& mesh, const CharacterControllerDesc& controller,
                                          const Vector3D& position, std::uint16_t controllerValue)
    {
        (void)mesh;
        (void)controller;
        (void)position;
        (void)controllerValue;
        return nullptr;
    }
    virtual void AddSpawnedRobot(Robot& robot) { (void)robot; }
    virtual void RemoveSpawnedRobot(Robot& robot) { (void)robot; }
    virtual String GetRobotSwap(const String& robotName) const { return robotName; }
    // A player's state while its object is gone within the level, by player index (0-3): kept as the object
    // goes, handed back when a player of that index is made; false when none is kept.
    virtual void StorePlayerSnapshot(std::int32_t playerIndex, const PlayerStateSnapshot& snapshot)
    {
        (void)playerIndex;
        (void)snapshot;
    }
    virtual bool GetPlayerSnapshot(std::int32_t playerIndex, PlayerStateSnapshot& snapshot) const
    {
        (void)playerIndex;
        (void)snapshot;
        return false;
    }
    // Turns the holder's weapon of that index to the angle (radians, the weapon's aim); nothing without it.
    virtual void SetWeaponAimAngle(Character& holder, std::uint32_t weaponIndex, float radians)
    {
        (void)holder;
        (void)weaponIndex;
        (void)radians;
    }

    // The level's events told to the clients: on the host, the name of an event that fired here goes to every
    // client ("CorvaneGameApp::ClientTriggerEvent"); nothing elsewhere.
    virtual void SendTriggerEvent(const String& eventName) { (void)eventName; }
    // The spawn manager's active checkpoint changed: the game mode hears of it.
    virtual void OnActiveCheckpointChanged() {}
    // The current game mode when it escorts a caravan; null otherwise.
    virtual CaravanTracker* GetCaravanTracker() const { return nullptr; }
    // Set while a level's survival waves run, from the first wave until the last is cleared.
    virtual void SetSurvivalWavesActive(bool active) { (void)active; }
    virtual bool AreSurvivalWavesActive() const { return false; }
    // Some local user's profile still shows a tutorial; asked of the saved profiles while no local player is
    // made yet (a level's objects are made before its players).
    virtual bool AnyLocalPlayerWantsTutorials() const { return false; }
};

// The game's state: the engine, the frame count, pauses, the van and whether a level is on.
class GameStateService {
public:
    virtual ~GameStateService() = default;
    virtual Engine& GetEngine() const = 0;
    virtual std::uint32_t GetUpdateCount() const = 0;
    virtual bool IsPaused() = 0;
    virtual bool IsCombatPaused() const = 0;
    // Robots hold their attacks and hits on players are dropped while combat is paused (a scripted scene).
    virtual void SetCombatPaused(bool paused) { (void)paused; }
    // A campfire moment runs or the camera is under scripted control.
    virtual bool IsScriptedSequenceActive() const = 0;
    virtual bool IsInVan() const = 0;
    virtual bool IsLevelActive() const = 0;
    // The game mode's answer: players in the hub collide and play differently, and their rounds hit each other.
    virtual bool IsHubLevel() const { return IsInVan(); }
    // The level-start event ("OnLevelStarted") is being fired: what its listeners do is being done by every
    // peer at once, so they need not tell each other.
    virtual bool IsDispatchingLevelStart() const { return false; }
    // The local user's achievements are tested afresh, from nothing granted (its player went).
    virtual void ResetAchievementProgress(std::uint32_t user) { (void)user; }
};

// Damage, pushes and notices over a sphere of the level's physics scene.
class AreaEffectService {
public:
    using AreaEffectHits = Vector<ObjectHandle, MemoryBudgets::Physics>;
    virtual ~AreaEffectService() = default;
    // See CorvaneGameApp::ApplyAreaEffect.
    virtual std::uint32_t ApplyAreaEffect(Object* excluded, Character* source, const Vector3D& centre,
                                          const AreaOfEffectDamageSettings& settings, std::uint32_t collisionMask,
                                          AreaEffectHits& found, Object* fullStrength, std::int32_t damageType,
                                          float extraScale) = 0;
};

// The combo meter: its settings, a robot's kill points and the kill handler on the host, and its reset.
class ComboService {
public:
    virtual ~ComboService() = default;
    virtual ComboInfo* GetComboSettings() const = 0;
    virtual void RewardRobotKill(std::int32_t comboPoints) = 0;
    // A character's damage ended it on the host: the application's kill handler (the killer, when there is
    // one, hears of it last).
    virtual void OnCharacterKilled(Character& victim, Character* killer) = 0;
    // The combo meter's level, 1 without a meter.
    virtual std::uint32_t GetComboLevel() const { return 1; }
    virtual void ResetComboMeter() = 0;
    // A robot took a hit on the host: the meter's points wait its decay delay again. Nothing without a meter.
    virtual void ResetComboDecayDelay() {}
};

// The game's music cues by name. AddMusicCue makes the cue for a sound (or gives an existing cue of that name
// the new sound) and keeps it until the level ends; a cue owned elsewhere registers while it exists.
class MusicCueService {
public:
    virtual ~MusicCueService() = default;
    virtual GameMusicCue* FindMusicCue(HString name) const = 0;
    virtual GameMusicCue* AddMusicCue(HString name, const SoundEventRef& sound) = 0;
    virtual bool RegisterMusicCue(HString name, GameMusicCue* cue) = 0;
    virtual void UnregisterMusicCue(const GameMusicCue* cue) = 0;
};

// The services the application gives the game's lower folders: set by the application for its lifetime (as
// its own instance is), cleared when it ends. Each accessor is null outside that lifetime.
struct GameServices {
    EffectService* effects = nullptr;
    ViewService* view = nullptr;
    LevelService* level = nullptr;
    GameStateService* state = nullptr;
    AreaEffectService* areaEffects = nullptr;
    ComboService* combo = nullptr;
    MusicCueService* musicCues = nullptr;
    MenuService* menus = nullptr;
    SavePromptService* savePrompts = nullptr;
    OptionsService* options = nullptr;
    LobbyService* lobby = nullptr;
    FrontEndService* frontEnd = nullptr;
    PauseService* pause = nullptr;
    MissionSelectService* missionSelect = nullptr;
    // Set while the application has its damage numbers.
    DamageNumberService* damageNumbers = nullptr;

    static GameServices* Get();
    // The application's registry, or null to clear it.
    static void Set(GameServices* services);

    static EffectService* Effects() { return Get() ? Get()->effects : nullptr; }
    static ViewService* View() { return Get() ? Get()->view : nullptr; }
    static LevelService* Level() { return Get() ? Get()->level : nullptr; }
    static GameStateService* State() { return Get() ? Get()->state : nullptr; }
    static AreaEffectService* AreaEffects() { return Get() ? Get()->areaEffects : nullptr; }
    static ComboService* Combo() { return Get() ? Get()->combo : nullptr; }
    static MusicCueService* MusicCues() { return Get() ? Get()->musicCues : nullptr; }
    static MenuService* Menus() { return Get() ? Get()->menus : nullptr; }
    static SavePromptService* SavePrompts() { return Get() ? Get()->savePrompts : nullptr; }
    static OptionsService* Options() { return Get() ? Get()->options : nullptr; }
    static LobbyService* Lobby() { return Get() ? Get()->lobby : nullptr; }
    static FrontEndService* FrontEnd() { return Get() ? Get()->frontEnd : nullptr; }
    static PauseService* Pause() { return Get() ? Get()->pause : nullptr; }
    static MissionSelectService* MissionSelect() { return Get() ? Get()->missionSelect : nullptr; }
    static DamageNumberService* DamageNumbers() { return Get() ? Get()->damageNumbers : nullptr; }

    // This machine decides for the game: offline or hosting.
    static bool IsAuthority();
};

} // namespace Kestrum
