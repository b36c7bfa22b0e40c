/*
 * Stores one save record as a file in a per-user folder and reads it back. MakeSaveFolder builds
 * that folder from the profiles, the constructor keeps it, and Save and Load both reach the file
 * through GetSavePath. The bytes pass through the stream buffer behind GetData, and each request
 * ends in one Complete call that carries a SaveGameResult as a plain integer.
 */
#include "engine/PCPlatformContent.h"

#include "core/files/DiskFileUtil.h"
#include "core/files/DiskSyncFile.h"
#include "core/files/Path.h"
#include "core/files/ReplaceFileSafely.h"
#include "core/files/SyncFile.h"
#include "core/save/SaveGameResult.h"
#include "core/save/StreamBuffer.h"
#include "engine/ProfilesInterface.h"
#include "engine/SessionInterface.h"


namespace Kestrum {

namespace {

std::int32_t ResultCode(const SaveGameResult result)
{
    return static_cast<std::int32_t>(result);
}

} // namespace

PCPlatformContent::PCPlatformContent(const PlatformContentRecord& record, const String& saveFolder)
    : ImplPlatformContent(record)
    , m_saveFolder(saveFolder)
{
}

String PCPlatformContent::GetSavePath() const
{
    return Path::Combine(m_saveFolder, GetFileName());
}

String PCPlatformContent::MakeUserFolderName(ProfilesInterface* const profiles, const std::uint32_t user)
{
    String name;
    std::uint64_t id = 0;
    // A true return is not enough, because PCProfiles answers true with id 0: its user 0 gets
    // "Local1" and its user 3 "Local4". A non-zero id wins before the slot range is looked at.
    if (profiles && profiles->GetUserId(id, user) && id != 0)
        name.Printf("%llu", static_cast<unsigned long long>(id));
    else if (user < SessionInterface::LocalUserCount)
        name.Printf("Local%u", user + 1);
    else
        name = "NoUser";
    return name;
}

String PCPlatformContent::MakeSaveFolder(const String& userDirectory, ProfilesInterface* const profiles,
                                         const std::uint32_t user)
{
    return Path::Combine(userDirectory, MakeUserFolderName(profiles, user));
}

void PCPlatformContent::Save(const Completion& completion, std::uint32_t)
{
    // The folder has to exist first, since the replacement is written beside the target.
    CreateDirectoryPath(m_saveFolder);
    // The writer gets the buffer back as an untyped pointer, so the data argument passed below
    // must stay a StreamBuffer.
    const auto writer = [](SyncFile& file, const void* const data) {
        return static_cast<const StreamBuffer*>(data)->SaveToFile(file);
    };
    const ReplaceFileResult result = ReplaceFileSafely(GetSavePath(), writer, &GetData(), GetData().GetSize());
    if (result == ReplaceFileResult::CreateFailed)
        Complete(completion, ResultCode(SaveGameResult::CreateFailed));
    else if (result == ReplaceFileResult::WriteFailed)
        Complete(completion, ResultCode(SaveGameResult::WriteFailed));
    else
        Complete(completion, ResultCode(SaveGameResult::Success));
}

void PCPlatformContent::Load(const Completion& completion)
{
    const String path = GetSavePath();
    // Cleared ahead of the checks, so NoSave and OpenFailed leave an empty buffer and not the
    // bytes of an earlier request.
    GetData().Clear();
    if (!DiskFileUtil::FileExists(path)) {
        Complete(completion, ResultCode(SaveGameResult::NoSave));
        return;
    }
    DiskSyncFile file(path, OpenMode::Read);
    if (!file.IsOpen()) {
        Complete(completion, ResultCode(SaveGameResult::OpenFailed));
        return;
    }
    const bool loaded = GetData().LoadFromFile(file);
    Complete(completion, ResultCode(loaded ? SaveGameResult::Success : SaveGameResult::WriteFailed));
}

} // namespace Kestrum
