#include "platform/window/VideoSystem.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace Kestrum::Windowing {

namespace {

int g_videoUsers = 0;

void SetVideoHints()
{
    // The engine installs its own quit handling for signals, and closing the window is a message of
    // its own rather than the end of the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
}

} // namespace

bool AcquireVideo()
{
    if (g_videoUsers == 0) {
        SetVideoHints();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "Kestrum: the window system could not start: %s\n", SDL_GetError());
            return false;
        }
    }
    ++g_videoUsers;
    return true;
}

void ReleaseVideo()
{
    if (g_videoUsers == 0)
        return;
    if (--g_videoUsers == 0)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool IsVideoActive()
{
    return g_videoUsers > 0;
}

const char* GetVideoDriverName()
{
    const char* const name = g_videoUsers > 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    return name ? name : "";
}

bool IsHeadlessVideoDriver()
{
    const char* const name = GetVideoDriverName();
    return std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0;
}

} // namespace Kestrum::Windowing
