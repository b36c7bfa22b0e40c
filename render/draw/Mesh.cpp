#include "render/draw/Mesh.h"

#include "render/device/VertexFormat.h"

namespace Kestrum {

std::uint32_t GetPrimitiveCount(const std::int32_t primitiveType, const std::uint32_t indexCount)
{
    if (indexCount == 0)
        return 0;
    switch (primitiveType) {
    case 1: return indexCount;
    case 2: return indexCount / 2;
    case 3: return indexCount - 1;
    case 4:
    case 6: return indexCount >= 2 ? indexCount - 2 : 0;
    case 5: return indexCount / 3;
    default: return 0;
    }
}

MeshPrimitiveGroup::MeshPrimitiveGroup(IndexBuffer* const indexBuffer, const std::int32_t primitiveType,
                                       const std::uint32_t indexCount, const std::uint32_t minVertexIndex,
                                       const std::uint32_t vertexCount, const std::int32_t materialIndex,
                                       const bool ownsIndexBuffer)
    : m_indexBuffer(indexBuffer)
    , m_primitiveType(primitiveType)
    , m_indexCount(indexCount)
    , m_minVertexIndex(minVertexIndex)
    , m_vertexCount(vertexCount)
    , m_materialIndex(materialIndex)
    , m_ownsIndexBuffer(ownsIndexBuffer)
{
}

MeshPrimitiveGroup::~MeshPrimitiveGroup()
{
    ReleaseIndexBuffer();
}

void MeshPrimitiveGroup::ReleaseIndexBuffer()
{
    if (m_ownsIndexBuffer)
        delete m_indexBuffer;
    m_indexBuffer = nullptr;
}

Mesh::~Mesh()
{
    ClearPrimitiveGroups();
}

void Mesh::SetGeometry(const String& name, const SharedPtr<VertexBuffer>& vertexBuffer, VertexFormat* const format,
                       const std::uint32_t dataSize)
{
    m_name = name;
    m_vertexBuffer = vertexBuffer;
    m_vertexFormat = format;
    m_dataSize = dataSize;
}

void Mesh::AddPrimitiveGroup(MeshPrimitiveGroup* const group)
{
    m_groups.PushBack(group);
}

void Mesh::ClearPrimitiveGroups()
{
    for (MeshPrimitiveGroup* group : m_groups)
        delete group;
    m_groups.Clear();
}

} // namespace Kestrum
