// The inventory's flow: opening and the two-phase close, and the GUI events of its movie. Every name and number the
// movie sends is checked before use; what is bought is the entry the player confirmed.
#include "core/events/GameEventManager.h"
#include "core/text/HString.h"
#include "engine/gui/GUIManager.h"
#include "engine/input/InputDevice.h"
#include "game/hud/HUDMovie.h"
#include "game/player/Player.h"
#include "game/services/GUIFormatKeys.h"
#include "game/services/GameServices.h"
#include "game/services/MissionSelectService.h"
#include "game/services/PauseService.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerSettings.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIScreenLookups.h"
#include "game/ui/GUIScreen_Inventory.h"

#include <cstdio>

namespace Kestrum {

namespace {

// Longer texts are no item or weapon name (and are not looked up).
constexpr std::uint32_t MaxInventoryNameLength = 64;

// True between the close that started a save and the close that removes the screen. While it is
// set, CloseInventoryScreen skips the save and goes straight to the removal.
bool s_inventoryClosePending = false;

// Removal is queued, so the movie may still send events after the close. A screen marked as
// closing is treated as absent, and the handlers drop those events.
GUIScreen_Inventory* FindInventoryForEvent()
{
    GUIScreen_Inventory* const screen = FindOpenInventoryScreen();
    return screen && !screen->IsClosing() ? screen : nullptr;
}

// The name of an item or weapon the game knows, from a movie text; empty for anything else.
HString ReadInventoryName(const FlashValue& value)
{
    String text;
    // Anything but a text of 1 to 64 characters is refused before the lookup: 64 passes, 65 does
    // not.
    if (!ReadFlashString(value, text) || text.IsEmpty() || text.GetSize() > MaxInventoryNameLength)
        return HString();
    // Lower-cased first, so the letter case the movie uses makes no difference.
    return HString::Find(text.ToLowerASCII().CStr());
}

bool ReadInventoryEventObject(const std::uint32_t count, const FlashValue* const args, FlashValue& event)
{
    return ReadFlashArgument(count, args, 0, event);
}

// The frame of the player icon: the player settings' HUD colour of the player's session index.
String GetInventoryPlayerIconFrame(const Player* const player)
{
    const LevelService* const level = GameServices::Level();
    // Gives the reference below something to refer to when there is no level service; it must live
    // as long as the function uses the settings.
    const PlayerSettings defaults;
    const PlayerSettings& settings = level ? level->GetLevelSettings().GetPlayerSettings() : defaults;
    // Stays -1 without a player, which the switch sends to the default colour together with 0 and
    // any index above 3.
    std::int32_t index = -1;
    if (player) {
        const SessionPlayerHandle session = player->GetSessionPlayerHandle();
        // The slot in the session handle comes first; the player's own session slot is used only
        // when the handle has none.
        index = session.HasPlayerSlot() ? session.GetPlayerSlot() : static_cast<std::int32_t>(player->GetSessionSlot());
    }
    switch (index) {
    case 1: return settings.hudColor1;
    case 2: return settings.hudColor2;
    case 3: return settings.hudColor3;
    default: return settings.hudColor0;
    }
}

// Ties the movie to the handlers below. Each row names the object in the movie, the event type it
// sends and the GUI event raised for it. The screen's own "close" and a click on "back" lead to
// the same event, so both take the same close path.
void BindInventoryListeners(GUIScreen_Inventory& screen)
{
    struct Listener {
        const char* path;
        const char* type;
        const char* event;
    };
    static const Listener Listeners[] = {
        {"_root.oScreen", "equip", "GUI.Inventory.Equip"},
        {"_root.oScreen", "tabSwitch", "GUI.Inventory.TabSwitch"},
        {"_root.oScreen", "navigation", "GUI.Inventory.Navigation"},
        {"_root.oScreen", "selectEquipped", "GUI.Inventory.SelectEquipped"},
        {"_root.oScreen", "purchaseSucceeded", "GUI.Inventory.PurchaseSucceeded"},
        {"_root.oScreen", "purchaseFailed", "GUI.Inventory.PurchaseFailed"},
        {"_root.oScreen", "close", "GUI.Inventory.Close"},
        {"back", "click", "GUI.Inventory.Close"},
        {"_root.oScreen", "closeNotEnoughNuts", "GUI.Inventory.CloseNotEnoughNutsScreen"},
        {"_root.oScreen", "attemptPurchase", "GUI.Inventory.AttemptPurchase"},
        {"_root.oScreen", "PlayerSelectedNewItem", "GUI.Inventory.PlayerSelectedNewItem"},
        {"_root.oScreen", "scrollEvent", "GUI.Inventory.Scroll"},
        {"_root.oScreen", "scrollEndEvent", "GUI.Inventory.EndScroll"},
    };
    Flash flash = screen.GetFlash();
    for (const Listener& listener : Listeners) {
        const std::int32_t eventId = FindGUIEvent(listener.event);
        // An event that is not registered, or a screen without a movie, skips just that listener
        // and leaves the others to be bound.
        if (flash.GetMovie() && eventId != GameEventManager::InvalidEventId)
            flash.AddEventListener(String(listener.path), String(listener.type), eventId);
    }
    // The select key and a click on the tutorial's continue button are separate events, but both
    // end in ContinueInventoryTutorial.
    RegisterGUIEventCallback(screen, "UI.Select", "GUI.Inventory.Select");
    const std::int32_t mouseSelect = FindGUIEvent("GUI.Inventory.MouseSelect");
    if (flash.GetMovie() && mouseSelect != GameEventManager::InvalidEventId)
        flash.AddEventListener(String("_root.tutorial.btn_continue"), String("click"), mouseSelect);
}

void ContinueInventoryTutorial(GUIScreen_Inventory& screen)
{
    PlayInventorySound(screen, "TutorialStep");
    screen.AdvanceTutorial();
}

} // namespace

GUIScreen_Inventory* FindOpenInventoryScreen()
{
    GUIManager* const gui = GUIManager::GetInstance();
    return gui ? FindInventoryScreen(*gui) : nullptr;
}

// Returns false and changes nothing when there is no GUI manager, the user is outside the player
// slots (the any-device id is the first value refused), an inventory already exists or the push
// fails.
bool ShowInventoryScreen(const std::int32_t user)
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (!gui || user < 0 || user >= static_cast<std::int32_t>(AnyDeviceId))
        return false;
    // A screen pushed this frame is not among the screens yet: any inventory that exists counts as open.
    if (gui->FindScreen(String(GUIScreen_Inventory::ScreenName)) || GetInventoryScreenLiveCount() != 0)
        return false;
    GUIScreen_Inventory* const screen = PushInventoryScreen(*gui);
    if (!screen)
        return false;
    // A flag left over from an earlier inventory would make this one's first close skip its save.
    s_inventoryClosePending = false;
    // This id decides whose profile is saved on close and which device's select key
    // OnInventorySelect accepts.
    screen->SetControllingDevice(user);
    BindInventoryListeners(*screen);
    if (screen->GetMovie()) {
        const FlashValue icon = HUDMovie::Child(screen->GetFlash().GetRoot(), "playericon");
        if (const Player* const player = screen->GetPlayer())
            HUDMovie::StopAt(icon, GetInventoryPlayerIconFrame(player).CStr());
    }
    PlayInventorySound(*screen, "EnterSoundEvent");
    std::fprintf(stderr, "Inventory: opened for local user %d\n", user);
    return true;
}

