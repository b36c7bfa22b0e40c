/*
 * Brings the core services up in dependency order and takes down what was already built when a
 * later step fails. The game paths come before the leak report's name because that name is built
 * in their log folder. Shutdown walks the same chain backwards, with the game paths going last.
 */
#include "core/files/CoreStartup.h"

#include "core/threads/GameTimer.h"
#include "core/memory/MemoryManager.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/files/Path.h"
#include "core/objects/HandleTable.h"

#include <cstdio>
#include <ctime>

namespace Kestrum {

namespace {

String MakeLeakReportPathForNow(const String& logDir)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0, so tm_year 100 and tm_mon 0 become 2000
    // and 1 here.
    return MakeLeakReportPath(logDir, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec);
}

} // namespace

bool CoreInitialize(const String& baseDir)
{
    GameTimer::GetInstance().Initialize();
    const bool pathsMade = baseDir.IsEmpty() ? GamePaths::Create() : GamePaths::CreateWithBaseDir(baseDir);
    if (!pathsMade) {
        std::fprintf(stderr, "CoreInitialize: the game paths could not be set up; stopping\n");
        return false;
    }
    if (!FileManager::Create(FileManager::GetMountCallback())) {
        std::fprintf(stderr, "CoreInitialize: the file manager already exists; stopping\n");
        GamePaths::Destroy();
        return false;
    }
    // The paths made above must exist by now, since their log folder is read through
    // GetInstance().
    MemoryManager::SetLeakReportPath(MakeLeakReportPathForNow(GamePaths::GetInstance()->GetLogDir()));
    if (!HandleTable::Create()) {
        std::fprintf(stderr, "CoreInitialize: the handle table already exists; stopping\n");
        FileManager::Destroy();
        GamePaths::Destroy();
        return false;
    }
    return true;
}

void CoreShutdown()
{
    DestroyHandleTable();
    FileManager::Destroy();
    GamePaths::Destroy();
}

String MakeLeakReportPath(const String& logDir, int year, int month, int day, int hour, int minute, int second)
{
    String name;
    // The padding keeps the fields at a fixed width, month 3 becoming 03, so names sort in time
    // order.
    name.Printf("MemoryLeaks_%04d-%02d-%02d-%02d_%02d_%02d.txt", year, month, day, hour, minute, second);
    return Path::Combine(logDir, name);
}

} // namespace Kestrum
