#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/math/Matrix4D.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/String.h"
#include "platform/physics/Collection.h"

#include <cstdint>

namespace Kestrum {

class Object;
class PhysXDamageCollisionComponent;
class PhysXScene;

// How a character placed from a level file is made: its movement box and its damage volumes.
struct CharacterControllerDesc {
    // Only type 4 makes a movement component.
    static constexpr std::int32_t MovementType = 4;

    std::int32_t type = MovementType;
    // The movement box is size x scale; the damage volumes are scaled by scale.
    Vector3D size{1.0f, 1.0f, 1.0f};
    Vector3D scale{1.0f, 1.0f, 1.0f};
    Quaternion rotation;
    std::uint16_t collisionGroup = 1;
    std::uint16_t movementCollisionGroup = 1;
};

using PhysXObjectList = Vector<Object*, MemoryBudgets::Physics>;
using PhysXNamedPoses = HashTable<String, Matrix4D, MemoryBudgets::Physics>;

// The authored physics beside a level file (".nxa", the text collection format of platform/physics),
// instanced into a scene for level objects. Main thread, outside a simulation step.
class PhysXCollection {
public:
    static constexpr std::uint32_t MaximumFileBytes = 33554432;

    // Reads the whole file; a missing, oversized or malformed file leaves the collection empty (IsLoaded
    // false) with the reason printed.
    PhysXCollection(const FilePath& file, bool binary);
    ~PhysXCollection();

    PhysXCollection(const PhysXCollection&) = delete;
    PhysXCollection& operator=(const PhysXCollection&) = delete;

    bool IsLoaded() const { return m_collection != nullptr; }
    const FilePath& GetFilePath() const { return m_file; }
    const Physics::Collection* GetCollection() const { return m_collection; }

    // Every actor, attached to object (when it has no actor yet) and given the group.
    void Instantiate(PhysXScene& scene, Object* object, std::uint16_t group, const Matrix4D& pose) const;
    // Every actor (with onlyNamed, only those with a named pose), each attached to the listed object
    // whose short name is the actor's name (or the name before "_col").
    void InstantiateForObjects(PhysXScene& scene, const PhysXObjectList& objects, std::uint16_t group,
                               const Matrix4D& pose, const PhysXNamedPoses* namedPoses, bool onlyNamed) const;
    // Sizes the owner's movement box from the collection's actor and gives the owner kinematic damage
    // volumes made from it.
    void InstantiateDamageVolumes(PhysXScene& scene, Object* owner, const Vector3D& position,
                                  const CharacterControllerDesc& controller, std::uint16_t group) const;

    // The rotation and translation of a matrix, without its scale.
    static Physics::Pose ToPose(const Matrix4D& transform);

private:
    FilePath m_file;
    Physics::Collection* m_collection = nullptr;
};

// Attaches the actors a collection makes to level objects.
class PhysXActorLoaderListener : public Physics::UserNotify {
public:
    PhysXActorLoaderListener(PhysXScene* scene, Object* object, const PhysXObjectList* objects, std::uint16_t group,
                             const PhysXNamedPoses* namedPoses, bool onlyNamed);

    bool PreNotifyActor(Physics::ActorDesc& desc, const char* userProperties) override;
    void NotifyActor(Physics::Actor& actor, const char* userProperties) override;

    // The first listed object whose short name equals name ignoring ASCII case; null for an empty name.
    Object* FindObjectByShortName(const String& name) const;
    // Wraps the actor in a component of the object unless the object has one already.
    void AttachActor(Physics::Actor& actor, Object& object, std::uint16_t group) const;

private:
    PhysXScene* m_scene;
    Object* m_object;
    const PhysXObjectList* m_objects;
    std::uint16_t m_group;
    const PhysXNamedPoses* m_namedPoses;
    bool m_onlyNamed;
};

// Turns a character's collection actors into its damage volumes.
class PhysXDamageCollisionLoadListener : public Physics::UserNotify {
public:
    PhysXDamageCollisionLoadListener(PhysXScene* scene, PhysXDamageCollisionComponent* damage, std::uint16_t group,
                                     const String& objectName, const Vector3D& scale);

    bool PreNotifyActor(Physics::ActorDesc& desc, const char* userProperties) override;
    void NotifyActor(Physics::Actor& actor, const char* userProperties) override;

private:
    bool IsUnscaled() const;

    PhysXScene* m_scene;
    PhysXDamageCollisionComponent* m_damage;
    std::uint16_t m_group;
    String m_objectName;
    Vector3D m_scale;
};

} // namespace Kestrum
