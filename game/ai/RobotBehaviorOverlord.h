#pragma once

#include "core/containers/HashTable.h"
#include "core/text/HString.h"
#include "engine/sound/SoundEvent.h"
#include "game/ai/ScriptedAnimationParameters.h"
#include "game/robots/RobotBehavior.h"

#include <cstdint>

namespace Kestrum {

class StationaryRobot;

// The overlord: a boss sitting in its room, driven from outside by its room-boss part, which tells it when to
// emerge and which animation parameter to show. Hurt only while emerged; its death raises
// "global.Const_OverlordKilled". State word: movement bits 0-2, attack 3-5.
class RobotBehaviorOverlord : public RobotBehavior {
public:
    enum MovementState : std::int32_t {
        Movement_Spawned = 0,
        Movement_Idle = 1,
        Movement_Emerge = 2,
        MovementStateCount = 3
    };
    // The overlord only ever idles its attack.
    static constexpr std::int32_t Attack_Idle = 0;

    explicit RobotBehaviorOverlord(Robot& robot);
    ~RobotBehaviorOverlord() override;

    static std::int32_t MovementOf(std::int32_t word) { return word & 7; }
    static std::int32_t AttackOf(std::int32_t word) { return (word >> 3) & 7; }
    static const char* GetMovementStateName(std::int32_t state);
    static const char* GetAttackStateName(std::int32_t state);
    // The debug text of any word.
    static String DescribeWord(std::int32_t word);
    std::int32_t GetMovementState() const { return MovementOf(GetState()); }
    std::int32_t GetAttackState() const { return AttackOf(GetState()); }
    // Host only (through SetState).
    void SetMovementState(std::int32_t value);
    void SetAttackState(std::int32_t value);

    // Called by the room-boss overlord part.
    void Emerge();
    void ReturnToIdle();
    // A name the robot's network does not know is not registered.
    void RegisterAnimationParameter(HString name);
    // Exactly the named parameter on; a name not in the table switches every one off.
    void SelectAnimationParameter(HString name);
    void ClearAnimationParameters();

    void RegisterReplicatedVariables() override;
    // On a client: a word with a movement outside its table, an attack other than Idle or bits above 5 keeps
    // the last good word.
    void HandleEvent(HString name) override;
    void ReadSettings() override;
    // The "Emerge" id, the settings and the engine sound started at the robot.
    void InitializeAnimationControlParameters() override;
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override
    {
        (void)other;
        (void)otherActorName;
        (void)ownActorName;
        (void)events;
        (void)normal;
        (void)contactPoint;
        (void)friction;
    }
    void OnPathBlocked() override {}
    void Tick(float dt) override;
    // Cancels its own horizontal motion, then gravity; no division by a step that is not positive and finite.
    void ComputeVelocity(Vector3D& acceleration, float dt) override;
    // Never while invincible; while alive only when emerged.
    bool CanTakeDamage(const DamageInfo& damage) const override;
    void OnRobotDied() override;
    void OnEnterDamageState() override {}
    void OnExitDamageState() override {}
    // Host only.
    void SetState(std::int32_t value) override;
    void OnStateChanged() override;
    String GetDebugStateText() const override;
    // The boss bar is hidden while this is true.
    bool IsBusy() const override;
    void StopEffects() override;

    std::uint16_t GetEmergeParameterId() const { return m_uEmergeParameter; }
    std::uint32_t GetAnimationParameterCount() const { return m_animationParameters.GetSize(); }
    bool HasAnimationParameter(HString name) const { return m_animationParameters.Contains(name); }
    bool IsBossBarShown() const { return m_bBossBarShown; }
    bool ShowsHealthBar() const { return m_bShowHealthBar; }
    bool IsInvincible() const { return m_bInvincible; }
    const SoundEvent& GetEngineSound() const { return m_engineSound; }
    // Times the "Emerge" parameter was written, and the client's refused words.
    std::uint32_t GetEmergeParameterWriteCount() const { return m_uEmergeParameterWrites; }
    std::uint32_t GetRefusedValueCount() const { return m_uRefusedValues; }

protected:
    StationaryRobot* m_pRobot = nullptr;

private:
    void ReadOverlordSettings();
    void SetEmergeParameter(bool on);
    void UpdateBossBar();

    bool m_bBossBarShown = false;
    std::uint16_t m_uEmergeParameter = 0xFFFF;
    ScriptedAnimationParameters m_animationParameters;
    SoundEvent m_engineSound;
    bool m_bShowHealthBar = true;
    bool m_bInvincible = false;
    std::int32_t m_iLastGoodState = 0;
    std::uint32_t m_uEmergeParameterWrites = 0;
    std::uint32_t m_uRefusedValues = 0;
};

} // namespace Kestrum
