/*
 * Lets the player give twelve actions new keyboard keys or mouse buttons. A click on a row starts
 * a capture, which Advance carries through one step per frame: wait for a key, apply it, enable
 * the buttons again. New keys gather in m_pendingChanges and reach the input manager and the
 * user's config file when SaveBindings runs on the way back; cancel closes without it. The rows
 * are a copy for display, built from the config file first and the input manager second.
 */
#include "game/ui/GUIScreen_Controls.h"

#include "core/events/GameEventManager.h"
#include "core/files/FilePath.h"
#include "core/files/GamePaths.h"
#include "core/loc/LocManager.h"
#include "core/settings/UserConfigFile.h"
#include "core/text/HString.h"
#include "core/threads/GameTimer.h"
#include "engine/gui/GUIManager.h"
#include "engine/input/ButtonNames.h"
#include "engine/input/InputDevice.h"
#include "engine/input/InputManager.h"
#include "game/services/GUIFormatKeys.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIOptionsFlows.h"
#include "game/ui/GUIScreenLookups.h"

#include <cstdio>

namespace Kestrum {

namespace {

// Null means the game timer is used; SetClock puts another source in its place for all screens of
// this class.
GUIScreen_Controls::Clock g_controlsClock = nullptr;

constexpr const char* BackBinding = "UI.Back";
constexpr const char* MessagePath = "_root.message";
constexpr const char* KeyTakenFormatKey = "controls_key_taken_format";
constexpr const char* SaveFailedKey = "controls_save_failed";
constexpr const char* ConfirmDefaultsKey = "help_controls_confirm_defaults";
constexpr float SaveFailedSeconds = 4.0f;

// The label of every player action a captured key may collide with: the screen's twelve and the others that
// "input.ini" binds.
struct ActionLabel {
    const char* action;
    const char* labelKey;
};
constexpr ActionLabel ActionLabels[] = {
    {"Player.MoveLeft", "controls_label_move_left"},
    {"Player.MoveRight", "controls_label_move_right"},
    {"Player.Jump", "controls_label_jump"},
    {"Player.Fire", "controls_label_shoot"},
    {"Player.Melee", "controls_label_melee"},
    {"Player.Dash", "controls_label_slide"},
    {"Player.HangTime", "controls_label_hang"},
    {"Player.MoveDown", "controls_label_slam_drop"},
    {"Player.NextWeapon", "controls_label_change_weapons"},
    {"Player.Use", "controls_label_beer"},
    {"Player.Interact", "controls_label_revive_use"},
    {"Player.Start", "controls_label_pause"},
    {"Player.MoveUp", "controls_label_move_up"},
    {"Player.FireAtMouse", "controls_label_fire_at_pointer"},
    {"Player.TacticalStance", "controls_label_tactical_stance"},
    {"Player.PrevWeapon", "controls_label_previous_weapon"},
};

// An action missing from ActionLabels is shown by its own name with UserKeyPrefix cut off; a name
// without that prefix comes back whole.
String GetActionLabel(const String& action)
{
    for (const ActionLabel& entry : ActionLabels) {
        if (action == entry.action)
            return Localize(HString(entry.labelKey));
    }
    const String prefix(InputManager::UserKeyPrefix);
    return action.StartsWith(prefix) ? action.Substring(prefix.GetSize(), action.GetSize() - prefix.GetSize())
                                     : action;
}

bool IsKeyboardOrMouseKey(const std::int32_t code)
{
    return IsKeyboardKey(code) || IsMouseButton(code);
}

// Both ends are included. Callers rely on the key codes between the two lying together, so a
// reordered key enum changes what they match.
bool IsInRange(const std::int32_t code, const std::int32_t first, const std::int32_t last)
{
    return code >= first && code <= last;
}

FlashValue GetRootMember(const Flash& flash, const String& name)
{
    return flash.GetVariable(String("_root.") + name);
}

// The key cap is the clip "keys" inside the control. It jumps to its frame first and the text
// field is fetched afterwards, so a frame without "keyText" shows just its picture.
void SetKeyCap(const FlashValue& control, const char* const label, const String& text)
{
    FlashValue keys;
    if (!control.GetMember("keys", &keys) || !keys.IsObject())
        return;
    keys.GotoAndStop(std::string_view(label));
    FlashValue field;
    if (keys.GetMember("keyText", &field) && field.IsObject())
        field.SetText(std::string_view(text.CStr(), text.GetSize()));
}

// The first newly pressed button of the device that is not reserved: of a keyboard or mouse, a keyboard key or mouse
// button; of a pad, any button. NoKey when none.
std::int32_t FindNewlyPressedKey(const InputDevice& device, const bool keyboardOrMouse)
{
    for (std::uint32_t index = 0; index < device.GetButtonCount(); ++index) {
        const ButtonState& button = device.GetButton(index);
        const std::int32_t code = button.GetCode();
        // A key held since an earlier frame does not count: with Shift held and K newly pressed, K
        // is found.
        if (!button.IsPressed() || button.WasPressed())
            continue;
        // A reserved key does not end the search, so another key pressed in the same frame can
        // still be taken. A pad's button skips both tests.
        if (!keyboardOrMouse || (IsKeyboardOrMouseKey(code) && !GUIScreen_Controls::IsReservedKey(code)))
            return code;
    }
    return GUIScreen_Controls::NoKey;
}

// The captured code is kept without its device, so every live device is asked.
bool IsKeyHeldOnAnyDevice(const std::int32_t code)
{
    for (std::uint32_t index = 0; index < InputDevice::GetLiveDeviceCount(); ++index) {
        const InputDevice* const device = InputDevice::GetLiveDevice(index);
        if (device && device->IsButtonDown(code))
            return true;
    }
    return false;
}

void ShowSaveFailed()
{
    std::fprintf(stderr, "Controls: the keys could not be saved to \"gflconfig.ini\"\n");
    ShowTimedDialogBox(HString(SaveFailedKey), SaveFailedSeconds);
}

} // namespace

// The first name is the clip under "_root" and also the name a click reports; the second is the
// action in the input manager and the line in the config file. With fewer entries than
// ControlCount the rest would hold null names, which the loops over this table do not expect.
const GUIScreen_Controls::ControlName GUIScreen_Controls::Controls[ControlCount] = {
    {"move_left", "Player.MoveLeft"},
    {"move_right", "Player.MoveRight"},
    {"jump", "Player.Jump"},
    {"shoot", "Player.Fire"},
    {"melee", "Player.Melee"},
    {"slide", "Player.Dash"},
    {"hang", "Player.HangTime"},
    {"slam_drop", "Player.MoveDown"},
    {"change_weapons", "Player.NextWeapon"},
    {"beer", "Player.Use"},
    {"revive_use", "Player.Interact"},
    {"pause", "Player.Start"},
};

GUIScreen_Controls::GUIScreen_Controls()
{
    // Advance fills the movie once there are rows, so they are built here already.
    LoadBindings();
}

GUIScreen_Controls::~GUIScreen_Controls()
{
    UnregisterControlsCallbacks();
}

void GUIScreen_Controls::SetClock(const Clock clock)
{
    g_controlsClock = clock;
}

double GUIScreen_Controls::GetClockMilliseconds()
{
    // Used for the differences compared with m_captureDelay, so a replacement clock must also
    // count in milliseconds.
    return g_controlsClock ? g_controlsClock() : GameTimer::GetInstance().GetMillisecondsSinceStart();
}

bool GUIScreen_Controls::IsCaptureBusy() const
{
    // The held key keeps the screen busy after the capture itself has ended. Without it, a
    // captured key that also raises the back event could close the screen with the same press.
    return m_waitingForKey || m_keyCaptured || m_reEnablePending || m_heldCaptureKey != NoKey;
}

void GUIScreen_Controls::Advance(const float seconds)
{
    GUIScreenModal::Advance(seconds);
    // Waits for the release of the key that was captured or that gave up the wait.
    if (m_heldCaptureKey != NoKey && !IsKeyHeldOnAnyDevice(m_heldCaptureKey))
        m_heldCaptureKey = NoKey;

    // Done once, at the first Advance that finds rows. Registering again would add every callback
    // a second time.
    if (!m_populated && !m_controls.IsEmpty()) {
        RefreshKeyDisplay();
        RegisterControlsCallbacks();
        m_populated = true;
    }
    // A capture takes several calls. The first after the click clears m_clickedThisFrame, later
    // ones poll once the delay has passed, the one after a key was found applies it, and the next
    // enables the buttons. The else-if chain keeps these steps in separate frames.
    if (m_waitingForKey && m_capturedKey == NoKey) {
        // Not in the frame of the click: the key that clicked is down in it.
        if (m_clickedThisFrame)
            m_clickedThisFrame = false;
        else if (GetClockMilliseconds() - m_lastCaptureEnd >= m_captureDelay)
            PollDevices();
    } else if (m_keyCaptured) {
        // The order matters: applying needs m_currentControl, which EndCapture clears. The refresh
        // then replaces the input request with the new key, or with the old one if the new key was
        // refused.
        ApplyCapturedKey();
        EndCapture();
        RefreshKeyDisplay();
        m_keyCaptured = false;
        m_reEnablePending = true;
    } else if (m_reEnablePending) {
        // A frame later than the key was applied, so a captured mouse button does not meet enabled
        // buttons in that frame. The time noted below starts the delay in which OnControlSelect
        // turns clicks away.
        SetButtonsEnabled(true);
        m_reEnablePending = false;
        m_capturedKey = NoKey;
        m_lastCaptureEnd = GetClockMilliseconds();
    } else if (m_reloadRequested) {
        // Set by ResetToDefaults; as the last branch it waits until no capture step is due.
        LoadBindings();
        RefreshKeyDisplay();
        m_reloadRequested = false;
    }
}

void GUIScreen_Controls::OnGainFocus()
{
    GUIScreenModal::OnGainFocus();
    // The key that closed a dialog above must not reach this screen's movie as well in the same frame.
    m_skipNextInput = true;
}

// Takes one key per call: the first live device with a new press wins, and the devices after it
// are not looked at in this frame.
void GUIScreen_Controls::PollDevices()
{
    for (std::uint32_t index = 0; index < InputDevice::GetLiveDeviceCount(); ++index) {
        const InputDevice* const device = InputDevice::GetLiveDevice(index);
        if (!device)
            continue;
        const bool keyboardOrMouse = device->GetType() == KeyboardDeviceType || device->GetType() == MouseDeviceType;
        const std::int32_t key = FindNewlyPressedKey(*device, keyboardOrMouse);
        if (key == NoKey)
            continue;
        // Noted for pads as well, so that the press which gives up the wait keeps IsCaptureBusy
        // true until it is released.
        m_heldCaptureKey = key;
        if (!keyboardOrMouse) {
            // The screen rebinds keyboard keys and mouse buttons: a pad's button gives up the wait, so a player
            // with only a pad is not held in it.
            m_waitingForKey = false;
            // Nothing is to be applied, so the wait ends within this call: m_capturedKey is still
            // NoKey, and the refresh puts the row's old key back.
            EndCapture();
            RefreshKeyDisplay();
            SetButtonsEnabled(true);
            m_lastCaptureEnd = GetClockMilliseconds();
            return;
        }
        m_capturedKey = key;
        m_accepting = false;
        m_waitingForKey = false;
        // Advance applies the key in its next call.
        m_keyCaptured = true;
        return;
    }
}

void GUIScreen_Controls::LoadUserConfig()
{
    // Qualified because the plain name would find this member, which takes no arguments.
    Kestrum::LoadUserConfig(GetUserConfigPath(), m_userConfig);
}

// Works in two passes: the valid keys of the config file go into m_userAssignments, then the rows
// are rebuilt with those keys ahead of the input manager's. Row keys that were not saved are lost,
// while m_pendingChanges is left as it is.
void GUIScreen_Controls::LoadBindings()
{
    LoadUserConfig();
    const IniSection* const section = m_userConfig.GetSection(String(IniSection::DefaultSectionName));
    m_userAssignments.Clear();
    for (const ControlName& control : Controls) {
        String value;
        // A missing section or line is normal: that action then takes its key from the input
        // manager below.
        if (!section || !section->GetValue(String(control.action), value))
            continue;
        // A name that is no key was not put in force either: the row shows the key that is.
        const std::int32_t key = GetKeyCodeFromName(value);
        if (IsKeyboardOrMouseKey(key))
            m_userAssignments.PushBack(KeyAssignment{String(control.action), key});
    }

    m_controls.Clear();
    // Every control gets a row even when no key is found for it; such a row keeps NoKey.
    for (const ControlName& control : Controls)
        m_controls.PushBack(ControlBinding{String(control.action), NoKey, String(control.control)});
    const InputManager* const input = InputManager::GetInstance();
    for (ControlBinding& row : m_controls) {
        std::int32_t key = NoKey;
        ButtonBindingList buttons;
        // The file wins over the input manager. If the file has a line for "Player.Jump" that
        // names a key, that key is shown, whatever the input manager lists for the action.
        if (FindUserAssignment(row.action, key))
            row.key = key;
        else if (input && input->GetBindingButtons(row.action, buttons))
            row.key = GetLastKeyboardButton(buttons);
    }
}

bool GUIScreen_Controls::FindUserAssignment(const String& action, std::int32_t& key) const
{
    // Set first, so the caller's key is NoKey whenever the result is false.
    key = NoKey;
    for (const KeyAssignment& assignment : m_userAssignments) {
        if (assignment.action == action) {
            key = assignment.key;
            return true;
        }
    }
    return false;
}

std::int32_t GUIScreen_Controls::GetLastKeyboardButton(const ButtonBindingList& buttons)
{
    // Counts down without letting the unsigned index pass below zero inside the loop: size 3
    // visits 2, 1 and 0, and an empty list visits nothing. Pad buttons in the list are passed
    // over.
    for (std::uint32_t index = buttons.GetSize(); index-- > 0;) {
        if (IsKeyboardOrMouseKey(buttons[index].code))
            return buttons[index].code;
    }
    return NoKey;
}

bool GUIScreen_Controls::IsReservedKey(const std::int32_t key)
{
    switch (key) {
    case KeyLeftWindows:
    case KeyRightWindows:
    case KeyAppMenu:
    case KeyPrintScreen:
    case KeyScrollLock:
    case KeyNumLock: return true;
    // The extra mouse buttons and the wheel are reserved as one range, which holds as long as
    // their codes lie between these two.
    default: return IsInRange(key, MouseButton4, MouseWheelDown);
    }
}

const ControlBinding* GUIScreen_Controls::FindControl(const String& control) const
{
    for (const ControlBinding& row : m_controls) {
        if (row.control == control)
            return &row;
    }
    return nullptr;
}

void GUIScreen_Controls::RefreshKeyDisplay()
{
    const Flash flash = GetFlash();
    for (const ControlBinding& row : m_controls) {
        const FlashValue control = GetRootMember(flash, row.control);
        // A row whose clip the movie lacks is skipped; the others are still drawn.
        if (control.IsObject())
            SetKeyCap(control, GetKeyFrameLabel(row.key), GetKeyText(row.key));
    }
}

// Picks the picture and must be kept in step with GetKeyText, which supplies the lettering.
// KeySpace has a frame of its own and gets no text, while KeyNumpad0 gets the frame
// "generic_medium" and the text "0".
const char* GUIScreen_Controls::GetKeyFrameLabel(const std::int32_t key)
{
    switch (key) {
    case LeftShift:
    case RightShift: return "shift";
    case LeftControl:
    case RightControl: return "control";
    case LeftAlt:
    case RightAlt: return "alt";
    case KeySpace: return "space";
    case KeyTab: return "tab";
    case KeyCapsLock: return "caps";
    case KeyBackspace: return "backspace";
    case KeyEnter:
    case KeyNumpadEnter: return "enter";
    case KeyInsert:
    case KeyDelete:
    case KeyHome:
    case KeyEnd:
    case KeyPageUp:
    case KeyPageDown:
    case KeyNumpad0:
    case KeyNumpadDelete: return "generic_medium";
    case KeyUp: return "arrowup";
    case KeyDown: return "arrowdown";
    case KeyLeft: return "arrowleft";
    case KeyRight: return "arrowright";
    case MouseLeftButton: return "mouseleft";
    case MouseRightButton: return "mouseright";
    case MouseMiddleButton:
    case MouseWheelUp:
    case MouseWheelDown: return "mousemiddle";
    case ButtonUnknown: return "requestinput";
    default: return "singleletter";
    }
}

String GUIScreen_Controls::GetKeyText(const std::int32_t key)
{
    // Interned at the first use.
    static const HString Escape("controls_inputbutton_display_Escape");
    static const HString Insert("controls_inputbutton_display_Insert");
    static const HString Home("controls_inputbutton_display_Home");
    static const HString PageUp("controls_inputbutton_display_PageUp");
    static const HString PageDown("controls_inputbutton_display_PageDown");
    static const HString Delete("controls_inputbutton_display_Delete");

    // Keys with a picture of their own get no text. These ranges are tested before the switch, so
    // a case for a key inside one of them would not be reached.
    if (IsInRange(key, LeftShift, RightAlt) || IsInRange(key, KeyTab, KeyEnter) || IsInRange(key, KeyUp, KeyRight) ||
        IsInRange(key, MouseLeftButton, MouseMiddleButton))
        return String();
    if (IsInRange(key, KeyNumpad0, KeyNumpad9)) {
        // KeyNumpad7 gives '0' + 7, the character '7'; this needs the codes of the ten digits to
        // follow one another.
        const char digit[2] = {static_cast<char>('0' + (key - KeyNumpad0)), 0};
        return String(digit);
    }
    switch (key) {
    case KeySpace:
    case KeyNumpadEnter:
    case MouseWheelUp:
    case MouseWheelDown:
    case ButtonUnknown: return String();
    case KeyGrave: return String("`");
    case KeyMinus:
    case KeyNumpadMinus: return String("-");
    case KeyEquals: return String("=");
    case KeyLeftBracket: return String("[");
    case KeyRightBracket: return String("]");
    case KeyBackslash: return String("\\");
    case KeySemicolon: return String(";");
    case KeyQuote: return String("'");
    case KeyComma: return String(",");
    case KeyPeriod: return String(".");
    case KeySlash:
    case KeyNumpadDivide: return String("/");
    case KeyNumpadPlus: return String("+");
    case KeyNumpadTimes: return String("*");
    case KeyEscape: return Localize(Escape);
    case KeyInsert: return Localize(Insert);
    case KeyHome: return Localize(Home);
    case KeyPageUp: return Localize(PageUp);
    case KeyPageDown: return Localize(PageDown);
    case KeyNumpadDelete: return Localize(Delete);
    // Keys without a special text, such as letters, show the name the input system gives them.
    default: return GetKeyName(key);
    }
}

void GUIScreen_Controls::SetButtonsEnabled(const bool enabled)
{
    const Flash flash = GetFlash();
    for (const ControlName& control : Controls) {
        const FlashValue clip = GetRootMember(flash, String(control.control));
        // The movie's flag is the opposite of the argument: enabling writes false.
        if (clip.IsObject())
            clip.SetMember("_disabled", MakeBool(!enabled));
    }
    // The cancel and defaults buttons are not disabled here; their handlers turn clicks away
    // through IsCaptureBusy instead.
    const FlashValue okay = GetRootMember(flash, String(OkayButton));
    if (okay.IsObject())
        okay.SetMember("_disabled", MakeBool(!enabled));
    // Set even when clips are missing, since OnControlSelect relies on this flag and not on the
    // movie.
    m_accepting = enabled;
}

void GUIScreen_Controls::EndCapture()
{
    const FlashValue control = GetRootMember(GetFlash(), m_currentControl);
    // The name is tested as well, because an empty one would make the path "_root." with no
    // control behind it.
    if (!m_currentControl.IsEmpty() && control.IsObject())
        control.GotoAndPlay(std::string_view("up"));
    // Comes last, since the path above is built from the name. OnControlSelect takes no new row
    // until it is empty.
    m_currentControl.Clear();
}

// Changes the row and the pending list, not the input manager or the file. False means that the
// row keeps its key; Advance goes on in the same way for both results.
bool GUIScreen_Controls::ApplyCapturedKey()
{
    if (m_currentControl.IsEmpty())
        return false;
    ControlBinding* row = nullptr;
    for (ControlBinding& candidate : m_controls) {
        if (candidate.control == m_currentControl) {
            row = &candidate;
            break;
        }
    }
    if (!row)
        return false;
    // If the key captured for "Player.Jump" already belongs to "Player.Fire", the row is left
    // alone and the message names the other action by its label.
    const String other = FindOtherActionUsingKey(row->action, m_capturedKey);
    if (!other.IsEmpty()) {
        std::fprintf(stderr, "Controls: %s is already used for %s; %s keeps its key\n",
                     GetKeyName(m_capturedKey).CStr(), other.CStr(), row->action.CStr());
        ShowMessage(FormatGUIText(HString(KeyTakenFormatKey), GetActionLabel(other)));
        return false;
    }
    row->key = m_capturedKey;
    // Appended even when the action has an earlier entry: DoesActionUseKey searches from the end
    // and SaveBindings applies from the start, so the latest key counts in both.
    m_pendingChanges.PushBack(KeyAssignment{row->action, m_capturedKey});
    // Clears a refusal that an earlier capture may have left on the screen.
    ShowMessage(String());
    std::fprintf(stderr, "Controls: %s takes %s\n", row->action.CStr(), GetKeyName(m_capturedKey).CStr());
    return true;
}

bool GUIScreen_Controls::DoesActionUseKey(const String& action, const std::int32_t key) const
{
    // The last pending key of an action is the one it will have; the input manager's keys otherwise.
    for (std::uint32_t index = m_pendingChanges.GetSize(); index-- > 0;) {
        // A pending change settles the matter by itself: once Jump has moved from Space to J, it
        // no longer uses Space, although the input manager still lists it.
        if (m_pendingChanges[index].action == action)
            return m_pendingChanges[index].key == key;
    }
    const InputManager* const input = InputManager::GetInstance();
    ButtonBindingList buttons;
    // An action the input manager does not know uses no key.
    if (!input || !input->GetBindingButtons(action, buttons))
        return false;
    for (const ButtonBinding& binding : buttons) {
        if (binding.code == key)
            return true;
    }
    return false;
}

String GUIScreen_Controls::FindOtherActionUsingKey(const String& action, const std::int32_t key) const
{
    // Taking the key the action has already changes nothing, even where another action shares it.
    if (DoesActionUseKey(action, key))
        return String();
    const String prefix(InputManager::UserKeyPrefix);
    Vector<String, MemoryBudgets::Input> candidates;
    // Gives the actions that hold the key at present, including some that a pending change has
    // moved away.
    if (const InputManager* const input = InputManager::GetInstance())
        input->FindButtonBindingNames(key, candidates);
    // Adds the actions that may have gained the key on this screen, which the input manager does
    // not know yet. Duplicates do no harm, as the first match ends the search.
    for (const KeyAssignment& change : m_pendingChanges)
        candidates.PushBack(change.action);
    for (const String& candidate : candidates) {
        // DoesActionUseKey sorts out both kinds of candidate. Names without the player prefix are
        // passed over, so a menu binding may share a key with a player action.
        if (candidate != action && candidate.StartsWith(prefix) && DoesActionUseKey(candidate, key))
            return candidate;
    }
    return String();
}

void GUIScreen_Controls::ShowMessage(const String& text)
{
    const FlashValue field = GetFlash().GetVariable(String(MessagePath));
    if (field.IsObject())
        field.SetText(std::string_view(text.CStr(), text.GetSize()));
}

bool GUIScreen_Controls::SaveBindings()
{
    // With nothing changed, the file is not written and the result counts as success.
    if (m_pendingChanges.IsEmpty())
        return true;
    const String path = GetUserConfigPath();
    // Read again right before writing, so lines changed in the file since the screen opened are
    // kept.
    Kestrum::LoadUserConfig(path, m_userConfig);
    IniSection* const section = m_userConfig.GetSection(String(IniSection::DefaultSectionName));
    InputManager* const input = InputManager::GetInstance();
    // Runs in the order the keys were chosen, so the last choice for an action overwrites the
    // earlier ones.
    for (const KeyAssignment& change : m_pendingChanges) {
        // The key is put in force before the file is written, so it works in the running game even
        // when the write fails.
        if (input)
            input->ReplaceKeyboardBinding(change.action, change.key);
        section->SetValue(change.action, GetKeyName(change.key));
    }
    const bool saved = SaveUserConfig(path, m_userConfig);
    // Otherwise a later read through the cache could still see the file as it was before the
    // write.
    IniFile::InvalidateCachedFile(FilePath::CreateLocalAppDataFilePath(String(GamePaths::UserConfigFileName)));
    LoadUserConfig();
    // Cleared after a failed write too: the result tells the caller, and a second call would find
    // nothing left to save.
    m_pendingChanges.Clear();
    return saved;
}

bool GUIScreen_Controls::ResetToDefaults()
{
    const String path = GetUserConfigPath();
    Kestrum::LoadUserConfig(path, m_userConfig);
    IniSection* const section = m_userConfig.GetSection(String(IniSection::DefaultSectionName));
    const String prefix(InputManager::UserKeyPrefix);
    // The names are collected first and removed in a second loop, because removing a key while
    // walking the table would disturb the walk. Lines without the player prefix stay in the file.
    Vector<String, MemoryBudgets::UI> playerKeys;
    for (const IniSection::KeyTable::Node& line : section->GetKeys()) {
        if (line.key.StartsWith(prefix))
            playerKeys.PushBack(line.key);
    }
    for (const String& key : playerKeys)
        section->RemoveKey(key);
    const bool saved = SaveUserConfig(path, m_userConfig);
    IniFile::InvalidateCachedFile(FilePath::CreateLocalAppDataFilePath(String(GamePaths::UserConfigFileName)));
    // Back to "input.ini" and what the file still holds: after a failed write, the keys still in force.
    if (InputManager* const input = InputManager::GetInstance())
        input->LoadSettings();
    m_pendingChanges.Clear();
    ShowMessage(String());
    // The rows are not rebuilt here but in Advance, once no capture is running; until then
    // OnControlSelect refuses clicks.
    m_reloadRequested = true;
    return saved;
}

void GUIScreen_Controls::Close()
{
    // A screen without an owner goes to the global manager. The close is queued, since this is
    // reached from event callbacks of the screen itself.
    if (GUIManager* const gui = GetOwner() ? GetOwner() : GUIManager::GetInstance())
        gui->QueueScreenRequest(this);
}

void GUIScreen_Controls::RegisterControlsCallbacks()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    Flash flash = GetFlash();
    m_backEventId = events->RegisterTypedEvent<InputDevice*>(String(BackEventName));
    if (m_backEventId >= 0) {
        // Ties the "UI.Back" binding to the event, while the next call makes this screen listen to
        // it; back needs both.
        RegisterCallback(String(BackBinding), m_backEventId);
        events->AddCallback(m_backEventId, this, &GUIScreen_Controls::OnBack);
    }
    struct MouseButton {
        // A reference, so the loop below stores each new id in its member, where
        // UnregisterControlsCallbacks finds it.
        std::int32_t& id;
        const char* eventName;
        const char* button;
        void (GUIScreen_Controls::*handler)(std::uint32_t, const FlashValue*);
    };
    const MouseButton buttons[] = {
        {m_mouseBackEventId, MouseBackEventName, OkayButton, &GUIScreen_Controls::OnMouseBack},
        {m_mouseCancelEventId, MouseCancelEventName, CancelButton, &GUIScreen_Controls::OnMouseCancel},
        {m_mouseDefaultsEventId, MouseDefaultsEventName, DefaultsButton, &GUIScreen_Controls::OnMouseDefaults},
    };
    for (const MouseButton& button : buttons) {
        button.id = events->RegisterTypedEvent<std::uint32_t, const FlashValue*>(String(button.eventName));
        if (button.id < 0)
            continue;
        flash.AddEventListener(String("_root.") + button.button, String("click"), button.id);
        events->AddCallback(button.id, this, button.handler);
    }
    m_controlSelectEventId =
        events->RegisterTypedEvent<std::uint32_t, const FlashValue*>(String(ControlSelectEventName));
    if (m_controlSelectEventId != GameEventManager::InvalidEventId) {
        events->AddCallback(m_controlSelectEventId, this, &GUIScreen_Controls::OnControlSelect);
        // All rows share one event; OnControlSelect reads from the event's target which of them
        // was clicked.
        for (const ControlName& control : Controls)
            flash.AddEventListener(String("_root.") + control.control, String("click"), m_controlSelectEventId);
    }
    // Set even if some events could not be registered: their ids are negative and are skipped on
    // release.
    m_callbacksRegistered = true;
}

