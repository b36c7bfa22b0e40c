/*
 * Loads meshes from tagged binary records and builds a small quad mesh in code. Mesh::Load reads
 * the transform, settings, bounds, vertex format and vertex data in that order, then lets each
 * primitive group read its own indices against the vertex count just found. Sizes and counts are
 * checked against the file size before the matching buffers or groups are made. Objects are
 * attached to their owner early, so a failure can clean up through Reset. The mesh owns its
 * groups, shares its vertex buffer and merely points at the vertex format.
 */
#include "render/draw/Mesh.h"

#include "core/files/BinaryIO.h"
#include "core/files/FilePath.h"
#include "core/files/SyncFile.h"
#include "core/memory/MemoryManager.h"
#include "core/text/StringUtils.h"
#include "render/device/EnginePrimitive.h"
#include "render/device/RenderDevice.h"
#include "render/device/VertexFormat.h"
#include "render/draw/RenderSurface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Kestrum {

// Leftover indices are dropped: 7 indices give 3 primitives for type 2, 2 for type 5, 6 for type 3
// and 5 for types 4 and 6. The early return for zero keeps type 3 from wrapping around, and the
// test for two does the same for types 4 and 6.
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

// With ownsIndexBuffer set, the group deletes the buffer; otherwise the buffer must outlive the
// group's use of it.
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

void MeshPrimitiveGroup::Reset()
{
    // The release must come before the flag is set, or a borrowed buffer would be deleted.
    // Afterwards the group counts as owner, which suits the buffer that Read creates.
    ReleaseIndexBuffer();
    m_ownsIndexBuffer = true;
    m_materialIndex = -1;
    m_primitiveType = 0;
    m_indexCount = 0;
    m_minVertexIndex = 0;
    m_vertexCount = 0;
}

// Fills the group from one record. On failure it sets error, leaves the group reset and returns
// false; the file position is not restored.
bool MeshPrimitiveGroup::Read(SyncFile& file, RenderDevice& device, const std::uint32_t bufferVertexCount,
                              const std::uint64_t fileSize, String& error)
{
    Reset();
    std::uint32_t tag = 0;
    std::uint32_t indexCount = 0;
    if (!ReadUInt32(file, tag) || tag != 3007 || !ReadInt32(file, m_materialIndex) ||
        !ReadInt32(file, m_primitiveType) || !ReadUInt32(file, indexCount) || !ReadUInt32(file, m_minVertexIndex) ||
        !ReadUInt32(file, m_vertexCount)) {
        error = "a primitive group record is short or has a wrong tag";
        Reset();
        return false;
    }
    // The sum is made in 64 bits, because a first vertex of 0xFFFFFFFF plus 2 would wrap to 1 and
    // pass the test.
    if (static_cast<std::uint64_t>(m_minVertexIndex) + m_vertexCount > bufferVertexCount) {
        error = "a primitive group reaches past the vertex buffer";
        Reset();
        return false;
    }
    // Indices take two bytes each. In 32 bits a count of 0x80000001 would double to just 2, so the
    // product is widened before the comparison that limits the allocation.
    if (static_cast<std::uint64_t>(indexCount) * 2 > fileSize) {
        error = "a primitive group's index count exceeds the file";
        Reset();
        return false;
    }
    m_indexCount = indexCount;
    // A group without indices is valid and keeps a null index buffer.
    if (indexCount == 0)
        return true;
    const std::uint32_t bytes = indexCount * 2;
    m_indexBuffer = device.CreateIndexBuffer(bytes, 0, 0);
    void* const data = m_indexBuffer ? m_indexBuffer->Lock(0, bytes, 0) : nullptr;
    if (!data) {
        error = "an index buffer could not be made";
        Reset();
        return false;
    }
    const bool read = file.ReadRawData(data, bytes) == bytes;
    bool inRange = true;
    if (read) {
        const auto* const indices = static_cast<const std::uint8_t*>(data);
        // Joins two bytes, low byte first, so 0x34 0x12 reads as 0x1234, and stops at the first
        // index outside the vertex buffer.
        for (std::uint32_t index = 0; index < indexCount && inRange; ++index)
            inRange = static_cast<std::uint32_t>(indices[2 * index] | (indices[2 * index + 1] << 8)) < bufferVertexCount;
    }
    // Both outcomes are kept in flags so that the buffer is unlocked on every path before Reset
    // can delete it.
    m_indexBuffer->Unlock();
    if (!read || !inRange) {
        error = read ? "an index lies outside the vertex buffer" : "the indices are short";
        Reset();
        return false;
    }
    return true;
}

Mesh::~Mesh()
{
    Reset();
}

