#pragma once

#include "render/draw/IPoseable.h"
#include "render/particles/Particle.h"

#include <cstdint>

namespace Kestrum {

class Camera;
class ParticleEmitterInstance;
class ParticleRenderGroup;
class ParticleSystem;
class RenderCommandStream;
struct ParticleEmitterState;
struct RenderCommandNode;

// The pass root that draws the visible emitters: per render group one instanced quad draw per chunk of up
// to 64 emitters, the records copied as they are into a dynamic vertex buffer.
class ParticleRenderer : public IPoseable {
public:
    static constexpr std::uint32_t MaxRecords = 10240;
    static constexpr std::uint32_t ChunkEmitters = 64;

    ParticleRenderer();
    ~ParticleRenderer() override;
    ParticleRenderer(const ParticleRenderer&) = delete;
    ParticleRenderer& operator=(const ParticleRenderer&) = delete;

    RenderTagMask GetRenderTags() const override;
    void Pose(float frameSeconds, RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    void Render(RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    const Matrix4D& GetProjectionMatrix() const override;
    const Matrix4D& GetViewMatrix() const override;
    const Matrix4D& GetViewProjectionMatrix() const override;
    Vector3D GetPosition() const override;

    // Joins the state's group to the frame list and the instance to the group's list.
    // The particle renderer that roots the pass, for objects it poses; null for other passes.
    static ParticleRenderer* OfPass(const RenderPass& pass);
    void AddVisibleEmitter(const ParticleEmitterState& state, ParticleEmitterInstance& instance);
    // Gathers the group's visible records into the scratch: matrices, chunk sizes, sorted chunks. Returns the
    // record count and the draw's sort depth.
    std::uint32_t GatherGroup(ParticleRenderGroup& group, float& sortDepth);
    const Particle* GetScratch() const { return m_scratch; }
    ParticleRenderGroup* GetFirstGroup() const { return m_firstGroup; }

    // The camera whose matrices the particle draws use (the game camera); the storage the buffers come from.
    void SetCamera(const Camera* camera) { m_camera = camera; }
    void SetParticleSystem(ParticleSystem* system) { m_system = system; }
    void SetFrameNumber(std::uint32_t frame) { m_frameNumber = frame; }

    static void DrawGroup(RenderCommandStream& stream, RenderCommandNode& node);

private:
    float m_frameSeconds = 0.0f;
    ParticleRenderGroup* m_firstGroup = nullptr;
    ParticleRenderGroup* m_lastGroup = nullptr;
    bool m_collecting = false;
    Particle* m_scratch = nullptr;
    const Camera* m_camera = nullptr;
    ParticleSystem* m_system = nullptr;
    std::uint32_t m_frameNumber = 0;
};

} // namespace Kestrum
