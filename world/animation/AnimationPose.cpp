/*
 * Adapts the engine's matrices, vectors and quaternions to the animation runtime's and forwards
 * the pose work to it. Matrix arrays are passed by reinterpreting their pointers, while root
 * motion is converted field by field on the way in and out. Nothing is allocated here, so callers
 * provide output arrays of the right size: one matrix per rig bone, and one map entry and skinning
 * matrix per model bone.
 */
#include "world/animation/AnimationPose.h"

#include "platform/anim/Network.h"
#include "platform/anim/Pose.h"
#include "platform/anim/Rig.h"

#include <type_traits>

namespace Kestrum {

// The runtime's bone matrices and the engine's share one layout: three rows of four floats.
static_assert(sizeof(Matrix3x4) == sizeof(Anim::Mat34) && std::is_standard_layout_v<Matrix3x4> &&
              std::is_standard_layout_v<Anim::Mat34>);

namespace {

// No copy is made: the runtime writes straight into the engine's array. The static_assert above
// guards the equal size this depends on.
Anim::Mat34* AsRuntime(Matrix3x4* const matrices)
{
    return reinterpret_cast<Anim::Mat34*>(matrices);
}

const Anim::Mat34* AsRuntime(const Matrix3x4* const matrices)
{
    return reinterpret_cast<const Anim::Mat34*>(matrices);
}

Vector3D ToEngine(const Anim::Vec3& v)
{
    return {v.x, v.y, v.z};
}

Anim::Vec3 ToRuntime(const Vector3D& v)
{
    return {v.x, v.y, v.z};
}

// Both quaternion types are built with w first, so the order of the four values matters here.
Quaternion ToEngine(const Anim::Quat& q)
{
    return {q.w, q.x, q.y, q.z};
}

Anim::Quat ToRuntime(const Quaternion& q)
{
    return {q.w, q.x, q.y, q.z};
}

} // namespace

// Leaves enabled as it is. With primed false and the previous transform forgotten, the next pose
// starts a new track and does not measure from an old position.
void AnimationRootMotion::Reset()
{
    primed = false;
    previousPosition = Vector3D();
    positionDelta = Vector3D();
    previousRotation = Quaternion::Identity;
    rotationDelta = Quaternion::Identity;
}

namespace AnimationPose {

void BuildInverseBindPose(const Anim::Rig& rig, Matrix3x4* const inverseBindPose)
{
    Anim::BuildInverseBindPose(rig, AsRuntime(inverseBindPose));
}

void BuildBoneMap(const Anim::Rig& rig, const char* const* const modelBoneNames, const std::uint32_t modelBoneCount,
                  std::uint16_t* const boneMap)
{
    rig.BuildBoneMap(modelBoneNames, modelBoneCount, boneMap);
}

bool UpdatePose(const Anim::Rig& rig, const Anim::TransformBuffer& pose, const Matrix3x4* const inverseBindPose,
                const std::uint16_t* const boneMap, const std::uint32_t modelBoneCount, const std::int32_t mirrorMode,
                AnimationRootMotion& rootMotion, Matrix3x4* const rigPose, Matrix3x4* const skinning)
{
    // Checked before the cast to the runtime's enum, so mode 4 or -1 never reaches it and the
    // outputs stay untouched.
    if (mirrorMode < MirrorNone || mirrorMode > MirrorZ)
        return false;
    // The runtime works on a copy, so a failed build leaves the caller's root motion at the last
    // good pose.
    Anim::RootMotion motion;
    motion.enabled = rootMotion.enabled;
    motion.primed = rootMotion.primed;
    motion.previousPosition = ToRuntime(rootMotion.previousPosition);
    motion.positionDelta = ToRuntime(rootMotion.positionDelta);
    motion.previousRotation = ToRuntime(rootMotion.previousRotation);
    motion.rotationDelta = ToRuntime(rootMotion.rotationDelta);
    if (!Anim::BuildPose(rig, pose, AsRuntime(inverseBindPose), boneMap, modelBoneCount,
                         static_cast<Anim::MirrorMode>(mirrorMode), motion, AsRuntime(rigPose), AsRuntime(skinning)))
        return false;
    // The new previous transform is stored for the next call to measure from. The enabled flag is
    // not copied back, as it belongs to the caller.
    rootMotion.primed = motion.primed;
    rootMotion.previousPosition = ToEngine(motion.previousPosition);
    rootMotion.positionDelta = ToEngine(motion.positionDelta);
    rootMotion.previousRotation = ToEngine(motion.previousRotation);
    rootMotion.rotationDelta = ToEngine(motion.rotationDelta);
    return true;
}

} // namespace AnimationPose

} // namespace Kestrum
