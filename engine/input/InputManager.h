#pragma once

#include "core/containers/HashTable.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"
#include "engine/input/ButtonNames.h"
#include "engine/input/InputBinding.h"
#include "engine/input/InputDevice.h"

#include <cstdint>

namespace Kestrum {

class IniSection;
class MouseDevice;
class Vector2D;

// The one object through which the engine and the game read input. It owns the input devices, polls and
// updates them once a frame (the devices then send "Input.ButtonEvent" and "Input.AxisEvent"), keeps the
// held modifier keys, loads the bindings of named actions from "input.ini" and answers queries by action
// name ("UI.Select", "Player.Fire"): pressed this frame, down, released, axis value, on any device or on
// the devices of one player.
//
// "input.ini" in the configuration folder: section "InputSettings" holds "LeftStickDeadZone",
// "RightStickDeadZone" and "TriggerDeadZone" (fractions of an axis's range, kept within [0, 1]); in "InputButtonBindings" each key is a chord
// ("Escape", "Shift+Tab", "Left Ctrl+S") and its value a comma-separated list of action names; in
// "InputAxisBindings" each key is an axis name ("XboxLeftThumbstickX") and its value a list of names.
//
// One process-wide instance, made by the engine at start-up. Main thread only.
class InputManager {
public:
    using DeviceChangeCallback = void (*)(InputDevice* device);

    static constexpr const char* SettingsSectionName = "InputSettings";
    static constexpr const char* ButtonBindingsSectionName = "InputButtonBindings";
    static constexpr const char* AxisBindingsSectionName = "InputAxisBindings";
    // The actions whose keys the player may rebind; "gflconfig.ini" keeps them as "Player.Jump=Space".
    static constexpr const char* UserKeyPrefix = "Player.";

    // Create makes the instance (budget "TBD") and initialises it; false when one exists already or the
    // events cannot be registered (there is then no instance). Destroy deletes it with its devices.
    static bool Create();
    static void Destroy();
    static InputManager* GetInstance();

    InputManager();
    // When initialised: clears the bindings, deletes every device and unregisters both events.
    ~InputManager();

    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // Registers the two named events, subscribes the modifier tracker to "Input.ButtonEvent" and loads the
    // settings. Needs the named-event manager; false without it.
    bool Initialize();
    bool IsInitialized() const { return m_registered; }

    // The enumerator appends the devices it finds; the manager owns them from then on.
    void EnumerateDevices(InputDeviceEnumerator& enumerator);
    // Gives every device the dead zones of its type.
    void ApplyDeadZones();
    std::uint32_t GetDeviceCount() const { return m_devices.GetSize(); }
    InputDevice* GetDevice(std::uint32_t index) const { return m_devices[index]; }

    // Once a frame: polls every device (telling the device-change callback of each device whose connected
    // state changed), then updates every device, which sends its events; then clears the re-enumeration
    // request. The flag goes to every device's poll.
    void Tick(float frameSeconds, bool flag);
    // How many ticks have run: one per frame, so equal counts mean the same frame's input.
    std::uint32_t GetTickCount() const { return m_tickCount; }
    // Disconnected pads are asked again at the next poll.
    void RequestDeviceEnumeration() { m_deviceEnumerationRequested = true; }
    bool IsDeviceEnumerationRequested() const { return m_deviceEnumerationRequested; }
    void SetDeviceChangeCallback(DeviceChangeCallback callback) { m_deviceChangeCallback = callback; }

    // While a prefix is set, only action names starting with it are answered.
    void SetActiveBindingPrefix(const String& prefix) { m_activeBindingPrefix = prefix; }
    void ClearActiveBindingPrefix() { m_activeBindingPrefix.Clear(); }
    String GetActiveBindingPrefix() const { return m_activeBindingPrefix; }
    // While disabled, every query answers false or 0.
    void SetInputDisabled(bool disabled) { m_inputDisabled = disabled; }
    bool IsInputDisabled() const { return m_inputDisabled; }

    // Each asks every device (only those whose id equals deviceFilter when it is below AnyDeviceId) for
    // every button bound to the name; when one answers, true, and the device goes to *device when given.
    // Down: held now, with matching modifiers. Pressed: down now and up at the previous poll, with matching
    // modifiers. Released: up now and down at the previous poll, whatever the modifiers.
    bool IsBindingDown(const String& name, bool lenient = false, std::uint32_t deviceFilter = AnyDeviceId,
                       InputDevice** device = nullptr) const;
    bool WasBindingPressed(const String& name, bool lenient = false, std::uint32_t deviceFilter = AnyDeviceId,
                           InputDevice** device = nullptr) const;
    bool WasBindingReleased(const String& name, std::uint32_t deviceFilter = AnyDeviceId,
                            InputDevice** device = nullptr) const;
    // The value of the first axis bound to the name, on the first device in order, that is not at rest;
    // 0 when none. *device receives the last device that had one of the axes.
    float GetBindingAxisValue(const String& name, std::uint32_t deviceFilter = AnyDeviceId,
                              InputDevice** device = nullptr) const;

