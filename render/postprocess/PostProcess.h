#pragma once

#include "render/draw/IPoseable.h"
#include "render/draw/Renderer.h"

namespace Kestrum {

class IniSection;

// The root of a full-screen pass: draws the pass's own mesh with the pass's effect, material and technique.
// Camera questions of the draw go to the camera of the pass, else to a "SceneCamera" root made for it.
class PostProcess : public IPoseable {
public:
    PostProcess() = default;
    ~PostProcess() override;
    PostProcess(const PostProcess&) = delete;
    PostProcess& operator=(const PostProcess&) = delete;

    // The "PostProcess" entry of the pass-root table.
    static IPoseable* Create(const IniSection& section, bool& owned);
    static PassRootFactory FindPassRootFactory(HString name);

    RenderTagMask GetRenderTags() const override;
    void Render(RenderPass& pass, RenderTagMask tags, Camera* camera) override;

    IPoseable* GetInnerPoseable() const { return m_inner; }

private:
    IPoseable* m_inner = nullptr;
    bool m_ownsInner = false;
};

} // namespace Kestrum
