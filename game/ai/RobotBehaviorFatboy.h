#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "engine/sound/SoundEvent.h"
#include "game/ai/FatboyLimbControls.h"
#include "game/settings/FatboyRobotSettings.h"
#include "game/robots/RobotBehavior.h"

#include <cstdint>

namespace Kestrum {

class AABB;
class FatboyRobotSettings;
class PhysXScene;
class Player;
class StationaryRobot;

// The fatboy boss: a huge stationary robot with two arms of its own, a head that looks at the players, a
// furnace and a mouth that floods the floor before it with oil and sets it alight. The host runs a loop of
// phases (Idle, Fire, Swipe, GroundPound, and HoldPlayer while a hand holds a player) that issue AI states;
// clients follow the replicated AI state, arm states, oil pattern and tracked player.
class RobotBehaviorFatboy : public RobotBehavior {
public:
    enum Phase : std::uint32_t {
        Phase_Undefined = 0,
        Phase_Idle = 1,
        Phase_Fire = 2,
        Phase_Swipe = 3,
        Phase_HoldPlayer = 4,
        Phase_GroundPound = 5,
        PhaseCount = 6
    };
    enum AIState : std::int32_t {
        Spawned = 0,
        Idle = 1,
        RightArm_Swipe = 2,
        LeftArm_Swipe = 3,
        RightArm_Pound = 4,
        LeftArm_Pound = 5,
        BreathFireRight = 6,
        BreathFireLeft = 7,
        PreVomitOilPause = 8,
        VomitOil = 9,
        PostVomitOilPause = 10,
        IgniteOil = 11,
        Dead = 12,
        AIStateCount = 13
    };
    // The behaviour's own animation ids (the arms' are in their records).
    enum AnimationId : std::uint32_t {
        Anim_StateMachine,
        Anim_NormalState,
        Anim_DeathState,
        Anim_FirePlayerRight,
        Anim_FirePlayerLeft,
        Anim_FireRight,
        Anim_FireLeft,
        Anim_FireCenter,
        Anim_IgniteRight,
        Anim_IgniteLeft,
        Anim_IgniteCenter,
        Anim_PostVomitOilPause,
        Anim_SwipeTime,
        Anim_HeadAttention,
        AnimationIdCount
    };
    // The sounds, loaded at the first update from the settings key of the same name.
    enum Sound : std::uint32_t {
        Sound_IdleLoop,
        Sound_OpenArms,
        Sound_CloseArms,
        Sound_OpenCloseHand,
        Sound_OilWarning,
        Sound_OilSpray,
        Sound_OilIgnite,
        Sound_OilOnFire,
        Sound_OpenMouth,
        Sound_CloseMouth,
        Sound_Death,
        Sound_GroundPound,
        Sound_Shake,
        Sound_Swipe,
        SoundCount
    };
    static const char* GetPhaseName(std::uint32_t phase);
    static const char* GetAIStateName(std::int32_t state);

    explicit RobotBehaviorFatboy(Robot& robot);
    ~RobotBehaviorFatboy() override;

    // ---- The behaviour: phases, AI states, head, boss bar, damage, death.
    void RegisterReplicatedVariables() override;
    void InitializeAnimationControlParameters() override;
    void OnContact(Object*, const char*, const char*, std::uint32_t, const Vector3D&, const Vector3D&,
                   const Vector3D&) override
    {
    }
    void OnPathBlocked() override {}
    void Tick(float dt) override;
    void TickDead(float dt) override;
    void ComputeVelocity(Vector3D& acceleration, float dt) override;
    bool CanTakeDamage(const DamageInfo& damage) const override;
    void OnRobotDied() override;
    void SetState(std::int32_t) override {}
    void OnStateChanged() override;
    void SyncReplicatedState() override {}
    String GetDebugStateText() const override;
    float GetMoveSpeed() const override { return 0.0f; }
    // Clients: each replicated word outside its range keeps its last good value.
    void HandleEvent(HString name) override;
    void OnDamaged(const DamageInfo& damage) override;
    void ReleaseHeldObject(Object* object) override;
    void SetDiffuseTexture(TextureHandle texture) override;
    void SetEmissionTexture(TextureHandle texture) override;
    void UpdateDamageStage() override;
    std::int32_t GetDamageStageSlot() const override { return m_iMainBodyMaterial; }
    void SetHitEffect(const Vector4D& colour, float duration, float timeLeft) override;
    void HandleAnimationEvent(HString name) override;

