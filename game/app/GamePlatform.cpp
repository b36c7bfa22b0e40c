/*
 * Keeps the process-wide restart request and answers the other platform calls with a line on
 * stderr, so the run goes on with the system cursor.
 */
#include "game/app/GamePlatform.h"

#include <cstdio>

namespace Kestrum {

namespace {

bool g_restartRequested = false;

const char* const CursorFiles[] = {"Target.cur", "Arrow.cur", "Loading.ani"};

} // namespace

void InstallCrashHandler()
{
    std::fprintf(stderr, "Corvane: crash handler not installed in this build\n");
}

void LoadCursorFiles()
{
    for (const char* const file : CursorFiles)
        std::fprintf(stderr, "Corvane: cursor \"%s\" not loaded in this build; the system cursor shows\n", file);
}

void RequestRestart()
{
    g_restartRequested = true;
}

bool IsRestartRequested()
{
    return g_restartRequested;
}

void RestartAfterShutdown()
{
    // Silent unless RequestRestart was called before. The flag is not cleared, so
    // IsRestartRequested stays true.
    if (g_restartRequested)
        std::fprintf(stderr, "Corvane: restart asked for; not available in this build\n");
}

} // namespace Kestrum
