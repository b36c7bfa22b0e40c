/*
 * Hurts characters that touch or overlap the owner, by filling a DamageInfo and handing it to the
 * character. Two routes lead to Hit: OnContact, for contacts of the owner's geometry, and Tick,
 * which in volume mode tests the owner's box against the physics scene. LoadSettings reads the
 * values and OnPostLoad settles the volume and the scaled damage; both finish by updating the
 * owner's tick state, because NeedsTick depends on what they changed.
 */
#include "game/level/WorldDamageComponent.h"

#include "core/math/Matrix4D.h"
#include "core/math/Quaternion.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/characters/Character.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "engine/Engine.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/ModelComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/scene/SceneManager.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Damage or a robot knockback multiplier must exceed this to count as something to deal; it is
// also the tolerance below which a knockback is taken as zero.
constexpr float WorldDamageEpsilon = 1.1920929e-7f;
constexpr float WorldDamageDirectionEpsilon = 1.4210855e-14f;

// A number of the section, kept only when it is finite.
void ReadWorldDamageNumber(const IniSection& section, const char* const key, float& value, const Object* const owner)
{
    // Read into a local first, so an infinite or NaN entry never reaches the field: a damage of 5
    // stays 5.
    float read = value;
    if (!section.GetValue(String(key), read))
        return;
    if (!std::isfinite(read)) {
        std::fprintf(stderr, "Level: \"%s\" world damage \"%s\" is not a number; it keeps %g\n",
                     owner ? owner->GetName().CStr() : "", key, static_cast<double>(value));
        return;
    }
    value = read;
}

// Null when the object has no game component or one that isn't a character; callers skip such
// objects.
Character* WorldDamageCharacterOf(const Object& object)
{
    return dynamic_cast<Character*>(object.GetGameComponent());
}

} // namespace

WorldDamageComponent::WorldDamageComponent() : Component(ComponentTypes::WorldDamage, String("Unknown WorldDamageComponent"))
{
}

HString WorldDamageComponent::GetTypeName() const
{
    static const HString name("Unknown WorldDamageComponent");
    return name;
}

// The copy starts from the unscaled damage. If 10 was loaded and the scale is 1.5, the original
// deals 15, while the copy holds 10 until its own OnPostLoad; taking over 15 as loaded would end
// at 22.5. Volume mode and box aren't copied, as SetUpVolume derives them from the object the
// component sits on.
Component* WorldDamageComponent::Clone() const
{
    auto* const copy = new (MemoryBudgets::Game) WorldDamageComponent();
    copy->m_fLoadedDamage = m_fLoadedDamage;
    copy->m_fDamage = m_fLoadedDamage;
    copy->m_vKnockback = m_vKnockback;
    copy->m_fPlayerDamageMultiplier = m_fPlayerDamageMultiplier;
    copy->m_fRobotDamageMultiplier = m_fRobotDamageMultiplier;
    copy->m_fPlayerKnockbackMultiplier = m_fPlayerKnockbackMultiplier;
    copy->m_fRobotKnockbackMultiplier = m_fRobotKnockbackMultiplier;
    copy->m_bForcePlayerStun = m_bForcePlayerStun;
    copy->m_bKnockbackInParentSpace = m_bKnockbackInParentSpace;
    copy->m_physicsScene = m_physicsScene;
    return copy;
}

Component* WorldDamageComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<WorldDamageComponent>(object);
}

