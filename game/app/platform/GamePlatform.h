#pragma once

namespace Kestrum {

// The executable's platform services around the game application's run.

// From here on a fault writes a short report, tagged with the build number, to the per-user folder and ends
// the process with status 255; with a debugger attached the debugger sees the fault instead. Needs the
// engine's game paths.
void InstallCrashHandler();
// Asks the application to quit and the executable to run again, without its arguments, once the normal
// shutdown has ended.
void RequestRestart();
bool IsRestartRequested();
// Runs the executable again when a restart was asked for; returns only when there was none or it failed.
void RestartAfterShutdown();

} // namespace Kestrum
