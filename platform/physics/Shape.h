#pragma once

#include "platform/physics/PhysicsTypes.h"

#include <cstdint>
#include <string>

namespace Kestrum::Physics {

class Actor;
struct ShapeBackend;

// One solid of an actor. Made and destroyed by its actor; calls lock the actor's scene.
class Shape {
public:
    Actor& GetActor() const { return *m_actor; }
    ShapeType GetType() const { return m_desc.type; }
    const std::string& GetName() const { return m_desc.name; }

    std::uint16_t GetGroup() const { return m_desc.group; }
    // Groups above 31 are refused.
    void SetGroup(std::uint16_t group);
    std::uint32_t GetFlags() const { return m_desc.flags; }
    bool GetFlag(std::uint32_t flag) const { return (m_desc.flags & flag) != 0; }
    void SetFlag(std::uint32_t flag, bool on);
    bool IsTrigger() const { return (m_desc.flags & ShapeFlags::TriggerEnable) != 0; }

    const Material& GetMaterial() const { return m_desc.material; }
    // Restitution is kept within 0 to 1 and frictions at or above 0.
    void SetMaterial(const Material& material);

    float GetSkinWidth() const;
    void SetSkinWidth(float skinWidth);
    bool GetContinuousCollision() const { return m_desc.continuousCollision; }
    void SetContinuousCollision(bool on);

    Pose GetLocalPose() const { return m_desc.localPose; }
    Pose GetGlobalPose() const;
    Bounds3 GetWorldBounds() const;

    // Box half extents; zero for other kinds.
    Vec3 GetDimensions() const;
    // Boxes only.
    void SetDimensions(const Vec3& halfExtents);
    float GetRadius() const;
    float GetHeight() const;
    // Capsules only.
    void SetHeight(float height);

    // The description this shape would be made from again.
    ShapeDesc SaveToDesc() const { return m_desc; }

private:
    friend class Actor;
    friend class Scene;
    friend struct SceneBackend;

    Shape(Actor& actor, const ShapeDesc& desc, std::uint32_t index);
    ~Shape();
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;

    Actor* m_actor;
    ShapeDesc m_desc;
    std::uint32_t m_index;
    ShapeBackend* m_backend = nullptr;
};

} // namespace Kestrum::Physics
