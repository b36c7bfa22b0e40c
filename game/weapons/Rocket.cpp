/*
 * Flies a rocket through its launch phases and steers it, either straight, toward a homing target
 * or on a random drunken course. The host advances the state by a timer after the base tick and
 * then sets the velocity for the state it ends up in. A client does not run those phases; it
 * steers a homing rocket toward the target the host named and asks again while it has none. The
 * host picks that target in AcquireHomingTarget and sends its replication id, which each client
 * resolves to its own copy of the character.
 */
#include "game/weapons/Rocket.h"

#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/Robot.h"
#include "game/settings/ProjectileSettings.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDMember.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

const Vector3D RocketForwardAxis(1.0f, 0.0f, 0.0f);

// Resolves a replication id to this machine's copy of a player. Null entries and players without
// an object or online component are passed over.
PlayerCharacter* FindHomingPlayer(const std::uint16_t id)
{
    for (PlayerCharacter* const* it = PlayerCharacter::GetAllPlayerCharactersBegin();
         it != PlayerCharacter::GetAllPlayerCharactersEnd(); ++it) {
        const Object* const object = *it ? (*it)->GetOwner() : nullptr;
        const auto* const online = object ? static_cast<const OnlineComponent*>(object->GetOnlineComponent()) : nullptr;
        if (online && online->GetReplicationId() == id)
            return *it;
    }
    return nullptr;
}

std::uint16_t ReplicationIdOf(const Object* const object)
{
    const auto* const online = object ? static_cast<const OnlineComponent*>(object->GetOnlineComponent()) : nullptr;
    return online ? online->GetReplicationId() : NoNetworkObjectId;
}

// The id a rocket is known by on every machine: its projectile network object's (the host's copy and a client's
// copy share it; a client's copy has no replication id of its own).
unsigned long long RocketIdOf(const Object* const object)
{
    const auto* const online = object ? static_cast<const OnlineComponent*>(object->GetOnlineComponent()) : nullptr;
    const Net::NetworkIDObject* const id = online ? online->GetNetworkObject(Projectile::NetworkObjectIndex) : nullptr;
    return id ? static_cast<unsigned long long>(id->GetNetworkID()) : NoNetworkObjectId;
}

} // namespace

Rocket::Rocket(Character* const shooter, const ProjectileSettings* const settings, const Vector2D& projectileDamage,
               const Vector2D& explosiveDamage)
    : Projectile(shooter, settings, projectileDamage, explosiveDamage)
{
}

