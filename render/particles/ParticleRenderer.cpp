/*
 * Turns the visible emitters of a frame into instanced draws. Pose starts empty lists and queries
 * the scene; posed objects find the renderer through OfPass and link their instances with
 * AddVisibleEmitter. Render then walks the groups, gathers each into the shared scratch array,
 * copies the records to a vertex buffer and submits a draw record that points at the group.
 * DrawGroup runs later from the command stream and reads the buffer, matrices and chunk sizes left
 * in the group, so the group must outlive that stream.
 */
#include "render/particles/ParticleRenderer.h"

#include "core/math/Matrix3x4.h"
#include "core/memory/MemoryManager.h"
#include "render/device/Effect.h"
#include "render/device/RenderDevice.h"
#include "render/device/VertexFormat.h"
#include "render/draw/Camera.h"
#include "render/draw/Material.h"
#include "render/draw/RenderPass.h"
#include "render/draw/RenderSurface.h"
#include "render/draw/SubmitDraw.h"
#include "render/particles/ParticleSimulation.h"
#include "render/particles/ParticleSystem.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace Kestrum {

namespace {

// Carries the arguments of Pose through the untyped data pointer of the scene query.
struct PoseData {
    Camera* camera;
    RenderPass* pass;
    RenderTagMask tags;
    float frameSeconds;
};

void PoseFound(IPoseable& object, void* data)
{
    PoseData& pose = *static_cast<PoseData*>(data);
    object.Pose(pose.frameSeconds, *pose.pass, pose.tags, pose.camera);
}

} // namespace

ParticleRenderer::ParticleRenderer()
{
    m_scratch = static_cast<Particle*>(
        MemoryManager::AllocateAligned(sizeof(Particle) * MaxRecords, MemoryBudgets::Particles, 16));
    // The allocation is raw memory, so the records are constructed in place before anything is
    // assigned to them.
    for (std::uint32_t i = 0; i < MaxRecords; ++i)
        new (&m_scratch[i]) Particle();
}

ParticleRenderer::~ParticleRenderer() { MemoryManager::Deallocate(m_scratch); }

RenderTagMask ParticleRenderer::GetRenderTags() const
{
    static const RenderTagMask mask = RenderTagMask::FromName(HString("ParticleRenderer"));
    return mask;
}

const Matrix4D& ParticleRenderer::GetProjectionMatrix() const
{
    // Without a camera the matrix getters fall back to identity and the position to zero.
    return m_camera ? m_camera->GetProjectionMatrix() : Matrix4D::Identity;
}
const Matrix4D& ParticleRenderer::GetViewMatrix() const
{
    return m_camera ? m_camera->GetViewMatrix() : Matrix4D::Identity;
}
const Matrix4D& ParticleRenderer::GetViewProjectionMatrix() const
{
    return m_camera ? m_camera->GetViewProjectionMatrix() : Matrix4D::Identity;
}
Vector3D ParticleRenderer::GetPosition() const { return m_camera ? m_camera->GetCameraPosition() : Vector3D::Zero; }

// Ignores the camera passed in and queries with the one from SetCamera; without a scene or that
// camera the lists stay empty.
void ParticleRenderer::Pose(float frameSeconds, RenderPass& pass, RenderTagMask tags, Camera*)
{
    // Only the list ends are reset here. The links inside groups and instances are cleared by
    // Render, which has to run before the next Pose.
    m_firstGroup = m_lastGroup = nullptr;
    m_collecting = true;
    m_frameSeconds = frameSeconds;
    RenderScene* const scene = RenderScene::GetCurrent();
    if (scene && m_camera) {
        // Posed objects find this renderer as their pass's root (OfPass) and see the game's camera.
        PoseData data{const_cast<Camera*>(m_camera), &pass, tags, frameSeconds};
        RenderStats stats;
        scene->QueryObjects(*m_camera, tags, &PoseFound, &data, stats);
        pass.GetStats().Add(stats);
    }
    m_frameSeconds = 0.0f;
    m_collecting = false;
}

ParticleRenderer* ParticleRenderer::OfPass(const RenderPass& pass)
{
    return dynamic_cast<ParticleRenderer*>(pass.GetRoot());
}

