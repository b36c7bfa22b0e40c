#pragma once

#include "core/math/Vector4D.h"
#include "core/objects/ObjectHandle.h"
#include "game/robots/Robot.h"

#include <cstdint>

namespace Kestrum {

class LightComponent;
class PlayerCharacter;

// The scripted fan robot: no behaviour; a fixed machine on the host flies it in, dashes it past the nearest player
// and leaves it open to damage only for a short window after each dash, which its light shows. Clients follow the
// host's position.
class BrownTownRobot : public Robot {
public:
    enum State : std::int32_t {
        State_IntroWait = 0,
        State_FlyIn = 1,
        State_PatrolY = 2,
        State_Vulnerable = 3,
        State_Approach = 4,
        State_Dash = 5,
        State_MatchHeight = 6,
    };
    static constexpr std::int32_t StateCount = 7;
    // Its movement box meets no player.
    static constexpr std::uint16_t FanCollisionGroup = 11;
    static constexpr float FanMeleeImmunitySeconds = 100.0f;
    // The light's colour from the end of a dash through the vulnerable window, and after it. Stored content
    // relies on these values as they are.
    static constexpr Vector4D VulnerableColor{0.0f, 16251.0f, 0.0f, 0.812576f};
    static constexpr Vector4D GuardedColor{16251.0f, 0.0f, 0.0f, 0.812576f};
    // Contact damage and its push.
    static constexpr float PlayerContactDamage = 10.0f;
    static constexpr float HazardContactDamage = 100.0f;
    static constexpr float ContactKnockbackX = 100.0f;

    BrownTownRobot() : Robot(HString("BrownTown")) {}
    ~BrownTownRobot() override = default;

    // "FanIntro" waits for the players, "PatrolY" patrols along Y (exact names); any other keeps the current state.
    void SetInitialState(const String& state) override;
    // A player or a hazard it touches takes a melee hit with a fixed push along +X; the robot core's contact
    // handling does not run. Host only.
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    // Damage reaches the robot only in the vulnerable window.
    using Robot::TakeDamage;
    void TakeDamage(const DamageInfo& info) override;
    // The robot core's death, then the jet effect stops.
    void Died() override;
    // The robot core's update while the object is active; otherwise only the kill-height check.
    void UpdateState(float dt) override;
    // Clients take the host's position; the host runs the fan's machine once a frame.
    void UpdatePostState(float dt) override;
    // Robots cannot damage it; the jet effect starts; the settings' attached light objects become its
    // dependencies, the first of them the light it spins and colours.
    void ApplyRobotSettings() override;
    // Slides and melee do not juggle it.
    void BeginJuggle() override {}
    // Its melee-immunity timer counts too: renewed every frame, player melee never reaches it.
    bool IsMeleeImmune() const override;

    // The host's machine of one frame.
    void Update(float dt);
    // Host: enters the state (logged), its timer starts again.
    void SetState(std::int32_t state);
    std::int32_t GetState() const { return m_iState; }
    float GetStateTimer() const { return m_fStateTimer; }
    float GetSpinPhase() const { return m_fSpinPhase; }
    float GetDashDirection() const { return m_fDashDirection; }
    const Vector3D& GetPatrolStart() const { return m_vPatrolStart; }
    const Vector3D& GetPatrolEnd() const { return m_vPatrolEnd; }
    // The light found on the owner's first dependency; null until found or once it is gone.
    LightComponent* GetLight() const;
    // "IntroWait" ... "MatchHeight"; "Unknown" outside the table.
    static const char* GetStateName(std::int32_t state);
    // Spin rate of a state, radians of phase per second.
    static float GetSpinRate(std::int32_t state);
    // The light's intensity for a spin phase: a triangle wave from 0 to 1 and back over 2 units of phase.
    static float GetLightIntensity(float phase);

private:
    bool IsOwnerActive() const;
    void FindLight();
    void RunState(float dt, const Vector3D& own, const Vector3D& target);
    void SetLightColor(const Vector4D& color);

    ObjectHandle m_light;
    float m_fSpinPhase = 0.0f;
    float m_fStateTimer = 0.0f;
    std::int32_t m_iState = State_MatchHeight;
    float m_fDashDirection = 0.0f;
    Vector3D m_vPatrolStart;
    Vector3D m_vPatrolEnd;
    bool m_bPatrolInitialized = false;
    // The player of this update's machine, named by the state changes it logs.
    const PlayerCharacter* m_pTarget = nullptr;
};

} // namespace Kestrum
