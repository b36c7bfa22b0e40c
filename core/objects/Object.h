#pragma once

#include "core/threads/Atomic32.h"
#include "core/text/HString.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Matrix3x3.h"
#include "core/math/Matrix4D.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/objects/Component.h"
#include "core/objects/Handleable.h"
#include "core/objects/ObjectHandle.h"

#include <cstdint>

namespace Kestrum {

class IniFile;

class FilePath;
class IObjectAttachment;
class IObjectOwner;

enum ObjectType : std::int32_t {
    ObjectType_Unknown = 0,
    ObjectType_Player = 1,
    ObjectType_Robot = 2,
    ObjectType_RobotCorpse = 3,
    ObjectType_Pickup = 4,
    ObjectType_Projectile = 5,
    ObjectType_WorldGeometry = 6,
    ObjectType_DamageableGeometry = 7,
    ObjectType_DynamicWorldGeometry = 8,
    ObjectType_Count = 9,
};

// A thing placed in a level: a named, typed container of components with a transform, referred to by
// its handle. Listed objects form one global list in creation order. Objects are made, used and destroyed
// on the main thread; only the flag word may be changed from another thread, always by locked OR and AND.
class Object : public Handleable<Object> {
public:
    // Bits of the flag word.
    enum Flag : std::int32_t {
        // Not yet added to its scene.
        FlagNew = 0x1,
        FlagPendingDeletion = 0x2,
        // Some component answers yes to NeedsTick.
        FlagHasTickingComponent = 0x4,
        // Outside the spatial tree, always considered for drawing.
        FlagUnpartitioned = 0x8,
        FlagNetworkSetupPending = 0x10,
        FlagInView = 0x20,
        FlagRelevant = 0x40,
        FlagPoseRequested = 0x80,
        FlagAnimationChangePending = 0x100,
        FlagAlwaysDrawn = 0x200,
        // Made outside the global list.
        FlagNotListed = 0x400,
        FlagInSecondaryView = 0x800,
    };
    // The bits a clone takes over from its template.
    static constexpr std::int32_t CloneInheritedFlags =
        FlagHasTickingComponent | FlagNetworkSetupPending | FlagAnimationChangePending | FlagAlwaysDrawn |
        FlagInSecondaryView;
    static constexpr std::uint32_t TypedSlotCount = 9;

    using ComponentList = Vector<Component*, MemoryBudgets::Game>;
    // Called by VisitActiveComponents for each active component.
    using ComponentVisitor = void (*)(void* userData, Component* component);
    // Makes an empty animation component for CreateAnimationComponent.
    using AnimationComponentFactory = Component* (*)();

    // Flags FlagNew (plus FlagNotListed when not listed), type Unknown, identity transform, empty bounds.
    // A listed object becomes the newest of the global list.
    explicit Object(bool notListed = false);
    // Deletes every component, leaves the list and the counts, frees the handle.
    ~Object() override;

    // Tells the game component to deactivate; nothing without one.
    virtual void Deactivate();
    virtual bool IsUnpartitioned() const { return HasFlag(FlagUnpartitioned); }
    virtual bool IsAlwaysDrawn() const { return HasFlag(FlagAlwaysDrawn); }

    // The global list, oldest first; the next of the newest is null.
    static Object* GetFirstObject() { return s_oldest; }
    Object* GetNextObject() const { return m_newer; }
    static Object* GetFirstLiveObject() { return GetFirstObject(); }
    Object* GetNextLiveObject() const { return GetNextObject(); }
    // Every object, listed or not.
    static std::uint32_t GetLiveObjectCount() { return s_liveObjectCount; }
    // 0 for a type outside the table.
    static std::uint32_t GetObjectTypeCount(ObjectType type);
    // "Unknown", "Player", "Robot", ...; "Unknown" outside the table.
    static const char* GetObjectTypeName(ObjectType type);

    ObjectType GetObjectType() const { return m_type; }
    // Moves the object between the per-type counts. False, changing nothing, for a type outside the table.
    bool SetObjectType(ObjectType type);

    // Sets the name; the path is the text before its last dot, the short name the text after it.
    void SetName(const String& name);
    const String& GetName() const { return m_name; }
    const String& GetPath() const { return m_path; }
    const String& GetShortName() const { return m_shortName; }

    IObjectOwner* GetOwner() const { return m_owner; }
    void SetOwner(IObjectOwner* owner) { m_owner = owner; }

