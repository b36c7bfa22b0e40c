/*
 * Loads a whole level or skinned model file into lists of placements, materials, meshes, curves,
 * lights and bones. Read parses a header and the placement table, then the body for the file's
 * mode, builds the curves unless that is deferred, and ends with FinishLoad, which registers
 * settings and takes out the stitching meshes. Each step returns false on failure; Fail keeps the
 * first message, and Read then clears everything. Meshes, curves, the skeleton and the physics
 * collection are owned through raw pointers, which Clear deletes.
 */
#include "world/level/LevelDataReader.h"

#include "core/containers/HashTable.h"
#include "core/files/BinaryIO.h"
#include "core/files/BufferedSyncFile.h"
#include "core/files/SyncFile.h"
#include "core/math/NurbsCurve.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/settings/NamedIniRegistry.h"
#include "render/device/VertexFormat.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Material.h"
#include "render/draw/Mesh.h"
#include "render/draw/RenderContentJobs.h"
#include "world/physics/PhysXCollection.h"

#include <algorithm>
#include <cstring>

namespace Kestrum {

using namespace LevelData;

LevelDataReader* LevelDataReader::Create(const FilePath& file)
{
    // This constructor reads nothing, so the state stays at its initial FailedOrEmpty.
    LevelDataReader* const reader = new (MemoryBudgets::Rendering) LevelDataReader(file);
    reader->m_error = "cannot be opened";
    return reader;
}

LevelDataReader::LevelDataReader(const FilePath& file)
    : m_levelFile(file)
{
}

LevelDataReader::LevelDataReader(const FilePath& file, SyncFile& source, PhysXCollection* const collection,
                                 const CurveBuilding curveBuilding)
    : m_levelFile(file)
    , m_collection(collection)
    , m_curveBuilding(curveBuilding)
{
    // The result is not returned, so callers have to check GetState. The file path, collection and
    // curve choice are set before this because Read and the steps below it use them.
    Read(source);
}

LevelDataReader::~LevelDataReader()
{
    Clear();
}

void LevelDataReader::Clear()
{
    // Unregistering comes first because the keys are held in the lists emptied below. A key is
    // stored only where Register returned Registered, so entries that registered nothing are
    // passed over.
    if (NamedIniRegistry* const registry = NamedIniRegistry::GetInstance()) {
        for (const LevelPlacement& placement : m_placements) {
            if (!placement.settingsKey.name.IsEmpty())
                registry->Unregister(placement.settingsKey);
        }
        for (const NamedIniKey& key : m_curveKeys) {
            if (!key.name.IsEmpty())
                registry->Unregister(key);
        }
    }
    m_curveKeys.Clear();
    delete m_skeleton;
    m_skeleton = nullptr;
    m_placements.Clear();
    m_placementSettings.Clear();
    for (NurbsCurve* const curve : m_curves)
        delete curve;
    m_curves.Clear();
    m_curveSettings.Clear();
    for (Mesh* const mesh : m_meshes)
        delete mesh;
    m_meshes.Clear();
    m_materials.Clear();
    m_lights.Clear();
    m_ambientColour = Vector3D(0.0f, 0.0f, 0.0f);
    delete m_collection;
    m_collection = nullptr;
    m_stitchPoints.Clear();
    // Clear ends in the Valid state, so a failed Read has to set FailedOrEmpty after calling it.
    // m_error is not touched here, which lets the reason outlive the cleanup.
    m_state = Valid;
}

bool LevelDataReader::Fail(const char* what)
{
    // The first message wins. It comes from the innermost step, so "bad mesh" is not replaced by a
    // more general one from a caller further out.
    if (m_error.IsEmpty())
        m_error = what;
    return false;
}

bool LevelDataReader::Read(SyncFile& file)
{
    m_error = String();
    // The rest of the file is read in one go and parsed from memory.
    BufferedSyncFile source(file, BufferedSyncFile::Extent::RestOfFile);
    const auto read = [&]() {
        if (!source.IsOpen())
            return Fail("not open");
        float version = 0.0f;
        // An exact comparison works because the file holds the same single-precision value as the
        // constant; even a neighbouring float is refused.
        if (!ReadFloat(source, version) || version != Version)
            return Fail("wrong version");
        std::int32_t mode = -1;
        if (!ReadInt32(source, mode))
            return Fail("short read in the header");
        // The placement table comes before the body in both modes, so it is read before the mode
        // is judged.
        if (!ReadPlacements(source))
            return Fail("bad placement table");
        if (mode == ModeLevel) {
            if (!ReadLevelBody(source))
                return false;
        } else if (mode == ModeSkinnedModel) {
            if (!ReadModelBody(source))
                return false;
        } else {
            return Fail("unknown mode");
        }
        // Done before FinishLoad, so a bad curve fails the load before any placement or curve
        // settings are registered. A model body reads no curves.
        if (m_curveBuilding == CurveBuilding::WhileReading && !BuildCurves())
            return Fail("bad curve");
        // Settings are registered on the main thread; from a worker a job carries the step there.
        return PostLoadJob::Run(&RunFinishLoad, this, 0, 0) == 0 || Fail("the settings could not be registered");
    };
    // Every failure inside the lambda ends here, so the steps can return at once and leave
    // half-filled lists behind.
    if (!read()) {
        Clear();
        m_state = FailedOrEmpty;
        return false;
    }
    m_state = Valid;
    return true;
}

bool LevelDataReader::ReadPlacements(SyncFile& source)
{
    std::int32_t count = 0;
    if (!ReadCount(source, MinimumPlacementBytes, count))
        return false;
    m_placements.Resize(static_cast<std::uint32_t>(count));
    // Sized together with the placements, as RegisterSettings pairs the two lists by index.
    m_placementSettings.Resize(static_cast<std::uint32_t>(count));
    // A level places a few files many times over: each path text is resolved once.
    HashTable<String, FilePath, MemoryBudgets::Rendering> files;
    String fileText;
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
        LevelPlacement& placement = m_placements[i];
        if (!ReadInt32(source, placement.kind) || !ReadText(source, placement.name) || !ReadText(source, fileText))
            return false;
        // A text found in the table has already passed the path check; a bad path fails the load
        // before it can be inserted.
        if (!files.GetValue(fileText, placement.file)) {
            if (!ContentPathOfText(fileText, placement.file))
                return false;
            files.Insert(fileText, placement.file);
        }
        if (!ReadMatrix4D(source, placement.transform) || !ReadText(source, m_placementSettings[i]))
            return false;
    }
    return true;
}

