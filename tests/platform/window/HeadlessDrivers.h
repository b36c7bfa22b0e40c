#pragma once

#include <cstdlib>

namespace Kestrum::Test {

// Without a display the window system draws off screen and sound goes to SDL's silent driver; an
// explicit choice in the environment wins.
inline void ChooseHeadlessDrivers()
{
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
}

} // namespace Kestrum::Test
