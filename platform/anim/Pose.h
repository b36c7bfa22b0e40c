#pragma once

#include "platform/anim/AnimMath.h"

#include <cstdint>

namespace Kestrum::Anim {

class Rig;
struct TransformBuffer;

// Motion taken out of the trajectory bone between poses: how far it moved and turned since the pose
// before. The first pose after a reset gives zero deltas.
struct RootMotion {
    bool enabled = false;
    bool primed = false;
    Vec3 previousPosition;
    Vec3 positionDelta;
    Quat previousRotation;
    Quat rotationDelta;

    void Reset();
    // Takes the bone's character-space matrix of this pose.
    void Accumulate(const Mat34& bone);
};

enum class MirrorMode : std::int32_t {
    None = 0,
    X = 1,
    Y = 2,
    Z = 3,
};

// Inverse of each bone's bind pose in character space, from the rig's parent-relative bind pose.
void BuildInverseBindPose(const Rig& rig, Mat34* inverseBindPose);

// Turns a pose into character-space bone matrices (rigPose, one per rig bone) and skinning matrices
// (one per model bone: its rig bone's matrix times that bone's inverse bind pose, the rig bone taken
// from boneMap). With root motion enabled the trajectory bone's motion goes into rootMotion and the bone
// stays at identity. A mirror reflects the whole pose along the root's own axis: the skinning matrices
// keep the reflection, while each rig bone's matrix gets one axis negated back so that things placed on
// bones get proper rotations. False, writing nothing, when the pose and the rig disagree in bone count.
bool BuildPose(const Rig& rig, const TransformBuffer& pose, const Mat34* inverseBindPose, const std::uint16_t* boneMap,
               std::uint32_t modelBoneCount, MirrorMode mirror, RootMotion& rootMotion, Mat34* rigPose,
               Mat34* skinning);

} // namespace Kestrum::Anim