void Rocket::Tick(const float seconds)
{
    if (!m_pSettings || !GetOwner()) {
        Projectile::Tick(seconds);
        return;
    }
    // Set on every tick and on every machine, so a homing rocket skips the wait before ignition
    // and cannot stay a dud or turn drunken.
    if (m_pSettings->homing)
        m_iState = Flying;
    if (IsHost()) {
        Projectile::Tick(seconds);
        // The base tick may have ended the projectile, and a rocket on its way out must not change
        // state or be steered.
        if (IsBeingDestroyed())
            return;
        m_fStateTimer += seconds;
        const State before = m_iState;
        switch (m_iState) {
        // The phase length is subtracted instead of zeroing the timer, so the excess counts toward
        // the next phase: with 0.5 seconds of pre-ignition and a timer at 0.52, ignition starts
        // with 0.02 already spent. An ignition time of practically zero goes straight to Flying.
        case PreIgnition:
            if (m_pSettings->preIgnitionSeconds <= m_fStateTimer) {
                m_fStateTimer -= m_pSettings->preIgnitionSeconds;
                m_iState = m_pSettings->ignitionSeconds > FloatEpsilon ? Ignition : Flying;
            }
            break;
        case Ignition:
            if (m_fStateTimer >= m_pSettings->ignitionSeconds) {
                m_fStateTimer -= m_pSettings->ignitionSeconds;
                m_iState = Flying;
            }
            break;
        case Dud:
            if (m_fStateTimer >= m_pSettings->dudSeconds) {
                m_fStateTimer -= m_pSettings->dudSeconds;
                BecomeDrunken();
            }
            break;
        default:
            break;
        }
        if (m_iState != before && (m_iState == Flying || m_iState == Drunken)) {
            const Vector3D position = GetOwner()->GetPosition();
            std::fprintf(stderr, "Projectile: %s %s from (%.1f, %.1f, %.1f)\n", GetOwner()->GetName().CStr(),
                         m_iState == Flying ? "flies" : "flies drunken", position.x, position.y, position.z);
        }
        // Works on the state just reached, so a change takes effect in the same tick. Ignition
        // holds the rocket in place, and Flying renews full speed along its nose each time.
        // PreIgnition and Dud set no velocity here and leave the motion to the body.
        switch (m_iState) {
        case Ignition:
            SetLinearVelocity(Vector3D());
            break;
        case Flying:
            if (m_pSettings->homing)
                UpdateHoming(seconds);
            else
                SetLinearVelocity(GetOwner()->GetRotation().Rotate(RocketForwardAxis) * m_pSettings->rocketMaxSpeed);
            break;
        case Drunken:
            UpdateDrunkenFlight(seconds);
            break;
        default:
            break;
        }
        return;
    }
    // The client's part. With a target it turns the rocket itself, before the base tick. Without
    // one it asks the host each time the timer exceeds HomingRequestSeconds, but no longer once
    // the rocket is deflected or its target has died.
    if (m_iState == Flying && m_pSettings->homing) {
        if (m_hHomingTarget.GetPtr()) {
            UpdateHoming(seconds);
        } else if (GetOnline() && !m_bDeflected && !m_bTargetLost) {
            m_fHomingRequestTimer += seconds;
            if (m_fHomingRequestTimer > HomingRequestSeconds) {
                m_fHomingRequestTimer = 0.0f;
                ++m_uHomingRequests;
                SendToClients(RPCNames::Projectile_ServerRequestHomingTaget);
            }
        }
    }
    Projectile::Tick(seconds);
}

// Entered from the Dud state when its time is up. Clearing the frozen axes lets the rocket leave
// the play plane when the settings allow it. Gravity goes off again because the contact that made
// it a dud had switched it on.
void Rocket::BecomeDrunken()
{
    m_iState = Drunken;
    PhysXActorComponent* const actor = GetActor();
    if (actor && m_pSettings->drunkenMoveInAllDirections) {
        actor->ClearBodyFlag(FrozenPositionY);
        actor->ClearBodyFlag(FrozenRotationX);
        actor->ClearBodyFlag(FrozenRotationZ);
    }
    if (actor)
        actor->SetGravityEnabled(false);
    // The drunken flight starts along positive Z. The object is lifted 50 units that way and its
    // forward axis turned to match, so rotation and flight direction agree from the first step.
    m_vFlightDirection = Vector3D(0.0f, 0.0f, 1.0f);
    Object* const owner = GetOwner();
    owner->SetPosition(owner->GetPosition() + m_vFlightDirection * 50.0f);
    owner->SetRotation(Quaternion::CreateFromDirections(m_vFlightDirection, RocketForwardAxis));
}

void Rocket::OnContact(Object* const other, const char* const otherActorName, const char* const ownActorName,
                       const std::uint32_t events, const Vector3D& normal, const Vector3D& contactPoint,
                       const Vector3D& friction)
{
    // Only the start of a touch is filtered here; other contact events go to the base class
    // untouched.
    if (m_pSettings && (events & StartTouchFlags) != 0 && !IsBeingDestroyed()) {
        const bool isShooter = other && other == m_hShooter.GetPtr();
        // A touch before ignition makes the rocket a falling dud instead of a hit: the return
        // keeps the base class from handling the contact. Touching the shooter changes nothing,
        // since the rocket starts out next to them. With a pre-ignition time of zero the contact
        // counts as a normal one.
        if (m_iState == PreIgnition && std::fabs(m_pSettings->preIgnitionSeconds) > FloatEpsilon) {
            if (!isShooter) {
                m_iState = Dud;
                if (PhysXActorComponent* const actor = GetActor())
                    actor->SetGravityEnabled(true);
            }
            return;
        }
        if (m_iState == Dud)
            return;
    }
    Projectile::OnContact(other, otherActorName, ownActorName, events, normal, contactPoint, friction);
}

