/*
 * Links saving and input devices with the dialogs a player sees: it switches a user's profile or
 * settings saves on and off, opens modal and timed dialog boxes, and reacts to pads that come and
 * go. Switching a save on or off can start a write at once, when the save object asks for one. The
 * dialog paths go through PrepareDialogs, which does its work once, after the GUI manager exists,
 * and registers the device callback there.
 */
#include "game/app/spine/CorvaneGameApp.h"

#include "engine/gui/GUIManager.h"
#include "engine/input/InputDevice.h"
#include "engine/input/InputManager.h"
#include "game/player/Player.h"
#include "game/progress/SaveGameSlot.h"
#include "game/settings/SaveGameSettings.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIFrontEnd.h"
#include "game/services/GUIFormatKeys.h"
#include "game/ui/GUISavePrompts.h"

#include <cstdio>

namespace Kestrum {

namespace {

constexpr float DefaultTimedDialogSeconds = 3.0f;

// Any type other than keyboard or mouse counts as a pad, so a new device type is treated as one
// unless it is excluded here.
bool IsPadDevice(const InputDevice& device)
{
    return device.GetType() != KeyboardDeviceType && device.GetType() != MouseDeviceType;
}

bool HasLocalPlayerOfDevice(const std::uint32_t device)
{
    for (std::uint32_t index = 0; index < Player::GetPlayerCount(); ++index) {
        const Player* const player = Player::GetPlayer(index);
        if (player && player->IsLocalPlayer() && player->GetLocalUserIndex() == device)
            return true;
    }
    return false;
}

} // namespace

void CorvaneGameApp::SetSlotSaveEnabled(const std::uint32_t user, const bool enabled)
{
    if (user >= NoUser)
        return;
    // Set before SaveProfile is called below, because SaveProfile reads this flag and only marks
    // the write as pending while it is false.
    m_profileSaveEnabled[user] = enabled;
    SaveGameSlot* const slot = GetSaveGameSlot(user);
    // Compared before SetSaveEnabled changes the slot, so only a real change is logged.
    if (slot && slot->IsSaveEnabled() != enabled)
        std::fprintf(stderr, "Corvane: profile save of user %u switched %s\n", user, enabled ? "on" : "off");
    if (slot && slot->SetSaveEnabled(enabled))
        SaveProfile(user);
}

void CorvaneGameApp::SetSettingsSaveEnabled(const std::uint32_t user, const bool enabled)
{
    SaveGameSettings* const save = GetSaveGameSettings(user);
    if (!save)
        return;
    if (save->IsSaveEnabled() != enabled)
        std::fprintf(stderr, "Corvane: settings save of user %u switched %s\n", user, enabled ? "on" : "off");
    if (save->SetSaveEnabled(enabled))
        SaveSettings(user);
}

bool CorvaneGameApp::CanSaveSettings(const std::uint32_t user) const
{
    const SaveGameSettings* const save = GetSaveGameSettings(user);
    return save && save->IsSaveEnabled();
}

bool CorvaneGameApp::IsSaveSlotReady(const std::uint32_t user) const
{
    const SaveGameSlot* const slot = GetSaveGameSlot(user);
    // GetSaveGameSlot gives null for NoUser and above, so the array is indexed only with a valid
    // user.
    return slot && slot->IsSaveEnabled() && m_profileSaveEnabled[user];
}

void CorvaneGameApp::AcceptPlayWithoutSaving(const std::uint32_t user)
{
    // A second acceptance does nothing until ForgetUser clears the flag, so the title screen is
    // not advanced twice.
    if (user >= NoUser || m_playingWithoutSaving[user])
        return;
    m_playingWithoutSaving[user] = true;
    std::fprintf(stderr, "Corvane: user %u plays on without saving\n", user);
    ContinueTitleScreenAdvance(user);
}

bool CorvaneGameApp::TakePendingPauseRequest()
{
    // Reading clears the request, so several requests made before one call count as one.
    const bool pending = m_pauseRequested;
    m_pauseRequested = false;
    return pending;
}

void CorvaneGameApp::ContinueTitleScreenAdvance(const std::uint32_t device)
{
    RetryTitleScreenAdvance(static_cast<std::int32_t>(device));
}

void CorvaneGameApp::PrepareDialogs()
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (m_dialogsPrepared || !gui)
        return;
    m_dialogsPrepared = true;
    CheckGUIFormatKeys();
    if (InputManager* const input = InputManager::GetInstance())
        input->SetDeviceChangeCallback(&CorvaneGameApp::OnInputDeviceChanged);
}

void CorvaneGameApp::UpdateDialogs()
{
    PrepareDialogs();
    DispatchConfirmationResults();
}

void CorvaneGameApp::OpenDialogBox(const DialogRequest& request)
{
    PrepareDialogs();
    const HString key(request.messageKey);
    if (request.modal)
        ShowModalDialogBox(key, false);
    else
        ShowTimedDialogBox(key, request.value > 0 ? static_cast<float>(request.value) : DefaultTimedDialogSeconds);
}

// A local player's pad that goes shows the controller dialog; the same pad coming back closes it.
void CorvaneGameApp::OnInputDeviceChanged(InputDevice* device)
{
    if (!device || !IsPadDevice(*device) || !GetInstance())
        return;
    const std::uint32_t id = device->GetDeviceId();
    if (device->IsConnected()) {
        HideControllerDisconnectedDialog(id);
        return;
    }
    // The device id doubles as the local user index, so pad 0 belongs to user 0 and is logged as
    // player 1.
    if (id < NoUser && HasLocalPlayerOfDevice(id) &&
        ShowControllerDisconnectedDialog(id, HString("controller_unplugged")))
        std::fprintf(stderr, "Corvane: the pad of player %u was unplugged\n", id + 1);
}

} // namespace Kestrum
