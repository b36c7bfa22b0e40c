#pragma once

#include <cstdint>

namespace Kestrum::Windowing {

// Identifies a window in messages; 0 names none.
using WindowId = std::uint32_t;

// What a window is told. The window system's own events arrive in these shapes, so the window
// procedure of the engine reads them the same way whatever drives the window.
enum class MessageType : std::uint32_t {
    None = 0,
    // Ends the message loop; it names no window and is never given to a window procedure.
    Quit,
    // The user asked the window to close (its close button or the window manager).
    Close,
    // The window is being destroyed; sent to its procedure before it goes.
    Destroy,
    // parameter: a SizeType; width and height: the new client size.
    Size,
    // parameter: an ActivationState.
    Activate,
    ActivateApp,
    // parameter: a hit-test code; sent whenever the mouse moves inside the window.
    SetCursor,
    // An input device was connected or disconnected.
    DeviceChange,
    // A move or resize of the window has ended.
    ExitSizeMove,
    KeyDown,
    KeyUp,
    // Key messages while Alt is held, and F10.
    SysKeyDown,
    SysKeyUp,
    MouseMove,
    LeftButtonDown,
    LeftButtonUp,
};

enum SizeType : std::uint32_t {
    SizeRestored = 0,
    SizeMinimized = 1,
    SizeMaximized = 2,
};

enum ActivationState : std::uint32_t {
    Inactive = 0,
    Active = 1,
    ClickActive = 2,
};

// The hit-test code of the client area.
constexpr std::uint32_t HitTestClient = 1;

struct Message {
    WindowId window = 0;
    MessageType type = MessageType::None;
    // The message's code: size type, activation state, hit-test code, exit code of a quit, or a key.
    std::uint32_t parameter = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

} // namespace Kestrum::Windowing
