#pragma once

#include "platform/gfx/GfxResources.h"
#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Gfx {

struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refreshRate = 0;
    std::uint32_t format = Format::X8R8G8B8;

    bool operator==(const DisplayMode& other) const = default;
};

// The first display's modes as the window system lists them, and its desktop mode. Empty / false while
// the window system is not running.
std::vector<DisplayMode> GetDisplayModes();
bool GetDesktopDisplayMode(DisplayMode& mode);
// The graphics chip's name, for messages.
const char* GetRendererName();
// The driver's version text ("" without a device); with the renderer's name it tells which driver saved
// a program binary.
const char* GetDriverVersion();

// The graphics device over OpenGL 3.3 core, drawing into a window of the window layer.
//
// It presents Direct3D 9's conventions so that the engine's formulas hold as written: the viewport and
// every surface have their origin at the top-left; clip-space depth runs 0..1; pixel centres sit on
// integer coordinates (so the half-texel offsets of screen-space passes land on texel centres, and a quad
// from x to x + n covers exactly the n pixels from x); clockwise triangles face front; colours in memory
// are BGRA. The back buffer is an off-screen surface of its own size that Present scales into the window,
// so a "reset" at another size needs no new context.
//
// Pass states that have no OpenGL switch of their own are applied by the programs effects make: the alpha
// test discards in the fragment stage, the point size is written by the vertex stage. 8-bit colour
// textures and surfaces are kept as sRGB where the driver can skip decoding per sampler, so SrgbTexture
// linearises what a sampler reads and SrgbWriteEnable encodes what a pass writes, as on the original
// device.
//
// Bound objects are referenced by the device until they are unbound, as on the original device. Only one
// device exists at a time; every call is made on the thread that created it.
class Device {
public:
    Device() = default;
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Makes the context for the window (a native window of the window layer, made graphics-capable) and a
    // back buffer of the given size. False with the reason in error when no usable OpenGL 3.3 core context
    // can be made.
    bool Create(void* nativeWindow, std::uint32_t backBufferWidth, std::uint32_t backBufferHeight, bool vsync,
                std::string& error);
    void Destroy();
    bool IsCreated() const { return m_context != nullptr; }
    static Device* GetCurrent();

    // A new back buffer of that size, cleared to black; the old one is dropped. Bindings of the back buffer
    // move to the new one.
    bool ResetBackBuffer(std::uint32_t width, std::uint32_t height);
    std::uint32_t GetBackBufferWidth() const;
    std::uint32_t GetBackBufferHeight() const;
    // The back buffer as a surface (one new reference).
    Surface* GetBackBuffer();
    void SetSwapInterval(bool vsync);

    // Copies the back buffer into the window, scaled to its drawable size, and swaps.
    std::uint32_t Present();
    // The back-buffer position that Present shows at a point of the window's client area (in the window's
    // coordinates, as the pointer is reported). False without a device or while the window has no area.
    bool WindowToBackBuffer(float windowX, float windowY, float& x, float& y) const;
    std::uint32_t GetPresentCount() const { return m_presentCount; }

    // Clears the current viewport rectangle of the bound surfaces.
    std::uint32_t Clear(std::uint32_t flags, std::uint32_t argb, float depth, std::uint32_t stencil);
    void SetViewport(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, float minZ,
                     float maxZ);
    // The rectangle ScissorTestEnable clips drawing and clearing to. Setting render target 0 makes it the
    // whole target again.
    void SetScissorRect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
    void GetScissorRect(std::uint32_t& x, std::uint32_t& y, std::uint32_t& width, std::uint32_t& height) const;

    std::uint32_t SetRenderState(std::uint32_t state, std::uint32_t value);
    std::uint32_t GetRenderState(std::uint32_t state) const;
    std::uint32_t SetSamplerState(std::uint32_t stage, std::uint32_t type, std::uint32_t value);
    std::uint32_t SetTexture(std::uint32_t stage, Texture* texture);
    Texture* GetTexture(std::uint32_t stage) const;

    // Index 0 null binds the back buffer; 1-3 null binds nothing.
    std::uint32_t SetRenderTarget(std::uint32_t index, Surface* surface);
    Surface* GetRenderTarget(std::uint32_t index) const;
    std::uint32_t SetDepthStencilSurface(Surface* surface);
    Surface* GetDepthStencilSurface() const { return m_depthStencil; }

    std::uint32_t SetVertexDeclaration(VertexDeclaration* declaration);
    std::uint32_t SetStreamSource(std::uint32_t stream, Buffer* buffer, std::uint32_t offset, std::uint32_t stride);
    std::uint32_t SetStreamSourceFreq(std::uint32_t stream, std::uint32_t setting);
    std::uint32_t GetStreamSourceFreq(std::uint32_t stream) const;
    std::uint32_t SetIndices(Buffer* buffer);
    std::uint32_t SetProgram(Program* program);
    Program* GetProgram() const { return m_program; }
    // Makes the bound program current again after other code used the context's program slot.
    void RebindProgram();

