/*
 * Stores instances in a ring over two parallel arrays, where m_oldest and m_liveCount mark the
 * live range. Adding to a full ring retires the oldest instance. Upload copies the first array,
 * oldest instance first, into a vertex buffer, and Fill describes an instanced draw whose custom
 * command binds that buffer. The second array stays on the CPU for the callbacks and accessors.
 */
#include "render/draw/InstanceBatch.h"

#include "render/device/RenderDevice.h"
#include "render/device/VertexFormat.h"
#include "render/draw/Material.h"
#include "render/draw/Mesh.h"
#include "render/draw/RenderSurface.h"
#include "render/draw/SubmitDraw.h"

#include <algorithm>
#include <cstring>

namespace Kestrum {
namespace {

// Binds the batch's instances as stream 1 around the instanced draw under it.
void InstanceStreamCommand(RenderCommandStream& stream, RenderCommandNode& node)
{
    // Fill stored the batch's address in the record, so the batch must still exist when the
    // commands execute.
    const auto* const batch = reinterpret_cast<const InstanceBatch*>(node.data);
    RenderDevice* const device = GetRenderDeviceForRenderer();
    VertexBuffer* const buffer = batch->GetInstanceBuffer();
    if (device)
        device->SetStreamSource(1, buffer, 0, buffer ? buffer->GetStride() : 0);
    stream.ExecuteChildren(node);
    // Clears the stream so that later draws do not read this batch's instances.
    if (device)
        device->SetStreamSource(1, nullptr, 0, 0);
}

} // namespace

InstanceBatch::InstanceBatch(const InstanceBatchSettings& settings)
    : m_settings(settings)
    , m_capacity(std::max(settings.capacity, 0))
    , m_firstSize(std::max(settings.firstSize, 0))
    , m_secondSize(std::max(settings.secondSize, 0))
{
    // Negative sizes have been clamped to 0. A batch with no capacity allocates nothing, and
    // AddInstance ignores every call.
    if (m_capacity > 0) {
        // The extra element keeps the array from being empty when the block size is 0; 64
        // instances of 3 blocks allocate 193 vectors.
        m_first = new (MemoryBudgets::Rendering) Vector4D[static_cast<std::size_t>(m_capacity) * m_firstSize + 1];
        m_second = new (MemoryBudgets::Rendering) Vector4D[static_cast<std::size_t>(m_capacity) * m_secondSize + 1];
    }
    if (RenderDevice* const device = GetRenderDeviceForRenderer()) {
        // One block is four floats, or 16 bytes, so 3 blocks give a stride of 48 and 64 instances
        // need 3072 bytes. The buffer is sized for a full ring, so any live count fits. It is
        // created only here: without a device at this point Upload never copies anything.
        const std::uint32_t stride = 16u * static_cast<std::uint32_t>(m_firstSize);
        if (m_capacity > 0 && stride > 0)
            m_instanceBuffer = device->CreateShadowedVertexBuffer(static_cast<std::uint32_t>(m_capacity) * stride, stride);
    }
}

InstanceBatch::~InstanceBatch()
{
    delete m_instanceBuffer;
    delete[] m_first;
    delete[] m_second;
}

void InstanceBatch::AddInstance(const Vector4D* const first, const Vector4D* const second)
{
    if (m_capacity == 0)
        return;
    if (m_liveCount == m_capacity) {
        // The callback runs while the oldest instance is still in the ring, so its data is
        // readable. It must not call AddInstance on this batch: the ring is still full, and the
        // call would recurse.
        if (m_settings.expiry)
            m_settings.expiry(*this, m_first + m_oldest * m_firstSize, m_second + m_oldest * m_secondSize,
                              m_settings.userData);
        RemoveOldest(1);
    }
    // With capacity 4, oldest 3 and 2 live instances, the new one goes to slot (3 + 2) % 4 = 1.
    const std::int32_t slot = (m_oldest + m_liveCount) % m_capacity;
    for (std::int32_t block = 0; block < m_firstSize; ++block)
        m_first[slot * m_firstSize + block] = first ? first[block] : Vector4D();
    for (std::int32_t block = 0; block < m_secondSize; ++block)
        m_second[slot * m_secondSize + block] = second ? second[block] : Vector4D();
    ++m_liveCount;
}

void InstanceBatch::RemoveOldest(const std::int32_t count)
{
    // Negative counts remove nothing, and counts above the live number empty the ring.
    const std::int32_t removed = std::clamp(count, 0, m_liveCount);
    if (m_capacity > 0)
        m_oldest = (m_oldest + removed) % m_capacity;
    m_liveCount -= removed;
}

Vector4D* InstanceBatch::GetFirstBlocks(const std::int32_t index) const
{
    if (index < 0 || index >= m_liveCount || m_firstSize == 0)
        return nullptr;
    // The pointer addresses a ring slot, so a later AddInstance can overwrite the data behind it.
    return m_first + static_cast<std::size_t>((m_oldest + index) % m_capacity) * m_firstSize;
}

Vector4D* InstanceBatch::GetSecondBlocks(const std::int32_t index) const
{
    if (index < 0 || index >= m_liveCount || m_secondSize == 0)
        return nullptr;
    return m_second + static_cast<std::size_t>((m_oldest + index) % m_capacity) * m_secondSize;
}

void InstanceBatch::Tick(const float frameSeconds)
{
    if (m_settings.update)
        m_settings.update(*this, frameSeconds, m_settings.userData);
}

void InstanceBatch::Upload()
{
    if (m_liveCount == 0 || !m_instanceBuffer)
        return;
    // Counts the live instances that continue at the start of the array. With capacity 4, oldest 3
    // and 3 live, 2 are wrapped: slot 3 is copied first, then slots 0 and 1, which leaves the
    // buffer contiguous.
    const std::int32_t wrapped = std::max(0, m_oldest + m_liveCount - m_capacity);
    const std::size_t instanceBytes = 16u * static_cast<std::size_t>(m_firstSize);
    auto* const bytes = static_cast<std::uint8_t*>(
        m_instanceBuffer->Lock(static_cast<std::uint32_t>(m_liveCount * instanceBytes)));
    if (!bytes)
        return;
    std::memcpy(bytes, m_first + m_oldest * m_firstSize, (m_liveCount - wrapped) * instanceBytes);
    if (wrapped > 0)
        std::memcpy(bytes + (m_liveCount - wrapped) * instanceBytes, m_first, wrapped * instanceBytes);
    m_instanceBuffer->Unlock();
}

bool InstanceBatch::Fill(RenderPass&, IPoseable* const viewer, DrawRecord& record)
{
    const Mesh* const mesh = m_settings.mesh;
    // On false the record is left untouched and must not be submitted.
    if (m_liveCount == 0 || !mesh || !mesh->GetPrimitiveGroup(0))
        return false;
    // The batch renderer reuses one record for all its batches, so values from the previous batch
    // must be cleared.
    record = DrawRecord();
    record.effect = m_settings.material ? m_settings.material->GetEffect() : nullptr;
    record.material = m_settings.material;
    record.vertexFormat = mesh->GetVertexFormat();
    record.vertexBuffer = mesh->GetVertexBuffer().Get();
    record.drawData = mesh->GetPrimitiveGroup(0);
    record.viewer = viewer;
    // The field has 16 bits, so the count is capped before the cast; 70000 would otherwise wrap to
    // 4464. Above the cap the oldest 65535 instances are drawn.
    record.instanceCount = static_cast<std::uint16_t>(std::min(m_liveCount, 0xFFFF));
    record.secondInstancingValue = m_settings.secondInstancingValue;
    record.customCommand = &InstanceStreamCommand;
    record.customCommandData = reinterpret_cast<std::uintptr_t>(this);
    return true;
}

} // namespace Kestrum
