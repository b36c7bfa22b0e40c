#pragma once

#include "platform/window/Window.h"

#include <cstdint>

namespace Kestrum::Windowing {

// Events as the window system or the user would produce them. They enter the window system's own
// event queue, so they reach the window procedure exactly as real ones do: tests and scripted runs
// use them, and the layer itself reports with them what a missing window manager would.
enum class SimulatedEvent {
    Close,
    FocusGained,
    FocusLost,
    Minimized,
    Maximized,
    Restored,
    Moved,
    DeviceAdded,
    DeviceRemoved,
    PointerLeft,
    Quit,
};

// False when the window system is not running.
bool SimulateWindowEvent(const Window& window, SimulatedEvent event);
// The pointer moves to x, y of the window's client area.
bool SimulateMouseMotion(const Window& window, std::int32_t x, std::int32_t y);
// A key goes down or up; with alt it is a system key.
bool SimulateKey(const Window& window, bool down, bool alt);
// The key with the window system's scancode (a USB keyboard usage id) goes down or up: the window gets its
// key message and the input layer sees it held, as with a key of a real keyboard.
bool SimulateKeyScancode(const Window& window, std::int32_t scancode, bool down);

} // namespace Kestrum::Windowing