    // Copies the name's button bindings (the list is cleared first); false for a name without any.
    bool GetBindingButtons(const String& name, ButtonBindingList& buttons) const;
    bool GetBindingAxes(const String& name, AxisBindingList& axes) const;
    // Binds the button without modifiers, only when the name has no button binding yet.
    void AddButtonBinding(const String& name, std::int32_t code);
    // The name's keyboard keys and mouse buttons give way to the one key, bound as "input.ini" binds it alone (a
    // modifier key requires its own group); its pad buttons stay. False, nothing changed, for a code that is
    // neither a keyboard key nor a mouse button.
    bool ReplaceKeyboardBinding(const String& name, std::int32_t code);
    // Appends the names that have a button binding of the code, whatever its modifiers, in no set order.
    void FindButtonBindingNames(std::int32_t code, Vector<String, MemoryBudgets::Input>& names) const;
    // The player's own keys: each key of the section that begins with UserKeyPrefix names an action and its value
    // a keyboard key or mouse button (GetKeyCodeFromName), which replaces the action's keyboard and mouse buttons
    // (ReplaceKeyboardBinding). A value naming no such button is skipped with a message. The number applied.
    std::uint32_t ApplyUserKeys(const IniSection& section);
    void ClearBindings();
    // ClearBindings, then LoadSettings: back to the bindings of the files.
    void ResetBindings();
    // Reads "input.ini"; nothing changes when the file does not load. Otherwise the bindings are replaced
    // by those of the file; a chord with an unknown button or an unknown axis name is skipped. Then the keys the
    // player rebound, kept in the default section of the per-user "gflconfig.ini", are applied (ApplyUserKeys).
    void LoadSettings();

    float GetLeftStickDeadZone() const { return m_leftStickDeadZone; }
    float GetRightStickDeadZone() const { return m_rightStickDeadZone; }
    float GetTriggerDeadZone() const { return m_triggerDeadZone; }

    std::uint32_t GetConnectedDeviceCount(std::int32_t type) const;
    bool IsDeviceConnected(std::int32_t type, std::uint32_t deviceId) const;
    // The first mouse (type 1) with that id; null when none.
    MouseDevice* FindMouse(std::uint32_t deviceId) const;
    // The cursor in the window's client area from the mouse with that id; false without such a mouse or
    // when the position cannot be read.
    bool GetMouseCursorPosition(std::uint32_t deviceId, Vector2D& position) const;

    // The held modifier keys, as ModifierFlags bits, from every device's button events.
    std::int32_t GetModifierState() const { return m_modifierState; }
    bool ModifiersMatch(std::int32_t required, bool lenient) const;
    // A Shift key is held and no Control or Alt key.
    bool IsShiftDown() const { return ModifiersMatch(ModifierShift, false); }

    // The modifier tracker, subscribed to "Input.ButtonEvent".
    void OnButtonEvent(InputDevice* device, ButtonCode code, ButtonEventType type);

private:
    std::uint32_t m_tickCount = 0;
    using ButtonBindingTable = HashTable<String, ButtonBindingList, MemoryBudgets::Input>;
    using AxisBindingTable = HashTable<String, AxisBindingList, MemoryBudgets::Input>;

    enum class ButtonTest { Down, Pressed, Released };

    bool QueryBinding(const String& name, ButtonTest test, bool lenient, std::uint32_t deviceFilter,
                      InputDevice** device) const;
    bool PassesButtonTest(const InputDevice& device, const ButtonBinding& binding, ButtonTest test,
                          bool lenient) const;
    bool IsNameActive(const String& name) const;
    static bool AcceptsDevice(const InputDevice& device, std::uint32_t deviceFilter);

    void ReadDeadZones(const IniSection& section);
    // A present key gives a size within [0, 1]; a value that is not a finite number is refused with a
    // message and the size stays as it was.
    static void ReadDeadZone(const IniSection& section, const char* key, float& deadZone);
    void ReadButtonBindings(const IniSection& section);
    void ReadAxisBindings(const IniSection& section);
    void AppendButtonBinding(const String& name, const ButtonBinding& binding);
    void AppendAxisBinding(const String& name, std::int32_t axis);
    void ApplyDeadZones(InputDevice& device) const;
    void DeleteDevices();

    std::int32_t m_modifierState = 0;
    bool m_registered = false;
    bool m_deviceEnumerationRequested = true;
    InputDeviceList m_devices;
    ButtonBindingTable m_buttonBindings;
    AxisBindingTable m_axisBindings;
    float m_leftStickDeadZone = 0.0f;
    float m_rightStickDeadZone = 0.0f;
    float m_triggerDeadZone = 0.0f;
    String m_activeBindingPrefix;
    bool m_inputDisabled = false;
    DeviceChangeCallback m_deviceChangeCallback = nullptr;
};

// A Shift key is held and no Control or Alt key, on the process-wide input manager; false without one.
bool IsShiftHeld();

} // namespace Kestrum
