/*
 * Joins the drawing interface and the window interface in one object that holds the window, the
 * graphics device and the state they share. What is wanted sits in the inherited m_settings and in
 * m_wantFullscreen, while m_presentation holds a separate set of back-buffer parameters, so the
 * two sides can differ for a while. A pending reset is a flag, m_resetNeeded, which callers see
 * through IsDeviceReady. The user folder has to be set before Initialize. The names say D3D9, but
 * the device held here is a Gfx::Device.
 */
#pragma once

#include "core/settings/IniFile.h"
#include "engine/DeviceWindow.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/window/Window.h"
#include "render/device/RenderDevice.h"

#include <cstdint>

namespace Kestrum {

// Both classes appear below only as pointers, so these declarations are enough. Code that calls
// into them needs their own headers.
class D3D9EffectStateManager;
class D3D9VertexFormat;

// The render device over the graphics layer. It owns the game window and the display settings.
class D3D9Device : public RenderDevice, public DeviceWindow {
public:
    using DisplayMode = RenderDevice::DisplayModeRecord;

    // The defaults describe a window of no size yet: windowed is true, in step with
    // m_wantFullscreen starting false, and the sizes stay 0 until they are filled in.
    struct PresentationParameters {
        std::uint32_t backBufferWidth = 0;
        std::uint32_t backBufferHeight = 0;
        std::uint32_t backBufferFormat = 0;
        bool windowed = true;
        std::uint32_t fullscreenRefreshRate = 0;
        bool vsync = false;
    };

    // At this bound a square surface has 16384 x 16384 = 268435456 pixels, and at 4 bytes each
    // 1073741824 bytes, which still fits a signed 32-bit integer. A bound of 32768 would not fit:
    // the same product is 4294967296, one past the unsigned range.
    static constexpr std::uint32_t MaxWindowSize = 16384;
    // The limit is on height alone: 640x480 meets it, while 720x400 falls short although it is
    // wider.
    static constexpr std::uint32_t MinModeHeight = 480;

    D3D9Device();
    ~D3D9Device() override;

    // Opens the window and makes the device. False, with the reason in error, without a usable device.
    bool Initialize(const String& title, std::int32_t iconResource, Windowing::WindowProcedure procedure, String& error);

    // The window settings into "gflconfig.ini", every other section of it kept; false when it could not be
    // written (the old file stays whole).
    bool SaveSettings();

