#pragma once

#include "core/math/AABB.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "game/robots/RobotBehavior.h"

#include <cstdint>

namespace Kestrum {

class AerialPatrolRobot;
class NurbsCurve;
class RobotSettings;

// The patrolling flyer: along its spawner's path curve, inside its "FlyerMovementVolume" box, or hovering at its
// spawn position; stops, turns, aims and fires a burst at a player it sees, then patrols on. Walls bounce it off
// and hurt it; a dead one falls and explodes on contact.
class RobotBehaviorAerialPatrol : public RobotBehavior {
public:
    enum State : std::int32_t {
        Patrolling = 0,
        Turning = 1,
        Shooting = 2,
        ShootingCooldown = 3,
        Dead = 4,
        Campfire = 5,
        StateCount = 6
    };
    // No state follows when the state timer runs out.
    static constexpr std::int32_t NoNextState = StateCount;

    explicit RobotBehaviorAerialPatrol(Robot& robot);
    ~RobotBehaviorAerialPatrol() override;

    // The aerial body, or null for a robot of another class.
    AerialPatrolRobot* GetAerialRobot() const { return m_pAerialRobot; }

    // The state's name; "Unknown" past the table.
    static const char* GetStateName(std::int32_t state);
    static bool IsValidState(std::int32_t state) { return state >= Patrolling && state < StateCount; }

    // The base's, then "CurrentCurvePercent" when the robot's object is online.
    void RegisterReplicatedVariables() override;
    // On a client: a state outside the table, and a path fraction that is not a number in [0, 1] (or the host's
    // -1 for "not on the path"), keep the last good value.
    void HandleEvent(HString name) override;
    void InitializeAnimationControlParameters() override { ResetBoxTimers(); }
    // A contact ahead turns the robot; world geometry bounces it off and hurts it; a dead robot explodes on
    // anything but players and projectiles.
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    void Tick(float dt) override;
    // Replaces the acceleration of the robot's movement step with the patrol's steering.
    void ComputeVelocity(Vector3D& acceleration, float dt) override;
    void OnRobotDied() override;
    void OnEnterDamageState() override {}
    void OnExitDamageState() override;
    // Host only, and only on a change: the state's set-up, then its entry actions.
    void SetState(std::int32_t value) override;
    void OnStateChanged() override;
    void SyncReplicatedState() override;
    String GetDebugStateText() const override;
    // "MaxAirSpeed" times the robot's time scale.
    float GetMoveSpeed() const override;
    // The path and which way along it is rightwards: -1 when its first point lies right of its last.
    void SetSpawnPath(const NurbsCurve* path) override;
    // Client side of "Robot::ClientReceiveDesiredVolumeLocation": positions are held inside the world's bounds
    // and the velocity to the flyer's top speed; a value that is not a number drops the call.
    void ReceiveDesiredVolumeLocation(const Vector2D& desired, const Vector2D& objectPosition,
                                      const Vector2D& velocity) override;
    // The turn settling and the burst's shots, on every peer; the body calls it each frame.
    void UpdateTurnAndFire(float dt) override;
    void SetMovementVolume(const AABB& box) override;
    void SetHomePosition(const Vector3D& position) override
    {
        m_vHomePosition = position;
        m_bHomeSet = true;
    }

    void UpdateStates(float dt);
    void UpdateDesiredPosition(float dt);
    void FollowPath(float dt);
    void MoveInBox(float dt);
    void ResetBoxTimers();
    // Path patrollers turn at the ends of a path that does not loop; box patrollers never; hovering ones do.
    bool CanTurn() const;
    // The path point with a path, else the desired position.
    Vector3D GetDestination() const;
    // The speed the robot flies at toward its destination: slower within "AirDecelDistance".
    float GetArrivalSpeed() const;
    // Fraction of the path per second; slower near the ends of a path that does not loop.
    float GetPathSpeed() const;
    // The acceleration from velocity to desired within dt, no longer than "AirAcceleration".
    Vector3D Steer(const Vector3D& velocity, const Vector3D& desired, float dt) const;
    // The velocity that reaches the destination at the arrival speed; zero at the destination.
    Vector3D GetDesiredVelocity(float dt) const;
    // Host: tells the clients where the robot wants to go, where it is and how fast it flies.
    void SendDesiredVolumeLocation();

    // The curve's fraction from 0 (first sample) to 1 (last) of the sampled point nearest x.
    static float GetFractionNearestX(const NurbsCurve& curve, float x);
    // The sampled position at the fraction.
    static Vector3D GetPositionAtFraction(const NurbsCurve& curve, float fraction);
    // Path speed in units a second of a robot at fraction f of a path (looping or not), flying at moveSpeed.
    static float GetPathUnitsPerSecond(float moveSpeed, float fraction, bool looping, float curveDecelPercent);

