#pragma once

#include <cstddef>
#include <cstdint>

namespace Kestrum::OS {

// The exit status of a process that the crash handler ended.
constexpr int CrashExitStatus = 255;
// The longest report folder the handler keeps (it cannot allocate once a fault has happened).
constexpr std::size_t MaxCrashFolderLength = 1023;

// A debugger (any tracer) is attached to this process: "TracerPid" in /proc/self/status is not 0.
bool IsDebuggerAttached();
// The tracer's process id in the text of a /proc/<pid>/status file; 0 when there is none or the text
// has no "TracerPid" line.
std::uint32_t ParseTracerPid(const char* statusText, std::size_t length);

// Handles SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an alternate stack: writes a short report, tagged
// with the build number, into the folder as "crash-<seconds since 1970>-<process id>.txt" (creating the
// folder's last level when it is missing) and ends the process with CrashExitStatus. When a debugger is
// attached at install time nothing is installed; when one attaches later, the handler gives the signal
// back to the default action so that the debugger sees the fault. The folder may use "\\" or "/".
// False (and nothing installed) under a debugger or when the folder is empty or too long.
bool InstallCrashHandler(const char* folder, std::uint32_t buildNumber);
// Restores the actions that were in place before InstallCrashHandler.
void UninstallCrashHandler();
bool IsCrashHandlerInstalled();

} // namespace Kestrum::OS