void ShowInventoryScreenForFirstUser()
{
    ShowInventoryScreen(0);
}

// Closes in one call when nothing changed, in two when something did. With changes, the first call
// starts the save, sets the pending flag and returns with the screen still up; a later call finds
// the flag set and removes the screen. A call after that finds the screen closing and does
// nothing.
void CloseInventoryScreen()
{
    GUIScreen_Inventory* const screen = FindOpenInventoryScreen();
    GUIManager* const gui = GUIManager::GetInstance();
    if (!screen || !gui || screen->IsClosing())
        return;
    if (!s_inventoryClosePending && screen->HasChanges()) {
        const std::uint32_t user = static_cast<std::uint32_t>(screen->GetControllingDevice());
        MissionSelectService* const service = GameServices::MissionSelect();
        // A ready slot is saved right away, with the indicator shown; one that is not ready goes
        // through LoadOrSaveProfile instead. Without the service no save is requested, but the
        // close still takes two calls.
        const bool slotReady = service && service->IsSaveSlotReady(user);
        if (slotReady) {
            screen->ShowSavingIndicator();
            service->SaveProfile(user);
        } else if (service) {
            service->LoadOrSaveProfile(user);
        }
        // The screen is told which of the two paths was taken, after the request has been made.
        screen->BeginSaveBeforeClose(slotReady);
        s_inventoryClosePending = true;
        std::fprintf(stderr, "Inventory: saving the profile of local user %u before closing\n", user);
        return;
    }
    // Marked before the removal is queued, so events and further close calls that arrive before
    // the screen is gone are ignored.
    screen->MarkClosing();
    gui->QueueScreenRequestByName(String(GUIScreen_Inventory::ScreenName));
    // Belongs to the second phase: a close that is still waiting for its save does not unpause the
    // game.
    if (PauseService* const pause = GameServices::Pause())
        pause->Unpause();
    s_inventoryClosePending = false;
    std::fprintf(stderr, "Inventory: closed\n");
}

