/*
 * Loads a file of actor descriptions once and creates actors from it in a scene on request. A
 * listener goes with each pass over the collection: its PreNotifyActor may change or refuse a
 * description, and its NotifyActor finishes the actor made from it. One listener pairs actors with
 * objects by wrapping them in components, the other makes kinematic damage volumes. Without a
 * loaded collection or an SDK scene, the instantiating methods do nothing.
 */
#include "world/physics/PhysXCollection.h"

#include "core/files/FileManager.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "platform/physics/Actor.h"
#include "platform/physics/Shape.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXConversions.h"
#include "world/physics/PhysXDamageCollisionComponent.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace Kestrum {

namespace {

constexpr float MinimumContactReportThreshold = 0.01f;
constexpr float UnitScaleTolerance = 1.1920929e-07f;

// Collection shapes carry no density of their own: the actor's, else the SDK's default of 1.
float GetShapeDensity(const Physics::ActorDesc& desc) { return desc.density > 0.0f ? desc.density : 1.0f; }

String ToString(const std::string& text) { return String(text.c_str()); }

// Skin width, damping and the group, as the scene wants every collection actor to have them.
void ApplySceneTuning(const PhysXScene* scene, Physics::Actor& actor, const std::uint16_t group)
{
    if (scene && actor.IsDynamic()) {
        actor.SetAngularDamping(scene->GetValueC());
        actor.SetMaxAngularVelocity(scene->GetValueD());
    }
    for (std::uint32_t i = 0; i < actor.GetShapeCount(); ++i) {
        Physics::Shape* const shape = actor.GetShape(i);
        if (scene)
            shape->SetSkinWidth(scene->GetValueA());
        shape->SetGroup(group);
    }
    actor.SetGroup(group);
}

} // namespace

PhysXCollection::PhysXCollection(const FilePath& file, const bool binary)
    : m_file(file)
{
    const FileManager* const files = FileManager::GetInstance();
    void* image = nullptr;
    std::uint32_t size = 0;
    if (!files || !files->ReadAll(file, image, size, 0, MemoryBudgets::Physics, MaximumFileBytes)) {
        std::fprintf(stderr, "Kestrum: the physics collection %s cannot be read\n", file.GetPathCStr());
        return;
    }
    std::string error;
    m_collection = Physics::Collection::Load(file.GetAbsoluteFilename().CStr(), binary, image, size, error);
    // Load needs the image only while it parses, so the buffer is freed before the check below, on
    // success and failure alike.
    MemoryManager::Deallocate(image);
    if (!m_collection)
        std::fprintf(stderr, "Kestrum: the physics collection %s is invalid: %s\n", file.GetPathCStr(),
                     error.c_str());
}

PhysXCollection::~PhysXCollection()
{
    delete m_collection;
}

// A physics pose has no scale, so the matrix is split and its scale dropped. If the split fails
// the rotation stays identity; the translation is read from the matrix itself and so survives.
Physics::Pose PhysXCollection::ToPose(const Matrix4D& transform)
{
    Matrix3x3 scale;
    Matrix3x3 rotation;
    Vector3D translation;
    Quaternion turn = Quaternion::Identity;
    if (Matrix4D::Decompose(transform, scale, rotation, translation))
        Quaternion::CreateFromMatrix3x3(turn, rotation);
    return Physics::Pose{ToPhysics(turn), ToPhysics(transform.GetTranslation())};
}

// Every actor that gets created is offered to the one object. AttachActor skips an object that
// already has a component, so at most one actor is wrapped; the others are still created and
// tuned.
void PhysXCollection::Instantiate(PhysXScene& scene, Object* const object, const std::uint16_t group,
                                  const Matrix4D& pose) const
{
    if (!m_collection || !scene.GetNxScene())
        return;
    PhysXActorLoaderListener listener(&scene, object, nullptr, group, nullptr, false);
    m_collection->Instantiate(*scene.GetNxScene(), ToPose(pose), &listener);
}

