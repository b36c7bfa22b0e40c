#pragma once

namespace Kestrum {

namespace Windowing {
class Window;
}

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
};

} // namespace Kestrum
