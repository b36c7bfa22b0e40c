/*
 * Runs a fan-like robot as a timed state machine that the host advances and clients follow by
 * applying the server's position. On the host, UpdatePostState calls Update, which turns the body,
 * drives the light from the same spin phase, picks the nearest living player and hands both
 * positions to RunState. The intro path goes from waiting through fly-in and height matching into
 * a loop of approach, dash and vulnerable; the patrol is a separate state that loops on itself.
 * State changes go through SetState, which restarts the timer that the timed states measure
 * against. The current state also decides whether damage counts and how fast the body spins.
 */
#include "game/robots/BrownTownRobot.h"

#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "game/characters/PlayerCharacter.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotSettings.h"
#include "world/components/DependencyComponent.h"
#include "world/components/LightComponent.h"
#include "world/components/OnlineComponent.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Intro: the fly-in starts once the player is this far to the right.
constexpr float IntroTriggerDistance = 800.0f;
constexpr float FlyInSpeed = 2000.0f;
// With FlyInSpeed this gives a fly-in of about 3000 units along +x.
constexpr float FlyInSeconds = 1.5f;
// Match height: the robot settles this far above the player, within the tolerance.
constexpr float HoverHeight = 120.0f;
constexpr float HoverTolerance = 20.0f;
// The accepted band is 40 units wide (100 to 140 above the player). A 1/60 s step at this speed
// covers about 17 units, so it lands inside the band; raising the speed or narrowing the tolerance
// must keep that relation.
constexpr float ClimbSpeed = 1000.0f;
// Approach: back to the play plane first, then toward the player until the dash range.
constexpr float PlaneTolerance = 1.0f;
constexpr float PlaneReturnSpeed = 500.0f;
constexpr float DashRange = 500.0f;
constexpr float ApproachSpeed = 1000.0f;
// Dash: a wind-up, then the sweep.
constexpr float DashWindUpSeconds = 0.4f;
constexpr float DashSpeed = 2000.0f;
// Counted from entering the state, wind-up included: the sweep lasts 1.0 - 0.4 = 0.6 s and covers
// about 1200 units. Starting less than 500 units away, it carries the robot well past where the
// player stood.
constexpr float DashSeconds = 1.0f;
constexpr float VulnerableSeconds = 2.0f;
// Y patrol: one leg's length and time.
constexpr float PatrolLength = 1200.0f;
// Out and back takes 4 s, at 600 units per second.
constexpr float PatrolLegSeconds = 2.0f;

// Indexed directly by the state value, so the entries must stay in the order of the state enum.
const char* const StateNames[BrownTownRobot::StateCount] = {"IntroWait", "FlyIn",    "PatrolY",    "Vulnerable",
                                                           "Approach",  "Dash",     "MatchHeight"};

// The object's name; before the spawner names it, the robot type's.
const char* NameOf(const BrownTownRobot& robot)
{
    const Object* const owner = robot.GetOwner();
    if (owner && !owner->GetName().IsEmpty())
        return owner->GetName().CStr();
    return robot.GetRobotTypeName().CStr();
}

} // namespace

const char* BrownTownRobot::GetStateName(const std::int32_t state)
{
    return state >= 0 && state < StateCount ? StateNames[state] : "Unknown";
}

// The rate scales the spin phase, which also drives the light, so it sets the pulse too: a light
// cycle is 2 units of phase, about 0.11 s at 18 and 0.5 s at 4.
float BrownTownRobot::GetSpinRate(const std::int32_t state)
{
    switch (state) {
    case State_IntroWait:
    case State_FlyIn:
        return 6.0f;
    case State_Vulnerable:
        return 4.0f;
    case State_Approach:
        return 10.0f;
    default:
        return 18.0f;
    }
}

