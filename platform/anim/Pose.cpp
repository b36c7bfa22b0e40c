/*
 * Composes parent-relative bone transforms into character-space matrices and, from those, the
 * matrices that deform a model. The inverse bind matrices must be filled for the same rig before a
 * pose is built, as each skinning matrix multiplies by one. Both bone loops run forward once and
 * read the parent's finished result, so parents need lower indices than their children. Root
 * motion is the state carried from one pose to the next.
 */
#include "platform/anim/Pose.h"

#include "platform/anim/Network.h"
#include "platform/anim/Rig.h"

namespace Kestrum::Anim {

void RootMotion::Reset()
{
    primed = false;
    previousPosition = Vec3();
    positionDelta = Vec3();
    previousRotation = Quat();
    rotationDelta = Quat();
}

// The deltas are replaced by each call, not summed: x positions 2, 5 and 9 give 0, 3 and 4.
void RootMotion::Accumulate(const Mat34& bone)
{
    if (!primed) {
        Reset();
        previousPosition = bone.GetTranslation();
        previousRotation = bone.GetRotation();
    } else {
        const Vec3 position = bone.GetTranslation();
        positionDelta = position - previousPosition;
        previousPosition = position;
        const Quat rotation = bone.GetRotation();
        // For unit quaternions the conjugate is the inverse, so previousRotation * rotationDelta
        // gives the new rotation.
        rotationDelta = (previousRotation.Conjugate() * rotation).Normalized();
        previousRotation = rotation;
    }
    primed = true;
}

void BuildInverseBindPose(const Rig& rig, Mat34* const inverseBindPose)
{
    for (std::uint32_t bone = 0; bone < rig.GetBoneCount(); ++bone) {
        const Mat34 local = Mat34::FromRotationTranslation(rig.GetBindPoseRotation(bone), rig.GetBindPosePosition(bone));
        const std::int32_t parent = rig.GetParentIndex(bone);
        // The inverse of parent * local is inverse(local) * inverse(parent), and the parent's
        // entry is already done.
        inverseBindPose[bone] = parent < 0 ? local.Inverse() : local.Inverse() * inverseBindPose[parent];
    }
}

bool BuildPose(const Rig& rig, const TransformBuffer& pose, const Mat34* const inverseBindPose,
               const std::uint16_t* const boneMap, const std::uint32_t modelBoneCount, const MirrorMode mirror,
               RootMotion& rootMotion, Mat34* const rigPose, Mat34* const skinning)
{
    const std::uint32_t count = rig.GetBoneCount();
    if (count == 0 || pose.boneCount != count || !pose.rotations || !pose.positions)
        return false;
    const std::uint32_t trajectory = rig.GetTrajectoryBoneIndex();

    rigPose[0] = Mat34::FromRotationTranslation(pose.rotations[0], pose.positions[0]);
    if (rootMotion.enabled && trajectory == 0) {
        rootMotion.Accumulate(rigPose[0]);
        rigPose[0] = Mat34();
    }
    // Comes after a root trajectory's motion is taken and before the children are built, which
    // inherit the reflection through their parent. Y (2) negates column 1.
    if (mirror != MirrorMode::None) {
        const std::uint32_t axis = static_cast<std::uint32_t>(mirror) - 1;
        for (std::uint32_t row = 0; row < 3; ++row)
            rigPose[0].At(row, axis) = -rigPose[0].At(row, axis);
    }
    for (std::uint32_t bone = 1; bone < count; ++bone) {
        const Mat34 local = Mat34::FromRotationTranslation(pose.rotations[bone], pose.positions[bone]);
        const std::int32_t parent = rig.GetParentIndex(bone);
        rigPose[bone] = parent < 0 ? local : rigPose[parent] * local;
        if (rootMotion.enabled && bone == trajectory) {
            rootMotion.Accumulate(rigPose[bone]);
            rigPose[bone] = Mat34();
        }
    }
    // Has to run before the rig matrices are flipped back below, or skinning would lose the
    // reflection.
    for (std::uint32_t modelBone = 0; modelBone < modelBoneCount; ++modelBone) {
        const std::uint16_t bone = boneMap[modelBone] < count ? boneMap[modelBone] : 0;
        skinning[modelBone] = rigPose[bone] * inverseBindPose[bone];
    }
    if (mirror != MirrorMode::None) {
        const std::uint32_t column = static_cast<std::uint32_t>(mirror) - 1;
        for (std::uint32_t bone = 0; bone < count; ++bone) {
            const float v[3] = {inverseBindPose[bone].At(0, column), inverseBindPose[bone].At(1, column),
                                inverseBindPose[bone].At(2, column)};
            // v is the mirrored character axis seen in the bone's own axes, and its greatest
            // component picks the column to negate: (0, 0.2, 0.9) picks 2.
            std::uint32_t largest = 0;
            for (std::uint32_t component = 1; component < 3; ++component) {
                if (v[component] >= v[largest])
                    largest = component;
            }
            for (std::uint32_t row = 0; row < 3; ++row)
                rigPose[bone].At(row, largest) = -rigPose[bone].At(row, largest);
        }
    }
    return true;
}

} // namespace Kestrum::Anim
