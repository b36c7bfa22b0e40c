/*
 * Runs a robot's oil attack over a row of zones along x, with one oil pool to a zone. The zones
 * are computed first and the host drops the pools; they are set in place once the whole row
 * exists. Entering the spray state empties the pools and marks one zone as safe. Updates then
 * spill the pool the head points at, the pause state floods those the spray missed, and the ignite
 * state lights one or two. The safe zone's index must be chosen before the spray state is entered,
 * because it is read at that moment.
 */
#include "game/ai/RobotBehaviorFatboy.h"

#include "core/math/GlobalRandom.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/ai/RobotSounds.h"
#include "game/ai/RobotStateChecks.h"
#include "game/level/OilPool.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotSettings.h"
#include "world/animation/AnimationComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

using RobotStateChecks::RobotObjectName;

namespace {

// Compared with a squared length, so a vector shorter than about 1.2e-7 counts as having no
// direction.
constexpr float NormaliseTolerance = 1.4210855e-14f;
const Vector3D Down(0.0f, 0.0f, -1.0f);

// Gives null as soon as a link of the chain is absent; ComputeAttackZones accepts that and then
// does without the ground rays.
PhysXScene* FindPhysicsScene()
{
    GameStateService* const state = GameServices::State();
    PhysXManager* const manager = state ? state->GetEngine().GetPhysicsManager() : nullptr;
    return manager ? manager->GetScene() : nullptr;
}

FxParticleComponent* ParticlesOf(Object* object)
{
    return object ? dynamic_cast<FxParticleComponent*>(object->GetParticleComponent()) : nullptr;
}

} // namespace

// Spreads the zone centres evenly around origin.x, two zone widths apart. With count 3 and width
// 300 the step is 200 and the centres lie at -200, 0 and 200 from the origin. Each centre is then
// lowered to the ground by a ray; without a scene or a hit it keeps the origin's height. Old
// entries are cleared first, so a count of 0 leaves the list empty.
void RobotBehaviorFatboy::ComputeAttackZones(const PhysXScene* const scene, const Vector3D& origin,
                                             const float playPlaneY, const std::uint32_t count, const float width,
                                             Vector<Vector3D, MemoryBudgets::Game>& zones)
{
    zones.Clear();
    if (count == 0)
        return;
    const float step = 2.0f * static_cast<float>(width / static_cast<float>(count));
    // An even count has no middle zone, so the row shifts by half a step to stay centred: 4 zones
    // with a step of 200 lie at -300, -100, 100 and 300.
    const float offset = count % 2 == 0 ? 0.5f : 0.0f;
    // The division is done in integers: 3 zones give 1, which puts zone 1 exactly on the origin.
    const float half = static_cast<float>(count / 2);
    for (std::uint32_t zone = 0; zone < count; ++zone) {
        Vector3D point((static_cast<float>(zone) + offset - half) * step + origin.x, playPlaneY, origin.z);
        if (scene) {
            String name;
            // The hit starts as NaN so that a ray that meets nothing can be told from one that
            // hits at height 0.
            Vector3D hit(NAN, NAN, NAN);
            scene->Raycast(point, Down, AttackZoneRayLength, name, &hit, nullptr, AttackZoneRayGroups);
            if (hit.IsFinite())
                point.z = hit.z;
        }
        zones.PushBack(point);
    }
}

// Draws a zone at random but avoids the same one twice running: a repeat moves to a neighbour,
// left or right at even odds, wrapping at the ends. With 3 zones, a previous 0 and a drawn 0, the
// result is 2 or 1. A single zone has no neighbour and gives 0 each time. A previous of -1 means
// there is nothing to avoid, and a result of -1 means there are no zones.
std::int32_t RobotBehaviorFatboy::ChooseRandomOilAttackPattern(const std::int32_t previous, const std::uint32_t count)
{
    if (count == 0)
        return -1;
    const auto zones = static_cast<std::int32_t>(count);
    const std::int32_t chosen = GlobalRandom::Rand() % zones;
    if (previous == -1 || previous != chosen)
        return chosen;
    if (GlobalRandom::UniformRandomFloat32() < 0.5f)
        return chosen == 0 ? zones - 1 : chosen - 1;
    return (chosen + 1) % zones;
}

