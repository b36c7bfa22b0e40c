#pragma once

#include <cstdint>

namespace Kestrum {

namespace Windowing {
class Window;
}
namespace Gfx {
class Device;
}

// The part of the back buffer the scene is drawn in: the whole buffer, or a centred part of it when the
// device keeps a fixed aspect ratio.
struct SceneViewport {
    std::int32_t bufferWidth = 0;
    std::int32_t bufferHeight = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Who else holds device memory outside the graphics objects (the GUI): told first when the device is
// lost and last when it has been reset.
class DeviceResetListener {
public:
    virtual ~DeviceResetListener() = default;
    virtual void OnLostDevice() = 0;
    virtual void OnResetDevice() = 0;
};

// The game window as the device that presents into it sees it: what the PC engine's window actions and
// window procedure ask of the render device. The device owns the window; input and the engine only
// use it.
class DeviceWindow {
public:
    // A client area wider than this aspect ratio counts as widescreen.
    static constexpr float WidescreenAspectRatio = 1.45f;

    virtual ~DeviceWindow() = default;

    // Null once the window is destroyed.
    virtual Windowing::Window* GetWindow() = 0;
    virtual bool IsWindowed() const = 0;
    virtual bool IsWidescreen() const = 0;
    virtual void ToggleFullscreen() = 0;
    virtual bool IsMinimized() const = 0;
    virtual void SetMinimized(bool minimized) = 0;
    // Takes the window's current client size and position after a move, resize or restore.
    virtual void UpdateWindowRect() = 0;
    virtual bool GetFullscreenOnMaximize() const = 0;
    // Releases the cursor and destroys the window.
    virtual void DestroyDeviceWindow() = 0;
    // The graphics device that draws into the window, for the GUI; null while no render device owns it.
    virtual Gfx::Device* GetGraphicsDevice() { return nullptr; }
    // False while no render device draws into the window.
    virtual bool GetSceneViewport(SceneViewport& /*viewport*/) const { return false; }
    // One listener (null: none) told of device loss and reset; a window without a device never tells.
    virtual void SetDeviceResetListener(DeviceResetListener*) {}
};

} // namespace Kestrum
