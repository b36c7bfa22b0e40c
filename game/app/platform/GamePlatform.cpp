/*
 * Installs the crash handler and carries a restart request across shutdown. RequestRestart sets a
 * flag and asks the application to quit; RestartAfterShutdown reads the flag once the teardown is
 * done.
 */
#include "game/app/platform/GamePlatform.h"

#include "core/files/GamePaths.h"
#include "engine/GameApp.h"
#include "platform/BuildVersion.h"
#include "platform/os/OsCrashHandler.h"
#include "platform/os/OsRestart.h"

#include <cstdio>
#include <string>

namespace Kestrum {

namespace {

// Nothing sets this back to false, so a request cannot be withdrawn.
bool g_restartRequested = false;

} // namespace

void InstallCrashHandler()
{
    const GamePaths* const paths = GamePaths::GetInstance();
    if (!paths)
        return;
    if (OS::IsDebuggerAttached()) {
        std::fprintf(stderr, "Corvane: a debugger is attached; faults are left to it\n");
        return;
    }
    if (!OS::InstallCrashHandler(paths->GetUserDir().CStr(), BuildNumber))
        std::fprintf(stderr, "Corvane: the crash handler could not be installed for \"%s\"\n",
                     paths->GetUserDir().CStr());
}

void RequestRestart()
{
    g_restartRequested = true;
    // Without an application the request is still remembered.
    if (GameApp* const application = GameApp::GetInstance())
        application->Quit();
}

bool IsRestartRequested()
{
    return g_restartRequested;
}

void RestartAfterShutdown()
{
    if (!g_restartRequested)
        return;
    std::string error;
    OS::RestartExecutable(error);
    // Reached only when the restart failed, as success does not return.
    std::fprintf(stderr, "Corvane: the game could not be started again: %s\n", error.c_str());
}

} // namespace Kestrum
