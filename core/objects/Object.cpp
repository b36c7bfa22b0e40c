/*
 * Holds an object's components, picks the one that answers for its transform, and gathers render,
 * settings and animation work from the rest. Components enter through typed slots or the further
 * list; each attach or slot removal recomputes the tick flag and the type mask, and a change is
 * reported to the owner once the object is in the scene. Behaviour is reached by asking a
 * component for a role, and one without it is passed over. Static members shared by the objects
 * keep an age-ordered list and live counts. Once deletion is pending, the tick flag and mask are
 * no longer recomputed.
 */
#include "core/objects/Object.h"

#include "core/containers/SafeDelete.h"
#include "core/objects/ComponentRoles.h"
#include "core/objects/IObjectOwner.h"
#include "core/objects/ObjectName.h"
#include "core/settings/IniFile.h"
#include "core/settings/NamedIniRegistry.h"

namespace Kestrum {

namespace {

// The order in which the visibility pass and the tick list look at an object's typed slots; the
// animation slot comes last, after the further components.
constexpr std::int32_t VisitOrderBeforeFurther[] = {
    ComponentTypes::Attachment, ComponentTypes::Game,     ComponentTypes::Light,
    ComponentTypes::Model,      ComponentTypes::Movement, ComponentTypes::Online,
    ComponentTypes::Particle,   ComponentTypes::PhysXActor,
};

// The render queries and SetHidden walk these slots and no others, so a drawable in the further
// list is not gathered.
constexpr std::int32_t DrawableSlots[] = {ComponentTypes::Light, ComponentTypes::Model, ComponentTypes::Particle};

// Indexed by ObjectType, so the order must follow that enum.
const char* const ObjectTypeNames[ObjectType_Count] = {
    "Unknown", "Player", "Robot", "RobotCorpse", "Pickup", "Projectile", "WorldGeometry", "DamageableGeometry",
    "DynamicWorldGeometry",
};

bool IsKnownObjectType(ObjectType type)
{
    return type >= 0 && type < ObjectType_Count;
}

// The roles are separate bases beside Component, not derived from it, so only a dynamic_cast can
// cross from one to the other. Null means either no component or one that does not play the role.
template <typename Role>
Role* GetRole(Component* component)
{
    return component ? dynamic_cast<Role*>(component) : nullptr;
}

} // namespace

Object* Object::s_oldest = nullptr;
Object* Object::s_newest = nullptr;
std::uint32_t Object::s_liveObjectCount = 0;
std::uint32_t Object::s_typeCounts[ObjectType_Count] = {};
Object::AnimationComponentFactory Object::s_animationFactory = nullptr;

Object::Object(bool notListed)
    : m_flags(notListed ? FlagNew | FlagNotListed : FlagNew)
    , m_name("<unnamed object>")
    , m_path("<unknown path>")
    , m_shortName("<unnamed object>")
{
    // The destructor lowers the entry m_type names at that time, so a type may change only through
    // SetObjectType, which moves the count along.
    ++s_typeCounts[m_type];
    ++s_liveObjectCount;
    if (!notListed)
        LinkAsNewest();
}

Object::~Object()
{
    --s_typeCounts[m_type];
    --s_liveObjectCount;
    // The components go while the object is still linked in the age list and its other members are
    // intact.
    for (Component*& component : m_slots)
        SafeDelete(component);
    SafeDeleteVector(m_furtherComponents);
    if (!IsNotListed())
        Unlink();
}

// Appends to the doubly linked age list. With A alone in it, both ends are A; adding B sets A's
// newer link and s_newest to B, while s_oldest stays A.
void Object::LinkAsNewest()
{
    m_older = s_newest;
    m_newer = nullptr;
    if (s_newest)
        s_newest->m_newer = this;
    else
        s_oldest = this;
    s_newest = this;
}

// Joins the two neighbours, or moves an end of the list where a neighbour is absent. Taking B out
// of A, B, C links A and C to each other; taking out A makes B the oldest.
void Object::Unlink()
{
    if (m_older)
        m_older->m_newer = m_newer;
    else
        s_oldest = m_newer;
    if (m_newer)
        m_newer->m_older = m_older;
    else
        s_newest = m_older;
    m_older = nullptr;
    m_newer = nullptr;
}

void Object::Deactivate()
{
    if (IDeactivatable* const game = GetRole<IDeactivatable>(GetGameComponent()))
        game->Deactivate();
}

std::uint32_t Object::GetObjectTypeCount(ObjectType type)
{
    return IsKnownObjectType(type) ? s_typeCounts[type] : 0;
}

const char* Object::GetObjectTypeName(ObjectType type)
{
    return IsKnownObjectType(type) ? ObjectTypeNames[type] : ObjectTypeNames[ObjectType_Unknown];
}

bool Object::SetObjectType(ObjectType type)
{
    if (!IsKnownObjectType(type))
        return false;
    // Setting the type the object already has lowers and raises the same entry, so the counts
    // still balance.
    --s_typeCounts[m_type];
    ++s_typeCounts[type];
    m_type = type;
    return true;
}

void Object::SetName(const String& name)
{
    // The path and the short name are derived from the full name, so the three are replaced
    // together.
    m_name = name;
    m_path = GetTextBeforeLastDot(name);
    m_shortName = GetTextAfterLastDot(name);
}

void Object::SetFlag(Flag flag, bool on)
{
    if (on)
        m_flags |= flag;
    else
        m_flags.And(~flag);
}

void Object::InheritFlagsFrom(const Object& templateObject)
{
    // Only adds flags: a bit outside CloneInheritedFlags is ignored, and one the template lacks is
    // not cleared here.
    m_flags |= templateObject.GetFlags() & CloneInheritedFlags;
}

void Object::PrepareAttachedComponent(Component* component)
{
    if (!component)
        return;
    component->SetOwner(this);
}

void Object::AttachToSlot(std::int32_t slot, Component* component)
{
    // The owner is set first, because RefreshFlags below calls the component's NeedsTick, which
    // should find it attached.
    PrepareAttachedComponent(component);
    m_slots[slot] = component;
    // DestroyObject marks the object before shutting its components down, so one that arrives
    // after that pass would miss it and is shut down here instead.
    if (component && IsPendingDeletion() && !component->IsShuttingDown())
        component->BeginShutdown();
    RefreshFlags();
    RefreshComponentTypeMask();
}

void Object::SetModelComponent(Component* component, bool destroyOld)
{
    // Setting the component that is already there must not destroy it, hence the comparison. A
    // null component with destroyOld simply empties the slot.
    if (destroyOld && m_slots[ComponentTypes::Model] && m_slots[ComponentTypes::Model] != component) {
        Component* const old = m_slots[ComponentTypes::Model];
        // Emptied before the hand-over, since without an owner the component is deleted inside
        // that call and the slot would point at freed memory.
        m_slots[ComponentTypes::Model] = nullptr;
        HandToOwnerForDeletion(old);
    }
    AttachToSlot(ComponentTypes::Model, component);
}

void Object::SetMovementComponent(Component* component)
{
    // The driver learns its object's handle before it is attached, so it already has it when the
    // refresh steps query it.
    if (IObjectTransformDriver* const movement = GetRole<IObjectTransformDriver>(component))
        movement->SetOwnerHandle(GetHandle());
    AttachToSlot(ComponentTypes::Movement, component);
}

void Object::SetPhysXActorComponent(Component* component)
{
    if (IObjectTransformDriver* const actor = GetRole<IObjectTransformDriver>(component))
        actor->SetOwnerHandle(GetHandle());
    AttachToSlot(ComponentTypes::PhysXActor, component);
}

void Object::AddComponent(Component* component)
{
    // Null is turned away here, which lets every loop over the further list use its entries
    // without a test.
    if (!component)
        return;
    PrepareAttachedComponent(component);
    m_furtherComponents.PushBack(component);
    if (IsPendingDeletion() && !component->IsShuttingDown())
        component->BeginShutdown();
    RefreshFlags();
    RefreshComponentTypeMask();
}

void Object::RemoveFromSlot(std::int32_t slot)
{
    Component* const component = m_slots[slot];
    if (!component)
        return;
    // The slot is cleared before the refreshes below, so neither the tick flag nor the mask still
    // counts the departing component.
    m_slots[slot] = nullptr;
    HandToOwnerForDeletion(component);
    RefreshFlags();
    RefreshComponentTypeMask();
}

void Object::HandToOwnerForDeletion(Component* component)
{
    if (!component->IsShuttingDown())
        component->BeginShutdown();
    if (m_owner) {
        // The owner delays the deletion to the end of the frame, so a component collected for this
        // frame's ticks stays valid until then.
        m_owner->DestroyComponentLater(component);
        return;
    }
    // Without a scene nothing else can reach the component, so it goes at once.
    delete component;
}

Component* Object::GetComponentByType(std::int32_t type) const
{
    // Types 0 to 8 index a slot directly; any other, such as 16 (Spawn), is searched for in the
    // further list.
    if (type >= 0 && type < std::int32_t(TypedSlotCount))
        return m_slots[type];
    return FindFurtherComponent(type);
}

Component* Object::FindFurtherComponent(std::int32_t type) const
{
    // With several components of one type, the one added first is returned.
    for (Component* const component : m_furtherComponents) {
        if (component->GetType() == type)
            return component;
    }
    return nullptr;
}

bool Object::HasComponentType(std::int32_t type) const
{
    // Answers from the mask without touching a component. The range test keeps the shift defined;
    // type 19 tests bit 0x80000.
    return type >= 0 && type < 32 && (m_componentTypeMask & (1u << type)) != 0;
}

Component* Object::GetAttachment(std::uint32_t index) const
{
    // The index counts through the further components in the order they were added; it has nothing
    // to do with the attachment slot.
    return index < m_furtherComponents.GetSize() ? m_furtherComponents[index] : nullptr;
}

const IObjectAttachment* Object::GetActiveAttachment() const
{
    const IObjectAttachment* const attachment = GetRole<IObjectAttachment>(GetAttachmentComponent());
    // A component that is present but not attached counts as absent, so the transform falls
    // through to the next source.
    return attachment && attachment->IsAttached() ? attachment : nullptr;
}

// The first source that applies wins: active attachment, physics actor, movement, then the
// object's own m_position. SetPosition follows the same order, so a value written is sent to the
// source that the next read asks.
Vector3D Object::GetPosition() const
{
    if (const IObjectAttachment* const attachment = GetActiveAttachment())
        return attachment->GetAttachedPosition();
    if (const IObjectTransformDriver* const actor = GetRole<IObjectTransformDriver>(GetPhysXActorComponent()))
        return actor->GetObjectPosition();
    if (const IObjectTransformDriver* const movement = GetRole<IObjectTransformDriver>(GetMovementComponent()))
        return movement->GetObjectPosition();
    return m_position;
}

void Object::SetPosition(const Vector3D& position)
{
    // The parent decides the position while attached, so the new one is dropped rather than kept
    // for later.
    if (GetActiveAttachment())
        return;
    if (IObjectTransformDriver* const actor = GetRole<IObjectTransformDriver>(GetPhysXActorComponent())) {
        actor->SetObjectPosition(position);
        return;
    }
    if (IObjectTransformDriver* const movement = GetRole<IObjectTransformDriver>(GetMovementComponent())) {
        movement->SetObjectPosition(position);
        return;
    }
    // Reached only without a driver. While a driver is present, m_position keeps its earlier value
    // and is not a copy of the driver's position.
    m_position = position;
}

Quaternion Object::GetRotation() const
{
    if (const IObjectAttachment* const attachment = GetActiveAttachment())
        return attachment->GetAttachedRotation();
    // Unlike the position, the rotation skips the movement component: an object with movement but
    // no actor turns by its own m_rotation.
    if (const IObjectTransformDriver* const actor = GetRole<IObjectTransformDriver>(GetPhysXActorComponent()))
        return actor->GetObjectRotation();
    return m_rotation;
}

void Object::SetRotation(const Quaternion& rotation)
{
    if (GetActiveAttachment())
        return;
    if (IObjectTransformDriver* const actor = GetRole<IObjectTransformDriver>(GetPhysXActorComponent())) {
        actor->SetObjectRotation(rotation);
        return;
    }
    m_rotation = rotation;
}

Vector3D Object::GetVelocity() const
{
    // Only a physics actor is asked; neither a movement component nor an attachment contributes a
    // velocity.
    if (const IObjectTransformDriver* const actor = GetRole<IObjectTransformDriver>(GetPhysXActorComponent()))
        return actor->GetObjectVelocity();
    return Vector3D();
}

Matrix4D Object::GetWorldTransform(const Object* object)
{
    if (!object)
        return Matrix4D::Identity;
    return Matrix4D::CreateFromRotationAndTranslation(object->GetRotation(), object->GetPosition()) *
           Matrix4D(object->m_localMatrix);
}

bool Object::SetWorldTransform(const Matrix4D& transform, Object* const object)
{
    if (!object)
        return false;
    Matrix3x3 scale;
    Matrix3x3 rotation;
    Vector3D translation;
    Quaternion turn;
    // Both conversions run before anything is written, so a matrix that cannot be split leaves the
    // object as it was.
    if (!Matrix4D::Decompose(transform, scale, rotation, translation) ||
        !Quaternion::CreateFromMatrix3x3(turn, rotation))
        return false;
    // The scale part goes to the local matrix, which GetWorldTransform multiplies back in. While
    // an attachment is active the two calls below do nothing, so only this part takes effect.
    object->SetLocalMatrix(scale);
    object->SetRotation(turn);
    object->SetPosition(translation);
    return true;
}

template <typename Function>
void Object::ForEachComponent(Function&& function) const
{
    // Empty slots are normal and skipped. The function must not add or remove components, because
    // both containers are being walked.
    for (Component* const component : m_slots) {
        if (component)
            function(component);
    }
    for (Component* const component : m_furtherComponents)
        function(component);
}

void Object::BeginShutdown()
{
    // Components already shutting down are called again, so an override has to bear a repeated
    // call.
    ForEachComponent([](Component* component) { component->BeginShutdown(); });
}

void Object::OnPostLoad()
{
    ForEachComponent([](Component* component) {
        // The test lets this pass be repeated after more components were attached: only the new
        // ones are loaded.
        if (!component->IsPostLoaded())
            component->OnPostLoad();
    });
}

void Object::CloneComponentsFrom(const Object& other)
{
    for (std::uint32_t slot = 0; slot < TypedSlotCount; ++slot) {
        if (!other.m_slots[slot])
            continue;
        // A null clone, which is the base class's answer, means the component is not carried over;
        // the copy simply lacks it.
        if (Component* const clone = other.m_slots[slot]->Clone())
            AttachToSlot(std::int32_t(slot), clone);
    }
    for (Component* const component : other.m_furtherComponents) {
        if (Component* const clone = component->Clone())
            AddComponent(clone);
    }
    // Has to come last: the replicated entries are pointed at this object's own components, which
    // exist only after both loops.
    Component* const sourceOnline = other.GetOnlineComponent();
    if (IReplicatedComponentList* const online = GetRole<IReplicatedComponentList>(GetOnlineComponent());
        online && sourceOnline)
        online->RebindReplicatedComponents(*sourceOnline, *this);
}

bool Object::AnyComponentNeedsTick() const
{
    bool needsTick = false;
    // Once one component has said yes, the short circuit spares the others the NeedsTick call,
    // though the walk goes on.
    ForEachComponent([&needsTick](Component* component) { needsTick = needsTick || component->NeedsTick(); });
    return needsTick;
}

void Object::RefreshFlags()
{
    if (IsPendingDeletion())
        return;
    const bool needsTick = AnyComponentNeedsTick();
    const std::int32_t oldFlags = m_flags.Get();
    // Nothing is written or reported unless the answer flipped, so callers may refresh as often as
    // they like.
    if (((oldFlags & FlagHasTickingComponent) != 0) == needsTick)
        return;
    SetFlag(FlagHasTickingComponent, needsTick);
    const std::int32_t newFlags = m_flags.Get();
    // Sent after the flag is stored, so an owner that reads the object back sees the new state.
    if (m_owner && IsInScene())
        m_owner->OnObjectFlagsChanged(*this, oldFlags, newFlags);
}

void Object::RefreshComponentTypeMask()
{
    if (IsPendingDeletion())
        return;
    // Rebuilt from nothing rather than edited, because two components may share a type and
    // removing one must not clear the other's bit. A model (4) and a lifetime (11) give 0x10 |
    // 0x800 = 0x810.
    std::uint32_t mask = 0;
    ForEachComponent([&mask](Component* component) {
        const std::int32_t type = component->GetType();
        if (type >= 0 && type < 32)
            mask |= 1u << type;
    });
    const std::uint32_t oldMask = m_componentTypeMask;
    if (mask == oldMask)
        return;
    m_componentTypeMask = mask;
    if (m_owner && IsInScene())
        m_owner->OnObjectComponentMaskChanged(*this, oldMask, mask);
}

std::int32_t Object::VisitActiveComponents(ComponentVisitor visitor, void* userData, bool& needsPose)
{
    // One call clears the request and yields the flags it is tested in, so a request counts for a
    // single visit.
    needsPose = (m_flags.And(~FlagPoseRequested) & FlagPoseRequested) != 0;
    std::int32_t calls = 0;
    // Tells whether the component was active; the slot loop lets only active ones influence
    // needsPose. The visitor must leave the component alive and the further list unchanged, as
    // both are used after it returns.
    const auto visit = [&](Component* component) {
        if (!component || !component->NeedsTick())
            return false;
        visitor(userData, component);
        ++calls;
        return true;
    };
    const auto poseSourceNeedsPose = [](Component* component) {
        const IObjectPoseSource* const source = GetRole<IObjectPoseSource>(component);
        return source && source->NeedsPose();
    };

    for (const std::int32_t slot : VisitOrderBeforeFurther) {
        Component* const component = m_slots[slot];
        if (!visit(component))
            continue;
        // An active attachment, light or movement component always calls for a pose. An active
        // model has no say, nor do the further components and the animation slot below.
        switch (slot) {
        case ComponentTypes::Attachment:
        case ComponentTypes::Light:
        case ComponentTypes::Movement:
            needsPose = true;
            break;
        case ComponentTypes::Game:
            // With a physics actor present the game component forces no pose; the actor's own case
            // decides, provided the actor is active.
            needsPose = needsPose || !GetPhysXActorComponent();
            break;
        case ComponentTypes::Online:
        case ComponentTypes::Particle:
        case ComponentTypes::PhysXActor:
            // These may be active without needing a pose, so they are asked through their role;
            // without the role the answer is no.
            needsPose = needsPose || poseSourceNeedsPose(component);
            break;
        default:
            break;
        }
    }
    for (Component* const component : m_furtherComponents)
        visit(component);
    visit(m_slots[ComponentTypes::Animation]);
    return calls;
}

std::int32_t Object::GetRenderRecordCount() const
{
    std::int32_t count = 0;
    for (const std::int32_t slot : DrawableSlots) {
        if (const IObjectDrawable* const drawable = GetRole<IObjectDrawable>(m_slots[slot]))
            count += drawable->GetRenderRecordCount();
    }
    return count;
}

bool Object::GetRenderBounds(AABB& bounds) const
{
    // Merged in a local, so the caller's bounds keep their value when no drawable supplies any.
    AABB merged = AABB::Empty;
    bool found = false;
    for (const std::int32_t slot : DrawableSlots) {
        const IObjectDrawable* const drawable = GetRole<IObjectDrawable>(m_slots[slot]);
        AABB part;
        if (drawable && drawable->GetRenderBounds(part)) {
            merged = AABB::Merge(merged, part);
            found = true;
        }
    }
    if (found)
        bounds = merged;
    return found;
}

bool Object::IsHidden() const
{
    for (const std::int32_t slot : DrawableSlots) {
        const IObjectDrawable* const drawable = GetRole<IObjectDrawable>(m_slots[slot]);
        // A single visible drawable makes the object visible. An object with no drawables at all
        // counts as hidden, even after SetHidden(false).
        if (drawable && !drawable->IsHidden())
            return false;
    }
    return true;
}

void Object::SetHidden(bool hidden)
{
    for (const std::int32_t slot : DrawableSlots) {
        if (IObjectDrawable* const drawable = GetRole<IObjectDrawable>(m_slots[slot]))
            drawable->SetHidden(hidden);
    }
}

bool Object::CreateAnimationComponent(const FilePath& network)
{
    if (!s_animationFactory)
        return false;
    Component* const animation = s_animationFactory();
    if (!animation)
        return false;
    // Attached before loading, so the component already has its owner while the network loads. On
    // failure it is removed again, leaving the slot empty.
    SetAnimationComponent(animation);
    IAnimationNetworkLoader* const loader = GetRole<IAnimationNetworkLoader>(animation);
    if (loader && loader->LoadNetwork(network)) {
        // The listeners hear of the component only once its network has loaded, so they never
        // receive one that is about to be removed below.
        OnAnimationComponentChanged();
        return true;
    }
    RemoveFromSlot(ComponentTypes::Animation);
    return false;
}

void Object::OnAnimationComponentChanged()
{
    // May be null; the listeners are then told so.
    Component* const animation = GetAnimationComponent();
    if (IAnimationChangeListener* const game = GetRole<IAnimationChangeListener>(GetGameComponent()))
        game->OnAnimationComponentChanged(animation);
    if (IAnimationChangeListener* const damage =
            GetRole<IAnimationChangeListener>(FindFurtherComponent(ComponentTypes::PhysXDamageCollision)))
        damage->OnAnimationComponentChanged(animation);
    // Cleared last, when both listeners have been told.
    SetAnimationChangePending(false);
}

void Object::BroadcastToComponents(HString name, std::int32_t value)
{
    const AnimationEvent event{name, value};
    // Of the typed slots only the game component hears a broadcast; the further components follow
    // in list order.
    if (Component* const game = GetGameComponent())
        game->OnAnimationEvent(event);
    for (Component* const component : m_furtherComponents)
        component->OnAnimationEvent(event);
}

bool Object::GetSettings(IniFile& out) const
{
    const NamedIniRegistry* const registry = NamedIniRegistry::GetInstance();
    const IObjectModelSettings* const model = GetRole<IObjectModelSettings>(m_slots[ComponentTypes::Model]);
    // Mesh settings are merged first and the content's second. Without a model component both keys
    // are default ones.
    const NamedIniKey keys[2] = {model ? model->GetMeshSettingsKey() : NamedIniKey(),
                                 model ? model->GetContentSettingsKey() : NamedIniKey()};
    IniFile merged;
    bool found = false;
    for (const NamedIniKey& key : keys) {
        if (const IniFile* const entry = registry ? registry->Find(key) : nullptr) {
            merged.Merge(*entry, true);
            found = true;
        }
    }
    // The output is assigned only when an entry was found; with no registry or no match it keeps
    // what the caller had in it.
    if (found)
        out = merged;
    return found;
}

} // namespace Kestrum