void PhysXCollection::InstantiateForObjects(PhysXScene& scene, const PhysXObjectList& objects,
                                            const std::uint16_t group, const Matrix4D& pose,
                                            const PhysXNamedPoses* namedPoses, const bool onlyNamed) const
{
    if (!m_collection || !scene.GetNxScene())
        return;
    // An empty map counts as none: PreNotifyActor then lets every actor through, even when
    // onlyNamed is set.
    const PhysXNamedPoses* const poses = namedPoses && namedPoses->GetSize() > 0 ? namedPoses : nullptr;
    PhysXActorLoaderListener listener(&scene, nullptr, &objects, group, poses, onlyNamed);
    m_collection->Instantiate(*scene.GetNxScene(), ToPose(pose), &listener);
}

// The chosen actor gives the movement component its extents. In a collection of one it also
// becomes the single damage box; in a larger one the other actors become the volumes and the
// chosen one is left out.
void PhysXCollection::InstantiateDamageVolumes(PhysXScene& scene, Object* const owner, const Vector3D& position,
                                               const CharacterControllerDesc& controller,
                                               const std::uint16_t group) const
{
    if (!m_collection || !owner || !scene.GetNxScene())
        return;
    const auto& actors = m_collection->GetActors();
    if (actors.empty())
        return;
    const Physics::Collection::ActorEntry* chosen = nullptr;
    const bool multiActor = actors.size() > 1;
    // A lone actor is taken whatever its name. Among several, one must carry the owner's short
    // name, ignoring case; without it the call returns before touching the owner.
    if (!multiActor) {
        chosen = &actors.front();
    } else {
        for (const Physics::Collection::ActorEntry& entry : actors) {
            if (ToString(entry.desc.name).CompareASCIICaseInsensitive(owner->GetShortName()) == 0) {
                chosen = &entry;
                break;
            }
        }
        if (!chosen)
            return;
    }

    const Vector3D& scale = controller.scale;
    Vector3D extents;
    const Physics::ShapeDesc* const shape = chosen->desc.shapes.empty() ? nullptr : &chosen->desc.shapes.front();
    if (shape && shape->type == Physics::ShapeType::Box) {
        // Each axis scales on its own: half sizes (0.5, 0.5, 1) at scale (2, 1, 1) give extents
        // (1, 0.5, 1).
        extents = Vector3D(scale.x * shape->dimensions.x, scale.y * shape->dimensions.y,
                           scale.z * shape->dimensions.z);
    } else if (shape && shape->type == Physics::ShapeType::Capsule) {
        const float k = Vector3D(scale.x, scale.y, 0.0f).Length();
        extents = Vector3D(k * shape->radius, k * shape->radius, (shape->height + shape->radius) * scale.z * 0.5f);
    }

    if (MovementComponent* const movement = dynamic_cast<MovementComponent*>(owner->GetMovementComponent())) {
        movement->SetCollisionGroup(controller.movementCollisionGroup);
        movement->SetPosition(position);
        movement->SetExtents(extents);
    }

    PhysXDamageCollisionComponent* damage =
        dynamic_cast<PhysXDamageCollisionComponent*>(owner->GetComponentByType(ComponentTypes::PhysXDamageCollision));
    if (!damage) {
        damage = new (MemoryBudgets::Game) PhysXDamageCollisionComponent();
        owner->AddComponent(damage);
    }

    if (multiActor) {
        PhysXDamageCollisionLoadListener listener(&scene, damage, group, owner->GetShortName(), scale);
        const Physics::Pose pose{ToPhysics(controller.rotation), ToPhysics(position)};
        m_collection->Instantiate(*scene.GetNxScene(), pose, &listener);
        return;
    }
    // The extents already include the scale, so box.scale is left alone. Whatever the source shape
    // was, a capsule included, this volume is a box.
    PhysXShapeDesc box;
    box.kind = PhysXShapeDesc::Box;
    box.halfExtents = extents;
    box.density = GetShapeDensity(chosen->desc);
    box.collisionGroup = group;
    box.position = position;
    box.orientation = controller.rotation;
    if (Physics::Actor* const actor = scene.CreateShapeActor(box)) {
        actor->SetName(chosen->desc.name);
        actor->RaiseBodyFlag(Physics::BodyFlags::Kinematic);
        damage->AddVolume(ToString(chosen->desc.name), actor, -1);
        damage->SetFollowOwnerPosition(true);
    }
}

