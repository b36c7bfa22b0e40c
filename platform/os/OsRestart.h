#pragma once

#include <string>

namespace Kestrum::OS {

// Marks every open descriptor above 2 close-on-exec, so that a program this process runs in its place
// inherits only the standard streams. False when the descriptors cannot be listed.
bool MarkDescriptorsCloseOnExec();

// Runs the executable again in place of this process: execv of /proc/self/exe, with the executable's path
// as its only argument word (no arguments), the environment and the current folder kept, every descriptor
// above 2 closed and no signal blocked. Called after the normal shutdown. Returns only when the executable
// could not be run: false, with the reason in error.
bool RestartExecutable(std::string& error);

} // namespace Kestrum::OS
