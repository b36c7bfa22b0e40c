/*
 * Binds the shared GUI manager to the PC's window and graphics device. SetGraphicsDevice builds
 * the renderer the movies draw through, Render draws with it and reports its error, and the loss
 * and reset callbacks release its device objects and lay the screens out again. The viewport and
 * the cursor both prefer the back buffer's pixels and fall back to the window's.
 */
#include "engine/gui/GUIManagerD3D9.h"

#include "engine/EnginePC.h"
#include "platform/gfx/GfxDevice.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

bool GUIManagerD3D9::Initialize()
{
    LoadSettings();
    return InitializeFlash();
}

void GUIManagerD3D9::Shutdown()
{
    // The base shuts down first, while the renderer still exists. m_renderer may point at the
    // object m_deviceRenderer owns, so it is cleared before that is destroyed.
    GUIManager::Shutdown();
    m_renderer = nullptr;
    m_deviceRenderer.Reset();
}

void GUIManagerD3D9::SetGraphicsDevice(Gfx::Device* const device)
{
    // Only a pointer to the owned renderer is cleared; one set directly through SetRenderer
    // survives a null device.
    if (m_renderer == m_deviceRenderer.Get())
        m_renderer = nullptr;
    m_deviceRenderer.Reset();
    m_device = device;
    if (device) {
        m_deviceRenderer.Reset(new (MemoryBudgets::UI) Movie::GfxRenderer(*device));
        m_renderer = m_deviceRenderer.Get();
    }
    ApplyLayoutToScreens();
}

void GUIManagerD3D9::Render(const float seconds)
{
    GUIManager::Render(seconds);
    // Comparing with the last reported text prints a lasting error once, not every frame. An error
    // that clears and comes back is printed again.
    if (m_deviceRenderer && m_deviceRenderer->GetError() != m_reportedError) {
        m_reportedError = m_deviceRenderer->GetError();
        if (!m_reportedError.empty())
            std::fprintf(stderr, "GUI: the screens cannot be drawn: %s\n", m_reportedError.c_str());
    }
}

GUIManager::Viewport GUIManagerD3D9::GetViewport()
{
    Viewport viewport;
    SceneViewport scene;
    if (m_deviceWindow && m_deviceWindow->GetSceneViewport(scene)) {
        viewport.left = scene.x;
        viewport.top = scene.y;
        viewport.right = scene.x + scene.width;
        viewport.bottom = scene.y + scene.height;
        viewport.bufferWidth = scene.bufferWidth;
        viewport.bufferHeight = scene.bufferHeight;
    } else if (m_device && m_device->IsCreated()) {
        viewport.right = static_cast<std::int32_t>(m_device->GetBackBufferWidth());
        viewport.bottom = static_cast<std::int32_t>(m_device->GetBackBufferHeight());
    } else if (m_window && m_window->Exists()) {
        const Windowing::Rect client = m_window->GetClientRect();
        viewport.right = client.GetWidth();
        viewport.bottom = client.GetHeight();
    }
    return viewport;
}

bool GUIManagerD3D9::IsWidescreen()
{
    return m_deviceWindow ? m_deviceWindow->IsWidescreen() : GUIManager::IsWidescreen();
}

bool GUIManagerD3D9::GetMousePosition(std::int32_t& x, std::int32_t& y)
{
    std::int32_t windowX = 0;
    std::int32_t windowY = 0;
    if (!m_window || !m_window->Exists() || !m_window->GetCursorPosition(windowX, windowY)) {
        return false;
    }
    float backBufferX = 0.0f;
    float backBufferY = 0.0f;
    if (m_device && m_device->WindowToBackBuffer(static_cast<float>(windowX), static_cast<float>(windowY), backBufferX,
                                                 backBufferY)) {
        // Rounds down instead of towards zero: -0.5 becomes -1, so a cursor just left of the
        // buffer is not taken for column 0.
        x = static_cast<std::int32_t>(std::floor(backBufferX));
        y = static_cast<std::int32_t>(std::floor(backBufferY));
        return true;
    }
    x = windowX;
    y = windowY;
    return true;
}

void GUIManagerD3D9::RequestClose()
{
    EnginePC::PostQuitMessage();
}

void GUIManagerD3D9::OnLostDevice()
{
    if (m_renderer)
        m_renderer->ReleaseDeviceObjects();
}

void GUIManagerD3D9::OnResetDevice()
{
    ApplyLayoutToScreens();
}

} // namespace Kestrum
