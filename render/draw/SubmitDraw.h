#pragma once

#include "core/text/HString.h"
#include "render/draw/RenderCommandStream.h"
#include "render/draw/RenderTags.h"

#include <cstdint>

namespace Kestrum {

class Effect;
class IPoseable;
class Material;
class MeshPrimitiveGroup;
class RenderPass;
class VertexBuffer;
class VertexFormat;

// One draw handed to a pass: what to set and what to draw.
struct DrawRecord {
    static constexpr std::uint32_t UsePassGeometry = 0x1;
    static constexpr std::uint32_t UseRecordTechnique = 0x2;

    std::uint32_t flags = 0;
    Effect* effect = nullptr;
    HString technique;
    Material* material = nullptr;
    VertexFormat* vertexFormat = nullptr;
    VertexBuffer* vertexBuffer = nullptr;
    const MeshPrimitiveGroup* drawData = nullptr;
    RenderCommand customCommand = nullptr;
    std::uintptr_t customCommandData = 0;
    float sortKey = 0.0f;
    IPoseable* viewer = nullptr;
    std::uint16_t instanceCount = 0;
    std::uint16_t secondInstancingValue = 0;
};

using DrawInsertFunction = std::uint16_t (RenderCommandStream::*)(std::uint16_t parent, RenderCommand callback,
                                                                   std::uintptr_t data, float sortKey);
// Sorted one node per draw for transparent passes, sorted and merged for opaque-like ones, merged otherwise.
DrawInsertFunction GetDrawInsertFunction(RenderTagMask passTags);

void SubmitDraw(const DrawRecord& record, RenderPass& pass);
// Only the pass-begin command, so the pass selects, clears and finishes its surface.
void SubmitPassTarget(RenderPass& pass);

namespace RenderCommands {
void BeginPass(RenderCommandStream& stream, RenderCommandNode& node);
void ClearShadowDepth(RenderCommandStream& stream, RenderCommandNode& node);
void SetEffect(RenderCommandStream& stream, RenderCommandNode& node);
void CameraParameters(RenderCommandStream& stream, RenderCommandNode& node);
void ApplyMaterial(RenderCommandStream& stream, RenderCommandNode& node);
void Technique(RenderCommandStream& stream, RenderCommandNode& node);
void SelectTechnique(RenderCommandStream& stream, RenderCommandNode& node);
void RunPasses(RenderCommandStream& stream, RenderCommandNode& node);
void SetVertexFormat(RenderCommandStream& stream, RenderCommandNode& node);
void SetStreamSource(RenderCommandStream& stream, RenderCommandNode& node);
void SetIndices(RenderCommandStream& stream, RenderCommandNode& node);
void SetInstancing(RenderCommandStream& stream, RenderCommandNode& node);
void Draw(RenderCommandStream& stream, RenderCommandNode& node);
void SetIndicesAndDraw(RenderCommandStream& stream, RenderCommandNode& node);
void DrawInstanced(RenderCommandStream& stream, RenderCommandNode& node);
void SetIndicesAndDrawInstanced(RenderCommandStream& stream, RenderCommandNode& node);

// Execution state while a command's children run (main thread).
Effect* GetCurrentEffect();
Material* GetCurrentMaterial();
// The viewer whose camera parameters the running draw set, or null.
const IPoseable* GetCurrentViewer();
std::uint16_t GetCurrentInstanceCount();
// For draw callbacks that run their children once per chunk of instances.
void SetCurrentInstanceCount(std::uint16_t count);
} // namespace RenderCommands

} // namespace Kestrum