// Drops the target as well, so a deflected rocket stops chasing the character it was sent after.
void Rocket::SetDeflected(const bool deflected, const std::int32_t attackId)
{
    Projectile::SetDeflected(deflected, attackId);
    m_hHomingTarget = ObjectHandle();
}

void Rocket::Explode()
{
    if (m_pSettings && m_pSettings->homing && !IsBeingDestroyed() && GetOwner())
        std::fprintf(stderr, "Projectile: homing rocket %llu explodes\n", RocketIdOf(GetOwner()));
    Projectile::Explode();
}

// Turns the heading toward the target by a limited angle, then sets velocity and rotation from it.
// Without a target the heading stays as it is, so the rocket flies on straight at full speed. Used
// by Tick on both sides and by Extrapolate.
void Rocket::UpdateHoming(const float seconds)
{
    Object* const owner = GetOwner();
    if (!owner || !m_pSettings)
        return;
    if (m_bDeflected)
        m_hHomingTarget = ObjectHandle();
    Vector3D forward = owner->GetRotation().Rotate(RocketForwardAxis);
    // Height is removed from the heading, and below from the direction to the target, so the turn
    // is purely about the Y axis and the rocket stays in the play plane.
    forward.y = 0.0f;
    forward.Normalize(FloatEpsilon * FloatEpsilon);
    if (const Object* const target = m_hHomingTarget.GetPtr()) {
        Vector3D point = target->GetPosition();
        if (const auto* const character = dynamic_cast<const Character*>(target->GetGameComponent())) {
            point = character->GetPosition();
            // A dead target is given up for the following ticks, and the lost flag keeps a client
            // from asking for another. The point already read still steers this one step.
            if (character->IsDead()) {
                m_hHomingTarget = ObjectHandle();
                m_bTargetLost = true;
            }
        }
        Vector3D to = point - owner->GetPosition();
        to.y = 0.0f;
        to.Normalize(FloatEpsilon * FloatEpsilon);
        float cosine = forward.Dot(to);
        // Rounding can push the dot product of two unit vectors slightly past 1, and acos would
        // then return NaN, which would spread into velocity and rotation.
        cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
        float angle = std::acos(cosine);
        // acos gives only the size of the angle; the sign of the cross product's Y tells which way
        // to turn.
        if (Vector3D::Cross(forward, to).y < 0.0f)
            angle = -angle;
        // The limit scales with the tick: at 2 radians per second and a 0.05 second tick it is
        // 0.1, so a target 0.5 radians to the side is approached by 0.1 in this step.
        const float limit = m_pSettings->homingMaxTurnRadiansPerSec * seconds;
        angle = angle > limit ? limit : (angle < -limit ? -limit : angle);
        forward = Quaternion::CreateFromRotationY(angle).Rotate(forward);
        // Logged once per rocket and only on a client, to keep a line out of every tick.
        if (!IsHost() && !m_bTurnLogged) {
            m_bTurnLogged = true;
            std::fprintf(stderr, "Projectile: rocket %llu turns toward its homing target %u by %.3f rad\n",
                         RocketIdOf(owner), static_cast<unsigned>(ReplicationIdOf(target)), angle);
        }
    }
    SetLinearVelocity(forward * m_pSettings->rocketMaxSpeed);
    owner->SetRotation(Quaternion::CreateFromDirections(forward, RocketForwardAxis));
}

