#pragma once

#include "core/save/SaveGameResult.h"

namespace Kestrum {

// The three save files of a local user, numbered as the save-result dialog knows them.
enum class SaveKind : std::int32_t {
    LeaderboardData = 0,
    Profile = 1,
    Settings = 2,
};

// What the application does once a load or a save of a user's file has finished.
enum class SaveFollowUp : std::int32_t {
    None,
    // The first settings loaded in a run are applied.
    ApplySettings,
    // The user's settings are reported as damaged.
    MarkSettingsCorrupt,
    // Nothing was saved yet: a new file is written.
    WriteNew,
    // The user's profile is there: the user is ready to play.
    MarkUserReady,
    // The profile cannot be used: its saves are switched off and the user is told.
    ShowProfileLoadError,
    // The profile file did not read (damaged or of another version): a copy of its bytes is kept first.
    KeepCopyOfProfile,
    // A write failed: the user is told why.
    ShowSaveResult,
};

// Success and the engine's own "not signed in" end a request without anything to tell.
bool IsSaveSuccess(SaveGameResult result);
// Nothing was saved under the file's name yet.
bool IsNoSaveYet(SaveGameResult result);
SaveFollowUp DecideLoadFollowUp(SaveKind kind, SaveGameResult result);
SaveFollowUp DecideSaveFollowUp(SaveKind kind, SaveGameResult result);

} // namespace Kestrum
