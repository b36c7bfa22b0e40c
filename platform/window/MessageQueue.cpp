/*
 * Turns SDL events into the layer's messages and keeps them in one first-in, first-out queue until
 * the message loop takes them. PeekMessage serves messages already queued and polls SDL only when
 * there are none. Each polled event goes through TranslateEvent to a handler for its kind, which
 * finds the window by id, updates the state kept on that window and then posts messages. That
 * state therefore changes when an event is translated, before DispatchMessage hands the resulting
 * message to the window procedure.
 */
#include "platform/window/MessageQueue.h"

#include "platform/window/VideoSystem.h"

#include <SDL.h>

#include <deque>

namespace Kestrum::Windowing {

namespace {

// The function-local static is built on first use, so posting does not depend on the order in
// which other sources' globals are initialised.
std::deque<Message>& GetPendingMessages()
{
    static std::deque<Message> messages;
    return messages;
}

// Only PostSize passes a width and height; they stay 0 in the other messages made here.
void Post(const WindowId window, const MessageType type, const std::uint32_t parameter = 0,
          const std::int32_t width = 0, const std::int32_t height = 0)
{
    Message message;
    message.window = window;
    message.type = type;
    message.parameter = parameter;
    message.width = width;
    message.height = height;
    GetPendingMessages().push_back(message);
}

// The size is read at the time of posting, so the caller must update the minimised flag first:
// GetClientRect is empty while that flag is set. A minimise therefore posts 0 by 0, and a restore
// posts the real size only because the flag was cleared before.
void PostSize(Window& window, const std::uint32_t sizeType)
{
    const Rect client = window.GetClientRect();
    Post(window.GetId(), MessageType::Size, sizeType, client.GetWidth(), client.GetHeight());
}

void TranslateWindowEvent(const SDL_WindowEvent& event)
{
    // An event can still be waiting when its window is destroyed; it then finds no window and is
    // dropped.
    Window* const window = Window::FromId(event.windowID);
    if (!window)
        return;
    const WindowId id = window->GetId();
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        Post(id, MessageType::Close);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        WindowStateTracker::SetInputFocus(*window, true);
        Post(id, MessageType::Activate, Active);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        WindowStateTracker::SetInputFocus(*window, false);
        Post(id, MessageType::Activate, Inactive);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        WindowStateTracker::SetMinimized(*window, true);
        WindowStateTracker::SetMaximized(*window, false);
        PostSize(*window, SizeMinimized);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        WindowStateTracker::SetMinimized(*window, false);
        WindowStateTracker::SetMaximized(*window, true);
        PostSize(*window, SizeMaximized);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        WindowStateTracker::SetMinimized(*window, false);
        WindowStateTracker::SetMaximized(*window, false);
        PostSize(*window, SizeRestored);
        break;
    // SDL reports this for sizes set by the program as well as by the user, so a SetClientSize
    // that changes the size also ends in a Size message.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Going fullscreen and back resizes the window too; that is not the user restoring it.
        if (!window->IsMinimized() && !window->IsMaximized() && !window->IsFullscreen())
            PostSize(*window, SizeRestored);
        break;
    case SDL_WINDOWEVENT_MOVED:
        Post(id, MessageType::ExitSizeMove);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        // Only the inside flag is cleared; the old coordinates stay stored but GetCursorPosition
        // refuses them until the next motion.
        WindowStateTracker::ClearCursorPosition(*window);
        break;
    default:
        break;
    }
}

void TranslateMouseMotion(const SDL_MouseMotionEvent& event)
{
    Window* const window = Window::FromId(event.windowID);
    if (!window)
        return;
    // MouseMove carries no coordinates, so the position must be stored before it is posted; the
    // procedure reads it with GetCursorPosition.
    WindowStateTracker::SetCursorPosition(*window, event.x, event.y);
    Post(window->GetId(), MessageType::SetCursor, HitTestClient);
    Post(window->GetId(), MessageType::MouseMove);
}

void TranslateMouseButton(const SDL_MouseButtonEvent& event)
{
    Window* const window = Window::FromId(event.windowID);
    if (!window || event.button != SDL_BUTTON_LEFT)
        return;
    Post(window->GetId(), event.type == SDL_MOUSEBUTTONDOWN ? MessageType::LeftButtonDown : MessageType::LeftButtonUp);
}

void TranslateKey(const SDL_KeyboardEvent& event)
{
    Window* const window = Window::FromId(event.windowID);
    if (!window)
        return;
    const bool down = event.type == SDL_KEYDOWN;
    // KMOD_ALT covers both Alt keys. F4 with left Alt held gives SysKeyDown, F4 alone gives
    // KeyDown, and F10 gives SysKeyDown with or without Alt. The parameter is SDL's key code, not
    // the scancode.
    const bool system = (event.keysym.mod & KMOD_ALT) != 0 || event.keysym.sym == SDLK_F10;
    const MessageType type = system ? (down ? MessageType::SysKeyDown : MessageType::SysKeyUp)
                                    : (down ? MessageType::KeyDown : MessageType::KeyUp);
    Post(window->GetId(), type, static_cast<std::uint32_t>(event.keysym.sym));
}

void PostDeviceChangeToEveryWindow()
{
    for (std::uint32_t index = 0; index < Window::GetLiveWindowCount(); ++index)
        Post(Window::GetLiveWindow(index)->GetId(), MessageType::DeviceChange);
}

void TranslateEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        Post(0, MessageType::Quit, 0);
        break;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window);
        break;
    case SDL_MOUSEMOTION:
        TranslateMouseMotion(event.motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        TranslateMouseButton(event.button);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event.key);
        break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        PostDeviceChangeToEveryWindow();
        break;
    default:
        break;
    }
}

