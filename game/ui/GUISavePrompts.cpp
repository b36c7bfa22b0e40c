/*
 * Runs the prompts shown when a save is damaged or cannot be written, and the steps that follow
 * each answer. A failed save opens a dialog and watches the device-state event; its retry button
 * requests a storage device, and the event then replaces the dialog with a confirmation. Yes saves
 * again, no brings the failure dialog back. The open dialog's controlling device tells the
 * handlers which user is meant, so they read it before or while closing the dialog. The damaged
 * save's kind and the failure message live in two globals. Sign-in requests and waiting-room
 * clicks are handled here too.
 */
#include "game/ui/GUISavePrompts.h"

#include "core/events/GameEventManager.h"
#include "core/loc/LocManager.h"
#include "core/memory/MemoryManager.h"
#include "core/save/SaveGame.h"
#include "engine/Engine.h"
#include "engine/GameApp.h"
#include "engine/ProfilesInterface.h"
#include "engine/SessionInterface.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreenModal.h"
#include "game/services/GameServices.h"
#include "game/settings/GameSaveFile.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIScreen_ButtonDialog.h"
#include "game/ui/GUIScreen_Confirmation.h"

#include <cstdio>
#include <string>

namespace Kestrum {

namespace {

constexpr const char* DeviceStateChangedEventName = "DeviceStateChangedEvent";

// The file the open save-corrupt prompt is about, and the message of the open saving-failed prompt.
SaveKind g_corruptPromptKind = SaveKind::Profile;
// AnswerDeviceChoice copies this into the retry record, so a refused retry can show the same
// message again even though the dialog has been closed by then.
HString g_savingFailedMessageKey;

ProfilesInterface* GetPromptProfiles()
{
    // Null before the application exists, so callers have to test the result.
    GameApp* const application = GameApp::GetInstance();
    return application ? application->GetEngine().GetProfiles() : nullptr;
}

SessionInterface* GetPromptSession()
{
    GameApp* const application = GameApp::GetInstance();
    return application ? application->GetEngine().GetSession() : nullptr;
}

// Device 4 is nobody: a request for it goes no further.
bool IsPromptDevice(const std::uint32_t device, const char* what)
{
    if (device < 4)
        return true;
    std::fprintf(stderr, "GUI: %s for device %u (no user); nothing is done\n", what, device);
    return false;
}

std::int32_t GetDeviceStateEvent()
{
    // The profiles interface knows the event's id. The lookup by name is used only without that
    // interface and may yield an invalid id, which the callers that add watches check for.
    ProfilesInterface* const profiles = GetPromptProfiles();
    if (profiles)
        return profiles->GetDeviceStateChangedEvent();
    return FindGUIEvent(DeviceStateChangedEventName);
}

void WatchDeviceChoice(void (*callback)(LocalUserIndex, bool), const bool watch)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    // Both kinds of prompt listen to the same event, and the callback tells them apart. Removing
    // the settings watch therefore leaves the profile watch in place.
    const std::int32_t eventId = GetDeviceStateEvent();
    if (!events || eventId == GameEventManager::InvalidEventId)
        return;
    // One watch per kind of prompt, however often the prompt is shown.
    events->RemoveFunctionCallback(eventId, callback);
    if (watch)
        events->AddFunctionCallback(eventId, callback);
}

std::uint64_t GetPromptPlatformUserId(const std::uint32_t device)
{
    // 0 stands for no user: no profiles interface, a device of 4 or more, or a slot whose id
    // cannot be read.
    ProfilesInterface* const profiles = GetPromptProfiles();
    std::uint64_t id = 0;
    if (!profiles || device >= 4 || !profiles->GetUserId(id, device))
        return 0;
    return id;
}

// The device of the user who was asked: the same device while it still has that user, else the first one that
// has; 4 when none does.
std::uint32_t FindRetryDevice(const SaveRetryCallback& record)
{
    // The user may have changed slots while the confirmation was open. If the user asked on device
    // 1 now sits on device 3, the first test fails and the loop returns 3.
    if (record.device < 4 && GetPromptPlatformUserId(record.device) == record.platformUserId)
        return record.device;
    for (std::uint32_t device = 0; device < 4; ++device)
        if (GetPromptPlatformUserId(device) == record.platformUserId)
            return device;
    return 4;
}

GUIScreen_ButtonDialog* FindPromptDialog()
{
    // Both prompts use the same button dialog, so this finds whichever one is open.
    GUIManager* const manager = GUIManager::GetInstance();
    return manager ? FindButtonDialogScreen(*manager) : nullptr;
}

// The open dialog's removal is queued; its device (4 without one).
std::uint32_t ClosePromptDialog()
{
    GUIScreen_ButtonDialog* const dialog = FindPromptDialog();
    if (!dialog)
        return 4;
    // Callers need the device after the dialog is gone, so it is read before the removal is
    // queued. A negative device would become a huge number in the cast, which IsPromptDevice turns
    // away like 4.
    const auto device = static_cast<std::uint32_t>(dialog->GetControllingDevice());
    if (GUIManager* const owner = dialog->GetOwner())
        owner->QueueScreenRequest(dialog);
    return device;
}

GUIScreen_ButtonDialog* PushPromptDialog(const std::uint32_t device)
{
    GUIManager* const manager = GUIManager::GetInstance();
    GUIScreen_ButtonDialog* const dialog = manager ? PushButtonDialogScreen(*manager) : nullptr;
    // This is where the prompt's user is stored; the button handlers get no device of their own
    // and read it back from the dialog.
    if (dialog)
        dialog->SetControllingDevice(static_cast<std::int32_t>(device));
    return dialog;
}

void AddPromptButton(GUIScreen_ButtonDialog& dialog, const std::int32_t index, const char* labelKey,
                     const char* eventName)
{
    const std::int32_t eventId = FindGUIEvent(eventName);
    // The button is left out of the dialog, not added without an effect. The other buttons keep
    // their own index.
    if (eventId == GameEventManager::InvalidEventId) {
        std::fprintf(stderr, "GUI: \"%s\" is not registered; the button \"%s\" does nothing\n", eventName, labelKey);
        return;
    }
    dialog.AddButton(index, Localize(HString(labelKey)), eventId);
}

void PlayOnWithoutSaving(const std::uint32_t device, const SaveKind kind)
{
    SavePromptService* const application = GameServices::SavePrompts();
    // Also catches the 4 that ClosePromptDialog returns when no dialog was open.
    if (!application || !IsPromptDevice(device, "playing on without saving"))
        return;
    // Settings and slot saving have separate switches, so giving up on one leaves the other as it
    // was. OnDataCorruptWipe turns the same switches on.
    if (kind == SaveKind::Settings)
        application->SetSettingsSaveEnabled(device, false);
    else
        application->SetSlotSaveEnabled(device, false);
    application->AcceptPlayWithoutSaving(device);
}

void AnswerSaveRetry(const std::int32_t answer, const SaveRetryCallback& record, const SaveKind kind)
{
    const std::uint32_t device = FindRetryDevice(record);
    if (!IsPromptDevice(device, "a save retry"))
        return;
    SavePromptService* const application = GameServices::SavePrompts();
    // No leads back to the failure prompt with the message from the record, and the game is not
    // unpaused. This branch needs no save service, so it comes before the null test.
    if (answer != ConfirmationConfirmed) {
        ShowSavingFailedDialog(device, record.messageKey, kind);
        return;
    }
    if (!application)
        return;
    if (kind == SaveKind::Settings)
        application->SaveSettings(device);
    else
        application->SaveProfile(device, false);
    application->Unpause();
}

void AnswerDeviceChoice(const LocalUserIndex user, const bool chosen, const SaveKind kind)
{
    GUIScreen_ButtonDialog* const dialog = FindPromptDialog();
    // Another user's device, or no prompt any more: this watch is not for it.
    if (!dialog || dialog->GetControllingDevice() != user.value)
        return;
    // The watch ends with the first event that concerns this dialog's user, so later device
    // changes do not raise a second confirmation.
    WatchDeviceChoice(kind == SaveKind::Settings ? &OnSettingsSaveDeviceChosen : &OnSaveDeviceChosen, false);
    const auto device = static_cast<std::uint32_t>(user.value);
    SaveRetryCallback record;
    record.function = kind == SaveKind::Settings ? &OnSettingsSaveRetryAnswered : &OnSaveRetryAnswered;
    // The platform id goes along with the device so that FindRetryDevice can follow the user to
    // another slot. The record is filled before the dialog closes.
    record.platformUserId = GetPromptPlatformUserId(device);
    record.device = device;
    record.messageKey = g_savingFailedMessageKey;
    ClosePromptDialog();
    // Whether a device was chosen decides only the text. Both texts lead to the same retry
    // callback.
    ShowConfirmationWithCallback(HString(chosen ? "save_new_device" : "data_will_not_be_saved_message"),
                                 ConfirmationCallback::WithWords(record.function, record), device, false);
}

void LogWatchedDeviceState(const LocalUserIndex user, const bool chosen)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    // Takes itself off the event, so each watch logs one change.
    if (events)
        events->RemoveFunctionCallback(GetDeviceStateEvent(), &LogWatchedDeviceState);
    std::fprintf(stderr, "GUI: save device of user %d %s\n", static_cast<int>(user.value),
                 chosen ? "chosen" : "not chosen");
}

} // namespace

