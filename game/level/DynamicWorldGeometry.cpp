/*
 * Moves a level object between a closed and an open position by means of a physics box, carrying
 * along whoever stands on it. LoadSettings reads an offset and a speed; OnPostLoad turns them into
 * world positions and a cycle rate, and creates the box. PostTick then moves the box towards an
 * attachment, the host's position or the timed path, measures how far it really went, and hands
 * that to LiftPassengers. An event may start and stop the motion, but only on the authority.
 */
#include "game/level/DynamicWorldGeometry.h"

#include "core/math/AABB.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/Engine.h"
#include "game/characters/Character.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/services/GameServices.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/EventNames.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Lengths, sizes and moves at or about this small are treated as zero.
constexpr float GeometryEpsilon = 1.1920929e-7f;
constexpr std::uint16_t MovingGeometryGroup = 1;
// Keep the step-up of the game's movement box out of the geometry's own moves.
constexpr float MovingGeometryStepHeight = 0.0f;

PhysXScene* EnginePhysicsScene()
{
    const GameStateService* const state = GameServices::State();
    const PhysXManager* const physics = state ? state->GetEngine().GetPhysicsManager() : nullptr;
    return physics ? physics->GetScene() : nullptr;
}

// The movement component's position is the middle of its box, while the object's positions are
// taken at the foot. A box centred at z 50 with a half height of 50 has its foot at 0.
Vector3D FootOf(const MovementComponent& movement)
{
    return movement.GetPosition() - Vector3D(0.0f, 0.0f, movement.GetExtents().z);
}

// Render bounds are preferred, and the object's bounds serve only when those are missing or
// invalid. Valid bounds that are flat on even one axis give the default size on all three, since
// the box needs volume.
Vector3D HalfSizeOf(const Object& owner)
{
    AABB bounds;
    if (!owner.GetRenderBounds(bounds) || !bounds.IsValid()) {
        bounds = owner.GetBounds();
        if (!bounds.IsValid())
            return Vector3D(DynamicWorldGeometry::DefaultHalfSize, DynamicWorldGeometry::DefaultHalfSize,
                            DynamicWorldGeometry::DefaultHalfSize);
    }
    const Vector3D half = (bounds.max - bounds.min) * 0.5f;
    if (!half.IsFinite() || half.x <= GeometryEpsilon || half.y <= GeometryEpsilon || half.z <= GeometryEpsilon)
        return Vector3D(DynamicWorldGeometry::DefaultHalfSize, DynamicWorldGeometry::DefaultHalfSize,
                        DynamicWorldGeometry::DefaultHalfSize);
    return half;
}

} // namespace

DynamicWorldGeometry::DynamicWorldGeometry()
{
    SetName(String("Unknown DynamicWorldGeometry"));
}

DynamicWorldGeometry::~DynamicWorldGeometry()
{
    // Covers a component destroyed without a shutdown; BeginShutdown empties the name, so the
    // listener is not removed twice.
    if (!m_listenedEvent.IsEmpty())
        StopListeningToEvent(m_listenedEvent, this, &DynamicWorldGeometry::OnToggleEvent);
}

HString DynamicWorldGeometry::GetTypeName() const
{
    static const HString typeName("DynamicWorldGeometry");
    return typeName;
}

GameComponent* DynamicWorldGeometry::CloneGameComponent() const
{
    auto* const copy = new (MemoryBudgets::Game) DynamicWorldGeometry();
    // The listened event is not copied, because listeners are registered per instance. The
    // position and speed are copied as they stand, so the source should not have been through
    // OnPostLoad, which changes the meaning of both.
    copy->m_openPosition = m_openPosition;
    copy->m_speed = m_speed;
    copy->m_looping = m_looping;
    copy->m_eventName = m_eventName;
    copy->m_physicsScene = m_physicsScene;
    return copy;
}

void DynamicWorldGeometry::BeginShutdown()
{
    if (!m_listenedEvent.IsEmpty()) {
        StopListeningToEvent(m_listenedEvent, this, &DynamicWorldGeometry::OnToggleEvent);
        m_listenedEvent = String();
    }
    GameComponent::BeginShutdown();
}

