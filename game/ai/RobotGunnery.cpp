/*
 * Supplies the arithmetic and host decisions behind a volley: how hot the gun runs, how far each
 * round throws the aim, which player to aim at and which pattern points are due. Apart from the
 * random draws and a cached name, no state is kept here; heat, kick, timers and sound flags belong
 * to the caller and are passed back in each update. Pattern time moves in half-open steps from the
 * previous clock to the current one, so the caller must hand on the last clock value unchanged.
 * Aim runs from a target position to an angle, then to a control value that is stepped toward it
 * at a limited rate.
 */
#include "game/ai/RobotGunnery.h"

#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "core/text/HString.h"
#include "engine/sound/SoundEvent.h"
#include "game/ai/RobotSounds.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/settings/RobotFiringSettings.h"
#include "game/weapons/Weapon.h"
#include "world/components/ModelComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum::RobotGunnery {

namespace {
constexpr float TwoPi = 2.0f * Pi;
constexpr float HalfPi = 0.5f * Pi;
} // namespace

void Heat::Cool(const float dt)
{
    // Only the heat falls here. The fraction in damageAccumulator survives cooling and counts
    // toward the next overheating.
    heat = std::max(heat - coolingPerSecond * dt, 0.0f);
}

std::int32_t Heat::Fire(const float dt)
{
    heat += heatPerSecond * dt;
    // A gun without a cap leaves here before the clamp, so its heat keeps rising while it fires;
    // GetPercentage still reports 0 for it.
    if (cap <= 0.0f || heat < cap)
        return 0;
    heat = cap;
    damageAccumulator += damagePerSecond * dt;
    // At 12 points a second and a dt of 0.1 the accumulator reaches 1.2: 1 is returned and 0.2
    // stays. The negated test also returns 0 for a NaN, which must not reach the integer cast.
    if (!(damageAccumulator >= 1.0f))
        return 0;
    const float whole = std::trunc(damageAccumulator);
    damageAccumulator -= whole;
    return static_cast<std::int32_t>(whole);
}

float Heat::GetPercentage() const
{
    if (cap <= 0.0f)
        return 0.0f;
    return std::clamp(heat / cap, 0.0f, 1.0f);
}

float Kick::Next()
{
    float kick = perShot;
    // The round that would pass the cap gets only what is left. With perShot 0.1 and cap 0.25 the
    // kicks are 0.1, 0.1, 0.05 and then 0.
    if (cap >= 0.0f && total + kick > cap) {
        kick = cap - total;
        total = cap;
    } else {
        total += kick;
    }
    return kick;
}

float LiftTowardVertical(const float angle, const float kick)
{
    // Lower right quadrant: straight up lies past the 2 pi seam, so 6.2 plus a kick of 0.2 becomes
    // about 0.117.
    if (angle >= 1.5f * Pi)
        return std::fmod(angle + kick, TwoPi);
    if (angle <= HalfPi)
        return std::min(angle + kick, HalfPi - Epsilon);
    // The left side turns back toward pi/2, so 3.0 with a kick of 0.2 gives 2.8. Stopping an
    // Epsilon beyond pi/2 keeps the aim in this branch for the next round; exactly pi/2 would
    // count as the right side.
    return std::max(angle - kick, HalfPi + Epsilon);
}

float AngleBetween(const Vector3D& from, const Vector3D& to)
{
    Vector3D direction = to - from;
    const float length = direction.Length();
    if (!(length > Epsilon))
        return Pi;
    direction = direction * (1.0f / length);
    // Rounding can leave x slightly outside [-1, 1], where acos yields NaN, hence the clamp. The
    // result covers only the upper half [0, pi]; a target below is mirrored next, so straight down
    // goes from pi/2 to 3 pi/2.
    float angle = std::acos(std::clamp(direction.x, -1.0f, 1.0f));
    if (to.z < from.z)
        angle = TwoPi - angle;
    // A target almost level on the right but a hair lower gives 2 pi - 0, which is folded to 0 to
    // stay within [0, 2 pi).
    return angle >= TwoPi ? 0.0f : angle;
}

