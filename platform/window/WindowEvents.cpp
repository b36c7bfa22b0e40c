/*
 * Builds SDL events by hand and pushes them into SDL's own queue, where the message queue polls
 * them like real ones. The public functions fill in an event and pass it, directly or through a
 * helper, to PushEvent, which refuses it while video is stopped. Success means only that the event
 * was queued: window state and messages follow when PeekMessage translates it.
 */
#include "platform/window/WindowEvents.h"

#include "platform/window/VideoSystem.h"

#include <SDL.h>

namespace Kestrum::Windowing {

namespace {

// SDL_PushEvent answers 1 when the event was queued, 0 when a filter dropped it and a negative
// value on error, so a filtered event counts as failure. SDL copies the event, which lets callers
// pass a local one.
bool PushEvent(SDL_Event& event)
{
    return IsVideoActive() && SDL_PushEvent(&event) == 1;
}

bool PushWindowEvent(const Window& window, const SDL_WindowEventID kind)
{
    SDL_Event event;
    // Clears the whole union, so the fields not set below read as 0 instead of leftover stack
    // contents.
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    // A window that does not exist has id 0; its event can still be queued, but translation finds
    // no window and drops it.
    event.window.windowID = window.GetId();
    event.window.event = static_cast<Uint8>(kind);
    // For a minimise this is still the size from before, because the flag changes only at
    // translation. The message queue ignores these two fields and asks the window itself.
    const Rect client = window.GetClientRect();
    event.window.data1 = client.GetWidth();
    event.window.data2 = client.GetHeight();
    if (kind == SDL_WINDOWEVENT_MOVED) {
        const Rect frame = window.GetWindowRect();
        event.window.data1 = frame.left;
        event.window.data2 = frame.top;
    }
    return PushEvent(event);
}

bool PushEventOfType(const Uint32 type)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    return PushEvent(event);
}

} // namespace

// The device and quit events concern no single window, so the window argument is not used for
// them.
bool SimulateWindowEvent(const Window& window, const SimulatedEvent event)
{
    switch (event) {
    case SimulatedEvent::Close:
        return PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    case SimulatedEvent::FocusGained:
        return PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    case SimulatedEvent::FocusLost:
        return PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    case SimulatedEvent::Minimized:
        return PushWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
    case SimulatedEvent::Maximized:
        return PushWindowEvent(window, SDL_WINDOWEVENT_MAXIMIZED);
    case SimulatedEvent::Restored:
        return PushWindowEvent(window, SDL_WINDOWEVENT_RESTORED);
    case SimulatedEvent::Moved:
        return PushWindowEvent(window, SDL_WINDOWEVENT_MOVED);
    case SimulatedEvent::PointerLeft:
        return PushWindowEvent(window, SDL_WINDOWEVENT_LEAVE);
    case SimulatedEvent::DeviceAdded:
        return PushEventOfType(SDL_JOYDEVICEADDED);
    case SimulatedEvent::DeviceRemoved:
        return PushEventOfType(SDL_JOYDEVICEREMOVED);
    case SimulatedEvent::Quit:
        return PushEventOfType(SDL_QUIT);
    }
    return false;
}

// The real pointer does not move and the position is not limited to the client area. After
// translation of 12, 34, GetCursorPosition answers 12, 34.
bool SimulateMouseMotion(const Window& window, const std::int32_t x, const std::int32_t y)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = window.GetId();
    event.motion.x = x;
    event.motion.y = y;
    return PushEvent(event);
}

namespace {

bool PushKeyEvent(const Window& window, const SDL_Scancode scancode, const bool down, const SDL_Keymod modifiers)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window.GetId();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    // The key code depends on the current keyboard layout, and it is what the key message carries
    // as its parameter.
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = modifiers;
    return PushEvent(event);
}

} // namespace

// The key is F4, and Alt is only marked as held, without an event of its own. With alt, a press
// becomes SysKeyDown; without it, KeyDown.
bool SimulateKey(const Window& window, const bool down, const bool alt)
{
    return PushKeyEvent(window, SDL_SCANCODE_F4, down, alt ? KMOD_LALT : KMOD_NONE);
}

bool SimulateKeyScancode(const Window& window, const std::int32_t scancode, const bool down)
{
    // Checked before the cast so that only values inside SDL's scancode range are looked up.
    // Scancode 4, the A key on a US layout, passes and gives a KeyDown with parameter 97; 0 is
    // refused.
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES)
        return false;
    return PushKeyEvent(window, static_cast<SDL_Scancode>(scancode), down, KMOD_NONE);
}

} // namespace Kestrum::Windowing