void DynamicWorldGeometry::LoadSettings(const IniSection& section)
{
    GameComponent::LoadSettings(section);
    Vector3D offset;
    // A value that is not finite is discarded and the former one stays.
    if (section.GetValue(String("OpenOffset"), offset) && offset.IsFinite())
        m_openPosition = offset;
    float speed = 0.0f;
    if (section.GetValue(String("Speed"), speed) && std::isfinite(speed))
        m_speed = speed;
    section.GetValue(String("Looping"), m_looping);
    section.GetValue(String("EventName"), m_eventName);
}

void DynamicWorldGeometry::OnPostLoad()
{
    GameComponent::OnPostLoad();
    Object* const owner = GetOwner();
    if (!owner)
        return;

    // A full back-and-forth covers twice the offset; an offset of no length leaves nothing to travel.
    const Vector3D offset = m_openPosition;
    const float length = offset.Length();
    if (m_speed > 0.0f)
        m_speed = length >= GeometryEpsilon ? m_speed / length * 0.5f : 0.0f;
    m_closedPosition = owner->GetPosition();
    m_openPosition = m_closedPosition + offset;

    auto* const attachment = dynamic_cast<AttachmentComponent*>(owner->GetAttachmentComponent());
    // PostTick moves the box to the attachment's position with its own sweep, so the attachment is
    // told not to move it as well.
    if (attachment && owner->GetModelComponent())
        attachment->SetMoveMovementVolume(false);

    // A scene set on the component takes precedence over the engine's. With neither, setup ends
    // before the box, the online component and the event listener are made.
    PhysXScene* const scene = m_physicsScene ? m_physicsScene : EnginePhysicsScene();
    if (!scene) {
        std::fprintf(stderr, "Level: moving geometry \"%s\" has no physics scene; it stays where it is\n",
                     owner->GetName().CStr());
        return;
    }
    const Vector3D half = HalfSizeOf(*owner);
    // The box's foot stands at the closed position.
    MovementComponent* const movement =
        CorvaneMovementComponent::Create(*scene, m_closedPosition + Vector3D(0.0f, 0.0f, half.z), half);
    movement->SetCollisionGroup(MovingGeometryGroup);

    auto* online = dynamic_cast<OnlineComponent*>(owner->GetOnlineComponent());
    // A new component is made only if the slot is empty; an online component of another type is
    // left in place and not used.
    if (!online && !owner->GetOnlineComponent()) {
        online = new (MemoryBudgets::Network) OnlineComponent();
        owner->SetOnlineComponent(online);
    }
    if (online) {
        online->AssignNetworkIDs(true);
        online->RegisterPosition(owner->GetPosition(), true);
    }

    owner->SetMovementComponent(movement);
    owner->SetObjectType(ObjectType_DynamicWorldGeometry);
    movement->SetStepHeight(MovingGeometryStepHeight);

    if (m_eventName.IsEmpty())
        return;
    // Geometry with an event waits for it at rest. The name is stored only if listening succeeded,
    // as a stored name is what makes shutdown remove the listener.
    m_moving = false;
    const String scoped = QualifyEventName(m_eventName, owner);
    if (ListenToEvent(scoped, this, &DynamicWorldGeometry::OnToggleEvent))
        m_listenedEvent = scoped;
}

void DynamicWorldGeometry::RegisterReplicatedVariables()
{
    Object* const owner = GetOwner();
    auto* const online = owner ? dynamic_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    // Only the authority changes m_moving in OnToggleEvent, so the flag is registered for
    // replication.
    if (online)
        online->RegisterVariableKind0WithInterval(&m_moving, this, HString("Active"), false);
}

void DynamicWorldGeometry::OnToggleEvent()
{
    if (!GameServices::IsAuthority())
        return;
    m_moving = !m_moving;
    const Object* const owner = GetOwner();
    std::fprintf(stderr, "Level: moving geometry \"%s\" %s\n", owner ? owner->GetName().CStr() : "",
                 m_moving ? "started" : "stopped");
}

MovementComponent* DynamicWorldGeometry::GetMovement() const
{
    const Object* const owner = GetOwner();
    return owner ? dynamic_cast<MovementComponent*>(owner->GetMovementComponent()) : nullptr;
}

// Gives the share of the way from closed (0) to open (1). Looping, phases 0.25, 0.5 and 0.75 give
// 0.5, 1 and 0.5, a steady run out and back. Otherwise the value reaches 1 at phase 0.5 and stays
// there. A phase that is not finite counts as closed.
float DynamicWorldGeometry::TravelFraction(const float elapsed, const float cyclesPerSecond, const bool looping)
{
    const float phase = elapsed * cyclesPerSecond;
    if (!std::isfinite(phase))
        return 0.0f;
    if (looping)
        return 1.0f - std::fabs(2.0f * (phase - std::floor(phase)) - 1.0f);
    return std::clamp(2.0f * phase, 0.0f, 1.0f);
}

