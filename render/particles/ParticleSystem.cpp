/*
 * Hands out emitter states and instances from fixed arrays by 16-bit handle, and lends particle
 * vertex buffers for one frame at a time. An instance is acquired through the handle of a state in
 * use, and takes its particle and motion arrays from free lists kept per power-of-two size. States
 * with matching keys share one render group, which is dropped when the last of them is released.
 * Slots, arrays and buffers are reused rather than freed, so a pointer or handle is good only
 * until its release or a Reset.
 */
#include "render/particles/ParticleSystem.h"

#include "core/memory/MemoryManager.h"
#include "platform/gfx/GfxTypes.h"
#include "render/device/EnginePrimitive.h"
#include "render/device/RenderDevice.h"
#include "render/device/VertexFormat.h"
#include "render/draw/Mesh.h"
#include "render/particles/ParticleSimulation.h"

#include <cstring>

namespace Kestrum {

namespace {

struct PoolSize {
    std::uint32_t records;
    std::uint32_t buffers;
};
// Must stay in ascending order of records: GetVertexBuffer compares a request with the next
// smaller pool to decide whether a pool is too large for it.
constexpr PoolSize PoolSizes[ParticleSystem::PoolCount] = {{512, 32}, {1024, 8}, {2048, 4}, {4096, 2}};

// Stream 0 carries the corner number, stream 1 the particle record. The stream 1 offsets (0, 16,
// 32, 40, 44, 52) have to follow the layout of Particle, since that stream's stride is
// sizeof(Particle).
const VertexElement ParticleElements[] = {
    {0, 0, Gfx::DeclType::Float1, 0, Gfx::DeclUsage::BlendIndices, 0},
    {1, 0, Gfx::DeclType::Float4, 0, Gfx::DeclUsage::Position, 0},
    {1, 16, Gfx::DeclType::Float4, 0, Gfx::DeclUsage::TexCoord, 0},
    {1, 32, Gfx::DeclType::Float2, 0, Gfx::DeclUsage::TexCoord, 1},
    {1, 40, Gfx::DeclType::Color, 0, Gfx::DeclUsage::Color, 0},
    {1, 44, Gfx::DeclType::Float2, 0, Gfx::DeclUsage::TexCoord, 2},
    {1, 52, Gfx::DeclType::Short2, 0, Gfx::DeclUsage::TexCoord, 3},
    EndVertexElement,
};

// InvalidHandle (65535) lies above Capacity (1200), so this one test also turns away released and
// never assigned handles.
bool IsHandleInRange(std::uint16_t handle) { return handle < ParticleSystem::Capacity; }

} // namespace

ParticleSystem::ParticleSystem(RenderDevice* device)
    : m_device(device)
{
    if (m_device) {
        IndexBuffer* const indices = m_device->CreateIndexBuffer(12, 0, 0);
        if (indices) {
            if (void* const data = indices->Lock(0, 12, 0)) {
                // Two triangles sharing the edge between corners 1 and 2; six 16-bit indices fill
                // the 12 bytes exactly.
                const std::uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
                std::memcpy(data, quad, sizeof(quad));
                indices->Unlock();
            }
            m_quadGroup = std::make_unique<MeshPrimitiveGroup>(indices, EnginePrimitive::TriangleList, 6, 0, 4, -1, true);
        }
        m_cornerBuffer = m_device->CreateVertexBuffer(16, 4);
        if (m_cornerBuffer) {
            if (void* const data = m_cornerBuffer->Lock(16)) {
                const float corners[4] = {0.0f, 1.0f, 2.0f, 3.0f};
                std::memcpy(data, corners, sizeof(corners));
                m_cornerBuffer->Unlock();
            }
        }
        m_vertexFormat = m_device->CreateVertexFormat(ParticleElements, 0);
        if (m_vertexFormat)
            m_vertexFormat->SetStride(1, sizeof(Particle));
    }
    // Runs without a device too; the pools are then built with no buffers.
    Initialize();
}

ParticleSystem::~ParticleSystem()
{
    // The states let go of their groups first, so that clearing the group list below drops the
    // last reference held by this object.
    for (std::uint32_t i = 0; i < m_states.GetSize(); ++i)
        m_states[i].renderGroup.Reset();
    ReleaseArrays();
    FreePools();
    // The device keeps the formats it made in its cache and deletes them itself.
    m_vertexFormat = nullptr;
    m_cornerBuffer.Reset();
    m_quadGroup.reset();
    m_renderGroups.Clear();
}

// Expects empty vectors, as after construction or the clearing in Reset; run on filled ones, it
// would put each handle into the free lists twice. The vectors keep this size until Reset, so
// pointers to states and instances stay valid as other slots come and go.
void ParticleSystem::Initialize()
{
    m_states.Reserve(Capacity);
    m_instances.Reserve(Capacity);
    m_freeStates.Reserve(Capacity);
    m_freeInstances.Reserve(Capacity);
    m_states.Resize(Capacity);
    m_instances.Resize(Capacity);
    m_stateUses.Resize(Capacity, 0u);
    m_instanceInUse.Resize(Capacity, false);
    // Pushed from high to low because handles are taken from the back: the first one given out is
    // 0, then 1.
    for (std::uint32_t i = Capacity; i-- > 0;) {
        m_freeStates.PushBack(static_cast<std::uint16_t>(i));
        m_freeInstances.PushBack(static_cast<std::uint16_t>(i));
    }
    BuildPools();
}

// Callers' handles are not invalidated here, and the same numbers are handed out again afterwards,
// so holders must drop theirs. Recycled arrays stay in the free lists, and the quad, corner buffer
// and vertex format are kept.
void ParticleSystem::Reset()
{
    // Live instances give their arrays back first so nothing is lost with the records.
    for (std::uint32_t i = 0; i < m_instances.GetSize(); ++i) {
        if (m_instanceInUse[i]) {
            std::uint16_t handle = static_cast<std::uint16_t>(i);
            ReleaseEmitterInstance(handle);
        }
    }
    m_instances.Clear();
    m_states.Clear();
    m_freeStates.Clear();
    m_freeInstances.Clear();
    m_stateUses.Clear();
    m_instanceInUse.Clear();
    m_renderGroups.Clear();
    FreePools();
    Initialize();
}

ParticleEmitterState* ParticleSystem::AcquireEmitterState(const ParticleRenderGroupKey& key, std::uint16_t& handle)
{
    // A handle already in use wins over the key, which is then ignored.
    if (IsHandleInRange(handle) && m_stateUses[handle] > 0)
        return &m_states[handle];
    if (m_freeStates.IsEmpty())
        return nullptr;
    const std::uint16_t index = m_freeStates.Back();
    m_freeStates.PopBack();
    m_stateUses[index] = 1;
    ParticleEmitterState& state = m_states[index];
    // Only the owner and the render group are written; the other fields keep what the slot last
    // held.
    state.owner = this;
    state.renderGroup = FindOrCreateRenderGroup(key);
    handle = index;
    return &state;
}

ParticleEmitterState* ParticleSystem::GetEmitterState(std::uint16_t handle)
{
    return IsHandleInRange(handle) && m_stateUses[handle] > 0 ? &m_states[handle] : nullptr;
}

bool ParticleSystem::RetainEmitterState(const std::uint16_t handle)
{
    if (!IsHandleInRange(handle) || m_stateUses[handle] == 0)
        return false;
    ++m_stateUses[handle];
    return true;
}

std::uint32_t ParticleSystem::GetEmitterStateUseCount(const std::uint16_t handle) const
{
    return IsHandleInRange(handle) ? m_stateUses[handle] : 0u;
}

void ParticleSystem::ReleaseEmitterState(std::uint16_t& handle)
{
    if (!IsHandleInRange(handle) || m_stateUses[handle] == 0)
        return;
    // The slot number is copied first because the caller's handle is overwritten even when other
    // holders remain.
    const std::uint16_t index = handle;
    handle = InvalidHandle;
    if (--m_stateUses[index] > 0)
        return;
    m_freeStates.PushBack(index);
    ParticleEmitterState& state = m_states[index];
    ParticleRenderGroup* const group = state.renderGroup.Get();
    state.renderGroup.Reset();
    // A count of 1 means only the group list still refers to it. The state's own reference has to
    // be dropped before this test, and the raw pointer stays valid meanwhile through the list.
    if (group && group->GetReferenceCount() == 1)
        RemoveRenderGroup(group);
}

// The instance records the state's handle but adds no use to the state, so it does not keep the
// state alive. Returns null when the state is not in use or no slot is free.
ParticleEmitterInstance* ParticleSystem::AcquireEmitterInstance(std::uint16_t stateHandle, std::uint16_t& handle)
{
    if (IsHandleInRange(handle) && m_instanceInUse[handle])
        return &m_instances[handle];
    const ParticleEmitterState* const state = GetEmitterState(stateHandle);
    if (!state || m_freeInstances.IsEmpty())
        return nullptr;
    const std::uint16_t index = m_freeInstances.Back();
    m_freeInstances.PopBack();
    m_instanceInUse[index] = true;
    ParticleEmitterInstance& instance = m_instances[index];
    // A maximum of zero or less still gets one record.
    const std::uint32_t count = static_cast<std::uint32_t>(Max(state->maximumParticleCount, 1));
    instance.stateHandle = stateHandle;
    instance.particles = static_cast<Particle*>(TakeArray(m_particleArrays, count, sizeof(Particle)));
    instance.motions = static_cast<ParticleMotion*>(TakeArray(m_motionArrays, count, sizeof(ParticleMotion)));
    // Capacity is the rounded size, not the requested one: 100 particles give class 7 and 128
    // records. The last class holds 256, so a larger maximum also ends at 256.
    const std::uint32_t records = 1u << GetSizeClass(count);
    instance.capacity = records;
    // Recycled arrays hold old data and a list link in their first bytes, so every record is
    // constructed anew. motionIndex ties a particle to its motion, which lets the particles be
    // sorted without moving the motions.
    for (std::uint32_t i = 0; i < records; ++i) {
        new (&instance.particles[i]) Particle();
        new (&instance.motions[i]) ParticleMotion();
        instance.particles[i].motionIndex = static_cast<std::uint16_t>(i);
    }
    handle = index;
    return &instance;
}

ParticleEmitterInstance* ParticleSystem::GetEmitterInstance(std::uint16_t handle)
{
    return IsHandleInRange(handle) && m_instanceInUse[handle] ? &m_instances[handle] : nullptr;
}

void ParticleSystem::ReleaseEmitterInstance(std::uint16_t& handle)
{
    if (!IsHandleInRange(handle) || !m_instanceInUse[handle])
        return;
    const std::uint16_t index = handle;
    handle = InvalidHandle;
    ParticleEmitterInstance& instance = m_instances[index];
    // The arrays go back by the size they were taken with, whatever became of the state since.
    PutArray(m_particleArrays, instance.particles, instance.capacity);
    PutArray(m_motionArrays, instance.motions, instance.capacity);
    instance.particles = nullptr;
    instance.motions = nullptr;
    instance.capacity = 0;
    instance.liveCount = 0;
    instance.visibleCount = 0;
    instance.next = instance.previous = nullptr;
    m_instanceInUse[index] = false;
    m_freeInstances.PushBack(index);
}

// Tries the largest pool first and skips those where the next smaller one would do. A request for
// 1500 records passes over 4096 (2048 is enough) and takes a 2048 buffer. Once those are used up
// it falls to 1024, then 512, so the result can be smaller than asked and the caller must go by
// recordsPerBuffer. Small requests never take from larger pools.
VertexBuffer* ParticleSystem::GetVertexBuffer(std::uint32_t records, std::uint32_t frame,
                                              std::uint32_t& recordsPerBuffer)
{
    if (frame != m_currentFrame) {
        m_currentFrame = frame;
        for (Pool& pool : m_pools)
            pool.next = 0;
    }
    for (std::uint32_t c = PoolCount - 1; c >= 1; --c) {
        Pool& pool = m_pools[c];
        if (m_pools[c - 1].recordsPerBuffer < records && pool.next < pool.bufferCount) {
            recordsPerBuffer = pool.recordsPerBuffer;
            return pool.buffers[pool.next++].Get();
        }
    }
    Pool& smallest = m_pools[0];
    if (smallest.next < smallest.bufferCount) {
        recordsPerBuffer = smallest.recordsPerBuffer;
        return smallest.buffers[smallest.next++].Get();
    }
    recordsPerBuffer = 0;
    return nullptr;
}

// Arrays held by live instances are not in these lists and are left alone.
void ParticleSystem::ReleaseArrays()
{
    for (FreeArray** lists : {m_particleArrays, m_motionArrays}) {
        for (std::uint32_t c = 0; c < SizeClassCount; ++c) {
            while (FreeArray* const array = lists[c]) {
                lists[c] = array->next;
                MemoryManager::Deallocate(array);
            }
        }
    }
}

// sizeClass must be below SizeClassCount; it is not checked.
std::uint32_t ParticleSystem::CountFreeArrays(std::uint32_t sizeClass, bool motions) const
{
    std::uint32_t count = 0;
    for (const FreeArray* array = (motions ? m_motionArrays : m_particleArrays)[sizeClass]; array; array = array->next)
        ++count;
    return count;
}

void ParticleSystem::SetUpdateFunction(ParticleEmitterState& state)
{
    state.updateFunction = &UpdateParticleEmitter;
}

void ParticleSystem::RunUpdate(const ParticleEmitterState& state, const Camera& camera, float dt, float emitterTime,
                               ParticleEmitterInstance& instance)
{
    if (state.updateFunction)
        state.updateFunction(camera, dt, emitterTime, state, instance);
}

// Expects a unit direction. Z is the helper axis unless the direction is within 0.01 of parallel
// to it, where the cross product would shrink towards zero; Y is used then. For direction (0, 0,
// 1), b becomes (1, 0, 0) and a (0, -1, 0).
void ParticleSystem::PerpendicularBasis(const Vector3D& direction, Vector3D& a, Vector3D& b)
{
    const Vector3D unitZ(0.0f, 0.0f, 1.0f);
    const Vector3D auxiliary =
        Abs(Abs(Vector3D::Dot(direction, unitZ)) - 1.0f) <= 0.01f ? Vector3D(0.0f, 1.0f, 0.0f) : unitZ;
    b = Vector3D::UnitCross(auxiliary, direction);
    a = Vector3D::UnitCross(b, direction);
}

std::uint32_t ParticleSystem::GetSizeClass(std::uint32_t count)
{
    std::uint32_t sizeClass = 0;
    while (sizeClass < SizeClassCount - 1 && (1u << sizeClass) < count)
        ++sizeClass;
    return sizeClass;
}

// The list keeps one reference of its own, and each state storing the result adds another;
// ReleaseEmitterState relies on that count.
ParticleRenderGroup* ParticleSystem::FindOrCreateRenderGroup(const ParticleRenderGroupKey& key)
{
    for (std::uint32_t i = 0; i < m_renderGroups.GetSize(); ++i)
        if (m_renderGroups[i]->GetKey().Matches(key))
            return m_renderGroups[i].Get();
    ParticleRenderGroup* const group = new (MemoryBudgets::Particles) ParticleRenderGroup(this, key);
    m_renderGroups.PushBack(SharedPtr<ParticleRenderGroup>(group));
    return group;
}

void ParticleSystem::RemoveRenderGroup(ParticleRenderGroup* group)
{
    for (std::uint32_t i = 0; i < m_renderGroups.GetSize(); ++i) {
        if (m_renderGroups[i].Get() == group) {
            // The last group fills the gap, so removal changes the order, and an index passed to
            // GetRenderGroup may then mean another group.
            if (i + 1 != m_renderGroups.GetSize())
                m_renderGroups[i] = m_renderGroups.Back();
            m_renderGroups.PopBack();
            return;
        }
    }
}

void ParticleSystem::BuildPools()
{
    for (std::uint32_t c = 0; c < PoolCount; ++c) {
        Pool& pool = m_pools[c];
        pool.recordsPerBuffer = PoolSizes[c].records;
        pool.bufferCount = m_device ? PoolSizes[c].buffers : 0;
        pool.next = 0;
        pool.buffers = std::make_unique<SharedPtr<VertexBuffer>[]>(pool.bufferCount);
        for (std::uint32_t i = 0; i < pool.bufferCount; ++i)
            pool.buffers[i] = m_device->CreateShadowedVertexBuffer(pool.recordsPerBuffer * sizeof(Particle),
                                                                   sizeof(Particle));
    }
    // Marks that no frame has been served yet, so the first frame number normally counts as new.
    m_currentFrame = 0xFFFFFFFFu;
}

void ParticleSystem::FreePools()
{
    for (Pool& pool : m_pools) {
        pool.buffers.reset();
        pool.bufferCount = 0;
        pool.next = 0;
    }
}

// The size is rounded up to the class so that any array in a list fits any request of that class.
// Particle and motion lists must stay apart, because their record sizes differ.
void* ParticleSystem::TakeArray(FreeArray** lists, std::uint32_t count, std::size_t recordSize)
{
    const std::uint32_t sizeClass = GetSizeClass(count);
    if (FreeArray* const head = lists[sizeClass]) {
        lists[sizeClass] = head->next;
        return head;
    }
    return MemoryManager::AllocateAligned(recordSize << sizeClass, MemoryBudgets::Particles, 16);
}

// The link is written over the start of the array itself, so its contents are lost and the list
// needs no memory of its own. count must give the class the array was taken with; a capacity of
// 128 leads back to class 7.
void ParticleSystem::PutArray(FreeArray** lists, void* array, std::uint32_t count)
{
    if (!array)
        return;
    const std::uint32_t sizeClass = GetSizeClass(count);
    FreeArray* const entry = static_cast<FreeArray*>(array);
    entry->next = lists[sizeClass];
    lists[sizeClass] = entry;
}

} // namespace Kestrum
