#pragma once

#include "core/math/StaticRandom.h"
#include "core/math/Vector3D.h"
#include "game/robots/RobotBehavior.h"

#include <cstdint>

namespace Kestrum {

class GroundRobot;
class HazardComponent;
class HordeRobotSettings;
class RobotSettings;

// The walking melee robot that rushes the players: it patrols, chases its aggro target, stops and winds up when
// a living player is close, charges straight ahead along the floor hitting the first player in its path, and
// recovers. While it walks it may hop, from a random sequence of its own seeded by its network id, so that every
// peer hops alike. The host runs the state machine; clients replay each change from "RobotBehavior::State" and
// turn the robot from "ReplicatedDirection". The suicide and pouncer choppers are chargers.
class RobotBehaviorCharger : public RobotBehavior {
public:
    enum State : std::int32_t {
        State_Spawned = 0,
        State_Patrol = 1,
        State_ChaseTarget = 2,
        State_PreAttack = 3,
        State_Attack = 4,
        State_PostAttack = 5,
        State_TakingDamage = 6,
        State_Campfire = 7,
        StateCount = 8,
    };
    // Attack flag bits.
    static constexpr std::uint32_t AttackFlag_HitWall = 0x1;
    static constexpr std::uint32_t AttackProbeMask = 0x400000;
    static constexpr std::uint32_t ProbeRayCount = 9;

    explicit RobotBehaviorCharger(Robot& robot);
    ~RobotBehaviorCharger() override;

    // The base's, then (with an online component) the behaviour's own sequence seeded by the network id, the
    // aggro speed and the first hop drawn from it, and "ReplicatedDirection".
    void RegisterReplicatedVariables() override;
    // A "ReplicatedDirection" other than 0 or 1 keeps the last good value.
    void HandleEvent(HString name) override;
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    // The ledge probe found a drop on the side the robot faces: a patrolling robot turns round when its settings
    // say so.
    void OnPathBlocked() override;
    void Tick(float dt) override;
    void ComputeVelocity(Vector3D& acceleration, float dt) override;
    void OnRobotDied() override;
    void OnEnterDamageState() override;
    void OnExitDamageState() override;
    // Hits on the robot's shield: a damage number for the player who dealt them, on that player's machine.
    void OnOwnedHazardDamaged(ObjectHandle hazard, const DamageInfo& damage) override;
    void SetState(std::int32_t value) override;
    void OnStateChanged() override;
    // On a client: a state outside the table keeps the last good one; a change runs the transition actions.
    void SyncReplicatedState() override;
    String GetDebugStateText() const override;
    float GetMoveSpeed() const override;
    void SetInitialFacing(bool facingRight) override;

    // Turns the robot: toward the aggro target while chasing (host), along its flight while thrown in.
    virtual void UpdateFacing(float dt);
    // Host, during the charge: the fan of rays ahead of the robot; the first player found takes the hit.
    virtual void UpdateAttackHit(float dt);
    // Adds the acceleration of the walk, chase, brake and charge.
    virtual void ComputeMoveAcceleration(Vector3D& acceleration, float dt);

    // Host: the state machine of one update.
    void UpdateStateMachine(float dt);
    static std::uint32_t GetAttackProbeMask() { return AttackProbeMask; }

    // One ray of the charge's probe.
    struct ProbeRay {
        Vector3D origin;
        Vector3D direction;
        float length = 0.0f;
    };
    // The fan of the probe for a robot at the position with the velocity: the rays in the order they are cast,
    // each covering the stretch from (|v.x| + 0.1) behind the robot to "AttackHitLength" ahead in the facing
    // direction. The number of rays written: 0 when that length is not positive.
    static std::uint32_t ComputeProbeRays(const Vector3D& position, const Vector3D& velocity, bool facingRight,
                                          float angle1Degrees, float angle2Degrees, float hitLength,
                                          ProbeRay (&rays)[ProbeRayCount]);
    // The state's name; "Unknown" outside the table.
    static const char* GetStateName(std::int32_t state);
    static bool IsValidState(std::int32_t state) { return state >= State_Spawned && state < StateCount; }

