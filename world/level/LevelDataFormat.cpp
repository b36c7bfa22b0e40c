/*
 * Reads the small pieces that level data files are built from: tags, counts, texts, content paths,
 * light records and skeleton bones. Each reader consumes bytes in file order and returns at the
 * first failure, so the file position is then somewhere inside the record and the caller has to
 * give up the whole load. The two name helpers at the end make the keys under which settings are
 * registered.
 */
#include "world/level/LevelDataFormat.h"

#include "core/files/BinaryIO.h"
#include "core/files/SyncFile.h"
#include "core/text/StringUtils.h"

#include <cstring>
#include <string>

namespace Kestrum {

namespace LevelData {

bool ReadTag(SyncFile& file, const std::uint32_t expected)
{
    std::uint32_t tag = 0;
    return ReadUInt32(file, tag) && tag == expected;
}

bool ReadCount(SyncFile& file, const std::uint32_t minimumRecordBytes, std::int32_t& count)
{
    if (!ReadInt32(file, count) || count < 0)
        return false;
    // Multiplied in 64 bits so that a huge count cannot wrap round. With 73-byte bones and a
    // 1000-byte file, 13 bones (949 bytes) pass and 14 (1022) do not. Callers size their lists
    // from the count, so this also bounds the memory they ask for.
    return static_cast<std::uint64_t>(count) * minimumRecordBytes <= file.GetSize();
}

bool ReadText(SyncFile& file, String& text)
{
    return ReadString(file, text, MaximumStringBytes);
}

bool ReadContentPath(SyncFile& file, FilePath& path)
{
    String text;
    return ReadText(file, text) && ContentPathOfText(text, path);
}

bool ContentPathOfText(const String& text, FilePath& path)
{
    if (text.IsEmpty()) {
        path = FilePath();
        return true;
    }
    path = FilePath::CreateContentFilePath(text);
    return path.IsValid();
}

} // namespace LevelData

bool ReadLightRecord(SyncFile& file, LevelLightRecord& light)
{
    using namespace LevelData;
    Vector3D colour;
    if (!ReadTag(file, LightRecord) || !ReadText(file, light.name) || !ReadInt32(file, light.type) ||
        !ReadInt32(file, light.flags) || !ReadVector3D(file, colour) || !ReadContentPath(file, light.texture))
        return false;
    // The file stores three colour components; the fourth is always 1.
    light.colour = Vector4D(colour.x, colour.y, colour.z, 1.0f);
    const std::int32_t type = light.type;
    // Types 4 to 6 have the layouts of 1 to 3 plus extra fields: a shadow colour for 4 and 6, and
    // ranges x and y for 5 and 6. For the plain types those fields are left as they were, which is
    // the defaults in a new record.
    const bool extended = type >= 4;
    switch (type) {
    case 1:
    case 4:
        if (extended && !ReadVector4D(file, light.shadowColour))
            return false;
        return ReadVector3D(file, light.direction);
    case 2:
    case 5:
        if (!ReadVector3D(file, light.position) || !ReadVector3D(file, light.attenuation))
            return false;
        if (extended && (!ReadFloat(file, light.ranges.x) || !ReadFloat(file, light.ranges.y)))
            return false;
        return ReadFloat(file, light.ranges.z) && ReadFloat(file, light.ranges.w);
    case 3:
    case 6:
        if (extended && !ReadVector4D(file, light.shadowColour))
            return false;
        if (!ReadFloat(file, light.coneAngles.x) || !ReadFloat(file, light.coneAngles.y) ||
            !ReadVector3D(file, light.direction) || !ReadVector3D(file, light.position) ||
            !ReadVector3D(file, light.attenuation))
            return false;
        if (extended && (!ReadFloat(file, light.ranges.x) || !ReadFloat(file, light.ranges.y)))
            return false;
        return ReadFloat(file, light.ranges.z) && ReadFloat(file, light.ranges.w);
    default:
        // The fields that follow depend on the type, so an unknown one leaves no way to find the
        // next record.
        return false;
    }
}

bool SkeletonBone::Read(SyncFile& file)
{
    if (!LevelData::ReadTag(file, LevelData::BoneRecord) || !LevelData::ReadText(file, name) ||
        !ReadMatrix4D(file, transform))
        return false;
    // Spaces become underscores before the name is indexed: "Left Hand" is stored, and must be
    // looked up, as "Left_Hand".
    std::string fixed(name.CStr(), name.GetSize());
    for (char& c : fixed) {
        if (c == ' ')
            c = '_';
    }
    name = String(fixed.data(), static_cast<std::uint32_t>(fixed.size()));
    return true;
}

std::int32_t Skeleton::Read(SyncFile& file)
{
    std::int32_t count = 0;
    if (LevelData::ReadTag(file, LevelData::SkeletonSection) &&
        LevelData::ReadCount(file, LevelData::MinimumBoneBytes, count)) {
        m_bones.Resize(static_cast<std::uint32_t>(count));
        bool ok = true;
        for (std::int32_t i = 0; i < count && ok; ++i) {
            SkeletonBone& bone = m_bones[static_cast<std::uint32_t>(i)];
            ok = bone.Read(file);
            if (ok)
                m_indices.Insert(bone.name, i);
        }
        if (ok)
            return 0;
    }
    // Both are emptied together, so no index is left pointing at a bone that is gone.
    m_bones.Clear();
    m_indices.Clear();
    return -1;
}

std::int32_t Skeleton::FindBone(const String& name) const
{
    const auto found = m_indices.Find(name);
    return found == m_indices.End() ? -1 : static_cast<std::int32_t>(found.GetValue());
}

NamedIniKey MakeSettingsKey(const FilePath& levelFile, const String& name)
{
    // Lookups must build their key here as well: " Door_A " and "door_a" give the same key.
    return NamedIniKey{levelFile, HString(TrimWhiteSpace(name.ToLowerASCII()))};
}

String SplitDottedPrefix(const String& name)
{
    // Only the last dot counts: "Crate.Big.003" gives "Crate.Big".
    const char* const text = name.CStr();
    const char* const dot = std::strrchr(text, '.');
    return dot ? String(text, static_cast<std::uint32_t>(dot - text)) : String();
}

} // namespace Kestrum