    std::uint32_t DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitiveCount);
    std::uint32_t DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t minIndex,
                                       std::uint32_t vertexCount, std::uint32_t startIndex,
                                       std::uint32_t primitiveCount);
    std::uint32_t DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitiveCount, const void* vertices,
                                  std::uint32_t stride);
    std::uint32_t DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                         std::uint32_t primitiveCount, const void* indices, bool indices32,
                                         const void* vertices, std::uint32_t stride);

    // Reads a rectangle of a surface (null: render target 0) as rows of RGBA bytes, top row first.
    bool ReadPixels(Surface* surface, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                    std::vector<std::uint8_t>& rgba);

    // Resources come only from the thread that holds the device's context: anywhere else the driver would
    // hand out no objects, so these return null there.
    // srgb: the texels are sRGB, so every sampler reads them linearised.
    Texture* CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t format,
                           bool renderTarget, bool srgb = false);
    Texture* CreateVolumeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                 std::uint32_t levels, std::uint32_t format);
    Texture* CreateCubeTexture(std::uint32_t size, std::uint32_t levels, std::uint32_t format);
    Surface* CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format);
    Buffer* CreateVertexBuffer(std::uint32_t size);
    Buffer* CreateIndexBuffer(std::uint32_t size, bool indices32);
    VertexDeclaration* CreateVertexDeclaration(const VertexElement* elements, std::uint32_t count);

    // The largest MaxAnisotropy the driver filters with; 0 when it offers no anisotropic filtering.
    std::uint32_t GetMaxAnisotropy() const { return m_maxAnisotropy; }
    // Whether samplers can choose per draw to read sRGB texels linearised or as they are; without it only
    // textures made sRGB are linearised and SrgbWriteEnable has nothing to encode into.
    bool CanSwitchSrgbDecoding() const { return m_srgbDecoding; }

    // The formats in which the driver saves and loads linked programs; empty when it offers none.
    std::vector<std::uint32_t> GetProgramBinaryFormats() const;
    // A linked program from a binary that Program::GetBinary gave on this driver; null when the driver
    // refuses it (another driver or version, damaged bytes, an unknown format).
    Program* CreateProgramFromBinary(std::uint32_t format, const void* data, std::uint32_t size);

private:
    struct Stream {
        Buffer* buffer = nullptr;
        std::uint32_t offset = 0;
        std::uint32_t stride = 0;
        std::uint32_t frequency = 1;
    };

    // The device exists and its context is current on the calling thread.
    bool HoldsContext() const;
    void ApplyDefaultStates();
    void ApplyRenderState(std::uint32_t state);
    void ApplyBlend();
    void ApplyStencil();
    void ApplyColorMasks();
    void ApplySampler(std::uint32_t stage);
    void ApplySrgbDecoding(std::uint32_t slot);
    void ApplyScissor();
    void ApplySrgbWrite();
    void SetPassUniforms(std::uint32_t type);
    std::uint32_t StageSlot(std::uint32_t stage) const;
    bool BindFramebuffer();
    void ApplyViewport();
    void BindAttributes(bool userPointerStream);
    std::uint32_t Draw(std::uint32_t type, std::uint32_t primitiveCount, bool indexed, std::int32_t baseVertex,
                       std::uint32_t startVertexOrIndex, bool indices32, bool userPointerStream);

    void* m_context = nullptr;
    void* m_window = nullptr;
    std::uint32_t m_framebuffer = 0;
    std::uint32_t m_readFramebuffer = 0;
    std::uint32_t m_vertexArray = 0;
    std::uint32_t m_upVertexBuffer = 0;
    std::uint32_t m_upIndexBuffer = 0;
    std::uint32_t m_samplers[MaxStages + 4] = {};
    Surface* m_backBuffer = nullptr;
    Surface* m_renderTargets[4] = {};
    Surface* m_depthStencil = nullptr;
    bool m_framebufferDirty = true;
    Texture* m_textures[MaxStages + 4] = {};
    std::uint32_t m_samplerStates[MaxStages + 4][13] = {};
    std::uint32_t m_renderStates[256] = {};
    VertexDeclaration* m_declaration = nullptr;
    Stream m_streams[16];
    Buffer* m_indices = nullptr;
    Program* m_program = nullptr;
    std::uint32_t m_viewport[4] = {};
    std::uint32_t m_scissor[4] = {};
    std::uint32_t m_maxAnisotropy = 0;
    bool m_srgbDecoding = false;
    bool m_anisotropyReported = false;
    float m_depthRange[2] = {0.0f, 1.0f};
    std::uint32_t m_presentCount = 0;
    std::uint32_t m_enabledAttributes = 0;
};

} // namespace Kestrum::Gfx
