/*
 * Turns the raw state of one pad slot into button and axis states, and sends rumble back to the
 * same slot. Poll may read the slot; Update runs the base class first, then computes and sends
 * both motor speeds. The reading code relies on the order in which the constructor adds the axes.
 * The query pointers are globals, so a query set once applies to every slot's pad.
 */
#include "engine/input/GamePadDevice.h"

#include "engine/EnginePC.h"
#include "engine/sound/ControllerVibrationManager.h"
#include "platform/input/PlatformInput.h"

namespace Kestrum {

namespace {

struct PadButton {
    ButtonCode code;
    std::uint16_t mask;
};

// In the device's button order; the triggers have no mask.
constexpr PadButton PadButtons[] = {
    {XboxA, PlatformInput::PadA},
    {XboxB, PlatformInput::PadB},
    {XboxX, PlatformInput::PadX},
    {XboxY, PlatformInput::PadY},
    {XboxLeftBumper, PlatformInput::PadLeftShoulder},
    {XboxRightBumper, PlatformInput::PadRightShoulder},
    {XboxBack, PlatformInput::PadBack},
    {XboxStart, PlatformInput::PadStart},
    {XboxLeftThumbstickButton, PlatformInput::PadLeftThumb},
    {XboxRightThumbstickButton, PlatformInput::PadRightThumb},
    {XboxLeftTrigger, 0},
    {XboxRightTrigger, 0},
    {XboxDpadUp, PlatformInput::PadDpadUp},
    {XboxDpadDown, PlatformInput::PadDpadDown},
    {XboxDpadLeft, PlatformInput::PadDpadLeft},
    {XboxDpadRight, PlatformInput::PadDpadRight},
};

constexpr AxisCode StickAxes[] = {XboxLeftThumbstickX, XboxLeftThumbstickY, XboxRightThumbstickX,
                                  XboxRightThumbstickY};
// Positions among the device's axes, not axis codes: the sticks take 0 to 3, so the left trigger,
// code 6, sits at 4.
constexpr std::uint32_t LeftTriggerAxisIndex = 4;
constexpr std::uint32_t RightTriggerAxisIndex = 5;
constexpr std::int32_t TriggerMaximum = 255;

bool AskEngineForFocus()
{
    EnginePC* const engine = EnginePC::GetInstance();
    return !engine || engine->HasFocus();
}

// Never null, since SetFocusQuery restores the default for a null query; ReadPadState therefore
// calls it unchecked. The other two may be null and are tested before each call.
XInputDevice::FocusQuery g_focusQuery = &AskEngineForFocus;
XInputDevice::LocalPlayerQuery g_localPlayerQuery = nullptr;
XInputDevice::EnumerationQuery g_enumerationQuery = nullptr;

std::uint16_t ToMotorSpeed(const float speed)
{
    // Clamping keeps the product within 16 bits, and the cast drops the fraction: 0.5 gives
    // 32767.5 and so 32767, while 1.5 is held to 1 and gives 65535.
    const float clamped = speed < 0.0f ? 0.0f : (speed > 1.0f ? 1.0f : speed);
    return std::uint16_t(clamped * XInputDevice::MotorSpeedScale);
}

} // namespace

XInputDevice::XInputDevice(const std::uint32_t slot)
    : InputDevice(XInputPadDeviceType)
    , m_slot(slot)
{
    for (const PadButton& button : PadButtons)
        AddButton(button.code, button.mask);
    for (const AxisCode axis : StickAxes)
        AddAxis(axis);
    // The triggers must follow the sticks in this order, or the two trigger indices would address
    // other axes.
    AddAxis(XboxLeftTriggerAxis);
    AddAxis(XboxRightTriggerAxis);
    GetAxisState(LeftTriggerAxisIndex).SetRange(0, TriggerMaximum);
    GetAxisState(RightTriggerAxisIndex).SetRange(0, TriggerMaximum);
    // A new device starts as not connected, so Poll leaves the slot unread until enumeration is
    // requested.
    SetConnectedStates(false, false);
}

XInputDevice::~XInputDevice() = default;

void XInputDevice::SetFocusQuery(const FocusQuery query)
{
    g_focusQuery = query ? query : &AskEngineForFocus;
}

void XInputDevice::SetLocalPlayerQuery(const LocalPlayerQuery query)
{
    g_localPlayerQuery = query;
}

void XInputDevice::SetEnumerationQuery(const EnumerationQuery query)
{
    g_enumerationQuery = query;
}

void XInputDevice::Poll(bool)
{
    // Comes before the read, which can change the connection state, and before the early return,
    // so it happens on every poll.
    RememberConnectedState();
    const bool enumerationRequested = g_enumerationQuery && g_enumerationQuery();
    if (!IsConnected() && !enumerationRequested)
        return;
    ReadPadState();
}

void XInputDevice::ReadPadState()
{
    PlatformInput::PadState state;
    if (PlatformInput::XInputGetState(m_slot, state) != PlatformInput::PadResultSuccess) {
        SetConnected(false);
        return;
    }
    SetConnected(true);
    // Asked after the connection is recorded, so plugging in or pulling out a pad is noticed
    // without the focus too.
    if (!g_focusQuery()) {
        ReleaseInputs();
        return;
    }
    const std::int16_t sticks[] = {state.thumbLX, state.thumbLY, state.thumbRX, state.thumbRY};
    for (std::uint32_t index = 0; index < 4; ++index)
        GetAxisState(index).SetBipolarValue(sticks[index]);
    InputAxis& leftTrigger = GetAxisState(LeftTriggerAxisIndex);
    InputAxis& rightTrigger = GetAxisState(RightTriggerAxisIndex);
    leftTrigger.SetUnipolarValue(state.leftTrigger);
    rightTrigger.SetUnipolarValue(state.rightTrigger);
    for (std::uint32_t index = 0; index < GetButtonCount(); ++index) {
        ButtonState& button = GetButtonState(index);
        // The triggers follow their axes, set just above; their mask of 0 would make the bit test
        // below false for any state.
        if (button.GetCode() == XboxLeftTrigger)
            button.SetPressed(leftTrigger.GetValue() > 0.0f);
        else if (button.GetCode() == XboxRightTrigger)
            button.SetPressed(rightTrigger.GetValue() > 0.0f);
        else
            button.SetPressed((state.buttons & std::uint32_t(button.GetHardwareValue())) != 0);
    }
}

void XInputDevice::ReleaseInputs()
{
    for (std::uint32_t index = 0; index < 4; ++index)
        GetAxisState(index).SetBipolarValue(0);
    GetAxisState(LeftTriggerAxisIndex).SetUnipolarValue(0);
    GetAxisState(RightTriggerAxisIndex).SetUnipolarValue(0);
    ReleaseAllButtons();
}

void XInputDevice::Update(const float frameSeconds)
{
    InputDevice::Update(frameSeconds);
    ComputeMotorSpeeds();
    PlatformInput::PadVibration vibration;
    vibration.leftMotorSpeed = m_leftMotorSpeed;
    vibration.rightMotorSpeed = m_rightMotorSpeed;
    // Needs no connection test: MayVibrate is false for an absent pad, so both speeds are then 0.
    PlatformInput::XInputSetState(m_slot, vibration);
}

bool XInputDevice::MayVibrate() const
{
    // ComputeMotorSpeeds uses the manager unchecked and relies on the test here.
    return IsConnected() && IsVibrationAllowed() && ControllerVibrationManager::GetInstance() &&
           g_localPlayerQuery && g_localPlayerQuery(m_slot);
}

void XInputDevice::ComputeMotorSpeeds()
{
    m_leftMotorSpeed = 0;
    m_rightMotorSpeed = 0;
    if (!MayVibrate())
        return;
    float left = 0.0f;
    float right = 0.0f;
    ControllerVibrationManager::GetInstance()->GetVibration(m_slot, left, right);
    m_leftMotorSpeed = ToMotorSpeed(left);
    m_rightMotorSpeed = ToMotorSpeed(right);
}

} // namespace Kestrum