// The object list and pose map are kept by pointer, so both have to outlive the Instantiate call.
// A non-null object takes precedence, and names are then not compared with the list.
PhysXActorLoaderListener::PhysXActorLoaderListener(PhysXScene* const scene, Object* const object,
                                                   const PhysXObjectList* const objects, const std::uint16_t group,
                                                   const PhysXNamedPoses* const namedPoses, const bool onlyNamed)
    : m_scene(scene)
    , m_object(object)
    , m_objects(objects)
    , m_group(group)
    , m_namedPoses(namedPoses)
    , m_onlyNamed(onlyNamed)
{
}

bool PhysXActorLoaderListener::PreNotifyActor(Physics::ActorDesc& desc, const char*)
{
    if (!m_namedPoses)
        return true;
    const auto found = m_namedPoses->Find(ToString(desc.name));
    if (found == m_namedPoses->End())
        return !m_onlyNamed;
    // The caller's pose is combined with the actor's own rather than replacing it. Editing the
    // description means the actor is created in place.
    desc.globalPose = Physics::ComposePoses(PhysXCollection::ToPose(found.GetValue()), desc.globalPose);
    return true;
}

void PhysXActorLoaderListener::NotifyActor(Physics::Actor& actor, const char*)
{
    const bool simulated = actor.IsDynamic() && !actor.ReadBodyFlag(Physics::BodyFlags::Kinematic);
    if (simulated && actor.GetContactReportThreshold() < MinimumContactReportThreshold)
        actor.SetContactReportThreshold(MinimumContactReportThreshold);
    if (actor.GetShapeCount() > 0 && actor.IsDynamic())
        actor.UpdateMassFromShapes(1.0f, 0.0f);

    Object* target = m_object;
    if (!target && m_objects) {
        const String name = ToString(actor.GetName());
        target = FindObjectByShortName(name);
        if (!target) {
            // "Door_COL" is the collision of "Door".
            const std::uint32_t col = name.ToLowerASCII().Find(String("_col"));
            // For "Door_COL" the lowered name has "_col" at 4, and Substring(0, 4) of the original
            // gives "Door". At position 0 no object name would be left, so nothing is looked up.
            // The text need not end the name: "Door_col_2" also leads to "Door".
            if (col != String::NotFound && col > 0)
                target = FindObjectByShortName(name.Substring(0, col));
        }
    }
    if (target)
        AttachActor(actor, *target, m_group);
    // Actors without a target are tuned too. The group is written to every shape unconditionally
    // here, whereas the component's SetCollisionGroup does nothing for a group it already stores.
    ApplySceneTuning(m_scene, actor, m_group);
}

Object* PhysXActorLoaderListener::FindObjectByShortName(const String& name) const
{
    // Unnamed actors must not match, or they would pair with an object whose short name is empty.
    if (name.IsEmpty() || !m_objects)
        return nullptr;
    for (Object* const object : *m_objects) {
        if (object && object->GetShortName().CompareASCIICaseInsensitive(name) == 0)
            return object;
    }
    return nullptr;
}

