/*
 * Shows the game's message boxes and carries the answers of confirmations back to whoever asked. A
 * box is pushed by name on the GUI manager, set to a Flash label and given its text; closing it
 * only queues a request with the manager. Confirmation answers take a second path:
 * QueueConfirmationResult stores them in one shared list, and DispatchConfirmationResults later
 * runs their callbacks. The other shared state is the device the controller dialog was shown for.
 * Neither is guarded by a lock, so callers have to stay on one thread.
 */
#include "game/ui/GUIDialogs.h"

#include "core/containers/Vector.h"
#include "core/events/GameEventManager.h"
#include "core/loc/LocManager.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/input/InputDevice.h"
#include "game/services/GameServices.h"
#include "game/services/SavePromptService.h"
#include "game/services/GUIFormatKeys.h"
#include "game/ui/GUIScreen_Confirmation.h"

#include <cstdio>

namespace Kestrum {

namespace {

constexpr const char* DialogBoxName = "DialogBox";
constexpr const char* ControllerDialogName = "ControllerDisconnectedDialogBox";
constexpr const char* DialogBoxButtonPath = "_root.$helpbar_okay";

using ConfirmationResults = Vector<ConfirmationResult, MemoryBudgets::TBDContainer>;

// The list is a function-local static, so it is constructed at the first use, whichever of the
// queue functions comes first.
ConfirmationResults& GetConfirmationResults()
{
    static ConfirmationResults results;
    return results;
}

// Valid devices are 0 to 3, so 4 can stand for no dialog.
std::uint32_t g_controllerDialogDevice = 4;

void SetDialogText(const GUIScreen& screen, const char* path, const String& text)
{
    screen.GetFlash().GetVariable(String(path)).SetText(std::string_view(text.CStr(), text.GetSize()));
}

void GoToDialogLabel(const GUIScreen& screen, const char* label)
{
    screen.GetFlash().GetRoot().GotoAndStop(std::string_view(label));
}

// Null when nothing was pushed or when the pushed screen is not a GUIScreen; callers have to test
// it before they touch the movie.
GUIScreen* PushDialogScreen(GUIManager& manager, const char* name)
{
    return dynamic_cast<GUIScreen*>(manager.PushScreen(String(name)));
}

void ContinueTitleScreenAdvance(const std::uint32_t device)
{
    if (SavePromptService* const application = GameServices::SavePrompts())
        application->ContinueTitleScreenAdvance(device);
}

} // namespace

// The dialog box's confirm button, however it was reached.
void CloseDialogBox()
{
    // The message is logged only when the manager accepts the request.
    GUIManager* const manager = GUIManager::GetInstance();
    if (manager && manager->QueueScreenRequestByName(String(DialogBoxName)))
        std::fprintf(stderr, "GUI: dialog box closed\n");
}

// Without a manager or a screen the message key goes to the log and the function returns; the
// caller is not told.
void ShowModalDialogBox(const HString messageKey, const bool titleScreenVariant)
{
    GUIManager* const manager = GUIManager::GetInstance();
    GUIScreen* const screen = manager ? PushDialogScreen(*manager, DialogBoxName) : nullptr;
    if (!screen) {
        std::fprintf(stderr, "GUI: no dialog box for \"%s\"\n", messageKey.CStr());
        return;
    }
    GoToDialogLabel(*screen, "modal");
    SetDialogText(*screen, "_root.message", Localize(messageKey));
    // Advances the movie by zero seconds after the jump to the label and before the click listener
    // is attached to the button's path below.
    if (Movie::MovieView* const movie = screen->GetMovie())
        movie->Advance(0.0f);
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        const char* const eventName =
            titleScreenVariant ? "GUI.DialogBox.MouseAdvanceTitleScreen" : "GUI.DialogBox.MouseAdvance";
        // The id is looked up by name, so RegisterGUIScreensAndEvents must have registered the
        // event first. Without it the box still appears, but a click on its button raises nothing.
        const std::int32_t eventId = events->FindEvent(String(eventName));
        if (eventId != GameEventManager::InvalidEventId)
            screen->GetFlash().AddEventListener(String(DialogBoxButtonPath), String("click"), eventId);
    }
    // The dialog was just pushed above a load animation that may be running; this puts the
    // animation back on top.
    if (manager->FindScreen(String("BlockingLoadAnimation")))
        manager->MoveScreenToTopByName(String("BlockingLoadAnimation"));
    std::fprintf(stderr, "GUI: dialog box \"%s\" shown\n", messageKey.CStr());
}

void ShowTimedDialogBox(const HString messageKey, const float seconds)
{
    GUIManager* const manager = GUIManager::GetInstance();
    GUIScreen* const screen = manager ? PushDialogScreen(*manager, DialogBoxName) : nullptr;
    if (!screen)
        return;
    manager->MoveScreenToTop(screen);
    GoToDialogLabel(*screen, "modeless");
    SetDialogText(*screen, "_root.message", Localize(messageKey));
    // The time limit is given by screen name, not by pointer, so it concerns the box that goes by
    // that name.
    manager->ShowTimedScreen(String(DialogBoxName), seconds);
}

