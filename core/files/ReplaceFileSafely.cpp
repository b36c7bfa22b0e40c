/*
 * Replaces a file by filling a temporary sibling and renaming it over the target. The order
 * matters: the sibling is written, closed, measured and synced before the rename, so the target is
 * not touched until the new bytes are complete.
 */
#include "core/files/ReplaceFileSafely.h"

#include "core/files/DiskFileUtil.h"
#include "core/files/DiskSyncFile.h"
#include "platform/os/OsFileReplace.h"

namespace Kestrum {

ReplaceFileResult ReplaceFileSafely(const String& path, const FileWriter writer, const void* const userData,
                                    const std::uint64_t expectedSize)
{
    const String temporaryPath(OS::MakeTemporarySiblingPath(path.CStr()).c_str());
    {
        DiskSyncFile file(temporaryPath, OpenMode::WriteTruncate);
        if (!file.IsOpen())
            return ReplaceFileResult::CreateFailed;
        // The result is held until the file is closed, because some platforms refuse to remove a
        // file that is still open.
        const bool written = writer(file, userData);
        file.Flush();
        file.Close();
        if (!written) {
            OS::RemoveFile(temporaryPath.CStr());
            return ReplaceFileResult::WriteFailed;
        }
    }
    // A buffered write that fails while closing leaves a short file behind.
    if (DiskFileUtil::GetFileSize(temporaryPath) != expectedSize || !OS::SyncFileToStorage(temporaryPath.CStr()) ||
        !OS::ReplaceFile(temporaryPath.CStr(), path.CStr())) {
        // Whichever of the three checks failed, the temporary file goes.
        OS::RemoveFile(temporaryPath.CStr());
        return ReplaceFileResult::WriteFailed;
    }
    return ReplaceFileResult::Success;
}

} // namespace Kestrum
