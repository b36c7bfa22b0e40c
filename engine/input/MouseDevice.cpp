/*
 * Feeds the system mouse into the device's buttons and axes and answers cursor queries. The
 * constructor fixes the order of buttons and axes, and Poll relies on it when it writes by index.
 * Cursor positions are read from the platform at each call, apart from the polled movement.
 */
#include "engine/input/MouseDevice.h"

#include "platform/input/PlatformInput.h"

namespace Kestrum {

DirectInputMouse::DirectInputMouse()
{
    // These come first so that button index and hardware index agree in Poll.
    for (std::uint32_t index = 0; index < ButtonCount; ++index)
        AddButton(ButtonCode(MouseLeftButton + std::int32_t(index)), std::int32_t(index));
    AddButton(MouseWheelUp);
    AddButton(MouseWheelDown);
    AddAxis(MouseX);
    AddAxis(MouseY);
    // No movement reads 0, so a binding shared with a stick reaches the stick while the mouse rests.
    SetCentredDeadZone(MouseX, 0.0f);
    SetCentredDeadZone(MouseY, 0.0f);
    PlatformInput::AcquireMouse();
}

DirectInputMouse::~DirectInputMouse() = default;

void DirectInputMouse::Poll(bool)
{
    PlatformInput::MouseState state;
    if (!PlatformInput::ReadMouseState(state)) {
        state = PlatformInput::MouseState();
        PlatformInput::AcquireMouse();
    }
    for (std::uint32_t index = 0; index < ButtonCount; ++index)
        GetButtonState(index).SetPressed((state.buttons[index] & PlatformInput::ButtonDownBit) != 0);
    // A wheel value of 120 presses up and releases down; 0 releases both, so a turn lasts only for
    // polls that report it.
    SetButtonPressed(MouseWheelUp, state.wheel > 0);
    SetButtonPressed(MouseWheelDown, state.wheel < 0);
    GetAxisState(0).SetBipolarValue(state.x);
    GetAxisState(1).SetBipolarValue(state.y);
}

bool DirectInputMouse::GetScreenCursorPosition(Vector2D& position) const
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    // On failure the caller's position stays untouched.
    if (!PlatformInput::GetCursorScreenPosition(x, y))
        return false;
    position = Vector2D(float(x), float(y));
    return true;
}

bool DirectInputMouse::GetClientCursorPosition(Vector2D& position) const
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (!PlatformInput::GetCursorClientPosition(x, y))
        return false;
    position = Vector2D(float(x), float(y));
    return true;
}

} // namespace Kestrum
