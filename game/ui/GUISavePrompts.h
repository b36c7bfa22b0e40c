#pragma once

#include "core/save/SaveGameResult.h"
#include "core/text/HString.h"
#include "engine/SessionPlayer.h"
#include "engine/gui/Flash.h"
#include "game/services/SavePromptService.h"

#include <cstdint>

namespace Kestrum {

class GUIManager;
class InputDevice;

// The follow-up question's record after a save device was chosen: who answers it (found again by the platform
// user id; the device it was asked for while that user still has it) and the prompt to show again on "no".
struct SaveRetryCallback {
    void (*function)(std::int32_t answer, const SaveRetryCallback& record) = nullptr;
    std::uint64_t platformUserId = 0;
    std::uint32_t device = 4;
    HString messageKey;
};

// The save-corrupt prompt: wipe the damaged file or play on without saving it. The kind says which file (the
// profile slot unless told); results 13 (another user's data) and 4 (nothing readable) have texts of their own.
void ShowSaveCorruptDialog(std::uint32_t device, SaveGameResult result, SaveKind kind = SaveKind::Profile);
// The saving-failed prompt: choose a save device, or play on without saving that file. Pauses a game that runs
// alone with players in it.
void ShowSavingFailedDialog(std::uint32_t device, HString messageKey, SaveKind kind);
void ShowSavingFailedForResult(std::uint32_t device, SaveGameResult result, SaveKind kind);

// The room a save device must offer: a save slot and a settings save.
std::uint64_t GetRequiredSaveSpace();
// Asks the profiles for a save device for the user; false when the request was refused or the device is not 0-3.
bool RequestSaveDevice(std::uint32_t device);
// Shows the profiles' sign-in for the user and hears of the next sign-in change once.
void RequestSignIn(std::uint32_t device);

void OnDataCorruptRetry(std::uint32_t count, const FlashValue* args);
void OnDataCorruptWipe(std::uint32_t count, const FlashValue* args);
void OnDataCorruptContinue(std::uint32_t count, const FlashValue* args);
void OnSavingFailedRetry(std::uint32_t count, const FlashValue* args);
void OnSavingFailedQuit(std::uint32_t count, const FlashValue* args);
void OnSavingFailedContinueSettings(std::uint32_t count, const FlashValue* args);
void OnSavingFailedContinueSlot(std::uint32_t count, const FlashValue* args);
void OnWaitInProgressSelect(std::uint32_t count, const FlashValue* args);

// The profiles' "DeviceStateChangedEvent" while a saving-failed prompt of the slot (settings) is open.
void OnSaveDeviceChosen(LocalUserIndex device, bool chosen);
void OnSettingsSaveDeviceChosen(LocalUserIndex device, bool chosen);
void OnSaveRetryAnswered(std::int32_t answer, const SaveRetryCallback& record);
void OnSettingsSaveRetryAnswered(std::int32_t answer, const SaveRetryCallback& record);

// Until the title screen's own watch exists: the next change of the user's save device or sign-in is logged
// once, and the session's sign-in change is heard once.
void BeginWatchingProfileSignIn(std::uint32_t device);
void OnSessionSignInChangedOnce(std::uint32_t user, std::int32_t oldState, std::int32_t newState);

// The developer flow: the save-corrupt prompt for user 0.
void ShowSampleSaveCorruptDialog();

} // namespace Kestrum
