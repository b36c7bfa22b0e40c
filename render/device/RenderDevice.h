#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector4D.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/String.h"
#include "engine/DeviceWindow.h"
#include "render/device/PixelFormat.h"

#include <cstdint>

namespace Kestrum {

class D3D9Texture2d;
class DepthStencilSurface;
class Effect;
class EffectCache;
class EffectKey;
class IndexBuffer;
class IniFile;
class IniSection;
class RenderSurface;
class RenderTarget2D;
class VertexBuffer;
class VertexFormat;
struct VertexElement;

// The rectangle drawn to, inside a target of the given size.
struct Viewport {
    std::uint32_t targetWidth = 0;
    std::uint32_t targetHeight = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    float GetAspectRatio() const { return static_cast<float>(targetWidth) / static_cast<float>(targetHeight); }
    bool operator==(const Viewport& other) const = default;
};

// Packed ARGB to and from red, green, blue, alpha colours.
Vector4D ColorFromARGB(std::uint32_t argb);
std::uint32_t ColorToARGB(const Vector4D& color);
// Engine codes to the device's.
std::uint32_t ToD3DBlend(std::uint32_t blend);
std::uint32_t ToD3DPrimitiveType(std::uint32_t type);

// The one graphics device of the engine.
class RenderDevice {
public:
    struct WindowSettings {
        std::int32_t windowX = 0;
        std::int32_t windowY = 0;
        std::int32_t width = 800;
        std::int32_t height = 600;
        float fixedAspectRatioValue = 0.0f;
        bool fixedAspectRatio = false;
        bool vsync = false;
        bool fullscreenOnMaximize = true;
        bool fullscreen = false;
        bool enableNvidiaPerfHUD = false;
    };

    // Reads the window settings from "application.ini" and then the command line.
    RenderDevice();
    virtual ~RenderDevice();
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    // The device the engine's graphics objects belong to: the one whose initialisation succeeded last and
    // that still exists (null before and after). Surfaces sized from the back buffer ask it for its size.
    static RenderDevice* GetCurrent();

