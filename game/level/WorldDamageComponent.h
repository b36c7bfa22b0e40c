#pragma once

#include "core/math/AABB.h"
#include "core/math/Vector3D.h"
#include "core/objects/Component.h"
#include "world/physics/PhysXContactListener.h"

#include <cstdint>

namespace Kestrum {

class Character;
class Object;
class PhysXScene;

// A part of the level that hurts whoever touches it: spikes, crushers, steam, electrified floors ("WorldDamage",
// a further component of the object). Each hit deals the fixed "World" damage, scaled once at post-load by the
// world damage scale of the mission's difficulty rating, with an optional knockback; players and robots have
// their own multipliers. Characters are hit through the contacts the owner's world geometry passes on, or, for an
// owner without a physics actor or with a kinematic one (a hidden volume, a hazard riding a platform), by testing
// the owner's box against the scene on every tick. How often a character can be hurt is the character's own rule.
class WorldDamageComponent : public Component, public PhysXContactListener {
public:
    // The collision groups of the characters' bodies: the boxes of robots meeting players (6) or passing them (11),
    // the boxes of robots placed by the level (3), the players' damage volumes (22), and the other character groups
    // 21, 23 and 27.
    static constexpr std::uint32_t CharacterGroups =
        (1u << 3) | (1u << 6) | (1u << 11) | (1u << 21) | (1u << 22) | (1u << 23) | (1u << 27);

    WorldDamageComponent();
    ~WorldDamageComponent() override = default;

    // "Unknown WorldDamageComponent".
    HString GetTypeName() const override;
    Component* Clone() const override;

    // "Damage" (0), "DirectedKnockback" (zero), "PlayerDamageMultiplier", "RobotDamageMultiplier",
    // "PlayerKnockbackMultiplier", "RobotKnockbackMultiplier" (each 1), "ForcePlayerStun" (false) and
    // "TransformKnockbackIntoParentSpace" (false). Values that are not numbers are refused. A component loaded
    // while a level is played sets up its volume at once.
    void LoadSettings(const IniSection& section) override;
    // The volume set-up, then the damage scaled by the world damage scale of the level's difficulty rating.
    void OnPostLoad() override;
    // Volume mode ticks while the component is active.
    bool NeedsTick() const override;
    // In volume mode: hits every character whose body overlaps the owner's box in the world.
    void Tick(float seconds) override;

    // A contact of the owner's world geometry: the other object is hit when it is a character.
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;

    // Deals one hit to the character with the multipliers of its kind (players: object type 1, robots: 2).
    void Hit(Character& target) const;

    // Anything to deal: damage, a knockback, or a robot knockback multiplier above zero.
    bool IsActive() const;
    bool IsVolumeMode() const { return m_bVolumeMode; }
    // The box in the owner's own space; invalid when the owner has no bounds.
    const AABB& GetBox() const { return m_box; }
    float GetDamage() const { return m_fDamage; }
    const Vector3D& GetKnockback() const { return m_vKnockback; }

    // Where the volume looks for characters; null goes back to the scene of the owner's level.
    void SetPhysicsScene(PhysXScene* scene) { m_physicsScene = scene; }

    // The factory's creator: a further component of the object.
    static Component* CreateForLevelObject(Object& object);

private:
    void SetUpVolume();
    PhysXScene* FindPhysicsScene() const;

    // "Damage" as loaded, and as dealt: scaled by the difficulty at post-load (a copy scales its own again).
    float m_fLoadedDamage = 0.0f;
    float m_fDamage = 0.0f;
    Vector3D m_vKnockback;
    float m_fPlayerDamageMultiplier = 1.0f;
    float m_fRobotDamageMultiplier = 1.0f;
    float m_fPlayerKnockbackMultiplier = 1.0f;
    float m_fRobotKnockbackMultiplier = 1.0f;
    bool m_bForcePlayerStun = false;
    bool m_bVolumeMode = false;
    AABB m_box = AABB::Empty;
    bool m_bKnockbackInParentSpace = false;
    PhysXScene* m_physicsScene = nullptr;
};

} // namespace Kestrum
