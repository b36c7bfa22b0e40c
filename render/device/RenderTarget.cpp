/*
 * Manages off-screen colour targets and depth-stencil surfaces whose size is fixed or derived from
 * the back buffer. The base classes read the description from an ini section, and the D3D9 classes
 * create the device objects in OnResetDevice and drop them in OnLostDevice, with the Created flag
 * telling the two states apart. Size is computed anew at each creation, so surfaces follow a
 * changed back buffer after a reset. File-level records of the bound colour targets and depth
 * surface let Select skip redundant device calls and let Rebind send the recorded bindings again.
 */
#include "render/device/RenderTarget.h"

#include "core/settings/IniSection.h"
#include "platform/gfx/GfxDevice.h"
#include "render/device/RenderDevice.h"

#include <algorithm>

namespace Kestrum {

namespace {

// Records what Select last bound in each of the four colour slots. The pointers are plain and hold
// no reference to the targets.
D3D9RenderTarget2D* g_boundTargets[4] = {};
D3D9DepthStencilSurface* g_currentDepthStencil = nullptr;

// Surfaces belong to the current render device and follow its back buffer, whether or not an engine owns
// the device.
bool IsDeviceReadyNow()
{
    // Needs all three: a current render device, its own report of being ready, and the underlying
    // graphics device that creates the resources.
    const RenderDevice* const device = RenderDevice::GetCurrent();
    return device && device->IsDeviceReady() && Gfx::Device::GetCurrent();
}

const Viewport* GetBackBufferViewport()
{
    const RenderDevice* const device = RenderDevice::GetCurrent();
    return device ? &device->GetBackBufferViewport() : nullptr;
}

} // namespace

void SurfaceSize::Read(const IniSection& section)
{
    section.GetValue(String("WidthProportionalToBackBuffer"), widthFollows);
    section.GetValue(String("HeightProportionalToBackBuffer"), heightFollows);
    // Both factors start at the lower limit before the section is read. A side with a fixed size
    // keeps that value, which Compute then ignores.
    widthFactor = heightFactor = MinFactor;
    if (widthFollows) {
        section.GetValue(String("WidthFactor"), widthFactor);
        widthFactor = std::clamp(widthFactor, MinFactor, MaxFactor);
    } else {
        section.GetValue(String("Width"), width);
    }
    if (heightFollows) {
        section.GetValue(String("HeightFactor"), heightFactor);
        heightFactor = std::clamp(heightFactor, MinFactor, MaxFactor);
    } else {
        section.GetValue(String("Height"), height);
    }
}

// Here a and b are the reference width and height that the following sides scale from. Fixed sides
// return the configured size whatever the reference is.
void SurfaceSize::Compute(const std::uint32_t a, const std::uint32_t b, std::uint32_t& outWidth,
                          std::uint32_t& outHeight) const
{
    outWidth = widthFollows ? ScaleToBackBuffer(a, widthFactor) : width;
    outHeight = heightFollows ? ScaleToBackBuffer(b, heightFactor) : height;
    // A small reference area switches the following sides to the threshold factors. With a
    // threshold of 1000000, a 1280 by 720 back buffer has an area of 921600 and uses them, while
    // 1920 by 1080 has 2073600 and keeps the normal ones. A threshold of 0 turns this off, as no
    // unsigned area is below it.
    if (a * b < threshold) {
        if (widthFollows)
            outWidth = ScaleToBackBuffer(a, thresholdWidthFactor);
        if (heightFollows)
            outHeight = ScaleToBackBuffer(b, thresholdHeightFactor);
    }
}

RenderTarget2D::RenderTarget2D(const IniSection& section)
    : BaseTexture(section.GetName())
{
    section.GetValue(String("Levels"), m_levels);
    section.GetValue(String("BaseMemoryOffset"), m_baseMemoryOffset);
    HString format;
    if (section.GetValue(String("Format"), format))
        m_format = GetPixelFormatFromName(format);
    m_size.Read(section);
    section.GetValue(String("WidthTimesHeightThreshold"), m_size.threshold);
    section.GetValue(String("ThresholdWidthFactor"), m_size.thresholdWidthFactor);
    section.GetValue(String("ThresholdHeightFactor"), m_size.thresholdHeightFactor);
    bool inputOutput = false;
    section.GetValue(String("InputOutput"), inputOutput);
    if (inputOutput)
        m_flags |= InputOutput;
    // Bits 2 and 4 record which sides follow the back buffer; DepthStencilSurface uses the same
    // two bits for this.
    if (m_size.widthFollows)
        m_flags |= 2;
    if (m_size.heightFollows)
        m_flags |= 4;
}

void RenderTarget2D::UpdateSize()
{
    // Without a current render device the reference size is 0 by 0, so only fixed sides get a
    // meaningful size.
    const Viewport* const viewport = GetBackBufferViewport();
    m_size.Compute(viewport ? viewport->width : 0, viewport ? viewport->height : 0, m_width, m_height);
}

D3D9RenderTarget2D::D3D9RenderTarget2D(const IniSection& section)
    : RenderTarget2D(section)
{
    // The base constructor has already read size, format and level count, which OnResetDevice
    // needs.
    if (IsDeviceReadyNow())
        OnResetDevice();
}

D3D9RenderTarget2D::~D3D9RenderTarget2D()
{
    OnLostDevice();
}

void D3D9RenderTarget2D::OnLostDevice()
{
    // Makes repeated calls harmless, including the one from the destructor after the device was
    // already lost.
    if (!IsCreated())
        return;
    Gfx::SafeRelease(m_textureB);
    Gfx::SafeRelease(m_surfaceB);
    Gfx::SafeRelease(m_textureA);
    Gfx::SafeRelease(m_surfaceA);
    // The complement is computed as an int, so the cast brings the mask back to the 16 bits of
    // m_flags.
    m_flags &= static_cast<std::uint16_t>(~Created);
}

void D3D9RenderTarget2D::OnResetDevice()
{
    Gfx::Device* const device = Gfx::Device::GetCurrent();
    // An existing target is left alone, so OnLostDevice has to run before a reset can recreate it
    // at a new size.
    if (IsCreated() || !device)
        return;
    UpdateSize();
    const std::uint32_t format = ToD3DFormat(m_format);
    // The sRGB format has the same device code as A8R8G8B8, so the difference has to be passed on
    // separately.
    const bool srgb = m_format == PixelFormats::A8R8G8B8sRGB;
    m_textureA = device->CreateTexture(m_width, m_height, m_levels, format, true, srgb);
    // An input-output target gets two separate textures, so one can be drawn to while the other is
    // read. Any other target uses one texture under both names, and the AddRef gives the second
    // name its own reference to match its release in OnLostDevice.
    if (IsInputOutput()) {
        m_textureB = device->CreateTexture(m_width, m_height, m_levels, format, true, srgb);
    } else if (m_textureA) {
        m_textureB = m_textureA;
        m_textureB->AddRef();
    }
    m_surfaceA = m_textureA ? m_textureA->GetSurfaceLevel(0) : nullptr;
    m_surfaceB = m_textureB ? m_textureB->GetSurfaceLevel(0) : nullptr;
    // Creation is all or nothing: Created is set only when both textures and both surfaces exist.
    // Otherwise the parts that were obtained are released below and the flag stays clear, so a
    // later OnResetDevice tries again.
    if (m_textureA && m_textureB && m_surfaceA && m_surfaceB) {
        m_flags |= Created;
        return;
    }
    Gfx::SafeRelease(m_textureB);
    Gfx::SafeRelease(m_surfaceB);
    Gfx::SafeRelease(m_textureA);
    Gfx::SafeRelease(m_surfaceA);
}

void D3D9RenderTarget2D::Select(const std::uint32_t index)
{
    Gfx::Device* const device = Gfx::Device::GetCurrent();
    // A target already in the slot needs no second call, except an input-output one: Resolve may
    // have swapped its surfaces since, and the device must then be given the new m_surfaceA.
    if (index >= 4 || !device || (!IsInputOutput() && g_boundTargets[index] == this))
        return;
    device->SetRenderTarget(index, m_surfaceA);
    g_boundTargets[index] = this;
}

void D3D9RenderTarget2D::Resolve()
{
    if (!IsInputOutput())
        return;
    // Makes the texture just drawn the one GetNativeTexture returns, and the one read before the
    // next to be drawn to. Nothing is copied and the device is not told; the new drawing surface
    // takes effect at the next Select or Rebind. Surfaces and textures must swap together so that
    // each surface stays paired with its texture.
    std::swap(m_surfaceA, m_surfaceB);
    std::swap(m_textureA, m_textureB);
}

void D3D9RenderTarget2D::Unbind(const std::uint32_t index)
{
    Gfx::Device* const device = Gfx::Device::GetCurrent();
    if (index >= 4 || !g_boundTargets[index])
        return;
    // The record is cleared even when there is no device, so a later Select does not take the slot
    // for already bound.
    if (device)
        device->SetRenderTarget(index, nullptr);
    g_boundTargets[index] = nullptr;
}

void D3D9RenderTarget2D::Rebind(const std::uint32_t index)
{
    Gfx::Device* const device = Gfx::Device::GetCurrent();
    if (index >= 4 || !device)
        return;
    // Sends the recorded binding without the check in Select and without changing the record. The
    // surface is read at this moment, so one recreated or swapped since the last Select is picked
    // up. An empty slot is sent as null.
    device->SetRenderTarget(index, g_boundTargets[index] ? g_boundTargets[index]->m_surfaceA : nullptr);
}

D3D9RenderTarget2D* D3D9RenderTarget2D::GetBound(const std::uint32_t index)
{
    return index < 4 ? g_boundTargets[index] : nullptr;
}

DepthStencilSurface::DepthStencilSurface(const IniSection& section)
    : BaseTexture(section.GetName())
{
    HString format;
    if (section.GetValue(String("Format"), format))
        m_format = GetDepthFormatFromName(format);
    section.GetValue(String("BaseMemoryOffset"), m_baseMemoryOffset);
    m_size.Read(section);
    // The flag is cleared before each further read so that one option's value cannot carry over to
    // the next.
    bool flag = false;
    if (section.GetValue(String("ResolveToTexture"), flag) && flag)
        m_flags |= 8;
    flag = false;
    if (section.GetValue(String("UseHiZ"), flag) && flag)
        m_flags |= 16;
    flag = false;
    if (section.GetValue(String("RelativeSizeToTargetSize"), flag) && flag)
        m_flags |= RelativeToTarget;
    section.GetValue(String("WidthTimesHeightThreshold"), m_size.threshold);
    section.GetValue(String("ThresholdWidthFactor"), m_size.thresholdWidthFactor);
    section.GetValue(String("ThresholdHeightFactor"), m_size.thresholdHeightFactor);
    if (m_size.widthFollows)
        m_flags |= 2;
    if (m_size.heightFollows)
        m_flags |= 4;
}

void DepthStencilSurface::UpdateSize()
{
    const Viewport* const viewport = GetBackBufferViewport();
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    if (viewport) {
        // A relative surface scales from the whole target the viewport lies in, any other from the
        // viewport's own rectangle. The two differ when the viewport covers only part of its
        // target.
        const bool relative = (m_flags & RelativeToTarget) != 0;
        a = relative ? viewport->targetWidth : viewport->width;
        b = relative ? viewport->targetHeight : viewport->height;
    }
    m_size.Compute(a, b, m_width, m_height);
}

D3D9DepthStencilSurface::D3D9DepthStencilSurface(const IniSection& section)
    : DepthStencilSurface(section)
{
    if (IsDeviceReadyNow())
        OnResetDevice();
}

D3D9DepthStencilSurface::~D3D9DepthStencilSurface()
{
    OnLostDevice();
}

void D3D9DepthStencilSurface::OnLostDevice()
{
    if (!IsCreated())
        return;
    Gfx::SafeRelease(m_surface);
    m_flags &= ~Created;
}

void D3D9DepthStencilSurface::OnResetDevice()
{
    Gfx::Device* const device = Gfx::Device::GetCurrent();
    if (IsCreated() || !device)
        return;
    UpdateSize();
    // On failure Created stays clear, so Select still works on a null m_surface and the next reset
    // tries again.
    m_surface = device->CreateDepthStencilSurface(m_width, m_height, ToD3DDepthFormat(m_format));
    if (m_surface)
        m_flags |= Created;
}

void D3D9DepthStencilSurface::Select()
{
    Gfx::Device* const device = Gfx::Device::GetCurrent();
    // Depth has a single slot, so one pointer is enough to detect a repeated selection.
    if (g_currentDepthStencil == this || !device)
        return;
    device->SetDepthStencilSurface(m_surface);
    g_currentDepthStencil = this;
}

void D3D9DepthStencilSurface::Unbind()
{
    if (!g_currentDepthStencil)
        return;
    if (Gfx::Device* const device = Gfx::Device::GetCurrent())
        device->SetDepthStencilSurface(nullptr);
    g_currentDepthStencil = nullptr;
}

void D3D9DepthStencilSurface::Rebind()
{
    // Sends the recorded surface again, or null when none is recorded, leaving the record as it
    // is.
    if (Gfx::Device* const device = Gfx::Device::GetCurrent())
        device->SetDepthStencilSurface(g_currentDepthStencil ? g_currentDepthStencil->m_surface : nullptr);
}

D3D9DepthStencilSurface* D3D9DepthStencilSurface::GetCurrent()
{
    return g_currentDepthStencil;
}

const char* GetD3DResultName(const std::uint32_t result)
{
    struct Name {
        std::uint32_t code;
        const char* text;
    };
    static const Name names[] = {
        {0x00000000u, "D3D_OK"}, {0x0876086Fu, "D3DOK_NOAUTOGEN"}, {0x08760875u, "S_NOT_RESIDENT"},
        {0x08760876u, "S_RESIDENT_IN_SHARED_MEMORY"}, {0x08760877u, "S_PRESENT_MODE_CHANGED"},
        {0x08760878u, "S_PRESENT_OCCLUDED"}, {0x80004005u, "E_FAIL"}, {0x8007000Eu, "E_OUTOFMEMORY"},
        {0x8876017Cu, "D3DERR_OUTOFVIDEOMEMORY"}, {0x8876021Cu, "D3DERR_WASSTILLDRAWING"},
        {0x88760818u, "D3DERR_WRONGTEXTUREFORMAT"}, {0x88760819u, "D3DERR_UNSUPPORTEDCOLOROPERATION"},
        {0x8876081Au, "D3DERR_UNSUPPORTEDCOLORARG"}, {0x8876081Bu, "D3DERR_UNSUPPORTEDALPHAOPERATION"},
        {0x8876081Cu, "D3DERR_UNSUPPORTEDALPHAARG"}, {0x8876081Du, "D3DERR_TOOMANYOPERATIONS"},
        {0x8876081Eu, "D3DERR_CONFLICTINGTEXTUREFILTER"}, {0x8876081Fu, "D3DERR_UNSUPPORTEDFACTORVALUE"},
        {0x88760821u, "D3DERR_CONFLICTINGRENDERSTATE"}, {0x88760822u, "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
        {0x88760826u, "D3DERR_CONFLICTINGTEXTUREPALETTE"}, {0x88760827u, "D3DERR_DRIVERINTERNALERROR"},
        {0x88760866u, "D3DERR_NOTFOUND"}, {0x88760867u, "D3DERR_MOREDATA"}, {0x88760868u, "D3DERR_DEVICELOST"},
        {0x88760869u, "D3DERR_DEVICENOTRESET"}, {0x8876086Au, "D3DERR_NOTAVAILABLE"},
        {0x8876086Bu, "D3DERR_INVALIDDEVICE"}, {0x8876086Cu, "D3DERR_INVALIDCALL"},
        {0x8876086Du, "D3DERR_DRIVERINVALIDCALL"}, {0x88760870u, "D3DERR_DEVICEREMOVED"},
        {0x88760874u, "D3DERR_DEVICEHUNG"},
    };
    // Only exact codes match, success included: 0 gives "D3D_OK". The result is never null, so it
    // can go straight into a message.
    for (const Name& name : names) {
        if (name.code == result)
            return name.text;
    }
    return "";
}

} // namespace Kestrum