    // Flags.
    std::int32_t GetFlags() const { return m_flags.Get(); }
    bool HasFlag(Flag flag) const { return (m_flags.Get() & flag) != 0; }
    bool IsInScene() const { return !HasFlag(FlagNew); }
    // The scene clears FlagNew when it adds the object.
    void MarkInScene() { m_flags.And(~FlagNew); }
    bool IsPendingDeletion() const { return HasFlag(FlagPendingDeletion); }
    void MarkPendingDeletion() { m_flags |= FlagPendingDeletion; }
    bool IsNotListed() const { return HasFlag(FlagNotListed); }
    void SetUnpartitioned(bool on) { SetFlag(FlagUnpartitioned, on); }
    void SetNetworkSetupPending(bool on) { SetFlag(FlagNetworkSetupPending, on); }
    bool IsNetworkSetupPending() const { return HasFlag(FlagNetworkSetupPending); }
    void SetAnimationChangePending(bool on) { SetFlag(FlagAnimationChangePending, on); }
    bool IsAnimationChangePending() const { return HasFlag(FlagAnimationChangePending); }
    void SetAlwaysDrawn(bool on) { SetFlag(FlagAlwaysDrawn, on); }
    void SetInView(bool on) { SetFlag(FlagInView, on); }
    bool IsInView() const { return HasFlag(FlagInView); }
    void SetRelevant(bool on) { SetFlag(FlagRelevant, on); }
    bool IsRelevant() const { return HasFlag(FlagRelevant); }
    void SetInSecondaryView(bool on) { SetFlag(FlagInSecondaryView, on); }
    bool IsInSecondaryView() const { return HasFlag(FlagInSecondaryView); }
    void RequestPose() { m_flags |= FlagPoseRequested; }
    // Sets the given bits of the flag word in one atomic OR, leaving the others as they are.
    void AddFlags(std::int32_t bits) { m_flags |= bits; }
    bool IsPoseRequested() const { return HasFlag(FlagPoseRequested); }
    // A clone takes over the template's CloneInheritedFlags (locked OR); the other bits stay its own.
    void InheritFlagsFrom(const Object& templateObject);

    // Typed slots. Each setter tells the component its owner, stores it (the previous occupant is not
    // deleted), shuts it down at once when this object is pending deletion, then refreshes the flags and
    // the component-type mask. A null component empties the slot.
    void SetAnimationComponent(Component* component) { AttachToSlot(ComponentTypes::Animation, component); }
    void SetAttachmentComponent(Component* component) { AttachToSlot(ComponentTypes::Attachment, component); }
    void SetGameComponent(Component* component) { AttachToSlot(ComponentTypes::Game, component); }
    void SetLightComponent(Component* component) { AttachToSlot(ComponentTypes::Light, component); }
    // With destroyOld, an existing model goes to the owner for deletion first.
    void SetModelComponent(Component* component, bool destroyOld = false);
    // Also hands the component this object's handle.
    void SetMovementComponent(Component* component);
    void SetOnlineComponent(Component* component) { AttachToSlot(ComponentTypes::Online, component); }
    void SetParticleComponent(Component* component) { AttachToSlot(ComponentTypes::Particle, component); }
    // Also hands the component this object's handle.
    void SetPhysXActorComponent(Component* component);
    // Appends to the further components with the same steps as the slot setters.
    void AddComponent(Component* component);

    Component* GetAnimationComponent() const { return m_slots[ComponentTypes::Animation]; }
    Component* GetAttachmentComponent() const { return m_slots[ComponentTypes::Attachment]; }
    Component* GetGameComponent() const { return m_slots[ComponentTypes::Game]; }
    Component* GetLightComponent() const { return m_slots[ComponentTypes::Light]; }
    Component* GetModelComponent() const { return m_slots[ComponentTypes::Model]; }
    Component* GetMovementComponent() const { return m_slots[ComponentTypes::Movement]; }
    Component* GetOnlineComponent() const { return m_slots[ComponentTypes::Online]; }
    Component* GetParticleComponent() const { return m_slots[ComponentTypes::Particle]; }
    Component* GetPhysXActorComponent() const { return m_slots[ComponentTypes::PhysXActor]; }

    // Empty the slot and hand its component to the owner for deletion.
    void RemovePhysXActorComponent() { RemoveFromSlot(ComponentTypes::PhysXActor); }
    void RemoveAttachmentComponent() { RemoveFromSlot(ComponentTypes::Attachment); }
    void RemoveAnimationComponent() { RemoveFromSlot(ComponentTypes::Animation); }
    void RemoveLightComponent() { RemoveFromSlot(ComponentTypes::Light); }

    // The typed slot for types 0 to 8; for other types the first further component of that type, or null.
    Component* GetComponentByType(std::int32_t type) const;
    Component* FindComponentOfType18() const { return FindFurtherComponent(ComponentTypes::Dependency); }
    bool HasComponentType(std::int32_t type) const;
    std::uint32_t GetComponentTypeMask() const { return m_componentTypeMask; }
    // The further components.
    std::uint32_t GetAttachmentCount() const { return m_furtherComponents.GetSize(); }
    // Null past the end.
    Component* GetAttachment(std::uint32_t index) const;

