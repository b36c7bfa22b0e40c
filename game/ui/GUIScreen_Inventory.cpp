/*
 * Drives the inventory and store screen: it feeds the player's items and weapons to the movie,
 * then handles comparison, scrolling, the tutorial and a close that waits for a save. Advance is
 * the hub. It fills the movie once, as soon as the controlling device has a local player, and
 * afterwards polls input and the pending close each frame. Most calls reach the movie through
 * CallScreenMethod, which does nothing without a movie. The closing steps share a few flags that
 * must change in order, so that the blocking animation is popped once for its push and the close
 * is requested once.
 */
#include "game/ui/GUIScreen_Inventory.h"

#include "core/loc/LocManager.h"
#include "core/math/Vector3D.h"
#include "engine/Engine.h"
#include "engine/GameApp.h"
#include "engine/SessionInterface.h"
#include "engine/gui/GUIManager.h"
#include "engine/input/InputDevice.h"
#include "engine/input/InputManager.h"
#include "game/hud/HUDMovie.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/services/MissionSelectService.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RPGItemManager.h"
#include "game/settings/WeaponSettings.h"
#include "game/ui/GUIHoldingScreens.h"
#include "game/ui/GUIInventoryEntry.h"
#include "game/ui/GUISounds.h"
#include "game/weapons/Weapon.h"

#include <cstring>

namespace Kestrum {

namespace {

std::uint32_t s_liveInventoryScreens = 0;

String LocalizeInventoryKey(const char* const key)
{
    return Localize(HString(key));
}

// Gives 0 when there is no game state or no session, which the tutorial test in Advance treats
// like a small party.
std::uint32_t CountInventoryLocalPlayers()
{
    const GameStateService* const state = GameServices::State();
    const SessionInterface* const session = state ? state->GetEngine().GetSession() : nullptr;
    return session ? session->CountLocalPlayerUsers() : 0u;
}

} // namespace

// A key's position is its sound index: m_soundRefs and m_soundPlays use the same order, so an
// entry moved here moves in both.
const char* const GUIScreen_Inventory::SoundKeys[SoundCount] = {
    "EnterSoundEvent",          "NavSoundEvent",       "TabSoundEvent",
    "SelectEquipped",           "ItemEquipSoundEvent", "PurchaseSucceededSoundEvent",
    "PurchaseFailedSoundEvent", "ExitSoundEvent",      "TutorialStep",
};

// Each key serves three times in AdvanceTutorial: as the text, as the arrow's frame label and,
// with "_header" added, as the header. For example "tutorial_inventory_tabs_store" takes its title
// from "tutorial_inventory_tabs_store_header".
const char* const GUIScreen_Inventory::TutorialStepKeys[TutorialStepCount] = {
    "tutorial_inventory_welcome",          "tutorial_inventory_tabs_inventory", "tutorial_inventory_tabs_store",
    "tutorial_inventory_slots_weapons",    "tutorial_inventory_slots_gear",     "tutorial_inventory_item_abilities",
    "tutorial_inventory_item_description", "tutorial_inventory_buh_bye",
};

// The movie receives these as positional arguments of SetLocalizedStrings, so the order must match
// what that method expects.
const char* const GUIScreen_Inventory::LocalizedStringKeys[LocalizedStringCount] = {
    "hud_level_abbreviation", "inventory_slot_primary",   "inventory_slot_secondary",
    "inventory_slot_head",    "inventory_slot_back",      "inventory_slot_legs",
    "inventory_damage_label", "inventory_accuracy_label", "inventory_rate_of_fire_label",
    "helpbar_equip",          "inventory_helpbar_buy",    "helpbar_back",
    "helpbar_close",          "helpbar_select",
};

GUIScreen_Inventory::GUIScreen_Inventory()
{
    ++s_liveInventoryScreens;
    LoadSoundEvents();
}

GUIScreen_Inventory::~GUIScreen_Inventory()
{
    // The screen can go while a save is still pending. Its push of the blocking animation is then
    // undone here, since UpdateCloseAfterSave will not run again.
    if (m_holdsSaveAnimation)
        PopBlockingLoadAnimation();
    ClearInventoryClosePending();
    --s_liveInventoryScreens;
}

void GUIScreen_Inventory::LoadSoundEvents()
{
    // This runs from the constructor, where an owner may not be set yet, so the global manager
    // stands in. Without a settings section the sounds and scroll times keep their initial values.
    GUIManager* const gui = GetOwner() ? GetOwner() : GUIManager::GetInstance();
    const IniSection* const section = gui ? gui->GetSettingsSection(String(SettingsSection)) : nullptr;
    if (!section)
        return;
    LoadSoundEventRefs(*section, SoundKeys, m_soundRefs, SoundCount);
    section->GetValue(String("ScrollDelayMillisec"), m_scrollDelay);
    section->GetValue(String("ScrollIntervalMillisec"), m_scrollInterval);
}

bool GUIScreen_Inventory::InitializeMovie()
{
    if (Movie::MovieView* const movie = GetMovie()) {
        FlashValue labels[LocalizedStringCount];
        for (std::uint32_t index = 0; index < LocalizedStringCount; ++index)
            labels[index] = FlashValue::MakeString(LocalizeInventoryKey(LocalizedStringKeys[index]).CStr());
        // The labels go in before the base initializes the movie. The base call below is made even
        // when there is no movie.
        CallScreenMethod("SetLocalizedStrings", labels, LocalizedStringCount);
    }
    return GUIScreenModal::InitializeMovie();
}

Player* GUIScreen_Inventory::GetPlayer() const
{
    // Only a concrete device leads to a player: a negative id or AnyDeviceId and above gives null,
    // as does a device whose user has no local player.
    const std::int32_t user = GetControllingDevice();
    if (user < 0 || user >= static_cast<std::int32_t>(AnyDeviceId))
        return nullptr;
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
        if ((*player)->IsLocalPlayer() && (*player)->GetLocalUserIndex() == static_cast<std::uint32_t>(user))
            return *player;
    }
    return nullptr;
}

