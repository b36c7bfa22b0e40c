#pragma once

#include "core/containers/ScopedPtr.h"
#include "engine/DeviceWindow.h"
#include "engine/gui/GUIManager.h"
#include "platform/flash/GfxRenderer.h"
#include "platform/window/Window.h"

#include <string>

namespace Kestrum {

// The PC GUI manager over the game window; closing asks the application to end. It plays no full-screen
// video. The movies draw through the graphics device the render device hands over (SetGraphicsDevice) or
// into a renderer set directly (SetRenderer); without either they advance and draw nothing. With a device
// the screens live in its back buffer: that is the viewport, and the cursor is mapped from the window into
// it through the scaling Present applies (a mode smaller than the window is stretched over it). Without
// one the window's client area is the viewport and the cursor is read in client pixels. It listens for
// the device's loss and reset.
class GUIManagerD3D9 final : public GUIManager, public DeviceResetListener {
public:
    // The window may be null (no display): the viewport is then empty.
    explicit GUIManagerD3D9(Windowing::Window* window) : m_window(window) {}

    bool PlayVideo(const FilePath&, bool) override { return false; }
    void StopVideo() override {}
    bool IsVideoPlaying() override { return false; }
    // Reads "gui.ini", sets up the movie loader and its states and subscribes to input.
    bool Initialize() override;
    void Shutdown() override;
    // The part of the back buffer the scene is drawn in (letterboxed under a fixed aspect ratio) when the device
    // window says, else the graphics device's whole back buffer, else the window's client area.
    Viewport GetViewport() override;
    // The device window's answer when there is one.
    bool IsWidescreen() override;
    // Draws the screens; a device renderer that cannot draw says why once.
    void Render(float seconds) override;
    // The cursor in the viewport's pixels.
    bool GetMousePosition(std::int32_t& x, std::int32_t& y) override;
    void RequestClose() override;
    // The renderer drops what depends on the device.
    void OnLostDevice() override;
    // Takes the device again and lays the screens out for the new size.
    void OnResetDevice() override;

    void SetWindow(Windowing::Window* window) { m_window = window; }
    // The window of the render device, asked for the scene's viewport and whether it is widescreen; null: none.
    void SetDeviceWindow(DeviceWindow* deviceWindow) { m_deviceWindow = deviceWindow; }
    // The movies draw into the device's bound render target from now on; null stops drawing.
    void SetGraphicsDevice(Gfx::Device* device);

private:
    Windowing::Window* m_window;
    DeviceWindow* m_deviceWindow = nullptr;
    Gfx::Device* m_device = nullptr;
    ScopedPtr<Movie::GfxRenderer> m_deviceRenderer;
    std::string m_reportedError;
};

} // namespace Kestrum
