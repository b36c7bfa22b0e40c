/*
 * Drives the slide and the stun that follows when it runs into something. Slide fixes its
 * direction on the first frame, then steers the speed along it towards a target that falls as the
 * time runs out. It asks for Normal when the time is up or the ground is gone, but its Exit can
 * refuse while the standing box does not fit. OnContact decides what a hit does to robots, corpses
 * and geometry, and may end the slide in StunnedSlide, which throws the player off with one change
 * of velocity and lasts until it is on the ground again.
 */
#include "game/player/AbilityMovementStates.h"

#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/player/PlayerMovementInternal.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

namespace {

// Compared with a squared length. A shorter vector is left as it is, which avoids a division by
// zero.
constexpr float SlideNormaliseThreshold = 1.4210855e-14f;
// The player's movement collision group of robot shields and the like, which a standing box may overlap.
constexpr std::uint32_t SlideExitIgnoredGroups = 0x40u;
// Added to the time left each frame the standing box does not fit.
constexpr float SlideRefusedExitDelay = 0.01f;

float SlideSign(const float value)
{
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}

} // namespace

void Slide::Enter(MovementStateType)
{
    m_fTimeLeft = m_pPlayer->GetSlideDuration();
    const PlayerSettings* const settings = m_pPlayer->GetSettings();
    // The low box is requested here and given back in Exit once there is room for the standing
    // one.
    m_pPlayer->SetRequestedCollisionHeight(settings ? settings->slideDashCollisionHeight : 0.0f);
    m_pPlayer->OnSlideStarted();
    m_pPlayer->RaiseTutorialSlideEvent();
}

Vector3D Slide::Update(const float dt, const bool firstFrame)
{
    m_fTimeLeft -= dt;
    // SetState runs Exit, which may refuse. Either way the function goes on and still returns this
    // frame's slide acceleration.
    if (m_fTimeLeft <= 0.0f)
        m_pManager->SetState(MovementStateType::Normal);
    else if (!m_pPlayer->IsOnGround())
        m_pManager->SetState(MovementStateType::Normal);

    if (firstFrame) {
        Vector3D normal = m_pPlayer->GetGroundNormal();
        normal.y = 0.0f;
        const float lengthSquared = normal.LengthSquared();
        if (lengthSquared >= SlideNormaliseThreshold)
            normal = normal * (1.0f / std::sqrt(lengthSquared));
        // Turns the ground normal a quarter turn in the x-z plane to get the direction along the
        // ground to the right. Flat ground, (0, 0, 1), gives (1, 0, 0); a rise to the right with
        // normal (-0.6, 0, 0.8) gives (0.8, 0, 0.6), which points uphill. Facing left reverses it.
        // The result is kept for the whole slide.
        m_vDirection = Vector3D(normal.z, 0.0f, -normal.x);
        if (!m_pPlayer->IsFacingRight())
            m_vDirection = -m_vDirection;
    }

    const Vector3D g = m_pPlayer->GetSceneGravity();
    const Vector3D& v = m_pPlayer->GetVelocity();
    float s = v.Length();
    // Everything below divides by dt.
    if (dt <= 0.0f)
        return g;
    if (m_pPlayer->IsOnGround()) {
        const float duration = m_pPlayer->GetSlideDuration();
        // The share of the slide still left, so the target speed runs from range.y at the start to
        // range.x at the end. With 0.25 of 0.5 seconds left and a range of 600 to 1000 the target
        // is 800; at a speed of 700 and dt = 0.02 the acceleration along the slide is 100 / 0.02 =
        // 5000.
        const float t = duration > 0.0f ? std::clamp(m_fTimeLeft / duration, 0.0f, 1.0f) : 0.0f;
        const Vector2D range = m_pPlayer->GetSlideSpeedRange();
        const float target = range.x + (range.y - range.x) * t;
        if (v.Dot(m_vDirection) < 0.0f)
            s = 0.0f;
        return m_vDirection * ((target - s) / dt) + g;
    }
    const PlayerSettings* const settings = m_pPlayer->GetSettings();
    const float launchCap = settings ? settings->maxSlideDashLaunchSpeed : 0.0f;
    // Caps the speed with which the player leaves the ground. At 1200 with a cap of 900 the
    // velocity is scaled by 0.75, so a quarter of it is taken away within this one frame. Without
    // settings the cap is 0 and the whole velocity is cancelled.
    if (s > launchCap)
        return (v * (launchCap / s) - v) * (1.0f / dt) + g;
    return g;
}

