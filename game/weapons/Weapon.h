#pragma once

#include "core/containers/Vector.h"
#include "core/math/StaticRandom.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "engine/input/InputDevice.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/EffectSettings.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetworkIDObject.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class Camera;
class Character;
class LevelSettings;
class NetworkManager;
class PhysXScene;
class SceneManager;
class MissingTargets;
class ProjectileSettings;
class WeaponSettings;

// What the weapons use of the running game: the physics scene their rounds test, the game's frame number and
// time, the depth of the play plane and the camera the mouse aims through. The game application's while it
// runs, unless a caller installs its own (SetWeaponWorld).
struct WeaponWorld {
    PhysXScene* physics = nullptr;
    // Where rounds that fly as objects are made.
    SceneManager* scenes = nullptr;
    std::uint32_t frameNumber = 0;
    double time = 0.0;
    float playPlaneDepth = 0.0f;
    const Camera* camera = nullptr;
    const LevelSettings* settings = nullptr;
    // Null: an offline game, where this machine is the host.
    NetworkManager* network = nullptr;
    // The ids of projectiles a client heard end before it heard them start; null keeps none.
    MissingTargets* spawns = nullptr;
};
const WeaponWorld& GetWeaponWorld();
// Null goes back to the game application's.
void SetWeaponWorld(const WeaponWorld* world);
NetworkManager* GetWeaponNetwork();
// Offline or hosting.
bool IsWeaponHost();

// The spawn info of an announced projectile: its network id (23 to 534) in bits 0-8, critical in bit 9,
// "completes a shot" in bit 10.
struct ProjectileSpawnInfo {
    static constexpr std::uint64_t FirstNetworkId = 23;
    std::uint64_t networkId = FirstNetworkId;
    bool critical = false;
    bool completesShot = false;
};

// The component that makes an object a weapon: a gun carried by a player or a robot, or placed in a level. It
// keeps a working copy of its settings, its ammunition, clip, spread, critical-hit and effect state, and runs
// bursts, reloads and effects in its tick. Firing control and its remote calls, the rounds and the hitscan
// helpers are in the other files of this folder.
class Weapon : public GameComponent {
public:
    enum FireMode : std::int32_t { ModePressed = 0, ModeReleased = 1, ModeHeld = 2 };
    enum HolsterState : std::int32_t { Equipped = 0, Holstered = 1 };
    // The most objects one hitscan round hits.
    static constexpr std::uint32_t MaxHitscanHits = 15;
    // How much sooner than its refire delay a client's request may arrive and still fire.
    static constexpr float ServerFireLatencyAllowance = 0.1f;
    // The weapon's network object among its online component's sub-objects.
    static constexpr std::int32_t NetworkObjectIndex = 2;
    // An announced projectile's network object among its online component's sub-objects.
    static constexpr std::int32_t ProjectileNetworkObjectIndex = 2;
    static constexpr float TwoPi = 6.2831855f;
    static constexpr float AngleToWord = 10430.219f;
    static constexpr float WordToAngle = 0.000095875264f;

    Weapon();
    ~Weapon() override;

    bool NeedsTick() const override { return true; }
    std::int32_t GetUpdatePriority() const override;
    void BeginShutdown() override;
    void Tick(float seconds) override;
    HString GetTypeName() const override;
    void HandleEvent(HString name) override;
    void RegisterReplicatedVariables() override;
    void SetOwner(Object* owner) override;

    void Initialize(const WeaponSettings& settings);
    const WeaponSettings* GetSettings() const { return m_pSettings; }
    const ProjectileSettings* GetProjectileSettings() const { return m_pProjectileSettings; }
    String GetClassName() const { return m_sClassName; }

    // Aim.
    void SetAimAngle(float radians);
    float GetAimAngle() const { return m_fAimAngle; }
    float GetFiringAngle() const { return m_fFiringAngle; }

    // Ammunition.
    std::int32_t GetAmmo() const { return m_iAmmo; }
    std::int32_t GetMaxAmmo() const { return m_iMaxAmmo; }
    void SetAmmo(std::int32_t ammo);
    void ApplyAmmoScale(float factor);
    std::int32_t GetRoundsLeftInClip() const { return m_iRoundsLeftInClip; }
    std::int32_t GetClipSize() const { return m_iClipSize; }

