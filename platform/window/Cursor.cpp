#include "platform/window/Cursor.h"

#include "platform/window/VideoSystem.h"

#include <SDL.h>

namespace Kestrum::Windowing {

namespace {

const Cursor* g_chosenCursor = nullptr;

SDL_SystemCursor ToSdlCursor(const SystemCursor shape)
{
    switch (shape) {
    case SystemCursor::Arrow:
        return SDL_SYSTEM_CURSOR_ARROW;
    case SystemCursor::Wait:
        return SDL_SYSTEM_CURSOR_WAIT;
    case SystemCursor::Crosshair:
        return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case SystemCursor::Hand:
        return SDL_SYSTEM_CURSOR_HAND;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

} // namespace

Cursor::Cursor(const SystemCursor shape)
    : m_shape(shape)
    , m_videoAcquired(AcquireVideo())
{
    if (m_videoAcquired)
        m_native = SDL_CreateSystemCursor(ToSdlCursor(shape));
}

Cursor::~Cursor()
{
    if (g_chosenCursor == this)
        g_chosenCursor = nullptr;
    if (m_native)
        SDL_FreeCursor(static_cast<SDL_Cursor*>(m_native));
    if (m_videoAcquired)
        ReleaseVideo();
}

void SetCursor(const Cursor* const cursor)
{
    if (!cursor)
        return;
    g_chosenCursor = cursor;
    if (cursor->HasNativeCursor())
        SDL_SetCursor(static_cast<SDL_Cursor*>(cursor->GetNativeHandle()));
}

const Cursor* GetCursor()
{
    return g_chosenCursor;
}

} // namespace Kestrum::Windowing
