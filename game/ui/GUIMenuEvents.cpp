// The leaderboard menu's, the tally's, the HUD's and the splash screen's GUI events: each becomes a call of the
// menu service, which the application owns and which ignores it while no menu, tally or HUD is open.
#include "core/text/String.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/input/InputDevice.h"
#include "game/services/GameServices.h"
#include "game/services/MenuService.h"
#include "game/ui/GUIEventHandlers.h"

namespace Kestrum {

namespace {

// Users run from 0 to 3; the two lookups below turn away a device id of 4 or more.
constexpr std::uint32_t MenuUserCount = 4;

// The user of the leaderboard screen's mouse events: the screen's controlling device, when it has one.
bool GetLeaderboardScreenUser(std::uint32_t& user)
{
    const GUIManager* const gui = GUIManager::GetInstance();
    const GUIScreen* const screen = gui ? gui->FindGUIScreen(String(LeaderboardScreenName)) : nullptr;
    // A negative controlling device means that the screen has none, and it is turned away before
    // the cast to unsigned. The user is written only on success; on false the callers still hold
    // their initial 0, which must not be taken for user 0.
    if (!screen || screen->GetControllingDevice() < 0 ||
        static_cast<std::uint32_t>(screen->GetControllingDevice()) >= MenuUserCount)
        return false;
    user = static_cast<std::uint32_t>(screen->GetControllingDevice());
    return true;
}

// Binding events bring their own device, so the user comes from it and not from the leaderboard
// screen. A null device has no user, and the event is dropped.
bool GetDeviceUser(const InputDevice* const device, std::uint32_t& user)
{
    if (!device || device->GetDeviceId() >= MenuUserCount)
        return false;
    user = device->GetDeviceId();
    return true;
}

using UserStep = void (MenuService::*)(std::uint32_t user, bool forward);

// The step is a member function pointer, so board, adventure, page, filter and selection share one
// path and one user check. A mouse event brings no device; the user is the leaderboard screen's,
// and with that screen closed the step is dropped.
void StepForMouse(const UserStep step, const bool forward)
{
    MenuService* const menus = GameServices::Menus();
    std::uint32_t user = 0;
    if (menus && GetLeaderboardScreenUser(user))
        (menus->*step)(user, forward);
}

// The leaderboard screen is not looked up here, so a pad's step reaches the service even while
// that screen is closed.
void StepForDevice(const InputDevice* const device, const UserStep step, const bool forward)
{
    MenuService* const menus = GameServices::Menus();
    std::uint32_t user = 0;
    if (menus && GetDeviceUser(device, user))
        (menus->*step)(user, forward);
}

void SelectLeaderboardEntry(const bool mouse, const InputDevice* const device)
{
    MenuService* const menus = GameServices::Menus();
    std::uint32_t user = 0;
    // Only the chosen lookup runs, so the null device that the mouse handler passes is not looked
    // at.
    if (menus && (mouse ? GetLeaderboardScreenUser(user) : GetDeviceUser(device, user)))
        menus->LeaderboardSelectEntry(user);
}

// No user goes along, unlike with the steps. The callers send 0 for normal, 1 for hard and 2 for
// insane.
void SetLeaderboardDifficulty(const std::int32_t difficulty)
{
    if (MenuService* const menus = GameServices::Menus())
        menus->LeaderboardSetDifficulty(difficulty);
}

void ForwardCloseLeaderboardMenu()
{
    if (MenuService* const menus = GameServices::Menus())
        menus->CloseLeaderboardMenu();
}

// The movie's own end and an abort from an input device both lead here, so the service gets the
// same call for either.
void EndSplashScreen()
{
    if (MenuService* const menus = GameServices::Menus())
        menus->OnSplashScreenDone();
}

} // namespace

void OnSplashScreenIsDone(std::uint32_t, const FlashValue*)
{
    EndSplashScreen();
}

void OnSplashScreenAbort(InputDevice*)
{
    EndSplashScreen();
}

void OnLeaderboardsNextLeaderboardMouse(std::uint32_t, const FlashValue*)
{
    StepForMouse(&MenuService::LeaderboardChangeBoard, true);
}

void OnLeaderboardsPrevLeaderboardMouse(std::uint32_t, const FlashValue*)
{
    StepForMouse(&MenuService::LeaderboardChangeBoard, false);
}

void OnLeaderboardsNextLeaderboardAdventureMouse(std::uint32_t, const FlashValue*)
{
    StepForMouse(&MenuService::LeaderboardChangeAdventure, true);
}

void OnLeaderboardsPrevLeaderboardAdventureMouse(std::uint32_t, const FlashValue*)
{
    StepForMouse(&MenuService::LeaderboardChangeAdventure, false);
}

void OnLeaderboardsNextPageMouse(std::uint32_t, const FlashValue*)
{
    StepForMouse(&MenuService::LeaderboardChangePage, true);
}

void OnLeaderboardsPrevPageMouse(std::uint32_t, const FlashValue*)
{
    StepForMouse(&MenuService::LeaderboardChangePage, false);
}

void OnLeaderboardsNextFilterMouse(std::uint32_t, const FlashValue*)
{
    StepForMouse(&MenuService::LeaderboardChangeFilter, true);
}

void OnLeaderboardsPrevFilterMouse(std::uint32_t, const FlashValue*)
{
    StepForMouse(&MenuService::LeaderboardChangeFilter, false);
}

// The next selection is the row below: the highlight moves down.
void OnLeaderboardsNextSelectionMouse(std::uint32_t, const FlashValue*)
{
    StepForMouse(&MenuService::LeaderboardMoveSelection, false);
}

void OnLeaderboardsPrevSelectionMouse(std::uint32_t, const FlashValue*)
{
    // True means the row above: for LeaderboardMoveSelection the flag points up, while for the
    // other steps true means next.
    StepForMouse(&MenuService::LeaderboardMoveSelection, true);
}

void OnLeaderboardsMouseSelect(std::uint32_t, const FlashValue*)
{
    SelectLeaderboardEntry(true, nullptr);
}

void OnLeaderboardsMouseBack(std::uint32_t, const FlashValue*)
{
    ForwardCloseLeaderboardMenu();
}

void OnLeaderboardsNormalAdventures(std::uint32_t, const FlashValue*)
{
    SetLeaderboardDifficulty(0);
}

void OnLeaderboardsHardAdventures(std::uint32_t, const FlashValue*)
{
    SetLeaderboardDifficulty(1);
}

void OnLeaderboardsInsaneAdventures(std::uint32_t, const FlashValue*)
{
    SetLeaderboardDifficulty(2);
}

// The row clip's name is the member "name" of the first argument; anything else changes nothing.
void OnLeaderboardsHighlight(const std::uint32_t count, const FlashValue* const args)
{
    MenuService* const menus = GameServices::Menus();
    // The count is tested before args[0] is read, since an event may come without arguments.
    if (!menus || count == 0 || !args || !args[0].IsObject())
        return;
    const FlashValue name = GetFlashMember(args[0], String("name"));
    if (name.IsString())
        menus->LeaderboardHighlightEntry(String(name.GetString().c_str()));
}

void OnLeaderboardsNextLeaderboard(InputDevice* const device)
{
    StepForDevice(device, &MenuService::LeaderboardChangeBoard, true);
}

void OnLeaderboardsPrevLeaderboard(InputDevice* const device)
{
    StepForDevice(device, &MenuService::LeaderboardChangeBoard, false);
}

void OnLeaderboardsNextLeaderboardAdventure(InputDevice* const device)
{
    StepForDevice(device, &MenuService::LeaderboardChangeAdventure, true);
}

void OnLeaderboardsPrevLeaderboardAdventure(InputDevice* const device)
{
    StepForDevice(device, &MenuService::LeaderboardChangeAdventure, false);
}

void OnLeaderboardsNextPage(InputDevice* const device)
{
    StepForDevice(device, &MenuService::LeaderboardChangePage, true);
}

void OnLeaderboardsPrevPage(InputDevice* const device)
{
    StepForDevice(device, &MenuService::LeaderboardChangePage, false);
}

void OnLeaderboardsNextFilter(InputDevice* const device)
{
    StepForDevice(device, &MenuService::LeaderboardChangeFilter, true);
}

void OnLeaderboardsPrevFilter(InputDevice* const device)
{
    StepForDevice(device, &MenuService::LeaderboardChangeFilter, false);
}

void OnLeaderboardsNextSelection(InputDevice* const device)
{
    // The same flag as in the mouse handler. Changing it in only one of the two would make the pad
    // and the mouse move the highlight in opposite directions.
    StepForDevice(device, &MenuService::LeaderboardMoveSelection, false);
}

void OnLeaderboardsPrevSelection(InputDevice* const device)
{
    StepForDevice(device, &MenuService::LeaderboardMoveSelection, true);
}

void OnLeaderboardsSelect(InputDevice* const device)
{
    SelectLeaderboardEntry(false, device);
}

void OnLeaderboardsBack(InputDevice*)
{
    // Closing takes no user, so Back works from any device, even one with an id above 3 that the
    // steps would refuse.
    ForwardCloseLeaderboardMenu();
}

void OnTallyAdvance(InputDevice* const device)
{
    MenuService* const menus = GameServices::Menus();
    std::uint32_t user = 0;
    // The user is valid only after GetDeviceUser has succeeded, so the session check comes last. A
    // pad in range is not enough: device 3 cannot advance the tally when only users 0 and 1 are in
    // the session.
    if (menus && GetDeviceUser(device, user) && menus->IsLocalUserInSession(user))
        menus->AdvanceTally();
}

void OnTallyShowLeaderboard(InputDevice* const device)
{
    MenuService* const menus = GameServices::Menus();
    std::uint32_t user = 0;
    // The same gate as for advancing, but here the user is passed on, while AdvanceTally takes
    // none.
    if (menus && GetDeviceUser(device, user) && menus->IsLocalUserInSession(user))
        menus->ShowTallyLeaderboard(user);
}

void OnTallyShowLeaderboardMouse(std::uint32_t, const FlashValue*)
{
    MenuService* const menus = GameServices::Menus();
    const GUIManager* const gui = GUIManager::GetInstance();
    const GUIScreen* const screen = gui ? gui->FindGUIScreen(String(TallyScreenName)) : nullptr;
    // The click brings no device, so the tally screen's last input device stands for the user. A
    // negative one names no user and must not reach the cast to unsigned.
    if (menus && screen && screen->GetLastInputDevice() >= 0)
        menus->ShowTallyLeaderboard(static_cast<std::uint32_t>(screen->GetLastInputDevice()));
}

void OnTallyItemUnlock(std::uint32_t, const FlashValue*)
{
    // Each event makes one call, and its arguments are not read, so the sound does not depend on
    // which item was unlocked.
    if (MenuService* const menus = GameServices::Menus())
        menus->PlayTallyItemUnlockSound();
}

void ShowSampleLeaderboardMenu()
{
    if (MenuService* const menus = GameServices::Menus())
        menus->ShowLeaderboardMenu(0, -1, 1);
}

void OnHUDTutorialPopupIsReadyForInput(std::uint32_t, const FlashValue*)
{
    if (MenuService* const menus = GameServices::Menus())
        menus->SetTutorialPopupReadyForInput();
}

} // namespace Kestrum
