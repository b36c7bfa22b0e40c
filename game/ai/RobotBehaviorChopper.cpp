#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorCharger.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/level/HazardComponent.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "world/components/OnlineComponent.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

namespace {

// The collision group of a suicide chopper's wreck.
constexpr std::uint16_t WreckCollisionGroup = 12;

} // namespace

// Suicide chopper.

RobotBehaviorSuicideChopper::RobotBehaviorSuicideChopper(Robot& robot) : RobotBehaviorCharger(robot) {}

HazardComponent* RobotBehaviorSuicideChopper::GetFuelTank() const
{
    Object* const tank = GetRobot().GetFuelTank().GetPtr();
    return tank ? dynamic_cast<HazardComponent*>(tank->GetGameComponent()) : nullptr;
}

void RobotBehaviorSuicideChopper::InitializeAnimationControlParameters()
{
    RobotBehaviorCharger::InitializeAnimationControlParameters();
    m_uSuicideParameterId = GetRobot().GetControlParameterId(String("IsSuicideChopper"));
    GetRobot().SetControlParameterBool(m_uSuicideParameterId, true);
}

void RobotBehaviorSuicideChopper::Tick(const float dt)
{
    // The tank rides on the robot as its own from the first update on; its blast reaches the robot when the kind
    // takes damage from robots.
    Robot& robot = GetRobot();
    Object* const owner = robot.GetOwner();
    HazardComponent* const tank = GetFuelTank();
    if (owner && tank && !tank->IsAttached()) {
        tank->AttachTo(*owner);
        if (const RobotSettings* const settings = GetRobotSettings())
            robot.SetTakesDamageFromRobots(settings->canTakeDamageFromRobots);
    }
    RobotBehaviorCharger::Tick(dt);
}

void RobotBehaviorSuicideChopper::OnStateChanged()
{
    const std::int32_t state = GetState();
    Robot& robot = GetRobot();
    GroundRobot* const ground = GetGroundRobot();
    const RobotSettings* const settings = GetRobotSettings();
    const bool host = IsHost();
    bool attacking = false;
    bool passThrough = false;
    switch (state) {
    case State_PreAttack:
        m_fPreAttackTime = 0.0f;
        attacking = settings && settings->preAttackTime > 0.0f;
        break;
    case State_Attack:
        m_vAttackStart = robot.GetPosition();
        if (ground)
            ground->SetSlideVulnerable(false);
        attacking = true;
        passThrough = true;
        if (HazardComponent* const tank = host ? GetFuelTank() : nullptr)
            tank->AdvanceToLastLevel();
        break;
    case State_PostAttack:
        m_fAttackDuration = 0.0f;
        m_fAttackTime = 0.0f;
        m_fPostAttackTime = 0.0f;
        if (ground)
            ground->SetSlideVulnerable(true);
        attacking = true;
        break;
    case State_ChaseTarget:
        if (ground)
            ground->SetAggro(true);
        if (HazardComponent* const tank = host && !m_bFuelTankArmed ? GetFuelTank() : nullptr) {
            tank->AdvanceOneLevel();
            m_bFuelTankArmed = true;
        }
        break;
    case State_Patrol:
        if (ground)
            ground->SetAggro(false);
        break;
    default:
        break;
    }
    ApplyAttackFlags(attacking, passThrough);
}

float RobotBehaviorSuicideChopper::GetMoveSpeed() const
{
    const float speed = RobotBehaviorCharger::GetMoveSpeed();
    const RobotSettings* const settings = GetRobotSettings();
    if (GetRobot().IsDead() && settings)
        return std::max(settings->suicideRocketCorpseMaxSpeed, speed);
    return speed;
}

void RobotBehaviorSuicideChopper::ComputeMoveAcceleration(Vector3D& acceleration, const float dt)
{
    if (!GetRobot().IsDead()) {
        RobotBehaviorCharger::ComputeMoveAcceleration(acceleration, dt);
        return;
    }
    const RobotSettings* const settings = GetRobotSettings();
    if (settings && std::isfinite(dt))
        acceleration += settings->suicideRocketCorpseAcceleration * dt;
}

void RobotBehaviorSuicideChopper::OnRobotDied()
{
    RobotBehaviorCharger::OnRobotDied();
    Robot& robot = GetRobot();
    const Object* const owner = robot.GetOwner();
    if (auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr) {
        online->SetFlag(false);
        online->SetApplyOrientation(false);
    }
    robot.SetCollisionGroup(WreckCollisionGroup);
    m_vAngularVelocity = Vector3D();
    const RobotSettings* const settings = GetRobotSettings();
    const float most = (settings ? settings->suicideRocketMaxAngularAccel : 0.0f) * 6.2831855f;
    const float r1 = m_random.UniformRandomFloat32();
    const float r2 = m_random.UniformRandomFloat32();
    const float r3 = m_random.UniformRandomFloat32();
    m_vAngularAcceleration = Vector3D((r1 - 0.5f) * most, (r2 - 0.5f) * most, (r3 - 0.5f) * most);
    if (!m_vAngularAcceleration.IsFinite())
        m_vAngularAcceleration = Vector3D();
    m_fTimeSinceDeath = 0.0f;
}

void RobotBehaviorSuicideChopper::TickDead(const float dt)
{
    RobotBehaviorCharger::TickDead(dt);
    if (!std::isfinite(dt))
        return;
    m_vAngularVelocity += m_vAngularAcceleration * dt;
    const Vector3D turn = m_vAngularVelocity * dt;
    if (Object* const owner = GetRobot().GetOwner(); owner && !turn.IsZero(0.0f))
        owner->SetRotation(owner->GetRotation() * (Quaternion::CreateFromRotationX(turn.x) *
                                                   Quaternion::CreateFromRotationY(turn.y) *
                                                   Quaternion::CreateFromRotationZ(turn.z)));
    m_fTimeSinceDeath += dt;
}

void RobotBehaviorSuicideChopper::OnContact(Object* const other, const char* const otherActorName,
                                            const char* const ownActorName, const std::uint32_t events,
                                            const Vector3D& normal, const Vector3D& contactPoint,
                                            const Vector3D& friction)
{
    Robot& robot = GetRobot();
    if (!robot.IsDead() || !IsHost()) {
        RobotBehaviorCharger::OnContact(other, otherActorName, ownActorName, events, normal, contactPoint, friction);
        return;
    }
    if (!other || m_fTimeSinceDeath < WreckFuseSeconds || robot.HasExploded())
        return;
    const DamageInfo none;
    robot.Explode(true, &none);
}

// Pouncer.

void RobotBehaviorPouncerChopper::OnStateChanged()
{
    if (GetState() != State_PreAttack) {
        RobotBehaviorCharger::OnStateChanged();
        return;
    }
    m_fPreAttackTime = 0.0f;
    Robot& robot = GetRobot();
    const RobotSettings* const settings = GetRobotSettings();
    float distance = settings ? settings->enemyDetectionRangeHorizontal : 0.0f;
    if (const PlayerCharacter* const target = robot.GetAggroTargetPlayer())
        distance = std::fabs(target->GetPosition().x - robot.GetPosition().x);
    const float speed = GetMoveSpeed();
    GroundRobot* const ground = GetGroundRobot();
    if (!(speed > Character::FloatEpsilon) || !ground)
        return;
    const float jumpSpeed = GetPounceJumpSpeed(distance / speed);
    ground->SetJumpAllowed(true);
    if (settings)
        ground->SetWindUpTime(settings->preAttackTime);
    ground->SetAttacking(true);
    ground->RequestJump(jumpSpeed, 0.0f);
}

} // namespace Kestrum