    // Host only; nothing when the state is the current one.
    virtual void SetAIState(std::int32_t state);
    std::int32_t GetAIState() const { return GetState(); }
    std::uint32_t GetPhase() const { return m_uPhase; }
    void AdvancePhase();
    bool IsReadyForNextAttack() const;
    void TriggerCallReinforcements();
    // Ends the Spawned state (the leave-spawn event's callback, or at once without one).
    void LeaveSpawnedState();
    // The phase machine's choice at a ready check: false when the phase gives no state.
    bool ChooseNextAIState(std::int32_t& next);
    // The host's update and its state timers.
    void UpdateAI(float dt);
    void UpdateAIStateTimers(float dt);
    // The presentation of an AI state change, every peer.
    void UpdateAIPresentation();
    // Host: the head turns to the next slot holding a player.
    void TrackNextPlayer();
    // The object's offset along the level from the fatboy, as a fraction of "AttackZoneWidth" in [-1, 1].
    float GetHorizontalOffsetFraction(const Object& object) const;
    bool IsBossBarVisible() const;
    // Plays one of the fatboy's sounds where the robot stands (nothing before the first update loads them).
    void PlaySound(Sound sound);

    const Vector<std::uint32_t, MemoryBudgets::Game>& GetPhaseSequence() const { return m_phaseSequence; }
    std::uint32_t GetPhaseIndex() const { return m_uPhaseIndex; }
    std::uint32_t GetFireAttacks() const { return m_uFireAttacks; }
    std::uint32_t GetArmAttacks() const { return m_uArmAttacks; }
    std::uint32_t GetPoundAttacks() const { return m_uPoundAttacks; }
    float GetIdleTimer() const { return m_fIdleTimer; }
    float GetAIStateTimer() const { return m_fAIStateTimer; }
    float GetBreathDelay() const { return m_fBreathDelay; }
    std::int32_t GetBreaths() const { return m_iBreaths; }
    float GetDamageSinceIdle() const { return m_fDamageSinceIdle; }
    float GetSwipeDuration() const { return m_fSwipeDuration; }
    float GetPoundDuration() const { return m_fPoundDuration; }
    float GetHeadAttention() const { return m_fHeadAttention; }
    std::int32_t GetTrackedPlayerSlot() const { return TrackedPlayerGlobalActiveUserIndex_Head; }
    bool IsInitialised() const { return m_bInitialised; }
    bool IsWaitingForLeaveSpawnEvent() const { return m_iLeaveSpawnEvent >= 0; }
    std::int32_t GetReinforcementsEvent() const { return m_iReinforcementsEvent; }
    std::uint16_t GetAnimationId(AnimationId id) const { return m_auAnimationIds[id]; }
    float GetSelfDestructTimer(bool rightArm) const { return rightArm ? m_fRightSelfDestructTimer : m_fLeftSelfDestructTimer; }
    ObjectHandle GetEffectCarrier() const { return m_effectCarrier; }
    ObjectHandle GetFurnaceLight() const { return m_furnaceLight; }
    ObjectHandle GetHeadLight() const { return m_headLight; }
    ObjectHandle GetMouthLight() const { return m_mouthLight; }
    ObjectHandle GetDeathLight() const { return m_deathLight; }
    // Replicated values a client refused and replaced by the last good one.
    std::uint32_t GetRefusedValueCount() const { return m_uRefusedValues; }

    FatboyLimbControls& GetRightArm() { return RightArm; }
    FatboyLimbControls& GetLeftArm() { return LeftArm; }
    const FatboyLimbControls& GetRightArm() const { return RightArm; }
    const FatboyLimbControls& GetLeftArm() const { return LeftArm; }
    StationaryRobot* GetStationaryRobot() const { return m_pRobot; }
    const FatboyRobotSettings* GetFatboySettings() const;

    // ---- Arm attacks (RobotBehaviorFatboyArms.cpp).
    // Picks an AI state from the percentage row of the arms' states; false (state unchanged) when no row applies
    // or the draw falls past the row's total.
    bool ChooseArmAttack(std::int32_t& state);
    void UpdateArm(FatboyLimbControls& arm, float dt);
    void UpdateArmSwipeGrab(FatboyLimbControls& arm);
    void UpdateArmGroundPound(FatboyLimbControls& arm, float dt);
    void UpdateArmPresentation(FatboyLimbControls& arm);
    void UpdateArmDamageVolumes();
    void ShakeHeldPlayer(Player* player);

