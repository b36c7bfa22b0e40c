/*
 * Binds up to four colour targets and a depth-stencil surface, and divides the area into 1, 4 or
 * 16 tiles. When target 0 is absent, the size and viewport come from the back buffer. For tiles,
 * AllocateSubSurface hands out indices, SelectSubSurface points the viewport at one, and
 * GetSubSurfaceTransform gives the matching scale and offset as fractions of the surface. The last
 * two must keep the same row-by-row layout and padding, or lookups would miss what was drawn.
 */
#include "render/draw/RenderSurface.h"

#include "core/settings/IniSection.h"
#include "core/text/StringUtils.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderTarget.h"
#include "render/draw/Renderer.h"

namespace Kestrum {

RenderDevice* GetRenderDeviceForRenderer()
{
    const Renderer* const renderer = Renderer::GetCurrent();
    return renderer ? &renderer->GetDevice() : nullptr;
}

RenderSurface::RenderSurface(const IniSection& section)
    : m_name(section.GetName())
{
    const Renderer* const renderer = Renderer::GetCurrent();
    static const char* const slots[] = {"Target0", "Target1", "Target2", "Target3"};
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        HString name;
        if (renderer && section.GetValue(String(slots[slot]), name))
            m_targets[slot] = renderer->GetRenderTarget(name);
    }
    HString depthName;
    if (renderer && section.GetValue(String("DepthStencil"), depthName))
        m_depthStencil = renderer->GetDepthStencilSurface(depthName);
    String mode;
    // Any other word leaves the mode Off, which means one tile covering the surface.
    if (section.GetValue(String("SubSurfaceMode"), mode)) {
        if (mode.CompareASCIICaseInsensitive("Half") == 0)
            m_mode = Half;
        else if (mode.CompareASCIICaseInsensitive("Quarter") == 0)
            m_mode = Quarter;
    }
    // A fraction of the whole surface, not of a tile: 0.01 on a width of 1024 takes about 10
    // pixels from each side of every tile.
    float padding = 0.0f;
    if (section.GetValue(String("SubSurfacePadding"), padding))
        m_padding = padding;
}

RenderSurface::RenderSurface(const HString name, RenderTarget2D* const target0, DepthStencilSurface* const depthStencil)
    : m_depthStencil(depthStencil)
    , m_name(name)
{
    m_targets[0] = target0;
}

void RenderSurface::Select()
{
    RenderDevice* const device = GetRenderDeviceForRenderer();
    Viewport viewport;
    if (m_targets[0])
        viewport = Viewport{m_targets[0]->GetWidth(), m_targets[0]->GetHeight(), 0, 0, m_targets[0]->GetWidth(),
                            m_targets[0]->GetHeight()};
    else if (device)
        viewport = device->GetBackBufferViewport();
    // Empty slots are unbound explicitly, so a target from the previously selected surface doesn't
    // stay attached.
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        if (m_targets[slot])
            m_targets[slot]->Select(slot);
        else
            D3D9RenderTarget2D::Unbind(slot);
    }
    if (m_depthStencil)
        m_depthStencil->Select();
    else
        D3D9DepthStencilSurface::Unbind();
    if (device) {
        // This must follow the binding above, since setting render target 0 in Direct3D 9 resets
        // the viewport to that target's full size.
        device->SetViewport(viewport);
        device->OnRenderSurfaceSelected();
    }
}

void RenderSurface::SelectBackBuffer()
{
    for (std::uint32_t slot = 4; slot-- > 0;)
        D3D9RenderTarget2D::Unbind(slot);
    D3D9DepthStencilSurface::Unbind();
    if (RenderDevice* const device = GetRenderDeviceForRenderer()) {
        device->SetViewport(device->GetBackBufferViewport());
        device->OnRenderSurfaceSelected();
    }
}

std::uint32_t RenderSurface::GetWidth() const
{
    if (m_targets[0])
        return m_targets[0]->GetWidth();
    const RenderDevice* const device = GetRenderDeviceForRenderer();
    return device ? device->GetBackBufferViewport().width : 0;
}