// Leaves m_loadError alone, so the reason for a failed load can still be read afterwards.
void Mesh::Reset()
{
    m_dataSize = 0;
    m_flag = false;
    m_vertexFormat = nullptr;
    m_vertexBuffer.Reset();
    // The key must be used before it is cleared below. Load empties it when the registry stored
    // nothing, and then there is nothing to unregister.
    if (m_settingsKey.file.IsValid() || !m_settingsKey.name.IsEmpty()) {
        if (NamedIniRegistry* const registry = NamedIniRegistry::GetInstance())
            registry->Unregister(m_settingsKey);
    }
    m_settingsKey = NamedIniKey();
    m_name = String();
    m_transform = Matrix4D::Identity;
    m_inverseTransform = Matrix4D::Identity;
    m_bounds = AABB();
    ClearPrimitiveGroups();
}

std::int32_t Mesh::Load(const FilePath path, SyncFile& file)
{
    Reset();
    m_loadError = String();
    // The message is printed before Reset because Reset clears the mesh name.
    const auto fail = [this](const char* reason) {
        m_loadError = reason;
        std::fprintf(stderr, "Kestrum: mesh \"%s\" not loaded: %s\n", m_name.CStr(), reason);
        Reset();
        return -1;
    };
    RenderDevice* const device = GetRenderDeviceForRenderer();
    if (!device)
        return fail("there is no render device");
    // Every count and size the record gives must fit in the file, so no bogus count allocates memory.
    const std::uint64_t fileSize = file.GetSize();
    std::uint32_t tag = 0;
    String settings;
    if (!ReadUInt32(file, tag) || tag != 3002 || !ReadString(file, m_name, 0x2000000) || !ReadMatrix4D(file, m_transform))
        return fail("the record is short or has a wrong tag");
    m_inverseTransform = m_transform.Inverse();
    if (!ReadString(file, settings, 0x2000000))
        return fail("the settings text is short");
    // Lower-casing and trimming the name make " Body" and "body" in the same file share one key.
    m_settingsKey = NamedIniKey{path, HString(TrimWhiteSpace(m_name.ToLowerASCII()))};
    NamedIniRegistry* const registry = NamedIniRegistry::GetInstance();
    const NamedIniRegistry::RegisterResult registered =
        registry ? registry->Register(m_settingsKey, settings) : NamedIniRegistry::NotStored;
    if (registered == NamedIniRegistry::ParseFailed)
        return fail("the settings text does not parse");
    // Settings that were not stored are no error, unlike text that does not parse; without a
    // registry the load goes on the same way.
    if (registered == NamedIniRegistry::NotStored)
        m_settingsKey = NamedIniKey();
    AABB bounds;
    if (!ReadBool(file, m_flag) || !ReadAABB(file, bounds))
        return fail("the bounds are short");
    const Vector3D centre = bounds.GetCenter();
    const Vector3D half = (bounds.max - bounds.min) / 2.0f;
    // Each half size is raised to at least 1, so flat meshes keep some volume. An axis from 0 to
    // 0.5 has centre 0.25 and half size 0.25, and becomes -0.75 to 1.25.
    const Vector3D extent(std::max(half.x, 1.0f), std::max(half.y, 1.0f), std::max(half.z, 1.0f));
    m_bounds = AABB(centre - extent, centre + extent);

    std::uint32_t elementCount = 0;
    if (!ReadUInt32(file, tag) || tag != 3006 || !ReadUInt32(file, elementCount) || !ReadUInt32(file, tag) ||
        tag != 2007)
        return fail("the vertex format is short or has a wrong tag");
    // An element record takes 12 bytes: a 4-byte tag, two 2-byte fields and four single bytes.
    if (static_cast<std::uint64_t>(elementCount) * 12 > fileSize || elementCount >= 64)
        return fail("the vertex format has too many elements");
    Vector<VertexElement, MemoryBudgets::Rendering> elements;
    for (std::uint32_t index = 0; index < elementCount; ++index) {
        VertexElement element;
        std::uint8_t type = 0;
        std::uint8_t method = 0;
        std::uint8_t usage = 0;
        std::uint8_t usageIndex = 0;
        if (!ReadUInt32(file, tag) || tag != 3009 || !ReadUInt16(file, element.stream) || !ReadUInt16(file, element.offset) ||
            !ReadUInt8(file, type) || !ReadUInt8(file, method) || !ReadUInt8(file, usage) || !ReadUInt8(file, usageIndex))
            return fail("a vertex element is short or has a wrong tag");
        element.type = type;
        element.method = method;
        element.usage = usage;
        element.usageIndex = usageIndex;
        elements.PushBack(element);
    }
    // CreateVertexFormat gets no element count, so the list needs this terminator.
    elements.PushBack(EndVertexElement);
    m_vertexFormat = device->CreateVertexFormat(elements.GetData(), 0);
    if (!m_vertexFormat)
        return fail("the vertex format could not be made");
    const std::uint32_t stride = m_vertexFormat->GetStride(0);

    std::uint32_t vertexBytes = 0;
    if (!ReadUInt32(file, vertexBytes))
        return fail("the vertex data size is short");
    if (vertexBytes > fileSize)
        return fail("the vertex data size exceeds the file");
    // The zero test protects the remainder and the division below. With a stride of 32, 96 bytes
    // make 3 vertices, while 100 bytes are refused.
    if (stride == 0 || vertexBytes % stride != 0)
        return fail("the vertex data is not a whole number of vertices");
    const std::uint32_t vertexCount = vertexBytes / stride;
    VertexBuffer* const buffer = device->CreateVertexBuffer(vertexBytes, stride);
    // An empty vertex block is accepted: it is never locked, and its null data pointer is not an
    // error.
    void* const data = buffer && vertexBytes > 0 ? buffer->Lock(vertexBytes) : nullptr;
    if (!buffer || (vertexBytes > 0 && !data)) {
        delete buffer;
        return fail("the vertex buffer could not be made");
    }
    // From here on the mesh holds the buffer, so later failures release it through Reset; before
    // this point it had to be deleted by hand.
    m_vertexBuffer = SharedPtr<VertexBuffer>(buffer);
    const bool vertexRead = vertexBytes == 0 || file.ReadRawData(data, vertexBytes) == vertexBytes;
    // Unlocking comes before the result is tested, because a failure releases the buffer.
    if (data)
        buffer->Unlock();
    if (!vertexRead)
        return fail("the vertex data is short");
    m_dataSize = vertexBytes;

    std::uint32_t groupCount = 0;
    if (!ReadUInt32(file, groupCount) || !ReadUInt32(file, tag) || tag != 2005)
        return fail("the group list is short or has a wrong tag");
    // The fixed part of a group is six 4-byte fields, 24 bytes with its tag.
    if (static_cast<std::uint64_t>(groupCount) * 24 > fileSize)
        return fail("the group count exceeds the file");
    for (std::uint32_t index = 0; index < groupCount; ++index) {
        auto* const group = new (MemoryBudgets::Rendering) MeshPrimitiveGroup();
        // The group joins the list before it is read, so a failed read is cleaned up by Reset.
        m_groups.PushBack(group);
        String error;
        if (!group->Read(file, *device, vertexCount, fileSize, error)) {
            m_loadError = error;
            return fail(error.CStr());
        }
        // Adds two bytes per index, so 16 vertex bytes and 6 indices total 28.
        m_dataSize += 2 * group->GetIndexCount();
    }
    return 0;
}