    float GetPathFraction() const { return m_fPathFraction; }
    void SetPathFraction(float fraction) { m_fPathFraction = fraction; }
    const Vector3D& GetDesiredPosition() const { return m_vDesiredPosition; }
    void SetDesiredPosition(const Vector3D& position) { m_vDesiredPosition = position; }
    const Vector3D& GetPathPoint() const { return m_vPathPoint; }
    const AABB& GetMovementBox() const { return m_movementBox; }
    const AABB& GetAggroBox() const { return m_aggroBox; }
    bool IsLegFinished() const { return m_bLegFinished; }
    void SetLegFinished(bool finished) { m_bLegFinished = finished; }
    const Vector3D& GetHomePosition() const { return m_vHomePosition; }
    bool IsBouncePending() const { return m_bBouncePending; }
    const Vector3D& GetBounceVelocity() const { return m_vBounceVelocity; }
    float GetShotTimer() const { return m_fShotTimer; }
    float GetTurnTimer() const { return m_fTurnTimer; }
    std::int32_t GetShotsFired() const { return m_iShotsFired; }
    bool TurnsAfterCooldown() const { return m_bTurnAfterCooldown; }
    float GetBoxLegTimer() const { return m_fBoxLegTimer; }
    const Vector3D& GetBoxHeading() const { return m_vBoxHeading; }
    float GetHeadingTurn() const { return m_fHeadingTurn; }
    float GetAttackTimer() const { return m_fAttackTimer; }
    void SetAttackTimer(float seconds) { m_fAttackTimer = seconds; }
    float GetRetargetTimer() const { return m_fRetargetTimer; }
    void SetRetargetTimer(float seconds) { m_fRetargetTimer = seconds; }
    float GetLoopingPathTimer() const { return m_fLoopingPathTimer; }
    float GetPathDirection() const { return m_fPathDirection; }
    float GetStateTimer() const { return m_fStateTimer; }
    std::int32_t GetNextState() const { return m_iNextState; }
    // Desired-location calls this host sent, and replicated values or calls a client refused.
    std::uint32_t GetDesiredLocationsSent() const { return m_uDesiredLocationsSent; }
    std::uint32_t GetRefusedValueCount() const { return m_uRefusedValues; }
    // The body's per-frame calls of UpdateTurnAndFire so far.
    std::uint32_t GetTurnAndFireUpdates() const { return m_uTurnAndFireUpdates; }

private:
    const RobotSettings* GetSettings() const;
    float GetTimeScale() const;
    float GetPlayPlaneY() const;
    Vector3D GetRobotPosition() const;
    bool FacesAggroTarget() const;
    // The heading turned by this step's share of the heading turn, and the desired position along it.
    void TurnBoxHeading(const AABB& box, float dt);
    void LogStateChange(const char* how, std::int32_t from, std::int32_t to) const;

    AerialPatrolRobot* m_pAerialRobot;
    float m_fPathFraction = -1.0f;
    Vector3D m_vDesiredPosition;
    Vector3D m_vPathPoint;
    AABB m_movementBox = AABB::Empty;
    AABB m_aggroBox = AABB::Empty;
    bool m_bLegFinished = false;
    Vector3D m_vHomePosition;
    // A robot made without a home hovers where it first patrols.
    bool m_bHomeSet = false;
    bool m_bBouncePending = false;
    Vector3D m_vBounceVelocity;
    float m_fShotTimer = -1.0f;
    float m_fTurnTimer = -1.0f;
    std::int32_t m_iShotsFired = 0;
    bool m_bTurnAfterCooldown = false;
    float m_fBoxLegTimer = -1.0f;
    Vector3D m_vBoxHeading = Vector3D::UnitX;
    float m_fHeadingTurn = 0.0f;
    float m_fAttackTimer = -1.0f;
    float m_fRetargetTimer = -1.0f;
    float m_fLoopingPathTimer = -1.0f;
    float m_fPathDirection = 1.0f;
    float m_fStateTimer = 0.0f;
    std::int32_t m_iNextState = NoNextState;

    std::int32_t m_iLastGoodState = Patrolling;
    float m_fLastGoodPathFraction = -1.0f;
    std::uint32_t m_uRefusedValues = 0;
    std::uint32_t m_uDesiredLocationsSent = 0;
    std::uint32_t m_uTurnAndFireUpdates = 0;
};

} // namespace Kestrum