    // ---- Oil attack (RobotBehaviorFatboyOil.cpp).
    void SetUpAttackZones();
    bool AreAllOilPoolsSpent() const;
    void TickOilPools(float dt);
    void ClearOilPools();
    void FillOilPools();
    // Host, on entering VomitOil: sets CurrentOilAttackPatternIdx.
    void ChooseNextOilAttackPattern();
    void ApplyOilAttackPattern(std::int32_t index);
    void IgniteOilPools();
    // Presentation of entering VomitOil, PostVomitOilPause and IgniteOil, every peer.
    void EnterOilState(std::int32_t state);
    // The spray and the ignition while in VomitOil or IgniteOil, every peer.
    void UpdateOilSpray(float dt);
    std::int32_t GetOilAttackPatternIndex() const { return CurrentOilAttackPatternIdx; }
    // The zone the last applied pattern keeps free of oil.
    bool IsSafeZone(std::uint32_t index) const
    {
        return m_iSafeZone >= 0 && static_cast<std::uint32_t>(m_iSafeZone) == index;
    }
    const Vector<Vector3D, MemoryBudgets::Game>& GetAttackZones() const { return m_attackZones; }

    // ---- Oil attack: zones, safe-zone choice, spray and checks (RobotBehaviorFatboyOil.cpp).
    static constexpr float AttackZoneRayLength = 2000.0f;
    static constexpr std::uint32_t AttackZoneRayGroups = 2;
    // count points 2 x width / count apart, centred on origin's x at depth playPlaneY; each dropped onto the
    // floor straight below it when a ray of AttackZoneRayLength finds one (no scene: the origin's z stays).
    static void ComputeAttackZones(const class PhysXScene* scene, const Vector3D& origin, float playPlaneY,
                                   std::uint32_t count, float width, Vector<Vector3D, MemoryBudgets::Game>& zones);
    // The safe zone that follows previous (-1 before the first attack) among count zones: the next one when
    // cycling, else a draw of GlobalRandom that never repeats previous while count is above 1. -1 for no zones.
    static std::int32_t ChooseOilAttackPattern(std::int32_t previous, std::uint32_t count, bool cycle);
    static std::int32_t ChooseRandomOilAttackPattern(std::int32_t previous, std::uint32_t count);
    // The zone a head angle (radians from straight ahead, -x) points at: the span from minAngle to maxAngle
    // divided into count parts, clamped to 0..count - 1; zone 0 for a span that is empty or not finite.
    static std::uint32_t GetZoneForHeadAngle(float angle, float minAngle, float maxAngle, std::uint32_t count);
    // The angle of the spray direction against straight ahead (-x), measured in the floor's plane.
    static float GetHeadAngleOfDirection(const Vector3D& direction);
    // Which pool to ignite first: the ends of the oiled stretch, or when an end is spent, the oiled pool
    // nearest the middle. states holds count pool states (OilPool::State); returns how many of first and
    // second were written (0 to 2).
    static std::uint32_t ChoosePoolsToIgnite(const std::int32_t* states, std::uint32_t count, std::uint32_t& first,
                                             std::uint32_t& second);
    // A safe-zone index the oil attack can use: 0 to N - 1 (clients keep their last good value otherwise).
    bool IsValidOilPatternIndex(std::int32_t index) const;
    // False when "MaxOilVomitHeadAngle" is not above "MinOilVomitHeadAngle" (reported once, at the first update):
    // the head then holds its minimum angle and the spray keeps to the first zone.
    bool HasHeadAngleRange() const;
    // False when the kind's "NumAttackZones" is below 1: no zones, no pools, no oil attack.
    bool HasOilAttack() const;
    std::uint32_t GetAttackZoneCount() const;
    bool AreOilPoolsPlaced() const { return m_bOilPoolsPlaced; }
    float GetSprayDelay() const { return m_fSprayDelay; }
    // The pool of that zone, null while it does not exist.
    class OilPool* GetOilPoolComponent(std::uint32_t index) const;
    void PlaceOilPools();
    // The fire bone's world position and the unit direction from its parent to it; false without them.
    bool GetFireBoneTransform(Vector3D& position, Vector3D& direction) const;
    // The spray from the fire bone at position along direction: the pool of the zone it points at turns the
    // carrier and the spray's target toward it and, unless safe, is oiled (host).
    void SprayOilFrom(const Vector3D& position, const Vector3D& direction);
    // The zone the spray last pointed at, -1 before it pointed at one in this attack.
    std::int32_t GetSprayedZone() const { return m_iSprayedZone; }

protected:
    void InitializeOnFirstTick();
    void UpdateHeadAndOilSpray(float dt);
    void UpdateArmTargets();
    void UpdateHUD();
    void UpdateBreathFireTarget();
    void DrawDebug() const;
    void LogAIStateChange(std::int32_t from, std::int32_t to) const;
    // Host: an arm destroyed during its own attack ends that attack (the AI state returns to Idle).
    void AbandonAttackOfDisabledArm();
    // The damage split of CanTakeDamage: the arms take their shares, true when a head part was hit.
    bool ApplyDamageToParts(const DamageInfo& damage);
    void StopEffectOnCarrier(const EffectSettings& effect);

