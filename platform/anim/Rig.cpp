/*
 * Parses a skeleton from text and resolves bone names to indices. Parsing fills a freshly
 * allocated rig line by line and stops at the first fault; the rig is then either returned whole
 * or destroyed. What it accepts fixes the rules other code can build on: one root at index 0,
 * parents before children, unique names and indices that fit 16 bits.
 */
#include "platform/anim/Rig.h"

#include "platform/anim/TextReader.h"

#include <new>

namespace Kestrum::Anim {

Rig* Rig::Locate(const char* const text, const std::size_t size)
{
    // Placement new on the runtime's allocator, so the rig has to be released through Dislocate,
    // not delete.
    Rig* const rig = new (Memory::AllocateOrDie(sizeof(Rig), alignof(Rig))) Rig();
    TextReader reader(text, size);
    std::int64_t trajectory = 0;
    bool ok = true;
    while (ok && reader.NextLine()) {
        if (reader.Is(0, "bone") && reader.GetTokenCount() == 10) {
            Bone bone;
            std::int64_t parent = 0;
            const std::int64_t count = static_cast<std::int64_t>(rig->m_bones.size());
            // With three bones read, the fourth may name parent 0, 1 or 2; only the first may have
            // -1.
            ok = reader.ReadInt(2, parent) && (count == 0 ? parent == -1 : parent >= 0 && parent < count);
            ok = ok && reader.ReadFloat(3, bone.bindRotation.w) && reader.ReadFloat(4, bone.bindRotation.x) &&
                 reader.ReadFloat(5, bone.bindRotation.y) && reader.ReadFloat(6, bone.bindRotation.z) &&
                 reader.ReadFloat(7, bone.bindPosition.x) && reader.ReadFloat(8, bone.bindPosition.y) &&
                 reader.ReadFloat(9, bone.bindPosition.z);
            bone.name.assign(reader.GetToken(1));
            bone.parent = static_cast<std::int32_t>(parent);
            bone.bindRotation = bone.bindRotation.Normalized();
            // Lookups return the first match, so a second bone of the same name could never be
            // found. The size limit keeps the highest index at 65534, which BuildBoneMap narrows
            // without loss.
            ok = ok && rig->GetBoneIndexFromName(bone.name.c_str()) < 0 && rig->m_bones.size() < 0xFFFF;
            if (ok)
                rig->m_bones.push_back(bone);
        } else if (reader.Is(0, "trajectory") && reader.GetTokenCount() == 2) {
            ok = reader.ReadInt(1, trajectory);
        } else {
            ok = false;
        }
    }
    // Checked only after the last line because the trajectory line may precede the bone it names.
    if (ok && (rig->m_bones.empty() || trajectory < 0 || trajectory >= static_cast<std::int64_t>(rig->m_bones.size())))
        ok = false;
    if (!ok) {
        ReportWarning("rig text is faulty at line %u", reader.GetLineNumber());
        Dislocate(rig);
        return nullptr;
    }
    rig->m_trajectoryBone = static_cast<std::uint32_t>(trajectory);
    return rig;
}

void Rig::Dislocate(Rig* const rig)
{
    if (!rig)
        return;
    // The destructor releases the bones and their names; the rig's own block is freed separately.
    rig->~Rig();
    Memory::Free(rig);
}

std::int32_t Rig::GetBoneIndexFromName(const char* const name) const
{
    for (std::size_t index = 0; index < m_bones.size(); ++index) {
        if (m_bones[index].name == name)
            return static_cast<std::int32_t>(index);
    }
    return -1;
}

void Rig::BuildBoneMap(const char* const* const names, const std::uint32_t count, std::uint16_t* const map) const
{
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::int32_t bone = GetBoneIndexFromName(names[index]);
        if (bone < 0) {
            ReportWarning("the rig has no bone \"%s\"; it follows the root", names[index]);
            map[index] = 0;
        } else {
            map[index] = static_cast<std::uint16_t>(bone);
        }
    }
}

} // namespace Kestrum::Anim
