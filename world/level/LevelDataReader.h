#pragma once

#include "core/containers/SharedPtr.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/math/Vector3D.h"
#include "world/level/LevelDataFormat.h"

#include <cstdint>

namespace Kestrum {

class Material;
class Mesh;
class NamedIniRegistry;
class NurbsCurve;
class PhysXCollection;
class SyncFile;

// One loaded level data file: materials, meshes, placements, curves, lights, the ambient colour and, for
// a skinned model, its skeleton. Reference counted; a failed read keeps nothing and says why.
class LevelDataReader : public RefCounted {
public:
    enum State : std::int32_t {
        Valid = 0,
        FailedOrEmpty = 1,
    };
    using MaterialList = Vector<SharedPtr<Material>, MemoryBudgets::Rendering>;
    using TextList = Vector<String, MemoryBudgets::Rendering>;

    // An empty reader for a file that could not be opened.
    static LevelDataReader* Create(const FilePath& file);
    // When the curves' caches (samples, arc lengths, bounds, index) are built: while reading, or only when
    // BuildCurves is called (for measuring the parse alone).
    enum class CurveBuilding {
        WhileReading,
        Deferred,
    };

    // Takes over the collection (null for none) and reads the source.
    LevelDataReader(const FilePath& file, SyncFile& source, PhysXCollection* collection = nullptr,
                    CurveBuilding curveBuilding = CurveBuilding::WhileReading);
    ~LevelDataReader() override;

    // Valid on success; otherwise everything read is dropped, the state is FailedOrEmpty and GetError says why.
    // The source's remaining bytes are read in one go and parsed from memory.
    bool Read(SyncFile& source);
    // Builds every curve's caches; false when a curve's control data cannot make a curve.
    bool BuildCurves();
    // Drops everything read, the physics collection included.
    void Clear();
    // Turns the stitching meshes into the stitch points (start first, end second) and removes them from
    // the meshes. False when the level has one stitching mesh or two of the same end.
    bool ApplyLevelStitching();

    State GetState() const { return m_state; }
    const String& GetError() const { return m_error; }
    const FilePath& GetLevelFile() const { return m_levelFile; }
    const Vector3D& GetAmbientColour() const { return m_ambientColour; }
    const MaterialList& GetMaterials() const { return m_materials; }
    std::uint32_t GetMeshCount() const { return m_meshes.GetSize(); }
    Mesh* GetMesh(std::uint32_t index) const { return m_meshes[index]; }
    std::uint32_t GetCurveCount() const { return m_curves.GetSize(); }
    NurbsCurve* GetCurve(std::uint32_t index) const { return m_curves[index]; }
    const Vector<LevelLightRecord, MemoryBudgets::Rendering>& GetLights() const { return m_lights; }
    const Vector<LevelPlacement, MemoryBudgets::Rendering>& GetPlacements() const { return m_placements; }
    // The settings texts, index for index with the placements and curves.
    const TextList& GetPlacementSettings() const { return m_placementSettings; }
    const TextList& GetCurveSettings() const { return m_curveSettings; }
    // The key each curve's settings are registered under; empty where a curve has none.
    const NamedIniKey& GetCurveSettingsKey(std::uint32_t index) const { return m_curveKeys[index]; }
    // Null unless a model file had bones.
    const Skeleton* GetSkeleton() const { return m_skeleton; }
    std::uint64_t GetMeshBytes() const;
    // The authored physics read beside the file; null for none.
    const PhysXCollection* GetPhysicsCollection() const { return m_collection; }
    // None or two.
    const Vector<LevelStitchPoint, MemoryBudgets::Rendering>& GetStitchPoints() const { return m_stitchPoints; }
    bool HasStitchPoints() const { return m_stitchPoints.GetSize() == 2; }

private:
    explicit LevelDataReader(const FilePath& file);

    bool Fail(const char* what);
    bool ReadPlacements(SyncFile& source);
    bool ReadLevelBody(SyncFile& source);
    bool ReadModelBody(SyncFile& source);
    bool ReadMaterials(SyncFile& source);
    bool ReadMeshes(SyncFile& source);
    bool ReadCurves(SyncFile& source);
    using FloatList = Vector<float, MemoryBudgets::Rendering>;
    bool ReadCurve(SyncFile& source, NurbsCurve& curve, String& settings, FloatList& values);
    bool ReadLights(SyncFile& source);
    bool ReadSkeleton(SyncFile& source);
    bool CheckMaterialIndices();
    // Registers the placements' and curves' settings; on the main thread only.
    bool FinishLoad();
    bool RegisterSettings(NamedIniRegistry& registry);
    static std::int32_t RunFinishLoad(void* reader, std::int32_t, std::int32_t);

    State m_state = FailedOrEmpty;
    String m_error;
    FilePath m_levelFile;
    Vector3D m_ambientColour{0.0f, 0.0f, 0.0f};
    Vector<LevelLightRecord, MemoryBudgets::Rendering> m_lights;
    MaterialList m_materials;
    Vector<Mesh*, MemoryBudgets::Rendering> m_meshes;
    Vector<NurbsCurve*, MemoryBudgets::Rendering> m_curves;
    TextList m_curveSettings;
    Vector<NamedIniKey, MemoryBudgets::Rendering> m_curveKeys;
    Vector<LevelPlacement, MemoryBudgets::Rendering> m_placements;
    TextList m_placementSettings;
    Skeleton* m_skeleton = nullptr;
    PhysXCollection* m_collection = nullptr;
    CurveBuilding m_curveBuilding = CurveBuilding::WhileReading;
    Vector<LevelStitchPoint, MemoryBudgets::Rendering> m_stitchPoints;
};

} // namespace Kestrum