    // Equipment.
    std::int32_t IsHolstered() const { return m_iHolsteredState; }
    std::int32_t GetSlot() const { return m_iSlot; }
    void SetEquipped(std::int32_t state);
    void SetLocallyControlled(bool local) { m_bLocallyControlled = local; }
    bool IsLocallyControlled() const { return m_bLocallyControlled; }
    bool IsPlayerWeapon() const { return m_bPlayerWeapon; }
    Character* GetHolder() const;
    bool HasHolder() const { return m_hHolder.IsValid(); }
    ObjectHandle GetHolderHandle() const { return m_hHolder; }
    void SetHolder(ObjectHandle holder) { m_hHolder = holder; }
    // A weapon object without an attachment component is carried at its holder's position (an attached one
    // rides its attachment point); nothing without a holder.
    void FollowHolder();

    Vector3D GetFirePosition() const;
    Vector3D GetMuzzlePosition() const;
    float GetSpread() const;
    float GetSpreadFraction() const { return m_fSpreadFraction; }

    // Reload.
    void StartReload();
    void FinishReload();
    bool CanReload() const;
    bool IsReloading() const { return m_bReloading; }

    // Critical hits (host only).
    bool IsCritActive() const;
    float GetCritChance() const;
    float GetCritDamageMultiplier() const;
    void TryStartCrit();
    void UpdateCritTimers(float seconds);
    float GetCritTimeLeft() const { return m_fCritTimeLeft; }

    void PlayFireEffects();
    void OnRoundFired();
    void UpdateSoundPositions();
    void RequestSteamStop() { m_bSteamStopPending = true; }
    bool IsSteamPlaying() const { return m_bSteamPlaying; }
    bool IsMuzzleLightOn() const { return m_fLightOnTimer > 1.1920929e-7f; }
    void SetMuzzleLight(ObjectHandle light);

    void SetDefaultCollisionMask(std::uint32_t mask) { m_uDefaultCollisionMask = mask; }
    void SetDamageRange(float minimum, float maximum) { m_vDamageRange = Vector2D(minimum, maximum); }
    void SetPenetrationDepth(std::int32_t depth) { m_iPenetrationDepth = depth; }

    // Fire control.
    void Fire(std::int32_t mode);
    bool CanFire(std::int32_t mode) const;
    bool MatchesFireEventType(std::int32_t mode) const;
    void ServerFire(float angle, ButtonEventType mode);
    // Whether the host obeys a client's request: the sender owns the weapon's holder, the angle is finite and
    // the weapon is neither reloading nor within its refire delay (less ServerFireLatencyAllowance).
    bool AcceptServerFire(Net::NetworkGuid sender, float angle, std::int32_t mode) const;
    void ClientFire(std::uint16_t angle, ButtonEventType mode);
    void StopFiring();
    void StartContinuousFiring();
    void StopContinuousFiringEffects();
    void RemoteStopContinuousFiringEffects();
    void ResetFiring();
    bool IsRequestPending() const { return m_bFireRequestPending; }
    bool IsBurstInProgress() const { return m_bBurstInProgress; }
    std::int32_t GetRoundsFiredInBurst() const { return m_iRoundsFiredInBurst; }
    float GetTimeSinceLastShot() const { return m_fTimeSinceLastShot; }
    void SetTimeSinceLastShot(float seconds) { m_fTimeSinceLastShot = seconds; }
    bool AreContinuousEffectsActive() const { return m_bContinuousEffectsActive; }
    // Rounds this weapon has fired since it was made.
    std::uint32_t GetRoundsFired() const { return m_uRoundsFired; }

    // Rounds.
    void FireRound(float angle);
    void ClientCreateProjectile(std::uint16_t info, const Vector2D& position, const Vector2D& velocity, float angle,
                                float damageMin, float damageMax);
    static std::uint16_t PackProjectileSpawnInfo(const ProjectileSpawnInfo& info);
    static ProjectileSpawnInfo UnpackProjectileSpawnInfo(std::uint16_t word);
    void CreateHitscanTracer(const Vector3D& start, const Vector3D& end, const Vector3D& direction);
    // The end point of the last hitscan round.
    const Vector3D& GetLastHitscanEnd() const { return m_vLastHitscanEnd; }
    ObjectHandle GetBeamObject() const { return m_hBeamObject; }
    ObjectHandle GetMuzzleLight() const { return m_hMuzzleLight; }