// In cycle mode the index walks up and wraps, so 3 zones give 0, 1, 2, 0; a negative previous
// starts at 0. Otherwise the random choice decides.
std::int32_t RobotBehaviorFatboy::ChooseOilAttackPattern(const std::int32_t previous, const std::uint32_t count,
                                                         const bool cycle)
{
    if (count == 0)
        return -1;
    if (!cycle)
        return ChooseRandomOilAttackPattern(previous, count);
    if (previous < 0)
        return 0;
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(previous) + 1) % count);
}

// Measures the angle in radians between the direction, flattened to the XY plane, and the negative
// x axis: (-1, 0) gives 0, (0, 1) and (0, -1) both give half pi, (1, 0) gives pi. A direction with
// no horizontal part also ends at half pi.
float RobotBehaviorFatboy::GetHeadAngleOfDirection(const Vector3D& direction)
{
    Vector3D flat(direction.x, direction.y, 0.0f);
    const float length = flat.Length();
    if (length * length > NormaliseTolerance)
        flat = flat * (1.0f / length);
    // Rounding may push the value just past 1, outside the domain of acos. A NaN passes through
    // the clamp, so it is caught separately and treated as 0.
    const float cosine = std::clamp(-flat.x, -1.0f, 1.0f);
    return std::acos(std::isfinite(cosine) ? cosine : 0.0f);
}

std::uint32_t RobotBehaviorFatboy::GetZoneForHeadAngle(const float angle, const float minAngle, const float maxAngle,
                                                       const std::uint32_t count)
{
    if (count == 0 || !(maxAngle > minAngle))
        return 0;
    const float t = (angle - minAngle) / (maxAngle - minAngle);
    // Written as a negation so that a NaN also ends here; converting one to an integer below would
    // be undefined.
    if (!(t > 0.0f))
        return 0;
    if (t >= 1.0f)
        return count - 1;
    const auto zone = static_cast<std::uint32_t>(static_cast<float>(count) * t);
    // For t just under 1 the product can round up to count, which would be one past the last zone.
    return std::min(zone, count - 1);
}

// Picks the pools where the fire starts and returns how many of the two outputs are filled in; the
// others keep the caller's values. If both end pools still hold something, the outermost oiled
// pools are taken: Oil, Gone, Oil gives 0 and 2. If an end is Gone, one pool near the middle is
// taken instead.
std::uint32_t RobotBehaviorFatboy::ChoosePoolsToIgnite(const std::int32_t* const states, const std::uint32_t count,
                                                       std::uint32_t& first, std::uint32_t& second)
{
    if (!states || count == 0)
        return 0;
    if (states[0] == OilPool::Gone || states[count - 1] == OilPool::Gone) {
        // An end is spent (the safe zone, or no oil at all): the fire starts from the middle, at the oiled pool
        // nearest to it. The middle itself may be the spent safe pool (two zones), so look outward.
        const auto middle = static_cast<std::int64_t>(count / 2);
        for (std::int64_t distance = 0; distance < static_cast<std::int64_t>(count); ++distance) {
            // The lower index is tried first and so wins a tie. Signed 64-bit indices let middle -
            // distance fall below zero and fail the range test, where an unsigned value would
            // wrap.
            for (const std::int64_t index : {middle - distance, middle + distance}) {
                if (index >= 0 && index < static_cast<std::int64_t>(count) && states[index] == OilPool::Oil) {
                    first = static_cast<std::uint32_t>(index);
                    return 1;
                }
            }
        }
        return 0;
    }
    std::uint32_t found = 0;
    for (std::uint32_t index = 0; index < count; ++index) {
        if (states[index] == OilPool::Oil) {
            first = index;
            found = 1;
            break;
        }
    }
    // The test comes before the decrement, so the unsigned index visits 0 and the loop ends there
    // without wrapping.
    for (std::uint32_t index = count; index-- > 0;) {
        if (states[index] == OilPool::Oil) {
            if (found == 0) {
                first = index;
                return 1;
            }
            second = index;
            return 2;
        }
    }
    return found;
}

bool RobotBehaviorFatboy::HasOilAttack() const
{
    const FatboyRobotSettings* const settings = GetFatboySettings();
    return settings && settings->numAttackZones >= 1;
}

std::uint32_t RobotBehaviorFatboy::GetAttackZoneCount() const
{
    const FatboyRobotSettings* const settings = GetFatboySettings();
    return settings ? settings->numAttackZones : 0;
}