// Stores what it is given without checks and leaves existing groups in place. The format is not
// owned and must outlive its use by the mesh.
void Mesh::SetGeometry(const String& name, const SharedPtr<VertexBuffer>& vertexBuffer, VertexFormat* const format,
                       const std::uint32_t dataSize)
{
    m_name = name;
    m_vertexBuffer = vertexBuffer;
    m_vertexFormat = format;
    m_dataSize = dataSize;
}

// Takes ownership; the group must come from new, as ClearPrimitiveGroups deletes it.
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

// Builds four vertices that carry just their corner number as one float, 16 bytes at a stride of
// 4. Returns null if the format or either buffer is missing.
std::unique_ptr<Mesh> CreateCornerQuadMesh(RenderDevice& device, const String& name, VertexFormat* const format)
{
    IndexBuffer* const indices = device.CreateIndexBuffer(12, 0, 0);
    SharedPtr<VertexBuffer> corners = device.CreateVertexBuffer(16, 4);
    if (!format || !indices || !corners) {
        delete indices;
        return nullptr;
    }
    if (void* const data = indices->Lock(0, 12, 0)) {
        // Two triangles that share the edge between corners 1 and 2.
        const std::uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(data, quad, sizeof(quad));
        indices->Unlock();
    }
    if (void* const data = corners->Lock(16)) {
        const float ids[4] = {0.0f, 1.0f, 2.0f, 3.0f};
        std::memcpy(data, ids, sizeof(ids));
        corners->Unlock();
    }
    auto mesh = std::make_unique<Mesh>();
    mesh->SetGeometry(name, corners, format, 16);
    // The final true hands the index buffer to the group. The other numbers are 6 indices over 4
    // vertices starting at 0, and material index -1, the same value a reset group has.
    mesh->AddPrimitiveGroup(new (MemoryBudgets::Rendering)
                                MeshPrimitiveGroup(indices, EnginePrimitive::TriangleList, 6, 0, 4, -1, true));
    return mesh;
}

} // namespace Kestrum