bool LevelDataReader::ReadLevelBody(SyncFile& source)
{
    if (!ReadVector3D(source, m_ambientColour))
        return Fail("short read in the ambient colour");
    // This is the order of the sections in the file. Materials must also come before meshes,
    // because ReadMeshes checks its indices against the material list.
    return ReadMaterials(source) && ReadMeshes(source) && ReadCurves(source) && ReadLights(source);
}

bool LevelDataReader::ReadModelBody(SyncFile& source)
{
    std::int32_t marker = 0;
    if (!ReadInt32(source, marker) || marker != ModelBodyMarker)
        return Fail("bad model body");
    return ReadMaterials(source) && ReadMeshes(source) && ReadSkeleton(source);
}

bool LevelDataReader::ReadMaterials(SyncFile& source)
{
    if (!ReadTag(source, MaterialSection))
        return Fail("bad material section");
    // Materials and meshes are made on the main thread; from a worker the jobs carry them there.
    return MaterialLoadingJob::Run(source, m_materials) == 0 || Fail("bad material");
}

bool LevelDataReader::ReadMeshes(SyncFile& source)
{
    std::int32_t count = 0;
    if (!ReadTag(source, MeshSection) || !ReadCount(source, MinimumMeshBytes, count))
        return Fail("bad mesh section");
    m_meshes.Reserve(static_cast<std::uint32_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        Mesh* const mesh = new (MemoryBudgets::Rendering) Mesh();
        // Listed before it is loaded, so that Clear deletes it if loading fails.
        m_meshes.PushBack(mesh);
        if (MeshLoadingJob::Run(*mesh, m_levelFile, source) != 0)
            return Fail("bad mesh");
    }
    return CheckMaterialIndices();
}

bool LevelDataReader::CheckMaterialIndices()
{
    // Models index the file's materials with each group's material index.
    for (const Mesh* const mesh : m_meshes) {
        for (std::uint32_t g = 0; g < mesh->GetPrimitiveGroupCount(); ++g) {
            const std::int32_t index = mesh->GetPrimitiveGroup(g)->GetMaterialIndex();
            // With three materials, indices 0 to 2 pass while -1 and 3 fail the load. Code that
            // uses a mesh can then index the list without a check of its own.
            if (index < 0 || static_cast<std::uint32_t>(index) >= m_materials.GetSize())
                return Fail("material index outside the material list");
        }
    }
    return true;
}

