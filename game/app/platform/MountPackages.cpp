/*
 * Mounts the game's packages in list order and then the disk, using an empty base folder when
 * there are no game paths.
 */
#include "game/app/platform/MountPackages.h"

#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/files/Path.h"

namespace Kestrum {

void MountPackages(FileManager& fileManager)
{
    const GamePaths* const paths = GamePaths::GetInstance();
    const String baseFolder = paths ? paths->GetBaseDir() : String();
    for (const char* const packageName : GamePackageNames)
        fileManager.MountPackage(Path::Combine(baseFolder, String(packageName)));
    fileManager.MountDiskFileSystem();
}

} // namespace Kestrum
