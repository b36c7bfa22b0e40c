#pragma once

#include "core/text/String.h"
#include "engine/DeviceWindow.h"
#include "platform/window/Window.h"

#include <cstdint>

namespace Kestrum {

// The device window used while no render device owns the window: it opens the window and switches it
// between windowed and desktop fullscreen at once.
class BasicDeviceWindow : public DeviceWindow {
public:
    static constexpr std::int32_t DefaultWidth = 800;
    static constexpr std::int32_t DefaultHeight = 600;

    BasicDeviceWindow() = default;
    ~BasicDeviceWindow() override;

    // Opens and shows the window, centred, with the default client size.
    bool Create(const String& title, Windowing::WindowProcedure procedure);

    Windowing::Window* GetWindow() override;
    bool IsWindowed() const override;
    bool IsWidescreen() const override;
    void ToggleFullscreen() override;
    bool IsMinimized() const override { return m_minimized; }
    void SetMinimized(bool minimized) override { m_minimized = minimized; }
    void UpdateWindowRect() override;
    bool GetFullscreenOnMaximize() const override { return m_fullscreenOnMaximize; }
    void SetFullscreenOnMaximize(bool fullscreenOnMaximize) { m_fullscreenOnMaximize = fullscreenOnMaximize; }
    void DestroyDeviceWindow() override;

    std::int32_t GetWidth() const { return m_width; }
    std::int32_t GetHeight() const { return m_height; }
    std::int32_t GetWindowX() const { return m_windowX; }
    std::int32_t GetWindowY() const { return m_windowY; }

private:
    Windowing::Window m_window;
    std::int32_t m_width = DefaultWidth;
    std::int32_t m_height = DefaultHeight;
    std::int32_t m_windowX = 0;
    std::int32_t m_windowY = 0;
    bool m_minimized = false;
    bool m_fullscreenOnMaximize = true;
};

} // namespace Kestrum
