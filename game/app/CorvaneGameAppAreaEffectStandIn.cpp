/*
 * Applies a radial hit around a point. A sphere query in the source's physics scene gathers the
 * objects, and each one left after filtering gets damage and a knock that fade between an inner
 * and an outer radius. Characters take both through TakeDamage; other objects with a physics body
 * take the knock as a force. The hit list is rebuilt by each call and its size is the return
 * value.
 */
#include "game/app/CorvaneGameApp.h"

#include "core/objects/Object.h"
#include "game/player/Character.h"
#include "game/player/DamageInfoStandIn.h"
#include "game/settings/AreaOfEffectDamageSettings.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXScene.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

std::uint32_t CorvaneGameApp::ApplyAreaEffect(Object* const excluded, Character* const source, const Vector3D& centre,
                                              const AreaOfEffectDamageSettings& settings, const std::uint32_t mask,
                                              Vector<ObjectHandle, MemoryBudgets::Game>& hits,
                                              Object* const fullStrength, const std::int32_t damageType,
                                              const float scale)
{
    hits.Clear();
    // Here the source only leads to the scene to query, through its owner's movement component.
    // Without a source the excluded object serves instead; if no scene is found, the result is 0
    // and hits is already empty.
    const Object* const sourceObject = source ? source->GetOwner() : excluded;
    const auto* const movement =
        sourceObject ? static_cast<const MovementComponent*>(sourceObject->GetMovementComponent()) : nullptr;
    PhysXScene* const scene = movement ? movement->GetScene() : nullptr;
    if (!scene)
        return 0;
    Vector<ObjectHandle, MemoryBudgets::Physics> found;
    scene->OverlapSphere(centre, settings.outerRadius, mask, true, &found, nullptr);
    const float band = settings.outerRadius - settings.innerRadius;
    for (const ObjectHandle handle : found) {
        Object* const object = handle.GetPtr();
        if (!object || object == excluded || object->GetObjectType() == ObjectType_Pickup)
            continue;
        hits.PushBack(handle);
        const Vector3D offset = object->GetPosition() - centre;
        const float d = offset.Length();
        float t = 1.0f;
        // With radii 100 and 300 and d 150, t is 1 - 50 / 200 = 0.75. The clamp covers an object
        // that overlaps the sphere while its position lies outside it, where t would go negative.
        // Equal radii keep t at 1 instead of dividing by zero.
        if (object != fullStrength && d > settings.innerRadius && std::fabs(band) > 2.220446e-16f)
            t = std::clamp(1.0f - (d - settings.innerRadius) / band, 0.0f, 1.0f);
        float damage = (settings.damageMax - settings.damageMin) * t + settings.damageMin;
        const float force = (settings.forceMax - settings.forceMin) * t + settings.forceMin;
        const Vector3D toObject = d > 0.0f ? offset * (1.0f / d) : Vector3D();
        // Y is dropped so that the knock stays in the XZ plane. The added Z tilts the direction
        // before it is normalised, so it changes the angle and not the strength.
        Vector3D knock(toObject.x, 0.0f, toObject.z + settings.knockBackAddedZDirection);
        if (knock.Length() >= 1.1920929e-7f)
            knock = knock.Normalized();
        knock = knock * force;
        if (object->GetObjectType() == ObjectType_Player) {
            damage *= settings.damageMultiplierPlayers;
            knock = knock * settings.knockbackMultiplierPlayers;
        } else if (object->GetObjectType() == ObjectType_Robot) {
            damage *= settings.damageMultiplierRobots;
            knock = knock * settings.knockbackMultiplierRobots;
        }
        DamageInfo info;
        info.source = source;
        info.sourceObject = excluded;
        info.amount = damage;
        info.damageScale = scale;
        info.acceleration = knock;
        // A zero force or multiplier leaves damage without a push.
        info.applyAcceleration = knock.Length() >= 1.1920929e-7f;
        info.damageType = damageType;
        info.hitDirection = toObject;
        info.playerStunDurationOverride = settings.playerStunDurationOverride;
        if (auto* const character = dynamic_cast<Character*>(object->GetGameComponent())) {
            info.hitPosition = character->GetPosition();
            info.hitNames.PushBack(String("AreaEffect"));
            character->TakeDamage(info);
        } else if (auto* const body = static_cast<PhysXActorComponent*>(object->GetPhysXActorComponent())) {
            body->AddForce(knock);
        }
    }
    return hits.GetSize();
}

} // namespace Kestrum
