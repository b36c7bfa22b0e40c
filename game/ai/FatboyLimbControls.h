#pragma once

#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/RobotDamageSettings.h"
#include "render/device/Texture.h"

#include <cstdint>

namespace Kestrum {

class AnimationComponent;
class FatboyRobotSettings;
class Matrix4D;
class Player;
class SoundEvent;
class StationaryRobot;

// One of the fatboy's two arms: its state (Disabled is final), health and damage intake, damage-state visuals,
// hit flash, the player its hand holds, and the pieces thrown when it is destroyed. The fatboy behaviour owns
// two and drives them; gameplay changes run on the host, the visuals wherever they are called.
class FatboyLimbControls {
public:
    enum State : std::uint32_t {
        Spawned = 0,
        Idle = 1,
        Track_Swipe = 2,
        Track_Pound = 3,
        Swipe = 4,
        Pound = 5,
        Hold = 6,
        Disabled = 7,
        StateCount = 8
    };
    static const char* GetStateName(std::uint32_t state);
    // A word a client may take from the host: inside the state table.
    static bool IsValidState(std::uint32_t state) { return state < StateCount; }

    // The arm's animation ids, in the order they are looked up.
    enum AnimationId : std::uint32_t {
        Anim_BlendNodeA = 0,
        Anim_BlendNodeB,
        Anim_Disabled,
        Anim_HoldingPlayer,
        Anim_Swipe,
        Anim_Pound,
        Anim_Raise,
        Anim_Idle,
        Anim_ShakeRequest,
        AnimationIdCount
    };
    static constexpr std::uint16_t NoAnimationId = 0xFFFF;

    FatboyLimbControls();
    virtual ~FatboyLimbControls();
    FatboyLimbControls(const FatboyLimbControls&) = delete;
    FatboyLimbControls& operator=(const FatboyLimbControls&) = delete;

    virtual std::int32_t GetDamageStateMaterialId() const { return m_iDamageStateMaterialId; }

    // The fatboy's first update: health, bones, meshes, velocities, materials, damage states, textures, effects,
    // the held player's offset and rotation and the self-destruct timer of the right or the left arm.
    void SetUp(StationaryRobot& robot, const FatboyRobotSettings& settings, bool rightArm);
    // The arm's animation ids, looked up when the robot sets up its animation.
    void LookUpAnimationIds(StationaryRobot& robot, bool rightArm);
    std::uint16_t GetAnimationId(AnimationId which) const
    {
        return which < AnimationIdCount ? m_aAnimationIds[which] : NoAnimationId;
    }

    bool IsRightArm() const { return m_bRightArm; }
    const char* GetSideName() const { return m_bRightArm ? "Right" : "Left"; }
    StationaryRobot* GetRobot() const { return m_pRobot; }

    std::uint32_t GetState() const { return m_uState; }
    // Refused (false, nothing changes) while Disabled.
    bool SetState(std::uint32_t state);
    // A client's received word: a word outside the table is replaced by the last good one. True when the word
    // was good.
    bool KeepLastGoodState();
    std::int32_t GetPresentedState() const { return m_iPresentedState; }
    void SetPresentedState(std::int32_t state) { m_iPresentedState = state; }

    float GetArmTimer() const { return m_fArmTimer; }
    void SetArmTimer(float seconds) { m_fArmTimer = seconds; }
    float GetShakeTimer() const { return m_fShakeTimer; }
    void SetShakeTimer(float seconds) { m_fShakeTimer = seconds; }
    float GetSelfDestructTimer() const { return m_fSelfDestructTimer; }
    float GetRecentlyHit() const { return m_fRecentlyHit; }
    // The arm timer, the shake timer, the recently-hit time and the self-destruct timer, each while above 0.
    void CountDownTimers(float dt);

    float GetHealth() const { return m_fHealth; }
    float GetMaxHealth() const { return m_fMaxHealth; }
    float GetDestroyedDamage() const { return m_fDestroyedDamage; }
    float GetDamageTaken() const { return m_fDamageTaken; }
    void ResetDamageTaken() { m_fDamageTaken = 0.0f; }
    // Host only; nothing while Disabled.
    void ApplyDamage(float amount);
    // The robot takes the arm's destroyed damage as explosive self-damage.
    void DamageRobotForDestroyedArm();

    bool IsHoldingPlayer() const { return m_heldPlayer.IsValid(); }
    ObjectHandle GetHeldPlayerObject() const { return m_heldPlayer; }
    Player* GetHeldPlayer() const;
    // Refused for a second player, a null or a dead one.
    bool GrabPlayer(Player* player);
    // The held player leaves the hand where he is, with no velocity; the hand still counts him as held.
    void DetachHeldPlayer();
    // The hand lets go (the arm goes Idle unless Disabled); the player is not touched.
    void ReleaseHeldPlayer();
    void DropHeldPlayer();

    ObjectHandle GetTarget() const { return m_target; }
    void SetTarget(ObjectHandle target) { m_target = target; }

