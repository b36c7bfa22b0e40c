#include "render/draw/BatchRenderer.h"

#include "render/draw/SubmitDraw.h"

namespace Kestrum {

// The instance batch arrives with the world's batches; until then the renderer holds none.
class InstanceBatch {};

BatchRenderer::~BatchRenderer()
{
    for (InstanceBatch* const batch : m_batches)
        delete batch;
}

InstanceBatch* BatchRenderer::GetBatch(const HString name) const
{
    for (std::uint32_t index = 0; index < m_names.GetSize(); ++index) {
        if (m_names[index] == name)
            return m_batches[index];
    }
    return nullptr;
}

bool BatchRenderer::RemoveBatch(const HString name)
{
    for (std::uint32_t index = 0; index < m_names.GetSize(); ++index) {
        if (m_names[index] == name) {
            delete m_batches[index];
            m_batches[index] = m_batches.Back();
            m_names[index] = m_names.Back();
            m_batches.PopBack();
            m_names.PopBack();
            return true;
        }
    }
    return false;
}

void BatchRenderer::Tick(float) {}

RenderTagMask BatchRenderer::GetRenderTags() const
{
    return RenderTagMask::FromName(HString("BatchRenderer"));
}

void BatchRenderer::Pose(float, RenderPass&, RenderTagMask, Camera*) {}

void BatchRenderer::Render(RenderPass& pass, RenderTagMask, Camera*)
{
    SubmitPassTarget(pass);
}

} // namespace Kestrum
