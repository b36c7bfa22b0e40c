#include "engine/gui/GUIManagerD3D9.h"

#include "engine/EnginePC.h"

#include <cstdio>

namespace Kestrum {

bool GUIManagerD3D9::Initialize()
{
    LoadSettings();
    return InitializeFlash();
}

void GUIManagerD3D9::Shutdown()
{
    GUIManager::Shutdown();
    m_renderer = nullptr;
    m_deviceRenderer.Reset();
}

void GUIManagerD3D9::SetGraphicsDevice(Gfx::Device* const device)
{
    if (m_renderer == m_deviceRenderer.Get())
        m_renderer = nullptr;
    m_deviceRenderer.Reset();
    if (device) {
        m_deviceRenderer.Reset(new (MemoryBudgets::UI) Movie::GfxRenderer(*device));
        m_renderer = m_deviceRenderer.Get();
    }
}

void GUIManagerD3D9::Render(const float seconds)
{
    GUIManager::Render(seconds);
    if (m_deviceRenderer && m_deviceRenderer->GetError() != m_reportedError) {
        m_reportedError = m_deviceRenderer->GetError();
        if (!m_reportedError.empty())
            std::fprintf(stderr, "GUI: the screens cannot be drawn: %s\n", m_reportedError.c_str());
    }
}

GUIManager::Viewport GUIManagerD3D9::GetViewport()
{
    Viewport viewport;
    if (m_window && m_window->Exists()) {
        const Windowing::Rect client = m_window->GetClientRect();
        viewport.right = client.GetWidth();
        viewport.bottom = client.GetHeight();
    }
    return viewport;
}

bool GUIManagerD3D9::GetMousePosition(std::int32_t& x, std::int32_t& y)
{
    return m_window && m_window->Exists() && m_window->GetCursorPosition(x, y);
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
