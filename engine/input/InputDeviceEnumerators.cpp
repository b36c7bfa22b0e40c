/*
 * Allocates the PC's input devices from the Input budget and appends them to the caller's list.
 */
#include "engine/input/InputDeviceEnumerators.h"

#include "engine/input/GamePadDevice.h"
#include "engine/input/KeyboardDevice.h"
#include "engine/input/MouseDevice.h"
#include "platform/input/PlatformInput.h"

namespace Kestrum {

void DirectInputDeviceEnumerator::EnumerateDevices(InputDeviceList& devices)
{
    devices.PushBack(new (MemoryBudgets::Input) DirectInputKeyboard());
    devices.PushBack(new (MemoryBudgets::Input) DirectInputMouse());
}

void XInputDeviceEnumerator::EnumerateDevices(InputDeviceList& devices)
{
    // No slot is asked whether a pad is plugged in; each gets its device, whose connected state
    // can change later.
    for (std::uint32_t slot = 0; slot < PlatformInput::PadSlotCount; ++slot)
        devices.PushBack(new (MemoryBudgets::Input) XInputDevice(slot));
}

} // namespace Kestrum