std::int32_t GUIScreen_Inventory::FindSoundIndex(const char* const soundKey)
{
    // A null key ends the loop at once and gives -1, the same answer as an unknown key.
    for (std::int32_t index = 0; soundKey && index < SoundCount; ++index) {
        if (std::strcmp(SoundKeys[index], soundKey) == 0)
            return index;
    }
    return -1;
}

bool GUIScreen_Inventory::GetSoundEvent(const char* const soundKey, SoundEventRef& reference) const
{
    const std::int32_t index = FindSoundIndex(soundKey);
    if (index < 0)
        return false;
    reference = m_soundRefs[index];
    return true;
}

void GUIScreen_Inventory::PlaySound(const char* const soundKey)
{
    const std::int32_t index = FindSoundIndex(soundKey);
    if (index < 0)
        return;
    // Counts requests, not audible plays: the counter rises even when no sound can be bound to the
    // key.
    ++m_soundPlays[index];
    SoundEvent sound;
    if (BindSoundEventRef(static_cast<std::uint32_t>(index), m_soundRefs, sound))
        sound.Start(Vector3D(), Vector3D(), false);
}

bool GUIScreen_Inventory::CallScreenMethod(const char* const method, const FlashValue* const args,
                                           const std::uint32_t count) const
{
    Movie::MovieView* const movie = GetMovie();
    if (!movie)
        return false;
    // Methods are called on the movie's screen object, so "UpdateDataDisplay" becomes
    // "oScreen.UpdateDataDisplay". False means there was no movie or the movie's Invoke returned
    // false.
    String path("oScreen.");
    path.Append(method);
    return movie->Invoke(path.CStr(), nullptr, args, count);
}

