/*
 * Hurts and pushes what lies within a sphere, and plays effects at places that have no object of
 * their own. ApplyAreaEffect asks the physics scene for the overlapping objects, works out damage
 * and push from each one's distance to the centre, and hands the result to the object's character,
 * projectile or physics actor. It acts on the authority alone and leaves the handles it found in
 * the caller's list. StartEffectAtPosition creates a scene object to carry the effect and spawns
 * through the same m_spawnFx function as CorvaneGameApp::StartEffect.
 */
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/app/CorvaneGameApp.h"
#include "game/player/DamageInfo.h"
#include "game/player/Player.h"
#include "game/settings/AreaOfEffectDamageSettings.h"
#include "game/settings/EffectSettings.h"
#include "game/weapons/Projectile.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"

namespace Kestrum {

std::uint32_t CorvaneGameApp::ApplyAreaEffect(Object* const excluded, Character* const source, const Vector3D& centre,
                                              const AreaOfEffectDamageSettings& settings,
                                              const std::uint32_t collisionMask,
                                              Vector<ObjectHandle, MemoryBudgets::Game>& found,
                                              Object* const fullStrength, const std::int32_t damageType,
                                              const float extraScale)
{
    // Emptied before the early return, so a peer without authority gets an empty list and 0 rather
    // than an earlier call's handles.
    found.Clear();
    PhysXManager* const physics = GetEngine().GetPhysicsManager();
    PhysXScene* const scene = physics ? physics->GetScene() : nullptr;
    if (!scene || !IsAuthority() || !IsFiniteVector(centre))
        return 0;
    AreaOfEffectDamageSettings copy = settings;
    // In the van players take damage by the robots' multiplier. Their knockback multiplier stays,
    // and the caller's settings are untouched because the change goes into a copy.
    if (IsInVan())
        copy.damageMultiplierPlayers = copy.damageMultiplierRobots;
    Vector<ObjectHandle, MemoryBudgets::Physics> handles;
    scene->OverlapSphere(centre, copy.outerRadius, collisionMask, true, &handles, nullptr);
    for (const ObjectHandle handle : handles) {
        Object* const object = handle.GetPtr();
        if (!object || object == excluded || object->GetObjectType() == ObjectType_Pickup)
            continue;
        found.PushBack(handle);
        const Vector3D offset = object->GetPosition() - centre;
        const float distance = offset.Length();
        float t = 1.0f;
        // A band of practically zero would divide by zero below, so t then stays 1 and the target
        // takes the maximum. The fullStrength object also keeps 1 at any distance.
        const float band = copy.outerRadius - copy.innerRadius;
        if (object != fullStrength && distance > copy.innerRadius && (band > 2.220446e-16f || band < -2.220446e-16f)) {
            // With radii 100 and 300, a target at 150 gets t = 1 - 50 / 200 = 0.75, so damage from
            // 10 to 50 comes to 40. The clamp matters because the overlap can touch an object
            // whose position lies beyond the outer radius.
            t = 1.0f - (distance - copy.innerRadius) / band;
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        }
        float damage = (copy.damageMax - copy.damageMin) * t + copy.damageMin;
        const float force = (copy.forceMax - copy.forceMin) * t + copy.forceMin;
        // An object exactly at the centre has no direction, so it starts from a zero push.
        // Dropping y and adding to z before normalizing means these change only where the push
        // points; its length comes from the force.
        Vector3D push = distance > 0.0f ? offset * (1.0f / distance) : Vector3D();
        push.y = 0.0f;
        push.z += copy.knockBackAddedZDirection;
        push.Normalize(1.1920929e-07f);
        push = push * force;
        if (object->GetObjectType() == ObjectType_Player) {
            damage *= copy.damageMultiplierPlayers;
            push = push * copy.knockbackMultiplierPlayers;
        } else if (object->GetObjectType() == ObjectType_Robot) {
            damage *= copy.damageMultiplierRobots;
            push = push * copy.knockbackMultiplierRobots;
        }
        DamageInfo info;
        info.Source = source;
        info.SourceObject = excluded;
        info.Amount = damage;
        info.DamageScale = extraScale;
        info.Knockback = push;
        info.ApplyKnockback = !push.IsZero(1.1920929e-07f);
        info.Type = damageType;
        info.Direction = offset.Normalized();
        info.Stuns = copy.applyStun;
        info.StunAnimationNumber = static_cast<std::int32_t>(copy.playerStunAnimationNumber);
        info.StunDurationOverride = copy.playerStunDurationOverride;
        info.IsAreaEffect = true;
        // The first match wins: characters and projectiles receive the whole damage info, while a
        // plain physics actor gets just the push.
        Component* const component = object->GetGameComponent();
        if (auto* const character = dynamic_cast<Character*>(component)) {
            info.HitPosition = character->GetPosition();
            info.HitParts.PushBack(String("AreaEffect"));
            character->TakeDamage(info);
        } else if (auto* const projectile = dynamic_cast<Projectile*>(component)) {
            info.HitPosition = object->GetPosition();
            projectile->TakeDamage(info);
        } else if (auto* const actor = static_cast<PhysXActorComponent*>(object->GetPhysXActorComponent())) {
            actor->AddForce(push);
        }
    }
    // Counts what was found, including objects that took no damage.
    return found.GetSize();
}

bool CorvaneGameApp::StartEffectAtPosition(const EffectSettings& settings, const Vector3D& position,
                                           const Quaternion& rotation, const std::uint32_t player,
                                           const String& objectName)
{
    SceneManager* const scene = GetEngine().GetSceneManager();
    if (!settings.IsValid() || !scene || !m_spawnFx)
        return false;
    Object* object = scene->CreateObject(objectName);
    object->SetPosition(position);
    object->SetRotation(rotation);
    auto* const particles = new (MemoryBudgets::Particles) FxParticleComponent();
    object->SetParticleComponent(particles);
    // The spawn needs its component on a placed object first, so a failed spawn has to destroy
    // that object again.
    if (m_spawnFx(settings.effect, particles, settings.rotationOffset, settings.positionOffset, settings.bone, player))
        return true;
    scene->DestroyObject(object);
    return false;
}

} // namespace Kestrum