    // The angle as "Weapon::ClientFire" sends it: wrapped to [0, 2 pi], times 65535 / (2 pi), truncated.
    static std::uint16_t EncodeAngle(float radians);
    static float DecodeAngle(std::uint16_t word) { return static_cast<float>(word) * WordToAngle; }

    // The draws of the weapon's own sequence (spread offsets).
    const StaticRandom& GetRandom() const { return m_oRandom; }

    // The weapon's network object, for remote calls; null without an online component.
    Net::NetworkIDObject* GetNetworkObject() const;
    // Binds the four calls' handlers with the network manager.
    static void BindRemoteCalls();

private:
    void UpdateFiringAngle();
    void RunBurstScheduler(float seconds);
    void StartPendingBurst();
    void UpdateSteam(float seconds);
    void StartSteamEffect();
    void StopSteamEffect();
    void UpdateMuzzleLight(float seconds);
    void MoveEffectObjects();
    void CreateEffectObjects(const WeaponSettings& settings);
    void CreateBeamObject(const WeaponSettings& settings);
    void CreateMuzzleLight(const WeaponSettings& settings);
    void SendReleasedRound();
    void DestroyHandle(ObjectHandle& handle);
    void FireHitscanRound(const Vector3D& firePosition, const Vector3D& direction, const Quaternion& rotation,
                          float slowdownModifier, float slowdownDuration);
    void FireIndirectRound(const Vector3D& direction, float slowdownModifier, float slowdownDuration);
    void FireProjectileRound(const Vector3D& firePosition, const Vector3D& direction, const Quaternion& rotation,
                             float aim, float slowdownModifier, float slowdownDuration);
    void ComputeRoundDamage(float& minimum, float& maximum) const;
    // "Weapon::ClientFire" to every client but `except` (to all when unassigned); the number of machines sent to.
    std::uint32_t SendToClients(Net::NetworkGuid except, std::uint16_t angle, std::int32_t mode);
    bool IsHolderOwnedBy(Net::NetworkGuid sender) const;
    bool IsRemotePlayerWeapon() const;

