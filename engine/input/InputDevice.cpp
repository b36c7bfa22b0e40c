/*
 * Keeps the button and axis records of input devices, turns raw readings into press edges, repeats
 * and normalised values, and sends them as game events. Polling writes the records through the
 * setters; Update then sends button changes, due repeats and the axes, while queries read the same
 * records directly. The two event ids are shared by all devices and stay invalid until
 * RegisterEvents has run. Constructing a device puts it on the live list and destroying it takes
 * it off.
 */
#include "engine/input/InputDevice.h"

#include "core/events/GameEventManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Kestrum {

namespace {

std::int32_t g_buttonEventId = GameEventManager::InvalidEventId;
std::int32_t g_axisEventId = GameEventManager::InvalidEventId;
// Counts up with each construction and is not lowered on destruction, so a new device does not
// take over the number of a deleted one.
std::uint32_t g_nextSerialNumber = 0;

Vector<InputDevice*, MemoryBudgets::Input>& GetLiveDevices()
{
    // Built on the first call, so the list exists by the time the first device adds itself,
    // whatever the order of static initialisation.
    static Vector<InputDevice*, MemoryBudgets::Input> devices;
    return devices;
}

// Saturates where the value lies beyond the 32-bit range; not a number gives 0.
std::int32_t TruncateTowardZero(const float value)
{
    constexpr float Limit = 2147483648.0f;
    if (std::isnan(value))
        return 0;
    // Converting a float outside the integer's range is undefined in C++, so both ends are caught
    // before the cast. The limit is 2 to the power 31, which a float holds exactly, unlike the
    // largest 32-bit integer.
    if (value >= Limit)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -Limit)
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(value);
}

} // namespace

// Has to be called on each poll, even when nothing changed: the second call with the same value is
// what makes both states equal and ends the press or release edge. Skipping it would make
// HasChanged report the same edge again.
void ButtonState::SetPressed(const bool pressed)
{
    m_wasPressed = m_pressed;
    m_pressed = pressed;
    if (m_pressed && !m_wasPressed)
        m_repeatCountdown = m_repeatDelay;
}

std::uint32_t ButtonState::AdvanceRepeat(const float frameSeconds)
{
    if (!m_pressed)
        return 0;
    std::uint32_t repeats = 0;
    m_repeatCountdown -= frameSeconds;
    // The remainder is carried over, so the repeat rate does not drift with the frame length. With
    // a countdown of 0.02 and a frame of 0.1 seconds it goes to -0.08, then -0.05, -0.02 and 0.01,
    // which gives 3 repeats.
    while (m_repeatCountdown <= 0.0f) {
        m_repeatCountdown += m_repeatInterval;
        ++repeats;
    }
    return repeats;
}