    // RenderDevice
    void ClearPendingPresent() override { m_sceneEnded = false; }
    std::uint32_t Clear(std::uint32_t flags, const Vector4D& color, float depth, std::uint32_t stencil) override;
    void EndClear(std::uint32_t) override {}
    // Answers only whether a reset is pending and does not look at m_device. Use GetGraphicsDevice
    // to learn whether a device has been created.
    bool IsDeviceReady() const override { return !m_resetNeeded; }
    bool RecoverIfNeeded() override;
    void BeginScene() override;
    // Submits nothing itself: it leaves a mark that the frame is complete. ClearPendingPresent
    // takes the mark back without touching the device.
    void EndScene() override { m_sceneEnded = true; }
    void ResetRenderTargets() override;
    void SetDestBlend(std::uint32_t blend) override;
    void SetSrcBlend(std::uint32_t blend) override;
    void FlipCullMode() override;
    const Viewport& GetCurrentViewport() const override { return m_currentViewport; }
    const Viewport& GetBackBufferViewport() const override { return m_backBufferViewport; }
    std::int32_t GetLetterboxOffset() const override;
    void SetViewport(const Viewport& viewport) override;
    bool Present() override;
    float GetRefreshRate() const override { return static_cast<float>(m_refreshRate); }
    VertexFormat* CreateVertexFormat(const VertexElement* elements, std::uint32_t unused) override;
    void SetVertexFormat(VertexFormat* format) override;
    DepthStencilSurface* CreateDepthStencilSurface(const IniSection& section) override;
    RenderTarget2D* CreateRenderTarget2D(const IniSection& section) override;
    void OnRenderSurfaceSelected() override {}
    IndexBuffer* CreateIndexBuffer(std::uint32_t size, std::uint32_t usage, std::uint32_t indexFormat) override;
    VertexBuffer* CreateVertexBuffer(std::uint32_t size, std::uint32_t stride) override;
    VertexBuffer* CreateShadowedVertexBuffer(std::uint32_t size, std::uint32_t stride) override;
    void SetIndices(IndexBuffer* buffer) override;
    void SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t offset, std::uint32_t stride) override;
    D3D9Texture2d* CreateTexture(const String& name, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                 PixelFormat format) override;
    Effect* CreateEffect(const EffectKey& key, const Vector<std::uint8_t, MemoryBudgets::Rendering>& data) override;
    Effect* CompileEffect(EffectCache& cache, const EffectKey& key, std::uint32_t platformIndex,
                          std::uint32_t buildIndex) override;
    bool GetProgramBinaryDriver(String& driver) const override;
    std::uint32_t DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitiveCount) override;
    std::uint32_t DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitiveCount, const void* vertices,
                                  std::uint32_t stride) override;
    std::uint32_t DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t minIndex,
                                       std::uint32_t vertexCount, std::uint32_t startIndex,
                                       std::uint32_t primitiveCount) override;
    std::uint32_t DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                         std::uint32_t primitiveCount, const void* indices, std::uint32_t indexFormat,
                                         const void* vertices, std::uint32_t stride) override;
    std::uint32_t DrawIndexedPrimitiveInstanced(std::uint32_t type, std::int32_t baseVertex, std::uint32_t minIndex,
                                                std::uint32_t vertexCount, std::uint32_t startIndex,
                                                std::uint32_t primitiveCount, std::uint32_t instanceCount,
                                                std::uint32_t secondValue) override;
    void SetRenderSurface(RenderSurface* surface) override;
    // Event markers are accepted and dropped, so callers may leave their begin and end pairs in
    // place at no cost to the device. The 0 carries no nesting depth.
    std::int32_t BeginEvent(const String&) override { return 0; }
    std::int32_t EndEvent() override { return 0; }
    // Null for an index past the list.
    const DisplayModeRecord* GetDisplayMode(std::uint32_t index) override;
    std::int32_t GetCurrentDisplayModeIndex() const override;
    bool SetDisplayMode(std::int32_t index) override;
    bool IsWindowed() const override { return m_presentation.windowed; }
    void ToggleFullscreen() override;
    // Reads the setting, not m_presentation.vsync, so after a change to the setting alone this
    // already gives the new value while the presentation parameters keep the old one.
    bool GetVSync() const override { return m_settings.vsync; }
    void ToggleVSync() override;
    bool IsWidescreen() const override;
    bool SaveWindowSettings() override { return SaveSettings(); }
    bool GetSceneViewport(SceneViewport& viewport) const override;

    // DeviceWindow
    Windowing::Window* GetWindow() override { return m_window.Exists() ? &m_window : nullptr; }
    bool IsMinimized() const override { return m_minimized; }
    void SetMinimized(bool minimized) override;
    void UpdateWindowRect() override;
    bool GetFullscreenOnMaximize() const override { return m_settings.fullscreenOnMaximize; }
    void DestroyDeviceWindow() override;
    // The pointer leads into this object, so the caller must not delete it or keep it past this
    // object's life. Test for null on each use, since the answer depends on whether the device
    // exists at that moment.
    Gfx::Device* GetGraphicsDevice() override { return m_device.IsCreated() ? &m_device : nullptr; }
    void SetDeviceResetListener(DeviceResetListener* listener) override { SetResetListener(listener); }

    DisplayMode ApplyDisplayMode(const DisplayMode& mode);
    // Keeps the pointer inside the back buffer while fullscreen and not minimised.
    void UpdateCursorClip();
    // Unlike GetGraphicsDevice, this hands out the member without asking whether it has been
    // created, so the caller has to know that it has.
    Gfx::Device& GetGfxDevice() { return m_device; }
    const PresentationParameters& GetPresentationParameters() const { return m_presentation; }
    D3D9EffectStateManager* GetStateManager() const { return m_stateManager; }
    // A reference to the live list, not a copy. Copy an entry that must outlast a rebuild of the
    // list.
    const Vector<DisplayMode, MemoryBudgets::Rendering>& GetDisplayModes() const { return m_displayModes; }
    bool IsResetNeeded() const { return m_resetNeeded; }
    bool WantsFullscreen() const { return m_wantFullscreen; }
    const DisplayMode& GetChosenMode() const { return m_chosenMode; }
    // Signed and taken from the settings, while the back-buffer sizes in m_presentation are
    // unsigned. Check the sign before mixing them: -1 converted to the unsigned type becomes
    // 4294967295.
    std::int32_t GetWidth() const { return m_settings.width; }
    std::int32_t GetHeight() const { return m_settings.height; }

    // The display-mode list: modes below 480 lines dropped, one per size, the refresh rate nearest the
    // desktop's kept (the earlier on a tie).
    static void BuildDisplayModeList(const Gfx::DisplayMode* modes, std::uint32_t count, std::uint32_t desktopRefresh,
                                     Vector<DisplayMode, MemoryBudgets::Rendering>& list);
    // The back-buffer rectangle with the fixed aspect ratio applied.
    static Viewport ComputeBackBufferViewport(std::uint32_t width, std::uint32_t height, bool fixedAspect, float aspect);
    // "DefaultResolutions.csv"'s row for the adapter id; each of width and height is left when missing.
    static void ReadDefaultResolution(std::uint32_t& width, std::uint32_t& height);
    // "gflconfig.ini" in the per-user folder.
    String GetUserConfigPath() const;
    // The per-user folder; the engine's unless set before Initialize.
    void SetUserDirectory(const String& folder) { m_userDirectory = folder; }

