#pragma once

// The GUI runtime a screen benchmark runs over: the content folder's UI package, the game events, two job threads,
// content loading and the GUI manager. The including target defines KESTRUM_CONTENT_DIR.
#include "core/content/ContentLoadManager.h"
#include "core/events/GameEventManager.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "engine/gui/GUIManagerD3D9.h"

#include <memory>

namespace Kestrum::Bench {

inline void MountPackagedUI(FileManager& files)
{
    files.MountPackage(String(KESTRUM_CONTENT_DIR "/Data/PC_UI.sar"));
}

// False when any part fails to start.
inline bool OpenGUIRuntime(std::unique_ptr<JobManager>& jobs, std::unique_ptr<ContentLoadManager>& content,
                           std::unique_ptr<GUIManagerD3D9>& gui)
{
    if (!GamePaths::CreateWithBaseDir(String(KESTRUM_CONTENT_DIR "/")) || !FileManager::Create(&MountPackagedUI) ||
        !GameEventManager::Create())
        return false;
    SetMainThreadId(Thread::GetThisThreadId());
    jobs = std::make_unique<JobManager>(2);
    content = std::make_unique<ContentLoadManager>();
    gui = std::make_unique<GUIManagerD3D9>(nullptr);
    return gui->Initialize();
}

} // namespace Kestrum::Bench
