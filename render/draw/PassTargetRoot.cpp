/*
 * Draws the pass's own mesh as one draw record when asked to and the pass has both mesh and
 * effect; otherwise it submits only the pass target.
 */
#include "render/draw/PassTargetRoot.h"

#include "render/draw/RenderPass.h"
#include "render/draw/SubmitDraw.h"

namespace Kestrum {

void PassTargetRoot::Render(RenderPass& pass, RenderTagMask, Camera*)
{
    if (m_passGeometry && pass.GetMesh() && pass.GetEffect()) {
        DrawRecord record;
        record.flags = DrawRecord::UsePassGeometry;
        record.viewer = this;
        SubmitDraw(record, pass);
        return;
    }
    SubmitPassTarget(pass);
}

} // namespace Kestrum