void GUIScreen_Controls::UnregisterControlsCallbacks()
{
    if (!m_callbacksRegistered)
        return;
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        // The handler's type is left open because OnBack takes a device while the others take
        // Flash arguments. Here the events themselves are unregistered too, and each id is reset
        // so that it cannot be released twice.
        const auto release = [events, this](std::int32_t& id, auto handler) {
            if (id < 0)
                return;
            events->RemoveCallback(id, this, handler);
            events->UnregisterEvent(id);
            id = GameEventManager::InvalidEventId;
        };
        release(m_mouseDefaultsEventId, &GUIScreen_Controls::OnMouseDefaults);
        release(m_mouseCancelEventId, &GUIScreen_Controls::OnMouseCancel);
        release(m_backEventId, &GUIScreen_Controls::OnBack);
        release(m_mouseBackEventId, &GUIScreen_Controls::OnMouseBack);
        release(m_controlSelectEventId, &GUIScreen_Controls::OnControlSelect);
    }
    // Cleared even when the event manager is already gone, as there is nothing left to release
    // then.
    m_callbacksRegistered = false;
}

void GUIScreen_Controls::OnControlSelect(const std::uint32_t count, const FlashValue* const args)
{
    // Takes one row at a time and none while a reload waits. The delay after the last capture
    // keeps a mouse button that was just captured from selecting a row by the same click.
    if (!m_currentControl.IsEmpty() || !m_accepting || IsCaptureBusy() || m_reloadRequested ||
        m_capturedKey != NoKey || GetClockMilliseconds() - m_lastCaptureEnd < m_captureDelay)
        return;
    String name;
    if (!ReadFlashEventTargetName(count, args, name) || name.IsEmpty())
        return;
    // Only the screen's own controls: the event object comes from the movie.
    if (!FindControl(name))
        return;
    m_currentControl = name;
    ShowMessage(String());
    const FlashValue control = GetRootMember(GetFlash(), name);
    // The row's key cap shows the request for input until RefreshKeyDisplay draws a key there
    // again.
    if (control.IsObject())
        SetKeyCap(control, "requestinput", String());
    // Also clears m_accepting, so further rows are refused until the capture ends.
    SetButtonsEnabled(false);
    m_waitingForKey = true;
    // Makes the next Advance skip its polling once.
    m_clickedThisFrame = true;
}