void Rocket::UpdateDrunkenFlight(const float seconds)
{
    Object* const owner = GetOwner();
    if (!owner || !m_pSettings)
        return;
    m_fDrunkenTimer += seconds;
    // Picks a new turn once per interval and keeps the remainder of the timer. With a range of 10
    // to 30 degrees, a draw of 0.5 gives 20, and a second draw decides whether it becomes -20.
    if (m_fDrunkenTimer >= m_pSettings->drunkenChangeAngleEveryNSeconds) {
        m_fDrunkenTimer -= m_pSettings->drunkenChangeAngleEveryNSeconds;
        m_fDrunkenTurn = m_pSettings->drunkenMinAngleChange +
                         GlobalRandom::UniformRandomFloat32() *
                             (m_pSettings->drunkenMaxAngleChange - m_pSettings->drunkenMinAngleChange);
        if (GlobalRandom::UniformRandomFloat32() >= 0.5f)
            m_fDrunkenTurn = -m_fDrunkenTurn;
        // A fresh axis lets the turn leave the plane. Without this setting the axis is left
        // unchanged here.
        if (m_pSettings->drunkenMoveInAllDirections) {
            const float u1 = GlobalRandom::UniformRandomFloat32();
            const float u2 = GlobalRandom::UniformRandomFloat32();
            const float u3 = GlobalRandom::UniformRandomFloat32();
            m_vDrunkenAxis = Vector3D(u3, u2, 1.0f - u1);
            m_vDrunkenAxis.Normalize(NormalizeEpsilon);
        }
    }
    // Spreads the turn over the first part of the interval: 20 degrees over 0.5 seconds at a 0.05
    // second tick is 2 degrees per step. After that the rocket flies straight until the next draw.
    // The epsilon test keeps the division below from a zero duration.
    if (m_fDrunkenTimer <= m_pSettings->drunkenChangeAngleOverNSeconds && m_fDrunkenTurn != 0.0f &&
        m_pSettings->drunkenChangeAngleOverNSeconds > FloatEpsilon) {
        const float degrees = seconds / m_pSettings->drunkenChangeAngleOverNSeconds * m_fDrunkenTurn;
        m_vFlightDirection =
            Quaternion::CreateFromAxisAngle(m_vDrunkenAxis, degrees * Pi / 180.0f).Rotate(m_vFlightDirection);
    }
    owner->SetRotation(Quaternion::CreateFromDirections(m_vFlightDirection, RocketForwardAxis));
    SetLinearVelocity(m_vFlightDirection * m_pSettings->drunkenSpeed);
}

// The characters a rocket may chase: the other side's, never its shooter's. A robot's rocket chases players; a
// player's chases robots.
std::uint32_t Rocket::CollectHomingCandidates(Character** out, const std::uint32_t capacity) const
{
    std::uint32_t count = 0;
    const Character* const shooter = GetShooter();
    if (dynamic_cast<const PlayerCharacter*>(shooter)) {
        // Robots are found by walking the live objects, and the walk ends early when the array is
        // full. The result depends on that order only when there are more candidates than
        // capacity.
        for (Object* object = Object::GetFirstLiveObject(); object && count < capacity;
             object = object->GetNextLiveObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (robot && robot != shooter && !robot->IsDead())
                out[count++] = robot;
        }
        return count;
    }
    for (PlayerCharacter* const* it = PlayerCharacter::GetAllPlayerCharactersBegin();
         it != PlayerCharacter::GetAllPlayerCharactersEnd() && count < capacity; ++it) {
        PlayerCharacter* const player = *it;
        // The owner test matters to AcquireHomingTarget, which takes the chosen character's object
        // without checking it again.
        if (player && player != shooter && !player->IsDead() && player->GetOwner())
            out[count++] = player;
    }
    return count;
}