std::uint32_t RenderSurface::GetHeight() const
{
    if (m_targets[0])
        return m_targets[0]->GetHeight();
    const RenderDevice* const device = GetRenderDeviceForRenderer();
    return device ? device->GetBackBufferViewport().height : 0;
}

bool RenderSurface::SupportsStencil() const
{
    // No depth-stencil surface counts as support, so such a surface doesn't rule out a stencil
    // clear in RenderPass.
    if (!m_depthStencil)
        return true;
    switch (m_depthStencil->GetDepthFormat()) {
    case 3: // D15S1
    case 4: // D24S8
    case 5: // D24FS8
    case 7: // D24X4S4
        return true;
    default: return false;
    }
}

std::uint32_t RenderSurface::GetTilesPerRow() const
{
    return m_mode == Quarter ? 4u : m_mode == Half ? 2u : 1u;
}

std::int32_t RenderSurface::AllocateSubSurface()
{
    // The tile count is the square of the row length: Quarter hands out 0 to 15, then -1 until
    // ResetSubSurfaces is called.
    const std::uint32_t tiles = GetTilesPerRow() * GetTilesPerRow();
    if (m_subSurfacesUsed >= static_cast<std::int32_t>(tiles))
        return -1;
    return m_subSurfacesUsed++;
}

std::uint32_t RenderSurface::GetSubSurfaceWidth() const
{
    // Padding comes off both sides and the fraction is cut: width 1024, Half and padding 0.01 give
    // 512 - 20.48 = 491.52, so 491.
    const float width = static_cast<float>(GetWidth());
    return static_cast<std::uint32_t>(width / static_cast<float>(GetTilesPerRow()) - 2.0f * width * m_padding);
}

std::uint32_t RenderSurface::GetSubSurfaceHeight() const
{
    const float height = static_cast<float>(GetHeight());
    return static_cast<std::uint32_t>(height / static_cast<float>(GetTilesPerRow()) - 2.0f * height * m_padding);
}

bool RenderSurface::SelectSubSurface(const std::int32_t index)
{
    const std::uint32_t n = GetTilesPerRow();
    // An index outside the grid, including the -1 of a full surface, leaves the viewport as it
    // was.
    if (index < 0 || index >= static_cast<std::int32_t>(n * n))
        return false;
    const float width = static_cast<float>(GetWidth());
    const float height = static_cast<float>(GetHeight());
    // Tiles run left to right, then down: in Quarter mode index 6 is column 2, row 1, which
    // without padding starts at (512, 256) on a 1024x1024 surface.
    const std::uint32_t column = static_cast<std::uint32_t>(index) % n;
    const std::uint32_t row = static_cast<std::uint32_t>(index) / n;
    const float x = static_cast<float>(column) * (width / static_cast<float>(n)) + width * m_padding;
    const float y = static_cast<float>(row) * (height / static_cast<float>(n)) + height * m_padding;
    if (RenderDevice* const device = GetRenderDeviceForRenderer())
        device->SetViewport(Viewport{GetWidth(), GetHeight(), static_cast<std::uint32_t>(x),
                                     static_cast<std::uint32_t>(y), GetSubSurfaceWidth(), GetSubSurfaceHeight()});
    // The result tells only that the index was valid; it is true even when no device took the
    // viewport.
    return true;
}

Vector4D RenderSurface::GetSubSurfaceTransform(const std::int32_t index) const
{
    // A negative index maps to the whole surface, with scale 1 and offset 0. There is no upper
    // check, so callers must pass an index within the grid.
    if (index < 0)
        return Vector4D(1.0f, 1.0f, 0.0f, 0.0f);
    const std::uint32_t n = GetTilesPerRow();
    const float size = 1.0f / static_cast<float>(n) - 2.0f * m_padding;
    const float column = static_cast<float>(static_cast<std::uint32_t>(index) % n);
    const float row = static_cast<float>(static_cast<std::uint32_t>(index) / n);
    // Scale in x and y, offset in z and w. Half mode, padding 0.01 and index 3 give a scale of
    // 0.48 and an offset of 0.51 on both axes.
    return Vector4D(size, size, column / static_cast<float>(n) + m_padding, row / static_cast<float>(n) + m_padding);
}

} // namespace Kestrum