void GUIScreen_Inventory::Advance(const float seconds)
{
    GUIScreenModal::Advance(seconds);
    // The base has already had its frame, but a closing screen takes no more input and starts no
    // second close.
    if (m_closing)
        return;
    // Tried again each frame until the controlling device has a local player. The flag then keeps
    // the list from being rebuilt every frame.
    if (!m_populated) {
        const std::int32_t user = GetControllingDevice();
        Player* const player = user >= 0 && user < static_cast<std::int32_t>(AnyDeviceId) ? GetPlayer() : nullptr;
        if (player) {
            Populate(*player);
            m_populated = true;
            // With three or more local players the tutorial is skipped, and the profile's flag
            // stays set, so it can still appear in a later, smaller session.
            if (player->GetProfile().GetShowTutorialInInventory() && CountInventoryLocalPlayers() < 3) {
                m_tutorialRunning = true;
                m_tutorialPopupVisible = true;
                ShowTutorialPopup("tutorial_inventory_welcome", "tutorial_inventory_overview_message", "none");
                // The list behind the popup must not react while the player reads. AdvanceTutorial
                // gives navigation back when the last step is dismissed.
                EnableNavigationAndSelection(false);
            }
            UpdateDisplays();
        }
    }
    UpdateComparisonInput();
    UpdateScrollInput();
    UpdateCloseAfterSave();
}

void GUIScreen_Inventory::UpdateDisplays() const
{
    CallScreenMethod("UpdateInventoryList");
    CallScreenMethod("UpdateInventoryDisplay");
    CallScreenMethod("UpdateDataDisplay");
}

// Works as hold to compare: a press of the trigger shows the comparison and its release hides it.
// m_comparisonShown decides which of the two edges is looked for, so the movie is called on a
// change and not every frame.
void GUIScreen_Inventory::UpdateComparisonInput()
{
    const InputManager* const input = InputManager::GetInstance();
    if (!input)
        return;
    const String trigger("UI.TriggerLeft");
    if (m_comparisonShown) {
        if (input->WasBindingReleased(trigger, AnyDeviceId))
            SetComparisonShown(false);
    } else if (input->WasBindingPressed(trigger, false, AnyDeviceId)) {
        SetComparisonShown(true);
    }
}

// Repeats a held scroll like a keyboard key: one step at the press, the next after m_scrollDelay,
// then one per m_scrollInterval. With a delay of 500 and an interval of 100, steps come at the
// press, just past 500 milliseconds, then a little over 100 apart, rounded up to the next frame.
void GUIScreen_Inventory::UpdateScrollInput()
{
    if (const InputManager* const input = InputManager::GetInstance()) {
        // Only the binding that started the scroll ends it; letting go of the other direction has
        // no effect. An empty binding means there is no release to watch for.
        if (!m_scrollBinding.IsEmpty() && input->WasBindingReleased(m_scrollBinding, AnyDeviceId)) {
            StopScroll();
            return;
        }
        struct ScrollKey {
            const char* binding;
            const char* direction;
        };
        // Up is tested first and wins when both are pressed in one frame. A new press during a
        // scroll replaces its direction and its binding.
        for (const ScrollKey key : {ScrollKey{"UI.ScrollUp", "scrollUp"}, ScrollKey{"UI.ScrollDown", "scrollDown"}}) {
            if (input->WasBindingPressed(String(key.binding), false, AnyDeviceId)) {
                StartScroll(String(key.direction));
                m_scrollBinding = String(key.binding);
                return;
            }
        }
    }
    // An empty direction is the mark that nothing is scrolling.
    if (m_scrollDirection.IsEmpty())
        return;
    m_scrollTimer.Stop();
    const double elapsed = m_scrollTimer.GetElapsedMilliseconds();
    const FlashValue direction = FlashValue::MakeString(m_scrollDirection.CStr());
    if (m_scrollRepeating) {
        // The timer restarts with each step, so a slow frame gives one step and no catching up:
        // 350 milliseconds at an interval of 100 still moves one row request.
        if (elapsed > static_cast<double>(m_scrollInterval)) {
            CallScreenMethod("HandleInventoryScroll", &direction, 1);
            m_scrollTimer.Start();
        }
    } else if (elapsed > static_cast<double>(m_scrollDelay)) {
        // The long delay has passed; from here on the shorter interval applies until StopScroll
        // clears the flag.
        m_scrollRepeating = true;
        m_scrollTimer.Start();
        CallScreenMethod("HandleInventoryScroll", &direction, 1);
    }
}