    const WeaponSettings* m_pSettings = nullptr;
    const ProjectileSettings* m_pProjectileSettings = nullptr;
    std::int32_t m_iHolsteredState = Holstered;
    float m_fAimAngle = 0.0f;
    float m_fFiringAngle = 0.0f;
    float m_fTimeSinceLastShot = 0.0f;
    std::int32_t m_iAmmo = -1;
    float m_fBurstTimer = 0.0f;
    float m_fRefireDelay = 0.0f;
    float m_fButtonPressRefireDelay = 0.0f;
    bool m_bBurstInProgress = false;
    bool m_bBurstIsCritical = false;
    bool m_bFireRequestPending = false;
    std::uint32_t m_uRequestFrame = 0;
    std::int32_t m_iRoundsFiredInBurst = 0;
    Vector3D m_vProjectileSocket;
    Vector3D m_vMuzzleFlashSocket;
    ObjectHandle m_hHolder;
    EffectSettings m_oParticleTrailEffect;
    SoundEvent m_oFireSound;
    HString m_sFireKeyOffParameter;
    SoundEvent m_oOutOfAmmoSound;
    SoundEvent m_oReloadSound;
    SoundEvent m_oImpactSound;
    SoundEvent m_oExplosionSound;
    ObjectHandle m_hMuzzleEffectObject;
    ObjectHandle m_hShellEjectObject;
    String m_sClassName;
    std::int32_t m_iMaxAmmo = -1;
    std::int32_t m_iBurstCount = 1;
    float m_fBurstDuration = 0.0f;
    float m_fMinSpread = 0.0f;
    float m_fMaxSpread = 0.0f;
    float m_fSpreadIncreasePerShot = 0.0f;
    float m_fSpreadCooldownTime = 0.0f;
    float m_fSpreadFraction = 0.0f;
    float m_fSpreadCooldownTimer = 0.0f;
    bool m_bApplyKickOnFirstShot = false;
    float m_fProjectileSpeed = 1000.0f;
    std::int32_t m_iFireEventType = 2;
    float m_fReloadDuration = 0.0f;
    std::int32_t m_iClipSize = 0;
    bool m_bReloading = false;
    float m_fReloadTimer = 0.0f;
    std::int32_t m_iRoundsLeftInClip = 0;
    std::int32_t m_iSteamShotCounter = 0;
    std::int32_t m_iSteamRoundsThreshold = 0;
    float m_fSteamMaxShotInterval = 0.0f;
    float m_fSteamTimeSinceShot = 0.0f;
    float m_fSteamMaxPlayTime = 0.0f;
    float m_fSteamMinPlayTime = 0.0f;
    float m_fSteamPlayTime = 0.0f;
    bool m_bSteamStopPending = false;
    bool m_bSteamPlaying = false;
    StaticRandom m_oRandom;
    EffectSettings m_oSteamEffect;
    EffectSettings m_oMuzzleFlashEffect;
    bool m_bUseFiringFrustum = false;
    float m_fFrustumNearCap = 0.0f;
    float m_fFrustumFarCap = 0.0f;
    float m_fFrustumRange = 0.0f;
    std::int32_t m_iPenetrationDepth = 1;
    float m_fPenetrationDamageFalloff = 0.0f;
    float m_fPenetrationMinDamageFraction = 0.0f;
    float m_fCritChance = 0.0f;
    float m_fCritDamageMultiplier = 1.0f;
    float m_fCritDuration = 0.0f;
    float m_fCritTimeLeft = 0.0f;
    float m_fCritCheckCooldown = 0.0f;
    float m_fCritCheckTimer = 0.0f;
    float m_fMaxDistanceDamageFraction = 1.0f;
    ObjectHandle m_hMuzzleLight;
    float m_fLightOnDuration = -1.0f;
    float m_fLightOffDuration = -1.0f;
    float m_fLightOnTimer = 0.0f;
    float m_fLightOffTimer = 0.0f;
    bool m_bSingleMuzzleFlashPerBurst = false;
    bool m_bPlayerWeapon = false;
    std::int32_t m_iSlot = 6;
    Vector3D m_vShellEjectSocket;
    EffectSettings m_oShellEjectEffect;
    EffectSettingsList m_aEquippedRunningEffects;
    bool m_bOutOfAmmoSoundPlayed = false;
    float m_fRobotSlowdownSpeedModifier = 0.0f;
    float m_fRobotSlowdownDuration = 0.0f;
    bool m_bContinuousFiringEffects = false;
    bool m_bContinuousEffectsActive = false;
    bool m_bOverrideContinuousFiringRallyPoint = false;
    bool m_bKeyOffContinuousFiringEffects = false;
    float m_fContinuousFireDistanceRampup = 0.0f;
    double m_dContinuousStartTime = 0.0;
    bool m_bBeamWeapon = false;
    float m_fBeamUniformScale = 1.0f;
    float m_fBeamLength = 0.0f;
    Vector2D m_vBeamUVScrollRate;
    Vector2D m_vBeamUVScale{1.0f, 1.0f};
    ObjectHandle m_hBeamObject;
    bool m_bIndirectFireWeapon = false;
    std::int32_t m_iIndirectGroupCount = 0;
    std::int32_t m_iIndirectProjectilesPerGroup = 0;
    Vector2D m_vIndirectRange;
    Vector2D m_vIndirectGroupRange;
    float m_fIndirectVerticalOffset = 0.0f;
    Vector2D m_vIndirectGroupIdleTime;
    Vector2D m_vIndirectPerProjectileIdleTime;
    bool m_bProjectilesIgnoreWeaponSlotZ = false;
    bool m_bAttachProjectileSocketToGun = true;
    bool m_bLocallyControlled = false;
    float m_fHitscanTraceBackupDistance = 0.0f;
    float m_fMinHitscanTracerDistance = 0.0f;
    Vector2D m_vDamageRange;
    Vector2D m_vExplosiveDamageRange;
    std::uint32_t m_uDefaultCollisionMask = 0;
    std::uint32_t m_uRoundsFired = 0;
    Vector3D m_vLastHitscanEnd;
};

} // namespace Kestrum
