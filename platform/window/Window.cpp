/*
 * Wraps one SDL window per object and keeps a list of the live ones, through which messages find
 * their window by id. Create takes a share of the video system, opens the window and lists it;
 * Destroy notifies the procedure, then undoes those steps. The minimised, maximised, focus and
 * pointer state is not asked of SDL but written by the message queue as it translates events, so
 * it follows a call such as Minimize only after polling. On headless drivers, Show, Minimize,
 * Maximize and Restore push the matching event themselves.
 */
#include "platform/window/Window.h"

#include "platform/window/VideoSystem.h"
#include "platform/window/WindowEvents.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace Kestrum::Windowing {

namespace {

// The pointers do not own their windows. Create adds an entry and Destroy, which the destructor
// also calls, removes it, so no entry outlives its object.
std::vector<Window*>& GetLiveWindows()
{
    static std::vector<Window*> windows;
    return windows;
}

SDL_Window* ToNative(void* const handle)
{
    return static_cast<SDL_Window*>(handle);
}

// CenteredPosition is this layer's own marker and must be swapped for SDL's; other values,
// negative ones included, pass unchanged.
int ToSdlPosition(const std::int32_t position)
{
    return position == Window::CenteredPosition ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : position;
}

} // namespace

// Also serves windows created without a procedure. Closing sends a nested Destroy message to the
// window's procedure before this call returns; if that message comes back here it is ignored.
std::intptr_t DefWindowProc(Window& window, const Message& message)
{
    if (message.type == MessageType::Close)
        window.Destroy();
    return 0;
}

Window::~Window()
{
    Destroy();
}

bool Window::Create(const char* const title, const std::int32_t x, const std::int32_t y,
                    const std::int32_t clientWidth, const std::int32_t clientHeight, const WindowProcedure procedure,
                    const bool graphicsCapable)
{
    // Creating again on the same object first closes the old window, whose procedure still
    // receives its Destroy message.
    Destroy();
    // Each live window holds one share of the video system, so every failure below must give it
    // back.
    if (!AcquireVideo())
        return false;
    // OpenGL support has to be requested when SDL creates the window. Sizes below 1 are raised to
    // 1, so 0 by 0 opens as 1 by 1.
    SDL_Window* const native = SDL_CreateWindow(title ? title : "", ToSdlPosition(x), ToSdlPosition(y),
                                                std::max(clientWidth, 1), std::max(clientHeight, 1),
                                                SDL_WINDOW_HIDDEN | (graphicsCapable ? SDL_WINDOW_OPENGL : 0));
    if (!native && graphicsCapable) {
        // The reason is read before ReleaseVideo, which may shut down SDL's video.
        std::fprintf(stderr, "Kestrum: the window cannot hold OpenGL drawing: %s\n", SDL_GetError());
        ReleaseVideo();
        return false;
    }
    if (!native) {
        std::fprintf(stderr, "Kestrum: the window could not be created: %s\n", SDL_GetError());
        ReleaseVideo();
        return false;
    }
    m_native = native;
    m_id = SDL_GetWindowID(native);
    m_procedure = procedure;
    // The object can be reused, and Destroy leaves the minimised and maximised flags as they were,
    // so a new window must start with them cleared.
    m_minimized = false;
    m_maximized = false;
    m_hasInputFocus = false;
    m_cursorInside = false;
    GetLiveWindows().push_back(this);
    return true;
}

void Window::Destroy()
{
    if (!m_native)
        return;
    Message destroy;
    destroy.window = m_id;
    destroy.type = MessageType::Destroy;
    // Sent while the window is still listed and its handle valid, so the procedure can still query
    // it.
    SendMessage(destroy);
    std::vector<Window*>& windows = GetLiveWindows();
    // The remaining windows keep their order, but each one after the removed window moves down one
    // index.
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    SDL_DestroyWindow(ToNative(m_native));
    m_native = nullptr;
    m_id = 0;
    m_hasInputFocus = false;
    m_cursorInside = false;
    // Comes after SDL_DestroyWindow, since the last release stops the video system the window
    // belongs to.
    ReleaseVideo();
}

// Id 0 is refused at once; it is what a closed window and a quit message carry.
Window* Window::FromId(const WindowId id)
{
    if (id == 0)
        return nullptr;
    for (Window* const window : GetLiveWindows()) {
        if (window->m_id == id)
            return window;
    }
    return nullptr;
}

std::uint32_t Window::GetLiveWindowCount()
{
    return static_cast<std::uint32_t>(GetLiveWindows().size());
}

Window* Window::GetLiveWindow(const std::uint32_t index)
{
    const std::vector<Window*>& windows = GetLiveWindows();
    return index < windows.size() ? windows[index] : nullptr;
}

