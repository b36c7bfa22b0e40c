#pragma once

#include "core/containers/SharedPtr.h"
#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Matrix4D.h"
#include "core/memory/MemoryBudgets.h"
#include "core/settings/NamedIniRegistry.h"
#include "core/text/String.h"
#include "render/device/BaseGraphicsObject.h"

#include <cstdint>
#include <memory>

namespace Kestrum {

class FilePath;
class IndexBuffer;
class RenderDevice;
class SyncFile;
class VertexBuffer;
class VertexFormat;

// Primitives of n indices for an engine primitive type: n, n/2, n-1, n-2, n/3, n-2 for types 1 to 6.
std::uint32_t GetPrimitiveCount(std::int32_t primitiveType, std::uint32_t indexCount);

class Mesh;
// A quad of four vertices that hold only their corner id, 0 to 3 (one float each), drawn as the triangles 0 1 2
// and 2 1 3: the mesh of effects that place the corners themselves. The format describes the corner stream (and
// any instance streams); null when a buffer cannot be made.
std::unique_ptr<Mesh> CreateCornerQuadMesh(RenderDevice& device, const String& name, VertexFormat* format);

// One draw of a mesh: an index buffer (or none) drawn with one material.
class MeshPrimitiveGroup {
public:
    MeshPrimitiveGroup() = default;
    MeshPrimitiveGroup(IndexBuffer* indexBuffer, std::int32_t primitiveType, std::uint32_t indexCount,
                       std::uint32_t minVertexIndex, std::uint32_t vertexCount, std::int32_t materialIndex,
                       bool ownsIndexBuffer);
    ~MeshPrimitiveGroup();
    MeshPrimitiveGroup(const MeshPrimitiveGroup&) = delete;
    MeshPrimitiveGroup& operator=(const MeshPrimitiveGroup&) = delete;

    // Deletes the index buffer when the group owns it.
    void ReleaseIndexBuffer();
    // One group record: the counts, then the 16-bit indices into a new index buffer. Indices must lie in
    // the group's vertices and the vertices in the buffer's count. False (the group reset) on failure.
    bool Read(SyncFile& file, RenderDevice& device, std::uint32_t bufferVertexCount, std::uint64_t fileSize,
              String& error);
    void Reset();

    IndexBuffer* GetIndexBuffer() const { return m_indexBuffer; }
    std::int32_t GetPrimitiveType() const { return m_primitiveType; }
    std::uint32_t GetIndexCount() const { return m_indexCount; }
    std::uint32_t GetMinVertexIndex() const { return m_minVertexIndex; }
    std::uint32_t GetVertexCount() const { return m_vertexCount; }
    std::int32_t GetMaterialIndex() const { return m_materialIndex; }
    std::uint32_t GetPrimitiveCount() const { return Kestrum::GetPrimitiveCount(m_primitiveType, m_indexCount); }

private:
    IndexBuffer* m_indexBuffer = nullptr;
    std::int32_t m_primitiveType = 0;
    std::uint32_t m_indexCount = 0;
    std::uint32_t m_minVertexIndex = 0;
    std::uint32_t m_vertexCount = 0;
    std::int32_t m_materialIndex = -1;
    bool m_ownsIndexBuffer = true;
};

// Static geometry: one vertex buffer and format, and its primitive groups.
class Mesh : public BaseGraphicsObject {
public:
    Mesh() = default;
    ~Mesh() override;

    // One mesh record of level data: 0, or -1 with the mesh reset and the reason in the log.
    std::int32_t Load(FilePath path, SyncFile& file);
    void Reset();
    const NamedIniKey& GetSettingsKey() const { return m_settingsKey; }
    const Matrix4D& GetInverseTransform() const { return m_inverseTransform; }
    bool GetFlag() const { return m_flag; }
    const String& GetLoadError() const { return m_loadError; }

    // Replaces the geometry; the mesh owns the groups.
    void SetGeometry(const String& name, const SharedPtr<VertexBuffer>& vertexBuffer, VertexFormat* format,
                     std::uint32_t dataSize);
    void AddPrimitiveGroup(MeshPrimitiveGroup* group);
    void ClearPrimitiveGroups();

    const String& GetName() const { return m_name; }
    const SharedPtr<VertexBuffer>& GetVertexBuffer() const { return m_vertexBuffer; }
    VertexFormat* GetVertexFormat() const { return m_vertexFormat; }
    std::uint32_t GetPrimitiveGroupCount() const { return m_groups.GetSize(); }
    const MeshPrimitiveGroup* GetPrimitiveGroup(std::uint32_t index) const
    {
        return index < m_groups.GetSize() ? m_groups[index] : nullptr;
    }
    const AABB& GetBounds() const { return m_bounds; }
    void SetBounds(const AABB& bounds) { m_bounds = bounds; }
    const Matrix4D& GetTransform() const { return m_transform; }
    std::uint32_t GetDataSize() const { return m_dataSize; }

private:
    Vector<MeshPrimitiveGroup*, MemoryBudgets::Rendering> m_groups;
    AABB m_bounds;
    Matrix4D m_transform;
    Matrix4D m_inverseTransform;
    String m_name;
    NamedIniKey m_settingsKey;
    String m_loadError;
    SharedPtr<VertexBuffer> m_vertexBuffer;
    VertexFormat* m_vertexFormat = nullptr;
    bool m_flag = false;
    std::uint32_t m_dataSize = 0;
};

} // namespace Kestrum