void ShowSaveCorruptDialog(const std::uint32_t device, const SaveGameResult result, const SaveKind kind)
{
    if (!IsPromptDevice(device, "a save-corrupt prompt"))
        return;
    GUIScreen_ButtonDialog* const dialog = PushPromptDialog(device);
    if (!dialog) {
        std::fprintf(stderr, "GUI: no button dialog for the save-corrupt prompt of user %u\n", device);
        return;
    }
    // Set only once the dialog exists, so a prompt that cannot be shown does not change the kind
    // an earlier one still refers to.
    g_corruptPromptKind = kind;
    const char* title = "save_corrupt";
    const char* text = "save_corrupt_explanation";
    // A wrong user and a failed open have their own texts. Other results, such as a version
    // mismatch, keep the "save_corrupt" pair.
    if (result == SaveGameResult::WrongUser) {
        title = "save_data_invalid";
        text = "save_data_wrong_user_explanation";
    } else if (result == SaveGameResult::OpenFailed) {
        title = "save_data_invalid";
        text = "save_data_new_explanation";
    }
    dialog->SetTexts(Localize(HString(title)), Localize(HString(text)));
    AddPromptButton(*dialog, 1, "save_corrupt_wipe", "GUI.DataCorrupt.Wipe");
    AddPromptButton(*dialog, 2, "save_corrupt_continue", "GUI.DataCorrupt.Continue");
}

