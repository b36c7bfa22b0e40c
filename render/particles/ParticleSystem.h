#pragma once

#include "core/containers/SharedPtr.h"
#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/memory/MemoryBudgets.h"
#include "render/particles/ParticleEmitterInstance.h"
#include "render/particles/ParticleEmitterState.h"
#include "render/particles/ParticleRenderGroup.h"

#include <cstdint>
#include <memory>

namespace Kestrum {

class MeshPrimitiveGroup;
class RenderDevice;
class VertexBuffer;
class VertexFormat;

// The fixed-capacity store of emitter states and instances behind 16-bit handles, with recycled particle
// arrays, shared render groups and the per-frame pools of particle vertex buffers.
class ParticleSystem {
public:
    static constexpr std::uint32_t Capacity = 1200;
    static constexpr std::uint16_t InvalidHandle = 0xFFFF;
    static constexpr std::uint32_t PoolCount = 4;
    static constexpr std::uint32_t SizeClassCount = 9;

    // Without a device the storage keeps no device objects and hands out no vertex buffers.
    explicit ParticleSystem(RenderDevice* device);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    void Initialize();
    void Reset();

    // A new state held once by the caller; through a handle already in use, that state, taking no further use.
    ParticleEmitterState* AcquireEmitterState(const ParticleRenderGroupKey& key, std::uint16_t& handle);
    ParticleEmitterState* GetEmitterState(std::uint16_t handle);
    // One more holder of a state in use (false for a handle not in use). A state is freed, and its handle
    // handed out again, only when every holder has released it.
    bool RetainEmitterState(std::uint16_t handle);
    // Ends the caller's hold: the handle becomes invalid, and the last release frees the state.
    void ReleaseEmitterState(std::uint16_t& handle);
    std::uint32_t GetEmitterStateUseCount(std::uint16_t handle) const;

    ParticleEmitterInstance* AcquireEmitterInstance(std::uint16_t stateHandle, std::uint16_t& handle);
    ParticleEmitterInstance* GetEmitterInstance(std::uint16_t handle);
    void ReleaseEmitterInstance(std::uint16_t& handle);

    // A vertex buffer for n records for the given frame, its capacity in records reported; null when the
    // frame's buffers are used up. A new frame number hands the buffers out afresh.
    VertexBuffer* GetVertexBuffer(std::uint32_t records, std::uint32_t frame, std::uint32_t& recordsPerBuffer);

    // Frees the recycled particle and motion arrays.
    void ReleaseArrays();

    static void SetUpdateFunction(ParticleEmitterState& state);
    static void RunUpdate(const ParticleEmitterState& state, const Camera& camera, float dt, float emitterTime,
                          ParticleEmitterInstance& instance);
    static void PerpendicularBasis(const Vector3D& direction, Vector3D& a, Vector3D& b);
    // The size class of a record count: its power of two, 0 to 7, and 8 above 128.
    static std::uint32_t GetSizeClass(std::uint32_t count);

    std::uint32_t GetRenderGroupCount() const { return m_renderGroups.GetSize(); }
    ParticleRenderGroup* GetRenderGroup(std::uint32_t index) const { return m_renderGroups[index].Get(); }
    VertexFormat* GetParticleVertexFormat() const { return m_vertexFormat; }
    VertexBuffer* GetCornerVertexBuffer() const { return m_cornerBuffer.Get(); }
    const MeshPrimitiveGroup* GetQuadPrimitiveGroup() const { return m_quadGroup.get(); }
    // Arrays waiting in a size class's free list (particles, motions).
    std::uint32_t CountFreeArrays(std::uint32_t sizeClass, bool motions) const;

private:
    struct Pool {
        std::unique_ptr<SharedPtr<VertexBuffer>[]> buffers;
        std::uint32_t recordsPerBuffer = 0;
        std::uint32_t bufferCount = 0;
        std::uint32_t next = 0;
    };
    struct FreeArray {
        FreeArray* next;
    };

    ParticleRenderGroup* FindOrCreateRenderGroup(const ParticleRenderGroupKey& key);
    void RemoveRenderGroup(ParticleRenderGroup* group);
    void BuildPools();
    void FreePools();
    void* TakeArray(FreeArray** lists, std::uint32_t count, std::size_t recordSize);
    static void PutArray(FreeArray** lists, void* array, std::uint32_t count);

    RenderDevice* m_device;
    Vector<SharedPtr<ParticleRenderGroup>, MemoryBudgets::Particles> m_renderGroups;
    Vector<ParticleEmitterState, MemoryBudgets::Particles> m_states;
    Vector<std::uint16_t, MemoryBudgets::Particles> m_freeStates;
    Vector<ParticleEmitterInstance, MemoryBudgets::Particles> m_instances;
    Vector<std::uint16_t, MemoryBudgets::Particles> m_freeInstances;
    Vector<std::uint32_t, MemoryBudgets::Particles> m_stateUses;
    Vector<bool, MemoryBudgets::Particles> m_instanceInUse;
    Pool m_pools[PoolCount];
    std::uint32_t m_currentFrame = 0xFFFFFFFFu;
    std::unique_ptr<MeshPrimitiveGroup> m_quadGroup;
    SharedPtr<VertexBuffer> m_cornerBuffer;
    VertexFormat* m_vertexFormat = nullptr;
    FreeArray* m_particleArrays[SizeClassCount] = {};
    FreeArray* m_motionArrays[SizeClassCount] = {};
};

} // namespace Kestrum