bool LevelDataReader::ReadCurve(SyncFile& source, NurbsCurve& curve, String& settings, FloatList& values)
{
    String name;
    std::uint32_t order = 0;
    bool flag = false;
    std::int32_t pointCount = 0;
    // The settings text comes before the name here. A point is four floats, so 16 bytes is the
    // least each one can take.
    if (!ReadTag(source, CurveRecord) || !ReadText(source, settings) || !ReadText(source, name) ||
        !ReadUInt32(source, order) || !ReadBool(source, flag) || !ReadCount(source, 16, pointCount))
        return false;
    if (order < 1 || order > static_cast<std::uint32_t>(NurbsCurve::MaxOrder))
        return false;
    curve.SetName(name);
    curve.SetLooping(flag);
    // Points (x, y, z, w) and then the knots, each a run of floats. With the points in first, the order
    // sizes the knots once.
    values.Resize(static_cast<std::uint32_t>(pointCount) * 4);
    if (!ReadFloats(source, values.GetData(), values.GetSize()))
        return false;
    curve.SetControlPoints(values.GetData(), pointCount);
    curve.SetOrder(static_cast<std::int32_t>(order));
    std::int32_t knotCount = 0;
    // The curve itself decides whether the knot count suits it. This must succeed before the read
    // below, which writes straight into the curve's knot storage.
    if (!ReadCount(source, 4, knotCount) || !curve.SetKnotCount(knotCount))
        return false;
    return ReadFloats(source, curve.GetKnotData(), static_cast<std::uint32_t>(knotCount));
}

bool LevelDataReader::BuildCurves()
{
    for (NurbsCurve* const curve : m_curves) {
        if (!curve->Build(Matrix4D::Identity, true))
            return false;
    }
    return true;
}

bool LevelDataReader::ReadCurves(SyncFile& source)
{
    std::int32_t count = 0;
    if (!ReadTag(source, CurveSection) || !ReadCount(source, MinimumCurveBytes, count))
        return Fail("bad curve section");
    // Settings texts share their index with the curves; RegisterSettings relies on it.
    m_curveSettings.Resize(static_cast<std::uint32_t>(count));
    m_curves.Reserve(static_cast<std::uint32_t>(count));
    FloatList values;
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
        NurbsCurve* const curve = new (MemoryBudgets::Rendering) NurbsCurve();
        // As with meshes, the list owns the curve before reading starts, so a failure part-way
        // does not leak it.
        m_curves.PushBack(curve);
        if (!ReadCurve(source, *curve, m_curveSettings[i], values))
            return Fail("bad curve");
    }
    return true;
}

bool LevelDataReader::ReadLights(SyncFile& source)
{
    std::int32_t count = 0;
    if (!ReadTag(source, LightSection) || !ReadCount(source, MinimumLightBytes, count))
        return Fail("bad light section");
    // New records start with the default values, which stay in the fields a light's type does not
    // store.
    m_lights.Resize(static_cast<std::uint32_t>(count));
    for (LevelLightRecord& light : m_lights) {
        if (!ReadLightRecord(source, light))
            return Fail("bad light");
    }
    return true;
}

bool LevelDataReader::ReadSkeleton(SyncFile& source)
{
    m_skeleton = new (MemoryBudgets::Rendering) Skeleton();
    if (m_skeleton->Read(source) != 0)
        return Fail("bad skeleton");
    // A skeleton without bones is dropped, so callers need only test GetSkeleton for null.
    if (m_skeleton->GetBoneCount() == 0) {
        delete m_skeleton;
        m_skeleton = nullptr;
    }
    return true;
}

std::int32_t LevelDataReader::RunFinishLoad(void* const reader, std::int32_t, std::int32_t)
{
    // Turns the result into the job's convention of 0 for success. The two numbers a job passes
    // are not needed.
    return static_cast<LevelDataReader*>(reader)->FinishLoad() ? 0 : -1;
}

bool LevelDataReader::FinishLoad()
{
    // Sized before the registry is looked up, so GetCurveSettingsKey has an entry for each curve
    // even when there is no registry.
    m_curveKeys.Resize(m_curves.GetSize());
    NamedIniRegistry* const registry = NamedIniRegistry::GetInstance();
    if (registry && !RegisterSettings(*registry))
        return false;
    // Stitching still runs without a registry; it then finds no stitching meshes and succeeds.
    return ApplyLevelStitching() || Fail("the level's stitching meshes do not make one start and one end");
}