void ParticleRenderer::AddVisibleEmitter(const ParticleEmitterState& state, ParticleEmitterInstance& instance)
{
    ParticleRenderGroup* const group = state.renderGroup.Get();
    if (!group)
        return;
    // A group alone in the list has no neighbours, so the comparison with both list ends is what
    // recognises it and stops it from being linked twice.
    const bool listed = group == m_firstGroup || group == m_lastGroup || group->next || group->previous;
    if (!listed) {
        group->next = m_firstGroup;
        group->previous = nullptr;
        if (m_firstGroup)
            m_firstGroup->previous = group;
        m_firstGroup = group;
        if (!m_lastGroup)
            m_lastGroup = group;
    }
    // Instances go to the front of the group's list with no test for being linked already, so each
    // may be added only once before Render unlinks it.
    instance.previous = nullptr;
    instance.next = group->firstInstance;
    if (group->firstInstance)
        group->firstInstance->previous = &instance;
    group->firstInstance = &instance;
    if (!group->lastInstance)
        group->lastInstance = &instance;
}

// Consumes the instance list while filling the scratch, whose contents last only until the next
// group is gathered.
std::uint32_t ParticleRenderer::GatherGroup(ParticleRenderGroup& group, float& sortDepth)
{
    group.matrices.Clear();
    group.chunkSizes.Clear();
    std::uint32_t listed = 0;
    for (const ParticleEmitterInstance* instance = group.firstInstance; instance; instance = instance->next)
        ++listed;
    group.matrices.Reserve(listed);
    std::uint32_t count = 0;
    std::uint32_t chunkStart = 0;
    for (ParticleEmitterInstance* instance = group.firstInstance; instance;) {
        // Read first because the links are cleared at the end of the loop body.
        ParticleEmitterInstance* const next = instance->next;
        const ParticleEmitterState* const state =
            group.owner ? group.owner->GetEmitterState(instance->stateHandle) : nullptr;
        if (instance->visibleCount > 0 && state) {
            group.matrices.PushBack(Matrix3x4(GetEmitterSpaceMatrix(*state, *instance)));
            // Index within the chunk: the 64th matrix gets 63 and the 65th gets 0, which closes
            // the running chunk and starts a new one.
            const std::uint32_t matrixIndex = (group.matrices.GetSize() - 1) % ChunkEmitters;
            if (matrixIndex == 0 && group.matrices.GetSize() > 1) {
                group.chunkSizes.PushBack(static_cast<std::uint16_t>(count - chunkStart));
                chunkStart = count;
            }
            // Relies on SortParticles having put the visible records at the front of the array.
            // Once the scratch is full this is 0, while matrices are still added, so a chunk can
            // end up with no records.
            const std::uint32_t take =
                std::min(static_cast<std::uint32_t>(instance->visibleCount), MaxRecords - count);
            for (std::uint32_t i = 0; i < take; ++i) {
                Particle& copy = m_scratch[count + i];
                copy = instance->particles[i];
                copy.matrixIndex = static_cast<std::uint16_t>(matrixIndex);
            }
            count += take;
        }
        instance->next = instance->previous = nullptr;
        instance = next;
    }
    // Closes the last chunk, so there is one size for every started run of 64 matrices.
    if (!group.matrices.IsEmpty())
        group.chunkSizes.PushBack(static_cast<std::uint16_t>(count - chunkStart));
    sortDepth = FLT_MAX;
    std::uint32_t start = 0;
    for (const std::uint16_t size : group.chunkSizes) {
        const std::uint32_t end = start + size;
        if (size > 0) {
            // Sorted per chunk, because a matrix index has meaning only within its own chunk. Keys
            // are negated squared distances, so ascending order draws far records first: -100
            // comes before -4.
            std::stable_sort(m_scratch + start, m_scratch + end,
                             [](const Particle& a, const Particle& b) { return a.sortKey < b.sortKey; });
            // The last record of a sorted chunk is its nearest. Of these the lowest key wins:
            // chunks ending in -4 and -25 give -25. FLT_MAX remains when nothing was gathered.
            sortDepth = std::min(sortDepth, m_scratch[end - 1].sortKey);
        }
        start = end;
    }
    return count;
}