void InputAxis::SetRange(const std::int32_t minimum, const std::int32_t maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

std::int32_t InputAxis::GetCentre() const
{
    // The sum is taken in 64 bits because two large bounds of the same sign would overflow 32. The
    // default range sums to -1, and integer division makes that 0.
    return std::int32_t((std::int64_t(m_minimum) + m_maximum) / 2);
}

// Scales each side of the centre by its own length, so both ends of an uneven range reach exactly
// -1 and 1. In the default range -32768 is divided by 32768 and 32767 by 32767. A side without
// length, as when minimum and maximum are equal, gives 0 instead of a division by zero.
float InputAxis::NormaliseBipolar(const std::int32_t raw) const
{
    const std::int32_t centre = GetCentre();
    const double offset = double(std::clamp(raw, m_minimum, m_maximum)) - centre;
    const double span = offset >= 0.0 ? double(m_maximum) - centre : double(centre) - m_minimum;
    if (span <= 0.0)
        return 0.0f;
    return float(offset / span);
}

void InputAxis::SetBipolarValue(const std::int32_t raw)
{
    m_rawValue = std::clamp(raw, m_minimum, m_maximum);
    m_value = NormaliseBipolar(raw);
    switch (m_deadZoneKind) {
    case CentredDeadZone:
    case OneSidedDeadZone:
        // The bounds are raw units and inclusive. Values outside the zone are not rescaled, so the
        // reading jumps from 0 to its full normalised value at the edge.
        if (raw >= m_deadZoneLow && raw <= m_deadZoneHigh)
            m_value = 0.0f;
        break;
    case RadialPairDeadZone:
    case SquarePairDeadZone:
        ApplyPairDeadZone();
        break;
    case NoDeadZone:
        break;
    }
}

// Zeroes both axes of the pair when the point they form lies inside the zone. It runs after
// m_value has been set from the new raw value and does nothing until a partner is assigned.
void InputAxis::ApplyPairDeadZone()
{
    if (!m_partner)
        return;
    // Worked out afresh from the partner's raw value, because its m_value may already have been
    // zeroed by the dead zone and would then hide a real deflection.
    const float partnerValue = m_partner->NormaliseBipolar(m_partner->m_rawValue);
    bool inside = false;
    if (m_deadZoneKind == RadialPairDeadZone)
        inside = m_value * m_value + partnerValue * partnerValue <= m_deadZoneSize;
    else
        inside = std::fabs(m_value) <= m_deadZoneSize && std::fabs(partnerValue) <= m_partner->m_deadZoneSize;
    if (inside) {
        m_value = 0.0f;
        m_partner->m_value = 0.0f;
    }
}

void InputAxis::SetUnipolarValue(const std::int32_t raw)
{
    m_rawValue = std::clamp(raw, m_minimum, m_maximum);
    const double range = double(m_maximum) - m_minimum;
    const bool outsideDeadZone = raw < m_deadZoneLow || raw > m_deadZoneHigh;
    // With a range of 0 to 255 and a dead zone up to 127, raw 127 reads 0 and raw 128 reads 128 /
    // 255, about 0.5. An empty range reads 0 as well.
    m_value = outsideDeadZone && range > 0.0 ? float((double(m_rawValue) - m_minimum) / range) : 0.0f;
}

// The bounds are computed from the range at this moment, so SetRange has to come first; a later
// change of range does not move them. For the default range and size 0.1 the middle is 0 and half
// is 3276.75, giving -3276 to 3276.
void InputAxis::SetCentredDeadZone(const float size)
{
    const float middle = float((std::int64_t(m_minimum) + m_maximum) / 2);
    const float half = size * float(std::int64_t(m_maximum) - m_minimum) / 2.0f;
    m_deadZoneKind = CentredDeadZone;
    m_deadZoneLow = TruncateTowardZero(middle - half);
    m_deadZoneHigh = TruncateTowardZero(middle + half);
}

void InputAxis::SetOneSidedDeadZone(const float size)
{
    m_deadZoneKind = OneSidedDeadZone;
    // The zone starts at raw 0, not at the minimum, so it fits axes that rest at 0. For a range of
    // 0 to 255 and size 0.5 the upper bound is 127.5, truncated to 127.
    m_deadZoneLow = 0;
    m_deadZoneHigh = TruncateTowardZero(size * float(std::int64_t(m_maximum) - m_minimum));
}

void InputAxis::SetRadialDeadZone(InputAxis& a, InputAxis& b, const float size)
{
    a.m_deadZoneKind = b.m_deadZoneKind = RadialPairDeadZone;
    // Stored squared so that ApplyPairDeadZone can compare it with the sum of squares without a
    // square root. GetDeadZoneSize therefore returns 0.04 for a radial size of 0.2, but the plain
    // size for a square zone.
    a.m_deadZoneSize = b.m_deadZoneSize = size * size;
    a.m_partner = &b;
    b.m_partner = &a;
}

void InputAxis::SetSquareDeadZone(InputAxis& a, InputAxis& b, const float size)
{
    a.m_deadZoneKind = b.m_deadZoneKind = SquarePairDeadZone;
    a.m_deadZoneSize = b.m_deadZoneSize = size;
    a.m_partner = &b;
    b.m_partner = &a;
}

InputDevice::InputDevice(const InputDeviceType type)
    : m_type(type)
    , m_serialNumber(g_nextSerialNumber++)
{
    GetLiveDevices().PushBack(this);
}

InputDevice::~InputDevice()
{
    Vector<InputDevice*, MemoryBudgets::Input>& devices = GetLiveDevices();
    InputDevice** const found = devices.Find(this);
    if (found != devices.End())
        devices.Erase(found);
}

void InputDevice::Update(const float frameSeconds)
{
    SendButtonEvents(frameSeconds);
    SendAxisEvents();
}

void InputDevice::SendButtonEvents(const float frameSeconds)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    InputDevice* const device = this;
    for (ButtonState& button : m_buttons) {
        const ButtonCode code = button.GetCode();
        if (button.HasChanged() && events)
            events->TriggerEvent(g_buttonEventId, device, code, button.IsPressed() ? ButtonPressed : ButtonReleased);
        // Advanced even without an event manager, so the countdown keeps time. A press sent just
        // above has reset it to the full delay, so repeats follow in the same frame only if that
        // frame lasts at least as long as the delay.
        const std::uint32_t repeats = button.AdvanceRepeat(frameSeconds);
        for (std::uint32_t repeat = 0; repeat < repeats && events; ++repeat)
            events->TriggerEvent(g_buttonEventId, device, code, ButtonRepeat);
    }
}

void InputDevice::SendAxisEvents()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    InputDevice* const device = this;
    for (InputAxis& axis : m_axes) {
        // Listeners get a pointer to the device's own record, not a copy, so it is valid only as
        // long as the device's axis list.
        InputAxis* const record = &axis;
        events->TriggerEvent(g_axisEventId, device, record);
    }
}

bool InputDevice::IsButtonDown(const std::int32_t code) const
{
    const ButtonState* const button = FindButton(code);
    return button && button->IsPressed();
}

bool InputDevice::WasButtonPressed(const std::int32_t code) const
{
    const ButtonState* const button = FindButton(code);
    return button && button->IsPressed() && !button->WasPressed();
}

bool InputDevice::WasButtonReleased(const std::int32_t code) const
{
    const ButtonState* const button = FindButton(code);
    return button && button->WasPressed() && !button->IsPressed();
}

