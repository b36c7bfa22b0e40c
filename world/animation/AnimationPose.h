#pragma once

#include "core/math/Matrix3x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"

#include <cstdint>

namespace Kestrum {

namespace Anim {
class Rig;
struct TransformBuffer;
} // namespace Anim

// Trajectory motion taken out of an animated character's pose: how far its trajectory bone moved and
// turned between the last two poses (zero after a reset and on the first pose after it).
struct AnimationRootMotion {
    bool enabled = false;
    bool primed = false;
    Vector3D previousPosition;
    Vector3D positionDelta;
    Quaternion previousRotation;
    Quaternion rotationDelta;

    void Reset();
};

// Mirror modes: 0 none, 1 along x, 2 along y, 3 along z of the root bone's own axes.
namespace AnimationPose {

constexpr std::int32_t MirrorNone = 0;
constexpr std::int32_t MirrorX = 1;
constexpr std::int32_t MirrorY = 2;
constexpr std::int32_t MirrorZ = 3;

// Each rig bone's inverse bind pose in character space.
void BuildInverseBindPose(const Anim::Rig& rig, Matrix3x4* inverseBindPose);

// The rig bone of each model bone's name; a model bone the rig lacks follows the root (index 0), with
// one warning for it.
void BuildBoneMap(const Anim::Rig& rig, const char* const* modelBoneNames, std::uint32_t modelBoneCount,
                  std::uint16_t* boneMap);

// From the network's pose: the character-space matrix of every rig bone (rigPose) and the skinning
// matrix of every model bone (skinning). Root motion, when enabled, moves the trajectory bone's motion
// into rootMotion and leaves that bone at identity; a mirror mode other than 0 reflects the skinned mesh
// while the rig bones keep proper rotations. False, changing nothing, when the pose and the rig disagree
// in bone count or a mirror mode is unknown.
bool UpdatePose(const Anim::Rig& rig, const Anim::TransformBuffer& pose, const Matrix3x4* inverseBindPose,
                const std::uint16_t* boneMap, std::uint32_t modelBoneCount, std::int32_t mirrorMode,
                AnimationRootMotion& rootMotion, Matrix3x4* rigPose, Matrix3x4* skinning);

} // namespace AnimationPose

} // namespace Kestrum