// Both the set-up message and SprayOilFrom depend on this test; while it is false the spray stays
// on zone 0.
bool RobotBehaviorFatboy::HasHeadAngleRange() const
{
    const FatboyRobotSettings* const settings = GetFatboySettings();
    return settings && settings->maxOilVomitHeadAngle > settings->minOilVomitHeadAngle;
}

// Without settings the zone count is 0, so no index is valid.
bool RobotBehaviorFatboy::IsValidOilPatternIndex(const std::int32_t index) const
{
    return index >= 0 && static_cast<std::uint32_t>(index) < GetAttackZoneCount();
}

// Null if the handle leads to no object or the object's game component is not an OilPool. Callers
// must expect this.
OilPool* RobotBehaviorFatboy::GetOilPoolComponent(const std::uint32_t index) const
{
    Object* const object = GetRobot().GetOilPool(index).GetPtr();
    return object ? dynamic_cast<OilPool*>(object->GetGameComponent()) : nullptr;
}

// May be called repeatedly: the settings check and its messages run once, bones are looked up
// until found, zones are recomputed, and pools are dropped only while the robot has none.
void RobotBehaviorFatboy::SetUpAttackZones()
{
    const FatboyRobotSettings* const settings = GetFatboySettings();
    Robot& robot = GetRobot();
    // The flag is set only when settings are present, so a call that comes too early does not use
    // up the check.
    if (!m_bOilAttackChecked && settings) {
        m_bOilAttackChecked = true;
        if (settings->numAttackZones < 1) {
            m_bOilAttackSkipped = true;
            std::fprintf(stderr, "Robots: \"%s\" has no oil attack: \"NumAttackZones\" is below 1\n",
                         RobotObjectName(robot));
        }
        if (!HasHeadAngleRange())
            std::fprintf(stderr,
                         "Robots: \"%s\" fatboy: \"MaxOilVomitHeadAngle\" %g is not above \"MinOilVomitHeadAngle\" "
                         "%g: the head holds its minimum angle and the spray keeps to the first zone\n",
                         RobotObjectName(robot), static_cast<double>(settings->maxOilVomitHeadAngle),
                         static_cast<double>(settings->minOilVomitHeadAngle));
    }
    // The two bones are resolved independently. One already found is kept while the other is tried
    // again at the next call.
    if (Object* const owner = robot.GetOwner(); owner && settings && (m_iFireBoneIndex < 0 || m_iFireBoneParentIndex < 0)) {
        if (const auto* const animation = static_cast<const AnimationComponent*>(owner->GetAnimationComponent())) {
            std::int32_t bone = -1;
            if (m_iFireBoneIndex < 0 && animation->FindBoneIndex(settings->fireBoneName, bone))
                m_iFireBoneIndex = bone;
            bone = -1;
            if (m_iFireBoneParentIndex < 0 && animation->FindBoneIndex(settings->fireBoneParentName, bone))
                m_iFireBoneParentIndex = bone;
        }
    }
    if (!settings || m_bOilAttackSkipped) {
        m_attackZones.Clear();
        return;
    }
    const LevelService* const level = GameServices::Level();
    // Without a level service the zones use the plane height stored in the behaviour.
    const float playPlaneY = level ? level->GetPlayerPlaneY() : m_fPlayPlaneY;
    const Object* const owner = robot.GetOwner();
    const Vector3D origin = owner ? owner->GetPosition() : robot.GetPosition();
    ComputeAttackZones(FindPhysicsScene(), origin, playPlaneY, settings->numAttackZones, settings->attackZoneWidth,
                       m_attackZones);
    // The count test keeps a second call from dropping a second row of pools on top of the first.
    if (IsHost() && robot.GetOilPoolCount() == 0) {
        for (const Vector3D& zone : m_attackZones)
            robot.DropOilPool(zone);
    }
}