void ShowSavingFailedDialog(const std::uint32_t device, const HString messageKey, const SaveKind kind)
{
    if (!IsPromptDevice(device, "a saving-failed prompt"))
        return;
    GUIScreen_ButtonDialog* const dialog = PushPromptDialog(device);
    if (!dialog) {
        std::fprintf(stderr, "GUI: no button dialog for the saving-failed prompt of user %u\n", device);
        return;
    }
    g_savingFailedMessageKey = messageKey;
    dialog->SetTexts(Localize(HString("saving_failed")), Localize(messageKey));
    AddPromptButton(*dialog, 1, "options_choose_save_device", "GUI.SavingFailed.Retry");
    // The kind travels with the continue event and the watch callback, not in a global. The retry
    // button can share one event because it only requests a device.
    if (kind == SaveKind::Settings) {
        AddPromptButton(*dialog, 2, "save_corrupt_continue", "GUI.SavingFailed.ContinueSettings");
        WatchDeviceChoice(&OnSettingsSaveDeviceChosen, true);
    } else {
        AddPromptButton(*dialog, 2, "save_corrupt_continue", "GUI.SavingFailed.ContinueSlot");
        WatchDeviceChoice(&OnSaveDeviceChosen, true);
    }
    SavePromptService* const application = GameServices::SavePrompts();
    // The pause screen opens only for a running game with a player and no connections: one player
    // with no connections gets it, the same player with one connection does not. The continue
    // handlers and a confirmed retry unpause again.
    if (application && !application->IsGamePaused() && application->GetConnectionCount() == 0 &&
        application->GetPlayerCount() > 0)
        application->OpenPauseScreen(device, false);
}

void ShowSavingFailedForResult(const std::uint32_t device, const SaveGameResult result, const SaveKind kind)
{
    // The result's name doubles as the localization key of the message.
    ShowSavingFailedDialog(device, SaveGame::GetResultName(result), kind);
}

std::uint64_t GetRequiredSaveSpace()
{
    // Room for two files of the largest size. The first operand is widened so that the sum is made
    // in 64 bits.
    return std::uint64_t(GameSaveFile::FileSizeLimit) + GameSaveFile::FileSizeLimit;
}