bool IsInventoryClosePending()
{
    return s_inventoryClosePending;
}

// After this, the next close of a changed inventory starts a save again instead of removing the
// screen.
void ClearInventoryClosePending()
{
    s_inventoryClosePending = false;
}

void PlayInventorySound(GUIScreen_Inventory& screen, const char* const soundKey)
{
    screen.PlaySound(soundKey);
}

// The middle step of a purchase. OnInventoryAttemptPurchase stores what is to be bought and asks;
// a yes here only tells the movie to go on; the buying happens in OnInventoryPurchaseSucceeded
// when the movie raises that event. The pending purchase therefore has to stay stored on a yes.
void OnInventoryPurchaseConfirmed(const std::int32_t answer)
{
    GUIScreen_Inventory* const screen = FindInventoryForEvent();
    if (!screen)
        return;
    if (answer == ConfirmationConfirmed && screen->HasPendingPurchase()) {
        const FlashValue confirmed = FlashValue::MakeBool(true);
        screen->CallScreenMethod("MakePurchase", &confirmed, 1);
        screen->MarkChanged();
        return;
    }
    // A refusal, or a yes with nothing pending, ends here. Taking the purchase out discards it, so
    // a later success event from the movie has nothing to buy.
    HString declined;
    bool isWeapon = false;
    screen->TakePendingPurchase(declined, isWeapon);
    screen->CallScreenMethod("PurchaseFailed");
}

// The weapon member is looked at first, so an event carrying both equips the weapon only. Each
// refusal returns before MarkChanged, so it does not by itself cause a save at the close.
void OnInventoryEquip(const std::uint32_t count, const FlashValue* const args)
{
    GUIScreen_Inventory* const screen = FindInventoryForEvent();
    FlashValue event;
    if (!screen || screen->IsTutorialPopupVisible() || !ReadInventoryEventObject(count, args, event))
        return;
    Player* const player = screen->GetPlayer();
    if (!player)
        return;
    FlashValue member;
    if (ReadFlashMember(event, "weapon", member)) {
        const HString name = ReadInventoryName(member);
        if (name.IsEmpty())
            return;
        player->EquipWeapon(name);
        std::fprintf(stderr, "Inventory: equipping \"%s\"\n", name.CStr());
    } else if (ReadFlashMember(event, "item", member)) {
        const HString name = ReadInventoryName(member);
        if (name.IsEmpty())
            return;
        player->EquipRPGItem(name);
        std::fprintf(stderr, "Inventory: equipping \"%s\"\n", name.CStr());
        // Played for items only; the weapon branch plays no sound here.
        PlayInventorySound(*screen, "ItemEquipSoundEvent");
    } else {
        return;
    }
    screen->MarkChanged();
}