    // Transform: the attachment while attached, else the physics actor, else (position only) the movement
    // component, else the stored value. Writes are dropped while attached.
    Vector3D GetPosition() const;
    void SetPosition(const Vector3D& position);
    Quaternion GetRotation() const;
    void SetRotation(const Quaternion& rotation);
    // The physics actor's velocity, else zero.
    Vector3D GetVelocity() const;
    const Matrix3x3& GetLocalMatrix() const { return m_localMatrix; }
    void SetLocalMatrix(const Matrix3x3& localMatrix) { m_localMatrix = localMatrix; }
    // Rotation and translation times the local matrix (applied first); the identity for null.
    static Matrix4D GetWorldTransform(const Object* object);
    // Splits the matrix into scale (the local matrix), rotation and position and stores them in the object.
    // False, changing nothing, for a null object or a matrix that does not decompose.
    static bool SetWorldTransform(const Matrix4D& transform, Object* object);

    const AABB& GetBounds() const { return m_bounds; }
    void SetBounds(const AABB& bounds) { m_bounds = bounds; }

    // Lifecycle of the components.
    void BeginShutdown();
    // OnPostLoad on every component that has not run it.
    void OnPostLoad();
    // Clones each component of other (Component::Clone) into the matching slot or the further list; when
    // both have an online component, this one's replicated entries are rebound to this object's components.
    void CloneComponentsFrom(const Object& other);

    // Recomputes FlagHasTickingComponent and reports a change to the owner; nothing while pending deletion.
    void RefreshFlags();
    // Rebuilds the component-type mask and reports a change to the owner; nothing while pending deletion.
    void RefreshComponentTypeMask();

    // Sets needsPose to FlagPoseRequested and clears it, then calls the visitor for every component that
    // answers yes to NeedsTick (attachment, game, light, model, movement, online, particle, physics actor,
    // further components, animation), raising needsPose for those that move the object. The number of calls.
    std::int32_t VisitActiveComponents(ComponentVisitor visitor, void* userData, bool& needsPose);

    // Render queries over the light, model and particle components.
    std::int32_t GetRenderRecordCount() const;
    // The union of their bounds; false when none gives any.
    bool GetRenderBounds(AABB& bounds) const;
    // True when each of them that exists is hidden (true when none exists).
    bool IsHidden() const;
    // The named settings of the model's mesh, overwritten by those of the model's own content; false when
    // the engine's registry holds neither.
    bool GetSettings(IniFile& out) const;
    void SetHidden(bool hidden);

    // The factory CreateAnimationComponent uses; none by default.
    static void SetAnimationComponentFactory(AnimationComponentFactory factory) { s_animationFactory = factory; }
    // Makes an animation component, puts it in the animation slot and loads the network. On success tells
    // the listeners (OnAnimationComponentChanged); otherwise the component goes to the owner for deletion
    // and the slot is emptied. False without a factory.
    bool CreateAnimationComponent(const FilePath& network);
    // Tells the game component and the first damage-collision component; clears FlagAnimationChangePending.
    void OnAnimationComponentChanged();

    // Hands the name and value to the game component, then to every further component (OnAnimationEvent).
    void BroadcastToComponents(HString name, std::int32_t value);

private:
    void SetFlag(Flag flag, bool on);
    void AttachToSlot(std::int32_t slot, Component* component);
    void PrepareAttachedComponent(Component* component);
    void RemoveFromSlot(std::int32_t slot);
    void HandToOwnerForDeletion(Component* component);
    Component* FindFurtherComponent(std::int32_t type) const;
    bool AnyComponentNeedsTick() const;
    template <typename Function>
    void ForEachComponent(Function&& function) const;
    void LinkAsNewest();
    void Unlink();
    const IObjectAttachment* GetActiveAttachment() const;

    static Object* s_oldest;
    static Object* s_newest;
    static std::uint32_t s_liveObjectCount;
    static std::uint32_t s_typeCounts[ObjectType_Count];
    static AnimationComponentFactory s_animationFactory;

    Object* m_newer = nullptr;
    Object* m_older = nullptr;
    ObjectType m_type = ObjectType_Unknown;
    Atomic32 m_flags;
    std::uint32_t m_componentTypeMask = 0;
    Matrix3x3 m_localMatrix;
    Quaternion m_rotation;
    Vector3D m_position;
    AABB m_bounds = AABB::Empty;
    String m_name;
    String m_path;
    String m_shortName;
    // Indexed by component type 0 to 8.
    Component* m_slots[TypedSlotCount] = {};
    IObjectOwner* m_owner = nullptr;
    ComponentList m_furtherComponents;
};

// The game's names for Object::SetWorldTransform and for asking that a moved object be posed again
// (FlagPoseRequested, 0x80).
inline bool SetObjectTransform(const Matrix4D& transform, Object* object)
{
    return Object::SetWorldTransform(transform, object);
}
inline void MarkObjectMoved(Object* object)
{
    if (object)
        object->RequestPose();
}

} // namespace Kestrum
