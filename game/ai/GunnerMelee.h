#pragma once

#include <cstdint>

namespace Kestrum {

class AreaOfEffectDamageSettings;
class EffectSettings;
class Robot;
class SoundEvent;

// The melee machine of the walking gunners: a living player within reach starts a charge; when the charge is done
// the blow lands through the area effect and a cooldown follows before the next charge. The host runs it; every
// machine presents its changes (the charge's sound and parameter, the blow's effect, sound and parameter).
class GunnerMelee {
public:
    // The states, as the behaviours' melee fields hold them.
    enum State : std::int32_t { None = 0, Charge = 1, Attack = 2, Cooldown = 3, StateCount = 4 };

    // The sounds and control parameter ids are the behaviour's own; they are read as they stand at each use.
    GunnerMelee(Robot& robot, SoundEvent& chargeSound, SoundEvent& attackSound, const std::uint16_t& chargingParameter,
                const std::uint16_t& attackParameter);

    // Host: one update of the machine in state; it moves on through setState(next). blow() deals the blow just
    // before the cooldown begins, and the blow's presentation follows the change.
    template <typename SetState, typename Blow>
    void Update(std::int32_t state, float dt, const AreaOfEffectDamageSettings& settings, const EffectSettings* effect,
                SetState&& setState, Blow&& blow)
    {
        switch (state) {
        case None:
            if (IsPlayerInReach(settings))
                setState(Charge);
            break;
        case Charge:
            chargeTimer += dt;
            if (chargeTimer >= chargeTime)
                setState(Attack);
            break;
        case Attack:
            blow();
            setState(Cooldown);
            PlayPresentation(effect);
            break;
        case Cooldown:
            cooldownTimer -= dt;
            if (cooldownTimer <= 0.0f)
                setState(None);
            break;
        default:
            break;
        }
    }
    // Every machine, as the machine changes: the new state's timers and presentation, then the old one's ending.
    // A client plays the blow's presentation as the blow begins (the host plays it when it deals the blow).
    void OnStateChanged(std::int32_t state, std::int32_t old, const EffectSettings* effect);
    // The blow's effect at the robot (when there is a valid one), its sound and the attack parameter.
    void PlayPresentation(const EffectSettings* effect);
    // Ends the charge's and the blow's presentation.
    void StopPresentation();

    // The blow through the area effect at the robot's position; false without the area effect service.
    static bool DealBlow(Robot& robot, const AreaOfEffectDamageSettings& settings, std::uint32_t& reached);

    float chargeTime = 0.0f;
    float chargeTimer = 0.0f;
    float cooldownTime = 0.0f;
    float cooldownTimer = 0.0f;

private:
    bool IsPlayerInReach(const AreaOfEffectDamageSettings& settings) const;
    void StartSound(SoundEvent& sound);
    void SetParameter(std::uint16_t id, bool value);

    Robot& m_robot;
    SoundEvent& m_chargeSound;
    SoundEvent& m_attackSound;
    const std::uint16_t& m_chargingParameter;
    const std::uint16_t& m_attackParameter;
};

} // namespace Kestrum
