#pragma once

#include "platform/window/Window.h"
#include "platform/window/WindowMessage.h"

#include <cstdint>

namespace Kestrum::Windowing {

// The thread's message queue: messages posted to it, then the window system's events turned into the
// messages a window procedure handles:
//   the window's close button          -> Close
//   focus gained / lost                -> Activate (Active / Inactive)
//   minimised, maximised, restored     -> Size (SizeMinimized / SizeMaximized / SizeRestored)
//   resized while neither of those     -> Size (SizeRestored), not while fullscreen
//   moved                              -> ExitSizeMove
//   pointer moved inside the window    -> SetCursor (HitTestClient), then MouseMove
//   keys, left mouse button            -> KeyDown/KeyUp (SysKeyDown/SysKeyUp with Alt or F10), LeftButtonDown/Up
//   an input device came or went       -> DeviceChange, to every window
//   the system asks the program to end -> Quit
// Main thread only.

// Takes the next waiting message; false when none waits.
bool PeekMessage(Message& message);
void PostMessage(const Message& message);
void PostQuitMessage(std::uint32_t exitCode);
// Gives the message to its window's procedure. A quit, and a message whose window is gone, go nowhere
// and answer 0.
std::intptr_t DispatchMessage(const Message& message);
// Drops every waiting message, the window system's events included.
void ClearMessageQueue();

// The live window that has the input focus; null when none has.
Window* GetForegroundWindow();

} // namespace Kestrum::Windowing