// Places the whole row or nothing: it waits until there are as many pools and computed zones as
// the settings ask for, then does its work once.
void RobotBehaviorFatboy::PlaceOilPools()
{
    if (m_bOilPoolsPlaced || m_bOilAttackSkipped)
        return;
    const FatboyRobotSettings* const settings = GetFatboySettings();
    const std::uint32_t count = GetAttackZoneCount();
    Robot& robot = GetRobot();
    if (!settings || count == 0 || robot.GetOilPoolCount() != count || m_attackZones.GetSize() != count)
        return;
    // This pass comes first so that the next loop can use the pointers untested, and no row is
    // left half placed.
    for (std::uint32_t index = 0; index < count; ++index) {
        if (!GetOilPoolComponent(index))
            return;
    }
    // With an attackZoneWidth of 300 and 3 zones this is 100, half the distance between the zone
    // centres.
    const float width = settings->scaleOilExtentsForAttackZone ? settings->attackZoneWidth / static_cast<float>(count)
                                                               : -1.0f;
    for (std::uint32_t index = 0; index < count; ++index) {
        OilPool* const pool = GetOilPoolComponent(index);
        pool->SetRobotFlag(true);
        pool->Place(m_attackZones[index], width, &robot);
    }
    m_bOilPoolsPlaced = true;
}

// A pool that cannot be found counts as spent, and with no zones the answer is true.
bool RobotBehaviorFatboy::AreAllOilPoolsSpent() const
{
    const std::uint32_t count = GetAttackZoneCount();
    for (std::uint32_t index = 0; index < count; ++index) {
        const OilPool* const pool = GetOilPoolComponent(index);
        if (pool && pool->GetState() != OilPool::Gone)
            return false;
    }
    return true;
}

void RobotBehaviorFatboy::TickOilPools(const float dt)
{
    // The pools tick themselves with their objects.
    (void)dt;
    // Tried on each tick because the pools may turn up after the zones; once they are placed the
    // call returns at once.
    PlaceOilPools();
}

// Goes by the pools the robot has, not by the zone count in the settings, so it also reaches pools
// that have not been placed yet.
void RobotBehaviorFatboy::ClearOilPools()
{
    const std::uint32_t count = GetRobot().GetOilPoolCount();
    for (std::uint32_t index = 0; index < count; ++index) {
        if (OilPool* const pool = GetOilPoolComponent(index))
            pool->Remove();
    }
}

// Floods the pools the spray did not reach. The safe zone is passed over, and so is a pool that
// already has oil or burns, since only Gone may turn into oil here.
void RobotBehaviorFatboy::FillOilPools()
{
    const std::uint32_t count = GetRobot().GetOilPoolCount();
    String filled;
    for (std::uint32_t index = 0; index < count; ++index) {
        OilPool* const pool = GetOilPoolComponent(index);
        if (!pool || IsSafeZone(index) || pool->GetState() != OilPool::Gone)
            continue;
        pool->Spill();
        // The state is read back after the call, so the message lists only pools that really took
        // the oil.
        if (pool->GetState() == OilPool::Oil) {
            String number;
            number.Printf(" %u", index);
            filled += number;
        }
    }
    if (!filled.IsEmpty())
        std::fprintf(stderr, "Robots: \"%s\" oil floods pools%s\n", RobotObjectName(GetRobot()), filled.CStr());
}

// Only the host picks the index, because the choice may be random and peers choosing for
// themselves would disagree. A stored index that no longer fits the zone count is passed on as -1,
// meaning no previous pattern.
void RobotBehaviorFatboy::ChooseNextOilAttackPattern()
{
    if (!IsHost())
        return;
    const FatboyRobotSettings* const settings = GetFatboySettings();
    const std::uint32_t count = GetAttackZoneCount();
    if (!settings || count == 0)
        return;
    const std::int32_t previous = IsValidOilPatternIndex(CurrentOilAttackPatternIdx) ? CurrentOilAttackPatternIdx : -1;
    CurrentOilAttackPatternIdx = ChooseOilAttackPattern(previous, count, settings->cycleFireAttacks);
}