void GUIScreen_Inventory::StartScroll(const String& direction)
{
    m_scrollDirection = direction;
    m_scrollTimer.Start();
    const FlashValue value = FlashValue::MakeString(direction.CStr());
    // The first step is sent at once, so a short tap moves the list without waiting for the delay.
    CallScreenMethod("HandleInventoryScroll", &value, 1);
}

void GUIScreen_Inventory::StopScroll()
{
    // Without this reset the next scroll would begin at the repeat interval instead of the initial
    // delay.
    m_scrollRepeating = false;
    m_scrollDirection = String();
    m_scrollBinding = String();
    m_scrollTimer.Start();
}

void GUIScreen_Inventory::SetComparisonShown(const bool shown)
{
    CallScreenMethod(shown ? "ShowComparison" : "HideComparison");
    m_comparisonShown = shown;
}

void GUIScreen_Inventory::EnableNavigationAndSelection(const bool enabled)
{
    Movie::MovieView* const movie = GetMovie();
    if (!movie)
        return;
    const FlashValue argument = FlashValue::MakeBool(enabled);
    // The selection manager sits outside the movie's "oScreen" object, so this bypasses
    // CallScreenMethod and its path prefix.
    movie->Invoke("goSelectionManager.EnableNavigationAndSelection", nullptr, &argument, 1);
}

void GUIScreen_Inventory::ShowTutorialPopup(const char* const headerKey, const char* const textKey,
                                            const char* const arrowFrame)
{
    if (!GetMovie())
        return;
    const FlashValue tutorial = HUDMovie::Child(GetFlash().GetRoot(), "tutorial");
    HUDMovie::SetVisible(tutorial, true);
    HUDMovie::Play(tutorial, "intro");
    HUDMovie::SetText(HUDMovie::Child(tutorial, "header"), LocalizeInventoryKey(headerKey).CStr());
    HUDMovie::SetText(HUDMovie::Child(tutorial, "tutorial_text"), LocalizeInventoryKey(textKey).CStr());
    const FlashValue arrow = HUDMovie::Child(tutorial, "arrow");
    // "none" hides the arrow by making it transparent. Another value is a frame label of the arrow
    // clip, which is played before the arrow is made visible.
    if (std::strncmp(arrowFrame, "none", 4) == 0) {
        HUDMovie::SetAlpha(arrow, 0.0);
    } else {
        HUDMovie::Play(arrow, arrowFrame);
        HUDMovie::SetAlpha(arrow, 100.0);
    }
    // AdvanceTutorial disables this button when it hides the popup, so each showing has to enable
    // it again.
    HUDMovie::Child(tutorial, "btn_continue").SetMember("disabled", FlashValue::MakeBool(false));
}

// One call moves the tutorial on by one popup. m_tutorialStep is the step to show next: it is used
// first and raised afterwards, so the call after the last key finds it equal to TutorialStepCount
// and closes the popup instead.
void GUIScreen_Inventory::AdvanceTutorial()
{
    if (m_tutorialRunning && m_tutorialStep < TutorialStepCount) {
        m_tutorialPopupVisible = true;
        EnableNavigationAndSelection(false);
        const char* const key = TutorialStepKeys[m_tutorialStep];
        String header(key);
        header.Append("_header");
        ShowTutorialPopup(header.CStr(), key, key);
        ++m_tutorialStep;
        return;
    }
    // Also reached when no tutorial is running. The popup is then just hidden and navigation
    // returned, and the profile is left alone.
    if (GetMovie()) {
        const FlashValue tutorial = HUDMovie::Child(GetFlash().GetRoot(), "tutorial");
        HUDMovie::SetVisible(tutorial, false);
        HUDMovie::Child(tutorial, "btn_continue").SetMember("disabled", FlashValue::MakeBool(true));
    }
    m_tutorialPopupVisible = false;
    EnableNavigationAndSelection(true);
    if (!m_tutorialRunning)
        return;
    // A player found here means the controlling device is a valid user index, so the cast below
    // cannot wrap a negative id. The flag is cleared even when the save slot is not ready; only
    // the write to storage is skipped.
    if (Player* const player = GetPlayer()) {
        player->GetProfile().SetShowTutorialInInventory(false);
        MissionSelectService* const service = GameServices::MissionSelect();
        const std::uint32_t user = static_cast<std::uint32_t>(GetControllingDevice());
        if (service && service->IsSaveSlotReady(user))
            service->SaveProfile(user);
    }
    m_tutorialRunning = false;
}

