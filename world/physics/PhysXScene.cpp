/*
 * Wraps one SDK scene: sets up its collision groups, turns shape descriptions into actors, and
 * passes the step's timing, simulation and fetch on to it. CreateActor goes through
 * CreateShapeActor to the creator for the shape, then AddActorComponent wraps the result and lists
 * it in m_actors. Apart from that list, a linked list of holders records who must be told when the
 * scene goes. The destructor tells them while the SDK scene still exists, and only then has the
 * manager release it.
 */
#include "world/physics/PhysXScene.h"

#include "core/objects/Object.h"
#include "platform/physics/Actor.h"
#include "platform/physics/Scene.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXActorHolder.h"
#include "world/physics/PhysXConversions.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXShapeDesc.h"

#include <algorithm>

namespace Kestrum {

namespace {

constexpr float DensityScale = 0.001f;
constexpr float ContactReportThreshold = 0.01f;
constexpr std::uint32_t GroupCount = 32;

Physics::Pose PoseOf(const PhysXShapeDesc& desc)
{
    return Physics::Pose{ToPhysics(desc.orientation), ToPhysics(desc.position)};
}

} // namespace

PhysXScene::PhysXScene(PhysXManager& manager, Physics::Scene& scene, const Vector3D& gravity,
                       const PhysXGroupCollisionList* groupCollisions)
    : m_manager(manager)
    , m_scene(&scene)
    , m_gravity(gravity)
{
    m_scene->SetUserData(this);
    m_scene->SetUserContactReport(&m_contactReport);
    m_scene->SetUserTriggerReport(&m_triggerReport);
    // Covers all 32 * 32 ordered pairs, so (3, 7) and (7, 3) start out alike before the entries
    // below make exceptions.
    for (std::uint16_t i = 0; i < GroupCount; ++i) {
        for (std::uint16_t j = 0; j < GroupCount; ++j)
            m_scene->SetActorGroupPairFlags(i, j, DefaultPairFlags);
    }
    if (!groupCollisions)
        return;
    for (const PhysXGroupCollision& entry : *groupCollisions) {
        const auto groupA = static_cast<std::uint16_t>(entry.groupA);
        const auto groupB = static_cast<std::uint16_t>(entry.groupB);
        m_scene->SetGroupCollisionFlag(groupA, groupB, entry.collide);
        if (!entry.collide)
            m_scene->SetActorGroupPairFlags(groupA, groupB, 0);
    }
}

PhysXScene::~PhysXScene()
{
    // Takes the current head each time and unlinks it before the call, so the loop moves on
    // correctly even if the callback deletes the holder or unlinks others.
    while (PhysXActorHolder* const holder = m_firstHolder) {
        UnlinkHolder(*holder);
        holder->OnPhysicsSceneGone(*this);
    }
    m_actors.Clear();
    if (m_scene) {
        // The SDK scene was given pointers to this object and its reports, so they are withdrawn
        // before the object goes.
        m_scene->SetUserContactReport(nullptr);
        m_scene->SetUserTriggerReport(nullptr);
        m_scene->SetUserData(nullptr);
    }
    m_manager.ReleaseNxScene(*this);
}

// Relies on the constructor having stored the wrapper in the user data; null once the destructor
// has cleared it.
PhysXScene* PhysXScene::FromNxScene(const Physics::Scene& scene) { return static_cast<PhysXScene*>(scene.GetUserData()); }

// Inserts at the head and overwrites the holder's links, so the holder must not be in a list
// already.
void PhysXScene::LinkHolder(PhysXActorHolder& holder)
{
    holder.m_heldScene = this;
    holder.m_previousHolder = nullptr;
    holder.m_nextHolder = m_firstHolder;
    if (m_firstHolder)
        m_firstHolder->m_previousHolder = &holder;
    m_firstHolder = &holder;
    ++m_holderCount;
}

// The holder must be in this scene's list, because one without a previous holder is taken for the
// head. Unlinking A from A, B, C makes B the head and clears its previous link.
void PhysXScene::UnlinkHolder(PhysXActorHolder& holder)
{
    if (holder.m_previousHolder)
        holder.m_previousHolder->m_nextHolder = holder.m_nextHolder;
    else
        m_firstHolder = holder.m_nextHolder;
    if (holder.m_nextHolder)
        holder.m_nextHolder->m_previousHolder = holder.m_previousHolder;
    holder.m_heldScene = nullptr;
    holder.m_previousHolder = nullptr;
    holder.m_nextHolder = nullptr;
    --m_holderCount;
}

Physics::Actor* PhysXScene::CreateShapeActor(const PhysXShapeDesc& desc)
{
    switch (desc.kind) {
    case PhysXShapeDesc::Box:
        return CreateBoxActor(desc);
    case PhysXShapeDesc::Capsule:
        return CreateCapsuleActor(desc);
    case PhysXShapeDesc::Plane:
        return CreatePlaneActor(desc);
    case PhysXShapeDesc::Sphere:
        return CreateSphereActor(desc);
    // An unknown kind gives null, which AddActorComponent passes on, so CreateActor returns null
    // as well.
    default:
        return nullptr;
    }
}

Physics::Actor* PhysXScene::CreateDynamicActor(const PhysXShapeDesc& desc, const Physics::ShapeDesc& shape, const float mass)
{
    if (!m_scene)
        return nullptr;
    Physics::ActorDesc actorDesc;
    actorDesc.hasBody = true;
    actorDesc.body.contactReportThreshold = ContactReportThreshold;
    actorDesc.density = desc.density;
    actorDesc.globalPose = PoseOf(desc);
    actorDesc.userData = ToUserData(desc.owner);
    actorDesc.shapes.push_back(shape);
    // The group goes on the shape here and on the actor below; the pair flags set in the
    // constructor go by actor group.
    actorDesc.shapes.back().group = desc.collisionGroup;
    Physics::Actor* const actor = m_scene->CreateActor(actorDesc);
    if (!actor)
        return nullptr;
    // Puts the creator's own mass on the finished actor; a negative one, as from a negative
    // density, becomes 0.
    actor->SetMass(std::max(mass, 0.0f));
    actor->SetGroup(desc.collisionGroup);
    return actor;
}

Physics::Actor* PhysXScene::CreateBoxActor(const PhysXShapeDesc& desc)
{
    Physics::ShapeDesc shape;
    shape.type = Physics::ShapeType::Box;
    const Vector3D half(desc.halfExtents.x * desc.scale.x, desc.halfExtents.y * desc.scale.y,
                        desc.halfExtents.z * desc.scale.z);
    shape.dimensions = ToPhysics(half);
    // The full volume is 8 times the product of the half extents: halves of 50 at density 1 give 8
    // * 125000 * 0.001 = 1000.
    const float mass = 8.0f * half.x * half.y * half.z * desc.density * DensityScale;
    return CreateDynamicActor(desc, shape, mass);
}

Physics::Actor* PhysXScene::CreateCapsuleActor(const PhysXShapeDesc& desc)
{
    Physics::ShapeDesc shape;
    shape.type = Physics::ShapeType::Capsule;
    shape.radius = desc.capsuleRadius * Vector3D(desc.scale.x, desc.scale.y, 0.0f).Length();
    shape.height = desc.capsuleHeight * desc.scale.z;
    const float r = desc.capsuleRadius;
    // Two half spheres plus a cylinder, so the height excludes the caps: radius 10, height 40 and
    // density 1 give about 16755 * 0.001 = 16.8.
    const float mass = Pi * r * r * (4.0f / 3.0f * r + desc.capsuleHeight) * desc.density * DensityScale;
    return CreateDynamicActor(desc, shape, mass);
}

Physics::Actor* PhysXScene::CreateSphereActor(const PhysXShapeDesc& desc)
{
    Physics::ShapeDesc shape;
    shape.type = Physics::ShapeType::Sphere;
    shape.radius = desc.sphereRadius * desc.scale.Length();
    // Of the shapes made here, only spheres take this setting from the description.
    shape.continuousCollision = desc.continuousCollision;
    const float r = desc.sphereRadius;
    // Radius 10 at density 1 gives about 4189 * 0.001 = 4.19.
    const float mass = 4.0f / 3.0f * Pi * r * r * r * desc.density * DensityScale;
    return CreateDynamicActor(desc, shape, mass);
}

// Unlike the other shapes, a plane gets no body, mass or pose: its normal and distance alone place
// it.
Physics::Actor* PhysXScene::CreatePlaneActor(const PhysXShapeDesc& desc)
{
    if (!m_scene)
        return nullptr;
    Physics::ActorDesc actorDesc;
    Physics::ShapeDesc shape;
    shape.type = Physics::ShapeType::Plane;
    shape.planeNormal = ToPhysics(desc.planeNormal);
    shape.planeDistance = desc.planeDistance;
    actorDesc.shapes.push_back(shape);
    actorDesc.userData = ToUserData(desc.owner);
    Physics::Actor* const actor = m_scene->CreateActor(actorDesc);
    if (actor)
        actor->SetGroup(desc.collisionGroup);
    return actor;
}

// An index holds only until the next removal, so don't keep it across RemoveActor.
PhysXActorComponent* PhysXScene::GetActor(const std::uint32_t index) const
{
    return index < m_actors.GetSize() ? m_actors[index] : nullptr;
}

// A component that is not in the list is left alone, even with destroy set.
void PhysXScene::RemoveActor(PhysXActorComponent* component, const bool destroy)
{
    for (std::uint32_t i = 0; i < m_actors.GetSize(); ++i) {
        if (m_actors[i] != component)
            continue;
        // Erased before the delete, so the list holds no dangling pointer while the component's
        // destructor runs.
        m_actors.Erase(m_actors.begin() + i);
        if (destroy)
            delete component;
        return;
    }
}

PhysXActorComponent* PhysXScene::CreateActor(const PhysXShapeDesc& desc)
{
    return AddActorComponent(CreateShapeActor(desc));
}

PhysXActorComponent* PhysXScene::AddActorComponent(Physics::Actor* const actor)
{
    if (!actor)
        return nullptr;
    PhysXActorComponent* const component = new (MemoryBudgets::Physics) PhysXActorComponent(this, actor);
    m_actors.PushBack(component);
    return component;
}

// One side may lack an actor and goes to the joint as null; with neither, nothing is made. The
// joint belongs to the scene of the actors, which need not be this one.
void PhysXScene::JoinActors(Object* objectA, Object* objectB)
{
    Physics::Actor* const actorA = GetObjectActor(objectA);
    Physics::Actor* const actorB = GetObjectActor(objectB);
    if (!actorA && !actorB)
        return;
    Physics::Scene& scene = actorA ? actorA->GetScene() : actorB->GetScene();
    scene.CreateFixedJoint(actorA, actorB);
}

// Reaches only the components listed in m_actors, not actors held elsewhere, such as those of
// damage volumes.
void PhysXScene::SleepAllActors()
{
    for (PhysXActorComponent* const component : m_actors)
        component->PutToSleep();
}

bool PhysXScene::ContainsActor(const Physics::Actor* actor) const
{
    if (!actor)
        return false;
    for (const PhysXActorComponent* const component : m_actors) {
        if (component->GetActor() == actor)
            return true;
    }
    return false;
}

// Tries the owner named in the actor's user data first, which can spare the search and also finds
// a component outside m_actors; ContainsActor looks at the list alone.
PhysXActorComponent* PhysXScene::FindActorComponent(const Physics::Actor* actor) const
{
    if (!actor)
        return nullptr;
    if (const Object* const owner = ToObjectHandle(actor->GetUserData()).GetPtr()) {
        auto* const component = dynamic_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent());
        // The owner's component may hold a different actor, since damage volumes carry the owner's
        // handle too.
        if (component && component->GetActor() == actor)
            return component;
    }
    for (PhysXActorComponent* const component : m_actors) {
        if (component->GetActor() == actor)
            return component;
    }
    return nullptr;
}