// A triangle wave between 0 and 1 with period 2. A phase of -0.5 wraps to 1.5 and gives 0.5; a
// phase of -1 wraps to 1 and gives full intensity.
float BrownTownRobot::GetLightIntensity(const float phase)
{
    if (!std::isfinite(phase))
        return 0.0f;
    // The phase brought into [0, 2) at once: it only ever decreases, and adding 2 until it is positive would
    // take longer each frame.
    float p = std::fmod(phase, 2.0f);
    if (p < 0.0f)
        p += 2.0f;
    // A tiny negative remainder plus 2 can round to exactly 2, which belongs to the start of the
    // next cycle.
    if (p >= 2.0f)
        p = 0.0f;
    return p > 1.0f ? 2.0f - p : p;
}

bool BrownTownRobot::IsOwnerActive() const
{
    const Object* const owner = GetOwner();
    return owner && !owner->IsPendingDeletion();
}

// Any other name leaves the current state and its timer as they are.
void BrownTownRobot::SetInitialState(const String& state)
{
    if (state == String("FanIntro"))
        SetState(State_IntroWait);
    else if (state == String("PatrolY"))
        SetState(State_PatrolY);
}

// Out-of-range values are ignored. Setting the current state again logs nothing but still restarts
// its timer.
void BrownTownRobot::SetState(const std::int32_t state)
{
    if (state < 0 || state >= StateCount)
        return;
    // The target is set only while RunState is running, so changes made from elsewhere take the
    // shorter message.
    if (state != m_iState && m_pTarget)
        std::fprintf(stderr, "Robots: \"%s\" fan state \"%s\" -> \"%s\" (nearest player %d at x %.1f)\n",
                     NameOf(*this), GetStateName(m_iState), GetStateName(state),
                     static_cast<int>(m_pTarget->GetPlayerID()), static_cast<double>(m_pTarget->GetPosition().x));
    else if (state != m_iState)
        std::fprintf(stderr, "Robots: \"%s\" fan state \"%s\" -> \"%s\"\n", NameOf(*this),
                     GetStateName(m_iState), GetStateName(state));
    m_iState = state;
    m_fStateTimer = 0.0f;
}

// Damage is dealt on the host only, and only to characters whose object is a player or damageable
// geometry; the object type picks the amount.
void BrownTownRobot::OnContact(Object* const other, const char*, const char*, std::uint32_t, const Vector3D& normal,
                               const Vector3D& contactPoint, const Vector3D&)
{
    if (!IsHost() || IsDead() || !other || other == GetOwner())
        return;
    auto* const victim = dynamic_cast<Character*>(other->GetGameComponent());
    if (!victim)
        return;
    float amount = 0.0f;
    if (other->GetObjectType() == ObjectType_Player)
        amount = PlayerContactDamage;
    else if (other->GetObjectType() == ObjectType_DamageableGeometry)
        amount = HazardContactDamage;
    else
        return;
    DamageInfo damage;
    damage.Source = this;
    damage.SourceObject = GetOwner();
    damage.Amount = amount;
    damage.ApplyKnockback = true;
    damage.Knockback = Vector3D(ContactKnockbackX, 0.0f, 0.0f);
    damage.Type = DamageType_Melee;
    damage.HitPosition = contactPoint.IsFinite() ? contactPoint : GetPosition();
    const float length = normal.IsFinite() ? normal.Length() : 0.0f;
    // A normal that is not finite or is too short to normalize gives a zero direction instead of a
    // division by nearly zero.
    damage.Direction = length > Tolerance ? normal * (1.0f / length) : Vector3D();
    victim->TakeDamage(damage);
}

// Outside the vulnerable state the hit is dropped before the base class sees it, so it costs no
// health and triggers none of the base reactions.
void BrownTownRobot::TakeDamage(const DamageInfo& info)
{
    if (m_iState == State_Vulnerable)
        Robot::TakeDamage(info);
}

// Stops the jet effect that ApplyRobotSettings started on the object.
void BrownTownRobot::Died()
{
    Robot::Died();
    if (const RobotSettings* const settings = GetSettings())
        StopObjectEffect(settings->jetEffect);
}

// With the owner missing or pending deletion, only the kill height check still runs.
void BrownTownRobot::UpdateState(const float dt)
{
    if (IsOwnerActive())
        Robot::UpdateState(dt);
    else
        RunKillHeightCheck();
}

