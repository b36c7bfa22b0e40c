#pragma once

#include "core/math/Vector4D.h"
#include "core/text/HString.h"

#include <cstdint>

namespace Kestrum {

class DepthStencilSurface;
class IniSection;
class RenderDevice;
class RenderTarget2D;

// The attachments a pass draws into: up to four render targets and a depth-stencil surface, optionally
// divided into a grid of padded tiles.
class RenderSurface {
public:
    enum SubSurfaceMode : std::int32_t { Off = 0, Half = 1, Quarter = 2 };

    // Names are looked up in the current renderer; unknown names leave the slot empty.
    explicit RenderSurface(const IniSection& section);
    RenderSurface(HString name, RenderTarget2D* target0, DepthStencilSurface* depthStencil);

    void Select();
    static void SelectBackBuffer();

    std::uint32_t GetWidth() const;
    std::uint32_t GetHeight() const;
    bool SupportsStencil() const;

    void ResetSubSurfaces() { m_subSurfacesUsed = 0; }
    std::int32_t AllocateSubSurface();
    std::uint32_t GetSubSurfaceWidth() const;
    std::uint32_t GetSubSurfaceHeight() const;
    bool SelectSubSurface(std::int32_t index);
    Vector4D GetSubSurfaceTransform(std::int32_t index) const;

    HString GetName() const { return m_name; }
    RenderTarget2D* GetRenderTarget(std::uint32_t slot) const { return slot < 4 ? m_targets[slot] : nullptr; }
    DepthStencilSurface* GetDepthStencilSurface() const { return m_depthStencil; }
    SubSurfaceMode GetSubSurfaceMode() const { return m_mode; }
    float GetSubSurfacePadding() const { return m_padding; }

private:
    std::uint32_t GetTilesPerRow() const;

    DepthStencilSurface* m_depthStencil = nullptr;
    RenderTarget2D* m_targets[4] = {};
    HString m_name;
    SubSurfaceMode m_mode = Off;
    std::int32_t m_subSurfacesUsed = 0;
    float m_padding = 0.0f;
};

// The engine's render device, null when there is none (shared by the renderer's parts).
RenderDevice* GetRenderDeviceForRenderer();

} // namespace Kestrum
