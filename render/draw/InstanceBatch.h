#pragma once

#include "core/math/Vector4D.h"
#include "core/memory/MemoryBudgets.h"

#include <cstdint>

namespace Kestrum {

class Material;
class Mesh;
class RenderPass;
class VertexBuffer;
class IPoseable;
struct DrawRecord;

class InstanceBatch;

// What a batch is built from: its ring of instances and what it draws them with.
struct InstanceBatchSettings {
    // Called with the frame time by the batch renderer's tick; it adds, changes or retires instances.
    using UpdateCallback = void (*)(InstanceBatch& batch, float frameSeconds, void* userData);
    // Called with an instance's two data blocks just before the ring overwrites the oldest one.
    using ExpiryCallback = void (*)(InstanceBatch& batch, const Vector4D* first, const Vector4D* second, void* userData);

    std::int32_t capacity = 0;
    std::int32_t firstSize = 1;
    std::int32_t secondSize = 0;
    Mesh* mesh = nullptr;
    Material* material = nullptr;
    UpdateCallback update = nullptr;
    ExpiryCallback expiry = nullptr;
    void* userData = nullptr;
    std::uint16_t secondInstancingValue = 0;
};

// A ring of per-instance data drawn as one instanced draw of a mesh; only the first block of each
// instance goes to the instance vertex buffer.
class InstanceBatch {
public:
    explicit InstanceBatch(const InstanceBatchSettings& settings);
    ~InstanceBatch();
    InstanceBatch(const InstanceBatch&) = delete;
    InstanceBatch& operator=(const InstanceBatch&) = delete;

    // Appends an instance (the blocks may be null: zero data), retiring the oldest when the ring is full.
    void AddInstance(const Vector4D* first, const Vector4D* second);
    // Drops the oldest live instances.
    void RemoveOldest(std::int32_t count);
    void Tick(float frameSeconds);
    void Upload();
    // False without a live instance; else the record for one instanced draw.
    bool Fill(RenderPass& pass, IPoseable* viewer, DrawRecord& record);

    // The blocks of the index-th live instance counted from the oldest (0) to the newest (GetLiveCount() - 1);
    // null outside that range or for a block kind of size 0.
    Vector4D* GetFirstBlocks(std::int32_t index) const;
    Vector4D* GetSecondBlocks(std::int32_t index) const;

    std::int32_t GetLiveCount() const { return m_liveCount; }
    std::int32_t GetOldestIndex() const { return m_oldest; }
    std::int32_t GetCapacity() const { return m_capacity; }
    VertexBuffer* GetInstanceBuffer() const { return m_instanceBuffer; }

private:
    InstanceBatchSettings m_settings;
    std::int32_t m_capacity;
    std::int32_t m_firstSize;
    std::int32_t m_secondSize;
    Vector4D* m_first = nullptr;
    Vector4D* m_second = nullptr;
    std::int32_t m_oldest = 0;
    std::int32_t m_liveCount = 0;
    VertexBuffer* m_instanceBuffer = nullptr;
};

} // namespace Kestrum