bool Slide::Exit(const MovementStateType next)
{
    const float h = m_pPlayer->GetBaseCollisionSize().z;
    MovementComponent* const movement = PlayerMovementInternal::MovementOf(m_pPlayer->GetOwner());
    // Without authority or a movement component the room is not tested and the exit goes through.
    if (m_pPlayer->IsAuthorityForMovement() && movement) {
        const std::uint32_t mask = m_pPlayer->GetMovementCollisionMask() & ~SlideExitIgnoredGroups;
        Vector3D normal;
        ObjectHandle hit;
        float distance = 0.0f;
        // Looks for room above first. If that is blocked but the way down is free, the object is
        // lowered by the same h and the exit continues; if both are blocked, the slide is kept.
        if (movement->Sweep(normal, hit, distance, Vector3D(0.0f, 0.0f, h), mask, Vector3D())) {
            if (movement->Sweep(normal, hit, distance, Vector3D(0.0f, 0.0f, -h), mask, Vector3D())) {
                // Gives the slide a little more time, so that it goes on and asks again later
                // instead of ending in a box that does not fit.
                m_fTimeLeft += SlideRefusedExitDelay;
                return false;
            }
            Object* const owner = m_pPlayer->GetOwner();
            const Vector3D position = owner->GetPosition();
            owner->SetPosition(Vector3D(position.x, position.y, position.z - h));
        }
    }
    m_pPlayer->SetRequestedCollisionHeight(h);
    m_pPlayer->StartSlideCooldown();
    // The argument tells the player whether the slide ended in a stun.
    m_pPlayer->OnSlideEnded(next == MovementStateType::StunnedSlide || next == MovementStateType::Stunned);
    return true;
}

void Slide::OnBlockedByCameraEdge()
{
    // Goes through Exit like any other change, so a player under a low ceiling keeps sliding.
    m_pManager->SetState(MovementStateType::Normal);
}

bool Slide::IsInFront(const Object& robot) const
{
    const float facing = m_pPlayer->IsFacingRight() ? 1.0f : -1.0f;
    // Multiplying by the facing makes "ahead" positive on both sides: facing left at x = 100, a
    // robot at x = 80 gives -20 * -1 = 20. A robot at exactly the same x does not count as in
    // front.
    return (robot.GetPosition().x - m_pPlayer->GetPosition().x) * facing > 0.0f;
}