void Window::Show()
{
    if (!m_native)
        return;
    SDL_ShowWindow(ToNative(m_native));
    // The event only enters SDL's queue here, so HasInputFocus turns true once the message loop
    // has translated it.
    if (IsHeadlessVideoDriver())
        SimulateWindowEvent(*this, SimulatedEvent::FocusGained);
}

bool Window::IsVisible() const
{
    return m_native && (SDL_GetWindowFlags(ToNative(m_native)) & SDL_WINDOW_SHOWN) != 0;
}

void Window::SetTitle(const char* const title)
{
    if (m_native)
        SDL_SetWindowTitle(ToNative(m_native), title ? title : "");
}

const char* Window::GetTitle() const
{
    return m_native ? SDL_GetWindowTitle(ToNative(m_native)) : "";
}

Rect Window::GetClientRect() const
{
    Rect client;
    // The tracked flag decides this rather than SDL, which is why a Size message for a minimise
    // carries 0 by 0.
    if (!m_native || m_minimized)
        return client;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(ToNative(m_native), &width, &height);
    client.right = width;
    client.bottom = height;
    return client;
}

// SDL gives the client area's position and size, and the borders are added around it. A client
// area of 800 by 600 at 100, 130 with a top border of 30 and others of 4 gives left 96, top 100,
// right 904, bottom 734.
Rect Window::GetWindowRect() const
{
    Rect frame;
    if (!m_native)
        return frame;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(ToNative(m_native), &x, &y);
    SDL_GetWindowSize(ToNative(m_native), &width, &height);
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    // When SDL cannot tell the border sizes, they count as 0 and the frame equals the client area.
    if (SDL_GetWindowBordersSize(ToNative(m_native), &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    frame.left = x - left;
    frame.top = y - top;
    frame.right = x + width + right;
    frame.bottom = y + height + bottom;
    return frame;
}

void Window::SetPosition(const std::int32_t x, const std::int32_t y)
{
    if (m_native)
        SDL_SetWindowPosition(ToNative(m_native), x, y);
}

void Window::SetClientSize(const std::int32_t width, const std::int32_t height)
{
    if (m_native)
        SDL_SetWindowSize(ToNative(m_native), std::max(width, 1), std::max(height, 1));
}

bool Window::SetFullscreen(const bool fullscreen)
{
    if (!m_native)
        return false;
    return SDL_SetWindowFullscreen(ToNative(m_native), fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

// SDL's desktop fullscreen flag includes this bit, so the test recognises the mode SetFullscreen
// chooses.
bool Window::IsFullscreen() const
{
    return m_native && (SDL_GetWindowFlags(ToNative(m_native)) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window::Minimize()
{
    if (!m_native)
        return;
    SDL_MinimizeWindow(ToNative(m_native));
    if (IsHeadlessVideoDriver())
        SimulateWindowEvent(*this, SimulatedEvent::Minimized);
}

void Window::Maximize()
{
    if (!m_native)
        return;
    SDL_MaximizeWindow(ToNative(m_native));
    if (IsHeadlessVideoDriver())
        SimulateWindowEvent(*this, SimulatedEvent::Maximized);
}

void Window::Restore()
{
    if (!m_native)
        return;
    SDL_RestoreWindow(ToNative(m_native));
    if (IsHeadlessVideoDriver())
        SimulateWindowEvent(*this, SimulatedEvent::Restored);
}

// Leaves x and y untouched when it answers false.
bool Window::GetCursorPosition(std::int32_t& x, std::int32_t& y) const
{
    if (!m_native || !m_cursorInside)
        return false;
    x = m_cursorX;
    y = m_cursorY;
    return true;
}

void Window::ClipCursor(const Rect* const clientRect)
{
    if (!m_native)
        return;
    if (!clientRect) {
        SDL_SetWindowMouseRect(ToNative(m_native), nullptr);
        return;
    }
    // SDL takes a size where Rect holds edges: 10, 20, 110, 70 becomes 100 by 50 at 10, 20.
    // GetCursorClip adds them back to return the same edges.
    const SDL_Rect rect{clientRect->left, clientRect->top, clientRect->GetWidth(), clientRect->GetHeight()};
    SDL_SetWindowMouseRect(ToNative(m_native), &rect);
}

bool Window::GetCursorClip(Rect& clientRect) const
{
    const SDL_Rect* const rect = m_native ? SDL_GetWindowMouseRect(ToNative(m_native)) : nullptr;
    if (!rect)
        return false;
    clientRect.left = rect->x;
    clientRect.top = rect->y;
    clientRect.right = rect->x + rect->w;
    clientRect.bottom = rect->y + rect->h;
    return true;
}

// Bypasses the queue and returns the procedure's answer. The procedure may destroy the window
// during the call, as the default handling of Close does, so callers should not assume it still
// exists afterwards.
std::intptr_t Window::SendMessage(const Message& message)
{
    return m_procedure ? m_procedure(*this, message) : DefWindowProc(*this, message);
}

} // namespace Kestrum::Windowing
