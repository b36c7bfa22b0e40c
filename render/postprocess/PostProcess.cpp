/*
 * Draws a pass's own mesh through SubmitDraw, with the inner root built by Create answering as
 * viewer when Render gets no camera.
 */
#include "render/postprocess/PostProcess.h"

#include "core/memory/MemoryManager.h"
#include "render/draw/Camera.h"
#include "render/draw/RenderPass.h"
#include "render/draw/SubmitDraw.h"

namespace Kestrum {

PostProcess::~PostProcess()
{
    if (m_ownsInner)
        delete m_inner;
}

IPoseable* PostProcess::Create(const IniSection& section, bool& owned)
{
    PostProcess* const postProcess = new (MemoryBudgets::Rendering) PostProcess();
    // The factory reports through m_ownsInner whether the destructor must delete the inner root.
    // If no factory is found, m_inner stays null and Render uses this object as viewer.
    if (const PassRootFactory sceneCamera = FindPassRootFactory(HString("SceneCamera")))
        postProcess->m_inner = sceneCamera(section, postProcess->m_ownsInner);
    owned = true;
    return postProcess;
}

PassRootFactory PostProcess::FindPassRootFactory(HString name) { return Renderer::FindPassRootType(name); }

RenderTagMask PostProcess::GetRenderTags() const { return RenderTagMask::FromName(HString("PostProcess")); }

void PostProcess::Render(RenderPass& pass, RenderTagMask, Camera* camera)
{
    if (!pass.GetEffect() || !pass.GetMesh())
        return;
    DrawRecord record;
    record.flags = DrawRecord::UsePassGeometry;
    record.viewer = camera ? static_cast<IPoseable*>(camera) : m_inner ? m_inner : this;
    SubmitDraw(record, pass);
}

} // namespace Kestrum
