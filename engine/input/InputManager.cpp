/*
 * Owns the input devices and the tables that map action names to buttons and axes, and answers
 * queries by name. Create registers the input events and loads the bindings; devices are then
 * enumerated and given their dead zones, and Tick polls and updates them. Button events sent
 * during that update come back to OnButtonEvent, which keeps the modifier state that the binding
 * queries compare against. User keys are laid over the bindings from the input settings file.
 */
#include "engine/input/InputManager.h"

#include "core/events/GameEventManager.h"
#include "core/files/GamePaths.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/settings/UserConfigFile.h"
#include "core/text/StringUtils.h"
#include "engine/input/GamePadDevice.h"
#include "engine/input/MouseDevice.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <new>

namespace Kestrum {

namespace {

InputManager* g_inputManager = nullptr;

// A plain function, so that it can be handed to the pad class as a pointer. It looks the manager
// up on each call and answers false when there is none.
bool IsDeviceEnumerationRequestedOfInstance()
{
    return g_inputManager && g_inputManager->IsDeviceEnumerationRequested();
}

// The modifier bit of each modifier key, by button code 0 to 5.
constexpr std::int32_t ModifierBitOfKey[] = {
    ModifierLeftShift, ModifierRightShift, ModifierLeftControl, ModifierRightControl, ModifierLeftAlt, ModifierRightAlt,
};

} // namespace

bool InputManager::Create()
{
    if (g_inputManager)
        return false;
    InputManager* const manager = new (MemoryBudgets::TBD) InputManager();
    // The instance is published only after this succeeds, so GetInstance still returns null while
    // Initialize runs. On failure the destructor sees m_registered unset and skips the event
    // clean-up.
    if (!manager->Initialize()) {
        delete manager;
        return false;
    }
    g_inputManager = manager;
    XInputDevice::SetEnumerationQuery(&IsDeviceEnumerationRequestedOfInstance);
    return true;
}

void InputManager::Destroy()
{
    if (g_inputManager)
        XInputDevice::SetEnumerationQuery(nullptr);
    delete g_inputManager;
    g_inputManager = nullptr;
}

InputManager* InputManager::GetInstance()
{
    return g_inputManager;
}

InputManager::InputManager() = default;

InputManager::~InputManager()
{
    // The callback and the event registrations are undone only if Initialize ran to its end.
    if (!m_registered) {
        DeleteDevices();
        return;
    }
    ClearBindings();
    DeleteDevices();
    // Has to come before UnregisterEvents, which resets the id needed here to the invalid one.
    if (GameEventManager* const events = GameEventManager::GetInstance())
        events->RemoveCallback(InputDevice::GetButtonEventId(), this, &InputManager::OnButtonEvent);
    InputDevice::UnregisterEvents();
}

bool InputManager::Initialize()
{
    if (m_registered)
        return true;
    GameEventManager* const events = GameEventManager::GetInstance();
    // Registering sets the event id that AddCallback uses below, so the order cannot be swapped.
    if (!events || !InputDevice::RegisterEvents())
        return false;
    events->AddCallback(InputDevice::GetButtonEventId(), this, &InputManager::OnButtonEvent);
    // The outcome is not checked: without a readable input settings file the manager still starts,
    // with no bindings from it and the dead zones unchanged.
    LoadSettings();
    m_registered = true;
    return true;
}

void InputManager::EnumerateDevices(InputDeviceEnumerator& enumerator)
{
    // The new devices join those already listed, and the manager deletes them all in
    // DeleteDevices. Dead zones are not set here; ApplyDeadZones reaches only the devices listed
    // when it is called.
    enumerator.EnumerateDevices(m_devices);
}

// Copies the current settings into the axes. LoadSettings changes only the manager's own values,
// so devices that already exist need this call to pick up new ones.
void InputManager::ApplyDeadZones()
{
    for (InputDevice* const device : m_devices)
        ApplyDeadZones(*device);
}

void InputManager::ApplyDeadZones(InputDevice& device) const
{
    // Sticks get a radial zone over both axes. Triggers differ by kind: on an XInput pad the zone
    // starts at raw 0, on a DirectInput pad it lies around the middle of the range. Keyboards,
    // mice and the remaining kinds get none.
    switch (device.GetType()) {
    case XInputPadDeviceType:
        device.SetRadialDeadZone(XboxLeftThumbstickX, XboxLeftThumbstickY, m_leftStickDeadZone);
        device.SetRadialDeadZone(XboxRightThumbstickX, XboxRightThumbstickY, m_rightStickDeadZone);
        device.SetOneSidedDeadZone(XboxLeftTriggerAxis, m_triggerDeadZone);
        device.SetOneSidedDeadZone(XboxRightTriggerAxis, m_triggerDeadZone);
        break;
    case DirectInputGamePadDeviceType:
        device.SetRadialDeadZone(XboxLeftThumbstickX, XboxLeftThumbstickY, m_leftStickDeadZone);
        device.SetRadialDeadZone(XboxRightThumbstickX, XboxRightThumbstickY, m_rightStickDeadZone);
        device.SetCentredDeadZone(XboxLeftTriggerAxis, m_triggerDeadZone);
        device.SetCentredDeadZone(XboxRightTriggerAxis, m_triggerDeadZone);
        break;
    case PadKind3DeviceType:
        device.SetRadialDeadZone(XboxLeftThumbstickX, XboxLeftThumbstickY, m_leftStickDeadZone);
        device.SetRadialDeadZone(XboxRightThumbstickX, XboxRightThumbstickY, m_rightStickDeadZone);
        break;
    case PadKind4DeviceType:
        device.SetRadialDeadZone(XboxLeftThumbstickX, XboxLeftThumbstickY, m_leftStickDeadZone);
        break;
    default:
        break;
    }
}

void InputManager::DeleteDevices()
{
    for (InputDevice* const device : m_devices)
        delete device;
    m_devices.Clear();
}

// Polls all devices before updating any, so a listener that queries another device during an event
// sees this frame's state and not a mix of two frames. The change callback, by contrast, runs
// inside the poll loop, when later devices still hold their old state.
void InputManager::Tick(const float frameSeconds, const bool flag)
{
    ++m_tickCount;
    for (InputDevice* const device : m_devices) {
        const bool wasConnected = device->IsConnected();
        device->Poll(flag);
        if (m_deviceChangeCallback && device->IsConnected() != wasConnected)
            m_deviceChangeCallback(device);
    }
    for (InputDevice* const device : m_devices)
        device->Update(frameSeconds);
    // Cleared only after the loops, so that all devices polled in this tick could see the request.
    m_deviceEnumerationRequested = false;
}

// Queries.

bool InputManager::IsBindingDown(const String& name, const bool lenient, const std::uint32_t deviceFilter,
                                 InputDevice** const device) const
{
    return QueryBinding(name, ButtonTest::Down, lenient, deviceFilter, device);
}

bool InputManager::WasBindingPressed(const String& name, const bool lenient, const std::uint32_t deviceFilter,
                                     InputDevice** const device) const
{
    return QueryBinding(name, ButtonTest::Pressed, lenient, deviceFilter, device);
}

bool InputManager::WasBindingReleased(const String& name, const std::uint32_t deviceFilter,
                                      InputDevice** const device) const
{
    return QueryBinding(name, ButtonTest::Released, false, deviceFilter, device);
}

// Goes through the devices in list order and each device's bindings in table order, and stops at
// the first match. The device output is written only on a match; an inactive or unknown name
// leaves it untouched.
bool InputManager::QueryBinding(const String& name, const ButtonTest test, const bool lenient,
                                const std::uint32_t deviceFilter, InputDevice** const device) const
{
    if (!IsNameActive(name))
        return false;
    const ButtonBindingTable::ConstIterator found = m_buttonBindings.Find(name);
    if (found == m_buttonBindings.End())
        return false;
    for (InputDevice* const candidate : m_devices) {
        if (!AcceptsDevice(*candidate, deviceFilter))
            continue;
        for (const ButtonBinding& binding : found->value) {
            if (PassesButtonTest(*candidate, binding, test, lenient)) {
                if (device)
                    *device = candidate;
                return true;
            }
        }
    }
    return false;
}

bool InputManager::PassesButtonTest(const InputDevice& device, const ButtonBinding& binding, const ButtonTest test,
                                    const bool lenient) const
{
    switch (test) {
    case ButtonTest::Down:
        // The modifiers come from the manager's state, not from the device tested, so Shift on the
        // keyboard counts for a chord with a mouse button too.
        return device.IsButtonDown(binding.code) && ModifiersMatch(binding.modifiers, lenient);
    case ButtonTest::Pressed:
        return device.WasButtonPressed(binding.code) && ModifiersMatch(binding.modifiers, lenient);
    case ButtonTest::Released:
        // Modifiers are ignored on release: for Shift+Tab, letting go of Shift before Tab still
        // reports the release of Tab.
        return device.WasButtonReleased(binding.code);
    }
    return false;
}

// Returns the first bound axis that is deflected, in device order and then binding order; values
// are not added up. The device output is written for each bound axis examined, so when the result
// is 0 it names the last accepted device that has such an axis, if there was one.
float InputManager::GetBindingAxisValue(const String& name, const std::uint32_t deviceFilter,
                                        InputDevice** const device) const
{
    if (!IsNameActive(name))
        return 0.0f;
    const AxisBindingTable::ConstIterator found = m_axisBindings.Find(name);
    if (found == m_axisBindings.End())
        return 0.0f;
    for (InputDevice* const candidate : m_devices) {
        if (!AcceptsDevice(*candidate, deviceFilter))
            continue;
        for (const std::int32_t axis : found->value) {
            if (!candidate->HasAxis(axis))
                continue;
            if (device)
                *device = candidate;
            const float value = candidate->GetAxisValue(axis);
            if (std::fabs(value) >= FLT_EPSILON)
                return value;
        }
    }
    return 0.0f;
}

// Gates the name queries only. Devices are still polled and their events still sent while input is
// disabled or another prefix is active.
bool InputManager::IsNameActive(const String& name) const
{
    return !m_inputDisabled && name.StartsWith(m_activeBindingPrefix);
}

bool InputManager::AcceptsDevice(const InputDevice& device, const std::uint32_t deviceFilter)
{
    // Any filter from AnyDeviceId upwards accepts all devices, not just that exact value.
    return deviceFilter >= AnyDeviceId || device.GetDeviceId() == deviceFilter;
}

// Bindings.

bool InputManager::GetBindingButtons(const String& name, ButtonBindingList& buttons) const
{
    buttons.Clear();
    return m_buttonBindings.GetValue(name, buttons);
}

bool InputManager::GetBindingAxes(const String& name, AxisBindingList& axes) const
{
    axes.Clear();
    return m_axisBindings.GetValue(name, axes);
}

void InputManager::AddButtonBinding(const String& name, const std::int32_t code)
{
    // A name that already has an entry keeps it unchanged, so this only fills gaps and does not
    // add a second button.
    if (m_buttonBindings.Contains(name))
        return;
    ButtonBindingList buttons;
    buttons.PushBack(ButtonBinding{code, 0});
    m_buttonBindings.Insert(name, buttons);
}

// Gives the action one keyboard or mouse button in place of all those it had, chords included, and
// keeps its other bindings in their order. A code that is neither is rejected before the table is
// touched, so a failure changes nothing and creates no empty entry.
bool InputManager::ReplaceKeyboardBinding(const String& name, const std::int32_t code)
{
    ButtonBinding binding{};
    // Passing the button's name through the chord parser, instead of storing the bare code, gives
    // a modifier key the group it must require to match itself.
    if ((!IsKeyboardKey(code) && !IsMouseButton(code)) || !ParseButtonChord(String(GetButtonName(code)), binding))
        return false;
    ButtonBindingList& buttons = m_buttonBindings.Insert(name, ButtonBindingList()).position->value;
    ButtonBindingList kept;
    for (const ButtonBinding& bound : buttons) {
        if (!IsKeyboardKey(bound.code) && !IsMouseButton(bound.code))
            kept.PushBack(bound);
    }
    kept.PushBack(binding);
    buttons = kept;
    return true;
}

void InputManager::FindButtonBindingNames(const std::int32_t code, Vector<String, MemoryBudgets::Input>& names) const
{
    for (auto entry = m_buttonBindings.Begin(); entry != m_buttonBindings.End(); ++entry) {
        for (const ButtonBinding& binding : entry.GetValue()) {
            if (binding.code == code) {
                names.PushBack(entry.GetKey());
                // Leaves the inner loop so that a name is listed once even if several of its
                // chords use the button.
                break;
            }
        }
    }
}

// Each key with the user prefix is itself the action name, and its value names the button. A line
// that gives no keyboard key or mouse button is reported, leaves its binding as it was and is not
// counted.
std::uint32_t InputManager::ApplyUserKeys(const IniSection& section)
{
    std::uint32_t applied = 0;
    for (const IniSection::KeyTable::Node& line : section.GetKeys()) {
        if (!line.key.StartsWith(String(UserKeyPrefix)))
            continue;
        if (ReplaceKeyboardBinding(line.key, GetKeyCodeFromName(line.value)))
            ++applied;
        else
            std::fprintf(stderr, "Kestrum: gflconfig.ini: \"%s\" for %s is no keyboard key or mouse button\n",
                         line.value.CStr(), line.key.CStr());
    }
    return applied;
}

void InputManager::ClearBindings()
{
    m_buttonBindings.Clear();
    m_axisBindings.Clear();
}

void InputManager::ResetBindings()
{
    // Cleared here as well because LoadSettings returns early, without clearing, when the settings
    // cannot be loaded; after a reset no old binding remains either way.
    ClearBindings();
    LoadSettings();
}

void InputManager::LoadSettings()
{
    const GamePaths* const paths = GamePaths::GetInstance();
    if (!paths)
        return;
    IniFile settings;
    if (!settings.Load(paths->GetInputIniFilePath(), false, true))
        return;
    // Done only once the file has loaded, so a failed load keeps the present bindings. Without it,
    // loading again would append each button a second time.
    ClearBindings();
    if (const IniSection* const section = settings.GetSection(String(SettingsSectionName)))
        ReadDeadZones(*section);
    if (const IniSection* const section = settings.GetSection(String(ButtonBindingsSectionName)))
        ReadButtonBindings(*section);
    if (const IniSection* const section = settings.GetSection(String(AxisBindingsSectionName)))
        ReadAxisBindings(*section);
    IniFile userConfig;
    // Has to come last: user keys replace keyboard and mouse buttons already in the table, whereas
    // the bindings read above are appended and would end up beside them.
    if (LoadUserConfig(GetUserConfigPath(), userConfig))
        ApplyUserKeys(*userConfig.GetSection(String(IniSection::DefaultSectionName)));
}

void InputManager::ReadDeadZones(const IniSection& section)
{
    ReadDeadZone(section, "LeftStickDeadZone", m_leftStickDeadZone);
    ReadDeadZone(section, "RightStickDeadZone", m_rightStickDeadZone);
    ReadDeadZone(section, "TriggerDeadZone", m_triggerDeadZone);
}

void InputManager::ReadDeadZone(const IniSection& section, const char* const key, float& deadZone)
{
    float value = 0.0f;
    if (!section.GetValue(String(key), value))
        return;
    // Tested before the clamp because a value that is not a number would pass through it. Finite
    // values are forced into range: 1.7 becomes 1 and -0.2 becomes 0. A missing key keeps the
    // current value.
    if (!std::isfinite(value)) {
        std::fprintf(stderr, "Kestrum: input.ini: %s is not a finite number; the dead zone stays %g\n", key,
                     double(deadZone));
        return;
    }
    deadZone = std::clamp(value, 0.0f, 1.0f);
}

// Each line runs from button to actions: the key is a chord and the value lists the names it
// triggers, all of which get the same binding. A line with an unknown chord or a value that cannot
// be split is skipped without a message.
void InputManager::ReadButtonBindings(const IniSection& section)
{
    for (const IniSection::KeyTable::Node& line : section.GetKeys()) {
        ButtonBinding binding{};
        Vector<String, MemoryBudgets::Input> names;
        if (!ParseButtonChord(line.key, binding) || !SplitString(line.value, names))
            continue;
        for (const String& name : names)
            AppendButtonBinding(name, binding);
    }
}

void InputManager::ReadAxisBindings(const IniSection& section)
{
    for (const IniSection::KeyTable::Node& line : section.GetKeys()) {
        const AxisCode axis = GetAxisFromName(line.key);
        Vector<String, MemoryBudgets::Input> names;
        if (axis == AxisUnknown || !SplitString(line.value, names))
            continue;
        for (const String& name : names)
            AppendAxisBinding(name, axis);
    }
}

void InputManager::AppendButtonBinding(const String& name, const ButtonBinding& binding)
{
    // Relies on Insert handing back the existing entry for a known name, so buttons from several
    // lines collect in one list. The order of the lines becomes the order in which queries try
    // them.
    m_buttonBindings.Insert(name, ButtonBindingList()).position->value.PushBack(binding);
}

void InputManager::AppendAxisBinding(const String& name, const std::int32_t axis)
{
    m_axisBindings.Insert(name, AxisBindingList()).position->value.PushBack(axis);
}

// Devices and modifiers.

std::uint32_t InputManager::GetConnectedDeviceCount(const std::int32_t type) const
{
    std::uint32_t count = 0;
    for (const InputDevice* const device : m_devices) {
        if (device->GetType() == type && device->IsConnected())
            ++count;
    }
    return count;
}

bool InputManager::IsDeviceConnected(const std::int32_t type, const std::uint32_t deviceId) const
{
    for (const InputDevice* const device : m_devices) {
        if (device->GetType() == type && device->IsConnected() && device->GetDeviceId() == deviceId)
            return true;
    }
    return false;
}

MouseDevice* InputManager::FindMouse(const std::uint32_t deviceId) const
{
    for (InputDevice* const device : m_devices) {
        if (device->GetType() == MouseDeviceType && device->GetDeviceId() == deviceId)
            return static_cast<MouseDevice*>(device);
    }
    return nullptr;
}

bool InputManager::GetMouseCursorPosition(const std::uint32_t deviceId, Vector2D& position) const
{
    const MouseDevice* const mouse = FindMouse(deviceId);
    return mouse && mouse->GetClientCursorPosition(position);
}

bool InputManager::ModifiersMatch(const std::int32_t required, const bool lenient) const
{
    // The qualification is needed: inside the class the plain name finds this member and hides the
    // free function.
    return Kestrum::ModifiersMatch(required, m_modifierState, lenient);
}

void InputManager::OnButtonEvent(InputDevice*, const ButtonCode code, const ButtonEventType type)
{
    // Codes outside this range would index past the six entries of ModifierBitOfKey.
    if (code < LeftShift || code > RightAlt)
        return;
    const std::int32_t bit = ModifierBitOfKey[code];
    // Each key has its own bit, so with both Shift keys held, releasing the left one still leaves
    // Shift down. Press and repeat events both set the bit.
    if (type == ButtonReleased)
        m_modifierState &= ~bit;
    else
        m_modifierState |= bit;
}

// Usable without a manager at hand; it answers false while none exists.
bool IsShiftHeld()
{
    const InputManager* const input = InputManager::GetInstance();
    return input && input->IsShiftDown();
}

} // namespace Kestrum
