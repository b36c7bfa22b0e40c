#pragma once

#include "core/containers/SharedPtr.h"
#include "core/containers/Vector.h"
#include "core/jobs/Job.h"
#include "core/math/Vector4D.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/HString.h"
#include "render/draw/RenderCommandStream.h"
#include "render/draw/RenderTags.h"

#include <cstdint>

namespace Kestrum {

class Effect;
class IniSection;
class IPoseable;
class Material;
class Mesh;
class RenderSurface;
class RenderTarget2D;

// One step of the frame: a root that records draws into the pass's command stream on a worker, and the
// surface, clear and resolve the stream's pass-begin command applies on the main thread.
class RenderPass : public Job {
public:
    static constexpr std::uint32_t ClearColor = 0x1;
    static constexpr std::uint32_t ClearDepth = 0x2;
    static constexpr std::uint32_t ClearStencil = 0x4;
    static constexpr std::uint32_t ResolveDepth = 0x8000;
    static constexpr std::uint32_t ResolveTarget0 = 0x10000;

    RenderPass(HString name, const IniSection& section);
    ~RenderPass() override;

    // The pose step of a PrePose pass, on the calling thread.
    void Pose(float frameSeconds);

    IPoseable* GetRoot() const { return m_root; }
    RenderTagMask GetTagMask() const { return m_tagMask; }
    bool IsValid() const { return m_valid; }
    RenderCommandStream& GetCommandStream() { return m_stream; }
    RenderSurface* GetSurface() const { return m_surface; }
    std::uint32_t GetFlags() const { return m_flags; }
    std::uint32_t GetClearFlags() const { return m_flags & (ClearColor | ClearDepth | ClearStencil); }
    const Vector4D& GetClearColor() const { return m_clearColor; }
    float GetClearDepth() const { return m_clearDepth; }
    std::uint8_t GetClearStencil() const { return m_clearStencil; }
    Effect* GetEffect() const { return m_effect.Get(); }
    const Vector<HString, MemoryBudgets::Rendering>& GetEffectTechniques() const { return m_techniques; }
    HString GetPassEffectTechnique() const { return m_passTechnique; }
    // The pass effect technique, or the first of the effect techniques when it is empty.
    HString GetTechniqueName() const;
    Material* GetMaterial() const { return m_material; }
    Mesh* GetMesh() const { return m_mesh; }
    std::uint32_t GetIterationCount() const { return m_iterationCount; }
    bool IsPrePose() const { return m_prePose; }
    bool IsTrackingRenderStats() const { return m_trackRenderStats; }
    HString GetName() const { return m_name; }
    RenderStats& GetStats() { return m_stats; }
    // The target whose texture holds the shadow maps the pass's lights read ("ShadowTarget"), or null.
    RenderTarget2D* GetShadowTarget() const { return m_shadowTarget; }
    // The shadow map slots lights may take each frame ("ShadowMapCount"): the next free slot, or -1.
    std::int32_t TakeShadowSlot();
    std::uint32_t GetShadowMapCount() const { return m_shadowMapCount; }
    const RenderStats& GetStats() const { return m_stats; }

    // Runs the stream's pass-begin command: select and clear the surface, run the draws, resolve.
    void ExecuteBegin(RenderCommandStream& stream, const RenderCommandNode& node);
    // The pass whose pass-begin command is running on the main thread, or null.
    static RenderPass* GetCurrent();

protected:
    JobState Execute() override;
    void OnResetJob() override { m_stream.Reset(); }

private:
    void Clear();

    RenderCommandStream m_stream;
    std::uint32_t m_flags = 0;
    Vector4D m_clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    float m_clearDepth = 1.0f;
    std::uint8_t m_clearStencil = 0;
    Vector<HString, MemoryBudgets::Rendering> m_techniques;
    std::uint32_t m_iterationCount = 1;
    HString m_passTechnique;
    SharedPtr<Effect> m_effect;
    Mesh* m_mesh = nullptr;
    HString m_name;
    IPoseable* m_root = nullptr;
    RenderTagMask m_tagMask;
    Material* m_material = nullptr;
    RenderSurface* m_surface = nullptr;
    RenderStats m_stats;
    RenderTarget2D* m_shadowTarget = nullptr;
    std::uint32_t m_shadowMapCount = 0;
    std::uint32_t m_shadowSlotsTaken = 0;
    bool m_ownsRoot = false;
    bool m_valid = false;
    bool m_prePose = false;
    bool m_trackRenderStats = false;
};

} // namespace Kestrum
