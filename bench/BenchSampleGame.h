#pragma once

// The game on the packed sample content, headless, for benchmarks that run its own frames. The including target
// defines KESTRUM_CONTENT_DIR and links corvane_game.
#include "core/files/FileManager.h"
#include "game/app/platform/MountPackages.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "online/EnginePCSteam.h"

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>

namespace Kestrum::Bench {

// No window or sound device, and the per-user data in a new folder of its own ("/tmp/kestrum-bench-<tag>-..."); the
// folder, or empty when none could be made (the data then stays where it was).
inline std::string UseHeadlessSampleUserData(const char* const tag)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string folder = std::string("/tmp/kestrum-bench-") + tag + "-XXXXXX";
    if (!mkdtemp(folder.data()))
        return std::string();
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    return folder;
}

// The game made and initialised over the packed content with these arguments (the program's name first); the frames
// that load its first level are the caller's.
inline std::unique_ptr<CorvaneGameApp> StartSampleGame(const std::initializer_list<const char*> arguments)
{
    FileManager::SetMountCallback(&MountPackages);
    auto* const engine = new EnginePCSteam(static_cast<int>(arguments.size()), arguments.begin());
    engine->SetBaseFolder(String(KESTRUM_CONTENT_DIR "/"));
    auto application = std::make_unique<CorvaneGameApp>(*engine);
    application->Initialize();
    return application;
}

} // namespace Kestrum::Bench
