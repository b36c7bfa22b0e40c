#pragma once

#include "platform/window/WindowMessage.h"

#include <cstdint>

namespace Kestrum::Windowing {

class Window;

// Handles the messages of one window; the result is the message's answer (0 when handled).
using WindowProcedure = std::intptr_t (*)(Window& window, const Message& message);

// The default handling: Close destroys the window; every other message is ignored and answers 0.
std::intptr_t DefWindowProc(Window& window, const Message& message);

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t GetWidth() const { return right - left; }
    std::int32_t GetHeight() const { return bottom - top; }
};

// A top-level window with a caption and no resizing border. Its events reach its window procedure
// through the message queue (MessageQueue.h). The object is shared: the engine creates it and the
// graphics and input layers use it, but only its creator destroys it. Main thread only.
class Window {
public:
    static constexpr std::int32_t CenteredPosition = INT32_MIN;

    Window() = default;
    // Destroys the window when it still exists.
    ~Window();

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the window, hidden, with the given client size; x and y place its outer top-left corner
    // (CenteredPosition centres it). A graphics-capable window can hold the graphics layer's drawing
    // context. False when the window system cannot start or make the window.
    bool Create(const char* title, std::int32_t x, std::int32_t y, std::int32_t clientWidth,
                std::int32_t clientHeight, WindowProcedure procedure, bool graphicsCapable = false);
    // Sends Destroy to the procedure, then closes the window. Nothing when there is no window.
    void Destroy();
    bool Exists() const { return m_native != nullptr; }

    WindowId GetId() const { return m_id; }
    // The window system's own window, for the platform's graphics layer; null when none exists.
    void* GetNativeHandle() const { return m_native; }
    // The live window with that id; null when none.
    static Window* FromId(WindowId id);
    // The live windows, oldest first.
    static std::uint32_t GetLiveWindowCount();
    static Window* GetLiveWindow(std::uint32_t index);

    // Shows the window; where no window manager exists it then gains the focus, as a shown window does
    // on a desktop.
    void Show();
    bool IsVisible() const;

    void SetTitle(const char* title);
    // "" when there is no window.
    const char* GetTitle() const;

    // The client area from 0, 0; empty while minimised.
    Rect GetClientRect() const;
    // The outer frame in screen coordinates.
    Rect GetWindowRect() const;
    // Moves the outer top-left corner.
    void SetPosition(std::int32_t x, std::int32_t y);
    void SetClientSize(std::int32_t width, std::int32_t height);

    // Fullscreen covers the desktop at its own resolution.
    bool SetFullscreen(bool fullscreen);
    bool IsFullscreen() const;

    void Minimize();
    void Maximize();
    void Restore();
    bool IsMinimized() const { return m_minimized; }
    bool IsMaximized() const { return m_maximized; }
    bool HasInputFocus() const { return m_hasInputFocus; }

    // The pointer's position relative to the client area; false while the pointer is not known to be
    // over the window.
    bool GetCursorPosition(std::int32_t& x, std::int32_t& y) const;

    // Keeps the pointer inside the rectangle of the client area; null releases it.
    void ClipCursor(const Rect* clientRect);
    // False when the pointer is free.
    bool GetCursorClip(Rect& clientRect) const;

    // Calls the window procedure at once.
    std::intptr_t SendMessage(const Message& message);

private:
    friend class WindowStateTracker;

    void* m_native = nullptr;
    WindowId m_id = 0;
    WindowProcedure m_procedure = nullptr;
    bool m_minimized = false;
    bool m_maximized = false;
    bool m_hasInputFocus = false;
    bool m_cursorInside = false;
    std::int32_t m_cursorX = 0;
    std::int32_t m_cursorY = 0;
};

// What the message queue learns of a window from its events, kept on the window.
class WindowStateTracker {
public:
    static void SetMinimized(Window& window, bool minimized) { window.m_minimized = minimized; }
    static void SetMaximized(Window& window, bool maximized) { window.m_maximized = maximized; }
    static void SetInputFocus(Window& window, bool hasFocus) { window.m_hasInputFocus = hasFocus; }
    static void SetCursorPosition(Window& window, std::int32_t x, std::int32_t y)
    {
        window.m_cursorInside = true;
        window.m_cursorX = x;
        window.m_cursorY = y;
    }
    static void ClearCursorPosition(Window& window) { window.m_cursorInside = false; }
};

} // namespace Kestrum::Windowing