// Takes the "new" mark off the entry the player moved to. That is progress too, so it marks the
// inventory as changed and the next close saves it.
void OnInventoryPlayerSelectedNewItem(const std::uint32_t count, const FlashValue* const args)
{
    GUIScreen_Inventory* const screen = FindInventoryForEvent();
    FlashValue event;
    FlashValue item;
    FlashValue nameValue;
    if (!screen || !ReadInventoryEventObject(count, args, event) || !ReadFlashMember(event, "item", item) ||
        !ReadFlashMember(item, "itemName", nameValue))
        return;
    Player* const player = screen->GetPlayer();
    const HString name = ReadInventoryName(nameValue);
    if (!player || name.IsEmpty())
        return;
    // Without a readable flag the entry is treated as an item, not a weapon.
    bool isWeapon = false;
    FlashValue weaponFlag;
    if (ReadFlashMember(item, "isWeapon", weaponFlag))
        ReadFlashBool(weaponFlag, isWeapon);
    if (isWeapon)
        player->ClearWeaponNew(name);
    else
        player->ClearRPGItemNew(name);
    screen->MarkChanged();
}

// Checks whether the entry can be bought and puts the question; no purchase is made here. The
// movie supplies only the name to look up, while the right to buy and the price come from the
// game.
void OnInventoryAttemptPurchase(const std::uint32_t count, const FlashValue* const args)
{
    GUIScreen_Inventory* const screen = FindInventoryForEvent();
    if (!screen)
        return;
    FlashValue event;
    FlashValue item;
    FlashValue member;
    HString name;
    String displayName;
    if (ReadInventoryEventObject(count, args, event) && ReadFlashMember(event, "item", item) &&
        ReadFlashMember(item, "gameName", member))
        name = ReadInventoryName(member);
    // Only a fallback for the question's wording; the game's own display name replaces it below
    // when there is one.
    if (ReadFlashMember(item, "displayName", member))
        ReadFlashString(member, displayName);
    const Player* const player = screen->GetPlayer();
    // Items are tried first and weapons only when that fails, so at most one of the two is true.
    // An empty name leaves both false and ends in the refusal below.
    const bool itemForSale = player && !name.IsEmpty() && player->CanBuyRPGItem(name);
    const bool weapon = player && !name.IsEmpty() && !itemForSale && player->CanBuyWeapon(name);
    if (!itemForSale && !weapon) {
        std::fprintf(stderr, "Inventory: \"%s\" cannot be bought now\n", name.IsEmpty() ? "" : name.CStr());
        // The movie is told of the refusal, so its purchase attempt ends as it does after a
        // declined question.
        screen->CallScreenMethod("PurchaseFailed");
        return;
    }
    // The question names the entry and its cost as the game has them, whatever the movie sent.
    const RPGItemOrWeapon found =
        FindRPGItemOrWeapon(GameServices::Level() ? &GameServices::Level()->GetLevelSettings() : nullptr, name);
    // Found through the level's settings; without them or without a match the cost in the question
    // is 0.
    const std::int32_t cost = found.item ? found.item->GetCost() : 0;
    if (found.item && !found.item->GetDisplayName().IsEmpty())
        displayName = found.item->GetDisplayName();
    const HString key("inventory_purchase_confirmation");
    const String format = GetGUIFormatText(key);
    String question;
    // The checked format takes a text and an integer; the key itself (no conversions) ignores both.
    question.Printf(format.CStr(), displayName.CStr(), cost);
    // Stored before the question is shown, so the answer finds it however soon it comes. The
    // stored name, not a later movie text, is what gets bought.
    screen->SetPendingPurchase(name, weapon);
    ShowConfirmation(HString(question.CStr()), &OnInventoryPurchaseConfirmed,
                     static_cast<std::uint32_t>(screen->GetControllingDevice()), true);
}