void ParticleRenderer::Render(RenderPass& pass, RenderTagMask, Camera*)
{
    for (ParticleRenderGroup* group = m_firstGroup; group;) {
        ParticleRenderGroup* const next = group->next;
        float sortDepth = FLT_MAX;
        const std::uint32_t count = GatherGroup(*group, sortDepth);
        group->vertexBuffer = nullptr;
        group->uncopiedRecords = 0;
        if (count > 0 && m_system) {
            std::uint32_t capacity = 0;
            VertexBuffer* const buffer = m_system->GetVertexBuffer(count, m_frameNumber, capacity);
            const std::uint32_t copied = std::min(count, capacity);
            void* const data = buffer ? buffer->Lock(copied * sizeof(Particle)) : nullptr;
            if (data) {
                // A buffer that is too small drops records from the front and keeps the tail. With
                // 10000 records and room for 8000, the first 2000 are skipped and uncopiedRecords
                // becomes 2000.
                std::memcpy(data, m_scratch + (count - copied), copied * sizeof(Particle));
                buffer->Unlock();
                group->vertexBuffer = buffer;
                group->uncopiedRecords = count - copied;
                Material* const material = group->material.Get();
                DrawRecord record;
                record.effect = material ? material->GetEffect() : nullptr;
                record.material = material;
                record.vertexFormat = m_system->GetParticleVertexFormat();
                record.vertexBuffer = m_system->GetCornerVertexBuffer();
                record.drawData = m_system->GetQuadPrimitiveGroup();
                record.customCommand = &ParticleRenderer::DrawGroup;
                // DrawGroup gets this pointer back as node.data.
                record.customCommandData = reinterpret_cast<std::uintptr_t>(group);
                record.sortKey = sortDepth;
                record.viewer = this;
                // Fits 16 bits, since GatherGroup returns at most MaxRecords, 10240.
                record.instanceCount = static_cast<std::uint16_t>(copied);
                record.secondInstancingValue = 2;
                if (record.effect)
                    SubmitDraw(record, pass);
            }
        }
        // Unlinks the group whether or not it was drawn, so AddVisibleEmitter sees it as unlisted
        // next frame.
        group->next = group->previous = nullptr;
        group->firstInstance = group->lastInstance = nullptr;
        group = next;
    }
    m_firstGroup = m_lastGroup = nullptr;
    if (pass.GetCommandStream().GetCount() < 2)
        SubmitPassTarget(pass);
}

// Sets the group's blend state and flipbook layout, then replays the child commands once per chunk
// with that chunk's matrices and records bound.
void ParticleRenderer::DrawGroup(RenderCommandStream& stream, RenderCommandNode& node)
{
    ParticleRenderGroup* const group = reinterpret_cast<ParticleRenderGroup*>(node.data);
    RenderDevice* const device = GetRenderDeviceForRenderer();
    Material* const material = group->material.Get();
    Effect* const effect = material ? material->GetEffect() : nullptr;
    if (!device || !effect || !group->vertexBuffer)
        return;
    effect->SetVector4D(HString("kestrum_FlipbookHorizontalAndVerticalCounts"),
                        Vector4D(static_cast<float>(group->horizontalCount), static_cast<float>(group->verticalCount),
                                 0.0f, 0.0f));
    device->SetSrcBlend(group->srcBlend);
    device->SetDestBlend(group->destBlend);
    const EffectParameter skinning = effect->GetParameterHandle(HString("kestrum_Skinning"));
    // Chunk k covers the gathered records [chunkStart, chunkEnd); the buffer holds those from
    // uncopiedRecords on, so each chunk draws only its part of them, from where that part lies in the buffer.
    const std::uint32_t firstCopied = group->uncopiedRecords;
    std::uint32_t chunkStart = 0;
    std::uint32_t chunk = 0;
    const std::uint32_t matrices = group->matrices.GetSize();
    // Steps 64 matrices per chunk, matching how GatherGroup split them, so chunk k begins at
    // matrix 64k.
    for (std::uint32_t m = 0; m < matrices && chunk < group->chunkSizes.GetSize(); m += ChunkEmitters, ++chunk) {
        const std::uint32_t chunkEnd = chunkStart + group->chunkSizes[chunk];
        // With chunks of 3000 and 5000 records and 4000 uncopied, the first chunk ends at 3000 and
        // is skipped; the second covers 3000 to 8000 and draws 4000 records from buffer offset 0.
        const std::uint32_t first = std::max(chunkStart, firstCopied);
        // Advanced before the test below, so a skipped chunk still moves the start of the next
        // one.
        chunkStart = chunkEnd;
        // A chunk left without records (past the record limit or the buffer's capacity) draws nothing.
        if (chunkEnd <= first)
            continue;
        skinning.SetMatrix3x4Array(group->matrices.GetData() + m, std::min(ChunkEmitters, matrices - m));
        const std::uint32_t offset = (first - firstCopied) * static_cast<std::uint32_t>(sizeof(Particle));
        device->SetStreamSource(1, group->vertexBuffer, offset, sizeof(Particle));
        // Applies to the child draws only; it is put back to 0 right after them.
        RenderCommands::SetCurrentInstanceCount(static_cast<std::uint16_t>(chunkEnd - first));
        stream.ExecuteChildren(node);
        RenderCommands::SetCurrentInstanceCount(0);
    }
    // Unbinds the instance stream so later draws don't inherit it.
    device->SetStreamSource(1, nullptr, 0, 0);
}

} // namespace Kestrum