void PhysXActorLoaderListener::AttachActor(Physics::Actor& actor, Object& object, const std::uint16_t group) const
{
    // The first actor to reach an object wins; a later one stays in the scene without a component
    // or an owner handle.
    if (object.GetPhysXActorComponent() || !m_scene)
        return;
    PhysXActorComponent* const component = m_scene->AddActorComponent(&actor);
    object.SetPhysXActorComponent(component);
    component->SetCollisionGroup(group);
    actor.SetUserData(ToUserData(object.GetHandle()));
}

PhysXDamageCollisionLoadListener::PhysXDamageCollisionLoadListener(PhysXScene* const scene,
                                                                   PhysXDamageCollisionComponent* const damage,
                                                                   const std::uint16_t group,
                                                                   const String& objectName, const Vector3D& scale)
    : m_scene(scene)
    , m_damage(damage)
    , m_group(group)
    , m_objectName(objectName)
    , m_scale(scale)
{
}

// Every axis has to be within the tolerance of 1: (1, 1, 1) is unscaled, while (1, 1, 1.001) is
// not and sends PreNotifyActor down the rebuilding path.
bool PhysXDamageCollisionLoadListener::IsUnscaled() const
{
    return std::fabs(m_scale.x - 1.0f) <= UnitScaleTolerance && std::fabs(m_scale.y - 1.0f) <= UnitScaleTolerance &&
           std::fabs(m_scale.z - 1.0f) <= UnitScaleTolerance;
}

bool PhysXDamageCollisionLoadListener::PreNotifyActor(Physics::ActorDesc& desc, const char*)
{
    const String name = ToString(desc.name);
    const bool isOwnActor = name.CompareASCIICaseInsensitive(m_objectName) == 0;
    // At unit scale the collection's own actors can serve as volumes, so they go through to
    // NotifyActor. The actor named after the object is refused because it describes the movement
    // extents instead.
    if (IsUnscaled())
        return !isOwnActor;
    if (isOwnActor || !m_scene)
        return false;
    // Scaled: the shapes are rebuilt at their scaled size as single-shape kinematic actors.
    for (const Physics::ShapeDesc& shape : desc.shapes) {
        PhysXShapeDesc volume;
        if (shape.type == Physics::ShapeType::Capsule) {
            volume.kind = PhysXShapeDesc::Capsule;
            volume.capsuleRadius = shape.radius;
            volume.capsuleHeight = shape.height;
        } else if (shape.type == Physics::ShapeType::Box) {
            volume.kind = PhysXShapeDesc::Box;
            volume.halfExtents = ToEngine(shape.dimensions);
        } else {
            // Only capsules and boxes are rebuilt, one volume for each: an actor with two boxes
            // and a sphere yields two volumes, both under the actor's name.
            continue;
        }
        volume.density = GetShapeDensity(desc);
        volume.collisionGroup = m_group;
        volume.scale = m_scale;
        volume.position = ToEngine(desc.globalPose.position);
        volume.orientation = ToEngine(desc.globalPose.rotation);
        Physics::Actor* const actor = m_scene->CreateShapeActor(volume);
        if (!actor)
            continue;
        actor->SetName(desc.name);
        // These actors come from CreateShapeActor rather than the collection, so NotifyActor does
        // not finish them; the flag and the volume entry must be set here.
        actor->RaiseBodyFlag(Physics::BodyFlags::Kinematic);
        if (m_damage)
            m_damage->AddVolume(name, actor, -1);
    }
    // Refused even after a rebuild: letting it through would add the unscaled actor on top of its
    // scaled volumes.
    return false;
}

// Reached only by actors PreNotifyActor let through, which means unit scale. Kinematic actors
// ignore forces and gravity, so a volume stays where it is put until it is moved.
void PhysXDamageCollisionLoadListener::NotifyActor(Physics::Actor& actor, const char*)
{
    actor.RaiseBodyFlag(Physics::BodyFlags::Kinematic);
    ApplySceneTuning(m_scene, actor, m_group);
    if (m_damage)
        m_damage->AddVolume(ToString(actor.GetName()), &actor, -1);
}

} // namespace Kestrum
