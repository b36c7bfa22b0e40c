#pragma once

#include "platform/anim/AnimMath.h"
#include "platform/anim/AnimMemory.h"

#include <cstddef>
#include <cstdint>

namespace Kestrum::Anim {

// The skeleton a network animates (asset type 1). Text form, one line a bone in index order, every
// parent before its children, the root first:
//   bone <name> <parent index, -1 for the root> <bind rotation w x y z> <bind position x y z>
//   trajectory <bone index>          (optional, default 0)
// The bind pose is given relative to the parent.
class Rig {
public:
    struct Bone {
        RuntimeString name;
        std::int32_t parent = -1;
        Quat bindRotation;
        Vec3 bindPosition;
    };

    // Null, with a warning, for a faulty text.
    static Rig* Locate(const char* text, std::size_t size);
    static void Dislocate(Rig* rig);

    std::uint32_t GetBoneCount() const { return static_cast<std::uint32_t>(m_bones.size()); }
    // Negative for the root.
    std::int32_t GetParentIndex(std::uint32_t bone) const { return m_bones[bone].parent; }
    const Quat& GetBindPoseRotation(std::uint32_t bone) const { return m_bones[bone].bindRotation; }
    const Vec3& GetBindPosePosition(std::uint32_t bone) const { return m_bones[bone].bindPosition; }
    const char* GetBoneName(std::uint32_t bone) const { return m_bones[bone].name.c_str(); }
    // -1 when the rig has no bone of that name (exact spelling).
    std::int32_t GetBoneIndexFromName(const char* name) const;
    std::uint32_t GetTrajectoryBoneIndex() const { return m_trajectoryBone; }

    // Each name gets the index of the rig's bone of that name. A name the rig lacks maps to the root
    // (index 0), with one warning for that name; the map is always fully written.
    void BuildBoneMap(const char* const* names, std::uint32_t count, std::uint16_t* map) const;

private:
    RuntimeVector<Bone> m_bones;
    std::uint32_t m_trajectoryBone = 0;
};

} // namespace Kestrum::Anim