float WrapDifference(const float target, const float current)
{
    // fmod leaves less than one full turn either way, so a single correction is enough. Target 0.1
    // and current 6.2 give -6.1, then about 0.18: the short way across the seam.
    float difference = std::fmod(target - current, TwoPi);
    if (difference > Pi)
        difference -= TwoPi;
    else if (difference < -Pi)
        difference += TwoPi;
    return difference;
}

float SnapToAllowedAngle(const float angle, const float* const allowed, const std::uint32_t count)
{
    if (!allowed || count == 0)
        return angle;
    float best = angle;
    float bestDistance = 0.0f;
    for (std::uint32_t i = 0; i < count; ++i) {
        float candidate = allowed[i];
        if (candidate > TwoPi)
            candidate -= TwoPi;
        const float distance = std::fabs(WrapDifference(candidate, angle));
        // The first entry always seeds the result, and the strict comparison keeps the earlier of
        // two equally near angles.
        if (i == 0 || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

void PublishOverheat(const Robot& robot, const Heat& heat, float& percentage)
{
    static const HString reflectivity("kestrum_Reflectivity");
    // Elsewhere than on the host the heat is ignored and the percentage passed in is shown as it
    // is.
    if (RobotBehavior::IsHost())
        percentage = heat.GetPercentage();
    const Object* const owner = robot.GetOwner();
    if (auto* const model = owner ? dynamic_cast<ModelComponent*>(owner->GetModelComponent()) : nullptr)
        model->SetFloatParameter(percentage, -1, reflectivity);
}

void DealOverheatDamage(Robot& robot, const std::int32_t points)
{
    // Heat::Fire returns 0 on updates that complete no whole point; those must cause neither a hit
    // nor a log line.
    if (points <= 0)
        return;
    DamageInfo damage;
    damage.Source = &robot;
    damage.SourceObject = robot.GetOwner();
    damage.Amount = static_cast<float>(points);
    damage.Type = DamageType_Melee;
    damage.HitPosition = robot.GetPosition();
    // Overheating costs health; it is no blow: the gun neither knocks itself back nor stuns itself.
    damage.Stuns = false;
    damage.IsSelfDamage = true;
    Object* const owner = robot.GetOwner();
    std::fprintf(stderr, "Robots: \"%s\" overheats and costs itself %d points\n",
                 owner ? owner->GetName().CStr() : "", points);
    robot.TakeDamage(damage);
}

std::uint32_t RandomIndex(const std::uint32_t count)
{
    // The 0 for an empty range is no valid index, so callers check for emptiness first.
    if (count == 0)
        return 0;
    const auto index = static_cast<std::uint32_t>(static_cast<float>(count) * GlobalRandom::UniformRandomFloat32());
    return std::min(index, count - 1);
}

AfterVolley ChooseAfterVolley(const float retargetWeight, const float keepWeight, const float moveWeight)
{
    const float total = retargetWeight + keepWeight + moveWeight;
    // Written negated so that a NaN sum also ends here, before a random number is used up.
    if (!(std::fabs(total) >= Epsilon))
        return AfterVolley::MoveUnweighted;
    const float r = GlobalRandom::UniformRandomFloat32() * total;
    if (!(r <= retargetWeight + keepWeight))
        return AfterVolley::Move;
    // With weights 1, 2 and 1, a draw of 0.2 gives r = 0.8 and retargets, 0.5 gives 2 and keeps
    // the target, and 0.9 gives 3.6, which has already left as Move.
    return r <= retargetWeight ? AfterVolley::StayAndRetarget : AfterVolley::StayAndKeepTarget;
}

PlayerCharacter* ChooseAggroTarget(const Robot& robot, PlayerCharacter* const current, const float chanceRandom)
{
    const float range = robot.GetAggroRadius();
    const float rangeSquared = range * range;
    const Vector3D position = robot.GetPosition();
    const auto inRange = [&](const PlayerCharacter& player) {
        return !player.IsDead() && (player.GetPosition() - position).LengthSquared() <= rangeSquared;
    };
    // Checked before any draw, so chanceRandom matters only once the current target is dead, gone
    // or out of range.
    if (current && inRange(*current))
        return current;
    // With a chance of 0.25, a draw of 0.1 goes on to the random pick and 0.6 takes the nearest
    // player.
    if (chanceRandom < Epsilon || GlobalRandom::UniformRandomFloat32() >= chanceRandom)
        return FindNearestLivingPlayer(position, range, nullptr);
    Vector<PlayerCharacter*, MemoryBudgets::Game> candidates;
    for (auto it = PlayerCharacter::GetAllPlayerCharactersBegin(); it != PlayerCharacter::GetAllPlayerCharactersEnd();
         ++it) {
        if (*it && inRange(**it))
            candidates.PushBack(*it);
    }
    if (candidates.IsEmpty())
        return nullptr;
    return candidates[RandomIndex(candidates.GetSize())];
}

PlayerSides CountPlayerSides(const Robot& robot)
{
    PlayerSides sides;
    const float radius = robot.GetAggroRadius();
    const float radiusSquared = radius * radius;
    const Vector3D position = robot.GetPosition();
    const float facing = robot.IsFacingRight() ? 1.0f : -1.0f;
    for (auto it = PlayerCharacter::GetAllPlayerCharactersBegin(); it != PlayerCharacter::GetAllPlayerCharactersEnd();
         ++it) {
        const PlayerCharacter* const player = *it;
        if (!player || player->IsDead())
            continue;
        const Vector3D offset = player->GetPosition() - position;
        if (!(offset.LengthSquared() <= radiusSquared))
            continue;
        // Multiplying by the facing turns world x into forward distance: for a robot facing left,
        // a player 3 units to the left gives -3 * -1 = 3, which is ahead.
        if (offset.x * facing >= 0.0f) {
            ++sides.ahead;
            sides.aheadX += player->GetPosition().x;
        } else {
            ++sides.behind;
            sides.behindX += player->GetPosition().x;
        }
    }
    // Until here aheadX and behindX hold sums; an empty side is left at 0 instead of dividing by
    // zero.
    if (sides.ahead > 0)
        sides.aheadX /= static_cast<float>(sides.ahead);
    if (sides.behind > 0)
        sides.behindX /= static_cast<float>(sides.behind);
    return sides;
}

float GetPatternAngle(const RobotFiringSettings& pattern, const float t)
{
    const auto& points = pattern.points;
    const std::uint32_t count = points.GetSize();
    if (count == 0)
        return 0.0f;
    if (pattern.continuousFire && count >= 2) {
        for (std::uint32_t i = 0; i + 1 < count; ++i) {
            const auto& a = points[i];
            const auto& b = points[i + 1];
            // The span excludes its start and includes its end, so a t exactly on a shared point
            // belongs to one span only. Between angle 0 at time 1 and angle 1 at time 3, t = 2
            // gives 0.5.
            if (a.time < t && t <= b.time) {
                const float f = b.time > a.time ? (t - a.time) / (b.time - a.time) : 1.0f;
                return a.angle + (b.angle - a.angle) * f;
            }
        }
    } else {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (points[i].time > t)
                return points[i].angle;
        }
    }
    // The last list entry is taken as the pattern's end, so the points have to be in time order.
    return t >= points[count - 1].time ? points[count - 1].angle : points[0].angle;
}

bool IsPatternRunning(const RobotFiringSettings& pattern, const float t)
{
    for (const auto& point : pattern.points) {
        if (point.time > t)
            return true;
    }
    return false;
}

void CollectPatternShots(const RobotFiringSettings& pattern, const float previous, const float t,
                         Vector<float, MemoryBudgets::Game>& angles)
{
    const auto& points = pattern.points;
    const std::uint32_t count = points.GetSize();
    // The continuous branch ignores previous and adds one angle per call while t is inside a span,
    // so the number of rounds follows how often it is called.
    if (pattern.continuousFire && count >= 2) {
        for (std::uint32_t i = 0; i + 1 < count; ++i) {
            const auto& a = points[i];
            const auto& b = points[i + 1];
            if (a.time < t && t <= b.time) {
                const float f = b.time > a.time ? (t - a.time) / (b.time - a.time) : 1.0f;
                angles.PushBack(a.angle + (b.angle - a.angle) * f);
            }
        }
        return;
    }
    for (const auto& point : points) {
        // A long update loses nothing: previous 0.05 and t 0.25 collect points at both 0.1 and
        // 0.2. A point at time 0 is collected only when previous is negative.
        if (previous < point.time && point.time <= t)
            angles.PushBack(point.angle);
    }
}

bool AdvancePhase(float& timer, const float duration, const float dt)
{
    // The timer is not reset on completion; the caller must zero it before the phase runs again,
    // or it ends at once.
    timer += dt;
    return timer >= duration;
}

bool FireGun(Robot& robot, const std::uint32_t gun, const float aimAngle, const float roundAngle,
             const bool patternShot, std::uint32_t& requested)
{
    Weapon* const weapon = robot.GetWeaponComponent(gun);
    if (!weapon || weapon->IsHolstered() != 0 || !robot.CanFireWeapon())
        return false;
    ++requested;
    // In both branches the aim is set before the weapon is asked to fire.
    if (patternShot) {
        weapon->SetAimAngle(aimAngle);
        weapon->FireRound(roundAngle);
    } else {
        weapon->SetAimAngle(roundAngle);
        weapon->Fire(Weapon::ModeHeld);
    }
    return true;
}

float NextPointAngle(const RobotFiringSettings& pattern, const float t, const float fallback)
{
    for (const RobotFiringSettings::Point& point : pattern.points) {
        // A point exactly at t counts as already passed, matching the intervals used for firing.
        if (point.time > t)
            return point.angle;
    }
    return fallback;
}

float AimAtTarget(const Vector3D& muzzle, const PlayerCharacter* const target,
                  const Vector<float, MemoryBudgets::Game>& allowed)
{
    // This default skips the snapping, so it may be an angle that the allowed list does not
    // contain.
    if (!target)
        return Pi;
    return SnapToAllowedAngle(AngleBetween(muzzle, target->GetPosition()), allowed.GetData(), allowed.GetSize());
}

bool SteerAimValue(float& value, const float angle, const bool mirror, const float maxAimSpeed, const float dt,
                   const float tolerance)
{
    float target = std::sin(angle) * 0.5f + 0.5f;
    if (mirror)
        target = 1.0f - target;
    // The value's full range of 1 spans half a turn, so dividing by pi converts radians to value:
    // a speed of pi/2 with dt 0.1 allows a step of 0.05.
    const float step = maxAimSpeed / Pi * dt;
    const bool settled = std::fabs(value - target) < tolerance;
    // A NaN stored in value would persist through every later step, so such an update leaves it
    // alone.
    if (std::isfinite(target) && std::isfinite(step))
        value = std::clamp(target, value - step, value + step);
    return settled;
}

void UpdateBarrelSound(const bool settled, bool& playing, SoundEvent& sound, const Robot& robot)
{
    // The playing flag limits Stop and start to the changes between moving and settled; it has to
    // stay paired with the same sound across updates.
    if (settled && playing) {
        sound.Stop(false);
        playing = false;
    } else if (!settled && !playing) {
        StartSoundAtRobot(sound, robot);
        playing = true;
    }
}

std::uint32_t WeaponIndexOf(const Robot& robot, const Weapon& weapon)
{
    for (std::uint32_t i = 0; i < robot.GetWeaponCount(); ++i) {
        if (robot.GetWeaponComponent(i) == &weapon)
            return i;
    }
    // This result is out of range as an index, so compare it with GetWeaponCount before using it.
    return robot.GetWeaponCount();
}

} // namespace Kestrum::RobotGunnery