void BrownTownRobot::UpdatePostState(const float dt)
{
    // Clients follow the host's position whether or not the object is still active: the fan has no movement of
    // its own there.
    if (!IsHost()) {
        Object* const owner = GetOwner();
        if (auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr)
            online->ApplyServerPosition(dt, GetMovementCollisionMask());
    }
    if (!IsOwnerActive())
        return;
    Robot::UpdatePostState(dt);
    if (IsHost())
        Update(dt);
}

void BrownTownRobot::ApplyRobotSettings()
{
    Robot::ApplyRobotSettings();
    // Set after the base call and before the early return, so it holds even without an owner or
    // settings.
    SetTakesDamageFromRobots(false);
    Object* const owner = GetOwner();
    const RobotSettings* const settings = GetSettings();
    if (!owner || !settings)
        return;
    if (EffectService* const effects = GameServices::Effects(); effects && settings->jetEffect.IsValid())
        effects->StartEffectOnObject(settings->jetEffect, owner, 0);
    // The attached objects that carry a light belong to the robot from now on, in their order.
    DependencyComponent* dependencies = static_cast<DependencyComponent*>(owner->FindComponentOfType18());
    for (const ObjectHandle& handle : GetAttachedObjects()) {
        const Object* const object = handle.GetPtr();
        if (!object || !object->GetLightComponent())
            continue;
        // The component is created only once an object with a light turns up, and then shared by
        // the remaining ones.
        if (!dependencies) {
            dependencies = new (MemoryBudgets::Game) DependencyComponent();
            owner->AddComponent(dependencies);
        }
        dependencies->AddDependency(handle, true);
    }
}

// Update sets the timer again on each host step, so the immunity lasts as long as those steps keep
// coming.
bool BrownTownRobot::IsMeleeImmune() const
{
    return Robot::IsMeleeImmune() || GetMeleeImmunityTimer() > 0.0f;
}

LightComponent* BrownTownRobot::GetLight() const
{
    const Object* const object = m_light.GetPtr();
    return object ? static_cast<LightComponent*>(object->GetLightComponent()) : nullptr;
}

// Update calls this each step until a light is found, then the handle is kept. Only the first
// dependency is considered, which is why ApplyRobotSettings adds the lit objects in their order.
void BrownTownRobot::FindLight()
{
    if (m_light.IsValid())
        return;
    const Object* const owner = GetOwner();
    const auto* const dependencies =
        owner ? static_cast<const DependencyComponent*>(owner->FindComponentOfType18()) : nullptr;
    const Object* const first = dependencies ? dependencies->GetDependency(0) : nullptr;
    if (first && first->GetLightComponent())
        m_light = first->GetHandle();
}

void BrownTownRobot::SetLightColor(const Vector4D& color)
{
    if (LightComponent* const light = GetLight())
        light->SetColor(color);
}

void BrownTownRobot::Update(const float dt)
{
    Object* const owner = GetOwner();
    if (!owner || !std::isfinite(dt) || dt < 0.0f)
        return;
    SetMeleeImmunityTimer(FanMeleeImmunitySeconds);
    if (GetCollisionGroup() != FanCollisionGroup)
        SetCollisionGroup(FanCollisionGroup);

    // The phase keeps falling at the state's rate. It is the turn about z directly, while the tilt
    // about x follows a sine twelve times slower and stays within a third either way.
    m_fSpinPhase -= dt * GetSpinRate(m_iState);
    owner->SetRotation(Quaternion::CreateFromRotationX(std::sin(m_fSpinPhase / 12.0f) / 3.0f) *
                       Quaternion::CreateFromRotationZ(m_fSpinPhase));
    FindLight();
    if (LightComponent* const light = GetLight())
        light->SetIntensity(GetLightIntensity(m_fSpinPhase));

    const Vector3D own = owner->GetPosition();
    const PlayerCharacter* const target = FindNearestLivingPlayer(own);
    // Without a living player the body still spins and the light still pulses, but the state and
    // its timer stand still.
    if (!target)
        return;
    m_fStateTimer += dt;
    m_pTarget = target;
    RunState(dt, own, target->GetPosition());
    // Cleared at once so that no pointer to a player outlives the step.
    m_pTarget = nullptr;
}

