/*
 * Opens the adventure screen for one local user, fills its Flash buttons from the level service's
 * list and turns a click into a mission request. ShowLevelSelect stores the device as the screen's
 * controlling device, and FillLevelSelect writes adventure names into the buttons' "level"
 * members. A click comes back through OnLevelSelectSelect, which finds the screen by name, checks
 * who clicked, reads "level" back and hands the key to ChooseAdventure. The open screen itself
 * carries the state between these calls.
 */
#include "game/ui/GUILevelSelect.h"

#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "engine/SessionPlayer.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/input/InputDevice.h"
#include "engine/input/InputManager.h"
#include "game/level/PlayerInteractionComponent.h"
#include "game/progress/AdventureList.h"
#include "game/progress/MissionKey.h"
#include "game/services/GameServices.h"
#include "game/services/MissionSelectService.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIScreenLookups.h"
#include "game/ui/GUIScreen_Lobby.h"

#include <cstdio>

namespace Kestrum {

namespace {

constexpr std::int32_t LevelSelectUserCount = 4;
// The keyboard and the mouse belong to this local user.
constexpr std::int32_t KeyboardAndMouseUser = 0;

LevelSelectDriverMarkQuery g_driverMarkQuery = nullptr;

// Accepts 0 to 3. Negative values have to fail here because IsClickFromDriver later casts the
// device to unsigned, where -1 would become 4294967295.
bool IsLevelSelectUser(const std::int32_t device)
{
    return device >= 0 && device < LevelSelectUserCount;
}

bool CarriesDriverMark(const std::int32_t device)
{
    if (g_driverMarkQuery)
        return g_driverMarkQuery(device);
    return FindSessionPlayerByLocalUser(device).GetFlag();
}

const AdventureList* GetLevelSelectAdventures()
{
    const LevelService* const level = GameServices::Level();
    return level ? level->GetAdventureList() : nullptr;
}

GUIScreen* FindOpenLevelSelect()
{
    const GUIManager* const gui = GUIManager::GetInstance();
    return gui ? gui->FindGUIScreen(String(LevelSelectScreenName)) : nullptr;
}

// Two digits with a leading zero: 1 gives "adventure_01" and 16 gives "adventure_16", the names
// looked up under the movie's root.
String GetAdventureButtonName(const std::int32_t number)
{
    char name[32];
    std::snprintf(name, sizeof(name), "adventure_%02d", number);
    return String(name);
}

// Pads reach the movie only through the controlling device's translated actions; the keyboard and the mouse reach
// it directly and belong to local user 0. So a click is the driver's when the driver is that user, or when the
// driver's own device pressed "UI.Select" in this frame.
bool IsClickFromDriver(const GUIScreen& screen)
{
    const std::int32_t driver = screen.GetControllingDevice();
    if (!IsLevelSelectUser(driver))
        return false;
    if (driver == KeyboardAndMouseUser)
        return true;
    const InputManager* const input = InputManager::GetInstance();
    return input && input->WasBindingPressed(String("UI.Select"), false, static_cast<std::uint32_t>(driver));
}

// The "level" of the clicked button: an adventure of the list with a first mission; empty otherwise.
MissionKey ReadChosenAdventure(const std::uint32_t count, const FlashValue* const args)
{
    FlashValue event;
    FlashValue target;
    FlashValue level;
    String name;
    // The event's "target" is the clicked button and its "level" is the string that
    // FillLevelSelect stored there. The chain stops at the first failed read, so each step uses
    // only a value that the one before it filled.
    if (!ReadFlashArgument(count, args, 0, event) || !ReadFlashMember(event, "target", target) ||
        !ReadFlashMember(target, "level", level) || !ReadFlashString(level, name) || name.IsEmpty())
        return MissionKey();
    const AdventureList* const adventures = GetLevelSelectAdventures();
    const HString adventure(name.CStr());
    if (!adventures || !adventures->HasAdventure(adventure))
        return MissionKey();
    // Index 0 is the adventure's first mission. HasAdventure alone is not enough: an adventure
    // without missions could pass it, so the index is checked against the list as well.
    const MissionKey key(adventure, 0);
    return key.IsValid() && adventures->IsMissionIndexValid(key) ? key : MissionKey();
}

} // namespace

void SetLevelSelectDriverMarkQueryForTests(const LevelSelectDriverMarkQuery query)
{
    g_driverMarkQuery = query;
}

bool ShowLevelSelect(const std::int32_t device)
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (!gui || !IsLevelSelectUser(device) || gui->FindScreen(String(LevelSelectScreenName)))
        return false;
    GUIScreen* const screen = PushGUIScreen(*gui, String(LevelSelectScreenName));
    if (!screen || !screen->GetMovie()) {
        ReportMissingScreen(LevelSelectScreenName);
        return false;
    }
    // Clicks and Back are both compared with this device, so it has to be set before either event
    // arrives.
    screen->SetControllingDevice(device);
    const std::int32_t select = FindGUIEvent("GUI.LevelSelect.Select");
    // Without the driver mark the screen still opens and lists the adventures, but no button gets
    // a click listener. Back is registered either way.
    if (select != GameEventManager::InvalidEventId && CarriesDriverMark(device)) {
        Flash flash = screen->GetFlash();
        for (std::int32_t number = 1; number <= LevelSelectButtonCount; ++number)
            flash.AddEventListener(GetAdventureButtonName(number), String("click"), select);
    }
    RegisterGUIEventCallback(*screen, "UI.Back", "GUI.LevelSelect.Back");
    FillLevelSelect(*screen, device);
    return true;
}