bool InputDevice::GetFirstPressedButton(std::int32_t& code) const
{
    for (const ButtonState& button : m_buttons) {
        if (button.IsPressed()) {
            code = button.GetCode();
            return true;
        }
    }
    code = ButtonUnknown;
    return false;
}

ButtonState* InputDevice::FindButton(const std::int32_t code)
{
    // The cast only takes back the const added for the call; this overload runs on a non-const
    // device. FindAxis does the same.
    return const_cast<ButtonState*>(static_cast<const InputDevice*>(this)->FindButton(code));
}

const ButtonState* InputDevice::FindButton(const std::int32_t code) const
{
    for (const ButtonState& button : m_buttons) {
        if (button.GetCode() == code)
            return &button;
    }
    return nullptr;
}

InputAxis* InputDevice::FindAxis(const std::int32_t code)
{
    return const_cast<InputAxis*>(static_cast<const InputDevice*>(this)->FindAxis(code));
}

const InputAxis* InputDevice::FindAxis(const std::int32_t code) const
{
    for (const InputAxis& axis : m_axes) {
        if (axis.GetCode() == code)
            return &axis;
    }
    return nullptr;
}

float InputDevice::GetAxisValue(const std::int32_t code) const
{
    const InputAxis* const axis = FindAxis(code);
    return axis ? axis->GetValue() : 0.0f;
}

void InputDevice::SetCentredDeadZone(const std::int32_t axis, const float size)
{
    if (InputAxis* const record = FindAxis(axis))
        record->SetCentredDeadZone(size);
}

void InputDevice::SetOneSidedDeadZone(const std::int32_t axis, const float size)
{
    if (InputAxis* const record = FindAxis(axis))
        record->SetOneSidedDeadZone(size);
}

void InputDevice::SetRadialDeadZone(const std::int32_t axisA, const std::int32_t axisB, const float size)
{
    InputAxis* const a = FindAxis(axisA);
    InputAxis* const b = FindAxis(axisB);
    if (a && b)
        InputAxis::SetRadialDeadZone(*a, *b, size);
}

void InputDevice::SetSquareDeadZone(const std::int32_t axisA, const std::int32_t axisB, const float size)
{
    InputAxis* const a = FindAxis(axisA);
    InputAxis* const b = FindAxis(axisB);
    if (a && b)
        InputAxis::SetSquareDeadZone(*a, *b, size);
}

bool InputDevice::IsVibrationAllowed() const
{
    const bool vibratingKind =
        m_type == XInputPadDeviceType || m_type == PadKind3DeviceType || m_type == PadKind5DeviceType;
    return m_vibrationAllowed && vibratingKind;
}

bool InputDevice::RegisterEvents()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return false;
    // The argument types listed here must match, in number and order, what SendButtonEvents and
    // SendAxisEvents pass to TriggerEvent.
    g_buttonEventId = events->RegisterTypedEvent<InputDevice*, ButtonCode, ButtonEventType>(String(ButtonEventName));
    g_axisEventId = events->RegisterTypedEvent<InputDevice*, InputAxis*>(String(AxisEventName));
    return g_buttonEventId != GameEventManager::InvalidEventId && g_axisEventId != GameEventManager::InvalidEventId;
}

void InputDevice::UnregisterEvents()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (events) {
        events->UnregisterEvent(g_buttonEventId);
        events->UnregisterEvent(g_axisEventId);
    }
    // Reset even when the event manager is already gone, so that no stale id stays behind.
    g_buttonEventId = GameEventManager::InvalidEventId;
    g_axisEventId = GameEventManager::InvalidEventId;
}

std::int32_t InputDevice::GetButtonEventId()
{
    return g_buttonEventId;
}

std::int32_t InputDevice::GetAxisEventId()
{
    return g_axisEventId;
}

std::uint32_t InputDevice::GetLiveDeviceCount()
{
    return GetLiveDevices().GetSize();
}

InputDevice* InputDevice::GetLiveDevice(const std::uint32_t index)
{
    Vector<InputDevice*, MemoryBudgets::Input>& devices = GetLiveDevices();
    return index < devices.GetSize() ? devices[index] : nullptr;
}

void InputDevice::AddButton(const ButtonCode code, const std::int32_t hardwareValue)
{
    m_buttons.PushBack(ButtonState(code, hardwareValue));
}

void InputDevice::AddAxis(const AxisCode code)
{
    // Axes have to be added before a pair dead zone is set, since partners are pointers into this
    // list.
    m_axes.PushBack(InputAxis(code));
}

void InputDevice::SetButtonPressed(const std::int32_t code, const bool pressed)
{
    if (ButtonState* const button = FindButton(code))
        button->SetPressed(pressed);
}

void InputDevice::ReleaseAllButtons()
{
    // Goes through SetPressed, so a button that was down gets a release edge and the next Update
    // sends ButtonReleased for it.
    for (ButtonState& button : m_buttons)
        button.SetPressed(false);
}

void InputDevice::SetConnectedStates(const bool connected, const bool wasConnected)
{
    m_connected = connected;
    m_wasConnected = wasConnected;
}

} // namespace Kestrum