void GUIScreen_Controls::OnBack(InputDevice*)
{
    if (IsCaptureBusy())
        return;
    // A failed save is reported but does not hold the player here; the screen closes either way.
    if (!SaveBindings())
        ShowSaveFailed();
    Close();
}

void GUIScreen_Controls::OnMouseBack(std::uint32_t, const FlashValue*)
{
    if (IsCaptureBusy())
        return;
    if (!SaveBindings())
        ShowSaveFailed();
    Close();
}

void GUIScreen_Controls::OnMouseCancel(std::uint32_t, const FlashValue*)
{
    if (IsCaptureBusy())
        return;
    // The pending changes go with the screen. They were not put in force, so there is nothing to
    // undo.
    Close();
}

void GUIScreen_Controls::OnMouseDefaults(std::uint32_t, const FlashValue*)
{
    if (IsCaptureBusy())
        return;
    // Nothing is reset yet: the answer arrives later in OnControlsDefaultsConfirmed.
    ShowConfirmationWithCallback(HString(ConfirmDefaultsKey), ConfirmationCallback(&OnControlsDefaultsConfirmed), 4,
                                 false);
}

// The callback is a plain function without a pointer to the screen, so the screen is looked up by
// name when the answer comes. It may have closed by then, and the answer is dropped, as is any
// answer other than "confirmed".
void OnControlsDefaultsConfirmed(const std::int32_t answer)
{
    GUIManager* const gui = GUIManager::GetInstance();
    auto* const screen =
        answer == ConfirmationConfirmed && gui
            ? dynamic_cast<GUIScreen_Controls*>(gui->FindScreen(String(GUIScreen_Controls::ScreenName)))
            : nullptr;
    if (screen && !screen->ResetToDefaults())
        ShowSaveFailed();
}

void ShowOptionsControls(const std::int32_t device)
{
    GUIManager* const gui = GUIManager::GetInstance();
    // A missing manager and a failed push both end as null and are reported in the same way.
    GUIScreen_Controls* const screen = gui ? PushControlsScreen(*gui) : nullptr;
    if (!screen) {
        ReportMissingScreen(ControlsScreenType);
        return;
    }
    // Any device outside 0 to 3 leaves the screen's controlling device as it was.
    if (device >= 0 && device < 4)
        screen->SetControllingDevice(device);
}

} // namespace Kestrum