// An actor component wins over the movement component, even when its own actor is null.
Physics::Actor* PhysXScene::GetObjectActor(const Object* object)
{
    if (!object)
        return nullptr;
    if (const auto* const component = dynamic_cast<const PhysXActorComponent*>(object->GetPhysXActorComponent()))
        return component->GetActor();
    if (const auto* const movement = dynamic_cast<const MovementComponent*>(object->GetMovementComponent()))
        return movement->GetActor();
    return nullptr;
}

bool PhysXScene::GetGroupCollisionFlag(const std::uint16_t groupA, const std::uint16_t groupB) const
{
    return m_scene && m_scene->GetGroupCollisionFlag(groupA, groupB);
}

void PhysXScene::SetTiming(const float substep, const std::uint32_t substeps)
{
    if (m_scene)
        m_scene->SetTiming(substep, substeps, Physics::TimeStepMethod::Fixed);
}

void PhysXScene::Simulate(const float seconds)
{
    if (m_scene)
        m_scene->Simulate(seconds);
}

bool PhysXScene::FetchResults()
{
    if (!m_scene)
        return false;
    // True asks the SDK to wait for the results. The contact and trigger reports are queued during
    // this call, and the statistics are read after it so that they cover the finished step.
    const bool fetched = m_scene->FetchResults(true);
    m_scene->GetStats(m_statistics);
    return fetched;
}

} // namespace Kestrum