// Translates waiting events until at least one message results or none is left.
void TranslateWaitingEvents()
{
    // Messages posted by the program are still served while video is stopped; only the polling is
    // skipped.
    if (!IsVideoActive())
        return;
    SDL_Event event;
    // Events that post nothing, such as the pointer leaving, do not end the loop, so an empty
    // queue afterwards means SDL had nothing more to give. Stopping at the first message leaves
    // later events with SDL, and their state changes wait until the queue is empty again.
    while (GetPendingMessages().empty() && SDL_PollEvent(&event) == 1)
        TranslateEvent(event);
}

} // namespace

// Queued messages go ahead of events SDL still holds. The message argument is left untouched when
// the result is false.
bool PeekMessage(Message& message)
{
    std::deque<Message>& pending = GetPendingMessages();
    if (pending.empty())
        TranslateWaitingEvents();
    if (pending.empty())
        return false;
    message = pending.front();
    pending.pop_front();
    return true;
}

void PostMessage(const Message& message)
{
    GetPendingMessages().push_back(message);
}

// The quit joins the back of the queue, so messages posted earlier are still delivered before it.
void PostQuitMessage(const std::uint32_t exitCode)
{
    Post(0, MessageType::Quit, exitCode);
}

// The answer for a quit is the same 0 a handled message may give, so the loop must check for Quit
// itself. The window is looked up only now, because it may have been destroyed while the message
// waited.
std::intptr_t DispatchMessage(const Message& message)
{
    if (message.type == MessageType::Quit)
        return 0;
    Window* const window = Window::FromId(message.window);
    return window ? window->SendMessage(message) : 0;
}

void ClearMessageQueue()
{
    GetPendingMessages().clear();
    if (IsVideoActive()) {
        // Flushing removes only what is already in SDL's queue, so the system's pending events are
        // pumped into it first.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

// Relies on the focus flag set during translation, so a focus change shows here only once its
// event has been polled.
Window* GetForegroundWindow()
{
    for (std::uint32_t index = 0; index < Window::GetLiveWindowCount(); ++index) {
        Window* const window = Window::GetLiveWindow(index);
        if (window->HasInputFocus())
            return window;
    }
    return nullptr;
}

} // namespace Kestrum::Windowing
