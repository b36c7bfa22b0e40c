#pragma once

#include "core/save/SaveGameResult.h"
#include "game/services/SavePromptService.h"

namespace Kestrum {

// What the application does once a load or a save of a user's file has finished.
enum class SaveFollowUp : std::int32_t {
    None,
    // The first settings loaded in a run are applied.
    ApplySettings,
    // The user's settings are damaged: their saving stops and the save-corrupt prompt asks what to do.
    MarkSettingsCorrupt,
    // Nothing was saved yet: a new file is written.
    WriteNew,
    // The user's profile is there: the user is ready to play.
    MarkUserReady,
    // The profile cannot be used: its saves are switched off and the save-corrupt prompt asks what to do.
    ShowProfileLoadError,
    // The profile file did not read (damaged or of another version): a copy of its bytes is kept first.
    KeepCopyOfProfile,
    // A write failed: the saving-failed prompt tells why and offers another device or playing on without saving.
    ShowSaveResult,
};

// Success and the engine's own "not signed in" end a request without anything to tell.
bool IsSaveSuccess(SaveGameResult result);
// Nothing was saved under the file's name yet.
bool IsNoSaveYet(SaveGameResult result);
SaveFollowUp DecideLoadFollowUp(SaveKind kind, SaveGameResult result);
SaveFollowUp DecideSaveFollowUp(SaveKind kind, SaveGameResult result);

} // namespace Kestrum