// Makes one zone safe and marks the pools beside it: index 2 of 5 marks pools 1 and 3. The old
// marks are removed first, otherwise edges of the former pattern would remain.
void RobotBehaviorFatboy::ApplyOilAttackPattern(const std::int32_t index)
{
    const std::uint32_t count = GetAttackZoneCount();
    m_iSafeZone = IsValidOilPatternIndex(index) ? index : -1;
    for (std::uint32_t pool = 0; pool < count; ++pool) {
        if (OilPool* const component = GetOilPoolComponent(pool))
            component->SetAtSafeEdge(false);
    }
    // Widened to 64 bits so that adding or subtracting 1 cannot overflow. A safe zone at an end of
    // the row has one neighbour only.
    for (const std::int64_t neighbour : {static_cast<std::int64_t>(index) - 1, static_cast<std::int64_t>(index) + 1}) {
        if (neighbour < 0 || neighbour >= static_cast<std::int64_t>(count))
            continue;
        if (OilPool* const component = GetOilPoolComponent(static_cast<std::uint32_t>(neighbour)))
            component->SetAtSafeEdge(true);
    }
    if (IsValidOilPatternIndex(index))
        std::fprintf(stderr, "Robots: \"%s\" oil safe zone %d of %u\n", RobotObjectName(GetRobot()), index, count);
}

// Runs at each update of the ignite state but lights the row once: as soon as a pool is found
// burning it returns. A missing pool also makes it wait, since the choice needs the state of the
// whole row.
void RobotBehaviorFatboy::IgniteOilPools()
{
    const std::uint32_t count = GetAttackZoneCount();
    if (!m_bOilPoolsPlaced || count == 0 || GetRobot().GetOilPoolCount() == 0)
        return;
    Vector<std::int32_t, MemoryBudgets::Game> states;
    states.Reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        const OilPool* const pool = GetOilPoolComponent(index);
        if (!pool || pool->GetState() == OilPool::Burning)
            return;
        states.PushBack(pool->GetState());
    }
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    const std::uint32_t found = ChoosePoolsToIgnite(states.GetData(), count, first, second);
    for (std::uint32_t which = 0; which < found; ++which) {
        const std::uint32_t index = which == 0 ? first : second;
        OilPool* const pool = GetOilPoolComponent(index);
        pool->Ignite();
        if (pool->GetState() == OilPool::Burning)
            std::fprintf(stderr, "Robots: \"%s\" oil ignites pool %u\n", RobotObjectName(GetRobot()), index);
    }
}

// Does the work due once on entering a state; UpdateOilSpray does the work that goes on during it.
// A state not named here changes nothing.
void RobotBehaviorFatboy::EnterOilState(const std::int32_t state)
{
    const FatboyRobotSettings* const settings = GetFatboySettings();
    if (!settings)
        return;
    Object* const carrier = m_effectCarrier.GetPtr();
    if (state == VomitOil) {
        if (settings->debugPlayOpenMouthSound)
            PlaySound(Sound_OpenMouth);
        // Old oil goes before the new safe zone is applied; otherwise a pool filled in the last
        // round could stand in the zone that is now safe.
        ClearOilPools();
        ApplyOilAttackPattern(CurrentOilAttackPatternIdx);
        // UpdateOilSpray counts this down before the first oil falls. The -1 below means that no
        // zone has been sprayed in this round.
        m_fSprayDelay = settings->oilVomitPoolActivationDelay;
        m_iSprayedZone = -1;
        Robot& robot = GetRobot();
        robot.SetControlParameterFloat(robot.GetControlParameterId(String("FireCenter")), 1.0f);
        robot.SetControlParameterFloat(robot.GetControlParameterId(String("PostVomitOilPause")), 1.0f);
        StartEffectOn(m_furnaceLight.GetPtr(), settings->furnaceLightEffect);
        StartEffectOn(carrier, settings->vomitOilEffect);
        PlaySound(Sound_OilSpray);
    } else if (state == PostVomitOilPause) {
        if (settings->debugPlayCloseMouthSound)
            PlaySound(Sound_CloseMouth);
        FillOilPools();
        Robot& robot = GetRobot();
        robot.SetControlParameterFloat(robot.GetControlParameterId(String("PostVomitOilPause")), 1.0f);
        StopEffectOnCarrier(settings->vomitOilEffect);
    } else if (state == IgniteOil) {
        if (settings->debugPlayOpenMouthSound)
            PlaySound(Sound_OpenMouth);
        Robot& robot = GetRobot();
        // Takes back the 1 that both earlier states wrote to this parameter.
        robot.SetControlParameterFloat(robot.GetControlParameterId(String("PostVomitOilPause")), 0.0f);
        robot.SetControlParameterFloat(robot.GetControlParameterId(String("IgniteCenter")), 1.0f);
        PlaySound(Sound_OilIgnite);
        StartEffectOn(m_mouthLight.GetPtr(), settings->mouthLightEffect);
        StartEffectOn(carrier, settings->igniteOilEffect);
    }
}

