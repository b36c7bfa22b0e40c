/*
 * Opens a plain window and keeps a copy of its client size and position, which UpdateWindowRect
 * refreshes after creation and after each fullscreen switch.
 */
#include "engine/BasicDeviceWindow.h"

#include <algorithm>

namespace Kestrum {

BasicDeviceWindow::~BasicDeviceWindow()
{
    DestroyDeviceWindow();
}

bool BasicDeviceWindow::Create(const String& title, const Windowing::WindowProcedure procedure)
{
    if (!m_window.Create(title.CStr(), Windowing::Window::CenteredPosition, Windowing::Window::CenteredPosition,
                         DefaultWidth, DefaultHeight, procedure))
        return false;
    m_window.Show();
    UpdateWindowRect();
    return true;
}

Windowing::Window* BasicDeviceWindow::GetWindow()
{
    return m_window.Exists() ? &m_window : nullptr;
}

bool BasicDeviceWindow::IsWindowed() const
{
    return !m_window.IsFullscreen();
}

bool BasicDeviceWindow::IsWidescreen() const
{
    // The default 800 by 600 gives 1.33, not widescreen; 1280 by 720 gives 1.78, which is.
    return static_cast<float>(m_width) / static_cast<float>(m_height) > WidescreenAspectRatio;
}

void BasicDeviceWindow::ToggleFullscreen()
{
    // Being windowed now is exactly the case in which fullscreen is wanted next.
    m_window.SetFullscreen(IsWindowed());
    UpdateWindowRect();
}

void BasicDeviceWindow::UpdateWindowRect()
{
    if (!m_window.Exists())
        return;
    const Windowing::Rect client = m_window.GetClientRect();
    // An empty client area counts as 1 by 1, which keeps the division in IsWidescreen away from
    // zero.
    m_width = std::max(client.GetWidth(), 1);
    m_height = std::max(client.GetHeight(), 1);
    const Windowing::Rect frame = m_window.GetWindowRect();
    m_windowX = frame.left;
    m_windowY = frame.top;
}

void BasicDeviceWindow::DestroyDeviceWindow()
{
    m_window.Destroy();
}

} // namespace Kestrum
