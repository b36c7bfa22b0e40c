#pragma once

#include "engine/sound/SoundEvent.h"

#include <cstdint>
#include <memory>

namespace Kestrum {

class HString;
class Robot;
class RobotDamageSettings;
struct DamageInfo;

// The robot's damage-state machine: hit reactions, stuns, death effects and the corpse. The least the robot
// core needs: its fields and calls in their order, and on death the first death effect; the states come with
// the walking robots.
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

    explicit RobotDamageBehavior(Robot& robot);
    virtual ~RobotDamageBehavior();
    RobotDamageBehavior(const RobotDamageBehavior&) = delete;
    RobotDamageBehavior& operator=(const RobotDamageBehavior&) = delete;

    // Binds the hit sounds, sums the death effects' weights and takes the robot's corpse health.
    virtual void LoadSettings();
    virtual void InitializeAnimationControlParameters();
    // Every hit that gets through on the host, and every replayed hit on a client.
    virtual void OnTakeDamage(const DamageInfo& damage) { (void)damage; }
    // After the robot behaviour's own: the first death effect is the one played. The body stops colliding at
    // once; on the host it leaves once the effect's "Duration" has run: exploded when the effect gibs at its
    // end, else crumbled.
    virtual void OnRobotDied();
    virtual void HostUpdate(float dt);
    virtual void ClientUpdate() {}
    virtual void Update(float dt) { (void)dt; }
    virtual void Stun() {}

    Robot& GetRobot() const { return *m_pRobot; }
    // The damage record of the robot's settings; null without settings.
    const RobotDamageSettings* GetSettings() const;
    // "CanBeKnockedBackFromSlide" for slides (type 2), "CanBeKnockedBackFromMelee" for every other type.
    bool KnocksBack(std::int32_t damageType) const;
    virtual bool IsInStunState() const
    {
        return m_iDamageState == Stunned || m_iDamageState == StunRecovery || m_iDamageState == CorpseDecay;
    }
    bool IsStationaryCorpse() const;
    virtual float GetCorpseHealth() const { return m_fCorpseHealth; }
    std::int32_t GetHealthBarBone() const { return m_iHealthBarBone; }
    virtual void PlayDeathEffectSound() {}
    virtual void PlayDeathEffectParticle() {}

    std::int32_t GetDamageState() const { return m_iDamageState; }
    std::uint32_t GetCurDeathEffectIndex() const { return m_uCurDeathEffectIndex; }
    float GetTotalDeathEffectWeight() const { return m_fTotalDeathEffectWeight; }
    // The replicated fields, for the robot's registration.
    std::int32_t* GetDamageStateAddress() { return &m_iDamageState; }
    std::uint32_t* GetCurDeathEffectIndexAddress() { return &m_uCurDeathEffectIndex; }
    // A state of the table (0 to 8).
    static bool IsValidDamageState(std::int32_t state) { return state >= NotInDamageState && state <= CorpseDecay; }
    // An index of the settings' death effects (0 when there are none).
    bool IsValidDeathEffectIndex(std::uint32_t index) const;
    // The state's name; "Invalid Behavior State" for any other value.
    static const char* GetDamageStateName(std::int32_t state);

private:
    enum HitSound : std::uint32_t {
        ExitWoundSound,
        HeavyHitSound,
        LightHitSound,
        SlideHitSound,
        SlamHitSound,
        CritHitSound,
        CorpseSound,
        HitSoundCount
    };

    float m_fStateTimer = 0.0f;
    std::int32_t m_iDamageState = NotInDamageState;
    std::int32_t m_iAppliedState = NotInDamageState;
    std::int32_t m_iNextState = NotInDamageState;
    SoundEvent m_aHitSounds[HitSoundCount];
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
};

} // namespace Kestrum
