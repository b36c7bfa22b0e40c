/*
 * Runs a two-state shell, waiting and then falling, on top of the common projectile. The host owns
 * the timer, the state and the velocity; the state is registered for replication, and its event
 * starts the falling sound on the receiving side. SetLaunchDelay restarts the timer, so it belongs
 * before the wait begins.
 */
#include "game/weapons/IndirectFireProjectile.h"

#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "engine/sound/SoundManager.h"
#include "game/settings/GameSettings.h"
#include "game/settings/ProjectileSettings.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Registration and HandleEvent must use this same name, or the event would go to the base class
// and the sound would not start.
const char* const ShellStateVariableName = "IndirectProjectileReplicatedState";

} // namespace

IndirectFireProjectile::IndirectFireProjectile(Character* const shooter, const ProjectileSettings* const settings,
                                               const Vector2D& projectileDamage, const Vector2D& explosiveDamage)
    : Projectile(shooter, settings, projectileDamage, explosiveDamage)
{
    SoundManager* const sound = SoundManager::GetInstance();
    ContentId id;
    if (settings && sound && MakeContentId(settings->fallingSoundEvent, id))
        sound->PrepareSoundEvent(id, m_oFallingSound);
}

HString IndirectFireProjectile::GetTypeName() const
{
    return HString("IndirectFireProjectile");
}

void IndirectFireProjectile::SetLaunchDelay(const float seconds)
{
    // A delay of NaN or positive infinity would fail the comparison in Tick forever and leave the
    // shell hanging, so it becomes 0.
    m_fLaunchDelay = std::isfinite(seconds) ? seconds : 0.0f;
    m_fStateTimer = 0.0f;
}

void IndirectFireProjectile::Tick(const float seconds)
{
    Projectile::Tick(seconds);
    Object* const owner = GetOwner();
    // The base tick may have ended the shell by lifetime or distance; its state and sound must
    // then stay as they are.
    if (IsBeingDestroyed() || !owner || !m_pSettings)
        return;
    // Without an actor the shell is moved only by the host's positions.
    const bool hasActor = GetActor() != nullptr;
    if (hasActor)
        owner->SetRotation(Quaternion::CreateFromDirections(Vector3D(0.0f, 0.0f, -1.0f), Vector3D(1.0f, 0.0f, 0.0f)));
    if (IsHost()) {
        m_fStateTimer += seconds;
        if (m_iState == Waiting) {
            SetLinearVelocity(Vector3D());
            // With a delay of 0.5 and ticks of 0.2 seconds, the timer reads 0.2, 0.4, 0.6 and the
            // shell falls on the third tick.
            if (m_fLaunchDelay <= m_fStateTimer) {
                m_iState = Falling;
                m_fStateTimer = 0.0f;
                const Vector3D position = owner->GetPosition();
                std::fprintf(stderr, "Projectile: %s falls from (%.1f, %.1f, %.1f)\n", owner->GetName().CStr(),
                             position.x, position.y, position.z);
                if (m_oFallingSound.HasEvent())
                    StartSoundEventInRange(m_oFallingSound, owner->GetPosition(), Vector3D(), true);
            }
        }
        // Not an else branch: a shell released just above gets its speed in the same tick,
        // replacing the zero velocity.
        if (m_iState == Falling)
            SetLinearVelocity(Vector3D(0.0f, 0.0f, -m_pSettings->rocketMaxSpeed));
    }
    if (m_oFallingSound.IsActive())
        m_oFallingSound.Set3DAttributes(owner->GetPosition(), m_vLinearVelocity);
}

void IndirectFireProjectile::OnContact(Object* const other, const char* const otherActorName,
                                       const char* const ownActorName, const std::uint32_t events,
                                       const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction)
{
    if (!IsHost())
        return;
    // While the shell hangs, a touch passed to the base class could mark it contacted and explode
    // or destroy it above its target. A zero delay has no such wait.
    if (m_iState == Waiting && std::fabs(m_fLaunchDelay) > FloatEpsilon && !(other && other == m_hShooter.GetPtr()))
        return;
    Projectile::OnContact(other, otherActorName, ownActorName, events, normal, contactPoint, friction);
}

void IndirectFireProjectile::RegisterReplicatedVariables()
{
    Projectile::RegisterReplicatedVariables();
    if (OnlineComponent* const online = GetOnline())
        online->RegisterVariableKind4(&m_iState, this, HString(ShellStateVariableName), false);
}

void IndirectFireProjectile::HandleEvent(const HString name)
{
    if (name == HString(ShellStateVariableName)) {
        if (m_iState == Falling && GetOwner() && m_oFallingSound.HasEvent())
            StartSoundEventInRange(m_oFallingSound, GetOwner()->GetPosition(), Vector3D(), true);
        return;
    }
    Projectile::HandleEvent(name);
}

} // namespace Kestrum