void FillLevelSelect(GUIScreen& screen, std::int32_t)
{
    const FlashValue root = screen.GetFlash().GetRoot();
    FlashValue first;
    if (root.GetMember(GetAdventureButtonName(1).CStr(), &first) && first.IsObject())
        first.SetMember("focused", FlashValue::MakeBool(true));
    // The number of the next button to fill, carried over into the loop that hides the rest. With
    // 3 adventures it ends at 4, so buttons 4 to 16 are hidden; with 20 the break leaves it at 17
    // and none is hidden.
    std::int32_t number = 1;
    if (const AdventureList* const adventures = GetLevelSelectAdventures()) {
        for (const Adventure& adventure : adventures->GetAdventures()) {
            if (number > LevelSelectButtonCount)
                break;
            FlashValue button;
            if (root.GetMember(GetAdventureButtonName(number).CStr(), &button) && button.IsObject()) {
                // The label falls back to the internal name when there is no display name. "level"
                // gets the internal name in both cases, because ReadChosenAdventure looks that one
                // up in the list.
                const HString label = adventure.displayName.IsEmpty() ? adventure.name : adventure.displayName;
                button.SetMember("level", FlashValue::MakeString(adventure.name.CStr()));
                button.SetMember("label", FlashValue::MakeString(label.CStr()));
                button.SetMember("disabled", FlashValue::MakeBool(false));
            }
            // Counted even when the movie lacks the button, so an adventure's place in the list
            // stays tied to its button number.
            ++number;
        }
    }
    for (; number <= LevelSelectButtonCount; ++number) {
        FlashValue button;
        if (root.GetMember(GetAdventureButtonName(number).CStr(), &button) && button.IsObject())
            button.SetMember("visible", FlashValue::MakeBool(false));
    }
}

void ChooseAdventure(const MissionKey& key)
{
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequestByName(String(LevelSelectScreenName));
    CloseLobbyScreen();
    if (MissionSelectService* const missions = GameServices::MissionSelect())
        missions->RequestMission(key);
    std::fprintf(stderr, "GUI: the level select asks for %s mission %u\n", key.GetName().CStr(),
                 static_cast<unsigned>(key.GetMissionIndex()));
}

Object* FindLevelSelectTerminal()
{
    for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
        if (object->GetShortName() == LevelSelectTerminalName)
            return object;
    }
    return nullptr;
}

void SetLevelSelectInteraction(const bool enabled)
{
    const MissionSelectService* const missions = GameServices::MissionSelect();
    if (!missions || !missions->IsInVan())
        return;
    Object* const terminal = FindLevelSelectTerminal();
    if (PlayerInteractionComponent* const interaction = terminal ? PlayerInteractionComponent::FindOn(*terminal) : nullptr)
        interaction->SetEnabled(enabled);
}

void ShowLevelSelectForFirstUser()
{
    ShowLevelSelect(0);
}

void OnLevelSelectSelect(const std::uint32_t count, const FlashValue* const args)
{
    const GUIScreen* const screen = FindOpenLevelSelect();
    if (!screen || !IsClickFromDriver(*screen))
        return;
    const MissionKey key = ReadChosenAdventure(count, args);
    // An empty key stands for a malformed event, an unknown adventure or one without a first
    // mission; each ends here with the screen left open.
    if (!key.IsValid()) {
        std::fprintf(stderr, "GUI: the level select ignored a click on no known adventure\n");
        return;
    }
    ChooseAdventure(key);
}

void OnLevelSelectBack(InputDevice* const device)
{
    GUIScreen* const screen = FindOpenLevelSelect();
    // A Back without a device is accepted. One with a device counts only when it is the
    // controlling device, so another pad's Back is ignored.
    if (!screen || (device && static_cast<std::int32_t>(device->GetDeviceId()) != screen->GetControllingDevice()))
        return;
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequest(screen);
}

} // namespace Kestrum
