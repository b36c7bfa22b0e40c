/*
 * Keeps one file-wide record of made-up input and serves it in place of the hardware. The Inject
 * functions write into the record, and the readers in InjectedInput copy it out when PlatformInput
 * finds injection active. Traffic also runs the other way: motor speeds and acquire calls are
 * stored here so that a test can ask for them afterwards. Beginning or ending injection replaces
 * the whole record, so results must be fetched before EndInjection.
 */
#include "platform/input/InputInjection.h"

#include "platform/input/InjectedInputState.h"

namespace Kestrum::PlatformInput {

namespace {

// The vibration fields are written whether or not the slot is connected.
struct InjectedPad {
    bool connected = false;
    PadState state;
    PadVibration vibration;
    std::uint32_t vibrationCount = 0;
};

// The position fields count only while known is true; otherwise both cursor reads answer false.
struct InjectedCursor {
    bool known = false;
    std::int32_t screenX = 0;
    std::int32_t screenY = 0;
    std::int32_t clientX = 0;
    std::int32_t clientY = 0;
};

struct InjectedState {
    bool active = false;
    KeyboardState keyboard;
    bool keyboardFailing = false;
    std::uint32_t keyboardAcquireCount = 0;
    MouseState mouse;
    bool mouseFailing = false;
    std::uint32_t mouseAcquireCount = 0;
    InjectedCursor cursor;
    InjectedPad pads[PadSlotCount];
};

InjectedState g_injected;

std::uint8_t ButtonByte(const bool down)
{
    return down ? ButtonDownBit : 0;
}

} // namespace

void BeginInjection()
{
    // A fresh record drops held keys, failure flags and counters from an earlier run. Calls are
    // not counted, so a single EndInjection ends injection however often it was begun.
    g_injected = InjectedState();
    g_injected.active = true;
}

void EndInjection()
{
    g_injected = InjectedState();
}

bool IsInjectionActive()
{
    return g_injected.active;
}

void InjectKey(const std::uint8_t keyNumber, const bool down)
{
    // A byte index cannot leave the 256-entry key array, so no range check is needed.
    g_injected.keyboard.keys[keyNumber] = ButtonByte(down);
}

void InjectKeyboardState(const KeyboardState& state)
{
    g_injected.keyboard = state;
}

void InjectKeyboardReadFailure(const bool failing)
{
    g_injected.keyboardFailing = failing;
}

void InjectMouseButton(const std::uint32_t button, const bool down)
{
    if (button < MouseButtonCount)
        g_injected.mouse.buttons[button] = ButtonByte(down);
}

void InjectMouseMovement(const std::int32_t x, const std::int32_t y, const std::int32_t wheel)
{
    // Calls add up: x of 3 and then 4 reads as 7 in the next mouse read.
    g_injected.mouse.x += x;
    g_injected.mouse.y += y;
    g_injected.mouse.wheel += wheel;
}

void InjectMouseReadFailure(const bool failing)
{
    g_injected.mouseFailing = failing;
}

void InjectCursorPosition(const std::int32_t screenX, const std::int32_t screenY, const std::int32_t clientX,
                          const std::int32_t clientY)
{
    g_injected.cursor = InjectedCursor{true, screenX, screenY, clientX, clientY};
}

void ClearCursorPosition()
{
    g_injected.cursor = InjectedCursor();
}

void InjectPadState(const std::uint32_t slot, const PadState& state)
{
    if (slot >= PadSlotCount)
        return;
    g_injected.pads[slot].connected = true;
    g_injected.pads[slot].state = state;
}

void InjectPadConnected(const std::uint32_t slot, const bool connected)
{
    if (slot >= PadSlotCount)
        return;
    g_injected.pads[slot].connected = connected;
    // Removing a pad clears its buttons and sticks, so a later reconnect starts neutral. Its last
    // vibration and count stay.
    if (!connected)
        g_injected.pads[slot].state = PadState();
}

PadVibration GetInjectedPadVibration(const std::uint32_t slot)
{
    return slot < PadSlotCount ? g_injected.pads[slot].vibration : PadVibration();
}

std::uint32_t GetInjectedPadVibrationCount(const std::uint32_t slot)
{
    return slot < PadSlotCount ? g_injected.pads[slot].vibrationCount : 0;
}

std::uint32_t GetKeyboardAcquireCount()
{
    return g_injected.keyboardAcquireCount;
}

std::uint32_t GetMouseAcquireCount()
{
    return g_injected.mouseAcquireCount;
}

namespace InjectedInput {

bool ReadKeyboard(KeyboardState& state)
{
    if (g_injected.keyboardFailing)
        return false;
    state = g_injected.keyboard;
    return true;
}

bool ReadMouse(MouseState& state)
{
    // A failing read returns before the movement is cleared, so the counts wait for the next read
    // that succeeds.
    if (g_injected.mouseFailing)
        return false;
    state = g_injected.mouse;
    // Movement is handed out once, after the copy; the buttons stay down until they are injected
    // as released.
    g_injected.mouse.x = 0;
    g_injected.mouse.y = 0;
    g_injected.mouse.wheel = 0;
    return true;
}

bool GetCursorScreenPosition(std::int32_t& x, std::int32_t& y)
{
    if (!g_injected.cursor.known)
        return false;
    x = g_injected.cursor.screenX;
    y = g_injected.cursor.screenY;
    return true;
}

bool GetCursorClientPosition(std::int32_t& x, std::int32_t& y)
{
    if (!g_injected.cursor.known)
        return false;
    x = g_injected.cursor.clientX;
    y = g_injected.cursor.clientY;
    return true;
}

bool ReadPad(const std::uint32_t slot, PadState& state)
{
    // The slot must be below PadSlotCount; XInputGetState checks it before calling.
    if (!g_injected.pads[slot].connected)
        return false;
    state = g_injected.pads[slot].state;
    return true;
}

bool SetPadVibration(const std::uint32_t slot, const PadVibration& vibration)
{
    InjectedPad& pad = g_injected.pads[slot];
    pad.vibration = vibration;
    // Counted for empty slots too; the result alone tells the caller that no pad is there.
    ++pad.vibrationCount;
    return pad.connected;
}

void CountKeyboardAcquire()
{
    ++g_injected.keyboardAcquireCount;
}

void CountMouseAcquire()
{
    ++g_injected.mouseAcquireCount;
}

} // namespace InjectedInput

} // namespace Kestrum::PlatformInput
