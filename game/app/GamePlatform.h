#pragma once

namespace Kestrum {

// The executable's platform services around the game application's run. Each is one call site of the boot;
// the platform layer behind it is wired in separately.

// Writes a short report and ends the process when it faults.
void InstallCrashHandler();
// The target, arrow and loading cursors, read from their files by name.
void LoadCursorFiles();
// Runs the executable again once the normal shutdown has ended, when a restart was asked for.
void RestartAfterShutdown();
// Asks for a restart after the shutdown.
void RequestRestart();
bool IsRestartRequested();

} // namespace Kestrum