// Chooses at random from the best group that is not empty. The old target is cleared before any
// check, so every early return leaves the rocket without one.
void Rocket::AcquireHomingTarget()
{
    m_hHomingTarget = ObjectHandle();
    const Object* const owner = GetOwner();
    if (!IsHost() || !m_pSettings || !m_pSettings->homing || !owner)
        return;
    const Vector3D forward = owner->GetRotation().Rotate(RocketForwardAxis);
    // Squared, to compare with LengthSquared without a root. A maximum range of 0 means no limit.
    const float range = m_pSettings->homingMaxRange * m_pSettings->homingMaxRange;
    const bool limited = range > FloatEpsilon;
    Character* candidates[MaxHomingCandidates];
    Character* inRange[MaxHomingCandidates];
    Character* inFront[MaxHomingCandidates];
    const std::uint32_t all = CollectHomingCandidates(candidates, MaxHomingCandidates);
    std::uint32_t ranged = 0, front = 0;
    for (std::uint32_t i = 0; i < all; ++i) {
        Character* const candidate = candidates[i];
        const Vector3D to = candidate->GetPosition() - owner->GetPosition();
        if (limited && to.LengthSquared() > range)
            continue;
        inRange[ranged++] = candidate;
        // A positive dot product means less than 90 degrees off the nose. Only candidates that
        // passed the range test get here, so inFront is a subset of inRange.
        if (forward.Dot(to) > 0.0f)
            inFront[front++] = candidate;
    }
    // In front comes first, then in range, then everyone. With five candidates, three in range and
    // none in front, the pick is among the three. Range is thus a preference: if nobody is within
    // it, a farther character is still taken.
    Character* const* list = front ? inFront : (ranged ? inRange : candidates);
    const std::uint32_t count = front ? front : (ranged ? ranged : all);
    if (count == 0)
        return;
    // Scales the draw to an index: with 3 candidates, 0.5 gives 1. The clamp below covers a draw
    // that reaches 1, which would index one past the end.
    std::uint32_t index = static_cast<std::uint32_t>(static_cast<float>(count) * GlobalRandom::UniformRandomFloat32());
    if (index >= count)
        index = count - 1;
    m_hHomingTarget = list[index]->GetOwner()->GetHandle();
    std::fprintf(stderr, "Projectile: rocket %llu takes homing target %u \"%s\", one of %u\n", RocketIdOf(owner),
                 static_cast<unsigned>(ReplicationIdOf(list[index]->GetOwner())),
                 list[index]->GetOwner()->GetName().CStr(), count);
}

void Rocket::BroadcastHomingTarget()
{
    if (m_pSettings && m_pSettings->homing)
        ServerRequestHomingTaget();
}

// Despite its name this sends the answer: the host tells its clients the target's replication id.
// With no target, or one without an online component, nothing is sent, and a client still lacking
// a target asks again later.
void Rocket::ServerRequestHomingTaget()
{
    const Object* const target = m_hHomingTarget.GetPtr();
    const auto* const targetOnline = target ? static_cast<const OnlineComponent*>(target->GetOnlineComponent()) : nullptr;
    if (!IsHost() || !GetOnline() || !targetOnline)
        return;
    SendToClients(RPCNames::Projectile_ClientReceiveHomingTaget, targetOnline->GetReplicationId());
}

// Players are searched before robots. A cleared handle makes Tick resume its requests, provided
// the rocket is neither deflected nor marked as having lost its target.
void Rocket::ClientReceiveHomingTaget(const std::uint16_t networkId)
{
    // An id that names no player or robot of this machine clears the target: the rocket must not chase a stale one.
    Character* target = FindHomingPlayer(networkId);
    if (!target)
        target = Robot::FindByNetworkId(networkId);
    m_hHomingTarget = target && target->GetOwner() ? target->GetOwner()->GetHandle() : ObjectHandle();
    if (target && target->GetOwner())
        std::fprintf(stderr, "Projectile: rocket %llu received homing target %u \"%s\"\n", RocketIdOf(GetOwner()),
                     static_cast<unsigned>(networkId), target->GetOwner()->GetName().CStr());
    else
        std::fprintf(stderr, "Projectile: rocket %llu received homing target %u, which names no player or robot\n",
                     RocketIdOf(GetOwner()), static_cast<unsigned>(networkId));
}

// While a target is being chased this is more than a calculation: UpdateHoming also turns the
// object and sets its velocity. The position is then advanced with that steered velocity instead
// of the caller's, so the prediction follows the curve.
Vector3D Rocket::Extrapolate(const Vector3D& position, const float seconds, const Vector3D& velocity)
{
    if (m_pSettings && m_pSettings->homing && m_hHomingTarget.GetPtr() && !m_bDeflected && !m_bTargetLost) {
        UpdateHoming(seconds);
        return Projectile::Extrapolate(position, seconds, m_vLinearVelocity);
    }
    return Projectile::Extrapolate(position, seconds, velocity);
}

} // namespace Kestrum
