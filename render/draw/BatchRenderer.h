#pragma once

#include "core/containers/Vector.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/HString.h"
#include "render/draw/IPoseable.h"
#include "render/draw/InstanceBatch.h"

namespace Kestrum {

// A pass root that owns named instance batches and draws each non-empty one instanced.
class BatchRenderer : public IPoseable {
public:
    BatchRenderer() = default;
    ~BatchRenderer() override;
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    // Names are not checked for duplicates.
    InstanceBatch* AddBatch(HString name, const InstanceBatchSettings& settings);
    // Null / false for a name that is not in the list.
    InstanceBatch* GetBatch(HString name) const;
    bool RemoveBatch(HString name);
    std::uint32_t GetBatchCount() const { return m_batches.GetSize(); }

    void Tick(float frameSeconds);
    RenderTagMask GetRenderTags() const override;
    void Pose(float frameSeconds, RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    void Render(RenderPass& pass, RenderTagMask tags, Camera* camera) override;

private:
    Vector<InstanceBatch*, MemoryBudgets::Rendering> m_batches;
    Vector<HString, MemoryBudgets::Rendering> m_names;
};

} // namespace Kestrum