    virtual void OnRendererReset() {}
    virtual bool Configure(IniFile&) { return true; }
    virtual void ClearPendingPresent() {}
    virtual std::uint32_t Clear(std::uint32_t flags, const Vector4D& color, float depth, std::uint32_t stencil) = 0;
    virtual void EndClear(std::uint32_t flags) = 0;
    virtual bool IsDeviceReady() const = 0;
    virtual bool RecoverIfNeeded() = 0;
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual void ResetRenderTargets() = 0;
    virtual void SetDestBlend(std::uint32_t blend) = 0;
    virtual void SetSrcBlend(std::uint32_t blend) = 0;
    virtual void FlipCullMode() = 0;
    virtual const Viewport& GetCurrentViewport() const = 0;
    virtual const Viewport& GetBackBufferViewport() const = 0;
    virtual std::int32_t GetLetterboxOffset() const { return 0; }
    virtual void SetViewport(const Viewport& viewport) = 0;
    virtual bool Present() = 0;
    virtual float GetRefreshRate() const = 0;
    virtual VertexFormat* CreateVertexFormat(const VertexElement* elements, std::uint32_t unused) = 0;
    virtual void SetVertexFormat(VertexFormat* format) = 0;
    virtual DepthStencilSurface* CreateDepthStencilSurface(const IniSection& section) = 0;
    virtual RenderTarget2D* CreateRenderTarget2D(const IniSection& section) = 0;
    virtual void OnRenderSurfaceSelected() = 0;
    virtual IndexBuffer* CreateIndexBuffer(std::uint32_t size, std::uint32_t usage, std::uint32_t indexFormat) = 0;
    virtual VertexBuffer* CreateVertexBuffer(std::uint32_t size, std::uint32_t stride) = 0;
    virtual VertexBuffer* CreateShadowedVertexBuffer(std::uint32_t size, std::uint32_t stride) = 0;
    virtual void SetIndices(IndexBuffer* buffer) = 0;
    virtual void SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t offset,
                                 std::uint32_t stride) = 0;
    virtual D3D9Texture2d* CreateTexture(const String& name, std::uint32_t width, std::uint32_t height,
                                         std::uint32_t levels, PixelFormat format) = 0;
    // From compiled data: an effect's text, or what CompileEffect stored (text and program binaries). Null
    // when the data is damaged or the driver refuses one of its binaries.
    virtual Effect* CreateEffect(const EffectKey& key, const Vector<std::uint8_t, MemoryBudgets::Rendering>& data) = 0;
    // Compiles the key's source read through the cache, stores the result there and makes the effect.
    virtual Effect* CompileEffect(EffectCache& cache, const EffectKey& key, std::uint32_t platformIndex,
                                  std::uint32_t buildIndex) = 0;
    // False when the driver cannot save compiled programs; else true with the text naming the driver and
    // its version, which saved programs are kept under.
    virtual bool GetProgramBinaryDriver(String& driver) const = 0;
    virtual std::uint32_t DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitiveCount) = 0;
    virtual std::uint32_t DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitiveCount, const void* vertices,
                                          std::uint32_t stride) = 0;
    virtual std::uint32_t DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t minIndex,
                                               std::uint32_t vertexCount, std::uint32_t startIndex,
                                               std::uint32_t primitiveCount) = 0;
    virtual std::uint32_t DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                                 std::uint32_t primitiveCount, const void* indices,
                                                 std::uint32_t indexFormat, const void* vertices,
                                                 std::uint32_t stride) = 0;
    virtual std::uint32_t DrawIndexedPrimitiveInstanced(std::uint32_t type, std::int32_t baseVertex,
                                                        std::uint32_t minIndex, std::uint32_t vertexCount,
                                                        std::uint32_t startIndex, std::uint32_t primitiveCount,
                                                        std::uint32_t instanceCount, std::uint32_t secondValue) = 0;
    virtual void SetRenderSurface(RenderSurface* surface) = 0;
    virtual std::int32_t BeginEvent(const String& name) = 0;
    virtual std::int32_t EndEvent() = 0;
    struct DisplayModeRecord;
    virtual const DisplayModeRecord* GetDisplayMode(std::uint32_t) { return nullptr; }
    virtual std::int32_t GetCurrentDisplayModeIndex() const { return -1; }
    // Switches the back buffer to that entry of the display-mode list; the device is reset at the next
    // recovery point. False, and nothing changes, for an index outside the list.
    virtual bool SetDisplayMode(std::int32_t) { return false; }
    virtual bool IsWindowed() const { return false; }
    virtual void ToggleFullscreen() {}
    virtual bool GetVSync() const { return true; }
    virtual void ToggleVSync() {}
    virtual bool IsWidescreen() const { return false; }
    // Writes the window size, full screen and vertical sync into the user's config file; false when the file
    // could not be written, which then stays as it was.
    virtual bool SaveWindowSettings() { return false; }

    std::int32_t GetPrimitivesDrawn() const { return m_primitivesDrawn; }
    std::int32_t GetDrawCalls() const { return m_drawCalls; }
    void SetStatisticsEnabled(bool enabled) { m_statisticsEnabled = enabled; }
    bool IsStatisticsEnabled() const { return m_statisticsEnabled; }
    const Vector<String, MemoryBudgets::Rendering>& GetResolutionNames() const { return m_resolutionNames; }
    const WindowSettings& GetWindowSettings() const { return m_settings; }

    // The GUI's hook into device loss; none by default.
    void SetResetListener(DeviceResetListener* listener) { m_resetListener = listener; }

    struct DisplayModeRecord {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t refreshRate = 0;
        std::uint32_t format = 0;
        bool operator==(const DisplayModeRecord& other) const = default;
    };

protected:
    // Called by a device whose initialisation succeeded.
    void MakeCurrent();

    void CountDraw(std::uint32_t primitiveCount)
    {
        if (m_statisticsEnabled) {
            m_primitivesDrawn += static_cast<std::int32_t>(primitiveCount);
            ++m_drawCalls;
        }
    }
    void ResetStatistics() { m_primitivesDrawn = m_drawCalls = 0; }

    std::int32_t m_primitivesDrawn = 0;
    std::int32_t m_drawCalls = 0;
    bool m_statisticsEnabled = false;
    Vector<String, MemoryBudgets::Rendering> m_resolutionNames;
    WindowSettings m_settings;
    std::int32_t m_frameOffsetX = 0;
    std::int32_t m_frameOffsetY = 0;
    DeviceResetListener* m_resetListener = nullptr;
};

} // namespace Kestrum
