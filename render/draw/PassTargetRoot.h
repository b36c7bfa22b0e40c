#pragma once

#include "render/draw/IPoseable.h"

namespace Kestrum {

// A pass root whose drawing is not here yet: it records the pass-begin command, so its passes still select,
// clear and resolve their surfaces (the particle and precipitation renderers start so). Given passGeometry,
// it also draws the pass's own mesh with the pass's effect and material when the pass has both, which is
// what a composite pass of post-processing does.
class PassTargetRoot : public IPoseable {
public:
    explicit PassTargetRoot(HString tag, bool passGeometry = false) : m_tag(tag), m_passGeometry(passGeometry) {}
    RenderTagMask GetRenderTags() const override { return RenderTagMask::FromName(m_tag); }
    void Render(RenderPass& pass, RenderTagMask tags, Camera* camera) override;

private:
    HString m_tag;
    bool m_passGeometry;
};

} // namespace Kestrum