    float GetAggroSpeed() const { return m_fAggroSpeed; }
    float GetHopTimer() const { return m_fHopTimer; }
    float GetHopInterval() const { return m_fHopInterval; }
    float GetHopHeight() const { return m_fHopHeight; }
    std::uint32_t GetHopCount() const { return m_uHopCount; }
    std::int32_t GetFacingDirection() const { return m_iFacingDirection; }
    float GetPreAttackTime() const { return m_fPreAttackTime; }
    float GetAttackDuration() const { return m_fAttackDuration; }
    float GetAttackTime() const { return m_fAttackTime; }
    float GetPostAttackTime() const { return m_fPostAttackTime; }
    const Vector3D& GetAttackStart() const { return m_vAttackStart; }
    std::uint32_t GetAttackFlags() const { return m_uAttackFlags; }
    bool IsDamageNumberSent() const { return m_bDamageNumberSent; }
    const StaticRandom& GetRandom() const { return m_random; }
    // The players the probe hit, in all.
    std::uint32_t GetAttackHitCount() const { return m_uAttackHits; }

protected:
    // The robot as the ground robot it drives; null for a robot of another class.
    GroundRobot* GetGroundRobot() const { return m_pGroundRobot; }
    const RobotSettings* GetRobotSettings() const;
    const HordeRobotSettings* GetHordeSettings() const;
    bool HasPlayerTarget() const;
    // Attacking and pass-through flags of the ground robot.
    void ApplyAttackFlags(bool attacking, bool passThrough);
    void LogStateChange(std::int32_t state, std::int32_t previous) const;
    static float Lerp(float a, float b, float t) { return (1.0f - t) * a + t * b; }
    // The facing of the robot as +1 (+X) or -1.
    float GetFacingSign() const;
    // The replicated facing direction, for the registration and replays.
    std::int32_t* GetFacingDirectionAddress() { return &m_iFacingDirection; }

    float m_fPreAttackTime = 0.0f;
    float m_fAttackDuration = 0.0f;
    float m_fAttackTime = 0.0f;
    float m_fPostAttackTime = 0.0f;
    Vector3D m_vAttackStart;
    std::uint32_t m_uAttackFlags = 0;
    StaticRandom m_random;

private:
    void RerollHop();
    void DriveHop(float dt);

    GroundRobot* m_pGroundRobot;
    float m_fAggroSpeed = 0.0f;
    std::int32_t m_iFacingDirection = 0;
    std::int32_t m_iLastGoodFacingDirection = 0;
    float m_fHopTimer = -1.0f;
    float m_fHopInterval = -1.0f;
    float m_fHopHeight = 0.0f;
    bool m_bDamageNumberSent = false;
    bool m_bHasOnlineComponent = false;
    std::uint32_t m_uHopCount = 0;
    std::uint32_t m_uAttackHits = 0;
};

// A charger that carries a fuel tank: chasing sets the tank going, the charge drives it to its last stage, and
// its wreck tumbles along as a rocket that explodes on the first contact.
class RobotBehaviorSuicideChopper : public RobotBehaviorCharger {
public:
    explicit RobotBehaviorSuicideChopper(Robot& robot);

    // "IsSuicideChopper" on.
    void InitializeAnimationControlParameters() override;
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    // The wreck's spin.
    void TickDead(float dt) override;
    void Tick(float dt) override;
    void OnRobotDied() override;
    void OnStateChanged() override;
    float GetMoveSpeed() const override;
    void UpdateAttackHit(float dt) override { (void)dt; }
    void ComputeMoveAcceleration(Vector3D& acceleration, float dt) override;

    // The robot's fuel tank when it is a hazard; null otherwise.
    HazardComponent* GetFuelTank() const;
    bool IsFuelTankArmed() const { return m_bFuelTankArmed; }
    const Vector3D& GetAngularAcceleration() const { return m_vAngularAcceleration; }
    const Vector3D& GetAngularVelocity() const { return m_vAngularVelocity; }
    float GetTimeSinceDeath() const { return m_fTimeSinceDeath; }
    // A contact this long after the death explodes the wreck.
    static constexpr float WreckFuseSeconds = 0.1f;

private:
    bool m_bFuelTankArmed = false;
    Vector3D m_vAngularAcceleration;
    Vector3D m_vAngularVelocity;
    float m_fTimeSinceDeath = 0.0f;
    std::uint16_t m_uSuicideParameterId = 0xFFFF;
};

// A charger that leaps at its target instead of braking and winding up.
class RobotBehaviorPouncerChopper : public RobotBehaviorCharger {
public:
    explicit RobotBehaviorPouncerChopper(Robot& robot) : RobotBehaviorCharger(robot) {}

    void OnStateChanged() override;
    void ComputeMoveAcceleration(Vector3D& acceleration, float dt) override
    {
        RobotBehaviorCharger::ComputeMoveAcceleration(acceleration, dt);
    }
    // The vertical speed of the pounce, whatever the time to the target.
    static float GetPounceJumpSpeed(float timeToTarget)
    {
        (void)timeToTarget;
        return 200.0f;
    }
};

} // namespace Kestrum
