#pragma once

#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/memory/MemoryBudgets.h"
#include "core/objects/Component.h"
#include "core/objects/ComponentRoles.h"
#include "core/text/String.h"
#include "world/physics/PhysXActorHolder.h"

#include <cstdint>

namespace Kestrum {

namespace Physics {
class Actor;
} // namespace Physics

// One damage volume: a kinematic actor and the rig bone it follows (-1: it follows the owner).
struct DamageVolume {
    String name;
    Physics::Actor* actor = nullptr;
    std::int32_t bone = -1;
};

// The damage volumes of an object (type index 19): kinematic actors that follow the object, or bones of
// its animation, so that shots, sweeps and explosions can hit body parts. A volume's index in the list
// identifies it in damage messages. Main thread only; the volumes move during the tick, between
// simulation steps. When the scene of the volumes goes first, they lose their actors (and answer as volumes
// without one).
class PhysXDamageCollisionComponent : public Component, public IAnimationChangeListener, public PhysXActorHolder {
public:
    PhysXDamageCollisionComponent();
    // Releases the volumes' actors.
    ~PhysXDamageCollisionComponent() override;

    bool NeedsTick() const override { return true; }
    // Disables the volumes' collision, then the base.
    void BeginShutdown() override;
    void Tick(float seconds) override;

    // A null actor is not added, nor one of another physics scene than the volumes' actors (with a
    // message). The actor's user data becomes the owner's handle.
    void AddVolume(Physics::Actor* actor, std::int32_t bone);
    void AddVolume(const String& name, Physics::Actor* actor, std::int32_t bone);
    std::uint32_t GetVolumeCount() const { return m_volumes.GetSize(); }
    bool GetVolumeName(const char*& name, std::uint32_t index) const;
    // "Unknown Actor" out of range, "NULL Actor" without an actor.
    String GetVolumeActorName(std::uint32_t index) const;
    // The first volume whose actor's name matches ignoring ASCII case; -1 when none.
    std::int32_t FindVolumeByActorName(const String& name) const;
    std::int32_t GetVolumeBone(std::uint32_t index) const;
    bool GetVolumeGroup(std::uint16_t& group, std::uint32_t index) const;
    // The union of the volume's shapes' world bounds; zero corners out of range or without an actor.
    AABB GetVolumeBounds(std::uint32_t index) const;
    bool EnableVolume(std::uint32_t index);
    bool DisableVolume(std::uint32_t index);
    void EnableCollision(std::uint16_t group);
    void DisableCollision();
    // The first volume named exactly so; one found without an actor is dropped (false).
    bool SetVolumeGroup(const String& name, std::uint16_t group);
    // Each volume whose name is a bone of the owner's animation follows that bone.
    void BindVolumesToBones();
    // A new animation for the owner: the volumes bind to its bones.
    void OnAnimationComponentChanged(Component*) override { BindVolumesToBones(); }
    void SetFollowOwnerPosition(bool follow) { m_followOwnerPosition = follow; }
    void SetBoneTranslationOnly(bool translationOnly) { m_boneTranslationOnly = translationOnly; }
    // Box depths and capsule heights take the value at the next tick.
    void SetDepth(float depth)
    {
        m_depth = depth;
        m_depthDirty = true;
    }

private:
    void OnPhysicsSceneGone(PhysXScene& scene) override;
    bool HasVolumeActors() const;
    static void SetVolumeCollision(const DamageVolume& volume, bool enabled);
    static void SetVolumeGroupOf(const DamageVolume& volume, std::uint16_t group);
    void ReleaseVolumes();

    Vector<DamageVolume, MemoryBudgets::Game> m_volumes;
    float m_depth = 0.0f;
    bool m_followOwnerPosition = false;
    bool m_boneTranslationOnly = false;
    bool m_depthDirty = false;
};

} // namespace Kestrum
