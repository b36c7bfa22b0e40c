#pragma once

#include "core/math/Vector3D.h"
#include "engine/sound/SoundEvent.h"

#include <cstdint>
#include <memory>

namespace Kestrum {

class EffectSettings;
class GroundRobot;
class HString;
class Robot;
class RobotDamageSettings;
struct DamageInfo;

// The robot's damage-state machine. On every machine it turns hits into hit particles and sounds; on the host it
// knocks the living robot back, stuns it and lets it recover, and once it is dead decides how it goes: gibbed,
// a death effect, a ragdoll or a corpse that decays and sheds nuts when it is hit. The state and the chosen death
// effect are replicated; a client runs each state's entry step when it sees the state change.
class RobotDamageBehavior {
public:
    // Damage states.
    enum DamageStateType : std::int32_t {
        NotInDamageState = 0,
        Knockback = 1,
        GroundImpact = 2,
        Stunned = 3,
        StunRecovery = 4,
        Gibb = 5,
        DeathEffect = 6,
        Ragdoll = 7,
        CorpseDecay = 8,
        UnknownNextState = 9,
    };
    // The seven hit effects, each a particle effect and a sound of the settings.
    enum HitEffect : std::uint32_t {
        ExitWoundEffect,
        HeavyHitEffect,
        LightHitEffect,
        SlideHitEffect,
        SlamHitEffect,
        CritHitEffect,
        CorpseEffect,
        HitEffectCount
    };
    // Above this many robots in view last frame hit particles thin out and exit wounds stop.
    static constexpr std::uint32_t BusyScreenRobotCount = 8;
    // The time after a critical hit in which further critical hits play no crit effect.
    static constexpr float CritEffectCooldown = 0.5f;

    explicit RobotDamageBehavior(Robot& robot);
    virtual ~RobotDamageBehavior();
    RobotDamageBehavior(const RobotDamageBehavior&) = delete;
    RobotDamageBehavior& operator=(const RobotDamageBehavior&) = delete;

    // Binds the hit sounds and the death effects' sounds, sums the death effects' weights and takes the robot's
    // corpse health.
    virtual void LoadSettings();
    // "InDeathState" and "DeathAnimChooser", and the health bar's bone.
    virtual void InitializeAnimationControlParameters();
    // Every hit that gets through on the host, and every replayed hit on a client: the hit effects everywhere,
    // the health bar, and on the host the corpse, the killing blow or the knockback.
    virtual void OnTakeDamage(const DamageInfo& damage);
    // The host picks the death state: gibbed by a strong enough killing blow, else a ragdoll or the death effect.
    virtual void OnRobotDied();
    virtual void HostUpdate(float dt);
    // Runs the entry step of a state that arrived.
    virtual void ClientUpdate();
    // A client runs the entry step of each state as it arrives: the host sends every state it enters on its
    // own, so none is passed over, also when several arrive in one frame or the robot ends right after.
    void OnDamageStateReceived();
    // The crit cooldown, on every machine.
    virtual void Update(float dt);
    // On the host, a living robot enters "Stunned".
    virtual void Stun();

    Robot& GetRobot() const { return *m_pRobot; }
    // The damage record of the robot's settings; null without settings.
    const RobotDamageSettings* GetSettings() const;
    // "CanBeKnockedBackFromSlide" for slides (type 2), "CanBeKnockedBackFromMelee" for every other type; true
    // without settings.
    bool KnocksBack(std::int32_t damageType) const;
    virtual bool IsInStunState() const
    {
        return m_iDamageState == Stunned || m_iDamageState == StunRecovery || m_iDamageState == CorpseDecay;
    }
    bool IsStationaryCorpse() const;
    virtual float GetCorpseHealth() const { return m_fCorpseHealth; }
    std::int32_t GetHealthBarBone() const { return m_iHealthBarBone; }
    // The chosen death effect's sound at the robot, and its particle effect on the robot's object when it is in
    // view; the host flags each for the clients. Nothing without a valid death effect index.
    virtual void PlayDeathEffectSound();
    virtual void PlayDeathEffectParticle();

