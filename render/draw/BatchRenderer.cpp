/*
 * Owns named instance batches in two parallel lists, where one index addresses both a batch and
 * its name. Each frame Tick lets the batches change their instances, Pose uploads them to their
 * vertex buffers, and Render submits one draw for every batch that can fill a record. Tick has to
 * run before Pose for its changes to be drawn in the same frame.
 */
#include "render/draw/BatchRenderer.h"

#include "engine/GameApp.h"
#include "render/draw/Camera.h"
#include "render/draw/SubmitDraw.h"

namespace Kestrum {

BatchRenderer::~BatchRenderer()
{
    for (InstanceBatch* const batch : m_batches)
        delete batch;
}

InstanceBatch* BatchRenderer::AddBatch(const HString name, const InstanceBatchSettings& settings)
{
    auto* const batch = new (MemoryBudgets::Rendering) InstanceBatch(settings);
    m_batches.PushBack(batch);
    m_names.PushBack(name);
    return batch;
}

InstanceBatch* BatchRenderer::GetBatch(const HString name) const
{
    // With duplicate names the lowest index wins, here and in RemoveBatch.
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
            // The last entry fills the gap in both lists, so they stay aligned but the drawing
            // order changes: removing index 1 of 4 moves index 3 to 1. Pointers to the deleted
            // batch are dead from here on.
            m_batches[index] = m_batches.Back();
            m_names[index] = m_names.Back();
            m_batches.PopBack();
            m_names.PopBack();
            return true;
        }
    }
    return false;
}

void BatchRenderer::Tick(const float frameSeconds)
{
    for (InstanceBatch* const batch : m_batches)
        batch->Tick(frameSeconds);
}

RenderTagMask BatchRenderer::GetRenderTags() const
{
    return RenderTagMask::FromName(HString("BatchRenderer"));
}

void BatchRenderer::Pose(float, RenderPass&, RenderTagMask, Camera*)
{
    for (InstanceBatch* const batch : m_batches)
        batch->Upload();
}

void BatchRenderer::Render(RenderPass& pass, RenderTagMask, Camera*)
{
    GameApp* const app = GameApp::GetInstance();
    // The viewer is the application's camera, not the camera argument, and stays null without an
    // application.
    IPoseable* const viewer = app ? app->GetCamera() : nullptr;
    DrawRecord record;
    bool submitted = false;
    for (InstanceBatch* const batch : m_batches) {
        if (batch->Fill(pass, viewer, record)) {
            SubmitDraw(record, pass);
            submitted = true;
        }
    }
    if (!submitted)
        SubmitPassTarget(pass);
}

} // namespace Kestrum