bool RequestSaveDevice(const std::uint32_t device)
{
    ProfilesInterface* const profiles = GetPromptProfiles();
    // The tests run from left to right, so the platform is not asked for an invalid device. The
    // log watch starts only after the request was accepted.
    if (!IsPromptDevice(device, "a save device request") || !profiles ||
        !profiles->RequestStorageDevice(device, GetRequiredSaveSpace()))
        return false;
    BeginWatchingProfileSignIn(device);
    return true;
}

void RequestSignIn(const std::uint32_t device)
{
    if (!IsPromptDevice(device, "a sign-in request"))
        return;
    SessionInterface* const session = GetPromptSession();
    GameEventManager* const events = GameEventManager::GetInstance();
    if (session && events) {
        // Removing before adding keeps a single registration however often sign-in is requested.
        // It is done before BeginSignIn so that a change raised during that call is heard too.
        events->RemoveFunctionCallback(session->GetSigninChangedEvent(), &OnSessionSignInChangedOnce);
        events->AddFunctionCallback(session->GetSigninChangedEvent(), &OnSessionSignInChangedOnce);
    }
    if (ProfilesInterface* const profiles = GetPromptProfiles())
        profiles->BeginSignIn(device);
}

void BeginWatchingProfileSignIn(const std::uint32_t device)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    const std::int32_t eventId = GetDeviceStateEvent();
    if (!events || eventId == GameEventManager::InvalidEventId || device >= 4)
        return;
    // Repeated requests still log once, because the old watch is taken off first.
    events->RemoveFunctionCallback(eventId, &LogWatchedDeviceState);
    events->AddFunctionCallback(eventId, &LogWatchedDeviceState);
}

void OnSessionSignInChangedOnce(const std::uint32_t user, const std::int32_t, const std::int32_t newState)
{
    // Serves a single sign-in change and then unregisters; the next RequestSignIn registers it
    // again.
    if (SessionInterface* const session = GetPromptSession())
        if (GameEventManager* const events = GameEventManager::GetInstance())
            events->RemoveFunctionCallback(session->GetSigninChangedEvent(), &OnSessionSignInChangedOnce);
    std::fprintf(stderr, "GUI: user %u sign-in state %d\n", user, static_cast<int>(newState));
}

void OnDataCorruptRetry(std::uint32_t, const FlashValue*)
{
    // The dialog's device is handed straight on. Without a dialog it is 4, which the request
    // refuses.
    RequestSaveDevice(ClosePromptDialog());
}

void OnDataCorruptWipe(std::uint32_t, const FlashValue*)
{
    // The prompt closes even when the wipe cannot go ahead, because this comes before the checks.
    const std::uint32_t device = ClosePromptDialog();
    SavePromptService* const application = GameServices::SavePrompts();
    if (!application || !IsPromptDevice(device, "wiping a damaged save"))
        return;
    if (g_corruptPromptKind == SaveKind::Settings) {
        // Saving may have been switched off by an earlier choice to play on, so it is switched on
        // before the save is requested. The profile branch keeps the same order.
        application->SetSettingsSaveEnabled(device, true);
        application->SaveSettings(device);
    } else {
        application->SetSlotSaveEnabled(device, true);
        application->SaveProfile(device, true);
    }
}

void OnDataCorruptContinue(std::uint32_t, const FlashValue*)
{
    // The kind is still the one this prompt stored, since only showing another save-corrupt prompt
    // changes it.
    PlayOnWithoutSaving(ClosePromptDialog(), g_corruptPromptKind);
}

void OnSavingFailedRetry(std::uint32_t, const FlashValue*)
{
    // The dialog stays open here, unlike in the other handlers: AnswerDeviceChoice compares its
    // device with the user in the event and closes it then. Without a dialog the device is 4 and
    // nothing is requested.
    const GUIScreen_ButtonDialog* const dialog = FindPromptDialog();
    const auto device = static_cast<std::uint32_t>(dialog ? dialog->GetControllingDevice() : 4);
    ProfilesInterface* const profiles = GetPromptProfiles();
    if (profiles && IsPromptDevice(device, "a save device request"))
        profiles->RequestStorageDevice(device, GetRequiredSaveSpace());
}

void OnSavingFailedQuit(std::uint32_t, const FlashValue*)
{
    ClosePromptDialog();
    if (SavePromptService* const application = GameServices::SavePrompts())
        application->Quit();
}