void GUIScreen_Inventory::ShowSavingIndicator()
{
    if (GetMovie())
        HUDMovie::SetAlpha(HUDMovie::Child(GetFlash().GetRoot(), "saving"), 100.0);
}

void GUIScreen_Inventory::ReadPlayerInfo(const Player& player)
{
    m_playerName = player.GetSessionPlayerHandle().GetName();
    m_playerLevel = player.GetPlayerLevel();
    m_nutCount = player.GetProfile().GetNuts();
}

void GUIScreen_Inventory::RefreshPlayerInfo()
{
    // When the player cannot be found, the values read last are sent again, so the movie keeps a
    // name, level and nut count.
    if (const Player* const player = GetPlayer())
        ReadPlayerInfo(*player);
    const FlashValue info[] = {FlashValue::MakeString(m_playerName.CStr()), FlashValue::MakeNumber(m_playerLevel),
                               FlashValue::MakeNumber(m_nutCount)};
    CallScreenMethod("SetPlayerInfo", info, 3);
}

// Rebuilds the movie's whole list in two passes, first the RPG items and then the player weapons
// of the current level settings. The old list is cleared first, so a repeated call leaves no
// duplicates.
void GUIScreen_Inventory::Populate(const Player& player)
{
    // Reading from the given player first gives RefreshPlayerInfo valid values even if its own
    // lookup finds nobody.
    ReadPlayerInfo(player);
    RefreshPlayerInfo();
    CallScreenMethod("ClearPlayerInventory");
    Movie::MovieView* const movie = GetMovie();
    if (!movie)
        return;
    const String mysteryTitle = LocalizeInventoryKey("inventory_mystery_text");
    const String mysteryDescription = LocalizeInventoryKey("inventory_undiscovered_description");
    const PlayerProfile& profile = player.GetProfile();
    InventoryEntry entry;
    FlashValue values[InventoryEntryValueCount];
    const RPGItemManager& items = RPGItemManager::Get();
    for (std::uint32_t index = 0; index < items.GetItemCount(); ++index) {
        const RPGItem& item = items.GetItemAt(index);
        const std::int32_t tab = GetInventoryItemTab(item.GetSlot());
        // A negative tab means the item's slot has no place on this screen, so the item is left
        // out.
        if (tab < 0)
            continue;
        // The facts come from two sources: the live player tells what is equipped, the profile
        // what is unlocked, picked up and new.
        InventoryEntryFacts facts;
        facts.equipped = player.IsRPGItemEquipped(item.name);
        facts.owned = profile.IsItemUnlocked(item.name);
        facts.pickedUp = profile.HasPickedUpItem(item.name);
        facts.isNew = profile.IsItemNew(item.name);
        BuildInventoryEntry(item, &item, nullptr, tab, facts, mysteryTitle, mysteryDescription, entry);
        MakeInventoryEntryValues(*movie, entry, values);
        CallScreenMethod("AddInventoryItem", values, InventoryEntryValueCount);
    }
    // Without level settings the list holds only the RPG items.
    if (const LevelSettings* const settings = GetWeaponWorld().settings) {
        const LevelSettings::WeaponTable& weapons = settings->GetRPGItemTable();
        for (auto it = weapons.Begin(); it != weapons.End(); ++it) {
            const WeaponSettings* const weapon = it->value;
            // The table can hold empty entries and weapons not meant for players; neither is
            // listed.
            if (!weapon || !weapon->playerWeapon)
                continue;
            InventoryEntryFacts facts;
            // For a weapon, equipped means that the player carries it now.
            facts.equipped = player.IsWeaponCarried(weapon->name);
            facts.owned = profile.IsWeaponUnlocked(weapon->name);
            facts.pickedUp = profile.HasPickedUpWeapon(weapon->name);
            facts.isNew = profile.IsWeaponNew(weapon->name);
            BuildInventoryEntry(*weapon, nullptr, weapon, GetInventoryWeaponTab(weapon->GetSlot()), facts, mysteryTitle,
                                mysteryDescription, entry);
            MakeInventoryEntryValues(*movie, entry, values);
            CallScreenMethod("AddInventoryItem", values, InventoryEntryValueCount);
        }
    }
    UpdateDisplays();
}

