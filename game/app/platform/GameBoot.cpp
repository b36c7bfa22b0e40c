/*
 * Runs the game from process start to exit code. The engine comes first, then the application over
 * it, then the platform object, and the teardown runs the other way.
 */
#include "game/app/platform/GameBoot.h"

#include "core/files/FileManager.h"
#include "core/memory/MemoryManager.h"
#include "core/threads/Thread.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/platform/CorvanePC.h"
#include "game/app/platform/GamePlatform.h"
#include "game/app/platform/MountPackages.h"
#include "online/EnginePCSteam.h"

#include <cstdio>

namespace Kestrum {

// The engine, then the application over it; the application's run; then everything in reverse.
int RunGame(const int argumentCount, const char* const* const arguments)
{
    FileManager::SetMountCallback(&MountPackages);
    const std::uint32_t mainThread = Thread::GetThisThreadId();
    SetMainThreadId(mainThread);
    SetSpecialThreadId(mainThread);

    EnginePCSteam* const engine = new (MemoryBudgets::Game) EnginePCSteam(argumentCount, arguments);
    CorvaneGameApp* const application = new (MemoryBudgets::Game) CorvaneGameApp(*engine);
    // Construction alone does not prove success, so this is tested before the crash handler and
    // the platform object are set up; here only the application needs deleting.
    if (!application->IsEngineStarted()) {
        std::fprintf(stderr, "Corvane: the engine could not start; see the messages above\n");
        delete application;
        return 1;
    }
    // The per-user folder the crash reports go to is known once the engine has started.
    InstallCrashHandler();
    CorvanePC* const platform = new (MemoryBudgets::Game) CorvanePC();
    platform->LoadCursors();
    engine->SetCursorCallback(&CorvanePC::ChooseCursorOf, platform);
    platform->CreatePlatformObjects();
    application->Run();
    platform->DestroyPlatformObjects();
    // Read now because the application is deleted before the result is used.
    const bool failed = application->HasStartUpFailed();
    // The callback holds the raw platform pointer, so it is cleared before that object goes.
    engine->SetCursorCallback(nullptr, nullptr);
    delete platform;
    delete application;
    if (failed)
        return 1;
    // Last, since a successful restart does not return and would skip any teardown still to come.
    RestartAfterShutdown();
    return 0;
}

} // namespace Kestrum
