#pragma once

#include "core/containers/Vector.h"
#include "core/math/Matrix4D.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/objects/Component.h"
#include "core/objects/ComponentRoles.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class IniSection;

// Where an object sits relative to the object it is attached to (and, optionally, one of its bones).
struct AttachmentPoint {
    Matrix4D offset;
    String targetBone;
    bool updatePositionOnly = false;
};

// Lets its owner ride on another object at one of the owner's named points. While attached, every tick
// places the owner from its parent and moves its kinematic physics actor or movement volume along.
// Attachments that would close a loop, or chains deeper than MaximumChainDepth, are refused.
class AttachmentComponent : public Component, public IObjectAttachment {
public:
    static constexpr std::int32_t MaximumChainDepth = 16;
    static constexpr std::int32_t BasePriority = 150;

    AttachmentComponent();

    Component* Clone() const override;
    bool NeedsTick() const override { return true; }
    std::int32_t GetUpdatePriority() const override;
    void BeginShutdown() override;
    void Tick(float seconds) override;
    void LoadSettings(const IniSection& section) override;

    // Replaces the offset, bone and flag of the point of that name, or appends a new point.
    void AddPoint(const Matrix4D& offset, const String& targetBone, const String& name, bool updatePositionOnly);
    void AddPoint(const Vector3D& position, const Quaternion& rotation, const String& targetBone,
                  const String& name, bool updatePositionOnly);
    void SetPointOffset(const String& name, const Matrix4D& offset);
    void SetPointOffset(const String& name, const Vector3D& position, const Quaternion& rotation);
    std::int32_t FindPointIndex(const String& name) const;
    std::uint32_t GetPointCount() const { return m_points.GetSize(); }
    const AttachmentPoint& GetPoint(std::uint32_t index) const { return m_points[index]; }
    const String& GetPointName(std::uint32_t index) const { return m_pointNames[index]; }

    // False for an invalid parent, an unknown point, or a parent that is the owner or rides on it
    // (directly or further up its chain), or whose chain is already MaximumChainDepth long.
    bool AttachTo(ObjectHandle parent, const String& pointName);
    // Tells the parent's game component; keeps the pose and the attached flag.
    void Detach();
    void ClearAttached() { m_attached = false; }

    ObjectHandle GetParentHandle() const { return m_parent; }
    const Vector3D& GetPosition() const { return m_position; }
    const Quaternion& GetRotation() const { return m_rotation; }
    std::int32_t GetBoneIndex() const { return m_boneIndex; }
    std::int32_t GetPointIndex() const { return m_pointIndex; }
    void SetMoveMovementVolume(bool move) { m_moveMovementVolume = move; }

    // The owner's world transform as the parent places it now; identity when detached.
    Matrix4D GetWorldTransform() const;

    // IObjectAttachment
    bool IsAttached() const override { return m_attached; }
    Vector3D GetAttachedPosition() const override { return m_position; }
    Quaternion GetAttachedRotation() const override { return m_rotation; }

private:
    Matrix4D ComputeWorldTransform(std::int32_t depth) const;
    std::int32_t ComputePriority(std::int32_t depth) const;
    bool WouldCloseLoopOrExceedDepth(const Object* parent) const;
    void ReadPoint(const IniSection& point);

    Vector<AttachmentPoint, MemoryBudgets::Game> m_points;
    Vector<String, MemoryBudgets::Game> m_pointNames;
    Quaternion m_rotation;
    Vector3D m_position;
    std::int32_t m_boneIndex = -1;
    ObjectHandle m_parent;
    std::int32_t m_pointIndex = -1;
    bool m_attached = false;
    bool m_moveMovementVolume = true;
};

// The larger of minimum and one more than the priority of the owner's attachment component, if any.
std::int32_t GetPriorityAfterAttachment(const Component& component, std::int32_t minimum);

} // namespace Kestrum