    std::int32_t GetDamageState() const { return m_iDamageState; }
    std::int32_t GetAppliedState() const { return m_iAppliedState; }
    std::int32_t GetNextState() const { return m_iNextState; }
    float GetStateTimer() const { return m_fStateTimer; }
    std::uint32_t GetCurDeathEffectIndex() const { return m_uCurDeathEffectIndex; }
    float GetTotalDeathEffectWeight() const { return m_fTotalDeathEffectWeight; }
    std::int32_t GetRemainingCorpseNuts() const { return m_iRemainingCorpseNuts; }
    float GetHealthPerNut() const { return m_fHealthPerNut; }
    bool IsCorpseDestroyed() const { return m_bCorpseDestroyed; }
    float GetCritCooldown() const { return m_fCritCooldown; }
    // The hit effects this machine played for the robot, by kind (sounds; the particles also need the robot in
    // view), and the last one.
    std::uint32_t GetHitEffectCount(HitEffect effect) const
    {
        return effect < HitEffectCount ? m_auHitEffectCounts[effect] : 0u;
    }
    std::int32_t GetLastHitEffect() const { return m_iLastHitEffect; }
    // The replicated fields, for the robot's registration.
    std::int32_t* GetDamageStateAddress() { return &m_iDamageState; }
    std::uint32_t* GetCurDeathEffectIndexAddress() { return &m_uCurDeathEffectIndex; }
    // A state of the table (0 to 8).
    static bool IsValidDamageState(std::int32_t state) { return state >= NotInDamageState && state <= CorpseDecay; }
    // An index of the settings' death effects (0 when there are none).
    bool IsValidDeathEffectIndex(std::uint32_t index) const;
    // The state's name; "Invalid Behavior State" for any other value.
    static const char* GetDamageStateName(std::int32_t state);
    // The process-wide switch that lets every second hit show its particle while the screen is busy.
    static bool GetHitEffectSwitch();
    static void SetHitEffectSwitch(bool on);

protected:
    // Host: enters the state, passing straight through timed states whose timer is already out.
    void SetDamageState(std::int32_t state);

private:
    void EnterDamageState();
    // Host: the state goes to the clients now, once per state entered.
    void PublishDamageState();
    void PlayHitEffect(HitEffect effect, const DamageInfo& damage);
    void PlayExitWound(const DamageInfo& damage);
    void PlayHitSound(HitEffect effect, const DamageInfo& damage);
    const EffectSettings* GetHitParticle(HitEffect effect) const;
    void StartGibb();
    void StartRagdoll();
    void StopHitSounds();
    void ChooseDeathEffect();
    void ApplyDeathEffect();
    void DamageCorpse(const DamageInfo& damage);
    void DestroyCorpse(const DamageInfo& damage);
    void DropCorpseNuts(std::int32_t count);
    void ComputeCorpseNuts();
    void KeepDeathBlow(const DamageInfo& damage);
    std::uint32_t GetDeathEffectCount() const;
    bool IsRobotVisible() const;
    bool HasRagdollMesh() const;
    GroundRobot* GetGroundRobot() const;

    float m_fStateTimer = 0.0f;
    std::int32_t m_iDamageState = NotInDamageState;
    std::int32_t m_iAppliedState = NotInDamageState;
    std::int32_t m_iNextState = NotInDamageState;
    std::int32_t m_iPublishedState = NotInDamageState;
    SoundEvent m_aHitSounds[HitEffectCount];
    std::uint16_t m_uInDeathStateParamId = 0xFFFF;
    std::uint16_t m_uDeathAnimChooserParamId = 0xFFFF;
    float m_fTotalDeathEffectWeight = 0.0f;
    std::unique_ptr<DamageInfo> m_pDeathBlow;
    std::int32_t m_iRemainingCorpseNuts = -1;
    float m_fHealthPerNut = 0.0f;
    float m_fCorpseHealth = 100.0f;
    bool m_bCorpseDestroyed = false;
    Robot* m_pRobot;
    std::uint32_t m_uCurDeathEffectIndex = 0;
    float m_fParticleDelayTimer = -1.0f;
    float m_fSoundDelayTimer = -1.0f;
    const RobotDamageSettings* m_pSettings;
    float m_fCritCooldown = -1.0f;
    bool m_bCritEffectPlayed = false;
    std::int32_t m_iHealthBarBone = -1;
    // One sound per death effect, bound for this robot.
    std::unique_ptr<SoundEvent[]> m_aDeathEffectSounds;
    std::uint32_t m_uDeathEffectSoundCount = 0;
    std::uint32_t m_auHitEffectCounts[HitEffectCount] = {};
    std::int32_t m_iLastHitEffect = -1;
};

} // namespace Kestrum
