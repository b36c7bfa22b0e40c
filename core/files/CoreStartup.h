#pragma once

#include "core/text/String.h"

namespace Kestrum {

// Starts the core library: the game timer, the game paths, the file manager with the process-wide mount
// callback (FileManager::SetMountCallback; the disk alone when none is set), the leak report's name and
// the global handle table.
// A non-empty baseDir is the base folder; else it is found from the running executable. False, with a
// message on stderr, when the game paths cannot be made (nothing is left running then).
bool CoreInitialize(const String& baseDir);

// Stops the core library in reverse: the handle table, the file manager (closing every file system), then
// the game paths.
void CoreShutdown();

// "MemoryLeaks_YYYY-MM-DD-hh_mm_ss.txt" for the given local time, in the log folder.
String MakeLeakReportPath(const String& logDir, int year, int month, int day, int hour, int minute, int second);

} // namespace Kestrum
