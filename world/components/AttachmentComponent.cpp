/*
 * Places the owner at a named point on a parent object, or on one of that parent's bones. Points
 * are loaded from settings into two parallel vectors. AttachTo validates the request, stores
 * parent handle, point index and bone index, and runs Tick at once. Each Tick recomputes the world
 * transform up the chain of parents, keeps it as position and rotation, and passes it to a
 * kinematic actor or the movement component. An attachment refers to its point by index, so points
 * must not be reordered while one is in use.
 */
#include "world/components/AttachmentComponent.h"

#include "core/math/Matrix3x3.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "core/text/FromString.h"
#include "core/text/StringUtils.h"
#include "world/components/AttachmentBoneSource.h"
#include "world/components/GameComponent.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Kestrum {

namespace {

constexpr float RadiansPerDegree = 0.017453292f;

// Null also when the object's attachment component is of another class, so callers must handle
// such parents separately.
const AttachmentComponent* GetAttachment(const Object* object)
{
    return object ? dynamic_cast<const AttachmentComponent*>(object->GetAttachmentComponent()) : nullptr;
}

// The bone interface is reached by a cast from the animation component; null means the parent
// offers no bones and the attachment follows its plain transform.
IAttachmentBoneSource* GetBoneSource(const Object* object)
{
    return object ? dynamic_cast<IAttachmentBoneSource*>(object->GetAnimationComponent()) : nullptr;
}

// Three numbers, written "(x, y, z)" inside point tables or plainly "x y z".
bool ReadVector(const IniSection& section, const char* key, Vector3D& value)
{
    String text;
    if (!section.GetValue(String(key), text))
        return false;
    std::string plain(text.CStr());
    // Brackets and commas become spaces instead of being removed, so "(1,2,3)" reaches FromString
    // as three separate numbers and not as 123.
    for (char& c : plain) {
        if (c == '(' || c == ')' || c == ',')
            c = ' ';
    }
    return FromString(String(plain.c_str()), value);
}

} // namespace

AttachmentComponent::AttachmentComponent()
    : Component(ComponentTypes::Attachment, String("Unknown AttachmentComponent"))
{
}

// The copy takes over the live link as it stands. AttachTo is not run for it, so the parent's game
// component gets no OnObjectAttached call for the copy. A member added to the class must be added
// here too.
Component* AttachmentComponent::Clone() const
{
    AttachmentComponent* const copy = new (MemoryBudgets::Game) AttachmentComponent();
    copy->m_points = m_points;
    copy->m_pointNames = m_pointNames;
    copy->m_rotation = m_rotation;
    copy->m_position = m_position;
    copy->m_boneIndex = m_boneIndex;
    copy->m_parent = m_parent;
    copy->m_pointIndex = m_pointIndex;
    copy->m_attached = m_attached;
    copy->m_moveMovementVolume = m_moveMovementVolume;
    return copy;
}

void AttachmentComponent::AddPoint(const Matrix4D& offset, const String& targetBone, const String& name,
                                   const bool updatePositionOnly)
{
    // Replacing in place keeps names unique and leaves the index held by a current attachment
    // pointing at the same name. A new offset shows at the next Tick, but a new target bone is
    // looked up only by the next AttachTo.
    const std::int32_t index = FindPointIndex(name);
    if (index >= 0) {
        m_points[static_cast<std::uint32_t>(index)] = AttachmentPoint{offset, targetBone, updatePositionOnly};
        return;
    }
    m_points.PushBack(AttachmentPoint{offset, targetBone, updatePositionOnly});
    m_pointNames.PushBack(name);
}

void AttachmentComponent::AddPoint(const Vector3D& position, const Quaternion& rotation, const String& targetBone,
                                   const String& name, const bool updatePositionOnly)
{
    // Translation times rotation turns first and moves second, so the position is not itself
    // rotated.
    AddPoint(Matrix4D::CreateTranslation(position) * Matrix4D::CreateRotationFromQuaternion(rotation), targetBone,
             name, updatePositionOnly);
}

