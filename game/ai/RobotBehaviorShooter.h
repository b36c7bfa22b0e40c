#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "game/robots/RobotBehavior.h"

#include <cstdint>

namespace Kestrum {

class GroundRobot;
class RobotSettings;

// The walking gunner: walks toward the player it is angry at until it stands at its ideal distance, stops,
// turns to face him, aims at one of its allowed angles and fires bursts, ejecting spent shells behind it. One
// state machine, run on the host; clients follow the replicated state and replay each change's animation side.
class RobotBehaviorShooter : public RobotBehavior {
public:
    enum State : std::int32_t {
        Waiting = 0,
        Movement = 1,
        ReadyToShoot = 2,
        Shooting = 3,
        TakingDamage = 4,
        Campfire = 5,
        StateCount = 6
    };

    explicit RobotBehaviorShooter(Robot& robot);
    ~RobotBehaviorShooter() override;

    // The state's name; "Unknown" past the table.
    static const char* GetStateName(std::int32_t state);
    static bool IsValidState(std::int32_t state) { return state >= Waiting && state < StateCount; }

    void RegisterReplicatedVariables() override;
    // On a client: each replicated value as it arrives; a state outside the table, a facing other than 0 or 1,
    // an angle that is not finite and a speed no walk reaches keep the last good value.
    void HandleEvent(HString name) override;
    void OnPathBlocked() override;
    void Tick(float dt) override;
    void ComputeVelocity(Vector3D& acceleration, float dt) override;
    void OnRobotDied() override;
    void OnEnterDamageState() override;
    void OnExitDamageState() override;
    // Host only: a dead robot rests in TakingDamage without entry actions; otherwise the state is set and its
    // entry actions run, also when it did not change.
    void SetState(std::int32_t value) override;
    void OnStateChanged() override;
    // On a client: the entry actions of a state the host changed to.
    void SyncReplicatedState() override;
    String GetDebugStateText() const override;
    void SetInitialFacing(bool facingRight) override { m_iFacingDirection = facingRight ? 1 : 0; }

    virtual void UpdateFacing(float dt);
    // Fires nothing while combat is paused (true); the robot's weapon on the host (true); false on a client.
    virtual bool FireAtTarget(std::int32_t mode);

    void UpdateShooting(float dt);
    void UpdateStateMachine(float dt);
    // Degrees: straight at the target with "ShootAtAnyAngle", else the allowed angle ahead that points most
    // toward it (0 when none points toward it at all).
    float ChooseAimAngle() const;
    static float ChooseAimAngle(const RobotSettings& settings, bool facingRight, const Vector3D& toTarget);
    void AgeShellTimers(float dt);
    void EjectShell();

    float GetTimeInShooting() const { return m_fTimeInShooting; }
    float GetTimeSinceLastShot() const { return m_fTimeSinceLastShot; }
    float GetTimeSinceLastBurst() const { return m_fTimeSinceLastBurst; }
    std::int32_t GetShotsFired() const { return m_iShotsFired; }
    float GetAimAngle() const { return m_fAimAngle; }
    bool IsMoveTargetChosen() const { return m_bMoveTargetChosen; }
    const Vector3D& GetMoveTarget() const { return m_vMoveTarget; }
    float GetMovementTime() const { return m_fMovementTime; }
    float GetHorizontalVelocityTarget() const { return m_fHorizontalVelocityTarget; }
    std::uint32_t GetPendingShellCount() const { return m_aPendingShellTimers.GetSize(); }
    std::int32_t GetFacingDirection() const { return m_iFacingDirection; }
    bool IsAggravated() const { return m_bAggravated; }
    GroundRobot* GetGroundRobot() const { return m_pGroundRobot; }
    // Shells ejected so far and the first object of the latest one.
    std::uint32_t GetShellsEjected() const { return m_uShellsEjected; }
    ObjectHandle GetLastShell() const { return m_hLastShell; }
    // Replicated values a client refused and kept its last good value instead.
    std::uint32_t GetRefusedValueCount() const { return m_uRefusedValues; }

private:
    float GetTurnStep(float dt) const;
    // Turns toward the campfire target's X.
    void FaceCampfireTarget(float turnStep);
    // Seconds between the shots of a burst; negative when the robot fires none.
    float GetShotInterval() const;
    void LogStateChange(const char* how, std::int32_t from, std::int32_t to) const;

    float m_fTimeInShooting = 0.0f;
    float m_fTimeSinceLastShot = 0.0f;
    float m_fTimeSinceLastBurst = 999.9f;
    std::int32_t m_iShotsFired = 0;
    float m_fAimAngle = 0.0f;
    bool m_bMoveTargetChosen = false;
    Vector3D m_vMoveTarget;
    float m_fMovementTime = 0.0f;
    float m_fHorizontalVelocityTarget = 0.0f;
    Vector<float, MemoryBudgets::Game> m_aPendingShellTimers;
    GroundRobot* m_pGroundRobot = nullptr;
    std::int32_t m_iFacingDirection = 0;
    bool m_bAggravated = false;

    // The client's last good replicated values.
    std::int32_t m_iLastGoodState = Waiting;
    float m_fLastGoodAimAngle = 0.0f;
    std::int32_t m_iLastGoodFacing = 0;
    float m_fLastGoodVelocityTarget = 0.0f;
    std::uint32_t m_uRefusedValues = 0;
    std::uint32_t m_uShellsEjected = 0;
    ObjectHandle m_hLastShell;
};

} // namespace Kestrum
