#include "game/app/platform/SaveFollowUp.h"

namespace Kestrum {

bool IsSaveSuccess(const SaveGameResult result)
{
    return result == SaveGameResult::Success || result == SaveGameResult::NotSignedInEngine;
}

// The platform here reports a missing file as NoSave; OpenFailed is the code other platforms use for it.
bool IsNoSaveYet(const SaveGameResult result)
{
    return result == SaveGameResult::OpenFailed || result == SaveGameResult::NoSave;
}

SaveFollowUp DecideLoadFollowUp(const SaveKind kind, const SaveGameResult result)
{
    switch (kind) {
    case SaveKind::Settings:
        if (result == SaveGameResult::Success)
            return SaveFollowUp::ApplySettings;
        if (result == SaveGameResult::CreateFailed)
            return SaveFollowUp::MarkSettingsCorrupt;
        // Options that do not read (damaged, or of another version) are written anew from the current ones.
        return IsNoSaveYet(result) || result == SaveGameResult::VersionMismatch ? SaveFollowUp::WriteNew
                                                                                 : SaveFollowUp::None;
    case SaveKind::Profile:
        if (IsSaveSuccess(result))
            return SaveFollowUp::MarkUserReady;
        if (result == SaveGameResult::VersionMismatch)
            return SaveFollowUp::KeepCopyOfProfile;
        return IsNoSaveYet(result) ? SaveFollowUp::WriteNew : SaveFollowUp::ShowProfileLoadError;
    case SaveKind::LeaderboardData:
        return IsNoSaveYet(result) || result == SaveGameResult::VersionMismatch ? SaveFollowUp::WriteNew
                                                                                 : SaveFollowUp::None;
    }
    return SaveFollowUp::None;
}

SaveFollowUp DecideSaveFollowUp(const SaveKind kind, const SaveGameResult result)
{
    // A write held back while saving is off is no failure: it happens once saving is on again.
    if (result == SaveGameResult::SaveDisabled)
        return SaveFollowUp::None;
    if (!IsSaveSuccess(result))
        return SaveFollowUp::ShowSaveResult;
    return kind == SaveKind::Profile ? SaveFollowUp::MarkUserReady : SaveFollowUp::None;
}

} // namespace Kestrum
