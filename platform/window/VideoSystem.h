#pragma once

namespace Kestrum::Windowing {

// The window system is started by the first user (a window or a cursor) and stopped after the last.
// Without a display it runs on a driver that draws off screen, so the same code runs everywhere; the
// SDL_VIDEODRIVER environment variable chooses the driver explicitly. Main thread only.
bool AcquireVideo();
void ReleaseVideo();
bool IsVideoActive();

// The driver in use; "" while the window system is stopped.
const char* GetVideoDriverName();
// True on drivers without a display or window manager, where the layer itself reports the state
// changes (focus, minimise, maximise) a window manager would.
bool IsHeadlessVideoDriver();

} // namespace Kestrum::Windowing