void WorldDamageComponent::LoadSettings(const IniSection& section)
{
    Component::LoadSettings(section);
    const Object* const owner = GetOwner();
    ReadWorldDamageNumber(section, "Damage", m_fLoadedDamage, owner);
    // Dealt as loaded until OnPostLoad applies the difficulty scale.
    m_fDamage = m_fLoadedDamage;
    Vector3D knockback = m_vKnockback;
    if (section.GetValue(String("DirectedKnockback"), knockback)) {
        // One bad component refuses the whole vector, so the old and new knockback are never
        // mixed.
        if (knockback.IsFinite())
            m_vKnockback = knockback;
        else
            std::fprintf(stderr, "Level: \"%s\" world damage \"DirectedKnockback\" is not a number; it is refused\n",
                         owner ? owner->GetName().CStr() : "");
    }
    ReadWorldDamageNumber(section, "PlayerDamageMultiplier", m_fPlayerDamageMultiplier, owner);
    ReadWorldDamageNumber(section, "RobotDamageMultiplier", m_fRobotDamageMultiplier, owner);
    ReadWorldDamageNumber(section, "PlayerKnockbackMultiplier", m_fPlayerKnockbackMultiplier, owner);
    ReadWorldDamageNumber(section, "RobotKnockbackMultiplier", m_fRobotKnockbackMultiplier, owner);
    section.GetValue(String("ForcePlayerStun"), m_bForcePlayerStun);
    section.GetValue(String("TransformKnockbackIntoParentSpace"), m_bKnockbackInParentSpace);
    if (IsLevelBeingPlayed())
        SetUpVolume();
    // Has to come last: NeedsTick reads the volume mode, the damage and the knockback set above.
    UpdateOwnerTickState();
}

void WorldDamageComponent::OnPostLoad()
{
    Component::OnPostLoad();
    SetUpVolume();
    const LevelService* const level = GameServices::Level();
    const float scale =
        level ? level->GetLevelSettings().GetWorldDamageScaleTable().GetScaleForRating(level->GetDifficultyRating())
              : 1.0f;
    // Starts from the loaded value, so a repeated call doesn't compound: 10 at a scale of 1.5
    // gives 15 each time.
    m_fDamage = m_fLoadedDamage * scale;
    UpdateOwnerTickState();
}

void WorldDamageComponent::SetUpVolume()
{
    const Object* const owner = GetOwner();
    if (!owner)
        return;
    // Once on, volume mode stays on and later calls just measure the box again; while it is off,
    // the actor is looked at anew. A component in the slot that isn't a PhysXActorComponent leaves
    // it off.
    if (!m_bVolumeMode) {
        const Component* const slot = owner->GetPhysXActorComponent();
        const auto* const actor = dynamic_cast<const PhysXActorComponent*>(slot);
        m_bVolumeMode = !slot || (actor && actor->IsKinematic());
    }
    if (!m_bVolumeMode)
        return;
    // The box in the owner's own space: its mesh's bounds, as the scene keeps the object's bounds in the world's
    // frame once it holds the object; an object without a mesh gives its bounds as they were set.
    AABB box = AABB::Empty;
    const auto* const model = dynamic_cast<const ModelComponent*>(owner->GetModelComponent());
    if (!model || !model->GetMeshBounds(box) || !box.IsValid())
        box = owner->GetBounds();
    // A box with an infinite or NaN corner becomes the empty one, which Tick refuses, so it never
    // reaches the overlap query.
    m_box = box.IsValid() && box.min.IsFinite() && box.max.IsFinite() ? box : AABB::Empty;
}

bool WorldDamageComponent::IsActive() const
{
    return m_fDamage > WorldDamageEpsilon || m_fRobotKnockbackMultiplier > WorldDamageEpsilon ||
           !m_vKnockback.IsZero(WorldDamageEpsilon);
}

bool WorldDamageComponent::NeedsTick() const
{
    return m_bVolumeMode && IsActive();
}

// Looks in order at the scene set by SetPhysicsScene, the scene of the SceneManager that owns the
// object, and the engine's default scene. When there is a SceneManager its answer is final, even
// if it is null.
PhysXScene* WorldDamageComponent::FindPhysicsScene() const
{
    if (m_physicsScene)
        return m_physicsScene;
    const Object* const owner = GetOwner();
    if (const auto* const scene = owner ? dynamic_cast<const SceneManager*>(owner->GetOwner()) : nullptr)
        return scene->GetPhysicsScene();
    const GameStateService* const state = GameServices::State();
    const PhysXManager* const physics = state ? state->GetEngine().GetPhysicsManager() : nullptr;
    return physics ? physics->GetScene() : nullptr;
}