bool LevelDataReader::RegisterSettings(NamedIniRegistry& registry)
{
    // Placements of one type share the key of their type's name; a level lists them side by side.
    String type;
    NamedIniKey typeKey;
    for (std::uint32_t i = 0; i < m_placements.GetSize(); ++i) {
        LevelPlacement& placement = m_placements[i];
        String placementType = SplitDottedPrefix(placement.name);
        // The key is made again only when the type changes: "Crate.001", "Crate.002", "Lamp.001"
        // make two keys for three Register calls. The first placement is forced through because
        // type starts empty and would match a name without a dot, leaving typeKey unset. Types
        // that are not side by side still work, at the cost of making a key again.
        if (i == 0 || placementType != type) {
            typeKey = MakeSettingsKey(m_levelFile, placementType);
            type = std::move(placementType);
        }
        const NamedIniRegistry::RegisterResult result = registry.Register(typeKey, m_placementSettings[i]);
        // Only a Registered result stores the key, so Clear makes one Unregister call for each
        // such result.
        if (result == NamedIniRegistry::Registered)
            placement.settingsKey = typeKey;
        // Keys stored by earlier placements are released when Read clears the reader.
        if (result == NamedIniRegistry::ParseFailed)
            return Fail("the settings of a placement do not parse");
    }
    for (std::uint32_t i = 0; i < m_curves.GetSize(); ++i) {
        const NamedIniKey key = MakeSettingsKey(m_levelFile, m_curves[i]->GetName());
        const NamedIniRegistry::RegisterResult result = registry.Register(key, m_curveSettings[i]);
        if (result == NamedIniRegistry::ParseFailed)
            return Fail("the settings of a curve do not parse");
        if (result == NamedIniRegistry::Registered)
            m_curveKeys[i] = key;
    }
    return true;
}

bool LevelDataReader::ApplyLevelStitching()
{
    static const String HelperType("Kestrum_LevelStitchingHelper");
    m_stitchPoints.Clear();
    const NamedIniRegistry* const registry = NamedIniRegistry::GetInstance();
    // The index moves on only past meshes that stay. Erasing one brings the next mesh to the same
    // index.
    for (std::uint32_t i = 0; i < m_meshes.GetSize();) {
        Mesh* const mesh = m_meshes[i];
        const IniFile* const settings = registry ? registry->Find(mesh->GetSettingsKey()) : nullptr;
        const IniSection* const section = settings ? settings->GetSection(HelperType) : nullptr;
        String objectType;
        bool levelStart = false;
        // A mesh counts as a stitching mesh only if its settings have the helper section, that
        // section names the helper as its ObjectType, and LevelStart is present. Anything else
        // stays an ordinary mesh.
        if (!section || !section->GetValue(String("ObjectType"), objectType) || objectType.Compare(HelperType) != 0 ||
            !section->GetValue(String("LevelStart"), levelStart)) {
            ++i;
            continue;
        }
        for (const LevelStitchPoint& point : m_stitchPoints) {
            // Two meshes for the same end are refused. Since there are only two ends, a third
            // stitching mesh always fails here too.
            if (point.levelStart == levelStart)
                return false;
        }
        LevelStitchPoint point;
        point.transform = mesh->GetTransform();
        point.levelStart = levelStart;
        // Keeps the start first whatever the file order: an end found first is pushed, and the
        // start is then inserted before it.
        if (m_stitchPoints.IsEmpty() || !levelStart)
            m_stitchPoints.PushBack(point);
        else
            m_stitchPoints.Insert(m_stitchPoints.begin(), point);
        // The point already holds a copy of the transform, so the mesh can go. It leaves the list
        // before it is deleted, so the list never holds a dead pointer.
        m_meshes.Erase(m_meshes.begin() + i);
        delete mesh;
    }
    // One point alone is a failure; none is normal for a level that is not stitched.
    return m_stitchPoints.IsEmpty() || m_stitchPoints.GetSize() == 2;
}

std::uint64_t LevelDataReader::GetMeshBytes() const
{
    std::uint64_t bytes = 0;
    for (const Mesh* const mesh : m_meshes) {
        std::uint64_t vertexCount = 0;
        for (std::uint32_t g = 0; g < mesh->GetPrimitiveGroupCount(); ++g) {
            const MeshPrimitiveGroup& group = *mesh->GetPrimitiveGroup(g);
            bytes += 2ull * group.GetIndexCount();
            // Groups share the mesh's vertex buffer, so the highest vertex reached counts, not the
            // sum. Groups covering vertices 0 to 99 and 50 to 149 give 150, and with a stride of
            // 32 that is 4800 bytes. Indices are added per group at two bytes each.
            vertexCount = std::max<std::uint64_t>(vertexCount, group.GetMinVertexIndex() + group.GetVertexCount());
        }
        // A mesh without a vertex buffer adds only its index bytes.
        if (const VertexBuffer* const vertices = mesh->GetVertexBuffer().Get())
            bytes += vertices->GetStride() * vertexCount;
    }
    return bytes;
}

} // namespace Kestrum
