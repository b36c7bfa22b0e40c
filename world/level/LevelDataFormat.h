#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/math/Matrix4D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/settings/NamedIniRegistry.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class SyncFile;

// Level data files (".quen"): little-endian tagged sections, read front to back.
namespace LevelData {

// The single-precision value of 1.05 (bytes 66 66 86 3F).
constexpr float Version = 1.05f;
constexpr std::int32_t ModeLevel = 0;
constexpr std::int32_t ModeSkinnedModel = 1;
constexpr std::int32_t ModelBodyMarker = 2;
constexpr std::uint32_t MaximumStringBytes = 33554432;

enum Tag : std::uint32_t {
    MaterialSection = 2000,
    MeshSection = 2001,
    SkeletonSection = 2002,
    CurveSection = 2003,
    LightSection = 2004,
    PrimitiveGroups = 2005,
    MaterialParameters = 2006,
    VertexElements = 2007,
    MaterialRecord = 3001,
    MeshRecord = 3002,
    BoneRecord = 3003,
    CurveRecord = 3004,
    LightRecord = 3005,
    VertexFormatBlock = 3006,
    PrimitiveGroup = 3007,
    MaterialParameter = 3008,
    VertexElement = 3009,
};

// The fewest bytes each record can take, so that a count is never larger than the bytes could hold.
constexpr std::uint32_t MinimumPlacementBytes = 4 + 5 + 5 + 64 + 5;
constexpr std::uint32_t MinimumCurveBytes = 4 + 5 + 5 + 4 + 1 + 4 + 4;
constexpr std::uint32_t MinimumLightBytes = 4 + 5 + 4 + 4 + 12 + 5;
constexpr std::uint32_t MinimumBoneBytes = 4 + 5 + 64;
constexpr std::uint32_t MinimumMeshBytes = 4 + 5 + 64 + 5 + 1 + 24 + 12 + 4 + 8;

bool ReadTag(SyncFile& file, std::uint32_t expected);
// A count that is not negative and whose records, at their smallest, fit in the file.
bool ReadCount(SyncFile& file, std::uint32_t minimumRecordBytes, std::int32_t& count);
bool ReadText(SyncFile& file, String& text);
// The empty text gives the empty path; any other text must give a valid content path.
bool ReadContentPath(SyncFile& file, FilePath& path);
bool ContentPathOfText(const String& text, FilePath& path);

} // namespace LevelData

struct LevelLightRecord {
    static constexpr float DefaultInnerCone = 0.75049156f; // 43 degrees
    static constexpr float DefaultOuterCone = 0.78539819f; // 45 degrees

    String name;
    std::int32_t type = 4;
    std::int32_t flags = 0;
    Vector4D colour{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4D shadowColour{0.0f, 0.0f, 0.0f, 1.0f};
    FilePath texture;
    Vector3D direction{0.0f, 0.0f, -1.0f};
    Vector3D attenuation{0.0f, 0.0f, 1.0f};
    Vector3D position{0.0f, 0.0f, 0.0f};
    Vector4D ranges{1.0f, 1.0f, 1.0f, 1.0f};
    Vector3D coneAngles{DefaultInnerCone, DefaultOuterCone, 0.0f};
};

// One light record in place; false for a short read, a wrong tag or a type outside 1 to 6.
bool ReadLightRecord(SyncFile& file, LevelLightRecord& light);

struct LevelPlacement {
    std::int32_t kind = 0;
    String name;
    FilePath file;
    Matrix4D transform;
    // Empty until the placement's settings are registered; shared by all placements of one type.
    NamedIniKey settingsKey;
};

// Where a level joins its neighbours in a map: the transform of the stitching mesh as read, and which end
// it marks.
struct LevelStitchPoint {
    Matrix4D transform;
    bool levelStart = false;
};

// The key a level's settings text is registered under: the level file and the name lower-cased and trimmed.
NamedIniKey MakeSettingsKey(const FilePath& levelFile, const String& name);
// The text before the last '.', empty when there is none.
String SplitDottedPrefix(const String& name);

struct SkeletonBone {
    String name;
    Matrix4D transform;

    bool Read(SyncFile& file);
};

class Skeleton {
public:
    // 0, or -1 with the skeleton emptied.
    std::int32_t Read(SyncFile& file);
    std::uint32_t GetBoneCount() const { return m_bones.GetSize(); }
    const SkeletonBone& GetBone(std::uint32_t index) const { return m_bones[index]; }
    // -1 when there is no such bone.
    std::int32_t FindBone(const String& name) const;

private:
    Vector<SkeletonBone, MemoryBudgets::Rendering> m_bones;
    HashTable<String, std::int32_t, MemoryBudgets::Rendering> m_indices;
};

} // namespace Kestrum
