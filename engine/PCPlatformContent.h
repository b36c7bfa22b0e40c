#pragma once

#include "core/text/String.h"
#include "core/save/ImplPlatformContent.h"

#include <cstdint>

namespace Kestrum {

class ProfilesInterface;

// A save file of one user on the PC: a file in the user's own folder inside the per-user folder. The
// folder is named after the user's platform id, or the local slot where the platform has none, never
// after a name. Save writes a temporary file beside the target, forces it to the disk and renames it
// over the target, so the previous file survives any failure. Requests finish before they return.
class PCPlatformContent : public ImplPlatformContent {
public:
    // saveFolder is the folder the file lives in (see MakeSaveFolder).
    PCPlatformContent(const PlatformContentRecord& record, const String& saveFolder);

    // Completes with Success, CreateFailed when the file cannot be created, WriteFailed when the bytes
    // do not reach the disk.
    void Save(const Completion& completion, std::uint32_t value) override;
    // Completes with Success, NoSave when there is no file, OpenFailed when it cannot be opened,
    // WriteFailed when it cannot be read whole.
    void Load(const Completion& completion) override;

    const String& GetSaveFolder() const { return m_saveFolder; }
    String GetSavePath() const;

    // The user's folder name: the platform id in decimal when the profiles give a non-zero one, else
    // "Local" and the slot + 1, "NoUser" for a user outside the four slots.
    static String MakeUserFolderName(ProfilesInterface* profiles, std::uint32_t user);
    static String MakeSaveFolder(const String& userDirectory, ProfilesInterface* profiles, std::uint32_t user);

private:
    String m_saveFolder;
};

} // namespace Kestrum