    void TickHitEffect(float dt);
    void SetHitEffectBlend(float duration, float timeLeft);
    float GetHitEffectTimeLeft() const { return m_fHitEffectTimeLeft; }
    void UpdateDamageState();
    // The texture-only damage state, for arms that follow the body's health.
    void ApplyDamageStateForHealthFraction(float fraction);
    void SetDiffuseTexture(TextureHandle texture);
    TextureHandle GetDestroyedTexture() const { return m_destroyedTexture; }
    std::int32_t GetDamageStateIndex() const { return m_iDamageStateIndex; }
    // The texture file of the damage state shown last (invalid when none had one).
    const FilePath& GetDamageStateTextureFile() const { return m_damageStateTextureFile; }
    std::uint32_t GetDamageStateEffectCount() const { return m_damageStateEffects.GetSize(); }

    // Set on every peer when a pound begins; the impact comes when it runs out.
    void SetGroundPoundTimer(float seconds) { m_fGroundPoundTimer = seconds; }
    float GetGroundPoundTimer() const { return m_fGroundPoundTimer; }

    // The hand's world position from its bone and the held point beside it; false (nothing changes) without
    // the robot's animation or the bone.
    bool RefreshHandPosition();
    const Vector3D& GetHandPosition() const { return m_vHandPosition; }
    const Vector3D& GetHeldPoint() const { return m_vHeldPoint; }
    std::int32_t GetHandBoneIndex() const { return m_iHandBone; }
    std::int32_t GetArmBoneIndex() const { return m_iArmBone; }
    // The arm bone's world position; false without the robot's animation or the bone.
    bool GetArmBonePosition(Vector3D& position) const;

    const Vector4D& GetDebugColour() const { return m_vDebugColour; }
    // Red while recently hit, else green while the damage volumes are on, else blue.
    void UpdateDebugColour();
    bool AreDamageVolumesEnabled() const { return m_bDamageVolumesEnabled; }
    void SetDamageVolumesEnabled(bool enabled) { m_bDamageVolumesEnabled = enabled; }

    const EffectSettings& GetDisabledEffect() const { return m_disabledEffect; }
    void SpawnDestroyedArmPieces(const Matrix4D& transform);
    const Vector<ObjectHandle, MemoryBudgets::Game>& GetDestroyedPieces() const { return m_destroyedPieces; }
    const Vector3D* GetDestroyedVelocity() const { return m_pDestroyedVelocity; }
    const Vector3D* GetDestroyedAngularVelocity() const { return m_pDestroyedAngularVelocity; }

    const Vector3D& GetHeldPlayerOffset() const { return m_vHeldPlayerOffset; }
    const Vector3D& GetHeldPlayerRotation() const { return m_vHeldPlayerRotation; }

    // The replicated arm state: the behaviour registers this word.
    std::uint32_t* GetReplicatedStateWord() { return &m_uState; }

private:
    AnimationComponent* GetAnimation() const;
    void StopDamageStateSoundsAndEffects();
    bool NoSeparateArmDamage() const;

    std::uint32_t m_uState = Idle;
    std::uint32_t m_uLastGoodState = Idle;
    std::int32_t m_iPresentedState = 0;
    float m_fArmTimer = 0.0f;
    float m_fShakeTimer = 0.0f;
    float m_fSelfDestructTimer = 0.0f;
    ObjectHandle m_target;
    ObjectHandle m_heldPlayer;
    std::int32_t m_iHandBone = -1;
    String m_handBoneName;
    String m_armBoneName;
    std::int32_t m_iArmBone = -1;
    Vector3D m_vHandPosition;
    Vector3D m_vHeldPoint;
    float m_fHealth = 100.0f;
    float m_fMaxHealth = 100.0f;
    float m_fDestroyedDamage = 10.0f;
    float m_fDamageTaken = 0.0f;
    Vector4D m_vDebugColour;
    float m_fRecentlyHit = 0.0f;
    Vector<ObjectHandle, MemoryBudgets::Game> m_destroyedPieces;
    FilePath m_destroyedMesh;
    const Vector3D* m_pDestroyedAngularVelocity = nullptr;
    const Vector3D* m_pDestroyedVelocity = nullptr;
    StationaryRobot* m_pRobot = nullptr;
    const FatboyRobotSettings* m_pSettings = nullptr;
    std::uint16_t m_aAnimationIds[AnimationIdCount];
    const RobotDamageStateList* m_pDamageStates = nullptr;
    Vector<SoundEvent*, MemoryBudgets::Game> m_damageStateSounds;
    EffectSettingsList m_damageStateEffects;
    std::int32_t m_iDamageStateIndex = -1;
    std::int32_t m_iDamageStateMaterialId = -1;
    FilePath m_damageStateTextureFile;
    float m_fHitEffectTimeLeft = 0.0f;
    float m_fHitEffectDuration = 0.0f;
    float m_fHitEffectMaxBlend = 1.0f;
    TextureHandle m_destroyedTexture;
    EffectSettings m_disabledEffect;
    bool m_bDamageVolumesEnabled = true;
    float m_fGroundPoundTimer = 0.0f;
    Vector3D m_vHeldPlayerOffset;
    Vector3D m_vHeldPlayerRotation;
    bool m_bRightArm = true;
};

} // namespace Kestrum