void WorldDamageComponent::Tick(const float)
{
    Object* const owner = GetOwner();
    if (!owner || !m_bVolumeMode || !m_box.IsValid() || !IsActive())
        return;
    const PhysXScene* const scene = FindPhysicsScene();
    if (!scene)
        return;
    // Worked out anew on each tick, because a hazard on a moving platform carries its box along.
    const AABB box = AABB::Transform(Object::GetWorldTransform(owner), m_box);
    Vector<ObjectHandle, MemoryBudgets::Physics> found;
    scene->OverlapBox(box, CharacterGroups, true, &found, nullptr);
    for (const ObjectHandle handle : found) {
        // A handle can fail to lead to an object, and the query can also find the owner itself,
        // which must not hurt itself.
        Object* const object = handle.IsValid() ? handle.GetPtr() : nullptr;
        if (!object || object == owner)
            continue;
        if (Character* const character = WorldDamageCharacterOf(*object))
            Hit(*character);
    }
}

// Doesn't ask for volume mode, so a contact that is passed on counts in either mode.
void WorldDamageComponent::OnContact(Object* const other, const char*, const char*, const std::uint32_t,
                                     const Vector3D&, const Vector3D&, const Vector3D&)
{
    if (!other || other == GetOwner() || !other->GetGameComponent() || !IsActive())
        return;
    if (Character* const character = WorldDamageCharacterOf(*other))
        Hit(*character);
}

// Picks the multipliers by object type; a character of another type takes 1 for both. With a
// scaled damage of 15, a player multiplier of 2 deals 30 and a robot multiplier of 0.5 deals 7.5.
void WorldDamageComponent::Hit(Character& target) const
{
    Object* const owner = GetOwner();
    const Object* const targetObject = target.GetOwner();
    if (!targetObject)
        return;
    float damageMultiplier = 1.0f;
    float knockbackMultiplier = 1.0f;
    if (targetObject->GetObjectType() == ObjectType_Player) {
        damageMultiplier = m_fPlayerDamageMultiplier;
        knockbackMultiplier = m_fPlayerKnockbackMultiplier;
    } else if (targetObject->GetObjectType() == ObjectType_Robot) {
        damageMultiplier = m_fRobotDamageMultiplier;
        knockbackMultiplier = m_fRobotKnockbackMultiplier;
    }
    DamageInfo info;
    info.Amount = m_fDamage * damageMultiplier;
    // Null unless the owner is itself a character; SourceObject still names the object that did
    // the harm.
    info.Source = owner ? dynamic_cast<Character*>(owner->GetGameComponent()) : nullptr;
    info.SourceObject = owner;
    info.Type = DamageType_World;
    info.ForceStun = m_bForcePlayerStun;
    info.HitPosition = target.GetPosition();
    Vector3D knockback = m_vKnockback * knockbackMultiplier;
    // Tested after the multiplier, so a multiplier of 0 leaves ApplyKnockback unset for that kind
    // of target.
    if (!knockback.IsZero(WorldDamageEpsilon)) {
        info.ApplyKnockback = true;
        // Turns the push with the owner, so a hazard placed at another angle pushes along its own
        // axes. This must precede the two assignments below, which both take the turned vector.
        if (m_bKnockbackInParentSpace && owner)
            knockback = owner->GetRotation().Rotate(knockback);
    }
    info.Knockback = knockback;
    info.Direction = knockback;
    // Keeps the heading without the strength: a knockback of (0, 3, 4) gives the direction (0,
    // 0.6, 0.8).
    info.Direction.Normalize(WorldDamageDirectionEpsilon);

    const float before = target.GetHealth();
    target.TakeDamage(info);
    // Health is compared because the character decides what a hit does; one that costs no health
    // isn't logged. The logged amount is the damage asked for, which can differ from the health
    // lost.
    if (target.GetHealth() >= before)
        return;
    const char* const name = owner ? owner->GetName().CStr() : "";
    if (const auto* const player = dynamic_cast<const PlayerCharacter*>(&target))
        std::fprintf(stderr, "Level: \"%s\" hurt player %d for %.1f world damage\n", name, player->GetPlayerID(),
                     static_cast<double>(info.Amount));
    else
        std::fprintf(stderr, "Level: \"%s\" hurt %s for %.1f world damage\n", name, targetObject->GetName().CStr(),
                     static_cast<double>(info.Amount));
}

} // namespace Kestrum