void GUIScreen_Inventory::BeginSaveBeforeClose(const bool showsAnimation)
{
    m_waitingForSave = true;
    // The close completes in this screen's update, also under a loading screen or the save's animation.
    SetUpdatesWhenNotOnTop(true);
    // A second call before the close completes must not push again, because UpdateCloseAfterSave
    // pops once.
    if (showsAnimation && !m_holdsSaveAnimation) {
        PushBlockingLoadAnimation(false);
        m_holdsSaveAnimation = true;
    }
}

// The second phase of a close with changes: once the save is written (on either save path) and the save's animation has
// shown its minimum time, the close completes.
void GUIScreen_Inventory::UpdateCloseAfterSave()
{
    // Polled every frame: the first flag says that a close is waiting, the second that it has
    // already begun.
    if (!m_waitingForSave || m_closing)
        return;
    const MissionSelectService* const service = GameServices::MissionSelect();
    const std::uint32_t user = static_cast<std::uint32_t>(GetControllingDevice());
    // Still writing, so the same test runs next frame. With no mission select service there is
    // nothing to wait for and the close goes on.
    if (service && service->IsProfileSaveBusy(user))
        return;
    // The pop is done once, in the first frame after the save. The animation may stay up after it,
    // so m_waitsForAnimation carries the wait into later frames.
    if (m_holdsSaveAnimation) {
        PopBlockingLoadAnimation();
        m_holdsSaveAnimation = false;
        m_waitsForAnimation = true;
    }
    // A save that pushed no animation skips this wait and closes in the same frame, even if
    // another owner's animation is showing.
    if (m_waitsForAnimation && GetBlockingLoadAnimation().IsShown())
        return;
    // Both waits are cleared before the close is requested, so the next update does not request it
    // again.
    m_waitsForAnimation = false;
    m_waitingForSave = false;
    CloseInventoryScreen();
}

void GUIScreen_Inventory::SetPendingPurchase(const HString name, const bool isWeapon)
{
    // There is room for one purchase: a second call replaces a name that was not yet taken.
    m_pendingPurchase = name;
    m_pendingPurchaseIsWeapon = isWeapon;
}

bool GUIScreen_Inventory::TakePendingPurchase(HString& name, bool& isWeapon)
{
    // An empty name means that nothing is pending, and the caller's arguments are left as they
    // were.
    if (m_pendingPurchase.IsEmpty())
        return false;
    name = m_pendingPurchase;
    isWeapon = m_pendingPurchaseIsWeapon;
    // Clearing the name makes each purchase available once. The weapon flag can stay, since it is
    // read only together with a name.
    m_pendingPurchase = HString();
    return true;
}

// Counts screen objects from construction to destruction, so one that is closing is still
// included.
std::uint32_t GetInventoryScreenLiveCount()
{
    return s_liveInventoryScreens;
}

} // namespace Kestrum