    StationaryRobot* m_pRobot = nullptr;

    // The phase loop.
    Vector<std::uint32_t, MemoryBudgets::Game> m_phaseSequence;
    std::uint32_t m_uPhaseIndex = 0;
    std::uint32_t m_uPhase = Phase_Idle;
    std::uint32_t m_uFireAttacks = 0;
    std::uint32_t m_uArmAttacks = 0;
    std::uint32_t m_uPoundAttacks = 0;
    float m_fIdleTimer = 2.0f;
    float m_fAIStateTimer = 0.0f;
    std::int32_t m_iBreaths = 0;
    float m_fBreathDelay = -1.0f;
    float m_fDamageSinceIdle = 0.0f;
    float m_fSwipeDuration = 0.0f;
    float m_fPoundDuration = 0.0f;
    std::int32_t m_iReinforcementsEvent = -1;
    std::int32_t m_iLeaveSpawnEvent = -1;
    std::uint16_t m_auAnimationIds[AnimationIdCount];
    ObjectHandle m_headTarget;
    ObjectHandle m_rightArmTarget;
    ObjectHandle m_leftArmTarget;
    SoundEvent m_aSounds[SoundCount];
    float m_fHeadAttention = 0.0f;
    std::int32_t m_iMainBodyMaterial = -1;
    float m_fHitEffectMaxBlend = 1.0f;
    // Counted down from the first update; an arm whose self-destruct is set goes Disabled when its reaches 0.
    float m_fRightSelfDestructTimer = 0.0f;
    float m_fLeftSelfDestructTimer = 0.0f;
    // What a client last accepted of the replicated words.
    std::int32_t m_iLastGoodAIState = Spawned;
    std::int32_t m_iLastGoodTrackedPlayer = 0;
    std::int32_t m_iLastGoodOilPattern = -1;
    std::uint32_t m_uLastGoodRightArmState = FatboyLimbControls::Idle;
    std::uint32_t m_uLastGoodLeftArmState = FatboyLimbControls::Idle;
    std::uint32_t m_uRefusedValues = 0;

    // Replicated.
    std::int32_t CurrentOilAttackPatternIdx = -1;
    std::int32_t m_iSafeZone = -1;
    std::int32_t TrackedPlayerGlobalActiveUserIndex_Head = 0;

    FatboyLimbControls RightArm;
    FatboyLimbControls LeftArm;

    // Shared by the head, the spray and the lights.
    std::int32_t m_iFireBoneIndex = -1;
    std::int32_t m_iFireBoneParentIndex = -1;
    float m_fPlayPlaneY = 0.0f;
    bool m_bInitialised = false;
    ObjectHandle m_effectCarrier;
    ObjectHandle m_furnaceLight;
    ObjectHandle m_headLight;
    ObjectHandle m_mouthLight;
    ObjectHandle m_deathLight;

    // Oil.
    Vector<Vector3D, MemoryBudgets::Game> m_attackZones;
    bool m_bOilPoolsPlaced = false;
    float m_fSprayDelay = 0.0f;

    // ---- Arm attacks: helpers and fields (RobotBehaviorFatboyArms.cpp).
public:
    // The percentage row of the arms' current states (the "_No_Live_Unheld_Players" rows when an arm holds a
    // player and no other living player is free); null when no row applies.
    const FatboyArmAIPercents* FindArmAIPercents() const;
    // Switches the damage volumes the names list on or off and records it on the arm.
    void SetArmDamageVolumesEnabled(FatboyLimbControls& arm, const SettingsTextList& names, bool enabled);
    // The AI states that need this arm: its swipe, its pound and the breath at the player it holds.
    static bool IsAttackStateOfArm(std::int32_t state, bool rightArm);

protected:
    // The scene of the robot's level, else the engine's.
    virtual PhysXScene* GetArmPhysicsScene() const;
    // ---- Oil attack.
    // Moves the carrier to the fire bone, facing along the spray; false without the bones.
    bool MoveEffectCarrierToFireBone(Vector3D& position, Vector3D& direction);
    std::int32_t m_iSprayedZone = -1;
    bool m_bOilAttackChecked = false;
    bool m_bOilAttackSkipped = false;
};

} // namespace Kestrum
