#pragma once

#include "core/math/AABB.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "platform/physics/PhysicsTypes.h"

#include <cstdint>

namespace Kestrum {

// Between the engine's types and the physics layer's. Engine quaternions hold w, x, y, z; the layer's
// x, y, z, w.
inline Physics::Vec3 ToPhysics(const Vector3D& v) { return Physics::Vec3{v.x, v.y, v.z}; }
inline Vector3D ToEngine(const Physics::Vec3& v) { return Vector3D(v.x, v.y, v.z); }
inline Physics::Quat ToPhysics(const Quaternion& q) { return Physics::Quat{q.x, q.y, q.z, q.w}; }
inline Quaternion ToEngine(const Physics::Quat& q) { return Quaternion(q.w, q.x, q.y, q.z); }
inline Physics::Bounds3 ToPhysics(const AABB& box) { return Physics::Bounds3{ToPhysics(box.min), ToPhysics(box.max)}; }

// An actor's user data holds its owner's 32-bit handle value, -1 (the invalid handle) for none.
inline std::int32_t ToUserData(const ObjectHandle handle) { return static_cast<std::int32_t>(handle.GetValue()); }
inline ObjectHandle ToObjectHandle(const std::int32_t userData) { return ObjectHandle(static_cast<std::uint32_t>(userData)); }

} // namespace Kestrum