void Slide::OnContact(Object* const other, const char* const otherActorName, const char*, std::uint32_t,
                      const Vector3D& normal, const Vector3D& point, const Vector3D&)
{
    const PlayerSettings* const settings = m_pPlayer->GetSettings();
    if (!settings)
        return;
    const Vector3D& juggle = settings->slideDashRobotJuggleVelocity;
    // The settings give the knock for a slide to the right; the sign of the velocity mirrors it.
    // With no horizontal velocity the knock is straight along z.
    const Vector3D knock(juggle.x * SlideSign(m_pPlayer->GetVelocity().x), 0.0f, juggle.z);
    const bool host = m_pPlayer->IsOnHost();
    bool bounce = false;

    const auto fillHit = [&](DamageInfo& info) {
        info.Source = m_pPlayer;
        info.SourceObject = m_pPlayer->GetOwner();
        info.Amount = m_pPlayer->GetDamageMultiplier(DamageType_Slide) * settings->slideDashDamage;
        info.HitPosition = point;
        info.Direction = m_pPlayer->GetVelocity().Normalized();
        info.HitParts.PushBack(String(otherActorName ? otherActorName : ""));
        info.Type = DamageType_Slide;
    };

    const ObjectType type = other ? other->GetObjectType() : ObjectType_Unknown;
    if (other && type == ObjectType_Robot) {
        if (!m_pPlayer->IsAuthorityForMovement())
            return;
        auto* const robot = dynamic_cast<GroundRobot*>(other->GetGameComponent());
        // The juggle test keeps one slide from hitting the same robot again while it is still in
        // the air from the first hit.
        if (!robot || !IsInFront(*other) || robot->IsBeingJuggled() || !robot->CanBeSlidInto())
            return;
        robot->OnSlideHit();
        DamageInfo info;
        // A robot that can be knocked back is thrown aside and the slide goes on. One that cannot
        // stops the player instead, which the host decides. Damage is dealt on the host alone.
        if (robot->KnocksBack(DamageType_Slide)) {
            info.Knockback = knock;
            info.ApplyKnockback = true;
            robot->BeginJuggle();
        } else if (host) {
            bounce = true;
        }
        if (host) {
            fillHit(info);
            robot->TakeDamage(info);
        }
    } else if (other && type == ObjectType_RobotCorpse) {
        // A corpse takes the same knock as a live robot, but no damage, and does not stop the
        // slide.
        auto* const body = static_cast<PhysXActorComponent*>(other->GetPhysXActorComponent());
        if (body && body->IsSimulatedDynamic())
            body->SetLinearVelocity(knock);
    } else {
        // The local player's machine sends the damage as a request, with network ID 0 when there
        // is no call target. The geometry then still goes through the wall test below.
        if (other && type == ObjectType_DamageableGeometry && m_pPlayer->IsLocalPlayer()) {
            if (auto* const character = dynamic_cast<Character*>(other->GetGameComponent())) {
                DamageInfo info;
                fillHit(info);
                const Net::NetworkIDObject* const self = m_pPlayer->GetCallTarget();
                character->RequestTakeDamage(self ? static_cast<std::uint32_t>(self->GetNetworkID()) : 0u, info);
            }
        }
        if (!other || type == ObjectType_DamageableGeometry || type == ObjectType_WorldGeometry) {
            Vector3D n(normal.x, 0.0f, normal.z);
            const float length = n.Length();
            if (length > PlayerMovementInternal::FloatEpsilon) {
                n = n * (1.0f / length);
                const float facing = m_pPlayer->IsFacingRight() ? 1.0f : -1.0f;
                // Bounces off a surface that faces the player and is too steep to walk on. Facing
                // right with a walkable cosine of 0.7, a wall with n = (-1, 0, 0) stops the slide,
                // while a ramp with n = (-0.5, 0, 0.87) does not.
                if (n.x * facing < 0.0f && m_pPlayer->GetWalkableGroundCosine() > n.z)
                    bounce = true;
            }
        }
    }
    // Done last, after the hit has read the slide's velocity. Slide::Exit may still refuse the
    // change.
    if (bounce)
        m_pManager->SetState(MovementStateType::StunnedSlide);
}

void StunnedSlide::Enter(MovementStateType)
{
    m_pPlayer->StartHangTimeCooldown();
    m_pPlayer->SetHangTimesLeft(0);
    m_pPlayer->SetLandingPending(true);
}

Vector3D StunnedSlide::Update(const float dt, const bool firstFrame)
{
    const PlayerSettings* const settings = m_pPlayer->GetSettings();
    Vector3D target = settings ? settings->slideDashStunVelocity : Vector3D();
    if (!m_pPlayer->IsFacingRight())
        target.x = -target.x;
    Vector3D result;
    // The ground test waits for the second frame, because the player is usually still on the
    // ground when the bounce starts and the stun would end at once.
    if (!firstFrame && m_pPlayer->IsOnGround())
        m_pManager->SetState(MovementStateType::Normal);
    // Replaces the velocity in a single frame. From (800, 0, 0) to a target of (-300, 0, 400) at
    // dt = 0.02 this is (-55000, 0, 20000).
    if (firstFrame && dt > 0.0f)
        result = (target - m_pPlayer->GetVelocity()) * (1.0f / dt);
    if (!m_pPlayer->IsOnGround())
        result += m_pPlayer->GetSceneGravity();
    return result;
}

bool StunnedSlide::Exit(MovementStateType)
{
    // Enter took the hang times away; one is given back here if the player leaves the state on the
    // ground.
    if (m_pPlayer->IsOnGround())
        m_pPlayer->SetHangTimesLeft(1);
    return true;
}

} // namespace Kestrum
