/*
 * Turns a system shape or decoded pictures into SDL cursors and shows the chosen one. The
 * constructors acquire video and make one native cursor per frame; SetCursorAt turns the time
 * since the choice into a frame and passes its native cursor to SDL. No timer runs here, so an
 * animated cursor advances only when SetCursor or SetCursorAt is called again. The free functions
 * share the chosen cursor as a non-owning pointer, which the destructor clears.
 */
#include "platform/window/Cursor.h"

#include "platform/window/VideoSystem.h"

#include <SDL.h>

namespace Kestrum::Windowing {

namespace {

const Cursor* g_chosenCursor = nullptr;
std::uint64_t g_chosenAt = 0;
std::size_t g_shownFrame = 0;

// Steps last whole sixtieths of a second.
std::uint64_t StepMilliseconds(const CursorStep& step)
{
    // Rounds down: one jiffy gives 16 ms, three give 50.
    return std::uint64_t(step.jiffies) * 1000 / 60;
}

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

SDL_Cursor* CreateColourCursor(const CursorImage& image)
{
    // The surface borrows the image's pixels without copying them, its rows packed at four bytes a
    // pixel.
    SDL_Surface* const surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(image.pixels.data()), static_cast<int>(image.width), static_cast<int>(image.height),
        32, static_cast<int>(image.width * 4), SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return nullptr;
    SDL_Cursor* const cursor =
        SDL_CreateColorCursor(surface, static_cast<int>(image.hotSpotX), static_cast<int>(image.hotSpotY));
    SDL_FreeSurface(surface);
    return cursor;
}

void ShowNative(void* const native)
{
    if (native)
        SDL_SetCursor(static_cast<SDL_Cursor*>(native));
}

} // namespace

Cursor::Cursor(const SystemCursor shape)
    : m_shape(shape)
    , m_videoAcquired(AcquireVideo())
{
    m_natives.push_back(m_videoAcquired ? SDL_CreateSystemCursor(ToSdlCursor(shape)) : nullptr);
}

Cursor::Cursor(CursorFileContents contents)
    : m_contents(std::move(contents))
    , m_videoAcquired(AcquireVideo())
{
    if (m_contents.frames.empty()) {
        m_natives.push_back(m_videoAcquired ? SDL_CreateSystemCursor(ToSdlCursor(m_shape)) : nullptr);
        return;
    }
    for (const CursorImage& frame : m_contents.frames)
        m_natives.push_back(m_videoAcquired ? CreateColourCursor(frame) : nullptr);
    // Sums the rounded step lengths, so the total matches what GetFrameAt subtracts step by step.
    for (const CursorStep& step : m_contents.steps)
        m_cycleMilliseconds += StepMilliseconds(step);
}

Cursor::~Cursor()
{
    if (g_chosenCursor == this)
        g_chosenCursor = nullptr;
    for (void* const native : m_natives) {
        if (native)
            SDL_FreeCursor(static_cast<SDL_Cursor*>(native));
    }
    // Must follow the freeing of the native cursors, which SDL's video system has to outlive.
    if (m_videoAcquired)
        ReleaseVideo();
}

std::size_t Cursor::GetFrameAt(const std::uint64_t elapsedMilliseconds) const
{
    if (m_contents.steps.empty() || m_cycleMilliseconds == 0)
        return 0;
    // Steps of 6 and 3 jiffies last 100 and 50 ms: at 270 ms the remainder is 120, which lies 20
    // ms into the second step.
    std::uint64_t remaining = elapsedMilliseconds % m_cycleMilliseconds;
    for (const CursorStep& step : m_contents.steps) {
        const std::uint64_t length = StepMilliseconds(step);
        if (remaining < length)
            return step.frame;
        remaining -= length;
    }
    return m_contents.steps.back().frame;
}

void SetCursor(const Cursor* const cursor)
{
    SetCursorAt(cursor, SDL_GetTicks64());
}

void SetCursorAt(const Cursor* const cursor, const std::uint64_t nowMilliseconds)
{
    if (!cursor)
        return;
    // The start time moves only when the choice changes; resetting it on each call would hold an
    // animation at its first step.
    if (cursor != g_chosenCursor) {
        g_chosenCursor = cursor;
        g_chosenAt = nowMilliseconds;
    }
    g_shownFrame = cursor->GetFrameAt(nowMilliseconds - g_chosenAt);
    ShowNative(cursor->GetFrameNativeHandle(g_shownFrame));
}

const Cursor* GetCursor()
{
    return g_chosenCursor;
}

std::size_t GetShownCursorFrame()
{
    return g_chosenCursor ? g_shownFrame : 0;
}

} // namespace Kestrum::Windowing