void AttachmentComponent::SetPointOffset(const String& name, const Matrix4D& offset)
{
    const std::int32_t index = FindPointIndex(name);
    if (index >= 0)
        m_points[static_cast<std::uint32_t>(index)].offset = offset;
}

void AttachmentComponent::SetPointOffset(const String& name, const Vector3D& position, const Quaternion& rotation)
{
    SetPointOffset(name, Matrix4D::CreateTranslation(position) * Matrix4D::CreateRotationFromQuaternion(rotation));
}

std::int32_t AttachmentComponent::FindPointIndex(const String& name) const
{
    for (std::uint32_t i = 0; i < m_pointNames.GetSize(); ++i) {
        if (m_pointNames[i] == name)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Walks upward from the proposed parent, which counts as depth 1. Sixteen links pass and a
// seventeenth is refused; meeting the owner on the way means the new link would close a ring. An
// attachment component of another class ends the walk.
bool AttachmentComponent::WouldCloseLoopOrExceedDepth(const Object* parent) const
{
    const Object* const owner = GetOwner();
    std::int32_t depth = 1;
    for (const Object* link = parent; link; ++depth) {
        if (link == owner || depth > MaximumChainDepth)
            return true;
        const AttachmentComponent* const attachment = GetAttachment(link);
        link = attachment ? attachment->m_parent.GetPtr() : nullptr;
    }
    return false;
}

bool AttachmentComponent::AttachTo(const ObjectHandle parent, const String& pointName)
{
    // All checks come before the first write, so a refused call leaves the present attachment as
    // it was.
    Object* const parentObject = parent.GetPtr();
    if (!parentObject)
        return false;
    const std::int32_t index = FindPointIndex(pointName);
    if (index < 0)
        return false;
    if (WouldCloseLoopOrExceedDepth(parentObject))
        return false;
    m_parent = parent;
    m_pointIndex = index;
    // Stays -1 when the point names no bone, the parent has no bone source or the skeleton lacks
    // the bone; the owner then follows the parent's own transform.
    m_boneIndex = -1;
    const String& bone = m_points[static_cast<std::uint32_t>(index)].targetBone;
    if (!bone.IsEmpty()) {
        if (IAttachmentBoneSource* const bones = GetBoneSource(parentObject))
            m_boneIndex = bones->GetBoneIndex(bone);
    }
    Object* const owner = GetOwner();
    if (GameComponent* const game = dynamic_cast<GameComponent*>(parentObject->GetGameComponent()))
        game->OnObjectAttached(owner ? owner->GetHandle() : ObjectHandle());
    // Gives the owner its pose now instead of at the next update, and sets the attached flag. It
    // needs the parent, point and bone index stored above.
    Tick(0.0f);
    return true;
}

void AttachmentComponent::Detach()
{
    // The parent is told while m_parent still names it; the handle is cleared afterwards, even if
    // the parent object is already gone. Later ticks then stop at their first check.
    if (Object* const parentObject = m_parent.GetPtr()) {
        if (GameComponent* const game = dynamic_cast<GameComponent*>(parentObject->GetGameComponent())) {
            const Object* const owner = GetOwner();
            game->OnObjectDetached(owner ? owner->GetHandle() : ObjectHandle());
        }
    }
    m_parent = ObjectHandle();
}

Matrix4D AttachmentComponent::GetWorldTransform() const
{
    return ComputeWorldTransform(0);
}

Matrix4D AttachmentComponent::ComputeWorldTransform(const std::int32_t depth) const
{
    const Object* const parentObject = m_parent.GetPtr();
    if (!parentObject || m_pointIndex < 0 || static_cast<std::uint32_t>(m_pointIndex) >= m_points.GetSize())
        return Matrix4D::Identity;
    const AttachmentPoint& point = m_points[static_cast<std::uint32_t>(m_pointIndex)];

    Matrix4D parentWorld;
    const AttachmentComponent* const parentAttachment = GetAttachment(parentObject);
    // A parent that is itself attached is computed through its own chain, so the result does not
    // depend on whether that parent has ticked yet. The depth limit ends the recursion and falls
    // back to the object's stored transform.
    if (parentAttachment && parentAttachment->m_attached && depth < MaximumChainDepth)
        parentWorld = parentAttachment->ComputeWorldTransform(depth + 1);
    else
        parentWorld = Object::GetWorldTransform(parentObject);

    bool hasBone = false;
    Matrix4D bone;
    if (m_boneIndex != -1) {
        if (IAttachmentBoneSource* const bones = GetBoneSource(parentObject)) {
            const Object* const owner = GetOwner();
            // Must come before GetBoneTransform: an owner in view needs this frame's bone, even if
            // the parent's animation would skip its update. Out of view, whatever pose the
            // animation has is good enough.
            if (owner && (owner->IsInView() || owner->IsInSecondaryView()))
                bones->ForcePoseUpdate();
            bone = bones->GetBoneTransform(m_boneIndex);
            hasBone = true;
        }
    }
    const Matrix4D carrier = hasBone ? parentWorld * bone : parentWorld;
    // Position only: the translations are added along world axes, and rotation and scale come from
    // the offset alone. With a carrier at (10, 0, 0) turned 180 degrees about Z and an offset of
    // (1, 0, 0), this gives (11, 0, 0), while the full product below gives (9, 0, 0).
    if (point.updatePositionOnly) {
        Matrix4D result = point.offset;
        const Vector3D translation = carrier.GetTranslation() + point.offset.GetTranslation();
        result.SetElement(0, 3, translation.x);
        result.SetElement(1, 3, translation.y);
        result.SetElement(2, 3, translation.z);
        return result;
    }
    return carrier * point.offset;
}

void AttachmentComponent::Tick(float)
{
    if (!m_parent.IsValid() || m_pointIndex < 0 || static_cast<std::uint32_t>(m_pointIndex) >= m_points.GetSize())
        return;
    // Set on every tick with a parent and a valid point, so ClearAttached has a lasting effect
    // only once the parent is gone.
    m_attached = true;
    const Matrix4D world = GetWorldTransform();
    Matrix3x3 scale;
    Matrix3x3 rotation;
    Vector3D translation;
    // Decomposing keeps scale out of the quaternion. If either step fails, rotation and position
    // are taken straight from the world matrix, overwriting anything half done.
    if (Matrix4D::Decompose(world, scale, rotation, translation) &&
        Quaternion::CreateFromMatrix3x3(m_rotation, rotation)) {
        m_position = translation;
    } else {
        Quaternion::CreateFromMatrix4D(m_rotation, world);
        m_position = world.GetTranslation();
    }

    Object* const owner = GetOwner();
    if (!owner)
        return;
    if (PhysXActorComponent* const actor = dynamic_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent())) {
        // A kinematic actor takes the full pose and ends the tick, so the movement component is
        // not moved as well. Other owners get only the position, through MoveTo.
        if (actor->IsKinematic()) {
            actor->SetPosition(m_position);
            actor->SetOrientationQuat(m_rotation);
            return;
        }
    }
    if (m_moveMovementVolume) {
        if (MovementComponent* const movement = dynamic_cast<MovementComponent*>(owner->GetMovementComponent()))
            movement->MoveTo(m_position);
    }
}

std::int32_t AttachmentComponent::GetUpdatePriority() const
{
    return ComputePriority(0);
}

// Ranks the owner one above what it rides on, and never below BasePriority. Without a parent the
// result is 150; on a plain object 151; on an object attached to that one 152; on a parent whose
// animation has priority 200, 201.
std::int32_t AttachmentComponent::ComputePriority(const std::int32_t depth) const
{
    const Object* const parentObject = m_parent.GetPtr();
    if (!parentObject)
        return BasePriority;
    // The animation is asked first and alone, because it supplies the bones this attachment reads.
    if (const Component* const animation = parentObject->GetAnimationComponent())
        return std::max(BasePriority, animation->GetUpdatePriority()) + 1;
    const AttachmentComponent* const parentAttachment = GetAttachment(parentObject);
    if (parentAttachment && depth < MaximumChainDepth)
        return std::max(BasePriority, parentAttachment->ComputePriority(depth + 1)) + 1;
    if (const Component* const other = parentObject->GetAttachmentComponent())
        return std::max(BasePriority, other->GetUpdatePriority()) + 1;
    return BasePriority + 1;
}

void AttachmentComponent::BeginShutdown()
{
    // Detaches first, so the parent's game component hears of it before the base class begins its
    // own shutdown.
    Detach();
    Component::BeginShutdown();
}

void AttachmentComponent::ReadPoint(const IniSection& point)
{
    Matrix4D offset;
    Vector3D angles;
    if (ReadVector(point, "RotationOffset", angles)) {
        // Angles are in degrees; the product applies Y first, then X, then Z.
        offset = Matrix4D::CreateRotationZ(angles.z * RadiansPerDegree) *
                 Matrix4D::CreateRotationX(angles.x * RadiansPerDegree) *
                 Matrix4D::CreateRotationY(angles.y * RadiansPerDegree);
    }
    Vector3D position;
    if (ReadVector(point, "PositionOffset", position))
        offset = Matrix4D::CreateTranslation(position) * offset;
    String bone;
    point.GetValue(String("TargetBone"), bone);
    bool positionOnly = false;
    point.GetValue(String("UpdatePositionOnly"), positionOnly);
    // Points without a name share the empty one, so a second unnamed point replaces the first in
    // AddPoint.
    String name;
    point.GetValue(String("Name"), name);
    AddPoint(offset, bone, name, positionOnly);
}

void AttachmentComponent::LoadSettings(const IniSection& section)
{
    Component::LoadSettings(section);
    using Table = HashTable<String, String, MemoryBudgets::Game>;
    // Copies the table into a temporary section so that ReadPoint can use the typed GetValue
    // calls. A "Name" inside the table wins over the name passed in.
    const auto readTable = [this](const Table& table, const String* name) {
        IniSection point(String("AttachmentPoint"));
        for (const auto& entry : table)
            point.SetValue(entry.key, entry.value);
        if (name && !point.HasKey(String("Name")))
            point.SetValue(String("Name"), *name);
        ReadPoint(point);
    };

    Vector<String, MemoryBudgets::Game> texts;
    // The "Attachments" list excludes the other form: once the key exists, single keys are not
    // read as points, even if the list cannot be read.
    if (section.HasKey(String("Attachments"))) {
        if (!section.GetValue(String("Attachments"), texts))
            return;
        for (const String& text : texts) {
            Table table;
            if (ParseTable(text, table))
                readTable(table, nullptr);
        }
        return;
    }
    // Sorted by key so points come in the same order whatever the table's layout.
    Vector<String, MemoryBudgets::Game> keys;
    for (const auto& entry : section.GetKeys())
        keys.PushBack(entry.key);
    // The comparison is by character code, so "Hand" comes before "arm".
    std::sort(keys.begin(), keys.end(), [](const String& a, const String& b) { return std::strcmp(a.CStr(), b.CStr()) < 0; });
    for (const String& key : keys) {
        if (key.ToLowerASCII() == "lastpose")
            continue;
        String value;
        section.GetValue(key, value);
        const String trimmed = TrimWhiteSpace(value);
        // Only values that open with a bracket are point tables; this passes over the section's
        // ordinary settings.
        if (trimmed.IsEmpty() || trimmed[0] != '(')
            continue;
        Table table;
        if (!ParseTable(trimmed, table))
            continue;
        const String name = TrimWhiteSpace(key);
        readTable(table, &name);
    }
}

std::int32_t GetPriorityAfterAttachment(const Component& component, const std::int32_t minimum)
{
    const Object* const owner = component.GetOwner();
    const Component* const attachment = owner ? owner->GetAttachmentComponent() : nullptr;
    if (!attachment)
        return minimum;
    // With an attachment priority of 151, a minimum of 100 gives 152 and a minimum of 200 stays
    // 200.
    return std::max(attachment->GetUpdatePriority() + 1, minimum);
}

} // namespace Kestrum