void OnSavingFailedContinueSettings(std::uint32_t, const FlashValue*)
{
    // The watch goes first, so a late device event cannot start a retry for a user who chose to
    // play on.
    WatchDeviceChoice(&OnSettingsSaveDeviceChosen, false);
    const std::uint32_t device = ClosePromptDialog();
    PlayOnWithoutSaving(device, SaveKind::Settings);
    // Ends the pause that the failure prompt may have opened, even if the device turned out to be
    // invalid.
    if (SavePromptService* const application = GameServices::SavePrompts())
        application->Unpause();
}

void OnSavingFailedContinueSlot(std::uint32_t, const FlashValue*)
{
    // Has to name the profile callback that ShowSavingFailedDialog registered for this kind; the
    // settings one would leave this watch running.
    WatchDeviceChoice(&OnSaveDeviceChosen, false);
    const std::uint32_t device = ClosePromptDialog();
    PlayOnWithoutSaving(device, SaveKind::Profile);
    if (SavePromptService* const application = GameServices::SavePrompts())
        application->Unpause();
}

void OnSaveDeviceChosen(const LocalUserIndex device, const bool chosen)
{
    // The event carries no save kind, so each kind has its own callback that adds it.
    AnswerDeviceChoice(device, chosen, SaveKind::Profile);
}

void OnSettingsSaveDeviceChosen(const LocalUserIndex device, const bool chosen)
{
    AnswerDeviceChoice(device, chosen, SaveKind::Settings);
}

void OnSaveRetryAnswered(const std::int32_t answer, const SaveRetryCallback& record)
{
    // The confirmation's answer carries no kind either; AnswerDeviceChoice picked this function to
    // match it.
    AnswerSaveRetry(answer, record, SaveKind::Profile);
}

void OnSettingsSaveRetryAnswered(const std::int32_t answer, const SaveRetryCallback& record)
{
    AnswerSaveRetry(answer, record, SaveKind::Settings);
}

// A click on a waiting player's row opens that player's platform page for the device that clicked; a user who is
// not signed in is asked to sign in instead.
void OnWaitInProgressSelect(const std::uint32_t count, const FlashValue* args)
{
    GUIManager* const manager = GUIManager::GetInstance();
    const GUIScreen* const screen = manager ? manager->FindGUIScreen(String("WaitInProgress")) : nullptr;
    if (!screen || count == 0 || !args || !args[0].IsObject())
        return;
    // Only the four rows "player1" to "player4" name a player.
    const String rowName = GetString(GetFlashMember(GetFlashMember(args[0], String("target")), String("_name")));
    // The length is tested first so that index 6 exists. "player3" passes, while "player12" is too
    // long and "player0" is out of range.
    if (rowName.GetSize() != 7 || !rowName.StartsWith(String("player")) || rowName[6] < '1' || rowName[6] > '4')
        return;
    // The row's "name" is the text field the screen's filler writes.
    const FlashValue field = GetFlashMember(GetFlashMember(screen->GetFlash().GetRoot(), rowName), String("name"));
    std::string shownName;
    // When the member is not a text field, its plain string value is used instead.
    if (!field.GetText(&shownName))
        shownName = GetString(field).CStr();
    if (shownName.empty())
        return;
    const std::int32_t lastDevice = screen->GetLastInputDevice();
    SessionInterface* const session = GetPromptSession();
    // The device is checked before the cast, because the platform page and the sign-in below both
    // need a real slot.
    if (lastDevice < 0 || lastDevice >= 4 || !session)
        return;
    const auto device = static_cast<std::uint32_t>(lastDevice);
    // The player is found by the name shown in the row, so that text has to match the name the
    // session knows.
    const SessionPlayerHandle player = session->FindPlayerByName(String(shownName.c_str()));
    // A player without a platform identity has no page to show.
    if (!player.IsValid() || player.GetPlatformUserId().value == 0)
        return;
    ProfilesInterface* const profiles = GetPromptProfiles();
    if (profiles && profiles->ShowPlayerProfile(device, player.GetPlatformUserId().value))
        return;
    // Reached when the page could not be shown. A user who is already signed in gets no further
    // prompt.
    if (!SessionInterface::IsSignedIn(session->GetUserSignInState(device)))
        RequestSignIn(device);
}

void ShowSampleSaveCorruptDialog()
{
    // A version mismatch shows the general "save_corrupt" texts. The buttons are live: wiping
    // saves the profile of device 0.
    ShowSaveCorruptDialog(0, SaveGameResult::VersionMismatch, SaveKind::Profile);
}

} // namespace Kestrum
