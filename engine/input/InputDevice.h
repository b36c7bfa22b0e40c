#pragma once

#include "core/events/GameEventManager.h"
#include "core/containers/Vector.h"
#include "engine/input/ButtonNames.h"

#include <cstdint>

namespace Kestrum {

enum ButtonEventType : std::int32_t {
    ButtonPressed = 0,
    ButtonReleased = 1,
    ButtonRepeat = 2,
};

enum InputDeviceType : std::int32_t {
    KeyboardDeviceType = 0,
    MouseDeviceType = 1,
    XInputPadDeviceType = 2,
    // Further pad kinds that no PC device has; dead zones and vibration still know them.
    PadKind3DeviceType = 3,
    PadKind4DeviceType = 4,
    PadKind5DeviceType = 5,
    DirectInputGamePadDeviceType = 6,
    OtherDirectInputDeviceType = 7,
};

// Device ids are player or pad indices 0 to 3; a query filter of AnyDeviceId accepts every device.
constexpr std::uint32_t AnyDeviceId = 4;
constexpr std::uint32_t MaxPlayerDevices = 4;

// One button of a device: its state at the last two polls and its repeat countdown.
class ButtonState {
public:
    static constexpr float DefaultRepeatDelay = 0.5f;
    static constexpr float DefaultRepeatInterval = 0.03f;

    ButtonState() = default;
    ButtonState(ButtonCode code, std::int32_t hardwareValue) : m_code(code), m_hardwareValue(hardwareValue) {}

    // Moves the current state to the previous one; a press edge restarts the repeat countdown at the delay.
    void SetPressed(bool pressed);
    // Counts the frame time off the countdown while the button is held and answers how many ButtonRepeat
    // events are due (several when the frame is longer than the repeat interval).
    std::uint32_t AdvanceRepeat(float frameSeconds);

    ButtonCode GetCode() const { return m_code; }
    std::int32_t GetHardwareValue() const { return m_hardwareValue; }
    bool IsPressed() const { return m_pressed; }
    bool WasPressed() const { return m_wasPressed; }
    bool HasChanged() const { return m_pressed != m_wasPressed; }
    float GetRepeatDelay() const { return m_repeatDelay; }
    float GetRepeatInterval() const { return m_repeatInterval; }
    float GetRepeatCountdown() const { return m_repeatCountdown; }

private:
    ButtonCode m_code = ButtonUnknown;
    std::int32_t m_hardwareValue = 0;
    bool m_pressed = false;
    bool m_wasPressed = false;
    float m_repeatDelay = DefaultRepeatDelay;
    float m_repeatInterval = DefaultRepeatInterval;
    float m_repeatCountdown = 0.0f;
};

// One axis of a device: the raw value of the last poll within its range and the value queries read,
// normalised to [-1, 1] (bipolar: sticks, mouse movement) or [0, 1] (unipolar: triggers), with its dead
// zone applied. A bipolar axis at its centre reads exactly 0.
class InputAxis {
public:
    enum DeadZoneKind : std::int32_t {
        NoDeadZone = 0,
        CentredDeadZone = 1,
        OneSidedDeadZone = 2,
        RadialPairDeadZone = 3,
        SquarePairDeadZone = 4,
    };

    static constexpr std::int32_t DefaultMinimum = -32768;
    static constexpr std::int32_t DefaultMaximum = 32767;

    InputAxis() = default;
    explicit InputAxis(AxisCode code) : m_code(code) {}

    void SetRange(std::int32_t minimum, std::int32_t maximum);
    void SetBipolarValue(std::int32_t raw);
    void SetUnipolarValue(std::int32_t raw);

    // Raw values from low to high read 0 around the middle of the range; size is the fraction of the
    // range covered. Bounds beyond the 32-bit range stop at its ends; a size that is not a number gives
    // bounds of 0.
    void SetCentredDeadZone(float size);
    // Raw values from 0 to size x the range read 0.
    void SetOneSidedDeadZone(float size);
    // Both axes read 0 while the point (a, b) lies within a circle of radius size.
    static void SetRadialDeadZone(InputAxis& a, InputAxis& b, float size);
    // Both axes read 0 while each lies within size of its centre.
    static void SetSquareDeadZone(InputAxis& a, InputAxis& b, float size);

    AxisCode GetCode() const { return m_code; }
    float GetValue() const { return m_value; }
    std::int32_t GetRawValue() const { return m_rawValue; }
    std::int32_t GetMinimum() const { return m_minimum; }
    std::int32_t GetMaximum() const { return m_maximum; }
    // The raw value that reads 0: the middle of the range, truncated toward zero.
    std::int32_t GetCentre() const;
    DeadZoneKind GetDeadZoneKind() const { return m_deadZoneKind; }
    std::int32_t GetDeadZoneLow() const { return m_deadZoneLow; }
    std::int32_t GetDeadZoneHigh() const { return m_deadZoneHigh; }
    float GetDeadZoneSize() const { return m_deadZoneSize; }
    const InputAxis* GetPartner() const { return m_partner; }

private:
    float NormaliseBipolar(std::int32_t raw) const;
    void ApplyPairDeadZone();