// The last step of a purchase. The event's arguments are not read: name and kind come from the
// pending purchase. Taking it also removes it, so the same event sent twice buys once.
void OnInventoryPurchaseSucceeded(std::uint32_t, const FlashValue*)
{
    GUIScreen_Inventory* const screen = FindInventoryForEvent();
    if (!screen)
        return;
    HString name;
    bool isWeapon = false;
    Player* const player = screen->GetPlayer();
    // Only a confirmed purchase is made, and only of the confirmed entry.
    if (!screen->TakePendingPurchase(name, isWeapon) || !player)
        return;
    // The player can still refuse the purchase at this point; then nothing is marked as changed
    // and no sound plays.
    const bool bought = isWeapon ? player->BuyWeapon(name) : player->BuyRPGItem(name);
    if (!bought)
        return;
    std::fprintf(stderr, "Inventory: bought \"%s\"\n", name.CStr());
    screen->MarkChanged();
    PlayInventorySound(*screen, "PurchaseSucceededSoundEvent");
    // Comes after the purchase, so the refresh works from the state the purchase left.
    screen->RefreshPlayerInfo();
}

void OnInventoryPurchaseFailed(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_Inventory* const screen = FindInventoryForEvent())
        PlayInventorySound(*screen, "PurchaseFailedSoundEvent");
}

void OnInventoryTabSwitch(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_Inventory* const screen = FindInventoryForEvent())
        PlayInventorySound(*screen, "TabSoundEvent");
}

void OnInventoryNavigation(std::uint32_t, const FlashValue*)
{
    GUIScreen_Inventory* const screen = FindInventoryForEvent();
    if (!screen || !screen->GetMovie())
        return;
    // Navigation stays silent while the tutorial covers the screen.
    if (!HUDMovie::IsVisible(HUDMovie::Child(screen->GetFlash().GetRoot(), "tutorial")))
        PlayInventorySound(*screen, "NavSoundEvent");
}

void OnInventorySelectEquipped(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_Inventory* const screen = FindInventoryForEvent())
        PlayInventorySound(*screen, "SelectEquipped");
}

void OnInventoryClose(std::uint32_t, const FlashValue*)
{
    GUIScreen_Inventory* const screen = FindInventoryForEvent();
    if (!screen)
        return;
    // Plays for each close event that finds the screen, including the one that only starts the
    // save. It comes first because the close may mark the screen as closing.
    PlayInventorySound(*screen, "ExitSoundEvent");
    CloseInventoryScreen();
}

// Only hides the popup; the inventory stays open and nothing else about it changes.
void OnInventoryCloseNotEnoughNutsScreen(std::uint32_t, const FlashValue*)
{
    GUIScreen_Inventory* const screen = FindInventoryForEvent();
    if (screen && screen->GetMovie())
        HUDMovie::SetVisible(HUDMovie::Child(screen->GetFlash().GetRoot(), "popup_no_nuts"), false);
}

// The direction is passed on as the movie sent it, checked only for being a text of 1 to 64
// characters. Scrolling started here is stopped by OnInventoryEndScroll.
void OnInventoryScroll(const std::uint32_t count, const FlashValue* const args)
{
    GUIScreen_Inventory* const screen = FindInventoryForEvent();
    FlashValue event;
    FlashValue member;
    String direction;
    if (!screen || !ReadInventoryEventObject(count, args, event) || !ReadFlashMember(event, "name", member) ||
        !ReadFlashString(member, direction) || direction.IsEmpty() || direction.GetSize() > MaxInventoryNameLength)
        return;
    screen->StartScroll(direction);
}

void OnInventoryEndScroll(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_Inventory* const screen = FindInventoryForEvent())
        screen->StopScroll();
}

// A click carries no device, so there is no check here of who made it, unlike in
// OnInventorySelect.
void OnInventoryMouseSelect(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_Inventory* const screen = FindInventoryForEvent())
        ContinueInventoryTutorial(*screen);
}

void OnInventorySelect(InputDevice* const device)
{
    GUIScreen_Inventory* const screen = FindInventoryForEvent();
    if (!screen)
        return;
    // Another player's pad cannot step the tutorial of the player who opened the inventory. A
    // press without a device is let through.
    if (device && static_cast<std::int32_t>(device->GetDeviceId()) != screen->GetControllingDevice())
        return;
    ContinueInventoryTutorial(*screen);
}

} // namespace Kestrum
