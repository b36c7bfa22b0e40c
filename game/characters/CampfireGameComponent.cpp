/*
 * Lets a campfire moment drive a plain level object through its owner's components. Requests to
 * move, turn, show or make solid arrive through the actor interface and are passed to the model,
 * physics actor, movement or flipbook, whichever the owner has. The tick feeds root motion into
 * the same target position call that a moment uses, so both follow the same physics rules. The
 * link to the moment is a handle to its object and is resolved again at each use. Shutdown and
 * destruction both report leaving, and the link is cleared so that the moment is told once.
 */
#include "game/characters/CampfireGameComponent.h"

#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "game/characters/AttachedObjects.h"
#include "game/characters/CampfireActorStates.h"
#include "online/NetworkManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/FlipbookComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXScene.h"

#include <cmath>

namespace Kestrum {

namespace {

PhysXActorComponent* CampfirePhysicsOf(const Object& object)
{
    return dynamic_cast<PhysXActorComponent*>(object.GetPhysXActorComponent());
}

MovementComponent* CampfireMovementOf(const Object& object)
{
    return dynamic_cast<MovementComponent*>(object.GetMovementComponent());
}

ModelComponent* CampfireModelOf(const Object& object)
{
    return dynamic_cast<ModelComponent*>(object.GetModelComponent());
}

AnimationComponent* CampfireAnimationOf(const Object* object)
{
    return object ? dynamic_cast<AnimationComponent*>(object->GetAnimationComponent()) : nullptr;
}

bool CampfireIsAuthority()
{
    // A game without a network manager counts as its own authority.
    const NetworkManager* const network = NetworkManager::GetInstance();
    return !network || network->IsServer();
}

} // namespace

CampfireGameComponent::~CampfireGameComponent()
{
    // Covers a component destroyed without a shutdown. In this body the object is still a complete
    // campfire actor, so it can be passed to the moment.
    TellMomentOfLeaving();
}

HString CampfireGameComponent::GetTypeName() const { return HString("CampfireGameComponent"); }

std::int32_t CampfireGameComponent::GetUpdatePriority() const
{
    const AnimationComponent* const animation = CampfireAnimationOf(GetOwner());
    // An animation at priority 10 puts this component at 11, so the tick reads the root motion of
    // the current frame rather than the one before.
    if (animation && animation->IsRootMotionEnabled())
        return animation->GetUpdatePriority() + 1;
    return Component::GetUpdatePriority();
}

void CampfireGameComponent::BeginShutdown()
{
    Component::BeginShutdown();
    TellMomentOfLeaving();
}

void CampfireGameComponent::TellMomentOfLeaving()
{
    ICampfireActorHolder* const moment = GetCampfireMoment();
    // The link is dropped before the call: if the moment calls back, or the destructor follows a
    // shutdown, no moment is found and nothing is reported twice. The pointer had to be fetched
    // first, since it is resolved through this handle.
    m_momentObject = ObjectHandle();
    if (moment)
        moment->OnActorDestroyed(*this);
}

void CampfireGameComponent::Tick(const float seconds)
{
    WorldGeometryComponent::Tick(seconds);
    Object* const owner = GetOwner();
    const AnimationComponent* const animation = CampfireAnimationOf(owner);
    // Clients stop here; root motion moves the owner only on the authority.
    if (!animation || !animation->IsRootMotionEnabled() || !animation->HasRootMotionThisFrame() ||
        !CampfireIsAuthority())
        return;
    Vector3D delta;
    Quaternion turn;
    animation->GetRootMotionDelta(delta, turn);
    // The frame's turn is applied first, and the step is then rotated by the new facing. The delta
    // is in the object's own space: with a facing of 90 degrees about z, a step of (1, 0, 0) moves
    // the owner along y.
    const Quaternion rotation = owner->GetRotation() * turn;
    const Vector3D position = owner->GetPosition() + rotation.Rotate(delta);
    owner->SetRotation(rotation);
    SetCampfireTargetPosition(position);
}

bool CampfireGameComponent::BeginMovementControl()
{
    const Object* const owner = GetOwner();
    if (!owner)
        return false;
    const PhysXActorComponent* const actor = CampfirePhysicsOf(*owner);
    // A simulated dynamic body is moved by the simulation, so control is refused; an owner with no
    // physics actor can be placed directly and is accepted.
    return !actor || !actor->IsSimulatedDynamic();
}

Vector3D CampfireGameComponent::GetCampfireTargetPosition() const
{
    return GetOwner() ? GetOwner()->GetPosition() : Vector3D();
}

void CampfireGameComponent::SetCampfireTargetPosition(const Vector3D& position)
{
    Object* const owner = GetOwner();
    if (!owner || !position.IsFinite())
        return;
    PhysXActorComponent* const actor = CampfirePhysicsOf(*owner);
    if (!actor)
        owner->SetPosition(position);
    else if (actor->IsSimulatedDynamic())
        actor->SetLinearVelocity(position - actor->GetPosition());
    else if (actor->IsKinematic())
        actor->MoveToPosition(position);
    owner->RequestPose();
}

AnimationComponent* CampfireGameComponent::GetAnimationComponent() const
{
    return CampfireAnimationOf(GetOwner());
}

void CampfireGameComponent::DestroyCampfireActor()
{
    if (Object* const owner = GetOwner())
        DestroyAttachedObject(*owner);
}

ICampfireActorHolder* CampfireGameComponent::FindCampfireMoment(const Object& object)
{
    for (std::uint32_t index = 0; index < object.GetAttachmentCount(); ++index) {
        Component* const component = object.GetAttachment(index);
        // The type is compared before the cast, so only event components are tried; the first one
        // that is a holder wins.
        if (component && component->GetType() == ComponentTypes::Event) {
            if (auto* const moment = dynamic_cast<ICampfireActorHolder*>(component))
                return moment;
        }
    }
    return nullptr;
}

ICampfireActorHolder* CampfireGameComponent::GetCampfireMoment() const
{
    const Object* const object = m_momentObject.GetPtr();
    return object ? FindCampfireMoment(*object) : nullptr;
}

void CampfireGameComponent::SetCampfireMoment(ICampfireActorHolder* const moment)
{
    // The holder interface gives no way to its object here, so the cast goes across to Component.
    // A null moment, or one that is not a component with an owner, clears the link.
    const auto* const component = dynamic_cast<const Component*>(moment);
    const Object* const object = component ? component->GetOwner() : nullptr;
    m_momentObject = object ? object->GetHandle() : ObjectHandle();
}

bool CampfireGameComponent::GetActorStateBool(const std::int32_t state) const
{
    const Object* const owner = GetOwner();
    if (!owner)
        return false;
    const ModelComponent* const model = CampfireModelOf(*owner);
    const PhysXActorComponent* const actor = CampfirePhysicsOf(*owner);
    switch (state) {
    case 0:
        // Read alone, a missing model counts as not visible and a missing actor as not colliding.
        // State 2 below treats a missing part as passing, so an object with neither reads false,
        // false and true for states 0, 1 and 2.
        return model && model->IsVisible();
    case 1:
        return actor && actor->IsCollisionEnabled();
    case 2:
        return (!model || model->IsVisible()) && (!actor || actor->IsCollisionEnabled());
    case 3: {
        const MovementComponent* const movement = CampfireMovementOf(*owner);
        const PhysXScene* const scene = actor ? actor->GetScene() : (movement ? movement->GetScene() : nullptr);
        if (!scene)
            return false;
        // Without an actor the scene can only have come from the movement component, so movement
        // is not null here.
        const std::uint16_t group = actor ? actor->GetCollisionGroup() : movement->GetCollisionGroup();
        return scene->GetGroupCollisionFlag(group, SolidTestGroup);
    }
    default:
        return false;
    }
}

void CampfireGameComponent::SetActorStateBool(const std::int32_t state, const bool value)
{
    Object* const owner = GetOwner();
    if (!owner)
        return;
    PhysXActorComponent* const actor = CampfirePhysicsOf(*owner);
    switch (state) {
    case 0:
    case 1:
    case 2:
        CampfireActorStates::SetVisibleOrColliding(*owner, state, value);
        // State 1 changes collision alone and needs no new pose.
        if (state != 1)
            owner->RequestPose();
        return;
    case 3:
        if (!actor)
            return;
        if (value)
            ApplyCollisionGroup(*owner, GetCollisionGroup());
        else
            actor->SetCollisionGroup(NotSolidGroup);
        // Copied after the actor's group is set, so that both parts of the object end up in the
        // same group.
        if (MovementComponent* const movement = CampfireMovementOf(*owner))
            movement->SetCollisionGroup(actor->GetCollisionGroup());
        return;
    default:
        return;
    }
}

float CampfireGameComponent::GetActorStateFloat(const std::int32_t state) const
{
    const Object* const owner = GetOwner();
    if (!owner)
        return 0.0f;
    // The reading is absolute while the setter adds the moment's angle: under a moment turned by
    // 90 degrees, setting 0 reads back as about 90.
    if (state == 0)
        return owner->GetRotation().GetRotationAngleZ() * CampfireActorStates::DegreesPerRadian;
    return CampfireActorStates::GetFlipbookFrame(*owner, state);
}

void CampfireGameComponent::SetActorStateFloat(const std::int32_t state, const float value)
{
    Object* const owner = GetOwner();
    if (!owner || !std::isfinite(value))
        return;
    if (state == 0) {
        owner->SetRotation(Quaternion::CreateFromRotationZ(CampfireActorStates::ToFacingAngle(GetCampfireMoment(), value)));
        owner->RequestPose();
    } else {
        CampfireActorStates::SetFlipbookFrame(*owner, state, value);
    }
}

void CampfireGameComponent::OnCampfireActorEvent(const std::int32_t event)
{
    // The moment is looked up at the time of the event, so an object whose moment is already gone
    // ignores it.
    if (event != 1)
        return;
    if (ICampfireActorHolder* const moment = GetCampfireMoment())
        moment->ReleaseActor(*this);
}

} // namespace Kestrum
