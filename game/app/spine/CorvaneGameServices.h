/*
 * Declares one object that implements seven service interfaces itself and holds seven helper
 * services as members. Callers reach all of them through the registry it contains, whose pointers
 * the constructor fills in. Everything works on the same application reference, so the application
 * must outlive this object. Pointers handed out by the getters still belong to their owners, and
 * several of them may be null.
 */
#pragma once

#include "game/app/online/CorvaneLobbyServices.h"
#include "game/app/platform/CorvaneSavePromptServices.h"
#include "game/app/spine/CorvaneFrontEndServices.h"
#include "game/app/spine/CorvaneMenuServices.h"
#include "game/app/spine/CorvaneMissionSelectServices.h"
#include "game/app/spine/CorvaneOptionsServices.h"
#include "game/app/spine/CorvanePauseServices.h"
#include "game/services/GameServices.h"

namespace Kestrum {

class CorvaneGameApp;

// The application's side of the game's services: each call goes to the application's member of that name.
// The application makes it at construction, registers it and clears the registry when it ends.
class CorvaneGameServices final : public EffectService,
                                  public ViewService,
                                  public LevelService,
                                  public GameStateService,
                                  public AreaEffectService,
                                  public ComboService,
                                  public MusicCueService {
public:
    explicit CorvaneGameServices(CorvaneGameApp& application);
    // The registry lives inside this object, so the reference and the service pointers in it are
    // good only as long as this object exists.
    GameServices& GetRegistry() { return m_registry; }

    bool StartEffect(const EffectSettings& settings, FxParticleComponent* component, std::uint32_t player) override;
    bool StartEffectOnObject(const EffectSettings& settings, Object* object, std::uint32_t owner) override;
    Object* StartEffectAtPosition(const EffectSettings& settings, const Vector3D& position, const Quaternion& rotation,
                                  std::uint32_t owner) override;
    FxManager* GetFxManager() const override;

    PlayerHUD* GetGameHUD() const override;
    Camera* GetCamera() const override;
    // The same camera as GetCamera, downcast without a run-time check.
    GameCamera* GetGameCamera() const override;
    Vector3D GetAveragePlayerPosition(bool includeDead) const override;

    const LevelSettings& GetLevelSettings() const override;
    LevelSettings& GetLevelSettings() override;
    SpawnManager* GetSpawnManager() const override;
    // The spawn manager again, under its MissingTargets interface.
    MissingTargets* GetMissingTargetList() const override;
    AdventureList* GetAdventureList() const override;
    const MissionKey& GetCurrentMissionKey() const override;
    std::uint32_t GetDifficultyRating() const override;
    std::uint32_t GetPlayerCountForGameplay() const override;
    bool IsQuickMatchActive() const override;
    RPGDropList* GetMissionDropList() const override;
    float GetPlayerPlaneY() const override;
    Object* CreatePickup(const String& pickupName, const Vector3D& position, const Vector3D& velocity) override;
    Object* CreateNutPickup(const String& pickupName, const Vector3D& position, const Vector3D& velocity,
                            std::uint32_t value, float activationDelay) override;
    // Goes directly to the holder's weapon at that index and does nothing if there is none.
    void SetWeaponAimAngle(Character& holder, std::uint32_t weaponIndex, float radians) override;
    // Creates a drop without an owner.
    Object* CreateDrop(const String& dropName, const Vector3D& position, const Vector3D& velocity) override;
    void SpawnMissionDrop(const String& pickupName, const Vector3D& position, const Vector3D& velocity) override;
    Object* CreateOilPool(const Vector3D& position, Object* previous) override;
    Object* CreateCharacterObject(const FilePath& mesh, const CharacterControllerDesc& controller,
                                  const Vector3D& position, std::uint16_t controllerValue) override;
    void AddSpawnedRobot(Robot& robot) override;
    void RemoveSpawnedRobot(Robot& robot) override;
    // Returns the name it was given when there is no spawn manager.
    String GetRobotSwap(const String& robotName) const override;
    void StorePlayerSnapshot(std::int32_t playerIndex, const PlayerStateSnapshot& snapshot) override;
    // Returns false without writing the snapshot when there is no spawn manager.
    bool GetPlayerSnapshot(std::int32_t playerIndex, PlayerStateSnapshot& snapshot) const override;
    void SendTriggerEvent(const String& eventName) override;
    void OnActiveCheckpointChanged() override;
    // Null unless the current game mode is the caravan mode.
    CaravanTracker* GetCaravanTracker() const override;
    void SetSurvivalWavesActive(bool active) override;
    bool AreSurvivalWavesActive() const override;
    bool AnyLocalPlayerWantsTutorials() const override;

    Engine& GetEngine() const override;
    std::uint32_t GetUpdateCount() const override;
    bool IsPaused() override;
    bool IsCombatPaused() const override;
    void SetCombatPaused(bool paused) override;
    bool IsScriptedSequenceActive() const override;
    bool IsInVan() const override;
    bool IsLevelActive() const override;
    bool IsDispatchingLevelStart() const override;
    void ResetAchievementProgress(std::uint32_t user) override;
    bool IsHubLevel() const override;

    std::uint32_t ApplyAreaEffect(Object* excluded, Character* source, const Vector3D& centre,
                                  const AreaOfEffectDamageSettings& settings, std::uint32_t collisionMask,
                                  AreaEffectHits& found, Object* fullStrength, std::int32_t damageType,
                                  float extraScale) override;

    ComboInfo* GetComboSettings() const override;
    void RewardRobotKill(std::int32_t comboPoints) override;
    void ResetComboMeter() override;
    void OnCharacterKilled(Character& victim, Character* killer) override;
    // Gives 1 when there are no combo settings.
    std::uint32_t GetComboLevel() const override;
    void ResetComboDecayDelay() override;

    GameMusicCue* FindMusicCue(HString name) const override;
    // The cue stays owned by the application's table, and adding the same name again changes the
    // sound of the existing cue.
    GameMusicCue* AddMusicCue(HString name, const SoundEventRef& sound) override;
    // The cue stays owned by the caller, who must unregister it before it is destroyed. A name
    // already in use is refused.
    bool RegisterMusicCue(HString name, GameMusicCue* cue) override;
    void UnregisterMusicCue(const GameMusicCue* cue) override;

private:
    // Held by reference and never reseated, so this object serves one application for its whole
    // life.
    CorvaneGameApp& m_application;
    // Declared before the helpers it points to, so it is destroyed after them; its helper pointers
    // must be out of use by the time this object is torn down.
    GameServices m_registry;
    // The helpers from here on are held by value and built with the application in declaration
    // order. A new one also needs its initialiser and its registry assignment in the constructor,
    // or callers will not find it in the registry.
    CorvaneMenuServices m_menus;
    CorvaneSavePromptServices m_savePrompts;
    CorvaneOptionsServices m_options;
    CorvaneLobbyServices m_lobby;
    CorvaneFrontEndServices m_frontEnd;
    CorvanePauseServices m_pause;
    CorvaneMissionSelectServices m_missionSelect;
};

} // namespace Kestrum