bool ShowControllerDisconnectedDialog(const std::uint32_t device, const HString messageKey)
{
    GUIManager* const manager = GUIManager::GetInstance();
    // One dialog serves all devices: while it is open a second disconnected device is refused and
    // not recorded. The manager is tested before FindScreen is called on it.
    if (device >= 4 || !manager || manager->FindScreen(String(ControllerDialogName)))
        return false;
    GUIScreen* const screen = PushDialogScreen(*manager, ControllerDialogName);
    if (!screen)
        return false;
    // Recorded only after the push succeeded, so a failed attempt leaves the earlier value. The
    // text counts players from 1: device 0 is shown as 1, device 3 as 4.
    g_controllerDialogDevice = device;
    GoToDialogLabel(*screen, "modeless");
    SetDialogText(*screen, "_root.message", FormatGUIText(messageKey, static_cast<std::int32_t>(device + 1)));
    return true;
}

void HideControllerDisconnectedDialog(const std::uint32_t device)
{
    // A device other than the recorded one must not close the dialog: if it was shown for device
    // 1, a call for device 2 changes nothing.
    if (device >= 4 || device != g_controllerDialogDevice)
        return;
    if (GUIManager* const manager = GUIManager::GetInstance())
        manager->QueueScreenRequestByName(String(ControllerDialogName));
    // Reset even when the manager is gone, so that no device stays recorded after the dialog.
    g_controllerDialogDevice = 4;
}

std::uint32_t GetControllerDisconnectedDevice()
{
    return g_controllerDialogDevice;
}

void OnDialogBoxMouseAdvance(std::uint32_t, const FlashValue*)
{
    CloseDialogBox();
}

void OnDialogBoxMouseAdvanceTitleScreen(std::uint32_t, const FlashValue*)
{
    GUIManager* const manager = GUIManager::GetInstance();
    const GUIScreen* const screen = manager ? manager->FindGUIScreen(String(DialogBoxName)) : nullptr;
    if (!screen)
        return;
    // The device is read from the screen before its removal is requested, because the title
    // screen's advance needs to know who clicked. If the box is no longer found, the advance does
    // not happen either.
    const std::int32_t device = screen->GetLastInputDevice();
    manager->QueueScreenRequestByName(String(DialogBoxName));
    ContinueTitleScreenAdvance(static_cast<std::uint32_t>(device));
}

void OnDialogBoxAdvance(InputDevice*)
{
    CloseDialogBox();
}

void OnDialogBoxAdvanceTitleScreen(InputDevice* device)
{
    if (GUIManager* const manager = GUIManager::GetInstance())
        manager->QueueScreenRequestByName(String(DialogBoxName));
    // The box is closed even for a null device, but the title screen goes on only when a device is
    // known.
    if (device)
        ContinueTitleScreenAdvance(device->GetDeviceId());
}

void ShowConfirmation(const HString messageKey, const ConfirmationCallback::PlainFunction answer,
                      const std::uint32_t device, const bool declineOnClose)
{
    // A null function becomes an empty callback: the answer is still queued and delivered, but
    // calls nothing.
    ShowConfirmationWithCallback(messageKey, ConfirmationCallback(answer), device, declineOnClose);
}

void ShowConfirmationWithCallback(const HString messageKey, const ConfirmationCallback& callback,
                                  const std::uint32_t device, const bool declineOnClose)
{
    GUIManager* const manager = GUIManager::GetInstance();
    GUIScreen_Confirmation* const screen = manager ? PushConfirmationScreen(*manager) : nullptr;
    if (!screen) {
        // Whoever asked must not wait for an answer that can never come.
        std::fprintf(stderr, "GUI: no confirmation for \"%s\"; it counts as declined\n", messageKey.CStr());
        // The refusal goes through the queue instead of calling back at once, so the callback
        // never runs inside this function and the asker can finish its own setup first.
        QueueConfirmationResult(ConfirmationDeclined, callback);
        return;
    }
    screen->SetDeclineOnClose(declineOnClose);
    // For a device of 4 or more the screen's controlling device is left as it was created.
    if (device < 4)
        screen->SetControllingDevice(static_cast<std::int32_t>(device));
    screen->SetMessage(Localize(messageKey));
    screen->SetAnswerCallback(callback);
}

void CloseAllConfirmations()
{
    GUIManager* const manager = GUIManager::GetInstance();
    if (!manager)
        return;
    const String name(GUIScreen_Confirmation::ScreenName);
    // The index moves on after each match, so the request must leave the stack unchanged until
    // later; a screen removed at once would make the loop skip its neighbour.
    for (std::uint32_t index = 0; index < manager->GetScreenCount(); ++index)
        if (manager->GetScreen(index)->GetName() == name)
            manager->QueueScreenRequest(manager->GetScreen(index));
}

void DispatchConfirmationResults()
{
    ConfirmationResults delivering;
    // Emptying the shared list before the first call keeps the loop valid while callbacks queue
    // more. With A and B pending and A's callback queuing C, this call delivers A and B, and C
    // waits. Clearing the list from a callback does not stop the rest of this batch.
    delivering.Swap(GetConfirmationResults());
    for (const ConfirmationResult& result : delivering)
        result.callback(result.answer);
}

void QueueConfirmationResult(const std::int32_t answer, const ConfirmationCallback& callback)
{
    ConfirmationResult result;
    // Anything but 0 counts as declined, so an answer of -1 or 7 reaches the callback as 1.
    result.answer = answer == ConfirmationConfirmed ? ConfirmationConfirmed : ConfirmationDeclined;
    result.callback = callback;
    GetConfirmationResults().PushBack(result);
}

std::uint32_t GetPendingConfirmationResultCount()
{
    // Answers already taken out by a running dispatch are not counted.
    return GetConfirmationResults().GetSize();
}

void ClearConfirmationResults()
{
    GetConfirmationResults().Clear();
}

void ShowSampleModalDialogBox()
{
    ShowModalDialogBox(HString("dialog_sample_message"), false);
}

} // namespace Kestrum