void DynamicWorldGeometry::PostTick(const float seconds)
{
    Object* const owner = GetOwner();
    MovementComponent* const movement = GetMovement();
    if (!owner || !movement)
        return;
    const auto* const attachment = dynamic_cast<const AttachmentComponent*>(owner->GetAttachmentComponent());
    const Vector3D before = FootOf(*movement);
    auto* const online = dynamic_cast<OnlineComponent*>(owner->GetOnlineComponent());
    if (!GameServices::IsAuthority() && online && !attachment) {
        // Clients follow the host's position; a client's own players still ride and are lifted by it.
        online->ApplyServerPosition(seconds, SweepGroups);
    } else {
        Vector3D target = before;
        if (attachment) {
            target = attachment->GetPosition();
        } else if (m_moving) {
            // Time advances only while moving, so a stopped geometry resumes where it left off.
            if (std::isfinite(seconds) && seconds > 0.0f)
                m_elapsed += seconds;
            const float t = TravelFraction(m_elapsed, m_speed, m_looping);
            // The target follows from the elapsed time and not from the last step, so a move cut
            // short by an obstacle is made up on later ticks.
            target = m_closedPosition * (1.0f - t) + m_openPosition * t;
        }
        if (target.IsFinite() && !(target - before).IsZero(GeometryEpsilon))
            movement->Move(target - before, SweepGroups, false);
    }
    // Measured after the move, since a sweep may stop short of the target; the actor and the
    // passengers must follow the real distance.
    m_lastMove = FootOf(*movement) - before;
    // A physics actor of the object's own goes along, so that it stays where the box is. (A client's snap
    // to the host's position has moved it already.)
    auto* const actor = dynamic_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent());
    if (actor && (GameServices::IsAuthority() || attachment) && !m_lastMove.IsZero(GeometryEpsilon))
        actor->SetPosition(actor->GetPosition() + m_lastMove);
    // Going down, nobody needs raising. A purely sideways move has a z of 0 and still goes on to
    // look for passengers.
    if (m_lastMove.z < 0.0f) {
        m_lastMove = Vector3D();
        return;
    }
    LiftPassengers(*movement);
}

void DynamicWorldGeometry::LiftPassengers(MovementComponent& movement)
{
    PhysXScene* const scene = movement.GetScene();
    if (!scene)
        return;
    const Vector3D max = movement.GetPosition() + movement.GetExtents();
    const Vector3D min = movement.GetPosition() - movement.GetExtents();
    // The slab is the layer the top face has just risen through: with the top at 100 after a rise
    // of 5, it spans z 95 to 100.
    const AABB slab(Vector3D(min.x, min.y, max.z - m_lastMove.z), max);
    Vector<ObjectHandle, MemoryBudgets::Physics> passengers;
    scene->OverlapBox(slab, PassengerGroups, true, &passengers, nullptr);
    for (const ObjectHandle handle : passengers) {
        Object* const passenger = handle.IsValid() ? handle.GetPtr() : nullptr;
        // The geometry itself and other moving geometry are left out, so that they do not lift one
        // another.
        if (!passenger || passenger == GetOwner() || passenger->GetObjectType() == ObjectType_DynamicWorldGeometry)
            continue;
        auto* const ride = dynamic_cast<MovementComponent*>(passenger->GetMovementComponent());
        if (!ride)
            continue;
        // Brings the passenger's foot to the top face plus its skin width: top 100, foot 97 and
        // skin 1 give a rise of 4. One already higher gets no move, yet a character is still
        // marked as carried.
        const float rise = max.z - FootOf(*ride).z + ride->GetSkinWidth();
        // Raised through the geometry it stands in: a sweep against the geometry's own group would stop at once.
        if (std::isfinite(rise) && rise > 0.0f)
            ride->Move(Vector3D(0.0f, 0.0f, rise), PassengerRaiseGroups, true);
        if (auto* const character = dynamic_cast<Character*>(passenger->GetGameComponent()))
            character->SetCarriedByGeometry(true);
    }
}

} // namespace Kestrum
