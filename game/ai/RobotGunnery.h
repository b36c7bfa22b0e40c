#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "game/settings/RobotFiringSettings.h"

#include <cstdint>

namespace Kestrum {

class PlayerCharacter;
class Robot;
class SoundEvent;
class Weapon;

// What the robots that fire volleys from a planted gun share (the turret, the suppressor, the six-pack and the
// blimp): the heat a volley builds, the kick each round gives the barrel, angles in the level's vertical plane,
// the aggro target choice and firing patterns. Angles are radians from +x toward +z (z up) in [0, 2 pi); an angle a
// points along (cos a, 0, sin a).
namespace RobotGunnery {

constexpr float Epsilon = 1.1920929e-7f;

// The heat of a gun. A cap of 0 or less means the gun never overheats.
struct Heat {
    float cap = 0.0f;
    float heatPerSecond = 0.0f;
    float coolingPerSecond = 0.0f;
    // Health points per second the gun costs its robot while at the cap.
    float damagePerSecond = 0.0f;
    float heat = 0.0f;
    float damageAccumulator = 0.0f;

    // Between volleys: heat falls, never below 0.
    void Cool(float dt);
    // One update of firing: heat rises; at the cap it holds there and the self-damage accumulates. Returns the
    // whole points the robot deals itself now (the fraction stays for later).
    std::int32_t Fire(float dt);
    // heat / cap in [0, 1]; 0 for a gun without a cap.
    float GetPercentage() const;
};

// The kick of a volley's rounds: each round lifts the barrel toward straight up. A negative cap never limits.
struct Kick {
    float perShot = 0.0f;
    float cap = -1.0f;
    float total = 0.0f;

