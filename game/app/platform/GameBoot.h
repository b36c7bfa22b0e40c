#pragma once

namespace Kestrum {

// The process's boot: stores the mount callback, records the calling thread as the main and the special
// thread, creates the engine and the game application, runs the main loop and shuts down. Returns the
// process's exit code: 0 after a clean run, 1 (with a message on stderr) when start-up failed.
int RunGame(int argumentCount, const char* const* arguments);

} // namespace Kestrum