private:
    void CreateDeviceWindow(const String& title, Windowing::WindowProcedure procedure);
    void BuildDisplayModes();
    void SwitchWindowMode();
    bool ResetDevice();
    void NotifyDeviceLost();
    // Being const, it cannot store its result in m_refreshRate; the caller has to do that for
    // GetRefreshRate to see the new value.
    std::uint32_t QueryRefreshRate() const;

    // Members are destroyed in reverse order of declaration, so the window member goes before the
    // device member once the destructor body has run. Swapping these two lines would swap that
    // order.
    Gfx::Device m_device;
    Windowing::Window m_window;
    // Independent of m_presentation.windowed: WantsFullscreen and IsWindowed can both return true
    // until the two are brought into line.
    bool m_wantFullscreen = false;
    bool m_resetNeeded = false;
    bool m_minimized = false;
    bool m_sceneEnded = false;
    Viewport m_backBufferViewport;
    Viewport m_currentViewport;
    std::int32_t m_windowedWidth = 1;
    std::int32_t m_windowedHeight = 1;
    PresentationParameters m_presentation;
    // Starts at 60 rather than 0, so code that divides by GetRefreshRate before a real rate is
    // stored gets a frame time of about 16.7 ms instead of a division by zero.
    std::uint32_t m_refreshRate = 60;
    // These are plain pointers, so destroying the vector frees none of the formats; any release
    // has to be written out. The same goes for m_stateManager.
    Vector<D3D9VertexFormat*, MemoryBudgets::Rendering> m_vertexFormats;
    D3D9EffectStateManager* m_stateManager = nullptr;
    Vector<DisplayMode, MemoryBudgets::Rendering> m_displayModes;
    DisplayMode m_chosenMode;
    DisplayMode m_lastGoodMode;
    DisplayMode m_returnedMode;
    IniFile m_userConfig;
    // SetUserDirectory only stores the string and does not reload m_userConfig, which is why a
    // later change of folder does not bring in that folder's settings.
    String m_userDirectory;
    bool m_fullscreenRequestedAtStart = false;
    bool m_userConfigLoaded = false;
};

} // namespace Kestrum