    void BeginVolley() { total = 0.0f; }
    // The kick of the next round; the volley's total follows.
    float Next();
};

// A gunner's record gives its kick in degrees ("PerShotKickBack", "PerShotKickBackCap") and its heat
// ("OverheatCap", "OverheatDelta", "CooldownRate", "OverheatDamagePerSec" as a percentage of the robot's maximum
// health a second) under the same keys for every kind.
template <class Settings>
void ReadKick(const Settings& settings, Kick& kick)
{
    kick.perShot = settings.perShotKickBack * 0.017453292f;
    kick.cap = settings.perShotKickBackCap * 0.017453292f;
}
template <class Settings>
void ReadHeat(const Settings& settings, const float maxHealth, Heat& heat)
{
    heat.cap = settings.overheatCap;
    heat.heatPerSecond = settings.overheatDelta;
    heat.coolingPerSecond = settings.cooldownRate;
    heat.damagePerSecond = maxHealth * settings.overheatDamagePerSec * 0.01f;
}

// The angle moved toward the vertical by kick: from below the horizon on the right it wraps up past 2 pi; it never
// crosses pi/2.
float LiftTowardVertical(float angle, float kick);
// The angle of the direction from one point to another; pi (level, toward -x) when they coincide.
float AngleBetween(const Vector3D& from, const Vector3D& to);
// The nearest allowed angle (differences wrapped into [-pi, pi], the first of equals); an empty list allows any.
float SnapToAllowedAngle(float angle, const float* allowed, std::uint32_t count);
// The signed difference target - current wrapped into [-pi, pi].
float WrapDifference(float target, float current);

// The overheat percentage a robot replicates and shows: the host takes it from the heat; every machine shows it as
// the glow ("kestrum_Reflectivity") on every mesh of the robot's model.
void PublishOverheat(const Robot& robot, const Heat& heat, float& percentage);

// The robot deals itself whole points of overheat damage (a self-inflicted melee hit at its position).
void DealOverheatDamage(Robot& robot, std::int32_t points);

// The host's aggro target choice of a planted gunner: the current target stays while it is a living player within
// the robot's aggro radius; otherwise, when chanceRandom is below Epsilon or a draw is at least chanceRandom, the
// nearest living player within the radius, else a random one of the living players within it (player-list order).
// Null when nobody is in range.
PlayerCharacter* ChooseAggroTarget(const Robot& robot, PlayerCharacter* current, float chanceRandom);
// The living players within the robot's aggro radius, by side: ahead of the robot's facing (or level with it)
// or behind it, with the mean x of each group (0 for an empty one).
struct PlayerSides {
    std::uint32_t ahead = 0;
    std::uint32_t behind = 0;
    float aheadX = 0.0f;
    float behindX = 0.0f;
};
PlayerSides CountPlayerSides(const Robot& robot);
// floor(count * r) for a draw r in [0, 1), kept below count.
std::uint32_t RandomIndex(std::uint32_t count);

// What the weighted choice after a volley picked.
enum class AfterVolley : std::uint8_t {
    StayAndRetarget,
    StayAndKeepTarget,
    Move,
    // The weights sum to (almost) 0 or to no number: nothing was drawn; the robot walks.
    MoveUnweighted
};
// Host: one draw r times the sum of the three weights; up to retarget + keep the robot stays (retargeting up to
// the retarget weight), past it the robot walks.
AfterVolley ChooseAfterVolley(float retargetWeight, float keepWeight, float moveWeight);

// Firing patterns: points of (angle, time) from the volley's start.
// The angle at time t: with continuous fire the angle between the two points around t; else the first point
// after t; past the last point its angle, before the first the first's. 0 without points.
float GetPatternAngle(const RobotFiringSettings& pattern, float t);
// Some point lies after t.
bool IsPatternRunning(const RobotFiringSettings& pattern, float t);
// The points of a step pattern passed in (previous, t], in order; for continuous fire the interpolated angle of
// the span holding t (at most one). Appended to angles.
void CollectPatternShots(const RobotFiringSettings& pattern, float previous, float t,
                         Vector<float, MemoryBudgets::Game>& angles);

// Volley phases timed by a length of their own (aiming, spin-up, spin-down): the timer runs on by dt; true once it
// has reached the phase's time.
bool AdvancePhase(float& timer, float duration, float dt);

// The guns of a robot with several of them (the six-pack and the blimp).
// A shot the behaviour asks of gun i: nothing when the robot has no such weapon, it is holstered or the robot may
// not fire; else the request is counted, and a held-trigger pull aims the barrel along roundAngle, while a pattern
// shot leaves the barrel at aimAngle and fires one round along roundAngle. True when it was asked of the weapon.
bool FireGun(Robot& robot, std::uint32_t gun, float aimAngle, float roundAngle, bool patternShot,
             std::uint32_t& requested);
// One update of a volley whose clock went from previous to t: a gun without a pattern fires along its aim while t
// is within fireTime; a patterned gun fires each point passed in (previous, t] once, as a step, whatever the
// pattern's continuous flag. Guns that isLive refuses sit the update out. fire(gun, pointAngle, patternShot)
// fires (pointAngle 0 for a held-trigger pull).
// True while some gun has shots ahead.
template<class IsLive, class FireFn>
bool StepVolley(std::uint32_t gunCount, const RobotFiringSettings* patterns, float previous, float t, float fireTime,
                IsLive isLive, FireFn fire);
// The angle of the first point of a pattern lying after t; fallback when none does (or there are no points).
float NextPointAngle(const RobotFiringSettings& pattern, float t, float fallback);
// The aim from a muzzle at a target, snapped to the allowed angles; pi (level, toward -x) without a target.
float AimAtTarget(const Vector3D& muzzle, const PlayerCharacter* target, const Vector<float, MemoryBudgets::Game>& allowed);
// The aim control value (0.5 + 0.5 sin angle, mirrored as 1 - that) moved toward the angle's by at most
// maxAimSpeed / pi * dt; a value or step that is no number leaves it. True when it was within tolerance of the
// angle's before the step (the barrel has settled).
bool SteerAimValue(float& value, float angle, bool mirror, float maxAimSpeed, float dt, float tolerance);
// The barrel-aiming sound plays while a barrel moves: started when it begins to move, stopped when it settles.
void UpdateBarrelSound(bool settled, bool& playing, SoundEvent& sound, const Robot& robot);
// The index of the robot's weapon, or the robot's weapon count when it is not one of them.
std::uint32_t WeaponIndexOf(const Robot& robot, const Weapon& weapon);

} // namespace RobotGunnery
} // namespace Kestrum

namespace Kestrum::RobotGunnery {

template<class IsLive, class FireFn>
bool StepVolley(const std::uint32_t gunCount, const RobotFiringSettings* const patterns, const float previous,
                const float t, const float fireTime, IsLive isLive, FireFn fire)
{
    bool running = false;
    for (std::uint32_t gun = 0; gun < gunCount; ++gun) {
        if (!isLive(gun))
            continue;
        const RobotFiringSettings& pattern = patterns[gun];
        if (pattern.points.IsEmpty()) {
            if (t <= fireTime) {
                fire(gun, 0.0f, false);
                running = true;
            }
            continue;
        }
        for (const RobotFiringSettings::Point& point : pattern.points) {
            if (previous < point.time && point.time <= t)
                fire(gun, point.angle, true);
            if (point.time > t)
                running = true;
        }
    }
    return running;
}

} // namespace Kestrum::RobotGunnery