    AxisCode m_code = AxisUnknown;
    std::int32_t m_rawValue = 0;
    std::int32_t m_minimum = DefaultMinimum;
    std::int32_t m_maximum = DefaultMaximum;
    DeadZoneKind m_deadZoneKind = NoDeadZone;
    std::int32_t m_deadZoneLow = 0;
    std::int32_t m_deadZoneHigh = 0;
    float m_deadZoneSize = 0.0f;
    InputAxis* m_partner = nullptr;
    float m_value = 0.0f;
};

// A source of buttons and axes. The input manager polls every device and then updates it once a frame;
// Update sends each button change as "Input.ButtonEvent" (device, code, ButtonEventType), repeats for
// held buttons, and every axis as "Input.AxisEvent" (device, axis) every frame.
//
// The button and axis lists are fixed once the device is constructed (pair dead zones keep pointers into
// the axis list). Every live device is on a process-wide list that the controls screen walks.
// Main thread only.
class InputDevice {
public:
    static constexpr const char* ButtonEventName = "Input.ButtonEvent";
    static constexpr const char* AxisEventName = "Input.AxisEvent";

    explicit InputDevice(InputDeviceType type);
    virtual ~InputDevice();

    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    // Sends this frame's button, repeat and axis events.
    virtual void Update(float frameSeconds);
    // Reads the hardware into the button and axis records. The flag is unused on the PC.
    virtual void Poll(bool flag) = 0;
    // False for a code the device does not have.
    virtual bool IsButtonDown(std::int32_t code) const;
    // The player or pad index 0 to 3.
    virtual std::uint32_t GetDeviceId() const = 0;

    // Down now and up at the previous poll; false for a code the device does not have.
    bool WasButtonPressed(std::int32_t code) const;
    // Up now and down at the previous poll; false for a code the device does not have.
    bool WasButtonReleased(std::int32_t code) const;
    // The first pressed button in list order; ButtonUnknown and false when none is.
    bool GetFirstPressedButton(std::int32_t& code) const;

    ButtonState* FindButton(std::int32_t code);
    const ButtonState* FindButton(std::int32_t code) const;
    InputAxis* FindAxis(std::int32_t code);
    const InputAxis* FindAxis(std::int32_t code) const;
    bool HasAxis(std::int32_t code) const { return FindAxis(code) != nullptr; }
    // The axis's normalised value; 0 for an axis the device does not have.
    float GetAxisValue(std::int32_t code) const;

    std::uint32_t GetButtonCount() const { return m_buttons.GetSize(); }
    const ButtonState& GetButton(std::uint32_t index) const { return m_buttons[index]; }
    std::uint32_t GetAxisCount() const { return m_axes.GetSize(); }
    const InputAxis& GetAxis(std::uint32_t index) const { return m_axes[index]; }

    // Dead zones by axis code; nothing happens when the device lacks an axis (of a pair: either one).
    void SetCentredDeadZone(std::int32_t axis, float size);
    void SetOneSidedDeadZone(std::int32_t axis, float size);
    void SetRadialDeadZone(std::int32_t axisA, std::int32_t axisB, float size);
    void SetSquareDeadZone(std::int32_t axisA, std::int32_t axisB, float size);

    InputDeviceType GetType() const { return m_type; }
    bool IsConnected() const { return m_connected; }
    // The connected state before the last poll.
    bool WasConnected() const { return m_wasConnected; }
    std::uint32_t GetSerialNumber() const { return m_serialNumber; }
    // Rumble asked of this device is sent only while allowed and the device is a pad kind that vibrates.
    bool IsVibrationAllowed() const;
    void SetVibrationAllowed(bool allowed) { m_vibrationAllowed = allowed; }

    // The two named events with their argument types; the input manager registers them at its start-up
    // and unregisters them at its end. The ids are -1 while not registered.
    static bool RegisterEvents();
    static void UnregisterEvents();
    static std::int32_t GetButtonEventId();
    static std::int32_t GetAxisEventId();

    // The process-wide list of live devices, in construction order.
    static std::uint32_t GetLiveDeviceCount();
    static InputDevice* GetLiveDevice(std::uint32_t index);

protected:
    void AddButton(ButtonCode code, std::int32_t hardwareValue = 0);
    void AddAxis(AxisCode code);
    ButtonState& GetButtonState(std::uint32_t index) { return m_buttons[index]; }
    InputAxis& GetAxisState(std::uint32_t index) { return m_axes[index]; }
    // Sets the button's state for this poll; nothing for a code the device does not have.
    void SetButtonPressed(std::int32_t code, bool pressed);
    void ReleaseAllButtons();
    void SetConnected(bool connected) { m_connected = connected; }
    void RememberConnectedState() { m_wasConnected = m_connected; }
    void SetConnectedStates(bool connected, bool wasConnected);

private:
    void SendButtonEvents(float frameSeconds);
    void SendAxisEvents();

    InputDeviceType m_type;
    Vector<ButtonState, MemoryBudgets::Input> m_buttons;
    Vector<InputAxis, MemoryBudgets::Input> m_axes;
    bool m_connected = true;
    bool m_wasConnected = true;
    std::uint32_t m_serialNumber;
    bool m_vibrationAllowed = true;
};

using InputDeviceList = Vector<InputDevice*, MemoryBudgets::Input>;

// Creates the devices of one kind and appends them (allocated with the "Input" budget) to the list; the
// caller takes ownership.
class InputDeviceEnumerator {
public:
    virtual ~InputDeviceEnumerator() = default;
    virtual void EnumerateDevices(InputDeviceList& devices) = 0;
};

} // namespace Kestrum

KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::InputDevice*, 75);
KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::ButtonEventType, 79);
KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::InputAxis*, 81);
