/*
 * Replicates an object's position and rotation from the server and manages the network ids of its
 * variable set and sub-objects. On the authority, Tick copies the owner's transform into two
 * caches and ticks the variable set they are registered with. Elsewhere HandleEvent answers a
 * received value: a rotation is applied at once, a position is only flagged, and
 * ApplyServerPosition later turns it into a snap or a blend. Assigning ids leads to
 * OnNetworkIDsAssigned, which has the game component register its variables. The variable set
 * exists only when the services were set before construction, so calls on it check for null.
 */
#include "world/components/OnlineComponent.h"

#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "platform/net/NetworkIDMember.h"
#include "world/components/GameComponent.h"
#include "world/components/MovementComponent.h"

#include <cmath>

namespace Kestrum {

namespace {

// Not owned. The constructor asks it for a variable set once, so a component made while this is
// null stays without one.
OnlineServices* g_onlineServices = nullptr;

// Ticked by the component itself; the id comes later.
constexpr std::uint32_t SetTickedByOwner = 1;
constexpr std::uint16_t IdAssignedLater = 2069;

} // namespace

void SetOnlineServices(OnlineServices* const services)
{
    g_onlineServices = services;
}

OnlineServices* GetOnlineServices()
{
    return g_onlineServices;
}

// The start delay is a random share of the default interval, so that components made together do
// not all come due at the same moment.
OnlineComponent::OnlineComponent()
    : Component(ComponentTypes::Online, String("Unknown OnlineComponent"))
    , m_replicationDelay(DefaultReplicationInterval * GlobalRandom::UniformRandomFloat32())
{
    if (OnlineServices* const services = GetOnlineServices())
        m_variables = services->CreateReplicatedVariables(SetTickedByOwner, IdAssignedLater);
}

OnlineComponent::~OnlineComponent()
{
    // Each slot is emptied before its object is deleted, so nothing run by the deletion can find a
    // dying sub-object through the slot.
    for (Net::NetworkIDObject*& subObject : m_subObjects) {
        Net::NetworkIDObject* const deleted = subObject;
        subObject = nullptr;
        delete deleted;
    }
    delete m_variables;
}

// The constructor gives the clone its own variable set, so no ids or registrations are shared with
// the source. Sub-objects are not copied either, since their parents are components of the
// source's owner; RebindReplicatedComponents makes them for the new owner.
Component* OnlineComponent::Clone() const
{
    OnlineComponent* const clone = new (MemoryBudgets::Network) OnlineComponent();
    clone->m_orientationCache = m_orientationCache;
    clone->m_positionCache = m_positionCache;
    clone->m_blendStart = m_blendStart;
    clone->m_blendTarget = m_blendTarget;
    clone->m_blendTime = m_blendTime;
    clone->m_applyOrientation = m_applyOrientation;
    clone->m_applyPosition = m_applyPosition;
    clone->m_smoothing = m_smoothing;
    clone->m_positionPending.store(IsPositionPending(), std::memory_order_release);
    clone->m_sendPosition = m_sendPosition;
    clone->m_sendOrientation = m_sendOrientation;
    clone->m_restoreOrientation = m_restoreOrientation;
    clone->m_storedOrientation = m_storedOrientation;
    clone->m_snapOnTeleport = m_snapOnTeleport;
    clone->m_replicationInterval = m_replicationInterval;
    // A new delay is drawn instead of copying the source's, which keeps clones from sending in
    // step. Without a positive interval, the delay drawn by the constructor stands.
    if (m_replicationInterval > 0.0f)
        clone->m_replicationDelay = GlobalRandom::UniformRandomFloat32() * m_replicationInterval;
    return clone;
}

HString OnlineComponent::GetTypeName() const
{
    static const HString typeName("OnlineComponent");
    const Object* const owner = GetOwner();
    const Component* const game = owner ? owner->GetGameComponent() : nullptr;
    return game ? game->GetTypeName() : typeName;
}

HString OnlineComponent::GetPositionVariableName()
{
    static const HString name("PositionCache");
    return name;
}

HString OnlineComponent::GetOrientationVariableName()
{
    static const HString name("OrientationCache");
    return name;
}

// Without services no machine is the authority: Tick then does nothing and ApplyServerPosition
// treats this machine as a receiver.
bool OnlineComponent::IsAuthority() const
{
    const OnlineServices* const services = GetOnlineServices();
    return services && services->IsServer();
}

// A period of 0.5 with a draw of 0.4 gives a delay of 0.2; a period of FloatEpsilon or less gives
// none.
float OnlineComponent::DelayFor(const float period)
{
    return period > FloatEpsilon ? period * GlobalRandom::UniformRandomFloat32() : 0.0f;
}

void OnlineComponent::HandleEvent(const HString name)
{
    if (name == GetPositionVariableName()) {
        if (m_applyPosition) {
            // The release order makes the position cache, written before the flag, visible to a
            // reader that loads the flag with acquire order.
            m_positionPending.store(true, std::memory_order_release);
            m_positionReceived = true;
        }
    } else if (name == GetOrientationVariableName() && m_applyOrientation) {
        // No authority sends a rotation that is not finite or has no length: the object keeps the last good one.
        Quaternion received = m_orientationCache;
        const bool finite = std::isfinite(received.w) && std::isfinite(received.x) && std::isfinite(received.y) &&
                            std::isfinite(received.z);
        Object* const owner = GetOwner();
        // Normalize works on the local copy, so the cache keeps the value as received, and it runs
        // only on finite numbers. Its result is tested as well because a quaternion of all zeros
        // is finite but has no direction.
        if (owner && finite && received.Normalize())
            owner->SetRotation(received);
    }
}

void OnlineComponent::Tick(const float seconds)
{
    if (!IsAuthority())
        return;
    if (Object* const owner = GetOwner()) {
        if (m_sendPosition)
            m_positionCache = owner->GetPosition();
        if (m_sendOrientation)
            m_orientationCache = owner->GetRotation();
    }
    // Comes after the caches are filled, so the set works with this tick's transform and not the
    // one before.
    if (m_variables)
        m_variables->Tick(seconds);
}

// Takes the same path as a replicated arrival. The cache must be written first, because
// HandleEvent only raises the pending flag; with m_applyPosition off the cache changes but the
// object is never moved to it.
void OnlineComponent::SetServerPosition(const Vector3D& position)
{
    m_positionCache = position;
    HandleEvent(GetPositionVariableName());
}

// The rotation is captured at the moment of turning this on, for Reset to bring back. Turned on
// without an owner, the flag is set but the stored rotation stays as it was.
void OnlineComponent::SetRestoreOrientation(const bool restore)
{
    m_restoreOrientation = restore;
    if (const Object* const owner = GetOwner(); owner && restore)
        m_storedOrientation = owner->GetRotation();
}

void OnlineComponent::Reset()
{
    Object* const owner = GetOwner();
    if (owner && m_restoreOrientation)
        owner->SetRotation(m_storedOrientation);
}

void OnlineComponent::Teleported()
{
    // A blend time at its end stops a running blend, which would otherwise drag the object back
    // along its old path. The armed snap then applies to the next pending position only.
    m_blendTime = BlendSeconds;
    if (m_snapOnTeleport)
        m_snapArmed = true;
}

// Works in two stages on machines that are not the authority: a pending position is taken up as a
// snap or as the start of a blend, then a running blend advances by seconds. A new position
// arriving in mid-blend restarts it from where the object stands now.
void OnlineComponent::ApplyServerPosition(const float seconds, const std::uint32_t moveArgument)
{
    Object* const owner = GetOwner();
    if (IsAuthority() || owner == nullptr)
        return;
    if (IsPositionPending()) {
        m_blendStart = owner->GetPosition();
        m_blendTarget = m_positionCache;
        const Vector3D jump = m_blendTarget - m_blendStart;
        const bool snap = m_snapArmed;
        m_snapArmed = false;
        // Blending needs smoothing on, no armed snap and a jump of at most SnapDistance; a jump of
        // exactly that length still blends. The zeroed time lets the code below take the blend's
        // first step in this same call.
        if (!snap && jump.LengthSquared() <= SnapDistance * SnapDistance && m_smoothing) {
            m_blendTime = 0.0f;
        } else {
            owner->SetPosition(m_blendTarget);
            // A blend still running would pull the object back toward where it was.
            m_blendTime = BlendSeconds;
        }
        ClearPositionPending();
    }
    // The negated comparison also stops a blend time that is not a number.
    if (!(m_blendTime < BlendSeconds) || !m_smoothing)
        return;
    // Clamped so that a long frame ends the blend at a factor of exactly 1, on the target, and not
    // beyond it.
    m_blendTime = m_blendTime + seconds < BlendSeconds ? m_blendTime + seconds : BlendSeconds;
    const Vector3D position = Vector3D::Lerp(m_blendStart, m_blendTarget, m_blendTime / BlendSeconds);
    // Measured from where the object really is, not from the last blend point, so distance lost
    // when Move was held up is made good by later steps.
    const Vector3D step = position - owner->GetPosition();
    if (step.IsZero(FloatEpsilon))
        return;
    auto* const movement = static_cast<MovementComponent*>(owner->GetMovementComponent());
    // While the blend runs, the movement component carries the object. The last step sets the
    // position outright, so the object ends on the target even when Move could not get it there.
    if (movement && m_blendTime < BlendSeconds)
        movement->Move(step, moveArgument, false);
    else
        owner->SetPosition(position);
}

// Static ids are given out on every machine that calls this, fresh ones for sub-objects only on
// the authority. With fresh ids, other machines do not reach OnNetworkIDsAssigned here;
// SetNetworkIDs or SetReplicationId brings them to it.
void OnlineComponent::AssignNetworkIDs(const bool staticIds)
{
    if (m_variables)
        m_variables->AssignRuntimeId(staticIds);
    if (staticIds) {
        for (Net::NetworkIDObject* const subObject : m_subObjects) {
            if (subObject)
                AssignStaticNetworkID(*subObject);
        }
        OnNetworkIDsAssigned();
    } else if (IsAuthority()) {
        for (Net::NetworkIDObject* const subObject : m_subObjects) {
            // Registered with the manager when made, a sub-object has its fresh id already.
            if (subObject && subObject->GetNetworkID() == Net::UnassignedNetworkID && GetOnlineServices())
                subObject->SetNetworkIDManager(GetOnlineServices()->GetNetworkIDManager());
        }
        OnNetworkIDsAssigned();
    }
}

// The variable set and every filled slot receive the same id, whereas SetReplicationId gives it to
// the variable set alone.
void OnlineComponent::SetNetworkIDs(const std::uint16_t id)
{
    if (m_variables)
        m_variables->SetId(id);
    for (Net::NetworkIDObject* const subObject : m_subObjects) {
        if (subObject)
            SetNetworkID(*subObject, id);
    }
    OnNetworkIDsAssigned();
}

std::uint16_t OnlineComponent::GetReplicationId() const
{
    return m_variables ? m_variables->GetId() : NoNetworkObjectId;
}

void OnlineComponent::SetReplicationId(const std::uint16_t id)
{
    if (m_variables)
        m_variables->SetId(id);
    OnNetworkIDsAssigned();
}

// A filled slot is refused, not replaced, so the existing sub-object and its id survive; false
// means nothing was made.
bool OnlineComponent::SetNetworkObject(const std::int32_t index, void* const parent)
{
    if (!IsSlotIndex(index) || m_subObjects[index] != nullptr)
        return false;
    Net::NetworkIDObject* const subObject = new (MemoryBudgets::Network) Net::NetworkIDObject();
    if (OnlineServices* const services = GetOnlineServices())
        subObject->SetNetworkIDManager(services->GetNetworkIDManager());
    // FindComponentPlace later compares this untyped pointer with the address of a Component, so a
    // parent that should survive rebinding must be passed as a Component pointer, not as one to
    // another base.
    subObject->SetParent(parent);
    m_subObjects[index] = subObject;
    return true;
}

namespace {

// Where a component stands on its object: its typed slot, or its occurrence among the further components of
// its type. False when the object does not hold it.
bool FindComponentPlace(const Object& object, const void* const component, std::int32_t& slot,
                        std::int32_t& type, std::uint32_t& occurrence)
{
    for (std::uint32_t index = 0; index < Object::TypedSlotCount; ++index) {
        const Component* const held = object.GetComponentByType(static_cast<std::int32_t>(index));
        if (held && static_cast<const void*>(held) == component) {
            slot = static_cast<std::int32_t>(index);
            return true;
        }
    }
    slot = -1;
    for (std::uint32_t index = 0; index < object.GetAttachmentCount(); ++index) {
        const Component* const further = object.GetAttachment(index);
        if (static_cast<const void*>(further) != component)
            continue;
        type = further->GetType();
        occurrence = 0;
        // With further components of types 7, 9, 7, 7, the one at index 3 gets type 7 and
        // occurrence 2, as two of its type stand before it.
        for (std::uint32_t earlier = 0; earlier < index; ++earlier)
            occurrence += object.GetAttachment(earlier)->GetType() == type ? 1u : 0u;
        return true;
    }
    return false;
}

// The reverse of FindComponentPlace, run on another object; null when that object has no component
// in the same place.
Component* FindComponentAtPlace(const Object& object, const std::int32_t slot, const std::int32_t type,
                                std::uint32_t occurrence)
{
    if (slot >= 0)
        return object.GetComponentByType(slot);
    for (std::uint32_t index = 0; index < object.GetAttachmentCount(); ++index) {
        Component* const further = object.GetAttachment(index);
        // The type is tested first, so only components of that type use up the count. For type 7
        // and occurrence 2 among types 7, 9, 7, 7, the count falls to 1 at index 0 and to 0 at
        // index 2, and index 3 is returned.
        if (further->GetType() == type && occurrence-- == 0)
            return further;
    }
    return nullptr;
}

} // namespace

// Parents cannot be copied as pointers, since they belong to the source's owner, so each is turned
// into a place there and looked up again on the new owner. The new owner's components must
// therefore be attached already, in the same order within each type. Slots without a counterpart,
// or already filled here, are left alone.
void OnlineComponent::RebindReplicatedComponents(const Component& sourceOnlineComponent, Object& owner)
{
    const auto* const source = dynamic_cast<const OnlineComponent*>(&sourceOnlineComponent);
    const Object* const sourceOwner = source ? source->GetOwner() : nullptr;
    if (!sourceOwner)
        return;
    for (std::int32_t index = 0; index < SubObjectCount; ++index) {
        const Net::NetworkIDObject* const subObject = source->m_subObjects[index];
        std::int32_t slot = -1;
        std::int32_t type = -1;
        std::uint32_t occurrence = 0;
        if (!subObject || !FindComponentPlace(*sourceOwner, subObject->GetParent(), slot, type, occurrence))
            continue;
        Component* const own = FindComponentAtPlace(owner, slot, type, occurrence);
        // SetNetworkObject sets the parent without a type, so it is set again with the source's
        // parent type.
        if (own && SetNetworkObject(index, own))
            m_subObjects[index]->SetParent(static_cast<void*>(own), subObject->GetParentType());
    }
}

Net::NetworkIDObject* OnlineComponent::GetNetworkObject(const std::int32_t index) const
{
    return IsSlotIndex(index) ? m_subObjects[index] : nullptr;
}

void OnlineComponent::SetNetworkObjectID(const std::int32_t index, const std::uint64_t id)
{
    if (IsSlotIndex(index) && m_subObjects[index] != nullptr)
        SetNetworkID(*m_subObjects[index], id);
}

bool OnlineComponent::IsSubObjectSlotUsed(const std::int32_t index) const
{
    return IsSlotIndex(index) && m_subObjects[index] != nullptr;
}

void OnlineComponent::SendFullState()
{
    if (m_variables)
        m_variables->SendAll();
}

bool OnlineComponent::ForceSend(const HString name)
{
    return m_variables && m_variables->ForceSend(name);
}

// The registered variable is the cache itself, the field Tick fills on the authority and
// HandleEvent reads on arrival. Rotation is registered as not sequenced, position as sequenced.
void OnlineComponent::RegisterOrientation(const Quaternion& initial, const ReplicationExclusionList* exclusions)
{
    m_orientationCache = initial;
    RegisterVariableKind5(&m_orientationCache, this, GetOrientationVariableName(), false, exclusions);
}

void OnlineComponent::RegisterPosition(const Vector3D& initial, const bool smoothing,
                                       const ReplicationExclusionList* exclusions)
{
    m_positionCache = initial;
    // Both ends of the blend start at the initial position, so no blend can begin from an unset
    // point.
    m_blendStart = initial;
    m_blendTarget = initial;
    m_smoothing = smoothing;
    RegisterVariableKind6(&m_positionCache, this, GetPositionVariableName(), true, exclusions);
}

// An interval of 0.2 with a draw of 0.5 gives a delay of 0.1. A value of FloatEpsilon or less
// stores -1 and keeps the old delay; Clone tests for a positive interval before drawing from it.
void OnlineComponent::SetReplicationInterval(const float seconds)
{
    if (seconds > FloatEpsilon) {
        m_replicationInterval = seconds;
        m_replicationDelay = seconds * GlobalRandom::UniformRandomFloat32();
    } else {
        m_replicationInterval = -1.0f;
    }
}

void OnlineComponent::OnNetworkIDsAssigned()
{
    Object* const owner = GetOwner();
    auto* const game = owner ? static_cast<GameComponent*>(owner->GetGameComponent()) : nullptr;
    if (game == nullptr)
        return;
    // Must come before the registration below, because the register functions without a period of
    // their own pass on this interval and its delay.
    SetReplicationInterval(game->GetReplicationInterval());
    game->RegisterReplicatedVariables();
}

// Defines a register function that uses the component's shared interval and delay, so variables
// registered through it come due together. Without a variable set the call does nothing.
#define KESTRUM_ONLINE_REGISTER(Function, Type, Add)                                                             \
    void OnlineComponent::Function(Type* variable, Component* owner, HString name, bool sequenced,               \
                                   const ReplicationExclusionList* exclusions)                                   \
    {                                                                                                             \
        if (m_variables)                                                                                          \
            m_variables->Add(variable, owner, name, m_replicationInterval, m_replicationDelay, sequenced,        \
                             exclusions);                                                                         \
    }
// Defines one that takes the variable's own period and draws a separate delay for it, independent
// of the component's interval.
#define KESTRUM_ONLINE_REGISTER_WITH_PERIOD(Function, Type, Add)                                                 \
    void OnlineComponent::Function(Type* variable, float period, Component* owner, HString name, bool sequenced, \
                                   const ReplicationExclusionList* exclusions)                                   \
    {                                                                                                             \
        if (m_variables)                                                                                          \
            m_variables->Add(variable, owner, name, period, DelayFor(period), sequenced, exclusions);            \
    }

// The plain name does not mean the same for every kind: RegisterVariableKind0 takes a period,
// while the other plain names use the component's interval. Kinds 4 and 7 share a C++ type but go
// to different Add functions, so they are not interchangeable.
KESTRUM_ONLINE_REGISTER(RegisterVariableKind0WithInterval, bool, AddBool)
KESTRUM_ONLINE_REGISTER_WITH_PERIOD(RegisterVariableKind0, bool, AddBool)
KESTRUM_ONLINE_REGISTER(RegisterVariableKind1, float, AddKind1)
KESTRUM_ONLINE_REGISTER_WITH_PERIOD(RegisterVariableKind1WithPeriod, float, AddKind1)
KESTRUM_ONLINE_REGISTER(RegisterVariableKind2, std::uint32_t, AddKind2)
KESTRUM_ONLINE_REGISTER_WITH_PERIOD(RegisterVariableKind2WithPeriod, std::uint32_t, AddKind2)
KESTRUM_ONLINE_REGISTER(RegisterVariableKind4, std::int32_t, AddKind4)
KESTRUM_ONLINE_REGISTER(RegisterVariableKind5, Quaternion, AddKind5)
KESTRUM_ONLINE_REGISTER(RegisterVariableKind6, Vector3D, AddKind6)
KESTRUM_ONLINE_REGISTER_WITH_PERIOD(RegisterVariableKind6WithPeriod, Vector3D, AddKind6)
KESTRUM_ONLINE_REGISTER(RegisterVariableKind7, std::int32_t, AddKind7)
KESTRUM_ONLINE_REGISTER_WITH_PERIOD(RegisterVariableKind7WithPeriod, std::int32_t, AddKind7)

#undef KESTRUM_ONLINE_REGISTER
#undef KESTRUM_ONLINE_REGISTER_WITH_PERIOD

void OnlineComponent::SetMachineLeftOut(const Net::NetworkGuid machine, const bool leftOut)
{
    // An unassigned machine id is ignored, so it never enters the set's list.
    if (m_variables && machine.IsAssigned())
        m_variables->SetMachineLeftOut(machine, leftOut);
}

// Without a variable set no machine counts as left out.
bool OnlineComponent::IsMachineLeftOut(const Net::NetworkGuid machine) const
{
    return m_variables && m_variables->IsMachineLeftOut(machine);
}

} // namespace Kestrum