void BrownTownRobot::RunState(const float dt, const Vector3D& own, const Vector3D& target)
{
    switch (m_iState) {
    case State_IntroWait:
        // Only a player on the +x side counts: with the robot at x 100, the fly-in starts once the
        // player is beyond 900.
        if (target.x > own.x + IntroTriggerDistance)
            SetState(State_FlyIn);
        break;
    case State_FlyIn:
        MoveBy(Vector3D(FlyInSpeed * dt, 0.0f, 0.0f));
        if (m_fStateTimer > FlyInSeconds)
            SetState(State_MatchHeight);
        break;
    case State_MatchHeight: {
        // The height error against the hover point: with the player at z 0 and the robot at 300 it
        // is 180, so the robot descends until it is less than 20.
        const float dz = own.z - target.z - HoverHeight;
        if (std::fabs(dz) < HoverTolerance)
            SetState(State_Approach);
        else
            MoveBy(Vector3D(0.0f, 0.0f, (dz < 0.0f ? 1.0f : -1.0f) * ClimbSpeed * dt));
        break;
    }
    case State_Approach: {
        const float direction = own.x - target.x < 0.0f ? 1.0f : -1.0f;
        // The plane comes first, so neither the approach nor the dash starts while the robot is
        // off it. At y 5 with a 1/60 s step, the 8.3 units of travel are cut to 5.
        if (std::fabs(own.y) >= PlaneTolerance) {
            float step = PlaneReturnSpeed * dt;
            if (own.y > 0.0f)
                step = -step;
            // The last step ends on the plane exactly.
            if (std::fabs(step) > std::fabs(own.y))
                step = -own.y;
            MoveBy(Vector3D(0.0f, step, 0.0f));
        } else if (std::fabs(own.x - target.x) < DashRange) {
            SetState(State_Dash);
            // Fixed here for the whole dash: a player who jumps over the robot during the wind-up
            // does not turn it around.
            m_fDashDirection = direction;
        } else {
            MoveBy(Vector3D(direction * ApproachSpeed * dt, 0.0f, 0.0f));
        }
        break;
    }
    case State_Dash:
        if (m_fStateTimer > DashWindUpSeconds)
            MoveBy(Vector3D(m_fDashDirection * DashSpeed * dt, 0.0f, 0.0f));
        if (m_fStateTimer > DashSeconds) {
            SetLightColor(VulnerableColor);
            SetState(State_Vulnerable);
        }
        break;
    case State_Vulnerable:
        if (m_fStateTimer > VulnerableSeconds) {
            SetLightColor(GuardedColor);
            // Back to the approach, not to height matching: this loop never moves along z, so the
            // height reached after the fly-in is kept.
            SetState(State_Approach);
        }
        break;
    // No branch here leaves the patrol, so a patrolling robot does not become vulnerable by
    // itself.
    case State_PatrolY: {
        // The end points are taken once, from where the robot stands at its first patrol step, and
        // reused for later rounds.
        if (!m_bPatrolInitialized) {
            m_vPatrolStart = own;
            m_vPatrolEnd = own - Vector3D(0.0f, PatrolLength, 0.0f);
            m_bPatrolInitialized = true;
        }
        if (m_fStateTimer >= 2.0f * PatrolLegSeconds) {
            m_fStateTimer = 0.0f;
            break;
        }
        Vector3D point;
        if (m_fStateTimer < PatrolLegSeconds) {
            const float t = m_fStateTimer / PatrolLegSeconds;
            point = m_vPatrolStart * (1.0f - t) + m_vPatrolEnd * t;
        } else {
            const float t = (m_fStateTimer - PatrolLegSeconds) / PatrolLegSeconds;
            point = m_vPatrolEnd * (1.0f - t) + m_vPatrolStart * t;
        }
        // Moves to an absolute point on the leg, so errors do not add up over rounds. At 1 s the
        // point is 600 units along -y from the start, and at 3 s it is there again on the way
        // back.
        MoveBy(point - own);
        break;
    }
    default:
        break;
    }
}

} // namespace Kestrum
