/*
 * Looks the folder up in the current GamePaths instance on each call, so a later change to its
 * folders shows through.
 */
#include "core/files/GameDirectory.h"

#include "core/text/String.h"
#include "core/files/GamePaths.h"

namespace Kestrum {
namespace GameDirectory {

const String& GetPath(Type kind)
{
    // Static because a reference is returned. The other results refer to fields of the GamePaths
    // instance and end with GamePaths::Destroy.
    static const String empty;
    const GamePaths* const paths = GamePaths::GetInstance();
    if (!paths)
        return empty;
    switch (kind) {
    case Config:
        return paths->GetConfigDir();
    case Content:
        return paths->GetContentDir();
    case Log:
        return paths->GetLogDir();
    case AlternateContent:
        return paths->GetAlternateContentDir();
    case Source:
        return paths->GetSourceDir();
    case LocalAppData:
        return paths->GetLocalAppDataDir();
    case Unknown:
        break;
    }
    return empty;
}

} // namespace GameDirectory
} // namespace Kestrum
