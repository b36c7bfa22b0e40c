#pragma once

namespace Kestrum {

class Console;

// The developer console's output callback: the "CommandLine" screen shows the console's input line in
// "commandText" and, in "descriptionText", the help of the command the line's first word names or else the
// names of the commands that begin with the line, one a line; "descriptionText" and "descriptionBackground" are
// visible only while that text is not empty. Nothing without the screen.
void UpdateConsoleCommandLine(const Console& console);
// The same for the engine's console; nothing without one.
void UpdateConsoleCommandLine();

} // namespace Kestrum