// The direction runs from the parent bone to the fire bone and has length 1. It fails if a bone is
// unknown, the two coincide or a position is not finite; the position may have been written even
// then, the direction not.
bool RobotBehaviorFatboy::GetFireBoneTransform(Vector3D& position, Vector3D& direction) const
{
    const Object* const owner = GetRobot().GetOwner();
    auto* const animation = owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
    if (!animation || m_iFireBoneIndex < 0 || m_iFireBoneParentIndex < 0)
        return false;
    position = animation->GetBoneWorldPosition(m_iFireBoneIndex);
    const Vector3D offset = position - animation->GetBoneWorldPosition(m_iFireBoneParentIndex);
    const float length = offset.Length();
    if (!position.IsFinite() || !std::isfinite(length) || !(length > 0.0f))
        return false;
    direction = offset * (1.0f / length);
    return true;
}

// Succeeds without a carrier too, because the caller needs the bone's position and direction even
// when there is no effect to move.
bool RobotBehaviorFatboy::MoveEffectCarrierToFireBone(Vector3D& position, Vector3D& direction)
{
    if (!GetFireBoneTransform(position, direction))
        return false;
    if (Object* const carrier = m_effectCarrier.GetPtr()) {
        carrier->SetPosition(position);
        carrier->SetRotation(Quaternion::CreateFromDirections(direction, Down));
    }
    return true;
}

void RobotBehaviorFatboy::UpdateOilSpray(const float dt)
{
    const std::int32_t state = GetState();
    if (state == IgniteOil) {
        IgniteOilPools();
        Vector3D position;
        Vector3D direction;
        MoveEffectCarrierToFireBone(position, direction);
        return;
    }
    if (state != VomitOil)
        return;
    // A dt that is not finite is left out: it could turn the delay into NaN, which fails the test
    // below and would let the spray start early.
    if (m_fSprayDelay > 0.0f && std::isfinite(dt))
        m_fSprayDelay -= dt;
    Vector3D position;
    Vector3D direction;
    // The move stands first so that the effect follows the mouth during the delay as well; only
    // the oil has to wait.
    if (!MoveEffectCarrierToFireBone(position, direction) || m_fSprayDelay > 0.0f)
        return;
    SprayOilFrom(position, direction);
}

// Turns the head's direction into a zone, bends the jet towards that zone's pool and spills the
// pool if it is empty.
void RobotBehaviorFatboy::SprayOilFrom(const Vector3D& position, const Vector3D& direction)
{
    const FatboyRobotSettings* const settings = GetFatboySettings();
    const std::uint32_t count = GetAttackZoneCount();
    if (!settings || count == 0)
        return;
    const std::uint32_t zone =
        HasHeadAngleRange() ? GetZoneForHeadAngle(GetHeadAngleOfDirection(direction), settings->minOilVomitHeadAngle,
                                                  settings->maxOilVomitHeadAngle, count)
                            : 0;
    OilPool* const pool = GetOilPoolComponent(zone);
    if (!pool)
        return;
    m_iSprayedZone = static_cast<std::int32_t>(zone);
    // Over the safe zone the jet keeps the direction of the bone and no oil is spilled, though the
    // zone has been recorded as sprayed.
    if (IsSafeZone(zone))
        return;
    const Object* const poolObject = pool->GetOwner();
    const Vector3D target = poolObject ? poolObject->GetPosition() : position;
    const Vector3D toPool = target - position;
    const float distance = toPool.Length();
    Object* const carrier = m_effectCarrier.GetPtr();
    // Replaces the rotation taken from the bone earlier in this update. A pool without an owner
    // gives a distance of 0, which has no direction, so the rotation then stays.
    if (carrier && std::isfinite(distance) && distance > 0.0f)
        carrier->SetRotation(Quaternion::CreateFromDirections(toPool * (1.0f / distance), Down));
    if (FxParticleComponent* const particles = ParticlesOf(carrier); particles && settings->vomitOilEffect.IsValid())
        particles->SetEmitterTarget(settings->vomitOilEffect.effect, true, target);
    // The head dwells on a zone for many updates, so only a pool that is Gone is spilled.
    if (pool->GetState() == OilPool::Gone)
        pool->Spill();
}

} // namespace Kestrum
